#!/usr/bin/env python3
"""End-to-end tests of `quorvane-cli tags` on MP3 files made by sox and lame."""
import json
import os
import shutil
import struct
import subprocess
import tempfile
import unittest

import wild_mp3 as wild
from mp3edit_test import PYTHON, mutagen_frames, peer
from qvtest import CliTest, run

KEYS = ["path", "file_length", "id3v1", "id3v2", "frame", "vbr", "vendor_id", "encoder_id",
        "encoder"]
ID3V1_KEYS = ["exists", "version", "title", "artist", "album", "year", "comment", "track",
              "genre_id", "genre"]
ID3V2_KEYS = ["exists", "version", "size", "title", "titles", "artist", "artists", "album",
              "albums", "track", "year", "years", "genre", "genres", "comment", "composer",
              "composers", "encoder", "encoders", "copyright", "copyrights", "language",
              "languages", "link"]
FRAME_KEYS = ["found", "position", "size", "version_id", "layer_id", "bitrate", "sample_rate",
              "mode_id", "protection", "padding", "copyright", "original", "xing"]
VBR_KEYS = ["found", "id", "frames", "bytes", "scale", "vendor"]


def synchsafe(n):
    return bytes([(n >> 21) & 127, (n >> 14) & 127, (n >> 7) & 127, n & 127])


def frame(fid, content):
    return fid.encode() + struct.pack(">I", len(content)) + b"\0\0" + content


def id3v2(*frames):
    body = b"".join(frames)
    return b"ID3\3\0\0" + synchsafe(len(body)) + body


def id3v1(title, track, genre):
    rec = bytearray(128)
    rec[0:3] = b"TAG"
    rec[3:3 + len(title)] = title
    rec[126] = track
    rec[127] = genre
    return bytes(rec)


@unittest.skipUnless(shutil.which("sox") and shutil.which("lame"), "sox and lame are needed")
class TagsCommand(CliTest):
    @classmethod
    def setUpClass(cls):
        cls.audio_dir = tempfile.mkdtemp()
        wav = os.path.join(cls.audio_dir, "tone.wav")
        cls.audio = os.path.join(cls.audio_dir, "plain.mp3")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", wav, "synth", "1", "sine", "440"],
                       check=True)
        subprocess.run(["lame", "--quiet", "-b", "128", wav, cls.audio], check=True)
        with open(cls.audio, "rb") as f:
            cls.audio_bytes = f.read()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.audio_dir)

    def tags(self, *args, codepage="utf-8"):
        return self.cli("--codepage", codepage, "tags", *args)

    def test_keys_types_and_values(self):
        tag = id3v2(frame("TIT2", b"\1\xff\xfe" + "\u03a9 caf\u00e9".encode("utf-16-le")),
                    frame("TRCK", b"\0007/12"), frame("TCON", b"\0(17)Rock"),
                    frame("COMM", b"\0eng\0note \"quoted\"\n"))
        path = self.make("tagged.mp3", tag + self.audio_bytes + id3v1(b"Old", 5, 17))
        result = self.tags(path, self.audio)
        self.assertExit(result, 0)
        lines = result.lines
        self.assertEqual(len(lines), 2)
        first = json.loads(lines[0])
        self.assertEqual(list(first), KEYS)
        self.assertEqual(list(first["id3v1"]), ID3V1_KEYS)
        self.assertEqual(list(first["id3v2"]), ID3V2_KEYS)
        self.assertEqual(list(first["frame"]), FRAME_KEYS)
        self.assertEqual(list(first["vbr"]), VBR_KEYS)
        self.assertEqual(first["path"], path)
        self.assertEqual(first["file_length"], os.path.getsize(path))
        self.assertEqual(first["id3v1"], {
            "exists": True, "version": 2, "title": "Old", "artist": "", "album": "", "year": "",
            "comment": "", "track": 5, "genre_id": 17, "genre": "Rock"})
        v2 = first["id3v2"]
        self.assertEqual((v2["exists"], v2["version"], v2["size"]), (True, 3, len(tag)))
        self.assertEqual(v2["title"], "\u03a9 caf\u00e9")
        self.assertEqual((v2["track"], v2["genre"]), (7, "Rock"))
        self.assertEqual(v2["comment"], "note \"quoted\"")
        fr = first["frame"]
        self.assertEqual((fr["found"], fr["position"], fr["size"], fr["bitrate"],
                          fr["sample_rate"], fr["version_id"], fr["layer_id"]),
                         (True, 0, 417, 128, 44100, 3, 1))
        self.assertIsInstance(fr["protection"], bool)
        self.assertTrue(first["encoder"].startswith("LAME"))
        second = json.loads(lines[1])
        self.assertFalse(second["id3v2"]["exists"])
        self.assertFalse(second["id3v1"]["exists"])

    def test_tags_as_other_programs_write_them(self):
        cases = [
            ("ID3v2.4 with plain frame sizes", wild.itunes_v24_plain_sizes(),
             {"title": "Song", "artist": "Artist", "album": "Album", "track": 2, "genre": "Rock",
              "comment": ""}),
            ("a flagged extended header that is not there", wild.v24_false_extended_header(),
             {"title": "Song", "artist": "Artist"}),
            ("ID3v2.3 unsynchronised as a whole", wild.v23_unsynchronised(),
             {"title": "Song", "artist": "Art", "album": "Album"}),
            ("ID3v2.4 frames unsynchronised", wild.v24_frames_unsynchronised(),
             {"title": "Song", "artist": "Artist", "album": "Al"}),
            ("ID3v2.2 cut short", wild.v22_cut_short(),
             {"title": "Song", "artist": "Artist", "album": "Album", "track": 3}),
            ("tags in a row: the first is read", wild.tags_in_a_row(),
             {"title": "First", "artist": "Artist"}),
            ("only the player's comments and a described link",
             wild.player_comments_and_links(),
             {"title": "Song", "track": 2, "comment": "", "link": ""}),
        ]
        for name, head, expected in cases:
            with self.subTest(name):
                path = self.make(name + ".mp3", head + self.audio_bytes)
                result = self.tags(path)
                self.assertExit(result, 0)
                seen = json.loads(result.out)
                self.assertTrue(seen["frame"]["found"])
                self.assertEqual(seen["frame"]["bitrate"], 128)
                self.assertEqual({key: seen["id3v2"][key] for key in expected}, expected)

    def test_several_values_and_genre_references(self):
        """A field of several values gives them joined and as a list; a genre reference its
        name; an ID3v1 text ends at its first zero byte."""
        v24 = lambda body: b"ID3\4\0\0" + synchsafe(len(body)) + body
        cases = [
            ("v2.4 values", v24(frame("TPE1", b"\3A\0\xc3\xa9\0")),
             {"artist": "A / \u00e9", "artists": ["A", "\u00e9"]}),
            ("v2.3 values", id3v2(frame("TCOM", b"\0Ann\0Bob")),
             {"composer": "Ann / Bob", "composers": ["Ann", "Bob"]}),
            ("two artist frames", id3v2(frame("TPE1", b"\0A"), frame("TPE1", b"\0B")),
             {"artist": "A / B", "artists": ["A", "B"]}),
            ("a genre reference alone", id3v2(frame("TCON", b"\0(17)")),
             {"genre": "Rock", "genres": ["Rock"]}),
            ("genre references", id3v2(frame("TCON", b"\0(52)(53)")),
             {"genre": "Electronic / Pop-Folk", "genres": ["Electronic", "Pop-Folk"]}),
            ("a reference and its text", id3v2(frame("TCON", b"\0(17)Rock & Roll")),
             {"genre": "Rock & Roll", "genres": ["Rock & Roll"]}),
            ("no values", id3v2(frame("TIT2", b"\0Song")),
             {"title": "Song", "titles": ["Song"], "artist": "", "artists": []}),
        ]
        for name, head, expected in cases:
            with self.subTest(name):
                path = self.make(name + ".mp3", head + self.audio_bytes)
                seen = json.loads(self.tags(path).out)
                self.assertEqual({key: seen["id3v2"][key] for key in expected}, expected)
        path = self.make("zero.mp3", self.audio_bytes + id3v1(b"12345\0junk", 0, 255))
        self.assertEqual(json.loads(self.tags(path).out)["id3v1"]["title"], "12345")

    def test_lame_info_header_of_constant_bit_rate_files(self):
        # LAME writes "Info" where a VBR file has "Xing"; the same layout, the encoder at
        # offset 120. The frame holding it may have another bit rate than the audio.
        for name, stream in (("cbr", self.audio_bytes),
                             ("info at 64k", wild.info_frame_of_another_bit_rate(
                                 self.audio_bytes))):
            with self.subTest(name):
                path = self.make(name + ".mp3", stream)
                seen = json.loads(self.tags(path).out)
                self.assertEqual((seen["vbr"]["found"], seen["vbr"]["id"]), (True, "Info"))
                self.assertTrue(seen["vbr"]["vendor"].startswith("LAME3."), seen["vbr"])
                self.assertEqual(seen["encoder"], "LAME " + seen["vbr"]["vendor"][4:8])
                self.assertEqual(seen["frame"]["bitrate"], 128)

    def test_vbri_header_of_an_mpeg2_mono_stream(self):
        # lame's MPEG-2 mono stream with a Xing header; Fraunhofer's encoder puts its VBRI
        # header 32 bytes after the frame header instead, whatever the version and mode.
        wav = self.path("mono.wav")
        xing = self.path("xing.mp3")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "1", wav, "synth", "1.15", "sine",
                        "440"], check=True)
        subprocess.run(["lame", "--quiet", "-m", "m", "--resample", "22.05", "-V", "5", wav,
                        xing], check=True)
        seen = json.loads(self.tags(xing).out)
        fr = seen["frame"]
        self.assertEqual((fr["version_id"], fr["mode_id"], fr["sample_rate"]), (2, 3, 22050))
        self.assertEqual((seen["vbr"]["found"], seen["vbr"]["id"]), (True, "Xing"))
        with open(xing, "rb") as f:
            stream = f.read()
        frames = 44  # 1.149 s of 576 samples at 22050 Hz
        path = self.make("vbri.mp3", wild.vbri_first_frame(stream, frames, fr["size"]))
        seen = json.loads(self.tags(path).out)
        self.assertEqual({key: seen["vbr"][key] for key in ("found", "id", "frames", "bytes")},
                         {"found": True, "id": "VBRI", "frames": frames, "bytes": len(stream)})
        self.assertEqual(seen["encoder"], "Other")
        seconds = frames * 576 / seen["frame"]["sample_rate"]
        self.assertAlmostEqual(seconds, 1.15, places=2)
        if PYTHON:
            self.assertAlmostEqual(float(peer("length", path)), seconds, places=3)

    def test_tags_and_zeros_before_the_first_frame(self):
        # The stream search starts after every tag in a row and after zero bytes: the
        # first frame's "Info" header is found.
        second = wild.tag(3, wild.frame("TIT2", b"\0Second") +
                          wild.frame("PRIV", b"owner\0" + b"\x11" * 6000))
        third = wild.tag(4, wild.frame24("TIT2", b"\3Third") + b"\0" * 3000)
        cases = [
            ("three tags in a row", id3v2(frame("TIT2", b"\0First")) + second + third),
            ("4 KB of zeros after the tag", id3v2(frame("TIT2", b"\0First")) + b"\0" * 4096),
        ]
        for name, head in cases:
            with self.subTest(name):
                path = self.make(name + ".mp3", head + self.audio_bytes)
                seen = json.loads(self.tags(path).out)
                self.assertEqual(seen["id3v2"]["title"], "First")
                self.assertEqual((seen["frame"]["found"], seen["frame"]["position"]), (True, 0))
                self.assertEqual((seen["vbr"]["found"], seen["vbr"]["id"]), (True, "Info"))
                self.assertTrue(seen["encoder"].startswith("LAME 3"), seen["encoder"])

    def test_tags_of_files_without_a_frame(self):
        # A tag alone, or one before an MP3 cut off inside its first frame: the tags are
        # shown, the frame is not found.
        tag = id3v2(frame("TIT2", b"\0Song"), frame("TPE1", b"\0Artist")) + b"\0" * 512
        cases = [("a tag alone", tag, b""),
                 ("a tag alone, ID3v1 after it", tag, id3v1(b"Old", 5, 17)),
                 ("a cut-off MP3", tag + self.audio_bytes[:300], b"")]
        if PYTHON:
            path = self.make("mutagen.mp3")
            peer("player", path)
            cases.append(("mutagen's tag alone", self.read("mutagen.mp3"), b""))
        for name, head, tail in cases:
            with self.subTest(name):
                path = self.make(name + ".mp3", head + tail)
                result = self.tags(path)
                self.assertExit(result, 0)
                seen = json.loads(result.out)
                self.assertEqual(seen["file_length"], len(head) + len(tail))
                self.assertEqual((seen["id3v2"]["exists"], seen["id3v2"]["title"],
                                  seen["id3v2"]["artist"]), (True, "Song", "Artist"))
                self.assertEqual(seen["id3v1"]["title"], "Old" if tail else "")
                self.assertEqual((seen["frame"]["found"], seen["vbr"]["found"], seen["encoder"]),
                                 (False, False, "Unknown"))
                if PYTHON:
                    self.assertEqual(mutagen_frames(path)["TIT2"], "Song")

    def test_odd_names_and_long_texts_stay_valid_json(self):
        # Every byte that JSON must escape, in the name and in a title long enough to
        # outgrow the output buffer several times over.
        title = "x\x01\"\\\x7f\t\n\u00e9" * 12000
        tag = id3v2(frame("TIT2", b"\0" + title.encode("latin-1")))
        name = self.make(b'a"b\\c\nd\te\x01\x7f\xe9.mp3', tag + self.audio_bytes)
        result = self.tags(name, self.audio, name)
        self.assertExit(result, 0)
        lines = result.out.split("\n")
        self.assertEqual(lines[-1], "")
        records = [json.loads(line) for line in lines[:-1]]
        self.assertEqual(len(records), 3)
        for record in (records[0], records[2]):
            self.assertEqual(record["path"], os.fsdecode(name[:-5]) + "\ufffd.mp3")
            self.assertEqual(record["id3v2"]["title"], title)
        self.assertEqual(records[1]["path"], self.audio)

    def test_code_page_decides_what_text_survives(self):
        tag = id3v2(frame("TIT2", b"\1\xff\xfe" + "\u03a9 caf\u00e9".encode("utf-16-le")))
        path = self.make("cp.mp3", tag + self.audio_bytes)
        result = self.tags(path, codepage="cp1252")
        self.assertExit(result, 0)
        self.assertEqual(json.loads(result.out)["id3v2"]["title"], "? caf\u00e9")

    def test_missing_file_is_reported(self):
        missing = self.path("missing.mp3")
        result = self.tags(self.audio, missing)
        self.assertEqual(result.code, 4)
        self.assertIn(b"missing.mp3", result.stderr)
        lines = result.lines
        self.assertEqual(len(lines), 2)
        self.assertEqual(json.loads(lines[1])["encoder"], "Unknown")

    def test_no_file_is_a_usage_error(self):
        self.assertEqual(run("tags").code, 2)


if __name__ == "__main__":
    unittest.main()
