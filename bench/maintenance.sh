#!/usr/bin/env bash
# Maintenance speed with plumoctl on a generated database at each of $SIZES recipes with $MENUS
# menus of $ENTRIES entries: add-category and remove-category on a menu, delete-recipes of a
# menu, rename-category and rebuild. Each time is a ratio to its floor, measured in the same run:
# a synced copy of the files the operation wrote (found by their change times). Every timing
# starts from a fresh copy of the database with its files in the page cache; best of $REPS.
# Goals: at most 1.5x the floor (rebuild: 3x). Memory: the peak RSS at most twice the size of the
# database files the operation opened (strace), goal for every operation.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
MENUS=${MENUS:-20}
ENTRIES=${ENTRIES:-10000}
PLUMOCTL=$BUILD/plumoctl
GEN=$BUILD/bench/gendb_tool
need "$PLUMOCTL" "$GEN" /usr/bin/time
command -v strace > /dev/null || { echo "maintenance.sh: strace is missing (make bench installs it)" >&2; exit 1; }
ROOT=$(mktemp -d /tmp/plumo-maint-bench-XXXXXX)
trap 'rm -rf "$ROOT"' EXIT
BASE=$ROOT/base
WORK=$ROOT/work

fresh() {
  rm -rf "$WORK"
  cp -a "$BASE" "$WORK"
  files_of "$WORK" | xargs -d '\n' cat > /dev/null
  sync
}

op_once() {
  fresh
  local t
  t=$(OUT=$ROOT/out elapsed "$PLUMOCTL" --dir "$WORK" "$@")
  grep -q . "$ROOT/out" || { echo "maintenance.sh: $* printed nothing" >&2; exit 1; }
  echo "$t"
}

# Peak RSS in kB, and the bytes of the database files opened, of one run on a fresh copy; the
# files it wrote are left in $WORK, newer than $ROOT/stamp.
measure_once() {
  fresh
  touch "$ROOT/stamp"
  strace -f -qq -e trace=openat -o "$ROOT/opens" /usr/bin/time -f %M -o "$ROOT/rss" \
    "$PLUMOCTL" --dir "$WORK" "$@" > /dev/null 2>&1
  local opened
  opened=$(grep -o "\"$WORK/[^\"]*\"" "$ROOT/opens" | tr -d '"' | sort -u |
    while read -r f; do if [ -f "$BASE/$(basename "$f")" ]; then stat -c %s "$BASE/$(basename "$f")"; fi; done |
    awk '{ s += $1 } END { print s + 0 }')
  echo "$(cat "$ROOT/rss") $opened"
}

run() {
  local label=$1 goal=$2 b="" i kb opened wrote
  shift 2
  for i in $(seq "$REPS"); do b=$(smaller "$(op_once "$@")" "$b"); done
  echo "$label: $(head -c 200 "$ROOT/out")"
  read -r kb opened < <(measure_once "$@")
  mapfile -t wrote < <(written_since "$ROOT/stamp" "$WORK")
  verdict "$label at $size" "$b" "$(synced_copy "$ROOT/copies" "${wrote[@]}")" "$goal"
  verdict_value "$label at $size: RSS / files opened" \
    "$(awk -v k="$kb" -v o="$opened" 'BEGIN { printf "%.2f", (o > 0 ? k * 1024 / o : 0) }')" x 2
}

for n in $SIZES; do
  size=$(short_size "$n")
  rm -rf "$BASE"; mkdir "$BASE"
  "$GEN" "$BASE" --recipes "$n" --menus "$MENUS" --entries "$ENTRIES" --seed 1 > /dev/null
  MENU=$(cd "$BASE" && ls -- *.MNU | head -n 1)
  CATEGORY=$(head -n 1 "$BASE/PLUMO.CAT" | tr -d '\r')
  echo "maintenance: $n recipes, $(stat -c %s "$BASE/PLUMO.DRC") text bytes, $(ls "$BASE"/*.MNU | wc -l) menus; menu $MENU, category '$CATEGORY'"
  run add-category 1.5 add-category "quick meals" "$MENU"
  run remove-category 1.5 remove-category "$(echo "$CATEGORY" | tr 'A-Z' 'a-z')" "$MENU"
  run delete-recipes 1.5 delete-recipes "$MENU"
  run rename-category 1.5 rename-category "$CATEGORY" "Renamed category"
  run rebuild 3 rebuild
done
