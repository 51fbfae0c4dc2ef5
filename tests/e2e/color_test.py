#!/usr/bin/env python3
"""End-to-end checks of quorvane-cli color on real pages."""
import unittest

from qvtest import CliTest
from realpages import DOCBOOK, DOCBOOK_XSL, SPHINX, Reading, mixed_breaks

PAGE = b'<html><BODY onload="go(\'>\')" text="#000000">x<body class=y>z</body></html>\r\n'


class Color(CliTest):
    ARGS = ("color",)

    def test_colour_texts(self):
        cases = [
            ("red only", ("--bgcolor", "FF0000"), b'<body bgcolor="#FF0000">'),
            ("letter case kept", ("--text-color", "ff0000"), b'<body text="#ff0000">'),
            ("not colour texts", ("--bgcolor", "#FF0000", "--text-color", "FF00",
                                  "--link-color", "GG0000"), b"<body>"),
            ("all five in order", ("--alink-color", "000005", "--vlink-color", "000004",
                                   "--link-color", "000003", "--text-color", "000002",
                                   "--bgcolor", "000001"),
             b'<body bgcolor="#000001" text="#000002" link="#000003" vlink="#000004"'
             b' alink="#000005">'),
            ("all empty", (), b"<body>"),
        ]
        for name, flags, tag in cases:
            with self.subTest(name):
                page = self.make("p.htm", PAGE)
                r = self.cli(*flags, page)
                self.assertExit(r, 0)
                # Both body start tags, the first with a ">" inside a quoted value.
                self.assertFile("p.htm", b"<html>" + tag + b"x" + tag + b"z</body></html>\r\n")

    def test_real_pages_keep_everything_but_the_body_tag(self):
        # As a browser reads them: the same title, meta values, body text and elements; in
        # a page of mixed line breaks every line before and after the body tag keeps its
        # bytes, its break included.
        for name, page in (("sphinx.html", SPHINX), ("docbook.html", DOCBOOK),
                           ("docbook-xsl.html", DOCBOOK_XSL),
                           ("mixed.html", mixed_breaks(DOCBOOK)),
                           ("mixed-sphinx.html", mixed_breaks(SPHINX))):
            with self.subTest(name):
                path = self.make(name, page)
                self.assertExit(self.cli("--bgcolor", "FFFFEE", path), 0)
                result = self.read(name)
                before, after = Reading(page), Reading(result)
                self.assertEqual((after.title, after.meta, after.body_text, after.elements),
                                 (before.title, before.meta, before.body_text,
                                  before.elements))
                start = page.lower().index(b"<body")
                end = page.index(b">", start) + 1
                self.assertEqual(result, page[:start] + b'<body bgcolor="#FFFFEE">' + page[end:])

    def test_picture_relative_to_each_page(self):
        picture = self.make("site/img/bg.jpg", b"jpg")
        pages = {
            "site/bg-page.htm": b"img/bg.jpg",
            "site/img/same.htm": b"bg.jpg",
            "site/news/sibling.htm": b"../img/bg.jpg",
            "site/news/2024/deeper.htm": b"../../img/bg.jpg",
        }
        for name in pages:
            self.make(name, b"<body>\n")
        r = self.cli("--background", picture, *[self.path(n) for n in pages])
        self.assertExit(r, 0)
        for name, relative in pages.items():
            self.assertFile(name, b'<body background="' + relative + b'">\n')

    def test_page_without_body_and_no_pages(self):
        self.make("p.html", b"<p>x</p>")
        r = self.cli("--bgcolor", "FFFFFF", self.path("p.html"))
        self.assertExit(r, 0)
        self.assertFile("p.html", b"<p>x</p>\n")
        r = self.cli("--bgcolor", "FFFFFF", self.make("notes.txt", b"<body>"))
        self.assertExit(r, 3)
        self.assertIn("No HTML files found", r.err)
        self.assertFile("notes.txt", b"<body>")


if __name__ == "__main__":
    unittest.main()
