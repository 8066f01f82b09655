#!/usr/bin/env python3
"""The pack's font cut down to what the page draws: the ASCII letters, digits and punctuation (the
app's own words are ASCII) and every character the pack's texts hold, with the font's kerning
and layout tables kept, so the page lays text out as the desktop does. Its hinting instructions go: the pack hints lightly or not
at all, and light hinting is FreeType's autofitter's, which reads none of them (the page's
FreeType has no interpreter for them). A phone fetches a thirtieth of the font.

The page's HarfBuzz has no Unicode data (a tenth of the code's bytes): each character is shaped
as the glyph the font maps it to, as the desktop shapes it too, but for a combining mark, which
the desktop would compose or place by that data, and a letter the font lacks that the desktop
would draw as its parts. A pack text with either is refused, naming the file and line.
Usage: font.py FONT CONTENT_DIR OUT_FONT (run with a Python that has fontTools)"""
import logging
import os
import sys
import unicodedata

from fontTools import subset

RANGES = [(0x20, 0x7E)]


def refuse_unshaped(first_seen, cmap):
    problems = []
    for c, (path, number) in sorted(first_seen.items(), key=lambda item: item[1]):
        decomposed = unicodedata.decomposition(c)
        if unicodedata.category(c).startswith("M"):
            why = "is a combining mark"
        elif decomposed and not decomposed.startswith("<") and ord(c) not in cmap:
            why = "is a letter the font lacks, drawn as its parts"
        else:
            continue
        problems.append(f"{path}:{number}: U+{ord(c):04X} {unicodedata.name(c, '')} {why}, "
                        "which the page cannot lay out as the desktop does; write the "
                        "letter whole, in a form the font holds")
    if problems:
        sys.exit("\n".join(problems))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    font, content, out = sys.argv[1:]
    chars = set()
    for lo, hi in RANGES:
        chars.update(range(lo, hi + 1))
    first_seen = {}  # character -> (file, line) of its first use in the pack
    for root, dirs, files in os.walk(content):
        dirs.sort()
        for name in sorted(files):
            if name.endswith((".txt", ".tsv")):
                path = os.path.join(root, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        for c in line:
                            if c >= " " and c not in first_seen:
                                first_seen[c] = (path, number)
    chars.update(ord(c) for c in first_seen)
    # A table it does not know (the font tool's own timestamp) is dropped: nothing to say.
    logging.getLogger("fontTools").setLevel(logging.ERROR)
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.hinting = False
    options.notdef_outline = True
    options.recalc_bounds = False
    loaded = subset.load_font(font, options)
    refuse_unshaped(first_seen, loaded.getBestCmap())
    s = subset.Subsetter(options)
    s.populate(unicodes=sorted(chars))
    s.subset(loaded)
    tmp = out + ".tmp"
    subset.save_font(loaded, tmp, options)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
