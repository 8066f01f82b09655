#!/usr/bin/env bash
# Sets up what is missing, builds and runs the whole test suite.
# Usage: scripts/test.sh [release|debug]   (debug builds with AddressSanitizer and UBSan)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}

# The desktop tests: X (Xvfb, xdotool, xwd, core fonts for message boxes), sound (sox), and the
# validators of the installed desktop entry and AppStream file.
scripts/deps.sh xvfb xdotool xauth x11-apps xfonts-base sox python3 desktop-file-utils appstream
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(nproc)"
