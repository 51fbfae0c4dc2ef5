#!/usr/bin/env bash
# quorvane-cli clean --dry-run --diff --pass advanced --double-spaces on one 200 MB text in
# which a few thousand scattered lines hold double blanks, against diff -u of the same text and
# the text those lines cleaned (sed 's/  */ /g'). Both must print the same bytes. Wall time and
# peak memory (RSS) of each, best of 3 runs (/usr/bin/time), and their ratios.
set -euo pipefail
cli=${QV_CLI:?QV_CLI must name quorvane-cli}
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (Debian package time)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/text_corpus.sh"

make_large_text "$work/page.txt" "${QV_DIFF_MB:-200}"
sed 's/  */ /g' "$work/page.txt" >"$work/cleaned.txt"
label=$work/page.txt

quorvane=("$cli" clean --quiet --no-undo --dry-run --diff --pass advanced --double-spaces
  "$work/page.txt")
peer=(diff -u --label "$label" --label "$label" "$work/page.txt" "$work/cleaned.txt")

# best NAME COMMAND...: the least wall time and the least peak RSS (kB) of 3 runs; the output
# goes to NAME.out. diff's exit status 1 (the files differ) is what /usr/bin/time notes first.
best() {
  local name=$1 t m bt=999999 bm=999999999
  shift
  for _ in 1 2 3; do
    read -r t m < <(/usr/bin/time -f '%e %M' "$@" 2>&1 >"$work/$name.out" | tail -1)
    if (( $(echo "$t < $bt" | bc -l) )); then bt=$t; fi
    if (( m < bm )); then bm=$m; fi
  done
  echo "$bt $bm"
}

read -r tq mq < <(best quorvane "${quorvane[@]}")
read -r td md < <(best diff "${peer[@]}")

cmp -s "$work/quorvane.out" "$work/diff.out" || { echo "the diffs differ" >&2; exit 1; }

printf 'text: %s MB, %s lines changed\n' "$(du -m "$work/page.txt" | cut -f1)" \
  "$(grep -c '^-[^-]' "$work/diff.out")"
printf 'quorvane-cli clean --dry-run --diff: %6.2f s %6d MB\n' "$tq" "$((mq / 1024))"
printf 'diff -u:                             %6.2f s %6d MB\n' "$td" "$((md / 1024))"
printf 'time quorvane / diff:  %.2f (target <= 1.5)\nmemory quorvane / diff: %.2f (target <= 1.5)\n' \
  "$(echo "$tq / $td" | bc -l)" "$(echo "$mq / $md" | bc -l)"
