"""Kills runs of the rewriting tools at random moments and checks what each kill leaves:
every file whole (its old content, or its new content under its new name; an MP3 file with
both its new tags or both its old ones, never one of each), no file converted twice, and
nothing else in the folder but, at most, the one copy of a new content a kill leaves (complete,
when the temporaries are unnamed), which the next run removes. Each tool is tried with unnamed
temporaries and, as on file systems without them, with named ones. The end-to-end suite runs a
few kills per tool (safety_test.py); tests/stress/kills.py runs as many as asked."""
import hashlib
import os
import random
import shutil
import signal
import subprocess
import tempfile
import time

from qvtest import CLI


class Tool:
    """A rewriting command and the files it works on: source(i) gives the name and bytes of
    file i; target(name) the name its result gets."""

    def __init__(self, name, args, ext, target_ext=None, tagged=False):
        self.name = name
        self.args = args
        self.ext = ext
        self.target_ext = target_ext
        self.tagged = tagged

    def source(self, i):
        if self.ext == ".mp3":
            # Bytes that hold no tag, of sizes that put the ID3v1 record across a page
            # boundary for some files.
            data = b"".join(hashlib.sha256(f"{i}.{n}".encode()).digest() for n in range(4000))
            data = data[:4096 * (20 + i) - 64 + (i % 3) * 40]
            if self.tagged:
                # An ID3v2.3 tag with room to spare in front, an ID3v1 record behind: both
                # are written where they stand.
                title = f"Song {i}".encode()
                frame = b"TIT2" + len(title + b"\0").to_bytes(4, "big") + b"\0\0\0" + title
                body = frame + bytes(2048 - len(frame))
                size = bytes((len(body) >> s) & 0x7F for s in (21, 14, 7, 0))
                record = b"TAG" + title.ljust(30, b"\0") + bytes(94) + b"\xff"
                data = b"ID3\3\0\0" + size + body + data + record
            return f"f{i:03d}{self.ext}", data
        # Files of different sizes, each with its own text, so a mix-up shows.
        body = "".join(f"line {i}.{n} <b>x</b>  &amp; y\n" for n in range(200 + 97 * (i % 13)))
        if self.ext == ".htm":
            body = f"<html><body><p>{body}</p></body></html>\n"
        return f"f{i:03d}{self.ext}", body.encode()

    def target(self, name):
        return os.path.splitext(name)[0] + self.target_ext if self.target_ext else name


TOOLS = [
    Tool("clean", ("clean", "--quiet", "--pass", "advanced", "--double-spaces"), ".txt"),
    Tool("color", ("color", "--quiet", "--bgcolor", "102030"), ".htm"),
    Tool("text2html in place", ("--codepage", "utf-8", "text2html", "--quiet", "--in-place"),
         ".txt", ".htm"),
    Tool("html2text in place", ("--codepage", "utf-8", "html2text", "--quiet", "--in-place"),
         ".htm", ".txt"),
    Tool("text2html new files", ("--codepage", "utf-8", "text2html", "--quiet"), ".txt", ".htm"),
    Tool("mp3edit ID3v2", ("mp3edit", "--quiet", "--no-id3v1", "--id3v2", "--title", "Kill"),
         ".mp3"),
    Tool("mp3edit ID3v1", ("mp3edit", "--quiet", "--id3v1", "--no-id3v2", "--title", "Kill"),
         ".mp3"),
    # Both tags at once, by a rebuilt file (no tag yet) and where they stand (tags with room).
    Tool("mp3edit both tags", ("mp3edit", "--quiet", "--id3v1", "--id3v2", "--title", "Kill"),
         ".mp3"),
    Tool("mp3edit both tags in place",
         ("mp3edit", "--quiet", "--id3v1", "--id3v2", "--title", "Kill"), ".mp3", tagged=True),
]


def snapshot(folder):
    """Each file's name and a digest of its bytes (a failure then prints short lines)."""
    state = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            state[name] = hashlib.sha1(f.read()).hexdigest()[:12]
    return state


def make_files(tool, folder, files):
    for i in range(files):
        name, data = tool.source(i)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def environment(named):
    """The CLI's environment: with named, it makes named temporaries, as on file systems
    without unnamed files."""
    env = dict(os.environ)
    if named:
        env["QV_NAMED_TEMPORARIES"] = "1"
    return env


def run_tool(tool, folder, names, named=False):
    return subprocess.run([CLI, *tool.args, *(os.path.join(folder, n) for n in names)],
                          capture_output=True, stdin=subprocess.DEVNULL, env=environment(named))


def kill_runs(test, tool, files, kills, rng=None, named=False):
    """Makes files files, runs the tool over them to learn the result of each, then kills
    kills runs on fresh copies and checks each one's leavings and a rerun after it (which
    must remove a leftover copy). Returns what the kills left: how many files were found old,
    new, (in place) old and new side by side, or (tags written where they stand) between
    their writes and brought back by undo, and how many kills left a complete copy under a
    hidden name. With named, the runs make named temporaries."""
    rng = rng or random.Random(1234)
    with tempfile.TemporaryDirectory(prefix="qv-kill-") as base:
        reference = os.path.join(base, "reference")
        os.mkdir(reference)
        make_files(tool, reference, files)
        before = snapshot(reference)
        names = sorted(before)
        started = time.monotonic()
        done = run_tool(tool, reference, names, named)
        took = time.monotonic() - started
        test.assertEqual(done.returncode, 0, done.stderr)
        after = snapshot(reference)
        # What each file may be seen as: its old self, its result, or (in place, killed
        # between naming the result and removing the old name) both side by side.
        groups = []
        for name in names:
            old = {name: before[name]}
            new = {tool.target(name): after[tool.target(name)]}
            if name in after and name != tool.target(name):
                new[name] = after[name]
            groups.append((old, new, {**old, **new}))
        found = {"old": 0, "new": 0, "both": 0, "copy": 0, "torn": 0}
        results = {digest for _, new, _ in groups for digest in new.values()}
        for k in range(kills):
            folder = os.path.join(base, f"run{k}")
            os.mkdir(folder)
            make_files(tool, folder, files)
            proc = subprocess.Popen([CLI, *tool.args, *(os.path.join(folder, n) for n in names)],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    stdin=subprocess.DEVNULL, env=environment(named))
            time.sleep(rng.uniform(0, took))
            proc.send_signal(signal.SIGKILL)
            proc.wait()
            seen = snapshot(folder)
            known = set()
            torn = []
            for old, new, both in groups:
                names_here = {n: seen[n] for n in both if n in seen}
                if names_here not in (old, new, both) and tool.ext == ".mp3" and \
                        set(names_here) == set(old):
                    # Tags written where they stand are two writes (the ID3v2 area and the
                    # ID3v1 record), or one across a page, that a kill can part; their undo
                    # note and the bytes they overwrite are durable before the first write,
                    # so undo brings such a file back.
                    torn.append(names_here)
                else:
                    test.assertIn(names_here, (old, new, both), f"{tool.name}, kill {k}")
                    found["old" if names_here == old else "new" if names_here == new else
                          "both"] += 1
                known.update(both)
            if torn:
                undo = subprocess.run([CLI, "undo"], capture_output=True,
                                      stdin=subprocess.DEVNULL, env=environment(named))
                test.assertEqual(undo.returncode, 0, undo.stderr)
                test.assertEqual(snapshot(folder), before, f"{tool.name}, kill {k}: undone")
                found["torn"] += len(torn)
                shutil.rmtree(folder)
                continue
            # A kill between naming the new content and renaming it over the file (a few
            # microseconds) may leave that one complete copy under its short hidden name.
            extra = set(seen) - known
            copy = None
            if len(extra) == 1 and next(iter(extra)).startswith(".qvtmp-"):
                copy = extra.pop()
                # Unnamed, a new content gets its name only once it is whole; named, it is
                # seen while it is written, and a kill may leave it unfinished.
                if not named:
                    test.assertIn(seen[copy], results, f"{tool.name}, kill {k}: {copy}")
                found["copy"] += 1
            test.assertEqual(extra, set(), f"{tool.name}, kill {k}: left behind")
            # A rerun finishes the work, converts nothing a second time, and removes the
            # copy the killed run left, saying so.
            rerun = run_tool(tool, folder, names, named)
            if copy:
                test.assertIn(copy, rerun.stderr.decode(errors="replace"),
                              f"{tool.name}, rerun {k}")
            seen = snapshot(folder)
            for old, new, both in groups:
                for n in both:
                    if n in seen:
                        test.assertIn(seen[n], new.values(), f"{tool.name}, rerun {k}: {n}")
                for n in new:
                    test.assertIn(n, seen, f"{tool.name}, rerun {k}")
            test.assertEqual(set(seen) - known, set(), f"{tool.name}, rerun {k}: left behind")
            shutil.rmtree(folder)
    return found
