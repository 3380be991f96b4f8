#!/usr/bin/env bash
# `plumoctl check` on a generated database (20 menus of 10,000 entries) against `cat` of every
# file of it to /dev/null, warm cache, at each of $SIZES (best of $REPS). Goal: at most 2x the cat.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
PLUMOCTL=$BUILD/plumoctl
GENDB=$BUILD/bench/gendb_tool
need "$PLUMOCTL" "$GENDB"
ROOT=$(mktemp -d /tmp/plumo-check-bench-XXXXXX)
trap 'rm -rf "$ROOT"' EXIT
for n in $SIZES; do
  DIR=$ROOT/$n
  mkdir "$DIR"
  "$GENDB" "$DIR" --recipes "$n" --menus 20 --entries 10000 --seed 1 > /dev/null
  mapfile -t files < <(files_of "$DIR")
  cat "${files[@]}" > /dev/null  # warm the cache
  "$PLUMOCTL" --dir "$DIR" check > "$ROOT/check.out"
  echo "check: $n recipes, $(cat "${files[@]}" | wc -c) bytes in ${#files[@]} files; $(tail -n 1 "$ROOT/check.out")"
  cat_s=$(OUT=/dev/null best cat "${files[@]}")
  check_s=$(OUT=$ROOT/check.out best "$PLUMOCTL" --dir "$DIR" check)
  verdict "check at $(short_size "$n")" "$check_s" "$cat_s" 2 "cat"
  rm -rf "$DIR"
done
