#!/usr/bin/env bash
# Starts plumo under a virtual X server and prints:
# - the time from start to the first shown picture, two ways: measured by the script from just
#   before it starts the program (includes loading the program and its libraries), and as plumo
#   reports it with PLUMO_TIMING=1 (from the start of its own start-up). Goal under 100 ms.
# - the CPU time it uses sitting idle for 10 s, from /proc/PID/stat (goal under 1% of one core),
#   with the number of pictures it showed meanwhile (the clock and memory windows redraw in place
#   when the value they show changes; free memory is sampled about once a second).
# Builds nothing: uses build/default/plumo, or $BUILD/plumo. RUNS=n repeats the start n times.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/default}
PLUMO=$BUILD/plumo
IDLE_SECONDS=${IDLE_SECONDS:-10}
RUNS=${RUNS:-1}
[ -x "$PLUMO" ] || { echo "idle_and_start.sh: $PLUMO is missing; build it first" >&2; exit 1; }
command -v xvfb-run > /dev/null || { echo "idle_and_start.sh: xvfb-run is missing (apt-get install xvfb xauth)" >&2; exit 1; }
DIR=$(mktemp -d /tmp/plumo-idle-bench-XXXXXX)
trap 'rm -rf "$DIR"' EXIT

for run in $(seq "$RUNS"); do
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  dir=$1 plumo=$2 idle=$3
  launched=$(date +%s.%N)
  PLUMO_HOME=$dir PLUMO_TIMING=1 "$plumo" 2> "$dir/stderr" &
  pid=$!
  cpu() {  # utime + stime in clock ticks; the fields after the command name in parentheses
    local stat rest
    stat=$(cat /proc/$pid/stat)
    rest=${stat##*) }
    set -- $rest
    echo $(( ${12} + ${13} ))
  }
  for i in $(seq 100); do grep -q "first frame" "$dir/stderr" && break; sleep 0.05; done
  sleep 1  # let the start settle
  t0=$(cpu)
  sleep "$idle"
  t1=$(cpu)
  kill -TERM $pid 2> /dev/null || true  # closing the window: plumo ends as on Alt-X
  wait $pid || true
  hz=$(getconf CLK_TCK)
  line=$(grep -h "first frame" "$dir/stderr" || true)
  if [ -z "$line" ]; then echo "plumo: no timing line (did it start?)"; cat "$dir/stderr"; exit 1; fi
  shown=${line##*unix time }
  own=${line#*first frame }; own=${own%% ms*}
  awk -v a="$launched" -v b="$shown" -v own="$own" \
    "BEGIN { ms = 1000 * (b - a); printf \"plumo: first frame %.1f ms after the program was started (%s ms after its start-up began) (goal < 100 ms) %s\n\", ms, own, (ms < 100 ? \"ok\" : \"MISSED\") }"
  awk -v d=$((t1 - t0)) -v hz=$hz -v s=$idle \
    "BEGIN { p = 100 * d / hz / s; printf \"plumo: idle CPU %.2f%% of one core over %d s (%d ticks of %d) (goal < 1%%) %s\n\", p, s, d, hz, (p < 1 ? \"ok\" : \"MISSED\") }"
  grep -h "pictures shown" "$dir/stderr" || true
' _ "$DIR" "$PLUMO" "$IDLE_SECONDS"
done
