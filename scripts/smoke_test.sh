#!/usr/bin/env bash
# The real app under a private X server with SDL's disk audio driver: drag the list to its end,
# open row 22 (its first word marks come early), let it play, press Back, and check the
# recording: the track from where the clock stands at the right time, its marks where they belong,
# silence after Back, and that a further Back ends the app (so the first one reached the list).
# Usage: scripts/smoke_test.sh APP CONTENT_DIR     Exit 77 = skipped (no Xvfb or xdotool).
set -uo pipefail
track=sound33  # the track of row 22
app=${1:?usage: smoke_test.sh APP CONTENT_DIR}
content=${2:?usage: smoke_test.sh APP CONTENT_DIR}

for tool in Xvfb xdotool python3 sox; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[[ -f "$content/tracks/$track.ogg" ]] || { echo "skipped: no generated tracks in $content"; exit 77; }

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [[ -f "$work/app.log" ]] && sed 's/^/  app: /' "$work/app.log"; exit 1; }
# shellcheck source=scripts/lib/private_x.sh
source "$(dirname "$0")/lib/private_x.sh"

start_private_x

raw="$work/audio.raw"
size() { stat -c %s "$raw" 2>/dev/null || echo 0; }
# Sanitizer builds: the desktop's own libraries (D-Bus, X) leak a little at exit, which is not
# the app's doing; the unit tests check the app's own code for leaks.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$raw" ASAN_OPTIONS=detect_leaks=0 \
  "$app" >"$work/app.log" 2>&1 &
app_pid=$!

wid=""
wait_for_app_window

sleep 1.5
# Four drags up the list bring its end into view; row 22's band then lies at 85..163.
for _ in 1 2 3 4; do
  xdotool mousemove --window "$wid" 425 470 mousedown 1
  sleep 0.1
  xdotool mousemove --window "$wid" 425 250
  sleep 0.1
  xdotool mousemove --window "$wid" 425 30
  sleep 0.1
  xdotool mouseup 1
  sleep 0.1
done
tap_bytes=$(size)
xdotool mousemove --window "$wid" 425 125 click 1
sleep 7
back_bytes=$(size)
xdotool key --window "$wid" Escape
sleep 1.5
kill -0 "$app_pid" 2>/dev/null || fail "the app ended on the first Back (it was not in the player)"
after_bytes=$(size)

# On the list, Back ends the app; an interstitial that the list put up takes one Back first.
for _ in 1 2 3; do
  xdotool key --window "$wid" Escape
  for _ in $(seq 30); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$app_pid" 2>/dev/null || break
done
kill -0 "$app_pid" 2>/dev/null && fail "Back did not end the app (the first Back did not reach the list)"
wait "$app_pid"
status=$?
app_pid=""
[[ $status -eq 0 ]] || fail "the app exited with status $status"

rate=$(sox --i -r "$content/tracks/$track.ogg")
sox "$content/tracks/$track.ogg" -t f32 -c 1 "$work/ref.f32" || fail "cannot decode the reference track"

python3 - "$raw" "$work/ref.f32" "$rate" "$tap_bytes" "$back_bytes" "$after_bytes" \
  "$content/slots/22/word_cues.tsv" <<'PY' || fail "the recording does not hold the track"
import array, sys
raw, ref_path, rate, tap_b, back_b, after_b, cues_path = sys.argv[1:]
rate = int(rate); tap_b, back_b, after_b = int(tap_b), int(back_b), int(after_b)
frame_bytes = 8  # float32, stereo
buffer = 512     # frames per device buffer at this rate
rec = array.array("f"); rec.frombytes(open(raw, "rb").read()); rec = rec[0::2]
ref = array.array("f"); ref.frombytes(open(ref_path, "rb").read())
tap, back, after = tap_b // frame_bytes, back_b // frame_bytes, after_b // frame_bytes

first = lambda a, lo=0: next((i for i in range(lo, len(a)) if abs(a[i]) > 1e-3), None)
heard, own = first(rec), first(ref)
if heard is None or own is None:
    sys.exit("no sound in the recording")
# The app plays its sound a little ahead into the track, so that it is heard on the clock: find
# where in the track the recording stands a little after it begins (past the fade-in, and past a
# cut if a late first frame put the sound back on the clock at once).
n = 64
start = None
for after in (256, 2048, 8192):
    probe = heard + after
    skip = next((d for d in range(0, rate // 2)
                 if max(abs(rec[probe + i] - ref[own + after + d + i]) for i in range(n)) < 4e-3),
                None)
    if skip is not None:
        start = heard - own - skip
        break
if start is None:
    sys.exit("the recording does not begin with the track")
print("track starts %.3f s into the recording, %.3f s after the tap was sent"
      % (start / rate, (start - tap) / rate))
if not (tap - buffer <= start <= tap + rate // 2):
    sys.exit("the track did not start within half a second of the tap")

def worst(at, ref_at, n):
    return max(abs(rec[at + i] - ref[ref_at + i]) for i in range(n))

cues = sorted(float(l.split()[0]) for l in open(cues_path) if l.strip() and not l.startswith("#"))
window = rate // 10
checked = 0
# The player restarts the track at its clock's time 200 frames in; up to there the recording
# must be the track itself, sample for sample from where it began.
resync = int(rate * 200 / 30)
for cue in cues:
    c = int(round(cue * rate))
    if start + c + window >= back - buffer or c + window >= resync - buffer:
        break
    lo = max(0, c - window // 2)
    if worst(start + lo, lo, window) < 4e-3:
        print("mark at %.2f s heard at its time" % cue)
        checked += 1
        continue
    # A frame that ran late (a busy machine, a screen that loads) restarts the frame schedule,
    # and the app puts the sound back on the clock with a cut: by then the disk driver, whose
    # clock is its own, has drifted a few milliseconds. The mark is still heard within a buffer,
    # in a part of its window clear of the cut.
    part = window // 2
    found = None
    for p in range(lo, lo + window - part + 1, part // 2):
        d = min(range(-buffer, buffer + 1), key=lambda d: worst(start + p + d, p, part))
        if worst(start + p + d, p, part) < 4e-3:
            found = d
            break
    if found is not None:
        print("mark at %.2f s heard %+.1f ms from its time" % (cue, found * 1e3 / rate))
        checked += 1
        continue
    sys.exit("mark at %.2f s is not heard within a buffer of its time" % cue)
if checked == 0:
    sys.exit("no mark of the track fell within the seconds played")
tail = rec[back + rate // 3: after]
if any(abs(x) > 1e-6 for x in tail):
    sys.exit("sound goes on after Back")
print("silence after Back: %.2f s" % (len(tail) / rate))
PY
echo "PASS"
