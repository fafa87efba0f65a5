#!/usr/bin/env python3
"""What a Windows user downloads, made by cpack from the mingw build: the
portable zip holds the two programs and the read-me and nothing else; the
installer carries the programs' icon and version information, installs
silently for the current user or for all users, into the folder that /D
names too, the installed programs start, an install over an earlier one
works, and the uninstaller leaves nothing behind (files, folders, shortcut,
registry) but what was there before. While a copy of the programs runs,
neither the installer nor the uninstaller changes anything: silently they end
with a non-zero status, interactively they ask for it to be closed and go on
after Retry. Without ftd2xx.dll in the system folder the installer shows a
page about the FTDI driver and offers no "Run" at the end.

Everything runs in a Wine prefix of this test's own (its system folder gets
a stand-in ftd2xx.dll for some cases), on an X server of its own."""
import contextlib
import fcntl
import glob
import json
import math
import os
import re
import shutil
import subprocess
import sys
import time
import unittest
import zipfile

from simulator import die_with_parent, run_windows, terminate_on_sigterm
from wine_com import WinePrefix, harness_args
from x11_session import X11Session

args = None
wine = None
x11 = None
FILES = {"vpo-analyzer.exe", "vpo-identify.exe", "README.txt"}
UNINSTALL_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vpo-analyzer"
SETTINGS_KEY = "Software\\ZEL"
# (registry root, installation folder and Start-menu folder in the prefix)
MODES = {
    "CurrentUser": ("HKCU", "drive_c/users/*/AppData/Local/Programs/ZEL",
                    "drive_c/users/*/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"),
    "AllUsers": ("HKLM", "drive_c/Program Files/ZEL", "drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"),
}
SHORTCUT = "ЗЕЛ Анализатор ВПО.lnk"
# The uninstaller, run without _?=, hands over to a copy of itself by this
# name in the temporary folder and ends at once; run in place, it leaves the
# removal of its own file to such a copy.
UNINSTALLER_COPY = "Un.exe"
# The installer's window: its buttons, and the controls that tell its pages.
NEXT, CANCEL, RETRY = 1, 2, 4
HEADER_TITLE, FOLDER_FIELD = 1037, 1019
ALL_USERS_CHOICE, CURRENT_USER_CHOICE = 1201, 1202


def setUpModule():
    global wine, x11
    # Its own prefix: the stand-in ftd2xx.dll put into its system folder must
    # never reach the other tests.
    subprocess.run([args.wine_test, "prepare", "--prefix", args.own_prefix], check=True, timeout=600)
    wine = WinePrefix(args.wine_test, args.own_prefix)
    # Wine would turn the Start-menu shortcut into a desktop entry of this
    # machine's user: only the prefix is touched.
    os.environ["WINEDLLOVERRIDES"] = "winemenubuilder.exe=d"
    x11 = X11Session()
    subprocess.run([args.wine_test, "stop", "--prefix", args.own_prefix], check=True, timeout=60)
    os.environ["VPO_WINE_DISPLAY"] = x11.display
    # Wine's desktop process, started by the first program that asks for a
    # window, keeps that program's output open until the wineserver ends: a
    # test reading that output to its end would wait as long. Started here,
    # on /dev/null.
    subprocess.run([args.wine_test, "run", "--prefix", args.own_prefix, args.installer_probe, "windows", "none"],
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                   timeout=120)
    set_ftdi_driver(False)
    remove_what_earlier_runs_left()
    out = args.out
    subprocess.run(["rm", "-rf", out], check=True)
    os.makedirs(out)
    with open(os.path.join(out, "cpack.log"), "w") as log:
        made = subprocess.run(["cpack", "--config", os.path.join(args.build, "CPackConfig.cmake"), "-B", out],
                              stdout=log, stderr=subprocess.STDOUT)
    if made.returncode != 0:
        with open(os.path.join(out, "cpack.log")) as log:
            raise RuntimeError("cpack failed:\n" + log.read())


def tearDownModule():
    if wine is not None:
        set_ftdi_driver(False)
        subprocess.run([args.wine_test, "stop", "--prefix", args.own_prefix], timeout=60)
    os.environ.pop("VPO_WINE_DISPLAY", None)
    if x11 is not None:
        x11.stop()


def remove_what_earlier_runs_left():
    """A run that was cut short may have left an installation in the prefix."""
    for root in ("HKCU", "HKLM"):
        for key in (UNINSTALL_KEY, SETTINGS_KEY):
            run_windows(wine, "reg", "delete", f"{root}\\{key}", "/f")
    for mode in MODES.values():
        for pattern in (mode[1], os.path.join(mode[2], SHORTCUT)):
            for path in glob.glob(os.path.join(args.own_prefix, pattern)):
                shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
    for folder in ("My Tools", "Other"):
        shutil.rmtree(os.path.join(args.own_prefix, "drive_c", folder), ignore_errors=True)


def prefix_path(pattern):
    """The one file or folder of the prefix that matches `pattern`."""
    (found,) = glob.glob(os.path.join(args.own_prefix, pattern))
    return found


def windows_path(path):
    """A path of this machine as the Windows programs see it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def prefix_windows_path(path):
    """A path inside the prefix's drive_c as a C:\\ path."""
    relative = os.path.relpath(path, os.path.join(args.own_prefix, "drive_c"))
    return "C:\\" + relative.replace("/", "\\")


def package(pattern):
    (found,) = glob.glob(os.path.join(args.out, pattern))
    return found


def setup_exe():
    return package(f"vpo-analyzer-{args.version}-win64-setup.exe")


def set_ftdi_driver(present):
    """Puts the stand-in ftd2xx.dll into the prefix's (64-bit) system folder,
    or takes it away."""
    target = os.path.join(args.own_prefix, "drive_c/windows/system32/ftd2xx.dll")
    if present:
        shutil.copyfile(os.path.join(args.ftd2xx_dir, "ftd2xx.dll"), target)
    elif os.path.exists(target):
        os.remove(target)


def probe(*probe_args, timeout=120):
    return run_windows(wine, args.installer_probe, *probe_args, timeout=timeout)


def probe_json(*probe_args):
    status, out, err = probe(*probe_args)
    if status != 0:
        raise AssertionError(f"installer_probe {' '.join(probe_args)}: status {status}: {err}")
    return json.loads(out)


def run_command_line(command_line, timeout=120):
    """Runs a Windows command line exactly as written (wine would quote an
    argument with a space, and the installer reads /D= and _?= unquoted)."""
    status, _, err = probe("run", command_line, timeout=timeout)
    return status, err


def registry_values(root, key):
    """The values of a registry key, read live from the prefix (Wine writes
    its registry files late), or None when the key is not there."""
    status, out, err = run_windows(wine, "reg", "query", f"{root}\\{key}")
    if status == 1 and "Unable to find" in out + err:
        return None
    if status != 0:
        raise AssertionError(f"reg query {root}\\{key}: status {status}: {out} {err}")
    values = {}
    for line in out.splitlines():
        match = re.match(r"^\s+(\S+)\s+(REG_\w+)\s+(.*)$", line)
        if match:
            name, kind, value = match.groups()
            values[name] = int(value, 16) if kind == "REG_DWORD" else value
    return values


def folder_state(folder):
    """Every file below `folder` with its size and time stamp."""
    state = {}
    for directory, _, names in os.walk(folder):
        for name in names:
            stat = os.stat(os.path.join(directory, name))
            state[os.path.relpath(os.path.join(directory, name), folder)] = (stat.st_size, stat.st_mtime_ns)
    return state


class PortableZip(unittest.TestCase):
    def test_the_two_programs_and_the_readme(self):
        path = package(f"vpo-analyzer-{args.version}-win64.zip")
        with zipfile.ZipFile(path) as archive:
            names = [name for name in archive.namelist() if not name.endswith("/")]
        folder = f"vpo-analyzer-{args.version}-win64/"
        self.assertEqual(sorted(names), sorted(folder + name for name in FILES))

    def test_no_debian_package(self):
        self.assertEqual(glob.glob(os.path.join(args.out, "*.deb")), [])


class Resources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with zipfile.ZipFile(package(f"vpo-analyzer-{args.version}-win64.zip")) as archive:
            archive.extractall(os.path.join(args.out, "unpacked"))
        cls.folder = os.path.join(args.out, "unpacked", f"vpo-analyzer-{args.version}-win64")

    def test_version_information_and_manifest(self):
        major, minor, patch = (int(part) for part in args.version.split("."))
        for name in ("vpo-analyzer.exe", "vpo-identify.exe"):
            with self.subTest(name):
                status, out, err = run_windows(wine, args.probe, "resources", os.path.join(self.folder, name))
                self.assertEqual(status, 0, out + err)
                info = json.loads(out)
                self.assertEqual(info["fileVersion"], [major, minor, patch, 0])
                self.assertEqual(info["productVersion"], args.version)
                self.assertEqual(info["productName"], "ЗЕЛ Анализатор ВПО")
                self.assertEqual(info["originalFilename"], name)
                self.assertIn("dpiAware", info["manifest"])
                self.assertIn('level="asInvoker"', info["manifest"])
                # Themed controls for the program with windows.
                self.assertEqual("Microsoft.Windows.Common-Controls" in info["manifest"], name == "vpo-analyzer.exe")

    def test_the_installer_is_marked_like_the_programs(self):
        major, minor, patch = (int(part) for part in args.version.split("."))
        setup = probe_json("resources", setup_exe())
        program = probe_json("resources", os.path.join(self.folder, "vpo-analyzer.exe"))
        self.assertEqual(setup["fileVersion"], [major, minor, patch, 0])
        for key in ("ProductName", "ProductVersion", "FileVersion", "CompanyName"):
            self.assertEqual(setup[key], program[key], key)
        self.assertIn(program["ProductName"], setup["FileDescription"])
        self.assertEqual(setup["OriginalFilename"], os.path.basename(setup_exe()))
        # The programs' icon, image for image.
        self.assertTrue(program["icon"])
        self.assertEqual(setup["icon"], program["icon"])


class InstallSteps(unittest.TestCase):
    """What the tests below do with the installer and the uninstaller."""

    def install(self, mode, folder=None, status=0, extra=frozenset()):
        """A silent installation; `folder` (a C:\\ path) goes to /D=, where
        the files `extra` were already. Returns the installation folder in
        the prefix."""
        command = f'"{windows_path(setup_exe())}" /S /{mode}'
        if folder:
            command += f" /D={folder}"
        got, err = run_command_line(command)
        self.assertEqual(got, status, err)
        if status != 0:
            return None
        root, default_parent, menu = MODES[mode]
        entry = registry_values(root, UNINSTALL_KEY)
        self.assertIsNotNone(entry, "no uninstall entry")
        installed = (os.path.join(args.own_prefix, "drive_c", *folder[3:].split("\\")) if folder
                     else prefix_path(os.path.join(default_parent, "vpo-analyzer")))
        self.assertEqual(entry["InstallLocation"].lower(), prefix_windows_path(installed).lower())
        self.assertEqual(set(os.listdir(installed)), FILES | {"Uninstall.exe"} | extra)
        self.assertTrue(glob.glob(os.path.join(args.own_prefix, menu, SHORTCUT)), "no Start-menu shortcut")
        return installed

    def uninstall_quietly(self, mode, status=0):
        """The uninstall entry's QuietUninstallString, as deployment tools
        run it: it ends when the uninstaller is done, with its status. Only
        its own file, which it holds, it leaves to a copy of itself that
        removes it, and the folders, once it has ended."""
        root = MODES[mode][0]
        command = registry_values(root, UNINSTALL_KEY)["QuietUninstallString"]
        got, err = run_command_line(command)
        self.assertEqual(got, status, f"{command}: {err}")
        self.assertEqual(probe("wait-gone", UNINSTALLER_COPY, "120")[0], 0, "the uninstaller's copy still runs")

    def uninstall_by_hand_over(self, installed, mode):
        """Uninstall.exe /S as typed: it starts a copy of itself and ends at
        once; the copy's work is done when the copy has gone."""
        status, out, err = run_windows(wine, os.path.join(installed, "Uninstall.exe"), "/S", f"/{mode}",
                                       timeout=120)
        self.assertEqual(status, 0, out + err)
        self.assertEqual(probe("wait-gone", UNINSTALLER_COPY, "120")[0], 0, "the uninstaller's copy still runs")

    def assert_removed(self, mode, installed):
        root, default_parent, menu = MODES[mode]
        self.assertFalse(os.path.exists(installed), "the installation folder is left")
        self.assertEqual(glob.glob(os.path.join(args.own_prefix, default_parent)), [], "the maker's folder is left")
        self.assertEqual(glob.glob(os.path.join(args.own_prefix, menu, SHORTCUT)), [], "the shortcut is left")
        self.assertIsNone(registry_values(root, UNINSTALL_KEY), "the uninstall entry is left")
        self.assertIsNone(registry_values(root, SETTINGS_KEY), "the program's registry key is left")

    def start_installed(self, installed):
        """The installed programs start: the identifier prints its usage, the
        window comes up (beside the FTDI stand-in) and closes with status 0."""
        status, out, err = run_windows(wine, installed + "/vpo-identify.exe", "--help")
        self.assertEqual(status, 0, out + err)
        self.assertIn("vpo-identify", out)
        with running_window(installed) as program:
            pass
        self.assertEqual(program.returncode, 0)


class Installer(InstallSteps):
    def test_for_the_current_user(self):
        installed = self.install("CurrentUser")
        self.start_installed(installed)
        # The size of what it installed, for Settings -> Apps.
        files = [os.path.getsize(os.path.join(installed, name)) for name in FILES]
        estimated = registry_values("HKCU", UNINSTALL_KEY)["EstimatedSize"]
        self.assertGreaterEqual(estimated, sum(files) / 1024)
        self.assertLessEqual(estimated, math.ceil(sum(files) / 1024) + len(files))
        self.uninstall_quietly("CurrentUser")
        self.assert_removed("CurrentUser", installed)

    def test_for_all_users_and_over_an_earlier_installation(self):
        self.install("AllUsers")
        installed = self.install("AllUsers")
        self.start_installed(installed)
        self.uninstall_by_hand_over(installed, "AllUsers")
        self.assert_removed("AllUsers", installed)

    def test_into_the_folder_that_d_names(self):
        """/D works in both modes, a space in it too; the user's folder
        above the installation stays, with what is in it."""
        parent = os.path.join(args.own_prefix, "drive_c", "My Tools")
        for mode in MODES:
            with self.subTest(mode):
                os.makedirs(parent, exist_ok=True)
                with open(os.path.join(parent, "notes.txt"), "w") as notes:
                    notes.write("the user's own\n")
                installed = self.install(mode, folder="C:\\My Tools\\vpo")
                self.assertEqual(glob.glob(os.path.join(args.own_prefix, MODES[mode][1])), [],
                                 "the default folder was made")
                self.uninstall_quietly(mode)
                self.assert_removed(mode, installed)
                self.assertEqual(os.listdir(parent), ["notes.txt"])
                shutil.rmtree(parent)

    def test_an_uninstaller_that_was_in_the_folder_is_not_run(self):
        """Only the uninstaller that the uninstall entry names is run before
        installing: an Uninstall.exe already in the folder that /D names may
        be another program's (here the probe, which would end with status 2
        and so stop the installation). A folder that was there stays."""
        folder = os.path.join(args.own_prefix, "drive_c", "Other")
        os.makedirs(folder)
        try:
            shutil.copyfile(args.installer_probe, os.path.join(folder, "Uninstall.exe"))
            with open(os.path.join(folder, "notes.txt"), "w") as notes:
                notes.write("the user's own\n")
            installed = self.install("CurrentUser", folder="C:\\Other", extra={"notes.txt"})
            self.uninstall_quietly("CurrentUser")
            self.assertEqual(os.listdir(installed), ["notes.txt"])
        finally:
            shutil.rmtree(folder)

    def test_nothing_changes_while_a_copy_runs(self):
        """Silently, with the identifier or the window running, or a program
        file held by a copy of an earlier version (which holds no mutex):
        installing and uninstalling end with a non-zero status and change
        nothing; once the copy has ended, uninstalling removes everything."""
        mode = "AllUsers"
        root = MODES[mode][0]
        copies = (("vpo-identify.exe", running_identify), ("vpo-analyzer.exe", running_window),
                  ("an earlier version's program", running_unmarked))
        for name, running in copies:
            installed = self.install(mode)  # each case from a whole installation
            with self.subTest(name), running(installed):
                before = (folder_state(installed), registry_values(root, UNINSTALL_KEY),
                          registry_values(root, SETTINGS_KEY + "\\vpo-analyzer"))
                self.install(mode, status=2)
                self.uninstall_quietly(mode, status=2)
                self.uninstall_by_hand_over(installed, mode)
                after = (folder_state(installed), registry_values(root, UNINSTALL_KEY),
                         registry_values(root, SETTINGS_KEY + "\\vpo-analyzer"))
                self.assertEqual(after, before)
        self.uninstall_quietly(mode)
        self.assert_removed(mode, installed)


class RunningCopyMark(InstallSteps):
    def test_held_while_the_programs_run(self):
        installed = self.install("CurrentUser")
        try:
            for name, running in (("vpo-identify.exe", running_identify), ("vpo-analyzer.exe", running_window)):
                with self.subTest(name):
                    with running(installed):
                        self.assertEqual(probe_json("marked", args.running_copy_name),
                                         {"global": True, "local": True})
                    self.assertEqual(probe_json("marked", args.running_copy_name),
                                     {"global": False, "local": False})
        finally:
            self.uninstall_quietly("CurrentUser")


@contextlib.contextmanager
def running_identify(installed):
    """vpo-identify.exe from the installation, held at its first write: its
    standard output is a pipe that is full until the block ends."""
    read_end, write_end = os.pipe()
    flags = fcntl.fcntl(write_end, fcntl.F_GETFL)
    fcntl.fcntl(write_end, fcntl.F_SETFL, flags | os.O_NONBLOCK)
    try:
        while True:
            os.write(write_end, b"x" * 4096)
    except BlockingIOError:
        pass
    fcntl.fcntl(write_end, fcntl.F_SETFL, flags)
    program = wine.start(os.path.join(installed, "vpo-identify.exe"), "--version", stdout=write_end,
                         stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
    os.close(write_end)
    try:
        deadline = time.monotonic() + 60
        while probe_json("marked", args.running_copy_name) != {"global": True, "local": True}:
            if time.monotonic() > deadline or program.poll() is not None:
                raise AssertionError("vpo-identify.exe never held its mark")
            time.sleep(0.2)
        yield program
    finally:
        with os.fdopen(read_end, "rb") as pipe:
            output = pipe.read()
        program.wait(timeout=60)
    if f"vpo-identify {args.version}".encode() not in output[-64:]:
        raise AssertionError(f"vpo-identify.exe --version wrote {output[-64:]!r}")


@contextlib.contextmanager
def running_window(installed):
    """vpo-analyzer.exe from the installation, its window shown (beside the
    FTDI stand-in) until the block ends."""
    env = dict(os.environ, WINEPATH=windows_path(args.ftd2xx_dir))
    program = wine.start(os.path.join(installed, "vpo-analyzer.exe"), env=env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
    try:
        x11.window_id(args.title)
        yield program
        run_windows(wine, args.probe, "close")
        program.wait(timeout=30)
    finally:
        if program.poll() is None:
            program.terminate()
            program.wait()


@contextlib.contextmanager
def running_unmarked(installed):
    """A program of the installation running without the mark, as one of an
    earlier version would: the probe, copied over vpo-identify.exe."""
    shutil.copyfile(args.installer_probe, os.path.join(installed, "vpo-identify.exe"))
    program = wine.start(os.path.join(installed, "vpo-identify.exe"), "hold", stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
    try:
        if program.stdout.readline() != b"holding\r\n":
            raise AssertionError("the stand-in did not start")
        yield program
    finally:
        program.stdin.close()
        program.wait(timeout=60)
        program.stdout.close()


class InstallerWindow:
    """The interactive installer, driven through its window's controls."""

    def __init__(self, options):
        """`options`: the command line after the program, as written."""
        self.exe = os.path.basename(setup_exe())
        self.process = wine.start(args.installer_probe, "run", f'"{windows_path(setup_exe())}" {options}',
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)

    def windows(self):
        return probe_json("windows", self.exe)

    def wait(self, condition, what, timeout=60):
        """The shown windows once `condition` holds for them."""
        deadline = time.monotonic() + timeout
        while True:
            shown = self.windows()
            if condition(shown):
                return shown
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise AssertionError(f"the installer never showed {what}; it shows {shown}")
            time.sleep(0.3)

    def click(self, control):
        status, _, err = probe("click", self.exe, str(control))
        if status != 0:
            raise AssertionError(err)

    def finish(self):
        self.process.wait(timeout=60)
        return self.process.returncode

    def close(self):
        """Ends the installer, however far it got (a test that failed half-way
        leaves it waiting on a page)."""
        if self.process.poll() is None:
            probe("end", self.exe)
            self.process.wait(timeout=60)


def controls(shown, enabled_window=True):
    """The shown controls of the window that takes input, by id."""
    for window in shown:
        if window["enabled"] == enabled_window:
            return {c["id"]: c for c in window["controls"] if c["visible"]}
    return {}


def page(shown):
    """Which page of the installer is shown."""
    found = controls(shown)
    if RETRY in found:
        return "message box"
    if found.get(ALL_USERS_CHOICE, {}).get("class") == "Button":
        return "mode"
    if FOLDER_FIELD in found:
        return "folder"
    if "D2XX" in found.get(HEADER_TITLE, {}).get("text", ""):
        return "driver"
    if NEXT in found and found[NEXT]["enabled"] and CANCEL in found and not found[CANCEL]["enabled"]:
        return "finish"
    return None


class InteractiveInstaller(InstallSteps):
    def walk(self, installer, until):
        """Clicks Next page by page until the page `until`; returns the pages
        seen on the way, `until` last."""
        seen = []
        while not seen or seen[-1] != until:
            shown = installer.wait(lambda shown: page(shown) not in (None, *seen[-1:]), f"the page after {seen}")
            seen.append(page(shown))
            if seen[-1] != until:
                installer.click(NEXT)
        return seen

    def test_the_ftdi_driver_explained_when_missing(self):
        for present in (False, True):
            with self.subTest("driver present" if present else "driver missing"):
                set_ftdi_driver(present)
                installer = InstallerWindow("/CurrentUser")
                try:
                    pages = self.walk(installer, "finish")
                    self.assertEqual(pages, ["mode", "folder", "finish"] if present
                                     else ["mode", "folder", "driver", "finish"])
                    finish = controls(installer.windows())
                    run = [c for c in finish.values() if c.get("checkbox")]
                    if present:
                        (run,) = run
                        self.assertTrue(run["checked"])
                        installer.click(run["id"])  # not now
                    else:
                        self.assertEqual(run, [], "Run offered without the driver")
                        self.assertTrue(any("ftd2xx.dll" in c["text"] for c in finish.values()))
                    installer.click(NEXT)
                    self.assertEqual(installer.finish(), 0)
                finally:
                    installer.close()
                    set_ftdi_driver(False)
                self.uninstall_quietly("CurrentUser")

    def test_d_fills_the_folder_page_and_a_running_copy_waits_for_retry(self):
        """With a copy running, Next on the folder page asks for it to be
        closed and stays there; Retry once it has ended goes on, and the
        installation goes into the folder that /D named, the earlier one
        removed."""
        earlier = self.install("CurrentUser")
        installer = None
        try:
            with running_identify(earlier):
                installer = InstallerWindow("/CurrentUser /D=C:\\My Tools\\vpo")
                self.walk(installer, "folder")
                self.assertEqual(controls(installer.windows())[FOLDER_FIELD]["text"], "C:\\My Tools\\vpo")
                installer.click(NEXT)
                shown = installer.wait(lambda shown: page(shown) == "message box", "the request to close it")
                self.assertIn(FOLDER_FIELD, controls(shown, enabled_window=False), "the folder page was left")
            installer.click(RETRY)
            installer.wait(lambda shown: page(shown) == "driver", "the next page after Retry")
            self.walk(installer, "finish")
            for control in controls(installer.windows()).values():
                if control.get("checkbox") and control["checked"]:
                    installer.click(control["id"])
            installer.click(NEXT)
            self.assertEqual(installer.finish(), 0)
        finally:
            if installer:
                installer.close()
        self.assertEqual(registry_values("HKCU", UNINSTALL_KEY)["InstallLocation"], "C:\\My Tools\\vpo")
        self.assertFalse(os.path.exists(earlier), "the earlier installation is left")
        installed = os.path.join(args.own_prefix, "drive_c", "My Tools", "vpo")
        self.assertEqual(set(os.listdir(installed)), FILES | {"Uninstall.exe"})
        self.uninstall_quietly("CurrentUser")
        self.assert_removed("CurrentUser", installed)
        os.rmdir(os.path.dirname(installed))  # the installer made it: /D named it, so it stays


if __name__ == "__main__":
    terminate_on_sigterm()
    args = harness_args("--build", "--out", "--version", "--title", "--probe", "--installer-probe",
                        "--own-prefix", "--running-copy-name", "--ftd2xx-dir")
    unittest.main(argv=[sys.argv[0], *args.rest], verbosity=2)
