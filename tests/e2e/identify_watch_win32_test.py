#!/usr/bin/env python3
"""vpo-identify.exe --watch under Wine, which sends no device notifications:
the FTDI list of the stand-in ftd2xx.dll (beside a copy of the program)
changing while the watch runs (the stand-in reads its devices from a file at
every call), and a simulator on a
pseudo-terminal mapped as COM1, named with --port, that is killed."""
import os
import select
import subprocess
import sys
import tempfile
import time
import unittest

from simulator import SimulatedInstrument, die_with_parent, terminate_on_sigterm
from wine_com import WinePrefix, harness_args, program_beside

args = None

IDENTIFIER = "365855C93D425F2EAA3A55EEB4813D26"
DEADLINE = 60  # seconds, for a line that must come: Wine starts slowly


def row(link, where, number):
    return f"{link}\t{where}\tЗЕЛ-ВРТ/{number}\tV10.20\t{IDENTIFIER}"


class Watcher:
    """vpo-identify.exe --watch --verbose with `options`, its lines read as
    they come; ended with the harness."""

    def __init__(self, wine, program, *options, env):
        self.err = tempfile.TemporaryFile()
        self.process = wine.start(program, "--watch", "--verbose", *options, env=env,
                                  stdout=subprocess.PIPE, stderr=self.err, preexec_fn=die_with_parent)
        self.buffer = b""

    def next_line(self, deadline=DEADLINE):
        end = time.monotonic() + deadline
        while b"\n" not in self.buffer:
            left = end - time.monotonic()
            ready, _, _ = select.select([self.process.stdout], [], [], max(left, 0))
            chunk = os.read(self.process.stdout.fileno(), 4096) if ready else b""
            if not chunk:
                return None
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode().rstrip("\r")

    def stderr(self):
        if self.err.closed:
            return self.said
        self.err.seek(0)
        return self.err.read().decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self.said = self.stderr()
        self.err.close()


def replace(path, text):
    """Gives the file at `path` its new text in one step: a reader sees the
    old text or the new, never a file half written."""
    with open(path + ".new", "w") as new:
        new.write(text)
    os.replace(path + ".new", path)


def event(line):
    """(event, row) of a line: its first field, and what follows its time."""
    fields = line.split("\t")
    return fields[0], "\t".join(fields[2:])


class WatchUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.wine = WinePrefix(args.wine_test, args.prefix)
        cls.identifier = cls.enterClassContext(
            program_beside(args.identify, os.path.join(args.ftd2xx_dir, "ftd2xx.dll")))

    def environment(self, devices_file):
        env = dict(os.environ)
        env["VPO_FTD2XX_DEVICES_FILE"] = "Z:" + devices_file.replace("/", "\\")
        return env

    def test_an_ftdi_instrument_plugged_in_and_out_is_found_then_gone(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as devices:
            devices.write("dev=FT01|Converter A\n")
            devices.flush()
            watcher = Watcher(self.wine, self.identifier, env=self.environment(devices.name))
            try:
                # The converter is no instrument; the next device is.
                replace(devices.name, "dev=FT01|Converter A;dev=1001|ZEL-VRT USB\n")
                found = watcher.next_line()
                self.assertIsNotNone(found, watcher.stderr())
                self.assertEqual(event(found), ("found", row("ftdi", "loc 0x22", "1001")), watcher.stderr())
                replace(devices.name, "dev=FT01|Converter A\n")
                gone = watcher.next_line()
                self.assertIsNotNone(gone, watcher.stderr())
                self.assertEqual(event(gone), ("gone", row("ftdi", "loc 0x22", "1001")), watcher.stderr())
            finally:
                watcher.stop()
            self.assertIn("vpo-identify: watching the devices, looked at every second", watcher.stderr())

    def test_a_named_port_whose_instrument_is_killed(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as devices, \
                SimulatedInstrument(args.simulator, self.wine, "COM1", "--word", "82=4242") as sim:
            watcher = Watcher(self.wine, self.identifier, "--port", "COM1", "--interval", "0.3",
                              env=self.environment(devices.name))
            try:
                found = watcher.next_line()
                self.assertIsNotNone(found, watcher.stderr())
                self.assertEqual(event(found), ("found", row("serial", "COM1", "4242")), watcher.stderr())
                # The simulator ends; the port stays mapped, and nothing answers.
                sim.process.terminate()
                sim.process.wait(timeout=10)
                gone = watcher.next_line()
                self.assertIsNotNone(gone, watcher.stderr())
                self.assertEqual(event(gone), ("gone", row("serial", "COM1", "4242")), watcher.stderr())
            finally:
                watcher.stop()


if __name__ == "__main__":
    terminate_on_sigterm()
    args = harness_args("--identify", "--ftd2xx-dir", optional=("--simulator",))
    unittest.main(argv=[sys.argv[0], *args.rest], verbosity=2)
