"""IPv6 texts and sets of ranges, by Python's ipaddress.

"parse": reads one text a line from standard input and prints, for each,
its compressed form, or "bad" where ipaddress refuses it (a zone, which
ipaddress takes and an address text here may not hold, counts as bad).

"sets": reads cases, each ended by a line "==": lines "first last"
(hexadecimal) of the ranges of a set A, a line "--", and those of a set B.
For each it prints A's union as "first last" lines,
"--", A's CIDR blocks, "--", A's size in addresses, /64 and /48 networks
and whether a /64 is covered in part, "--", the union of A minus B, and
"==".
These are the references that ipv6_address_test and ipv6_union_test
compare with.
"""
import ipaddress
import sys


def networks_of(ranges):
    networks = []
    for first, last in ranges:
        networks.extend(ipaddress.summarize_address_range(
            ipaddress.IPv6Address(first), ipaddress.IPv6Address(last)))
    return list(ipaddress.collapse_addresses(networks))


def merged_of(networks):
    merged = []
    for block in networks:
        first, last = int(block.network_address), int(block.broadcast_address)
        if merged and first <= merged[-1][1] + 1:
            merged[-1][1] = max(merged[-1][1], last)
        else:
            merged.append([first, last])
    return merged


def networks_touched(networks, prefix):
    whole = sum(1 << (prefix - n.prefixlen) for n in networks
                if n.prefixlen <= prefix)
    parts = {n.supernet(new_prefix=prefix) for n in networks
             if n.prefixlen > prefix}
    return whole + len(parts), bool(parts)


def subtract(a, b):
    result = list(a)
    for out in b:
        out_first = int(out.network_address)
        out_last = int(out.broadcast_address)
        kept = []
        for block in result:
            if (int(block.broadcast_address) < out_first
                    or int(block.network_address) > out_last):
                kept.append(block)
            elif block.prefixlen < out.prefixlen:
                kept.extend(block.address_exclude(out))
        result = kept
    return list(ipaddress.collapse_addresses(result))


def parse():
    for line in sys.stdin:
        text = line.rstrip("\n")
        try:
            if "%" in text:
                raise ValueError(text)
            print(ipaddress.IPv6Address(text).compressed)
        except ValueError:
            print("bad")


def sets():
    cases = [[[]]]
    for line in sys.stdin:
        if line.strip() == "==":
            cases.append([[]])
        elif line.strip() == "--":
            cases[-1].append([])
        else:
            cases[-1][-1].append(tuple(int(x, 16) for x in line.split()))
    for sections in cases[:-1]:
        one_case(*sections)
        print("==")


def one_case(a_ranges, b_ranges):
    a, b = networks_of(a_ranges), networks_of(b_ranges)
    merged = merged_of(a)
    for first, last in merged:
        print(f"{first:x} {last:x}")
    print("--")
    for first, last in merged:
        for block in ipaddress.summarize_address_range(
                ipaddress.IPv6Address(first), ipaddress.IPv6Address(last)):
            print(block.compressed)
    print("--")
    count_64, partial = networks_touched(a, 64)
    count_48, _ = networks_touched(a, 48)
    print(sum(n.num_addresses for n in a), count_64, count_48, int(partial))
    print("--")
    for first, last in merged_of(subtract(a, b)):
        print(f"{first:x} {last:x}")


{"parse": parse, "sets": sets}[sys.argv[1]]()
