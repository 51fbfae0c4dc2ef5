#!/usr/bin/env bash
# quorvane-cli search against find over 100,000 files in 2,000 folders, same filter
# (extension htm in any letter case, hidden folders not entered). Best of 5 runs each.
set -euo pipefail
cli=${QV_CLI:?QV_CLI must name quorvane-cli}
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT

python3 - "$corpus" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(2000):
    folder = os.path.join(root, f"g{d // 100}", f"d{d}")
    os.makedirs(folder)
    for f in range(50):
        ext = ("htm", "HTM", "txt", "mp3", "html")[f % 5]
        open(os.path.join(folder, f"file{f}.{ext}"), "w").close()
PY

best() {  # best wall time in seconds of 5 runs of the command
  local best=999999 t0 t1 dt
  for _ in 1 2 3 4 5; do
    t0=$EPOCHREALTIME
    "$@" >/dev/null
    t1=$EPOCHREALTIME
    dt=$(echo "$t1 - $t0" | bc -l)
    if (( $(echo "$dt < $best" | bc -l) )); then best=$dt; fi
  done
  echo "$best"
}

n_q=$("$cli" search --ext htm "$corpus" | wc -l)
n_f=$(find "$corpus" -name '.*' -type d -prune -o -type f -iname '*.htm' -print | wc -l)
[ "$n_q" = "$n_f" ] || { echo "result counts differ: quorvane $n_q, find $n_f" >&2; exit 1; }

tq=$(best "$cli" search --ext htm "$corpus")
tf=$(best find "$corpus" -name '.*' -type d -prune -o -type f -iname '*.htm' -print)
printf 'files found: %s\nquorvane-cli search: %.3f s\nfind:                %.3f s\nratio: %.2f (target <= 1.5)\n' \
  "$n_q" "$tq" "$tf" "$(echo "$tq / $tf" | bc -l)"
