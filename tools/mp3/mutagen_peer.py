#!/usr/bin/env python3
"""The independent ID3v2 reader and writer of the interop tests, built on mutagen.

  mutagen_peer.py dump PATH                 prints the tag: one line per frame, KEY=VALUE,
                                            both as hex of their UTF-8 text (binary data as hex)
  mutagen_peer.py encodings PATH            prints the text encoding of each frame that has
                                            one: KEY=NUMBER, the key as hex of its UTF-8 text
  mutagen_peer.py write PATH VERSION TEXT   writes a full tag (VERSION 3 or 4; TEXT latin1,
                                            utf16 or utf8) with a picture and a TXXX frame
  mutagen_peer.py length PATH               prints the length of the MPEG stream in seconds
  mutagen_peer.py values PATH               prints the ID3v2 tag as JSON: {"version": N, "frames":
                                            {KEY: [VALUE, ...]}}, a genre as its names, a
                                            frame without texts as the hex of its data
  mutagen_peer.py several PATH VERSION      writes a tag of texts with several values, a
                                            genre number, two plain comments and (VERSION 4)
                                            ID3v2.4-only texts; ID3v2.3 keeps the values
                                            separated by zero bytes, as real files carry them
  mutagen_peer.py player PATH [PICTURE_BYTES]
                                            writes the ID3v2.4 tag a music player leaves: the
                                            usual texts, the user's comment beside an iTunNORM
                                            comment, a TXXX frame and a cover picture, with
                                            mutagen's own padding
"""
import json
import sys

from mutagen.id3 import (APIC, COMM, ID3, TALB, TCOM, TCON, TCOP, TDRC, TDRL, TENC, TIT2,
                         TLAN, TMOO, TPE1, TPE2, TRCK, TSOP, TXXX, WXXX, Encoding)
from mutagen.mp3 import MP3

PICTURE = bytes(range(256)) * 8


def hexed(text):
    return text.encode("utf-8").hex()


def dump(path):
    tag = ID3(path, translate=False)
    print(hexed("version") + "=" + hexed(str(tag.version[1])))
    for key in sorted(tag.keys()):
        frame = tag[key]
        if key.startswith("APIC"):
            value = frame.mime + "|" + str(int(frame.type)) + "|" + frame.desc + "|" + frame.data.hex()
        elif key.startswith("WXXX"):
            value = frame.url
        elif hasattr(frame, "people"):
            value = "/".join(role + ":" + name for role, name in frame.people)
        elif hasattr(frame, "text"):
            value = "/".join(str(t) for t in frame.text)
        else:
            value = frame._writeData().hex()
        print(hexed(key) + "=" + hexed(value))


def values(path):
    tag = ID3(path, translate=False, load_v1=False)
    frames = {}
    for key, frame in tag.items():
        if key == "TCON":
            frames[key] = frame.genres
        elif hasattr(frame, "text"):
            frames[key] = [str(t) for t in frame.text]
        else:
            frames[key] = [frame._writeData().hex()]
    print(json.dumps({"version": tag.version[1], "frames": frames}))


def several(path, version):
    tag = ID3()
    tag.add(TIT2(encoding=Encoding.UTF8, text="Old"))
    tag.add(TPE1(encoding=Encoding.UTF8, text=["2 Unlimited", "Ray", "Anita"]))
    tag.add(TPE2(encoding=Encoding.UTF16, text=["Band \u00e9", "Other"]))
    tag.add(TCOM(encoding=Encoding.LATIN1, text=["Ann", "Bob"]))
    tag.add(TCON(encoding=Encoding.LATIN1, text=["(73)"]))
    tag.add(COMM(encoding=Encoding.UTF8, lang="eng", desc="", text="first"))
    tag.add(COMM(encoding=Encoding.UTF8, lang="XXX", desc="", text="second"))
    tag.add(COMM(encoding=Encoding.UTF8, lang="eng", desc="note", text="third"))
    if version == 4:
        tag.add(TDRL(encoding=Encoding.UTF8, text="2001-02-03"))
        tag.add(TMOO(encoding=Encoding.UTF8, text=["calm", "\u00e9"]))
        tag.add(TSOP(encoding=Encoding.UTF8, text="Unlimited, 2"))
        tag.save(path)
    else:
        tag.save(path, v2_version=3, v23_sep=None)


def encodings(path):
    tag = ID3(path, translate=False)
    for key in sorted(tag.keys()):
        if hasattr(tag[key], "encoding"):
            print(hexed(key) + "=" + str(int(tag[key].encoding)))


def write(path, version, text):
    encoding = {"latin1": Encoding.LATIN1, "utf16": Encoding.UTF16, "utf8": Encoding.UTF8}[text]
    unicode = text != "latin1"
    tag = ID3()
    tag.add(TIT2(encoding=encoding, text="\u03a9mega \u00e9t\u00e9" if unicode else "Caf\u00e9"))
    tag.add(TPE1(encoding=encoding, text="Artist \u00e9"))
    tag.add(TALB(encoding=encoding, text="Album \u4e2d" if unicode else "Album"))
    tag.add(TRCK(encoding=encoding, text="7/12"))
    tag.add(TDRC(encoding=encoding, text="2004"))
    tag.add(TCON(encoding=encoding, text="Rock"))
    tag.add(COMM(encoding=encoding, lang="eng", desc="", text="Comment \u00e9"))
    tag.add(TCOM(encoding=encoding, text="Composer"))
    tag.add(TENC(encoding=encoding, text="Encoder"))
    tag.add(TCOP(encoding=encoding, text="Copyright"))
    tag.add(TLAN(encoding=encoding, text="eng"))
    tag.add(WXXX(encoding=encoding, desc="", url="http://example.org/x"))
    tag.add(APIC(encoding=encoding, mime="image/png", type=3, desc="cover", data=PICTURE))
    tag.add(TXXX(encoding=encoding, desc="key", text="value \u03a9" if unicode else "value"))
    tag.save(path, v2_version=version)


def player(path, picture_bytes):
    tag = ID3()
    tag.add(TIT2(encoding=Encoding.UTF8, text="Song"))
    tag.add(TPE1(encoding=Encoding.UTF8, text="Artist"))
    tag.add(TALB(encoding=Encoding.UTF8, text="Album"))
    tag.add(TRCK(encoding=Encoding.UTF8, text="5/12"))
    tag.add(TDRC(encoding=Encoding.UTF8, text="2004"))
    tag.add(TCON(encoding=Encoding.UTF8, text="Rock"))
    tag.add(COMM(encoding=Encoding.UTF8, lang="eng", desc="", text="my comment"))
    tag.add(COMM(encoding=Encoding.LATIN1, lang="eng", desc="iTunNORM",
                 text=" 000001A2 000001B3 00002A10"))
    tag.add(TXXX(encoding=Encoding.UTF8, desc="key", text="value"))
    if picture_bytes > 0:
        tag.add(APIC(encoding=Encoding.LATIN1, mime="image/jpeg", type=3, desc="cover",
                     data=(PICTURE * (picture_bytes // len(PICTURE) + 1))[:picture_bytes]))
    tag.save(path)


if __name__ == "__main__":
    if sys.argv[1] == "dump":
        dump(sys.argv[2])
    elif sys.argv[1] == "encodings":
        encodings(sys.argv[2])
    elif sys.argv[1] == "length":
        print(MP3(sys.argv[2]).info.length)
    elif sys.argv[1] == "values":
        values(sys.argv[2])
    elif sys.argv[1] == "several":
        several(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "player":
        player(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 2048)
    else:
        write(sys.argv[2], int(sys.argv[3]), sys.argv[4])
