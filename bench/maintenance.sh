#!/usr/bin/env bash
# Maintenance speed: plumoctl add-category on a 10,000-entry menu, delete-recipes of a
# 10,000-entry menu, rename-category and rebuild, on a generated database of 100,000 recipes and
# 20 menus of 10,000 entries. Each is a ratio to the I/O floor measured in the same run: a synced
# copy of every database and menu file into the same directory (cat each into a copy, then sync
# them). Every timing starts from a fresh copy of the database with its files in the page cache;
# best of 3. Goal: at most 3.
#   BUILD=build/default RECIPES=100000 bash bench/maintenance.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/default}
RECIPES=${RECIPES:-100000}
MENUS=${MENUS:-20}
ENTRIES=${ENTRIES:-10000}
PLUMOCTL=$BUILD/plumoctl
GEN=$BUILD/bench/gendb_tool
for f in "$PLUMOCTL" "$GEN"; do
  [ -x "$f" ] || { echo "maintenance.sh: $f is missing (build the default preset first)" >&2; exit 1; }
done
ROOT=$(mktemp -d /tmp/plumo-maint-bench-XXXXXX)
trap 'rm -rf "$ROOT"' EXIT
BASE=$ROOT/base
WORK=$ROOT/work
mkdir "$BASE"
"$GEN" "$BASE" --recipes "$RECIPES" --menus "$MENUS" --entries "$ENTRIES" --seed 1 >/dev/null
MENU=$(cd "$BASE" && ls -- *.MNU | head -n 1)
CATEGORY=$(head -n 1 "$BASE/PLUMO.CAT" | tr -d '\r')

fresh() {
  rm -rf "$WORK"
  cp -a "$BASE" "$WORK"
  cat "$WORK"/* >/dev/null
  sync
}

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v z="$2" 'BEGIN { printf "%.4f", z - a }'; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == "" || a < b) print a; else print b }'; }

floor_once() {
  fresh
  local t0 t1 copies=()
  t0=$(now)
  for f in "$WORK"/PLUMO.IDX "$WORK"/PLUMO.DRC "$WORK"/PLUMO.CAT "$WORK"/*.MNU; do
    cat "$f" >"$f.copy"
    copies+=("$f.copy")
  done
  sync "${copies[@]}"
  t1=$(now)
  elapsed "$t0" "$t1"
}

op_once() {
  fresh
  local t0 t1
  t0=$(now)
  "$PLUMOCTL" --dir "$WORK" "$@" >"$ROOT/out" 2>"$ROOT/err" || { cat "$ROOT/err" >&2; exit 1; }
  t1=$(now)
  elapsed "$t0" "$t1"
}

best_floor=""
for _ in 1 2 3; do best_floor=$(smaller "$(floor_once)" "$best_floor"); done
echo "database: $RECIPES recipes, $(stat -c %s "$BASE/PLUMO.DRC") text bytes, $(ls "$BASE"/*.MNU | wc -l) menus; menu $MENU, category '$CATEGORY'"
echo "I/O floor (synced copy of every database and menu file): ${best_floor} s"

run() {
  local label=$1
  shift
  local best=""
  for _ in 1 2 3; do best=$(smaller "$(op_once "$@")" "$best"); done
  printf '%-16s %8s s  ratio %s  (%s)\n' "$label" "$best" \
    "$(awk -v a="$best" -v b="$best_floor" 'BEGIN { printf "%.2f", a / b }')" "$(head -c 150 "$ROOT/out")"
}

run add-category add-category "quick meals" "$MENU"
run delete-recipes delete-recipes "$MENU"
run rename-category rename-category "$CATEGORY" "Renamed category"
run rebuild rebuild
