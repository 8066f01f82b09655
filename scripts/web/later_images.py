#!/usr/bin/env python3
"""Takes the images the page fetches after the pack out of its staged pack: each real file goes to
LATER_DIR, for the page to fetch (a list backdrop as the list first draws it, the rest once the
list shows), and the pack keeps in its place a clear image of the same size, so that the pack
loads and checks as it is without their bytes. The page writes each real file over its stand-in
as it arrives, and the app draws no frame with a stand-in in it.
Usage: later_images.py STAGED_PACK_DIR LATER_DIR NAME..."""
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
    files = {}
    with open(os.path.join(pack, "images.tsv"), encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\r\n").split("\t")
            if len(fields) >= 2 and fields[0].strip() and not fields[0].startswith("#"):
                files[fields[0]] = fields[1]
    return files


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    pack, later, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    files = image_files(pack)
    shutil.rmtree(later, ignore_errors=True)
    os.makedirs(later)
    for name in names:
        if name not in files:
            sys.exit("later_images.py: no image named %s in %s/images.tsv" % (name, pack))
        path = os.path.join(pack, "images", files[name])
        shutil.copyfile(path, os.path.join(later, files[name]))
        width, height = png_size(path)
        tmp = path + ".tmp"
        with open(tmp, "wb") as f:
            f.write(clear_png(width, height))
        os.replace(tmp, path)


if __name__ == "__main__":
    main()
