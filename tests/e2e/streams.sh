#!/usr/bin/env bash
# The real editor started with its standard streams closed or going nowhere:
# output closed, error closed, error a pipe whose reader has gone, output
# into `head -1`. Each time the editor must keep running, say what it has to
# say (or drop it), save a painted tile through real keys byte for byte, and
# end with status 0 by Escape or the close box. Arguments: <kelmar-editor>
# <build-dir>.
source "$(dirname "$0")/lib/common.bash"
e2e_setup "$@"

# start_with DIR REDIRECTIONS: like start_editor, with the given bash
# redirections for the editor's standard streams.
start_with() {
  local dir=$1
  eval "(cd \"\$dir\" && exec \"\$EDITOR_BIN\" $2) &"
  EDITOR_PID=$!
  EDITOR_PIDS+=("$EDITOR_PID")
}

# paint_and_save DIR: U with no map file (an error line), one tile painted
# at cell (96, 96) with the first texture, then O until the file is there.
paint_and_save() {
  local dir=$1
  pointer_at 104 104
  frames 6
  tap u
  frames 10
  kill -0 "$EDITOR_PID" 2>/dev/null || fail "the editor ended after U"
  xdotool mousedown 1
  frames 6
  xdotool mouseup 1
  save_afresh "$dir/maps/E1M1.qm"
}

# expect_map DIR: the saved file holds exactly the one tile.
expect_map() {
  local first
  first=$(ls -U "$1/textures" | sed -n 1p)
  first=${first%.*}
  printf '%s\r\n' TILES 1 "96,96,0,$first,0,0" SECTORS 0 THINGS 0 >"$WORK/expected.qm"
  cmp "$WORK/expected.qm" "$1/maps/E1M1.qm" ||
    fail "saved map differs: $(diff <(tr -d '\r' <"$WORK/expected.qm") <(tr -d '\r' <"$1/maps/E1M1.qm"))"
}

end_with_close_box() {
  "$BUILD_DIR/e2e-close-request" "$WINDOW_ID" || fail "could not send the close request"
  wait_exit 10
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS after the close request"
}

# many_textures DIR: 300 more texture files, so the texture log goes on
# well after a reader that wanted only its first line has gone.
many_textures() {
  local one i
  one=$(ls "$1/textures" | sed -n 1p)
  for i in $(seq 300); do cp "$1/textures/$one" "$1/textures/copy$i.${one##*.}"; done
}

# long_named_textures DIR: 400 more textures with 200-character names, so
# the texture log is larger than a pipe holds.
long_named_textures() {
  local one pad i
  one=$(ls "$1/textures" | sed -n 1p)
  pad=$(printf '%0190d' 0)
  for i in $(seq 400); do cp "$1/textures/$one" "$1/textures/z$pad$i.${one##*.}"; done
}

# case_run NAME REDIRECTIONS END [PREPARE]: one run; END is escape or close;
# PREPARE is called with the workspace before the editor starts.
case_run() {
  local name=$1 redirections=$2 end=$3 prepare=${4:-}
  note "$name"
  run=$WORK/$name
  make_workspace "$run"
  if [ -n "$prepare" ]; then "$prepare" "$run"; fi
  start_with "$run" "$redirections"
  find_editor_window
  focus_editor
  paint_and_save "$run"
  expect_map "$run"
  if [ "$end" = escape ]; then end_with_escape; else end_with_close_box; fi
}

case_run stdout-closed '>&- 2>"$dir/stderr.log"' escape
has_line "$run/stderr.log" "^Cannot read the map" || fail "stdout-closed: the error line is missing"
case_run stderr-closed '>"$dir/stdout.log" 2>&-' close
expected_texture_log "$run" | cmp -s - "$run/stdout.log" || fail "stderr-closed: the texture log is wrong"
# A pipe whose reader has already gone: `:` ends at once, and by the time
# the window shows it is long gone.
case_run stderr-broken-pipe '>"$dir/stdout.log" 2> >(:)' escape
case_run stdout-head '2>"$dir/stderr.log" > >(head -1 >"$dir/head.log")' close many_textures
wait_until 5 "the first texture line" has_line "$run/head.log" "^TEXTURE LOADED: "
has_line "$run/stderr.log" "^Cannot read the map" || fail "stdout-head: the error line is missing"
# A pipe with a reader that never reads: the test holds the FIFO open.
mkfifo "$WORK/never-read"
exec {NEVER_READ}<>"$WORK/never-read"
case_run stdout-never-read '>"$WORK/never-read" 2>"$dir/stderr.log"' escape long_named_textures
has_line "$run/stderr.log" "^Cannot read the map" || fail "stdout-never-read: the error line is missing"
case_run stdin-closed '<&- >"$dir/stdout.log" 2>"$dir/stderr.log"' escape
case_run all-closed '<&- >&- 2>&-' close
case_run stderr-full '>"$dir/stdout.log" 2>/dev/full' escape

note "all passed"
