#!/usr/bin/env python3
"""The journal under Wine: two journal_writer.exe appending 200 records each
to one journal (LockFileEx, FILE_APPEND_DATA), vpo-identify.exe --journal
read back with Python's CSV reader against its --json, and journals that are
refused (another program's CSV, a name Windows keeps for a device). The
FTDI list is the stand-in ftd2xx.dll's (beside a copy of the program), with
an instrument, so no COM port is opened; the files live on the Linux side,
reached as Z:."""
import csv
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from simulator import die_with_parent, run_windows, terminate_on_sigterm
from wine_com import WinePrefix, harness_args, program_beside

args = None

IDENTIFIER = "365855C93D425F2EAA3A55EEB4813D26"


def writer_record(tag, i):
    """What journal_writer's record i of writer `tag` holds, field by field."""
    return {"time": "2025-03-14T09:26:53+03:00", "computer": f"BENCH-{tag}", "found": True, "link": "serial",
            "where": f"COM{i % 30 + 1}", "model": f"ЗЕЛ-ВРТ/{tag}-{i}", "number": f"{tag}-{i}",
            "version": "V10.20", "digitalId": IDENTIFIER, "outcome": "found",
            "reason": "".join(f"{tag}; \"запись\" {k} " for k in range(100))}


CSV_KEYS = ["time", "computer", "link", "where", "model", "number", "version", "digitalId", "outcome", "reason"]


class JournalUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.wine = WinePrefix(args.wine_test, args.prefix)
        cls.identifier = cls.enterClassContext(
            program_beside(args.identify, os.path.join(args.ftd2xx_dir, "ftd2xx.dll")))

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vpo-journal-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def windows_path(self, name):
        return "Z:" + self.path(name).replace("/", "\\")

    def identify(self, *options):
        env = dict(os.environ)
        env["VPO_FTD2XX_DEVICES"] = "dev=5678|ZEL-VRT USB"
        return run_windows(self.wine, self.identifier, "--port", "COM1", *options, env=env)

    def test_two_programs_writing_one_journal_never_mix_their_records(self):
        for name in ("two.csv", "two.jsonl"):
            with self.subTest(name):
                writers = [self.wine.start(args.writer, self.windows_path(name), "200", tag, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE, preexec_fn=die_with_parent)
                           for tag in ("A", "B")]
                for writer in writers:
                    out, err = writer.communicate(timeout=240)
                    self.assertEqual(writer.returncode, 0, out + err)
                with open(self.path(name), "rb") as journal:
                    data = journal.read()
                if name.endswith(".csv"):
                    self.assertTrue(data.startswith(b"\xef\xbb\xbf"))
                    with open(self.path(name), encoding="utf-8-sig", newline="") as journal:
                        rows = list(csv.reader(journal, delimiter=";"))
                    self.assertEqual(data.count(b"\r\n"), 401, "one line per record and the header")
                    records = [dict(zip(CSV_KEYS, row)) for row in rows[1:]]
                    self.assertTrue(all(len(row) == len(CSV_KEYS) for row in rows))
                else:
                    records = [json.loads(line) for line in data.decode("utf-8").splitlines()]
                seen = {"A": 0, "B": 0}
                for record in records:
                    tag = record["computer"][-1]
                    expected = writer_record(tag, seen[tag])
                    if name.endswith(".csv"):
                        expected = {key: str(expected[key]) for key in CSV_KEYS}
                        expected["outcome"] = "найден"
                    self.assertEqual(record, expected)
                    seen[tag] += 1
                self.assertEqual(seen, {"A": 200, "B": 200})

    def test_the_csv_read_by_a_csv_reader_gives_the_values_of_json(self):
        status, out, err = self.identify("--json", "--journal", self.windows_path("bench.csv"))
        self.assertEqual(status, 0, out + err)
        with open(self.path("printed.json"), "w", encoding="utf-8") as printed:
            printed.write(out)
        check = subprocess.run([sys.executable, args.csv_check, self.path("bench.csv"), self.path("printed.json")],
                               capture_output=True, text=True, timeout=60)
        self.assertEqual(check.returncode, 0, check.stderr)
        with open(self.path("bench.csv"), encoding="utf-8-sig", newline="") as journal:
            row = list(csv.reader(journal, delimiter=";"))[1]
        self.assertEqual(row[2:], ["ftdi", "0", "ЗЕЛ-ВРТ/5678", "5678", "V10.20", IDENTIFIER, "найден", ""])
        self.assertRegex(row[0], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$")
        self.assertNotEqual(row[1], "")

    def test_refused_journals_end_the_run_before_it_begins(self):
        with open(self.path("prices.csv"), "w", encoding="utf-8") as foreign:
            foreign.write("Name;Price\n")
        # A name that Windows keeps for a device, in any folder, is never opened.
        for journal, says in ((self.windows_path("prices.csv"), "not a journal"),
                              (self.windows_path("COM1.csv"), "not a regular file"),
                              ("NUL", "not a regular file")):
            with self.subTest(journal):
                status, out, err = self.identify("--journal", journal)
                self.assertEqual(status, 2, out + err)
                self.assertEqual(out, "")
                self.assertIn(f"vpo-identify: journal: {journal}: {says}", err)
        with open(self.path("prices.csv"), encoding="utf-8") as foreign:
            self.assertEqual(foreign.read(), "Name;Price\n")


if __name__ == "__main__":
    terminate_on_sigterm()
    args = harness_args("--identify", "--writer", "--ftd2xx-dir", "--csv-check")
    unittest.main(argv=[sys.argv[0], *args.rest], verbosity=2)
