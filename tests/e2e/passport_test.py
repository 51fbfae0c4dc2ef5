#!/usr/bin/env python3
"""End-to-end checks of quorvane-cli passport on real pages."""
import os
import stat
import unittest

from qvtest import CliTest
from realpages import DOCBOOK, DOCBOOK_XSL, LATIN1, SPHINX, Reading, mixed_breaks

NEWS = (b'<html>\r\n<head>\r\n<title>News</title>\r\n<meta name="keywords" content="a,b">\r\n'
        b'</head>\r\n<body><h1>Today</h1></body></html>\r\n')


class Passport(CliTest):
    ARGS = ("passport",)

    def test_fields_codes_and_tag_removal(self):
        cases = [
            # name, flags, the head that follows "<head>": the old tags went with their lines
            ("defaults keep every value", (),
             b'\r\n<title>News</title>\r\n<meta name="keywords" content="a,b">\r\n'),
            ("file name code", ("--title", "My %%1 page"),
             b'\r\n<title>My news page</title>\r\n<meta name="keywords" content="a,b">\r\n'),
            ("single blank drops the tag", ("--keywords", " ", "--author", "Ann"),
             b'\r\n<title>News</title>\r\n<meta name="Author" content="Ann">\r\n'),
            ("no-cache last", ("--no-cache", "--description", "d"),
             b'\r\n<title>News</title>\r\n<meta name="keywords" content="a,b">\r\n'
             b'<meta name="description" content="d">\r\n'
             b'<meta http-equiv="Pragma" content="no-cache">\r\n'),
            ("closing delimiter missing: no title", ("--title", "%%7", "--between7", "<h1>",
                                                     "</h1>\\n"),
             b'\r\n<meta name="keywords" content="a,b">\r\n'),
        ]
        for name, flags, head in cases:
            with self.subTest(name):
                page = self.make("news.html", NEWS)
                r = self.cli("--quiet", *flags, page)
                self.assertExit(r, 0)
                self.assertFile("news.html", b"<html>\r\n<head>" + head +
                                b"</head>\r\n<body><h1>Today</h1></body></html>\r\n")

    def test_between_takes_escaped_line_breaks(self):
        page = self.make("p.htm", b"<head></head><body><b>one\r\ntwo</b></body>\r\n")
        r = self.cli("--title", "%%8", "--between8", "<b>one\\n", "</b>", page)
        self.assertExit(r, 0)
        self.assertFile("p.htm", b"<head>\r\n<title>two</title></head><body><b>one\r\ntwo</b></body>\r\n")

    def test_new_head_without_one_and_line_breaks_kept(self):
        with_html = self.make("a.htm", b'<html lang="en"><p>x</p>\n')
        bare = self.make("b.htm", b"<p>y</p>")
        r = self.cli("--title", "T", with_html, bare)
        self.assertExit(r, 0)
        self.assertFile("a.htm", b'<html lang="en"><head>\n<title>T</title></head><p>x</p>\n')
        # A page without line breaks gets the system's own.
        self.assertFile("b.htm", b"<html><head>\n<title>T</title></head><p>y</p>\n")

    def test_untouched_fields_keep_every_value_of_real_pages(self):
        # The title, the meta values, the body text and the elements, as a browser reads
        # them, are the same after the run; the first time and every time after.
        for name, page, encoding in (("sphinx.html", SPHINX, "utf-8"),
                                     ("docbook.html", DOCBOOK, "utf-8"),
                                     ("docbook-xsl.html", DOCBOOK_XSL, "utf-8"),
                                     ("mixed.html", mixed_breaks(DOCBOOK), "utf-8"),
                                     ("latin1.html", LATIN1, "latin-1")):
            with self.subTest(name):
                path = self.make(name, page)
                before = Reading(page, encoding)
                for _ in range(2):
                    self.assertExit(self.cli("--quiet", path), 0)
                    after = Reading(self.read(name), encoding)
                    self.assertEqual(after.title, before.title)
                    self.assertEqual(after.meta, before.meta)
                    self.assertEqual(after.body_text, before.body_text)
                    self.assertEqual(after.elements, before.elements)
                # One head, the new tags in it.
                self.assertEqual(self.read(name).lower().count(b"<head"), 1)

    def test_new_values_replace_the_tags_in_every_form(self):
        page = self.make("sphinx.html", SPHINX)
        r = self.cli("--keywords", "new, words", "--title", "%%3 (copy)", "--author", "Ann",
                     page)
        self.assertExit(r, 0)
        after = Reading(self.read("sphinx.html"))
        self.assertEqual(after.title, "Install \u2014 Project 1.0 documentation (copy)")
        self.assertEqual(after.meta, {"viewport": "width=device-width, initial-scale=1.0",
                                      "keywords": "new, words",
                                      "description": "How to install & run it",
                                      "author": "Ann"})
        self.assertEqual(after.elements["meta"], 5)
        self.assertEqual(after.elements["style"], 1)
        self.assertEqual(after.elements["h1"], 1)

    def test_a_tag_whose_value_cannot_be_read_is_left_in_place(self):
        # The closing quote is missing: the tag runs on into the stylesheet's link.
        head = (b'<html><head>\n<meta name="keywords" content="a, b>\n'
                b'<link rel="stylesheet" href="s.css">\n</head><body><p>x</p></body></html>\n')
        self.make("broken.html", head)
        r = self.cli("--title", "T", self.path("broken.html"))
        self.assertExit(r, 0)
        self.assertFile("broken.html", head.replace(b"<head>", b"<head>\n<title>T</title>"))

    def test_dry_run_read_only_zero_byte_and_no_pages(self):
        page = self.make("p.htm", NEWS)
        r = self.cli("--dry-run", "--title", "X", page)
        self.assertExit(r, 0)
        self.assertFile("p.htm", NEWS)
        locked = self.make("locked.htm", NEWS, mode=stat.S_IRUSR)
        binary = self.make("bin.htm", b"<title>a</title>\0")
        r = self.cli("--title", "X", locked, binary)
        self.assertExit(r, 0)
        self.assertFile("locked.htm", NEWS)
        self.assertFile("bin.htm", b"<title>a</title>\0")
        r = self.cli("--title", "X", self.make("notes.txt", b"<title>a</title>"))
        self.assertExit(r, 3)
        self.assertIn("No HTML files found", r.err)


if __name__ == "__main__":
    unittest.main()
