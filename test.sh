#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: the unit tests in an
# AddressSanitizer + UndefinedBehaviorSanitizer build first, then everything (unit, GUI
# offscreen, end-to-end) in the release build, then the window test on a real display
# (scripts/display-test.sh) when Xvfb is there.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

"$top/scripts/build.sh" asan -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_BUILD_GUI=OFF \
  -DQV_BUILD_BENCH=OFF
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
asan_status=0
ctest --test-dir "$top/build/asan" -L unit -j "$jobs" --output-on-failure || asan_status=$?
unset ASAN_OPTIONS UBSAN_OPTIONS

"$top/scripts/build.sh" release -DCMAKE_BUILD_TYPE=Release
status=0
ctest --test-dir "$top/build/release" -j "$jobs" --output-on-failure || status=$?

# The real program on a real display (Xvfb with a window manager), driven as a person would.
if command -v Xvfb >/dev/null; then
  "$top/scripts/display-test.sh" "$top/build/release" || status=$?
fi
if [ "$asan_status" -ne 0 ]; then
  echo "The sanitizer build's unit tests FAILED (see above)." >&2
  exit "$asan_status"
fi
exit "$status"
