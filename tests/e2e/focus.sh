#!/usr/bin/env bash
# The real editor and keys that went down in another program: U, O, Escape
# and Left Shift held down there while the focus comes back to the editor
# must do nothing, however long the system's key repeat runs; released and
# pressed again in the editor they work. Arguments: <kelmar-editor>
# <build-dir>.
source "$(dirname "$0")/lib/common.bash"
e2e_setup "$@"
command -v xmessage >/dev/null || fail "missing tool: xmessage"

OTHER_PID=""
OTHER_WIN=""
# set +e: under set -e the "(exit 1)" that hands on a failure would end the
# trap before the clean-up.
trap 'status=$?; set +e; [ -z "$OTHER_PID" ] || stop_process "$OTHER_PID"; (exit "$status"); e2e_cleanup' EXIT

title="kelmar-e2e-other-$$"
xmessage -title "$title" -geometry +0+0 "another program" &
OTHER_PID=$!
# Xt programs do not publish their process id: found by the unique title.
OTHER_WIN=$(timeout 10 xdotool search --sync --onlyvisible --name "^$title\$" 2>/dev/null | head -1) || true
[ -n "$OTHER_WIN" ] || fail "the other program opened no window"
focus_other() { timeout 10 xdotool windowfocus --sync "$OTHER_WIN" || fail "cannot focus the other window"; sleep 0.2; }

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

# save: O until the map file is there afresh.
save() {
  local try i
  for try in 1 2 3; do
    rm -f "$MAP"
    tap o
    for i in $(seq 40); do
      [ -f "$MAP" ] && return 0
      sleep 0.05
    done
  done
  fail "O wrote no map"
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
save
cp "$MAP" "$WORK/one-tile.qm"
click_cell 136 104
held_elsewhere u
kill -0 "$EDITOR_PID" 2>/dev/null || fail "the editor ended"
save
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
save
grep -q '^96,128,' "$MAP" || fail "no tile where the button went down: Left Shift read as held"

note "pressed again in the editor, the keys work"
cp "$WORK/two-tiles.qm" "$MAP"
tap u
frames 10
save
cmp -s "$MAP" "$WORK/two-tiles.qm" || fail "U after the focus returned did not load the map"
end_with_escape

note "all passed"
