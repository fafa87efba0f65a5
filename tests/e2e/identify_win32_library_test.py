#!/usr/bin/env python3
"""vpo-identify.exe and the libraries it does without: ftd2xx.dll is bound
at run time (by ordinal, like hid.dll), from the program's folder or the
system's alone, so the identifier starts without it, says so on standard
error and in its JSON, and goes on with the serial port. In a Windows
console its rows read as they should, and written to a file they are in the
console's code page, as cmd's type reads them."""
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

from simulator import SimulatedInstrument, die_with_parent, run_windows, terminate_on_sigterm
from wine_com import WinePrefix, harness_args, program_beside

args = None

MISSING = "ftd2xx.dll, the FTDI D2XX driver library, is not installed: the FTDI device list is skipped"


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
        self.assertEqual(err.splitlines(), [f"vpo-identify: {MISSING}"])

    def test_the_json_output_notes_the_missing_library(self):
        # COM9 leads nowhere: nothing is found, and every link says why.
        status, out, err = self.without_ftd2xx("--port", "COM9", "--json", "--verbose")
        self.assertEqual(status, 1, out + err)
        notes = json.loads(out)["notes"]
        self.assertEqual(notes[0], {"link": "ftdi", "reason": "library-missing", "text": MISSING})
        self.assertIn(f"vpo-identify: ftdi: {MISSING}", err.splitlines())

    def test_an_ftd2xx_dll_on_path_or_in_the_current_folder_is_never_loaded(self):
        # The stand-in lists an instrument: loaded, it would be found.
        folder = args.ftd2xx_dir
        env = dict(os.environ, VPO_FTD2XX_DEVICES="dev=5678|ZEL-VRT USB")
        for where, cwd, path in [("the current folder", folder, None),
                                 ("PATH", None, "Z:" + folder.replace("/", "\\"))]:
            with self.subTest(where=where):
                run_env = dict(env, **({"WINEPATH": path} if path else {}))
                status, out, err = run_windows(self.wine, args.identify, "--port", "COM9", env=run_env, cwd=cwd)
                self.assertEqual(status, 1, out + err)
                self.assertIn(MISSING, err)
        with self.subTest(where="the program's folder"):
            with program_beside(args.identify, os.path.join(folder, "ftd2xx.dll")) as program:
                status, out, err = run_windows(self.wine, program, "--port", "COM9", env=env)
            self.assertEqual(status, 0, out + err)
            self.assertEqual(out.splitlines()[0], "Модель прибора: ЗЕЛ-ВРТ/5678")


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def in_console(*commands, env=None):
    """Runs `commands` in one cmd, in a console: a pseudo-terminal gives
    Wine's programs one. What the console showed, as text."""
    command = f'cmd /c "{" & ".join(commands)}"'
    wine_test = f"{args.wine_test} run --prefix {args.prefix} {command}"
    result = subprocess.run(["script", "-qec", wine_test, "/dev/null"], capture_output=True, timeout=120,
                            stdin=subprocess.DEVNULL, env=env, preexec_fn=die_with_parent)
    # The console's drawing sequences out, the text in.
    screen = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", result.stdout).decode("utf-8", errors="replace")
    if result.returncode != 0:
        raise AssertionError(f"cmd /c {' & '.join(commands)}: status {result.returncode}: {screen}")
    return screen


class Console(unittest.TestCase):
    def test_rows_read_in_a_console_and_its_code_page_stays(self):
        # cmd sets the code page of a Russian system, runs the identifier,
        # then prints the code page again.
        screen = in_console("chcp 866 >NUL", f"{windows_path(args.identify)} --help", "chcp")
        self.assertIn('as the "Инициализация" button does', screen)
        self.assertIn("Active code page: 866", screen)

    def test_output_to_a_file_is_in_the_consoles_code_page_and_json_in_utf8(self):
        # "‰" is in Windows-1251 and not in code page 866.
        env = dict(os.environ, VPO_FTD2XX_DEVICES="dev=12‰|ZEL-VRT USB")
        cases = [("866", "cp866", "ЗЕЛ-ВРТ/12?"), ("1251", "cp1251", "ЗЕЛ-ВРТ/12‰"),
                 ("65001", "utf-8", "ЗЕЛ-ВРТ/12‰")]
        with program_beside(args.identify, os.path.join(args.ftd2xx_dir, "ftd2xx.dll")) as program, \
                tempfile.TemporaryDirectory() as out:
            program = windows_path(program)
            commands = []
            for code_page, _, _ in cases:
                file = windows_path(f"{out}/{code_page}")
                commands += [f"chcp {code_page} >NUL", f"{program} --port COM9 >{file}.txt",
                             f"{program} --port COM9 --json >{file}.json", f"{program} --help >{file}.help"]
            # cmd's type reads a file in the console's code page.
            commands += ["chcp 866 >NUL", f"type {windows_path(out)}\\866.txt"]
            screen = in_console(*commands, env=env)
            for code_page, encoding, model in cases:
                with self.subTest(code_page=code_page):
                    with open(f"{out}/{code_page}.txt", "rb") as rows:
                        self.assertEqual(rows.read().decode(encoding).splitlines()[0], f"Модель прибора: {model}")
                    with open(f"{out}/{code_page}.json", "rb") as data:
                        self.assertEqual(json.loads(data.read().decode("utf-8"))["model"], "ЗЕЛ-ВРТ/12‰")
                    with open(f"{out}/{code_page}.help", "rb") as usage:
                        self.assertIn('as the "Инициализация" button does', usage.read().decode(encoding))
        self.assertIn("Модель прибора: ЗЕЛ-ВРТ/12?", screen)

    def test_help_names_the_windows_port_forms_and_the_output_encoding(self):
        status, out, err = run_windows(WinePrefix(args.wine_test, args.prefix), args.identify, "--help")
        self.assertEqual(status, 0, out + err)
        self.assertIn("--port PORT  the serial port: COMn or \\\\.\\COMn (default COM1)", out)
        self.assertNotIn("/dev/", out)
        self.assertIn("console's output code page", out)
        self.assertIn("--json is always UTF-8", out)


if __name__ == "__main__":
    terminate_on_sigterm()
    args = harness_args("--identify", "--analyzer", "--objdump", "--ftd2xx-dir", optional=("--simulator",))
    unittest.main(argv=[sys.argv[0], *args.rest], verbosity=2)
