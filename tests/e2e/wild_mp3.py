"""MP3 files as other programs write them, built byte by byte for the end-to-end tests of
`tags` and `mp3edit`: ID3v2.4 tags with plain frame sizes, a header flagging an extended
header that is not there, unsynchronised tags, a tag cut short, tags in a row, player
comments and links with descriptions, LAME's "Info" header of constant-bit-rate files, and
Fraunhofer's VBRI header."""
import struct


def synchsafe(n):
    return bytes([(n >> 21) & 127, (n >> 14) & 127, (n >> 7) & 127, n & 127])


def frame(fid, content, flags=b"\0\0"):
    """A frame with a plain 32-bit size: ID3v2.3, and ID3v2.4 as some players wrote it."""
    return fid.encode() + struct.pack(">I", len(content)) + flags + content


def frame24(fid, content, flags=b"\0\0"):
    return fid.encode() + synchsafe(len(content)) + flags + content


def frame22(fid, content):
    return fid.encode() + struct.pack(">I", len(content))[1:] + content


def tag(version, body, flags=0, size=None):
    """The tag header and body; size: the size the header declares, if not the body's."""
    return (b"ID3" + bytes([version, 0, flags]) + synchsafe(len(body) if size is None else size)
            + body)


def unsynchronise(data):
    """A zero byte after every 0xFF that is followed by a byte of 0xE0 or more, by a zero
    or by nothing, as the ID3v2 standards ask."""
    out = bytearray()
    for i, b in enumerate(data):
        out.append(b)
        if b == 0xFF and (i + 1 == len(data) or data[i + 1] >= 0xE0 or data[i + 1] == 0):
            out.append(0)
    return bytes(out)


def utf16(text):
    """Text of encoding 1 as iTunes writes it: a byte order mark and a terminator."""
    return b"\1\xff\xfe" + text.encode("utf-16-le") + b"\0\0"


def jpeg(size):
    """Bytes that begin like a JPEG image and hold many 0xFF bytes."""
    body = bytes((i * 37) & 0xFF for i in range(size - 4))
    return b"\xff\xd8\xff\xe0" + body


def apic(data, mime=b"image/jpeg"):
    return b"\0" + mime + b"\0\3\0" + data


def player_comment(desc, text):
    return b"\0eng" + desc + b"\0" + text


def itunes_v24_plain_sizes(picture_size=36000):
    """An ID3v2.4 tag with plain 32-bit frame sizes, as some players wrote them: UTF-16
    texts, the player's own comments, a cover and padding."""
    body = (frame("TIT2", utf16("Song")) + frame("APIC", apic(jpeg(picture_size))) +
            frame("TPE1", utf16("Artist")) + frame("TALB", utf16("Album")) +
            frame("TRCK", b"\0002/3\0") + frame("TPOS", b"\0001/2\0") +
            frame("TCON", b"\0Rock\0") +
            frame("COMM", player_comment(b"iTunNORM", b" 00000A2B 00000B3C 00002A10")) +
            frame("COMM", player_comment(b"iTunSMPB", b" 00000000 00000210 000007F0")) +
            frame("TSSE", b"\0iTunes 7.0\0") + b"\0" * 2048)
    return tag(4, body)


def v24_false_extended_header():
    """An ID3v2.4 header that flags an extended header where the first frame follows."""
    body = (frame24("TIT2", b"\3Song") + frame24("TPE1", b"\3Artist") +
            frame24("TXXX", b"\3key\0value") + b"\0" * 256)
    return tag(4, body, flags=0x40)


def v23_unsynchronised():
    """An ID3v2.3 tag unsynchronised as a whole, frame headers included."""
    body = (frame("TIT2", b"\0Song") + frame("TPE1", b"\1\xff\xfeA\0r\0t\0") +
            frame("APIC", apic(jpeg(3000))) + frame("TALB", b"\0Album") + b"\0" * 64)
    return tag(3, unsynchronise(body), flags=0x80)


def v24_frames_unsynchronised():
    """An ID3v2.4 tag whose frames are each unsynchronised, with their data lengths."""
    def unsynced(fid, content):
        return frame24(fid, synchsafe(len(content)) + unsynchronise(content), flags=b"\0\3")
    body = (unsynced("TIT2", b"\1\xff\xfeS\0o\0n\0g\0") + frame24("TPE1", b"\3Artist") +
            unsynced("APIC", apic(jpeg(3000))) + unsynced("TALB", b"\1\xff\xfeA\0l\0") +
            b"\0" * 64)
    return tag(4, body)


def v22_cut_short():
    """An ID3v2.2 tag whose declared size runs past the end of the file."""
    body = (frame22("TT2", b"\0Song") + frame22("TP1", b"\0Artist") + frame22("TAL", b"\0Album") +
            frame22("TRK", b"\0003"))
    return tag(2, body, size=len(body) + 1_000_000)


def tags_in_a_row():
    """A new tag put in front of an old one that holds a large frame (larger than the
    audio of the tests, so that no search for the audio starting inside it finds any)."""
    first = tag(3, frame("TIT2", b"\0First") + frame("TPE1", b"\0Artist") + b"\0" * 32)
    second = tag(3, frame("TIT2", b"\0Second") + frame("PRIV", b"owner\0" + b"\x11" * 60000))
    return first + second


def player_comments_and_links():
    """An ID3v2.3 tag whose only comments and link have descriptions, and a track with its
    total."""
    body = (frame("TIT2", b"\0Song") + frame("TRCK", b"\0002/3") + frame("TPOS", b"\0001/2") +
            frame("COMM", player_comment(b"iTunNORM", b" 00000A2B 00000B3C")) +
            frame("COMM", player_comment(b"iTunSMPB", b" 00000000 00000210")) +
            frame("COMM", player_comment(b"note", b"from the shop")) +
            frame("WXXX", b"\0shop\0http://shop.example/") + b"\0" * 64)
    return tag(3, body)


def info_frame_of_another_bit_rate(audio):
    """A LAME constant-bit-rate stream (44.1 kHz stereo) whose first frame, the one holding
    the "Info" header, is written at 64 kbit/s (208 bytes) while the audio is not."""
    assert audio[:2] == b"\xff\xfb" and audio[36:40] == b"Info"
    length = 144 * 128000 // 44100 + ((audio[2] >> 1) & 1)
    first = bytes([0xFF, 0xFB, 0x50 | (audio[2] & 0x0D), audio[3]]) + audio[4:208]
    return first + audio[length:]


def vbri_first_frame(audio, frames, frame_length):
    """A stream whose first frame (of frame_length bytes) holds Fraunhofer's VBRI header in
    place of what lame wrote there: 32 zero bytes after the frame header, then "VBRI",
    version 1, the encoder delay, the quality, the stream's bytes and frames, and a table of
    contents of 4 entries of 2 bytes."""
    toc = [frame_length] * 4
    vbri = (b"VBRI" + struct.pack(">HHHIIHHHH", 1, 1105, 75, len(audio), frames, len(toc), 1, 2,
                                  frames // len(toc)) + b"".join(struct.pack(">H", t) for t in toc))
    first = audio[:4] + b"\0" * 32 + vbri
    return first + b"\0" * (frame_length - len(first)) + audio[frame_length:]
