#!/usr/bin/env python3
"""Independent reference of the HSV to RGB conversion.

Computes every input (hue 0..360, saturation 0..255, value 0..255) with
the formulas written out here in double precision, folds the results into
one checksum and compares it with the value colors_test.cpp expects
(kHsvTableChecksum). Run by ctest; prints the checksum with --print.
"""
import pathlib
import re
import sys

MASK = (1 << 64) - 1


def hsv_to_rgb(h, s, v):
    c = v * float(s) / 255.0
    m = v - c
    if h <= 60:
        r, g, b = v, m + c * h / 60.0, m
    elif h < 120:
        r, g, b = m + c * (2.0 - h / 60.0), v, m
    elif h < 180:
        r, g, b = m, v, m + c * (h / 60.0 - 2.0)
    elif h < 240:
        r, g, b = m, m + c * (4.0 - h / 60.0), v
    elif h <= 300:
        r, g, b = m + c * (h / 60.0 - 4.0), m, v
    else:
        r, g, b = v, m, m + c * (360 - h) / 60.0
    return int(r), int(g), int(b)


def checksum():
    acc = 0
    for h in range(361):
        for s in range(256):
            for v in range(256):
                r, g, b = hsv_to_rgb(h, s, v)
                acc = (acc * 1000003 + (r | g << 8 | b << 16)) & MASK
    return acc


def main():
    value = checksum()
    if "--print" in sys.argv:
        print(f"0x{value:016X}")
        return 0
    source = pathlib.Path(__file__).with_name("colors_test.cpp").read_text()
    found = re.search(r"kHsvTableChecksum\s*=\s*(0x[0-9A-Fa-f]+)", source)
    if not found:
        print("colors_test.cpp holds no kHsvTableChecksum", file=sys.stderr)
        return 1
    expected = int(found.group(1), 16)
    if value != expected:
        print(f"reference checksum 0x{value:016X}, the test expects 0x{expected:016X}", file=sys.stderr)
        return 1
    print(f"checksum 0x{value:016X} matches")
    return 0


if __name__ == "__main__":
    sys.exit(main())
