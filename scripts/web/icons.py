#!/usr/bin/env python3
"""Draws the page's PNG icons from the shapes of app/web/page/icon.svg: icon-192.png and
icon-512.png (rounded, for any use), icon-maskable-512.png (full bleed, the shapes inside the
safe circle a launcher may cut to) and apple-touch-icon.png (180 px, opaque: the phone rounds
it). Edges are smoothed from each pixel's distance to the shape.
Usage: icons.py OUT_DIR"""
import math
import os
import struct
import sys
import zlib

BACK = (0x1B, 0x1F, 0x2E)
LINE = (0xF4, 0xEF, 0xE6)
DOT = (0xF2, 0xB5, 0x44)
# The drawing on its 512-unit square, as the SVG has it: (kind, x, y, w, h, radius, colour, opacity).
SHAPES = [
    ("rect", 104, 150, 304, 28, 14, LINE, 0.55),
    ("rect", 104, 242, 250, 28, 14, LINE, 1.0),
    ("rect", 104, 334, 200, 28, 14, LINE, 0.55),
    ("circle", 380, 256, 0, 0, 26, DOT, 1.0),
]


def rounded_rect_distance(px, py, x, y, w, h, r):
    cx, cy = x + w / 2, y + h / 2
    qx = abs(px - cx) - (w / 2 - r)
    qy = abs(py - cy) - (h / 2 - r)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def draw(size, corner, scale, opaque):
    """corner: the backdrop's corner radius in units (0: square); scale: the drawing's size
    against the square, around its centre."""
    unit = size / 512.0
    px = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]

    def paint(x0, y0, x1, y1, distance, colour, opacity):
        for j in range(max(0, int(y0) - 1), min(size, int(math.ceil(y1)) + 1)):
            for i in range(max(0, int(x0) - 1), min(size, int(math.ceil(x1)) + 1)):
                a = min(1.0, max(0.0, 0.5 - distance(i + 0.5, j + 0.5))) * opacity
                if a <= 0:
                    continue
                p = px[j * size + i]
                out = a + p[3] * (1 - a)
                for k in range(3):
                    p[k] = (colour[k] * a + p[k] * p[3] * (1 - a)) / out
                p[3] = out

    r = corner * unit
    paint(0, 0, size, size, lambda x, y: rounded_rect_distance(x, y, 0, 0, size, size, r), BACK, 1.0)
    for kind, x, y, w, h, rad, colour, opacity in SHAPES:
        # Units to pixels, the drawing scaled around the centre.
        s = unit * scale
        ox = oy = size / 2 - 256 * s
        if kind == "rect":
            X, Y, W, H, R = ox + x * s, oy + y * s, w * s, h * s, rad * s
            paint(X, Y, X + W, Y + H,
                  lambda a, b, X=X, Y=Y, W=W, H=H, R=R: rounded_rect_distance(a, b, X, Y, W, H, R),
                  colour, opacity)
        else:
            X, Y, R = ox + x * s, oy + y * s, rad * s
            paint(X - R, Y - R, X + R, Y + R, lambda a, b, X=X, Y=Y, R=R: math.hypot(a - X, b - Y) - R,
                  colour, opacity)
    rows = bytearray()
    for j in range(size):
        rows.append(0)
        for i in range(size):
            p = px[j * size + i]
            rows += bytes(int(round(v)) for v in p[:3])
            if not opaque:
                rows.append(int(round(p[3] * 255)))
    return png(size, rows, opaque)


def png(size, rows, opaque):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 2 if opaque else 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    icons = {
        "icon-192.png": draw(192, 96, 1.0, False),
        "icon-512.png": draw(512, 96, 1.0, False),
        # A launcher may cut a maskable icon to a circle of 80 % of its width: the lines, which
        # span 304 units, shrink to fit inside it.
        "icon-maskable-512.png": draw(512, 0, 0.8, True),
        "apple-touch-icon.png": draw(180, 0, 0.9, True),
    }
    for name, data in icons.items():
        tmp = os.path.join(out, "." + name + ".tmp")
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, os.path.join(out, name))


if __name__ == "__main__":
    main()
