"""The harness of the end-to-end tests: runs quorvane-cli (the program QV_CLI names) and
makes and reads files in a temporary folder of each test, so that a case is a few lines:
make the files, run the command, compare the exit status, the output and the files' bytes."""
import os
import subprocess
import tempfile
import unittest

CLI = os.environ.get("QV_CLI", "quorvane-cli")

# The runs of the tests keep what they could undo in a folder of their own, never among the
# user's.
_DATA = tempfile.TemporaryDirectory(prefix="qv-e2e-data-")
os.environ["XDG_DATA_HOME"] = _DATA.name


def _strace_works():
    """Whether strace is there and may trace here (a container may forbid ptrace)."""
    try:
        return subprocess.run(["strace", "-f", "-o", "/dev/null", "true"],
                              capture_output=True, timeout=30).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


STRACE_WORKS = _strace_works()


class Result:
    """One run of the program: its exit status and its standard output and error as bytes."""

    def __init__(self, done):
        self.code = done.returncode
        self.stdout = done.stdout
        self.stderr = done.stderr

    @property
    def out(self):
        """Standard output as text. Output that is not UTF-8 fails the test right here."""
        return self.stdout.decode("utf-8")

    @property
    def err(self):
        return self.stderr.decode("utf-8")

    @property
    def lines(self):
        return self.out.splitlines()


def files_under(folder):
    """Every file under folder, by its path from folder: its bytes and its lstat."""
    found = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = (f.read(), os.lstat(path))
    return found


def run(*args, stdin=None):
    """Runs the program with args (texts, bytes or paths) and waits for it. Its standard
    input is stdin (bytes), or empty: a run never waits for the terminal."""
    done = subprocess.run([CLI, *args], capture_output=True,
                          input=stdin, stdin=None if stdin is not None else subprocess.DEVNULL)
    return Result(done)


class CliTest(unittest.TestCase):
    """A test with a temporary folder of its own (self.dir), removed after the test whatever
    it did to the permissions of what is inside. ARGS go before the arguments of every
    self.cli run: the command and the flags that all tests of a class share."""

    ARGS = ()

    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="qv-e2e-")
        self.addCleanup(folder.cleanup)
        self.dir = folder.name

    def path(self, name):
        """The path of name (text or bytes) in the test's folder; an absolute name stays as
        it is. A bytes name gives a bytes path: any bytes can make a file name."""
        return os.path.join(self.dir if isinstance(name, str) else os.fsencode(self.dir), name)

    def make(self, name, data=b"", mode=None):
        """Writes the bytes data to name (its folders made first) and returns its path."""
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        if mode is not None:
            os.chmod(path, mode)
        return path

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def cli(self, *args, stdin=None):
        return run(*self.ARGS, *args, stdin=stdin)

    def assertExit(self, result, code):
        """The run ended with this exit status; a failure shows what the program said."""
        self.assertEqual(result.code, code, result.stderr.decode("utf-8", "backslashreplace"))

    def assertFile(self, name, expected):
        """The file holds exactly the bytes expected."""
        self.assertEqual(self.read(name), expected, self.path(name))


def run_in_mount_namespace(test, script, *args):
    """Runs the Python script with args in a mount namespace of its own, where it may mount a
    small file system for the test; skips the test where none can be had. Returns the lines
    the script printed."""
    unshare = ["unshare", "-m"] if os.geteuid() == 0 else ["unshare", "-rm"]
    try:
        done = subprocess.run(unshare + ["python3", "-c", script, *args], capture_output=True,
                              timeout=60)
    except FileNotFoundError:
        test.skipTest("no unshare to mount a small file system")
    if done.returncode != 0:
        test.skipTest("no small file system to be had: " + done.stderr.decode(errors="replace"))
    return done.stdout.decode().splitlines()
