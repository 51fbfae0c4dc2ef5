#!/bin/sh
# Fuzzes the readers and converters: builds the targets of tests/fuzz with clang's libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs each for RUNS inputs (a million
# unless given), keeping each target's corpus in the build folder for the next time.
#   scripts/fuzz.sh [RUNS] [TARGET...]     (the build folder: $QV_FUZZ_BUILD or build/fuzz)
# Not part of the test suite, which runs each target for a few thousand made-up inputs.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_FUZZ_BUILD:-$root/build/fuzz}
runs=${1:-1000000}
[ $# -gt 0 ] && shift
targets=${*:-id3v2 mpegaudio playlist html2text cleaner text2html settings}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
    -DQV_FUZZ=ON -DQV_SANITIZE=ON -DQV_BUILD_GUI=OFF -DQV_BUILD_BENCH=OFF >/dev/null
for t in $targets; do
    ninja -C "$build" -j2 "fuzz_$t" >/dev/null
done

status=0
for t in $targets; do
    corpus="$build/fuzz-corpus/$t"
    mkdir -p "$corpus"
    log="$build/fuzz-$t.log"
    started=$(date +%s)
    if "$build/bin/fuzz_$t" -runs="$runs" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$corpus" >"$log" 2>&1; then
        result=ok
    else
        result="FAILED (see $log)"
        status=1
    fi
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
    echo "$t: $result, ${execs:-?} inputs in $(( $(date +%s) - started )) s, $cov, corpus $(ls "$corpus" | wc -l) files"
done
exit $status
