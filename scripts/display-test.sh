#!/usr/bin/env bash
# The window test a person would run: starts the real program under Xvfb (1920x1080) with
# the openbox window manager and drives it with xdotool through every tool, the About box
# and the wizard, in English and Russian, at scale 1 and 2 (scripts/display_test.py says
# what it checks). Pictures of the screen at each failed check go to OUT.
#
# Usage: scripts/display-test.sh [BUILD_DIR] [OUT]      (default: build/release, BUILD_DIR/display-test)
#        scripts/display-test.sh --docs [BUILD_DIR]     writes docs/screens/*.png, every window at 200%
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
docs=
if [ "${1:-}" = --docs ]; then
  docs=$root/docs/screens
  shift
fi
build=${1:-$root/build/release}
out=${2:-$build/display-test}
program=$build/bin/quorvane
if [ ! -x "$program" ]; then
  echo "No $program: build the program first (scripts/build.sh release)." >&2
  exit 1
fi
for tool in Xvfb openbox xdotool xprop import convert sox lame; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing: scripts/install-deps.sh installs it." >&2
    exit 1
  fi
done

# Debian's Python, which has mutagen (python3-mutagen) to read back the tags a run wrote.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
if [ -n "$docs" ]; then
  exec "$python" "$root/scripts/display_test.py" "$program" --out "$out" --docs "$docs"
fi
exec "$python" "$root/scripts/display_test.py" "$program" --out "$out"
