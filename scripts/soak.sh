#!/usr/bin/env bash
# The long random-input soak: seeded taps, drags, Back and pause keys and spawns over every
# screen and slot, every invariant checked on every frame.
#   1. under AddressSanitizer and UBSan (debug preset): SEEDS runs of FRAMES frames side by side;
#   2. in the release build: one long run whose resident memory must stay flat (the sanitizer's
#      quarantine holds freed memory on purpose, so memory is judged without it).
# Usage: scripts/soak.sh [--frames N] [--seeds N] [--first-seed N] [--max-growth-mib M]
#   defaults: 250000 frames x 4 seeds (1,000,000 in all), seeds from 1, growth at most 2 MiB
set -euo pipefail
cd "$(dirname "$0")/.."

frames=250000
seeds=4
first=1
growth=2
while [[ $# -gt 0 ]]; do
  case "$1" in
    --frames) frames=$2; shift ;;
    --seeds) seeds=$2; shift ;;
    --first-seed) first=$2; shift ;;
    --max-growth-mib) growth=$2; shift ;;
    *) echo "usage: scripts/soak.sh [--frames N] [--seeds N] [--first-seed N] [--max-growth-mib M]" >&2
       exit 2 ;;
  esac
  shift
done

for preset in debug release; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j 8 --target lyricsoak tracks
done

logs=build/soak
mkdir -p "$logs"
echo "== under the sanitizers: $seeds x $frames frames"
pids=()
for ((s = first; s < first + seeds; ++s)); do
  build/debug/tools/lyricsoak/lyricsoak --seed "$s" --frames "$frames" --report-every 50000 \
    >"$logs/debug-$s.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
  s=$((first + i))
  if wait "${pids[$i]}"; then
    grep -h "every invariant held" "$logs/debug-$s.log"
  else
    failed=1
    echo "seed $s FAILED:"; sed 's/^/  /' "$logs/debug-$s.log" | tail -40
  fi
done

total=$((frames * seeds))
echo "== resident memory in the release build: $total frames, seed $first"
if build/release/tools/lyricsoak/lyricsoak --seed "$first" --frames "$total" \
     --report-every 100000 --max-growth-mib "$growth" >"$logs/release-memory.log" 2>&1; then
  grep -h "frames .*rss\|resident memory" "$logs/release-memory.log"
else
  failed=1
  tail -40 "$logs/release-memory.log"
fi
exit $failed
