"""The paths a family takes through the client, end to end: every channel,
a programme of each kind from each place it can come from, the end of a
programme in each play mode, and the close choice of the settings kept
across a restart. The real client runs on a copy of the demo installation
with a loopback content server that notes what it was asked for; it is
driven from outside through the accessibility bus and the X server, and
screenshots of each step go to KAVIMO_E2E_ARTIFACTS.

Each class is a journey of its own with its own client; run one with
`test_journeys.py ClassName`. Runs under `dbus-run-session` and an X server
of its own, with Debian's /usr/bin/python3 (pyatspi)."""
import functools
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import ui_driver as ui  # noqa: E402

BUILD = os.environ.get("KAVIMO_BUILD", "")
PLAYING = "正在播放"
IN_ORDER_DONE = "节目列表按顺序播放完成!"
ASK_EXIT = "您确定退出吗?"

# The channels as their buttons name them, with the first folder and its
# first programme (a Flash video kept in the cache).
CHANNELS = [
    ("sbtnSpell", 21, "拼音·单韵母", "a o e"),
    ("sbtnMusic", 22, "儿歌·经典儿歌", "两只老虎"),
    ("sbtnWord", 23, "汉字·象形字", "日 月"),
    ("stbnNumber", 24, "数学·认识数字", "1到10"),
    ("sbtnEnglish", 25, "英语·字母", "ABC"),
]

# The play modes in the order of their menu, as local.ini keeps them.
MODES = ["循环播放", "顺序播放", "单曲循环", "随机播放"]


def seconds(time_label):
    """Seconds played and the whole length from a time label "mm:ss/mm:ss"."""
    def value(text):
        return sum(int(part) * 60 ** i for i, part in enumerate(reversed(text.split(":"))))
    played, _, whole = time_label.partition("/")
    return value(played), value(whole or "0")


def lit(pixels):
    """The share of pixels that are not black."""
    count = len(pixels) // 3
    return sum(1 for i in range(0, len(pixels), 3) if max(pixels[i:i + 3]) > 40) / max(1, count)


_bus = None


def accessibility_bus():
    """One accessibility bus for the whole run, as a desktop session has."""
    global _bus
    if _bus is None:
        _bus = ui.start_bus()
    return _bus


def tearDownModule():
    if _bus is not None:
        ui.stop(_bus)


class NotingServer:
    """A loopback content server of a folder that keeps the paths asked for."""

    def __init__(self, folder):
        self.paths = []
        lock = threading.Lock()
        paths = self.paths

        class Handler(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def send_head(self):
                with lock:
                    paths.append(self.path)
                return super().send_head()

        handler = functools.partial(Handler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def count(self):
        return len(self.paths)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


@unittest.skipUnless(os.environ.get("DISPLAY") and BUILD, "needs an X display and the build folder")
class Journey(unittest.TestCase):
    """One demo installation, content server and client per journey."""

    shot_prefix = "journey"

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="kavimo-e2e-journey-")
        cls.program, cls.local_ini = ui.demo_installation(BUILD, cls.root)
        cls.server = NotingServer(os.path.join(BUILD, "demo-content"))
        platform_ini = os.path.join(cls.program, "Config", "platform.ini")
        with open(platform_ini, encoding="utf-8") as f:
            text = f.read().replace("3=http://127.0.0.1:8766/", f"3=http://127.0.0.1:{cls.server.port}/")
        with open(platform_ini, "w", encoding="utf-8") as f:
            f.write(text)
        accessibility_bus()
        # One runtime folder for every start, as in one desktop session.
        cls.env = ui.client_env(cls.root)
        cls.client = None
        cls.shots = 0
        cls.start_client()

    @classmethod
    def tearDownClass(cls):
        if cls.client is not None:
            ui.stop(cls.client)
        cls.server.close()
        shutil.rmtree(cls.root, ignore_errors=True)

    @classmethod
    def start_client(cls):
        log = subprocess.DEVNULL
        if ui.ARTIFACTS:
            os.makedirs(ui.ARTIFACTS, exist_ok=True)
            log = open(os.path.join(ui.ARTIFACTS, cls.shot_prefix + "-client.log"), "ab")
        cls.client = subprocess.Popen([os.path.join(cls.program, "kavimo")], cwd=cls.program,
                                      env=cls.env, stdout=log, stderr=log)
        if log is not subprocess.DEVNULL:
            log.close()
        cls.app = ui.application(cls.client.pid)
        cls.controls = {}

    @classmethod
    def quit_client(cls):
        ui.stop(cls.client)
        cls.client = None

    def shot(self, what):
        type(self).shots += 1
        ui.screenshot("%s-%02d-%s" % (self.shot_prefix, self.shots, what))

    def control(self, name, **criteria):
        """A control by its designed name. The window's controls live as long
        as the client, so each is looked up once: a walk of the whole tree
        takes seconds while a programme plays, and a seek meant for one
        programme would reach the next."""
        key = (name, tuple(sorted(criteria.items())))
        node = self.controls.get(key)
        if node is None:
            node = ui.wait_find(self.app, description=name, **criteria)
            self.assertIsNotNone(node, name)
            self.controls[key] = node
        return node

    def status(self):
        return ui.text_of(self.control("lblStatus"))

    def time_label(self):
        return ui.text_of(self.control("lblTime"))

    def remembered(self, channel):
        """The absolute index remembered for a channel in local.ini, or None."""
        try:
            return int(ui.ini_value(self.local_ini, str(channel)))
        except (TypeError, ValueError):
            return None

    def rows(self):
        tree = self.control("tv1")
        rows = [tree.getChildAtIndex(i) for i in range(tree.childCount)]
        return [r for r in rows if r is not None and r.getRoleName() == "table cell"]

    def row(self, caption, after=None):
        """The tree row with that caption (the first one below the row `after`)."""
        rows = self.rows()
        if after is not None:
            names = [r.name for r in rows]
            if after not in names:
                return None
            rows = rows[names.index(after) + 1:]
        return next((r for r in rows if r.name == caption), None)

    def wait_status(self, text, timeout=30):
        return ui.wait_until(lambda: self.status() == text, timeout)

    def open_programme(self, folder, caption):
        """Clicks a programme's row, opening its folder first where it is closed."""
        row = ui.wait_until(lambda: self.row(caption, after=folder), 3)
        if row is None:
            folder_row = ui.wait_until(lambda: self.row(folder), 10)
            self.assertIsNotNone(folder_row, folder)
            ui.click(folder_row)
            row = ui.wait_until(lambda: self.row(caption, after=folder), 10)
        self.assertIsNotNone(row, "%s in %s" % (caption, folder))
        ui.click(row)

    def assert_time_advances(self):
        first = ui.wait_until(lambda: seconds(self.time_label())[0] >= 1 and self.time_label(), 30)
        self.assertTrue(first, "the time starts: " + self.time_label())
        self.assertTrue(ui.wait_until(lambda: seconds(self.time_label())[0] > seconds(first)[0], 10),
                        "the time advances from %s: %s" % (first, self.time_label()))

    def player_box(self):
        """The middle of the player area."""
        x, y, w, h = ui.extents(self.control("ShockwaveFlash1"))
        return x + w // 4, y + h // 4, w // 2, h // 2

    def assert_picture_moves(self):
        box = self.player_box()
        first = ui.wait_until(lambda: (lambda p: lit(p) > 0.5 and p)(ui.grab(*box)), 15)
        self.assertTrue(first, "the player area shows a picture, not black")
        self.assertTrue(ui.wait_until(lambda: ui.grab(*box) != first, 8), "the picture moves")

    def seek_near_end(self):
        """A click near the end of the loaded part of the seek bar."""
        loaded = self.control("pnlLoadPercent")
        self.assertTrue(ui.wait_until(lambda: ui.extents(loaded)[2] > 100, 30), "the download bar fills")
        x, y, w, h = ui.extents(loaded)
        ui.click_at(x + w - 6, y + h // 2)


class Channels(Journey):
    shot_prefix = "channels"

    def test_each_channel_shows_its_tree_and_plays_its_first_programme(self):
        self.assertIsNotNone(self.app, "the client is on the accessibility bus")
        for button, channel, folder, first in CHANNELS:
            with self.subTest(channel=channel):
                ui.click(self.control(button))
                self.assertIsNotNone(ui.wait_until(lambda: self.row(first, after=folder), 15),
                                     "the channel's tree opens its first folder")
                self.assertTrue(ui.wait_until(lambda: self.remembered(channel) == 1, 15),
                                "the first programme is remembered: %s" % self.remembered(channel))
                self.assertTrue(self.wait_status(PLAYING), self.status())
                self.assert_time_advances()
                # The tree is the channel's own: no other channel's folder.
                captions = [r.name for r in self.rows()]
                for _, other, other_folder, _ in CHANNELS:
                    if other != channel:
                        self.assertNotIn(other_folder, captions)
                self.shot("channel-%d" % channel)


class Sources(Journey):
    shot_prefix = "sources"

    # (caption, folder, kind, where it comes from): the first folder is kept
    # in the cache, the last in the download folder, the one between comes
    # only from the content server through the engine.
    TABLE = [
        ("两只老虎", 1, "儿歌·经典儿歌", "video", "cache"),
        ("伦敦桥", 3, "儿歌·经典儿歌", "audio", "cache"),
        ("欢乐颂", 2, "儿歌·经典儿歌", "animation", "cache"),
        ("小星星", 7, "儿歌·童谣", "video", "engine"),
        ("热十字包", 8, "儿歌·童谣", "audio", "engine"),
        ("摇啊摇", 9, "儿歌·童谣", "animation", "engine"),
        ("铃儿响叮当", 13, "儿歌·节日歌", "video", "download"),
        ("新年到", 14, "儿歌·节日歌", "audio", "download"),
        ("生日快乐", 15, "儿歌·节日歌", "animation", "download"),
    ]

    def test_each_kind_plays_from_each_source(self):
        self.assertIsNotNone(self.app, "the client is on the accessibility bus")
        ui.click(self.control("sbtnMusic"))
        self.assertTrue(self.wait_status(PLAYING), self.status())
        for caption, index, folder, kind, source in self.TABLE:
            with self.subTest(caption=caption, kind=kind, source=source):
                asked = self.server.count()
                self.open_programme(folder, caption)
                self.assertTrue(ui.wait_until(lambda: self.remembered(22) == index, 15),
                                "the click chose it: %s" % self.remembered(22))
                self.assertTrue(self.wait_status(PLAYING), self.status())
                self.assert_time_advances()
                self.assertTrue(self.time_label().endswith("/00:20"), self.time_label())
                if kind != "audio":
                    self.assert_picture_moves()
                if source == "engine":
                    self.assertGreater(self.server.count(), asked, "asked the content server")
                else:
                    self.assertEqual(self.server.count(), asked,
                                     "played the local copy: %s" % self.server.paths[asked:])
                self.shot("%s-%s" % (kind, source))


class PlayModes(Journey):
    shot_prefix = "modes"

    # The counting folder of the maths channel, kept in the cache; its last
    # programme is a video, and the absolute indexes of its programmes are
    # 1 to 4.
    FOLDER, LAST, LAST_INDEX, CHANNEL = "数学·认识数字", "0和10", 4, 24

    def choose_mode(self, mode):
        """Opens the play-mode menu with its button and takes an item. The
        accessibility bus leaves popup menus out of the application's tree,
        so the item is reached with the keys, as a user can."""
        button = self.control("sbtnPlayMode")
        ui.click(button)
        time.sleep(0.8)
        self.shot("menu-%d" % mode)
        for _ in range(mode + 1):
            ui.key("Down")
        ui.key("Return")
        self.assertTrue(ui.wait_until(lambda: ui.ini_value(self.local_ini, "11") == str(mode), 10),
                        "local.ini keeps the mode: %s" % ui.ini_value(self.local_ini, "11"))
        self.assertTrue(ui.wait_until(lambda: button.name == MODES[mode], 5),
                        "the button shows the mode: " + button.name)

    def play_to_its_end(self, index):
        """Waits for the programme at index to play and seeks near its end."""
        self.assertTrue(ui.wait_until(lambda: self.remembered(self.CHANNEL) == index, 15),
                        "%s playing: %s" % (index, self.remembered(self.CHANNEL)))
        self.assertTrue(self.wait_status(PLAYING), self.status())
        self.assert_time_advances()
        self.seek_near_end()
        near = ui.wait_until(lambda: (lambda t: seconds(t)[0] >= seconds(t)[1] - 5 and t)(
            self.time_label()), 10)
        self.assertTrue(near, "the seek moved the time near the end: " + self.time_label())

    def play_last_to_its_end(self):
        self.open_programme(self.FOLDER, self.LAST)
        self.play_to_its_end(self.LAST_INDEX)

    def test_a_each_mode_chosen_from_the_menu_decides_what_follows_the_end(self):
        self.assertIsNotNone(self.app, "the client is on the accessibility bus")
        ui.click(self.control("stbnNumber"))
        self.assertTrue(self.wait_status(PLAYING), self.status())

        with self.subTest(mode="loop"):
            self.choose_mode(0)
            self.play_last_to_its_end()
            self.assertTrue(ui.wait_until(lambda: self.remembered(self.CHANNEL) == 1, 30),
                            "the folder starts again from its first: %s" % self.remembered(self.CHANNEL))
            self.assertTrue(self.wait_status(PLAYING), self.status())
            self.shot("loop-wraps")

        with self.subTest(mode="one again"):
            self.choose_mode(2)
            self.play_last_to_its_end()
            self.assertTrue(ui.wait_until(lambda: seconds(self.time_label())[0] < 10 and
                                          self.status() == PLAYING, 30),
                            "the same programme starts again: %s %s" % (self.status(), self.time_label()))
            self.assertEqual(self.remembered(self.CHANNEL), self.LAST_INDEX)
            self.assert_time_advances()
            self.shot("one-again")

        with self.subTest(mode="random"):
            # Another programme of the folder each time, and not always the
            # one that follows: ends until one differs from the loop's order
            # (a sound draw repeats that order eight times in 1 of 6561 runs).
            self.choose_mode(3)
            self.play_last_to_its_end()
            current, drawn = self.LAST_INDEX, []
            for _ in range(8):
                following = current % self.LAST_INDEX + 1
                after = ui.wait_until(lambda: (lambda n: n != current and n)(
                    self.remembered(self.CHANNEL)), 30)
                self.assertIn(after, (1, 2, 3, 4), "another programme of the folder after %d" % current)
                drawn.append(after)
                if after != following:
                    break
                current = after
                self.play_to_its_end(current)
            self.assertNotEqual(drawn[-1], following, "the draws followed the folder's order: %s" % drawn)
            self.assertTrue(self.wait_status(PLAYING), self.status())
            self.shot("random")

        with self.subTest(mode="in order"):
            self.choose_mode(1)
            self.play_last_to_its_end()
            box = ui.wait_find(self.app, name=IN_ORDER_DONE, timeout=30)
            self.assertIsNotNone(box, "the message after the last programme")
            self.shot("in-order-done")
            self.assertEqual(self.remembered(self.CHANNEL), self.LAST_INDEX, "nothing else started")
            ui.key("Return")
            self.assertTrue(ui.wait_until(lambda: ui.find(self.app, name=IN_ORDER_DONE, showing=True)
                                          is None, 10), "the message closes")
            time.sleep(2)
            self.assertEqual(self.remembered(self.CHANNEL), self.LAST_INDEX, "nothing else started")
            self.assertNotEqual(self.status(), PLAYING)

    def test_b_the_mode_is_kept_across_a_restart(self):
        self.quit_client()
        self.start_client()
        self.assertIsNotNone(self.app, "the client is on the accessibility bus")
        button = self.control("sbtnPlayMode")
        self.assertTrue(ui.wait_until(lambda: button.name == MODES[1], 10), button.name)
        self.shot("kept")
        # What the kept mode does: after the folder's last programme, the message.
        ui.click(self.control("stbnNumber"))
        self.assertTrue(self.wait_status(PLAYING), self.status())
        self.play_last_to_its_end()
        self.assertIsNotNone(ui.wait_find(self.app, name=IN_ORDER_DONE, timeout=30),
                             "the message after the last programme")
        ui.key("Return")


def window_states(pid):
    """The window manager's states ("Normal", "Iconic") of a process's windows."""
    found = subprocess.run(["xdotool", "search", "--pid", str(pid)], capture_output=True, text=True)
    states = set()
    for wid in found.stdout.split():
        props = subprocess.run(["xprop", "-id", wid, "WM_STATE"], capture_output=True, text=True).stdout
        for line in props.splitlines():
            if "window state:" in line:
                states.add(line.split(":", 1)[1].strip())
    return states


class CloseChoice(Journey):
    """Minimising needs a window manager: a small one runs on this run's X
    server, as on a family's desktop."""

    shot_prefix = "close"

    @classmethod
    def setUpClass(cls):
        cls.wm = None
        if shutil.which("twm"):
            # Windows placed without asking, no title bars, the core font
            # the X server has ("fixed", from xfonts-base).
            rc = os.path.join(tempfile.mkdtemp(prefix="kavimo-e2e-wm-"), "twmrc")
            with open(rc, "w", encoding="utf-8") as f:
                f.write("RandomPlacement\nNoTitle\n" + "".join(
                    '%s "fixed"\n' % k for k in ("TitleFont", "ResizeFont", "MenuFont", "IconFont",
                                                  "IconManagerFont")))
            cls.wm = subprocess.Popen(["twm", "-f", rc], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            time.sleep(0.5)
            if cls.wm.poll() is not None:
                cls.wm = None
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        if cls.wm is not None:
            ui.stop(cls.wm)

    def settings(self):
        ui.click(self.control("sbtnSystemSetting"))
        dialog = ui.wait_find(self.app, timeout=20, name="系统设置", showing=True)
        self.assertIsNotNone(dialog, "the settings dialog")
        return dialog

    def choose(self, designed, key_value):
        dialog = self.settings()
        choice = ui.wait_find(dialog, description=designed)
        self.assertIsNotNone(choice, designed)
        ui.click(choice)
        self.assertTrue(ui.wait_until(lambda: choice.getState().contains(ui.pyatspi.STATE_CHECKED), 5))
        self.shot("settings-" + designed)
        ui.click(ui.wait_find(dialog, name="确定", role="push button"))
        self.assertIsNotNone(ui.wait_find(self.app, timeout=10, name="设置完成。"))
        ui.key("Return")
        self.assertTrue(ui.wait_until(lambda: ui.ini_value(self.local_ini, "8") == key_value, 10),
                        "local.ini keeps the choice: %s" % ui.ini_value(self.local_ini, "8"))

    def test_the_close_button_does_what_the_settings_chose(self):
        self.assertIsNotNone(self.app, "the client is on the accessibility bus")
        self.choose("rbExit", "1")
        self.quit_client()

        # Kept across a restart: the dialog shows it and the close button asks.
        self.start_client()
        dialog = self.settings()
        self.assertTrue(ui.wait_find(dialog, description="rbExit").getState().contains(
            ui.pyatspi.STATE_CHECKED), "the exit choice is shown again")
        ui.click(ui.wait_find(dialog, name="取消", role="push button"))
        self.assertTrue(ui.wait_until(lambda: ui.find(self.app, name="系统设置", showing=True) is None, 10))
        ui.click(self.control("limgClose"))
        question = ui.wait_find(self.app, timeout=10, name=ASK_EXIT)
        self.assertIsNotNone(question, "the close button asks before it exits")
        self.shot("asks")
        ui.click(ui.wait_find(self.app, name="取消", role="push button", showing=True))
        time.sleep(1.5)
        self.assertIsNone(self.client.poll(), "cancelled: the client goes on")
        ui.click(self.control("limgClose"))
        self.assertIsNotNone(ui.wait_find(self.app, timeout=10, name=ASK_EXIT, showing=True))
        ui.click(ui.wait_find(self.app, name="确定", role="push button", showing=True))
        self.assertEqual(self.client.wait(20), 0, "the client exits cleanly")
        type(self).client = None

        # Back to minimising: the close button leaves the client running,
        # minimised; starting it again brings the window back.
        self.start_client()
        self.choose("rbMinimize", "0")
        self.quit_client()
        self.start_client()
        ui.click(self.control("limgClose"))
        time.sleep(2)
        self.assertIsNone(ui.find(self.app, name=ASK_EXIT, showing=True), "no question")
        self.assertIsNone(self.client.poll(), "the client goes on")
        if self.wm is None:
            self.skipTest("no window manager to minimise to")
        self.assertTrue(ui.wait_until(lambda: "Iconic" in window_states(self.client.pid), 10),
                        "the window is minimised: %s" % window_states(self.client.pid))
        self.shot("minimised")
        second = subprocess.Popen([os.path.join(self.program, "kavimo")], cwd=self.program,
                                  env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(ui.stop, second)
        self.assertEqual(second.wait(30), 0, "the second copy hands over and ends")
        self.assertTrue(ui.wait_until(lambda: window_states(self.client.pid) == {"Normal"}, 10),
                        "the window is back: %s" % window_states(self.client.pid))
        self.shot("restored")


if __name__ == "__main__":
    unittest.main(verbosity=2)
