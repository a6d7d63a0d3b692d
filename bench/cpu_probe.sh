#!/usr/bin/env bash
# The editor's own CPU use, measured from outside: the real binary on the
# demo map under Xvfb, 10 s left alone, then 10 s with the left button held
# while the pointer paints across cells. Prints the share of one core each
# phase took (process user + system time over wall time, counted by the
# kernel in ticks: over 30 s one tick is 0.03 % of a core).
# Usage: bench/cpu_probe.sh <kelmar-editor> <build-dir> [seconds]
source "$(dirname "$0")/../tests/e2e/lib/common.bash"
SECONDS_PER_PHASE=${3:-10}
e2e_setup "$1" "$2"

# utime + stime of a process, in clock ticks (fields 14 and 15 of its stat;
# the command name in field 2 can hold spaces, so count after its ')').
cpu_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }

# measure NAME COMMAND...: runs COMMAND (which lasts the phase) and prints
# the editor's CPU share meanwhile.
measure() {
  local name=$1
  shift
  local hz t0 t1 w0 w1
  hz=$(getconf CLK_TCK)
  t0=$(cpu_ticks "$EDITOR_PID")
  w0=$(date +%s.%N)
  "$@"
  t1=$(cpu_ticks "$EDITOR_PID")
  w1=$(date +%s.%N)
  awk -v n="$name" -v t="$((t1 - t0))" -v hz="$hz" -v w0="$w0" -v w1="$w1" \
    'BEGIN { printf "cpu_probe %-8s %5.2f %% of one core over %.1f s (%d ticks of %g ms)\n", n, 100 * t / hz / (w1 - w0), w1 - w0, t, 1000 / hz }'
}

idle() { sleep "$SECONDS_PER_PHASE"; }

# Back and forth over a band of cells, a new cell every few frames.
paint() {
  pointer_at 200 200
  xdotool mousedown 1
  local end=$((SECONDS + SECONDS_PER_PHASE)) x=200
  while [ "$SECONDS" -lt "$end" ]; do
    pointer_at "$x" 200
    x=$((x >= 560 ? 200 : x + 8))
    sleep 0.05
  done
  xdotool mouseup 1
}

dir=$WORK/demo
make_workspace "$dir"
mkdir -p "$dir/maps"
cp "$SOURCE_DIR/demo/maps/"* "$dir/maps/"
start_editor "$dir"
find_editor_window
focus_editor
pointer_at 400 300
tap u  # load the demo map
sleep 2
measure idle idle
measure painting paint
end_with_escape
