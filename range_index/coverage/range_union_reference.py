"""The union and the CIDR blocks of address ranges, by Python's ipaddress.

Reads lines "first last" (integers) from standard input and prints the
merged ranges as "first last" lines, then a line "--", then the blocks as
"address/prefix" lines: the reference that range_union_test compares with.
"""
import ipaddress
import sys

networks = []
for line in sys.stdin:
    first, last = (ipaddress.IPv4Address(int(x)) for x in line.split())
    networks.extend(ipaddress.summarize_address_range(first, last))
blocks = list(ipaddress.collapse_addresses(networks))
merged = []
for block in blocks:
    first, last = int(block.network_address), int(block.broadcast_address)
    if merged and first <= merged[-1][1] + 1:
        merged[-1][1] = max(merged[-1][1], last)
    else:
        merged.append([first, last])
for first, last in merged:
    print(first, last)
print("--")
for first, last in merged:
    for block in ipaddress.summarize_address_range(
            ipaddress.IPv4Address(first), ipaddress.IPv4Address(last)):
        print(block)
