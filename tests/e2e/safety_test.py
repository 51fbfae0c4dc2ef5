#!/usr/bin/env python3
"""End-to-end tests of what the rewriting tools promise about the user's files: an output
never lands on its own source, an in-place conversion never leaves a converted file under
the old name, names of any length can be rewritten, a file keeps its owner, mode and
extended attributes, an unchanged file is not touched, pipes and devices are left alone,
and running out of memory is an error like any other. The short kill test is here too."""
import os
import resource
import stat
import subprocess
import unittest

from qvtest import CLI, CliTest, run, run_in_mount_namespace

import killing

HTML2TEXT = ("--codepage", "utf-8", "html2text", "--quiet")
TEXT2HTML = ("--codepage", "utf-8", "text2html", "--quiet")
CLEAN = ("clean", "--quiet", "--pass", "advanced", "--double-spaces")


class OutputUnderAnotherName(CliTest):
    def test_a_new_file_that_is_the_source_itself_is_left_alone(self):
        cases = [
            ("text is a link to the page", HTML2TEXT, "p.htm", "p.txt",
             lambda src, out: os.symlink(os.path.basename(src), out)),
            ("text is a hard link of the page", HTML2TEXT, "p.htm", "p.txt", os.link),
            ("page is a link to the text", TEXT2HTML, "a.txt", "a.htm",
             lambda src, out: os.symlink(os.path.basename(src), out)),
        ]
        for name, args, source, output, make in cases:
            with self.subTest(name):
                src = self.make(source, b"<body>x &amp; y</body>\n")
                make(src, self.path(output))
                r = run(*args, src)
                self.assertExit(r, 4)
                self.assertIn("failed: " + src, r.err)
                self.assertFile(source, b"<body>x &amp; y</body>\n")
                os.remove(self.path(output))
                os.remove(src)

    def test_no_file_is_made_through_a_link_to_nothing(self):
        # Another user's link beside their page, to a file of root's that is not there yet.
        elsewhere = self.path("root")
        os.mkdir(elsewhere)
        target = os.path.join(elsewhere, "authorized_keys")
        cases = [
            ("html2text", HTML2TEXT, "p.htm", b"<body>x</body>\n", "p.txt"),
            ("html2text --in-place", HTML2TEXT + ("--in-place",), "p.htm", b"<body>x</body>\n",
             "p.txt"),
            ("text2html", TEXT2HTML, "a.txt", b"x < y\n", "a.htm"),
            ("text2html --in-place", TEXT2HTML + ("--in-place",), "a.txt", b"x < y\n", "a.htm"),
        ]
        for name, args, source, data, output in cases:
            for dry in ((), ("--dry-run",)):
                with self.subTest(name, dry=dry):
                    src = self.make(source, data)
                    link = self.path(output)
                    os.symlink(target, link)
                    r = run(*args, *dry, src)
                    self.assertExit(r, 4)
                    self.assertIn(f"failed: {src}: its new file {link} is not a regular file",
                                  r.err)
                    self.assertEqual(r.out, "")
                    self.assertFalse(os.path.lexists(target))
                    self.assertEqual(os.readlink(link), target)
                    self.assertFile(source, data)
                    self.assertEqual(sorted(os.listdir(self.dir)), sorted([source, output, "root"]))
                    os.remove(link)
                    os.remove(src)
        # A link to a file that is there still gets the new file: the file it leads to.
        src = self.make("p.htm", b"<body>x</body>\n")
        with open(target, "wb") as f:
            f.write(b"old\n")
        os.symlink(target, self.path("p.txt"))
        r = run(*HTML2TEXT, src)
        self.assertExit(r, 0)
        self.assertTrue(os.path.islink(self.path("p.txt")))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"x\n")

    def test_a_link_converted_in_place_is_left_alone(self):
        self.make("real.txt", b"a < b\n")
        link = self.path("link.txt")
        os.symlink("real.txt", link)
        r = run("--codepage", "utf-8", "text2html", "--in-place", link)
        self.assertExit(r, 0)
        self.assertEqual(r.err, "Done: 0 files worked on, 1 left alone, 0 failed\n")
        self.assertTrue(os.path.islink(link))
        self.assertFile("real.txt", b"a < b\n")
        self.assertEqual(sorted(os.listdir(self.dir)), ["link.txt", "real.txt"])


class Rewrites(CliTest):
    def test_names_of_every_legal_length_are_rewritten(self):
        names = ["n" * (length - 4) + ".txt" for length in (241, 242, 250, 255)]
        paths = [self.make(n, b"a  b\n") for n in names]
        r = run(*CLEAN, *paths)
        self.assertExit(r, 0)
        for n in names:
            self.assertFile(n, b"a b\n")
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(names))

    def test_a_disk_full_of_waiting_rewrites_makes_room_for_the_next(self):
        # Forty pages of 40 KB on a 2 MB file system, with room for about ten more: the new
        # contents of a run wait for a shared flush beside the old ones until the disk is
        # full, and must then take their places and give the old ones' room back.
        inner = """
import os, subprocess, sys
fs, cli = sys.argv[1], sys.argv[2]
subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m", "none", fs], check=True)
names = ["p%02d.txt" % i for i in range(40)]
for n in names:
    with open(os.path.join(fs, n), "wb") as f:
        f.write(b"a  b\\n" * 8000)
r = subprocess.run([cli, "clean", "--quiet", "--pass", "advanced", "--double-spaces"]
                   + [os.path.join(fs, n) for n in names], capture_output=True)
print(r.returncode, r.stderr.decode(errors="replace").strip())
print(sorted(os.listdir(fs)) == names)
print(sum(open(os.path.join(fs, n), "rb").read() == b"a b\\n" * 8000 for n in names))
"""
        fs = os.path.join(self.dir, "fs")
        os.mkdir(fs)
        lines = run_in_mount_namespace(self, inner, fs, CLI)
        status, listing, cleaned = lines
        # What the run kept for undo there is let go to make room, and it says so.
        self.assertEqual(status, "0 A disk was full: what this run kept there for undo was let "
                                 "go to make room, so its changes there cannot be undone.")
        self.assertEqual(listing, "True")  # nothing left behind
        self.assertEqual(cleaned, "40")

    def test_a_run_with_few_file_descriptors_works_on_every_file(self):
        # The new contents waiting for their shared flush hold descriptors: with a limit of
        # 64 open files, a run over 300 pages must still rewrite them all.
        names = ["p%03d.htm" % i for i in range(300)]
        for n in names:
            self.make(n, b"<html><body bgcolor=\"#000000\">x</body></html>\n")

        def limit():
            resource.setrlimit(resource.RLIMIT_NOFILE, (64, 64))

        done = subprocess.run([CLI, "color", "--quiet", "--bgcolor", "102030"]
                              + [self.path(n) for n in names], capture_output=True,
                              preexec_fn=limit, stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 0, done.stderr)
        for n in names:
            with open(self.path(n), "rb") as f:
                self.assertIn(b"102030", f.read(), n)
        self.assertEqual(sorted(os.listdir(self.dir)), names)

    def test_an_unchanged_file_is_not_written(self):
        cases = [
            ("clean", CLEAN, "same.txt", b"a b\n", "same.txt"),
            ("html2text", HTML2TEXT, "same.htm", b"<body>one</body>\n", "same.txt"),
        ]
        for name, args, source, data, output in cases:
            with self.subTest(name):
                src = self.make(source, data)
                r = run(*args, src)  # makes the output once
                self.assertExit(r, 0)
                out = self.path(output)
                os.link(out, self.path("other-link"))
                os.utime(out, (1000000000, 1000000000))
                before = os.stat(out)
                r = run(*args, src)
                self.assertExit(r, 0)
                after = os.stat(out)
                self.assertEqual((after.st_ino, after.st_nlink, after.st_mtime),
                                 (before.st_ino, 2, 1000000000))
                for f in os.listdir(self.dir):
                    os.remove(self.path(f))

    def test_owner_mode_and_extended_attributes_are_kept(self):
        path = self.make("tool.txt", b"a  b\n")
        try:
            os.setxattr(path, "user.origin", b"camera")
        except OSError:
            self.skipTest("no extended attributes here")
        if os.geteuid() == 0:
            os.chown(path, 1234, 2345)
        os.chmod(path, 0o6755 if os.geteuid() == 0 else 0o755)
        r = run(*CLEAN, path)
        self.assertExit(r, 0)
        self.assertFile("tool.txt", b"a b\n")
        st = os.stat(path)
        if os.geteuid() == 0:
            self.assertEqual((st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)),
                             (1234, 2345, 0o6755))
        self.assertEqual(os.getxattr(path, "user.origin"), b"camera")


class NotRegularFiles(CliTest):
    # Each command and the extensions of the files it takes.
    COMMANDS = [
        (CLEAN, (".htm", ".mp3")),
        (HTML2TEXT, (".htm",)),
        (HTML2TEXT + ("--in-place",), (".htm",)),
        (TEXT2HTML, (".htm", ".mp3")),
        (TEXT2HTML + ("--in-place",), (".htm", ".mp3")),
        (("color", "--quiet"), (".htm",)),
        (("passport", "--quiet"), (".htm",)),
        (("qinfo", "--quiet"), (".htm",)),
        (("mp3edit", "--quiet"), (".mp3",)),
    ]

    def special_files(self):
        """A pipe and, for root, a device node, each under the name of every kind of file."""
        files = []
        for ext in (".htm", ".mp3"):
            pipe = self.path("pipe" + ext)
            os.mkfifo(pipe)
            files.append(pipe)
            if os.geteuid() == 0:
                device = self.path("null" + ext)
                os.mknod(device, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
                files.append(device)
        return files

    def test_every_tool_leaves_them_alone_without_waiting(self):
        files = self.special_files()
        for args, exts in self.COMMANDS:
            with self.subTest(" ".join(args)):
                args = tuple(a for a in args if a != "--quiet")
                done = subprocess.run([CLI, *args, *files], capture_output=True, timeout=20,
                                      stdin=subprocess.DEVNULL)
                self.assertEqual(done.returncode, 0, done.stderr)
                taken = sum(os.path.splitext(f)[1] in exts for f in files)
                self.assertIn(f"0 files worked on, {taken} left alone, 0 failed".encode(),
                              done.stderr)
                for f in files:
                    self.assertFalse(stat.S_ISREG(os.lstat(f).st_mode), f)
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 sorted(os.path.basename(f) for f in files))
        # The reader only has to come back.
        subprocess.run([CLI, "tags", *files], capture_output=True, timeout=20,
                       stdin=subprocess.DEVNULL)

    def test_search_lists_only_regular_files_and_links_to_them(self):
        self.special_files()
        self.make("page.htm", b"x\n")
        os.symlink("page.htm", self.path("link.htm"))
        os.symlink("missing.htm", self.path("dangling.htm"))
        r = run("search", self.dir)
        self.assertExit(r, 0)
        self.assertEqual(sorted(r.lines), [self.path("link.htm"), self.path("page.htm")])


class Memory(CliTest):
    def test_running_out_of_memory_is_the_runs_error(self):
        # A file larger than the memory the program may take.
        big = self.make("big.txt", b"a  b\n" * (24 << 20))  # 120 MB
        small = self.make("small.txt", b"a  b\n")

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (128 << 20, 128 << 20))

        done = subprocess.run([CLI, *CLEAN, big, small], capture_output=True,
                              preexec_fn=limit, stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(done.stderr, b"Out of memory.\n")
        self.assertFile("small.txt", b"a  b\n")
        self.assertEqual(sorted(os.listdir(self.dir)), ["big.txt", "small.txt"])


class Kills(CliTest):
    """A few kills per rewriting tool over a few dozen files: every file is whole (its old
    content or its new), none is converted twice, and nothing is left behind."""

    def test_a_killed_run_leaves_every_file_whole(self):
        for tool in killing.TOOLS:
            for named in (False, True):
                with self.subTest(tool.name, named_temporaries=named):
                    killing.kill_runs(self, tool, files=30, kills=4, named=named)


if __name__ == "__main__":
    unittest.main()
