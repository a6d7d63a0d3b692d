#!/usr/bin/env bash
# The editor given a map by path, as a file manager starts it: from a folder
# that is not the workspace, it works in the folder holding that maps/, on
# that episode and map, with the map loaded. The window shows exactly what
# the headless driver shows after choosing that map and pressing U.
# Arguments: <kelmar-editor> <build-dir>.
source "$(dirname "$0")/lib/common.bash"
e2e_setup "$@"

ws=$WORK/workspace
make_workspace "$ws"
mkdir -p "$ws/maps" "$WORK/elsewhere"
cp "$SOURCE_DIR/demo/maps/E1M1.qm" "$ws/maps/E2M3.qm"

note "open maps/E2M3.qm from another folder"
(cd "$WORK/elsewhere" && exec "$EDITOR_BIN" "$ws/maps/E2M3.qm" >"$WORK/stdout.log" 2>"$WORK/stderr.log") &
EDITOR_PID=$!
EDITOR_PIDS+=("$EDITOR_PID")
find_editor_window

# Period steps the episode to 2, M twice the map to 3, U loads it.
cat >"$WORK/chosen.txt" <<'SCRIPT'
key 190
frames 1
key 77
frames 1
key 77
frames 1
key 85
frames 1
pointer 200 150
frames 2
SCRIPT
"$BUILD_DIR/kelmar-capture" "$ws" "$WORK/chosen.txt" "$WORK/headless.png" >/dev/null
pointer_at 200 150
screen_matches() {
  import -window "$WINDOW_ID" "$WORK/screen.png"
  differing=$(compare -metric AE "$WORK/screen.png" "$WORK/headless.png" null: 2>&1) || true
  [ "$differing" = "0" ]
}
wait_until 10 "the window showing map E2M3 loaded, pixel for pixel" screen_matches
# The headless picture is not an empty map: the map really was loaded.
[ "$(convert "$WORK/headless.png" -format '%k' info:)" -gt 50 ] || fail "the headless picture shows no map"

end_with_escape
expected_texture_log "$ws" >"$WORK/expected.log"
cmp "$WORK/expected.log" "$WORK/stdout.log" || fail "the textures of the workspace were not loaded"
[ -z "$(ls -A "$WORK/elsewhere")" ] || fail "the editor wrote into the folder it was started from"
[ ! -s "$WORK/stderr.log" ] || fail "unexpected stderr: $(cat "$WORK/stderr.log")"

note "all passed"
