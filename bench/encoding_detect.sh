#!/usr/bin/env bash
# How often the import's encoding detection is right, against libuchardet when the tool was built
# with it: the corpus files as they are (code page 437), each made UTF-8 and Windows-1252 with
# iconv, and the same for every single recipe of the corpus that holds a byte from 128 on (a
# short file gives a detector less to go on). Uses $BUILD (default build/default); builds nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/default}
TOOL=$BUILD/bench/encoding_detect_tool
CORPUS=${PLUMO_CORPUS_DIR:-../shared/corpus}
[ -x "$TOOL" ] || { echo "missing $TOOL (build $BUILD first)" >&2; exit 1; }
[ -d "$CORPUS" ] || { echo "encoding_detect.sh: skipped: no corpus at $CORPUS"; exit 0; }
WORK=$(mktemp -d /tmp/plumo-enc-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

args=()
add() {  # name file: the file as code page 437 and its two conversions
  local name=$1 f=$2 kind=cp437
  LC_ALL=C grep -q -P '[\x80-\xff]' "$f" || kind=ascii
  args+=("$kind=$f")
  iconv -f CP437 -t UTF-8 "$f" > "$WORK/$name.utf8"
  iconv -f CP437 -t CP1252//TRANSLIT "$f" > "$WORK/$name.1252" 2>/dev/null || true
  # A file whose only such characters have no Windows-1252 form is plain ASCII after iconv.
  local k1252=cp1252
  LC_ALL=C grep -q -P '[\x80-\xff]' "$WORK/$name.1252" || k1252=ascii
  if [ $kind = ascii ]; then args+=("ascii=$WORK/$name.utf8" "ascii=$WORK/$name.1252")
  else args+=("utf-8=$WORK/$name.utf8" "$k1252=$WORK/$name.1252"); fi
}
for f in "$CORPUS"/*.mmf "$CORPUS"/*.TXT; do add "$(basename "$f")" "$f"; done
echo "== whole files"
"$TOOL" "${args[@]}" | grep -v ' miss ' || true
"$TOOL" "${args[@]}" | grep ' miss ' | head -20 || true

# Single recipes: blocks of the corpus that hold a byte from 128 on, split at their end lines.
args=()
mkdir "$WORK/one"
for f in "$CORPUS"/*.mmf "$CORPUS"/*.TXT; do
  LC_ALL=C awk -v dir="$WORK/one" -v base="$(basename "$f")" '
    { block = block $0 "\n" }
    /^-----/ { if (block ~ /[\200-\377]/) { n++; out = dir "/" base "." n; printf "%s", block > out; close(out) } block = "" }' "$f"
done
for f in "$WORK"/one/*; do add "one.$(basename "$f")" "$f"; done
echo "== single recipes with a byte from 128 on"
"$TOOL" "${args[@]}" | grep -v ' miss ' || true
"$TOOL" "${args[@]}" | grep ' miss ' | head -20 || true
