#!/usr/bin/env bash
# The real program on a virtual X server (xvfb-run, xdotool), beside the headless figures of the
# window benchmarks: one start to the first picture, one first open of a 100,000-entry menu
# window in that fresh program, from the key that opens it ("v" in the menus window) to the
# picture that shows it, and one import of 100,000 recipes into that database from the import
# window, from the key that starts it ("s") to the last picture it led to, with the longest
# stretch in it between two looks at the system's events (how long a frame or an event could
# have waited). plumo reports each itself with PLUMO_TIMING=1 (see the SDL backend).
# Goals: start under 100 ms, the first open within one frame (16 ms), no stretch of the import
# over one frame (16 ms). Builds nothing: uses build/default, or $BUILD. RUNS=n repeats the
# whole run (a fresh program and a fresh copy of the database each time).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
RUNS=${RUNS:-3}
need "$BUILD/plumo" "$BUILD/bench/gendb_tool" "$BUILD/bench/genrecipes_tool"
command -v xvfb-run > /dev/null && command -v xdotool > /dev/null ||
  skip "xvfb-run and xdotool are needed (apt-get install xvfb xauth xdotool)"
DIR=$(mktemp -d /tmp/plumo-real-display-XXXXXX)
trap 'rm -rf "$DIR"' EXIT
BASE=$DIR/base
mkdir "$BASE"
"$BUILD/bench/gendb_tool" "$BASE" --recipes 100000 --menus 1 --entries 100000 --seed 1 > /dev/null
"$BUILD/bench/genrecipes_tool" 100000 "$DIR/IMPORT100K.TXT" --seed 2
echo "real display: one menu of $(( $(stat -c %s "$BASE"/Menu1.MNU) / 130 - 1 )) entries, $(stat -c %s "$BASE"/Menu1.MNU) bytes; import of 100000 recipes, $(stat -c %s "$DIR/IMPORT100K.TXT") bytes"
for run in $(seq "$RUNS"); do
  rm -rf "$DIR/db"
  cp -a "$BASE" "$DIR/db"
  files_of "$DIR/db" | xargs -d '\n' cat > /dev/null  # the files in the page cache, as after the import that made them
  cat "$DIR/IMPORT100K.TXT" > /dev/null
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    dir=$1 build=$2 infile=$3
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
    xdotool key --window "$wid" Escape; sleep 0.5               # the menu window closes
    c 155 31                                             # the import window opens
    xdotool key --window "$wid" i; sleep 0.5             # its import file, typed
    xdotool type --window "$wid" --delay 5 "$infile"; sleep 0.3
    xdotool key --window "$wid" Return; sleep 0.8
    before=$(grep -c "press answered" "$dir/err" || true)
    xdotool key --window "$wid" s                        # start
    for i in $(seq 600); do [ "$(grep -c "press answered" "$dir/err")" -gt "$before" ] && break; sleep 0.1; done
    grep "press answered" "$dir/err" | sed -n "$((before + 1))p" > "$dir/import"
    xdotool key --window "$wid" alt+x
    for i in $(seq 100); do kill -0 $pid 2> /dev/null || break; sleep 0.1; done
    kill -0 $pid 2> /dev/null && kill -KILL $pid
    wait $pid || true
  ' _ "$DIR/db/" "$BUILD" "$DIR/IMPORT100K.TXT" 2>&1 | grep -v "^X Error\|^  " || true
  err=$DIR/db/err
  start=$(grep -h "first frame" "$err" | sed 's/.*first frame \([0-9.]*\) ms.*/\1/')
  open=$(sed 's/.*picture \([0-9.]*\) ms.*/\1/' "$DIR/db/open")
  import=$(sed -n 's/.*last picture \([0-9.]*\) ms after it.*/\1/p' "$DIR/db/import")
  stretch=$(sed -n 's/.*longest \([0-9.]*\) ms between.*/\1/p' "$DIR/db/import")
  [ -n "$start" ] && [ -n "$open" ] && [ -n "$import" ] && [ -n "$stretch" ] ||
    { echo "real_display.sh: no figures from plumo:"; cat "$err"; exit 1; }
  verdict_value "real display, run $run: start to the first picture" "$start" ms 100
  verdict_value "real display, run $run: first open of the menu window" "$open" ms 16
  printf "%-46s %8.2f ms  (%s recipes in the database after it)\n" "real display, run $run: import, key to last picture" \
    "$import" "$(( $(stat -c %s "$DIR/db/PLUMO.IDX") / 130 ))"
  verdict_value "real display, run $run: longest stretch of the import" "$stretch" ms 16
done
