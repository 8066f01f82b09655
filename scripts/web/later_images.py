#!/usr/bin/env python3
"""Takes the images the page fetches after the pack out of its staged pack: each real file goes to
LATER_DIR, for the page to fetch (a list backdrop as the list first draws it, the rest once the
list shows), and the pack keeps in its place a clear image of the same size, so that the pack
loads and checks as it is without their bytes. The page writes each real file over its stand-in
as it arrives, and the app draws no frame with a stand-in in it.
An image named after --apart is a strip of frames of which a screen draws one (the list's header
bands, one per backdrop): each frame goes to LATER_DIR as a file of its own, FILE.I.png for frame
I of FILE.png (cut with Debian's python3-pil, which keeps every sample as stored), for the page to
fetch only the frames it draws.
Usage: later_images.py STAGED_PACK_DIR LATER_DIR NAME... [--apart NAME...]"""
import os
import shutil
import struct
import sys
import zlib


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        sys.exit("later_images.py: %s: not a PNG image" % path)
    return struct.unpack(">II", head[16:24])


def chunk(kind, body):
    return (struct.pack(">I", len(body)) + kind + body
            + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))


def clear_png(width, height):
    """A fully transparent RGBA image: every row a filter byte and zeros, which deflate to little."""
    rows = (b"\x00" + b"\x00" * (4 * width)) * height
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def image_files(pack):
    """name -> (file, frames) from the pack's images.tsv."""
    files = {}
    with open(os.path.join(pack, "images.tsv"), encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\r\n").split("\t")
            if len(fields) >= 3 and fields[0].strip() and not fields[0].startswith("#"):
                files[fields[0]] = (fields[1], int(fields[2]))
    return files


def cut_frames(path, frames, later):
    from PIL import Image  # only the page's build needs it

    with Image.open(path) as strip:
        width, height = strip.size
        if width % frames:
            sys.exit("later_images.py: %s: %d pixels wide, not %d frames" % (path, width, frames))
        if strip.mode not in ("RGB", "RGBA"):
            sys.exit("later_images.py: %s: %s pixels, where the strips are RGB or RGBA"
                     % (path, strip.mode))
        step = width // frames
        stem = os.path.splitext(os.path.basename(path))[0]
        for i in range(frames):
            out = os.path.join(later, "%s.%d.png" % (stem, i))
            strip.crop((i * step, 0, (i + 1) * step, height)).save(out + ".tmp", "PNG")
            os.replace(out + ".tmp", out)


def stand_in(path):
    width, height = png_size(path)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(clear_png(width, height))
    os.replace(tmp, path)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    pack, later, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    apart = names[names.index("--apart") + 1:] if "--apart" in names else []
    names = names[:names.index("--apart")] if "--apart" in names else names
    files = image_files(pack)
    shutil.rmtree(later, ignore_errors=True)
    os.makedirs(later)
    for name in names + apart:
        if name not in files:
            sys.exit("later_images.py: no image named %s in %s/images.tsv" % (name, pack))
        file, frames = files[name]
        path = os.path.join(pack, "images", file)
        if name in apart:
            cut_frames(path, frames, later)
        else:
            shutil.copyfile(path, os.path.join(later, file))
        stand_in(path)


if __name__ == "__main__":
    main()
