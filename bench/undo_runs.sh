#!/usr/bin/env bash
# What undo costs at scale. Many kept runs: QV_UNDO_RUNS runs (default 1000) of a one-file clean kept in a
# store of this script's own (a portable copy of the program with KeepRuns raised so that
# all are kept), then `undo --list` and one more one-file clean timed beside them, median of 5.
set -euo pipefail
cli=${QV_CLI:?QV_CLI must name quorvane-cli}
count=${QV_UNDO_RUNS:-1000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/timing.sh"
mkdir "$work/bin" "$work/files"
cp "$cli" "$work/bin/"
cp -r "$(dirname "$cli")/lang" "$work/bin/"
printf '[Undo]\nKeepRuns=%d\n' $((count + 10)) >"$work/bin/quorvane.ini"
export XDG_DATA_HOME=$work/data
q=$work/bin/$(basename "$cli")
for n in $(seq "$count"); do
  printf 'a  b %d\n' "$n" >"$work/files/p.txt"
  "$q" clean --quiet --pass advanced --double-spaces "$work/files/p.txt" >/dev/null
done
kept=$("$q" undo --list | wc -l)
none() { :; }
again() { printf 'a  b\n' >"$work/files/p.txt"; }
list=$(median_of_5 none "$q" undo --list)
clean=$(median_of_5 again "$q" clean --quiet --pass advanced --double-spaces "$work/files/p.txt")
printf 'kept runs %d: undo --list %.3f s (target < 0.1 s); a one-file clean beside them %.3f s\n' \
  "$kept" "$list" "$clean"

# The undo of a run of QV_UNDO_FILES files (default 100,000) beside the run itself: wall
# time and peak memory of each (target: the undo under twice the run's).
files=${QV_UNDO_FILES:-100000}
mkdir "$work/many"
python3 - "$work/many" "$files" <<'PY'
import os, sys
for i in range(int(sys.argv[2])):
    with open(os.path.join(sys.argv[1], f"f{i:06d}.txt"), "w") as f:
        f.write("a  b\n")
PY
find "$work/many" -name '*.txt' >"$work/many.list"
measure() { /usr/bin/time -f '%e %M' "$@" 2>&1 >/dev/null | tail -1; }
read -r run_s run_kb < <(measure "$q" clean --quiet --pass advanced --double-spaces \
  --files-from "$work/many.list")
read -r undo_s undo_kb < <(measure "$q" undo)
printf 'a run over %d files %.2f s, %d MB; its undo %.2f s, %d MB: %.2fx the time, %.2fx the memory (target < 2)\n' \
  "$files" "$run_s" $((run_kb / 1024)) "$undo_s" $((undo_kb / 1024)) \
  "$(echo "$undo_s / $run_s" | bc -l)" "$(echo "$undo_kb / $run_kb" | bc -l)"
