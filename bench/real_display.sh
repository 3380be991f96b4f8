#!/usr/bin/env bash
# The real program on a virtual X server (xvfb-run, xdotool), beside the headless figures of the
# window benchmarks: one start to the first picture, and one first open of a 100,000-entry menu
# window in that fresh program, from the key that opens it ("v" in the menus window) to the
# picture that shows it. plumo reports both itself with PLUMO_TIMING=1 (see the SDL backend).
# Goals: start under 100 ms, the first open within one frame (16 ms). Builds nothing: uses
# build/default, or $BUILD. RUNS=n repeats the whole run (a fresh program each time).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
RUNS=${RUNS:-3}
need "$BUILD/plumo" "$BUILD/bench/gendb_tool"
command -v xvfb-run > /dev/null && command -v xdotool > /dev/null ||
  skip "xvfb-run and xdotool are needed (apt-get install xvfb xauth xdotool)"
DIR=$(mktemp -d /tmp/plumo-real-display-XXXXXX)
trap 'rm -rf "$DIR"' EXIT
"$BUILD/bench/gendb_tool" "$DIR" --recipes 100000 --menus 1 --entries 100000 --seed 1 > /dev/null
echo "real display: one menu of $(( $(stat -c %s "$DIR"/Menu1.MNU) / 130 - 1 )) entries, $(stat -c %s "$DIR"/Menu1.MNU) bytes"
for run in $(seq "$RUNS"); do
  rm -f "$DIR/PLUMO.DSK"
  files_of "$DIR" | xargs -d '\n' cat > /dev/null  # the files in the page cache, as after the import that made them
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    dir=$1 build=$2
    PLUMO_HOME="$dir" PLUMO_TIMING=1 "$build/plumo" 2> "$dir/err" &
    pid=$!
    for i in $(seq 150); do grep -q "first frame" "$dir/err" && break; sleep 0.1; done
    sleep 1
    wid=$(xdotool search --name "^Plumo$" | head -1)
    c() { xdotool mousemove --window "$wid" $1 $2; sleep 0.2; xdotool mousedown 1; sleep 0.1; xdotool mouseup 1; sleep 0.8; }
    c 232 30; xdotool windowfocus "$wid" 2> /dev/null   # the menus window
    c 50 115                                             # its first menu
    sleep 1
    before=$(grep -c "after the input" "$dir/err" || true)
    xdotool key --window "$wid" v; sleep 1.5             # view: the menu window opens
    grep "after the input" "$dir/err" | sed -n "$((before + 1))p" > "$dir/open"
    xdotool key --window "$wid" alt+x
    for i in $(seq 100); do kill -0 $pid 2> /dev/null || break; sleep 0.1; done
    kill -0 $pid 2> /dev/null && kill -KILL $pid
    wait $pid || true
  ' _ "$DIR/" "$BUILD" 2>&1 | grep -v "^X Error\|^  " || true
  start=$(grep -h "first frame" "$DIR/err" | sed 's/.*first frame \([0-9.]*\) ms.*/\1/')
  open=$(sed 's/.*picture \([0-9.]*\) ms.*/\1/' "$DIR/open")
  [ -n "$start" ] && [ -n "$open" ] || { echo "real_display.sh: no figures from plumo:"; cat "$DIR/err"; exit 1; }
  verdict_value "real display, run $run: start to the first picture" "$start" ms 100
  verdict_value "real display, run $run: first open of the menu window" "$open" ms 16
done
