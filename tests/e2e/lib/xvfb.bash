# start_xvfb: starts a private Xvfb on a display number it picks itself
# (-displayfd, so parallel runs never collide), exports DISPLAY and sets
# XVFB_PID. -noreset keeps the pointer and focus between clients. The caller
# stops it with: kill "$XVFB_PID".
start_xvfb() {
  local dir; dir=$(mktemp -d)
  mkfifo "$dir/displayfd"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$dir/displayfd" >"$dir/log" 2>&1 &
  XVFB_PID=$!
  local num=""
  # The open of the FIFO waits for Xvfb's side; read then waits for the number.
  read -r -t 20 num <"$dir/displayfd" || true
  if [ -z "$num" ]; then
    echo "Xvfb did not start:" >&2
    cat "$dir/log" >&2 || true
    kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$dir"
    return 1
  fi
  rm -rf "$dir"
  export DISPLAY=":$num"
}
