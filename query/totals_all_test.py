#!/usr/bin/env python3
"""kavrel-query totals --all: every place of a level in one table.

Each row's figures are those of `totals` for that place alone; the rows are
in the order of `lists`; the share is the place's distinct addresses over
the database's; CSV quotes names as the exports do; a place whose count
stops at a range it cannot read is still a row, and makes the status 1.

    totals_all_test.py KAVREL_QUERY SAMPLE_DIR
"""
import csv
import io
import json
import os
import sys
import tempfile

import cli_test_support
from cli_test_support import check

QUERY = sys.argv[1]
SAMPLE = os.path.join(sys.argv[2], "cidr_ru_master_index.db")
ENV = dict(os.environ, LC_ALL="ru_RU.UTF-8")


def run(*args, status=0):
    return cli_test_support.run(QUERY, ENV, *args, status=status)


def main():
    for level, plural in (("district", "districts"), ("region", "regions"),
                          ("city", "cities")):
        rows = [json.loads(line) for line in run(
            "--database", SAMPLE, "totals", "--all", "--by", level,
            "--json")[0].splitlines()]
        check(f"{level}: the lists' order", [row[level] for row in rows],
              run("--database", SAMPLE, "lists", plural)[0].splitlines())
        # Every district and region, and every tenth city, alone.
        for row in rows if level != "city" else rows[::10]:
            alone = json.loads(run("--database", SAMPLE, "totals",
                                   f"--{level}", row[level], "--json")[0])
            check(f"{row[level]}", (row["records"], row["addresses"],
                                    row["distinct_addresses"], row["error"]),
                  (alone["ranges"], alone["addresses"],
                   alone["distinct_addresses"], alone["error"]))
        database = {round(row["distinct_addresses"] / row["share"])
                    for row in rows if row["share"] > 0}
        check(f"{level}: one database total", len(database), 1)
        text = run("--database", SAMPLE, "totals", "--all", "--by", level)[0]
        check(f"{level}: the text's header", text.splitlines()[0],
              f"{level}\trecords\taddresses\tdistinct_addresses\tshare")
        check(f"{level}: a text line a place", len(text.splitlines()),
              len(rows) + 1)

    with tempfile.TemporaryDirectory() as work:
        db = os.path.join(work, "odd.db")
        with open(db, "w", encoding="utf-8", newline="") as f:
            f.write('1\t2\t1.0.0.0 - 1.0.0.255\tRU\tГород, "Новый"\tОбласть'
                    "\tОкруг\r\n"
                    "1\t2\t1.0.0.128 - 1.0.1.127\tRU\tДругой\tОбласть\tОкруг\r\n"
                    "1\t2\t9.0.0.9 - 9.0.0.1\tRU\tДругой\tОбласть\tОкруг\r\n")
        out, err = run("--database", db, "totals", "--all", "--format", "csv",
                       status=1)
        check("stopped count said", "stopped at a range it cannot read" in err,
              True)
        rows = list(csv.reader(io.StringIO(out, newline="")))
        check("CSV", rows, [
            ["city", "records", "addresses", "distinct_addresses", "share"],
            ['Город, "Новый"', "1", "256", "256", "0.666667"],
            ["Другой", "2", "256", "256", "0.666667"]])
        # A database of IPv6 ranges: two columns more, each place's IPv6
        # ranges and the /64s of their union (two ranges in one /64 count
        # it once); a city of IPv6 lines alone is a row.
        dual = os.path.join(work, "dual.db")
        with open(dual, "w", encoding="utf-8") as f:
            f.write("1\t2\t1.0.0.0 - 1.0.0.255\tRU\tГород\tОбласть\tОкруг\n"
                    "1\t2\t2001:db8:: - 2001:db8::ff\tRU\tГород\tОбласть\tОкруг\n"
                    "1\t2\t2001:db8::1:0 - 2001:db8::1:ff\tRU\tГород\tОбласть\tОкруг\n"
                    "1\t2\t2001:db9:: - 2001:db9:0:1:ffff:ffff:ffff:ffff\tRU\tПорт"
                    "\tОбласть\tОкруг\n")
        rows = list(csv.reader(io.StringIO(
            run("--database", dual, "totals", "--all", "--format", "csv")[0], newline="")))
        check("CSV of both families", rows, [
            ["city", "records", "addresses", "distinct_addresses", "share",
             "ipv6_ranges", "ipv6_networks_64"],
            ["Город", "1", "256", "256", "1.000000", "2", "1"],
            ["Порт", "0", "0", "0", "0.000000", "1", "2"]])
        run("--database", db, "totals", "--all", "--city", "Другой", status=2)
        run("--database", db, "totals", "--by", "city", status=2)
        run("--database", db, "totals", "--all", "--json", "--format", "csv",
            status=2)


main()
