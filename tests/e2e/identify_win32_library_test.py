#!/usr/bin/env python3
"""vpo-identify.exe and the libraries it does without: ftd2xx.dll is bound
at run time (by ordinal, like hid.dll), so the identifier starts without it,
says so on standard error and goes on with the serial port; and in a
Windows console its UTF-8 rows read as they should, the console's code page
put back afterwards."""
import os
import re
import subprocess
import sys
import unittest

from simulator import SimulatedInstrument, die_with_parent, run_windows, terminate_on_sigterm
from wine_com import WinePrefix, harness_args

args = None


def imported_dlls(program):
    out = subprocess.run([args.objdump, "-p", program], capture_output=True, text=True, check=True).stdout
    return {name.lower() for name in re.findall(r"DLL Name: (\S+)", out)}


class RunTimeBinding(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.wine = WinePrefix(args.wine_test, args.prefix)

    def without_ftd2xx(self, *options):
        env = dict(os.environ)
        env.pop("WINEPATH", None)
        return run_windows(self.wine, args.identify, *options, env=env)

    def test_only_the_window_imports_ftd2xx(self):
        self.assertNotIn("ftd2xx.dll", imported_dlls(args.identify))
        self.assertIn("ftd2xx.dll", imported_dlls(args.analyzer), "the window binds it when it is loaded")

    def test_help_works_without_the_library(self):
        status, out, err = self.without_ftd2xx("--help")
        self.assertEqual(status, 0, out + err)
        self.assertIn("Usage: vpo-identify", out)
        self.assertEqual(err, "")

    def test_the_serial_link_works_without_the_library_which_is_named_missing(self):
        with SimulatedInstrument(args.simulator, self.wine, "COM1"):
            status, out, err = self.without_ftd2xx("--port", "COM1")
        self.assertEqual(status, 0, out + err)
        self.assertEqual(out.splitlines()[0], "Модель прибора: ЗЕЛ-ВРТ/1234")
        self.assertEqual(err.splitlines(), ["vpo-identify: ftd2xx.dll, the FTDI D2XX driver library, is not "
                                            "installed: the FTDI device list is skipped"])


class Console(unittest.TestCase):
    def test_rows_read_in_a_console_and_its_code_page_comes_back(self):
        # A pseudo-terminal gives Wine's programs a console; cmd sets the
        # code page of a Russian system, runs the identifier, then prints the
        # code page again.
        program = "Z:" + args.identify.replace("/", "\\")
        command = f'cmd /c "chcp 866 >NUL & {program} --help & chcp"'
        wine_test = f"{args.wine_test} run --prefix {args.prefix} {command}"
        result = subprocess.run(["script", "-qec", wine_test, "/dev/null"], capture_output=True, timeout=120,
                                stdin=subprocess.DEVNULL, preexec_fn=die_with_parent)
        # The console's drawing sequences out, the text in.
        screen = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", result.stdout).decode("utf-8", errors="replace")
        self.assertEqual(result.returncode, 0, screen)
        self.assertIn('as the "Инициализация" button does', screen)
        self.assertIn("Active code page: 866", screen)


if __name__ == "__main__":
    terminate_on_sigterm()
    args = harness_args("--identify", "--analyzer", "--objdump", optional=("--simulator",))
    unittest.main(argv=[sys.argv[0], *args.rest], verbosity=2)
