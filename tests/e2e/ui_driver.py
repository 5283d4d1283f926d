"""Drives the real client from outside as a user would: controls are found
through the accessibility bus (AT-SPI) by their designed name, which every
control carries as its accessible description; clicks go through the X
server with xdotool at the control's place on the screen; screenshots are
grabbed from the X server with ffmpeg.

Run under `dbus-run-session` and an X server (xvfb-run); `start_bus()`
starts the accessibility bus inside that session."""
import configparser
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

import pyatspi  # Debian's python3-pyatspi, for /usr/bin/python3

ARTIFACTS = os.environ.get("KAVIMO_E2E_ARTIFACTS", "")


def start_bus():
    """Starts the accessibility bus of this D-Bus session; returns its process."""
    bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    return bus


def accessible_env(env):
    env = dict(env)
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    env["QT_ACCESSIBILITY"] = "1"
    env.pop("NO_AT_BRIDGE", None)
    return env


def application(pid, timeout=30.0):
    """The accessible application object of a process."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            try:
                app = desktop.getChildAtIndex(i)
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:  # an application that went away meanwhile
                continue
        time.sleep(0.3)
    return None


def _walk(node, depth=0, limit=60):
    if node is None or depth > limit:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(min(count, 2000)):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from _walk(child, depth + 1, limit)


def find(root, description=None, name=None, role=None, showing=None):
    """The first accessible under root with that designed name (accessible
    description), caption (accessible name) and role name."""
    for node in _walk(root):
        try:
            if description is not None and node.description != description:
                continue
            if name is not None and node.name != name:
                continue
            if role is not None and node.getRoleName() != role:
                continue
            if showing is not None and node.getState().contains(pyatspi.STATE_SHOWING) != showing:
                continue
            return node
        except Exception:
            continue
    return None


def wait_find(root, timeout=20.0, **criteria):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        node = find(root, **criteria)
        if node is not None:
            return node
        time.sleep(0.3)
    return None


def text_of(node):
    """The text a label or edit shows (its accessible name for labels)."""
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return node.name


def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def pointer():
    """Where the mouse pointer is, as (x, y)."""
    out = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True,
                         text=True, check=True).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"])


def click_at(x, y, button=1, double=False):
    # A move with --sync waits for the pointer to move, which it does not
    # when it is there already: the wait would last until xdotool gives up.
    if pointer() != (int(x), int(y)):
        subprocess.run(["xdotool", "mousemove", "--sync", str(int(x)), str(int(y))], check=True)
    args = ["xdotool", "click"]
    if double:
        args += ["--repeat", "2", "--delay", "80"]
    subprocess.run(args + [str(button)], check=True)


def click(node, dx=None, dy=None):
    """A left click in the middle of a control (or at dx, dy inside it)."""
    x, y, w, h = extents(node)
    click_at(x + (w // 2 if dx is None else dx), y + (h // 2 if dy is None else dy))


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "40", text], check=True)


def key(name):
    subprocess.run(["xdotool", "key", name], check=True)


def screenshot(name):
    """Grabs the whole X screen into the artifacts folder as name.png."""
    if not ARTIFACTS:
        return None
    os.makedirs(ARTIFACTS, exist_ok=True)
    path = os.path.join(ARTIFACTS, name + ".png")
    display = os.environ.get("DISPLAY", ":0")
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-i", display,
                    "-frames:v", "1", path], check=False)
    return path


def grab(x, y, w, h):
    """The screen's pixels in a rectangle as packed RGB bytes."""
    display = os.environ.get("DISPLAY", ":0")
    return subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size",
                           "%dx%d" % (w, h), "-i", "%s+%d,%d" % (display, x, y), "-frames:v", "1",
                           "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                          capture_output=True, check=True).stdout


def wait_until(predicate, timeout=20.0, step=0.25):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            value = predicate()
        except Exception:
            value = None
        if value:
            return value
        time.sleep(step)
    return None


# Installations, servers and processes of the runs.

def demo_installation(build, root):
    """A copy of the build's demo installation under root, without local.ini
    (a first start); returns the program folder and the local.ini path."""
    shutil.copytree(os.path.join(build, "demo-root"), os.path.join(root, "demo"))
    program = os.path.join(root, "demo", "kavimo")
    local_ini = os.path.join(program, "Config", "local.ini")
    if os.path.exists(local_ini):
        os.remove(local_ini)
    return program, local_ini


def client_env(root, **extra):
    """The environment of a client run by these tests: accessible, its own
    runtime and cache folders under root, no sound device."""
    return accessible_env(dict(
        os.environ, XDG_RUNTIME_DIR=tempfile.mkdtemp(dir=root),
        XDG_CACHE_HOME=os.path.join(root, "cache"), QTWEBENGINE_DISABLE_SANDBOX="1",
        KAVIMO_AUDIO_OUTPUT="null", QT_QPA_PLATFORM="xcb", **extra))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def serve(folder, port):
    """A loopback HTTP server of folder's files."""
    return subprocess.Popen([sys.executable, "-m", "http.server", str(port), "--bind", "127.0.0.1",
                             "--directory", folder],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stop(proc):
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()


def ini_value(path, key):
    """Section "Info", key of an INI file, or None."""
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    try:
        parser.read(path, encoding="utf-8")
        return parser["Info"][key]
    except (KeyError, configparser.Error):
        return None
