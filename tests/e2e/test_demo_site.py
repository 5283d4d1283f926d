"""The demo site as the client and a family's browser meet it: make_site.py
lays it out from the demo catalogs and server.py serves it on loopback.
Every programme link names a programme of the catalogs; the pages the
client asks for answer 200; uploads are kept and lead to the success step;
bad uploads are turned away without a crash.

Needs the tool (KAVIMO_TOOL) and the demo folder (KAVIMO_DEMO); no display."""
import http.client
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET
from urllib.parse import unquote

TOOL = os.environ.get("KAVIMO_TOOL", "")
DEMO = os.environ.get("KAVIMO_DEMO", "")
LINK = re.compile(r'href="(/play/TJID_[^"]*)"')


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def multipart(fields, files, boundary="kavimo-test-boundary"):
    parts = []
    for name, value in fields.items():
        parts.append(f'--{boundary}\r\nContent-Disposition: form-data; name="{name}"\r\n\r\n'
                     .encode() + value.encode() + b"\r\n")
    for name, (filename, data) in files.items():
        parts.append(f'--{boundary}\r\nContent-Disposition: form-data; name="{name}"; '
                     f'filename="{filename}"\r\nContent-Type: application/octet-stream\r\n\r\n'
                     .encode() + data + b"\r\n")
    return b"".join(parts) + f"--{boundary}--\r\n".encode(), \
        f"multipart/form-data; boundary={boundary}"


@unittest.skipUnless(TOOL and DEMO, "needs the tool and the demo folder")
class DemoSite(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="kavimo-demo-site-")
        cls.site = os.path.join(cls.root, "site")
        cls.uploads = os.path.join(cls.root, "uploads")
        cls.catalogs = os.path.join(DEMO, "program", "Resource", "xml")
        subprocess.run([sys.executable, os.path.join(DEMO, "site", "make_site.py"), cls.catalogs,
                        TOOL, cls.site], check=True)
        cls.port = free_port()
        cls.server = subprocess.Popen([sys.executable, os.path.join(DEMO, "site", "server.py"),
                                       cls.site, "--port", str(cls.port), "--uploads", cls.uploads])
        end = time.monotonic() + 10
        while time.monotonic() < end:
            try:
                if cls.request("HEAD", "/")[0] == 200:
                    break
            except OSError:
                time.sleep(0.1)

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.wait(10)
        shutil.rmtree(cls.root, ignore_errors=True)

    @classmethod
    def request(cls, method, path, body=None, headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", cls.port, timeout=10)
        try:
            conn.request(method, path, body=body, headers=headers or {})
            response = conn.getresponse()
            return response.status, response.getheader("Location"), response.read()
        finally:
            conn.close()

    def programmes(self):
        """id: (name, type, parent id) of every programme of the catalogs."""
        found = {}
        for name in os.listdir(self.catalogs):
            if name.endswith(".xml"):
                for e in ET.parse(os.path.join(self.catalogs, name)).getroot():
                    if e.findtext("type") != "0":
                        found[e.findtext("id")] = (e.findtext("name"), e.findtext("type"),
                                                   e.findtext("pid") or "")
        return found

    def test_every_home_page_link_names_a_programme_of_the_catalogs(self):
        programmes = self.programmes()
        editions = sorted(os.listdir(os.path.join(self.site, "zhuanti", "HTML")))
        self.assertIn("0", editions)
        for edition in editions:
            with open(os.path.join(self.site, "zhuanti", "HTML", edition, "1.html"),
                      encoding="utf-8") as f:
                links = LINK.findall(f.read())
            self.assertTrue(links, f"edition {edition} has programme links")
            for link in links:
                with self.subTest(edition=edition, link=link):
                    # A name holding "_" comes quoted; the other fields never do.
                    cipher, name, kind, parent = re.fullmatch(
                        r'/play/TJID_([0-9A-F]+)_(.*)_(\d+)_(\d*)', link).groups()
                    if name.startswith("&quot;"):
                        name = name[6:-6].replace("&quot;&quot;", '"')
                    ident = subprocess.run([TOOL, "decipher", cipher], capture_output=True,
                                           text=True, check=True).stdout.strip()
                    self.assertIn(ident, programmes)
                    # Names keep their blanks as %20, as the client expects.
                    self.assertNotIn(" ", name)
                    self.assertEqual((unquote(name).replace("%20", " "), kind, parent),
                                     programmes[ident])

    def test_the_pages_the_client_asks_for_answer(self):
        pages = ["/", "/hl/", "/zhuanti/HTML/0/1.html", "/zhuanti/HTML/21/1.html",
                 "/zhuanti/HTML/25/1.html", "/upload.aspx", "/hao/index.html",
                 "/Mp3PageHtml/Mp3PageHtml_22.html", "/mini_index.html", "/tools.html",
                 "/ad/StatusBar.html", "/client/login?clientid=35825524",
                 # An edition the client counts as its full edition, and audio
                 # started before any channel was chosen.
                 "/zhuanti/HTML/7/1.html", "/Mp3PageHtml/Mp3PageHtml_-1.html"]
        for path in pages:
            for method in ("HEAD", "GET"):
                with self.subTest(path=path, method=method):
                    self.assertEqual(self.request(method, path)[0], 200)
        self.assertEqual(self.request("GET", "/no/such/page.html")[0], 404)
        self.assertEqual(self.request("GET", "/zhuanti/HTML/7/1.html")[2],
                         self.request("GET", "/zhuanti/HTML/0/1.html")[2])

    def test_uploads_are_kept_and_lead_to_the_success_page(self):
        data = bytes(range(256)) * 40
        # The same name twice, and one that tries to climb out of the folder.
        for filename in ("儿歌.mp3", "儿歌.mp3", "../../evil.txt"):
            body, kind = multipart({"title": "小兔子乖乖"}, {"file": (filename, data)})
            status, location, _ = self.request("POST", "/upload.aspx", body,
                                               {"Content-Type": kind})
            self.assertEqual(status, 303)
            self.assertIn("success", location)
        kept = sorted(os.listdir(self.uploads))
        self.assertEqual(len(kept), 3, kept)
        for name in kept:
            with open(os.path.join(self.uploads, name), "rb") as f:
                self.assertEqual(f.read(), data)
        self.assertFalse(os.path.exists(os.path.join(self.root, "evil.txt")))
        status, location, _ = self.request("GET", "/upload/success.html")
        self.assertEqual(status, 200)

    def test_bad_uploads_are_turned_away(self):
        body, kind = multipart({"title": "没有文件"}, {})
        status, location, _ = self.request("POST", "/upload.aspx", body, {"Content-Type": kind})
        self.assertEqual(status, 303)
        self.assertNotIn("success", location)
        cases = [("too large", {"Content-Length": str(1 << 40)}, 413),
                 ("no length", {}, 411),
                 ("not a number", {"Content-Length": "many"}, 411)]
        for what, headers, expected in cases:
            with self.subTest(what):
                conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
                conn.putrequest("POST", "/upload.aspx")
                for k, v in headers.items():
                    conn.putheader(k, v)
                conn.endheaders()
                self.assertEqual(conn.getresponse().status, expected)
                conn.close()
        self.assertEqual(self.request("POST", "/tools.html", b"x")[0], 405)
        # The server still answers after all of them.
        self.assertEqual(self.request("GET", "/")[0], 200)


if __name__ == "__main__":
    unittest.main(verbosity=2)
