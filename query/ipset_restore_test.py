#!/usr/bin/env python3
"""The ipset commands of `ranges` and `diff` restored by the real ipset.

In a network namespace of its own, as on a firewall: a set restored from
OLD's `ranges --format ipset`, then `diff --format ipset` OLD NEW restored
over it, must list NEW's blocks; so must two successive `ranges` files
restored one over the other. Sets that grow past their room (maxelem) are
replaced whole, never left half-updated. Exits 77 (skipped) where ipset or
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
        # name: number of blocks (and the first), so that OLD to GROWN needs
        # more room than OLD's set has, and GROWN to GROWN_MORE does not.
        for name, (count, start) in {"old": (70_000, 0), "same_room": (72_000, 100),
                                     "grown": (140_000, 50), "grown_more": (141_000, 0)}.items():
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
            # name, restores, the file whose blocks the set must hold,
            # whether diff's last step must be a replacement
            ("ranges, then a delta of the same room", ["old"], ("old", "same_room"), "same_room", False),
            ("ranges, then a set that outgrows the room", ["old"], ("old", "grown"), "grown", True),
            ("a replacement, then a delta after it", ["old", ("old", "grown")], ("grown", "grown_more"),
             "grown_more", False),
            ("two successive ranges files", ["old", "same_room"], None, "same_room", None),
            ("ranges loaded twice", ["grown", "grown"], None, "grown", None),
        ]
        for name, first, last_diff, expected, replaced in cases:
            texts = [ranges(step) if isinstance(step, str) else diff(*step)[0] for step in first]
            if last_diff:
                text, said = diff(*last_diff)
                texts.append(text)
                if replaced != ("replaced" in said):
                    failures.append(f"{name}: standard error {said!r}")
                if replaced != text.startswith("create "):
                    failures.append(f"{name}: {'a delta' if replaced else 'a replacement'} written")
            status, listing, errors = restore_in_namespace(work, texts)
            if status != 0:
                failures.append(f"{name}: ipset restore failed: {errors.strip()}")
                continue
            if members(listing) != blocks_of(paths[expected]):
                failures.append(f"{name}: the set differs from {expected}'s blocks")
            if maxelem(listing) < 2 * len(blocks_of(paths[expected])):
                failures.append(f"{name}: maxelem {maxelem(listing)} leaves no room")
            if "s-new" in listing:
                failures.append(f"{name}: the temporary set was left")
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print("PASS: ipset restore")


if __name__ == "__main__":
    main()
