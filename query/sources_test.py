#!/usr/bin/env python3
"""kavrel-query on databases of other formats: a MaxMind DB file that the
export wrote, and the CSV of the free city databases, written here.

- The sample exported as a MaxMind DB file and opened again gives the same
  lists, the same addresses for every district, region and city (diff
  reports no change), and the same lookup answers.
- convert writes a tab-separated database that reads back as the source;
  names that windows-1251 lacks are an error that names the first and leaves
  no file; a write that fails is status 1.
- IPv6 networks are counted on standard error.

    sources_test.py KAVREL_QUERY SAMPLE_DIR
"""
import os
import random
import sys
import tempfile

import cli_test_support
from cli_test_support import check

QUERY = sys.argv[1]
SAMPLE = os.path.join(sys.argv[2], "cidr_ru_master_index.db")
ENV = dict(os.environ, LC_ALL="ru_RU.UTF-8", LANG="ru_RU.UTF-8")


def run(*args, status=0):
    return cli_test_support.run(QUERY, ENV, *args, status=status)


def places_found(lookup_output):
    """Each line of lookup's output without the range found: the exported
    file holds the networks of each place's addresses, not its ranges."""
    return [line.split("\t")[:4] for line in lookup_output.splitlines()]


def main():
    with tempfile.TemporaryDirectory() as work:
        mmdb = os.path.join(work, "places.mmdb")
        run("--database", SAMPLE, "export", "--format", "mmdb",
            "--output", mmdb)

        for level in ("districts", "regions", "cities"):
            check(f"lists {level}",
                  run("--database", mmdb, "lists", level)[0],
                  run("--database", SAMPLE, "lists", level)[0])
        for level in ("district", "region", "city"):
            report, _ = run("diff", SAMPLE, mmdb, "--by", level, "--exit-code")
            check(f"diff --by {level}", report.splitlines()[-1],
                  "0 places changed: 0 addresses gained, 0 lost")

        rng = random.Random(7)
        addresses = [".".join(str(rng.randrange(256)) for _ in range(4))
                     for _ in range(3000)]
        # Addresses of records, and others.
        for line in run("--database", SAMPLE, "ranges", "--district",
                        "Центральный федеральный округ")[0].splitlines()[:500]:
            addresses.append(line.split("-")[0])
        check("lookup --best",
              places_found(run("--database", mmdb, "lookup", "--best",
                               *addresses)[0]),
              places_found(run("--database", SAMPLE, "lookup", "--best",
                               *addresses)[0]))

        # convert, and read back: the same records as the source's.
        converted = os.path.join(work, "converted.db")
        run("--database", mmdb, "convert", "--output", converted)
        table = os.path.join(work, "table.csv")
        table_back = os.path.join(work, "table_back.csv")
        run("--database", mmdb, "export", "--format", "csv-ranges",
            "--output", table)
        run("--database", converted, "export", "--format", "csv-ranges",
            "--output", table_back)
        with open(table, "rb") as a, open(table_back, "rb") as b:
            check("csv-ranges of the converted file", b.read(), a.read())
        with open(converted, "rb") as f:
            first = f.readline()
        check("a converted line's ending", first.endswith(b"\r\n"), True)
        check("a converted line's fields", len(first.split(b"\t")), 7)

        # A DB-IP CSV with an IPv6 line and a name windows-1251 lacks.
        dbip = os.path.join(work, "dbip-city-lite.csv")
        with open(dbip, "w", encoding="utf-8", newline="") as f:
            f.write('1.0.0.0,1.0.0.255,AS,JP,Tokyo,"東京, 都",35.6,139.7\r\n'
                    "2.0.0.0,2.0.0.9,EU,FR,Ile-de-France,Paris,48.8,2.3\r\n"
                    "2a00::,2a00::ff,EU,DE,Hessen,Frankfurt,50.1,8.6\r\n")
        out, err = run("--database", dbip, "ranges", "--district", "JP")
        check("DB-IP ranges", out, "1.0.0.0-1.0.0.255\n")
        check("DB-IP skipped", "skipped 1 IPv6 network" in err, True)
        refused = os.path.join(work, "refused.db")
        _, err = run("--database", dbip, "convert", "--output", refused,
                     status=1)
        check("the name windows-1251 lacks", '"東京, 都"' in err, True)
        check("no file left", os.path.exists(refused), False)
        run("--database", dbip, "convert", "--code-page", "utf-8",
            "--output", refused)
        check("UTF-8 read back",
              run("--database", refused, "lists", "cities")[0],
              "Paris\n東京, 都\n")
        run("--database", dbip, "convert", "--code-page", "utf-8",
            "--output", "/dev/full", status=1)
        run("--database", dbip, "convert", "--code-page", "klingon",
            "--output", refused, status=2)


main()
