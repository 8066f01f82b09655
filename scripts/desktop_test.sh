#!/usr/bin/env bash
# The real app as a user started from a desktop menu meets it, under a private X server: a pack
# that is missing or refused is explained in a message box (and on stderr) and the app ends
# with status 3 once the box is closed; with no audio device the window says so.
# Usage: scripts/desktop_test.sh APP CONTENT_DIR   Exit 77 = skipped (no Xvfb, xdotool or xwd).
set -uo pipefail
app=${1:?usage: desktop_test.sh APP CONTENT_DIR}
content=${2:?usage: desktop_test.sh APP CONTENT_DIR}
here=$(cd "$(dirname "$0")" && pwd)
screen="$here/../tests/desktop/screen.py"

for tool in Xvfb xdotool xwd python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[[ -d /usr/share/fonts/X11/misc ]] ||
  { echo "skipped: no X core fonts for the message box (xfonts-base)"; exit 77; }

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  if [[ -n "$app_pid" ]]; then
    for child in $(ps -o pid= --ppid "$app_pid" 2>/dev/null); do kill -9 "$child" 2>/dev/null; done
    kill -9 "$app_pid" 2>/dev/null
  fi
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [[ -f "$work/app.log" ]] && sed 's/^/  app: /' "$work/app.log"; exit 1; }
# shellcheck source=scripts/lib/private_x.sh
source "$here/lib/private_x.sh"

start_private_x
export ASAN_OPTIONS=detect_leaks=0

start() {  # start [VAR=value...] -- ARGS...
  local vars=()
  while [[ $1 != -- ]]; do vars+=("$1"); shift; done
  shift
  env "${vars[@]}" "$app" "$@" >"$work/app.log" 2>&1 &
  app_pid=$!
}

# The box stays up and the app waits under it until the user closes it with Return.
refused() {  # refused WHAT EXPECTED_STDERR ARGS...
  local what=$1 expected=$2
  shift 2
  start SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" -- "$@"
  sleep 2.5
  kill -0 "$app_pid" 2>/dev/null || fail "$what: the app ended without waiting on a message box"
  xwd -root -silent >"$work/screen.xwd" || fail "$what: no screenshot"
  local at
  at=$(python3 "$screen" box "$work/screen.xwd") || fail "$what: nothing shows on the screen"
  # Points at the box, gives it the keyboard and presses Return, as a user would.
  xdotool mousemove ${at} >/dev/null
  local window
  window=$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')
  xdotool windowfocus "$window" key Return 2>/dev/null
  for _ in $(seq 40); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$app_pid" 2>/dev/null && fail "$what: Return on the message box did not close it"
  wait "$app_pid"
  local status=$?
  app_pid=""
  [[ $status -eq 3 ]] || fail "$what: status $status, not 3"
  grep -qF "$expected" "$work/app.log" || fail "$what: stderr does not say '$expected'"
  echo "ok: $what: a message box, then status 3"
}
mkdir "$work/empty"
refused "a refused pack" "fonts.tsv: missing file" --content "$work/empty"
refused "no pack" "no content pack found" --content "$work/nothing-here"

# The notice's band at the bottom left of the list, over a light backdrop.
notice_brightness() {  # notice_brightness AUDIODRIVER
  start SDL_AUDIODRIVER="$1" SDL_DISKAUDIOFILE="$work/audio.raw" -- --content "$content"
  local wid
  wait_for_app_window
  sleep 2
  xwd -id "$wid" -silent >"$work/window.xwd" || fail "no screenshot of the window"
  python3 "$screen" brightness "$work/window.xwd" 12 466 120 20
  xdotool key --window "$wid" Escape
  for _ in $(seq 60); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
  kill -9 "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
  app_pid=""
}
with=$(notice_brightness disk)
without=$(notice_brightness no-such-driver)
grep -q "no audio device" "$work/app.log" || fail "stderr does not say there is no audio device"
[[ $with -gt 150 ]] || fail "with an audio device the list's corner is dark ($with)"
[[ $without -lt 120 ]] || fail "with no audio device no notice shows ($without, $with with one)"
echo "ok: with no audio device the window shows a notice (corner brightness $without, $with with sound)"
