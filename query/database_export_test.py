#!/usr/bin/env python3
"""kavrel-query export read back by the tools its users run.

On the sample and on a generated database of nested and overlapping ranges
(in windows-1251): the CSV table loaded with Python's csv and ipaddress
(blocks ascending and disjoint, each address's place that of lookup --best),
and the MaxMind DB file read with Debian's python3-maxminddb and mmdblookup
(each address's place that of lookup --best, as IPv4 and IPv4-mapped IPv6,
each name under "en" too, in ASCII for Cyrillic ones, and no empty string);
the table of ranges read so too (ends as addresses and numbers agreeing).
On a generated database of both families, nested IPv6 ranges among them:
the MaxMind DB file's answer for IPv6 addresses (ranges' ends and their
neighbours, random ones) and for IPv4 ones in their four forms, by
python3-maxminddb, that of lookup --best.

    query/database_export_test.py KAVREL_QUERY SAMPLE_DIR
"""
import bisect
import csv
import ipaddress
import os
import random
import shutil
import subprocess
import sys
import tempfile

QUERY = sys.argv[1]
SAMPLE = os.path.join(sys.argv[2], "cidr_ru_master_index.db")
failures = 0


def fail(message):
    global failures
    failures += 1
    print("FAIL:", message)


def query(database, *arguments, stdin=None, threads=None):
    env = dict(os.environ)
    if threads is not None:
        env["KAVREL_THREADS"] = str(threads)
    return subprocess.run([QUERY, "--database", database, *arguments],
                          input=stdin, capture_output=True, check=True,
                          text=True, env=env)


def best_places(database, addresses):
    """lookup --best: address -> (district, region, city), or None."""
    output = subprocess.run(
        [QUERY, "--database", database, "lookup", "--best"],
        input="\n".join(addresses) + "\n", capture_output=True,
        text=True).stdout
    places = {}
    for row in output.splitlines():
        fields = row.split("\t")
        places[fields[0]] = None if fields[1] == "not found" else tuple(fields[1:4])
    return places


def generated_database(path):
    rng = random.Random(7)
    names = ["Москва", "Тверь", "Город, \"кавычки\"", "Сочи", "Пермь"]
    lines = []
    for _ in range(1500):
        bits = rng.randrange(25)
        first = rng.getrandbits(32) & ~((1 << bits) - 1)
        last = first + (rng.randrange(1 << bits) if rng.random() < 0.3
                        else (1 << bits) - 1)
        country = rng.choice(["RU", "RU", "KZ"])
        lines.append(f"1\t2\t{ipaddress.IPv4Address(first)} - "
                     f"{ipaddress.IPv4Address(last)}\t{country}\t"
                     f"{rng.choice(names)}\tОбласть {rng.randrange(4)}\t"
                     f"Округ {rng.randrange(2)}\r\n")
    lines.append("1\t2\t10.0.0.9 - 10.0.0.1\tRU\tBroken\tArea\tZone\r\n")
    with open(path, "wb") as out:
        out.write("".join(lines).encode("cp1251"))


def dual_database(path):
    """IPv4 ranges, and IPv6 ones as allocations are (/32 to /48, /64 and
    single addresses), some inside others."""
    rng = random.Random(13)
    names = ["Москва", "Тверь", "Berlin", "東京"]
    lines, ipv6 = [], []
    for _ in range(300):
        bits = rng.randrange(8, 25)
        first = rng.getrandbits(32) & ~((1 << bits) - 1)
        lines.append((str(ipaddress.IPv4Address(first)),
                      str(ipaddress.IPv4Address(first + (1 << bits) - 1))))
    for _ in range(600):
        prefix = rng.choice([32, 40, 48, 48, 56, 64, 64, 128])
        if ipv6 and rng.random() < 0.3:  # inside an earlier one
            outer = rng.choice(ipv6)
            base = int(outer.network_address) + rng.randrange(outer.num_addresses)
            prefix = max(prefix, outer.prefixlen)
        else:
            base = (0x2000 << 112) | rng.getrandbits(125)
        network = ipaddress.IPv6Network((base >> (128 - prefix) << (128 - prefix), prefix))
        ipv6.append(network)
        lines.append((str(network.network_address), str(network.broadcast_address)))
    with open(path, "w", encoding="utf-8") as out:
        for first, last in lines:
            name = rng.choice(names)
            out.write(f"1\t2\t{first} - {last}\tRU\t{name}\tОбласть {name}\tОкруг\r\n")
    return ipv6


def check_mmdb_of_both_families(work):
    name = "a database of both families"
    database = os.path.join(work, "dual.db")
    path = os.path.join(work, "dual.mmdb")
    ipv6 = dual_database(database)
    query(database, "export", "--format", "mmdb", "--output", path)
    try:
        import maxminddb
    except ImportError:
        print("SKIP: python3-maxminddb is not installed")
        return
    rng = random.Random(17)
    addresses = [str(ipaddress.IPv6Address((0x2000 << 112) | rng.getrandbits(125)))
                 for _ in range(1000)]
    for network in ipv6:
        for end in (int(network.network_address) - 1, int(network.network_address),
                    int(network.broadcast_address), int(network.broadcast_address) + 1,
                    int(network.network_address) + rng.randrange(network.num_addresses)):
            addresses.append(str(ipaddress.IPv6Address(end)))
    ipv4 = [str(ipaddress.IPv4Address(rng.getrandbits(32))) for _ in range(1000)]
    expected = best_places(database, addresses + ipv4)
    with maxminddb.open_database(path) as reader:
        if reader.metadata().ip_version != 6:
            fail(f"{name}: ip_version {reader.metadata().ip_version}")
        forms = [(a, a) for a in addresses]
        for address in ipv4:
            value = int(ipaddress.IPv4Address(address))
            forms += [(address, form) for form in (
                address, "::" + address, "::ffff:" + address,
                str(ipaddress.IPv6Address((0x2002 << 112) | (value << 80))))]
        for address, form in forms:
            data = reader.get(form)
            found = None if data is None else tuple(
                names_of(data, key).get("ru", "")
                for key in ("federal_district", "subdivisions", "city"))
            if found != expected[address]:
                fail(f"{name}: maxminddb gives {form} {found}, "
                     f"lookup --best {expected[address]}")
                return


def probe_addresses(blocks, count=4000):
    rng = random.Random(11)
    addresses = [str(ipaddress.IPv4Address(rng.getrandbits(32)))
                 for _ in range(count // 2)]
    for _ in range(count // 2):
        network = rng.choice(blocks)[0]
        offset = rng.randrange(network.num_addresses)
        addresses.append(str(network.network_address + offset))
    for network, _ in blocks[:200]:
        addresses += [str(network.network_address),
                      str(network.broadcast_address)]
    return addresses


def check_csv(database, path, name):
    with open(path, newline="", encoding="utf-8") as table:
        rows = list(csv.reader(table))
    if rows[0] != ["network", "district", "region", "city", "country"]:
        fail(f"{name}: the CSV header is {rows[0]}")
    blocks = [(ipaddress.IPv4Network(row[0]), tuple(row[1:]))
              for row in rows[1:]]
    for (a, _), (b, _) in zip(blocks, blocks[1:]):
        if a.broadcast_address >= b.network_address:
            fail(f"{name}: CSV blocks {a} and {b} overlap or are out of order")
            break
    starts = [int(network.network_address) for network, _ in blocks]
    addresses = probe_addresses(blocks)
    expected = best_places(database, addresses)
    for address in addresses:
        value = int(ipaddress.IPv4Address(address))
        i = bisect.bisect_right(starts, value) - 1
        found = None
        if i >= 0 and ipaddress.IPv4Address(value) in blocks[i][0]:
            found = blocks[i][1][:3]
        if found != expected[address]:
            fail(f"{name}: CSV gives {address} {found}, "
                 f"lookup --best {expected[address]}")
            break
    return blocks


def check_csv_ranges(database, path, name):
    with open(path, newline="", encoding="utf-8") as table:
        rows = list(csv.reader(table))
    if rows[0] != ["first", "last", "first_int", "last_int", "district", "region",
                   "city", "country"]:
        fail(f"{name}: the range table's header is {rows[0]}")
    ranges = []
    for row in rows[1:]:
        first, last = ipaddress.IPv4Address(row[0]), ipaddress.IPv4Address(row[1])
        if (int(first), int(last)) != (int(row[2]), int(row[3])) or first > last:
            fail(f"{name}: the range row {row}")
            return
        ranges.append((int(first), int(last), tuple(row[4:7])))
    for (_, a, _), (b, _, _) in zip(ranges, ranges[1:]):
        if a >= b:
            fail(f"{name}: ranges out of order or overlapping at {b}")
            return
    starts = [first for first, _, _ in ranges]
    rng = random.Random(5)
    addresses = [str(ipaddress.IPv4Address(rng.getrandbits(32))) for _ in range(1000)]
    addresses += [str(ipaddress.IPv4Address(end)) for first, last, _ in ranges[:300]
                  for end in (first, last, last + 1) if end < 2 ** 32]
    expected = best_places(database, addresses)
    for address in addresses:
        value = int(ipaddress.IPv4Address(address))
        i = bisect.bisect_right(starts, value) - 1
        found = ranges[i][2] if i >= 0 and value <= ranges[i][1] else None
        if found != expected[address]:
            fail(f"{name}: the range table gives {address} {found}, "
                 f"lookup --best {expected[address]}")
            return


def names_of(data, key):
    """The names map of data[key] (of its first member for a list), or {}."""
    value = data.get(key, {})
    if isinstance(value, list):
        value = value[0] if value else {}
    return value.get("names", {})


def check_mmdb(database, path, blocks, name):
    addresses = probe_addresses(blocks, 2000)
    expected = best_places(database, addresses)
    countries = {network: place[3] for network, place in blocks}
    try:
        import maxminddb
    except ImportError:
        print("SKIP: python3-maxminddb is not installed")
        maxminddb = None
    if maxminddb is not None:
        with maxminddb.open_database(path) as reader:
            if reader.metadata().database_type != "Kavrel-City":
                fail(f"{name}: database_type {reader.metadata().database_type}")
            for address in addresses:
                six_to_four = ipaddress.IPv6Address(
                    (0x2002 << 112) | (int(ipaddress.IPv4Address(address)) << 80) | 5)
                for form in (address, "::ffff:" + address, str(six_to_four)):
                    data = reader.get(form)
                    found = None if data is None else tuple(
                        names_of(data, key).get("ru", "")
                        for key in ("federal_district", "subdivisions", "city"))
                    for key in ("federal_district", "subdivisions", "city") if data else ():
                        names = names_of(data, key)
                        if "" in names.values() or (names and set(names) != {"ru", "en"}):
                            fail(f"{name}: the names of {key} at {form}: {names}")
                            return
                        if names and any(ord(c) > 127 for c in names["en"]) and not (
                                names["en"] == names["ru"]):
                            fail(f"{name}: {key}'s English name {names['en']!r}")
                            return
                    if found != expected[address]:
                        fail(f"{name}: maxminddb gives {form} {found}, "
                             f"lookup --best {expected[address]}")
                        return
            network, place = blocks[len(blocks) // 2]
            if reader.get(str(network.network_address))["country"]["iso_code"] != place[3]:
                fail(f"{name}: the country of {network}")
    if shutil.which("mmdblookup") is None:
        print("SKIP: mmdblookup is not installed")
        return
    for address in addresses[:: len(addresses) // 20]:
        result = subprocess.run(
            ["mmdblookup", "--file", path, "--ip", address, "city", "names",
             "ru"], capture_output=True, text=True)
        # "CITY" <utf8_string>, the text as it is between the outer quotes.
        shown = result.stdout.strip()
        found = shown[shown.find('"') + 1:shown.rfind('"')] if shown else None
        want = expected[address][2] if expected[address] else None
        if found != want:
            fail(f"{name}: mmdblookup gives {address} {found!r}, "
                 f"lookup --best {want!r}")
            return


with tempfile.TemporaryDirectory() as work:
    generated = os.path.join(work, "generated.db")
    generated_database(generated)
    for name, database in (("the sample", SAMPLE), ("a generated database", generated)):
        table = os.path.join(work, "table.csv")
        range_table = os.path.join(work, "ranges.csv")
        mmdb = os.path.join(work, "places.mmdb")
        query(database, "export", "--format", "csv", "--output", table)
        query(database, "export", "--format", "csv-ranges", "--output", range_table)
        check_csv_ranges(database, range_table, name)
        result = query(database, "export", "--format", "mmdb", "--output", mmdb)
        if database == generated and "left out 1 range" not in result.stderr:
            fail(f"{name}: the broken range is not said: {result.stderr!r}")
        blocks = check_csv(database, table, name)
        check_mmdb(database, mmdb, blocks, name)
        # The same file gives the same bytes, on any number of threads.
        again = os.path.join(work, "again.mmdb")
        for threads in (None, 1, 3):
            query(database, "export", "--format", "mmdb", "--output", again,
                  threads=threads)
            if open(mmdb, "rb").read() != open(again, "rb").read():
                fail(f"{name}: two exports of one file differ "
                     f"(KAVREL_THREADS={threads})")
    check_mmdb_of_both_families(work)

print("PASS: database exports" if failures == 0 else f"{failures} failures")
sys.exit(1 if failures else 0)
