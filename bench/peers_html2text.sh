#!/usr/bin/env bash
# quorvane-cli html2text against Debian's html2text, w3m -dump and lynx -dump over the same
# pages: the HTML documentation that Debian packages install under /usr/share/doc (the
# compressed pages unpacked), copied into a temporary folder and repeated in numbered
# copies until the corpus holds QV_PEER_PAGES pages (default 2000). Each peer reads one
# page per start, so it runs once per page, its text going to /dev/null; quorvane-cli
# converts the whole list in one run and writes the ".txt" files. Total wall time of one
# pass each. A peer that is not installed is left out (apt-get install html2text w3m lynx).
set -euo pipefail
cli=${QV_CLI:?QV_CLI must name quorvane-cli}
want=${QV_PEER_PAGES:-2000}
corpus=$(mktemp -d)

trap 'rm -rf "$corpus" "$corpus.list"' EXIT
source "$(dirname "$0")/html_corpus.sh"
source "$(dirname "$0")/timing.sh"
make_html_corpus "$corpus" "$want"

each_page() {  # runs the peer command once per page
  while IFS= read -r page; do "$@" "$page" >/dev/null 2>&1 || true; done < "$corpus.list"
}

tq=$(seconds "$cli" --codepage utf-8 html2text --quiet --files-from "$corpus.list")
written=$(find "$corpus" -type f -name '*.txt' | wc -l)
[ "$written" -gt 0 ] || { echo "quorvane-cli wrote no texts" >&2; exit 1; }
printf '%-28s %8.2f s  (%s texts written)\n' "quorvane-cli html2text" "$tq" "$written"

declare -A peer=(
  [html2text]="html2text"
  [w3m]="w3m -dump -T text/html"
  [lynx]="lynx -dump -force_html"
)
for name in html2text w3m lynx; do
  read -r -a command <<< "${peer[$name]}"
  if ! command -v "${command[0]}" >/dev/null; then
    printf '%-28s not installed\n' "${peer[$name]}"
    continue
  fi
  tp=$(seconds each_page "${command[@]}")
  printf '%-28s %8.2f s  ratio quorvane/peer %.3f (target < 1)\n' "${peer[$name]}" "$tp" \
    "$(echo "$tq / $tp" | bc -l)"
done
