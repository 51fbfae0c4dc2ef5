#!/usr/bin/env bash
# The MP3 tag editor and the tag reader on tags as players leave them (mutagen's ID3v2.4
# tags with their padding):
#  1. quorvane-cli tags over 500 MP3s with 300 KB cover pictures, against a C program that
#     only opens each file and reads its head (16 KB) and its tail (4 KB): the floor of
#     any reader that looks at both tags and the stream.
#  2. quorvane-cli mp3edit --artist X over 500 tagged MP3s against eyeD3, mid3v2 and
#     id3v2 doing the same, each run on fresh copies of the files.
#  3. mp3edit --rebuild (every file rewritten whole) against cp of the same files.
set -euo pipefail
cli=${QV_CLI:?QV_CLI must name quorvane-cli}
for tool in sox lame cc hyperfine eyeD3 mid3v2 id3v2; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/install-deps.sh)" >&2; exit 2; }
done
source "$(dirname "$0")/mutagen_python.sh"
runs=${QV_BENCH_RUNS:-5}

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
sox -n -r 44100 -c 2 "$corpus/tone.wav" synth 3 sine 440
lame --quiet -b 128 "$corpus/tone.wav" "$corpus/base.mp3"
rm "$corpus/tone.wav"
mkdir "$corpus/pictures" "$corpus/tagged"
"$python" - "$corpus" <<'PY'
import os, random, shutil, sys
from mutagen.id3 import APIC, COMM, ID3, TALB, TCON, TDRC, TIT2, TPE1, TRCK
root = sys.argv[1]
base = os.path.join(root, "base.mp3")
picture = random.Random(1).randbytes(300 * 1024)
for folder, with_picture in (("pictures", True), ("tagged", False)):
    for i in range(500):
        path = os.path.join(root, folder, f"song{i:03}.mp3")
        shutil.copyfile(base, path)
        tag = ID3()
        tag.add(TIT2(encoding=3, text=f"Title {i}"))
        tag.add(TPE1(encoding=3, text=f"Artist {i % 37}"))
        tag.add(TALB(encoding=3, text=f"Album {i % 11}"))
        tag.add(TRCK(encoding=3, text=str(i % 20 + 1)))
        tag.add(TDRC(encoding=3, text="1999"))
        tag.add(TCON(encoding=3, text="Rock"))
        tag.add(COMM(encoding=0, lang="eng", desc="iTunNORM", text=" 000001A2 000001B3"))
        if with_picture:
            tag.add(APIC(encoding=0, mime="image/jpeg", type=3, desc="", data=picture))
        tag.save(path)
PY
rm "$corpus/base.mp3"

cat >"$corpus/floor.c" <<'C'
/* Opens each file and reads its first 16 KB and its last 4 KB. */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
int main(int argc, char** argv) {
    static char head[16384], tail[4096];
    long total = 0;
    for (int i = 1; i < argc; ++i) {
        int fd = open(argv[i], O_RDONLY);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) return 1;
        total += pread(fd, head, sizeof head, 0);
        off_t at = st.st_size > (off_t)sizeof tail ? st.st_size - (off_t)sizeof tail : 0;
        total += pread(fd, tail, sizeof tail, at) + head[0] + tail[0];
        close(fd);
    }
    printf("%ld\n", total);
    return 0;
}
C
cc -O2 -o "$corpus/floor" "$corpus/floor.c"

cat >"$corpus/replace.c" <<'C'
/* Copies each file to a new file beside it and renames that over the file: an atomic
   replacement with no flush, the floor of any rewrite that never leaves a torn file. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
int main(int argc, char** argv) {
    char tmp[4096];
    for (int i = 1; i < argc; ++i) {
        int in = open(argv[i], O_RDONLY);
        struct stat st;
        if (in < 0 || fstat(in, &st) != 0) return 1;
        snprintf(tmp, sizeof tmp, "%s.new", argv[i]);
        int out = open(tmp, O_WRONLY | O_CREAT | O_EXCL, st.st_mode & 07777);
        if (out < 0) return 1;
        for (off_t left = st.st_size; left > 0;) {
            ssize_t n = copy_file_range(in, NULL, out, NULL, left, 0);
            if (n <= 0) return 1;
            left -= n;
        }
        close(in);
        close(out);
        if (rename(tmp, argv[i]) != 0) return 1;
    }
    return 0;
}
C
cc -O2 -o "$corpus/replace" "$corpus/replace.c"

median() {  # median wall time in seconds of the command, each run on fresh copies
  local json prepare=$1
  shift
  json=$(mktemp)
  hyperfine -N -w 1 -r "$runs" ${prepare:+--prepare "$prepare"} --style none \
    --export-json "$json" -- "$(printf '%q ' "$@")" >/dev/null
  "$python" -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$json"
  rm -f "$json"
}

# 1. Reading for display.
pictures=("$corpus"/pictures/song*.mp3)
tq=$(median "" "$cli" tags "${pictures[@]}")
tf=$(median "" "$corpus/floor" "${pictures[@]}")
printf 'tags, 500 files with 300 KB pictures: quorvane-cli %.4f s, C head+tail floor %.4f s: %.2fx the floor (target <= 2)\n' \
  "$tq" "$tf" "$(echo "$tq / $tf" | bc -l)"

# 2. and 3. Writing: every run starts from fresh copies in work/.
cat >"$corpus/fresh.sh" <<SH
rm -rf "$corpus/work" "$corpus/copies" && cp -r "$corpus/tagged" "$corpus/work" && mkdir "$corpus/copies"
SH
work=()
for f in "$corpus"/tagged/song*.mp3; do work+=("$corpus/work/$(basename "$f")"); done
prepare="bash $corpus/fresh.sh"
tq=$(median "$prepare" "$cli" mp3edit --quiet --artist X "${work[@]}")
tr=$(median "$prepare" "$cli" mp3edit --quiet --rebuild --artist X "${work[@]}")
tm=$(median "$prepare" mid3v2 -a X "${work[@]}")
ti=$(median "$prepare" id3v2 -a X "${work[@]}")
te=$(median "$prepare" eyeD3 -Q -a X "${work[@]}")
tc=$(median "$prepare" cp "${work[@]}" "$corpus/copies/")
# A rebuild makes each new file durable before it replaces the old one: cp followed by an
# fsync of each copy (coreutils sync with file names) is the floor of that.
cat >"$corpus/cpsync.sh" <<SH
cp "\$@" "$corpus/copies/" && cd "$corpus/copies" && sync -- *
SH
ts=$(median "$prepare" bash "$corpus/cpsync.sh" "${work[@]}")
tn=$(median "$prepare" "$corpus/replace" "${work[@]}")
fastest=$(printf '%s\n' "$tm" "$te" | sort -g | head -1)
printf 'mp3edit --artist X, 500 tagged files: quorvane-cli %.4f s; mid3v2 %.4f s, eyeD3 %.4f s: the faster of them takes %.1fx as long (target > 1)\n' \
  "$tq" "$tm" "$te" "$(echo "$fastest / $tq" | bc -l)"
# id3v2 (id3lib) does not read ID3v2.4: it replaces these tags by one holding only the
# artist, so its figure is for a different job.
printf 'id3v2 -a X on the same files: %.4f s (%.1fx quorvane-cli; it drops every other frame of these tags)\n' \
  "$ti" "$(echo "$ti / $tq" | bc -l)"
printf 'mp3edit --rebuild --artist X: %.4f s; cp %.4f s (%.2fx, target <= 1.3); cp and an fsync of each copy %.4f s (%.2fx)\n' \
  "$tr" "$tc" "$(echo "$tr / $tc" | bc -l)" "$ts" "$(echo "$tr / $ts" | bc -l)"
printf 'a copy renamed over each file, no flush (the floor of an atomic replacement): %.4f s (--rebuild %.2fx of it)\n' \
  "$tn" "$(echo "$tr / $tn" | bc -l)"
