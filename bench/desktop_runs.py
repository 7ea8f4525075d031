"""Runs of desktop programs for bench/time-to-window and bench/memory-one-note: each program is
started by tovra-window-probe in an X server of its own with a window manager (Openbox), a fresh
home, settings and data folder, no session bus, and a copy of the note of its own, so that no run
sees what an earlier one left (a saved edit, a cache, a window position)."""
import os
import shutil
import signal
import subprocess
import tempfile
import time

SCREEN = "1280x1024x24"


BARE = "bare WebKitGTK view"


def programs(build):
    """(name, argv taking the note's path, titled) of every program compared; titled: the window's
    title marks an edited document, which is how the probe tells that a typed key was taken.
    GNOME Text Editor marks it only inside its header bar, ghostwriter saves as it goes."""
    return [
        ("tovra", lambda note: [os.path.join(build, "Tovra", "app", "tovra"), note], True),
        ("ghostwriter", lambda note: ["ghostwriter", note], False),
        ("gnome-text-editor", lambda note: ["gnome-text-editor", "--standalone", note], False),
        (BARE, lambda note: [os.path.join(build, "bench", "tovra-bare-webview"), note], False),
    ]


def environment(home, display):
    env = {k: v for k, v in os.environ.items()
           if not (k.startswith("XDG_") or k in ("HOME", "DBUS_SESSION_BUS_ADDRESS", "G_MESSAGES_DEBUG", "DISPLAY",
                                                 "TOVRA_TRACE_LAUNCH", "WAYLAND_DISPLAY", "GSK_RENDERER",
                                                 "PROBE_TYPE", "PROBE_HOLD", "PROBE_SHOT"))}
    for sub in ("config", "data", "cache", "state"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    env.update(HOME=home, DISPLAY=display, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_STATE_HOME=os.path.join(home, "state"), GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1",
               GTK_A11Y="none",
               # No graphics card in a virtual X server: all draw in software.
               GSK_RENDERER="cairo", QT_QPA_PLATFORM="xcb",
               DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(home, "no-bus"))
    if os.geteuid() == 0:
        # Chromium's sandbox refuses to run as root.
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    return env


class Desktop:
    """An X server on a free display with Openbox on it, ended on leaving."""

    def __enter__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", SCREEN, "-nolisten", "tcp"],
                                       pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        env = dict(os.environ, DISPLAY=self.display)
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        for _ in range(200):
            check = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True,
                                   text=True)
            if "window id" in check.stdout:
                break
            time.sleep(0.05)
        return self

    def __exit__(self, *_):
        for process in (self.wm, self.server):
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def run(build, argv_of, note_text, title, probe_env=None):
    """Runs one program on a fresh copy of the note under its own X server; returns the probe's
    numbers, or None when its window never showed the text."""
    probe = os.path.join(build, "bench", "tovra-window-probe")
    home = tempfile.mkdtemp(prefix="desktop-run-")
    try:
        # ghostwriter opens in its dark theme; the probe looks for dark text on a light page.
        os.makedirs(os.path.join(home, "config", "ghostwriter"))
        with open(os.path.join(home, "config", "ghostwriter", "ghostwriter.conf"), "w") as f:
            f.write("[Style]\ndarkModeEnabled=false\n")
        # No welcome window over Tovra's note: its question counts as asked.
        os.makedirs(os.path.join(home, "config", "tovra"))
        with open(os.path.join(home, "config", "tovra", "settings.json"), "w") as f:
            f.write('{"aiOffered": true}\n')
        note = os.path.join(home, title)
        with open(note, "w") as f:
            f.write(note_text)
        with Desktop() as desktop:
            env = environment(home, desktop.display)
            env.update(probe_env or {})
            p = subprocess.run([probe, title, "300", "--"] + argv_of(note), env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        if p.returncode != 0:
            return None
        return [float(x) for x in p.stdout.split()]
    finally:
        shutil.rmtree(home, ignore_errors=True)


def load():
    """The machine's load averages, as uptime shows them."""
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])
