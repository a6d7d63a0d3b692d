#!/usr/bin/env bash
# The editor given a path, started from a folder that is not the workspace:
# - a map, as a file manager starts it: it works in the folder holding that
#   maps/, on that episode and map, with the map loaded;
# - a workspace folder (here named relative to the current folder, with a
#   space in its name): it works there, on its start map; U loads a map of
#   that folder and O saves it back into that folder's maps/.
# Each time the window shows exactly what the headless driver shows for the
# same workspace after the same keys, the textures of the workspace are
# loaded, and nothing is written into the folder it was started from.
# Arguments: <kelmar-editor> <build-dir>.
source "$(dirname "$0")/lib/common.bash"
e2e_setup "$@"

# Where the pointer rests, in the window and in the headless runs alike.
POINTER_X=200
POINTER_Y=150

# open_from_elsewhere WS ARG KEY...: starts the editor with the one argument
# ARG from an empty folder $WORK/elsewhere, the pointer resting in it, and
# waits until its window shows what kelmar-capture draws for WS after KEY...
open_from_elsewhere() {
  local ws=$1 arg=$2
  shift 2
  rm -rf "$WORK/elsewhere"
  mkdir "$WORK/elsewhere"
  (cd "$WORK/elsewhere" && exec "$EDITOR_BIN" "$arg" >"$WORK/stdout.log" 2>"$WORK/stderr.log") &
  EDITOR_PID=$!
  EDITOR_PIDS+=("$EDITOR_PID")
  find_editor_window
  pointer_at "$POINTER_X" "$POINTER_Y"
  capture "$ws" "$@"
  wait_until 10 "the window showing what kelmar-capture shows after '$*', pixel for pixel" screen_matches
}

# capture WS KEY...: kelmar-capture's picture of WS after KEY..., a frame
# each, with the pointer resting where the window's is, in $WORK/headless.png.
capture() {
  local ws=$1 key
  shift
  {
    for key in "$@"; do printf 'key %s\nframes 1\n' "$key"; done
    printf 'pointer %d %d\nframes 2\n' "$POINTER_X" "$POINTER_Y"
  } >"$WORK/keys.txt"
  "$BUILD_DIR/kelmar-capture" "$ws" "$WORK/keys.txt" "$WORK/headless.png" >/dev/null ||
    fail "kelmar-capture failed after '$*'"
}

screen_matches() {
  import -window "$WINDOW_ID" "$WORK/screen.png"
  differing=$(compare -metric AE "$WORK/screen.png" "$WORK/headless.png" null: 2>&1) || true
  [ "$differing" = "0" ]
}

# press_until_shown KEY WS KEY...: taps KEY in the focused window until it
# shows kelmar-capture's picture of WS after KEY... (three tries of 3 s: a
# press read together with the focus change is dropped with it).
press_until_shown() {
  local key=$1 ws=$2 try i
  shift 2
  capture "$ws" "$@"
  for try in 1 2 3; do
    tap "$key"
    for i in $(seq 30); do
      screen_matches && return 0
      sleep 0.1
    done
  done
  fail "the window does not show what kelmar-capture shows after '$*'"
}

# shows_a_map: the headless picture is not an empty map, so a map really was
# loaded.
shows_a_map() {
  [ "$(convert "$WORK/headless.png" -format '%k' info:)" -gt 50 ] || fail "the headless picture shows no map"
}

# quit_and_check WS: holds Escape, then checks the texture log of WS, that
# the folder started from is still empty, and that stderr is.
quit_and_check() {
  end_with_escape
  expected_texture_log "$1" >"$WORK/expected.log"
  cmp "$WORK/expected.log" "$WORK/stdout.log" || fail "the textures of the workspace were not loaded"
  [ -z "$(ls -A "$WORK/elsewhere")" ] || fail "the editor wrote into the folder it was started from"
  [ ! -s "$WORK/stderr.log" ] || fail "unexpected stderr: $(cat "$WORK/stderr.log")"
}

note "open maps/E2M3.qm from another folder"
ws=$WORK/workspace
make_workspace "$ws"
mkdir -p "$ws/maps"
cp "$SOURCE_DIR/demo/maps/E1M1.qm" "$ws/maps/E2M3.qm"
# Period steps the episode to 2, M twice the map to 3, U loads it.
open_from_elsewhere "$ws" "$ws/maps/E2M3.qm" Period M M U
shows_a_map
quit_and_check "$ws"

note "open a workspace folder from another folder, load with U, save with O"
ws="$WORK/demo copy"
mkdir "$ws"
cp -R "$SOURCE_DIR/demo/textures" "$SOURCE_DIR/demo/maps" "$ws/"
rm -rf "$ws/maps/.history"
# The start map, E1M1, not loaded yet: an empty map.
open_from_elsewhere "$ws" "../demo copy"
focus_editor
press_until_shown u "$ws" U
shows_a_map
# O writes the loaded map back byte for byte: all of it was loaded.
save_afresh "$ws/maps/E1M1.qm"
cmp "$SOURCE_DIR/demo/maps/E1M1.qm" "$ws/maps/E1M1.qm" || fail "the map saved with O differs from the one loaded with U"
quit_and_check "$ws"

note "all passed"
