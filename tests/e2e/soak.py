"""A long run of the real client: one folder of many short programmes (Flash
videos, audio and Flash animations, local copies) played one after the other
by the loop mode, as a child leaves the client running. It counts the
programmes the client moved on to, samples the client's memory, and fails on
a crash, on memory that keeps growing after the warm-up, or on a sanitizer
report in the client's output. The client's memory rises while the web
engine's and the players' caches fill (over the first few hundred
programmes when the kinds alternate) and then stays level; the warm-up is
half the run, and the check compares the memory just after it with the
memory over the last programmes.

  soak.py [--programmes N] [--warmup N] [--growth PERCENT] [--kinds flv,mp3,swf]

KAVIMO_BUILD names the build folder (its demo installation is copied and
given the soak's catalog). Runs under `dbus-run-session` and an X server,
with Debian's /usr/bin/python3 (pyatspi). Prints its figures at the end."""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
import ui_driver as ui  # noqa: E402

CHANNEL = 21  # the pinyin channel, started by its button below
KINDS = [("4", ".flv"), ("2", ".mp3"), ("1", ".swf")]


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-v", "error", "-y", *args], check=True)


class Bits:
    """Bits written most significant first, as a movie's records hold them."""

    def __init__(self):
        self.value, self.count = 0, 0

    def put(self, v, width):
        self.value = self.value << width | (v & ((1 << width) - 1))
        self.count += width
        return self

    def bytes(self):
        pad = (8 - self.count % 8) % 8
        return (self.value << pad).to_bytes((self.count + pad) // 8, "big")


def tag(code, body=b""):
    if len(body) < 63:
        return struct.pack("<H", code << 6 | len(body)) + body
    return struct.pack("<HI", code << 6 | 63, len(body)) + body


def rect(x0, x1, y0, y1):
    bits = Bits().put(16, 5)
    for v in (x0, x1, y0, y1):
        bits.put(v, 16)
    return bits.bytes()


def short_animation(path, frames=36, rate=24):
    """A movie of a coloured stage with a square moving across it."""
    side = 800  # twips
    shape = struct.pack("<H", 1) + rect(0, side, 0, side)
    shape += bytes([1, 0x00, 0xE0, 0x30, 0x30, 0])  # one solid fill, no lines
    bits = Bits().put(1, 4).put(0, 4)  # fill and line index widths
    bits.put(0, 1).put(0b00011, 5).put(13, 5).put(0, 13).put(0, 13).put(1, 1)  # move, fill 1
    for dx, dy in ((side, 0), (0, side), (-side, 0), (0, -side)):
        bits.put(1, 1).put(1, 1).put(11 - 2, 4).put(0, 1).put(1 if dy else 0, 1).put(dx or dy, 11)
    bits.put(0, 1).put(0, 5)  # end of the shape
    tags = tag(9, bytes([0x40, 0x90, 0xE0])) + tag(2, shape + bits.bytes())
    for frame in range(frames):
        matrix = Bits().put(0, 1).put(0, 1).put(16, 5).put(400 + frame * 200, 16).put(1800, 16).bytes()
        if frame == 0:
            body = bytes([0x06]) + struct.pack("<HH", 1, 1) + matrix
        else:
            body = bytes([0x05]) + struct.pack("<H", 1) + matrix
        tags += tag(26, body) + tag(1)
    tags += tag(0)
    body = rect(0, 480 * 20, 0, 360 * 20) + struct.pack("<HH", rate << 8, frames) + tags
    with open(path, "wb") as f:
        f.write(b"FWS" + bytes([8]) + struct.pack("<I", 8 + len(body)) + body)


def make_installation(build, root, count, kinds):
    program, local_ini = ui.demo_installation(build, root)
    media = os.path.join(root, "media")
    os.makedirs(media)
    sources = {
        ".flv": os.path.join(media, "v.flv"),
        ".mp3": os.path.join(media, "a.mp3"),
        ".swf": os.path.join(media, "s.swf"),
    }
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1",
           "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
           "-c:v", "flv1", "-q:v", "6", "-c:a", "libmp3lame", "-ar", "44100", sources[".flv"])
    ffmpeg("-f", "lavfi", "-i", "sine=frequency=523:duration=1", "-c:a", "libmp3lame", sources[".mp3"])
    short_animation(sources[".swf"])
    cache = os.path.join(program, "Caches", str(CHANNEL))
    shutil.rmtree(cache, ignore_errors=True)
    os.makedirs(cache)
    first = CHANNEL * 1000 + 1
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<catalog>",
             f"  <item><type>0</type><id>{first}</id><pid></pid><name>长时间播放</name></item>"]
    for i in range(count):
        kind, ext = kinds[i % len(kinds)]
        ident = first + 1 + i
        lines.append(f"  <item><type>{kind}</type><id>{ident}</id><pid>{first}</pid>"
                     f"<name>节目 {i + 1}</name></item>")
        shutil.copyfile(sources[ext], os.path.join(cache, f"{ident}{ext}"))
    lines.append("</catalog>")
    with open(os.path.join(program, "Resource", "xml", f"{CHANNEL}.xml"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return program, local_ini


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--programmes", type=int, default=500)
    parser.add_argument("--warmup", type=int, default=None, help="programmes (half the run unless given)")
    parser.add_argument("--growth", type=float, default=5.0)
    parser.add_argument("--kinds", default="flv,mp3,swf", help="the kinds of programme, in turn")
    args = parser.parse_args()
    if args.warmup is None:
        args.warmup = args.programmes // 2
    build = os.environ.get("KAVIMO_BUILD", "")
    if not build or not os.environ.get("DISPLAY"):
        print("soak: needs KAVIMO_BUILD and an X display", file=sys.stderr)
        return 2

    root = tempfile.mkdtemp(prefix="kavimo-soak-")
    kinds = [k for k in KINDS if k[1][1:] in args.kinds.split(",")] or KINDS
    program, local_ini = make_installation(build, root, args.programmes, kinds)
    bus = ui.start_bus()
    log_path = os.path.join(root, "client.log")
    log = open(log_path, "wb")
    env = ui.client_env(root, ASAN_OPTIONS="detect_leaks=0:new_delete_type_mismatch=0")
    client = subprocess.Popen([os.path.join(program, "kavimo")], cwd=program, env=env,
                              stdout=log, stderr=subprocess.STDOUT)
    failures = []
    started = time.monotonic()
    moves, samples = 0, []
    try:
        app = ui.application(client.pid)
        button = ui.wait_find(app, description="sbtnSpell") if app else None
        if not button:
            failures.append("the client did not come up on the accessibility bus")
        else:
            ui.click(button)
            last, last_change = None, time.monotonic()
            while moves < args.programmes:
                if client.poll() is not None:
                    failures.append(f"the client ended (status {client.returncode}) after {moves} programmes")
                    break
                value = ui.ini_value(local_ini, str(CHANNEL))
                if value != last:
                    if last is not None:
                        moves += 1
                        if moves % 10 == 0:
                            samples.append((moves, rss_kib(client.pid)))
                        if moves % 50 == 0:
                            print(f"soak: {moves} programmes, {samples[-1][1]} KiB", flush=True)
                    last, last_change = value, time.monotonic()
                elif time.monotonic() - last_change > 60:
                    failures.append(f"no programme started for a minute after {moves} programmes")
                    ui.screenshot("soak-stuck")
                    break
                time.sleep(0.2)
            ui.screenshot("soak-end")
    finally:
        end_rss = rss_kib(client.pid) if client.poll() is None else None
        ui.stop(client)
        ui.stop(bus)
        log.close()
    elapsed = time.monotonic() - started

    with open(log_path, "rb") as f:
        output = f.read().decode("utf-8", "replace")
    reports = [line for line in output.splitlines()
               if "ERROR: AddressSanitizer" in line or "runtime error:" in line]
    if reports:
        failures.append(f"sanitizer reports: {reports[:3]}")
    def median(values):
        values = sorted(v for v in values if v)
        return values[len(values) // 2] if values else None

    # Medians of several samples, so that one programme's buffers do not
    # decide it: just after the warm-up, and over the last programmes.
    span = max(10, min(50, (args.programmes - args.warmup) // 3))
    warm = median(k for n, k in samples if args.warmup <= n < args.warmup + span)
    settled = median(k for n, k in samples if n > moves - span)
    growth = None
    if moves >= args.programmes and warm and settled:
        growth = (settled - warm) * 100.0 / warm
        if growth > args.growth:
            failures.append(f"memory grew {growth:.1f} % after the warm-up")

    print(f"soak: {moves} programmes moved on to in {elapsed:.0f} s "
          f"({elapsed / max(moves, 1):.2f} s each)")
    first = median(k for n, k in samples[:3])
    print(f"soak: memory (median KiB) at the start {first}, after the warm-up of "
          f"{args.warmup} programmes {warm}, over the last {span} {settled}, at the very end {end_rss}")
    if growth is not None:
        print(f"soak: growth after the warm-up {growth:.2f} % (at most {args.growth} %)")
    print("soak: samples (programmes, KiB): " + ", ".join(f"{n}:{k}" for n, k in samples))
    print(f"soak: sanitizer reports: {len(reports)}")
    for failure in failures:
        print("soak: FAILED: " + failure)
    if not failures:
        shutil.rmtree(root, ignore_errors=True)
    else:
        print(f"soak: the run's folder is kept: {root}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
