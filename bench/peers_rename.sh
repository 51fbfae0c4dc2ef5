#!/usr/bin/env bash
# quorvane-cli rename --template "%%1 %%3" over 100,000 empty files against a C loop of
# rename(2) over the same old and new names (the floor) and perl's rename with a counter.
# Each run works on a fresh copy of the folder; best of 3 runs each.
set -euo pipefail
cli=${QV_CLI:?QV_CLI must name quorvane-cli}
count=${QV_RENAME_COUNT:-100000}
if ! command -v file-rename >/dev/null; then
  apt-get install -y -qq rename >/dev/null 2>&1 || { echo "rename (perl) is needed" >&2; exit 2; }
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/corpus"
python3 - "$work" "$count" <<'PY'
import os, sys
work, count = sys.argv[1], int(sys.argv[2])
with open(os.path.join(work, "names"), "w") as names, \
     open(os.path.join(work, "pairs"), "w") as pairs:
    for n in range(count):
        name = f"f{n:06}.txt"
        open(os.path.join(work, "corpus", name), "w").close()
        names.write(name + "\n")
        pairs.write(f"{name}\nf{n:06} {n + 1}.txt\n")
PY
# The floor: one rename(2) per file, names read from a list made beforehand.
cat > "$work/loop.c" <<'C'
#include <stdio.h>
#include <string.h>
int main(int argc, char** argv) {
    FILE* f = fopen(argv[1], "r");
    char from[4096], to[4096];
    while (fgets(from, sizeof from, f) && fgets(to, sizeof to, f)) {
        from[strcspn(from, "\n")] = 0;
        to[strcspn(to, "\n")] = 0;
        if (rename(from, to) != 0) { perror(from); return 1; }
    }
    return 0;
}
C
cc -O2 -o "$work/loop" "$work/loop.c"

fresh() {  # a fresh copy of the corpus in $work/run (not timed)
  rm -rf "${work:?}/run"
  cp -r "$work/corpus" "$work/run"
  sync
}

best_of_3() {  # best wall time of 3 runs of the command, each in a fresh copy
  local best=999999 t0 t1 dt
  for _ in 1 2 3; do
    fresh
    t0=$EPOCHREALTIME
    (cd "$work/run" && "$@" >/dev/null)
    t1=$EPOCHREALTIME
    dt=$(echo "$t1 - $t0" | bc -l)
    if (( $(echo "$dt < $best" | bc -l) )); then best=$dt; fi
  done
  echo "$best"
}

floor=$(best_of_3 "$work/loop" "$work/pairs")
qv=$(best_of_3 sh -c "\"$cli\" rename --quiet --template '%%1 %%3' --files-from - < '$work/names'")
perl=$(best_of_3 sh -c "file-rename -e 'our \$n; \$n++; s/\\.txt\$/ \$n.txt/' < '$work/names'")
printf '%-34s %8.3f s\n' "rename(2) loop in C (floor)" "$floor"
printf '%-34s %8.3f s  %.2fx the floor\n' "quorvane-cli rename" "$qv" "$(echo "$qv / $floor" | bc -l)"
printf '%-34s %8.3f s  %.2fx the floor\n' "perl rename" "$perl" "$(echo "$perl / $floor" | bc -l)"
