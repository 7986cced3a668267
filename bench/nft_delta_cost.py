#!/usr/bin/env python3
"""What nft takes to bring a set up to date: a delta against a reload.

In a network namespace of its own, for sets of SIZES interval elements (a
district's ranges, single addresses and short runs apart), loads OLD's set
as `ranges --format nft` writes it, then times `nft -f` of

  - the reload: NEW's whole set, as `ranges --format nft` writes it;
  - the adds alone and the deletions alone of the delta, in lines of 500
    elements as `diff --format nft` writes them (the deletions only on the
    smaller sets: 500 of 200,000 take nft 1.0.6 two minutes);
  - what `kavrel-query diff --format nft OLD NEW` writes, which must never
    take longer than the reload.

    bench/nft_delta_cost.py KAVREL_QUERY [SIZE...]

Runs as root (or where `unshare -n` may run nft); prints a table in
seconds and the ratios to the reload.
"""
import ipaddress
import os
import random
import subprocess
import sys
import tempfile
import time

QUERY = sys.argv[1]
SIZES = [int(size) for size in sys.argv[2:]] or [2_000, 20_000, 200_000]


def database(ranges):
    return "".join(f"1\t2\t{ipaddress.IPv4Address(a)} - {ipaddress.IPv4Address(b)}"
                   f"\tRU\tTown\tArea\tZone\n" for a, b in ranges)


def element(a, b):
    return str(ipaddress.IPv4Address(a)) + ("" if a == b else f"-{ipaddress.IPv4Address(b)}")


def lines_of(command, ranges):
    return "".join(f"{command} element inet s s {{ " +
                   ", ".join(element(a, b) for a, b in ranges[i:i + 500]) + " }\n"
                   for i in range(0, len(ranges), 500))


def timed_in_namespace(work, load_first, timed):
    """Seconds that `nft -f timed` takes after `nft -f load_first`."""
    script = (f"nft -f {load_first} && start=$(date +%s.%N) && nft -f {timed} && "
              "end=$(date +%s.%N) && echo \"$start $end\"")
    result = subprocess.run(["unshare", "-n", "sh", "-c", script], capture_output=True,
                            text=True, cwd=work)
    if result.returncode != 0:
        raise SystemExit(f"nft failed: {result.stderr.strip()}")
    start, end = map(float, result.stdout.split())
    return end - start


def main():
    rng = random.Random(7)
    print("| elements | reload s | adds s | deletions s | kavrel's diff s | written as | "
          "diff / reload |")
    print("|---:|---:|---:|---:|---:|---|---:|")
    with tempfile.TemporaryDirectory() as work:
        for size in SIZES:
            starts = sorted(rng.sample(range(2 ** 32 // 64), size))
            old = [(s * 64, s * 64 + rng.randint(0, 40)) for s in starts]
            # 1% removed, 1% added: a month of a district's changes.
            kept = [r for r in old if rng.random() > 0.01]
            added = [(s * 64 + 50, s * 64 + 55) for s in rng.sample(range(2 ** 32 // 64),
                                                                     size // 100)]
            new = sorted(set(kept) | set(added))
            files = {}
            for name, ranges in (("old", old), ("new", new)):
                files[name] = os.path.join(work, f"{name}.db")
                with open(files[name], "w") as out:
                    out.write(database(ranges))
                with open(os.path.join(work, f"{name}.nft"), "w") as out:
                    out.write(subprocess.run(
                        [QUERY, "--database", files[name], "ranges", "--district", "Zone",
                         "--format", "nft", "--set-name", "s"],
                        capture_output=True, text=True, check=True).stdout)
            deleted = sorted(set(old) - set(new))
            with open(os.path.join(work, "adds.nft"), "w") as out:
                out.write(lines_of("add", sorted(set(new) - set(old))))
            with open(os.path.join(work, "deletions.nft"), "w") as out:
                out.write(lines_of("delete", deleted))
            diff = subprocess.run([QUERY, "diff", files["old"], files["new"], "--district",
                                   "Zone", "--format", "nft", "--set-name", "s"],
                                  capture_output=True, text=True, check=True)
            with open(os.path.join(work, "diff.nft"), "w") as out:
                out.write(diff.stdout)
            reload = timed_in_namespace(work, "old.nft", "new.nft")
            adds = timed_in_namespace(work, "old.nft", "adds.nft")
            deletions = (timed_in_namespace(work, "old.nft", "deletions.nft")
                         if size <= 20_000 else float("nan"))
            written = timed_in_namespace(work, "old.nft", "diff.nft")
            form = "whole set" if "whole set" in diff.stderr else "delta"
            print(f"| {size:,} | {reload:.2f} | {adds:.2f} | {deletions:.2f} | "
                  f"{written:.2f} | {form} | {written / reload:.2f} |")


if __name__ == "__main__":
    main()
