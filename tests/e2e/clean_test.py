#!/usr/bin/env python3
"""End-to-end checks of `quorvane-cli clean` on real files."""
import os
import stat
import unittest

from qvtest import CliTest


class Clean(CliTest):
    ARGS = ("clean", "--quiet")

    def test_passes_on_files_keep_their_line_breaks(self):
        rows = [
            (["--start", "<s>", "--end", "</s>", "--replace", "X"],
             b"a<s>1</s>b\n", b"a<s>X</s>b\n"),
            (["--start", "<s>", "--end", "</s>", "--inclusive"],
             b"a<s>1</s>b\r\nc\r\n", b"ab\r\nc\r\n"),
            (["--start", "<s>", "--end", "</s>", "--leave"], b"a<s>1</s>b\n", b"1\n"),
            (["--start", "ab", "--inclusive", "--replace-all"], b"ababab\nxab\n", b"\nx\n"),
            (["--start", "mid", "--to-end", "--inclusive", "--leave"],
             b"head\nmid\ntail\n", b"mid\ntail\n"),
            (["--from-body", "--to-body-end", "--replace", "NEW"],
             b"<html>\n<Body class=x>\nold\n</BODY>\n</html>\n",
             b"<html>\n<Body class=x>NEW</BODY>\n</html>\n"),
            (["--start", "one\\ntwo", "--end", "", "--inclusive", "--replace", "1\\t2\\\\"],
             b"zero\none\ntwo\n", b"zero\n1\t2\\\n"),
            (["--pass", "html", "--scripts", "--minor-tags", "--images"],
             b"<p><script>x</script><!-- c --><a href=y><IMG src=z></a>t</p>\n", b"<p>t</p>\n"),
            (["--pass", "html", "--optimize"], b"<p>a\r\n  b</p>\r\n", b"<p>a b</p> \r\n"),
            (["--pass", "advanced", "--double-spaces", "--final-spaces", "--empty-lines",
              "--trim-eof"], b"a   b  \n\n\n c\n  \n\n", b"a b \n c\n"),
            # Flags of the passes not chosen are ignored.
            (["--pass", "advanced", "--trim-eof", "--start", "x", "--images"],
             b"x\r\n\r\n", b"x\r\n"),
        ]
        for args, before, after in rows:
            with self.subTest(args=args):
                path = self.make("f.txt", before)
                r = self.cli(*args, path)
                self.assertExit(r, 0)
                self.assertFile(path, after)
                self.assertEqual(r.stdout, b"")

    def test_mixed_line_breaks_stay_with_their_lines(self):
        # Lines edited on two systems: the lines the pass left alone keep their own break,
        # the changed one the break it had.
        path = self.make("f.txt", b"one\r\ntwo  three\nfour\r\nfive\n")
        r = self.cli("--pass", "advanced", "--double-spaces", path)
        self.assertExit(r, 0)
        self.assertFile(path, b"one\r\ntwo three\nfour\r\nfive\n")

    def test_read_only_binary_and_missing_files_are_left_alone(self):
        plain = self.make("plain.txt", b"a  b\n")
        ro = self.make("ro.txt", b"a  b\n", mode=stat.S_IRUSR | stat.S_IRGRP)
        binary = self.make("bin.dat", b"a  b\x00  c\n")
        missing = self.path("gone.txt")
        r = self.cli("--pass", "advanced", "--double-spaces", ro, binary, missing, plain)
        self.assertExit(r, 0)
        self.assertFile(plain, b"a b\n")
        self.assertFile(ro, b"a  b\n")
        self.assertFile(binary, b"a  b\x00  c\n")
        self.assertFalse(os.path.exists(missing))

    def test_nothing_to_do(self):
        path = self.make("f.txt", b"x\n")
        for args, message in ((["--replace", "y", path], "Type something to the first field"),
                              (["--start", "", path], "Type something to the first field"),
                              (["--start", "x"], "No files found")):
            with self.subTest(args=args):
                r = self.cli(*args)
                self.assertEqual(r.code, 3)
                self.assertIn(message, r.err)
        self.assertFile(path, b"x\n")

    def test_usage_errors(self):
        path = self.make("f.txt", b"x\n")
        for args in (["--pass", "other"], ["--start", "a", "--from-beginning"],
                     ["--remove", "--leave"], ["--to-end", "--to-body-end"]):
            with self.subTest(args=args):
                r = self.cli(*args, path)
                self.assertEqual(r.code, 2)
        self.assertFile(path, b"x\n")

    def test_dry_run_names_the_files_and_writes_nothing(self):
        a = self.make("a.txt", b"xay\n")
        b = self.make("b.txt", b"a\n")
        r = self.cli("--dry-run", "--start", "a", "--inclusive", a, b)
        self.assertExit(r, 0)
        self.assertEqual(r.lines, [a, b])
        self.assertFile(a, b"xay\n")

    def test_settings_give_the_stored_options_and_flags_override(self):
        ini = self.make("q.ini", b"[CleanRepl]\nRemove=0\nInclusive=1\nDblSpcs=1\n")
        path = self.make("f.txt", b"a<s>1</s>b\n")
        r = self.cli("--settings", ini, "--start", "<s>", "--end", "</s>", path)
        self.assertExit(r, 0)
        self.assertFile(path, b"<s>1</s>\n")  # Leave, Inclusive from the file
        path = self.make("g.txt", b"a<s>1</s>b\n")
        r = self.cli("--settings", ini, "--remove", "--start", "<s>", "--end", "</s>", path)
        self.assertFile(path, b"ab\n")
        path = self.make("h.txt", b"a   b\n")
        r = self.cli("--settings", ini, "--pass", "advanced", path)
        self.assertFile(path, b"a b\n")

    def test_files_from_and_a_path_given_twice(self):
        path = self.make("f.txt", b"aab\n")
        listing = self.make("list", (path + "\n\n").encode())
        # Worked on twice: the first run inserts X after the first a, the second again.
        r = self.cli("--start", "a", "--replace", "X", path, "--files-from", listing)
        self.assertExit(r, 0)
        self.assertFile(path, b"aXXab\n")

    def test_permissions_survive_the_rewrite(self):
        path = self.make("run.sh", b"echo  hi\n", mode=0o750)
        r = self.cli("--pass", "advanced", "--double-spaces", path)
        self.assertExit(r, 0)
        self.assertFile(path, b"echo hi\n")
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o750)


if __name__ == "__main__":
    unittest.main()
