#!/usr/bin/env python3
"""End-to-end checks of `quorvane-cli rename` on real files: the printed lines, dry runs,
odd names and taking a run back with --undo."""
import os
import re
import subprocess
import unittest

from qvtest import CLI, CliTest


def unescape(text):
    """A path as the output lines write it: \\t, \\n, \\r and \\\\ stand for themselves, \\xHH
    for the other control characters."""
    out, i = bytearray(), 0
    while i < len(text):
        if text[i:i + 2] == b"\\x":
            out.append(int(text[i + 2:i + 4], 16))
            i += 4
        elif text[i:i + 1] == b"\\":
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
                 b" blank .txt", b"-dash.txt", b"esc\x1b]0;title\x07bel\x7f.txt"]
        paths = [self.make(n, n) for n in names]
        before = self.listing()
        done = self.cli("--template", "x %%1", "--", *paths)
        self.assertExit(done, 0)
        self.assertEqual(done.stdout.count(b"\n"), len(names))
        # No control character reaches the terminal: ESC, BEL and DEL are written \xHH.
        self.assertIsNone(re.search(rb"[\x00-\x08\x0b-\x1f\x7f]", done.stdout))
        self.assertIn(b"x esc\\x1B]0;title\\x07bel\\x7F.txt", done.stdout)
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

    def test_undo_moves_back_only_regular_files(self):
        # What stands at a new path by the time of the undo is not the renamed file: a
        # folder, a link to a file elsewhere. Each stays and is named; the file that is
        # still there goes back. A list saved with CR LF line ends reads the same.
        outside = self.make("../outside-%s.txt" % os.path.basename(self.dir), b"system")
        self.addCleanup(os.remove, outside)
        files = [self.make(n, n.encode()) for n in ("a.txt", "b.txt", "c.txt")]
        done = self.cli("--template", "%%1-new", *files)
        self.assertExit(done, 0)
        os.remove(self.path("a-new.txt"))
        os.mkdir(self.path("a-new.txt"))
        os.remove(self.path("b-new.txt"))
        os.symlink(outside, self.path("b-new.txt"))
        undo = self.cli("--undo", "-", stdin=done.stdout.replace(b"\n", b"\r\n"))
        self.assertExit(undo, 4)
        for name in ("a-new.txt", "b-new.txt"):
            self.assertIn("failed: " + self.path(name), undo.err)
        self.assertTrue(os.path.isdir(self.path("a-new.txt")))
        self.assertEqual(os.readlink(self.path("b-new.txt")), outside)
        self.assertFalse(os.path.lexists(self.path("a.txt")))
        self.assertFalse(os.path.lexists(self.path("b.txt")))
        self.assertFile("c.txt", b"c.txt")
        self.assertFile(outside, b"system")

    def test_every_failure_says_why(self):
        # A name too long for the file system: the program's words, not a bare path.
        path = self.make("a.txt", b"A")
        result = self.cli("--template", "x" * 344, path)
        self.assertExit(result, 4)
        self.assertIn("failed: " + path + ": the new name is longer than the file system "
                      "allows (348 bytes, at most 255)", result.err)
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.txt"])

    def test_another_hard_link_of_the_file_is_a_taken_name(self):
        x = self.make("x.txt", b"X")
        os.link(x, self.path("y.txt"))
        dry = self.cli("--dry-run", "--template", "y", x)
        self.assertExit(dry, 0)
        self.assertEqual(self.pairs(dry), [(os.fsencode(x), os.fsencode(self.path("y [1].txt")))])
        done = self.cli("--template", "y", x)
        self.assertExit(done, 0)
        self.assertEqual(done.stdout, dry.stdout)
        self.assertEqual(self.listing(), [(b"y [1].txt", b"X"), (b"y.txt", b"X")])

    def test_output_that_fails_stops_the_run_with_the_record_of_each_rename(self):
        # Every printed line is the record an undo needs: standard output that cannot be
        # written stops the run at once, so at most one rename lacks its line.
        files = [self.make("f%03d.txt" % i, b"") for i in range(300)]
        with open("/dev/full", "wb") as full:
            done = subprocess.run([CLI, "rename", "--template", "%%1-new", "--files-from", "-"],
                                  input=b"".join(os.fsencode(f) + b"\n" for f in files),
                                  stdout=full, stderr=subprocess.PIPE)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(done.stderr.count(b"Cannot write to standard output."), 1, done.stderr)
        self.assertIn(b"Stopped: 1 worked on, 0 left alone, 0 failed, 299 not reached",
                      done.stderr)
        renamed = [n for n, _ in self.listing() if n.endswith(b"-new.txt")]
        self.assertEqual(renamed, [b"f000-new.txt"])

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
