#!/usr/bin/env bash
# The real editor and keys that went down in another program: U, O, Escape
# and Left Shift held down there while the focus comes back to the editor
# must do nothing, however long the system's key repeat runs; released and
# pressed again in the editor they work. A button let go while the window
# was minimised does not swallow the first press after it comes back. Arguments: <kelmar-editor>
# <build-dir>.
source "$(dirname "$0")/lib/common.bash"
e2e_setup "$@"
start_other_program

run=$WORK/focus
make_workspace "$run"
MAP=$run/maps/E1M1.qm
start_editor "$run"
find_editor_window
focus_editor

# click_cell X Y: one left click at window pixel (X, Y).
click_cell() {
  pointer_at "$1" "$2"
  frames 4
  xdotool mousedown 1
  frames 6
  xdotool mouseup 1
  frames 4
}

# held_elsewhere KEY: KEY goes down in the other program, the focus comes
# back to the editor and stays there well past the start of the key repeat,
# then KEY is released.
held_elsewhere() {
  focus_other
  key_down "$1"
  frames 6
  focus_editor
  sleep 1.5
  key_up "$1"
  frames 6
}

note "U held elsewhere does not replace the map in memory"
click_cell 104 104
save_afresh "$MAP"
cp "$MAP" "$WORK/one-tile.qm"
click_cell 136 104
held_elsewhere u
kill -0 "$EDITOR_PID" 2>/dev/null || fail "the editor ended"
save_afresh "$MAP"
grep -q '^128,96,' "$MAP" || fail "the tile painted after the save is gone: U fired"
cp "$MAP" "$WORK/two-tiles.qm"

note "O held elsewhere does not save"
click_cell 168 104
held_elsewhere o
cmp -s "$MAP" "$WORK/two-tiles.qm" || fail "the map file changed: O fired"

note "Escape held elsewhere does not end the editor"
held_elsewhere Escape
kill -0 "$EDITOR_PID" 2>/dev/null || fail "the editor ended: Escape fired"

note "Left Shift held elsewhere and still down at the click: the click paints"
focus_other
key_down Shift_L
frames 6
focus_editor
sleep 1
click_cell 104 136
key_up Shift_L
frames 6
save_afresh "$MAP"
grep -q '^96,128,' "$MAP" || fail "no tile where the button went down: Left Shift read as held"

note "the button let go while the window was minimised: the first drag after paints"
# There is no window manager: unmapping is what minimising does to the
# window, and the focus has to be given back by hand.
cp "$WORK/two-tiles.qm" "$MAP"
tap u
frames 6
pointer_at 104 104
frames 4
xdotool mousedown 1
frames 6
xdotool windowunmap --sync "$WINDOW_ID"
frames 6
xdotool mouseup 1
frames 6
xdotool windowmap --sync "$WINDOW_ID"
focus_editor
pointer_at 200 296
frames 4
xdotool mousedown 1
frames 4
pointer_at 232 296
frames 4
xdotool mouseup 1
frames 4
save_afresh "$MAP"
grep -q '^192,288,' "$MAP" || fail "no tile where the first drag after the restore began"
grep -q '^224,288,' "$MAP" || fail "no tile where the first drag after the restore went"

note "pressed again in the editor, the keys work"
cp "$WORK/two-tiles.qm" "$MAP"
tap u
frames 10
save_afresh "$MAP"
cmp -s "$MAP" "$WORK/two-tiles.qm" || fail "U after the focus returned did not load the map"
end_with_escape

note "all passed"
