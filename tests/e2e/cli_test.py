#!/usr/bin/env python3
"""End-to-end checks of quorvane-cli's common behaviour: help, version, usage errors, bad
settings and list files, output that cannot be written, signals, the file search, and names
that hold control characters written escaped wherever the output names a file."""
import os
import re
import resource
import signal
import subprocess
import time
import unittest

from qvtest import CLI, CliTest, run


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


# What a terminal acts on: the control characters but the tab between fields and the line break
# that ends each line, DEL, and, in UTF-8, the C1 controls (U+0080 to U+009F; U+009B is CSI).
RAW_CONTROL = re.compile(rb"[\x00-\x08\x0b-\x1f\x7f]|\xc2[\x80-\x9f]")

# Names holding such characters, and how the output writes them.
ODD_NAMES = [
    (b"esc\x1b[31m", b"esc\\x1B[31m"),
    (b"bel\x07", b"bel\\x07"),
    (b"cr\rx", b"cr\\rx"),
    (b"lf\nx", b"lf\\nx"),
    (b"csi\xc2\x9b2J", b"csi\\xC2\\x9B2J"),
]


class NamesInOutput(CliTest):
    """Every line that names a file (a dry run's list, a notice, a failure) writes a name's
    control characters as escapes, as the renamer's lines do."""

    def test_dry_runs_list_the_names_escaped(self):
        # Each command, the extension of its file, the data, and the lines a file gives.
        commands = [
            ("clean", ("clean", "--pass", "advanced", "--double-spaces"), b".txt", b"a  b\n",
             lambda shown: [shown]),
            ("html2text", ("html2text",), b".htm", b"<p>x</p>",
             lambda shown: [shown[:-4] + b".txt"]),
            ("text2html --in-place", ("text2html", "--in-place"), b".txt", b"x",
             lambda shown: [shown[:-4] + b".htm"]),
            ("rename", ("rename", "--template", "x %%1"), b".txt", b"x",
             lambda shown: [shown + b"\t" + os.fsencode(self.dir) + b"/x " + shown[len(
                 os.fsencode(self.dir)) + 1:]]),
            ("mp3edit", ("mp3edit", "--artist", "X"), b".mp3", b"\0" * 4096,
             lambda shown: [shown, b"  ID3v2 tag: none \xe2\x86\x92 present"]),
        ]
        for command, args, ext, data, lines in commands:
            for name, escaped in ODD_NAMES:
                with self.subTest(command, name=name):
                    path = self.make(name + ext, data)
                    r = run("--codepage", "utf-8", *args, "--quiet", "--dry-run", path)
                    self.assertExit(r, 0)
                    self.assertIsNone(RAW_CONTROL.search(r.stdout + r.stderr), r.stdout)
                    shown = os.fsencode(self.dir) + b"/" + escaped + ext
                    self.assertEqual(r.stdout.split(b"\n")[:len(lines(shown))], lines(shown))
                    self.assertFile(name + ext, data)
                    os.remove(path)

    def test_notices_and_failures_write_the_names_escaped(self):
        for name, escaped in ODD_NAMES:
            with self.subTest(name=name):
                # A dead run's leftover in the folder, and a page whose text would go through
                # a link to nothing.
                folder = self.path(b"dir " + name)
                os.mkdir(folder)
                leftover = os.path.join(folder, b".qvtmp-99999999-abcdef")
                with open(leftover, "wb") as f:
                    f.write(b"half a page")
                page = self.make(os.path.join(folder, b"p.htm"), b"<p>x</p>")
                os.symlink(b"nothing", os.path.join(folder, b"p.txt"))
                r = run("--codepage", "utf-8", "html2text", "--quiet", page)
                self.assertExit(r, 4)
                self.assertIsNone(RAW_CONTROL.search(r.stdout + r.stderr), r.stderr)
                shown = os.fsencode(self.dir) + b"/dir " + escaped
                self.assertEqual(r.stderr.splitlines(), [
                    b"failed: " + shown + b"/p.htm: its new file " + shown +
                    b"/p.txt is not a regular file; left alone",
                    b"Removed " + shown + b"/.qvtmp-99999999-abcdef, a temporary file left by a "
                    b"run that ended early.",
                ])
                self.assertFalse(os.path.lexists(leftover))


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

    def test_null_separated_paths_go_through_files_from(self):
        r = self.cli("--null", self.path("odd name\nwith break"))
        self.assertExit(r, 0)
        self.assertEqual(r.stdout, os.fsencode(self.path("odd name\nwith break/f.htm")) + b"\0")
        self.make("odd name\nwith break/f.htm", b"a  b\n")
        cleaned = run("clean", "--quiet", "--pass", "advanced", "--double-spaces", "-0",
                      "--files-from", "-", stdin=r.stdout)
        self.assertExit(cleaned, 0)
        self.assertFile("odd name\nwith break/f.htm", b"a b\n")

    def test_nothing_found_exits_3(self):
        r = self.cli("--ext", "mp3", self.path("a"))
        self.assertEqual((r.code, r.lines), (3, []))
        self.assertIn("No files found", r.err)


class BadInput(CliTest):
    """Files and arguments that cannot be used get a clear message and a usage error; output
    that does not reach its file is a failure; stop signals end a run cleanly."""

    def test_settings_and_list_files_that_cannot_be_used(self):
        f = self.make("f.txt", b"a  b\n")
        nul = self.make("nul.ini", b"[CleanRepl]\x00\n")
        rows = [
            (["--settings", self.dir], "Cannot use settings file"),
            (["--settings", "/dev/zero"], "not a file"),
            (["--settings", nul], "holds a zero byte"),
            (["--settings", self.path("none.ini")], "there is no such file"),
            (["--files-from", self.path("none.list")], "there is no such file"),
            (["--files-from", "/dev/zero"], "not a file"),
            (["--files-from", nul], "holds a zero byte"),
        ]
        for args, message in rows:
            with self.subTest(args=args):
                r = run("clean", "--quiet", *args, f)
                self.assertExit(r, 2)
                self.assertIn(message, r.err)
                self.assertFile(f, b"a  b\n")

    def test_bad_numbers_are_usage_errors(self):
        f = self.make("f.txt", b"x\n")
        for size in ("abc", "12.5", "99999999999999999999"):
            with self.subTest(size=size):
                r = run("text2html", "--font-size", size, f)
                self.assertExit(r, 2)
                self.assertIn("is not a valid integer value", r.err)

    def test_nul_separated_list_takes_any_name(self):
        names = [self.make(n, b"a  b\n") for n in ("new\nline.txt", "tab\there.txt")]
        r = run("clean", "--quiet", "--pass", "advanced", "--double-spaces", "-0",
                "--files-from", "-", stdin=b"".join(os.fsencode(n) + b"\0" for n in names))
        self.assertExit(r, 0)
        for n in names:
            self.assertFile(n, b"a b\n")

    def test_output_that_cannot_be_written_is_an_error(self):
        self.make("a/p.htm", b"x")
        mp3 = self.make("t.mp3", b"\0" * 10)
        for args in (["search", self.path("a")], ["tags", mp3]):
            with self.subTest(args=args):
                with open("/dev/full", "wb") as full:
                    done = subprocess.run([CLI, *args], stdout=full, stderr=subprocess.PIPE)
                self.assertEqual(done.returncode, 1)
                self.assertIn(b"Cannot write to standard output.", done.stderr)

    def test_a_path_that_is_not_utf8_is_also_given_exactly(self):
        import json
        mp3 = self.make(b"\xe9t\xe9.mp3", b"\0" * 10)
        page = self.make(b"p\xe4ge.htm", b"<title>T</title>")
        tags = json.loads(run("tags", mp3).out)
        info = json.loads(run("qinfo", "--format", "json", page).out)[0]
        for record, path in ((tags, mp3), (info, page)):
            self.assertEqual(bytes.fromhex(record["path_hex"]), path)
        plain = json.loads(run("tags", self.make("plain.mp3", b"\0")).out)
        self.assertNotIn("path_hex", plain)

    def signal_a_long_clean(self, sig, *flags):
        """Starts clean over 3,000 files and sends sig once the run has put its first file in
        place; returns the files and the process."""
        files = [self.make("f%04d.txt" % i, b"a  b\n" * 2000) for i in range(3000)]
        p = subprocess.Popen([CLI, "clean", *flags, "--pass", "advanced", "--double-spaces",
                              "--files-from", "-"], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        p.stdin.write(b"".join(os.fsencode(f) + b"\n" for f in files))
        p.stdin.close()
        p.stdin = None
        deadline = time.monotonic() + 30
        while self.read(files[0]) != b"a b\n" * 2000 and time.monotonic() < deadline:
            time.sleep(0.001)
        p.send_signal(sig)
        return files, p

    def test_a_run_ends_with_its_summary_unless_quiet(self):
        ok = self.make("ok.txt", b"a  b\n")
        ro = self.make("ro.txt", b"a  b\n", mode=0o444)
        args = ["clean", "--pass", "advanced", "--double-spaces", ok, ro, self.path("gone.txt")]
        r = run(*args)
        self.assertExit(r, 0)
        self.assertEqual(r.err.splitlines()[-1], "Done: 1 files worked on, 2 left alone, 0 failed")
        self.assertNotIn("Done:", run(args[0], "--quiet", *args[1:]).err)

    def test_a_stopped_run_and_one_ended_by_an_error_say_so(self):
        # A polite kill in the middle of a long run: the summary says the run stopped, and
        # its counts add up to the files given.
        files, p = self.signal_a_long_clean(signal.SIGTERM)
        _, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 128 + signal.SIGTERM)
        last = err.decode().splitlines()[-1]
        m = re.fullmatch(r"Stopped: (\d+) worked on, 0 left alone, 0 failed, (\d+) not reached",
                         last)
        self.assertTrue(m, last)
        worked, not_reached = int(m.group(1)), int(m.group(2))
        self.assertEqual(worked + not_reached, len(files))
        self.assertGreater(not_reached, 0)
        self.assertEqual(sum(self.read(f) == b"a b\n" * 2000 for f in files), worked)

        # A write past the file-size limit ends the run: the error, then the same counts.
        small = [self.make(n, b"a  b\n") for n in ("s1.txt", "s2.txt")]
        big = self.make("big.txt", b"a  b\n" * 100000)

        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

        done = subprocess.run([CLI, "clean", "--pass", "advanced", "--double-spaces", small[0],
                               big, small[1]], capture_output=True, preexec_fn=limit)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(done.stderr.decode().splitlines(),
                         ["Stream write error.",
                          "Stopped: 1 worked on, 0 left alone, 0 failed, 1 not reached"])
        self.assertFile(small[0], b"a b\n")
        self.assertFile(small[1], b"a  b\n")

    def test_running_out_of_memory_reading_a_list_is_said_not_an_abort(self):
        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (256 << 20, 256 << 20))

        listing = (b"/" + b"x" * 4094 + b"\n") * 80000  # 320 MB of paths
        done = subprocess.run([CLI, "clean", "--quiet", "--files-from", "-"], input=listing,
                              capture_output=True, preexec_fn=limit)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn(b"Out of memory.", done.stderr)

    def test_a_folder_given_to_tags_is_named(self):
        r = run("tags", self.dir)
        self.assertExit(r, 4)
        self.assertIn("Cannot open file " + self.dir, r.err)

    def test_file_size_limit_is_a_write_error_not_a_crash(self):
        f = self.make("big.txt", b"a  b\n" * 100000)

        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

        done = subprocess.run([CLI, "clean", "--quiet", "--pass", "advanced", "--double-spaces", f],
                              capture_output=True, preexec_fn=limit)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn(b"Stream write error.", done.stderr)
        self.assertFile(f, b"a  b\n" * 100000)

    def test_stop_signals_end_the_run_after_the_file_in_hand(self):
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig):
                files, p = self.signal_a_long_clean(sig, "--quiet")
                p.communicate(timeout=60)
                self.assertEqual(p.returncode, 128 + sig)
                for f in files:
                    self.assertIn(self.read(f), (b"a  b\n" * 2000, b"a b\n" * 2000))
                self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".")], [])


if __name__ == "__main__":
    unittest.main()
