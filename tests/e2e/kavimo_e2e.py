"""Helpers for end-to-end tests: demo installations in temporary folders,
client processes, and the X windows they show."""
import os
import re
import shutil
import subprocess
import tempfile
import time

BIN = os.environ.get("KAVIMO_BIN", "")
TOOL = os.environ.get("KAVIMO_TOOL", "")
DEMO = os.environ.get("KAVIMO_DEMO", "")


class Installation:
    """A demo installation: <root>/kavimo/ is the program folder."""

    def __init__(self, version=None, source_ini=True):
        self.root = tempfile.mkdtemp(prefix="kavimo-e2e-")
        self.program = os.path.join(self.root, "kavimo")
        shutil.copytree(os.path.join(DEMO, "program"), self.program)
        parent = os.path.join(DEMO, "parent")
        for name in os.listdir(parent):
            if name == "Config" and not source_ini:
                continue
            shutil.copytree(os.path.join(parent, name), os.path.join(self.root, name))
        self.exe = os.path.join(self.program, "kavimo")
        shutil.copy2(BIN, self.exe)
        if version:
            subprocess.run([TOOL, "stamp", self.exe, version], check=True)

    def local_ini(self):
        return os.path.join(self.program, "Config", "local.ini")

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def client_env(runtime_dir):
    env = dict(os.environ)
    env["XDG_RUNTIME_DIR"] = runtime_dir
    env["QT_QPA_PLATFORM"] = "xcb"
    env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    return env


def windows_of(pid):
    """(id, title, viewable) of the top-level windows of a process."""
    found = []
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    for wid in re.findall(r"^\s+(0x[0-9a-f]+)", tree, re.M):
        props = subprocess.run(["xprop", "-id", wid, "_NET_WM_PID", "_NET_WM_NAME"],
                               capture_output=True, text=True).stdout
        m = re.search(r"_NET_WM_PID\(CARDINAL\) = (\d+)", props)
        if not m or int(m.group(1)) != pid:
            continue
        name = re.search(r'_NET_WM_NAME\(UTF8_STRING\) = "(.*)"', props)
        info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
        found.append((wid, name.group(1) if name else "", "IsViewable" in info))
    return found


def wait_for(predicate, timeout=20.0, step=0.2):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def shown_window(pid, timeout=20.0):
    return wait_for(lambda: [w for w in windows_of(pid) if w[2] and w[1]], timeout)
