#!/usr/bin/env python3
"""End-to-end checks of quorvane-cli's common behaviour: help, version, usage errors."""
import os
import subprocess
import tempfile
import unittest

CLI = os.environ.get("QV_CLI", "quorvane-cli")


def run(*args, **kw):
    return subprocess.run([CLI, *args], capture_output=True, text=True, **kw)


class CommonOptions(unittest.TestCase):
    def test_help_lists_the_options_and_exit_statuses(self):
        r = run("--help")
        self.assertEqual(r.returncode, 0)
        self.assertIn("--codepage", r.stdout)
        self.assertIn("3 nothing to do", r.stdout)

    def test_version(self):
        r = run("--version")
        self.assertEqual(r.returncode, 0)
        self.assertIn("1.27", r.stdout)

    def test_usage_errors_exit_with_2(self):
        for args in (["--codepage", "latin9"], ["--no-such-flag"], ["no-such-command"]):
            with self.subTest(args=args):
                r = run(*args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertTrue(r.stderr.strip())

    def test_codepage_is_accepted_in_either_spelling(self):
        for name in ("utf-8", "CP1252"):
            with self.subTest(name=name):
                self.assertEqual(run("--codepage", name).returncode, 0)


class Search(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        for rel, size in (("a/page.htm", 3), ("a/PAGE2.Htm", 0), ("a/b/inner.htm", 1536),
                          ("a/.hidden.htm", 0), ("a/.secret/no.htm", 0), ("a/README", 0),
                          ("a/x.tar.gz", 0), ("odd name\nwith break/f.htm", 0)):
            path = os.path.join(self.root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(b"x" * size)

    def tearDown(self):
        self.tmp.cleanup()

    def search(self, *args):
        r = subprocess.run([CLI, "search", *args], capture_output=True)
        return r.returncode, r.stdout.decode("utf-8", "surrogateescape").splitlines(), r.stderr

    def p(self, rel):
        return os.path.join(self.root, rel)

    def test_extensions_and_nested_entries(self):
        rc, lines, _ = self.search("--ext", "HTM,gz", self.p("a"), self.p("a/b"), self.p("missing"))
        self.assertEqual(rc, 0)
        self.assertEqual(sorted(lines), sorted([self.p("a/page.htm"), self.p("a/PAGE2.Htm"),
                                                self.p("a/.hidden.htm"), self.p("a/x.tar.gz"),
                                                self.p("a/b/inner.htm")]))

    def test_no_subfolders_and_star(self):
        rc, lines, _ = self.search("--no-subfolders", "--ext", "txt,*", self.p("a") + "/")
        self.assertEqual(rc, 0)
        self.assertIn(self.p("a/README"), lines)
        self.assertNotIn(self.p("a/b/inner.htm"), lines)

    def test_long_form_has_four_columns(self):
        rc, lines, _ = self.search("--long", "--ext", "htm", self.p("a/b"))
        self.assertEqual(rc, 0)
        path, name, size, date = lines[0].split("\t")
        self.assertEqual((path, name, size), (self.p("a/b/inner.htm"), "inner.htm", "1536"))
        self.assertTrue(date)

    def test_nothing_found_exits_3(self):
        rc, lines, err = self.search("--ext", "mp3", self.p("a"))
        self.assertEqual((rc, lines), (3, []))
        self.assertIn(b"No files found", err)


if __name__ == "__main__":
    unittest.main()
