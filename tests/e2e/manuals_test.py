#!/usr/bin/env python3
"""The manual pages and the bash completion that quorvane-cli writes for the build: every
command and flag its --help prints is in the page and is completed, the pages render
without warnings, and the completion offers the choices of a value."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from qvtest import run


def generated(what):
    r = run("--generate", what)
    if r.code != 0:
        raise AssertionError(f"--generate {what} ended with {r.code}: {r.err}")
    return r.out


def help_of(*command):
    """The commands and the flags that `quorvane-cli [COMMAND] --help` lists."""
    r = run(*command, "--help")
    assert r.code == 0, r.err
    commands, flags = [], []
    section = None
    for line in r.lines:
        if line and not line.startswith(" "):
            section = line.rstrip(":")
            continue
        if section == "Subcommands" and re.match(r"^  \S", line):
            commands.append(line.split()[0])
        elif re.match(r"^  -", line):
            # "  -0,--null   The paths ...", "  --pass common|html|advanced:{...}"
            flags.extend(line.split()[0].split(","))
    return commands, flags


def all_commands():
    return help_of()[0]


def roff(text):
    return text.replace("\\", "\\e").replace("-", "\\-")


def man_section(page, start, end_marks=(".SS ", ".SH ")):
    """The lines of page from the line start up to the next heading."""
    lines = page.splitlines()
    at = lines.index(start)
    rest = []
    for line in lines[at + 1:]:
        if line.startswith(end_marks):
            break
        rest.append(line)
    return "\n".join(rest)


class ManualPages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cli_page = generated("quorvane-cli.1")
        cls.gui_page = generated("quorvane.1")

    def test_every_command_and_flag_of_the_help_is_in_the_page(self):
        self.assertTrue(all_commands())
        scopes = [(None, ".SH OPTIONS")] + [(c, ".SS " + c) for c in all_commands()]
        for command, heading in scopes:
            section = man_section(self.cli_page, heading)
            flags = help_of(*([command] if command else []))[1]
            self.assertTrue(flags, command)
            for flag in flags:
                with self.subTest(command=command, flag=flag):
                    self.assertIn("\\fB" + roff(flag) + "\\fR", section)

    def test_the_window_programs_page_names_every_command(self):
        for command in all_commands():
            with self.subTest(command=command):
                self.assertIn("\\fBquorvane\\-cli " + command + "\\fR", self.gui_page)

    def test_every_exit_status_of_the_help_is_in_the_page(self):
        footer = run("--help").out.split("Exit status:")[1]
        statuses = re.findall(r"(\d+) ([^,.]+)", footer)
        self.assertGreaterEqual(len(statuses), 5)
        section = man_section(self.cli_page, '.SH "EXIT STATUS"')
        for number, meaning in statuses:
            with self.subTest(status=number):
                self.assertIn(f".B {number}\n{roff(meaning)}", section)

    @unittest.skipIf(shutil.which("groff") is None, "groff is not installed")
    def test_pages_render_without_warnings(self):
        for name, page in (("quorvane-cli", self.cli_page), ("quorvane", self.gui_page)):
            with self.subTest(page=name):
                self.assertTrue(page.startswith(".\\\""))
                self.assertIn(f".TH {roff(name.upper())} 1 ", page)
                done = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-P-cbou"],
                                      input=page.encode(), capture_output=True)
                self.assertEqual(done.returncode, 0)
                self.assertEqual(done.stderr.decode(), "")
                self.assertIn("SYNOPSIS", done.stdout.decode())


class Completion(unittest.TestCase):
    """The completion script run by bash as the shell runs it on a Tab."""

    @classmethod
    def setUpClass(cls):
        folder = tempfile.TemporaryDirectory(prefix="qv-completion-")
        cls.addClassCleanup(folder.cleanup)
        cls.script = os.path.join(folder.name, "quorvane-cli")
        with open(cls.script, "w") as f:
            f.write(generated("bash-completion"))

    def complete(self, *words):
        """What completing the last of words offers (a line of quorvane-cli WORDS...)."""
        driver = r'''
source "$1"; shift
spec=$(complete -p quorvane-cli) || exit 9
function=${spec##*-F }; function=${function%% *}
COMP_WORDS=(quorvane-cli "$@"); COMP_CWORD=$#
COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
"$function" quorvane-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
'''
        done = subprocess.run(["bash", "--norc", "--noprofile", "-c", driver, "bash",
                               self.script, *words], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, "")
        return [w for w in done.stdout.splitlines() if w]

    def test_registers_for_quorvane_cli_with_file_names_as_fallback(self):
        done = subprocess.run(["bash", "--norc", "--noprofile", "-c",
                               'source "$1" && complete -p quorvane-cli', "bash", self.script],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("-o default", done.stdout)

    def test_offers_every_command_and_flag_of_the_help(self):
        commands, top_flags = help_of()
        self.assertEqual(sorted(self.complete("")), sorted(commands))
        self.assertEqual(sorted(self.complete("-")), sorted(top_flags))
        for command in commands:
            with self.subTest(command=command):
                self.assertEqual(sorted(self.complete(command, "-")),
                                 sorted(help_of(command)[1]))

    def test_completes_what_was_begun(self):
        cases = [
            (["te"], ["text2html"]),
            (["--codepage", "utf-8", "cl"], ["clean"]),
            (["clean", "--re"], ["--remove", "--replace", "--replace-all"]),
            (["clean", "some.txt", "--dry"], ["--dry-run"]),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.assertEqual(sorted(self.complete(*words)), expected)

    def test_offers_the_choices_of_a_value_and_nothing_for_paths_and_texts(self):
        # Nothing offered: the shell completes file names, as for a path.
        cases = [
            (["--codepage", ""], ["cp1252", "utf-8"]),
            (["--codepage", "=", "u"], ["utf-8"]),
            (["--codepage", "="], ["cp1252", "utf-8"]),
            (["clean", "--pass", ""], ["advanced", "common", "html"]),
            (["qinfo", "--format", "c"], ["csv"]),
            (["clean", "--start", ""], []),
            (["clean", "--settings", ""], []),
            (["clean", ""], []),
            (["search", "/tmp", ""], []),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.assertEqual(sorted(self.complete(*words)), expected)


if __name__ == "__main__":
    unittest.main()
