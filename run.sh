#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts Quorvane.
# Usage: ./run.sh [FOLDER]   (FOLDER is added to the folder list)
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" release -DCMAKE_BUILD_TYPE=Release
bin="$top/build/release/bin"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MSG
Quorvane is built, but there is no display to show its window on.
Start it under a virtual display with:
    xvfb-run -a $bin/quorvane ${*:-}
or use the command-line tools, which need no display:
    $bin/quorvane-cli --help
MSG
  exit 1
fi
exec "$bin/quorvane" "$@"
