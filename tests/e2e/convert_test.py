#!/usr/bin/env python3
"""End-to-end checks of quorvane-cli html2text and text2html on real folders."""
import os
import stat
import subprocess
import tempfile
import unittest

CLI = os.environ.get("QV_CLI", "quorvane-cli")

PAGE = (b'<html><head><title>Title</title></head>\n<BODY class="x"><h1>Head</h1>\n'
        b'<p>See <a href="http://x.org/">the site</a> &amp; &#233;.</p></body></html>\n')


def run(*args, stdin=None):
    r = subprocess.run([CLI, "--codepage", "utf-8", *args], capture_output=True, input=stdin)
    return r.returncode, r.stdout.decode().splitlines(), r.stderr.decode()


class Folder(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        for name in os.listdir(self.dir):
            os.chmod(self.p(name), 0o644)
        self.tmp.cleanup()

    def p(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.p(name), "wb") as f:
            f.write(data)
        return self.p(name)

    def read(self, name):
        with open(self.p(name), "rb") as f:
            return f.read()


class Html2Text(Folder):
    def test_new_files_beside_the_pages(self):
        page = self.write("page.htm", PAGE)
        other = self.write("index.HTML", b"<p>x</p>\r\n")
        self.write("notes.txt", b"not a page\n")
        rc, out, err = run("html2text", "--quiet", page, self.p("notes.txt"), other)
        self.assertEqual(rc, 0, err)
        self.assertEqual(out, [self.p("page.txt"), self.p("index.txt")])
        self.assertEqual(self.read("page.txt"),
                         "Head\n \n\nSee  [http://x.org/]  &amp; é.\n\n".encode())
        self.assertEqual(self.read("index.txt"), b"\r\n\r\nx\r\n\r\n \r\n")
        self.assertEqual(self.read("page.htm"), PAGE)

    def test_without_link_addresses_the_links_text_stays(self):
        page = self.write("page.htm", PAGE)
        rc, out, err = run("html2text", "--no-link-addresses", page)
        self.assertEqual(rc, 0, err)
        self.assertIn("See the site &amp; é.".encode(), self.read("page.txt"))

    def test_in_place_and_an_existing_text_is_kept(self):
        a = self.write("a.htm", b"<body>first</body>\n")
        b = self.write("b.htm", b"<body>second</body>\n")
        self.write("b.txt", b"keep\n")
        rc, out, err = run("html2text", "--in-place", a, b)
        self.assertEqual(rc, 4, err)  # b was converted but could not take its new name
        self.assertIn(b, err)
        self.assertEqual(out, [self.p("a.txt"), b])
        self.assertFalse(os.path.exists(a))
        self.assertEqual(self.read("a.txt"), b"first\n")
        self.assertEqual(self.read("b.htm"), b"second\n")
        self.assertEqual(self.read("b.txt"), b"keep\n")

    def test_settings_then_flags(self):
        page = self.write("page.htm", PAGE)
        ini = self.write("s.ini", b"[html2text]\nLinkAddr=0\nNewFiles=0\n")
        rc, out, err = run("html2text", "--settings", ini, "--new-files", page)
        self.assertEqual(rc, 0, err)
        self.assertEqual(out, [self.p("page.txt")])
        self.assertTrue(os.path.exists(page))
        self.assertIn(b"See the site", self.read("page.txt"))

    def test_dry_run_writes_nothing(self):
        page = self.write("page.htm", PAGE)
        rc, out, err = run("html2text", "--dry-run", "--in-place", page)
        self.assertEqual(rc, 0, err)
        self.assertEqual(out, [self.p("page.txt")])
        self.assertEqual(sorted(os.listdir(self.dir)), ["page.htm"])
        self.assertEqual(self.read("page.htm"), PAGE)

    def test_read_only_page_in_place_is_left_alone(self):
        page = self.write("page.htm", PAGE)
        os.chmod(page, stat.S_IRUSR)
        rc, out, err = run("html2text", "--in-place", page)
        self.assertEqual((rc, out), (0, []), err)
        self.assertEqual(self.read("page.htm"), PAGE)

    def test_no_html_files(self):
        rc, out, err = run("html2text", self.write("a.txt", b"x\n"), self.p("page.html.bak"))
        self.assertEqual(rc, 3)
        self.assertEqual(err.strip(), "No HTML files found")

    def test_missing_page_is_passed_over(self):
        page = self.write("page.htm", b"<body>x</body>\n")
        listed = f"{self.p('gone.htm')}\n{page}\n".encode()
        rc, out, err = run("html2text", "--files-from", "-", stdin=listed)
        self.assertEqual((rc, out), (0, [self.p("page.txt")]), err)


class Text2Html(Folder):
    def page(self, body, br=b"\n", open_tags=b"<pre>", close_tags=b"</pre>"):
        return (b"<html><head></head><body>" + br + open_tags + body + close_tags + br +
                b"</body></html>" + br)

    def test_new_page_with_font_and_links(self):
        notes = self.write("notes", b"mail <me@x.org>, see http://a.com/x. Bye\n")
        rc, out, err = run("text2html", "--font-name", "Arial", "--font-size", "12", "--bold",
                           notes)
        self.assertEqual(rc, 0, err)
        self.assertEqual(out, [self.p("notes.htm")])
        body = (b'mail &lt;<a href="mailto:me@x.org">me@x.org</a>&gt;, see '
                b'<a href="http://a.com/x">http://a.com/x</a>. Bye\n')
        self.assertEqual(self.read("notes.htm"),
                         self.page(body, open_tags=b'<font size="3"><font face="Arial"><b><pre>',
                                   close_tags=b"</b></font></pre>"))
        self.assertEqual(self.read("notes"), b"mail <me@x.org>, see http://a.com/x. Bye\n")

    def test_no_links_keeps_crlf(self):
        notes = self.write("a.txt", b"http://a.com & <b>\r\n")
        rc, out, err = run("text2html", "--no-links", notes)
        self.assertEqual(rc, 0, err)
        self.assertEqual(self.read("a.htm"),
                         self.page(b"http://a.com & &lt;b&gt;\r\n", br=b"\r\n"))

    def test_in_place_and_an_existing_page_keeps_the_texts_name(self):
        a = self.write("a.txt", b"one\n")
        b = self.write("notes.txt", b"two\n")
        self.write("notes.htm", b"old\n")
        rc, out, err = run("text2html", "--in-place", a, b)
        self.assertEqual(rc, 4, err)  # notes.txt was converted but kept its name
        self.assertIn(b, err)
        self.assertEqual(out, [self.p("a.htm"), b])
        self.assertFalse(os.path.exists(a))
        self.assertEqual(self.read("a.htm"), self.page(b"one\n"))
        self.assertEqual(self.read("notes.txt"), self.page(b"two\n"))
        self.assertEqual(self.read("notes.htm"), b"old\n")

    def test_size_that_is_not_a_number_ends_the_run(self):
        notes = self.write("a.txt", b"x\n")
        rc, out, err = run("text2html", "--font-size", "12pt", notes)
        self.assertEqual(rc, 1)
        self.assertEqual(err.strip(), "'12pt' is not a valid integer value.")
        self.assertFalse(os.path.exists(self.p("a.htm")))

    def test_settings_give_the_font(self):
        notes = self.write("a.txt", b"x\n")
        ini = self.write("s.ini", b"[Text2HTML]\nFontSize=72\nItalic=1\nNewFiles=1\n")
        rc, out, err = run("text2html", "--settings", ini, notes)
        self.assertEqual(rc, 0, err)
        self.assertEqual(self.read("a.htm"),
                         self.page(b"x\n", open_tags=b'<font size="7"><i><pre>',
                                   close_tags=b"</i></font></pre>"))

    def test_no_files(self):
        rc, out, err = run("text2html", self.p("gone.txt"))
        self.assertEqual(rc, 0, err)
        self.assertEqual(out, [])
        rc, out, err = run("text2html")
        self.assertEqual(rc, 3)
        self.assertEqual(err.strip(), "No files found")


if __name__ == "__main__":
    unittest.main()
