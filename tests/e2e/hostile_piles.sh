#!/usr/bin/env bash
# Maps whose drawing piles up under the window, shown in floors mode: a
# million floors each covering the window; a million tiles stacked on one
# cell (drawn dimmed, a translucent pile) with a million things on the next;
# one floor 100,000 pixels wide of a 2048 x 2048 texture (thousands of
# overlapping copies). The editor must stay responsive on each: Escape and
# the close box end it at once. The limit is a hang detector, not a timing.
# Arguments: <kelmar-editor> <build-dir>
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/hostile_maps.bash"
e2e_setup "$@"

# make_pile_workspace DIR KIND: the workspace with maps/E1M1.qm holding the
# pile KIND (floors, stacked or wide).
make_pile_workspace() {
  local dir=$1 kind=$2 f names=()
  make_workspace "$dir"
  mkdir -p "$dir/maps"
  for f in "$dir"/textures/*; do
    f=${f##*/}
    names+=("${f%.*}")
  done
  case "$kind" in
    floors) write_floor_pile "$dir/maps/E1M1.qm" "${names[0]}" ;;
    stacked) write_stacked_pile "$dir/maps/E1M1.qm" "${names[@]}" ;;
    wide)
      write_big_texture "$dir/textures/wide.png"
      write_wide_sector "$dir/maps/E1M1.qm" wide
      ;;
  esac
}

# open_pile DIR: starts the editor there, loads the map, switches to floors;
# returns while the first frames in floors mode, the costliest, are drawn.
open_pile() {
  start_editor "$1"
  find_editor_window
  focus_editor
  tap u
  sleep 3
  tap 3
  frames 2
  kill -0 "$EDITOR_PID" 2>/dev/null || fail "the editor ended on the pile"
}

for kind in floors stacked wide; do
  case "$kind" in
    floors) what="a million window-sized floors" ;;
    stacked) what="a million tiles on one cell, drawn dimmed, and a million things beside" ;;
    wide) what="one floor 100,000 pixels wide of a 2048 x 2048 texture" ;;
  esac

  note "$what: Escape"
  make_pile_workspace "$WORK/$kind-escape" "$kind"
  open_pile "$WORK/$kind-escape"
  key_down Escape
  wait_exit 3
  key_up Escape
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS after Escape"
  rm -rf "$WORK/$kind-escape"

  note "the same: close box"
  make_pile_workspace "$WORK/$kind-close" "$kind"
  open_pile "$WORK/$kind-close"
  "$BUILD_DIR/e2e-close-request" "$WINDOW_ID" || fail "could not send the close request"
  wait_exit 3
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS after the close request"
  rm -rf "$WORK/$kind-close"
done

note "all passed"
