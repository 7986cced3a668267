#!/usr/bin/env python3
"""kavrel-query map: the PNG read back, its pixels against a Hilbert curve
written here, apart from kavrel's.

On small databases whose ranges fill known cells, wholly and partly: the
four corners of the space, cells on the edges of /8 squares, a prefix drawn
an address a pixel and one an address a square; --by and its legend; the
errors of --size and --prefix (status 2) and of a write that fails
(status 1, no file left).

    map_test.py KAVREL_QUERY
"""
import os
import sys
import tempfile

import png

import cli_test_support
from cli_test_support import check

QUERY = sys.argv[1]
ENV = dict(os.environ, LC_ALL="C.UTF-8")

NO_RECORD = (255, 255, 255)
DATABASE = (200, 200, 200)
LIGHT = (255, 205, 160)
FULL = (190, 40, 0)


def run(*args, status=0):
    return cli_test_support.run(QUERY, ENV, *args, status=status)


def hilbert_cell(order, index):
    """The cell (column, row) of `index` on the curve of 2^order a side that
    maps of the Internet use: 0 at the top left, the quarters top left,
    bottom left, bottom right, top right, each a curve of the order below
    turned or mirrored so that the four join."""
    x = y = 0
    side = 1
    while side < (1 << order):
        quadrant = index & 3
        if quadrant == 0:      # top left: mirrored on the diagonal
            x, y = y, x
        elif quadrant == 1:    # bottom left
            y += side
        elif quadrant == 2:    # bottom right
            x += side
            y += side
        else:                  # top right: mirrored on the other diagonal
            x, y = 2 * side - 1 - y, side - 1 - x
        index >>= 2
        side <<= 1
    return x, y


def address(text):
    a, b, c, d = (int(part) for part in text.split("."))
    return a << 24 | b << 16 | c << 8 | d


def read_png(path):
    width, height, rows, _ = png.Reader(filename=path).asRGB8()
    pixels = [list(row) for row in rows]
    return width, height, lambda x, y: tuple(pixels[y][3 * x:3 * x + 3])


def mix(share):
    return tuple(int(light + (full - light) * share + 0.5)
                 for light, full in zip(LIGHT, FULL))


def database(work, lines):
    path = os.path.join(work, "map.db")
    with open(path, "w", encoding="utf-8", newline="") as f:
        for first, last, city, region, district in lines:
            f.write(f"{address(first)}\t{address(last)}\t{first} - {last}\tRU"
                    f"\t{city}\t{region}\t{district}\r\n")
    return path


def main():
    with tempfile.TemporaryDirectory() as work:
        db = database(work, [
            ("0.0.0.0", "0.0.255.255", "Первый", "Край", "Север"),
            ("255.255.0.0", "255.255.255.255", "Последний", "Край", "Север"),
            ("10.0.0.0", "10.0.255.255", "Город", "Область", "Юг"),
            ("10.1.0.0", "10.1.127.255", "Город", "Область", "Юг"),
            ("10.255.0.0", "11.0.255.255", "Город", "Область", "Юг"),
            ("20.0.0.0", "20.0.255.255", "Другой", "Область", "Юг"),
        ])
        out = os.path.join(work, "pick.png")
        run("--database", db, "map", "--city", "Город", "--size", "256",
            "--output", out)
        width, height, pixel = read_png(out)
        check("size", (width, height), (256, 256))
        # At 256 pixels each cell is a /16 and a pixel.
        expected = {"0.0": DATABASE, "255.255": DATABASE, "10.0": FULL,
                    "10.1": mix(0.5), "10.255": FULL, "11.0": FULL,
                    "20.0": DATABASE, "10.2": NO_RECORD, "128.0": NO_RECORD}
        for prefix, colour in expected.items():
            x, y = hilbert_cell(8, address(prefix + ".0.0") >> 16)
            check(f"the cell of {prefix}.0.0/16 at ({x}, {y})", pixel(x, y),
                  colour)
        check("0.0.0.0 at the top left", hilbert_cell(8, 0), (0, 0))
        check("255.255.0.0 at the top right", hilbert_cell(8, 65535),
              (255, 0))
        check("64.0.0.0/16 at the bottom left", hilbert_cell(8, 64 << 8),
              (0, 128))

        # At 512 pixels (a curve of an odd order) each /16 is 2 by 2 pixels
        # in the same place, a /18 each: the half of 10.1.0.0/16 two whole.
        expected["10.1"] = {FULL, NO_RECORD}
        run("--database", db, "map", "--city", "Город", "--size", "512",
            "--output", out)
        _, _, pixel = read_png(out)
        for prefix, colour in expected.items():
            x, y = hilbert_cell(8, address(prefix + ".0.0") >> 16)
            check(f"the cell of {prefix}.0.0/16 at 512 pixels",
                  {pixel(2 * x + dx, 2 * y + dy) for dx in (0, 1)
                   for dy in (0, 1)},
                  colour if isinstance(colour, set) else {colour})

        # A /8 at 4096 pixels: an address a pixel.
        run("--database", db, "map", "--city", "Город", "--prefix",
            "10.0.0.0/8", "--size", "4096", "--output", out)
        _, _, pixel = read_png(out)
        for text, colour in (("10.1.127.255", FULL), ("10.1.128.0", NO_RECORD),
                             ("10.0.0.0", FULL), ("10.2.0.0", NO_RECORD)):
            x, y = hilbert_cell(12, address(text) - address("10.0.0.0"))
            check(f"{text} in 10.0.0.0/8", pixel(x, y), colour)
        # A /24 at 256 pixels: each address a square of 16 pixels a side.
        run("--database", db, "map", "--city", "Другой", "--prefix",
            "20.0.0.0/24", "--size", "256", "--output", out)
        _, _, pixel = read_png(out)
        x, y = hilbert_cell(4, 77)
        check("an address a square", {pixel(16 * x + dx, 16 * y + dy)
                                      for dx in range(16) for dy in range(16)},
              {FULL})

        # By district: the largest first in the legend, below the map.
        run("--database", db, "map", "--by", "district", "--size", "256",
            "--output", out)
        width, height, pixel = read_png(out)
        check("a legend below", width == 256 and height > 256, True)
        south = pixel(*hilbert_cell(8, address("10.0.0.0") >> 16))
        north = pixel(*hilbert_cell(8, 0))
        check("two colours", south != north and NO_RECORD not in (south, north),
              True)
        check("the legend's first swatch is the largest district's",
              pixel(12, 256 + 8 + 10), south)

        for args in (["--size", "300"], ["--size", "8192"], ["--size", "128"],
                     ["--prefix", "10.0.0.0/9"], ["--prefix", "10.0.0.1/24"],
                     ["--prefix", "10.0.0.0/26"], ["--prefix", "nothing"],
                     ["--by", "city"]):
            run("--database", db, "map", *args, "--output", out, status=2)
        run("--database", db, "map", "--output", "/dev/full", status=1)
        missing = os.path.join(work, "no", "such", "map.png")
        run("--database", db, "map", "--output", missing, status=1)
        check("no file left", os.path.exists(missing), False)


main()
