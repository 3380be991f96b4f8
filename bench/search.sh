#!/usr/bin/env bash
# Search speed: `plumoctl search --anywhere WORD` on a generated database of 100,000 recipes, for a
# word found in about a tenth of the recipes and for one found in none, each as a ratio to
# `grep -c -i -F WORD PLUMO.DRC` in the same run (best of 5 timings each). Goal: at most 2.
#   BUILD=build/default RECIPES=100000 bash bench/search.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/default}
RECIPES=${RECIPES:-100000}
PLUMOCTL=$BUILD/plumoctl
GEN=$BUILD/bench/gendb_tool
for f in "$PLUMOCTL" "$GEN"; do
  [ -x "$f" ] || { echo "search.sh: $f is missing (build the default preset first)" >&2; exit 1; }
done
DIR=$(mktemp -d /tmp/plumo-search-bench-XXXXXX)
trap 'rm -rf "$DIR"' EXIT
FOUND=plumbago
ABSENT=xylophone
"$GEN" "$DIR" --recipes "$RECIPES" --menus 20 --entries 10000 --seed 1 --plant "$FOUND" --fraction 0.1 >/dev/null

# Best wall time in seconds of five runs of the command.
best() {
  local b=""
  for _ in 1 2 3 4 5; do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >"$DIR/out" 2>&1 || true  # not /dev/null: grep stops at the first match there
    t1=$(date +%s.%N)
    b=$(awk -v a="$t0" -v z="$t1" -v b="$b" 'BEGIN { d = z - a; if (b == "" || d < b) b = d; printf "%.4f", b }')
  done
  echo "$b"
}

cat "$DIR/PLUMO.DRC" "$DIR/PLUMO.IDX" >/dev/null  # warm the page cache for both sides
echo "database: $RECIPES recipes, $(stat -c %s "$DIR/PLUMO.DRC") text bytes"
for word in "$FOUND" "$ABSENT"; do
  matches=$("$PLUMOCTL" --dir "$DIR" search --anywhere "$word" | wc -l)
  g=$(best grep -c -i -F "$word" "$DIR/PLUMO.DRC")
  s=$(best "$PLUMOCTL" --dir "$DIR" search --anywhere "$word")
  awk -v w="$word" -v m="$matches" -v g="$g" -v s="$s" \
    'BEGIN { printf "search --anywhere %-10s %6d matches  plumoctl %.3f s  grep %.3f s  ratio %.2f (goal <= 2)\n", w, m, s, g, s / g }'
done
