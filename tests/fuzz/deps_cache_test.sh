#!/usr/bin/env bash
# The cache of scripts/fuzz/deps.sh, with the tools it runs replaced by fast stand-ins (its own
# in deps_stand_ins/, apt's from tests/web/deps_stand_ins/): runs side by side share one build,
# a failed or stopped build is never taken for a finished one, and the finished folder's files
# name the folder they stand in.
# Usage: tests/fuzz/deps_cache_test.sh [DEPS_SCRIPT]   (default scripts/fuzz/deps.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deps=$(realpath "${1:-$here/../../scripts/fuzz/deps.sh}")
work=$(mktemp -d "${TMPDIR:-/tmp}/lirik-fuzz-deps-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
export PATH=$here/deps_stand_ins:$here/../web/deps_stand_ins:$PATH LIRIK_JOBS=2
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs the script on cache $1: its output to $2.out, its errors to $2.err, its status to $2.rc.
run() {
  local rc=0
  LIRIK_FUZZ_DEPS=$1 FAKE_CALLS=$1.calls "$deps" >"$2.out" 2>"$2.err" || rc=$?
  echo "$rc" >"$2.rc"
}
builds() { grep -c '^source libogg$' "$1.calls" 2>/dev/null || true; }
# The key folders of a cache: not the apt state, nothing hidden.
folders() { find "$1" -mindepth 1 -maxdepth 1 -type d -not -name '.*' -not -name apt -printf '%f\n'; }

# One complete key folder, no temporaries beside it, and its files name the key folder only.
check_finished() {  # cache, case
  local cache=$1 what=$2 key leftovers named
  key=$(folders "$cache")
  [[ $(wc -w <<<"$key") -eq 1 ]] || { fail "$what: expected one key folder, got '$key'"; return; }
  [[ -f $cache/$key/done ]] || fail "$what: $key has no done mark"
  leftovers=$(find "$cache" -mindepth 1 -maxdepth 1 -type d -not -name apt -not -name "$key" \
    -printf '%f ')
  [[ -z $leftovers ]] || fail "$what: folders left beside it: $leftovers"
  for lib in ogg vorbis; do
    grep -qxF "prefix=$cache/$key" "$cache/$key/lib/pkgconfig/$lib.pc" 2>/dev/null ||
      fail "$what: $lib.pc does not name $cache/$key"
  done
  named=$(grep -rlIP "\\Q$cache/\\E(?!\\Q$key\\E(?![\\w.-]))" "$cache/$key" || true)
  [[ -z $named ]] || fail "$what: files name another folder: $named"
}

# Three runs at once on an empty cache: each succeeds and prints the one folder, built once.
cache=$work/together
for i in 1 2 3; do run "$cache" "$work/together$i" & done
wait
check_finished "$cache" "side by side"
key=$(folders "$cache")
for i in 1 2 3; do
  [[ $(cat "$work/together$i.rc") == 0 ]] ||
    fail "side by side: run $i failed: $(tail -n 3 "$work/together$i.err")"
  [[ $(cat "$work/together$i.out") == "$cache/$key" ]] ||
    fail "side by side: run $i printed '$(cat "$work/together$i.out")'"
done
[[ $(builds "$cache") == 1 ]] || fail "side by side: expected one build, got $(builds "$cache")"

# A later run takes the finished folder as it is.
run "$cache" "$work/again"
[[ $(cat "$work/again.rc") == 0 && $(cat "$work/again.out") == "$cache/$key" ]] ||
  fail "reuse: $(cat "$work/again.err")"
[[ $(builds "$cache") == 1 ]] || fail "reuse: built again"

# A failed build leaves nothing under the key's name; the leftovers of a stopped one (a key
# folder without its done mark, a temporary folder) are replaced.
cache=$work/failing
FAKE_FAIL=libvorbis run "$cache" "$work/failing"
[[ $(cat "$work/failing.rc") != 0 ]] || fail "failure: the run succeeded"
[[ -z $(folders "$cache") ]] || fail "failure: left key folder $(folders "$cache")"
[[ -z $(find "$cache" -maxdepth 1 -name '.build-*') ]] || fail "failure: left its temporary"
mkdir -p "$cache/$key/lib/pkgconfig" "$cache/.build-Stale1"
run "$cache" "$work/recovered"
[[ $(cat "$work/recovered.rc") == 0 ]] ||
  fail "after a failure: $(tail -n 3 "$work/recovered.err")"
check_finished "$cache" "after a failure"

if [[ $failures -gt 0 ]]; then
  echo "deps_cache_test: $failures failures" >&2
  exit 1
fi
echo "deps_cache_test: ok"
