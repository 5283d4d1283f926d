"""A swarm on this machine for `kavimo-tool fetch`: a content server (the
web seed), a tracker, programmes published for them, engine processes each
with a store and settings of its own, and libtorrent peers (a good seeder,
or one that serves corrupt pieces).

Run by hand it fetches one programme with a few engines and prints what
each got from where:
    /usr/bin/python3 tests/swarm/swarm.py --tool build-test/tools/kavimo-tool/kavimo-tool
"""
import argparse
import hashlib
import http.client
import http.server
import os
import random
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

STATS_LINE = re.compile(r"^swarm: peers=(\d+) webseed=(\d+) http=(\d+) uploaded=(\d+) banned=(\d+)$",
                        re.M)
CHUNK = 64 * 1024


def free_port(both=False):
    """A port free on 127.0.0.1 (for TCP, and for UDP too when both)."""
    while True:
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as tcp:
            tcp.bind(("127.0.0.1", 0))
            port = tcp.getsockname()[1]
            if not both:
                return port
            try:
                with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
                    udp.bind(("127.0.0.1", port))
                    return port
            except OSError:
                continue


def sha256_file(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


# ---------------------------------------------------------------- server

class RateLimit:
    """A rate shared by every connection: each chunk waits for its turn."""

    def __init__(self, bytes_per_second):
        self.rate = float(bytes_per_second)
        self.free_at = time.monotonic()
        self.lock = threading.Lock()

    def take(self, n):
        with self.lock:
            now = time.monotonic()
            start = max(self.free_at, now)
            self.free_at = start + n / self.rate
        if start > now:
            time.sleep(start - now)


class QuietServer(http.server.ThreadingHTTPServer):
    """Clients drop requests on purpose (a web seed that is no longer
    needed, a reader that has enough): that is no server error."""

    def handle_error(self, request, client_address):
        if isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
            return
        super().handle_error(request, client_address)


class ContentServer:
    """Serves a folder over HTTP on 127.0.0.1 with single-range requests.

    metadata: "serve" answers .torrent requests from the folder, "absent"
    answers 404, "garbage" answers bytes no client can parse. Counts the
    body bytes sent per path (sent) and for metadata (metadata_sent), and
    the moment each metadata response was complete (metadata_done)."""

    def __init__(self, root, rate=None, metadata="serve"):
        self.root = os.path.realpath(root)
        self.limit = RateLimit(rate) if rate else None
        self.metadata = metadata
        self.sent = {}
        self.metadata_sent = 0
        self.metadata_done = []
        self.lock = threading.Lock()
        self.httpd = QuietServer(("127.0.0.1", 0), self._handler())
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.base = "http://127.0.0.1:%d/" % self.port
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()

    def egress(self, path):
        """Body bytes sent for one server path (e.g. "ab/cd.flv")."""
        with self.lock:
            return self.sent.get("/" + path.lstrip("/"), 0)

    def _count(self, path, n, metadata):
        with self.lock:
            if metadata:
                self.metadata_sent += n
            else:
                self.sent[path] = self.sent.get(path, 0) + n

    def _handler(self):
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_HEAD(self):
                self.answer(body=False)

            def do_GET(self):
                self.answer(body=True)

            def fail(self, code, headers=()):
                self.send_response(code)
                for name, value in headers:
                    self.send_header(name, value)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def answer(self, body):
                path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
                metadata = path.endswith(".torrent")
                if metadata and server.metadata == "absent":
                    return self.fail(404)
                if metadata and server.metadata == "garbage":
                    return self.send_bytes(path, b"<html>not metadata</html>", body, True)
                full = os.path.realpath(os.path.join(server.root, path.lstrip("/")))
                if not full.startswith(server.root + os.sep) or not os.path.isfile(full):
                    return self.fail(404)
                size = os.path.getsize(full)
                first, last = 0, size - 1
                ranged = self.headers.get("Range")
                # One range is what players and web seeds ask; several
                # get the whole file, which HTTP allows.
                m = re.fullmatch(r"bytes=(\d*)-(\d*)", ranged.strip()) if ranged else None
                if m and (m.group(1) or m.group(2)):
                    if m.group(1):
                        first = int(m.group(1))
                        last = min(int(m.group(2)), size - 1) if m.group(2) else size - 1
                    else:
                        first = max(size - int(m.group(2)), 0)
                    if first >= size or first > last:
                        return self.fail(416, [("Content-Range", "bytes */%d" % size)])
                    self.send_response(206)
                    self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, size))
                else:
                    self.send_response(200)
                self.send_header("Content-Length", str(last - first + 1))
                self.send_header("Accept-Ranges", "bytes")
                self.send_header("Content-Type", "application/octet-stream")
                self.end_headers()
                if not body:
                    return
                try:
                    with open(full, "rb") as f:
                        f.seek(first)
                        left = last - first + 1
                        while left > 0:
                            chunk = f.read(min(CHUNK, left))
                            if not chunk:
                                break
                            if server.limit:
                                server.limit.take(len(chunk))
                            self.wfile.write(chunk)
                            server._count(path, len(chunk), metadata)
                            left -= len(chunk)
                        self.wfile.flush()
                except (BrokenPipeError, ConnectionResetError):
                    self.close_connection = True
                    return
                if metadata:
                    with server.lock:
                        server.metadata_done.append(time.monotonic())

            def send_bytes(self, path, data, body, metadata):
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                if body:
                    self.wfile.write(data)
                    server._count(path, len(data), metadata)
                    if metadata:
                        with server.lock:
                            server.metadata_done.append(time.monotonic())

        return Handler


# ---------------------------------------------------------------- metadata

def _bdecode_spans(data, at=0):
    """Decodes one bencoded value at `at`; returns (value, end). Dict values
    come as (value, start, end) so that the info dict's bytes can be hashed."""
    c = data[at:at + 1]
    if c == b"i":
        end = data.index(b"e", at)
        return int(data[at + 1:end]), end + 1
    if c == b"l":
        at += 1
        items = []
        while data[at:at + 1] != b"e":
            value, at = _bdecode_spans(data, at)
            items.append(value)
        return items, at + 1
    if c == b"d":
        at += 1
        items = {}
        while data[at:at + 1] != b"e":
            key, at = _bdecode_spans(data, at)
            start = at
            value, at = _bdecode_spans(data, at)
            items[key] = (value, start, at)
        return items, at + 1
    colon = data.index(b":", at)
    length = int(data[at:colon])
    return data[colon + 1:colon + 1 + length], colon + 1 + length


def info_hashes(metadata_path):
    """The v1 info-hash and the v2 one cut to 20 bytes (what a hybrid
    torrent's peers announce), both in hex."""
    with open(metadata_path, "rb") as f:
        data = f.read()
    top, _ = _bdecode_spans(data)
    _, start, end = top[b"info"]
    info = data[start:end]
    return hashlib.sha1(info).hexdigest(), hashlib.sha256(info).hexdigest()[:40]


class Programme:
    """One programme published into a content server's folder."""

    def __init__(self, tool, root, base, work, size, tracker=None, seed=1, item_id=42, item_type="4"):
        self.id, self.type, self.size = str(item_id), item_type, size
        media = os.path.join(work, "media")
        os.makedirs(media, exist_ok=True)
        self.payload = os.path.join(media, "%s.flv" % self.id)
        with open(self.payload, "wb") as f:
            rng = random.Random(seed)
            left = size
            while left:
                n = min(left, 1 << 20)
                f.write(rng.randbytes(n))
                left -= n
        self.sha256 = sha256_file(self.payload)
        catalog = os.path.join(work, "catalog.xml")
        with open(catalog, "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<list>\n'
                    "  <item><type>0</type><id>1</id><pid></pid><name>folder</name></item>\n"
                    "  <item><type>%s</type><id>%s</id><pid>1</pid><name>programme</name></item>\n"
                    "</list>\n" % (self.type, self.id))
        cmd = [tool, "publish", "--base", base]
        if tracker:
            cmd += ["--tracker", tracker]
        subprocess.run(cmd + [catalog, media, root], check=True, capture_output=True)
        self.address = subprocess.run([tool, "address", "--base", base, self.id, self.type], check=True,
                                      capture_output=True, text=True).stdout.strip()
        self.server_path = self.address[len(base):]
        self.content = os.path.join(root, self.server_path)
        self.metadata = self.content + ".torrent"
        self.hashes = info_hashes(self.metadata)


# ---------------------------------------------------------------- tracker

class Tracker:
    """opentracker on 127.0.0.1. Debian builds it to answer only for the
    info-hashes in its whitelist; it reads the list from its own folder,
    where it chroots when started as root (then running as nobody)."""

    def __init__(self, work):
        self.dir = tempfile.mkdtemp(prefix="tracker-", dir=work)
        os.chmod(self.dir, 0o755)
        self.port = free_port(both=True)
        self.url = "http://127.0.0.1:%d/announce" % self.port
        self.proc = None

    def start(self, hashes):
        whitelist = os.path.join(self.dir, "whitelist")
        with open(whitelist, "w") as f:
            f.write("".join(h + "\n" for h in hashes))
        os.chmod(whitelist, 0o644)
        port = str(self.port)
        self.proc = subprocess.Popen(["opentracker", "-i", "127.0.0.1", "-p", port, "-P", port,
                                      "-d", self.dir, "-w", "whitelist"],
                                     cwd=self.dir, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError("opentracker ended: " + self.proc.stderr.read().decode(errors="replace"))
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    return self
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("opentracker did not answer on port %d" % self.port)

    def seeders(self, info_hash_hex):
        """The count of complete peers the tracker knows for one info-hash."""
        query = urllib.parse.quote_from_bytes(bytes.fromhex(info_hash_hex))
        url = "http://127.0.0.1:%d/scrape?info_hash=%s" % (self.port, query)
        with urllib.request.urlopen(url, timeout=5) as r:
            m = re.search(rb"8:completei(\d+)e", r.read())
        return int(m.group(1)) if m else 0

    def wait_for_seeders(self, info_hash_hex, count, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.seeders(info_hash_hex) >= count:
                return True
            time.sleep(0.2)
        return False

    def stop(self):
        if self.proc:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
            self.proc.stderr.close()
            self.proc = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def dead_tracker_url():
    """A tracker address where nothing listens."""
    return "http://127.0.0.1:%d/announce" % free_port(both=True)


# ---------------------------------------------------------------- engines

class Engine:
    """One `kavimo-tool fetch` process with a store and settings of its own."""

    def __init__(self, tool, work, name, base, programme, peers_only=False, seed=None, sharing=True,
                 upload_kib=256, connections=50):
        self.dir = os.path.join(work, name)
        self.out = os.path.join(self.dir, "copy")
        config = os.path.join(self.dir, "config", "kavimo")
        os.makedirs(config, exist_ok=True)
        os.makedirs(os.path.join(self.dir, "cache"), exist_ok=True)
        with open(os.path.join(config, "kavimoreta.ini"), "w") as f:
            f.write("[sharing]\nenabled=%s\nlisten_port=0\nupload_kib=%d\nconnections=%d\n"
                    % ("true" if sharing else "false", upload_kib, connections))
        self.env = dict(os.environ, XDG_CACHE_HOME=os.path.join(self.dir, "cache"),
                        XDG_CONFIG_HOME=os.path.join(self.dir, "config"))
        self.cmd = [tool, "fetch", base, programme.id, programme.type, "--out", self.out]
        if peers_only:
            self.cmd.append("--peers-only")
        if seed is not None:
            self.cmd += ["--seed", str(seed)]
        self.programme = programme
        self.proc = None
        self.play_address = None
        self.play_address_at = None
        self.first_line = threading.Event()
        self.stdout = []
        self.stderr = []

    def start(self):
        self.started = time.monotonic()
        self.proc = subprocess.Popen(self.cmd, env=self.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, errors="replace")
        self.completed_at = None
        self.readers = [threading.Thread(target=self._read_stdout, daemon=True),
                        threading.Thread(target=self._read, args=(self.proc.stderr, self.stderr),
                                         daemon=True),
                        threading.Thread(target=self._watch_copy, daemon=True)]
        for t in self.readers:
            t.start()
        return self

    def _read_stdout(self):
        for line in self.proc.stdout:
            if self.play_address is None:
                self.play_address = line.strip()
                self.play_address_at = time.monotonic()
                self.first_line.set()
            self.stdout.append(line)
        self.first_line.set()

    def _watch_copy(self):
        # The copy takes its name only once it is whole.
        while self.proc.poll() is None and not os.path.exists(self.out):
            time.sleep(0.02)
        if os.path.exists(self.out):
            self.completed_at = time.monotonic()

    @staticmethod
    def _read(stream, into):
        for line in stream:
            into.append(line)

    def wait(self, timeout):
        """Waits for the end; kills on timeout (returncode None then)."""
        try:
            self.returncode = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            self.returncode = None
        self.ended = time.monotonic()
        for t in self.readers:
            t.join(5)
        self.proc.stdout.close()
        self.proc.stderr.close()
        return self.returncode

    @property
    def seconds(self):
        return self.ended - self.started

    @property
    def stats(self):
        """The stats line's figures, or None without one."""
        m = None
        for m in STATS_LINE.finditer("".join(self.stderr)):
            pass
        if not m:
            return None
        keys = ("peers", "webseed", "http", "uploaded", "banned")
        return dict(zip(keys, map(int, m.groups())))

    def copy_matches(self):
        return os.path.isfile(self.out) and sha256_file(self.out) == self.programme.sha256

    def describe(self):
        return "%s rc=%s %.1fs stats=%s\n  cmd: %s\n  stderr: %s" % (
            os.path.basename(self.dir), self.returncode, self.seconds, self.stats, " ".join(self.cmd),
            "".join(self.stderr[-12:]).strip().replace("\n", "\n          "))


def run_engines(engines, stagger, timeout):
    """Starts the engines `stagger` seconds apart and waits for all of them."""
    for i, engine in enumerate(engines):
        if i:
            time.sleep(stagger)
        engine.start()
    deadline = time.monotonic() + timeout
    for engine in engines:
        engine.wait(max(deadline - time.monotonic(), 0.1))
    return engines


def timed_get(url, first, last, timeout=60):
    """GETs bytes first..last; returns (moment of the first body byte,
    moment of the last, status, body)."""
    parts = urllib.parse.urlsplit(url)
    conn = http.client.HTTPConnection(parts.hostname, parts.port, timeout=timeout)
    try:
        conn.request("GET", parts.path, headers={"Range": "bytes=%d-%d" % (first, last)})
        response = conn.getresponse()
        body = response.read(1)
        first_at = time.monotonic()
        body += response.read()
        return first_at, time.monotonic(), response.status, body
    finally:
        conn.close()


def fetch_supports_swarm(tool):
    """Whether this tool's fetch knows --peers-only and --seed."""
    usage = subprocess.run([tool, "fetch"], capture_output=True, text=True).stderr
    return "--peers-only" in usage and "--seed" in usage


# ---------------------------------------------------------------- sockets

def listening_sockets(pid):
    """The process's listening sockets: TCP in LISTEN, UDP bound and not
    connected, as (protocol, port) pairs."""
    inodes = set()
    fd_dir = "/proc/%d/fd" % pid
    for fd in os.listdir(fd_dir):
        try:
            target = os.readlink(os.path.join(fd_dir, fd))
        except OSError:
            continue
        m = re.fullmatch(r"socket:\[(\d+)\]", target)
        if m:
            inodes.add(m.group(1))
    found = []
    for proto, listening in (("tcp", "0A"), ("tcp6", "0A"), ("udp", "07"), ("udp6", "07")):
        try:
            with open("/proc/%d/net/%s" % (pid, proto)) as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            if fields[9] in inodes and fields[3] == listening:
                found.append((proto, int(fields[1].rsplit(":", 1)[1], 16)))
    return found


# ---------------------------------------------------------------- libtorrent peers

class TorrentPeer:
    """A libtorrent session seeding a programme on 127.0.0.1. With corrupt,
    it overwrites its copy in place once it seeds, so that every piece it
    sends fails its hash."""

    def __init__(self, work, name, programme, corrupt=False, upload_rate=0):
        import libtorrent as lt  # Debian's python3-libtorrent
        self.lt = lt
        self.dir = os.path.join(work, name)
        os.makedirs(self.dir, exist_ok=True)
        self.info = lt.torrent_info(programme.metadata)
        self.file = os.path.join(self.dir, self.info.files().file_path(0))
        os.makedirs(os.path.dirname(self.file), exist_ok=True)
        shutil.copyfile(programme.payload, self.file)
        self.port = free_port(both=True)
        self.session = lt.session({
            "listen_interfaces": "127.0.0.1:%d" % self.port,
            "enable_dht": False, "enable_lsd": False, "enable_upnp": False, "enable_natpmp": False,
            # Every peer here is on 127.0.0.1.
            "allow_multiple_connections_per_ip": True,
            "alert_mask": lt.alert_category.error | lt.alert_category.status,
        })
        if upload_rate:
            # Peers on 127.0.0.1 are in the local class, which the session's
            # own rate limit leaves alone.
            local = self.session.get_peer_class(lt.session.local_peer_class_id)
            local["upload_limit"] = upload_rate
            self.session.set_peer_class(lt.session.local_peer_class_id, local)
        self.handle = self.session.add_torrent({"ti": self.info, "save_path": self.dir})
        self.corrupt = corrupt

    def wait_seeding(self, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.handle.status().is_seeding:
                break
            time.sleep(0.05)
        else:
            raise RuntimeError("the libtorrent peer did not become a seed")
        if self.corrupt:
            # Same size, other bytes: the session still takes itself for a seed.
            size = os.path.getsize(self.file)
            rng = random.Random(99)
            with open(self.file, "r+b") as f:
                left = size
                while left:
                    n = min(left, 1 << 20)
                    f.write(rng.randbytes(n))
                    left -= n
                f.flush()
                os.fsync(f.fileno())
        self.handle.force_reannounce()
        return self

    def uploaded(self):
        return self.handle.status().all_time_upload

    def close(self):
        self.session.remove_torrent(self.handle)
        del self.handle
        del self.session


# ---------------------------------------------------------------- by hand

def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tool", default=os.environ.get("KAVIMO_TOOL"), required="KAVIMO_TOOL" not in os.environ)
    ap.add_argument("--engines", type=int, default=3)
    ap.add_argument("--mb", type=int, default=20)
    ap.add_argument("--stagger", type=float, default=1)
    ap.add_argument("--rate-mb", type=float, default=10)
    ap.add_argument("--seed", type=int, default=None)
    args = ap.parse_args()
    swarm = fetch_supports_swarm(args.tool)
    with tempfile.TemporaryDirectory(prefix="kavimo-swarm-") as work:
        root = os.path.join(work, "www")
        os.makedirs(root)
        with ContentServer(root, rate=args.rate_mb * 1e6) as server:
            tracker = Tracker(work)
            programme = Programme(args.tool, root, server.base, os.path.join(work, "pub"), args.mb << 20,
                                  tracker=tracker.url)
            with tracker.start(programme.hashes):
                seed = args.seed if args.seed is not None else (args.engines + 5 if swarm else None)
                engines = [Engine(args.tool, work, "e%d" % i, server.base, programme, seed=seed)
                           for i in range(args.engines)]
                run_engines(engines, args.stagger, 600)
            for engine in engines:
                print(engine.describe(), "copy ok" if engine.copy_matches() else "COPY DIFFERS")
            print("server egress %.2f copies, metadata %d bytes" % (
                server.egress(programme.server_path) / programme.size, server.metadata_sent))


if __name__ == "__main__":
    sys.exit(main())
