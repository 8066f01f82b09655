#!/usr/bin/env bash
# Builds the libraries the web app links (SDL2, SDL2_ttf with FreeType and HarfBuzz, SDL2_image
# with libpng and zlib, libogg, libvorbis) for WebAssembly, from Debian's own source packages, into a cache
# that later builds reuse. Prints the prefix the libraries are in.
#
# Every clone of the user shares the cache, so a run holds CACHE/.lock throughout: a second run
# waits, then reuses what the first one built. A build goes into a temporary folder of its own
# and is renamed to CACHE/KEY only when complete, so a folder under a key is always finished.
# Usage: scripts/web/deps.sh
set -euo pipefail

cache_root=${LIRIK_WEB_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/lirik/web-deps}
# Every core by default: the libraries are built once, and nothing else runs beside them.
jobs=${LIRIK_JOBS:-$(nproc)}
# Debian's node modules (acorn, terser) for Emscripten's JavaScript passes, whichever node runs.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# Bump when the build steps below change; the number names them where the README measures them.
# The key takes this script's own hash too, so that a cache is never taken for steps it was not
# built by (an experiment's under the same number, say), at the cost of a build after any edit.
recipe=10
steps=$(sha256sum <"${BASH_SOURCE[0]}" | cut -c1-16)
sources=(zlib libpng1.6 freetype harfbuzz libogg libvorbis libsdl2 libsdl2-ttf libsdl2-image)

log() { echo "web-deps: $*" >&2; }

# shellcheck source=scripts/lib/debian_sources.sh
source "$(dirname "$0")/../lib/debian_sources.sh"
lock_cache
read_source_index
key_text="emscripten $(emcc --version | sed -n 1p)"$'\n'"recipe $recipe"$'\n'"steps $steps"
add_source_versions
key=$(printf '%s' "$key_text" | sha256sum | cut -c1-12)
final=$cache_root/$key
# The CMake preset finds the last build through this link, replaced in one rename.
link_current() {
  ln -sfn "$key" "$cache_root/.current.$$"
  mv -T "$cache_root/.current.$$" "$cache_root/current"
}
if [[ -f $final/done ]]; then
  link_current
  echo "$final"
  exit 0
fi

# With the lock held no other run builds: a temporary here is left by one that stopped.
rm -rf "$cache_root"/.build-* "$cache_root"/.current.*
prefix=$(mktemp -d "$cache_root/.build-$key.XXXXXX")
chmod 755 "$prefix"
trap '[[ ! -d $prefix ]] || log "the unfinished build stays in $prefix until the next run"' EXIT
log "building into $prefix, to become $final"
mkdir -p "$prefix/src"
printf '%s\n' "$key_text" >"$prefix/versions.txt"
start=$(date +%s)

fetch() {  # source package -> unpacked directory, downloaded the first time
  local s=$1 dirs
  dirs=("$prefix/src/$s"-[0-9]*/)
  if [[ ! -d ${dirs[0]} ]]; then
    (cd "$prefix/src" && apt-get "${apt_opts[@]}" -q source "$s" >&2) || return 1
    dirs=("$prefix/src/$s"-[0-9]*/)
    [[ -d ${dirs[0]} ]] || { log "apt-get source $s unpacked nothing"; return 1; }
  fi
  echo "${dirs[0]%/}"
}

cm() {  # source dir, extra cmake args...
  local dir=$1; shift
  emcmake cmake -S "$dir" -B "$dir/_web" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >&2
  cmake --build "$dir/_web" -j"$jobs" >&2
  cmake --install "$dir/_web" >&2
}

export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig:$prefix/share/pkgconfig
# Small before fast: a phone fetches all of it before the list shows.
export CFLAGS="-Os"

# Each library builds in a step of its own, logged to logs/NAME.log; steps whose inputs are
# ready run side by side, each across every core, so the cold build is bound by its longest
# chain (zlib, FreeType, HarfBuzz, SDL2_ttf) rather than by the sum of all nine.
mkdir -p "$prefix/logs"
step() {  # name, function: runs the function with its output in the step's log
  local name=$1 fn=$2 t=$SECONDS rc=0
  # In the background, so that a failing command stops the step (a function called as a
  # condition would run on past it).
  "$fn" >"$prefix/logs/$name.log" 2>&1 &
  wait $! || rc=$?
  if [[ $rc -ne 0 ]]; then
    log "$name failed; the end of $prefix/logs/$name.log:"
    tail -n 40 "$prefix/logs/$name.log" >&2
    return 1
  fi
  log "$name built in $((SECONDS - t)) s"
}
# Waits for every step started in the background; fails if any failed.
join() {
  local failed=0 pid
  for pid in "$@"; do wait "$pid" || failed=1; done
  return "$failed"
}

# Replaces FROM by TO in a library's source file, or stops the step if FROM is not there (a new
# source version that moved it needs the edit looked at again).
edit() {  # file, from, to
  FROM=$2 TO=$3 perl -0pi -e '$n += s/\Q$ENV{FROM}\E/$ENV{TO}/; END { exit !$n }' "$1" || {
    echo "no '$2' in $1"
    return 1
  }
}

build_zlib() {
  local d
  d=$(fetch zlib)
  # Debian's zlib source drops the Windows resources its CMake build names; its own configure
  # script needs none of them. Its CRC and fixed Huffman tables are made at their first use, by
  # zlib's own options for that: 7 kB that hardly compress, which the page need not fetch.
  (cd "$d" && CFLAGS="$CFLAGS -DDYNAMIC_CRC_TABLE -DBUILDFIXED" emconfigure ./configure --static \
    --prefix="$prefix" && emmake make -j"$jobs" install)
}

build_libpng() {
  local d
  d=$(fetch libpng1.6)
  # The app's decoder skips every ancillary chunk but tRNS and asks for no gamma or colour
  # handling (content/png_image.cpp): without their handlers and transforms (32 kB of code) it
  # decodes the same pixels. sBIT stays, which the shifting transform's code names.
  local c
  {
    for c in bKGD cHRM eXIf gAMA hIST iCCP iTXt oFFs pCAL pHYs sCAL sPLT sRGB tEXt tIME zTXt; do
      echo "chunk $c off"
    done
    printf 'option %s off\n' READ_QUANTIZE READ_GAMMA READ_BACKGROUND READ_RGB_TO_GRAY \
      READ_ALPHA_MODE READ_USER_CHUNKS READ_UNKNOWN_CHUNKS
  } >"$d/page.dfa"
  cm "$d" -DDFA_XTRA="$d/page.dfa" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_FRAMEWORK=OFF \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
}

build_freetype() {
  local d o
  d=$(fetch freetype)
  # Only the modules a TrueType font needs, so the linker drops the other formats' code.
  cat >"$d/include/freetype/config/ftmodule.h" <<'MODULES'
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
MODULES
  # FreeType's own configuration header, without what the pack's fonts never need: light hinting
  # is the autofitter's, so no bytecode interpreter; no glyph names, embedded bitmaps, colour
  # layers, SVG glyphs, variations, Mac resource forks or CJK and Indic autofitting.
  for o in FT_CONFIG_OPTION_USE_LZW FT_CONFIG_OPTION_POSTSCRIPT_NAMES \
    FT_CONFIG_OPTION_ADOBE_GLYPH_LIST FT_CONFIG_OPTION_MAC_FONTS \
    FT_CONFIG_OPTION_GUESSING_EMBEDDED_RFORK FT_CONFIG_OPTION_INCREMENTAL FT_CONFIG_OPTION_SVG \
    TT_CONFIG_OPTION_EMBEDDED_BITMAPS TT_CONFIG_OPTION_COLOR_LAYERS \
    TT_CONFIG_OPTION_POSTSCRIPT_NAMES TT_CONFIG_OPTION_SFNT_NAMES \
    TT_CONFIG_OPTION_BYTECODE_INTERPRETER TT_CONFIG_OPTION_SUBPIXEL_HINTING \
    TT_CONFIG_OPTION_GX_VAR_SUPPORT TT_CONFIG_OPTION_BDF AF_CONFIG_OPTION_CJK \
    AF_CONFIG_OPTION_INDIC; do
    grep -q "^#define $o\b" "$d/include/freetype/config/ftoption.h" || {
      echo "no $o in FreeType's ftoption.h"
      return 1
    }
    sed -i "s|^#define $o\b.*|/* #undef $o */|" "$d/include/freetype/config/ftoption.h"
  done
  cm "$d" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON \
    -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
}

# SDL2_ttf places glyphs with HarfBuzz on the desktop; without it each advance is rounded to a
# whole pixel and lines come out wider than the desktop's.
build_harfbuzz() {
  local d
  d=$(fetch harfbuzz)
  # The page's font holds only the pack's own letters, which the default shaper shapes: no script
  # picks another, so the other shapers' code and tables go (there is no option for it).
  edit "$d/src/hb-ot-shaper.hh" "  switch ((hb_tag_t) planner->props.script)" \
    "  return &_hb_ot_shaper_default;  /* the page's pack: one shaper */
  switch ((hb_tag_t) planner->props.script)"
  # OpenType shaping of horizontal TrueType text and nothing else: no Apple or legacy tables, no
  # CFF, colour, bitmaps, variations or vertical text, no font functions of its own (SDL2_ttf
  # gives FreeType's), no debug messages, file access or threads. The pack's font has no
  # variations and no device tables, so neither does hinting change a position. No Unicode data
  # either (30 kB of tables): SDL2_ttf gives each text its direction and script, so HarfBuzz
  # looks a character up only to compose, decompose or place marks, and the page's build refuses
  # a pack text that would need it (scripts/web/font.py).
  local lean=(MINI NO_ATEXIT NO_BUFFER_MESSAGE NO_BUFFER_SERIALIZE NO_BUFFER_VERIFY NO_BITMAP NO_CFF
    NO_COLOR NO_DRAW NO_ERRNO NO_FACE_COLLECT_UNICODES NO_GETENV NO_LANGUAGE_LONG
    NO_LANGUAGE_PRIVATE_SUBTAG NO_LAYOUT_FEATURE_PARAMS NO_LAYOUT_COLLECT_GLYPHS
    NO_LAYOUT_UNUSED NO_LAYOUT_RARELY_USED NO_MATH NO_META NO_MMAP NO_NAME NO_OPEN NO_SETLOCALE
    NO_OT_FONT NO_OT_FONT_GLYPH_NAMES NO_OT_SHAPE_FRACTIONS NO_STYLE NO_VERTICAL
    NO_SUBSET_LAYOUT NO_BASE NO_MT NO_EMOJI_SEQUENCES NO_HINTING NO_METRICS NO_VAR
    NO_UCD_UNASSIGNED NO_UCD NO_UNICODE_FUNCS NDEBUG)
  # Its traces name each function they return from; without tracing the names are only dead
  # weight (73 kB), so the name it takes is an empty one.
  # (The backslashes keep the quotes through the build tool's shell.)
  CXXFLAGS="-Os ${lean[*]/#/-DHB_} -D__PRETTY_FUNCTION__=\\\"\\\"" cm "$d" -DHB_HAVE_FREETYPE=ON -DHB_HAVE_GLIB=OFF -DHB_HAVE_ICU=OFF \
    -DHB_HAVE_GOBJECT=OFF \
    -DHB_BUILD_SUBSET=OFF -DHB_BUILD_UTILS=OFF -DHB_BUILD_TESTS=OFF
  # Its pkg-config file asks for -pthread, which would make the whole page threaded (and in
  # need of cross-origin isolation); without threads its locks are Emscripten's single-thread
  # stubs.
  sed -i 's/ -pthread//' "$prefix/lib/pkgconfig/harfbuzz.pc"
}

build_libogg() {
  local d t sizes=()
  d=$(fetch libogg)
  # CMake reads a type's size out of the compiled test program, which for Emscripten is a .js
  # file without it: give the sizes of wasm32.
  for t in INT16:2 UINT16:2 U_INT16:2 INT32:4 UINT32:4 U_INT32:4 INT64:8 SHORT:2 INT:4 LONG:4 \
    LONG_LONG:8; do
    sizes+=("-DHAVE_${t%%:*}_SIZE=TRUE" "-D${t%%:*}_SIZE=${t##*:}")
  done
  # Its CRC table (8 kB that hardly compress) is made at the first check instead, by the code
  # libogg keeps beside it for that: the page fetches the code, not the table.
  edit "$d/src/framing.c" "#if 0
/* helper to initialize lookup" "static ogg_uint32_t crc_lookup[8][256];
#if 1
/* helper to initialize lookup"
  edit "$d/src/framing.c" '#include "crctable.h"' ""
  edit "$d/src/framing.c" "static ogg_uint32_t _os_update_crc(ogg_uint32_t crc, unsigned char *buffer, int size){" \
    "static ogg_uint32_t _os_update_crc(ogg_uint32_t crc, unsigned char *buffer, int size){
  static int made;
  if(!made){ _ogg_crc_init(); made=1; }"
  cm "$d" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF "${sizes[@]}"
}

build_libvorbis() {
  local d
  d=$(fetch libvorbis)
  # The page only decodes: the backends' tables name no encoder (the analysis, psychoacoustics
  # and bitrate code that only it calls), so none of it is linked. There is no option for it.
  local l=$d/lib
  edit "$l/mapping0.c" "  &mapping0_pack," "  NULL,"
  edit "$l/mapping0.c" "  &mapping0_forward," "  NULL,"
  edit "$l/floor1.c" "&floor1_pack," "NULL,"
  # The set-up the encoder shares with the decoder: its encoding half, dead for the compiler,
  # takes the psychoacoustics' tables (23 kB) with it, which the optimiser cannot drop.
  edit "$l/block.c" "  if(encp){ /* encode/decode differ here */" "  if(0){ /* the page only decodes */"
  local r
  for r in 1 2; do
    edit "$l/res0.c" "  &res0_pack,
  &res0_unpack,
  &res0_look,
  &res0_free_info,
  &res0_free_look,
  &res${r}_class,
  &res${r}_forward," "  NULL,
  &res0_unpack,
  &res0_look,
  &res0_free_info,
  &res0_free_look,
  NULL,
  NULL,"
  done
  # The pack's tracks are made in blocks of 512 and 1024 samples: the windows of longer blocks
  # (28 kB of tables, 20 kB with brotli) go, and a stream that asks for them is refused as a bad
  # header, as one past 8192 is. scripts/web/page.py refuses to build a page with such a track.
  edit "$l/window.c" "  vwin2048,
  vwin4096,
  vwin8192," "  NULL, NULL, NULL,"
  edit "$l/info.c" "if(ci->blocksizes[1]>8192)goto err_out;" "if(ci->blocksizes[1]>1024)goto err_out;"
  cm "$d" -DOGG_ROOT="$prefix" -DOGG_INCLUDE_DIR="$prefix/include" \
    -DOGG_LIBRARY="$prefix/lib/libogg.a"
}

build_sdl2() {
  local d
  d=$(fetch libsdl2)
  # The page draws through WebGL only and plays its sound through a worklet of its own: no
  # software renderer, surface blitters or YUV conversions (SDL_LEAN_AND_MEAN), no audio, no
  # offscreen or dummy drivers, no shared objects.
  CFLAGS="$CFLAGS -DSDL_LEAN_AND_MEAN=1" cm "$d" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_THREADS=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF \
    -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_AUDIO=OFF -DSDL_LOADSO=OFF \
    -DSDL_OFFSCREEN=OFF -DSDL_DUMMYVIDEO=OFF -DSDL_DISKAUDIO=OFF -DSDL_DUMMYAUDIO=OFF
}

build_sdl2_ttf() {
  local d
  d=$(fetch libsdl2-ttf)
  cm "$d" -DSDL2TTF_HARFBUZZ=ON -DSDL2TTF_VENDORED=OFF -DSDL2TTF_SAMPLES=OFF \
    -DSDL2_DIR="$prefix/lib/cmake/SDL2" -DFreetype_DIR="$prefix/lib/cmake/freetype"
}

build_sdl2_image() {
  local d
  d=$(fetch libsdl2-image)
  cm "$d" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
    -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_TIF=OFF \
    -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_BMP=OFF \
    -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF \
    -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF \
    -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF -DSDL2_DIR="$prefix/lib/cmake/SDL2"
}

# The sources first, one at a time: apt is not made for several downloads into one folder.
log "fetching ${sources[*]}"
for s in "${sources[@]}"; do
  fetch "$s" >/dev/null 2>>"$prefix/logs/fetch.log" || {
    tail -n 20 "$prefix/logs/fetch.log" >&2
    exit 1
  }
done

# Three chains side by side (SDL2's configure checks, one compile and link each, are the
# longest: about six minutes): the text and image libraries over zlib, the sound over libogg,
# and SDL2; then the two SDL libraries that need SDL2 and their chain.
chain_text() {
  step zlib build_zlib
  step libpng build_libpng &
  local png=$!
  { step freetype build_freetype && step harfbuzz build_harfbuzz; } &
  local text=$!
  join "$png" "$text"
}
chain_sound() { step libogg build_libogg && step libvorbis build_libvorbis; }
chain_text &
text=$!
chain_sound &
sound=$!
step SDL2 build_sdl2 &
sdl=$!
join "$text" "$sound" "$sdl"
step SDL2_ttf build_sdl2_ttf &
ttf=$!
step SDL2_image build_sdl2_image &
image=$!
join "$ttf" "$image"

# The CMake builds of SDL2_ttf and SDL2_image write no pkg-config file when static; the app's
# build finds every library through one, so write them, with the static libraries they need.
pc() {  # name, version, requires, libs
  cat >"$prefix/lib/pkgconfig/$1.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: $1
Description: $1 for WebAssembly
Version: $2
Requires: $3
Libs: -L\${libdir} $4
Cflags: -I\${includedir}/SDL2
PC
}
pc SDL2_ttf "$(src_version libsdl2-ttf | cut -d+ -f1)" "sdl2 freetype2 harfbuzz" "-lSDL2_ttf"
pc SDL2_image "$(src_version libsdl2-image | cut -d+ -f1)" "sdl2 libpng16" "-lSDL2_image"

rm -rf "$prefix/src"
echo "$(($(date +%s) - start))" >"$prefix/build-seconds"

# The libraries' pkg-config, CMake and script files name the folder they were installed in:
# make them name the key's folder.
while IFS= read -r -d '' f; do
  FROM=$prefix TO=$final perl -pi -e 's/\Q$ENV{FROM}\E/$ENV{TO}/g' "$f"
done < <(grep -rlIZF -- "$prefix" "$prefix")
while IFS= read -r -d '' f; do
  target=$(readlink "$f")
  [[ $target != "$prefix"* ]] || ln -sfn "$final${target#"$prefix"}" "$f"
done < <(find "$prefix" -type l -print0)
touch "$prefix/done"

if [[ -f $final/done ]]; then
  # Finished meanwhile by a run of the script from before the lock; it is as good as this one.
  rm -rf "$prefix"
else
  # Without its done mark, a folder under the key is a build from before the temporary
  # folders that stopped.
  rm -rf "$final"
  mv -T "$prefix" "$final"
fi
link_current
log "built in $(cat "$final/build-seconds") s"
echo "$final"
