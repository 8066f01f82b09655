#!/usr/bin/env bash
# The real app's sound against its clock as a listener hears it: the app (its window under a
# private X server, its loop and its audio device) plays whole songs on a private PulseAudio
# server with a null sink, with pauses, a minimise and stalls of the main thread; the sink's
# monitor is recorded and matched sample by sample against the track (tools/heardcheck). The
# same visit through lyricsim --listen gives the model's figures beside them.
#
#   scripts/measure_heard.sh [BUILD_DIR] [SLOT ...]
# FRAMES=N ends each visit after N frames (a quick look); KEEP=DIR keeps the runs' files there.
# Needs pulseaudio, pulseaudio-utils and xvfb (Debian; installed when missing).
set -euo pipefail
build=${1:-build/release}
shift || true
slots=("$@")
[[ ${#slots[@]} -gt 0 ]] || slots=(2 22)
"$(dirname "$0")/deps.sh" pulseaudio pulseaudio-utils xvfb xauth
check=$build/tools/heardcheck/heardcheck
sim=$build/tools/lyricsim/lyricsim
# APP_BUILD=DIR measures the app of another build (an older commit's) with this build's tools.
app=${APP_BUILD:-$build}/tools/heardcheck/heardcheck

dir=$(mktemp -d)
cat > "$dir/default.pa" <<PA
load-module module-null-sink sink_name=null rate=22050 channels=2 format=s16le
set-default-sink null
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
PA
mkdir -p "$dir/home" "$dir/run"
HOME=$dir/home XDG_RUNTIME_DIR=$dir/run PULSE_RUNTIME_PATH=$dir/run \
    pulseaudio -n -F "$dir/default.pa" --exit-idle-time=-1 --daemonize=no --disallow-exit \
    --log-target=file:"$dir/pulse.log" &
server=$!
trap 'kill $server 2>/dev/null || true; wait $server 2>/dev/null || true; rm -rf "$dir"' EXIT
export PULSE_SERVER=unix:$dir/native SDL_AUDIODRIVER=pulseaudio
for _ in $(seq 50); do pactl info > /dev/null 2>&1 && break; sleep 0.1; done

# Where a row is tapped: rows 1 to 5 show at the list's top, the last rows once it is scrolled
# to its end (the view then stands at 1680).
declare -A tap_y=([1]=192 [2]=270 [3]=348 [4]=427 [5]=505 [21]=73 [22]=151 [23]=229 [24]=307
    [25]=385)

for slot in "${slots[@]}"; do
    y=${tap_y[$slot]:?"slot $slot: only slots 1-5 and 21-25 are placed"}
    script=$dir/visit$slot.script
    {
        ((slot > 5)) && echo "160 scroll bottom"
        # A song opens six seconds in, as a user would pick one: by then the app has its sound
        # server's delay.
        echo "180 tap 300 $y"
        # Player frames start at 182. Pauses: a short one before the first replay, a longer one
        # across a stop, one later on; a minimise of 2 s; stalls of 0.2, 0.6 and 2 s.
        echo "290 key 75"; echo "293 key 75"
        echo "760 key 75"; echo "820 key 75"
        echo "1240 key 75"; echo "1270 key 75"
        echo "1640 minimise 2000"
        echo "2140 stall 200"
        echo "2840 stall 600"
        echo "3540 stall 2000"
    } > "$script"
    grep -vE ' (stall|minimise) ' "$script" > "$dir/sim$slot.script"

    "$sim" --script "$dir/sim$slot.script" --frames "${FRAMES:-12000}" --trace "$dir/sim.jsonl" \
        --listen "$dir/sim.wav" > /dev/null
    echo "== slot $slot, the model (lyricsim --listen)"
    "$check" measure "$dir/sim.jsonl" "$dir/sim.wav"

    "$check" record null.monitor "$dir/rec.raw" "$dir/rec.times" &
    recorder=$!
    sleep 0.5
    xvfb-run -a -s "-screen 0 1024x768x24" "$app" app "$script" "$dir/app.jsonl" \
        --frames "${FRAMES:-0}" \
        2> "$dir/app.err" || { cat "$dir/app.err"; exit 1; }
    [[ -n ${KEEP:-} ]] && cp "$dir/app.err" "$KEEP/$slot-app.err"
    sleep 0.3
    kill $recorder 2>/dev/null || true
    wait $recorder 2>/dev/null || true
    echo "== slot $slot, the app on the null sink"
    "$check" measure "$dir/app.jsonl" "$dir/rec.raw" --times "$dir/rec.times"
    if [[ -n ${KEEP:-} ]]; then
        for f in app.jsonl rec.raw rec.times sim.jsonl sim.wav; do cp "$dir/$f" "$KEEP/$slot-$f"; done
    fi
done
