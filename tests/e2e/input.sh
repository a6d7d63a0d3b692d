#!/usr/bin/env bash
# Real X keyboard and pointer events reach the editor through SDL: map name
# keys and O, painting with the pointer held outside the window, and Left
# Shift told apart from Right Shift. Every effect is read back from the map
# file that O saves. Arguments: <kelmar-editor> <build-dir>.
source "$(dirname "$0")/lib/common.bash"
e2e_setup "$@"

run=$WORK/input
make_workspace "$run"
start_editor "$run"
find_editor_window
focus_editor

note "Period, N, Comma, M and O name and save the map"
tap period n o
wait_for_file "$run/maps/E2M0.qm" '^TILES'
tap comma m m o
map=$run/maps/E1M2.qm
wait_for_file "$map" '^TILES'

note "a held button follows the pointer outside the window"
pointer_at 100 100
xdotool mousedown 1
tap o
wait_for_file "$map" '^96,96,'
# Window x -40 is world -40, which snaps toward zero to the cell at -32.
pointer_at -40 100
tap o
wait_for_file "$map" '^-32,96,'
xdotool mouseup 1

note "Left Shift erases, Right Shift does not"
key_down "$KEYCODE_SHIFT_R"
pointer_at 300 100
xdotool mousedown 1
tap o
wait_for_file "$map" '^288,96,'
xdotool mouseup 1
key_up "$KEYCODE_SHIFT_R"
key_down Shift_L
pointer_at 100 100
xdotool mousedown 1
tap o
wait_until 5 "the tile at 96,96 erased" lacks_line "$map" '^96,96,'
xdotool mouseup 1
key_up Shift_L
has_line "$map" '^288,96,' || fail "erasing at 96,96 removed the tile at 288,96"

end_with_escape
note "all passed"
