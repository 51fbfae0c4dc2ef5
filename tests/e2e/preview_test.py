#!/usr/bin/env python3
"""End-to-end checks of `--dry-run --diff`: on real pages (XHTML, Latin-1, mixed line breaks)
the diff printed is byte for byte what `diff -u` prints for the file before and the file a real
run writes (the real run works on a copy), and the dry run itself writes nothing."""
import os
import shutil
import subprocess
import unittest

from qvtest import CliTest, files_under
from realpages import DOCBOOK, DOCBOOK_XSL, LATIN1, SPHINX, mixed_breaks

PAGES = {
    "sphinx.html": SPHINX,
    "docbook-xsl.html": DOCBOOK_XSL,
    "latin1.htm": LATIN1,
    "mixed.htm": mixed_breaks(DOCBOOK),
}


def diff_u(old_label, new_label, old_path, new_path):
    """What GNU diff prints for the two files, with the labels given."""
    done = subprocess.run(["diff", "-u", "--label", old_label, "--label", new_label,
                           old_path, new_path], capture_output=True)
    assert done.returncode in (0, 1), done.stderr
    return done.stdout


def state(folder):
    """Every file under folder: its bytes, inode and modification time."""
    return {name: (data, st.st_ino, st.st_mtime_ns)
            for name, (data, st) in files_under(folder).items()}


@unittest.skipUnless(shutil.which("diff"), "GNU diff is the oracle")
class DryRunDiff(CliTest):
    def setUp(self):
        super().setUp()
        self.preview = os.path.join(self.dir, "preview")
        self.real = os.path.join(self.dir, "real")

    def make_both(self, files):
        """The same files in the preview folder and in the folder of the real run."""
        for name, data in files.items():
            self.make(os.path.join("preview", name), data)
            self.make(os.path.join("real", name), data)

    def expected(self, names, new_names=None):
        """The diffs of a real run, labelled with the paths of the preview folder, in order.
        new_names gives, for a converter, the file each source's result went to (None when the
        result is new and nothing was there before)."""
        out = b""
        for i, name in enumerate(names):
            old_name, new_name = name, (new_names[i] if new_names else name)
            before = os.path.join(self.dir, "before-" + str(i))
            with open(before, "wb") as f:
                f.write(self.originals[old_name] if old_name else b"")
            out += diff_u(os.path.join(self.preview, old_name) if old_name else "/dev/null",
                          os.path.join(self.preview, new_name), before,
                          os.path.join(self.real, new_name))
        return out

    def check_tool(self, command, flags, files):
        self.originals = dict(files)
        self.make_both(files)
        names = sorted(files)
        untouched = state(self.preview)
        dry = self.cli(command, "--quiet", "--dry-run", "--diff", *flags,
                       *(os.path.join(self.preview, n) for n in names))
        self.assertExit(dry, 0)
        self.assertEqual(state(self.preview), untouched, "the dry run wrote")
        real = self.cli(command, "--quiet", *flags, *(os.path.join(self.real, n) for n in names))
        self.assertExit(real, 0)
        expected = self.expected(names)
        self.assertTrue(expected, "the real run changed nothing: no case")
        self.assertEqual(dry.stdout, expected)
        return dry

    def test_in_place_tools_print_what_diff_prints_of_a_real_run(self):
        cases = [
            ("passport", ("--title", "My %%1 page", "--author", "Ann", "--no-cache")),
            ("passport", ("--keywords", " ", "--description", "About %%3")),
            ("color", ("--bgcolor", "FFFFFF", "--text-color", "000000", "--link-color",
                       "0000FF")),
            ("clean", ("--pass", "html", "--scripts", "--minor-tags", "--optimize")),
            ("clean", ("--start", "<title>", "--end", "</title>", "--replace", "New title",
                       "--inclusive")),
            ("clean", ("--pass", "advanced", "--double-spaces", "--empty-lines")),
        ]
        for command, flags in cases:
            with self.subTest(command=command, flags=flags):
                self.setUp()
                self.check_tool(command, flags, PAGES)

    def test_a_file_that_would_not_change_prints_nothing(self):
        done = self.make("preview/done.htm", b"<html><body>x</body></html>\n")
        other = self.make("preview/other.htm", LATIN1)
        # After a first run the page holds exactly what the options give: only the other shows.
        self.assertExit(self.cli("color", "--quiet", "--bgcolor", "FFFFFF", done), 0)
        r = self.cli("color", "--quiet", "--dry-run", "--diff", "--bgcolor", "FFFFFF", done, other)
        self.assertExit(r, 0)
        self.assertNotIn(done.encode(), r.stdout)
        self.assertTrue(r.stdout.startswith(b"--- " + other.encode() + b"\n+++ "))

    def test_converters_diff_against_what_is_there_or_dev_null(self):
        text = b"Hello, see http://example.org/x\r\nSecond line\r\n"
        # A new page beside the text: nothing there before.
        self.originals = {"a.txt": text}
        self.make_both({"a.txt": text})
        untouched = state(self.preview)
        dry = self.cli("text2html", "--quiet", "--dry-run", "--diff", self.path("preview/a.txt"))
        self.assertExit(dry, 0)
        self.assertEqual(state(self.preview), untouched)
        self.assertExit(self.cli("text2html", "--quiet", self.path("real/a.txt")), 0)
        self.assertEqual(dry.stdout, self.expected([None], ["a.htm"]))
        self.assertTrue(dry.stdout.startswith(b"--- /dev/null\n+++ "))

        # A page that is there already is the old side.
        old_page = b"<html><body>old</body></html>\n"
        self.setUp()
        self.originals = {"b.htm": old_page}
        self.make_both({"b.txt": text, "b.htm": old_page})
        dry = self.cli("text2html", "--quiet", "--dry-run", "--diff", self.path("preview/b.txt"))
        self.assertExit(self.cli("text2html", "--quiet", self.path("real/b.txt")), 0)
        self.assertEqual(dry.stdout, self.expected(["b.htm"]))
        self.assertEqual(self.read("preview/b.htm"), old_page)

        # In place, the page becomes a text under the new name: from the page to the text.
        self.setUp()
        self.originals = {"c.htm": LATIN1}
        self.make_both({"c.htm": LATIN1})
        untouched = state(self.preview)
        dry = self.cli("html2text", "--quiet", "--dry-run", "--diff", "--in-place",
                       self.path("preview/c.htm"))
        self.assertEqual(state(self.preview), untouched)
        self.assertExit(self.cli("html2text", "--quiet", "--in-place", self.path("real/c.htm")), 0)
        self.assertFalse(os.path.exists(self.path("real/c.htm")))
        self.assertEqual(dry.stdout, self.expected(["c.htm"], ["c.txt"]))

    def test_diff_is_refused_without_a_dry_run_and_where_it_has_no_use(self):
        page = self.make("p.htm", SPHINX)
        cases = [
            (("passport", "--diff", "--title", "X", page), "--diff needs --dry-run"),
            (("mp3edit", "--dry-run", "--diff", "--artist", "X", page), "--diff is for"),
            (("rename", "--dry-run", "--diff", page), "--diff is for"),
            (("qinfo", "--diff", page), "--diff is for"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = self.cli(*args)
                self.assertExit(r, 2)
                self.assertIn(message, r.err)
                self.assertEqual(r.stdout, b"")
                self.assertFile("p.htm", SPHINX)


if __name__ == "__main__":
    unittest.main()
