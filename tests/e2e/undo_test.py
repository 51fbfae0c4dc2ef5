#!/usr/bin/env python3
"""End-to-end tests of `quorvane-cli undo`: every tool's run is brought back byte for byte,
with its names, modes and times; what a user changed since is left alone; an undo can be
undone; runs on another file system; kills during a run and during an undo."""
import hashlib
import os
import random
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest

from killing import TOOLS, Tool, make_files, run_tool
from qvtest import CLI, STRACE_WORKS, CliTest, files_under, run, run_in_mount_namespace

# Tools whose runs the kill tests do not cover, for the round trip.
MORE_TOOLS = [
    Tool("passport", ("passport", "--quiet", "--title", "T %%1"), ".htm"),
    Tool("html2text new files", ("--codepage", "utf-8", "html2text", "--quiet"), ".htm", ".txt"),
    Tool("rename", ("rename", "--quiet", "--template", "%%1-new"), ".txt"),
]


def state(folder):
    """Every file under folder: its bytes' digest, mode and modification time."""
    return {name: (hashlib.sha1(data).hexdigest()[:12], stat.S_IMODE(st.st_mode), st.st_mtime_ns)
            for name, (data, st) in files_under(folder).items()}


def make_aged_files(tool, folder, count):
    """The tool's files, with modes and times of their own, so a restore must bring them."""
    make_files(tool, folder, count)
    for i, name in enumerate(sorted(os.listdir(folder))):
        path = os.path.join(folder, name)
        os.chmod(path, (0o640, 0o600, 0o664)[i % 3])
        os.utime(path, ns=(1_500_000_000_000_000_000 + i, 1_500_000_000_123_456_789 + i * 1000))
    return sorted(os.listdir(folder))


def kept_runs():
    done = run("undo", "--list")
    return [line.split("\t") for line in done.out.splitlines()] if done.code == 0 else []


class UndoTest(CliTest):
    def setUp(self):
        super().setUp()
        # Each test starts with no kept runs.
        run("undo", "--purge")

    def folder(self, name):
        path = self.path(name)
        os.makedirs(path)
        return path

    def test_every_tool_run_is_undone_with_names_modes_and_times(self):
        for tool in TOOLS + MORE_TOOLS:
            with self.subTest(tool.name):
                folder = self.folder(tool.name)
                names = make_aged_files(tool, folder, 4)
                before = state(folder)
                done = run_tool(tool, folder, names)
                self.assertEqual(done.returncode, 0, done.stderr)
                changed = state(folder)
                self.assertNotEqual(changed, before)
                undone = run("undo")
                self.assertExit(undone, 0)
                self.assertEqual(state(folder), before)
                # The undo is a run of its own: undoing it gives the run's result again.
                self.assertExit(run("undo"), 0)
                self.assertEqual({k: v[0] for k, v in state(folder).items()},
                                 {k: v[0] for k, v in changed.items()})

    def test_a_file_changed_since_the_run_is_left_alone_and_named(self):
        folder = self.folder("pages")
        tool = TOOLS[0]
        names = make_aged_files(tool, folder, 3)
        before = state(folder)
        self.assertEqual(run_tool(tool, folder, names).returncode, 0)
        edited = os.path.join(folder, names[1])
        with open(edited, "ab") as f:
            f.write(b"the user's own line\n")
        mine = state(folder)[names[1]]
        undone = run("undo")
        self.assertExit(undone, 4)
        self.assertIn(f"failed: {edited}: changed since the run; left as it is", undone.err)
        now = state(folder)
        self.assertEqual(now[names[1]], mine)
        for name in (names[0], names[2]):
            self.assertEqual(now[name], before[name])

    def test_list_purge_and_runs_that_keep_nothing(self):
        folder = self.folder("pages")
        tool = TOOLS[1]
        names = make_aged_files(tool, folder, 3)
        self.assertEqual(kept_runs(), [])
        self.assertEqual(run(*tool.args, "--dry-run", *[os.path.join(folder, n) for n in names]).code, 0)
        self.assertEqual(run(*tool.args, "--no-undo", *[os.path.join(folder, n) for n in names]).code, 0)
        self.assertEqual(kept_runs(), [], "a dry run and a run without undo keep nothing")
        # The second run over the same files changes nothing: it keeps nothing either.
        self.assertEqual(run_tool(tool, folder, names).returncode, 0)
        self.assertEqual(kept_runs(), [])
        make_aged_files(tool, folder, 3)
        self.assertEqual(run_tool(tool, folder, names).returncode, 0)
        runs = kept_runs()
        self.assertEqual(len(runs), 1)
        name, _, tool_id, files, _ = runs[0]
        self.assertEqual((tool_id, files), ("HTMLColor", "3 files"))
        self.assertExit(run("undo", "--purge", name), 0)
        self.assertEqual(kept_runs(), [])
        self.assertExit(run("undo", "--purge", name), 3)
        self.assertExit(run("undo"), 3)
        self.assertExit(run("undo", "--list", name), 2)

    def test_a_run_on_another_file_system_is_kept_there(self):
        data = os.environ["XDG_DATA_HOME"]
        other = "/dev/shm"
        if not os.path.isdir(other) or os.stat(other).st_dev == os.stat(data).st_dev \
                or not os.access(other, os.W_OK):
            self.skipTest("no second file system to write to")
        with tempfile.TemporaryDirectory(prefix="qv-undo-", dir=other) as folder:
            tool = TOOLS[1]
            names = make_aged_files(tool, folder, 3)
            before = state(folder)
            self.assertEqual(run_tool(tool, folder, names).returncode, 0)
            (name, *_), = kept_runs()
            store = os.path.join(other, f".quorvane-undo-{os.getuid()}", name)
            self.assertEqual(len(os.listdir(store)), 3, "the old files are kept on their own file system")
            self.assertExit(run("undo", name), 0)
            self.assertEqual(state(folder), before)
            run("undo", "--purge")
            self.assertFalse(os.path.exists(store))


def journal_of(name):
    return os.path.join(os.environ["XDG_DATA_HOME"], "quorvane", "undo", name, "journal")


class UndoRefusalsTest(CliTest):
    """What an undo cannot bring back is named with its reason (exit 4) and the run is kept;
    what it finds on its way (leftovers of killed runs, a remounted file system) is dealt
    with."""

    CLEAN = ("clean", "--quiet", "--pass", "advanced", "--double-spaces")

    def setUp(self):
        super().setUp()
        run("undo", "--purge")

    def test_a_renamed_file_gone_since_the_run_is_named(self):
        self.make("a.txt", b"a")
        self.make("b.txt", b"b")
        self.assertExit(self.cli("rename", "--quiet", "--template", "%%1-new",
                                 self.path("a.txt"), self.path("b.txt")), 0)
        os.remove(self.path("a-new.txt"))
        done = run("undo")
        self.assertExit(done, 4)
        self.assertIn("a-new.txt: gone since the run", done.err)
        self.assertEqual(os.listdir(self.dir), ["b.txt"])
        self.assertFile("b.txt", b"b")

    def test_a_copy_that_cannot_be_put_back_is_named_and_the_run_kept(self):
        # The pages on a small file system whose top holds a file where the folder of kept
        # runs would go: their old contents are copied into the undo folder instead. The
        # file system is then full, so the copies cannot come back; once there is room, they
        # do.
        inner = """
import os, subprocess, sys
fs, cli = sys.argv[1], sys.argv[2]
subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "none", fs], check=True)
open(os.path.join(fs, ".quorvane-undo-%d" % os.getuid()), "w").close()
page = os.path.join(fs, "p.txt")
with open(page, "wb") as f:
    f.write(b"a  b\\n" * 20000)
r = subprocess.run([cli, "clean", "--quiet", "--pass", "advanced", "--double-spaces", page])
filler = os.path.join(fs, "filler")
with open(filler, "wb", buffering=0) as f:
    try:
        while True:
            f.write(b"x" * 4096)
    except OSError:
        pass
u = subprocess.run([cli, "undo"], capture_output=True)
print(r.returncode, u.returncode, u.stderr.decode(errors="replace").splitlines()[0])
os.remove(filler)
u = subprocess.run([cli, "undo"], capture_output=True)
print(u.returncode, open(page, "rb").read() == b"a  b\\n" * 20000)
"""
        fs = self.path("fs")
        os.mkdir(fs)
        lines = run_in_mount_namespace(self, inner, fs, CLI)
        first, second = lines
        self.assertRegex(first, r"^0 4 failed: .*p\.txt: its kept copy could not be put back: "
                                "No space left on device$")
        self.assertEqual(second, "0 True")

    def test_an_undo_removes_the_leftovers_of_killed_runs_where_it_restores(self):
        self.make("p.txt", b"a  b\n")
        self.assertExit(self.cli(*self.CLEAN, self.path("p.txt")), 0)
        # A dead process's hidden copy, as a kill during a run or an undo leaves it.
        dead = subprocess.Popen(["true"])
        dead.wait()
        leftover = f".qvtmp-{dead.pid}-abcdef"
        self.make(leftover, b"half")
        done = run("undo")
        self.assertExit(done, 0)
        self.assertIn(leftover, done.err)
        self.assertEqual(os.listdir(self.dir), ["p.txt"])
        self.assertFile("p.txt", b"a  b\n")

    def portable_copy(self, settings):
        """A copy of the program that reads settings of its own."""
        exe = self.path("bin")
        os.mkdir(exe)
        cli = os.path.join(exe, "quorvane-cli")
        shutil.copy(CLI, cli)
        shutil.copytree(os.path.join(os.path.dirname(CLI), "lang"), os.path.join(exe, "lang"))
        with open(os.path.join(exe, "quorvane.ini"), "w") as f:
            f.write(settings)
        return cli

    def test_a_run_that_changes_nothing_forgets_nothing(self):
        cli = self.portable_copy("[Undo]\nKeepRuns=2\n")
        for n in range(2):
            self.make(f"p{n}.txt", b"a  b\n")
            self.assertEqual(subprocess.run([cli, *self.CLEAN, self.path(f"p{n}.txt")]).returncode, 0)
        listed = lambda: subprocess.run([cli, "undo", "--list"], capture_output=True).stdout
        before = listed()
        # Both files are clean already: this run changes nothing.
        self.assertEqual(subprocess.run([cli, *self.CLEAN, self.path("p0.txt"),
                                         self.path("p1.txt")]).returncode, 0)
        self.assertEqual(listed(), before)
        self.assertEqual(len(before.splitlines()), 2)

    def test_a_file_larger_than_the_kept_space_costs_no_older_run(self):
        cli = self.portable_copy("[Undo]\nKeepMB=1\n")
        for n in range(2):
            self.make(f"small{n}.txt", b"a  b\n")
            self.assertEqual(subprocess.run([cli, *self.CLEAN, self.path(f"small{n}.txt")]).returncode, 0)
        self.make("big.txt", b"a  b\n" * 500_000)
        big = subprocess.run([cli, *self.CLEAN, self.path("big.txt")], capture_output=True)
        self.assertEqual(big.returncode, 0)
        self.assertIn(b"big.txt: larger than the space kept for undo (1 MB)", big.stderr)
        listed = subprocess.run([cli, "undo", "--list"], capture_output=True).stdout.splitlines()
        self.assertEqual(len(listed), 2, listed)

    def test_a_remount_that_numbers_the_device_anew_keeps_the_run(self):
        # A remount (a FUSE or NFS mount, a USB disk after a reboot) may give the file system
        # another device number; its UUID stays. The journal is changed as such a remount
        # would find it.
        self.make("p.txt", b"a  b\n")
        self.make("q.txt", b"c  d\n")
        self.assertExit(self.cli(*self.CLEAN, self.path("p.txt"), self.path("q.txt")), 0)
        (name, *_), = kept_runs()
        dev = str(os.stat(self.path("p.txt")).st_dev)
        with open(journal_of(name)) as f:
            text = f.read()
        self.assertIn("\t" + dev + ":", text)
        with open(journal_of(name), "w") as f:
            f.write(text.replace("\t" + dev + ":", "\t12345:"))
        self.assertExit(run("undo", name), 0)
        self.assertFile("p.txt", b"a  b\n")
        self.assertFile("q.txt", b"c  d\n")

    def test_an_undone_run_is_not_undone_twice(self):
        self.make("p.txt", b"a  b\n")
        self.assertExit(self.cli(*self.CLEAN, self.path("p.txt")), 0)
        (name, *_), = kept_runs()
        self.assertExit(run("undo", name), 0)
        again = run("undo", name)
        self.assertExit(again, 3)
        self.assertIn(f"Run {name} is undone already", again.err)
        self.assertFile("p.txt", b"a  b\n")
        self.assertEqual(len(kept_runs()), 2, "the run and its undo stay kept")


class RebuiltTagsTest(CliTest):
    """A tag edit that rebuilds the file keeps for undo the old tags around the audio, not the
    whole old file, and undo brings the file back byte for byte."""

    def test_a_rebuilt_file_keeps_its_old_tags_only(self):
        run("undo", "--purge")
        tool = Tool("mp3edit", (), ".mp3", tagged=True)
        folder = self.path("music")
        os.makedirs(folder)
        names = make_aged_files(tool, folder, 3)
        before = state(folder)
        sizes = [os.path.getsize(os.path.join(folder, n)) for n in names]
        # A title longer than the room in the tag: the files are rebuilt.
        done = run("mp3edit", "--quiet", "--id3v1", "--id3v2", "--title", "T" * 5000,
                   *[os.path.join(folder, n) for n in names])
        self.assertExit(done, 0)
        self.assertTrue(all(os.path.getsize(os.path.join(folder, n)) > size
                            for n, size in zip(names, sizes)))
        (name, _, _, files, space), = kept_runs()
        self.assertEqual(files, "3 files")
        # The old ID3v2.3 area (2 KB and its header) and the ID3v1 record of each file.
        self.assertRegex(space, r"^\d+(\.\d)? KB$")
        self.assertLess(float(space.split()[0]), 3 * 2.3)
        self.assertExit(run("undo", name), 0)
        self.assertEqual(state(folder), before)


class StoppedUndoTest(CliTest):
    """An undo is a run as any other: Ctrl+C stops it after the change in hand (exit 130),
    the run is not marked undone, and the next plain undo finishes it."""

    def test_a_stopped_undo_is_finished_by_the_next(self):
        run("undo", "--purge")
        tool = TOOLS[0]
        folder = self.path("files")
        os.makedirs(folder)
        names = make_aged_files(tool, folder, 3000)
        before = state(folder)
        self.assertEqual(run_tool(tool, folder, names).returncode, 0)
        (name, *_), = kept_runs()
        # Held at its first restores long enough for the signal to come while it works.
        proc = subprocess.Popen(["strace", "-f", "-o", "/dev/null", "-e", "trace=renameat",
                                 "-e", "inject=renameat:delay_exit=2000:when=1+", CLI, "undo",
                                 name], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE) if STRACE_WORKS else None
        if proc is None:
            self.skipTest("needs strace that may trace here, to slow the undo down")
        time.sleep(1.0)
        # The signal goes to the program, not to strace.
        with open(f"/proc/{proc.pid}/task/{proc.pid}/children") as f:
            child = int(f.read().split()[0])
        os.kill(child, signal.SIGINT)
        _, err = proc.communicate(timeout=120)
        self.assertEqual(proc.returncode, 130, err)
        self.assertIn(b"plain undo finishes it", err)
        runs = {r[0]: r for r in kept_runs()}
        self.assertEqual(len(runs[name]), 5, "the run is not marked undone")
        self.assertNotEqual(state(folder), before, "the stop came before the end")
        self.assertExit(run("undo"), 0)
        self.assertEqual(state(folder), before)


class KeptRunIndexTest(CliTest):
    """Listing and starting a run read each ended run's small index, not its journal; a run
    without one (killed) is still known by its journal."""

    CLEAN = ("clean", "--quiet", "--pass", "advanced", "--double-spaces")

    def test_a_run_start_reads_no_journal_of_the_runs_kept(self):
        if not STRACE_WORKS:
            self.skipTest("needs strace that may trace here")
        run("undo", "--purge")
        for n in range(3):
            self.make(f"p{n}.txt", b"a  b\n")
            self.assertExit(self.cli(*self.CLEAN, self.path(f"p{n}.txt")), 0)
        (older, *_), = kept_runs()[2:]
        self.assertExit(run("undo", older), 0)
        self.assertIn(f"undone by", "\t".join(r for line in kept_runs() for r in line))
        self.make("q.txt", b"c  d\n")
        log = self.path("calls")
        done = subprocess.run(["strace", "-f", "-e", "trace=openat", "-o", log, CLI, *self.CLEAN,
                               self.path("q.txt")], capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(log) as f:
            journals = [line for line in f if 'journal", O_RDONLY' in line]
        self.assertEqual(journals, [])
        listed = subprocess.run(["strace", "-f", "-e", "trace=openat", "-o", log, CLI, "undo",
                                 "--list"], capture_output=True)
        self.assertEqual(len(listed.stdout.splitlines()), 5)  # three runs, an undo, this run
        with open(log) as f:
            self.assertNotIn('journal", O_RDONLY', f.read())

    def test_a_killed_run_without_an_index_is_listed_from_its_journal(self):
        run("undo", "--purge")
        self.make("p.txt", b"a  b\n")
        self.assertExit(self.cli(*self.CLEAN, self.path("p.txt")), 0)
        (name, *_), = kept_runs()
        os.remove(os.path.join(os.path.dirname(journal_of(name)), "index"))
        (listed,) = kept_runs()
        self.assertEqual(listed[0], name)
        self.assertEqual(listed[3], "1 file")
        self.assertExit(run("undo"), 0)
        self.assertFile("p.txt", b"a  b\n")


class ChangeDuringTheFirstJournalSyncTest(CliTest):
    """A change another program makes while a run makes its journal (held there by strace)
    is not taken for the run's own: the file keeps it and is named."""

    def test_an_attribute_set_meanwhile_is_kept(self):
        if not STRACE_WORKS or not shutil.which("setfattr"):
            self.skipTest("needs strace that may trace here, and setfattr")
        run("undo", "--purge")
        page = self.make("p.txt", b"a  b\n")
        probe = subprocess.run(["setfattr", "-n", "user.probe", "-v", "1", page])
        if probe.returncode != 0:
            self.skipTest("no user extended attributes here")
        subprocess.run(["setfattr", "-x", "user.probe", page])
        # The first fdatasync of the run is its journal's: held for two seconds. The change
        # comes once the run's folder is being made, after the run read the file.
        store = os.path.join(os.environ["XDG_DATA_HOME"], "quorvane", "undo")
        proc = subprocess.Popen(["strace", "-f", "-o", "/dev/null", "-e", "trace=fdatasync",
                                 "-e", "inject=fdatasync:delay_enter=2000000:when=1", CLI,
                                 "clean", "--quiet", "--pass", "advanced", "--double-spaces",
                                 page], stderr=subprocess.PIPE)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and not (
                os.path.isdir(store) and any(n.startswith(".making-") for n in os.listdir(store))):
            time.sleep(0.01)
        subprocess.run(["setfattr", "-n", "user.note", "-v", "mine", page], check=True)
        _, err = proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, 4, err)
        self.assertIn(b"changed by another program", err)
        self.assertFile("p.txt", b"a  b\n")
        got = subprocess.run(["getfattr", "--only-values", "-n", "user.note", page],
                             capture_output=True)
        self.assertEqual(got.stdout, b"mine")


class UndoKillTest(CliTest):
    """A kill during a run or during an undo leaves each file old or new, the journal
    readable, and an undo that brings every file back."""

    FILES = 300

    def setUp(self):
        super().setUp()
        run("undo", "--purge")

    def test_kills(self):
        rng = random.Random(20261216)
        tool = TOOLS[0]
        for attempt in range(4):
            with self.subTest(attempt=attempt):
                folder = os.path.join(self.dir, f"run{attempt}")
                os.makedirs(folder)
                names = make_aged_files(tool, folder, self.FILES)
                before = state(folder)
                started = time.monotonic()
                proc = subprocess.Popen([CLI, *tool.args, *(os.path.join(folder, n) for n in names)],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        stdin=subprocess.DEVNULL)
                time.sleep(rng.uniform(0.02, 0.3))
                proc.send_signal(signal.SIGKILL)
                proc.wait()
                took = time.monotonic() - started
                listed = run("undo", "--list")
                self.assertIn(listed.code, (0, 3), listed.err)
                if listed.code == 0:
                    self.assertExit(run("undo"), 0)
                self.assertEqual(state(folder), before, f"killed after {took:.2f} s")

                # A whole run, and a kill during its undo.
                self.assertEqual(run_tool(tool, folder, names).returncode, 0)
                after = state(folder)
                runs = [r for r in kept_runs() if r[2] == "CleanRepl" and len(r) == 5]
                self.assertEqual(len(runs), 1, runs)
                name = runs[0][0]
                proc = subprocess.Popen([CLI, "undo", name], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
                time.sleep(rng.uniform(0.0, 0.1))
                proc.send_signal(signal.SIGKILL)
                proc.wait()
                now = state(folder)
                for file, value in now.items():
                    self.assertIn(value, (before[file], after[file]), file)
                self.assertIn(run("undo", "--list").code, (0,))
                # An undo that ended before the kill is not done twice: it says so.
                again = run("undo", name)
                self.assertIn(again.code, (0, 3), again.err)
                if again.code == 3:
                    self.assertIn(f"Run {name} is undone already", again.err)
                self.assertEqual(state(folder), before)
                run("undo", "--purge")


if __name__ == "__main__":
    unittest.main()
