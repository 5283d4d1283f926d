"""Start-up of the real client: editions, one copy per edition, hidden start."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from kavimo_e2e import Installation, client_env, shown_window, wait_for, windows_of  # noqa: E402


@unittest.skipUnless(os.environ.get("DISPLAY"), "needs an X display")
class Startup(unittest.TestCase):
    def setUp(self):
        self.runtime = tempfile.TemporaryDirectory()
        self.env = client_env(self.runtime.name)
        self.procs = []
        self.installs = []

    def tearDown(self):
        for p in self.procs:
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
        for i in self.installs:
            i.remove()
        self.runtime.cleanup()

    def install(self, version=None, **kw):
        inst = Installation(version, **kw)
        self.installs.append(inst)
        return inst

    def start(self, inst, *args):
        p = subprocess.Popen([inst.exe, *args], cwd=inst.program, env=self.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(p)
        return p

    def test_stamped_editions_run_side_by_side_with_their_titles(self):
        cases = [("2.0.0.22", "卡维莫儿歌"), ("2.0.0.26", "卡维莫精品版"), ("2.0.0.21", "卡维莫学拼音")]
        procs = [(self.start(self.install(v)), title) for v, title in cases]
        for p, title in procs:
            w = shown_window(p.pid)
            self.assertTrue(w, title)
            self.assertEqual(w[0][1], title)
        for p, _ in procs:
            self.assertIsNone(p.poll())

    def test_second_copy_of_an_edition_raises_the_hidden_first_and_ends(self):
        inst = self.install("2.0.0.22")
        first = self.start(inst, "-START")
        wait_for(lambda: os.path.exists(inst.local_ini()))
        self.assertFalse(wait_for(lambda: [w for w in windows_of(first.pid) if w[2]], timeout=2))

        second = self.start(self.install("2.0.0.22"))  # another file, same edition
        self.assertEqual(second.wait(20), 0)
        w = shown_window(first.pid)
        self.assertTrue(w)
        self.assertEqual(w[0][1], "卡维莫儿歌")
        self.assertFalse(windows_of(second.pid))

    def test_start_switch_counts_only_as_first_argument(self):
        inst = self.install("2.0.0.23")
        p = self.start(inst, "--other", "-start")
        self.assertTrue(shown_window(p.pid))

    def test_missing_source_ini_still_starts(self):
        inst = self.install("2.0.0.24", source_ini=False)
        p = self.start(inst)
        self.assertTrue(shown_window(p.pid))
        with open(inst.local_ini(), encoding="utf-8") as f:
            self.assertIn("1=1", f.read().split("\n"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
