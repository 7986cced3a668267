#!/usr/bin/env python3
"""Several places at once, against Python's ipaddress.

On random small databases of IPv4 and IPv6 lines, with random places taken
and excepted, checks kavrel-query's answers against a model: the records
taken are those whose value is one of the values given for each option
given, less those of any place excepted; the CIDR blocks are, for each
family (IPv4 first), collapse_addresses of the addresses taken less the
addresses excepted; the IPv6 totals count those blocks.

    query/place_algebra_test.py KAVREL_QUERY
"""
import ipaddress
import json
import os
import random
import subprocess
import sys
import tempfile

QUERY = sys.argv[1]
DISTRICTS = ["Zone", "South", "North"]
REGIONS = ["Area", "Oblast", "Krai", "Okrug"]
CITIES = ["Town", "Village", "Port", "Kirovsk", "Mill"]
OPTIONS = {"district": 6, "region": 5, "city": 4}  # field of each, from 0


def random_ipv6_range(rng):
    """A range text of two IPv6 addresses, in one of the forms users write."""
    base = rng.choice([0x20010db8 << 96, 0x2a000000 << 96, 0, 2**128 - 2**20])
    first = base + rng.randrange(0, 2**rng.choice([8, 20, 66, 82]))
    first = min(first, 2**128 - 1)
    last = min(first + rng.randrange(0, 2**rng.choice([4, 16, 64, 72])), 2**128 - 1)
    if rng.random() < 0.05:
        first, last = last, first  # a range of no address
    texts = [ipaddress.IPv6Address(x) for x in (first, last)]
    form = rng.choice(["compressed", "exploded", "upper"])
    texts = [t.exploded if form == "exploded" else
             str(t).upper() if form == "upper" else str(t) for t in texts]
    return f"{texts[0]} - {texts[1]}"


def random_database(rng):
    lines = []
    with_ipv6 = rng.random() < 0.5
    for _ in range(rng.randint(0, 40)):
        if with_ipv6 and rng.random() < 0.4:
            lines.append(["1", "2", random_ipv6_range(rng), "RU",
                          rng.choice(CITIES), rng.choice(REGIONS),
                          rng.choice(DISTRICTS)])
            continue
        first = rng.choice([0, 2**32 - 300]) if rng.random() < 0.1 else rng.randrange(0, 2**32 - 300)
        if rng.random() < 0.5:
            first = 167772160 + rng.randrange(0, 4096)  # 10.0.x.x: overlaps
        last = min(first + rng.randrange(0, 600), 2**32 - 1)
        if rng.random() < 0.05:
            first, last = last, first  # a range the count cannot read
        lines.append([
            "1", "2",
            f"{ipaddress.IPv4Address(first)} - {ipaddress.IPv4Address(last)}",
            "RU", rng.choice(CITIES), rng.choice(REGIONS), rng.choice(DISTRICTS),
        ])
    return lines


def is_ipv6(record):
    return ":" in record[2]


def ends(record):
    return [ipaddress.ip_address(x) for x in record[2].split(" - ")]


def addresses(record):
    first, last = ends(record)
    if first > last:
        return []
    return list(ipaddress.summarize_address_range(first, last))


def range_text(record):
    """The range as `ranges` prints it: IPv6 ends in RFC 5952's form, but
    for a range of no address, which is a line that the count cannot read,
    kept as its text."""
    if is_ipv6(record) and addresses(record):
        return "-".join(str(x) for x in ends(record))
    return record[2].replace(" ", "")


def union_less(taken, excepted):
    """The fewest blocks of the addresses of `taken` less `excepted`."""
    left = ipaddress.collapse_addresses(n for line in taken for n in addresses(line))
    out_ = list(ipaddress.collapse_addresses(n for line in excepted for n in addresses(line)))
    blocks = []
    for network in left:
        pieces = [network]
        for hole in out_:
            pieces = [p for piece in pieces for p in (
                piece.address_exclude(hole) if hole.subnet_of(piece)
                else [] if piece.subnet_of(hole)
                else [piece] if not piece.overlaps(hole) else None)]
        blocks += pieces
    return list(ipaddress.collapse_addresses(blocks))


def networks_touched(blocks, prefix):
    whole = sum(1 << (prefix - b.prefixlen) for b in blocks if b.prefixlen <= prefix)
    parts = {b.supernet(new_prefix=prefix) for b in blocks if b.prefixlen > prefix}
    return whole + len(parts), bool(parts)


def run(database, *arguments):
    result = subprocess.run([QUERY, "--database", database, *arguments],
                            capture_output=True, text=True, env={**os.environ, "LC_ALL": "C"})
    return result.returncode, result.stdout


def check_ipv6_lookups(rng, database, lines, round_):
    """lookup --best of IPv6 addresses, as given and near the lines' ends:
    the smallest range that holds each (any of equal ones), and lookup of
    all: every range that holds it."""
    ranges = [(ends(l), l) for l in lines if is_ipv6(l) and addresses(l)]
    asked = [ipaddress.IPv6Address(rng.getrandbits(128))]
    for (first, last), _ in ranges:
        for end in (int(first), int(last)):
            asked += [ipaddress.IPv6Address(min(max(end + d, 0), 2**128 - 1)) for d in (-1, 0, 1)]
    asked = list(dict.fromkeys(asked))  # each once: a line each
    failures = 0
    _, best_text = run(database, "lookup", "--best", *map(str, asked))
    _, all_text = run(database, "lookup", *map(str, asked))
    for address in asked:
        holding = [(int(last) - int(first), f"{first}-{last}", line)
                   for (first, last), line in ranges if first <= address <= last]
        got = [l.split("\t") for l in best_text.splitlines() if l.split("\t")[0] == str(address)]
        want_size = min(h[0] for h in holding) if holding else None
        if not holding:
            ok = got == [[str(address), "not found"]]
        else:
            ok = len(got) == 1 and any(h[0] == want_size and got[0][4] == h[1] and
                                       got[0][1:4] == [h[2][6], h[2][5], h[2][4]] for h in holding)
        every = sorted(l.split("\t")[4] for l in all_text.splitlines()
                       if l.split("\t")[0] == str(address) and len(l.split("\t")) == 5)
        if not ok or every != sorted(h[1] for h in holding):
            print(f"FAIL: lookup of {address}, round {round_}: {got}, {every}")
            failures += 1
    return failures


def main():
    rng = random.Random(2026)
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        database = os.path.join(work, "db")
        for round_ in range(150):
            lines = random_database(rng)
            with open(database, "w") as out:
                out.writelines("\t".join(line) + "\n" for line in lines)
            present = {option: sorted({line[field] for line in lines})
                       for option, field in OPTIONS.items()}
            taken, excepted = {}, {}
            arguments = []
            for option in OPTIONS:
                if present[option] and rng.random() < 0.6:
                    taken[option] = rng.sample(present[option], rng.randint(1, len(present[option])))
                    arguments += [a for v in taken[option] for a in (f"--{option}", v)]
                if present[option] and rng.random() < 0.4:
                    excepted[option] = rng.sample(present[option], 1)
                    arguments += [f"--except-{option}", excepted[option][0]]
            if not taken:
                continue

            def is_taken(line):
                return all(line[OPTIONS[o]] in v for o, v in taken.items())

            def is_excepted(line):
                return any(line[OPTIONS[o]] in v for o, v in excepted.items())

            kept = [line for line in lines if is_taken(line) and not is_excepted(line)]
            expected_blocks = []
            for family in (False, True):
                blocks = union_less(
                    [l for l in lines if is_taken(l) and is_ipv6(l) == family],
                    [l for l in lines if is_excepted(l) and is_ipv6(l) == family])
                expected_blocks += [str(b) for b in blocks]
                if family:
                    ipv6_blocks = blocks

            status, text = run(database, "ranges", *arguments, "--format", "cidr")
            if status != 0 or text.split() != expected_blocks:
                print(f"FAIL: cidr, round {round_}: {arguments}\n  got {text.split()}\n  want {expected_blocks}")
                failures += 1
            status, text = run(database, "ranges", *arguments)
            expected_ranges = sorted(range_text(line) for line in kept)
            if status != 0 or sorted(text.split()) != expected_ranges:
                print(f"FAIL: ranges, round {round_}: {arguments}\n  got {sorted(text.split())}\n  want {expected_ranges}")
                failures += 1
            if round_ % 10 == 0:
                # convert writes the IPv6 lines too, with their numbers, and
                # the copy picks the same ranges.
                converted = os.path.join(work, "converted")
                run(database, "convert", "--code-page", "utf-8", "--output", converted)
                with open(converted, encoding="utf-8") as f:
                    rows = [r.rstrip("\r\n").split("\t") for r in f]
                numbers = sorted((r[0], r[1]) for r in rows if ":" in r[2] and r[0])
                want = sorted((str(int(a)), str(int(b))) for a, b in
                              (ends(l) for l in lines if is_ipv6(l) and addresses(l)))
                _, again = run(converted, "ranges", *arguments)
                if numbers != want or sorted(again.split()) != sorted(text.split()):
                    print(f"FAIL: convert, round {round_}: {numbers} {want}")
                    failures += 1
            if round_ % 5 == 0 and any(is_ipv6(l) for l in lines):
                failures += check_ipv6_lookups(rng, database, lines, round_)
            ipv6_kept = [l for l in kept if is_ipv6(l) and addresses(l)]
            status, text = run(database, "totals", *arguments, "--json")
            totals = json.loads(text) if text else {}
            expected = {}
            if ipv6_kept:
                count_64, partial = networks_touched(ipv6_blocks, 64)
                expected = {
                    "ipv6_ranges": len(ipv6_kept),
                    "ipv6_addresses": str(sum(b.num_addresses for b in ipv6_blocks)),
                    "ipv6_networks_64": str(count_64),
                    "ipv6_networks_64_partial": partial,
                    "ipv6_networks_48": str(networks_touched(ipv6_blocks, 48)[0]),
                    "ipv6_cidr_blocks": len(ipv6_blocks),
                }
            got = {k: v for k, v in totals.items() if k in expected}
            if status not in (0, 1) or got != expected or (
                    not expected and any(k.startswith("ipv6") for k in totals)):
                print(f"FAIL: totals, round {round_}: {arguments}\n  got {totals}\n  want {expected}")
                failures += 1
    if failures:
        sys.exit(1)
    print("PASS: places taken and excepted")


if __name__ == "__main__":
    main()
