#!/usr/bin/env python3
"""The nft sets of `ranges` loaded by the real nft, one version after another.

In a network namespace of its own, as on a firewall refreshed monthly: OLD's
file, then NEW's (with rules of the user's own using the sets between them),
must leave the IPv4 set and the IPv6 one holding NEW's addresses and the
rules in place; a file loaded twice, and empty sets after full ones, too.
Exits 77 (skipped) where nft or network namespaces are not to be had.

    query/nft_reload_test.py KAVREL_QUERY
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


def database(ranges):
    """Lines of Zone, but for a range given a district of its own."""
    return "".join(f"1\t2\t{r[0]} - {r[1]}\tRU\tTown\tArea\t{r[2] if len(r) > 2 else 'Zone'}\n"
                   for r in ranges)


# Overlapping between versions, so that the second load adds elements that
# touch or hold the first's.
VERSIONS = {
    "old": [("10.0.0.0", "10.0.1.9"), ("192.168.0.1", "192.168.0.1"), ("172.16.0.0", "172.16.255.255"),
            ("2001:db8::", "2001:db8::1:9"), ("2a00::1", "2a00::1")],
    "new": [("10.0.0.0", "10.0.0.255"), ("10.0.1.0", "10.0.2.0"), ("192.168.0.1", "192.168.0.3"),
            ("11.0.0.0", "11.255.255.255"), ("2001:db8::", "2001:db8::ffff"),
            ("2001:db8::1:0", "2001:db8:0:0:ffff:ffff:ffff:ffff"), ("2a00::1", "2a00::3")],
    "empty": [],
    # Zone without IPv6 ranges in a database that has some: its IPv6 set
    # is emptied, not left as it was.
    "ipv6_gone": [("10.0.0.0", "10.0.0.255"), ("2a01::", "2a01::ff", "Elsewhere")],
    # OLD with one range of each family grown: a diff small enough to be a
    # delta of each set.
    "grown": [("10.0.0.0", "10.0.1.9"), ("192.168.0.1", "192.168.0.1"),
              ("172.16.0.0", "172.17.255.255"), ("2001:db8::", "2001:db8::1:ffff")] +
             [(f"10.9.{i}.0", f"10.9.{i}.0") for i in range(200)] +
             [(f"2a00:{i:x}::", f"2a00:{i:x}::") for i in range(200)],
    "grown_before": [("10.0.0.0", "10.0.1.9"), ("192.168.0.1", "192.168.0.1"),
                     ("172.16.0.0", "172.16.255.255"), ("2001:db8::", "2001:db8::1:9")] +
                    [(f"10.9.{i}.0", f"10.9.{i}.0") for i in range(200)] +
                    [(f"2a00:{i:x}::", f"2a00:{i:x}::") for i in range(200)],
}


def run(*arguments):
    return subprocess.run([QUERY, *arguments], capture_output=True, text=True,
                          env={**os.environ, "LC_ALL": "C"}, check=True).stdout


def addresses(listing, name="volga"):
    """The addresses of set `name`, as `nft list ruleset` shows them."""
    block = re.search(r"set " + re.escape(name) + r" \{(.*?)\n\s*\}", listing, re.S)
    match = re.search(r"elements = \{(.*?)\}", block.group(1), re.S) if block else None
    networks = []
    for element in (match.group(1).split(",") if match else []):
        element = element.strip()
        if "/" in element:
            networks.append(ipaddress.ip_network(element))
        else:
            first, _, last = element.partition("-")
            networks += ipaddress.summarize_address_range(
                ipaddress.ip_address(first.strip()), ipaddress.ip_address((last or first).strip()))
    return list(ipaddress.collapse_addresses(networks))


def expected(name, version=4):
    networks = []
    for r in VERSIONS[name]:
        if (len(r) > 2 and r[2] != "Zone") or (":" in r[0]) != (version == 6):
            continue
        networks += ipaddress.summarize_address_range(ipaddress.ip_address(r[0]),
                                                      ipaddress.ip_address(r[1]))
    return list(ipaddress.collapse_addresses(networks))


def main():
    if not shutil.which("nft") or not shutil.which("unshare"):
        print("SKIP: no nft or unshare")
        sys.exit(SKIP)
    probe = subprocess.run(["unshare", "-n", "nft", "list", "ruleset"], capture_output=True, text=True)
    if probe.returncode != 0:
        print(f"SKIP: nft cannot run in a namespace here: {probe.stderr.strip()}")
        sys.exit(SKIP)

    failures = []
    with tempfile.TemporaryDirectory() as work:
        files = {}
        for name, ranges in VERSIONS.items():
            database_path = os.path.join(work, f"{name}.db")
            with open(database_path, "w") as out:
                out.write(database(ranges))
            files[name] = os.path.join(work, f"{name}.nft")
            with open(files[name], "w") as out:
                out.write(run("--database", database_path, "ranges", "--district", "Zone",
                              "--allow-missing", "--format", "nft", "--set-name", "volga"))
        rule = ("nft add chain inet volga input '{ type filter hook input priority 0; }' && "
                "nft add rule inet volga input ip saddr @volga drop && "
                "nft add rule inet volga input ip6 saddr @volga_v6 drop")
        for loads, last in [(["old", rule, "new"], "new"), (["new", "new"], "new"),
                            (["old", "empty"], "empty"), (["empty", "old"], "old"),
                            (["old", "ipv6_gone"], "ipv6_gone")]:
            steps = [step if step == rule else f"nft -f {files[step]}" for step in loads]
            script = " && ".join(steps) + "; status=$?; nft list ruleset; exit $status"
            result = subprocess.run(["unshare", "-n", "sh", "-c", script],
                                    capture_output=True, text=True)
            name = " then ".join("a rule" if step == rule else step for step in loads)
            if result.returncode != 0:
                failures.append(f"{name}: {result.stderr.strip()}")
                continue
            if addresses(result.stdout) != expected(last):
                failures.append(f"{name}: the set holds {addresses(result.stdout)}")
            # The empty database holds no IPv6 ranges: old's IPv6 set stays.
            ipv6_last = "old" if last == "empty" else last
            if addresses(result.stdout, "volga_v6") != expected(ipv6_last, 6):
                failures.append(f"{name}: the IPv6 set holds {addresses(result.stdout, 'volga_v6')}")
            if rule in loads and ("ip saddr @volga drop" not in result.stdout
                                  or "ip6 saddr @volga_v6 drop" not in result.stdout):
                failures.append(f"{name}: the user's rules are gone")
        # diff's commands over OLD's sets, each as a delta or as the whole
        # set, whichever nft applies sooner: either way the sets become NEW's.
        for old, new, form in [("grown_before", "grown", ("delta", "delta")),
                               ("old", "new", ("whole set", "whole set"))]:
            diff = subprocess.run([QUERY, "diff", os.path.join(work, f"{old}.db"),
                                   os.path.join(work, f"{new}.db"), "--district", "Zone",
                                   "--format", "nft", "--set-name", "volga"],
                                  capture_output=True, text=True, env={**os.environ, "LC_ALL": "C"})
            path = os.path.join(work, f"{old}-{new}.nft")
            with open(path, "w") as out:
                out.write(diff.stdout)
            written = tuple("whole set" if f"larger than the {set}:" in diff.stderr else "delta"
                            for set in ["set", "IPv6 set"])
            if diff.returncode != 0 or written != form:
                failures.append(f"diff {old} {new}: {written} written, {diff.stderr.strip()}")
            script = f"nft -f {files[old]} && nft -f {path}; status=$?; nft list ruleset; exit $status"
            result = subprocess.run(["unshare", "-n", "sh", "-c", script],
                                    capture_output=True, text=True)
            if result.returncode != 0:
                failures.append(f"diff {old} {new} applied: {result.stderr.strip()}")
            elif addresses(result.stdout) != expected(new):
                failures.append(f"diff {old} {new} applied: the set holds {addresses(result.stdout)}")
            elif addresses(result.stdout, "volga_v6") != expected(new, 6):
                failures.append(f"diff {old} {new} applied: the IPv6 set holds "
                                f"{addresses(result.stdout, 'volga_v6')}")
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print("PASS: nft reload")


if __name__ == "__main__":
    main()
