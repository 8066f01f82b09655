#!/usr/bin/env bash
# The app as a web page: installs what is missing, builds the WebAssembly libraries once (cached),
# the content tracks natively, then the page, and serves it.
# Usage: scripts/web.sh [--lan] [--port N] [--build-only] [--test]
#   --lan         serve on this machine's local network address too, for a phone on the same network
#   --port N      the port to serve on (default 8030)
#   --build-only  build the page into build/web/page and stop
#   --test        build, then run the browser test (headless Chromium as a phone) and
#                 Lighthouse against the page's limits, and stop
set -euo pipefail
cd "$(dirname "$0")/.."

port=8030
bind=127.0.0.1
mode=serve
while [[ $# -gt 0 ]]; do
  case $1 in
    --lan) bind=0.0.0.0 ;;
    --port) port=${2:?--port needs a number}; shift ;;
    --build-only) mode=build ;;
    --test) mode="test" ;;
    -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "web.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
jobs=${LIRIK_JOBS:-$(nproc)}
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
took() { echo "web.sh: $1 in $(($(date +%s) - $2)) s"; }
begin=$(date +%s)

# python3-fonttools cuts the font down to what the pack writes; python3-pil cuts the list's
# header bands apart; zopfli recompresses its images; brotli compresses the page's files;
# node-terser minifies the app's glue; binaryen's wasm-split cuts the code in two by what the
# list's start runs in Chromium (with puppeteer-core from npm), which the browser test drives too.
extra=(emscripten dpkg-dev debian-archive-keyring python3 python3-fonttools python3-pil zopfli
  brotli node-terser binaryen chromium)
# A machine with a nodejs of its own has its own npm.
command -v npm >/dev/null || extra+=(npm)
scripts/deps.sh "${extra[@]}"

t=$(date +%s)
(cd tests/web && { [[ -d node_modules/puppeteer-core && -d node_modules/lighthouse ]] || npm ci --no-audit --no-fund; })
took "browser modules ready" "$t"

t=$(date +%s)
export LIRIK_WEB_DEPS_PREFIX
LIRIK_WEB_DEPS_PREFIX=$(LIRIK_JOBS=$jobs scripts/web/deps.sh)
took "WebAssembly libraries ready" "$t"

t=$(date +%s)
# The tracks are made by the native generator, into content/tracks; the native checker checks the
# page's pack as it is staged.
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target tracks lyricpack
took "content tracks and checker ready" "$t"

t=$(date +%s)
cmake --preset web -DLIRIK_WEB_DEPS="$LIRIK_WEB_DEPS_PREFIX" \
  -DLIRIK_WEB_CHECKER="$PWD/build/release/tools/lyricpack/lyricpack" \
  -DLIRIK_WEB_BROWSER_MODULES="$PWD/tests/web/node_modules" >/dev/null
cmake --build --preset web -j "$jobs"
took "page built" "$t"
page=build/web/page
for f in "$page"/lirik.*.wasm "$page"/lirik-later.*.wasm "$page"/lirik.*.js "$page"/lirik.*.data; do
  [[ -f $f ]] || continue
  printf 'web.sh: %-24s %9d bytes, %9d gzipped, %9d brotli\n' "${f##*/}" "$(stat -c %s "$f")" \
    "$(stat -c %s "$f.gz")" "$(stat -c %s "$f.br")"
done

case $mode in
  build) exit 0 ;;
  test)
    t=$(date +%s)
    rc=0
    node tests/web/voices_test.mjs "$PWD/app/web/page/sound-worklet.js" || rc=$?
    /usr/bin/python3 tests/web/font_test.py /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf || rc=$?
    # Screenshots of an earlier run's failures would pass for this run's.
    rm -rf build/web/browser-test
    node tests/web/browser_test.mjs "$PWD/$page" "$PWD/tests/data/golden/list_top.png" \
      "$PWD/build/web/browser-test" || rc=$?
    took "browser test run" "$t"
    t=$(date +%s)
    node tests/web/lighthouse.mjs "$PWD/$page" "$PWD/scripts/web/serve.py" \
      "$PWD/build/web/browser-test" || rc=$?
    took "Lighthouse run" "$t"
    took "whole web build and test" "$begin"
    exit "$rc"
    ;;
esac

if [[ $bind == 0.0.0.0 ]]; then
  for a in $(hostname -I 2>/dev/null); do echo "web.sh: on the local network: http://$a:$port/"; done
fi
echo "web.sh: serving http://127.0.0.1:$port/ (Ctrl-C stops)"
exec python3 scripts/web/serve.py "$bind" "$port" "$page"
