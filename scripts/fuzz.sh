#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, AddressSanitizer, UBSan) and runs each for a fixed time,
# seeded from the shipped pack, the test pack, the test scripts and tracks encoded for them. The
# track fuzzers link libogg and libvorbis built with the same instrumentation from Debian's
# sources (scripts/fuzz/deps.sh; cached per user, a few seconds the first time).
# Usage: scripts/fuzz.sh [--ci] [--seconds N] [--jobs N] [TARGET...]
#   --ci       a short run of every target from the seeds alone (10 s each, 5 at a time)
#   --seconds  seconds per target (default 300 by hand)
#   --jobs     targets run side by side (default 5)
# The corpus grows in build/fuzz/corpus/TARGET; a crash lands in build/fuzz/findings/TARGET/
# (build/fuzz/ci-findings/TARGET/ for --ci) and the script exits 1. Each finding becomes a test.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=300
jobs=5
ci=false
targets=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --ci) ci=true; seconds=10 ;;
    --seconds) seconds=$2; shift ;;
    --jobs) jobs=$2; shift ;;
    -*) echo "usage: scripts/fuzz.sh [--ci] [--seconds N] [--jobs N] [TARGET...]" >&2; exit 2 ;;
    *) targets+=("$1") ;;
  esac
  shift
done

scripts/deps.sh clang libclang-rt-14-dev python3 dpkg-dev debian-archive-keyring
# libogg and libvorbis with the fuzzers' instrumentation, built once per user and cached.
fuzz_deps=$(scripts/fuzz/deps.sh)
cmake --preset fuzz -DLIRIK_FUZZ_DEPS="$fuzz_deps" >/dev/null
cmake --build --preset fuzz -j 8

bin=build/fuzz/fuzz
all=(fonts_tsv images_tsv tracks_tsv row_txt lyrics_txt line_cues_tsv whole_seconds_tsv
     word_cues_tsv page_steps_txt captions_tsv whole_pack png font track_probe track_mixer
     script)
[[ ${#targets[@]} -eq 0 ]] && targets=("${all[@]}")

# Seeds: each file parser gets every file of its name; the whole-pack loader one edit per file.
seeds=build/fuzz/seeds
rm -rf "$seeds"
python3 - "$root" "$seeds" <<'PY'
import os, struct, sys, pathlib
root, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
packs = [root / "content", root / "tests/data/packs/tiny"]
def put(target, name, data):
    d = out / target; d.mkdir(parents=True, exist_ok=True)
    (d / name).write_bytes(data)
names = {"fonts_tsv": "fonts.tsv", "images_tsv": "images.tsv", "tracks_tsv": "tracks.tsv",
         "row_txt": "row.txt", "lyrics_txt": "lyrics.txt", "line_cues_tsv": "line_cues.tsv",
         "whole_seconds_tsv": "whole_seconds.tsv", "word_cues_tsv": "word_cues.tsv",
         "page_steps_txt": "page_steps.txt", "captions_tsv": "captions.tsv"}
for target, name in names.items():
    for pack in packs:
        for i, f in enumerate(sorted(pack.rglob(name))):
            put(target, f"{pack.name}-{i:02d}", f.read_bytes())
for pack in packs:
    for f in sorted(pack.rglob("*.png")):
        put("png", f"{pack.name}-{f.name}", f.read_bytes())
for f in sorted((root / "tests/data/packs/tiny/tracks").glob("*.ogg")):
    put("track_probe", f.name, f.read_bytes())
def tiny_font():
    tags = [b"cmap", b"glyf", b"head", b"hmtx"]
    out = struct.pack(">IHHHH", 0x00010000, 4, 0, 0, 0)
    for t, tag in enumerate(tags):
        out += tag + struct.pack(">III", 0, 12 + 64 + t * 56, 56)
    for t in range(4):
        table = bytearray(56)
        if t == 2: table[12:16] = struct.pack(">I", 0x5F0F3CF5)
        out += bytes(table)
    return out
put("font", "tiny.ttf", tiny_font())
put("font", "tiny.ttc", b"ttcf" + struct.pack(">III", 0x00010000, 1, 16) + tiny_font()[:12] +
    b"".join(tiny_font()[12 + 16 * t: 28 + 16 * t][:8] +
             struct.pack(">I", struct.unpack(">I", tiny_font()[20 + 16 * t: 24 + 16 * t])[0] + 16) +
             tiny_font()[24 + 16 * t: 28 + 16 * t] for t in range(4)) + tiny_font()[76:])
# The whole pack: the harness sorts the copy's files by path component, fonts/ added.
files = [p for p in (root / "content").rglob("*") if p.is_file() and "tracks" not in p.parts]
rel = sorted([p.relative_to(root / "content") for p in files] + [pathlib.Path("fonts/DejaVuSans.ttf")],
             key=lambda p: p.parts)
for i, r in enumerate(rel):
    if r.suffix in (".png", ".ttf"): continue
    data = (root / "content" / r).read_bytes()[:65535]
    put("whole_pack", f"{i:03d}", bytes([i % 256]) + struct.pack(">H", len(data)) + data)
for f in sorted((root / "fuzz/seeds/scripts").glob("*.script")) + [root / "tools/lyricsim/demo.script"]:
    put("script", f.name, f.read_bytes())
PY
# The tracks: encoded by a tool of the fuzz build, the mixer's with scripts after them.
"$bin/fuzz_track_seeds" "$seeds/track_probe" "$seeds/track_mixer"

mkdir -p build/fuzz/logs
run_one() {
  local t=$1
  local corpus=build/fuzz/corpus/$t findings=build/fuzz/findings/$t
  # A short run starts afresh, so that what it reports is its own.
  if $ci; then
    corpus=build/fuzz/ci-corpus/$t findings=build/fuzz/ci-findings/$t
    rm -rf "$corpus" "$findings"
  fi
  mkdir -p "$corpus" "$findings"
  local status=0
  LSAN_OPTIONS=suppressions=$root/fuzz/lsan.supp:print_suppressions=0 \
    "$bin/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$findings/" -print_final_stats=1 "$corpus" "$seeds/$t" \
    >"build/fuzz/logs/$t.log" 2>&1 || status=$?
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "build/fuzz/logs/$t.log" | grep -o '[0-9]*$' || echo "?")
  local found
  found=$(find "$findings" -type f | wc -l)
  printf '%-20s %12s executions  %3d findings  %s\n' "$t" "$runs" "$found" \
    "$([[ $status -eq 0 ]] && echo ok || echo "FAILED (build/fuzz/logs/$t.log)")"
  return $status
}
export -f run_one
export ci seconds bin seeds root

failed=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}' || failed=1
exit $failed
