#!/usr/bin/env bash
# Import and export of a generated 100,000-recipe file, each timed against the I/O floor measured
# in the same run: floor = `cat FILE > DIR/copy && sync DIR/copy` of the same bytes. Every figure
# is the best of $REPS runs (warm cache). Uses $BUILD (default build/default); builds nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/default}
CTL=$BUILD/plumoctl
GEN=$BUILD/bench/genrecipes_tool
N=${N:-100000}
REPS=${REPS:-3}
for p in "$CTL" "$GEN"; do [ -x "$p" ] || { echo "missing $p (build $BUILD first)" >&2; exit 1; }; done
WORK=$(mktemp -d /tmp/plumo-bench-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

now() { date +%s.%N; }
# Seconds taken by a command.
elapsed() { local t0 t1; t0=$(now); "$@" >/dev/null; t1=$(now); awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.4f", b-a}'; }
min() { awk -v a="$1" -v b="$2" 'BEGIN{print (a=="" || b<a) ? b : a}'; }
floor_of() {  # best floor for the bytes of $1
  local best="" t
  for _ in $(seq "$REPS"); do
    t=$(elapsed sh -c "cat '$1' > '$WORK/copy' && sync '$WORK/copy'"); rm -f "$WORK/copy"; best=$(min "$best" "$t")
  done
  echo "$best"
}
report() {  # name seconds floor goal
  awk -v n="$1" -v t="$2" -v f="$3" -v g="$4" \
    'BEGIN{r=t/f; printf "%-34s %7.3f s  floor %6.3f s  ratio %5.2f  (goal <= %s) %s\n", n, t, f, r, g, (r<=g ? "ok" : "MISSED")}'
}

"$GEN" "$N" "$WORK/recipes.txt" --seed 1
BYTES=$(stat -c %s "$WORK/recipes.txt")
echo "generated $N recipes, $BYTES bytes"
FLOOR_IN=$(floor_of "$WORK/recipes.txt")

# 1. Import into an empty directory (a fresh one for every run); peak RSS from the first run.
best=""
for i in $(seq "$REPS"); do
  rm -rf "$WORK/db"; mkdir "$WORK/db"
  if [ "$i" = 1 ] && [ -x /usr/bin/time ]; then
    t0=$(now); /usr/bin/time -f %M -o "$WORK/rss" "$CTL" --dir "$WORK/db" import "$WORK/recipes.txt" > "$WORK/summary"; t1=$(now)
    t=$(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.4f", b-a}')
  else
    t=$(elapsed "$CTL" --dir "$WORK/db" import "$WORK/recipes.txt")
  fi
  best=$(min "$best" "$t")
done
cat "$WORK/summary"
report "import into an empty directory" "$best" "$FLOOR_IN" 5

# 2. Export of the "import" menu of that run.
best=""
for _ in $(seq "$REPS"); do
  t=$(elapsed "$CTL" --dir "$WORK/db" export import "$WORK/out.txt" --if-exists overwrite)
  best=$(min "$best" "$t")
done
"$CTL" --dir "$WORK/db" menus | grep -i import || true
FLOOR_OUT=$(floor_of "$WORK/out.txt")
report "export of the \"import\" menu" "$best" "$FLOOR_OUT" 3

# 3. The same file again: every recipe is a duplicate, skipped.
best=""
for _ in $(seq "$REPS"); do
  t=$(elapsed "$CTL" --dir "$WORK/db" import "$WORK/recipes.txt" --duplicates skip)
  best=$(min "$best" "$t")
done
report "import again, duplicates skipped" "$best" "$FLOOR_IN" 5

if [ -f "$WORK/rss" ]; then
  awk -v k="$(cat "$WORK/rss")" 'BEGIN{printf "%-34s %7.1f MB  (goal <= 64) %s\n", "peak RSS of the import", k/1024, (k/1024<=64 ? "ok" : "MISSED")}'
fi
