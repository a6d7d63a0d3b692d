#!/usr/bin/env bash
# The real editor in a real window: opens centred at 768 x 576 with its
# title, logs its textures, shows the same picture as the headless driver,
# hides the pointer over it, ends on Escape and on a close-box request, and
# fails cleanly without a display.
# Arguments: <kelmar-editor> <build-dir>.
source "$(dirname "$0")/lib/common.bash"
e2e_setup "$@"

note "start, window, texture log, picture, Escape"
run=$WORK/first
make_workspace "$run"
start_editor "$run"
find_editor_window
[ "$(window_info Width)x$(window_info Height)" = "${WINDOW_WIDTH}x${WINDOW_HEIGHT}" ] ||
  fail "client area is $(window_info Width)x$(window_info Height)"
[ "$(xdotool getwindowname "$WINDOW_ID")" = "$WINDOW_TITLE" ] || fail "wrong title"
read -r screen_w screen_h < <(xdotool getdisplaygeometry)
[ "$(window_info "Absolute upper-left X"),$(window_info "Absolute upper-left Y")" = \
  "$(((screen_w - WINDOW_WIDTH) / 2)),$(((screen_h - WINDOW_HEIGHT) / 2))" ] || fail "window not centred"

# With only the pointer moved, the window shows what the headless driver
# draws for the same workspace and pointer, pixel for pixel.
printf 'pointer 200 150\nframes 1\n' >"$WORK/one_frame.txt"
"$BUILD_DIR/kelmar-capture" "$run" "$WORK/one_frame.txt" "$WORK/headless.png" >/dev/null
pointer_at 200 150
screen_matches() {
  import -window "$WINDOW_ID" "$WORK/screen.png"
  [ "$(identify -format '%wx%h' "$WORK/screen.png")" = "${WINDOW_WIDTH}x${WINDOW_HEIGHT}" ] ||
    fail "screenshot is $(identify -format '%wx%h' "$WORK/screen.png")"
  differing=$(compare -metric AE "$WORK/screen.png" "$WORK/headless.png" null: 2>&1) || true
  [ "$differing" = "0" ]
}
# Polled: the editor may take a few frames to see the pointer.
wait_until 10 "the window showing the headless frame pixel for pixel" screen_matches

# The pointer is hidden over the window only.
pointer_hidden() { local s=0; "$BUILD_DIR/e2e-cursor-shown" || s=$?; [ "$s" -eq 1 ]; }
wait_until 5 "the pointer hidden over the window" pointer_hidden
pointer_at -20 -20
wait_until 5 "the pointer shown outside the window" "$BUILD_DIR/e2e-cursor-shown"

end_with_escape
expected_texture_log "$run" >"$WORK/expected.log"
[ -s "$WORK/expected.log" ] || fail "the workspace has no textures"
cmp "$WORK/expected.log" "$run/stdout.log" ||
  fail "texture log differs: $(od -c "$run/stdout.log" | head -5)"
[ ! -e "$run/maps" ] || fail "the editor wrote maps/ without being asked"

note "close-box request"
run=$WORK/second
make_workspace "$run"
start_editor "$run"
find_editor_window
frames 10
"$BUILD_DIR/e2e-close-request" "$WINDOW_ID" || fail "could not send the close request"
wait_exit 10
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS after the close request"

note "no display"
run=$WORK/third
make_workspace "$run"
# A display number with neither socket nor lock file is one no server has.
n=4000
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
# Only X11 tried; then X11 with SDL's fallback to a driver that shows nothing.
for drivers in x11 x11,offscreen; do
  status=0
  (cd "$run" && DISPLAY=":$n" SDL_VIDEODRIVER=$drivers timeout 20 "$EDITOR_BIN" \
    >"$run/stdout.log" 2>"$run/stderr.log") || status=$?
  [ "$status" -eq 1 ] || fail "$drivers: exit status $status without a display"
  [ "$(wc -l <"$run/stderr.log")" -eq 1 ] || fail "$drivers: stderr is not one line: $(cat "$run/stderr.log")"
  grep -qE '^kelmar-editor: cannot open the window: .+$' "$run/stderr.log" ||
    fail "$drivers: unexpected message: $(cat "$run/stderr.log")"
  [ ! -s "$run/stdout.log" ] || fail "$drivers: wrote to stdout without a window"
done

note "all passed"
