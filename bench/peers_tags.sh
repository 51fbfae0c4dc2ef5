#!/usr/bin/env bash
# quorvane-cli tags against mediainfo and mid3v2 -l (mutagen) over the same 500 tagged
# MP3 files (ID3v2.3 and ID3v1 tags, 3 s of lame-encoded audio each).
set -euo pipefail
cli=${QV_CLI:?QV_CLI must name quorvane-cli}
for tool in sox lame mid3v2; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done
for tool in mediainfo hyperfine; do
  if ! command -v "$tool" >/dev/null; then
    apt-get install -y -qq "$tool" >/dev/null 2>&1 || { echo "$tool is needed" >&2; exit 2; }
  fi
done
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT

sox -n -r 44100 -c 2 "$corpus/tone.wav" synth 3 sine 440
lame --quiet -b 128 "$corpus/tone.wav" "$corpus/base.mp3"
rm "$corpus/tone.wav"
python3 - "$corpus" <<'PY'
import os, struct, sys
root = sys.argv[1]
audio = open(os.path.join(root, "base.mp3"), "rb").read()
os.remove(os.path.join(root, "base.mp3"))
def frame(fid, text):
    content = b"\0" + text.encode("latin-1")
    return fid.encode() + struct.pack(">I", len(content)) + b"\0\0" + content
for i in range(500):
    body = (frame("TIT2", f"Title {i}") + frame("TPE1", f"Artist {i % 37}") +
            frame("TALB", f"Album {i % 11}") + frame("TRCK", str(i % 20 + 1)) +
            frame("TYER", "1999") + frame("TCON", "Rock") + b"\0" * 256)
    n = len(body)
    head = b"ID3\3\0\0" + bytes([(n >> 21) & 127, (n >> 14) & 127, (n >> 7) & 127, n & 127])
    v1 = b"TAG" + f"Title {i}".encode().ljust(30, b"\0") + b"\0" * 94 + bytes([17])
    with open(os.path.join(root, f"song{i:03}.mp3"), "wb") as f:
        f.write(head + body + audio + v1)
PY

# hyperfine starts each command straight, without a shell in between, so the figures are
# the commands' own and not a shell's fork: for a run of a few milliseconds that
# difference is a fifth of the total. The median of 40 runs after 5 warm-ups.
median() {  # median wall time in seconds of the command
  local json
  json=$(mktemp)
  hyperfine -N -w 5 -r 40 --style none --export-json "$json" -- "$(printf '%q ' "$@")" >/dev/null
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$json"
  rm -f "$json"
}

files=("$corpus"/song*.mp3)
n_q=$("$cli" tags "${files[@]}" | grep -c '"exists":true,"version":3,')
[ "$n_q" = "${#files[@]}" ] || { echo "quorvane-cli saw $n_q ID3v2 tags in ${#files[@]} files" >&2; exit 1; }

# Three rounds, each timing all three commands, so that a stretch of load on the machine
# shows as one odd round instead of skewing one command's figure; the middle ratios count.
ratios_m=() ratios_g=()
for round in 1 2 3; do
  tq=$(median "$cli" tags "${files[@]}")
  tm=$(median mediainfo "${files[@]}")
  tg=$(median mid3v2 -l "${files[@]}")
  ratios_m+=("$(echo "$tm / $tq" | bc -l)")
  ratios_g+=("$(echo "$tg / $tq" | bc -l)")
  printf 'round %s: quorvane-cli tags %.4f s, mediainfo %.4f s (%.1fx), mid3v2 -l %.4f s (%.1fx)\n' \
    "$round" "$tq" "$tm" "${ratios_m[-1]}" "$tg" "${ratios_g[-1]}"
done
middle() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
printf 'files: %s\nmedian ratio, mediainfo: %.1fx (target >= 10)\nmedian ratio, mid3v2 -l: %.1fx (target >= 10)\n' \
  "${#files[@]}" "$(middle "${ratios_m[@]}")" "$(middle "${ratios_g[@]}")"
