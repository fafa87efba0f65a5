#!/usr/bin/env python3
"""vpo-identify.exe --all under Wine: simulators on pseudo-terminals mapped
as COM ports through the registry, named with repeated --port, and several
instruments in the stand-in ftd2xx.dll's list."""
import json
import os
import sys
import unittest

from simulator import SimulatedInstrument, run_windows, terminate_on_sigterm
from wine_com import WinePrefix, harness_args, program_beside

args = None

IDENTIFIER = "365855C93D425F2EAA3A55EEB4813D26"
# One identification over the serial link: the probe and its answer, then a
# word read of 16 bytes.
SERIAL_BYTES_PER_RUN = 2 + 16


def row(link, where, number):
    return f"{link}\t{where}\tЗЕЛ-ВРТ/{number}\tV10.20\t{IDENTIFIER}"


class IdentifyAllUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.wine = WinePrefix(args.wine_test, args.prefix)
        # The stand-in ftd2xx.dll beside a copy of the program.
        cls.program = cls.enterClassContext(
            program_beside(args.identify, os.path.join(args.ftd2xx_dir, "ftd2xx.dll")))

    def identify(self, *options, ftdi_devices=""):
        env = dict(os.environ)
        env["VPO_FTD2XX_DEVICES"] = ftdi_devices
        return run_windows(self.wine, self.program, "--all", *options, env=env)

    def test_every_instrument_on_the_ports_given(self):
        with SimulatedInstrument(args.simulator, self.wine, "COM1", "--word", "82=1111") as first, \
                SimulatedInstrument(args.simulator, self.wine, "COM2", "--mode", "silent") as silent, \
                SimulatedInstrument(args.simulator, self.wine, "COM12", "--word", "82=1212") as twelfth:
            status, out, err = self.identify("--port", "COM1", "--port", "COM2", "--port", "\\\\.\\COM12",
                                             "--port", "com1", "--verbose")
        self.assertEqual(status, 0, out + err)
        self.assertEqual(out.splitlines(), [row("serial", "COM1", "1111"), row("serial", "COM12", "1212")], err)
        self.assertIn("vpo-identify: serial: COM1: found the instrument", err)
        self.assertIn("vpo-identify: serial: COM2: no answer to the probe", err)
        self.assertIn("vpo-identify: serial: COM12: found the instrument", err)
        # COM1, named twice, was asked once; the silent one heard one probe.
        self.assertEqual(len(first.log), SERIAL_BYTES_PER_RUN, first.stderr)
        self.assertEqual(len(twelfth.log), SERIAL_BYTES_PER_RUN, twelfth.stderr)
        self.assertEqual(silent.log, [("host", 0x37)], silent.stderr)

    def test_an_excluded_port_is_not_opened(self):
        with SimulatedInstrument(args.simulator, self.wine, "COM1") as kept, \
                SimulatedInstrument(args.simulator, self.wine, "COM2") as excluded:
            status, out, err = self.identify("--port", "COM1", "--port", "COM2", "--exclude", "COM2", "--json")
        self.assertEqual(status, 0, out + err)
        self.assertEqual(json.loads(out), [{"found": True, "link": "serial", "where": "COM1",
                                            "model": "ЗЕЛ-ВРТ/1234", "version": "V10.20", "digitalId": IDENTIFIER}])
        self.assertEqual(len(kept.log), SERIAL_BYTES_PER_RUN, kept.stderr)
        self.assertEqual(excluded.log, [], excluded.stderr)

    def test_every_family_device_of_the_ftdi_list(self):
        # COM9 is mapped nowhere: it opens under Wine, and every read fails.
        status, out, err = self.identify(
            "--port", "COM9", ftdi_devices="dev=FT01|Converter A;dev=5678|ZEL-VRT USB;dev=|ZEL-VRT")
        self.assertEqual(status, 0, out + err)
        self.assertEqual(out.splitlines(), [row("ftdi", "1", "5678"), row("ftdi", "2", "")], err)

    def test_nothing_found_is_status_1(self):
        status, out, err = self.identify("--port", "COM9", "--json")
        self.assertEqual(status, 1, out + err)
        self.assertEqual(json.loads(out), [])

    def test_port_texts_that_name_no_port_are_usage_errors(self):
        for options in (["--port", "COM1x"], ["--port", "/dev/ttyS0"], ["--exclude", "xyz1"]):
            with self.subTest(options=options):
                status, out, err = self.identify(*options)
                self.assertEqual(status, 2, out + err)
                self.assertEqual(out, "")
                self.assertIn("names no port", err)


if __name__ == "__main__":
    terminate_on_sigterm()
    args = harness_args("--identify", "--ftd2xx-dir", optional=("--simulator",))
    unittest.main(argv=[sys.argv[0], *args.rest], verbosity=2)
