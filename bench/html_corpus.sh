# Sourced by the peers_*.sh scripts of the HTML tools: make_html_corpus DIR WANT fills DIR
# with the HTML documentation that Debian packages install under /usr/share/doc (the
# compressed pages unpacked) in DIR/c0, repeated in numbered copies DIR/c1, ... until it
# holds at least WANT pages, and writes the sorted list of the pages to DIR.list. Prints a
# line saying what the corpus holds.
make_html_corpus() {
  local corpus=$1 want=$2 i=0 src name copies c pages bytes
  local -a sources
  mapfile -d '' sources < <(find /usr/share/doc -type f \
    \( -iname '*.htm' -o -iname '*.html' -o -iname '*.htm.gz' -o -iname '*.html.gz' \) -print0)
  [ "${#sources[@]}" -gt 0 ] || { echo "no HTML pages under /usr/share/doc" >&2; return 1; }
  mkdir -p "$corpus/c0"
  for src in "${sources[@]}"; do
    i=$((i + 1))
    name=$(basename "$src")
    case "$src" in
      *.gz) gzip -dc "$src" > "$corpus/c0/$i-${name%.gz}" ;;
      *) cp "$src" "$corpus/c0/$i-$name" ;;
    esac
  done
  copies=$(( (want + i - 1) / i ))
  for ((c = 1; c < copies; c++)); do cp -r "$corpus/c0" "$corpus/c$c"; done
  find "$corpus" -type f | sort > "$corpus.list"
  pages=$(wc -l < "$corpus.list")
  bytes=$(du -cb --files0-from=<(tr '\n' '\0' < "$corpus.list") | tail -1 | cut -f1)
  printf 'pages: %s (%s distinct, %s copies), %.1f MB\n' "$pages" "$i" "$copies" \
    "$(echo "$bytes / 1048576" | bc -l)"
}
