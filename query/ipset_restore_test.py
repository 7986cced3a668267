#!/usr/bin/env python3
"""The ipset commands of `ranges` and `diff` restored by the real ipset.

In a network namespace of its own, as on a firewall: sets of 30,000, then
70,000, then 20,000 blocks restored under one name, each over the one
before, must each list their blocks exactly; so must `diff --format ipset`
OLD NEW restored over OLD's set, whether it writes a delta or, for a change
larger than the set, the whole set. A database of both families restores
its IPv6 blocks into a set of family inet6, s_v6, beside s, just as
exactly. Exits 77 (skipped) where ipset or network namespaces are not to
be had.

    query/ipset_restore_test.py KAVREL_QUERY
"""
import ipaddress
import os
import re
import shutil
import subprocess
import sys
import tempfile

QUERY = sys.argv[1]
SKIP = 77


def database(blocks, start=0, ipv6_blocks=0):
    """A district of `blocks` single addresses, none next to another, and
    of `ipv6_blocks` IPv6 /64s likewise."""
    lines = []
    for i in range(start, start + blocks):
        address = ipaddress.IPv4Address(0x0A000000 + 2 * i)
        lines.append(f"1\t2\t{address} - {address}\tRU\tTown\tArea\tZone\n")
    for i in range(start, start + ipv6_blocks):
        network = ipaddress.IPv6Network(((0x20010db8 << 96) + (2 * i << 64), 64))
        lines.append(f"1\t2\t{network[0]} - {network[-1]}\tRU\tTown\tArea\tZone\n")
    return "".join(lines)


def query(*arguments):
    result = subprocess.run([QUERY, *arguments], capture_output=True, text=True,
                            env={**os.environ, "LC_ALL": "C"}, check=True)
    return result.stdout, result.stderr


def blocks_of(database_path, family="ipv4"):
    text, _ = query("--database", database_path, "ranges", "--district", "Zone",
                    "--format", "cidr", "--family", family)
    return {ipaddress.ip_network(l) for l in text.split()}


def restore_in_namespace(work, restores, listed="s"):
    """Restores each text in turn with `ipset restore`, in one new network
    namespace; returns (exit status, the listing of set `listed`, stderr)."""
    script = []
    for i, text in enumerate(restores):
        path = os.path.join(work, f"restore{i}")
        with open(path, "w") as out:
            out.write(text)
        script.append(f"ipset restore -file {path}")
    script = " && ".join(script) + f"; status=$?; ipset list {listed}; ipset list -n; exit $status"
    result = subprocess.run(["unshare", "-n", "sh", "-c", script],
                            capture_output=True, text=True)
    return result.returncode, result.stdout, result.stderr


def members(listing):
    body = listing.split("Members:\n", 1)[1] if "Members:\n" in listing else ""
    return {ipaddress.ip_network(l.strip()) for l in body.splitlines()
            if re.match(r"[0-9a-f]+[.:]", l.strip())}


def maxelem(listing):
    return int(re.search(r"maxelem (\d+)", listing).group(1))


def main():
    if not shutil.which("ipset") or not shutil.which("unshare"):
        print("SKIP: no ipset or unshare")
        sys.exit(SKIP)
    probe = subprocess.run(["unshare", "-n", "ipset", "list"], capture_output=True, text=True)
    if probe.returncode != 0:
        print(f"SKIP: ipset cannot run in a namespace here: {probe.stderr.strip()}")
        sys.exit(SKIP)

    failures = []
    with tempfile.TemporaryDirectory() as work:
        paths = {}
        # name: number of blocks and the first; "moved" shares no block with
        # "small", so that its diff is larger than the set.
        for name, (count, start) in {"small": (30_000, 0), "large": (70_000, 100),
                                     "smaller": (20_000, 50), "moved": (30_000, 40_000)}.items():
            paths[name] = os.path.join(work, f"{name}.db")
            with open(paths[name], "w") as out:
                out.write(database(count, start))

        def ranges(name):
            return query("--database", paths[name], "ranges", "--district", "Zone",
                         "--format", "ipset", "--set-name", "s")[0]

        def diff(old, new):
            return query("diff", paths[old], paths[new], "--district", "Zone",
                         "--format", "ipset", "--set-name", "s")

        cases = [
            # name, restores (a file's ranges, or the diff of two), the file
            # whose blocks the set must hold, whether the last diff must be
            # written whole
            ("ranges of three sizes, each over the one before", ["small", "large", "smaller"],
             "smaller", None),
            ("ranges loaded twice", ["large", "large"], "large", None),
            ("a delta to a larger set", ["small", ("small", "large")], "large", False),
            # 50,000 deleted and 50 added: more than the 20,000 of the set.
            ("a diff to a much smaller set", ["small", ("small", "large"), ("large", "smaller")],
             "smaller", True),
            ("a change larger than the set", ["small", ("small", "moved")], "moved", True),
        ]
        for name, steps, expected, whole in cases:
            texts = []
            for step in steps:
                if isinstance(step, str):
                    texts.append(ranges(step))
                    continue
                text, said = diff(*step)
                texts.append(text)
                if step == steps[-1] and whole is not None:
                    if whole != text.startswith("create "):
                        failures.append(f"{name}: {'a delta' if whole else 'the whole set'} written")
                    if whole != ("whole set" in said):
                        failures.append(f"{name}: standard error {said!r}")
            status, listing, errors = restore_in_namespace(work, texts)
            if status != 0:
                failures.append(f"{name}: ipset restore failed: {errors.strip()}")
                continue
            if members(listing) != blocks_of(paths[expected]):
                failures.append(f"{name}: the set differs from {expected}'s blocks")
            if maxelem(listing) != 4294967295:
                failures.append(f"{name}: maxelem {maxelem(listing)}")
            if "s-new" in listing:
                failures.append(f"{name}: the temporary set was left")

        # Both families, each restored over the other's sets and twice.
        for name, (count, start, ipv6_count) in {"dual": (2_000, 0, 3_000),
                                                 "dual_other": (1_000, 500, 5_000)}.items():
            paths[name] = os.path.join(work, f"{name}.db")
            with open(paths[name], "w") as out:
                out.write(database(count, start, ipv6_count))
        texts = [ranges("dual"), ranges("dual_other"), ranges("dual_other")]
        for listed, family in [("s", "ipv4"), ("s_v6", "ipv6")]:
            status, listing, errors = restore_in_namespace(work, texts, listed)
            if status != 0:
                failures.append(f"both families: ipset restore failed: {errors.strip()}")
            elif members(listing) != blocks_of(paths["dual_other"], family):
                failures.append(f"both families: set {listed} differs from the blocks")
            elif ("family inet6" in listing) != (family == "ipv6"):
                failures.append(f"both families: set {listed} of the wrong family")
            elif "-new" in listing:
                failures.append(f"both families: a temporary set was left")
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print("PASS: ipset restore")


if __name__ == "__main__":
    main()
