# Shared helpers for the end-to-end tests. A test script does:
#   source "$(dirname "$0")/lib/common.bash"
#   e2e_setup "$@"          # arguments: <kelmar-editor> <build-dir>
# and then starts editors with start_editor; everything it started is
# stopped, and the temporary folder removed, when the script exits.
set -euo pipefail

E2E_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SOURCE_DIR=$(cd "$E2E_LIB_DIR/../../.." && pwd)
WINDOW_TITLE="Kelmar Editor II"
WINDOW_WIDTH=768
WINDOW_HEIGHT=576
# shellcheck source=xvfb.bash
source "$E2E_LIB_DIR/xvfb.bash"

EDITOR_PIDS=()
HELD_KEYS=()
OWN_XVFB_PID=""
OTHER_PID=""
OTHER_WIN=""

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

note() { echo "-- $*"; }

# e2e_setup EDITOR BUILD_DIR: checks the tools, makes $WORK, makes sure
# there is a display.
e2e_setup() {
  [ $# -eq 2 ] || fail "usage: $0 <kelmar-editor> <build-dir>"
  [ -x "$1" ] || fail "no editor binary at $1"
  [ -d "$2" ] || fail "no build folder at $2"
  # Absolute, since the editor runs inside its workspace.
  EDITOR_BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  BUILD_DIR=$(cd "$2" && pwd)
  local tool
  for tool in Xvfb xdotool xwininfo import identify convert compare timeout; do
    command -v "$tool" >/dev/null || fail "missing tool: $tool"
  done
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/kelmar-e2e.XXXXXX")
  trap e2e_cleanup EXIT
  if [ -z "${DISPLAY:-}" ]; then
    start_xvfb || fail "cannot start Xvfb"
    OWN_XVFB_PID=$XVFB_PID
  fi
  # Park the pointer away from where the editor opens. Tests that depend on
  # the pointer still move it themselves: a server that resets when its last
  # client leaves puts it back in the middle.
  xdotool mousemove 0 0
}

e2e_cleanup() {
  local status=$?
  local key pid
  for key in "${HELD_KEYS[@]}"; do xdotool keyup "$key" 2>/dev/null || true; done
  for pid in "${EDITOR_PIDS[@]}"; do stop_process "$pid"; done
  stop_other
  if [ -n "$OWN_XVFB_PID" ]; then stop_process "$OWN_XVFB_PID"; fi
  rm -rf "$WORK"
  exit "$status"
}

# stop_process PID: asks it to end, then kills it if it has not within 3 s.
stop_process() {
  local pid=$1 i
  kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for i in $(seq 30); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

# make_workspace DIR: a working folder for the editor with textures/ holding
# the demo textures (or, without them, a few small generated images) and no
# maps/ folder.
make_workspace() {
  local dir=$1
  mkdir -p "$dir/textures"
  local demo="$SOURCE_DIR/demo/textures"
  if compgen -G "$demo/*" >/dev/null; then
    cp "$demo"/* "$dir/textures/"
  else
    convert -size 32x32 xc:'#b04020' "$dir/textures/brick.png"
    convert -size 64x64 gradient:'#208040-#102010' "$dir/textures/moss.bmp"
    convert -size 16x16 xc:'#e0d070' -quality 95 "$dir/textures/lamp.jpg"
  fi
}

# expected_texture_log DIR: the bytes the editor should write on standard
# output for DIR/textures, every file there being an image: one line per
# file, in the order the folder listing gives them.
expected_texture_log() {
  local name
  ls -U -a "$1/textures" | while IFS= read -r name; do
    case "$name" in .|..) continue ;; esac
    printf 'TEXTURE LOADED: %s\r\n' "${name%.*}"
  done
}

# start_editor DIR: runs the editor with DIR as working folder, standard
# output in DIR/stdout.log and standard error in DIR/stderr.log; sets
# EDITOR_PID.
start_editor() {
  local dir=$1
  (cd "$dir" && exec "$EDITOR_BIN" >"$dir/stdout.log" 2>"$dir/stderr.log") &
  EDITOR_PID=$!
  EDITOR_DIR=$dir
  EDITOR_PIDS+=("$EDITOR_PID")
}

# find_editor_window: waits (at most 20 s) for the visible window of
# EDITOR_PID titled exactly WINDOW_TITLE; sets WINDOW_ID. Searches again and
# again rather than with --sync: SDL may replace its window while setting up
# the renderer, and a window that vanishes mid-search ends xdotool.
find_editor_window() {
  local ids="" i
  for i in $(seq 200); do
    ids=$(timeout 5 xdotool search --onlyvisible --all --pid "$EDITOR_PID" \
            --name "^${WINDOW_TITLE}\$" 2>/dev/null) || true
    [ -n "$ids" ] && break
    if ! kill -0 "$EDITOR_PID" 2>/dev/null; then
      local status=0
      wait "$EDITOR_PID" || status=$?
      fail "the editor ended before its window showed (status $status; standard error: $(tail -c 400 "$EDITOR_DIR/stderr.log" | tr '\n' ' '))"
    fi
    sleep 0.1
  done
  [ -n "$ids" ] || fail "no visible window titled '$WINDOW_TITLE' within 20 s"
  [ "$(wc -l <<<"$ids")" -eq 1 ] || fail "more than one editor window: $ids"
  WINDOW_ID=$ids
}

# window_info FIELD: a field of xwininfo for WINDOW_ID, e.g. "Width".
window_info() {
  xwininfo -id "$WINDOW_ID" | sed -n "s/^ *$1: *//p"
}

# focus_editor: gives the editor window the keyboard focus (there is no
# window manager to do it) and waits until it has it.
focus_editor() {
  timeout 10 xdotool windowfocus --sync "$WINDOW_ID" || fail "cannot focus the editor window"
  sleep 0.2
}

# pointer_at X Y: moves the pointer to window pixel (X, Y); may be outside.
pointer_at() {
  local left top
  left=$(window_info "Absolute upper-left X")
  top=$(window_info "Absolute upper-left Y")
  xdotool mousemove $((left + $1)) $((top + $2))
}

# key_down KEY / key_up KEY: X key names (Escape, Shift_L, period, ...) or
# key codes. Keys still held when the script ends are released by the
# clean-up.
key_down() { xdotool keydown "$1"; HELD_KEYS+=("$1"); }
key_up() { xdotool keyup "$1"; }

# Right Shift by its key code in Xvfb's default keymap: by name, xdotool
# holds Left Shift with it.
KEYCODE_SHIFT_R=62

# tap KEY...: presses and releases each key in turn.
tap() { xdotool key --delay 40 "$@"; }

# frames N: lets the editor run about N frames.
frames() { sleep "$(awk -v n="$1" 'BEGIN { printf "%.3f", n / 60 + 0.05 }')"; }

# wait_exit SECONDS: waits for EDITOR_PID to end; sets EXIT_STATUS.
wait_exit() {
  local i
  for i in $(seq $(($1 * 10))); do
    kill -0 "$EDITOR_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$EDITOR_PID" 2>/dev/null && fail "the editor did not end within $1 s"
  EXIT_STATUS=0
  wait "$EDITOR_PID" || EXIT_STATUS=$?
}

# save_afresh MAP: removes MAP and presses O until the editor has written it
# again (three tries of 2 s).
save_afresh() {
  local map=$1 try i
  for try in 1 2 3; do
    rm -f "$map"
    tap o
    for i in $(seq 40); do
      [ -f "$map" ] && return 0
      sleep 0.05
    done
  done
  kill -0 "$EDITOR_PID" 2>/dev/null || fail "the editor ended before saving"
  fail "O wrote no map"
}

# start_other_program: a second X client (xmessage), to take the focus
# away; sets OTHER_PID and OTHER_WIN. stop_other, or the clean-up, ends it.
start_other_program() {
  command -v xmessage >/dev/null || fail "missing tool: xmessage"
  local title="kelmar-e2e-other-$$"
  xmessage -title "$title" -geometry +0+0 "another program" &
  OTHER_PID=$!
  # Xt programs do not publish their process id: found by the unique title.
  OTHER_WIN=$(timeout 10 xdotool search --sync --onlyvisible --name "^$title\$" 2>/dev/null | head -1) || true
  [ -n "$OTHER_WIN" ] || fail "the other program opened no window"
}
focus_other() { timeout 10 xdotool windowfocus --sync "$OTHER_WIN" || fail "cannot focus the other window"; sleep 0.2; }
stop_other() {
  if [ -n "$OTHER_PID" ]; then stop_process "$OTHER_PID"; fi
  OTHER_PID=""
}

# end_with_escape: holds Escape until the editor ends; checks status 0.
end_with_escape() {
  focus_editor
  key_down Escape
  wait_exit 10
  key_up Escape
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS after Escape"
}

# wait_until SECONDS WHAT COMMAND...: runs COMMAND every 0.1 s until it
# succeeds; fails the test with WHAT after SECONDS.
wait_until() {
  local secs=$1 what=$2 i
  shift 2
  for i in $(seq $((secs * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  fail "$what: not within $secs s"
}

# has_line FILE PATTERN / lacks_line FILE PATTERN: an existing FILE with /
# without a line matching the extended regular expression PATTERN.
has_line() { [ -f "$1" ] && grep -qE -- "$2" "$1"; }
lacks_line() { [ -f "$1" ] && ! grep -qE -- "$2" "$1"; }

# wait_for_file PATH [PATTERN]: waits (at most 5 s) for PATH to exist and,
# when a pattern is given, to hold a line matching it.
wait_for_file() {
  wait_until 5 "${2:+a line matching '$2' in }$1" has_line "$1" "${2:-}"
}
