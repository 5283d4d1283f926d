"""The site around the player as a family uses it: the real client with a
loopback site (home page with a programme link) and content server, driven
from outside through the accessibility bus; the web page's own text reaches
the bus with QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY. Screenshots of each
step go to KAVIMO_E2E_ARTIFACTS.

Runs under `dbus-run-session` and an X server of its own, with Debian's
/usr/bin/python3 (pyatspi)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import ui_driver as ui  # noqa: E402

BUILD = os.environ.get("KAVIMO_BUILD", "")
TOOL = os.environ.get("KAVIMO_TOOL", "")
PLAYING = "正在播放"


@unittest.skipUnless(os.environ.get("DISPLAY") and BUILD and TOOL,
                     "needs an X display, the build folder and the tool")
class Site(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # One accessibility bus for the whole run, as a desktop session has.
        cls.bus = ui.start_bus()

    @classmethod
    def tearDownClass(cls):
        ui.stop(cls.bus)

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kavimo-e2e-site-")
        self.program, self.local_ini = ui.demo_installation(BUILD, self.root)
        self.site_port, content_port = ui.free_port(), ui.free_port()
        base = f"http://127.0.0.1:{self.site_port}"
        with open(os.path.join(self.program, "Config", "platform.ini"), "w", encoding="utf-8") as f:
            f.write("[Info]\n"
                    f"1={base}\n2={base}/hl/\n3=http://127.0.0.1:{content_port}/\n"
                    f"4={base}/zhuanti/HTML/\n5={base}/upload.aspx\n7={base}/hao/index.html\n"
                    f"10={base}/Mp3PageHtml/Mp3PageHtml\n11={base}/mini_index.html\n12=\n"
                    f"13={base}/tools.html\n14={base}/ad/StatusBar.html\n")
        # The home page of the full edition holds a link to 拔萝卜 (22011, a
        # video of the second nursery-rhyme folder, served by the engine).
        self.site = os.path.join(self.root, "site")
        home = os.path.join(self.site, "zhuanti", "HTML", "0")
        os.makedirs(home)
        cipher = subprocess.run([TOOL, "encipher", "22011"], capture_output=True, text=True,
                                check=True).stdout.strip()
        with open(os.path.join(home, "1.html"), "w", encoding="utf-8") as f:
            f.write('<!DOCTYPE html><html><head><meta charset="utf-8"><title>首页</title></head>'
                    '<body style="font-size:32px"><h1>今天的节目</h1>'
                    f'<p><a href="{base}/play/TJID_{cipher}_拔萝卜_4_22007">看拔萝卜</a></p>'
                    '</body></html>')
        self.content = ui.serve(os.path.join(BUILD, "demo-content"), content_port)
        self.server = None
        self.env = ui.client_env(self.root, QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY="1")
        self.client = None

    def tearDown(self):
        for proc in (self.client, self.server, self.content):
            if proc is not None:
                ui.stop(proc)
        shutil.rmtree(self.root, ignore_errors=True)

    def start_client(self):
        self.client = subprocess.Popen([os.path.join(self.program, "kavimo")], cwd=self.program,
                                       env=self.env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        self.app = ui.application(self.client.pid)
        self.assertIsNotNone(self.app, "the client is on the accessibility bus")

    def quit_client(self):
        ui.stop(self.client)
        self.client = None

    def control(self, name, **criteria):
        node = ui.wait_find(self.app, description=name, **criteria)
        self.assertIsNotNone(node, name)
        return node

    def status(self):
        return ui.text_of(self.control("lblStatus"))

    def test_a_programme_link_plays_and_the_offline_page_shows_without_the_site(self):
        self.server = ui.serve(self.site, self.site_port)
        time.sleep(0.5)
        self.start_client()
        link = ui.wait_find(self.app, timeout=30, name="看拔萝卜", role="link")
        self.assertIsNotNone(link, "the home page's programme link")
        ui.screenshot("site-1-home")
        ui.click(link)
        self.assertTrue(ui.wait_until(lambda: self.status() == PLAYING, 30), self.status())
        ui.screenshot("site-2-link-plays")
        self.quit_client()

        ui.stop(self.server)
        self.server = None
        self.start_client()
        offline = ui.wait_find(self.app, timeout=30, role="heading")
        self.assertIsNotNone(offline, "the offline page")
        ui.screenshot("site-3-offline")

    def test_the_demo_site_starts_a_programme_and_shows_its_pages(self):
        """The demo's own site, laid out from the demo catalogs and served by
        its server: a card of the home page starts its programme; knowledge,
        tools and the strip come from the site."""
        demo = os.environ.get("KAVIMO_DEMO", "")
        if not demo:
            self.skipTest("needs the demo folder")
        site = os.path.join(self.root, "demo-site")
        subprocess.run([sys.executable, os.path.join(demo, "site", "make_site.py"),
                        os.path.join(demo, "program", "Resource", "xml"), TOOL, site], check=True)
        with open(os.path.join(site, "zhuanti", "HTML", "0", "1.html"), encoding="utf-8") as f:
            labels = re.findall(r'aria-label="(看[^"]+)"', f.read())
        self.assertTrue(labels, "the home page has cards")
        self.server = subprocess.Popen(
            [sys.executable, os.path.join(demo, "site", "server.py"), site, "--port",
             str(self.site_port), "--uploads", os.path.join(self.root, "uploads")])
        time.sleep(0.5)
        self.start_client()
        # The strip is shown only when its page loaded from the site.
        self.assertIsNotNone(ui.wait_find(self.app, timeout=30, description="pnlStatusBarAds",
                                          showing=True), "the strip")
        card = ui.wait_find(self.app, timeout=30, name=labels[-1], role="link")
        self.assertIsNotNone(card, labels[-1])
        ui.screenshot("site-5-demo-home")
        ui.click(card)
        self.assertTrue(ui.wait_until(lambda: self.status() == PLAYING, 30), self.status())
        ui.screenshot("site-6-demo-card-plays")
        for button, heading, shot in (("sbtnknowledge", "育儿知识", "site-7-knowledge"),
                                      ("sbtnTools", "工具箱", "site-8-tools")):
            ui.click(self.control(button))
            self.assertIsNotNone(ui.wait_find(self.app, timeout=30, name=heading, role="heading"),
                                 heading)
            ui.screenshot(shot)

    def test_a_changed_download_folder_survives_a_restart(self):
        self.start_client()
        ui.click(self.control("sbtnSystemSetting"))
        dialog = ui.wait_find(self.app, timeout=20, name="系统设置", showing=True)
        self.assertIsNotNone(dialog, "the settings dialog")
        box = ui.wait_find(dialog, role="text")
        self.assertIsNotNone(box, "the download folder box")
        folder = os.path.join(self.root, "我的下载", "儿歌")
        box.queryEditableText().setTextContents(folder)
        ui.screenshot("site-4-settings")
        ui.click(ui.wait_find(dialog, name="确定", role="push button"))
        # "设置完成。" in an information box; Enter takes its button.
        self.assertIsNotNone(ui.wait_find(self.app, timeout=10, name="设置完成。"))
        ui.key("Return")
        self.assertTrue(ui.wait_until(lambda: ui.ini_value(self.local_ini, "10") == folder + "/", 10),
                        ui.ini_value(self.local_ini, "10"))
        self.assertTrue(os.path.isdir(folder), "the folder is made")
        self.quit_client()

        self.start_client()
        ui.click(self.control("sbtnSystemSetting"))
        dialog = ui.wait_find(self.app, timeout=20, name="系统设置", showing=True)
        box = ui.wait_find(dialog, role="text")
        self.assertEqual(ui.text_of(box), folder + "/")


if __name__ == "__main__":
    unittest.main(verbosity=2)
