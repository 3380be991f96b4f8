#!/usr/bin/env bash
# Times `plumoctl check` on a generated database of 100,000 recipes against `cat` of the same
# files to /dev/null (warm cache, best of 3) and prints the ratio. Builds nothing: uses the
# binaries of build/default, or of $BUILD.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/default}
PLUMOCTL=$BUILD/plumoctl
GENDB=$BUILD/bench/gendb_tool
RECIPES=${RECIPES:-100000}
for b in "$PLUMOCTL" "$GENDB"; do
  [ -x "$b" ] || { echo "check.sh: $b is missing; build it first" >&2; exit 1; }
done
DIR=$(mktemp -d /tmp/plumo-check-bench-XXXXXX)
trap 'rm -rf "$DIR"' EXIT
"$GENDB" "$DIR" --recipes "$RECIPES" --menus 20 --entries 10000 --seed 1 > /dev/null

now() { date +%s%N; }
best() {  # best of 3 wall-clock nanoseconds of the command
  local best=0 t0 t1 d
  for _ in 1 2 3; do
    t0=$(now); "$@" > /dev/null; t1=$(now)
    d=$((t1 - t0))
    if [ "$best" -eq 0 ] || [ "$d" -lt "$best" ]; then best=$d; fi
  done
  echo "$best"
}
files=("$DIR"/*)
cat "${files[@]}" > /dev/null  # warm the cache
"$PLUMOCTL" --dir "$DIR" check > /dev/null
bytes=$(cat "${files[@]}" | wc -c)
cat_ns=$(best cat "${files[@]}")
check_ns=$(best "$PLUMOCTL" --dir "$DIR" check)
awk -v c="$check_ns" -v k="$cat_ns" -v b="$bytes" -v n="$RECIPES" 'BEGIN {
  printf "check: %d recipes, %.1f MB in %d files\n", n, b / 1e6, 0
  printf "check: plumoctl check %.1f ms, cat %.1f ms, ratio %.2f (goal <= 2)\n", c / 1e6, k / 1e6, c / k
}' | sed "s/ in 0 files/ in ${#files[@]} files/"
