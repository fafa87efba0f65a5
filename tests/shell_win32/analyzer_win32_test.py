#!/usr/bin/env python3
"""vpo-analyzer.exe under Wine with real windows: one Xvfb with a window
manager (openbox) for the whole script, the program checked from outside by
win32_probe.exe (window messages) and by xdotool (keys and window moves
through the X server, as an operator's would come).

Serial tests put the simulator on a pseudo-terminal mapped as COM1 through
Wine's registry; the FTDI list is the stand-in ftd2xx.dll (found through
WINEPATH), whose devices are set by VPO_FTD2XX_DEVICES.
"""
import csv
import json
import os
import re
import shutil
import subprocess
import tempfile
import sys
import time
import unittest

from simulator import SimulatedInstrument, die_with_parent, run_windows, terminate_on_sigterm
from wine_com import WinePrefix, harness_args
from x11_session import X11Session

args = None
wine = None
x11 = None
layout = None  # the windows' geometry, read from src/app/layout.h

LABELS = ["Модель прибора", "Номер версии ПО", "Цифровой идентификатор ПО"]
IDENTIFIER = "365855C93D425F2EAA3A55EEB4813D26"
WS_THICKFRAME = 0x00040000
WS_MAXIMIZEBOX = 0x00010000
WS_MINIMIZEBOX = 0x00020000
WS_SYSMENU = 0x00080000
WS_CAPTION = 0x00C00000
WS_HSCROLL = 0x00100000
WS_VSCROLL = 0x00200000
WS_EX_LAYERED = 0x00080000
WS_EX_APPWINDOW = 0x00040000
DPI_AWARENESS_PER_MONITOR_AWARE = 2
WS_EX_TOOLWINDOW = 0x00000080
WS_EX_CLIENTEDGE = 0x00000200
ES_AUTOHSCROLL = 0x0080
ES_READONLY = 0x0800
ES_MULTILINE = 0x0004
GRID, BUTTON, COMBO = 100, 101, 102


def read_layout(path):
    """The constants of layout.h by name: a Rect or Size as a list, an int as an int."""
    with open(path, encoding="utf-8") as header:
        text = header.read()
    values = {name: [int(v) for v in body.split(",")]
              for name, body in re.findall(r"inline constexpr (?:Rect|Size) (k\w+)\{([^}]*)\}", text)}
    values.update((name, int(value)) for name, value in re.findall(r"inline constexpr int (k\w+) = (\d+);", text))
    return values


def scaled(values, dpi):
    """A layout length (or list of them) at `dpi` pixels per inch, rounded as MulDiv rounds."""
    if isinstance(values, list):
        return [scaled(v, dpi) for v in values]
    return (values * dpi + 48) // 96


def setUpModule():
    global wine, x11, layout
    layout = read_layout(args.layout)
    wine = WinePrefix(args.wine_test, args.prefix)
    x11 = X11Session()
    # The wineserver keeps Wine's desktop process, which holds the display it
    # was started with: this script's programs get one of their own.
    subprocess.run([args.wine_test, "stop", "--prefix", args.prefix], check=True, timeout=60)
    os.environ["VPO_WINE_DISPLAY"] = x11.display


def tearDownModule():
    subprocess.run([args.wine_test, "stop", "--prefix", args.prefix], timeout=60)
    os.environ.pop("VPO_WINE_DISPLAY", None)
    if x11 is not None:
        x11.stop()


def program_env(ftdi_devices=""):
    env = dict(os.environ)
    env["WINEPATH"] = "Z:" + args.ftd2xx_dir.replace("/", "\\")
    env["VPO_FTD2XX_DEVICES"] = ftdi_devices
    return env


def probe(*command, pid=None):
    env = dict(os.environ)
    if pid is not None:
        env["VPO_PROBE_PID"] = str(pid)
    status, out, err = run_windows(wine, args.probe, *command, env=env, timeout=120)
    if status != 0:
        raise AssertionError(f"win32_probe {' '.join(command)}: status {status}: {out} {err}")
    return json.loads(out.splitlines()[0])


def wait_until(read, done, timeout=15):
    """Reads again until `done` holds for what `read` gave, or the time is
    up; returns the last reading. Wine takes a window manager's move or
    resize in its own time, later on a busy machine."""
    deadline = time.monotonic() + timeout
    value = read()
    while not done(value) and time.monotonic() < deadline:
        time.sleep(0.1)
        value = read()
    return value


def cells(grid):
    """The grid's window text as [[label, value], ...]."""
    return [row.split("\t") for row in grid["text"].split("\r\n")[:-1]]


class Analyzer:
    """vpo-analyzer.exe, running until closed; `info` is the probe's view of
    its windows once the main window is shown."""

    def __init__(self, ftdi_devices="", env=None, options=()):
        running = set(probe("pids")["pids"])
        self.process = wine.start(args.analyzer, *options, env=env or program_env(ftdi_devices),
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=die_with_parent)
        try:
            # The Windows process id of this copy: the main window that is new.
            deadline = time.monotonic() + 30
            new = []
            while not new:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise AssertionError(f"vpo-analyzer.exe showed no window: {self.process.communicate()}")
                new = [pid for pid in probe("pids")["pids"] if pid not in running]
            self.pid = new[0]
            self.info = self.window()
        except BaseException:
            self.kill()
            raise

    def probe(self, *command):
        return probe(*command, pid=self.pid)

    def window(self):
        return self.probe("window")

    def close(self):
        """Closes the main window as its close button does; the exit status."""
        self.probe("close")
        try:
            self.process.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError("vpo-analyzer.exe did not end after its window was closed")
        return self.process.returncode

    def kill(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.communicate(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.communicate()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            try:
                self.probe("close")
                self.process.communicate(timeout=30)
            except Exception:
                self.kill()
        return False


class MainWindowFromOutside(unittest.TestCase):
    """One copy of the program, looked at from outside."""

    @classmethod
    def setUpClass(cls):
        cls.app = Analyzer()

    @classmethod
    def tearDownClass(cls):
        status = cls.app.close()
        assert status == 0, f"exit status {status}"

    def test_main_window(self):
        info = self.app.window()
        main = info["main"]
        self.assertEqual(main["caption"], args.title)
        self.assertTrue(main["visible"])
        self.assertEqual(main["client"][2:], layout["kMainClient"])
        style = main["style"]
        with self.subTest("a thin fixed frame: caption, system menu, minimise; no maximise, no sizing"):
            self.assertEqual(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX)
            self.assertFalse(style & (WS_THICKFRAME | WS_MAXIMIZEBOX))
        with self.subTest("aware of each monitor's DPI, as its manifest asks"):
            self.assertEqual(info["dpiAwareness"], DPI_AWARENESS_PER_MONITOR_AWARE)
        with self.subTest("layered, fully opaque"):
            self.assertTrue(main["exStyle"] & WS_EX_LAYERED)
            self.assertEqual(info["alpha"], 255)
        with self.subTest("centred on the screen"):
            left, top, width, height = main["rect"]
            area_left, area_top, area_width, area_height = info["workArea"]
            self.assertLessEqual(abs(left - (area_left + (area_width - width) // 2)), 1)
            self.assertLessEqual(abs(top - (area_top + (area_height - height) // 2)), 1)

    def test_not_resizable_from_outside(self):
        xid = x11.window_id(args.title)
        x11.xdotool("windowsize", "--sync", xid, "600", "300")
        time.sleep(0.5)
        self.assertEqual(self.app.window()["main"]["client"][2:], layout["kMainClient"])

    def test_controls(self):
        info = self.app.window()
        rects = {c["id"]: (c["class"], c["rect"]) for c in info["controls"]}
        self.assertEqual(rects, {
            GRID: ("VpoStringGrid", layout["kStringGridInfo"]),
            BUTTON: ("Button", layout["kButtonInit"]),
            COMBO: ("ComboBox", layout["kComboBoxCOM"]),
        })
        self.assertEqual(info["tabOrder"], [GRID, BUTTON, COMBO])
        self.assertEqual(info["button"], "Инициализация")
        grid = next(c for c in info["controls"] if c["id"] == GRID)
        self.assertTrue(grid["exStyle"] & WS_EX_CLIENTEDGE, "sunken border")

    def test_port_box_at_start(self):
        combo = self.app.window()["combo"]
        self.assertEqual(combo["items"], [f"COM{n}" for n in range(1, 31)])
        self.assertEqual(combo["text"], "COM1")
        self.assertEqual(combo["itemIndex"], -1)
        self.assertEqual(combo["itemHeight"], layout["kPortItemHeight"])
        self.assertEqual(combo["visibleItems"], layout["kPortListVisibleItems"])

    def test_grid_at_start(self):
        grid = self.app.window()["grid"]
        # Labels in column 0; value cells without any text, not even a blank.
        self.assertEqual(cells(grid), [[label, ""] for label in LABELS])
        self.assertIsNone(grid["selection"])
        self.assertEqual(grid["clippedCells"], [])

    def test_test_form_hidden_with_its_memo(self):
        info = self.app.window()
        form = info["testForm"]
        self.assertEqual(form["caption"], "FormTest")
        self.assertFalse(form["visible"])
        self.assertEqual(form["rect"][2:], layout["kTestFormOuter"])
        self.assertTrue(form["style"] & WS_THICKFRAME, "resizable")
        memo = info["memo"]
        self.assertEqual(memo["rect"], layout["kMemo2"])
        self.assertTrue(memo["style"] & ES_MULTILINE)
        self.assertTrue(memo["style"] & WS_VSCROLL)
        self.assertFalse(memo["style"] & (WS_HSCROLL | ES_AUTOHSCROLL | ES_READONLY), "wraps, editable")
        self.assertGreater(info["memoLimit"], 30000)

    def test_port_completion(self):
        # Typed text completes to the first item that begins with it, the
        # completed part selected; typing leaves no item chosen.
        cases = [("c", "COM1", [1, 4]), ("com", "COM1", [3, 4]), ("COM3", "COM3", [4, 4]),
                 ("COM30", "COM30", [5, 5]), ("COM2", "COM2", [4, 4]), ("/dev/x", "/dev/x", [6, 6]),
                 ("Порт", "Порт", [4, 4])]
        for typed, text, selection in cases:
            with self.subTest(typed=typed):
                combo = self.app.probe("type", typed)
                self.assertEqual((combo["text"], combo["editSelection"], combo["itemIndex"]), (text, selection, -1))
        self.app.probe("set-port", "COM1")

    def test_grid_selection(self):
        # The keyboard focus moves within the active window only.
        x11.xdotool("windowactivate", "--sync", x11.window_id(args.title))
        self.assertIsNone(self.app.probe("grid-click", "0", "1")["selection"], "the label column is never selected")
        self.assertEqual(self.app.probe("grid-click", "1", "1")["selection"], [1, 1])
        self.assertEqual(self.app.probe("grid-key", "down")["grid"]["selection"], [1, 2])
        self.assertEqual(self.app.probe("grid-key", "down")["grid"]["selection"], [1, 2])
        self.assertEqual(self.app.probe("grid-key", "home")["grid"]["selection"], [1, 0])
        # The focus leaves for the button: no cell stays selected.
        left = self.app.probe("grid-key", "tab")
        self.assertEqual(left["focusId"], BUTTON)
        self.assertIsNone(left["grid"]["selection"])


class Identification(unittest.TestCase):
    """A press with the simulator on COM1."""

    def press_with(self, *simulator_options, ftdi_devices=""):
        with SimulatedInstrument(args.simulator, wine, "COM1", *simulator_options) as sim:
            with Analyzer(ftdi_devices) as app:
                pressed = app.probe("press")
                after = app.window()
                status = app.close()
        return pressed, after, status, sim

    def test_instrument_on_com1(self):
        pressed, after, status, sim = self.press_with()
        self.assertEqual(cells(pressed["grid"]),
                         [[LABELS[0], "ЗЕЛ-ВРТ/1234"], [LABELS[1], "V10.20"], [LABELS[2], IDENTIFIER]])
        self.assertEqual(pressed["grid"]["clippedCells"], [], "every text shows whole, every digit of the identifier")
        self.assertEqual(sim.log[0], ("host", 0x37), sim.stderr)
        self.assertFalse(after["testForm"]["visible"])
        self.assertEqual(status, 0)

    def test_nothing_found(self):
        pressed, _, status, _ = self.press_with("--mode", "silent")
        self.assertEqual(cells(pressed["grid"]), [[label, " "] for label in LABELS])
        self.assertEqual(status, 0)

    def test_instrument_falls_silent(self):
        with SimulatedInstrument(args.simulator, wine, "COM1", "--mode", "mute-after-probe"):
            with Analyzer() as app:
                app.probe("press")
                shown = app.probe("message-box", "ok")
                after = app.window()
                port = probe("open-com", "COM1")
                status = app.close()
        box = shown["box"]
        self.assertIsNotNone(box, "no message box")
        self.assertEqual(box["caption"], args.title)
        self.assertIn("перестал отвечать", box["text"])
        self.assertTrue(box["ownedByMain"])
        self.assertTrue(box["icon"])
        self.assertEqual(box["buttons"], ["OK"])
        self.assertFalse(shown["mainEnabled"], "the window takes no input while the box is open")
        # The grid as it was, the program going on, the port free again.
        self.assertEqual(cells(after["grid"]), [[label, ""] for label in LABELS])
        self.assertTrue(after["main"]["visible"])
        self.assertTrue(port["opened"], port)
        self.assertEqual(status, 0)


class FtdiListing(unittest.TestCase):
    """The stand-in ftd2xx.dll's devices in Memo2; COM1 leads nowhere."""

    def test_three_lines_per_device_per_press(self):
        with Analyzer("dev=FT01|Converter A;dev=5678|ZEL-VRT USB") as app:
            first = app.probe("press")
            app.probe("press")
            memo = app.probe("memo")
            hidden = not app.window()["testForm"]["visible"]
            status = app.close()
        self.assertEqual(cells(first["grid"])[0], [LABELS[0], "ЗЕЛ-ВРТ/5678"])
        listing = ["0", "FT01", "Converter A", "1", "5678", "ZEL-VRT USB"]
        self.assertEqual(memo["lines"], listing + listing + [""])
        self.assertTrue(hidden, "the listing is written whether or not the window is shown")
        self.assertEqual(status, 0)

    def test_cyrillic_descriptions_read_back_and_drawn(self):
        # The stand-in gives its descriptions in Windows-1251, as the
        # vendor's library does on a Russian system.
        with Analyzer("dev=FT01|Датчик давления ё;dev=5678|ZEL-VRT Прибор") as app:
            pressed = app.probe("press")
            x11.press_keys(args.title, "ctrl+alt+r")
            memo = app.probe("memo")
            self.assertEqual(app.close(), 0)
        self.assertEqual(cells(pressed["grid"])[0], [LABELS[0], "ЗЕЛ-ВРТ/5678"])
        self.assertEqual(memo["lines"], ["0", "FT01", "Датчик давления ё", "1", "5678", "ZEL-VRT Прибор", ""])
        # Every line shows on the screen: drawn, not left blank.
        self.assertEqual(len(memo["ink"]), 6, memo)
        for line, ink in zip(memo["lines"], memo["ink"]):
            self.assertGreaterEqual(ink, 3 * len(line), f"{line!r} draws {ink} dark pixels")

    def test_long_listing_keeps_every_line(self):
        # 2 devices x 350 = 2,100 lines a press; ten presses: 21,000 lines,
        # far past the 30,000 characters where an edit control stops by default.
        with Analyzer("dev=FT01|Converter A;dev=5678|ZEL-VRT USB;repeat=350") as app:
            app.probe("press", "10")
            memo = app.probe("memo")
            self.assertEqual(app.close(), 0)
        lines = memo["lines"]
        self.assertEqual(len(lines), 21000 + 1)
        self.assertGreater(memo["length"], 30000)
        self.assertEqual(lines[:6], ["0", "FT01", "Converter A", "1", "5678", "ZEL-VRT USB"])
        self.assertEqual(lines[-7:], ["698", "FT01", "Converter A", "699", "5678", "ZEL-VRT USB", ""])


class HotKeys(unittest.TestCase):
    """Wine's X11 driver sees keys only while one of its windows has the
    focus: the presses go to a Wine window, as they would on Windows to any."""

    def test_hot_keys(self):
        with Analyzer() as first:
            x11.press_keys(args.title, "ctrl+alt+r")
            shown = first.window()
            main, form = shown["main"], shown["testForm"]
            with self.subTest("Ctrl+Alt+R shows FormTest centred over the main window"):
                self.assertTrue(form["visible"])
                width, height = layout["kTestFormOuter"]
                self.assertEqual(form["rect"][2:], [width, height])
                self.assertLessEqual(abs(form["rect"][0] - (main["rect"][0] + (main["rect"][2] - width) // 2)), 1)
                self.assertLessEqual(abs(form["rect"][1] - (main["rect"][1] + (main["rect"][3] - height) // 2)), 1)

            with self.subTest("a second press changes nothing"):
                x11.press_keys(args.title, "ctrl+alt+r")
                self.assertEqual(first.window()["testForm"], form)

            with self.subTest("moved and closed, it comes back where it was left"):
                x11.xdotool("windowmove", "--sync", x11.window_id("FormTest"), "40", "60")
                moved = wait_until(lambda: first.window()["testForm"]["rect"], lambda rect: rect != form["rect"])
                self.assertNotEqual(moved, form["rect"])
                x11.xdotool("windowsize", "--sync", x11.window_id("FormTest"), "640", "700")
                resized = wait_until(first.window, lambda w: w["testForm"]["rect"][2:] != moved[2:])
                self.assertNotEqual(resized["testForm"]["rect"][2:], moved[2:])
                moved = resized["testForm"]["rect"]
                self.assertEqual(resized["memo"]["rect"], layout["kMemo2"], "the memo keeps its size")
                self.assertFalse(first.probe("close-test-form")["visible"])
                x11.press_keys(args.title, "ctrl+alt+r")
                again = first.window()["testForm"]
                self.assertTrue(again["visible"])
                self.assertEqual(again["rect"], moved)
                first.probe("close-test-form")

            with self.subTest("a second copy runs without the hot keys, which stay with the first"):
                before = set(x11.window_ids(args.title))
                with Analyzer() as second:
                    pressed = second.probe("press")
                    self.assertEqual(cells(pressed["grid"]), [[label, " "] for label in LABELS])
                    (second_window,) = [xid for xid in x11.window_ids(args.title) if xid not in before]
                    x11.press_keys(second_window, "ctrl+alt+r")
                    self.assertFalse(second.window()["testForm"]["visible"])
                    self.assertTrue(first.window()["testForm"]["visible"])
                    self.assertEqual(second.close(), 0)

            with self.subTest("Alt+Enter does not reach another program's window while the program runs"):
                with KeyListener() as listener:
                    x11.press_keys("vpo-key-listener", "alt+Return")
                    self.assertEqual(listener.presses(), [])
                    self.assertEqual(first.close(), 0)
                    x11.press_keys("vpo-key-listener", "alt+Return")
                    self.assertEqual(listener.presses(), [{"enter": True, "alt": True}],
                                     "after the program has ended, Alt+Enter reaches others again")


class KeyListener:
    """Another Wine program's window that reports every Enter it receives."""

    def __enter__(self):
        self.process = wine.start(args.probe, "listen", "120", stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  preexec_fn=die_with_parent)
        first = self.process.stdout.readline()
        if b"listening" not in first:
            raise AssertionError(f"the key listener did not start: {first!r}")
        os.set_blocking(self.process.stdout.fileno(), False)
        x11.window_id("vpo-key-listener")
        return self

    def presses(self):
        data = self.process.stdout.read() or b""
        return [json.loads(line) for line in data.decode().splitlines() if line.strip()]

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.communicate()
        return False


def set_screen_dpi(dpi):
    """The prefix's screen resolution in pixels per inch (None: Wine's 96),
    taken up by the next wineserver."""
    key = "HKCU\\Control Panel\\Desktop"
    command = (["reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"] if dpi
               else ["reg", "delete", key, "/v", "LogPixels", "/f"])
    status, out, err = run_windows(wine, *command)
    # Deleting a value that is not there is no failure.
    if status != 0 and dpi:
        raise AssertionError(f"reg add LogPixels={dpi}: status {status}: {out} {err}")
    subprocess.run([args.wine_test, "stop", "--prefix", args.prefix], check=True, timeout=60)


class HighDpi(unittest.TestCase):
    """The program started on a screen of 96, 120, 144 and 192 pixels per
    inch: the 96-DPI layout grows with it, text included, and nothing is cut
    off. (A change of DPI while the windows show, which Wine never makes, is
    shell_win32_test's: it sends WM_DPICHANGED itself.)"""

    def tearDown(self):
        set_screen_dpi(None)

    def test_layout_scales(self):
        for dpi in (96, 120, 144, 192):
            with self.subTest(dpi=dpi):
                set_screen_dpi(dpi)
                with Analyzer("dev=5678|ZEL-VRT USB") as app:
                    info = app.window()
                    pressed = app.probe("press")
                    self.assertEqual(app.close(), 0)
                self.assertEqual(info["main"]["client"][2:], scaled(layout["kMainClient"], dpi))
                rects = {c["id"]: c["rect"] for c in info["controls"]}
                self.assertEqual(rects[GRID], scaled(layout["kStringGridInfo"], dpi))
                self.assertEqual(rects[BUTTON], scaled(layout["kButtonInit"], dpi))
                self.assertEqual(rects[COMBO], scaled(layout["kComboBoxCOM"], dpi))
                self.assertEqual(info["combo"]["itemHeight"], scaled(layout["kPortItemHeight"], dpi))
                self.assertEqual(info["memo"]["rect"], scaled(layout["kMemo2"], dpi))
                self.assertEqual(cells(pressed["grid"])[2], [LABELS[2], IDENTIFIER])
                self.assertEqual(pressed["grid"]["clippedCells"], [],
                                 "every text shows whole, every digit of the identifier")
                # "COM1" in the middle of the box: its edit field one line
                # high (the font's characters and their leading), as far from
                # the box's top as from its bottom.
                _, top, _, height = info["combo"]["editRect"]
                box = info["combo"]["client"][3]
                characters = scaled(layout["kFontPixelHeight"], dpi)
                self.assertLessEqual(abs(top - (box - top - height)), 1, info["combo"])
                self.assertTrue(characters <= height <= characters * 1.4, info["combo"])


class TwoWindows(unittest.TestCase):
    """FormTest and the main window, both owned by the program's hidden
    application window: either comes forward when clicked."""

    def test_the_main_window_comes_forward_when_clicked(self):
        with Analyzer() as app:
            x11.press_keys(args.title, "ctrl+alt+r")
            info = app.window()
            self.assertTrue(info["testForm"]["visible"])
            owners = info["owners"]
            with self.subTest("one hidden application window owns both"):
                self.assertNotEqual(owners["main"], 0)
                self.assertEqual(owners["testForm"], owners["main"])
                self.assertNotIn(owners["main"], (owners["mainHandle"], owners["testFormHandle"]))
                self.assertFalse(owners["ownerVisible"])
                self.assertTrue(owners["ownerProcess"])
                self.assertFalse(owners["ownerOwned"])
                self.assertEqual(owners["ownerCaption"], args.title)
            with self.subTest("one button on the taskbar: the main window's"):
                self.assertFalse(info["main"]["exStyle"] & WS_EX_TOOLWINDOW)
                self.assertTrue(info["main"]["exStyle"] & WS_EX_APPWINDOW)
                self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", x11_state("FormTest"))
                self.assertNotIn("_NET_WM_STATE_SKIP_TASKBAR", x11_state(args.title))

            # FormTest over the main window but for the grid's last row,
            # where the operator clicks (a label: it selects nothing).
            left, top = info["main"]["clientOrigin"]
            height = info["testForm"]["rect"][3]
            form_bottom = top + layout["kStringGridInfo"][1] + 30
            app.probe("move-test-form", str(left - 40), str(form_bottom - height))
            covered = (str(left + 200), str(top + 12))  # the button, under FormTest
            self.assertEqual(wait_until(lambda: probe("window-at", *covered)["class"], lambda c: c == "TFTest"),
                             "TFTest", "FormTest covers the main window")
            row = layout["kStringGridInfo"][1] + 2 * (layout["kGridRowHeight"] + layout["kGridLineWidth"])
            x11.xdotool("mousemove", str(left + 20), str(top + row + 8), "click", "1")
            self.assertEqual(wait_until(lambda: probe("window-at", *covered)["class"], lambda c: c == "TFMain"),
                             "TFMain", "the clicked main window comes forward")
            after = app.window()
            self.assertTrue(after["testForm"]["visible"], "FormTest stays open behind it")
            self.assertIsNone(after["grid"]["selection"])
            # And back: a click on FormTest brings it forward again.
            x11.xdotool("mousemove", str(left - 20), str(top + 40), "click", "1")
            self.assertEqual(wait_until(lambda: probe("window-at", *covered)["class"], lambda c: c == "TFTest"),
                             "TFTest")
            self.assertEqual(app.close(), 0)


def x11_state(title):
    """The _NET_WM_STATE that Wine gives a window's X window."""
    return subprocess.run(["xprop", "-id", x11.window_id(title), "_NET_WM_STATE"], env=x11.env,
                          capture_output=True, text=True).stdout


def clipboard():
    return probe("clipboard")["text"]


class CopyFromTheGrid(unittest.TestCase):
    """Ctrl+C, Ctrl+Insert and the grid's context menu, read back from the
    clipboard by another program."""

    def copied(self, keys, before="before"):
        """Presses `keys` in the main window; what the clipboard then holds."""
        probe("set-clipboard", before)
        x11.press_keys(args.title, keys)
        return wait_until(clipboard, lambda text: text != before)

    def test_copy_keys_and_context_menu(self):
        model, rows = "ЗЕЛ-ВРТ/5678", [("Модель прибора", "ЗЕЛ-ВРТ/5678"), ("Номер версии ПО", "V10.20"),
                                         ("Цифровой идентификатор ПО", IDENTIFIER)]
        with Analyzer("dev=5678|ZEL-VRT USB") as app:
            app.probe("press")
            with self.subTest("without a selection, the three values, one per line"):
                self.assertIsNone(app.window()["grid"]["selection"])
                self.assertEqual(self.copied("ctrl+c"), f"{model}\r\nV10.20\r\n{IDENTIFIER}\r\n")
            with self.subTest("the selected cell alone, by Ctrl+C and by Ctrl+Insert"):
                app.probe("grid-click", "1", "2")
                self.assertEqual(self.copied("ctrl+c"), IDENTIFIER)
                app.probe("grid-key", "up")
                self.assertEqual(self.copied("ctrl+Insert"), "V10.20")
            with self.subTest("Копировать: the cell under the right click, which stays selected"):
                probe("set-clipboard", "before")
                chosen = app.probe("grid-menu", "1", "0")
                self.assertTrue(chosen["menu"], "no context menu")
                self.assertEqual(chosen["grid"]["selection"], [1, 0])
                self.assertEqual(clipboard(), model)
            with self.subTest("Копировать всё: every row with its label"):
                chosen = app.probe("grid-menu", "2", "1")
                self.assertEqual(clipboard(), "".join(f"{label}\t{value}\r\n" for label, value in rows))
                self.assertEqual(chosen["grid"]["selection"], [1, 1])
            self.assertEqual(app.close(), 0)


class WindowJournal(unittest.TestCase):
    """vpo-analyzer.exe --journal FILE: a file on the Linux side, reached as Z:."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vpo-journal-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def windows_path(self, name):
        return "Z:" + os.path.join(self.folder, name).replace("/", "\\")

    def test_every_press_is_recorded(self):
        with Analyzer("dev=5678|ZEL-VRT USB", options=("--journal", self.windows_path("bench.csv"))) as app:
            app.probe("press", "2")
            self.assertEqual(app.close(), 0)
        with open(os.path.join(self.folder, "bench.csv"), encoding="utf-8-sig", newline="") as journal:
            rows = list(csv.reader(journal, delimiter=";"))
        self.assertEqual(len(rows), 3, rows)
        self.assertEqual(rows[0][4:8], ["Модель прибора", "Номер прибора", "Номер версии ПО",
                                        "Цифровой идентификатор ПО"])
        for row in rows[1:]:
            self.assertEqual(row[2:], ["ftdi", "0", "ЗЕЛ-ВРТ/5678", "5678", "V10.20", IDENTIFIER, "найден", ""])

    def test_a_refused_journal_is_shown_once_at_start_and_the_window_works(self):
        foreign = os.path.join(self.folder, "prices.csv")
        with open(foreign, "w", encoding="utf-8") as file:
            file.write("Name;Price\n")
        with Analyzer("dev=5678|ZEL-VRT USB", options=("--journal", self.windows_path("prices.csv"))) as app:
            shown = app.probe("message-box", "ok")["box"]
            pressed = app.probe("press")
            status = app.close()
        self.assertIsNotNone(shown, "no message box at start")
        self.assertEqual(shown["caption"], args.title)
        self.assertTrue(shown["text"].startswith("Журнал не может вестись"), shown["text"])
        self.assertIn(self.windows_path("prices.csv"), shown["text"])
        # The same failure at the press: not shown again; the result shows.
        self.assertGreaterEqual(pressed["pressMs"][0], 0, "a message box at the press")
        self.assertEqual(cells(pressed["grid"])[0], [LABELS[0], "ЗЕЛ-ВРТ/5678"])
        self.assertEqual(status, 0)
        with open(foreign, encoding="utf-8") as file:
            self.assertEqual(file.read(), "Name;Price\n")


class InProcess(unittest.TestCase):
    def test_shell_win32_test(self):
        """shell_win32_test.exe: the front-end's GoogleTest cases, in this X session."""
        status, out, err = run_windows(wine, args.shell_test, timeout=120)
        self.assertEqual(status, 0, out + err)


class StartUp(unittest.TestCase):
    def test_does_not_start_without_ftd2xx(self):
        # The FTDI library is bound when the program is loaded.
        env = dict(os.environ)
        env.pop("WINEPATH", None)
        status, out, err = run_windows(wine, args.analyzer, env=env, timeout=60)
        self.assertNotEqual(status, 0, out + err)


if __name__ == "__main__":
    terminate_on_sigterm()
    args = harness_args("--analyzer", "--probe", "--shell-test", "--ftd2xx-dir", "--title", "--layout",
                        optional=("--simulator",))
    unittest.main(argv=[sys.argv[0], *args.rest], verbosity=2)
