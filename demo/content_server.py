#!/usr/bin/env python3
"""The demo's content server on loopback: serves the programmes that
`kavimo-tool publish` laid out, with their torrent metadata beside them,
and answers byte ranges, as the engine's web seed and its own piece
requests ask for them.

  content_server.py ROOT [--port 8766] [--bind 127.0.0.1]

One range per request (206, or 416 beyond the end); several ranges, or a
range the server cannot read, get the whole file. Clients that hang up
early (a web seed no longer needed) are no error."""
import argparse
import functools
import http.server
import os
import re
import shutil
import sys

RANGE = re.compile(r"^bytes=(\d*)-(\d*)$")


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_head(self):
        self.remaining = None  # one connection may carry several requests
        path = self.translate_path(self.path)
        if os.path.isdir(path) or not os.path.isfile(path):
            # Folders are no programmes; the rest as the standard handler does.
            return super().send_head()
        size = os.path.getsize(path)
        first, last = 0, size - 1
        ranged = False
        match = RANGE.match(self.headers.get("Range", "").strip())
        if match and (match.group(1) or match.group(2)):
            if match.group(1):
                first = int(match.group(1))
                last = min(int(match.group(2)), size - 1) if match.group(2) else size - 1
            else:
                first = max(size - int(match.group(2)), 0)
            if first >= size or first > last:
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % size)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return None
            ranged = True
        f = open(path, "rb")
        f.seek(first)
        self.send_response(206 if ranged else 200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(last - first + 1))
        if ranged:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, size))
        self.end_headers()
        self.remaining = last - first + 1
        return f

    def copyfile(self, source, outputfile):
        left = self.remaining
        if left is None:
            shutil.copyfileobj(source, outputfile)
            return
        while left > 0:
            chunk = source.read(min(64 * 1024, left))
            if not chunk:
                break
            outputfile.write(chunk)
            left -= len(chunk)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        if isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
            return
        super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root")
    parser.add_argument("--port", type=int, default=8766)
    parser.add_argument("--bind", default="127.0.0.1")
    args = parser.parse_args()
    handler = functools.partial(Handler, directory=args.root)
    with Server((args.bind, args.port), handler) as server:
        server.serve_forever()


if __name__ == "__main__":
    main()
