#!/usr/bin/env python3
"""Reads a CSV journal as a spreadsheet would, with Python's own CSV reader
(';' between fields, UTF-8 with a byte-order mark), and checks its last row
against what vpo-identify --json printed for the same run.

    journal_csv_check.py JOURNAL.csv JSON_OUTPUT_FILE

Exit status 0 when they agree; 1 with what differs on standard error."""
import csv
import json
import sys

HEADER = ["Время", "Компьютер", "Связь", "Порт или устройство", "Модель прибора", "Номер прибора",
          "Номер версии ПО", "Цифровой идентификатор ПО", "Итог", "Причина"]


def main(journal_path, json_path):
    with open(journal_path, "rb") as raw:
        data = raw.read()
    problems = []
    if not data.startswith(b"\xef\xbb\xbf"):
        problems.append("no byte-order mark")
    if b"\n" in data.replace(b"\r\n", b""):
        problems.append("a line end that is not CR LF")
    with open(journal_path, encoding="utf-8-sig", newline="") as journal:
        rows = list(csv.reader(journal, delimiter=";"))
    with open(json_path, encoding="utf-8") as output:
        printed = json.load(output)
    if rows[0] != HEADER:
        problems.append(f"header {rows[0]}")
    row = dict(zip(HEADER, rows[-1]))
    if any(len(r) != len(HEADER) for r in rows):
        problems.append(f"rows of other lengths: {[len(r) for r in rows]}")
    expected = {
        "Связь": printed["link"] or "",
        "Модель прибора": printed["model"] if printed["found"] else "",
        "Номер версии ПО": printed["version"] if printed["found"] else "",
        "Цифровой идентификатор ПО": printed["digitalId"] if printed["found"] else "",
        "Итог": "найден" if printed["found"] else "не найден",
    }
    if printed["found"]:
        expected["Номер прибора"] = printed["model"].split("/", 1)[1]
    for column, value in expected.items():
        if row[column] != value:
            problems.append(f"{column}: {row[column]!r} in the journal, {value!r} from --json")
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
