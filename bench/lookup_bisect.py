#!/usr/bin/env python3
"""Address lookup the short way, for comparing kavrel-query lookup with.

    bench/lookup_bisect.py DATABASE < addresses

Reads the database's ranges (field 3, "a.b.c.d - e.f.g.h") with their city,
region and district, sorts them by first address and answers each address
of standard input with bisect, printing what `kavrel-query lookup` prints:
ADDRESS, district, region, city and range for each range that holds it, or
ADDRESS and "not found".
"""
import bisect
import ipaddress
import sys


def read_database(path):
    data = open(path, "rb").read()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        text = data.decode("cp1251")
    records = []
    for line in text.splitlines():
        fields = line.split("\t")
        if len(fields) < 7:
            continue
        text_range = fields[2].replace(" ", "")
        try:
            first, last = (int(ipaddress.IPv4Address(a))
                           for a in text_range.split("-"))
        except ValueError:
            continue
        records.append((first, last, fields[6], fields[5], fields[4],
                        text_range))
    records.sort()
    return records


def main():
    records = read_database(sys.argv[1])
    firsts = [record[0] for record in records]
    # The largest last address of each prefix, so that ranges that start
    # earlier and hold the address are found too.
    max_last, largest = [], -1
    for record in records:
        largest = max(largest, record[1])
        max_last.append(largest)
    out = []
    for line in sys.stdin:
        text = line.strip()
        try:
            address = int(ipaddress.IPv4Address(text))
        except ValueError:
            print(f'"{text}" is not an IPv4 address', file=sys.stderr)
            continue
        i = bisect.bisect_right(firsts, address) - 1
        found = []
        while i >= 0 and max_last[i] >= address:
            if records[i][1] >= address:
                found.append(records[i])
            i -= 1
        if not found:
            out.append(f"{text}\tnot found\n")
        for _, _, district, region, city, text_range in reversed(found):
            out.append(f"{text}\t{district}\t{region}\t{city}\t{text_range}\n")
    sys.stdout.write("".join(out))


main()
