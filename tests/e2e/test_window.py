"""The main window as a child and a parent use it: the real client on the
demo installation, programmes served by the engine from a loopback content
server, driven from outside through the accessibility bus and the X server.
Screenshots of each step go to KAVIMO_E2E_ARTIFACTS.

Runs under `dbus-run-session` (the accessibility bus needs a session bus)
with Debian's /usr/bin/python3 (pyatspi)."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import ui_driver as ui  # noqa: E402

BUILD = os.environ.get("KAVIMO_BUILD", "")
PLAYING, PAUSED = "正在播放", "暂停中"


def remembered(local_ini, channel):
    """The absolute index remembered for a channel in local.ini, or None."""
    value = ui.ini_value(local_ini, str(channel))
    try:
        return int(value)
    except (TypeError, ValueError):
        return None


def seconds(time_label):
    """Seconds played from a time label "mm:ss/mm:ss"."""
    played = time_label.split("/")[0].split(":")
    return sum(int(part) * 60 ** i for i, part in enumerate(reversed(played)))


@unittest.skipUnless(os.environ.get("DISPLAY") and BUILD, "needs an X display and the build folder")
class MainWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="kavimo-e2e-window-")
        cls.program, cls.local_ini = ui.demo_installation(BUILD, cls.root)
        # The content server on a free port; the installation points at it.
        port = ui.free_port()
        platform_ini = os.path.join(cls.program, "Config", "platform.ini")
        with open(platform_ini, encoding="utf-8") as f:
            text = f.read().replace("3=http://127.0.0.1:8766/", f"3=http://127.0.0.1:{port}/")
        with open(platform_ini, "w", encoding="utf-8") as f:
            f.write(text)
        cls.server = ui.serve(os.path.join(BUILD, "demo-content"), port)
        cls.bus = ui.start_bus()
        cls.client = subprocess.Popen([os.path.join(cls.program, "kavimo")], cwd=cls.program,
                                      env=ui.client_env(cls.root), stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
        cls.app = ui.application(cls.client.pid)

    @classmethod
    def tearDownClass(cls):
        for proc in (cls.client, cls.server, cls.bus):
            ui.stop(proc)
        shutil.rmtree(cls.root, ignore_errors=True)

    def control(self, name, **criteria):
        node = ui.wait_find(self.app, description=name, **criteria)
        self.assertIsNotNone(node, name)
        return node

    def status(self):
        return ui.text_of(self.control("lblStatus"))

    def time_label(self):
        return ui.text_of(self.control("lblTime"))

    def row(self, caption, after=None):
        """The tree row with that caption (the first one below the row `after`)."""
        tree = self.control("tv1")
        rows = [tree.getChildAtIndex(i) for i in range(tree.childCount)]
        rows = [r for r in rows if r is not None and r.getRoleName() == "table cell"]
        if after is not None:
            names = [r.name for r in rows]
            rows = rows[names.index(after) + 1:]
        return next((r for r in rows if r.name == caption), None)

    def wait_status(self, text, timeout=30):
        return ui.wait_until(lambda: self.status() == text, timeout)

    def test_a_child_plays_pauses_moves_on_and_searches(self):
        self.assertIsNotNone(self.app, "the client is on the accessibility bus")
        self.assertTrue(ui.wait_find(self.app, description="sbtnMusic"))
        ui.screenshot("window-1-start")

        # A channel: its first programme starts from the local copy.
        ui.click(self.control("sbtnMusic"))
        self.assertTrue(self.wait_status(PLAYING), self.status())
        self.assertEqual(remembered(self.local_ini, 22), 1)
        ui.screenshot("window-2-channel")

        # The second folder's programmes come through the engine.
        folder = ui.wait_until(lambda: self.row("儿歌·童谣"))
        ui.click(folder)
        programme = ui.wait_until(lambda: self.row("小星星", after="儿歌·童谣"))
        self.assertIsNotNone(programme, "the folder opened")
        tree = self.control("tv1")

        def captions():
            return [tree.getChildAtIndex(i).name for i in range(tree.childCount)]

        # The first folder's branch closes as this one opens; the
        # accessibility bus may report the new rows before the old ones are gone.
        ui.wait_until(lambda: "两只老虎" not in captions(), 5)
        self.assertNotIn("两只老虎", captions(), "only one branch stays open")
        ui.click(programme)
        self.assertTrue(ui.wait_until(lambda: remembered(self.local_ini, 22) == 7), "the click is remembered")
        self.assertTrue(self.wait_status(PLAYING), self.status())
        first = ui.wait_until(lambda: seconds(self.time_label()) >= 1 and self.time_label())
        self.assertTrue(first, self.time_label())
        self.assertTrue(ui.wait_until(lambda: seconds(self.time_label()) > seconds(first), 10),
                        "the time advances: " + self.time_label())
        self.assertTrue(self.time_label().endswith("/00:20"), self.time_label())
        ui.screenshot("window-3-playing")

        # Pause and resume with the play button.
        ui.click(self.control("btnPlay"))
        self.assertTrue(self.wait_status(PAUSED, 5), self.status())
        held = self.time_label()
        time.sleep(2.5)
        self.assertEqual(self.time_label(), held, "the time stands while paused")
        ui.screenshot("window-4-paused")
        ui.click(self.control("btnPlay"))
        self.assertTrue(self.wait_status(PLAYING, 5), self.status())

        # A click near the end of the loaded part; at the end the next
        # programme of the folder starts (loop mode).
        loaded = self.control("pnlLoadPercent")
        self.assertTrue(ui.wait_until(lambda: ui.extents(loaded)[2] > 100, 30), "the download bar fills")
        x, y, w, h = ui.extents(loaded)
        ui.click_at(x + w - 6, y + h // 2)
        self.assertTrue(ui.wait_until(lambda: (remembered(self.local_ini, 22) or 0) > 7, 30),
                        "the next programme started: %s" % remembered(self.local_ini, 22))
        ui.screenshot("window-5-next")
        self.assertTrue(self.wait_status(PLAYING, 20), "the next programme plays: %s, %s" % (
            self.status(), remembered(self.local_ini, 22)))
        ui.screenshot("window-6-next-playing")

        # A search lists its hits under a result branch at the end.
        box = self.control("edtkey")
        ui.click(box)
        box.queryEditableText().setTextContents("老虎")
        ui.key("Return")
        result = ui.wait_until(lambda: self.row("搜索结果"), 10)
        self.assertIsNotNone(result, "the result branch")
        self.assertIsNotNone(ui.wait_until(lambda: self.row("两只老虎", after="搜索结果"), 5), "a hit")
        ui.screenshot("window-7-search")

    def test_b_an_animation_plays_in_the_player(self):
        ui.click(self.control("sbtnSpell"))
        programme = ui.wait_until(lambda: self.row("i u ü"))
        self.assertIsNotNone(programme, "the channel's first folder")
        ui.click(programme)
        self.assertTrue(self.wait_status(PLAYING), self.status())
        x, y, w, h = ui.extents(self.control("ShockwaveFlash1"))

        def lit(pixels):
            """The share of pixels that are not black."""
            return sum(1 for i in range(0, len(pixels), 3) if max(pixels[i:i + 3]) > 40) / (len(pixels) / 3)

        # Sampled in a smaller grab: the middle of the player area.
        box = (x + w // 4, y + h // 4, w // 2, h // 2)
        first = ui.wait_until(lambda: (lambda p: lit(p) > 0.9 and p)(ui.grab(*box)), 10)
        self.assertTrue(first, "the player area shows the animation, not black")
        ui.screenshot("window-8-animation")
        self.assertTrue(ui.wait_until(lambda: ui.grab(*box) != first, 5), "the animation moves")


if __name__ == "__main__":
    unittest.main(verbosity=2)
