# shellcheck shell=bash
# shellcheck disable=SC2154  # work and app_pid are the sourcing test's
# A private X server for a test of the real app, and the app's window on it. Sourced; the test
# defines `fail`, `work` (its own temporary folder) and `app_pid`, and kills `xvfb_pid` on exit.

# Starts the server, which picks a free display itself and names it once it is ready, so two
# runs side by side never share one; exports DISPLAY.
start_private_x() {
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do
    [[ -s "$work/display" ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { xvfb_pid=""; break; }
    sleep 0.05
  done
  [[ -n "$xvfb_pid" && -s "$work/display" ]] || fail "cannot start Xvfb"
  DISPLAY=":$(head -n 1 "$work/display")"
  export DISPLAY
}

# Sets `wid` to the app's visible window once it shows (within 10 s). Not in a subshell, so
# that `fail` ends the test.
wait_for_app_window() {
  wid=""
  for _ in $(seq 200); do
    wid=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -1)
    [[ -n "$wid" ]] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the app ended before its window showed"
    sleep 0.05
  done
  [[ -n "$wid" ]] || fail "no window within 10 s"
}
