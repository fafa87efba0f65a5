#!/usr/bin/env python3
"""The serial link's Windows backend under Wine, against the Linux simulator
on a pseudo-terminal mapped as COM1: the bytes of a word read, a silent
port's polls, the give-up of a word read whose instrument falls silent, the
line settings that an open leaves alone, a hang-up in the middle of a word
read, and a port with nothing behind it. Against the test itself on such a
pseudo-terminal: bytes waiting before the open, an instrument too slow for a
whole word read, and which port a typed text opens."""
import os
import select
import sys
import threading
import time
import unittest

from simulator import SimulatedInstrument, fields, run_windows, terminate_on_sigterm
from wine_com import WinePrefix, harness_args, pty_on_com, read_exactly

args = None

# Who sends each byte of one byte read: command and two address bytes, each
# answered, then the data byte, which the host echoes.
BYTE_READ_SENDERS = ["host", "instrument"] * 3 + ["instrument", "host"]


class SerialLinkUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.wine = WinePrefix(args.wine_test, args.prefix)

    def instrument(self, *options):
        return SimulatedInstrument(args.simulator, self.wine, "COM1", *options)

    def probe(self, *command, port="COM1", timeout=60):
        status, out, err = run_windows(self.wine, args.probe, port, *command, timeout=timeout)
        self.assertEqual(status, 0, out + err)
        return fields(out), out + err

    def test_word_read_sends_the_exact_bytes(self):
        cases = [
            # word address, value, host bytes
            (82, 1234, [0x03, 0x00, 0xA5, 0x04, 0x03, 0x00, 0xA4, 0xD2]),
            (255, 0x80FF, [0x03, 0x01, 0xFF, 0x80, 0x03, 0x01, 0xFE, 0xFF]),
        ]
        options = []
        for address, value, _ in cases:
            options += ["--word", f"{address}={value}"]
        with self.instrument(*options) as sim:
            results = [self.probe("word", str(address)) for address, _, _ in cases]
        transcript = sim.log
        for (address, value, host_bytes), (result, text) in zip(cases, results):
            with self.subTest(address=address):
                self.assertEqual(result.get("word"), [str(value)], text)
                self.assertEqual(result.get("closed"), ["yes"], text)
                exchange, transcript = transcript[:16], transcript[16:]
                self.assertEqual([sender for sender, _ in exchange], BYTE_READ_SENDERS * 2, sim.stderr)
                self.assertEqual([byte for sender, byte in exchange if sender == "host"], host_bytes,
                                 sim.stderr)
                # The data bytes come 7th and 15th: high byte, then low byte.
                self.assertEqual([exchange[6][1], exchange[14][1]], [value >> 8, value & 0xFF],
                                 sim.stderr)
        self.assertEqual(transcript, [], "nothing after the two word reads")

    def test_silent_port_gives_eleven_timed_polls(self):
        with self.instrument("--mode", "silent") as sim:
            result, text = self.probe("probe")
        self.assertEqual(result.get("probe"), ["0"], text)
        self.assertEqual(result.get("polls"), ["11"], text)
        polls = [line.split() for line in result["poll"]]
        self.assertTrue(all(bytes_read == "0" for _, _, bytes_read in polls), text)
        # Each poll is one read that times out after 40 ms, not one that fails at once.
        self.assertTrue(all(float(ms) >= 20 for _, ms, _ in polls), text)
        self.assertGreaterEqual(float(result["elapsed"][0]), 300, text)
        self.assertEqual(result.get("failure"), ["none"], text)
        self.assertEqual(result.get("closed"), ["yes"], text)
        self.assertEqual(sim.log, [("host", 0x37)], sim.stderr)

    def test_word_read_gives_up_when_the_instrument_falls_silent(self):
        with self.instrument("--mode", "mute-after-probe") as sim:
            result, text = self.probe("mute")
        self.assertEqual(result.get("probe"), ["1"], text)
        self.assertNotIn("word", result, text)
        self.assertIn("error", result, text)
        elapsed, message = result["error"][0].split(" ", 1)
        # The wait for the command's answer runs out after the link's 1 s limit.
        self.assertGreaterEqual(float(elapsed), 900, text)
        self.assertIn("перестал отвечать: нет ответа дольше 1 с.", message, text)
        self.assertEqual(result.get("closed"), ["yes"], text)
        self.assertEqual(result.get("reopen"), ["yes"], text)
        self.assertEqual(result.get("line"), ["9600 8 0 0"], text)
        self.assertEqual([b for s, b in sim.log if s == "host"], [0x37, 0x03], sim.stderr)

    def test_open_changes_only_the_four_line_fields(self):
        # Another program left 19200 bit/s, two stop bits and RTS/CTS flow
        # control on the port (a pseudo-terminal keeps 8 bits without parity).
        with self.instrument() as sim:
            result, text = self.probe("keep")
        baud, _, _, stop, cts, rts = (result.get("before", [""])[0].split() + [""] * 6)[:6]
        self.assertEqual((baud, stop, cts), ("19200", "2", "1"), text)
        # 9600 8N1; the flow control stays as it was.
        self.assertEqual(result.get("after"), [f"9600 8 0 0 {cts} {rts}"], text)
        self.assertEqual(sim.log, [], sim.stderr)

    def test_open_sets_the_read_multiplier_and_a_write_limit(self):
        # A fresh port has no time-outs: reads get 40 ms a byte, and writes a
        # limit of 1 s so that a line held by flow control cannot block them.
        with self.instrument() as sim:
            result, text = self.probe("timeouts")
        self.assertEqual(result.get("timeouts"), ["0 40 0 0 1000"], text)
        self.assertEqual(sim.log, [], sim.stderr)

    def test_hang_up_in_a_word_read_ends_it_with_the_port_closed(self):
        with self.instrument("--mode", "hangup"):
            result, text = self.probe("word", "82")
        self.assertNotIn("word", result, text)
        self.assertIn("перестал отвечать", result.get("error", [""])[0], text)
        self.assertEqual(result.get("closed"), ["yes"], text)

    def test_a_port_with_nothing_behind_it_fails_at_once(self):
        # Under Wine an unmapped port opens, and every read and write on it
        # fails (Windows refuses the open): either way nothing waits, since a
        # failed read returns at once.
        result, text = self.probe("probe", port="COM2")
        self.assertEqual(result.get("probe"), ["0"], text)
        self.assertEqual(result.get("polls"), ["11"], text)
        self.assertIn(result.get("failure", [""])[0], ("line-failed", "no-such-device"), text)
        result, text = self.probe("word", "82", port="COM2")
        message = result.get("error", ["0 "])[0].split(" ", 1)[1]
        self.assertTrue("порт закрыт или отключён" in message or "not opened for the word read" in message,
                        text)
        self.assertEqual(result.get("closed"), ["yes"], text)

    def test_bytes_waiting_before_the_open_answer_nothing(self):
        # Left in the port by an earlier program: PurgeComm drops them, and
        # the probe of the silent line finds nothing.
        with pty_on_com(self.wine, "COM1") as master:
            os.write(master, b"\x06\x37\x00")
            result, text = self.probe("probe")
            host = read_exactly(master, 2, timeout=0.5)
        self.assertEqual(result.get("probe"), ["0"], text)
        self.assertEqual(result.get("polls"), ["11"], text)
        self.assertEqual(host, b"\x37", text)

    def test_a_word_read_too_slow_as_a_whole_is_given_up(self):
        # Every answer comes 0.9 s after the host's byte: each within the
        # 1 s limit per byte, the word read given up 1.5 s after its open.
        with pty_on_com(self.wine, "COM1") as master:
            stop = threading.Event()

            def answer_slowly():
                while not stop.is_set():
                    ready, _, _ = select.select([master], [], [], 0.05)
                    if ready and os.read(master, 1):
                        time.sleep(0.9)
                        os.write(master, b"\x06")

            instrument = threading.Thread(target=answer_slowly)
            instrument.start()
            try:
                result, text = self.probe("word", "82")
            finally:
                stop.set()
                instrument.join()
        self.assertNotIn("word", result, text)
        elapsed, message = (result.get("error", ["0 "])[0].split(" ", 1) + [""])[:2]
        self.assertGreaterEqual(float(elapsed), 1450, text)
        self.assertIn("слово не прочитано за 1,5 с.", message, text)
        self.assertEqual(result.get("closed"), ["yes"], text)

    def test_typed_texts_open_the_named_port_or_none(self):
        # COM1 and COM12 both lead to the test's pseudo-terminals: the bytes
        # show which one a text opened.
        with pty_on_com(self.wine, "COM1") as com1, pty_on_com(self.wine, "COM12") as com12:
            named, named_text = self.probe("probe", port="COM12 ")
            probe_bytes = read_exactly(com12, 1, timeout=2)
            refused = [(text, self.probe("probe", port=text)) for text in ["COM1x", "COM1O", "COM12a"]]
            stray1 = read_exactly(com1, 1, timeout=0.3)
            stray12 = read_exactly(com12, 1, timeout=0.3)
        self.assertEqual(named.get("probe"), ["0"], named_text)
        self.assertEqual(probe_bytes, b"\x37", named_text)
        for text, (result, output) in refused:
            with self.subTest(text=text):
                self.assertIn("error", result, output)
                self.assertIn(f'"{text}"', output)
        self.assertEqual(stray1, b"", "COM1 was opened")
        self.assertEqual(stray12, b"", "COM12 was opened by a text that names no port")


if __name__ == "__main__":
    terminate_on_sigterm()
    args = harness_args("--probe", optional=("--simulator",))
    unittest.main(argv=[sys.argv[0], *args.rest], verbosity=2)
