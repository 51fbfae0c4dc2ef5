#!/usr/bin/env bash
# quorvane-cli clean --pass advanced --double-spaces against sed -i 's/  */ /g' over 200 MB
# of text files (100 files of 2 MB, LF line breaks), each on a fresh copy of the corpus,
# and a plain read-and-write copy of the same files as the floor. Best of 3 runs each.
set -euo pipefail
cli=${QV_CLI:?QV_CLI must name quorvane-cli}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/timing.sh"
source "$(dirname "$0")/text_corpus.sh"

make_text_corpus "$work/corpus"

fresh() {  # a fresh copy of the corpus in $work/$1 (not timed)
  rm -rf "${work:?}/$1"
  cp -r "$work/corpus" "$work/$1"
  sync
}

copy_files() {  # reads every file whole and writes it to a new file beside it
  python3 - "$1" <<'PY'
import os, sys
root = sys.argv[1]
for name in sorted(os.listdir(root)):
    with open(os.path.join(root, name), "rb") as f:
        data = f.read()
    with open(os.path.join(root, name + ".copy"), "wb") as f:
        f.write(data)
PY
}

# The file names are expanded when each run starts, after its fresh copy is made.
run_quorvane() { "$cli" clean --quiet --pass advanced --double-spaces "$work"/q/*.txt; }
run_sed() { sed -i 's/  */ /g' "$work"/s/*.txt; }

tq=$(best_of_3 "fresh q" run_quorvane)
ts=$(best_of_3 "fresh s" run_sed)
tc=$(best_of_3 "fresh c" copy_files "$work/c")

# Both tools must have written the same files.
cmp -s "$work/q/f000.txt" "$work/corpus/f000.txt" && { echo "nothing was changed" >&2; exit 1; }
for f in "$work"/q/*.txt; do
  cmp -s "$f" "$work/s/$(basename "$f")" || { echo "results differ: $(basename "$f")" >&2; exit 1; }
done

printf 'corpus: 100 files, %s MB\n' "$(du -sm "$work/corpus" | cut -f1)"
printf 'quorvane-cli clean: %.3f s\nsed -i:             %.3f s\nread+write copy:    %.3f s\n' \
  "$tq" "$ts" "$tc"
printf 'sed / quorvane:  %.2f (target >= 2)\nquorvane / copy: %.2f (target <= 2)\n' \
  "$(echo "$ts / $tq" | bc -l)" "$(echo "$tq / $tc" | bc -l)"
