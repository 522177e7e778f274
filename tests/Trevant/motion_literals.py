#!/usr/bin/env python3
"""Computes the expected values of the path effects' tests from the path
rules alone (oval curve, flattening, eased sampling, moving and turning),
independently of the library, and prints them as the C++ include
motion_literals.inc:

    python3 tests/Trevant/motion_literals.py > tests/Trevant/motion_literals.inc

Every figure is an IEEE double computed in the order the rules state."""

import math
import sys


def trunc(v):
    return float(int(v))  # toward zero


# ------------------------------------------------------------------ oval

def oval_curve(left, top, right, bottom):
    w, h = right - left, bottom - top
    steps = [(-0.1465, 0.1465), (-0.207, 0), (-0.1465, -0.1465), (0, -0.207),
             (0.1465, -0.1465), (0.207, 0), (0.1465, 0.1465), (0, 0.207)]
    step_of = [None, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7]
    x = left - trunc(w * -0.8535)
    y = top - trunc(h * -0.8535)
    pts = [(x, y)]
    for i in range(1, 15):
        fx, fy = steps[step_of[i]]
        x += trunc(w * fx)
        y += trunc(h * fy)
        pts.append((x, y))
    pts.append((pts[14][0], pts[14][1] + trunc(h * 0.207)))
    pts.append(pts[0])
    return pts


def oval_path(left, top, right, bottom, start, ccw):
    p = oval_curve(left, top, right, bottom)
    s = (2 * start + 8) % 16
    out = p[s:17] + p[1:s + 1]
    if ccw:
        out.reverse()
    return out


# ------------------------------------------------------------------ matrices
# (a, b, c, d, tx, ty): x' = a x + c y + tx, y' = b x + d y + ty.

def multiply(t, o):
    """t followed by o."""
    return (t[0] * o[0] + t[1] * o[2], t[0] * o[1] + t[1] * o[3],
            t[2] * o[0] + t[3] * o[2], t[2] * o[1] + t[3] * o[3],
            t[4] * o[0] + t[5] * o[2] + o[4], t[4] * o[1] + t[5] * o[3] + o[5])


def transform(m, p):
    x, y = p
    return (m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5])


# ------------------------------------------------------------------ path

def flatten(points):
    if not points:
        return []
    poly = [points[0]]
    i = 1
    while i + 1 < len(points):
        stack = [(poly[-1], points[i], points[i + 1], 0)]
        while stack:
            a, b, d, depth = stack.pop()
            ex = d[1] - a[1]
            ey = a[0] - d[0]
            chord = ex * ex + ey * ey
            x = ex * (b[0] - a[0]) + ey * (b[1] - a[1])
            if abs(chord) < 0.000001 or x * (x / chord) < 1600 or depth >= 12:
                poly.append(d)
                continue
            l = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
            r = ((b[0] + d[0]) / 2, (b[1] + d[1]) / 2)
            m = ((l[0] + r[0]) / 2, (l[1] + r[1]) / 2)
            stack.append((m, r, d, depth + 1))
            stack.append((a, l, m, depth + 1))
        i += 2
    return poly


def ease_distances(a, b, n, ease):
    if n <= 0:
        return []
    ease = max(-100, min(100, ease))
    out = [a]
    if n == 1:
        return out
    diff = b - a
    m = n - 1
    u = (diff / m) * (ease + 100) * 0.01
    k = (diff - m * u) * 2 / (m * m)
    for i in range(1, n):
        out.append(a + (u + 0.5 * k * i) * i)
    return out


def direction(p, q):
    dx, dy = q[0] - p[0], q[1] - p[1]
    s = max(math.sqrt(dx * dx + dy * dy), 0.0001)
    return (dx / s, dy / s)


def direction_near(poly, k):
    """A segment without length takes the direction of the nearest one
    with a length: the following ones first, then the ones before."""
    for j in range(k, len(poly)):
        if poly[j] != poly[j - 1]:
            return direction(poly[j - 1], poly[j])
    for j in range(k, 1, -1):
        if poly[j - 1] != poly[j - 2]:
            return direction(poly[j - 2], poly[j - 1])
    return (0.0, 0.0)


def sample(poly, length, ease):
    table = [0.0]
    for j in range(1, len(poly)):
        dx, dy = poly[j][0] - poly[j - 1][0], poly[j][1] - poly[j - 1][1]
        table.append(table[-1] + math.sqrt(dx * dx + dy * dy))
    last = len(poly) - 1
    k = 1
    out = []
    for g in ease_distances(0.0, table[-1], length + 1, ease):
        while k < last and table[k] < g:
            k += 1
        t = direction(poly[k - 1], poly[k])
        pos = (poly[k][0] - (table[k] - g) * t[0], poly[k][1] - (table[k] - g) * t[1])
        if t == (0.0, 0.0):
            t = direction_near(poly, k)
        out.append((pos, t))
    return out


def turn(f, t):
    if f == (0.0, 0.0) or t == (0.0, 0.0):
        return (1.0, 0.0)
    return (f[0] * t[0] + f[1] * t[1], f[0] * t[1] - f[1] * t[0])


def motion(path, clip, path_matrix, length, ease, orient, instances):
    """Per frame of the range, each instance's matrix after the move."""
    working = clip if path_matrix is None else multiply(path_matrix, clip)
    pts = [transform(working, p) for p in path]
    samples = sample(flatten(pts), length, max(-100, min(100, ease)))
    frames = []
    for i in range(length):
        (p0, t0), (p, t) = samples[0], samples[i + 1]
        dx, dy = p[0] - p0[0], p[1] - p0[1]
        cs, sn = turn(t0, t)
        row = []
        for a, b, c, d, tx, ty in instances:
            if orient:
                a, b, c, d = a * cs + b * -sn, a * sn + b * cs, c * cs + d * -sn, c * sn + d * cs
            row.append((a, b, c, d, tx + dx, ty + dy))
        frames.append(row)
    return frames


# ------------------------------------------------------------------ output

def num(v):
    return repr(float(v))


def points(name, pts):
    body = ",\n    ".join("{%s, %s}" % (num(x), num(y)) for x, y in pts)
    return "inline const std::vector<PathPoint> %s = {\n    %s,\n};\n" % (name, body)


def doubles(name, values):
    return "inline const std::vector<double> %s = {%s};\n" % (name, ", ".join(num(v) for v in values))


def matrices(name, frames):
    rows = []
    for row in frames:
        rows.append("{" + ", ".join("{" + ", ".join(num(v) for v in m) + "}" for m in row) + "}")
    return "inline const std::vector<std::vector<Matrix6>> %s = {\n    %s,\n};\n" % (name, ",\n    ".join(rows))


# The instances the motion tests place in every frame.
INSTANCES = [(1.0, 0.0, 0.0, 1.0, 200.0, 300.0), (2.0, 0.0, 0.5, 1.5, -400.0, 80.0)]
IDENTITY = (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)
CLIP = (1.0, 0.0, 0.0, 1.0, 100.0, 50.0)
PATH_MATRIX = (0.5, 0.0, 0.0, 0.5, 10.0, 20.0)
# The oval the effect supplies.
OVAL = oval_path(0, 0, 3000, 3000, 0, True)
# A path whose first segment has no length, then a quarter turn.
BENT = [(0.0, 0.0), (0.0, 0.0), (0.0, 0.0), (1000.0, 0.0), (1000.0, 1000.0)]


def main():
    out = sys.stdout
    out.write("// Generated by motion_literals.py; do not edit.\n")
    out.write("// clang-format off\n")
    out.write(points("kOvalCurve3000", oval_curve(0, 0, 3000, 3000)))
    out.write(points("kOvalCurveWide", oval_curve(-500, 100, 1700, 1300)))
    out.write(points("kOvalPathOfEffect", OVAL))
    out.write(points("kOvalWideStart2", oval_path(-500, 100, 1700, 1300, 2, False)))
    out.write(points("kOvalWideStart5Ccw", oval_path(-500, 100, 1700, 1300, 5, True)))
    out.write(doubles("kEase0", ease_distances(0.0, 100.0, 5, 0)))
    out.write(doubles("kEase100", ease_distances(0.0, 100.0, 5, 100)))
    out.write(doubles("kEaseMinus100", ease_distances(0.0, 100.0, 5, -100)))
    out.write(doubles("kEase30", ease_distances(12.5, 1234.5, 7, 30)))
    out.write(points("kOvalPolyline", flatten([transform(multiply(PATH_MATRIX, CLIP), p) for p in OVAL])))
    out.write(points("kBentPolyline", flatten(BENT)))
    out.write(matrices("kMotionPlain", motion(OVAL, CLIP, None, 6, 0, False, INSTANCES)))
    out.write(matrices("kMotionOriented", motion(OVAL, CLIP, PATH_MATRIX, 5, -40, True, INSTANCES)))
    out.write(matrices("kMotionEase100", motion(OVAL, CLIP, None, 4, 100, False, INSTANCES)))
    # One object at the origin moved round the effect's oval in 12 frames:
    # the translations are the moves of the exported movie's frames.
    out.write(matrices("kOvalMove12", motion(OVAL, IDENTITY, None, 12, 0, False, [IDENTITY])))
    out.write(matrices("kMotionBent", motion(BENT, IDENTITY, None, 4, 0, True, INSTANCES)))


if __name__ == "__main__":
    main()
