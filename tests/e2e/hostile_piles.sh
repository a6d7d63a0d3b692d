#!/usr/bin/env bash
# A map whose drawing piles up under the window: a million floors, each
# covering the whole window, shown in floors mode. The editor must stay
# responsive: Escape and the close box end it at once.
# Arguments: <kelmar-editor> <build-dir>
source "$(dirname "$0")/lib/common.bash"
e2e_setup "$@"

# make_pile_workspace DIR: the workspace with maps/E1M1.qm holding the pile.
make_pile_workspace() {
  make_workspace "$1"
  mkdir -p "$1/maps"
  local files=("$1"/textures/*)
  local name=${files[0]##*/}
  awk -v name="${name%.*}" 'BEGIN {
    printf "TILES\r\n0\r\nSECTORS\r\n1000000\r\n"
    for (i = 0; i < 1000000; i++) printf "0,0,100000,100000,0,%s\r\n", name
    printf "THINGS\r\n0\r\n"
  }' >"$1/maps/E1M1.qm"
}

# open_pile DIR: starts the editor there, loads the map, switches to floors.
open_pile() {
  start_editor "$1"
  find_editor_window
  focus_editor
  tap u
  sleep 3
  tap 3
  sleep 1
  kill -0 "$EDITOR_PID" 2>/dev/null || fail "the editor ended on the pile"
}

note "a million window-sized floors: Escape"
make_pile_workspace "$WORK/escape"
open_pile "$WORK/escape"
key_down Escape
wait_exit 3
key_up Escape
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS after Escape"

note "the same: close box"
make_pile_workspace "$WORK/close"
open_pile "$WORK/close"
"$BUILD_DIR/e2e-close-request" "$WINDOW_ID" || fail "could not send the close request"
wait_exit 3
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS after the close request"

note "all passed"
