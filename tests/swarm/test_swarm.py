"""Programmes fetched by several `kavimo-tool fetch` processes at once: a
content server as web seed, opentracker, and engines that find each other
on 127.0.0.1. Every copy must be the published bytes, whatever the swarm
does: peers that lie, a tracker that is down, no metadata at all.

Needs KAVIMO_TOOL (the tool's path), opentracker and Debian's
python3-libtorrent (run with /usr/bin/python3)."""
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import swarm  # noqa: E402

TOOL = os.environ.get("KAVIMO_TOOL", "")
MB = 1 << 20
SIZE = 20 * MB
RATE = 4e6  # the web seed's bytes per second: a modest server, so that peers matter
# Generous: a slow CI machine must not fail a run that would pass.
TIMEOUT = 180


def setUpModule():
    if not os.access(TOOL, os.X_OK):
        raise unittest.SkipTest("KAVIMO_TOOL does not name the tool")
    if not shutil.which("opentracker"):
        raise unittest.SkipTest("no opentracker")
    global SWARM
    SWARM = swarm.fetch_supports_swarm(TOOL)


def needs_swarm(test):
    def run(self, *args):
        self.assertTrue(SWARM, "this fetch has no --peers-only/--seed")
        return test(self, *args)
    run.__name__ = test.__name__
    return run


class SwarmCase(unittest.TestCase):
    """A work folder, a content server and a tracker for each test."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kavimo-swarm-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.names = 0

    def serve(self, rate=None, metadata="serve"):
        """A content server with a folder of its own."""
        self.root = tempfile.mkdtemp(prefix="www-", dir=self.work)
        self.server = swarm.ContentServer(self.root, rate=rate, metadata=metadata)
        self.server.__enter__()
        self.addCleanup(self.server.__exit__)
        return self.server

    def publish(self, size=SIZE, tracker=True):
        """Publishes a programme; with tracker, starts the tracker it names,
        otherwise the metadata names one where nothing listens."""
        self.tracker = swarm.Tracker(self.work)
        url = self.tracker.url if tracker else swarm.dead_tracker_url()
        self.programme = swarm.Programme(TOOL, self.root, self.server.base,
                                         tempfile.mkdtemp(prefix="pub-", dir=self.work),
                                         size, tracker=url)
        if tracker:
            self.tracker.start(self.programme.hashes)
            self.addCleanup(self.tracker.stop)
        return self.programme

    def engine(self, **options):
        self.names += 1
        return swarm.Engine(TOOL, self.work, "engine%d" % self.names, self.server.base, self.programme,
                            **options)

    def assertCopies(self, engines):
        for engine in engines:
            with self.subTest(engine=engine.dir):
                self.assertEqual(engine.returncode, 0, engine.describe())
                self.assertTrue(engine.copy_matches(), "the copy differs\n" + engine.describe())

    def stats(self, engine):
        figures = engine.stats
        self.assertIsNotNone(figures, "no stats line\n" + engine.describe())
        return figures

    def egress(self):
        return self.server.egress(self.programme.server_path) / self.programme.size


class Swarm(SwarmCase):
    @needs_swarm
    def test_engines_share_and_the_server_sends_at_most_two_copies(self):
        self.serve(rate=RATE)
        self.publish()
        # Each stays long enough for the last one, started 3 s after the
        # first, to find the others.
        engines = [self.engine(seed=8) for _ in range(4)]
        swarm.run_engines(engines, 1, TIMEOUT)
        self.assertCopies(engines)
        report = "\n".join(e.describe() for e in engines)
        self.assertLessEqual(self.egress(), 2.0, report)
        for engine in engines[1:]:
            self.assertGreater(self.stats(engine)["peers"], 0, report)
        self.assertGreater(sum(self.stats(e)["uploaded"] for e in engines), 0, report)

    @needs_swarm
    def test_bad_pieces_are_refused_and_their_peer_banned(self):
        self.serve()
        self.publish(size=8 * MB)
        # The honest seeder is slow, so that the engine asks the liar too.
        peers = [swarm.TorrentPeer(self.work, "liar", self.programme, corrupt=True),
                 swarm.TorrentPeer(self.work, "honest", self.programme, upload_rate=2 * MB)]
        for peer in peers:
            self.addCleanup(peer.close)
            peer.wait_seeding()
        self.assertTrue(self.tracker.wait_for_seeders(self.programme.hashes[0], 2),
                        "the tracker does not know both seeders")
        engine = self.engine(peers_only=True)
        swarm.run_engines([engine], 0, TIMEOUT)
        self.assertCopies([engine])
        figures = self.stats(engine)
        self.assertGreaterEqual(figures["banned"], 1, engine.describe())
        self.assertEqual(figures["webseed"] + figures["http"], 0, engine.describe())
        self.assertEqual(self.server.egress(self.programme.server_path), 0)

    @needs_swarm
    def test_a_tracker_that_is_down_leaves_the_web_seed(self):
        self.serve()
        self.publish(tracker=False)
        engine = self.engine()
        swarm.run_engines([engine], 0, TIMEOUT)
        self.assertCopies([engine])
        self.assertGreaterEqual(self.egress(), 1.0)
        figures = self.stats(engine)
        self.assertGreater(figures["webseed"], 0, engine.describe())
        self.assertEqual(figures["peers"], 0, engine.describe())

    @needs_swarm
    def test_a_killed_fetch_resumes_where_it_stopped(self):
        self.serve(rate=2e6)
        self.publish(tracker=False)
        first = self.engine()
        first.start()
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not any(l.strip() == "40%" for l in first.stderr):
            time.sleep(0.05)
        first.proc.kill()  # no chance to save anything more
        first.wait(10)
        self.assertTrue(any(l.strip() == "40%" for l in first.stderr), first.describe())
        before = self.egress()
        # The same store and settings again.
        again = swarm.Engine(TOOL, self.work, os.path.basename(first.dir), self.server.base, self.programme)
        swarm.run_engines([again], 0, TIMEOUT)
        self.assertCopies([again])
        # The pieces kept before the kill (about 40 %, less the last second)
        # are not fetched again.
        self.assertLessEqual(self.egress() - before, 0.75, again.describe())

    @needs_swarm
    def test_peers_only_without_peers_fails_in_bounded_time(self):
        # name, what the server answers for metadata, whether the tracker runs
        cases = [("tracker without peers", "serve", True),
                 ("tracker down", "serve", False),
                 ("no metadata", "absent", True)]
        engines = []
        for name, metadata, tracker in cases:
            with self.subTest(case=name):
                # A server and a programme per case; they run side by side.
                self.serve(metadata=metadata)
                self.publish(size=4 * MB, tracker=tracker)
                engines.append((name, self.engine(peers_only=True).start()))
        for name, engine in engines:
            with self.subTest(case=name):
                engine.wait(TIMEOUT)
                self.assertEqual(engine.returncode, 1, engine.describe())
                self.assertFalse(os.path.exists(engine.out), "a file for a failed fetch")


class PlainHttp(SwarmCase):
    """Without metadata, or with sharing off, a fetch is plain HTTP."""

    def test_without_usable_metadata_the_fetch_is_plain_http(self):
        for metadata in ("absent", "garbage"):
            with self.subTest(metadata=metadata):
                self.serve(metadata=metadata)
                self.publish(size=4 * MB)
                engines = [self.engine(seed=3 if SWARM else None) for _ in range(2)]
                swarm.run_engines(engines, 0.5, TIMEOUT)
                self.assertCopies(engines)
                if SWARM:
                    for engine in engines:
                        figures = self.stats(engine)
                        self.assertEqual(figures["http"], self.programme.size, engine.describe())
                        self.assertEqual(figures["peers"] + figures["webseed"], 0, engine.describe())

    def test_sharing_off_opens_no_listening_socket(self):
        self.serve(rate=RATE)
        self.publish()
        engine = self.engine(sharing=False, seed=2 if SWARM else None).start()
        # Looked at from the start to the end of the process.
        seen = set()
        while engine.proc.poll() is None:
            try:
                seen.update(swarm.listening_sockets(engine.proc.pid))
            except FileNotFoundError:
                break
            time.sleep(0.05)
        engine.wait(TIMEOUT)
        self.assertCopies([engine])
        # The play address's own server is the one socket it may listen on.
        play_port = int(engine.play_address.split("/")[2].rsplit(":", 1)[1])
        self.assertEqual(seen - {("tcp", play_port), ("tcp6", play_port)}, set(), engine.describe())
        if SWARM:
            figures = self.stats(engine)
            self.assertEqual(figures["http"], self.programme.size, engine.describe())
            self.assertEqual(figures["peers"] + figures["uploaded"], 0, engine.describe())


if __name__ == "__main__":
    unittest.main(verbosity=2)
