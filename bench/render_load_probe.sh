#!/usr/bin/env bash
# kelmar-render of one 768 x 576 window of a map of a million entities, two
# builds side by side: the window at the map's corner, full of tiles, and one
# far from every entity, where the run is the map's load alone (reading the
# file and keeping what reaches the window) plus encoding a black picture.
# The two programs take turns in every round; the fastest of several runs of
# each is kept, in wall and in CPU time (user + system), with the page faults
# of that fastest run. Both pictures must be the same bytes, or the probe
# fails.
#
# The map is the one bench/map_file_bench.cpp loads: 400,000 tiles and
# 400,000 floors and ceilings over a dense 640-cell-wide area, a thing on
# every other cell, the demo textures in turn.
# Usage: bench/render_load_probe.sh <new kelmar-render> <old kelmar-render> [runs]
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 <new kelmar-render> <old kelmar-render> [runs]" >&2; exit 2; }
absolute() { echo "$(cd "$(dirname "$1")" 2>/dev/null && pwd)/$(basename "$1")"; }
NEW=$(absolute "$1")
OLD=$(absolute "$2")
RUNS=${3:-5}
SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
TARGET=0.5

for program in "$NEW" "$OLD"; do
  [ -x "$program" ] || { echo "render_load_probe: no kelmar-render at $program" >&2; exit 1; }
done
[[ "$RUNS" =~ ^[1-9][0-9]*$ ]] || { echo "render_load_probe: runs must be a whole number from 1, not $RUNS" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "render_load_probe: needs /usr/bin/time (Debian package time)" >&2; exit 1; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kelmar-render-load-probe.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

names=()
for f in "$SOURCE_DIR/demo/textures/"*; do
  n=${f##*/}
  names+=("${n%.*}")
done
echo "render_load_probe: writing the map" >&2
awk -v names="${names[*]}" 'BEGIN {
  k = split(names, t, " ")
  n = 400000; side = 640
  printf "TILES\r\n%d\r\n", n
  for (i = 0; i < n; i++) printf "%d,%d,0,%s,0,%d\r\n", (i % side) * 16 - 5000, int(i / side) * 16 - 5000, t[i % k + 1], i % 256
  printf "SECTORS\r\n%d\r\n", n
  for (i = 0; i < n; i++) {
    x = (i % side) * 16 - 5000; y = int(i / side) * 16 - 5000
    printf "%d,%d,%d,%d,%d,%s\r\n", x, y, x + 16, y + 16, i % 2, t[int(i / 7) % k + 1]
  }
  printf "THINGS\r\n%d\r\n", n / 2
  for (i = 0; i < n; i += 2) printf "%d,%d,%d,%s,%d\r\n", (i % side) * 16 - 5000, int(i / side) * 16 - 5000, i % 256, t[i % k + 1], i % 8
}' >"$WORK/million.qm"
cp -r "$SOURCE_DIR/demo/textures" "$WORK/textures"

declare -A WALL CPU FAULTS

# run SIDE PROGRAM REGION: one timed render of the window; keeps the
# fastest wall and CPU time per side and the faults of the fastest wall run.
# The picture goes to standard output: a file named by -o is made durable
# (fsync), and waiting for the disk is not loading.
run() {
  local side=$1 times real user sys faults TIMEFORMAT='%3R %3U %3S'
  # bash's time for the times (milliseconds), /usr/bin/time for the faults.
  if ! times=$({ time /usr/bin/time -f '%R' -o "$WORK/faults.txt" "$2" "$WORK/million.qm" \
    -o - --textures "$WORK/textures" --mode tiles --region "$3" \
    >"$WORK/$side.png" 2>"$WORK/stderr.log"; } 2>&1); then
    echo "render_load_probe: $2 failed:" >&2
    cat "$WORK/stderr.log" >&2
    exit 1
  fi
  read -r real user sys <<<"$times"
  read -r faults <"$WORK/faults.txt"
  if [ -z "${WALL[$side]:-}" ] || awk -v s="$real" -v f="${WALL[$side]}" 'BEGIN { exit !(s < f) }'; then
    WALL[$side]=$real
    FAULTS[$side]=$faults
  fi
  local cpu
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }')
  if [ -z "${CPU[$side]:-}" ] || awk -v s="$cpu" -v f="${CPU[$side]}" 'BEGIN { exit !(s < f) }'; then
    CPU[$side]=$cpu
  fi
}

for round in $(seq "$RUNS"); do
  echo "render_load_probe: round $round of $RUNS" >&2
  # Alternate which side goes first, so neither always runs in the other's wake.
  for window in "" -far; do
    region=0,0,768,576
    [ -z "$window" ] || region=1000000,1000000,768,576
    if ((round % 2)); then
      run "new$window" "$NEW" "$region"
      run "old$window" "$OLD" "$region"
    else
      run "old$window" "$OLD" "$region"
      run "new$window" "$NEW" "$region"
    fi
  done
done
for window in "" -far; do
  cmp -s "$WORK/new$window.png" "$WORK/old$window.png" ||
    { echo "render_load_probe: the two pictures differ" >&2; exit 1; }
done

echo
echo "== render load: kelmar-render of one window of a map of $(stat -c %s "$WORK/million.qm") bytes, 1,000,000 entities, fastest of $RUNS"
for window in "" -far; do
  if [ -z "$window" ]; then
    echo "  the window at the map's corner, full of tiles:"
  else
    echo "  a window far from every entity (the load, and a black picture):"
  fi
  for side in new old; do
    k=$side$window
    printf '  %-10s %6.3f s wall  %6.3f s cpu  %7d page faults\n' "$side" "${WALL[$k]}" "${CPU[$k]}" "${FAULTS[$k]}"
  done
  for unit in wall cpu; do
    if [ "$unit" = wall ]; then n=${WALL[new$window]} o=${WALL[old$window]}; else n=${CPU[new$window]} o=${CPU[old$window]}; fi
    awk -v n="$n" -v o="$o" -v t="$TARGET" -v unit="$unit" 'BEGIN {
      r = o > 0 ? n / o : 0
      printf "  %-40s %8.3f   target <= %.2f   %s  (%s)\n", "new / old", r, t, r <= t ? "PASS" : "MISS", unit }'
  done
done
echo "  the pictures are the same bytes"
