#!/usr/bin/env python3
"""Puts the page together from the linked app: every file the page loads gets its content's hash
in its name (so a phone keeps it until a build changes it), each track a file of its own listed
with its size, hash, length and rate, the icons drawn, and the entry document written to name
them all; the code cut in two by split.py (BUILT_DIR then holds lirik-later.wasm beside
lirik.wasm) is listed in two parts. The app's glue (lirik.js) is minified first (minify.js). The
files a browser fetches compressed get a brotli copy (.br, from Debian's brotli) and a gzipped one
(.gz) beside them, for a server to send whichever the browser takes.
The images that come after the pack (LATER_DIR, from later_images.py) get hashed names too, listed
for the page to fetch: the list's backdrop with the pack, the rest once the list shows. The list's
backdrops (BACKDROP names, in the order of the picker's candidates; their files from IMAGES_TSV)
are listed in that order, for the page to know which one its first pick shows; so are the
frames of the header bands (BANDS, an image whose frames later_images.py cut apart, a frame per
backdrop), and every image whose frames come apart is listed with its frames' files. The pack
(lirik.data, packaged with its index beside it in BUILT_DIR) is listed file by file, for the page
to unpack into the app's file system itself.
Usage: page.py BUILT_DIR PAGE_SRC_DIR TRACKS_TSV TRACKS_DIR LATER_DIR OUT_DIR IMAGES_TSV BANDS
       BACKDROP..."""
import gzip
import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# Where the app's file system holds the pack's tracks (the pack is mounted at /content).
TRACKS_DIR = "/content/tracks"
IMAGES_DIR = "/content/images"
COMPRESSED = (".html", ".js", ".wasm", ".data", ".webmanifest", ".svg")


def digest(data):
    return hashlib.sha256(data).hexdigest()


def versioned(name, data):
    stem, ext = os.path.splitext(name)
    return "%s.%s%s" % (stem, digest(data)[:12], ext)


# The longest block the page's libvorbis decodes: it keeps only the windows of blocks up to this
# (scripts/web/deps.sh), and the tracks' encoder uses 512 and 1024 at their rate.
MAX_BLOCK = 1024


def ogg_rate_and_length(data, name):
    """The sample rate from the Vorbis identification header and the last page's position."""
    at = data.find(b"\x01vorbis")
    if not data.startswith(b"OggS") or at < 0:
        sys.exit("page.py: %s: not an Ogg Vorbis track" % name)
    rate = struct.unpack_from("<I", data, at + 12)[0]
    block = 1 << (data[at + 28] >> 4)
    if block > MAX_BLOCK:
        sys.exit("page.py: %s: blocks of %d samples; the page decodes blocks of at most %d "
                 "(MAX_BLOCK here and the window edit in scripts/web/deps.sh)"
                 % (name, block, MAX_BLOCK))
    last = data.rfind(b"OggS")
    granule = struct.unpack_from("<q", data, last + 6)[0]
    if rate <= 0 or granule <= 0:
        sys.exit("page.py: %s: cannot read the track's rate and length" % name)
    return rate, granule / rate


def write(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)
    # (a page made only to be opened here once needs no copies)
    if path.endswith(COMPRESSED) and not os.environ.get("LIRIK_PAGE_PLAIN"):
        packed = gzip.compress(data, 9, mtime=0)
        if len(packed) < len(data):
            write_plain(path + ".gz", packed)
        packed = subprocess.run(["brotli", "--quality=11", "--stdout", "-"], input=data,
                                stdout=subprocess.PIPE, check=True).stdout
        if len(packed) < len(data):
            write_plain(path + ".br", packed)


def write_plain(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def minified(script):
    """The linked glue through minify.js (Debian's terser), which the linker's own passes leave
    as it is without Closure."""
    env = dict(os.environ)
    env["NODE_PATH"] = os.pathsep.join(p for p in ("/usr/share/nodejs", env.get("NODE_PATH")) if p)
    done = subprocess.run(["node", os.path.join(HERE, "minify.js")], input=script,
                          stdout=subprocess.PIPE, env=env)
    if done.returncode != 0 or not done.stdout:
        sys.exit("page.py: minify.js failed on lirik.js (is node-terser installed?)")
    return done.stdout


def names_and_files(tsv):
    out = []
    with open(tsv, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if not line.strip() or line.startswith("#"):
                continue
            name, file = line.split("\t")[:2]
            out.append((name, file))
    return out


def pack_index(data, metadata):
    """The pack's files in the order they lie in lirik.data, each as [path, end], with the
    package's size and hash: what the page needs to check it and unpack it."""
    files, at = [], 0
    for f in sorted(metadata["files"], key=lambda f: f["start"]):
        if f["start"] != at:
            sys.exit("page.py: lirik.data: %s does not follow the file before it" % f["filename"])
        files.append([f["filename"], f["end"]])
        at = f["end"]
    if at != len(data):
        sys.exit("page.py: lirik.data is %d bytes, its index says %d" % (len(data), at))
    return {"size": len(data), "sha": digest(data)[:12], "files": files}


def main():
    if len(sys.argv) < 10:
        sys.exit(__doc__)
    built, src, tsv, tracks_dir, later_dir, out, images_tsv, bands = sys.argv[1:9]
    backdrops = sys.argv[9:]
    stage = out + ".new"
    shutil.rmtree(stage, ignore_errors=True)
    os.makedirs(os.path.join(stage, "tracks"))
    os.makedirs(os.path.join(stage, "images"))

    def read(path):
        with open(path, "rb") as f:
            return f.read()

    names = {}  # the name a file is asked for by -> its versioned name

    def put(name, data):
        v = versioned(name, data)
        write(os.path.join(stage, v), data)
        names[name] = v
        return v

    code = read(os.path.join(built, "lirik.wasm"))
    packed = read(os.path.join(built, "lirik.data"))
    put("lirik.wasm", code)
    # The code cut in two (split.py): the part the list's start does not run comes after the pack.
    later_code = os.path.join(built, "lirik-later.wasm")
    if os.path.isfile(later_code):
        put("lirik-later.wasm", read(later_code))
    put("lirik.data", packed)
    pack = pack_index(packed, json.loads(read(os.path.join(built, "pack.js.metadata"))))
    put("lirik.js", minified(read(os.path.join(built, "lirik.js"))))
    for name in ("page.js", "sound.js", "sound-worklet.js", "phone.js"):
        put(name, read(os.path.join(src, name)))
    put("icon.svg", read(os.path.join(src, "icon.svg")))
    icons = os.path.join(os.path.dirname(out), "icons")
    subprocess.run([sys.executable, os.path.join(HERE, "icons.py"), icons], check=True)
    for icon in sorted(os.listdir(icons)):
        put(icon, read(os.path.join(icons, icon)))

    manifest = read(os.path.join(src, "manifest.webmanifest")).decode()
    for key, name in (("@ICON_192@", "icon-192.png"), ("@ICON_512@", "icon-512.png"),
                      ("@ICON_MASKABLE@", "icon-maskable-512.png"), ("@ICON_SVG@", "icon.svg")):
        manifest = manifest.replace(key, names[name])
    write(os.path.join(stage, "manifest.webmanifest"), manifest.encode())
    write(os.path.join(stage, "sw.js"), read(os.path.join(src, "sw.js")))

    tracks, order = {}, []
    for name, file in names_and_files(tsv):
        path = os.path.join(tracks_dir, file)
        if not os.path.isfile(path):
            sys.exit("page.py: %s: no such track; build the native `tracks` target first" % path)
        data = read(path)
        rate, seconds = ogg_rate_and_length(data, path)
        v = versioned(file, data)
        write_plain(os.path.join(stage, "tracks", v), data)
        tracks[name] = {"url": "tracks/" + v, "file": file, "size": len(data),
                        "sha": digest(data)[:12], "rate": rate, "seconds": round(seconds, 3)}
        order.append(name)

    later = {}
    for file in sorted(os.listdir(later_dir)):
        data = read(os.path.join(later_dir, file))
        v = versioned(file, data)
        write_plain(os.path.join(stage, "images", v), data)
        later[file] = {"url": "images/" + v, "size": len(data), "sha": digest(data)[:12]}
    files_of = dict(names_and_files(images_tsv))
    list_backdrops = []
    for name in backdrops:
        if files_of.get(name) not in later:
            sys.exit("page.py: the list backdrop %s is not among the images that come later" % name)
        list_backdrops.append(files_of[name])
    # An image's frames apart: FILE.0.png, FILE.1.png, ... as later_images.py cut them.
    apart = {}
    for name, file in files_of.items():
        stem = os.path.splitext(file)[0]
        frames = []
        while "%s.%d.png" % (stem, len(frames)) in later:
            frames.append("%s.%d.png" % (stem, len(frames)))
        if frames:
            apart[name] = frames
    list_bands = apart.get(bands, [])
    if len(list_bands) != len(list_backdrops):
        sys.exit("page.py: %s has %d frames apart for %d list backdrops"
                 % (bands, len(list_bands), len(list_backdrops)))

    files = {n: names[n] for n in ("lirik.wasm", "lirik-later.wasm", "lirik.data", "lirik.js",
                                   "page.js", "sound.js", "sound-worklet.js", "phone.js")
             if n in names}
    shell = (["manifest.webmanifest"] + [names[n] for n in sorted(names) if n not in files]
             + [later[f]["url"] for f in sorted(later)])
    build = digest(json.dumps([files, shell, tracks], sort_keys=True).encode())[:12]
    # What a phone's lock screen shows beside the song.
    artwork = [{"src": names[n], "sizes": size, "type": "image/png"}
               for n, size in (("icon-192.png", "192x192"), ("icon-512.png", "512x512"))]
    config = {"build": build, "files": files, "shell": shell, "tracksDir": TRACKS_DIR,
              "tracks": tracks, "order": order, "artwork": artwork, "imagesDir": IMAGES_DIR,
              "later": later, "listBackdrops": list_backdrops, "listBands": list_bands,
              "apart": apart, "pack": pack,
              "codeSize": len(code)}
    html = read(os.path.join(src, "index.html")).decode()
    for key, value in (("@CONFIG@", json.dumps(config, separators=(",", ":"))),
                       ("@PAGE_JS@", names["page.js"]),
                       ("@SOUND_JS@", names["sound.js"]), ("@PHONE_JS@", names["phone.js"]),
                       ("@ICON_SVG@", names["icon.svg"]),
                       ("@TOUCH_ICON@", names["apple-touch-icon.png"])):
        html = html.replace(key, value)
    write(os.path.join(stage, "index.html"), html.encode())

    # The finished page replaces the old one whole.
    old = out + ".old"
    shutil.rmtree(old, ignore_errors=True)
    if os.path.isdir(out):
        os.rename(out, old)
    os.rename(stage, out)
    shutil.rmtree(old, ignore_errors=True)


if __name__ == "__main__":
    main()
