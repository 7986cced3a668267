#!/usr/bin/env python3
"""Several places at once, against Python's ipaddress.

On random small databases, with random places taken and excepted, checks
kavrel-query's answers against a model: the records taken are those whose
value is one of the values given for each option given, less those of any
place excepted; the CIDR blocks are collapse_addresses of the addresses
taken less the addresses excepted.

    query/place_algebra_test.py KAVREL_QUERY
"""
import ipaddress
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


def random_database(rng):
    lines = []
    for _ in range(rng.randint(0, 40)):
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


def addresses(record):
    first, last = (int(ipaddress.IPv4Address(x)) for x in record[2].split(" - "))
    if first > last:
        return []
    return list(ipaddress.summarize_address_range(
        ipaddress.IPv4Address(first), ipaddress.IPv4Address(last)))


def run(database, *arguments):
    result = subprocess.run([QUERY, "--database", database, *arguments],
                            capture_output=True, text=True, env={**os.environ, "LC_ALL": "C"})
    return result.returncode, result.stdout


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
            left = ipaddress.collapse_addresses(
                n for line in lines if is_taken(line) for n in addresses(line))
            out_ = list(ipaddress.collapse_addresses(
                n for line in lines if is_excepted(line) for n in addresses(line)))
            blocks = []
            for network in left:
                pieces = [network]
                for hole in out_:
                    pieces = [p for piece in pieces for p in (
                        piece.address_exclude(hole) if hole.subnet_of(piece)
                        else [] if piece.subnet_of(hole)
                        else [piece] if not piece.overlaps(hole) else None)]
                blocks += pieces
            expected_blocks = [str(b) for b in ipaddress.collapse_addresses(blocks)]

            status, text = run(database, "ranges", *arguments, "--format", "cidr")
            if status != 0 or text.split() != expected_blocks:
                print(f"FAIL: cidr, round {round_}: {arguments}\n  got {text.split()}\n  want {expected_blocks}")
                failures += 1
            status, text = run(database, "ranges", *arguments)
            expected_ranges = sorted(line[2].replace(" ", "") for line in kept)
            if status != 0 or sorted(text.split()) != expected_ranges:
                print(f"FAIL: ranges, round {round_}: {arguments}\n  got {sorted(text.split())}\n  want {expected_ranges}")
                failures += 1
    if failures:
        sys.exit(1)
    print("PASS: places taken and excepted")


if __name__ == "__main__":
    main()
