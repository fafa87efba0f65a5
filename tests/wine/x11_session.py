"""An X server of a test script's own for the Windows programs under Wine:
Xvfb on a free display with openbox on it, started once per script.

    x11 = X11Session()
    os.environ["VPO_WINE_DISPLAY"] = x11.display   # wine-test then gives it to Wine
    x11.press_keys("FormTest", "ctrl+alt+r")
    x11.stop()

The wineserver keeps Wine's desktop process, which holds the display it was
started with: stop the prefix's wineserver before the first program and
after the last.
"""
import os
import subprocess
import time

from simulator import die_with_parent


class X11Session:
    """Xvfb on a display of its own and, unless told otherwise, openbox on it
    (without a window manager the programs' own windows are the top-level
    X windows, which is what a start-up timer wants to see mapped)."""

    def __init__(self, window_manager=True):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=die_with_parent)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.wm = None
        if not window_manager:
            return
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        deadline = time.monotonic() + 10
        while subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                             capture_output=True, text=True).stdout.find("window id") < 0:
            if time.monotonic() > deadline:
                raise RuntimeError("openbox did not start")
            time.sleep(0.1)

    def xdotool(self, *command):
        return subprocess.run(["xdotool", *command], env=self.env, capture_output=True, text=True,
                              timeout=30).stdout.split()

    def window_id(self, title):
        """The X window of the top-level Wine window titled `title` that is on
        the screen (a hidden window keeps its title in X too)."""
        ids = self.xdotool("search", "--sync", "--onlyvisible", "--limit", "1", "--name", f"^{title}$")
        if not ids:
            raise AssertionError(f"no X window titled {title!r}")
        return ids[0]

    def window_ids(self, title):
        return self.xdotool("search", "--onlyvisible", "--name", f"^{title}$")

    def press_keys(self, title_or_id, keys):
        """Activates a window (by title, or X window id) and presses `keys`
        (xdotool's names) there."""
        xid = title_or_id if title_or_id.isdigit() else self.window_id(title_or_id)
        self.xdotool("windowactivate", "--sync", xid)
        time.sleep(0.3)
        self.xdotool("key", "--clearmodifiers", keys)
        time.sleep(0.5)

    def stop(self):
        for process in (self.wm, self.xvfb):
            if process is None:
                continue
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
