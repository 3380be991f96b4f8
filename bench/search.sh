#!/usr/bin/env bash
# Search speed: `plumoctl search --anywhere` on a generated database at each of $SIZES, for a word
# in about a tenth of the recipes, a word in none, and the two of them as two phrases (any match), each against
# ripgrep (`rg -c -i -F`) and grep (`grep -c -i -F`) scanning the same PLUMO.DRC for the same
# phrases in the same run. Warm cache: best of $REPS, goal at most 1x ripgrep. Cold cache (the
# database's files dropped from the page cache before every run): goal at most 1.2x grep.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
REPS=${REPS:-5}
PLUMOCTL=$BUILD/plumoctl
GEN=$BUILD/bench/gendb_tool
need "$PLUMOCTL" "$GEN"
command -v rg > /dev/null || { echo "search.sh: ripgrep is missing (make bench installs it)" >&2; exit 1; }
ROOT=$(mktemp -d /tmp/plumo-search-bench-XXXXXX)
trap 'rm -rf "$ROOT"' EXIT
FOUND=plumbago
ABSENT=xylophone
OUT=$ROOT/out

# Best of $REPS runs, each after the database's files are dropped from the page cache.
best_cold() {
  local b="" i
  for i in $(seq "$REPS"); do
    mapfile -t dbfiles < <(files_of "$DIR")
    drop_cache "${dbfiles[@]}"
    b=$(smaller "$(elapsed "$@")" "$b")
  done
  echo "$b"
}

for n in $SIZES; do
  DIR=$ROOT/db
  mkdir "$DIR"
  "$GEN" "$DIR" --recipes "$n" --menus 20 --entries 10000 --seed 1 --plant "$FOUND" --fraction 0.1 > /dev/null
  # On disk before the timing, as a database is: else the first sync of a search writes out the
  # whole database the generator just wrote.
  files_of "$DIR" | xargs -d '\n' sync
  size=$(short_size "$n")
  echo "search: $n recipes, $(stat -c %s "$DIR/PLUMO.DRC") text bytes"
  for kind in "common word" "absent word" "two phrases"; do
    case $kind in
      "common word") phrases=$FOUND; pats=(-e "$FOUND") ;;
      "absent word") phrases=$ABSENT; pats=(-e "$ABSENT") ;;
      "two phrases") phrases="$FOUND, $ABSENT"; pats=(-e "$FOUND" -e "$ABSENT") ;;
    esac
    "$PLUMOCTL" --dir "$DIR" search --anywhere "$phrases" > "$OUT"
    echo "search --anywhere '$phrases': $(wc -l < "$OUT") matches"
    files_of "$DIR" | xargs -d '\n' cat > /dev/null  # warm
    r=$(best rg -c -i -F "${pats[@]}" "$DIR/PLUMO.DRC")
    s=$(best "$PLUMOCTL" --dir "$DIR" search --anywhere "$phrases")
    verdict "search $kind at $size, warm" "$s" "$r" 1 "ripgrep"
    g=$(best_cold grep -c -i -F "${pats[@]}" "$DIR/PLUMO.DRC")
    s=$(best_cold "$PLUMOCTL" --dir "$DIR" search --anywhere "$phrases")
    verdict "search $kind at $size, cold" "$s" "$g" 1.2 "grep"
  done
  rm -rf "$DIR"
done
