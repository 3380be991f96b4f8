#!/usr/bin/env bash
# Starts plumo under a virtual X server and prints two figures: the time from start to the first
# shown picture (plumo reports it with PLUMO_TIMING=1; goal under 100 ms) and the CPU time it
# uses sitting idle for 10 s, from /proc/PID/stat (goal under 1% of one core). Builds nothing:
# uses build/default/plumo, or $BUILD/plumo.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/default}
PLUMO=$BUILD/plumo
IDLE_SECONDS=${IDLE_SECONDS:-10}
[ -x "$PLUMO" ] || { echo "idle_and_start.sh: $PLUMO is missing; build it first" >&2; exit 1; }
command -v xvfb-run > /dev/null || { echo "idle_and_start.sh: xvfb-run is missing (apt-get install xvfb)" >&2; exit 1; }
DIR=$(mktemp -d /tmp/plumo-idle-bench-XXXXXX)
trap 'rm -rf "$DIR"' EXIT

xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  dir=$1 plumo=$2 idle=$3
  PLUMO_HOME=$dir PLUMO_TIMING=1 "$plumo" 2> "$dir/stderr" &
  pid=$!
  cpu() {  # utime + stime in clock ticks; the fields after the command name in parentheses
    local stat rest
    stat=$(cat /proc/$pid/stat)
    rest=${stat##*) }
    set -- $rest
    echo $(( ${12} + ${13} ))
  }
  sleep 2  # start-up done, first picture shown
  t0=$(cpu)
  sleep "$idle"
  t1=$(cpu)
  kill -TERM $pid 2> /dev/null || true
  wait $pid || true
  hz=$(getconf CLK_TCK)
  grep -h "first frame" "$dir/stderr" || echo "plumo: no timing line (did it start?)"
  awk -v d=$((t1 - t0)) -v hz=$hz -v s=$idle \
    "BEGIN { printf \"plumo: idle CPU %.2f%% of one core over %d s (%d ticks of %d)\n\", 100 * d / hz / s, s, d, hz }"
' _ "$DIR" "$PLUMO" "$IDLE_SECONDS"
