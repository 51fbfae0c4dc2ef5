#!/usr/bin/env bash
# What undo costs a tag editor: mp3edit --artist over 500 MP3s (QV_MP3_FILES), 300 of them
# with no room left in their tags (rebuilt) and 200 with room (written in place), run after
# ten earlier such runs, with undo on against --no-undo, and beside mid3v2 -a followed by
# sync; median of 3, each on a fresh copy. Also the space the kept runs take.
set -euo pipefail
cli=${QV_CLI:?QV_CLI must name quorvane-cli}
files=${QV_MP3_FILES:-500}
for tool in sox lame mid3v2; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/install-deps.sh)" >&2; exit 2; }
done
source "$(dirname "$0")/mutagen_python.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/timing.sh"
export XDG_DATA_HOME=$work/data
sox -n -r 44100 -c 2 "$work/tone.wav" synth 60 sine 440
lame --quiet -b 128 "$work/tone.wav" "$work/base.mp3"
rm "$work/tone.wav"
mkdir "$work/corpus"
"$python" - "$work" "$files" <<'PY'
import os, shutil, sys
from mutagen.id3 import ID3, TALB, TIT2, TPE1
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    path = os.path.join(root, "corpus", f"song{i:03}.mp3")
    shutil.copyfile(os.path.join(root, "base.mp3"), path)
    tag = ID3()
    tag.add(TIT2(encoding=3, text=f"Title {i}"))
    tag.add(TPE1(encoding=3, text=f"Artist {i}"))
    tag.add(TALB(encoding=3, text="Album"))
    # Three files in five have no room to spare: an artist of another length rebuilds them.
    tag.save(path, v2_version=3, padding=(lambda info: 0) if i % 5 < 3 else (lambda info: 4096))
PY
rm "$work/base.mp3"

run=0
fresh() {  # a fresh copy of the corpus and an empty store, then ten earlier runs (not timed)
  rm -rf "${work:?}/run" "$work/data"
  cp -r "$work/corpus" "$work/run"
  for n in $(seq 10); do
    "$cli" mp3edit --quiet --artist "Earlier artist number $n" $flags "$work"/run/*.mp3
  done
  sync
}
edit() { "$cli" mp3edit --quiet --artist "The artist of run $((run += 1))" $flags "$work"/run/*.mp3; }
flags=
with=$(median_of 3 fresh edit)
kept=$(du -sh "$work/data" | cut -f1)
flags=--no-undo
without=$(median_of 3 fresh edit)
plain() { rm -rf "${work:?}/run"; cp -r "$work/corpus" "$work/run"; sync; }
mid() { mid3v2 -a "The artist" "$work"/run/*.mp3 >/dev/null && sync; }
peer=$(median_of 3 plain mid)
printf 'mp3edit --artist, %d files after ten runs: undo %.3f s, --no-undo %.3f s (%.2fx, target <= 1.1); mid3v2 -a + sync %.3f s (%.2fx, target <= 1.2); eleven runs kept %s\n' \
  "$files" "$with" "$without" "$(echo "$with / $without" | bc -l)" "$peer" \
  "$(echo "$with / $peer" | bc -l)" "$kept"
