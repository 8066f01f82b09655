#!/usr/bin/env python3
"""Serves the built page as a plain server would: a gzipped copy where the build made one and the
browser takes it, the files whose names carry their content's hash kept by browsers for good,
the rest checked again at each visit, and .wasm as application/wasm so that it compiles while it
loads.
Usage: serve.py BIND PORT PAGE_DIR"""
import functools
import http.server
import os
import re
import sys

HASHED = re.compile(r"\.[0-9a-f]{12}\.[a-z0-9]+$")


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".webmanifest": "application/manifest+json",
                      ".js": "text/javascript", ".ogg": "audio/ogg", ".data": "application/octet-stream"}

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        self.gzipped = ("gzip" in self.headers.get("Accept-Encoding", "")
                        and os.path.isfile(path + ".gz"))
        self.hashed = bool(HASHED.search(path))
        if not self.gzipped:
            return super().send_head()
        try:
            f = open(path + ".gz", "rb")
        except OSError:
            return super().send_head()
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Length", str(os.fstat(f.fileno()).st_size))
        self.send_header("Content-Encoding", "gzip")
        self.end_headers()
        return f

    def end_headers(self):
        if getattr(self, "hashed", False):
            self.send_header("Cache-Control", "public, max-age=31536000, immutable")
        else:
            self.send_header("Cache-Control", "no-cache")
        self.send_header("Vary", "Accept-Encoding")
        super().end_headers()

    def log_message(self, *args):
        pass


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    bind, port, page = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    server = http.server.ThreadingHTTPServer((bind, port), functools.partial(Handler, directory=page))
    print("serve.py: http://%s:%d/" % server.server_address, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
