#!/usr/bin/env python3
"""The ipset commands of `ranges` and `diff` restored by the real ipset.

In a network namespace of its own, as on a firewall: sets of 30,000, then
70,000, then 20,000 blocks restored under one name, each over the one
before, must each list their blocks exactly; so must `diff --format ipset`
OLD NEW restored over OLD's set, whether it writes a delta or, for a change
larger than the set, the whole set. Exits 77 (skipped) where ipset or
network namespaces are not to be had.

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


def database(blocks, start=0):
    """A district of `blocks` single addresses, none next to another."""
    lines = []
    for i in range(start, start + blocks):
        address = ipaddress.IPv4Address(0x0A000000 + 2 * i)
        lines.append(f"1\t2\t{address} - {address}\tRU\tTown\tArea\tZone\n")
    return "".join(lines)


def query(*arguments):
    result = subprocess.run([QUERY, *arguments], capture_output=True, text=True,
                            env={**os.environ, "LC_ALL": "C"}, check=True)
    return result.stdout, result.stderr


def blocks_of(database_path):
    text, _ = query("--database", database_path, "ranges", "--district", "Zone",
                    "--format", "cidr")
    return {ipaddress.IPv4Network(l) for l in text.split()}


def restore_in_namespace(work, restores):
    """Restores each text in turn with `ipset restore`, in one new network
    namespace; returns (exit status, the listing of set s, stderr)."""
    script = []
    for i, text in enumerate(restores):
        path = os.path.join(work, f"restore{i}")
        with open(path, "w") as out:
            out.write(text)
        script.append(f"ipset restore -file {path}")
    script = " && ".join(script) + "; status=$?; ipset list s; ipset list -n; exit $status"
    result = subprocess.run(["unshare", "-n", "sh", "-c", script],
                            capture_output=True, text=True)
    return result.returncode, result.stdout, result.stderr


def members(listing):
    body = listing.split("Members:\n", 1)[1] if "Members:\n" in listing else ""
    return {ipaddress.IPv4Network(l.strip()) for l in body.splitlines()
            if re.match(r"\d", l.strip())}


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
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print("PASS: ipset restore")


if __name__ == "__main__":
    main()
