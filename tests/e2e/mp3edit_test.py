#!/usr/bin/env python3
"""End-to-end tests of `quorvane-cli mp3edit` on MP3 files made by sox and lame, with the
tags read back by `quorvane-cli tags` and, where a Python with mutagen is found, by mutagen."""
import json
import os
import shutil
import subprocess
import tempfile
import unittest

import wild_mp3 as wild
from qvtest import CliTest, run

PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "mp3",
                    "mutagen_peer.py")


def mutagen_python():
    for candidate in ("python3", "/usr/bin/python3"):
        if shutil.which(candidate) and subprocess.run(
                [candidate, "-c", "import mutagen"], capture_output=True).returncode == 0:
            return candidate
    return None


PYTHON = mutagen_python()


def peer(*args):
    return subprocess.run([PYTHON, PEER, *args], capture_output=True, check=True).stdout


def mutagen_frames(path):
    """The frames mutagen sees: key -> value, both texts."""
    frames = {}
    for line in peer("dump", path).decode().splitlines():
        key, value = line.split("=")
        frames[bytes.fromhex(key).decode()] = bytes.fromhex(value).decode()
    return frames


def mutagen_encodings(path):
    """The text encoding of each frame that has one: key -> number."""
    lines = peer("encodings", path).decode().splitlines()
    return {bytes.fromhex(key).decode(): int(value)
            for key, value in (line.split("=") for line in lines)}


def tags(path):
    result = run("tags", path)
    return json.loads(result.out)


def audio(path):
    """The bytes between the ID3v2 tag and the ID3v1 tag."""
    seen = tags(path)
    with open(path, "rb") as f:
        data = f.read()
    end = len(data) - (128 if seen["id3v1"]["exists"] else 0)
    return data[seen["id3v2"]["size"]:end]


def lame_tone(channels, seconds, bitrate):
    """The bytes of an MP3 that lame made of a sine tone made by sox."""
    with tempfile.TemporaryDirectory() as folder:
        wav = os.path.join(folder, "tone.wav")
        mp3 = os.path.join(folder, "tone.mp3")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", str(channels), wav, "synth",
                        str(seconds), "sine", "440"], check=True)
        subprocess.run(["lame", "--quiet", "-b", str(bitrate), wav, mp3], check=True)
        with open(mp3, "rb") as f:
            return f.read()


@unittest.skipUnless(shutil.which("sox") and shutil.which("lame"), "sox and lame are needed")
@unittest.skipUnless(PYTHON, "a Python with mutagen is needed")
class Mp3EditCommand(CliTest):
    ARGS = ("mp3edit", "--quiet")

    @classmethod
    def setUpClass(cls):
        cls.tone = lame_tone(channels=2, seconds=1, bitrate=128)

    def player_file(self, name="a.mp3"):
        """A file tagged as a music player leaves it: texts, an iTunNORM comment beside the
        user's, a TXXX frame and a picture, in mutagen's ID3v2.4 tag with its padding."""
        path = self.make(name, self.tone)
        peer("player", path)
        return path

    def test_an_edit_in_place_keeps_the_player_frames_and_the_audio(self):
        path = self.player_file()
        before = audio(path)
        inode = os.stat(path).st_ino
        self.assertExit(self.cli("--artist", "X", "--genre", "Blues", path), 0)
        self.assertEqual(os.stat(path).st_ino, inode)
        self.assertEqual(audio(path), before)
        frames = mutagen_frames(path)
        self.assertEqual(frames["version"], "3")
        self.assertEqual(frames["TPE1"], "X")
        self.assertEqual(frames["TIT2"], "Song")
        self.assertEqual(frames["TCON"], "Blues")
        self.assertEqual(frames["COMM::eng"], "my comment")
        self.assertEqual(frames["COMM:iTunNORM:eng"], " 000001A2 000001B3 00002A10")
        self.assertIn("APIC:cover", frames)
        seen = tags(path)
        self.assertEqual(seen["id3v1"]["artist"], "X")
        self.assertEqual(seen["id3v1"]["genre"], "Blues")

    def test_files_as_other_programs_write_them_keep_every_other_frame(self):
        cases = [
            ("ID3v2.4 with plain frame sizes", wild.itunes_v24_plain_sizes()),
            ("a flagged extended header that is not there", wild.v24_false_extended_header()),
            ("ID3v2.3 unsynchronised as a whole", wild.v23_unsynchronised()),
            ("ID3v2.4 frames unsynchronised", wild.v24_frames_unsynchronised()),
            ("tags in a row", wild.tags_in_a_row()),
            ("only the player's comments and a described link",
             wild.player_comments_and_links()),
        ]
        for name, head in cases:
            for mode in ((), ("--rebuild",)):
                with self.subTest(name, mode=mode):
                    path = self.make(name + ".mp3", head + self.tone)
                    before = mutagen_frames(path)
                    stream = audio(path)
                    self.assertExit(self.cli(*mode, "--artist", "X", path), 0)
                    after = mutagen_frames(path)
                    self.assertEqual(after.pop("version"), "3")
                    self.assertEqual(after.pop("TPE1"), "X")
                    del before["version"]
                    before.pop("TPE1", None)
                    # Nothing lost, nothing added: no player's comment became the user's,
                    # the track and disc keep their totals.
                    self.assertEqual(after, before)
                    self.assertEqual(audio(path), stream)
                    self.assertEqual(tags(path)["id3v1"]["comment"], "")

    def test_version_4_frames_take_their_version_3_forms(self):
        def f(fid, content):
            return wild.frame24(fid, content)
        body = (f("TIT2", b"\3Song") + f("TDRC", b"\0032004-05-06T07:08") +
                f("TDOR", b"\0001999-03-04") +
                f("TIPL", b"\3producer\0Ann\0mix\0Bob") + f("TMCL", b"\0piano\0Cy") +
                f("TXXX", b"\3key\0caf\xc3\xa9 \xce\xa9") + f("TOPE", b"\0One\0Two") +
                f("TSOP", b"\2\x03\xa9") + f("COMM", b"\3engiTunNORM\0 0000 \xce\xa9") +
                f("APIC", b"\3image/png\0\3\xce\xa9\0PNGDATA") + b"\0" * 128)
        path = self.make("v24.mp3", wild.tag(4, body) + self.tone)
        before = mutagen_frames(path)
        self.assertExit(self.cli("--artist", "X", path), 0)
        after = mutagen_frames(path)
        self.assertEqual(after["version"], "3")
        for key in ("TIT2", "TXXX:key", "TSOP", "COMM:iTunNORM:eng", "APIC:\u03a9"):
            self.assertEqual(after[key], before[key], key)
        self.assertEqual((after["TYER"], after["TDAT"], after["TIME"], after["TORY"]),
                         ("2004", "0605", "0708", "1999"))
        self.assertEqual(after["TOPE"], "One/Two")
        self.assertEqual(after["IPLS"], before["TIPL"] + "/" + before["TMCL"])
        for key in ("TDRC", "TDOR", "TIPL", "TMCL"):
            self.assertNotIn(key, after)
        encodings = mutagen_encodings(path)
        self.assertEqual({key for key, value in encodings.items() if value > 1}, set())

    def test_a_tag_that_was_not_read_whole_is_left_alone(self):
        # Frames, then bytes that are neither a frame nor padding: a rewrite would lose them.
        body = (wild.frame("TIT2", b"\0Song") + b"\x01\x02 a broken frame" + b"\0" * 64)
        path = self.make("broken.mp3", wild.tag(3, body) + self.tone)
        result = self.cli("--no-id3v1", "--artist", "X", path)
        self.assertExit(result, 4)
        self.assertIn("failed: " + path, result.err)
        self.assertFile("broken.mp3", wild.tag(3, body) + self.tone)
        self.assertEqual(tags(path)["id3v2"]["title"], "Song")

    def test_a_tag_cut_short_keeps_its_bytes_behind_the_new_one(self):
        old = wild.v22_cut_short() + self.tone
        path = self.make("short.mp3", old)
        self.assertExit(self.cli("--artist", "X", path), 0)
        after = mutagen_frames(path)
        self.assertEqual((after["TIT2"], after["TPE1"], after["TALB"], after["TRCK"]),
                         ("Song", "X", "Album", "3"))
        with open(path, "rb") as f:
            self.assertTrue(f.read()[:-128].endswith(old))

    def test_a_rebuild_gives_the_same_tags_as_an_edit_in_place(self):
        in_place = self.player_file("in.mp3")
        rebuilt = self.player_file("re.mp3")
        inode = os.stat(rebuilt).st_ino
        self.assertExit(self.cli("--year", "1999", in_place), 0)
        self.assertExit(self.cli("--year", "1999", "--rebuild", rebuilt), 0)
        self.assertNotEqual(os.stat(rebuilt).st_ino, inode)
        self.assertEqual(mutagen_frames(in_place), mutagen_frames(rebuilt))
        self.assertEqual(audio(in_place), audio(rebuilt))
        self.assertNotIn("TDRC", mutagen_frames(in_place))

    def test_command_line_defaults_change_nothing_no_flag_named(self):
        # No "Only if need" (the ID3v2 tag is written), no capitalisation.
        path = self.make("plain.mp3", self.tone)
        self.assertExit(self.cli("--artist", "abba", path), 0)
        seen = tags(path)
        self.assertTrue(seen["id3v2"]["exists"])
        self.assertEqual(seen["id3v2"]["artist"], "abba")

    def test_settings_bring_the_window_defaults(self):
        settings = self.make("quorvane.ini", b"[mp3editor]\nID3v1=1\n")
        path = self.make("plain.mp3", self.tone)
        self.assertExit(self.cli("--settings", settings, "--artist", "abba", path), 0)
        seen = tags(path)
        self.assertEqual(seen["id3v1"]["artist"], "ABBA")
        self.assertFalse(seen["id3v2"]["exists"])  # all values fit into ID3v1

    def test_flags_ask_for_what_the_defaults_leave_off(self):
        path = self.make("plain.mp3", self.tone)
        self.assertExit(self.cli("--uppercase-first", "--id3v2-only-if-need", "--artist",
                                 "dj shadow", path), 0)
        seen = tags(path)
        self.assertEqual(seen["id3v1"]["artist"], "DJ Shadow")
        self.assertFalse(seen["id3v2"]["exists"])

    def test_uppercase_first_asked_for_capitalises_the_values_of_the_flags_too(self):
        path = self.make("plain.mp3", self.tone)
        self.assertExit(self.cli("--uppercase-first", "--title", "iPhone Blues", "--artist",
                                 "Paul McCartney", "--album", "OK Computer", path), 0)
        seen = tags(path)["id3v2"]
        self.assertEqual((seen["title"], seen["artist"], seen["album"]),
                         ("Iphone Blues", "Paul Mccartney", "Ok Computer"))

    def test_genres(self):
        for genre, v1_id, v2_text in (("none", 255, ""), ("Rock", 17, "Rock"),
                                      ("Chiptune", 255, "Chiptune")):
            with self.subTest(genre=genre):
                path = self.player_file(genre + ".mp3")
                self.assertExit(self.cli("--genre", genre, path), 0)
                seen = tags(path)
                self.assertEqual(seen["id3v1"]["genre_id"], v1_id)
                self.assertEqual(seen["id3v2"]["genre"], v2_text)

    def test_a_playlist_brings_its_entries(self):
        self.make("list/one.mp3", self.tone)
        self.make("list/two.mp3", self.tone)
        playlist = self.make("list/songs.m3u", b"#EXTM3U\none.mp3\r\ntwo.mp3\r\nnot.wav\n")
        self.assertExit(self.cli("--title", "T", playlist), 0)
        for name in ("list/one.mp3", "list/two.mp3"):
            self.assertEqual(tags(self.path(name))["id3v2"]["title"], "T")

    def test_a_track_that_is_no_number_refuses_the_run(self):
        path = self.player_file()
        before = self.read("a.mp3")
        result = self.cli("--track", "x1", path)
        self.assertExit(result, 3)
        self.assertIn("'x1' is not a valid integer value", result.err)
        self.assertFile("a.mp3", before)

    def test_nothing_to_do(self):
        result = self.cli(self.make("a.txt", b"text"))
        self.assertExit(result, 3)
        self.assertIn("No mp3/m3u files found", result.err)

    def test_a_tag_that_cannot_be_rewritten_is_named(self):
        # An ID3v2.2 tag holding a frame that has no ID3v2.3 form is never rewritten.
        tag = b"ID3\x02\x00\x00\x00\x00\x00\x0b" + b"XYZ\x00\x00\x05hello"
        path = self.make("odd.mp3", tag + self.tone)
        result = self.cli("--artist", "X", path)
        self.assertExit(result, 4)
        self.assertIn("failed: " + path +
                      ": its ID3v2 tag holds what ID3v2.3 cannot carry; left unchanged", result.err)
        self.assertFile("odd.mp3", tag + self.tone)

    def test_a_file_shorter_than_10_bytes_gets_no_id3v2_tag(self):
        for data in (b"", b"abcde", b"123456789"):
            with self.subTest(size=len(data)):
                path = self.make("short.mp3", data)
                result = self.cli("--title", "X", path)
                self.assertExit(result, 4)
                self.assertIn("failed: " + path + ": shorter than 10 bytes, it can be given no "
                              "ID3v2 tag; left unchanged", result.err)
                self.assertFile("short.mp3", data)
        # Ten bytes are enough: the tag goes in front of them.
        path = self.make("ten.mp3", b"0123456789")
        self.assertExit(self.cli("--no-id3v1", "--title", "X", path), 0)
        self.assertEqual(mutagen_frames(path)["TIT2"], "X")
        with open(path, "rb") as f:
            self.assertTrue(f.read().endswith(b"0123456789"))

    def test_a_dry_run_shows_the_fields_before_and_after_and_writes_nothing(self):
        path = self.player_file()
        bare = self.make("bare.mp3", self.tone)
        before, frames = self.read("a.mp3"), mutagen_frames(path)
        for codepage, arrow in (("utf-8", " \u2192 "), ("cp1252", " -> ")):
            with self.subTest(codepage=codepage):
                result = run("--codepage", codepage, "mp3edit", "--quiet", "--dry-run",
                             "--artist", "X", "--comment", "one\\ntwo", "--no-id3v2", path, bare)
                self.assertExit(result, 0)
                self.assertEqual(result.stdout.decode("utf-8" if codepage == "utf-8" else "cp1252")
                                 .splitlines(), [
                    path,
                    # The ID3v2 tag is left as it is; an ID3v1 tag is made from it.
                    "  ID3v1 tag: none" + arrow + "present",
                    "  ID3v1 Title: " + arrow + "Song",
                    "  ID3v1 Artist: " + arrow + "X",
                    "  ID3v1 Album: " + arrow + "Album",
                    "  ID3v1 Year: " + arrow + "2004",
                    "  ID3v1 Track: " + arrow + "5",
                    # The line break of a value is written as an escape.
                    "  ID3v1 Comment: " + arrow + "one\\r\\ntwo",
                    bare,
                    "  ID3v1 tag: none" + arrow + "present",
                    "  ID3v1 Artist: " + arrow + "X",
                    "  ID3v1 Comment: " + arrow + "one\\r\\ntwo",
                ])
        # A single blank clears a field.
        result = run("--codepage", "utf-8", "mp3edit", "--quiet", "--dry-run", "--title", " ",
                     path)
        self.assertExit(result, 0)
        self.assertEqual(result.lines[:2], [path, "  ID3v2 Title: Song \u2192 "])
        self.assertFile("a.mp3", before)
        self.assertFile("bare.mp3", self.tone)
        self.assertEqual(mutagen_frames(path), frames)

    def test_templates_and_removal(self):
        path = self.make("Band/07 - Intro.mp3", self.tone)
        self.assertExit(self.cli("--from-file-name", "%5 - %2", "--from-dir-name", "%1", path), 0)
        seen = tags(path)
        self.assertEqual((seen["id3v2"]["title"], seen["id3v2"]["artist"], seen["id3v2"]["track"]),
                         ("Intro", "Band", 7))
        self.assertExit(self.cli("--no-id3v1", "--no-id3v2", "--remove-id3v1", "--remove-id3v2",
                                 path), 0)
        self.assertFile("Band/07 - Intro.mp3", self.tone)


if __name__ == "__main__":
    unittest.main()
