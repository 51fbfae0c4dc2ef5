#!/usr/bin/env python3
"""End-to-end checks of `quorvane-cli rename` on real files: the printed lines, dry runs,
odd names and taking a run back with --undo."""
import os
import unittest

from qvtest import CliTest


def unescape(text):
    """A path as the output lines write it: \\t, \\n, \\r and \\\\ stand for themselves."""
    out, i = bytearray(), 0
    while i < len(text):
        if text[i:i + 1] == b"\\":
            out += {b"t": b"\t", b"n": b"\n", b"r": b"\r", b"\\": b"\\"}[text[i + 1:i + 2]]
            i += 2
        else:
            out += text[i:i + 1]
            i += 1
    return bytes(out)


class Rename(CliTest):
    ARGS = ("rename", "--quiet")

    def listing(self):
        return sorted((os.fsencode(n), self.read(n)) for n in os.listdir(self.dir))

    def pairs(self, result):
        """The (old, new) paths of the output lines, as bytes."""
        return [tuple(unescape(p) for p in line.split(b"\t"))
                for line in result.stdout.split(b"\n") if line]

    def test_dry_run_run_and_undo(self):
        a = self.make("a.txt", b"A")
        b = self.make("b.txt", b"B")
        gone = self.path("gone.txt")
        before = self.listing()
        args = ("--template", "n%%3 %%1", "--zeroes", "--width-sample", "99", a, gone, b)
        dry = self.cli("--dry-run", *args)
        self.assertExit(dry, 0)
        self.assertEqual(self.listing(), before)
        expected = [(os.fsencode(a), os.fsencode(self.path("n01 a.txt"))),
                    (os.fsencode(b), os.fsencode(self.path("n03 b.txt")))]
        self.assertEqual(self.pairs(dry), expected)

        done = self.cli(*args)
        self.assertExit(done, 0)
        self.assertEqual(done.stdout, dry.stdout)
        self.assertEqual(self.listing(), [(b"n01 a.txt", b"A"), (b"n03 b.txt", b"B")])

        listfile = self.make("../undo-%s.list" % os.path.basename(self.dir), done.stdout)
        self.addCleanup(os.remove, listfile)
        undo_dry = self.cli("--undo", listfile, "--dry-run")
        self.assertExit(undo_dry, 0)
        self.assertEqual(self.pairs(undo_dry), [(n, o) for o, n in reversed(expected)])
        self.assertEqual(self.listing(), [(b"n01 a.txt", b"A"), (b"n03 b.txt", b"B")])

        undo = self.cli("--undo", "-", stdin=done.stdout)
        self.assertExit(undo, 0)
        self.assertEqual(undo.stdout, undo_dry.stdout)
        self.assertEqual(self.listing(), before)

    def test_odd_names_round_trip(self):
        names = [b"tab\there.txt", b"new\nline.txt", b"back\\slash.txt", b"latin1 \xe9t\xe9.txt",
                 b" blank .txt", b"-dash.txt"]
        paths = [self.make(n, n) for n in names]
        before = self.listing()
        done = self.cli("--template", "x %%1", "--", *paths)
        self.assertExit(done, 0)
        self.assertEqual(done.stdout.count(b"\n"), len(names))
        renamed = self.pairs(done)
        self.assertEqual([old for old, _ in renamed], [os.fsencode(p) for p in paths])
        for (old, new), name in zip(renamed, names):
            with open(new, "rb") as f:
                self.assertEqual(f.read(), name)
        # "\" becomes "-" in a new name, the other bytes stay.
        self.assertIn(b"x back-slash.txt", [n for n, _ in self.listing()])
        self.assertIn(b"x latin1 \xe9t\xe9.txt", [n for n, _ in self.listing()])

        undo = self.cli("--undo", "-", stdin=done.stdout)
        self.assertExit(undo, 0)
        self.assertEqual(self.listing(), before)

    def test_undo_never_replaces_and_names_what_cannot_go_back(self):
        a = self.make("a.txt", b"A")
        b = self.make("b.txt", b"B")
        done = self.cli("--template", "%%1-new", a, b)
        self.assertExit(done, 0)
        self.make("a.txt", b"made meanwhile")
        undo = self.cli("--undo", "-", stdin=done.stdout)
        self.assertExit(undo, 4)
        self.assertIn("failed: " + self.path("a-new.txt"), undo.err)
        self.assertEqual(self.listing(), [(b"a-new.txt", b"A"), (b"a.txt", b"made meanwhile"),
                                          (b"b.txt", b"B")])

    def test_swap_and_collisions_lose_no_file(self):
        a = self.make("a.txt", b"<b>")
        b = self.make("b.txt", b"<a>")
        c = self.make("c.txt", b"<a>")
        done = self.cli("--template", "%%4", "--between4", "<", ">", a, b, c)
        self.assertExit(done, 0)
        self.assertEqual(self.listing(), [(b"a [1].txt", b"<a>"), (b"a.txt", b"<a>"),
                                          (b"b [1].txt", b"<b>")])

    def test_two_value_flags_and_escapes(self):
        f = self.make("ABab-ab.txt", b"head\r\nname: Kept\r\ntail\r\n")
        done = self.cli("--convert", "ab", "", "--template", "%%1%%5",
                        "--between5", "head\\nname: ", "\\ntail", f)
        self.assertExit(done, 0)
        self.assertEqual([n for n, _ in self.listing()], [b"-Kept.txt"])

    def test_bad_input_is_refused_before_anything_moves(self):
        a = self.make("a.txt", b"A")
        rows = [
            (("--template", "%%3", "--start", "x1", a), 1, "'x1' is not a valid integer value"),
            (("--undo", self.path("none.list")), 2, "there is no such file"),
            (("--undo", self.dir), 2, "not a file"),
            (("--undo", "-"), 2, "Line 2 of - is not an old path, a tab and a new path."),
            (("--undo", "-", a), 2, ""),
            # A file that has gone is passed over: nothing to rename, and nothing said.
            (("--template", "x", self.path("gone.txt")), 0, ""),
            (("--template", "x"), 3, "No files found"),
        ]
        for args, code, message in rows:
            with self.subTest(args=args):
                r = self.cli(*args, stdin=b"a\tb\nno tab\n")
                self.assertExit(r, code)
                self.assertIn(message, r.err)
                self.assertEqual(self.listing(), [(b"a.txt", b"A")])


if __name__ == "__main__":
    unittest.main()
