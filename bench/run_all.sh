#!/usr/bin/env bash
# Runs every benchmark script and program of bench/ against the default build and prints figures.
set -euo pipefail
cd "$(dirname "$0")/.."
for s in bench/*.sh; do
  [ "$(basename "$s")" = run_all.sh ] && continue
  echo "== $s"; bash "$s"
done
for b in build/default/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $b"; "$b"
done
