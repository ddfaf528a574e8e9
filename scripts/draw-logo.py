#!/usr/bin/env python3
"""Draws the Orvanta mark and writes it as the site logo (PNG) and favicon (ICO).

The mark is a disc in the company's blue-to-teal gradient carrying a white orbit ring with a
gap at the upper right, where an amber satellite dot sits: a company that goes around a
problem and lands on it. Everything is computed here from distance functions, sampled several
times per pixel for smooth edges, and written with zlib, so the drawing needs nothing beyond
the Python standard library and comes out byte for byte the same on every run.

    python3 scripts/draw-logo.py          writes icons/brelvinlogo.png, icons/brelvinlogo.ico
                                          and favicon.ico (the same icon) into docroot/
    python3 scripts/draw-logo.py DOCROOT  writes them into DOCROOT instead
"""

import math
import pathlib
import struct
import sys
import zlib

LOGO_SIZE = 256
ICON_SIZES = (16, 32, 48)
SAMPLES = 4  # per axis and pixel; 16 samples give smooth edges even at 16 px

BLUE = (27, 92, 168)
TEAL = (22, 165, 150)
WHITE = (255, 255, 255)
AMBER = (245, 166, 35)

# Geometry on the unit square, origin at the centre, y pointing down.
DISC_RADIUS = 0.48
RING_RADIUS = 0.27
RING_HALF_WIDTH = 0.075
GAP_ANGLE = math.radians(-45)  # upper right
GAP_HALF_WIDTH = math.radians(34)
SATELLITE_RADIUS = 0.095
SATELLITE_CENTRE = (RING_RADIUS * math.cos(GAP_ANGLE) + 0.02,
                    RING_RADIUS * math.sin(GAP_ANGLE) - 0.02)
CORE_RADIUS = 0.07


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def angle_distance(a, b):
    d = (a - b) % (2 * math.pi)
    return min(d, 2 * math.pi - d)


def sample(x, y, thick):
    """Colour and coverage (0 or 1) of one point of the mark."""
    r = math.hypot(x, y)
    if r > DISC_RADIUS:
        return (0, 0, 0), 0.0
    sx, sy = SATELLITE_CENTRE
    if math.hypot(x - sx, y - sy) <= SATELLITE_RADIUS * thick:
        return AMBER, 1.0
    half_width = RING_HALF_WIDTH * thick
    on_ring = abs(r - RING_RADIUS) <= half_width
    in_gap = angle_distance(math.atan2(y, x), GAP_ANGLE) <= GAP_HALF_WIDTH
    if (on_ring and not in_gap) or r <= CORE_RADIUS * thick:
        return WHITE, 1.0
    # Diagonal gradient from the upper left to the lower right.
    t = min(max((x + y) / (2 * DISC_RADIUS) + 0.5, 0.0), 1.0)
    return mix(BLUE, TEAL, t), 1.0


def render(size):
    """RGBA rows of the mark at size x size pixels (premultiplied while averaging)."""
    # Small icons get bolder strokes so the ring survives at 16 px.
    thick = 1.0 if size >= 64 else 1.0 + (64 - size) / 96
    rows = []
    n = SAMPLES * SAMPLES
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size - 0.5
                    y = (py + (sy + 0.5) / SAMPLES) / size - 0.5
                    colour, cover = sample(x, y, thick)
                    acc[0] += colour[0] * cover
                    acc[1] += colour[1] * cover
                    acc[2] += colour[2] * cover
                    acc[3] += cover
            alpha = acc[3] / n
            if alpha > 0:
                row += bytes(round(c / acc[3]) for c in acc[:3])
            else:
                row += b"\0\0\0"
            row.append(round(alpha * 255))
        rows.append(bytes(row))
    return rows


def png(rows):
    size = len(rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + row for row in rows)  # filter type 0 on every row
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    """An icon file whose entries are PNG images (accepted by every current browser)."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    data = b""
    for size, image in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32,
                               len(image), offset + len(data))
        data += image
    return header + entries + data


def main():
    docroot = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else (
        pathlib.Path(__file__).resolve().parent.parent / "docroot")
    icons = docroot / "icons"
    icons.mkdir(parents=True, exist_ok=True)
    (icons / "brelvinlogo.png").write_bytes(png(render(LOGO_SIZE)))
    icon = ico([(size, png(render(size))) for size in ICON_SIZES])
    (icons / "brelvinlogo.ico").write_bytes(icon)
    # Browsers that were never told of the icon ask for this one.
    (docroot / "favicon.ico").write_bytes(icon)


if __name__ == "__main__":
    main()
