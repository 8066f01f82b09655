#!/usr/bin/env bash
# Builds libogg and libvorbis from Debian's own source packages with the fuzzers' instrumentation
# (clang's coverage for libFuzzer and AddressSanitizer), so that the track fuzzers see inside the
# decoder. The build is cached per user under a lock and moved into place only when whole;
# prints the prefix the static libraries and their pkg-config files are in.
# Usage: scripts/fuzz/deps.sh
set -euo pipefail

cache_root=${LIRIK_FUZZ_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/lirik/fuzz-deps}
jobs=${LIRIK_JOBS:-$(nproc)}
# Bump when the build steps below change; the number names them where the README measures them.
# The key takes this script's own hash too, so that a cache is never taken for steps it was not
# built by (an experiment's under the same number, say), at the cost of a build after any edit.
recipe=1
steps=$(sha256sum <"${BASH_SOURCE[0]}" | cut -c1-16)
sources=(libogg libvorbis)
flags="-O2 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address"

log() { echo "fuzz-deps: $*" >&2; }

# shellcheck source=scripts/lib/debian_sources.sh
source "$(dirname "$0")/../lib/debian_sources.sh"
lock_cache
read_source_index

key_text="$(clang --version | sed -n 1p)"$'\n'"flags $flags"$'\n'"recipe $recipe"$'\n'"steps $steps"
add_source_versions
key=$(printf '%s' "$key_text" | sha256sum | cut -c1-12)
prefix=$cache_root/$key
if [[ -f $prefix/done ]]; then
  echo "$prefix"
  exit 0
fi

start=$SECONDS
log "building into $prefix"
# What a run that was stopped half-way left; no other run builds while we hold the lock.
rm -rf "$cache_root"/.build-*
work=$(mktemp -d "$cache_root/.build-XXXXXX")
trap 'rm -rf "$work"' EXIT
# Installed into a staging folder with the final prefix inside it, then renamed into place.
stage=$work/stage$prefix
# One source at a time: apt is not made for several downloads into one folder.
for s in "${sources[@]}"; do
  (cd "$work" && apt-get "${apt_opts[@]}" -q source "$s" >>"$work/fetch.log" 2>&1) || {
    log "apt-get source $s failed:"
    tail -n 20 "$work/fetch.log" >&2
    exit 1
  }
done

cm() {  # name, source folder, extra cmake args...
  local name=$1 dir=$2
  shift 2
  {
    cmake -S "$dir" -B "$dir/_fuzz" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_C_COMPILER=clang \
      -DCMAKE_C_FLAGS="$flags" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF \
      -DINSTALL_DOCS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" "$@" &&
      cmake --build "$dir/_fuzz" -j"$jobs" &&
      DESTDIR=$work/stage cmake --install "$dir/_fuzz"
  } >"$work/$name.log" 2>&1 || {
    log "$name failed; the end of its log:"
    tail -n 40 "$work/$name.log" >&2
    exit 1
  }
}
dirs=("$work"/libogg-[0-9]*/)
cm libogg "${dirs[0]%/}"
dirs=("$work"/libvorbis-[0-9]*/)
cm libvorbis "${dirs[0]%/}" -DOGG_INCLUDE_DIR="$stage/include" \
  -DOGG_LIBRARY="$stage/lib/libogg.a"

printf '%s\n' "$key_text" >"$stage/versions.txt"
echo "$((SECONDS - start))" >"$stage/build-seconds"
touch "$stage/done"
# Without its done mark, a folder under the key is one a stopped run of an older script left.
rm -rf "$prefix"
mv -T "$stage" "$prefix"
# Builds of older recipes or compilers are of no more use.
find "$cache_root" -mindepth 1 -maxdepth 1 -type d -not -name apt -not -name "$key" \
  -not -path "$work" -exec rm -rf {} +
log "built in $(cat "$prefix/build-seconds") s"
echo "$prefix"
