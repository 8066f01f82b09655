#!/usr/bin/env bash
# How far behind the clock the marks sound: plays whole songs through lyricsim --listen and
# measures each with syncmeter. Slots from both layout groups; optionally a pause every few
# seconds, to show what pausing does to the track's place.
#
#   scripts/measure_sync.sh [BUILD_DIR] [--pauses] [SLOT ...]
set -euo pipefail
build=${1:-build/release}
shift || true
pauses=0
if [[ ${1:-} == --pauses ]]; then
    pauses=1
    shift
fi
slots=("$@")
[[ ${#slots[@]} -gt 0 ]] || slots=(2 9 15 20 22 24 25)
sim=$build/tools/lyricsim/lyricsim
meter=$build/tools/syncmeter/syncmeter
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Row tops of the slots on the list (the catalogue's), and a drag of 400 px a time; the view
# stops where the list's area ends.
view_max=1680
declare -A row_y=([1]=153 [2]=231 [3]=309 [4]=388 [5]=466 [6]=544 [7]=622 [8]=700 [9]=778
    [10]=856 [11]=934 [12]=1012 [13]=1090 [14]=1168 [15]=1246 [16]=1324 [17]=1402 [18]=1480
    [19]=1558 [20]=1636 [21]=1714 [22]=1792 [23]=1870 [24]=1948 [25]=2026)

for slot in "${slots[@]}"; do
    y=${row_y[$slot]}
    script=$work/open$slot.script
    : > "$script"
    frame=30
    view=0
    while ((y - view > 400)); do
        printf '%d press 400 450\n%d move 400 350\n%d move 400 250\n%d move 400 150\n' \
            $frame $((frame + 1)) $((frame + 2)) $((frame + 3)) >> "$script"
        printf '%d move 400 50\n%d release 400 50\n' $((frame + 4)) $((frame + 5)) >> "$script"
        frame=$((frame + 10))
        view=$((view + 400 > view_max ? view_max : view + 400))
    done
    printf '%d tap 300 %d\n' $((frame + 10)) $((y - view + 39)) >> "$script"
    if ((pauses)); then
        # A pause of 3 frames every 20 frames before the first replay, through the key.
        for at in $(seq $((frame + 30)) 20 $((frame + 190))); do
            printf '%d key 75\n%d key 75\n' $at $((at + 3)) >> "$script"
        done
    fi
    "$sim" --script "$script" --frames 12000 --trace "$work/run.jsonl" \
        --listen "$work/run.wav" > /dev/null
    "$meter" "$work/run.jsonl" "$work/run.wav"
done
