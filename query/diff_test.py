#!/usr/bin/env python3
"""kavrel-query diff on pairs of small databases.

For each pair: the report's places and counts, --exit-code, and the nft and
ipset commands applied (as sets, here) to OLD's set giving NEW's; a pair of
both families reported for each (--family); where nft
can run in a network namespace of its own, the nft commands applied by nft
itself to OLD's set, loaded first, give NEW's addresses.

    query/diff_test.py KAVREL_QUERY
"""
import ipaddress
import itertools
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

QUERY = sys.argv[1]


def line(range_, city, region="Area", district="Zone"):
    return f"1\t2\t{range_}\tRU\t{city}\t{region}\t{district}\r\n"


TOWN = line("10.0.0.0 - 10.0.0.255", "Town")
PORT = line("10.0.1.0 - 10.0.1.255", "Port")
# name, OLD, NEW, NEW's code page, the places that changed (city: status)
PAIRS = [
    ("identical files", TOWN + PORT, PORT + TOWN, "utf-8", {}),
    ("a range moved from one city to another", TOWN + PORT,
     line("10.0.0.0 - 10.0.0.255", "Port") + PORT, "utf-8",
     {"Port": "changed", "Town": "gone"}),
    ("a city renamed", TOWN, line("10.0.0.0 - 10.0.0.255", "Город"), "utf-8",
     {"Город": "renamed"}),
    ("a city renamed and grown", TOWN, line("10.0.0.0 - 10.0.1.0", "Город"), "utf-8",
     {"Город": "new", "Town": "gone"}),
    ("a range split in two", TOWN,
     line("10.0.0.0 - 10.0.0.99", "Town") + line("10.0.0.100 - 10.0.0.255", "Town"),
     "utf-8", {}),
    ("a range grown, another cut", TOWN + PORT,
     line("10.0.0.0 - 10.0.2.9", "Town") + line("10.0.1.0 - 10.0.1.7", "Port"),
     "utf-8", {"Port": "changed", "Town": "changed"}),
    ("the code page alone", line("1.0.0.0 - 1.0.0.9", "Город"),
     line("1.0.0.0 - 1.0.0.9", "Город"), "cp1251", {}),
    ("a place only in OLD", TOWN + PORT, TOWN, "utf-8", {"Port": "gone"}),
    ("a place only in NEW", TOWN, TOWN + line("192.168.0.1 - 192.168.0.1", "Port"),
     "utf-8", {"Port": "new"}),
    ("a city moved to another region", TOWN + PORT,
     line("10.0.0.0 - 10.0.0.255", "Town", "Other") + PORT, "cp1251", {"Town": "moved"}),
]


def run(*arguments):
    return subprocess.run([QUERY, *arguments], capture_output=True, text=True,
                          env={**os.environ, "LC_ALL": "C"})


def place_sets(old, new, format_, place=("--district", "Zone")):
    """The place's set from OLD and from NEW, and the diff's commands. The
    same options make either version's set, with --allow-missing for a
    place that one of them lacks (an empty set)."""
    def set_of(database):
        result = run("--database", database, "ranges", *place, "--allow-missing",
                     "--format", format_, "--set-name", "s")
        assert result.returncode == 0, result.stderr
        return result.stdout
    changes = run("diff", old, new, *place, "--format", format_,
                  "--set-name", "s").stdout
    return set_of(old), set_of(new), changes


def nft_addresses(text):
    """The addresses of the set that `ranges --format nft` writes."""
    match = re.search(r"^add element inet \S+ \S+ \{\n(.*?)^\}", text, re.S | re.M)
    return {e.strip().rstrip(",") for e in match.group(1).split("\n") if e.strip()} if match else set()


def ipset_blocks(text):
    return {l.split()[2] for l in text.splitlines() if l.startswith("add ")}


def apply_nft(elements, commands):
    # A change that nft would apply later than a reload comes as the whole set.
    if commands.startswith("add table "):
        return nft_addresses(commands)
    elements = set(elements)
    for command in commands.splitlines():
        verb, items = re.match(r"(add|delete) element inet s s \{ (.*) \}$", command).groups()
        for item in items.split(", "):
            if verb == "delete":
                assert item in elements, f"deleting {item}, not in the set"
                elements.remove(item)
            else:
                assert item not in elements, f"adding {item} twice"
                elements.add(item)
    return elements


def apply_ipset(blocks, commands):
    if commands.startswith("create "):
        return ipset_blocks(commands)
    blocks = set(blocks)
    for command in commands.splitlines():
        verb, _, block = command.split()
        if verb == "del":
            assert block in blocks, f"deleting {block}, not in the set"
            blocks.remove(block)
        else:
            blocks.add(block)
    return blocks


def apply_in_kernel(work, set_text, changes):
    """The elements of the set after nft loads `set_text`, then `changes` in
    a second run, as on a firewall: in a network namespace of its own.
    None where nft cannot run so (no permission, no namespaces)."""
    paths = [os.path.join(work, name) for name in ("set.nft", "changes.nft")]
    for path, text in zip(paths, (set_text, changes)):
        with open(path, "w") as out:
            out.write(text)
    result = subprocess.run(
        ["unshare", "-n", "sh", "-c",
         f"nft -f {paths[0]} && nft -f {paths[1]} && nft list set inet s s"],
        capture_output=True, text=True)
    if result.returncode != 0:
        if re.search("permission|netlink|not permitted|unshare", result.stderr, re.I):
            return None
        raise AssertionError(f"nft: {result.stderr}")
    match = re.search(r"elements = \{(.*?)\}", result.stdout, re.S)
    return {e.strip() for e in match.group(1).split(",")} if match else set()


def addresses_of(elements):
    networks = []
    for element in elements:
        if "/" in element:  # as nft lists them
            networks.append(ipaddress.IPv4Network(element))
            continue
        first, _, last = element.partition("-")
        networks += ipaddress.summarize_address_range(
            ipaddress.IPv4Address(first.strip()), ipaddress.IPv4Address((last or first).strip()))
    return list(ipaddress.collapse_addresses(networks))


# Both families: Town's IPv6 grows, Harbour (IPv6 alone) is renamed, Port
# (IPv6 alone) is new, Dock's IPv4 shrinks.
DUAL_OLD = (TOWN + line("2001:db8:: - 2001:db8:0:ffff:ffff:ffff:ffff:ffff", "Town") +
            line("2a00:: - 2a00::ffff", "Harbour") + line("10.9.0.0 - 10.9.0.255", "Dock"))
DUAL_NEW = (TOWN + line("2001:db8:: - 2001:db8:1:ffff:ffff:ffff:ffff:ffff", "Town") +
            line("2a00:: - 2a00::ffff", "Gavan") + line("2a01::1 - 2a01::1", "Port") +
            line("10.9.0.0 - 10.9.0.127", "Dock"))
# --family: the places that changed.
DUAL_FAMILIES = {
    "both": {"Town": "changed", "Gavan": "renamed", "Port": "new", "Dock": "changed"},
    "ipv6": {"Town": "changed", "Gavan": "renamed", "Port": "new"},
    "ipv4": {"Dock": "changed"},
}


def check_both_families(work, failures):
    """The report of each family's changes, IPv6's counted exactly."""
    old, new = os.path.join(work, "dual_old.db"), os.path.join(work, "dual_new.db")
    for path, text in [(old, DUAL_OLD), (new, DUAL_NEW)]:
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
    for family, expected in DUAL_FAMILIES.items():
        report = run("diff", old, new, "--format", "json", "--family", family)
        objects = {json.loads(l)["place"]: json.loads(l) for l in report.stdout.splitlines()}
        statuses = {place: o["status"] for place, o in objects.items()}
        if report.returncode != 0 or statuses != expected:
            failures.append(f"both families, --family {family}: {statuses} {report.stderr}")
            continue
        if family == "ipv4":
            if any(k.startswith("ipv6") for o in objects.values() for k in o):
                failures.append("--family ipv4: IPv6 members written")
            continue
        town = objects["Town"]
        gained = ipaddress.IPv6Network("2001:db8:1::/48")
        if (town["ipv6_gained"] != [str(gained)] or town["ipv6_lost"] != []
                or town["ipv6_gained_addresses"] != str(gained.num_addresses)
                or town["ipv6_gained_networks_64"] != str(2 ** 16)):
            failures.append(f"both families: Town's IPv6 change {town}")
        if objects["Port"]["ipv6_gained"] != ["2a01::1/128"]:
            failures.append(f"both families: Port's IPv6 change {objects['Port']}")
    text = run("diff", old, new).stdout.splitlines()
    if not text or text[-1] != ("4 places changed: 0 addresses gained, 128 lost; "
                                "IPv6: 65537 /64 networks gained, 0 lost"):
        failures.append(f"both families: the summary {text[-1:]}")


def main():
    failures = []
    nft = shutil.which("nft")
    with tempfile.TemporaryDirectory() as work:
        check_both_families(work, failures)
        old, new = os.path.join(work, "old.db"), os.path.join(work, "new.db")
        for name0, old_text, new_text, code_page, expected in PAIRS:
            name = name0
            with open(old, "w", encoding="utf-8") as out:
                out.write(old_text)
            with open(new, "w", encoding=code_page) as out:
                out.write(new_text)
            report = run("diff", old, new, "--format", "json", "--exit-code")
            places = {json.loads(l)["place"]: json.loads(l)["status"]
                      for l in report.stdout.splitlines()}
            if places != expected or report.returncode != (1 if expected else 0):
                failures.append(f"{name}: {places} (status {report.returncode})")
            text = run("diff", old, new)
            summary = text.stdout.splitlines()[-1] if text.stdout else ""
            if text.returncode != 0 or not summary.startswith(
                    f"{len(expected)} place{'' if len(expected) == 1 else 's'} changed: "):
                failures.append(f"{name}: text report {text.stdout!r}")
            # The sets of the district and of each city that changed, updated
            # by the commands.
            places = [("--district", "Zone")] + [("--city", city) for city in expected]
            for (format_, elements_of, apply), place in itertools.product(
                    (("nft", nft_addresses, apply_nft), ("ipset", ipset_blocks, apply_ipset)),
                    places):
                name = f"{name0}, {' '.join(place)}"
                try:
                    was, is_, changes = place_sets(old, new, format_, place)
                except AssertionError as error:
                    failures.append(f"{name}: ranges: {error}")
                    continue
                try:
                    updated = apply(elements_of(was), changes)
                    if updated != elements_of(is_):
                        failures.append(f"{name}: {format_} gives {sorted(updated)}")
                except AssertionError as error:
                    failures.append(f"{name}: {format_}: {error}")
                if format_ == "nft" and nft and changes:
                    applied = apply_in_kernel(work, was, changes)
                    if applied is not None and addresses_of(applied) != addresses_of(
                            elements_of(is_)):
                        failures.append(f"{name}: nft applied gives {sorted(applied)}")
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print("PASS: diff")


if __name__ == "__main__":
    main()
