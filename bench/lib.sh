# Helpers the benchmark scripts share (sourced, not run). Every figure with a goal is printed by
# `verdict` as: name, figure, floor, ratio, goal, ok or MISSED.
#   BUILD    the build whose programs are timed (default build/default); nothing is built here.
#   SIZES    the database sizes the size-dependent scripts run at (default 100000; BIG=1 adds
#            1000000, which takes several minutes and about 4 GB under /tmp).
#   REPS     runs of each timing, the best of them kept (the machine may be shared and noisy).
BUILD=${BUILD:-build/default}
if [ -z "${SIZES:-}" ]; then
  SIZES=100000
  [ "${BIG:-0}" = 1 ] && SIZES="100000 1000000"
fi
REPS=${REPS:-3}
BENCH_NAME=$(basename "$0" .sh)

# Ends the script with a line saying why it did not run (exit status 0: nothing failed).
skip() {
  echo "$BENCH_NAME: skipped: $*"
  exit 0
}

# Ends the script when a program of the build is missing (a failure: `make bench` builds them).
need() {
  local p
  for p in "$@"; do
    [ -x "$p" ] || { echo "$BENCH_NAME: $p is missing (build $BUILD first)" >&2; exit 1; }
  done
}

now() { date +%s.%N; }

# Seconds taken by one run of the command, its output to $OUT (default /dev/null). Writing to a
# file rather than /dev/null matters for grep, which stops at its first match on /dev/null.
elapsed() {
  local t0 t1
  t0=$(now)
  "$@" > "${OUT:-/dev/null}" 2>&1 || true
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }'
}

smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }'; }

# Best of $REPS runs of the command.
best() {
  local b="" i
  for i in $(seq "$REPS"); do b=$(smaller "$(elapsed "$@")" "$b"); done
  echo "$b"
}

# The regular files of a directory (not the undo folder or other directories in it).
files_of() { find "$1" -maxdepth 1 -type f | sort; }

# Drops the files' pages from the page cache (only theirs: the machine's other work keeps its own).
drop_cache() {
  local f
  for f in "$@"; do dd if="$f" iflag=nocache count=0 status=none; done
}

# Seconds to copy the files into SCRATCH and sync the copies: what writing those bytes costs.
# Best of $REPS; the copies are removed.
synced_copy() {
  local scratch=$1 b="" i t0 t1 f copies
  shift
  for i in $(seq "$REPS"); do
    mkdir -p "$scratch"
    copies=()
    t0=$(now)
    for f in "$@"; do
      cat "$f" > "$scratch/$(basename "$f").copy"
      copies+=("$scratch/$(basename "$f").copy")
    done
    sync "${copies[@]}"
    t1=$(now)
    rm -f "${copies[@]}"
    b=$(smaller "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')" "$b")
  done
  echo "$b"
}

# verdict NAME FIGURE FLOOR GOAL [FLOOR-NAME]: FIGURE and FLOOR in seconds, the goal a ratio bound.
verdict() {
  awk -v n="$1" -v t="$2" -v f="$3" -v g="$4" -v fn="${5:-floor}" 'BEGIN {
    r = f > 0 ? t / f : 0
    printf "%-46s %8.3f s  %s %8.3f s  ratio %5.2f  (goal <= %s) %s\n", n, t, fn, f, r, g, (r <= g ? "ok" : "MISSED")
  }'
}

# verdict_value NAME FIGURE UNIT GOAL: a figure with a plain bound (FIGURE <= GOAL).
verdict_value() {
  awk -v n="$1" -v v="$2" -v u="$3" -v g="$4" 'BEGIN {
    printf "%-46s %8.2f %s  (goal <= %s %s) %s\n", n, v, u, g, u, (v + 0 <= g + 0 ? "ok" : "MISSED")
  }'
}

# A size as a short name: 100000 -> 100k, 1000000 -> 1M.
short_size() {
  case $1 in
    *000000) echo "${1%000000}M" ;;
    *000) echo "${1%000}k" ;;
    *) echo "$1" ;;
  esac
}

# The regular files of DIR changed or made since the file STAMP was made (what a run wrote).
written_since() {
  find "$2" -maxdepth 1 -type f -newer "$1" ! -name "$(basename "$1")" | sort
}
