#!/usr/bin/env python3
"""End-to-end checks of quorvane-cli html2text and text2html on real folders."""
import os
import stat
import unittest

from qvtest import CliTest
from realpages import LATIN1

PAGE = (b'<html><head><title>Title</title></head>\n<BODY class="x"><h1>Head</h1>\n'
        b'<p>See <a href="http://x.org/">the site</a> &amp; &#233;.</p></body></html>\n')


class Html2Text(CliTest):
    ARGS = ("--codepage", "utf-8", "html2text")

    def test_new_files_beside_the_pages(self):
        page = self.make("page.htm", PAGE)
        other = self.make("index.HTML", b"<p>x</p>\r\n")
        self.make("notes.txt", b"not a page\n")
        r = self.cli("--quiet", page, self.path("notes.txt"), other)
        self.assertExit(r, 0)
        self.assertEqual(r.lines, [self.path("page.txt"), self.path("index.txt")])
        self.assertFile("page.txt", "Head\n \n\nSee  [http://x.org/]  &amp; é.\n\n".encode())
        self.assertFile("index.txt", b"\r\n\r\nx\r\n\r\n \r\n")
        self.assertFile("page.htm", PAGE)

    def test_bytes_of_another_character_set_pass_through(self):
        # A Latin-1 page that does not say so: its letters are not UTF-8, and stay the bytes
        # they were, in a new file and in place. One that says so is read in Latin-1.
        undeclared = b"<html><body><p>Caf\xe9 cr\xe8me &#233;</p></body></html>\n"
        for flag in ("--new-files", "--in-place"):
            with self.subTest(flag):
                page = self.make(flag + "/plain.htm", undeclared)
                declared = self.make(flag + "/latin1.htm", LATIN1)
                r = self.cli(flag, "--quiet", page, declared)
                self.assertExit(r, 0)
                self.assertFile(flag + "/plain.txt", b"\n\nCaf\xe9 cr\xe8me \xc3\xa9\n\n")
                text = self.read(flag + "/latin1.txt")
                self.assertIn("Fa\u00e7ade &amp; na\u00efve".encode("utf-8"), text)
                self.assertNotIn(b"\xef\xbf\xbd", text)

    def test_without_link_addresses_the_links_text_stays(self):
        page = self.make("page.htm", PAGE)
        r = self.cli("--no-link-addresses", page)
        self.assertExit(r, 0)
        self.assertIn("See the site &amp; é.".encode(), self.read("page.txt"))

    def test_in_place_and_an_existing_text_is_kept(self):
        a = self.make("a.htm", b"<body>first</body>\n")
        b = self.make("b.htm", b"<body>second</body>\n")
        self.make("b.txt", b"keep\n")
        r = self.cli("--in-place", a, b)
        self.assertExit(r, 4)  # b was converted but could not take its new name
        self.assertIn(b, r.err)
        self.assertEqual(r.lines, [self.path("a.txt"), b])
        self.assertFalse(os.path.exists(a))
        self.assertFile("a.txt", b"first\n")
        self.assertFile("b.htm", b"second\n")
        self.assertFile("b.txt", b"keep\n")

    def test_settings_then_flags(self):
        page = self.make("page.htm", PAGE)
        ini = self.make("s.ini", b"[html2text]\nLinkAddr=0\nNewFiles=0\n")
        r = self.cli("--settings", ini, "--new-files", page)
        self.assertExit(r, 0)
        self.assertEqual(r.lines, [self.path("page.txt")])
        self.assertTrue(os.path.exists(page))
        self.assertIn(b"See the site", self.read("page.txt"))

    def test_dry_run_writes_nothing(self):
        page = self.make("page.htm", PAGE)
        r = self.cli("--dry-run", "--in-place", page)
        self.assertExit(r, 0)
        self.assertEqual(r.lines, [self.path("page.txt")])
        self.assertEqual(sorted(os.listdir(self.dir)), ["page.htm"])
        self.assertFile("page.htm", PAGE)

    def test_read_only_page_in_place_is_left_alone(self):
        page = self.make("page.htm", PAGE, mode=stat.S_IRUSR)
        r = self.cli("--in-place", page)
        self.assertEqual((r.code, r.lines), (0, []), r.err)
        self.assertFile("page.htm", PAGE)

    def test_no_html_files(self):
        r = self.cli(self.make("a.txt", b"x\n"), self.path("page.html.bak"))
        self.assertEqual(r.code, 3)
        self.assertEqual(r.err.strip(), "No HTML files found")

    def test_missing_page_is_passed_over(self):
        page = self.make("page.htm", b"<body>x</body>\n")
        listed = f"{self.path('gone.htm')}\n{page}\n".encode()
        r = self.cli("--files-from", "-", stdin=listed)
        self.assertEqual((r.code, r.lines), (0, [self.path("page.txt")]), r.err)


class Text2Html(CliTest):
    ARGS = ("--codepage", "utf-8", "text2html")

    def page(self, body, br=b"\n", open_tags=b"<pre>", close_tags=b"</pre>"):
        return (b'<html><head><meta charset="utf-8"></head><body>' + br + open_tags + body +
                close_tags + br +
                b"</body></html>" + br)

    def test_new_page_with_font_and_links(self):
        notes = self.make("notes", b"mail <me@x.org>, see http://a.com/x. Bye\n")
        r = self.cli("--font-name", "Arial", "--font-size", "12", "--bold", notes)
        self.assertExit(r, 0)
        self.assertEqual(r.lines, [self.path("notes.htm")])
        body = (b'mail &lt;<a href="mailto:me@x.org">me@x.org</a>&gt;, see '
                b'<a href="http://a.com/x">http://a.com/x</a>. Bye\n')
        self.assertFile("notes.htm",
                        self.page(body, open_tags=b'<font size="3"><font face="Arial"><b><pre>',
                                  close_tags=b"</b></font></pre>"))
        self.assertFile("notes", b"mail <me@x.org>, see http://a.com/x. Bye\n")

    def test_no_links_keeps_crlf(self):
        notes = self.make("a.txt", b"http://a.com & <b>\r\n")
        r = self.cli("--no-links", notes)
        self.assertExit(r, 0)
        self.assertFile("a.htm", self.page(b"http://a.com & &lt;b&gt;\r\n", br=b"\r\n"))

    def test_in_place_and_an_existing_page_keeps_the_texts_name(self):
        a = self.make("a.txt", b"one\n")
        b = self.make("notes.txt", b"two\n")
        self.make("notes.htm", b"old\n")
        r = self.cli("--in-place", a, b)
        self.assertExit(r, 4)  # notes.txt was converted but kept its name
        self.assertIn(b, r.err)
        self.assertEqual(r.lines, [self.path("a.htm"), b])
        self.assertFalse(os.path.exists(a))
        self.assertFile("a.htm", self.page(b"one\n"))
        self.assertFile("notes.txt", self.page(b"two\n"))
        self.assertFile("notes.htm", b"old\n")

    def test_size_that_is_not_a_number_ends_the_run(self):
        # Typed on the command line it is a usage error; read from the settings, the run's
        # error, as in the window.
        notes = self.make("a.txt", b"x\n")
        r = self.cli("--font-size", "12pt", notes)
        self.assertEqual(r.code, 2)
        self.assertIn("--font-size: '12pt' is not a valid integer value", r.err)
        ini = self.make("s.ini", b"[Text2HTML]\nFontSize=12pt\n")
        r = self.cli("--settings", ini, notes)
        self.assertEqual(r.code, 1)
        # The error, then what the run did: nothing, before its first file.
        self.assertEqual(r.err.splitlines(), [
            "'12pt' is not a valid integer value.",
            "Stopped: 0 worked on, 0 left alone, 0 failed, 1 not reached"])
        self.assertFalse(os.path.exists(self.path("a.htm")))

    def test_settings_give_the_font(self):
        notes = self.make("a.txt", b"x\n")
        ini = self.make("s.ini", b"[Text2HTML]\nFontSize=72\nItalic=1\nNewFiles=1\n")
        r = self.cli("--settings", ini, notes)
        self.assertExit(r, 0)
        self.assertFile("a.htm", self.page(b"x\n", open_tags=b'<font size="7"><i><pre>',
                                           close_tags=b"</i></font></pre>"))

    def test_no_files(self):
        r = self.cli(self.path("gone.txt"))
        self.assertExit(r, 0)
        self.assertEqual(r.lines, [])
        r = self.cli()
        self.assertEqual(r.code, 3)
        self.assertEqual(r.err.strip(), "No files found")


if __name__ == "__main__":
    unittest.main()
