#!/usr/bin/env bash
# The HTML tools that read a page's head or rewrite it in place, over the same pages as
# peers_html2text.sh (QV_PEER_PAGES pages, default 3000): quorvane-cli qinfo against a
# plain read of the same files (cat) and against a C program that reads each page whole
# (the floor of any tool that reads every page), and passport and color in place, each on
# a fresh copy of the corpus, against a read-and-write copy of the same files (every file
# read whole and written to a new file beside it), with and without the fsync and rename
# that an in-place rewrite does for each file, and against the floor of a durable rewrite in
# batches: a C program that reads each page, writes it to a temporary beside it, and every
# 128 pages makes them durable with one syncfs and renames each over its page. And the preview
# of the same passport run (--dry-run --diff: every page's unified diff, nothing written)
# against the run itself. Best of 3 runs each; one process per run.
set -euo pipefail
cli=${QV_CLI:?QV_CLI must name quorvane-cli}
want=${QV_PEER_PAGES:-3000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/html_corpus.sh"
source "$(dirname "$0")/timing.sh"
make_html_corpus "$work/corpus" "$want"
mv "$work/corpus.list" "$work/list"

# The floor of qinfo: each page of the list opened, read whole into memory and closed.
cat >"$work/floor.c" <<'C'
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
int main(int argc, char** argv) {
    FILE* list = fopen(argv[1], "r");
    char path[4096];
    size_t room = 1 << 20;
    char* page = malloc(room);
    long total = 0;
    while (list && fgets(path, sizeof path, list)) {
        path[strcspn(path, "\n")] = 0;
        int fd = open(path, O_RDONLY);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) return 1;
        if ((size_t)st.st_size + 1 > room) {
            room = (size_t)st.st_size + 1;
            page = realloc(page, room);
        }
        ssize_t n, used = 0;
        while ((n = read(fd, page + used, room - used)) > 0) used += n;
        total += used + page[0];
        close(fd);
    }
    printf("%ld\n", total);
    return 0;
}
C
cc -O2 -o "$work/floor" "$work/floor.c"

fresh() {  # a fresh copy of the corpus in $work/run and its list in $work/run.list (not timed)
  rm -rf "${work:?}/run"
  cp -r "$work/corpus" "$work/run"
  sed "s|^$work/corpus/|$work/run/|" "$work/list" > "$work/run.list"
  sync
}
copy_files() {  # reads every listed file whole and writes it to a new file beside it
  # safe: flushed and renamed over the file; replace: renamed over it without the flush
  python3 - "$work/run.list" "${1:-}" <<'PY'
import os, sys
safe = sys.argv[2] == "safe"
replace = safe or sys.argv[2] == "replace"
for path in open(sys.argv[1], encoding="utf-8", errors="surrogateescape").read().splitlines():
    with open(path, "rb") as f:
        data = f.read()
    with open(path + ".copy", "wb") as f:
        f.write(data)
        if safe:
            f.flush()
            os.fsync(f.fileno())
    if replace:
        os.rename(path + ".copy", path)
PY
}
read_files() { xargs -d '\n' -a "$work/run.list" cat; }
# The floor of a durable rewrite: the work an in-place run cannot do without.
cat > "$work/batch.c" <<'C'
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
enum { kBatch = 128 };
static char names[kBatch][4096];
static int held;
static void flush_batch(void) {
    if (held == 0)
        return;
    char temp[4200];
    int fd = open(names[0], O_RDONLY);
    if (fd < 0 || syncfs(fd) != 0) { perror("syncfs"); exit(1); }
    close(fd);
    for (int i = 0; i < held; ++i) {
        snprintf(temp, sizeof temp, "%s.tmp", names[i]);
        if (rename(temp, names[i]) != 0) { perror(temp); exit(1); }
    }
    held = 0;
}
int main(int argc, char** argv) {
    FILE* list = fopen(argv[1], "r");
    static char buffer[1 << 24];
    char temp[4200];
    while (fgets(names[held], sizeof names[held], list)) {
        names[held][strcspn(names[held], "\n")] = 0;
        int in = open(names[held], O_RDONLY);
        ssize_t n = read(in, buffer, sizeof buffer);
        close(in);
        snprintf(temp, sizeof temp, "%s.tmp", names[held]);
        int out = open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (n < 0 || out < 0 || write(out, buffer, (size_t)n) != n) { perror(temp); return 1; }
        close(out);
        if (++held == kBatch)
            flush_batch();
    }
    flush_batch();
    return 0;
}
C
cc -O2 -o "$work/batch" "$work/batch.c"
durable_batches() { "$work/batch" "$work/run.list"; }
read_floor() { "$work/floor" "$work/run.list"; }
run_qinfo() { "$cli" --codepage utf-8 qinfo --quiet --files-from "$work/run.list"; }
run_passport() {
  "$cli" --codepage utf-8 passport --quiet --title "%%1 - %%3" --no-cache --files-from "$work/run.list"
}
run_passport_diff() {
  "$cli" --codepage utf-8 passport --quiet --dry-run --diff --title "%%1 - %%3" --no-cache \
    --files-from "$work/run.list"
}
run_color() {
  "$cli" --codepage utf-8 color --quiet --bgcolor FFFFFF --text-color 000000 \
    --files-from "$work/run.list"
}

fresh
rows=$(run_qinfo | wc -l)
[ "$rows" -gt 1 ] || { echo "qinfo listed nothing" >&2; exit 1; }
tq=$(best_of_3 fresh run_qinfo)
tr=$(best_of_3 fresh read_files)
tf=$(best_of_3 fresh read_floor)
tp=$(best_of_3 fresh run_passport)
tc=$(best_of_3 fresh run_color)
td=$(best_of_3 fresh run_passport_diff)
tw=$(best_of_3 fresh copy_files)
ts=$(best_of_3 fresh copy_files safe)
tn=$(best_of_3 fresh copy_files replace)
tb=$(best_of_3 fresh durable_batches)
# The preview must show diffs, and change nothing.
fresh
diffs=$(run_passport_diff | grep -c '^+++ ' || true)
[ "$diffs" -gt 0 ] || { echo "passport --dry-run --diff showed no diff" >&2; exit 1; }
diff -rq "$work/corpus" "$work/run" >/dev/null || { echo "the preview wrote" >&2; exit 1; }
# The rewrites must have changed the pages.
fresh; run_color
cmp -s "$work/run/c0/$(ls "$work/run/c0" | head -1)" \
  "$work/corpus/c0/$(ls "$work/corpus/c0" | head -1)" && echo "warning: first page unchanged" >&2
printf '%-40s %8.3f s  (%s rows)\n' "quorvane-cli qinfo" "$tq" "$((rows - 1))"
printf '%-40s %8.3f s\n' "cat (plain read)" "$tr"
printf '%-40s %8.3f s\n' "C read of each page whole (floor)" "$tf"
printf '%-40s %8.3f s\n' "quorvane-cli passport (in place)" "$tp"
printf '%-40s %8.3f s  (%s diffs)\n' "quorvane-cli passport --dry-run --diff" "$td" "$diffs"
printf '%-40s %8.3f s\n' "quorvane-cli color (in place)" "$tc"
printf '%-40s %8.3f s\n' "read+write copy" "$tw"
printf '%-40s %8.3f s\n' "read+write copy, rename over" "$tn"
printf '%-40s %8.3f s\n' "read+write copy, fsync + rename" "$ts"
printf '%-40s %8.3f s\n' "C: durable rewrite in batches" "$tb"
printf 'qinfo / read:     %.2f (target <= 2); / C floor %.2f (target <= 1.5)\n' \
  "$(echo "$tq / $tr" | bc -l)" "$(echo "$tq / $tf" | bc -l)"
printf 'passport / copy:  %.2f (target <= 2); / copy renamed over %.2f; / safe copy %.2f\n' \
  "$(echo "$tp / $tw" | bc -l)" "$(echo "$tp / $tn" | bc -l)" "$(echo "$tp / $ts" | bc -l)"
printf 'color / copy:     %.2f (target <= 2); / copy renamed over %.2f; / safe copy %.2f\n' \
  "$(echo "$tc / $tw" | bc -l)" "$(echo "$tc / $tn" | bc -l)" "$(echo "$tc / $ts" | bc -l)"
printf 'passport --dry-run --diff / passport: %.2f (target <= 2)\n' "$(echo "$td / $tp" | bc -l)"
printf 'passport / durable batches: %.2f, color / durable batches: %.2f (target <= 1.2)\n' \
  "$(echo "$tp / $tb" | bc -l)" "$(echo "$tc / $tb" | bc -l)"
