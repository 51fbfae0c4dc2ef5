#!/usr/bin/env bash
# What many kept runs cost: QV_UNDO_RUNS runs (default 1000) of a one-file clean kept in a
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
