#!/usr/bin/env python3
"""The pack's font cut down to what the page draws: the ASCII letters, digits and punctuation (the
app's own words are ASCII) and every character the pack's texts hold, with the font's kerning
and layout tables kept, so the page lays text out as the desktop does. Its hinting instructions go: the pack hints lightly or not
at all, and light hinting is FreeType's autofitter's, which reads none of them (the page's
FreeType has no interpreter for them). A phone fetches a thirtieth of the font.
Usage: font.py FONT CONTENT_DIR OUT_FONT (run with a Python that has fontTools)"""
import logging
import os
import sys

from fontTools import subset

RANGES = [(0x20, 0x7E)]


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    font, content, out = sys.argv[1:]
    chars = set()
    for lo, hi in RANGES:
        chars.update(range(lo, hi + 1))
    for root, _, files in os.walk(content):
        for name in files:
            if name.endswith((".txt", ".tsv")):
                with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
                    chars.update(ord(c) for c in f.read() if c >= " ")
    # A table it does not know (the font tool's own timestamp) is dropped: nothing to say.
    logging.getLogger("fontTools").setLevel(logging.ERROR)
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.hinting = False
    options.notdef_outline = True
    options.recalc_bounds = False
    loaded = subset.load_font(font, options)
    s = subset.Subsetter(options)
    s.populate(unicodes=sorted(chars))
    s.subset(loaded)
    tmp = out + ".tmp"
    subset.save_font(loaded, tmp, options)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
