#!/usr/bin/env python3
"""End-to-end checks of quorvane-cli's common behaviour: help, version, usage errors, and
the file search."""
import unittest

from qvtest import CliTest, run


class CommonOptions(unittest.TestCase):
    def test_help_lists_the_options_and_exit_statuses(self):
        r = run("--help")
        self.assertEqual(r.code, 0)
        self.assertIn("--codepage", r.out)
        self.assertIn("3 nothing to do", r.out)

    def test_version(self):
        r = run("--version")
        self.assertEqual(r.code, 0)
        self.assertIn("1.27", r.out)

    def test_usage_errors_exit_with_2(self):
        for args in (["--codepage", "latin9"], ["--no-such-flag"], ["no-such-command"]):
            with self.subTest(args=args):
                r = run(*args)
                self.assertEqual(r.code, 2, r.err)
                self.assertTrue(r.err.strip())

    def test_codepage_is_accepted_in_either_spelling(self):
        for name in ("utf-8", "CP1252"):
            with self.subTest(name=name):
                self.assertEqual(run("--codepage", name).code, 0)


class Search(CliTest):
    ARGS = ("search",)

    def setUp(self):
        super().setUp()
        for name, size in (("a/page.htm", 3), ("a/PAGE2.Htm", 0), ("a/b/inner.htm", 1536),
                           ("a/.hidden.htm", 0), ("a/.secret/no.htm", 0), ("a/README", 0),
                           ("a/x.tar.gz", 0), ("odd name\nwith break/f.htm", 0)):
            self.make(name, b"x" * size)

    def test_extensions_and_nested_entries(self):
        r = self.cli("--ext", "HTM,gz", self.path("a"), self.path("a/b"), self.path("missing"))
        self.assertExit(r, 0)
        self.assertEqual(sorted(r.lines), sorted(map(self.path, [
            "a/page.htm", "a/PAGE2.Htm", "a/.hidden.htm", "a/x.tar.gz", "a/b/inner.htm"])))

    def test_no_subfolders_and_star(self):
        r = self.cli("--no-subfolders", "--ext", "txt,*", self.path("a") + "/")
        self.assertExit(r, 0)
        self.assertIn(self.path("a/README"), r.lines)
        self.assertNotIn(self.path("a/b/inner.htm"), r.lines)

    def test_long_form_has_four_columns(self):
        r = self.cli("--long", "--ext", "htm", self.path("a/b"))
        self.assertExit(r, 0)
        path, name, size, date = r.lines[0].split("\t")
        self.assertEqual((path, name, size), (self.path("a/b/inner.htm"), "inner.htm", "1536"))
        self.assertTrue(date)

    def test_nothing_found_exits_3(self):
        r = self.cli("--ext", "mp3", self.path("a"))
        self.assertEqual((r.code, r.lines), (3, []))
        self.assertIn("No files found", r.err)


if __name__ == "__main__":
    unittest.main()
