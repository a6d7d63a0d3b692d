#!/usr/bin/env bash
# The real editor where input and files go wrong: keys held while the focus
# goes to another program and back (nothing may stay stuck), the pointer
# leaving the window with and without a button held, Escape and the close
# box while the palette is open, and O while temporary files of an earlier,
# killed save lie in maps/. Arguments: <kelmar-editor> <build-dir>.
source "$(dirname "$0")/lib/common.bash"
e2e_setup "$@"

# shot NAME: a screenshot of the editor window as $WORK/NAME.png.
shot() { import -window "$WINDOW_ID" "$WORK/$1.png"; }

# differing A B: how many pixels differ between two screenshots.
differing() { compare -metric AE "$WORK/$1.png" "$WORK/$2.png" null: 2>&1 || true; }

# still NAME: two screenshots half a second apart are the same, so nothing
# moves (the status overlay shows the cursor's world position, which moves
# with the camera).
still() {
  frames 6
  shot "$1-a"
  frames 30
  shot "$1-b"
  [ "$(differing "$1-a" "$1-b")" = "0" ] || fail "$1: the picture still changes: the camera moves"
}

# moving NAME: the opposite.
moving() {
  shot "$1-a"
  frames 20
  shot "$1-b"
  [ "$(differing "$1-a" "$1-b")" != "0" ] || fail "$1: the picture does not change: the camera stands"
}

note "a key held while the focus goes away and comes back is released"
run=$WORK/focus
make_workspace "$run"
start_editor "$run"
find_editor_window
start_other_program
focus_editor
pointer_at 200 150
frames 6
key_down d
frames 10
moving "d-held"
# Released while another program has the focus: the editor never sees it go up.
focus_other
key_up d
focus_editor
still "released-elsewhere"
# Held while the focus goes away and back, released in the editor: stops.
key_down d
frames 10
moving "d-held-again"
focus_other
focus_editor
key_up d
still "released-after-return"
tap d
still "after-a-tap"

note "Left Shift released in another program does not stay held"
# Paint one tile, hold Left Shift, let go of it while another program has
# the focus, then hold the button on the same cell: with Shift up that
# paints (the tile stays); a stuck Shift would erase it.
tap r
pointer_at 104 104
frames 6
xdotool mousedown 1
frames 6
xdotool mouseup 1
save_afresh "$run/maps/E1M1.qm"
grep -q '^96,96,' "$run/maps/E1M1.qm" || fail "no tile where the button went down"
key_down Shift_L
frames 6
focus_other
key_up Shift_L
focus_editor
xdotool mousedown 1
frames 10
xdotool mouseup 1
frames 3
save_afresh "$run/maps/E1M1.qm"
grep -q '^96,96,' "$run/maps/E1M1.qm" || fail "a Left Shift released elsewhere still erased"
stop_other
end_with_escape

note "the pointer outside the window, without and with a button held"
run=$WORK/pointer
make_workspace "$run"
start_editor "$run"
find_editor_window
focus_editor
# Leaving, the pointer is last seen at the window's edge; moving about
# outside then changes nothing.
pointer_at 200 150
frames 6
pointer_at -100 150
still "outside"
pointer_at -60 500
frames 10
shot "further-outside"
[ "$(differing outside-b further-outside)" = "0" ] || fail "without a button, the cursor followed the pointer outside"
pointer_at 300 200
frames 10
shot "back-inside"
[ "$(differing outside-b back-inside)" != "0" ] || fail "the cursor did not follow the pointer back"
# Pressed inside, released outside: the button must not stay down.
pointer_at 104 104
frames 6
xdotool mousedown 1
frames 6
pointer_at -40 104
frames 6
xdotool mouseup 1
frames 6
pointer_at 300 300
frames 20
save_afresh "$run/maps/E1M1.qm"
grep -q '^96,96,' "$run/maps/E1M1.qm" || fail "no tile where the button went down"
grep -q '^-32,96,' "$run/maps/E1M1.qm" || fail "no tile where the held button went outside"
! grep -q '^288,288,' "$run/maps/E1M1.qm" || fail "the button released outside stayed down"
end_with_escape

note "Escape and the close box while the palette is open"
for how in escape close; do
  run=$WORK/palette-$how
  make_workspace "$run"
  start_editor "$run"
  find_editor_window
  focus_editor
  pointer_at 200 150
  frames 6
  shot "map-$how"
  tap Tab
  frames 10
  shot "palette-$how"
  [ "$(differing "map-$how" "palette-$how")" != "0" ] || fail "Tab did not open the palette"
  if [ "$how" = escape ]; then
    end_with_escape
  else
    "$BUILD_DIR/e2e-close-request" "$WINDOW_ID" || fail "could not send the close request"
    wait_exit 10
    [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS after the close request"
  fi
  [ ! -e "$run/maps" ] || fail "the editor wrote maps/ on the way out"
done

note "O with temporary files of a killed save in the way"
run=$WORK/leftovers
make_workspace "$run"
start_editor "$run"
find_editor_window
focus_editor
# The names this process's first save would try: its id and a counter from 0.
mkdir -p "$run/maps"
printf 'TILES\r\n7\r\n1,2' >"$run/maps/.E1M1.qm.tmp-$EDITOR_PID-0"
printf 'keep me' >"$WORK/victim"
ln -s "$WORK/victim" "$run/maps/.E1M1.qm.tmp-$EDITOR_PID-1"
mkdir "$run/maps/.E1M1.qm.tmp-$EDITOR_PID-2"
tap o
wait_for_file "$run/maps/E1M1.qm" '^THINGS'
printf 'TILES\r\n0\r\nSECTORS\r\n0\r\nTHINGS\r\n0\r\n' | cmp - "$run/maps/E1M1.qm" || fail "the saved map is wrong"
[ "$(cat "$run/maps/.E1M1.qm.tmp-$EDITOR_PID-0")" = "$(printf 'TILES\r\n7\r\n1,2')" ] || fail "the leftover was written to"
[ "$(cat "$WORK/victim")" = "keep me" ] || fail "the save wrote through a leftover link"
[ -d "$run/maps/.E1M1.qm.tmp-$EDITOR_PID-2" ] || fail "the leftover folder went"
[ ! -s "$run/stderr.log" ] || fail "the save complained: $(cat "$run/stderr.log")"
end_with_escape

note "all passed"
