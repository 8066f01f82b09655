#!/usr/bin/env bash
# Sets up what is missing, builds and runs the whole test suite.
# Usage: scripts/test.sh [release|debug]   (debug builds with AddressSanitizer and UBSan)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}

scripts/deps.sh xvfb xdotool xauth sox python3
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(nproc)"
