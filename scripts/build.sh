#!/usr/bin/env bash
# Configures and builds one build folder. Usage: scripts/build.sh NAME [CMAKE_ARGS...]
# NAME is the folder under build/ (release, asan, ...).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
name=$1
shift
dir="$top/build/$name"
cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
