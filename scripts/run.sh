#!/usr/bin/env bash
# Sets up what is missing, builds the app and its content, and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

if [[ -x build/release/app/lirik ]]; then
  exec build/release/app/lirik
fi
echo "The desktop window is not built yet; running the headless simulator on a demo script instead."
exec build/release/tools/lyricsim/lyricsim --script tools/lyricsim/demo.script --trace - --every 30
