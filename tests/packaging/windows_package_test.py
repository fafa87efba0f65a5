#!/usr/bin/env python3
"""What a Windows user downloads, made by cpack from the mingw build: the
portable zip holds the two programs and the read-me and nothing else; the
installer installs silently for the current user or for all users, the
installed programs start, an install over an earlier one works, and the
uninstaller leaves nothing behind (files, folders, shortcut, registry)."""
import glob
import json
import os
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
# (mode, registry root, installation folder and Start-menu folder in the prefix)
MODES = {
    "CurrentUser": ("HKCU", "drive_c/users/*/AppData/Local/Programs/ZEL",
                    "drive_c/users/*/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"),
    "AllUsers": ("HKLM", "drive_c/Program Files/ZEL", "drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"),
}
SHORTCUT = "ЗЕЛ Анализатор ВПО.lnk"


def setUpModule():
    global wine, x11
    wine = WinePrefix(args.wine_test, args.prefix)
    # Wine would turn the Start-menu shortcut into a desktop entry of this
    # machine's user: only the prefix is touched.
    os.environ["WINEDLLOVERRIDES"] = "winemenubuilder.exe=d"
    x11 = X11Session()
    subprocess.run([args.wine_test, "stop", "--prefix", args.prefix], check=True, timeout=60)
    os.environ["VPO_WINE_DISPLAY"] = x11.display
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
    subprocess.run([args.wine_test, "stop", "--prefix", args.prefix], timeout=60)
    os.environ.pop("VPO_WINE_DISPLAY", None)
    if x11 is not None:
        x11.stop()


def package(pattern):
    (found,) = glob.glob(os.path.join(args.out, pattern))
    return found


def registry_key_exists(root, key):
    status, _, _ = run_windows(wine, "reg", "query", f"{root}\\{key}")
    return status == 0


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
    def test_version_information_and_manifest(self):
        major, minor, patch = (int(part) for part in args.version.split("."))
        with zipfile.ZipFile(package(f"vpo-analyzer-{args.version}-win64.zip")) as archive:
            archive.extractall(os.path.join(args.out, "unpacked"))
        folder = os.path.join(args.out, "unpacked", f"vpo-analyzer-{args.version}-win64")
        for name in ("vpo-analyzer.exe", "vpo-identify.exe"):
            with self.subTest(name):
                status, out, err = run_windows(wine, args.probe, "resources", os.path.join(folder, name))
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


class Installer(unittest.TestCase):
    def setUp(self):
        self.setup = package(f"vpo-analyzer-{args.version}-win64-setup.exe")

    def install(self, mode):
        status, out, err = run_windows(wine, self.setup, "/S", f"/{mode}", timeout=120)
        self.assertEqual(status, 0, out + err)
        root, folder, menu = MODES[mode]
        (installed,) = glob.glob(os.path.join(args.prefix, folder, "vpo-analyzer"))
        self.assertEqual(set(os.listdir(installed)), FILES | {"Uninstall.exe"})
        self.assertTrue(glob.glob(os.path.join(args.prefix, menu, SHORTCUT)), "no Start-menu shortcut")
        self.assertTrue(registry_key_exists(root, UNINSTALL_KEY))
        return installed

    def uninstall(self, mode, installed):
        uninstaller = installed + "/Uninstall.exe"
        status, out, err = run_windows(wine, uninstaller, "/S", f"/{mode}", timeout=120)
        self.assertEqual(status, 0, out + err)
        # The uninstaller runs from a copy of itself, which the first process
        # starts and leaves to it.
        deadline = time.monotonic() + 60
        root, folder, menu = MODES[mode]
        while glob.glob(os.path.join(args.prefix, folder)) and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertEqual(glob.glob(os.path.join(args.prefix, folder)), [], "the installation folder is left")
        self.assertEqual(glob.glob(os.path.join(args.prefix, menu, SHORTCUT)), [], "the shortcut is left")
        self.assertFalse(registry_key_exists(root, UNINSTALL_KEY), "the uninstall entry is left")
        self.assertFalse(registry_key_exists(root, SETTINGS_KEY), "the program's registry key is left")

    def start_installed(self, installed):
        """The installed programs start: the identifier prints its usage, the
        window comes up (beside the FTDI stand-in) and closes with status 0."""
        status, out, err = run_windows(wine, installed + "/vpo-identify.exe", "--help")
        self.assertEqual(status, 0, out + err)
        self.assertIn("vpo-identify", out)
        env = dict(os.environ, WINEPATH="Z:" + args.ftd2xx_dir.replace("/", "\\"))
        program = wine.start(installed + "/vpo-analyzer.exe", env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, preexec_fn=die_with_parent)
        try:
            x11.window_id(args.title)
            run_windows(wine, args.probe, "close")
            program.communicate(timeout=30)
        finally:
            if program.poll() is None:
                program.terminate()
                program.communicate()
        self.assertEqual(program.returncode, 0)

    def test_for_the_current_user(self):
        installed = self.install("CurrentUser")
        self.start_installed(installed)
        self.uninstall("CurrentUser", installed)

    def test_for_all_users_and_over_an_earlier_installation(self):
        self.install("AllUsers")
        installed = self.install("AllUsers")
        self.start_installed(installed)
        self.uninstall("AllUsers", installed)


if __name__ == "__main__":
    terminate_on_sigterm()
    args = harness_args("--build", "--out", "--version", "--title", "--probe", "--ftd2xx-dir")
    unittest.main(argv=[sys.argv[0], *args.rest], verbosity=2)
