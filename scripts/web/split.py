#!/usr/bin/env python3
"""Cuts the linked app's code in two: what its start runs, up to a while after the list's first
frame, and the rest (a song's player and sound, what only an error reaches), which the page
fetches once the list's pack is in. A phone on a slow network then waits for the first part only.
How: Binaryen's wasm-split instruments a copy of the code to note each function it runs; a page
of that copy (page.py, uncompressed) is opened in Chromium as a phone (start_profile.mjs) and
its notes merged; wasm-split then cuts the real code by them. A function of the second part
that runs before that part is in still works: the page then fetches it at once.
Usage: split.py LINKED_DIR OUT_DIR WORK_DIR NODE_MODULES PAGE_SRC_DIR TRACKS_TSV TRACKS_DIR
                LATER_DIR IMAGES_TSV BANDS BACKDROP...
(the arguments after NODE_MODULES are page.py's, less its first and its output folder)"""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The features the linker's code uses, which wasm-split must be told of.
FEATURES = ["--enable-mutable-globals", "--enable-sign-ext"]
# What the linked folder holds besides the code, which both parts of the page take as they are.
BESIDE = ("lirik.js", "lirik.data", "pack.js.metadata")


def run(*command, **kwargs):
    done = subprocess.run(list(command), **kwargs)
    if done.returncode != 0:
        sys.exit("split.py: %s failed (exit %d)" % (os.path.basename(command[0]), done.returncode))


def main():
    if len(sys.argv) < 12:
        sys.exit(__doc__)
    linked, out, work, modules = sys.argv[1:5]
    page_src, tsv, tracks_dir, later_dir, images_tsv, bands = sys.argv[5:11]
    backdrops = sys.argv[11:]
    code = os.path.join(linked, "lirik.wasm")

    shutil.rmtree(work, ignore_errors=True)
    noting = os.path.join(work, "linked")
    os.makedirs(noting)
    for name in BESIDE:
        shutil.copy(os.path.join(linked, name), noting)
    run("wasm-split", "--instrument", *FEATURES, code, "-o", os.path.join(noting, "lirik.wasm"))
    page = os.path.join(work, "page")
    run(sys.executable, os.path.join(HERE, "page.py"), noting, page_src, tsv, tracks_dir,
        later_dir, page, images_tsv, bands, *backdrops, env=dict(os.environ, LIRIK_PAGE_PLAIN="1"))
    notes = os.path.join(work, "start.profile")
    run("node", os.path.join(HERE, "start_profile.mjs"), page, modules, notes)
    merged = os.path.join(work, "start.merged")
    runs = sorted(os.path.join(work, f) for f in os.listdir(work) if f.startswith("start.profile."))
    run("wasm-split", "--merge-profiles", *runs, "-o", merged)

    stage = out + ".new"
    shutil.rmtree(stage, ignore_errors=True)
    os.makedirs(stage)
    for name in BESIDE:
        shutil.copy(os.path.join(linked, name), stage)
    run("wasm-split", "--split", *FEATURES, "--profile=" + merged, code,
        "-o1", os.path.join(stage, "lirik.wasm"), "-o2", os.path.join(stage, "lirik-later.wasm"),
        stdout=subprocess.DEVNULL)
    shutil.rmtree(out, ignore_errors=True)
    os.rename(stage, out)
    first, later = (os.path.getsize(os.path.join(out, n))
                    for n in ("lirik.wasm", "lirik-later.wasm"))
    print("split.py: %d bytes of code first, %d after the list's pack" % (first, later))


if __name__ == "__main__":
    main()
