#!/usr/bin/env bash
# A whole editing session with the real binary, worked the way a user works:
# tiles with a stepped flag and id, a floor and a ceiling on one cell, a thing
# with a flag and a facing, a texture chosen in the palette and painted, a
# save. The saved file must hold exactly what was done; the screen must show
# it in tiles and floors mode; a second run must load the file and save it
# again byte for byte. Arguments: <kelmar-editor> <build-dir>.
source "$(dirname "$0")/lib/common.bash"
e2e_setup "$@"

run=$WORK/session
make_workspace "$run"
MAP=$run/maps/E1M1.qm

# The editor reads input once per frame, 60 times a second, and a query
# takes in whatever has arrived, so the helpers below wait for effects rather
# than for time. What they wait for is a save: every action sends its input
# and an O in one xdotool command, then waits for maps/E1M1.qm to reappear.
# (Every process started costs tens of milliseconds on a busy machine, so the
# helpers start as few as they can.)

# save_until PATTERN [XDOTOOL-COMMAND...]: removes the map file, sends the
# commands (e.g. key g, mousedown 1) and an O, and presses O again until the
# editor has written the file afresh with a line matching PATTERN (any line
# when empty). Each try waits 2 s: an O typed in the same frame as a mode key
# or Tab is flushed with it, and a button press taken in after the tool step
# of its frame shows only in the next save.
save_until() {
  local pattern=$1 try i line
  shift
  for try in 1 2 3 4 5; do
    rm -f "$MAP"
    xdotool "$@" key o
    set --
    for ((i = 0; i < 100; i++)); do
      [ -f "$MAP" ] && break
      nap
    done
    [ -f "$MAP" ] || continue
    while IFS= read -r line; do
      [[ $line =~ $pattern ]] && return 0
    done <"$MAP"
  done
  fail "no save with a line matching '$pattern' after 5 presses of O"
}

# nap: 20 ms, without starting a process: a read that times out on a pipe
# nobody writes to.
exec {NAP_FD}<> <(:)
nap() { read -r -t 0.02 -u "$NAP_FD" || true; }

# act XDOTOOL-COMMAND...: sends the commands; returns once the editor has run
# a whole frame after them. A save proves that its frame took in everything
# sent before its O, but what the save's own query took in is acted on only
# in the next frame; the second save comes from a frame that began after
# the first was written.
act() {
  save_until '' "$@"
  save_until ''
}

# press KEY...: one press of each key. Two presses of one key within a frame
# count once, so a key is never repeated within one call.
press() { act key --delay 40 "$@"; }

# press_flushing KEY: a press of a key that flushes the keys (a mode key,
# Tab), which would take an O of the same frame with it: the editor gets a
# few frames before the O.
press_flushing() { act key "$1" sleep 0.1; }

# move_to X Y: the pointer to window pixel (X, Y), before any button sent
# later: a press taken in after the cursor of its frame was set would act on
# the old cell. One save is enough here: a motion taken in by the save's own
# query has moved the cursor by the next frame's cursor step.
move_to() { save_until '' mousemove --window "$WINDOW_ID" "$1" "$2"; }

# paint_at X Y PATTERN: holds the left button on window pixel (X, Y) until a
# save holds a line matching PATTERN.
paint_at() {
  move_to "$1" "$2"
  save_until "$3" mousedown 1
  xdotool mouseup 1
}

# click_at X Y [PATTERN]: one left click on window pixel (X, Y), then saves
# until a line matches PATTERN.
click_at() {
  move_to "$1" "$2"
  save_until "${3:-}" click 1
}

# Window pixels, read from one screenshot of the editor window.
grab_screen() { import -window "$WINDOW_ID" -depth 8 "rgb:$WORK/screen.rgb"; }
# screen_rgb X Y: "R G B" of window pixel (X, Y) of the last screenshot.
screen_rgb() {
  od -An -tu1 -v -j $((($2 * WINDOW_WIDTH + $1) * 3)) -N3 "$WORK/screen.rgb" | xargs
}
# texel_rgb FILE X Y: "R G B" of texel (X, Y) of an image file.
texel_rgb() {
  convert "$1" -crop "1x1+$2+$3" +repage -depth 8 rgb:- | od -An -tu1 -v | xargs
}
# over_rgb SRC DST ALPHA: SRC blended at ALPHA over DST, rounded.
over_rgb() {
  awk -v s="$1" -v d="$2" -v a="$3" 'BEGIN {
    split(s, S, " "); split(d, D, " ")
    for (i = 1; i <= 3; i++) printf "%s%d", (i > 1 ? " " : ""), int(S[i] * a + D[i] * (1 - a) + 0.5)
  }'
}
# near_rgb A B: each channel within 1 (the editor blends in single precision).
near_rgb() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    split(a, A, " "); split(b, B, " ")
    for (i = 1; i <= 3; i++) if (A[i] - B[i] > 1 || B[i] - A[i] > 1) exit 1
  }'
}
# screen_shows PROBE...: a fresh screenshot matches every PROBE, given as
# "X Y R G B [exact|near]": the colour at window pixel (X, Y). Sets MISMATCH
# to the first that differs.
screen_shows() {
  local probe x y want got how
  grab_screen || return 1
  for probe in "$@"; do
    read -r x y want <<<"$probe"
    how=${want##* }
    case "$how" in near | exact) want=${want% *} ;; *) how=exact ;; esac
    got=$(screen_rgb "$x" "$y")
    if [ "$how" = near ] && near_rgb "$got" "$want"; then continue; fi
    [ "$got" = "$want" ] && continue
    MISMATCH="($x, $y) is $got, expected $want"
    return 1
  done
}
# wait_for_screen WHAT PROBE...: polls screenshots (at most 10 s).
wait_for_screen() {
  local what=$1 i
  shift
  MISMATCH=""
  for i in $(seq 50); do
    screen_shows "$@" && return 0
    sleep 0.2
  done
  fail "$what: $MISMATCH"
}

start_editor "$run"
find_editor_window
focus_editor

# The catalogue in its start-up order, from the texture log, once complete.
expected_texture_log "$run" >"$WORK/expected.log"
wait_until 10 "the texture log" cmp -s "$WORK/expected.log" "$run/stdout.log"
mapfile -t names < <(sed -n 's/^TEXTURE LOADED: \(.*\)\r$/\1/p' "$run/stdout.log")
[ "${#names[@]}" -ge 2 ] || fail "need two textures, the log names ${#names[@]}"
first=${names[0]}
# The texture chosen in the palette: the first after the start-up texture
# stored losslessly, so the screen can be checked against its file.
chosen_index=""
for i in $(seq 1 $((${#names[@]} - 1))); do
  files=("$run/textures/${names[$i]}".*)
  case "${files[0]}" in *.png | *.bmp) chosen_index=$i; chosen_file=${files[0]}; break ;; esac
done
[ -n "$chosen_index" ] || fail "no PNG or BMP texture after the first"
chosen=${names[$chosen_index]}

note "tiles: flag 2, id 3, three cells"
press_flushing 1
press g x; press g x; press x
paint_at 216 216 "^208,208,0,"
paint_at 232 216 "^224,208,0,"
paint_at 248 216 "^240,208,0,"

note "a floor and a ceiling on one cell"
press_flushing 3
paint_at 328 216 "^320,208,336,224,0,"
press_flushing 2
paint_at 328 216 "^320,208,336,224,1,"

note "things: facing 7 (two steps anticlockwise from 0, one back), flag 3"
press_flushing 4
press Left g; press Left g; press Right g
click_at 408 216 "^400,208,"

note "palette: choose ${chosen} (index $chosen_index), paint it with flag 0"
press_flushing Tab
click_at $((chosen_index % 12 * 64 + 32)) $((chosen_index / 12 * 64 + 32))
press_flushing 1
press f; press f
paint_at 264 248 "^256,240,0,"

# The pointer away from everything checked on the screen.
move_to 600 400

note "the screen in tiles mode"
# Tile (256, 240) in the chosen texture, 64 texels drawn into 16 pixels:
# window pixel 256 + dx samples texel floor((dx + 0.5) * width / 16). Its
# number 3 covers x 260 to 267, so the pixels checked lie left of it.
read -r tex_w tex_h < <(identify -format '%w %h\n' "$chosen_file" | head -1)
texel_at() { texel_rgb "$chosen_file" $(((2 * $1 + 1) * tex_w / 32)) $(((2 * $2 + 1) * tex_h / 32)); }
tex_inside=$(texel_at 2 12)   # window (258, 252), over black
tex_top=$(texel_at 2 0)       # window (258, 240), over a grid line
grid="34 32 52"
white="255 255 255"
wait_for_screen "tiles mode" \
  "520 480 $grid" \
  "258 252 $tex_inside" \
  "258 240 $white" "256 250 $white" "271 250 $white" "257 255 $white" \
  "208 216 251 242 54" \
  "402 208 91 110 225" "400 212 91 110 225"

note "the screen in floors mode: tiles at alpha 0.3"
press_flushing 3
black="0 0 0"
dim_inside=$(over_rgb "$tex_inside" "$black" 0.3)
dim_right=$(over_rgb "$white" "$(over_rgb "$(texel_at 15 12)" "$black" 0.3)" 0.3)
dim_top=$(over_rgb "$white" "$(over_rgb "$tex_top" "$grid" 0.3)" 0.3)
wait_for_screen "floors mode" \
  "520 480 $grid" \
  "258 252 $dim_inside near" "271 252 $dim_right near" "258 240 $dim_top near" \
  "402 208 91 110 225"

note "save, Escape, and the file holds the session"
save_until ''
end_with_escape
{
  printf '%s\r\n' TILES 4 \
    "208,208,0,$first,2,3" "224,208,0,$first,2,3" "240,208,0,$first,2,3" "256,240,0,$chosen,0,3" \
    SECTORS 2 "320,208,336,224,0,$first" "320,208,336,224,1,$first" \
    THINGS 1 "400,208,3,$first,7"
} >"$WORK/expected.qm"
cmp "$WORK/expected.qm" "$MAP" ||
  fail "saved map differs: $(diff <(tr -d '\r' <"$WORK/expected.qm") <(tr -d '\r' <"$MAP"))"
cp "$MAP" "$WORK/first.qm"

note "a second run loads the map with U and saves the same bytes"
start_editor "$run"
find_editor_window
focus_editor
xdotool mousemove --window "$WINDOW_ID" 600 400
# U again after 3 s: a press read with the focus change is flushed with it.
loaded=""
for try in 1 2 3; do
  tap u
  MISMATCH=""
  for i in $(seq 15); do
    # Loaded: the thing's outline and the painted tile show again.
    if screen_shows "402 208 91 110 225" "258 252 $tex_inside"; then loaded=1; break 2; fi
    sleep 0.2
  done
done
[ -n "$loaded" ] || fail "the loaded map is not shown: $MISMATCH"
save_until ''
cmp "$WORK/first.qm" "$MAP" ||
  fail "saved again differently: $(diff <(tr -d '\r' <"$WORK/first.qm") <(tr -d '\r' <"$MAP"))"
end_with_escape

note "all passed"
