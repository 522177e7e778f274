#!/usr/bin/env python3
"""Golden tables of the pack's effects, computed from their written rules
for one small clip, independently of the effects' own code. Prints the C++
literals of golden_tables.inc; run it again after a rule changes:

    python3 tests/Velmora1/golden_tables.py > tests/Velmora1/golden_tables.inc

The clip: one layer, one key frame of three 200 x 100 twips shapes (own
bounds 0, 0, 200, 100), extended over a range of 12 frames; the clip
matrix is a move by (100, 50)."""

import math
import struct

PI = 3.1415926
LENGTH = 12
OFFSETS = [0, 2, 5, 8, 11]
BOUNDS = (0.0, 0.0, 200.0, 100.0)
# a, b, c, d, tx, ty: plain, turned by 30 degrees with scales 2 and 1.5,
# a quarter turn.
MATRICES = [
    (1.0, 0.0, 0.0, 1.0, 0.0, 0.0),
    (1.7320508075688772, 1.0, -0.75, 1.299038105676658, 400.0, 40.0),
    (0.0, 1.0, -1.0, 0.0, 950.0, -80.0),
]


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def rad(deg):
    return deg * (PI / 180)


def deg(r):
    return r * (180 / PI)


def trunc(x):
    return int(math.trunc(x))


def adjust(angle, y, x):
    angle, y, x = f32(angle), f32(y), f32(x)
    if y > 0 and x < 0:
        return f32(angle + 180)
    if y < 0 and x < 0:
        return f32(angle - 180)
    return angle


def decompose(m):
    a, b, c, d = m[0], m[1], m[2], m[3]
    if abs(a) < 0.000001:
        sx, rx = abs(b), (90 if b > 0 else -90)
    else:
        t = math.atan(b / a)
        sx, rx = abs(a / math.cos(t)), adjust(deg(t), b, a)
    if abs(d) < 0.000001:
        sy, ry = abs(c), (-90 if c > 0 else 90)
    else:
        t = math.atan(-(c / d))
        sy, ry = abs(d / math.cos(t)), adjust(deg(t), -c, d)
    return sx, sy, rx, ry


def axes(m, sx, sy, rx, ry):
    m[0], m[1] = math.cos(rad(rx)) * sx, math.sin(rad(rx)) * sx
    m[2], m[3] = -math.sin(rad(ry)) * sy, math.cos(rad(ry)) * sy


def transform(m, x, y):
    return m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]


def multiply(m, n):
    """The object model's product: m followed by n (row vectors)."""
    return [m[0] * n[0] + m[1] * n[2], m[0] * n[1] + m[1] * n[3],
            m[2] * n[0] + m[3] * n[2], m[2] * n[1] + m[3] * n[3],
            m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]]


def accelerated(count, total, percent):
    first = f32(total / count * (100 - percent) * f32(0.01))
    growth = f32((total - count * first) * 2 / (count * count))
    return [i * (first + growth * i * 0.5) for i in range(1, count + 1)]


def make_order(n, kind):
    if kind == 0:
        return list(range(n))
    if kind == 1:
        return list(range(n - 1, -1, -1))
    if kind == 5:
        out = []
        for j in range(n // 2):
            out += [j, n - 1 - j]
        return out + ([n // 2] if n % 2 else [])
    if kind == 6:
        h, out = n // 2, []
        for j in range(h):
            out += [h - 1 - j, h + j]
        return out + ([n - 1] if n % 2 else [])
    return []


class Obj:
    def __init__(self, m, origin):
        self.m = list(m)
        self.alpha = 1.0
        self.left, self.top, self.right, self.bottom = BOUNDS
        if origin:
            self.cx, self.cy = transform(m, 0, 0)
        else:
            self.cx, self.cy = transform(m, (BOUNDS[0] + BOUNDS[2]) / 2, (BOUNDS[1] + BOUNDS[3]) / 2)


def frames(origin=False):
    return [[Obj(m, origin) for m in MATRICES] for _ in range(LENGTH)]


def points(x):
    return math.ceil(max(x, 10))


def stagger(table, gap, order):
    """Yields (offset, frame objects, duration, count, object, step) of the
    staggered schedule, waiting objects included."""
    L = LENGTH
    for f, objs in enumerate(table):
        n = len(objs)
        delay = L / (n + 1) * gap if n >= 2 else 0
        dur = L - n * delay
        rank = 0
        for item in order:
            if item >= n:
                continue
            rank += 1
            yield f, objs, dur, n, objs[item], f - trunc(rank * delay)


def point(t, dur, n, f, P):
    limit = trunc(dur) if n >= 2 else trunc(dur) - 1
    if t >= limit or f == LENGTH - 1:
        return P - 1
    if dur < 10:
        return trunc(t / dur * 10)
    return t


# ---------------------------------------------------------------- effects

def breath(p):
    table = frames()
    L = LENGTH
    H = p["Height"] * 20
    A = p["OutspreadAnage"]
    w = 5 if L < 10 else trunc(L * 0.5 - 1)
    steps = accelerated(w, H, -100)
    order = make_order(3, p["Order"])
    for f, objs in enumerate(table):
        xs = [o.cx for o in objs]
        cx = min(xs) + (max(xs) - min(xs)) * 0.5
        d = abs(min(xs) - cx) / math.tan(rad(A // 2))
        for item in order:
            o = objs[item]
            C = f
            if L < 10:
                C = trunc(C / L * 10)
            x, y = o.cx, o.cy
            xn, yn = x, y
            if C <= L:
                if C < L * 0.5:
                    yn = y + steps[min(C, w - 1)]
                else:
                    K = w + trunc(L / 2) - C
                    if K >= w or K < 0:
                        K = w - 1
                    yn = y + steps[K]
                xn = cx + (x - cx) * (yn - (y - d)) / d if d else x
            if C + 1 >= L:
                xn, yn = x, y
            sx, sy, rx, ry = decompose(o.m)
            if p["ChangeScale"]:
                ratio = (xn - cx) / (x - cx) if x != cx else ((d + yn - y) / d if d else 1)
                if ratio <= 0:
                    ratio = 0.001
                axes(o.m, ratio * sx, ratio * sy, rx, ry)
            o.m[4], o.m[5] = xn, yn
    return table


def bubble_curve(x):
    x = max(x, 10)
    P1, P2 = 0.7 * x, 0.3 * x
    c1 = c2 = 0
    out = []
    j = 1
    while j - 1 < x:
        g = j - 1
        if g < P1:
            c1 += 1
            fx, fy, fa, fl = c1 / P1 * 0.2 + 1, c1 / P1 + 1, 1, 0.001
            if j >= 0.5 * x:
                fx, fy = 1.2, 2
        else:
            c2 += 1
            fx, fy, fa, fl = 1.2, 2, 1 - c2 / P2, c2 / P2 * 400
            if j >= x:
                fx, fy, fl, fa = 1.2, 2, 400, 0
        out.append((fx, fy, fl, fa))
        j += 1
    return out


def bubble_up(p):
    table = frames()
    gap = p["Interval"] * 0.1 + 0.5
    v = p["MoveSpeed"] * 20
    for f, objs, dur, n, o, t in stagger(table, gap, make_order(3, p["Order"])):
        curve = bubble_curve(dur)
        o.m[5] = o.cy - f * v
        if t < 0:
            continue
        fx, fy, fl, fa = curve[point(t, dur, n, f, len(curve))]
        sx, sy, rx, ry = decompose(o.m)
        px, py = transform(o.m, 0, o.bottom)
        axes(o.m, sx * fx, sy * fy, rx, ry)
        o.m[5] = py - o.m[3] * o.bottom - fl
        o.alpha = fa
    return table


def clock_curve(x, p):
    x = max(x, 10)
    R = p["Radius"] * 20
    S = p["StartAngle"] - 90
    W = p["Times"] * 360
    inv = 1 / x
    out = []
    n = 1
    while n - 1 < x:
        rn = trunc(R - n * inv * R) if p["Volution"] == 1 else R
        h = n * inv
        angle = S + W * h if p["RotationDirection"] == 0 else S - W * h
        if n >= x:
            angle = S
        if n - 1 < x / 2:
            fa = 1 if n + 1 >= x / 2 else h
        else:
            fa = 0 if n + 1 >= x else 1 - h
        out.append((math.cos(rad(angle)) * rn, math.sin(rad(angle)) * rn, fa))
        n += 1
    return out


def clock(p):
    table = frames()
    gap = p["Interval"] * 0.2
    for f, objs, dur, n, o, t in stagger(table, gap, make_order(3, p["Order"])):
        if t < 0:
            o.alpha = 0
            continue
        curve = clock_curve(dur, p)
        xs, ys = [q.cx for q in objs], [q.cy for q in objs]
        cx = min(xs) + (max(xs) - min(xs)) * 0.5
        cy = min(ys) + (max(ys) - min(ys)) * 0.5
        dx, dy, fa = curve[point(t, dur, n, f, len(curve))]
        o.m[4], o.m[5] = cx + dx, cy + dy
        o.alpha = fa
    return table


def close_in(p):
    table = frames()
    gap = p["Interval"] * 0.2
    H = p["Height"] * 20
    A = p["OutspreadAnage"]
    for f, objs, dur, n, o, t in stagger(table, gap, make_order(3, p["Order"])):
        if t < 0:
            continue
        xs = [q.cx for q in objs]
        cx = min(xs) + (max(xs) - min(xs)) * 0.5
        d = abs(min(xs) - cx) / math.tan(rad(A // 2))
        speed = H / dur
        x, y = o.cx, o.cy
        xn, yn = x, y
        if t <= dur:
            yn = y + t * speed
            xn = cx + (x - cx) * (yn - (y - d)) / d if d else x
        sx, sy, rx, ry = decompose(o.m)
        if p["ChangeScale"]:
            ratio = (xn - cx) / (x - cx) if x != cx else ((d + yn - y) / d if d else 1)
            if ratio <= 0:
                ratio = 0.001
            axes(o.m, ratio * sx, ratio * sy, rx, ry)
        o.m[4], o.m[5] = xn, yn
    return table


def cyclone(p):
    table = frames(origin=True)
    L = LENGTH
    order = make_order(3, p["Order"])
    sweep = accelerated(L, 360, 100)
    nn = max(L, 10)
    fade = [1 - (i + 1) / nn for i in range(math.ceil(nn))]
    for w, objs in enumerate(table):
        m = len(objs)
        xs, ys = [q.cx for q in objs], [q.cy for q in objs]
        cx = min(xs) + (max(xs) - min(xs)) * 0.5
        cy = min(ys) + (max(ys) - min(ys)) * 0.5
        hw = abs(max(xs) - cx)
        for pos, item in enumerate(order):
            if item >= m:
                continue
            o = objs[item]
            s = m - pos
            D = s * w + sweep[w]
            r = rad(D)
            R = abs(o.cx - cx - hw) + 2 * s * D
            sx, sy, rx, ry = decompose(o.m)
            k = sweep[w] * 0.001 + 0.5
            axes(o.m, k * sx, k * sy, rx, ry)
            o.m[4], o.m[5] = cx + R * math.cos(r), cy + R * math.sin(r)
            o.alpha = fade[w]
    return table


def sway_table(n):
    n = max(n, 10)
    step = 180 / n
    count, base, direction = 0, 0, -1
    out = []
    i = 0
    while i < n:
        count += 1
        s = count * direction * step + base
        if s < -45:
            s, base, count, direction = -45, -45, 0, 1
        if s > 45:
            s, base, count, direction = 45, 45, 0, -1
        if i + 1 >= n:
            s = 0
        out.append(s)
        i += 1
    return out


def cyprinoid(p):
    table = frames()
    gap = p["Interval"] * 0.2
    for f, objs, dur, n, o, t in stagger(table, gap, make_order(3, p["Order"])):
        if t < 0:
            continue
        sway = sway_table(dur)
        k = point(t, dur, n, f, len(sway))
        px = o.left if p["FixedPoint"] == 3 else o.right
        Px, Py = transform(o.m, px, 0)
        th = rad(sway[k])
        N = [math.cos(th), math.sin(th), -math.sin(0), math.cos(0), 0, 0]
        o.m = multiply(o.m, N)
        o.m[4] = Px - o.m[0] * px
        o.m[5] = Py - o.m[1] * px
    return table


def stretch_tables(n, p):
    s = 1 if p["RotationDirection"] == 0 else -1
    smax = min(max(p["Scale"], 100), 2880) * 0.01
    n = max(n, 10)
    count = fade_count = 0
    out = []
    i = 0
    while i < n:
        count += 1
        turn = s * count * (1 / n) * 180
        half = turn * 0.5
        stretch = count * (1 / n) * smax
        if i + 1 >= n:
            turn, half, stretch = s * 180, s * 90, smax
        fade = 1
        if i >= 0.4 * n:
            fade_count += 1
            fade = 1 - fade_count / (0.6 * n)
            if i + 1 >= n:
                fade = 0
        out.append((turn, half, stretch, fade))
        i += 1
    return out


def elongate(p):
    table = frames()
    gap = p["Interval"] * 0.2
    for f, objs, dur, n, o, t in stagger(table, gap, make_order(3, p["Order"])):
        if t < 0:
            continue
        tables = stretch_tables(dur, p)
        turn, half, stretch, fade = tables[point(t, dur, n, f, len(tables))]
        sx, sy, rx, ry = decompose(o.m)
        o.m[2] = -math.sin(rad(ry)) * (stretch + 1) * sy
        o.m[3] = math.cos(rad(ry)) * (stretch + 1) * sy
        a, b = rad(half), rad(turn)
        o.m = multiply(o.m, [math.cos(a), math.sin(a), -math.sin(b), math.cos(b), 0, 0])
        o.m[4], o.m[5] = o.cx, o.cy
        o.alpha = fade
    return table


def queue_tables(n):
    n = max(n, 10)
    half = n * 0.5
    gc = fc = 0
    out = []
    i = 0
    while i < n:
        grow, fade = 0, 1
        if i < half:
            gc += 1
            grow = gc / half * 0.5 + 1
            if half <= i + 1:
                grow = 1.5
        if i >= half:
            fc += 1
            grow = fc / half * 2.5 + 1.5
            fade = 1 - fc / half
            if n <= i + 1:
                grow, fade = 4, 0
        out.append((grow, fade))
        i += 1
    return out


def gentleman_queue(p):
    table = frames(origin=True)
    gap = 0.5 + p["Interval"] * 0.1
    for f, objs, dur, n, o, t in stagger(table, gap, make_order(3, p["Order"])):
        if t < 0:
            continue
        tables = queue_tables(dur)
        xs, ys = [q.cx for q in objs], [q.cy for q in objs]
        cx = min(xs) + (max(xs) - min(xs)) * 0.5
        cy = min(ys) + (max(ys) - min(ys)) * 0.5
        h = dur * 0.5
        if t <= h:
            X, Y = o.cx + t * (cx - o.cx) / h, o.cy + t * (cy - o.cy) / h
        else:
            X, Y = cx, cy
        g, fade = tables[point(t, dur, n, f, len(tables))]
        sx, sy, rx, ry = decompose(o.m)
        axes(o.m, g * sx, g * sy, rx, ry)
        o.m[4], o.m[5] = X, Y
        o.alpha = fade
    return table


def flight_tables(n, p):
    n = max(n, 10)
    R = p["Radius"] * 20
    base, off = (180, R) if p["MoveDirection"] == 4 else (0, -R)
    out = []
    i = 0
    while i < n:
        c = i + 1
        th = c * (1 / n) * 360
        angle = base + th if p["RotationDirection"] == 0 else base - th
        x, y = math.cos(rad(angle)) * R + off, math.sin(rad(angle)) * R
        if c >= n:
            x, y = 0, 0
        out.append((x, y))
        i += 1
    return out


def honeybee(p):
    table = frames()
    gap = 0.5 + p["Interval"] * 0.1
    for f, objs, dur, n, o, t in stagger(table, gap, make_order(3, p["Order"])):
        if t < 0:
            continue
        tables = flight_tables(dur, p)
        x, y = tables[point(t, dur, n, f, len(tables))]
        o.m[4] += x
        o.m[5] += y
    return table


def turn_tables(n, p):
    s = 1 if p["RotationDirection"] == 0 else -1
    total = p["Times"] * 360
    n = max(n, 10)
    out = []
    i = 0
    while i < n:
        angle = s * (i + 1) * total / n
        scale = math.sin(rad(angle + 90))
        if i + 1 >= n:
            angle, scale = 0, 1
        out.append((angle, scale))
        i += 1
    return out


def mix_round(p):
    table = frames()
    gap = p["Interval"] * 0.2
    for f, objs, dur, n, o, t in stagger(table, gap, make_order(3, p["Order"])):
        if t < 0:
            continue
        tables = turn_tables(dur, p)
        angle, scale = tables[point(t, dur, n, f, len(tables))]
        sx, sy, rx, ry = decompose(o.m)
        px, py = transform(o.m, 0, o.bottom)
        if p["LookAwry"] == 0:
            o.m[2] = -math.sin(rad(ry)) * sy * scale
            o.m[3] = math.cos(rad(ry)) * sy * scale
        else:
            # The angle is in degrees, converted like every angle.
            o.m = multiply(o.m, [1, 0, -math.sin(rad(angle)), math.cos(rad(angle)), 0, 0])
        o.m[4] = px - o.m[2] * o.bottom
        o.m[5] = py - o.m[3] * o.bottom
    return table


CASES = [
    ("Breath", breath, {"Order": 0, "Height": 200, "OutspreadAnage": 90, "ChangeScale": 1}),
    ("BubbleUp", bubble_up, {"Interval": 2, "Order": 5, "MoveSpeed": 1}),
    ("Clock", clock, {"Interval": 2, "Order": 0, "Radius": 100, "StartAngle": 0, "RotationDirection": 0,
                      "Times": 1, "Volution": 1}),
    ("CloseIn", close_in, {"Interval": 2, "Order": 1, "Height": 200, "OutspreadAnage": 60, "ChangeScale": 1}),
    ("Cyclone", cyclone, {"Order": 0}),
    ("Cyprinoid", cyprinoid, {"Interval": 2, "Order": 0, "FixedPoint": 4}),
    ("Elongate", elongate, {"Interval": 1, "Order": 0, "RotationDirection": 1, "Scale": 300.5}),
    ("GentlemanQueue", gentleman_queue, {"Interval": 2, "Order": 5}),
    ("Honeybee", honeybee, {"Interval": 2, "Order": 0, "Radius": 60, "RotationDirection": 0, "MoveDirection": 4}),
    ("MixRound", mix_round, {"Interval": 2, "Order": 0, "LookAwry": 1, "RotationDirection": 0, "Times": 1}),
    ("MixRound", mix_round, {"Interval": 4, "Order": 6, "LookAwry": 0, "RotationDirection": 1, "Times": 2}),
]


def literal(x):
    return repr(float(x))


def main():
    print("// Generated by golden_tables.py; do not edit.")
    for index, (name, run, params) in enumerate(CASES):
        table = run(params)
        keys = ", ".join('{"%s", %s}' % (k, literal(v) if isinstance(v, float) else v) for k, v in params.items())
        print("GOLDEN_CASE(%d, \"%s\", {%s})" % (index, name, keys))
        for f in OFFSETS:
            for i, o in enumerate(table[f]):
                print("GOLDEN_ROW(%d, %d, %d, %s, %s)" % (index, f, i, ", ".join(literal(v) for v in o.m),
                                                         literal(o.alpha)))


if __name__ == "__main__":
    main()
