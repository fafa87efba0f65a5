#!/usr/bin/env python3
"""vpo-identify.exe under Wine, end to end: the FTDI list of the stand-in
ftd2xx.dll (beside a copy of the program), the simulator on a
pseudo-terminal mapped as COM1, and Wine's own hid.dll with no devices."""
import json
import os
import subprocess
import sys
import unittest

from simulator import SimulatedInstrument, die_with_parent, run_windows, terminate_on_sigterm
from wine_com import WinePrefix, harness_args, program_beside

args = None

ROWS = ["Модель прибора: ЗЕЛ-ВРТ/1234",
        "Номер версии ПО: V10.20",
        "Цифровой идентификатор ПО: 365855C93D425F2EAA3A55EEB4813D26"]
# One identification over the serial link: the probe and its answer, then a
# word read of 16 bytes.
SERIAL_BYTES_PER_RUN = 2 + 16


class IdentifyUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.wine = WinePrefix(args.wine_test, args.prefix)
        cls.program = cls.enterClassContext(
            program_beside(args.identify, os.path.join(args.ftd2xx_dir, "ftd2xx.dll")))

    def environment(self, ftdi_devices):
        env = dict(os.environ)
        env["VPO_FTD2XX_DEVICES"] = ftdi_devices
        return env

    def identify(self, *options, ftdi_devices=""):
        return run_windows(self.wine, self.program, *options, env=self.environment(ftdi_devices))

    def test_an_instrument_on_com1_gives_its_rows_and_json(self):
        with SimulatedInstrument(args.simulator, self.wine, "COM1") as sim:
            status, out, err = self.identify("--port", "COM1")
            json_status, json_out, json_err = self.identify("--port", "COM1", "--json")
            ftdi_status, ftdi_out, ftdi_err = self.identify(
                "--port", "COM1", "--listing", ftdi_devices="dev=FT01|Converter A;dev=5678|ZEL-VRT USB")

        with self.subTest("rows"):
            self.assertEqual(status, 0, out + err)
            self.assertEqual(out.splitlines(), ROWS, err)
        with self.subTest("json"):
            self.assertEqual(json_status, 0, json_out + json_err)
            self.assertEqual(json.loads(json_out), {
                "found": True, "link": "serial", "model": "ЗЕЛ-ВРТ/1234", "version": "V10.20",
                "digitalId": "365855C93D425F2EAA3A55EEB4813D26"})
        with self.subTest("the FTDI list comes first"):
            self.assertEqual(ftdi_status, 0, ftdi_out + ftdi_err)
            self.assertEqual(ftdi_out.splitlines()[0], "Модель прибора: ЗЕЛ-ВРТ/5678", ftdi_err)
            self.assertEqual(ftdi_err.splitlines(), ["0", "FT01", "Converter A", "1", "5678", "ZEL-VRT USB"])
        # Two identifications over the serial link; the FTDI one sent nothing.
        self.assertEqual(len(sim.log), 2 * SERIAL_BYTES_PER_RUN, sim.stderr)
        self.assertEqual(sim.log[0], ("host", 0x37), sim.stderr)

    def test_nothing_found_is_status_1_with_blank_cells(self):
        with SimulatedInstrument(args.simulator, self.wine, "COM1", "--mode", "silent"):
            status, out, err = self.identify("--port", "COM1", "--json")
        self.assertEqual(status, 1, out + err)
        self.assertEqual(json.loads(out), {"found": False, "link": None, "model": " ", "version": " ",
                                           "digitalId": " "})

    def test_port_texts_that_name_no_port_are_usage_errors(self):
        # Nothing is opened: not COM1 for "COM12 " or "COM1x", and never a
        # Unix device path, which Windows programs under Wine could reach.
        for port in ["COM12 ", "COM1x", "xyz1", "COM99999999999", "/dev/ttyS0"]:
            with self.subTest(port=port):
                status, out, err = self.identify("--port", port)
                self.assertEqual(status, 2, out + err)
                self.assertEqual(out, "")
                self.assertIn("names no port", err)

    def test_version_prints_the_version(self):
        status, out, err = self.identify("--version")
        self.assertEqual(status, 0, err)
        self.assertRegex(out.strip(), r"^vpo-identify [0-9]+\.[0-9]+\.[0-9]+$")

    def test_device_strings_show_their_control_characters(self):
        devices = "dev=12\x1b[2J34|ZEL-VRT \x1b[31m USB"
        status, out, err = self.identify("--port", "COM1", "--listing", ftdi_devices=devices)
        self.assertEqual(status, 0, out + err)
        self.assertEqual(out.splitlines()[0], "Модель прибора: ЗЕЛ-ВРТ/12^[[2J34", out)
        self.assertEqual(err.splitlines(), ["0", "12^[[2J34", "ZEL-VRT ^[[31m USB"])
        status, out, err = self.identify("--port", "COM1", "--json", ftdi_devices=devices)
        self.assertEqual(json.loads(out)["model"], "ЗЕЛ-ВРТ/12\x1b[2J34", out)
        self.assertIn("\\u001b", out)

    def test_a_failed_device_list_is_noted(self):
        with SimulatedInstrument(args.simulator, self.wine, "COM1", "--mode", "silent"):
            status, out, err = self.identify("--port", "COM1", "--json", "--verbose", ftdi_devices="create=4")
        self.assertEqual(status, 1, out + err)
        notes = json.loads(out).get("notes")
        self.assertEqual(notes, [{"link": "ftdi", "reason": "list-failed",
                                  "text": "the FTDI device list: FT_CreateDeviceInfoList failed with status 4"}])
        self.assertIn("vpo-identify: ftdi: the FTDI device list: FT_CreateDeviceInfoList failed with status 4", err)
        self.assertIn("vpo-identify: serial: COM1: no answer to the probe", err)

    def test_an_output_that_cannot_be_written_is_an_error(self):
        with open("/dev/full", "wb") as full:
            result = subprocess.run([args.wine_test, "run", "--prefix", args.prefix, self.program, "--version"],
                                    stdout=full, stderr=subprocess.PIPE, timeout=60,
                                    env=self.environment(""), preexec_fn=die_with_parent)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn(b"cannot write the output", result.stderr)


if __name__ == "__main__":
    terminate_on_sigterm()
    args = harness_args("--identify", "--ftd2xx-dir", optional=("--simulator",))
    unittest.main(argv=[sys.argv[0], *args.rest], verbosity=2)
