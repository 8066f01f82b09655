#!/usr/bin/env bash
# The real device on two cores: for each buffer size, a song played through a private
# PulseAudio server with a null sink (which plays in real time and logs every underrun), once
# idle and once with the frame loop busy and two spinning threads on the same two cores.
# Prints devicecheck's figures, the server's latency for the stream, and its underruns.
#
#   scripts/device_latency.sh [BUILD_DIR] [SECONDS] [BUFFER ...]
# Needs pulseaudio and pulseaudio-utils (Debian; installed when missing). PLAIN=1 runs the app
# without the right to raise its audio thread's priority, as an unprivileged user would (SDL
# asks for the highest).
set -euo pipefail
build=${1:-build/release}
seconds=${2:-20}
shift 2 || true
buffers=("$@")
[[ ${#buffers[@]} -gt 0 ]] || buffers=(128 256 512 1024)
"$(dirname "$0")/deps.sh" pulseaudio pulseaudio-utils
check=$build/tools/devicecheck/devicecheck
cores=0,1
plain=()
# shellcheck disable=SC2054  # the capabilities are one argument, a list with commas
[[ -n ${PLAIN:-} ]] && plain=(setpriv --bounding-set=-sys_nice,-sys_resource --inh-caps=-all)

dir=$(mktemp -d)
cat > "$dir/default.pa" <<PA
load-module module-null-sink sink_name=null
set-default-sink null
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
PA
mkdir -p "$dir/home" "$dir/run"
HOME=$dir/home XDG_RUNTIME_DIR=$dir/run PULSE_RUNTIME_PATH=$dir/run \
    taskset -c $cores pulseaudio -n -F "$dir/default.pa" --exit-idle-time=-1 --daemonize=no \
    --disallow-exit -vvvv --log-time=true --log-target=file:"$dir/pulse.log" &
server=$!
trap 'kill $server 2>/dev/null || true; wait $server 2>/dev/null || true; rm -rf "$dir"' EXIT
export PULSE_SERVER=unix:$dir/native SDL_AUDIODRIVER=pulseaudio
for _ in $(seq 50); do pactl info > /dev/null 2>&1 && break; sleep 0.1; done

for buffer in "${buffers[@]}"; do
    for load in idle busy; do
        args=(--buffer "$buffer" --seconds "$seconds" --cycle 7)
        [[ $load == busy ]] && args+=(--busy 25 --hogs 2)
        from=$(($(wc -l < "$dir/pulse.log") + 1))
        (sleep $((seconds / 2)); pactl list sink-inputs | grep -E "Buffer Latency|Sink Latency" |
            tr -d '\t' | paste -sd' ' > "$dir/latency") &
        probe=$!
        echo "== $load: $(taskset -c $cores ${plain[@]+"${plain[@]}"} "$check" "${args[@]}")"
        wait $probe
        echo "   server: $(cat "$dir/latency")"
        # Underruns while the stream ran: the one as it drains at the close is no fault.
        tail -n +"$from" "$dir/pulse.log" | awk '
            { gsub(/[()|]/, " "); t = $1 }
            /Freeing input/ { closed = t }
            /[Uu]nderrun (on|of)/ { times[n++] = t }
            END { c = 0; for (i = 0; i < n; i++) if (times[i] < closed - 0.1) c++;
                  print "   underruns while playing: " c }'
    done
done
