#!/usr/bin/env bash
# Sets up what is missing, builds and runs the whole test suite.
# Usage: scripts/test.sh [release|debug]   (debug builds with AddressSanitizer and UBSan)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}

# The desktop tests: X (Xvfb, xdotool, xwd, core fonts for message boxes), sound (sox), and the
# validators of the installed desktop entry and AppStream file. ffmpeg and an LRC parser from npm
# read back what lyricpack export writes; a machine with a nodejs of its own has its own npm.
extra=(xvfb xdotool xauth x11-apps xfonts-base sox python3 desktop-file-utils appstream ffmpeg)
command -v npm >/dev/null || extra+=(npm)
scripts/deps.sh "${extra[@]}"
# Once per clone, one run at a time: a second run waits and finds it installed.
(cd tests/lyric_readers && flock .install.lock bash -c \
  '[[ -d node_modules/clrc ]] || npm ci --no-audit --no-fund --loglevel=error')
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(nproc)"
