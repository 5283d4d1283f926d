#!/usr/bin/python3
"""Eight engines fetching one 100 MB programme, started a second apart, with
the content server as web seed at 10 MB/s and opentracker on 127.0.0.1.

Prints the content server's egress divided by the programme's size, each
client's time against a plain HTTP fetch of the same programme (sharing
off) measured in the same run, the time from the metadata's response to
the first byte at each play address, and the time a fresh engine takes to
serve a range from the middle while the web seed alone runs at 10 MB/s.
Figures only, no pass or fail. Needs opentracker and Debian's
python3-libtorrent:

    /usr/bin/python3 tests/bench/engine/swarm_bench.py [--tool PATH] [--engines 8] [--mb 100]

The tool defaults to build-test/tools/kavimo-tool/kavimo-tool (or
KAVIMO_TOOL)."""
import argparse
import http.client
import os
import statistics
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "swarm"))
import swarm  # noqa: E402


def first_byte_watch(engine, into):
    """Reads byte 0 at the play address as soon as the fetch prints it."""
    if not engine.first_line.wait(120) or not engine.play_address:
        return
    try:
        first_at, _, status, _ = swarm.timed_get(engine.play_address, 0, 0)
        if status in (200, 206):
            into[engine] = first_at
    except OSError:
        pass


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tool", default=os.environ.get("KAVIMO_TOOL",
                                                     os.path.join(REPO, "build-test/tools/kavimo-tool/kavimo-tool")))
    ap.add_argument("--engines", type=int, default=8)
    ap.add_argument("--mb", type=int, default=100)
    ap.add_argument("--stagger", type=float, default=1.0)
    ap.add_argument("--rate-mb", type=float, default=10.0, help="the web seed's MB/s (10^6 bytes)")
    args = ap.parse_args()
    share = swarm.fetch_supports_swarm(args.tool)
    if not share:
        print("note: this fetch has no --seed/--peers-only; every client fetches alone")
    size = args.mb << 20
    rate = args.rate_mb * 1e6
    timeout = 60 + 4 * size / rate * args.engines

    with tempfile.TemporaryDirectory(prefix="kavimo-swarm-bench-") as work:
        root = os.path.join(work, "www")
        os.makedirs(root)
        with swarm.ContentServer(root, rate=rate) as server:
            tracker = swarm.Tracker(work)
            programme = swarm.Programme(args.tool, root, server.base, os.path.join(work, "pub"), size,
                                        tracker=tracker.url)
            with tracker.start(programme.hashes):
                # The reference: one plain HTTP fetch, nobody else on the server.
                reference = swarm.Engine(args.tool, work, "reference", server.base, programme, sharing=False)
                swarm.run_engines([reference], 0, timeout)
                ref_seconds = reference.completed_at - reference.started if reference.completed_at else None
                before = server.egress(programme.server_path)
                metadata_before = len(server.metadata_done)

                # Each client stays in the swarm long enough for the last one.
                seed = int(args.stagger * args.engines + 2 * size / rate) + 5 if share else None
                engines = [swarm.Engine(args.tool, work, "client%d" % i, server.base, programme, seed=seed)
                           for i in range(args.engines)]
                first_bytes = {}
                watchers = []
                for i, engine in enumerate(engines):
                    if i:
                        time.sleep(args.stagger)
                    engine.start()
                    w = threading.Thread(target=first_byte_watch, args=(engine, first_bytes), daemon=True)
                    w.start()
                    watchers.append(w)
                deadline = time.monotonic() + timeout + (seed or 0)
                for engine in engines:
                    engine.wait(max(deadline - time.monotonic(), 0.1))
                for w in watchers:
                    w.join(5)
                swarm_egress = server.egress(programme.server_path) - before
                copies = {engine: engine.copy_matches() for engine in engines}
                metadata_done = server.metadata_done[metadata_before:]

            # A fresh engine, no peers left: a range from the middle while
            # the web seed alone runs at the rate.
            seeker = swarm.Engine(args.tool, work, "seeker", server.base, programme).start()
            seek = None
            try:
                if seeker.first_line.wait(60) and seeker.play_address:
                    swarm.timed_get(seeker.play_address, 0, 0)
                    middle = size // 2
                    asked = time.monotonic()
                    _, done, status, body = swarm.timed_get(seeker.play_address, middle, middle + 65535)
                    with open(programme.payload, "rb") as f:
                        f.seek(middle)
                        right = f.read(65536) == body
                    seek = (done - asked, status, right)
            except (OSError, http.client.HTTPException) as e:
                seeker.stderr.append("reading the play address: %s\n" % e)
            seeker.wait(timeout)

    print("programme %d MB, %d clients %.1f s apart, web seed %.1f MB/s, sharing %s"
          % (args.mb, args.engines, args.stagger, args.rate_mb, "on" if share else "unavailable"))
    print("server egress / size: %.2f (%d bytes for %d clients)" % (swarm_egress / size, swarm_egress, len(engines)))
    if ref_seconds:
        print("plain HTTP fetch (reference, sharing off): %.2f s" % ref_seconds)
    else:
        print("plain HTTP fetch (reference) failed:\n" + reference.describe())
    ratios = []
    for engine in engines:
        name = os.path.basename(engine.dir)
        ok = copies[engine]
        if engine.completed_at is None:
            print("%s: no complete copy\n%s" % (name, engine.describe()))
            continue
        seconds = engine.completed_at - engine.started
        ratio = seconds / ref_seconds if ref_seconds else float("nan")
        ratios.append(ratio)
        print("%s: %.2f s, %.2f x reference, copy %s, %s" % (name, seconds, ratio, "identical" if ok else "DIFFERS",
                                                            engine.stats))
    if ratios:
        print("clients against the reference: median %.2f x, worst %.2f x" % (statistics.median(ratios), max(ratios)))
    delays = []
    for engine in engines:
        at = first_bytes.get(engine)
        before_it = [t for t in metadata_done if engine.started <= t <= at] if at else []
        if before_it:
            delays.append((at - before_it[-1]) * 1000)
    if delays:
        print("metadata response to first byte at the play address: median %.0f ms, worst %.0f ms (%d clients)"
              % (statistics.median(delays), max(delays), len(delays)))
    else:
        print("metadata response to first byte: not measured (no metadata response seen before a first byte)")
    if seek:
        print("range from the middle on a fresh engine (64 KiB at %d MB): %.0f ms, status %d, bytes %s"
              % (args.mb // 2, seek[0] * 1000, seek[1], "right" if seek[2] else "WRONG"))
    else:
        print("range from the middle: not measured\n" + seeker.describe())


if __name__ == "__main__":
    sys.exit(main())
