#!/usr/bin/env bash
# The tree's lint: clang-format leaves every file as it is, clang-tidy finds nothing with the
# project's checks (.clang-tidy), and shellcheck finds no warning in the shell scripts. Needs a
# configured build for its compile commands.
# Usage: scripts/lint.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}

scripts/deps.sh clang-format clang-tidy shellcheck
[[ -f "$build/compile_commands.json" ]] || { echo "lint: configure $build first (cmake --preset release)" >&2; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')

echo "clang-format: ${#files[@]} files"
clang-format --dry-run --Werror "${files[@]}"

mapfile -t scripts < <(git ls-files '*.sh' .ci/run)
echo "shellcheck: ${#scripts[@]} scripts"
shellcheck -x -S warning "${scripts[@]}"

echo "clang-tidy: the sources of src/, app/ and tools/"
# GCC-only warning flags in the compile commands mean nothing to clang.
run-clang-tidy -quiet -p "$build" -j "$(nproc)" -extra-arg=-Wno-unknown-warning-option \
  "$(pwd)/(src|app|tools)/" > "$build/clang-tidy.log" 2>&1 || true
if grep -E "(warning|error): " "$build/clang-tidy.log"; then
  echo "clang-tidy found the problems above (full log: $build/clang-tidy.log)" >&2
  exit 1
fi
echo "lint: clean"
