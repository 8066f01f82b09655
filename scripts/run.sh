#!/usr/bin/env bash
# Sets up what is missing, builds the app and its content, and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
exec build/release/app/lirik
