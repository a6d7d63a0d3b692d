#!/usr/bin/env bash
# Unsaved work survives quitting: paint a tile, hold Escape without saving,
# start again. The recovery snapshot in maps/.history holds the tile, the
# start-up line names it, and the way back the documentation gives (copy
# the snapshot over the map, press U) brings the tile back into the editor.
# Arguments: <kelmar-editor> <build-dir>.
source "$(dirname "$0")/lib/common.bash"
e2e_setup "$@"

run=$WORK/recovery
make_workspace "$run"
history=$run/maps/.history

note "paint a tile and quit with Escape, unsaved"
start_editor "$run"
find_editor_window
focus_editor
pointer_at 200 200
xdotool mousedown 1
frames 10
xdotool mouseup 1
frames 5
end_with_escape
[ ! -e "$run/maps/E1M1.qm" ] || fail "quitting wrote a map file"
shopt -s nullglob
snapshots=("$history"/E1M1.*.snapshot.qm)
[ ${#snapshots[@]} -eq 1 ] || fail "expected one snapshot, found: $(ls -A "$history" 2>&1)"
snapshot=${snapshots[0]}
# Window (200, 200) at camera (0, 0) is the cell at (192, 192).
has_line "$snapshot" '^192,192,0,' || fail "the snapshot lacks the painted tile: $(cat "$snapshot")"
head -c 7 "$snapshot" | cmp -s - <(printf 'TILES\r\n') || fail "the snapshot is not a map file"

note "the next start names the snapshot"
start_editor "$run"
find_editor_window
name=maps/.history/$(basename "$snapshot")
wait_for_file "$run/stderr.log" "$name"
[ "$(wc -l <"$run/stderr.log")" -eq 1 ] || fail "more than one line at start-up: $(cat "$run/stderr.log")"
end_with_escape
snapshots=("$history"/E1M1.*.snapshot.qm)
[ ${#snapshots[@]} -eq 1 ] || fail "quitting without changes wrote another snapshot"

note "copied over the map, loaded with U and saved with O, the snapshot is the map"
cp "$snapshot" "$WORK/snapshot.qm"
cp "$snapshot" "$run/maps/E1M1.qm"
start_editor "$run"
find_editor_window
focus_editor
frames 10
tap u
frames 10
tap o
wait_until 5 "the saved map holding the tile" has_line "$run/maps/E1M1.qm" '^192,192,0,'
cmp -s "$WORK/snapshot.qm" "$run/maps/E1M1.qm" || fail "the map saved after loading the snapshot differs from it"
[ ! -e "$snapshot" ] || fail "saving the map left its snapshot behind"
end_with_escape
lacks_line "$run/stderr.log" 'recovery snapshot' || fail "start-up still reported the snapshot: $(cat "$run/stderr.log")"
note "recovery: all passed"
