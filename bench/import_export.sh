#!/usr/bin/env bash
# Import and export of a generated recipe file at each of $SIZES recipes (best of $REPS, warm
# cache). Each time is a ratio to its floor, measured in the same run: what the run must do with
# the bytes, i.e. read its input file and write and sync a copy of every file it wrote.
#   import into an empty directory    goal <= 2
#   import again, duplicates skipped  goal <= 2
#   export of the "import" menu       goal <= 3
# The peak RSS of an import (/usr/bin/time) beyond that of a 10,000-recipe import,
# per stored recipe: goal <= 150 bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
CTL=$BUILD/plumoctl
GEN=$BUILD/bench/genrecipes_tool
need "$CTL" "$GEN" /usr/bin/time
WORK=$(mktemp -d /tmp/plumo-bench-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# Seconds to read FILE and write and sync copies of the files after it: the run's floor.
floor_of() {
  local input=$1 copy
  shift
  copy=$(synced_copy "$WORK/copies" "$@")
  awk -v c="$copy" -v r="$(OUT=/dev/null best cat "$input")" 'BEGIN { printf "%.4f", c + r }'
}

# Peak RSS in kB and the number of recipes stored by an import of FILE into a new directory.
rss_of_import() {
  rm -rf "$WORK/rssdb"; mkdir "$WORK/rssdb"
  /usr/bin/time -f %M -o "$WORK/rss" "$CTL" --dir "$WORK/rssdb" import "$1" > /dev/null
  echo "$(cat "$WORK/rss") $(( ($(stat -c %s "$WORK/rssdb/PLUMO.IDX") / 130) - 1 ))"
}

"$GEN" 10000 "$WORK/base.txt" --seed 2
read -r base_kb base_n < <(rss_of_import "$WORK/base.txt")
for n in $SIZES; do
  size=$(short_size "$n")
  "$GEN" "$n" "$WORK/recipes.txt" --seed 1
  echo "import: generated $n recipes, $(stat -c %s "$WORK/recipes.txt") bytes"

  # Into an empty directory, a fresh one every run.
  b=""
  for i in $(seq "$REPS"); do
    rm -rf "$WORK/db"; mkdir "$WORK/db"
    touch "$WORK/stamp"
    OUT=$WORK/summary
    b=$(smaller "$(elapsed "$CTL" --dir "$WORK/db" import "$WORK/recipes.txt")" "$b")
    unset OUT
  done
  cat "$WORK/summary"
  mapfile -t wrote < <(written_since "$WORK/stamp" "$WORK/db")
  verdict "import into an empty directory at $size" "$b" "$(floor_of "$WORK/recipes.txt" "${wrote[@]}")" 2

  # Export of the "import" menu of that run.
  touch "$WORK/stamp"
  b=$(best "$CTL" --dir "$WORK/db" export import "$WORK/out.txt" --if-exists overwrite)
  verdict "export of the \"import\" menu at $size" "$b" "$(floor_of "$WORK/db/IMPORT.MNU" "$WORK/out.txt")" 3
  rm -f "$WORK/out.txt"

  # The same file again: every recipe is a duplicate, skipped.
  touch "$WORK/stamp"
  b=$(best "$CTL" --dir "$WORK/db" import "$WORK/recipes.txt" --duplicates skip)
  mapfile -t wrote < <(written_since "$WORK/stamp" "$WORK/db")
  verdict "import again, duplicates skipped, at $size" "$b" "$(floor_of "$WORK/recipes.txt" "${wrote[@]}")" 2
  rm -rf "$WORK/db"

  read -r kb stored < <(rss_of_import "$WORK/recipes.txt")
  rm -rf "$WORK/rssdb"
  echo "import: peak RSS $((kb / 1024)) MB storing $stored recipes, $((base_kb / 1024)) MB storing $base_n"
  verdict_value "import RSS per stored recipe at $size" \
    "$(awk -v a="$kb" -v b="$base_kb" -v n="$stored" -v m="$base_n" 'BEGIN { printf "%.1f", (a - b) * 1024 / (n - m) }')" \
    bytes 150
  rm -f "$WORK/recipes.txt"
done
