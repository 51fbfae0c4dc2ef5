# Sourced by the peers_*.sh scripts: the wall time of one run of a command, and the best of
# three runs, each after a step that is not timed (a fresh copy of the files, say).
seconds() {  # wall time in seconds of one run of the command, its output dropped
  local t0 t1
  t0=$EPOCHREALTIME
  "$@" >/dev/null
  t1=$EPOCHREALTIME
  echo "$t1 - $t0" | bc -l
}

best_of_3() {  # best_of_3 PREPARE COMMAND...: best wall time of 3 runs, PREPARE before each
  local prepare=$1 best=999999 dt
  shift
  for _ in 1 2 3; do
    $prepare
    dt=$(seconds "$@")
    if (( $(echo "$dt < $best" | bc -l) )); then best=$dt; fi
  done
  echo "$best"
}

median_of() {  # median_of N PREPARE COMMAND...: median wall time of N runs, PREPARE before each
  local count=$1 prepare=$2 times=()
  shift 2
  for _ in $(seq "$count"); do
    $prepare
    times+=("$(seconds "$@")")
  done
  median "${times[@]}"
}
median_of_5() { median_of 5 "$@"; }  # median_of_5 PREPARE COMMAND...

median() {  # median TIME...: the middle one of the times given
  printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"
}
