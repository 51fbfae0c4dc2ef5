#!/usr/bin/env python3
"""End-to-end checks of quorvane-cli qinfo: the three output forms, sorting, and that it
never writes."""
import csv
import io
import json
import os
import re
import stat
import unittest

from qvtest import CliTest, run
from realpages import DOCBOOK, DOCBOOK_XSL, LATIN1, SPHINX, Reading

HEADER = ["Path", "Name", "Length", "Date", "Title", "Description", "Keywords", "Author",
          "Generator"]


class QInfo(CliTest):
    ARGS = ("--codepage", "utf-8", "qinfo")

    def pages(self):
        """Three pages and a text, in the order given; the second title holds a comma,
        quotes and a line break."""
        return [
            self.make("a.htm", b'<title>Plain</title><meta name="author" content="Ann">\n'),
            self.make("notes.txt", b"<title>not listed</title>"),
            self.make("b.html", b'<TITLE>One, "two"\r\nthree</TITLE>'
                                b'<meta name="description" content="d" />\n<body>'
                                b'<meta name="keywords" content="late">'),
            self.make("c.shtml", "<title>é\ttab\\</title>".encode()),
        ]

    def test_tsv_escapes_what_would_break_a_row(self):
        a, _, b, c = paths = self.pages()
        r = self.cli(*paths)
        self.assertExit(r, 0)
        rows = [line.split("\t") for line in r.lines]
        self.assertEqual(rows[0], HEADER)
        self.assertEqual([row[:3] + row[4:] for row in rows[1:]], [
            [a, "a.htm", "56", "Plain", "", "", "Ann", ""],
            [b, "b.html", "118", 'One, "two"\\r\\nthree', 'd', "", "", ""],
            [c, "c.shtml", "24", "é\\ttab\\\\", "", "", "", ""],
        ])

    def test_tsv_cells_never_pass_a_control_character_to_the_terminal(self):
        # A title that would retitle the terminal window, ring its bell and turn its text
        # red, and an author with other control characters.
        page = self.make("t.htm", b'<title>\x1b]0;owned\x07 \x1b[31mred\xc2\x9b2J</title>'
                                  b'<meta name="author" content="A\x01\x1b\x7f">\n')
        r = self.cli(page)
        self.assertExit(r, 0)
        self.assertIsNone(re.search("[\x00-\x08\x0b-\x1f\x7f-\x9f]", r.out))
        row = r.lines[1].split("\t")
        self.assertEqual(row[4], "\\x1B]0;owned\\x07 \\x1B[31mred\\xC2\\x9B2J")
        self.assertEqual(row[7], "A\\x01\\x1B\\x7F")

    def test_json_never_passes_a_control_character_to_the_terminal(self):
        # The code page, a title, how the output writes it, and the title JSON gives back.
        cases = [
            ("utf-8", b"csi \xc2\x9b2J", b"csi \\u009b2J", "csi \u009b2J"),
            ("utf-8", b"c1 \xc2\x80 \xc2\x9f, latin \xc2\xa0\xc2\xa9",
             b"c1 \\u0080 \\u009f, latin \xc2\xa0\xc2\xa9", "c1 \x80 \x9f, latin \xa0\xa9"),
            ("utf-8", b"esc \x1b[31m bel \x07", b"esc \\u001b[31m bel \\u0007",
             "esc \x1b[31m bel \x07"),
            ("utf-8", b"line\r\nbreak", b"line\\r\\nbreak", "line\r\nbreak"),
            # In cp1252 the bytes 0x80 to 0x9F are characters (0x9B is a quotation mark); the
            # five the code page leaves out stand for the C1 control of their number.
            ("cp1252", b"\x80 \x9b \x81", "\u20ac \u203a ".encode() + b"\\u0081",
             "\u20ac \u203a \x81"),
        ]
        for codepage, title, written, back in cases:
            with self.subTest(codepage=codepage, title=title):
                page = self.make("t.htm", b"<title>" + title + b"</title>")
                r = run("--codepage", codepage, "qinfo", "--format", "json", page)
                self.assertExit(r, 0)
                self.assertIsNone(re.search(rb"[\x00-\x09\x0b-\x1f\x7f]|\xc2[\x80-\x9f]",
                                            r.stdout), r.stdout)
                self.assertIn(b'"title":"' + written + b'"', r.stdout)
                self.assertEqual(json.loads(r.out)[0]["title"], back)

    def test_csv_quotes_commas_quotes_and_line_breaks(self):
        a, _, b, c = paths = self.pages()
        r = self.cli("--format", "csv", *paths)
        self.assertExit(r, 0)
        self.assertIn(b'"One, ""two""\r\nthree"', r.stdout)
        rows = list(csv.reader(io.StringIO(r.out, newline="")))
        self.assertEqual(rows[0], HEADER)
        self.assertEqual([row[4] for row in rows[1:]], ["Plain", 'One, "two"\r\nthree', "é\ttab\\"])
        self.assertEqual([row[0] for row in rows[1:]], [a, b, c])

    def test_json_parses_with_numbers_for_lengths(self):
        a, _, b, c = paths = self.pages()
        r = self.cli("--format", "json", *paths)
        self.assertExit(r, 0)
        rows = json.loads(r.out)
        self.assertEqual([list(row) for row in rows], [[h.lower() for h in HEADER]] * 3)
        self.assertEqual([row["length"] for row in rows], [56, 118, 24])
        self.assertEqual(rows[1]["title"], 'One, "two"\r\nthree')
        self.assertEqual(rows[1]["description"], "d")
        self.assertEqual(rows[1]["keywords"], "")  # after the body
        self.assertEqual(rows[2]["title"], "é\ttab\\")

    def test_real_pages_show_what_a_browser_shows(self):
        # Each value as html.parser reads it: XHTML and SGML tags, references decoded, a
        # Latin-1 page that says so read in Latin-1; in every output form.
        pages = [(self.make("sphinx.html", SPHINX), Reading(SPHINX)),
                 (self.make("docbook.html", DOCBOOK), Reading(DOCBOOK)),
                 (self.make("docbook-xsl.html", DOCBOOK_XSL), Reading(DOCBOOK_XSL)),
                 (self.make("latin1.html", LATIN1), Reading(LATIN1, "latin-1"))]
        expected = [[p.title, p.meta.get("description", ""), p.meta.get("keywords", ""),
                     p.meta.get("author", ""), p.meta.get("generator", "")] for _, p in pages]
        self.assertEqual(expected[0][:3], ["Install \u2014 Project 1.0 documentation",
                                           "How to install & run it", "guide, install"])
        self.assertEqual(expected[1][0], "The Manual \u2014 Chapter 1")
        self.assertEqual(expected[2][2], "setup, install")
        self.assertEqual(expected[3][0], "Caf\xe9 cr\xe8me")
        paths = [path for path, _ in pages]
        r = self.cli(*paths)
        self.assertExit(r, 0)
        self.assertEqual([line.split("\t")[4:] for line in r.lines[1:]], expected)
        r = self.cli("--format", "csv", *paths)
        self.assertExit(r, 0)
        self.assertEqual([row[4:] for row in csv.reader(io.StringIO(r.out, newline=""))][1:],
                         expected)
        r = self.cli("--format", "json", *paths)
        self.assertExit(r, 0)
        self.assertEqual([[row[key] for key in ("title", "description", "keywords", "author",
                                                "generator")] for row in json.loads(r.out)],
                         expected)

    def test_sort_by_length_as_integers_both_ways(self):
        short = self.make("short.htm", b"x" * 898 + b"\n")   # 900 characters
        long = self.make("long.htm", b"x" * 998 + b"\n")     # 1000 characters
        cases = [((), [long, short]), (("--sort", "3"), [short, long]),
                 (("--sort", "3", "--descending"), [long, short]),
                 (("--sort", "2", "--ascending"), [long, short])]
        for flags, order in cases:
            with self.subTest(flags=flags):
                r = self.cli(*flags, long, short)
                self.assertExit(r, 0)
                self.assertEqual([line.split("\t")[0] for line in r.lines[1:]], order)

    def test_reads_only(self):
        paths = self.pages()
        os.chmod(paths[0], stat.S_IRUSR)
        before = {p: (self.read(p), os.stat(p).st_mtime_ns) for p in paths}
        listing = sorted(os.listdir(self.dir))
        for form in ("tsv", "csv", "json"):
            self.assertExit(self.cli("--format", form, *paths), 0)
        self.assertEqual({p: (self.read(p), os.stat(p).st_mtime_ns) for p in paths}, before)
        self.assertEqual(sorted(os.listdir(self.dir)), listing)

    def test_a_page_that_has_gone_ends_the_listing(self):
        a = self.make("a.htm", b"<title>A</title>\n")
        gone = self.path("gone.htm")
        r = self.cli(a, gone, self.make("z.htm", b"<title>Z</title>\n"))
        self.assertExit(r, 1)
        self.assertEqual([line.split("\t")[:3] for line in r.lines[1:]],
                         [[a, "a.htm", "18"], [gone, "gone.htm", ""]])
        self.assertTrue(r.err.strip())

    def test_no_pages(self):
        r = self.cli(self.make("notes.txt", b"x"))
        self.assertExit(r, 3)
        self.assertIn("No HTML files found", r.err)
        self.assertEqual(r.stdout, b"")


if __name__ == "__main__":
    unittest.main()
