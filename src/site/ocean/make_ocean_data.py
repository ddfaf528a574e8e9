#!/usr/bin/env python3
"""Writes the ocean's data file: its waves, sky and water colours (format described in ocean.c).

    python3 src/site/ocean/make_ocean_data.py docroot/webasm/EmscriptenSample.data

The result is committed; run this again after changing a value here.
"""
import math
import struct
import sys

SUN_TOWARDS = (0.15, 0.22, 1.0)  # low in the sky ahead, a little to the right
EYE_HEIGHT_M = 5.0
FOG_DISTANCE_M = 900.0

# A wind sea from ahead: long swell plus shorter waves spread around the wind direction.
# (direction in degrees from +z, wavelength m, amplitude m, steepness 0..1, phase rad)
WAVES = [
    (0, 62.0, 0.90, 0.45, 0.0),
    (-18, 37.0, 0.50, 0.50, 1.3),
    (24, 23.0, 0.30, 0.55, 2.1),
    (-40, 14.0, 0.17, 0.60, 4.0),
    (52, 8.5, 0.09, 0.60, 0.7),
    (-8, 5.3, 0.055, 0.65, 5.2),
    (33, 3.1, 0.030, 0.65, 3.3),
    (-61, 1.9, 0.018, 0.70, 1.9),
]

SKY = [  # horizon to zenith
    (214, 226, 236),
    (168, 197, 228),
    (104, 153, 214),
    (52, 104, 186),
]

WATER = [  # troughs to crests
    (4, 22, 38),
    (9, 41, 62),
    (20, 74, 90),
    (48, 112, 118),
]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_ocean_data.py <output file>")
    out = bytearray(b"OCN1")
    out += struct.pack("<4H", len(WAVES), len(SKY), len(WATER), 0)
    out += struct.pack("<5f", *SUN_TOWARDS, EYE_HEIGHT_M, FOG_DISTANCE_M)
    for degrees, length, amplitude, steepness, phase in WAVES:
        angle = math.radians(degrees)
        # Towards the eye: the eye looks along +z, so the waves travel along -z.
        out += struct.pack("<6f", math.sin(angle), -math.cos(angle), length, amplitude, steepness, phase)
    for r, g, b in SKY + WATER:
        out += bytes((r, g, b, 255))
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
