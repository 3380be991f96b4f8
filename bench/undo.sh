#!/usr/bin/env bash
# Undo and redo with plumoctl on a generated database at each of $SIZES recipes with $MENUS menus
# of $ENTRIES entries, after each kind of operation: an import of $IMPORT recipes, add-category,
# rename-category, delete-recipes, rebuild, search, new-menu. For each: the operation with its
# undo step against the same operation without one (the undo folder made impossible, so no step
# is kept), measured in the same run on fresh copies, goal at most 1.10x; then plumoctl undo and
# redo of that step, goal under 0.5 s each (plumoctl's start-up included); and what the step keeps
# on the disk. Best of $REPS.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
MENUS=${MENUS:-20}
ENTRIES=${ENTRIES:-10000}
IMPORT=${IMPORT:-10000}
PLUMOCTL=$BUILD/plumoctl
GEN=$BUILD/bench/gendb_tool
GENR=$BUILD/bench/genrecipes_tool
need "$PLUMOCTL" "$GEN" "$GENR"
ROOT=$(mktemp -d /tmp/plumo-undo-bench-XXXXXX)
trap 'rm -rf "$ROOT"' EXIT
BASE=$ROOT/base
WORK=$ROOT/work
"$GENR" "$IMPORT" "$ROOT/import.txt" --seed 7 > /dev/null

# A fresh copy of the database in the page cache; "off": no undo folder can be made there.
fresh() {
  rm -rf "$WORK"
  cp -a "$BASE" "$WORK"
  [ "$1" = off ] && : > "$WORK/PLUMO.UND"
  cat "$WORK"/PLUMO.* "$WORK"/*.MNU > /dev/null 2>&1 || true
  sync
}

# The best times of the operation without and with its step ("OFF ON"), the runs taken in turns
# so that the machine's other work weighs on both alike.
op_times() {
  local off="" on="" i
  for i in $(seq "$REPS"); do
    fresh off
    off=$(smaller "$(elapsed "$PLUMOCTL" --dir "$WORK" "$@")" "$off")
    fresh on
    on=$(smaller "$(elapsed "$PLUMOCTL" --dir "$WORK" "$@")" "$on")
  done
  echo "$off $on"
}

for size in $SIZES; do
  s=$(short_size "$size")
  rm -rf "$BASE" && mkdir -p "$BASE"
  "$GEN" "$BASE" --recipes "$size" --menus "$MENUS" --entries "$ENTRIES" --seed 5 > /dev/null
  echo "undo: $size recipes, $MENUS menus of $ENTRIES, $(du -sm "$BASE" | cut -f1) MB of files"
  while IFS='|' read -r label args; do
    read -ra argv <<< "$args"
    argv=("${argv[@]//@IMPORT@/$ROOT/import.txt}")
    read -r off on <<< "$(op_times "${argv[@]}")"
    verdict "$label at $s: with its step" "$on" "$off" 1.10 "without"
    fresh on
    "$PLUMOCTL" --dir "$WORK" "${argv[@]}" > /dev/null 2>&1
    kept=$("$PLUMOCTL" --dir "$WORK" history | tail -1)
    u="" r=""
    for i in $(seq "$REPS"); do
      u=$(smaller "$(elapsed "$PLUMOCTL" --dir "$WORK" undo)" "$u")
      r=$(smaller "$(elapsed "$PLUMOCTL" --dir "$WORK" redo)" "$r")
    done
    "$PLUMOCTL" --dir "$WORK" check > /dev/null || { echo "undo.sh: check failed after $label" >&2; exit 1; }
    verdict_value "$label at $s: undo" "$u" s 0.5
    verdict_value "$label at $s: redo" "$r" s 0.5
    echo "$label at $s: the step keeps $kept"
  done << 'OPS'
import|import @IMPORT@
add-category|add-category quick Menu1.MNU
rename-category|rename-category soups Broth
delete-recipes|delete-recipes Menu2.MNU
rebuild|rebuild
search|search --title soup
new-menu|new-menu Extra
OPS
done
