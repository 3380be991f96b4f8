#!/usr/bin/env bash
# Runs every benchmark script and program of bench/ against the default build (or $BUILD) and
# prints their figures. A benchmark that lacks its input says so on a line and is skipped; one that
# fails is named at the end, after the others have run, and makes the exit status 1. Programs
# that need a display (the SDL ones) run on a virtual X server. BIG=1 adds the runs at 1,000,000
# recipes to the size-dependent scripts (several minutes more).
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/default}
export BUILD
DISPLAY_BENCHES="saver_bench"
failed=()
for s in bench/*.sh; do
  case $(basename "$s") in run_all.sh | lib.sh) continue ;; esac
  echo "== $s"
  bash "$s" || failed+=("$s")
done
for b in "$BUILD"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $b"
  if [[ " $DISPLAY_BENCHES " == *" $(basename "$b") "* ]]; then
    if command -v xvfb-run > /dev/null; then
      xvfb-run -a -s "-screen 0 1024x768x24" "$b" || failed+=("$b")
    else
      echo "$(basename "$b"): skipped: no xvfb-run for its display"
    fi
  else
    "$b" || failed+=("$b")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "== failed: ${failed[*]}"
  exit 1
fi
echo "== every benchmark ran"
