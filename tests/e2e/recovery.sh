#!/usr/bin/env bash
# Unsaved work survives every way the editor can end, and getting it back
# as docs/recovery.md says never loses the last save:
# - painted without U over a saved map, quit with Escape: the start-up line
#   says the snapshot is of an empty map; the documented restore keeps the
#   saved map, then U and O make the snapshot the map;
# - U over unsaved edits keeps them first, and the next save keeps that;
# - two editors on one workspace: one's save never removes the other's edits;
# - a hang-up (SIGHUP) and a lost display write the snapshot as quitting does.
# Arguments: <kelmar-editor> <build-dir>. RECOVERY_ONLY=<part> runs one part.
source "$(dirname "$0")/lib/common.bash"
e2e_setup "$@"
shopt -s nullglob

# paint_at X Y: one tile under window pixel (X, Y) of the focused editor.
paint_at() {
  pointer_at "$1" "$2"
  xdotool mousedown 1
  frames 10
  xdotool mouseup 1
  frames 5
}

# save_in_place MAP: presses O until MAP is a new file (a save always
# writes a new one, even of equal bytes); unlike save_afresh, the old file
# stays until the save replaces it.
save_in_place() {
  local before try i
  before=$(stat -c %i "$1" 2>/dev/null || echo none)
  for try in 1 2 3; do
    tap o
    for i in $(seq 40); do
      [ "$(stat -c %i "$1" 2>/dev/null || echo none)" != "$before" ] && return 0
      sleep 0.05
    done
  done
  fail "O did not write $1"
}

# snapshots DIR [MAP]: the snapshot files of MAP (E1M1) in DIR/maps/.history.
snapshots() { SNAPSHOTS=("$1/maps/.history/${2:-E1M1}".*.snapshot.qm); }

# any_file_has DIR PATTERN: some map file under DIR/maps (history included)
# holds a line matching PATTERN.
any_file_has() { grep -rqE -- "$2" "$1/maps" 2>/dev/null; }

# backup_holding DIR FILE: the backup in DIR/maps/.history holding FILE's
# bytes, or nothing.
backup_holding() {
  local b
  for b in "$1"/maps/.history/*.backup.qm; do
    [ -e "$b" ] && cmp -s "$b" "$2" && { echo "$b"; return 0; }
  done
  return 0
}

# The restore procedure exactly as docs/recovery.md gives it, with the
# snapshot it names replaced by $1, run in workspace $2.
documented_restore() {
  local procedure
  procedure=$(awk '/<!-- the restore procedure/ { found = 1; next }
                   found && /^```sh/ { inside = 1; next }
                   inside && /^```/ { exit }
                   inside { print }' "$SOURCE_DIR/docs/recovery.md")
  [ -n "$procedure" ] || fail "docs/recovery.md has no restore procedure"
  grep -q '^snapshot=' <<<"$procedure" || fail "the procedure sets no snapshot: $procedure"
  procedure=$(sed "s|^snapshot=.*|snapshot=$1|" <<<"$procedure")
  (cd "$2" && PATH="$BUILD_DIR:$PATH" bash -c "$procedure") || fail "the documented restore failed"
}

# Window (200, 200) at camera (0, 0) is the cell at (192, 192); (300, 200)
# is (288, 192).
TILE_A='^192,192,'
TILE_B='^288,192,'

part_forgotten_load() {
  local run=$WORK/forgotten
  make_workspace "$run"
  mkdir -p "$run/maps"
  cp "$SOURCE_DIR/demo/maps/E1M1.qm" "$run/maps/E1M1.qm"
  cp "$run/maps/E1M1.qm" "$WORK/demo.qm"

  note "paint on the empty start map over a saved one, quit with Escape"
  start_editor "$run"
  find_editor_window
  focus_editor
  paint_at 200 200
  end_with_escape
  cmp -s "$WORK/demo.qm" "$run/maps/E1M1.qm" || fail "quitting changed the map file"
  snapshots "$run"
  [ ${#SNAPSHOTS[@]} -eq 1 ] || fail "expected one snapshot, found: $(ls -A "$run/maps/.history" 2>&1)"
  local snapshot=${SNAPSHOTS[0]}
  has_line "$snapshot" "$TILE_A" || fail "the snapshot lacks the painted tile: $(cat "$snapshot")"
  head -c 7 "$snapshot" | cmp -s - <(printf 'TILES\r\n') || fail "the snapshot is not a map file"

  note "the next start names it and says it is not of the saved map"
  start_editor "$run"
  find_editor_window
  local name=maps/.history/$(basename "$snapshot")
  wait_for_file "$run/stderr.log" "$name"
  has_line "$run/stderr.log" "edits of an empty map, not of maps/E1M1.qm" ||
    fail "the start-up line does not say the snapshot is of an empty map: $(cat "$run/stderr.log")"
  [ "$(wc -l <"$run/stderr.log")" -eq 1 ] || fail "more than one line at start-up: $(cat "$run/stderr.log")"
  end_with_escape
  snapshots "$run"
  [ ${#SNAPSHOTS[@]} -eq 1 ] || fail "quitting without changes wrote another snapshot"

  note "the documented restore, then U and O: the saved map is kept, the snapshot is the map"
  cp "$snapshot" "$WORK/snapshot.qm"
  documented_restore "$name" "$run"
  start_editor "$run"
  find_editor_window
  focus_editor
  frames 10
  tap u
  frames 10
  save_in_place "$run/maps/E1M1.qm"
  wait_until 5 "the saved map holding the tile" has_line "$run/maps/E1M1.qm" "$TILE_A"
  cmp -s "$WORK/snapshot.qm" "$run/maps/E1M1.qm" || fail "the map saved after loading the snapshot differs from it"
  end_with_escape
  local kept
  kept=$(backup_holding "$run" "$WORK/demo.qm")
  [ -n "$kept" ] || fail "the restore kept no backup of the saved map: $(ls -A "$run/maps/.history" 2>&1)"
  lacks_line "$run/stderr.log" 'recovery snapshot' || fail "start-up still reported the snapshot: $(cat "$run/stderr.log")"

  note "restoring twice keeps both maps it replaced"
  documented_restore "${kept#"$run"/}" "$run"
  cmp -s "$WORK/demo.qm" "$run/maps/E1M1.qm" || fail "restoring the backup did not bring the saved map back"
  [ -n "$(backup_holding "$run" "$WORK/snapshot.qm")" ] ||
    fail "the second restore kept no backup of the map it replaced: $(ls -A "$run/maps/.history")"
}

part_load_over_edits() {
  local run=$WORK/load
  make_workspace "$run"
  mkdir -p "$run/maps"
  cp "$SOURCE_DIR/demo/maps/E1M1.qm" "$run/maps/E1M1.qm"

  note "U over unsaved edits writes a snapshot of them first"
  start_editor "$run"
  find_editor_window
  focus_editor
  paint_at 200 200
  tap u
  snapshots "$run"
  wait_until 5 "a snapshot of the edits U loaded over" eval 'snapshots "$run"; [ ${#SNAPSHOTS[@]} -eq 1 ]'
  has_line "${SNAPSHOTS[0]}" "$TILE_A" || fail "the snapshot lacks the edit: $(cat "${SNAPSHOTS[0]}")"
  local before=${SNAPSHOTS[0]}

  note "a save after the load keeps that snapshot"
  frames 10
  paint_at 300 200
  save_in_place "$run/maps/E1M1.qm"
  has_line "$run/maps/E1M1.qm" "$TILE_B" || fail "the save lacks the edit made after U"
  [ -f "$before" ] || fail "the save removed the snapshot of the edits U loaded over"
  end_with_escape
}

part_two_editors() {
  local run=$WORK/two
  make_workspace "$run"
  mkdir -p "$run/maps"
  cp "$SOURCE_DIR/demo/maps/E1M1.qm" "$run/maps/E1M1.qm"

  note "editor B paints and keeps a 30-second snapshot"
  start_editor "$run"
  local b_pid=$EDITOR_PID
  find_editor_window
  local b_win=$WINDOW_ID
  focus_editor
  tap u
  frames 10
  paint_at 200 200
  wait_until 40 "B's snapshot" eval 'snapshots "$run"; [ ${#SNAPSHOTS[@]} -eq 1 ]'

  note "editor A loads and saves the same map (equal bytes)"
  mv "$run/stderr.log" "$run/stderr-b.log"
  start_editor "$run"
  find_editor_window
  focus_editor
  tap u
  frames 10
  save_in_place "$run/maps/E1M1.qm"
  end_with_escape

  note "B quits: its tile is in a file"
  EDITOR_PID=$b_pid
  WINDOW_ID=$b_win
  end_with_escape
  any_file_has "$run" "$TILE_A" || fail "B's tile is in no file: $(ls -A "$run/maps/.history" 2>&1)"
}

part_hang_up() {
  local run=$WORK/hangup
  make_workspace "$run"

  note "SIGHUP ends the editor as quitting does"
  start_editor "$run"
  find_editor_window
  focus_editor
  paint_at 200 200
  kill -HUP "$EDITOR_PID"
  wait_exit 10
  [ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS after SIGHUP"
  snapshots "$run"
  [ ${#SNAPSHOTS[@]} -eq 1 ] && has_line "${SNAPSHOTS[0]}" "$TILE_A" ||
    fail "SIGHUP wrote no snapshot of the edit: $(ls -A "$run/maps/.history" 2>&1)"
}

part_lost_display() {
  local run=$WORK/lost
  make_workspace "$run"

  note "a lost display ends the editor as quitting does"
  # A display of its own, to be lost; the clean-up stops it if this fails.
  local shared_display=${DISPLAY:-}
  start_xvfb || fail "cannot start a second Xvfb"
  local xvfb=$XVFB_PID
  EDITOR_PIDS+=("$xvfb")
  start_editor "$run"
  find_editor_window
  focus_editor
  paint_at 200 200
  kill -TERM "$xvfb"
  wait_exit 10
  [ "$EXIT_STATUS" -eq 1 ] || fail "exit status $EXIT_STATUS after the display went"
  snapshots "$run"
  [ ${#SNAPSHOTS[@]} -eq 1 ] && has_line "${SNAPSHOTS[0]}" "$TILE_A" ||
    fail "the lost display left no snapshot of the edit: $(ls -A "$run/maps/.history" 2>&1)"
  has_line "$run/stderr.log" "connection to the display was lost" || fail "no line about the display: $(cat "$run/stderr.log")"
  export DISPLAY=$shared_display
}

for part in forgotten_load load_over_edits two_editors hang_up lost_display; do
  if [ -z "${RECOVERY_ONLY:-}" ] || [ "$RECOVERY_ONLY" = "$part" ]; then "part_$part"; fi
done
note "recovery: all passed"
