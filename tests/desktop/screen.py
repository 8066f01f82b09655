"""What an X screenshot (xwd) shows, for the desktop tests: the region a message box covers and
how bright a part of a window is.

    screen.py box FILE.xwd              -> "X Y": the centre of the largest area of one colour
                                           that is not black (a message box over a black screen)
    screen.py brightness FILE.xwd X Y W H -> the mean brightness (0-255) of that rectangle
"""
import struct
import sys
from collections import Counter


def read_xwd(path):
    data = open(path, "rb").read()
    h = struct.unpack(">25I", data[:100])
    header_size, width, height = h[0], h[4], h[5]
    byte_order, bits_per_pixel, bytes_per_line, ncolours = h[7], h[11], h[12], h[19]
    pixels = data[header_size + ncolours * 12:]
    step = bits_per_pixel // 8
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            v = pixels[y * bytes_per_line + x * step:y * bytes_per_line + x * step + 4]
            row.append((v[2], v[1], v[0]) if byte_order == 0 else (v[1], v[2], v[3]))
        rows.append(row)
    return width, height, rows


def box(path):
    width, height, rows = read_xwd(path)
    counts = Counter(p for row in rows for p in row if p != (0, 0, 0))
    if not counts:
        return None
    colour, _ = counts.most_common(1)[0]
    xs = [x for y in range(height) for x in range(width) if rows[y][x] == colour]
    ys = [y for y in range(height) for x in range(width) if rows[y][x] == colour]
    return (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2


def brightness(path, x0, y0, w, h):
    _, _, rows = read_xwd(path)
    values = [sum(rows[y][x]) / 3 for y in range(y0, y0 + h) for x in range(x0, x0 + w)]
    return sum(values) / len(values)


if __name__ == "__main__":
    if sys.argv[1] == "box":
        found = box(sys.argv[2])
        if not found:
            sys.exit(1)
        print(*found)
    else:
        print(round(brightness(sys.argv[2], *map(int, sys.argv[3:7]))))
