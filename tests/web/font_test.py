#!/usr/bin/env python3
"""scripts/web/font.py cuts the page's font to the pack's characters, and refuses a pack text that
holds a combining mark, which the page's HarfBuzz (built without Unicode data) would place
otherwise than the desktop does. Usage: font_test.py FONT"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FONT_PY = os.path.join(HERE, "..", "..", "scripts", "web", "font.py")

CASES = [
    # what a slot's lyrics hold, and what font.py says: "" when it makes the font
    ("Di atas genteng\nmalam ini\u2026\n", ""),
    ("baris satu\nkafe\u0301 di sudut\n", "lyrics.txt:2: U+0301 COMBINING ACUTE ACCENT is a combining mark"),
    ("baris\n\u0303awal\n", "lyrics.txt:2: U+0303 COMBINING TILDE is a combining mark"),
]

failures = 0
for text, want in CASES:
    with tempfile.TemporaryDirectory() as pack:
        os.makedirs(os.path.join(pack, "slots", "01"))
        with open(os.path.join(pack, "slots", "01", "lyrics.txt"), "w", encoding="utf-8") as f:
            f.write(text)
        out = os.path.join(pack, "font.ttf")
        done = subprocess.run([sys.executable, FONT_PY, sys.argv[1], pack, out],
                              capture_output=True, text=True)
        made = done.returncode == 0 and os.path.getsize(out) > 0
        if want == "" and not made:
            print("FAIL: %r refused: %s" % (text, done.stderr.strip()))
            failures += 1
        elif want and (done.returncode == 0 or want not in done.stderr or os.path.exists(out)):
            print("FAIL: %r: %r, expected %r and no font" % (text, done.stderr.strip(), want))
            failures += 1
if failures:
    sys.exit(1)
print("font_test: ok")
