#!/usr/bin/env python3
"""Recompresses the page's PNG images in place with Debian's zopflipng, which finds a smaller
encoding of the same image (filters, colour type, deflate). A smaller copy replaces its image only
when the native checker (lyricpack same-pixels) decodes both to the same pixels, as the app
decodes them. Without zopflipng or a checker the images stay as they are.
Usage: pngs.py CHECKER IMAGES_TSV DIR..."""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile


def frames_of(images_tsv):
    frames = {}
    with open(images_tsv, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\r\n").split("\t")
            if len(fields) >= 3 and fields[0].strip() and not fields[0].startswith("#"):
                frames[fields[1]] = fields[2]
    return frames


def recompress(checker, path, frames, scratch):
    """The bytes saved on one image: 0 when no smaller copy decodes the same."""
    out = os.path.join(scratch, "%d-%s" % (abs(hash(path)), os.path.basename(path)))
    done = subprocess.run(["zopflipng", "-y", path, out], stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit("pngs.py: zopflipng failed on %s: %s" % (path, done.stderr.strip()))
    if not os.path.exists(out) or os.path.getsize(out) >= os.path.getsize(path):
        return 0
    same = subprocess.run([checker, "same-pixels", path, out, "--frames", frames],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if same.returncode != 0:
        print("pngs.py: kept %s as it is: %s" % (path, same.stdout.strip()), file=sys.stderr)
        return 0
    saved = os.path.getsize(path) - os.path.getsize(out)
    tmp = path + ".tmp"
    shutil.copyfile(out, tmp)
    os.replace(tmp, path)
    return saved


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    checker, images_tsv, dirs = sys.argv[1], sys.argv[2], sys.argv[3:]
    if not checker or not shutil.which("zopflipng"):
        print("pngs.py: no checker or no zopflipng (Debian's zopfli): the images stay as they are",
              file=sys.stderr)
        return
    frames = frames_of(images_tsv)
    paths = [os.path.join(root, name) for d in dirs for root, _, names in os.walk(d)
             for name in sorted(names) if name.endswith(".png")]
    with tempfile.TemporaryDirectory() as scratch, \
            concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 1) as pool:
        saved = sum(pool.map(
            lambda p: recompress(checker, p, frames.get(os.path.basename(p), "1"), scratch),
            paths))
    print("pngs.py: %d images, %d bytes smaller" % (len(paths), saved))


if __name__ == "__main__":
    main()
