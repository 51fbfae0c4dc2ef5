#!/usr/bin/env python3
"""End-to-end tests of undo against a hostile second local user: root's runs and undos never
use a store or a settings file that user owns or may write, never follow a folder she swaps
for a symbolic link in the middle of an undo, and never put back a kept file she swapped.
Also: runs over symbolic links to files are undone. The hostile tests need root (they make
the user, mount tmpfs and run root's steps in a mount namespace of their own, where root's
home is an empty tmpfs, so root's real store and settings are never read or written)."""
import os
import pwd
import secrets
import shutil
import stat
import subprocess
import tempfile
import time
import unittest

from killing import TOOLS
from qvtest import CLI, STRACE_WORKS, CliTest, run

PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
ROOT_HOME = pwd.getpwuid(0).pw_dir if os.geteuid() == 0 else "/root"
# A valid run name, older than any run the tests make.
PLANTED_RUN = "20260101-000000-00"


def _hostile_skip_reason():
    if os.geteuid() != 0:
        return "needs root: makes a second user and runs root's steps"
    for tool in ("useradd", "userdel", "runuser", "unshare", "mount"):
        if shutil.which(tool, path=PATH) is None:
            return f"needs {tool}"
    return None


HOSTILE_SKIP = _hostile_skip_reason()

CLEAN = TOOLS[0]  # clean, which rewrites text files whole


def page():
    """A text the clean run changes."""
    return CLEAN.source(1)[1]


def id_text(st):
    """A file's identity as a run's journal notes it."""
    return (f"{st.st_dev}:{st.st_ino}:{st.st_size}:{st.st_mtime_ns // 10**9}:"
            f"{st.st_mtime_ns % 10**9}:{st.st_mode}:{st.st_uid}:{st.st_gid}")


def tree(folder):
    """Every path under folder (folders too), with its owner and kind: what a run left there."""
    found = set()
    for top, dirs, names in os.walk(folder):
        for name in dirs + names:
            path = os.path.join(top, name)
            st = os.lstat(path)
            found.add((os.path.relpath(path, folder), st.st_uid, stat.S_IFMT(st.st_mode)))
    return found


@unittest.skipIf(HOSTILE_SKIP, HOSTILE_SKIP or "")
class HostileTest(CliTest):
    """A test with a second local user, mallory, made for it and removed after it, with a
    home of her own under a temporary folder; root's steps run with a clean environment in a
    mount namespace whose root home is an empty tmpfs."""

    def setUp(self):
        super().setUp()
        self.name = "qvmallory-" + secrets.token_hex(4)
        self.home = tempfile.mkdtemp(prefix="qv-mallory-")
        self.addCleanup(shutil.rmtree, self.home, True)
        for _ in range(20):  # another process may hold the passwd lock a moment
            made = subprocess.run(["useradd", "--no-create-home", "--home-dir", self.home,
                                   "--shell", "/usr/sbin/nologin", "--user-group", self.name],
                                  capture_output=True)
            if made.returncode == 0:
                break
            time.sleep(0.2)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.addCleanup(self.remove_user)
        entry = pwd.getpwnam(self.name)
        self.uid, self.gid = entry.pw_uid, entry.pw_gid
        os.chown(self.home, self.uid, self.gid)
        os.chmod(self.home, 0o755)
        # Her steps reach into the test's folder.
        os.chmod(self.dir, 0o755)
        probe = self.root_cli_command("--version")
        if subprocess.run(probe, capture_output=True).returncode != 0:
            self.skipTest("cannot mount a tmpfs over root's home in a mount namespace")

    def remove_user(self):
        for _ in range(20):
            if subprocess.run(["userdel", self.name], capture_output=True).returncode in (0, 6):
                break
            time.sleep(0.2)
        subprocess.run(["groupdel", self.name], capture_output=True)

    def as_mallory(self, script, *args, stdin=None):
        """Runs the shell script as mallory (its arguments $1...); fails the test when it
        fails."""
        done = subprocess.run(["runuser", "-u", self.name, "--", "sh", "-ec", script, "sh", *args],
                              capture_output=True, input=stdin,
                              stdin=None if stdin is not None else subprocess.DEVNULL)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done

    def mallory_writes(self, path, data):
        """Mallory makes the folders of path and writes data there: her file."""
        self.as_mallory('mkdir -p "$(dirname "$1")"; cat > "$1"', path, stdin=data)

    def root_cli_command(self, *args, env=None, cli=CLI, home_mode="0700"):
        env = dict(env or {})
        return ["unshare", "-m", "--propagation", "private", "sh", "-ec",
                f'mount -t tmpfs -o mode={home_mode} tmpfs "$0"; exec "$@"', ROOT_HOME,
                "env", "-i", f"PATH={PATH}", *(f"{k}={v}" for k, v in env.items()), cli, *args]

    def root_cli(self, *args, env=None, cli=CLI, home_mode="0700"):
        """Runs the program as root with only PATH and env set (no HOME unless env has it),
        root's home an empty folder of that mode for this run alone."""
        command = self.root_cli_command(*args, env=env, cli=cli, home_mode=home_mode)
        return subprocess.run(command, capture_output=True, stdin=subprocess.DEVNULL)

    def assertDone(self, done, codes):
        self.assertIn(done.returncode, codes, done.stderr.decode("utf-8", "backslashreplace"))

    def claim(self, path):
        """path, which mallory is to make first: the test stops when it is there already (it
        is not the test's to remove) and removes it after."""
        if os.path.lexists(path):
            self.skipTest(f"{path} exists already: the test must make it itself")

        def remove():
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path, True)
            elif os.path.lexists(path):
                os.unlink(path)

        self.addCleanup(remove)
        return path

    def mallory_folder(self, path):
        """A folder of mallory's in the test's folder."""
        os.makedirs(path)
        os.chown(path, self.uid, self.gid)
        return path


class StorePlaceTest(HostileTest):
    """Where root keeps its runs: never in a store mallory made or may write, whether HOME is
    unset (the store used to fall back to /tmp/.local/share) or XDG_DATA_HOME points into her
    folder (as `sudo -E` keeps it)."""

    def cases(self):
        """(case, root's environment, the top of the folders mallory made, her store)."""
        xdg = os.path.join(self.home, ".local", "share")
        return [
            ("HOME unset", {}, self.claim("/tmp/.local"), "/tmp/.local/share/quorvane/undo"),
            ("XDG_DATA_HOME in her folder", {"HOME": ROOT_HOME, "XDG_DATA_HOME": xdg},
             os.path.join(self.home, ".local"), os.path.join(xdg, "quorvane", "undo")),
        ]

    def test_root_run_keeps_nothing_in_her_store(self):
        # Root's home of mode 0777 holds no store either: then the run keeps nothing and
        # says so.
        cases = self.cases()
        for (case, env, top, store), home_mode in [(c, "0700") for c in cases] + [
                (cases[1], "0777")]:
            with self.subTest(case, home_mode=home_mode):
                self.as_mallory('mkdir -p "$1"', store)
                folder = os.path.join(self.dir, f"{case}-{home_mode}".replace(" ", "-"))
                os.mkdir(folder, 0o700)
                target = self.make(os.path.join(folder, "page.txt"), page(), 0o600)
                before = tree(top)
                done = self.root_cli(*CLEAN.args, target, env=env, home_mode=home_mode)
                self.assertDone(done, (0,))
                self.assertNotEqual(self.read(target), page(), "the run changed the file")
                self.assertEqual(tree(top), before, f"root's run wrote into her store {store}")
                # Kept in root's own store where its home may hold one, else not at all.
                if home_mode == "0700":
                    self.assertNotIn(b"cannot be undone", done.stderr)
                else:
                    self.assertIn(b"cannot be undone", done.stderr)

    def test_root_undo_ignores_her_planted_run(self):
        for case, env, top, store in self.cases():
            with self.subTest(case):
                # Her run would move her file into a folder only root may enter, and take
                # away a file of root's that she may only look at.
                folder = os.path.join(self.dir, case.replace(" ", "-"))
                secret = os.path.join(folder, "secret")
                os.makedirs(secret, 0o700)
                os.chmod(folder, 0o755)
                hers = os.path.join(self.home, case.replace(" ", "-") + ".sh")
                self.mallory_writes(hers, b"mallory's bytes\n")
                root_file = self.make(os.path.join(folder, "root.txt"), b"root's bytes\n", 0o644)
                planted = os.path.join(secret, "planted.sh")
                journal = (f"quorvane-undo\t1\ntool\tCleanRepl\ntime\t1767225600\n"
                           f"1\tgone\t{planted}\t{hers}\t1:2:3:4:5:33188:0:0\t4096\n"
                           f"2\tnew\t{root_file}\t{id_text(os.lstat(root_file))}\n")
                self.mallory_writes(os.path.join(store, PLANTED_RUN, "journal"), journal.encode())
                done = self.root_cli("undo", env=env)
                self.assertEqual(os.listdir(secret), [], "her file was moved into root's folder")
                self.assertTrue(os.path.exists(hers))
                self.assertFile(root_file, b"root's bytes\n")
                # Root's own store (its passwd home's, empty here) keeps no run.
                self.assertDone(done, (3,))


class SettingsPlaceTest(HostileTest):
    """An installed copy (no "lang" folder beside it) run by root reads no settings file
    mallory made: not /tmp/quorvane/quorvane.ini when HOME is unset, not one under an
    XDG_CONFIG_HOME in her folder. Her settings keep no space for undo, so a run that read
    them could not be undone."""

    def test_root_reads_no_settings_of_hers(self):
        installed = os.path.join(self.dir, "bin")
        os.mkdir(installed)
        cli = shutil.copy2(CLI, os.path.join(installed, "quorvane-cli"))
        data = tempfile.mkdtemp(prefix="qv-root-data-")
        self.addCleanup(shutil.rmtree, data, True)
        mine = os.path.join(self.home, ".config")
        cases = [
            ("HOME unset", {}, self.claim("/tmp/quorvane"), "/tmp/quorvane/quorvane.ini"),
            ("XDG_CONFIG_HOME in her folder", {"HOME": ROOT_HOME, "XDG_CONFIG_HOME": mine},
             mine, os.path.join(mine, "quorvane", "quorvane.ini")),
        ]
        for case, env, _, ini in cases:
            with self.subTest(case):
                self.mallory_writes(ini, b"[Undo]\nKeepMB=0\nKeepRuns=1\n")
                env = {**env, "XDG_DATA_HOME": data}
                self.assertDone(self.root_cli("undo", "--purge", env=env, cli=cli), (0, 3))
                target = self.make(case.replace(" ", "-") + ".txt", page(), 0o600)
                done = self.root_cli(*CLEAN.args, target, env=env, cli=cli)
                self.assertDone(done, (0,))
                self.assertNotIn(b"cannot be undone", done.stderr, "her settings were read")
                listed = self.root_cli("undo", "--list", env=env, cli=cli)
                self.assertDone(listed, (0,))
                self.assertEqual(len(listed.stdout.splitlines()), 1)


@unittest.skipUnless(STRACE_WORKS, "needs strace that may trace here, to hold the undo at its rename")
class SwappedFolderTest(HostileTest):
    """Root ran clean over a file in a folder tree mallory may write; while root's undo is
    held at its rename (strace delays it 2 s), she swaps the file's folder for a symbolic link
    to a folder only root may enter, holding a root file of the same name. The undo must not
    follow the link: root's folder and file stay as they are."""

    def test_undo_does_not_follow_a_folder_swapped_for_a_link(self):
        secret = tempfile.mkdtemp(prefix="qv-secret-")
        self.addCleanup(shutil.rmtree, secret, True)
        protected = os.path.join(secret, "page.txt")
        with open(protected, "wb") as f:
            f.write(b"root's protected bytes\n")
        os.chmod(protected, 0o600)
        open(os.path.join(secret, "other.txt"), "wb").close()
        want = tree(secret)
        # Her file that root cleaned, or root's own file in her folder.
        for owner in ("mallory", "root"):
            with self.subTest(owner=owner):
                run("undo", "--purge")
                shared = self.mallory_folder(os.path.join(self.dir, owner))
                self.as_mallory('mkdir "$1/d"', shared)
                target = os.path.join(shared, "d", "page.txt")
                if owner == "mallory":
                    self.mallory_writes(target, page())
                else:
                    self.make(target, page(), 0o600)
                done = run(*CLEAN.args, target)
                self.assertExit(done, 0)
                undo = subprocess.Popen(
                    ["strace", "-f", "-o", "/dev/null", "-e",
                     "inject=rename,renameat,renameat2:delay_enter=2000000", CLI, "undo"],
                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                time.sleep(0.8)
                self.as_mallory('mv "$1/d" "$1/d.old"; ln -s "$2" "$1/d"', shared, secret)
                self.assertIsNone(undo.poll(), "the undo ended before the swap: no race shown")
                out, err = undo.communicate(timeout=60)
                self.assertEqual(tree(secret), want, err)
                with open(protected, "rb") as f:
                    self.assertEqual(f.read(), b"root's protected bytes\n", err)
                st = os.lstat(protected)
                self.assertEqual((st.st_uid, stat.S_IMODE(st.st_mode)), (0, 0o600))
                # Named (exit 4), or brought back in the folder she renamed (exit 0).
                self.assertIn(undo.returncode, (0, 4), err)


class SwappedKeptFileTest(HostileTest):
    """A run on another file system keeps the old content beside it, in
    .quorvane-undo-0/RUN/ at the top of that file system. Where the top may be written by
    anyone (a tmpfs of mode 0777 without the sticky bit), mallory can rename that folder away
    and put her own in its place: the undo must not put her file back over root's, and
    forgetting the run must not follow her link. (The kept file alone she cannot swap: root's
    store folder, 0700, keeps her out.)"""

    def setUp(self):
        super().setUp()
        self.top = tempfile.mkdtemp(prefix="qv-open-fs-", dir=self.dir)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=0777,size=16m", "tmpfs",
                                  self.top], capture_output=True)
        if mounted.returncode != 0:
            self.skipTest(f"cannot mount a tmpfs: {mounted.stderr!r}")
        self.addCleanup(subprocess.run, ["umount", "-l", self.top], capture_output=True)
        run("undo", "--purge")
        self.addCleanup(run, "undo", "--purge")
        private = os.path.join(self.top, "private")
        os.mkdir(private, 0o700)
        self.target = self.make(os.path.join(private, "page.txt"), page(), 0o600)
        self.assertExit(run(*CLEAN.args, self.target), 0)
        self.cleaned = self.read(self.target)
        listed = run("undo", "--list")
        self.assertExit(listed, 0)
        self.run_name = listed.lines[0].split("\t")[0]
        self.store = os.path.join(self.top, ".quorvane-undo-0")
        self.assertTrue(os.path.exists(os.path.join(self.store, self.run_name, "1")),
                        "the old content is kept beside, on the tmpfs")
        # Her first step: root's store is renamed away.
        self.as_mallory('mv "$1" "$1.away"', self.store)

    def test_undo_refuses_a_swapped_store(self):
        store, name = self.store, self.run_name
        self.mallory_writes(os.path.join(store, name, "1"), b"mallory's bytes\n")
        self.as_mallory('chmod 700 "$1" "$1/$2"; chmod 600 "$1/$2/1"', store, name)
        done = run("undo", name)
        self.assertFile(self.target, self.cleaned)
        st = os.lstat(self.target)
        self.assertEqual((st.st_uid, stat.S_IMODE(st.st_mode)), (0, 0o600))
        self.assertExit(done, 4)

    def test_forgetting_the_run_does_not_follow_a_store_swapped_for_a_link(self):
        # A folder only root may enter, holding a folder of the run's name.
        victim = tempfile.mkdtemp(prefix="qv-victim-")
        self.addCleanup(shutil.rmtree, victim, True)
        self.make(os.path.join(victim, self.run_name, "keep.txt"), b"root's bytes\n", 0o600)
        want = tree(victim)
        self.as_mallory('ln -s "$2" "$1"', self.store, victim)
        run("undo", "--purge", self.run_name)
        self.assertEqual(tree(victim), want, "what the link led to was removed")


class LinkedFileTest(CliTest):
    """A run over a symbolic link to a file (search lists such links) changes the file the
    link leads to; its undo brings that file's bytes back and leaves the link a link."""

    def setUp(self):
        super().setUp()
        run("undo", "--purge")
        self.addCleanup(run, "undo", "--purge")

    def test_run_over_a_link_is_undone(self):
        by_name = {tool.name: tool for tool in TOOLS}
        for name in ("clean", "mp3edit ID3v1", "mp3edit both tags"):
            tool = by_name[name]
            with self.subTest(name):
                folder = self.path(name.replace(" ", "-"))
                _, data = tool.source(2)
                real = self.make(os.path.join(folder, "real", "file" + tool.ext), data)
                link = os.path.join(folder, "link" + tool.ext)
                os.symlink(os.path.join("real", "file" + tool.ext), link)
                self.assertIn(link, run("search", folder).lines, "search lists the link")
                self.assertExit(run(*tool.args, link), 0)
                self.assertNotEqual(self.read(real), data, "the run changed the file")
                self.assertTrue(os.path.islink(link))
                undone = run("undo")
                self.assertExit(undone, 0)
                self.assertFile(real, data)
                self.assertTrue(os.path.islink(link), "the link stays a link")
                self.assertEqual(os.readlink(link), os.path.join("real", "file" + tool.ext))
                self.assertEqual(sorted(os.listdir(folder)), sorted(["real", "link" + tool.ext]))


if __name__ == "__main__":
    unittest.main()
