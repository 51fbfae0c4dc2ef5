#!/usr/bin/env python3
"""What an edit does not change keeps its form: `quorvane-cli mp3edit` edits one field of
files tagged as other programs tag them (genre numbers, several values, two plain comments,
ID3v2.4-only texts), and mutagen then finds every other frame with every value it had."""
import json
import os
import shutil
import struct
import subprocess
import unittest

from mp3edit_test import PEER, PYTHON, lame_tone
from qvtest import CliTest, run

# The ID3v2.4 texts ID3v2.3 has no frame for: carried as TXXX frames described by their id.
V24_ONLY = {"TDRL", "TDEN", "TDTG", "TMOO", "TPRO", "TSST"}


def values(path):
    """The tag as mutagen reads it: its version and {key: [values]}."""
    out = subprocess.run([PYTHON, PEER, "values", path], capture_output=True, check=True).stdout
    return json.loads(out)


def synchsafe(n):
    return bytes([(n >> 21) & 127, (n >> 14) & 127, (n >> 7) & 127, n & 127])


def frame(fid, content):
    return fid.encode() + struct.pack(">I", len(content)) + b"\0\0" + content


def v23(*frames):
    body = b"".join(frames)
    return b"ID3\3\0\0" + synchsafe(len(body)) + body


def id3v1(title):
    rec = bytearray(128)
    rec[0:3] = b"TAG"
    rec[3:3 + len(title)] = title
    rec[127] = 255
    return bytes(rec)


@unittest.skipUnless(shutil.which("sox") and shutil.which("lame"), "sox and lame are needed")
@unittest.skipUnless(PYTHON, "a Python with mutagen is needed")
class EditKeepsWhatItDoesNotSet(CliTest):
    ARGS = ("mp3edit", "--quiet")

    @classmethod
    def setUpClass(cls):
        cls.tone = lame_tone(channels=1, seconds=0.5, bitrate=64)

    def mutagen_file(self, name, version):
        path = self.make(name, self.tone)
        subprocess.run([PYTHON, PEER, "several", path, str(version)], check=True)
        return path

    def fixtures(self):
        """(name, path) of files tagged as other programs tag them."""
        by_bytes = [
            ("a genre number alone", v23(frame("TCON", b"\0(17)"), frame("TPE1", b"\0Band"))),
            ("genre number 255", v23(frame("TCON", b"\0(255)"))),
            ("two genre numbers", v23(frame("TCON", b"\0(52)(53)"))),
            ("a genre number and its text", v23(frame("TCON", b"\0(17)Rock"))),
            ("a genre text ending in a parenthesis", v23(frame("TCON", b"\0Relaxation..? :)"))),
            ("two TPE1 frames", v23(frame("TPE1", b"\0A"), frame("TPE1", b"\1\xff\xfeB\0"))),
            ("values separated in ID3v2.3 UTF-16",
             v23(frame("TPE1", b"\1\xff\xfeA\0\0\0\xff\xfeB\0"))),
            ("two plain comments and a player's",
             v23(frame("COMM", b"\0eng\0one"), frame("COMM", b"\0XXX\0two"),
                 frame("COMM", b"\0engiTunNORM\0 0000"))),
        ]
        cases = [(name, self.make(name + ".mp3", head + self.tone)) for name, head in by_bytes]
        cases.append(("mutagen ID3v2.4", self.mutagen_file("v24.mp3", 4)))
        cases.append(("mutagen ID3v2.3 with separated values", self.mutagen_file("v23.mp3", 3)))
        return cases

    def test_an_edit_of_the_title_keeps_every_other_frame_and_value(self):
        for name, path in self.fixtures():
            with self.subTest(name):
                before = values(path)["frames"]
                self.assertExit(self.cli("--title", "New", path), 0)
                after = values(path)
                self.assertEqual(after["version"], 3)
                self.assertEqual(after["frames"].pop("TIT2"), ["New"])
                before.pop("TIT2", None)
                expected = {("TXXX:" + key if key in V24_ONLY else key): value
                            for key, value in before.items()}
                self.assertEqual(after["frames"], expected)

    def test_an_edit_that_sets_a_field_replaces_all_its_values(self):
        cases = [
            ("two TPE1 frames", v23(frame("TPE1", b"\0A"), frame("TPE1", b"\0B")),
             ("--artist", "X"), "TPE1", ["X"]),
            ("two plain comments", v23(frame("COMM", b"\0eng\0one"), frame("COMM", b"\0XXX\0two")),
             ("--comment", "mine"), "COMM::eng", ["mine"]),
            ("a genre number", v23(frame("TCON", b"\0(17)")), ("--genre", "Blues"), "TCON",
             ["Blues"]),
        ]
        for name, head, flag, key, expected in cases:
            with self.subTest(name):
                path = self.make(name + ".mp3", head + self.tone)
                self.assertExit(self.cli(*flag, path), 0)
                frames = values(path)["frames"]
                self.assertEqual(frames[key], expected)
                self.assertNotIn("COMM::XXX", frames)

    def test_capitalised_values_stay_apart(self):
        # Uppercase first capitalises what the file's tags hold: several values stay several.
        cases = [
            ("two TPE1 frames", v23(frame("TPE1", b"\0the band"), frame("TPE1", b"\0ann")),
             ["The Band", "Ann"]),
            ("values separated in ID3v2.3 UTF-16",
             v23(frame("TPE1", b"\1\xff\xfea\0\0\0\xff\xfe\xe9\0")), ["A", "\u00c9"]),
        ]
        for name, head, expected in cases:
            with self.subTest(name):
                path = self.make(name + ".mp3", head + self.tone)
                self.assertExit(run("--codepage", "utf-8", "mp3edit", "--quiet", "--uppercase-first",
                                    "--title", "New", path), 0)
                self.assertEqual(values(path)["frames"]["TPE1"], expected)

    def test_only_if_need_keeps_a_tag_of_several_values(self):
        # ID3v1 could take each value, but not several of them.
        cases = [
            ("two TPE1 frames", v23(frame("TPE1", b"\0A"), frame("TPE1", b"\0B")), "TPE1",
             ["A", "B"]),
            ("two plain comments", v23(frame("COMM", b"\0eng\0one"), frame("COMM", b"\0XXX\0two")),
             "COMM::XXX", ["two"]),
            # A genre of the list, but no ID3v1 record to carry it: the ID3v2 tag keeps it.
            ("a list genre and no ID3v1 genre", v23(frame("TCON", b"\0Rock")), "TCON",
             ["Rock"]),
        ]
        for name, head, key, expected in cases:
            with self.subTest(name):
                path = self.make(name + ".mp3", head + self.tone)
                self.assertExit(self.cli("--id3v2-only-if-need", "--title", "New", path), 0)
                self.assertEqual(values(path)["frames"][key], expected)

    def test_an_id3v1_title_ends_at_its_zero_byte_in_tags_and_names(self):
        path = self.make("x.mp3", self.tone + id3v1(b"12345\0junk"))
        self.assertEqual(json.loads(run("tags", path).out)["id3v1"]["title"], "12345")
        result = run("rename", "--quiet", "--template", "%TR. %A - %T", path)
        self.assertExit(result, 0)
        self.assertEqual(sorted(os.listdir(self.dir)), ["00.  - 12345.mp3"])


if __name__ == "__main__":
    unittest.main()
