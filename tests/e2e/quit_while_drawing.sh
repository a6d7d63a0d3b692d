#!/usr/bin/env bash
# Quitting while a frame is drawn over piles that once took seconds a frame:
# sectors of large textures stacked at small offsets, so that every pixel
# of the window lies under thousands of copies (35 translucent ceilings
# shown in ceilings mode; 100,000 translucent floors, and 50,000 opaque
# floors with 50,000 translucent ceilings, shown in floors mode with the
# camera moved off the sectors' corner, so that none covers the whole
# window). Those now take milliseconds: newer opaque floors hide older
# ones, and the newest translucent ones settle the window. The faint pile
# still makes long frames: 35 ceilings at alpha 1 %, whose copies never
# settle a pixel, so a frame blends every copy, tens of seconds. Escape
# and the close box must end the editor at once whatever the frame is
# drawing: the time from the key or the request to the end of the process
# is measured and must stay under a second (a generous bound for a loaded
# machine; it is about a tenth).
# Arguments: <kelmar-editor> <build-dir>
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/hostile_maps.bash"
e2e_setup "$@"

LIMIT_MS=1000

# make_offset_workspace DIR KIND: the workspace with maps/E1M1.qm holding
# the pile KIND.
make_offset_workspace() {
  local dir=$1 kind=$2
  make_workspace "$dir"
  mkdir -p "$dir/maps"
  case "$kind" in
    ceilings)
      write_translucent_texture "$dir/textures/glass.png"
      write_offset_sectors "$dir/maps/E1M1.qm" 35 1 glass
      ;;
    faint)
      write_translucent_texture "$dir/textures/glass.png" 1%
      write_offset_sectors "$dir/maps/E1M1.qm" 35 1 glass
      ;;
    floors)
      write_translucent_texture "$dir/textures/glass.png"
      write_offset_sectors "$dir/maps/E1M1.qm" 100000 0 glass
      ;;
    mixed)
      write_big_texture "$dir/textures/stone.png"
      write_translucent_texture "$dir/textures/glass.png"
      write_offset_sectors "$dir/maps/E1M1.qm" 50000 0 stone 50000 1 glass
      ;;
  esac
}

# open_offset_pile DIR KIND: starts the editor there and loads the map; for
# the floors, moves the camera up and left in tiles mode (sectors hidden,
# frames quick); then switches to the mode that shows the pile and returns
# while its first frame is drawn.
open_offset_pile() {
  local kind=$2
  start_editor "$1"
  find_editor_window
  focus_editor
  tap u
  sleep 2
  if [ "$kind" != ceilings ] && [ "$kind" != faint ]; then
    key_down w
    key_down a
    frames 30
    key_up a
    key_up w
  fi
  case "$kind" in
    ceilings | faint) tap 2 ;;
    *) tap 3 ;;
  esac
  sleep 0.5
  kill -0 "$EDITOR_PID" 2>/dev/null || fail "the editor ended on the pile"
}

# wait_exit_ms LIMIT_MS: waits for EDITOR_PID to end, at most 10 s; sets
# EXIT_STATUS and ELAPSED_MS (from the call on).
wait_exit_ms() {
  local start now
  start=$(date +%s%N)
  while kill -0 "$EDITOR_PID" 2>/dev/null; do
    now=$(date +%s%N)
    [ $(((now - start) / 1000000)) -lt 10000 ] || fail "the editor did not end within 10 s"
    sleep 0.01
  done
  now=$(date +%s%N)
  ELAPSED_MS=$(((now - start) / 1000000))
  EXIT_STATUS=0
  wait "$EDITOR_PID" || EXIT_STATUS=$?
}

for kind in ceilings faint floors mixed; do
  note "$kind: Escape"
  make_offset_workspace "$WORK/$kind-escape" "$kind"
  open_offset_pile "$WORK/$kind-escape" "$kind"
  key_down Escape
  wait_exit_ms
  key_up Escape
  note "ended after $ELAPSED_MS ms"
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS after Escape"
  [ "$ELAPSED_MS" -lt "$LIMIT_MS" ] || fail "Escape took $ELAPSED_MS ms"
  rm -rf "$WORK/$kind-escape"

  note "$kind: close box"
  make_offset_workspace "$WORK/$kind-close" "$kind"
  open_offset_pile "$WORK/$kind-close" "$kind"
  "$BUILD_DIR/e2e-close-request" "$WINDOW_ID" || fail "could not send the close request"
  wait_exit_ms
  note "ended after $ELAPSED_MS ms"
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS after the close request"
  [ "$ELAPSED_MS" -lt "$LIMIT_MS" ] || fail "the close request took $ELAPSED_MS ms"
  rm -rf "$WORK/$kind-close"
done

note "all passed"
