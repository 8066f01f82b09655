#!/usr/bin/env bash
# Runs of the test binary side by side on one temporary folder, as suite runs that share a
# machine share it: every run must pass, and the folder must be left empty.
# Usage: side_by_side.sh BINARY FOLDER COPIES GTEST_FILTER
set -u
bin=$1 folder=$2 copies=$3 filter=$4
rm -rf "$folder" && mkdir -p "$folder/tmp"
pids=()
for i in $(seq "$copies"); do
    TMPDIR="$folder/tmp" "$bin" --gtest_brief=1 --gtest_filter="$filter" >"$folder/run$i.log" 2>&1 &
    pids+=($!)
done
failed=0
for i in $(seq "$copies"); do
    if ! wait "${pids[$((i - 1))]}"; then
        failed=$((failed + 1))
        echo "run $i of $copies failed:"
        cat "$folder/run$i.log"
    fi
done
left=$(ls -A "$folder/tmp")
if [ -n "$left" ]; then
    echo "left in the temporary folder:"
    echo "$left"
fi
[ "$failed" -eq 0 ] && [ -z "$left" ] && echo "$copies runs side by side passed" && exit 0
echo "$failed of $copies runs failed"
exit 1
