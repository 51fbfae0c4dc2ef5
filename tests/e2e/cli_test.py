#!/usr/bin/env python3
"""End-to-end checks of quorvane-cli's common behaviour: help, version, usage errors."""
import os
import subprocess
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


if __name__ == "__main__":
    unittest.main()
