#!/usr/bin/env bash
# Repeats the IPC flood (bench/ipc_flood.cpp) on two cores that two busy loops
# keep loaded, each run under an X server and in data folders of its own, and
# counts the runs that ended on a signal. Runs alternate between closing by the
# window's close button and by SIGTERM.
# Usage: bench/ipc-flood-runs.sh [runs] [cores] [build folder]
#   defaults: 20 runs, cores 6,7, build/ (configured with -DTINDREL_BENCH=ON)
# Each run's outcome goes to the log named at the start (FLOOD_LOG to choose it).
set -uo pipefail

runs=${1:-20}
cores=${2:-6,7}
build=${3:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
program="$build/src/main/tindrel_bench_ipc_flood"
log=${FLOOD_LOG:-$(mktemp /tmp/tindrel-ipc-flood-XXXXXX.log)}
[ -x "$program" ] || { echo "no $program: build with -DTINDREL_BENCH=ON" >&2; exit 2; }

busy=()
for core in ${cores//,/ }; do
  taskset -c "$core" bash -c 'while :; do :; done' &
  busy+=($!)
done
trap 'kill "${busy[@]}" 2>/dev/null' EXIT

echo "log: $log"
crashes=0 hangs=0 failures=0 sanitizer=0
for ((run = 1; run <= runs; run++)); do
  mode=close
  ((run % 2 == 0)) && mode=term
  folder=$(mktemp -d /tmp/tindrel-flood-XXXXXX)
  XDG_DATA_HOME="$folder/data" XDG_CACHE_HOME="$folder/cache" \
    timeout -k 10 300 taskset -c "$cores" "$root/scripts/with-xvfb" "$program" "$mode" >"$folder/out" 2>&1
  status=$?
  outcome=ok
  if ((status == 124 || status == 137)); then
    outcome=hang; ((hangs++))
  elif ((status > 128)); then
    outcome="signal $((status - 128))"; ((crashes++))
  elif ((status != 0)); then
    outcome="status $status"; ((failures++))
  fi
  if grep -q "ERROR: AddressSanitizer" "$folder/out"; then
    outcome="$outcome, AddressSanitizer report"; ((sanitizer++))
    cp "$folder/out" "$log.run$run"
  fi
  [ "$outcome" = ok ] || cp "$folder/out" "$log.run$run"
  echo "run $run ($mode): $outcome; $(grep -m1 'settled before' "$folder/out")" >>"$log"
  rm -rf "$folder"
done
summary="runs $runs, crashes $crashes, hangs $hangs, other failures $failures, sanitizer reports $sanitizer"
echo "$summary" | tee -a "$log"
