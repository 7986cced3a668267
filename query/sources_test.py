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
- A GeoIP city file (written by MaxMind::DB::Writer) exported as a MaxMind
  DB file keeps its countries' names where GeoIP readers look for them
  (country.names), under the language they were read in, as libmaxminddb's
  mmdblookup finds them.

    sources_test.py KAVREL_QUERY SAMPLE_DIR
"""
import json
import os
import random
import subprocess
import sys
import tempfile

import cli_test_support
from cli_test_support import check

QUERY = sys.argv[1]
SAMPLE = os.path.join(sys.argv[2], "cidr_ru_master_index.db")
SOURCE_DIR = os.path.dirname(os.path.abspath(sys.argv[2]))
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
        check("DB-IP ranges of IPv6",
              run("--database", dbip, "ranges", "--district", "DE")[0],
              "2a00::-2a00::ff\n")
        refused = os.path.join(work, "refused.db")
        _, err = run("--database", dbip, "convert", "--output", refused,
                     status=1)
        check("the name windows-1251 lacks", '"東京, 都"' in err, True)
        check("no file left", os.path.exists(refused), False)
        run("--database", dbip, "convert", "--code-page", "utf-8",
            "--output", refused)
        check("UTF-8 read back",
              run("--database", refused, "lists", "cities")[0],
              "Frankfurt\nParis\n東京, 都\n")
        run("--database", dbip, "convert", "--code-page", "utf-8",
            "--output", "/dev/full", status=1)
        run("--database", dbip, "convert", "--code-page", "klingon",
            "--output", refused, status=2)


def mmdblookup(path, address, *keys):
    """What libmaxminddb's mmdblookup finds at `keys` for `address`: the
    string, or None where the file has nothing there."""
    result = subprocess.run(["mmdblookup", "--file", path, "--ip", address, *keys],
                            capture_output=True, text=True)
    if result.returncode != 0 or "<utf8_string>" not in result.stdout:
        return None
    return result.stdout.split('"')[1]


def check_geoip_export():
    with tempfile.TemporaryDirectory() as work:
        spec = os.path.join(work, "spec.json")
        with open(spec, "w", encoding="utf-8") as f:
            json.dump({"ip_version": 6, "alias_ipv6_to_ipv4": 1, "networks": [
                ["10.0.0.0/8", {"country": {"iso_code": "RU",
                                            "names": {"en": "Russia", "ru": "Россия"}},
                                "city": {"names": {"en": "Moscow", "ru": "Москва"}}}]]},
                      f, ensure_ascii=False)
        city = os.path.join(work, "city.mmdb")
        subprocess.run(["perl", os.path.join(SOURCE_DIR, "range_index/sources/testing/write_mmdb.pl"),
                        spec, city], check=True)
        for language, country, absent in (("en", "Russia", "ru"), ("ru", "Россия", None)):
            exported = os.path.join(work, f"export-{language}.mmdb")
            run("--language", language, "--database", city, "export", "--format", "mmdb",
                "--output", exported)
            check(f"{language}: country.names.{language}",
                  mmdblookup(exported, "10.1.2.3", "country", "names", language), country)
            check(f"{language}: country.iso_code",
                  mmdblookup(exported, "10.1.2.3", "country", "iso_code"), "RU")
            check(f"{language}: no federal district",
                  mmdblookup(exported, "10.1.2.3", "federal_district", "names", "en"), None)
            if absent:
                check(f"{language}: no names under {absent}",
                      mmdblookup(exported, "10.1.2.3", "country", "names", absent), None)
        # The tab-separated database's districts stay federal districts.
        sample = os.path.join(work, "sample.mmdb")
        run("--database", SAMPLE, "export", "--format", "mmdb", "--output", sample)
        first = run("--database", SAMPLE, "ranges", "--district",
                    "Центральный федеральный округ")[0].split("-")[0]
        check("the sample's federal district",
              mmdblookup(sample, first, "federal_district", "names", "ru"),
              "Центральный федеральный округ")


main()
check_geoip_export()
