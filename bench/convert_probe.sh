#!/usr/bin/env bash
# kelmar-convert on a map of 10^6 tiles, both ways, against the floor of
# reading its input and writing its output's bytes with cat, the page cache
# warm; and its peak memory against the size of the JSON. The fastest of
# several runs, every command taking its turn in each round. Outputs go to
# files through standard output, as cat's do; the -o rows add what the
# atomic replacement costs (the flush to disk above all).
# With a second kelmar-convert (an older build), it runs beside the first
# and its figures are printed too.
# Usage: bench/convert_probe.sh <kelmar-convert> [runs] [other kelmar-convert]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 <kelmar-convert> [runs] [other kelmar-convert]" >&2; exit 2; }
absolute() { echo "$(cd "$(dirname "$1")" 2>/dev/null && pwd)/$(basename "$1")"; }
CONVERT=$(absolute "$1")
RUNS=${2:-5}
OTHER=${3:+$(absolute "$3")}
[ -x "$CONVERT" ] || { echo "convert_probe: no kelmar-convert at $1" >&2; exit 1; }
[ -z "$OTHER" ] || [ -x "$OTHER" ] || { echo "convert_probe: no kelmar-convert at $3" >&2; exit 1; }
[[ "$RUNS" =~ ^[1-9][0-9]*$ ]] || { echo "convert_probe: runs must be a whole number from 1, not $RUNS" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "convert_probe: needs /usr/bin/time for the peak memory" >&2; exit 1; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kelmar-convert-probe.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# 10^6 tiles in rows of 1000, four texture names, flags and ids varied.
echo "convert_probe: writing the map" >&2
awk 'BEGIN {
  printf "TILES\r\n1000000\r\n"
  for (i = 0; i < 1000000; i++)
    printf "%d,%d,0,wall%d,%d,%d\r\n", (i % 1000) * 16 - 8000, int(i / 1000) * 16 - 8000, i % 4, i % 3, i % 256
  printf "SECTORS\r\n0\r\nTHINGS\r\n0\r\n"
}' >"$WORK/map.qm"
"$CONVERT" "$WORK/map.qm" >"$WORK/map.json"
"$CONVERT" "$WORK/map.json" | cmp -s - "$WORK/map.qm" ||
  { echo "convert_probe: map -> JSON -> map changed the bytes" >&2; exit 1; }
JSON_BYTES=$(stat -c %s "$WORK/map.json")

declare -A WALL CPU PEAK

# run KEY COMMAND...: one timed run; keeps the fastest wall and CPU (user +
# system) time and the largest peak resident size (kB) per KEY. The wall
# time is taken in microseconds around the run: /usr/bin/time's counts in
# 10 ms, and a floor of 20 ms then swung every ratio by half.
run() {
  local key=$1 seconds user sys kb start
  shift
  start=$EPOCHREALTIME
  /usr/bin/time -o "$WORK/time.txt" -f '%e %U %S %M' "$@" 2>/dev/null || { echo "convert_probe: failed: $*" >&2; exit 1; }
  seconds=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
  read -r _ user sys kb <"$WORK/time.txt"
  local cpu
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
  if [ -z "${WALL[$key]:-}" ] || awk -v s="$seconds" -v f="${WALL[$key]}" 'BEGIN { exit !(s < f) }'; then
    WALL[$key]=$seconds
  fi
  if [ -z "${CPU[$key]:-}" ] || awk -v s="$cpu" -v f="${CPU[$key]}" 'BEGIN { exit !(s < f) }'; then
    CPU[$key]=$cpu
  fi
  if [ -z "${PEAK[$key]:-}" ] || [ "$kb" -gt "${PEAK[$key]}" ]; then PEAK[$key]=$kb; fi
}

floor_to_json() { cat "$WORK/map.qm" >/dev/null && cat "$WORK/map.json" >"$WORK/floor.json"; }
floor_to_map() { cat "$WORK/map.json" >/dev/null && cat "$WORK/map.qm" >"$WORK/floor.qm"; }
export -f floor_to_json floor_to_map
export WORK

converters=("new|$CONVERT")
[ -z "$OTHER" ] || converters+=("old|$OTHER")
echo "convert_probe: $RUNS rounds" >&2
for ((round = 0; round < RUNS; round++)); do
  run floor-json bash -c floor_to_json
  for c in "${converters[@]}"; do
    name=${c%%|*} program=${c#*|}
    run "$name-json" bash -c "\"$program\" \"$WORK/map.qm\" >\"$WORK/out.json\""
    run "$name-json-o" "$program" "$WORK/map.qm" -o "$WORK/out-o.json"
  done
  run floor-map bash -c floor_to_map
  for c in "${converters[@]}"; do
    name=${c%%|*} program=${c#*|}
    run "$name-map" bash -c "\"$program\" \"$WORK/map.json\" >\"$WORK/out.qm\""
    run "$name-map-o" "$program" "$WORK/map.json" -o "$WORK/out-o.qm"
  done
done
cmp -s "$WORK/out.json" "$WORK/map.json" && cmp -s "$WORK/out.qm" "$WORK/map.qm" ||
  { echo "convert_probe: an output differs from the reference" >&2; exit 1; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r != "-" && r <= t ? "PASS" : "MISS") }'; }
# On a busy machine wall time mostly measures waiting for a core; CPU time
# (user + system) is the steadier figure, but /usr/bin/time counts it in
# 10 ms, so its ratios to a floor of 10 – 30 ms are rough.
echo "== kelmar-convert, 10^6 tiles: $(stat -c %s "$WORK/map.qm") B map, $JSON_BYTES B JSON (fastest of $RUNS)"
printf '  %-40s %7s %7s  %8s %8s\n' "" "wall s" "CPU s" "/ floor" "(CPU)"
for way in json map; do
  label="floor $([ "$way" = json ] && echo "map -> JSON: cat map, cat JSON>" || echo "JSON -> map: cat JSON, cat map>")"
  printf '  %-40s %7s %7s\n' "$label" "${WALL[floor-$way]}" "${CPU[floor-$way]}"
done
for c in "${converters[@]}"; do
  name=${c%%|*}
  for way in json map; do
    for how in "" "-o"; do
      key=$name-$way$how
      r=$(ratio "${WALL[$key]}" "${WALL[floor-$way]}")
      rc=$(ratio "${CPU[$key]}" "${CPU[floor-$way]}")
      m=$(ratio "$((PEAK[$key] * 1024))" "$JSON_BYTES")
      target=3
      [ "$way" = map ] && target=5
      label="$name: $([ "$way" = json ] && echo "map -> JSON" || echo "JSON -> map")$([ -n "$how" ] && echo ", -o file" || echo ", > file")"
      line=$(printf '  %-40s %7s %7s  %8s %8s;  peak %s x the JSON' "$label" "${WALL[$key]}" "${CPU[$key]}" "$r" "$rc" "$m")
      if [ -z "$how" ] && [ "$name" = new ]; then
        line+="  (targets <= $target, <= 1.5: $(verdict "$r" "$target") wall, $(verdict "$rc" "$target") CPU, $(verdict "$m" 1.5) memory)"
      fi
      echo "$line"
    done
  done
done
