#!/usr/bin/env python3
"""End-to-end tests of what undo promises when a run or an undo is cut short, when many runs
come at once, and on FUSE file systems:

- a run killed at any of its file-changing system calls, followed by a plain `undo`, leaves
  every file as it was before the run; so does an undo killed at any call, followed by a
  plain `undo`;
- the order of the calls, read from strace: a new content is flushed before it is put in
  place, the journal line of each change is written and flushed before the change, and the
  kept bytes of an in-place write are flushed before it (syncfs counts on ext4 only: the
  kernel does not pass it to FUSE);
- rewrites with undo on a bindfs mount, and undoing them;
- runs started together, and many quick runs, are each kept; two undos of one run at once:
  one acts, the other refuses.

Kills are made by strace's system-call injection. Its `when` counts the calls of each system
call on each thread apart, so the N-th file-changing call of a run is reached as the k-th
call of that one system call on the thread that makes it, k counted in a full traced run."""
import codecs
import hashlib
import os
import re
import shutil
import signal
import subprocess
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

from killing import TOOLS, Tool, make_files
from qvtest import CLI, STRACE_WORKS

# The calls that change files: a kill before any of them is a moment a run can be cut at.
CHANGING = ("rename,renameat,renameat2,link,linkat,unlink,unlinkat,write,pwrite64,ftruncate,"
            "fdatasync,fsync,syncfs,mkdir,mkdirat")
# The calls the order checks read (link and unlink: a rename falls back to them where the
# file system knows no RENAME_NOREPLACE, as FUSE).
ORDERED = ("openat,linkat,renameat2,rename,renameat,write,pwrite64,fdatasync,fsync,syncfs,"
           "unlinkat,ftruncate,link,unlink")

HAVE_STRACE = STRACE_WORKS


def tool(name):
    return next(t for t in TOOLS if t.name == name)


CLEAN = tool("clean")
TEXT2HTML = tool("text2html in place")
HTML2TEXT = tool("html2text in place")
MP3_IN_PLACE = tool("mp3edit both tags in place")
RENAME = Tool("rename", ("rename", "--quiet", "--template", "%%1-new"), ".txt")
KILLED_TOOLS = [CLEAN, TEXT2HTML, HTML2TEXT, RENAME, MP3_IN_PLACE]


def with_data(data):
    """The environment of a run whose kept runs are in the folder data."""
    return dict(os.environ, XDG_DATA_HOME=data)


def argv(t, folder, cli=CLI):
    return [cli, *t.args, *(os.path.join(folder, n) for n in sorted(os.listdir(folder)))]


def run(args, env):
    return subprocess.run(args, capture_output=True, stdin=subprocess.DEVNULL, env=env)


def contents(folder):
    """The files of folder a user sees (hidden names left out): name and a digest of its bytes."""
    found = {}
    for name in os.listdir(folder):
        if not name.startswith("."):
            with open(os.path.join(folder, name), "rb") as f:
                found[name] = hashlib.sha1(f.read()).hexdigest()[:10]
    return found


def difference(before, now):
    """What now lacks, adds or changed against before, in a few words."""
    parts = []
    missing = sorted(set(before) - set(now))
    extra = sorted(set(now) - set(before))
    changed = sorted(n for n in before if n in now and before[n] != now[n])
    for word, names in (("missing", missing), ("extra", extra), ("changed", changed)):
        if names:
            parts.append(f"{word} {', '.join(names)}")
    return "; ".join(parts)


# --- Reading strace's log -------------------------------------------------------------------

CALL = re.compile(r"^(\w+)\((.*)\)\s+=\s+(.*?)\s*$", re.S)
FD = re.compile(r"^(-?\d+|AT_FDCWD)(?:<(.*)>)?$", re.S)


def split_args(text):
    """The top-level arguments of a call as strace prints it."""
    args, depth, quoted, start, i = [], 0, False, 0, 0
    while i < len(text):
        c = text[i]
        if quoted:
            if c == "\\":
                i += 1
            elif c == '"':
                quoted = False
        elif c == '"':
            quoted = True
        elif c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        elif c == "," and depth == 0:
            args.append(text[start:i].strip())
            start = i + 1
        i += 1
    if text[start:].strip():
        args.append(text[start:].strip())
    return args


def string(arg):
    """The bytes of a quoted argument (strace's escapes undone), as text."""
    m = re.match(r'^"(.*)"(\.\.\.)?$', arg, re.S)
    if not m:
        return None
    return codecs.escape_decode(m.group(1).encode("latin-1", "backslashreplace"))[0].decode(
        "utf-8", "replace")


def descriptor(arg):
    """A descriptor argument or result: its number (or AT_FDCWD) and, with -y, its path."""
    m = FD.match(arg)
    return (m.group(1), m.group(2)) if m else (None, None)


def calls_of(log):
    """The calls of an `strace -f -o` log, in order: (thread, name, arguments, result)."""
    calls, pending = [], {}
    with open(log, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            m = re.match(r"^(\d+)\s+(.*)$", line, re.S)
            tid, text = (int(m.group(1)), m.group(2)) if m else (0, line)
            if text.startswith(("+++", "---")):
                continue
            if text.endswith("<unfinished ...>"):
                pending[tid] = text[: -len("<unfinished ...>")]
                continue
            resumed = re.match(r"^<\.\.\. \w+ resumed>(.*)$", text, re.S)
            if resumed:
                text = pending.pop(tid, "") + resumed.group(1)
            call = CALL.match(text)
            if call:
                calls.append((tid, call.group(1), split_args(call.group(2)), call.group(3)))
    # A call its process was killed in may be left unfinished.
    for tid, text in pending.items():
        call = re.match(r"^(\w+)\((.*?),?\s*$", text, re.S)
        if call:
            calls.append((tid, call.group(1), split_args(call.group(2)), "?"))
    return calls


# --- Kills by system-call injection ---------------------------------------------------------


def count_calls(test, args, env, log):
    """Runs args to its end under strace and returns its file-changing calls in order."""
    done = subprocess.run(["strace", "-f", "-o", log, "-e", f"trace={CHANGING}", *args],
                          capture_output=True, stdin=subprocess.DEVNULL, env=env)
    test.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
    return [(tid, name) for tid, name, _, _ in calls_of(log)]


def kill_at(test, args, env, calls, n, log):
    """Runs args under strace, killed on entering the n-th of the calls a full run made (the
    call is not made). Checks that the kill came there."""
    tid, name = calls[n - 1]
    k = sum(1 for c in calls[:n] if c == (tid, name))
    # Another thread that reaches its own k-th call of that name first would be killed there.
    for other in {t for t, _ in calls} - {tid}:
        test.assertLess(sum(1 for c in calls[:n] if c == (other, name)), k,
                        f"call {n} ({name}) cannot be reached alone")
    done = subprocess.run(["strace", "-f", "-o", log, "-e", f"trace={CHANGING}", "-e",
                           f"inject={name}:signal=KILL:when={k}", *args],
                          capture_output=True, stdin=subprocess.DEVNULL, env=env)
    test.assertEqual(done.returncode, -signal.SIGKILL, f"call {n} ({name}) was not reached")
    made = calls_of(log)
    test.assertEqual((len(made), made[-1][1], made[-1][3]), (n, name, "?"),
                     f"killed elsewhere than at call {n}")
    return name


@unittest.skipUnless(HAVE_STRACE, "strace is needed to kill at a given system call")
class KillAtEveryCallTest(unittest.TestCase):
    """A run of 3 files of each rewriting tool, and an undo of such a run, killed at each of
    its file-changing calls in turn; a plain `undo` afterwards brings back every file byte for
    byte under its old name, with nothing beside it."""

    FILES = 3

    def setUp(self):
        base = tempfile.TemporaryDirectory(prefix="qv-killcall-")
        self.addCleanup(base.cleanup)
        self.base = base.name
        self.cases = 0

    def case(self, t):
        """A fresh folder with the tool's files, and a fresh place for kept runs."""
        self.cases += 1
        folder = os.path.join(self.base, f"c{self.cases}", "files")
        data = os.path.join(self.base, f"c{self.cases}", "data")
        os.makedirs(folder)
        os.makedirs(data)
        make_files(t, folder, self.FILES)
        return folder, with_data(data), os.path.join(self.base, f"c{self.cases}", "log")

    def sweep(self, t, killed, prepare, ended=None):
        """Kills the command killed(folder) at each of its calls, prepare(folder, env) run
        before it each time; returns the moments after which a plain undo did not bring the
        files back. Where ended(env) tells that the killed command had done its work (a kill
        while it printed its summary), the files must be back without a second undo."""
        folder, env, log = self.case(t)
        before = contents(folder)
        prepare(folder, env)
        calls = count_calls(self, killed(folder), env, log)
        self.assertGreater(len(calls), 0)
        faults = []
        for n in range(1, len(calls) + 1):
            folder, env, log = self.case(t)
            prepare(folder, env)
            name = kill_at(self, killed(folder), env, calls, n, log)
            if ended and ended(env):
                now = contents(folder)
                if now != before:
                    faults.append(f"killed at call {n}/{len(calls)} ({name}) after it ended: "
                                  f"{difference(before, now)}")
                continue
            undo = run([CLI, "undo"], env)
            now = contents(folder)
            if undo.returncode not in (0, 3) or now != before:
                faults.append(f"killed at call {n}/{len(calls)} ({name}): undo exit "
                              f"{undo.returncode}; {difference(before, now) or 'files as before'}")
        return faults

    def test_a_killed_run_is_undone(self):
        for t in KILLED_TOOLS:
            with self.subTest(t.name):
                faults = self.sweep(t, lambda folder, t=t: argv(t, folder), lambda f, e: None)
                if faults:
                    self.fail(f"{t.name}:\n" + "\n".join(faults))

    def test_a_killed_undo_is_finished_by_the_next(self):
        def full_run(t):
            def prepare(folder, env):
                done = run(argv(t, folder), env)
                self.assertEqual(done.returncode, 0, done.stderr)
            return prepare

        def undone(env):
            # The run is marked undone once its undo is whole: a plain undo would then undo
            # the undo, as it should.
            listed = run([CLI, "undo", "--list"], env).stdout.decode()
            return any(len(f) > 5 and not f[2].startswith("undo ") and f[5].startswith("undone by ")
                       for f in (line.split("\t") for line in listed.splitlines()))

        for t in KILLED_TOOLS:
            with self.subTest(t.name):
                faults = self.sweep(t, lambda folder: [CLI, "undo"], full_run(t), undone)
                if faults:
                    self.fail(f"undo of {t.name}:\n" + "\n".join(faults))


# --- Order of the calls ---------------------------------------------------------------------

RUN_FILE = re.compile(r"/(?:quorvane/undo|\.quorvane-undo-\d+)/[^/]+/([^/]+)$")


class File:
    """An open file the log shows: where its writes and flushes came."""

    def __init__(self, path):
        self.path = path
        self.writes = []
        self.syncs = []

    def synced(self, at, syncfs):
        """Whether what was written to it before call at was flushed before at."""
        last = max((w for w in self.writes if w < at), default=None)
        if last is None:
            return True
        return any(last < s < at for s in self.syncs + syncfs)


def order_faults(log, folder, syncfs_counts):
    """What the calls of the log did out of order, for the user's files in folder: a change
    before its new content, its journal line or its kept bytes were on the disk."""
    calls = calls_of(log)
    by_fd = {}  # the file each descriptor is open on
    temporaries = {}  # a hidden name in the folder: the new content it holds
    journal = File("journal")
    kept = []
    syncfs = []
    journal_text = []  # (call, text written)
    changes = 0
    patched = set()
    faults = []
    counted = syncfs if syncfs_counts else []  # the syncfs calls that make data durable

    def user_file(path):
        return (path is not None and os.path.dirname(path) == folder and
                not os.path.basename(path).startswith((".qvtmp-", "#")))

    def resolve(dir_arg, name_arg):
        name = string(name_arg) or ""
        if name.startswith("/"):
            return name
        _, dir_path = descriptor(dir_arg)
        return os.path.join(dir_path or "", name)

    def file_of(arg):
        fd, path = descriptor(arg)
        if fd not in by_fd:
            by_fd[fd] = File(path)
        return by_fd[fd]

    def change(i, call, names, content=None):
        """Call i changes the user's files names (with content, a new content put in place):
        what it puts there, the journal line that tells of it and what the run kept must be
        on the disk before."""
        nonlocal changes
        changes += 1
        what = f"call {i} {call} of {', '.join(os.path.basename(n) for n in names)}"
        if content is not None and not content.synced(i, counted):
            faults.append(f"{what}: its new content was not flushed before")
        if not any(w < i for w in journal.writes) or not journal.synced(i, counted):
            faults.append(f"{what}: the journal was not flushed before")
        written = "".join(text for at, text in journal_text if at < i)
        if not any(os.path.basename(n) in written for n in names):
            faults.append(f"{what}: the journal did not name it before")
        for k in kept:
            if not k.synced(i, counted):
                faults.append(f"{what}: the kept bytes {k.path} were not flushed before")

    for i, (_, name, args, result) in enumerate(calls, 1):
        if not re.match(r"^\d", result):
            continue  # failed, or killed
        if name == "openat":
            _, path = descriptor(result)
            fd, _ = descriptor(result)
            f = File(path)
            run_file = RUN_FILE.search(path or "")
            if run_file and run_file.group(1) == "journal":
                f = journal
            elif run_file and ("O_WRONLY" in args[2] or "O_RDWR" in args[2]):
                kept.append(f)
            by_fd[fd] = f
            named = os.path.basename(string(args[1]) or "").startswith(".qvtmp-")
            if named and "O_CREAT" in args[2]:
                temporaries[resolve(args[0], args[1])] = f
        elif name in ("write", "pwrite64", "ftruncate"):
            f = file_of(args[0])
            if f is journal:
                journal_text.append((i, string(args[1]) or ""))
            if user_file(f.path) and f not in patched:
                # Written where it stands: its first write is the change.
                change(i, name, [f.path])
                patched.add(f)
            f.writes.append(i)
        elif name in ("fdatasync", "fsync"):
            file_of(args[0]).syncs.append(i)
        elif name == "syncfs":
            syncfs.append(i)
        elif name in ("linkat", "link"):
            source = string(args[1 if name == "linkat" else 0]) or ""
            content = None
            if source.startswith("/proc/self/fd/"):
                content = by_fd.get(source[len("/proc/self/fd/"):])
            elif name == "linkat" and source == "" and "AT_EMPTY_PATH" in args[4]:
                content = file_of(args[0])
            elif name == "linkat":
                content = temporaries.get(resolve(args[0], args[1]))
            else:
                content = temporaries.get(source)
            target = resolve(args[2], args[3]) if name == "linkat" else string(args[1])
            if content is not None and os.path.basename(target).startswith(".qvtmp-"):
                temporaries[target] = content
            elif user_file(target):
                change(i, name, [target], content)
        elif name in ("rename", "renameat", "renameat2"):
            if name == "rename":
                source, target = string(args[0]), string(args[1])
            else:
                source, target = resolve(args[0], args[1]), resolve(args[2], args[3])
            content = temporaries.pop(source, None)
            if user_file(source) or user_file(target):
                change(i, name, [n for n in (source, target) if user_file(n)], content)
        elif name in ("unlinkat", "unlink"):
            path = resolve(args[0], args[1]) if name == "unlinkat" else string(args[0])
            temporaries.pop(path, None)
            if user_file(path):
                change(i, name, [path])
    return changes, faults


def file_system(path):
    done = subprocess.run(["findmnt", "-n", "-o", "FSTYPE", "-T", path], capture_output=True,
                          text=True)
    return done.stdout.strip()


def bindfs_mount(test, prefix):
    """A bindfs mount of a temporary folder, unmounted after the test; the test is skipped,
    saying why, where there is none to be had."""
    reason = None
    if not shutil.which("bindfs"):
        reason = "bindfs is not installed"
    elif not os.path.exists("/dev/fuse"):
        reason = "/dev/fuse is missing"
    if reason is None:
        base = tempfile.TemporaryDirectory(prefix=prefix)
        test.addCleanup(base.cleanup)
        source, mount = os.path.join(base.name, "source"), os.path.join(base.name, "mount")
        os.mkdir(source)
        os.mkdir(mount)
        done = subprocess.run(["bindfs", source, mount], capture_output=True, text=True)
        if done.returncode == 0:
            unmount = shutil.which("fusermount3") or shutil.which("fusermount")
            test.addCleanup(subprocess.run,
                            [unmount, "-u", mount] if unmount else ["umount", mount],
                            capture_output=True)
            return mount
        reason = f"bindfs could not mount: {done.stderr.strip()}"
    print(f"\nSKIPPED: no FUSE file system to test on: {reason}", flush=True)
    test.skipTest(reason)


ORDER_CASES = [(CLEAN, 5), (TEXT2HTML, 3), (RENAME, 3), (MP3_IN_PLACE, 3)]


@unittest.skipUnless(HAVE_STRACE, "strace is needed to see the order of the calls")
class SyncOrderTest(unittest.TestCase):
    """Runs of each kind of change, traced, with the kept runs on the files' file system."""

    def check(self, top, syncfs_counts):
        for t, count in ORDER_CASES:
            with self.subTest(t.name):
                case = tempfile.mkdtemp(prefix="case-", dir=top)
                folder, data = os.path.join(case, "files"), os.path.join(case, "data")
                os.mkdir(folder)
                os.mkdir(data)
                make_files(t, folder, count)
                before = contents(folder)
                log = os.path.join(case, "log")
                done = subprocess.run(
                    ["strace", "-f", "-y", "-s", "65536", "-o", log, "-e", f"trace={ORDERED}",
                     *argv(t, folder)], capture_output=True, stdin=subprocess.DEVNULL,
                    env=with_data(data))
                self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
                self.assertNotEqual(contents(folder), before, "the run changed nothing")
                changes, faults = order_faults(log, folder, syncfs_counts)
                self.assertGreaterEqual(changes, count, "the log shows too few changes")
                if faults:
                    self.fail(f"{t.name}:\n" + "\n".join(faults))

    def test_on_ext4(self):
        top = tempfile.TemporaryDirectory(prefix="qv-order-", dir="/var/tmp")
        self.addCleanup(top.cleanup)
        if file_system(top.name) != "ext4":
            self.skipTest(f"{top.name} is on {file_system(top.name) or 'an unknown'}, not ext4")
        self.check(top.name, syncfs_counts=True)

    def test_on_fuse(self):
        self.check(bindfs_mount(self, "qv-order-fuse-"), syncfs_counts=False)


class FuseTest(unittest.TestCase):
    """Rewrites on a bindfs mount, kept for undo beside them or elsewhere, and without undo."""

    def test_rewrite_and_undo(self):
        mount = bindfs_mount(self, "qv-fuse-")
        outside = tempfile.TemporaryDirectory(prefix="qv-fuse-data-")
        self.addCleanup(outside.cleanup)
        cases = [
            # kept runs elsewhere: the old files are kept at the top of the mount
            ("kept at the top of the mount", outside.name, ()),
            ("kept runs on the mount", os.path.join(mount, "data"), ()),
            ("without undo", outside.name, ("--no-undo",)),
        ]
        for name, data, flags in cases:
            with self.subTest(name):
                folder = tempfile.mkdtemp(prefix="files-", dir=mount)
                make_files(CLEAN, folder, 3)
                before = contents(folder)
                env = with_data(data)
                done = run([CLI, *CLEAN.args, *flags, *argv(CLEAN, folder)[len(CLEAN.args) + 1:]],
                           env)
                self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
                self.assertNotIn(b"cannot be undone", done.stderr)
                changed = contents(folder)
                self.assertEqual(set(changed), set(before))
                self.assertTrue(all(changed[n] != before[n] for n in before), changed)
                if flags:
                    continue
                undo = run([CLI, "undo"], env)
                self.assertEqual(undo.returncode, 0, undo.stderr.decode(errors="replace"))
                self.assertEqual(contents(folder), before)


# --- Runs at once ---------------------------------------------------------------------------


class ManyRunsTest(unittest.TestCase):
    """Runs of a portable copy that keeps 1000 runs, each with its own place for kept runs."""

    @classmethod
    def setUpClass(cls):
        bin_dir = os.path.dirname(os.path.abspath(shutil.which(CLI) or CLI))
        if not os.path.isdir(os.path.join(bin_dir, "lang")):
            raise unittest.SkipTest(f"{CLI} has no lang folder beside it to make a portable copy")
        cls.home = tempfile.TemporaryDirectory(prefix="qv-many-cli-")
        cls.cli = shutil.copy2(os.path.join(bin_dir, os.path.basename(CLI)), cls.home.name)
        shutil.copytree(os.path.join(bin_dir, "lang"), os.path.join(cls.home.name, "lang"))
        with open(os.path.join(cls.home.name, "quorvane.ini"), "w") as f:
            f.write("[Undo]\nKeepRuns=1000\n")

    @classmethod
    def tearDownClass(cls):
        cls.home.cleanup()

    def setUp(self):
        base = tempfile.TemporaryDirectory(prefix="qv-many-")
        self.addCleanup(base.cleanup)
        self.base = base.name
        self.env = with_data(os.path.join(self.base, "data"))
        os.mkdir(self.env["XDG_DATA_HOME"])

    def files(self, prefix, count, t=CLEAN):
        """count files of their own, each in a folder of its own; their folders."""
        folders = []
        for i in range(count):
            folder = os.path.join(self.base, f"{prefix}{i:03d}")
            os.mkdir(folder)
            make_files(t, folder, 1)
            folders.append(folder)
        return folders

    def clean(self, folder):
        return [self.cli, *CLEAN.args, *(os.path.join(folder, n) for n in os.listdir(folder))]

    def kept(self):
        listed = run([self.cli, "undo", "--list"], self.env)
        self.assertIn(listed.returncode, (0, 3), listed.stderr)
        return [line.split("\t") for line in listed.stdout.decode().splitlines()]

    def assertAllKept(self, results):
        faults = [f"exit {r.returncode}: {r.stderr.decode(errors='replace').strip()}"
                  for r in results if r.returncode != 0 or b"cannot be undone" in r.stderr]
        if faults:
            self.fail(f"{len(faults)} of {len(results)} runs:\n" + "\n".join(faults[:10]))

    def test_runs_started_together_are_each_kept(self):
        results = []
        for round in range(3):
            folders = self.files(f"r{round}-", 40)
            procs = [subprocess.Popen(self.clean(f), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      stdin=subprocess.DEVNULL, env=self.env) for f in folders]
            for proc in procs:
                out, err = proc.communicate()
                results.append(subprocess.CompletedProcess(proc.args, proc.returncode, out, err))
        self.assertAllKept(results)
        self.assertEqual(len(self.kept()), 40 * 3)

    def test_many_quick_runs_are_each_kept(self):
        folders = self.files("q", 250)
        with ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda f: run(self.clean(f), self.env), folders))
        self.assertAllKept(results)
        self.assertEqual(len(self.kept()), 250)

    def test_two_undos_of_one_run_at_once(self):
        folder = os.path.join(self.base, "files")
        os.mkdir(folder)
        make_files(CLEAN, folder, 300)
        before = contents(folder)
        done = run(self.clean(folder), self.env)
        self.assertEqual(done.returncode, 0, done.stderr)
        (name, *_), = self.kept()
        procs = [subprocess.Popen([self.cli, "undo", name], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, env=self.env)
                 for _ in range(2)]
        results = [(proc.returncode, err.decode(errors="replace"))
                   for proc, (_, err) in ((p, p.communicate()) for p in procs)]
        self.assertEqual(sorted(code for code, _ in results), [0, 1], results)
        refused = next(err for code, err in results if code == 1)
        self.assertIn("is being undone", refused)
        self.assertEqual(contents(folder), before)
        runs = self.kept()
        undone = [r for r in runs if r[0] == name]
        self.assertEqual(len(undone), 1, runs)
        self.assertTrue(undone[0][-1].startswith("undone by "), runs)
        self.assertEqual(len(runs), 2, "one undo is kept, as a run of its own")


if __name__ == "__main__":
    unittest.main()
