#!/usr/bin/env python3
"""Writes a database of distinct city names whose unkeyed hashes collide.

The names are chosen so that the standard C++ library's std::hash (GCC's, a
MurmurHash2 with a fixed seed) gives every one of them the same low bits: a
hash table that places texts by that hash puts them all in one run of slots.
With --ordinary the names are drawn at random instead, of the same length
and bytes, for the load to compare with.

    bench/flooding_names.py [--ordinary] [--names N] [--low-bits B] > FILE
"""
import argparse
import random
import sys

MASK = (1 << 64) - 1
MUL = (0xC6A4A793 << 32) + 0x5BD1E995
MUL_INVERSE = pow(MUL, -1, 1 << 64)
SEED = 0xC70F6907
# Bytes a name may hold: no field or line separator, no zero, no colon.
ALLOWED = bytes(b for b in range(0x21, 0x100) if b != ord(":"))


def shift_mix(v):
    # v ^ (v >> 47) is its own inverse: the top 17 bits stay as they are.
    return v ^ (v >> 47)


def block_of(word):
    return (shift_mix((word * MUL) & MASK) * MUL) & MASK


def word_of_block(block):
    return (shift_mix((block * MUL_INVERSE) & MASK) * MUL_INVERSE) & MASK


def std_hash(data):
    """GCC's std::hash of a string of whole 8-byte words."""
    assert len(data) % 8 == 0
    h = SEED ^ ((len(data) * MUL) & MASK)
    for i in range(0, len(data), 8):
        h = ((h ^ block_of(int.from_bytes(data[i:i + 8], "little"))) * MUL) & MASK
    h = (shift_mix(h) * MUL) & MASK
    return shift_mix(h)


def crafted_name(prefix, low_bits, rng):
    """prefix (8 bytes) and a last word that makes the hash's low bits 0."""
    h = SEED ^ ((16 * MUL) & MASK)
    h = ((h ^ block_of(int.from_bytes(prefix, "little"))) * MUL) & MASK
    while True:
        wanted = rng.getrandbits(64) & ~((1 << low_bits) - 1)
        before_final = shift_mix((shift_mix(wanted) * MUL_INVERSE) & MASK)
        block = ((before_final * MUL_INVERSE) & MASK) ^ h
        word = word_of_block(block).to_bytes(8, "little")
        if all(b in ALLOWED for b in word):
            return prefix + word


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ordinary", action="store_true")
    parser.add_argument("--names", type=int, default=200_000)
    parser.add_argument("--low-bits", type=int, default=19)
    args = parser.parse_args()
    rng = random.Random(7)
    out = sys.stdout.buffer
    for i in range(args.names):
        prefix = b"Gor%05d" % (i % 100_000)
        if args.ordinary:
            name = prefix + bytes(rng.choice(ALLOWED) for _ in range(8))
        else:
            name = crafted_name(prefix, args.low_bits, rng)
            assert std_hash(name) & ((1 << args.low_bits) - 1) == 0
        out.write(b"1\t2\t10.%d.%d.0 - 10.%d.%d.255\tRU\t%s\tRegion\tDistrict\r\n"
                  % (i >> 8 & 255, i & 255, i >> 8 & 255, i & 255, name))


if __name__ == "__main__":
    main()
