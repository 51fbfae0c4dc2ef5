#!/usr/bin/env bash
# What keeping a run for undo costs: passport and color over the HTML corpus (QV_PEER_PAGES
# pages, default 3000) and clean over 100 text files of 2 MB, each with undo on (the default)
# and with --no-undo, on fresh copies, the two taken in turns; median of 5 runs each. Also
# the space the kept run takes. Kept runs go to a folder of this script's own.
set -euo pipefail
cli=${QV_CLI:?QV_CLI must name quorvane-cli}
want=${QV_PEER_PAGES:-3000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data
source "$(dirname "$0")/html_corpus.sh"
source "$(dirname "$0")/timing.sh"
source "$(dirname "$0")/text_corpus.sh"
make_html_corpus "$work/pages" "$want"
make_text_corpus "$work/texts"

fresh() {  # a fresh copy of the corpus $1 in $work/run, no kept runs (not timed)
  rm -rf "${work:?}/run" "$work/data"
  cp -r "$work/$1" "$work/run"
  find "$work/run" -type f | sort > "$work/run.list"
  sync
}
fresh_pages() { fresh pages; }
fresh_texts() { fresh texts; }
run() {  # run TOOL [--no-undo]
  local tool=$1
  shift
  case $tool in
    passport) "$cli" --codepage utf-8 passport --quiet --title "%%1 - %%3" --no-cache "$@" \
                --files-from "$work/run.list" ;;
    color) "$cli" --codepage utf-8 color --quiet --bgcolor FFFFFF --text-color 000000 "$@" \
             --files-from "$work/run.list" ;;
    clean) "$cli" clean --quiet --pass advanced --double-spaces "$@" --files-from "$work/run.list" ;;
  esac
}

for tool in passport color clean; do
  prepare=fresh_pages
  [ "$tool" = clean ] && prepare=fresh_texts
  on=() off=()
  for _ in 1 2 3 4 5; do
    $prepare
    on+=("$(seconds run "$tool")")
    kept=$("$cli" undo --list | head -1 | cut -f4,5)
    $prepare
    off+=("$(seconds run "$tool" --no-undo)")
  done
  ton=$(median "${on[@]}")
  toff=$(median "${off[@]}")
  printf '%-9s undo %7.3f s   --no-undo %7.3f s   ratio %.3f (target <= 1.05)   kept: %s\n' \
    "$tool" "$ton" "$toff" "$(echo "$ton / $toff" | bc -l)" "$kept"
done
