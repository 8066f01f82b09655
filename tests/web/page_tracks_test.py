#!/usr/bin/env python3
"""scripts/web/page.py reads each track's rate and length from its Ogg Vorbis headers, and refuses
a track in blocks longer than the page's libvorbis keeps the windows of (scripts/web/deps.sh),
which that decoder would refuse to open."""
import os
import struct
import subprocess
import sys
import textwrap

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE = os.path.join(HERE, "..", "..", "scripts", "web", "page.py")


def track(rate, short, long, samples):
    """An Ogg stream's first page (the identification header) and a last page at `samples`."""
    exps = (short.bit_length() - 1) | ((long.bit_length() - 1) << 4)
    ident = b"\x01vorbis" + struct.pack("<IBIiii", 0, 1, rate, 0, 0, 0) + bytes([exps, 1])
    first = b"OggS" + bytes(2) + struct.pack("<q", 0) + bytes(16) + ident
    last = b"OggS" + bytes(2) + struct.pack("<q", samples) + bytes(16)
    return first + last


def read(data):
    """page.py's verdict on a track: (rate, seconds) or the message it stops with."""
    code = textwrap.dedent("""
        import importlib.util, sys
        found = importlib.util.spec_from_file_location("page", sys.argv[1])
        page = importlib.util.module_from_spec(found)
        found.loader.exec_module(page)
        print(page.ogg_rate_and_length(sys.stdin.buffer.read(), "t.ogg"))
    """)
    done = subprocess.run([sys.executable, "-c", code, PAGE], input=data, capture_output=True)
    return done.stdout.decode().strip() if done.returncode == 0 else done.stderr.decode().strip()


CASES = [
    # rate, short block, long block, samples: what page.py says
    (22050, 512, 1024, 44100, "(22050, 2.0)"),
    (22050, 256, 512, 22050, "(22050, 1.0)"),
    (44100, 256, 2048, 44100, "blocks of 2048 samples"),
    (48000, 512, 8192, 48000, "blocks of 8192 samples"),
]

failures = 0
for rate, short, long, samples, want in CASES:
    got = read(track(rate, short, long, samples))
    if want not in got:
        print("FAIL: %d Hz in blocks of %d and %d: %r, expected %r" % (rate, short, long, got, want))
        failures += 1
if failures:
    sys.exit(1)
print("page_tracks_test: ok")
