#!/usr/bin/env python3
"""The demo site on loopback: serves the pages that make_site.py laid out,
answers the client's login, takes uploads from the share window and sends
the uploader on to the success page.

  server.py ROOT [--port 8765] [--bind 127.0.0.1] [--uploads DIR]

Uploaded files are kept under DIR (default ROOT/../demo-uploads), each under
a name of its own, so two uploads of the same file never overwrite each other."""
import argparse
import email.parser
import email.policy
import functools
import http.server
import os
import re
import sys
import time
from urllib.parse import urlsplit

# More than any programme a family would share from the demo.
MAX_UPLOAD = 64 * 1024 * 1024
HOME_PAGE = re.compile(r"^/zhuanti/HTML/(-?\d+)/1\.html$")
AUDIO_PAGE = re.compile(r"^/Mp3PageHtml/Mp3PageHtml_(-?\d+)\.html$")
FULL_EDITION = "0"


def safe_name(name):
    """A file name for an upload: the last path part only, no control
    characters, never empty, never a hidden file."""
    name = os.path.basename(name.replace("\\", "/"))
    name = "".join(c for c in name if c.isprintable() and c not in '/\\:*?"<>|').strip(" .")
    return name[:120] or "upload"


def save_upload(folder, filename, data):
    os.makedirs(folder, exist_ok=True)
    stem, ext = os.path.splitext(safe_name(filename))
    stamp = time.strftime("%Y%m%d-%H%M%S")
    for n in range(1000):
        path = os.path.join(folder, f"{stamp}-{n}-{stem}{ext}")
        try:
            # "x" never replaces a file that is there already.
            with open(path, "xb") as f:
                f.write(data)
            return path
        except FileExistsError:
            continue
    raise OSError("no free upload name")


def form_files(content_type, body):
    """The (file name, data) pairs of a multipart/form-data body."""
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body)
    if not message.is_multipart():
        return []
    files = []
    for part in message.iter_parts():
        filename = part.get_filename()
        if filename:
            files.append((filename, part.get_payload(decode=True) or b""))
    return files


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    server_version = "KavimoDemoSite/1.0"
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".html": "text/html; charset=utf-8", ".htm": "text/html; charset=utf-8",
                      ".aspx": "text/html; charset=utf-8", ".css": "text/css; charset=utf-8"}

    def __init__(self, *args, uploads, **kwargs):
        self.uploads = uploads
        super().__init__(*args, **kwargs)

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def end_headers(self):
        # The news popup and the strip always ask for the latest page.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def send_text(self, status, text, content_type="text/plain; charset=utf-8"):
        data = text.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def route(self):
        """Rewrites the request path for the pages that are not plain files;
        True when the request was answered here."""
        path = urlsplit(self.path).path
        if path == "/client/login":
            self.send_text(200, "ok\n")
            return True
        missing = not os.path.isfile(os.path.join(self.directory, path.lstrip("/")))
        if missing and HOME_PAGE.match(path):
            # Every edition number the client does not know is its full edition.
            self.path = f"/zhuanti/HTML/{FULL_EDITION}/1.html"
        elif missing and AUDIO_PAGE.match(path):
            # Audio started before any channel was chosen (from a home page link).
            self.path = "/Mp3PageHtml/Mp3PageHtml.html"
        elif path.upper().find("/TJID_") >= 0:
            # The client starts programme links itself; a browser that follows
            # one lands on the page that explains where they play.
            self.path = "/play.html"
        return False

    def do_GET(self):
        if not self.route():
            super().do_GET()

    def do_HEAD(self):
        if not self.route():
            super().do_HEAD()

    def do_POST(self):
        if urlsplit(self.path).path != "/upload.aspx":
            self.send_error(405)
            return
        try:
            length = int(self.headers.get("Content-Length", ""))
        except ValueError:
            self.send_error(411)
            return
        if length < 0 or length > MAX_UPLOAD:
            self.send_error(413, "Too large", "文件太大了，请分享小于 64 MB 的文件。")
            return
        body = self.rfile.read(length)
        if len(body) < length:
            self.send_error(400)
            return
        files = [f for f in form_files(self.headers.get("Content-Type", ""), body) if f[1]]
        if not files:
            # Back to the form, which tells what is missing.
            self.send_response(303)
            self.send_header("Location", "/upload.aspx?empty=1")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        try:
            for filename, data in files:
                save_upload(self.uploads, filename, data)
        except OSError:
            self.send_error(500, "Not saved", "文件没有保存成功，请稍后再试。")
            return
        self.send_response(303)
        self.send_header("Location", "/upload/success.html")
        self.send_header("Content-Length", "0")
        self.end_headers()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root", help="the folder make_site.py laid out")
    parser.add_argument("--port", type=int, default=8765)
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--uploads", help="folder for uploaded files")
    args = parser.parse_args(argv)
    root = os.path.abspath(args.root)
    if not os.path.isfile(os.path.join(root, "index.html")):
        sys.exit(f"server.py: {root} holds no site (run make_site.py first)")
    uploads = os.path.abspath(args.uploads or os.path.join(root, os.pardir, "demo-uploads"))
    handler = functools.partial(SiteHandler, directory=root, uploads=uploads)
    with http.server.ThreadingHTTPServer((args.bind, args.port), handler) as httpd:
        try:
            httpd.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
