#!/usr/bin/env python3
"""What `kavrel-query annotate` does, with Debian's python3-maxminddb on an
exported MaxMind DB file: each line of standard input, a tab and the
district, region and city of its client, the IPv4 address of its first
field ("-" for each where there is none). For timing against kavrel-query.

    bench/annotate_maxminddb.py FILE.mmdb < LOG > ANNOTATED
"""
import re
import sys

import maxminddb

ADDRESS = re.compile(rb"[ \t]*((?:(?:25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])\.){3}"
                     rb"(?:25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9]))(?:[ \t]|$)")
NONE = b"\t-\t-\t-"

with maxminddb.open_database(sys.argv[1], maxminddb.MODE_MMAP_EXT) as reader:
    out = sys.stdout.buffer
    for line in sys.stdin.buffer:
        end = b"\r\n" if line.endswith(b"\r\n") else b"\n" if line.endswith(b"\n") else b""
        text = line[: len(line) - len(end)]
        match = ADDRESS.match(text)
        data = reader.get(match.group(1).decode()) if match else None
        if data is None:
            out.write(text + NONE + end)
        else:
            # An empty name's key is left out.
            place = "\t".join((
                data.get("federal_district", {}).get("names", {}).get("ru", ""),
                data.get("subdivisions", [{}])[0].get("names", {}).get("ru", ""),
                data.get("city", {}).get("names", {}).get("ru", "")))
            out.write(text + b"\t" + place.encode() + end)
