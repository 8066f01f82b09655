#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: the app, its pack, the desktop entry, the icon and the
# AppStream file where a Debian desktop looks for them, each valid, and the installed app
# finding its pack there (or the one --content names) and no other.
# Usage: scripts/install_test.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: install_test.sh BUILD_DIR}
id=org.lirik.Lirik

for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null ||
    { echo "FAIL: $tool is missing (scripts/deps.sh desktop-file-utils appstream)"; exit 1; }
done

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

log=$(mktemp)
cmake --install "$build" --prefix "$prefix" >"$log" 2>&1 ||
  { cat "$log"; rm -f "$log"; fail "cmake --install"; }
rm -f "$log"

for f in bin/lirik share/applications/$id.desktop share/icons/hicolor/128x128/apps/$id.png \
         share/metainfo/$id.metainfo.xml share/lirik/content/fonts.tsv \
         share/lirik/content/images.tsv share/lirik/content/tracks.tsv \
         share/lirik/content/icon.png share/lirik/content/slots/01/row.txt; do
  [[ -e "$prefix/$f" ]] || fail "not installed: $f"
done
[[ -x "$prefix/bin/lirik" ]] || fail "bin/lirik is not executable"
ls "$prefix"/share/lirik/content/tracks/*.ogg >/dev/null 2>&1 || fail "no tracks in the pack"
[[ -e "$prefix/share/lirik/content/README.md" ]] && fail "the pack's README was installed"
python3 - "$prefix/share/icons/hicolor/128x128/apps/$id.png" <<'PY' || fail "the icon is not 128 x 128"
import struct, sys
head = open(sys.argv[1], "rb").read(24)
sys.exit(0 if head[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", head[16:24]) == (128, 128) else 1)
PY

desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --strict "$prefix/share/metainfo/$id.metainfo.xml" ||
  fail "appstreamcli validate"
# The metainfo's launchable and the icon, checked together as a software centre reads them.
appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree"

# With no display the app still loads its pack before it says so: status 1 and that message
# mean the pack was found and accepted; 3 would mean it was not.
run() { SDL_VIDEODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 "$prefix/bin/lirik" "$@" 2>&1; }
out=$(run); status=$?
[[ $status -eq 1 && "$out" == *"no display"* ]] ||
  fail "the installed app did not find its pack (status $status): $out"
content=$(cd "$(dirname "$0")/../content" && pwd)
out=$(run --content "$content"); status=$?
[[ $status -eq 1 ]] || fail "--content $content: status $status: $out"
out=$(run --content "$prefix/nothing-here"); status=$?
[[ $status -eq 3 && "$out" == *"$prefix/nothing-here"* ]] ||
  fail "--content with no pack there: status $status: $out"
echo "installed and valid: $prefix"
