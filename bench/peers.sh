#!/usr/bin/env bash
# Runs quorvane-cli side by side with peer tools on corpora it makes itself, and prints
# the ratios. Each bench/peers_*.sh covers one command; pass names to run only some.
# Usage: bench/peers.sh [BUILD_DIR] [NAME...]   (BUILD_DIR defaults to build/release)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/release}" && pwd)
shift || true
# What the runs keep for undo goes to a folder of the benchmarks' own, not the user's.
bench_data=$(mktemp -d)
trap 'rm -rf "$bench_data"' EXIT
export XDG_DATA_HOME=$bench_data
export QV_CLI=${QV_CLI:-$build/bin/quorvane-cli}
[ -x "$QV_CLI" ] || { echo "quorvane-cli not found at $QV_CLI; build first" >&2; exit 2; }
for script in "$here"/peers_*.sh; do
  name=$(basename "$script" .sh); name=${name#peers_}
  if [ $# -gt 0 ] && [[ ! " $* " == *" $name "* ]]; then continue; fi
  echo "== $name"
  bash "$script"
done
