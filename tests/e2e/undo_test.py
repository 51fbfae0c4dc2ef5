#!/usr/bin/env python3
"""End-to-end tests of `quorvane-cli undo`: every tool's run is brought back byte for byte,
with its names, modes and times; what a user changed since is left alone; an undo can be
undone; runs on another file system; kills during a run and during an undo."""
import hashlib
import os
import random
import signal
import stat
import subprocess
import tempfile
import time
import unittest

from killing import TOOLS, Tool, make_files, run_tool
from qvtest import CLI, CliTest, files_under, run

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
                self.assertExit(run("undo", name), 0)
                self.assertEqual(state(folder), before)
                run("undo", "--purge")


if __name__ == "__main__":
    unittest.main()
