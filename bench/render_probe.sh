#!/usr/bin/env bash
# kelmar-render of one 768 x 576 window on maps that pile drawing up under
# it, against the same on an empty map: times of the real program, the
# fastest of several runs, every command taking its turn in each round.
#
# A run loads the whole file, and loading tens of MB is not drawing, so each
# map is also rendered at a far-off window where nothing of it shows. Two
# ratios per map, both against the empty map:
#   with the load   its window / empty;
#   load taken out  (its window - its far window + empty) / empty.
# Both in wall time and in CPU time (user + system): the load takes about a
# second, so on a shared machine the wall-time difference can be off by
# more than the drawing it is meant to show.
# Usage: bench/render_probe.sh <kelmar-render> [runs]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 <kelmar-render> [runs]" >&2; exit 2; }
RENDER=$(cd "$(dirname "$1")" 2>/dev/null && pwd)/$(basename "$1")
RUNS=${2:-5}
SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
source "$SOURCE_DIR/tests/e2e/lib/hostile_maps.bash"

[ -x "$RENDER" ] || { echo "render_probe: no kelmar-render at $1" >&2; exit 1; }
[[ "$RUNS" =~ ^[1-9][0-9]*$ ]] || { echo "render_probe: runs must be a whole number from 1, not $RUNS" >&2; exit 1; }
command -v convert >/dev/null || { echo "render_probe: needs ImageMagick's convert" >&2; exit 1; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kelmar-render-probe.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

WINDOW=0,0,768,576
FAR=1000000,1000000,768,576  # nothing of any map below reaches here
TARGET=2

# Texture folders: the demo textures, and the same with a 2048 x 2048 one.
write_inputs() {
  mkdir -p "$WORK/demo" "$WORK/demo+2048" &&
    cp "$SOURCE_DIR/demo/textures/"* "$WORK/demo/" &&
    cp "$SOURCE_DIR/demo/textures/"* "$WORK/demo+2048/" &&
    write_big_texture "$WORK/demo+2048/wide.png" &&
    write_empty_map "$WORK/empty.qm" &&
    write_floor_pile "$WORK/floor-pile.qm" "${names[0]}" &&
    write_stacked_pile "$WORK/stacked-pile.qm" "${names[@]}" &&
    write_wide_sector "$WORK/wide-sector.qm" wide
}
names=()
for f in "$SOURCE_DIR/demo/textures/"*; do
  n=${f##*/}
  names+=("${n%.*}")
done
echo "render_probe: writing the maps" >&2
write_inputs || { echo "render_probe: cannot write the maps and textures in $WORK" >&2; exit 1; }

# The cases: label, map, mode, texture folder. Each is set against the empty
# map in the same mode with the same textures (whose loading every run pays).
CASES=(
  "1M floors 0,0,100000,100000, floors mode|floor-pile|floors|demo"
  "1M tiles on one cell + 1M things beside, tiles mode|stacked-pile|tiles|demo"
  "1M tiles on one cell + 1M things beside, floors mode|stacked-pile|floors|demo"
  "100000-px floor of a 2048 x 2048 texture, floors mode|wide-sector|floors|demo+2048"
)
EMPTIES=("tiles|demo" "floors|demo" "floors|demo+2048")

declare -A WALL CPU

# keep_fastest ARRAY KEY SECONDS
keep_fastest() {
  local -n table=$1
  if [ -z "${table[$2]:-}" ] || awk -v s="$3" -v f="${table[$2]}" 'BEGIN { exit !(s < f) }'; then
    table[$2]=$3
  fi
}

# run KEY MAP MODE TEXTURES REGION: one timed render; keeps the fastest wall
# and CPU (user + system) time per KEY.
run() {
  local key=$1 times real user sys TIMEFORMAT='%3R %3U %3S'
  if ! times=$({ time timeout 600 "$RENDER" "$WORK/$2.qm" -o "$WORK/out.png" --textures "$WORK/$4" \
    --mode "$3" --region "$5" >/dev/null 2>"$WORK/stderr.log"; } 2>&1); then
    echo "render_probe: kelmar-render failed on $2 ($3, $5):" >&2
    cat "$WORK/stderr.log" >&2
    exit 1
  fi
  read -r real user sys <<<"$times"
  keep_fastest WALL "$key" "$real"
  keep_fastest CPU "$key" "$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }')"
}

for round in $(seq "$RUNS"); do
  echo "render_probe: round $round of $RUNS" >&2
  for e in "${EMPTIES[@]}"; do
    IFS='|' read -r mode textures <<<"$e"
    run "empty|$mode|$textures" empty "$mode" "$textures" "$WINDOW"
  done
  for c in "${CASES[@]}"; do
    IFS='|' read -r _ map mode textures <<<"$c"
    run "$map|$mode|window" "$map" "$mode" "$textures" "$WINDOW"
    run "$map|$mode|far" "$map" "$mode" "$textures" "$FAR"
  done
done

echo
echo "== render: kelmar-render of one 768 x 576 window, fastest of $RUNS runs, wall (cpu) seconds"
for e in "${EMPTIES[@]}"; do
  IFS='|' read -r mode textures <<<"$e"
  k="empty|$mode|$textures"
  printf '  %-64s %7.3f (%.3f)\n' "empty map, $mode mode, $textures textures" "${WALL[$k]}" "${CPU[$k]}"
done
for c in "${CASES[@]}"; do
  IFS='|' read -r label map mode _ <<<"$c"
  w="$map|$mode|window" f="$map|$mode|far"
  awk -v l="$label" -v w="${WALL[$w]}" -v f="${WALL[$f]}" -v cw="${CPU[$w]}" -v cf="${CPU[$f]}" 'BEGIN {
    printf "  %-64s %7.3f (%.3f)   far window %.3f (%.3f), drawing %.3f (%.3f)\n", l, w, cw, f, cf, w - f, cw - cf }'
done
# ratios UNIT TABLE: both ratios of every case, from the wall or CPU times in TABLE.
ratios() {
  local -n t=$2
  local c label map mode textures
  echo "== render: ratios against the empty map, same mode and textures ($1)"
  for c in "${CASES[@]}"; do
    IFS='|' read -r label map mode textures <<<"$c"
    awk -v l="$label" -v w="${t[$map|$mode|window]}" -v f="${t[$map|$mode|far]}" \
      -v e="${t[empty|$mode|$textures]}" -v t="$TARGET" -v unit="$1" 'BEGIN {
        with = w / e; without = (w - f + e) / e
        printf "  %-64s %8.3f   target <= %.2f   %s  (%s, with the load)\n", l, with, t, with <= t ? "PASS" : "MISS", unit
        printf "  %-64s %8.3f   target <= %.2f   %s  (%s, load taken out)\n", "", without, t,
               without <= t ? "PASS" : "MISS", unit
      }'
  done
}
ratios wall WALL
ratios cpu CPU
