#!/usr/bin/env bash
# quorvane-cli rename --template "%%1 %%3" over 100,000 empty files against a C loop of
# renameat2(RENAME_NOREPLACE) over the same old and new names (the floor: a rename that never
# replaces a file, as ours) and perl's rename with a counter. Each run works on a fresh copy of
# the folder; median of 5 runs each.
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
# The floor: one renameat2(RENAME_NOREPLACE) per file, names read from a list made beforehand.
cat > "$work/loop.c" <<'C'
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>
int main(int argc, char** argv) {
    FILE* f = fopen(argv[1], "r");
    char from[4096], to[4096];
    while (fgets(from, sizeof from, f) && fgets(to, sizeof to, f)) {
        from[strcspn(from, "\n")] = 0;
        to[strcspn(to, "\n")] = 0;
        if (syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) != 0) {
            perror(from);
            return 1;
        }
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

median_of_5() {  # median wall time of 5 runs of the command, each in a fresh copy
  local times=() t0 t1
  for _ in 1 2 3 4 5; do
    fresh
    t0=$EPOCHREALTIME
    (cd "$work/run" && "$@" >/dev/null)
    t1=$EPOCHREALTIME
    times+=("$(echo "$t1 - $t0" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n 3p
}

floor=$(median_of_5 "$work/loop" "$work/pairs")
qv=$(median_of_5 sh -c "\"$cli\" rename --quiet --template '%%1 %%3' --files-from - < '$work/names'")
perl=$(median_of_5 sh -c "file-rename -e 'our \$n; \$n++; s/\\.txt\$/ \$n.txt/' < '$work/names'")
printf '%-34s %8.3f s\n' "renameat2 loop in C (floor)" "$floor"
printf '%-34s %8.3f s  %.2fx the floor\n' "quorvane-cli rename" "$qv" "$(echo "$qv / $floor" | bc -l)"
printf '%-34s %8.3f s  %.2fx the floor\n' "perl rename" "$perl" "$(echo "$perl / $floor" | bc -l)"
