#!/usr/bin/env bash
# Starts plumo under a virtual X server on a database of one imported recipe file (the corpus's
# Cheese.mmf, else 20 generated recipes), opens the recipe window from the menus window and the
# "import" menu window with the mouse, and prints
# the CPU time plumo uses over 5 s in each state: the recipe window in view mode, the edit loop
# (its cursor blinking) and the save question (goal under 1% of one core each), from
# /proc/PID/stat. Needs xdotool. Builds nothing: uses build/default, or $BUILD.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/default}
[ -x "$BUILD/plumo" ] && [ -x "$BUILD/plumoctl" ] || { echo "recipe_edit_idle.sh: build plumo and plumoctl in $BUILD first" >&2; exit 1; }
command -v xvfb-run > /dev/null && command -v xdotool > /dev/null ||
  { echo "recipe_edit_idle.sh: xvfb-run and xdotool are needed" >&2; exit 1; }
DIR=$(mktemp -d /tmp/plumo-edit-idle-XXXXXX)
trap 'rm -rf "$DIR"' EXIT
CORPUS=${PLUMO_CORPUS_DIR:-../shared/corpus}
RECIPES=$CORPUS/Cheese.mmf
if [ ! -f "$RECIPES" ]; then
  [ -x "$BUILD/bench/genrecipes_tool" ] || { echo "recipe_edit_idle.sh: build $BUILD first" >&2; exit 1; }
  echo "recipe_edit_idle.sh: no $RECIPES; on 20 generated recipes instead"
  RECIPES=$DIR/recipes.txt
  "$BUILD/bench/genrecipes_tool" 20 "$RECIPES" --seed 1 --plain
fi
"$BUILD/plumoctl" --dir "$DIR/" import "$RECIPES" > /dev/null
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  dir=$1 build=$2
  PLUMO_HOME="$dir" PLUMO_TIMING=1 "$build/plumo" 2> "$dir/err" &
  pid=$!
  for i in $(seq 150); do grep -q "first frame" "$dir/err" && break; sleep 0.1; done
  sleep 1
  wid=$(xdotool search --name "^Plumo$" | head -1)
  k() { xdotool key --window "$wid" "$@"; sleep 0.4; }
  c() { xdotool mousemove --window "$wid" $1 $2; sleep 0.2; xdotool mousedown 1; sleep 0.1; xdotool mouseup 1; sleep 0.8; }
  cpu() { awk "{print \$14+\$15}" /proc/$pid/stat; }
  measure() {
    a=$(cpu); sleep 5; b=$(cpu)
    awk -v n="$1" -v d=$((b - a)) -v hz="$(getconf CLK_TCK)" "BEGIN { p = 100 * d / hz / 5; printf \"%s: %.1f%% of one core over 5 s (goal < 1%%) %s\\n\", n, p, (p < 1 ? \"ok\" : \"MISSED\") }"
  }
  c 232 30; xdotool windowfocus "$wid" 2> /dev/null   # the menus window
  c 50 115; c 218 262; sleep 1                         # "import", "view"
  c 470 115; c 412 290; sleep 1                        # its recipe, "view"
  measure "recipe window, view mode"
  k e; sleep 1
  measure "edit loop"
  k Escape; sleep 1
  measure "save question"
  k c; k alt+x
  for i in $(seq 100); do kill -0 $pid 2> /dev/null || break; sleep 0.1; done
  kill -0 $pid 2> /dev/null && kill -KILL $pid
  wait $pid
' _ "$DIR/" "$BUILD" 2>&1 | grep -v "^X Error\|^  "
