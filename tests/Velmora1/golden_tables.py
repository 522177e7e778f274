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


# ------------------------------------------------ the pack's second half

def halves(dur, first, second):
    """The points of a turn in two halves: first(u, end) for the points of
    the first half, second(u, end) after it, u counting each half's points
    over the half's length and end telling the half's last point."""
    D = max(dur, 10)
    half = D * 0.5
    c1 = c2 = 0
    out = []
    i = 1
    while i - 1 < D:
        if i - 1 < half:
            c1 += 1
            out.append(first(c1 / half, i >= half))
        else:
            c2 += 1
            out.append(second(c2 / half, i >= D))
        i += 1
    return out


def plectrum(p):
    table = frames()
    gap = p["Interval"] * 0.1 + 0.5
    for f, objs, dur, n, o, t in stagger(table, gap, make_order(3, p["Order"])):
        if t < 0:
            continue
        curve = halves(dur, lambda u, end: (4, 0.2) if end else (u * 4, 1 - u * 0.8),
                       lambda u, end: (0, 1) if end else (4 - u * 4, u * 0.8 + 0.2))
        st, al = curve[point(t, dur, n, f, len(curve))]
        x0 = o.left if p["FixedPoint"] == 3 else o.right
        sx, sy, rx, ry = decompose(o.m)
        px, py = transform(o.m, x0, 0)
        fx = (st + 1) * sx
        o.m[0], o.m[1] = fx * math.cos(rad(rx)), fx * math.sin(rad(rx))
        o.m[4] = px - x0 * o.m[0] - 0 * o.m[2]
        o.m[5] = py - x0 * o.m[1] - 0 * o.m[3]
        o.alpha = al
    return table


def pyramid_caption(p):
    table = frames()
    gap = p["Interval"] * 0.2
    H = p["Height"] * 20
    for f, objs, dur, n, o, t in stagger(table, gap, make_order(3, p["Order"])):
        if t < 0:
            continue
        xs = [q.cx for q in objs]
        mid = min(xs) + (max(xs) - min(xs)) * 0.5
        D = dur
        if D < 10:
            t = trunc(t / D * 10)
        t = min(t, D)  # past its span the object stays at the apex
        y = o.cy - t * (H / D)
        x = mid + (o.cx - mid) * (y - (o.cy - H)) / H
        s = 1 - t / D
        sx, sy, rx, ry = decompose(o.m)
        axes(o.m, s * sx, s * sy, rx, ry)
        if o.cx != mid:
            dx = mid - o.cx
            phi = deg(math.acos(dx / math.sqrt(dx * dx + H * H)))
            th = phi + 90 if o.cx > mid else 90 - phi
            S = [1, 0, -math.sin(rad(th)), math.cos(rad(th)) * (1 / math.cos(rad(th))), 0, 0]
            o.m = multiply(o.m, S)
        o.m[4], o.m[5] = x, y
        o.alpha = s
    return table


def rabbit(p):
    table = frames()
    gap = p["Interval"] * 0.2
    H, W = p["Height"] * 20, p["Width"] * 20
    right = p["MoveDirection"] == 4
    Lb, sg = (180, 1) if right else (0, -1)
    for f, objs, dur, n, o, t in stagger(table, gap, make_order(3, p["Order"])):
        if t < 0:
            continue
        def first(u, end):
            if end:
                return 2 * sg * W, 0, 180, 1
            if right:
                th = Lb + 180 * u
                return W * (math.cos(rad(th)) + 1), H * math.sin(rad(th)), 180 * u, 1
            th = Lb - 180 * u
            return W * math.cos(rad(th)) - W, H * math.sin(rad(th)), Lb - 180 * u, 1

        def second(u, end):
            if right:
                th = Lb + 180 * u
                dx, dy, r = W * math.cos(rad(th)) + 3 * W, H * math.sin(rad(th)), 180 * (u + 1)
            else:
                th = Lb - 180 * u
                dx, dy, r = W * math.cos(rad(th)) - 3 * W, H * math.sin(rad(th)), (Lb + 180) - 180 * u
            return (4 * sg * W, 0, r, 0) if end else (dx, dy, r, 1 - u)

        curve = halves(dur, first, second)
        dx, dy, r, a = curve[point(t, dur, n, f, len(curve))]
        tx, ty = o.m[4], o.m[5]
        rr = rad(r)
        o.m = multiply(o.m, [math.cos(rr), math.sin(rr), -math.sin(rr), math.cos(rr), 0, 0])
        o.m[4], o.m[5] = tx + dx, ty + dy
        o.alpha = a
    return table


def refraction_curve(D, p):
    D = max(D, 10)
    R = p["RefractionCounts"]
    H, W = p["Height"] * 20, p["Width"] * 20
    w = W / (R + 1)
    if p["MoveDirection"] != 4:
        w = -w
    phi = deg(math.acos(w / math.sqrt(w * w + H * H)))
    psi = 90 - phi
    V = [(i * w, -H if i % 2 else 0) for i in range(R + 2)]
    v = (R + 1) * H / D
    cin = cout = 0
    out = []
    K = 0
    while K < D:
        i = K + 1
        if K < 0.2 * D:
            cin += 1
            a = min(cin / (0.2 * D), 1)
            if i >= 0.2 * D:
                a = 1
        elif K < 0.8 * D:
            a = 1
        else:
            cout += 1
            a = 1 - cout / (0.2 * D)
            if i >= D:
                a = 0
        if i < D:
            s = min(trunc(i * (R + 1) / D), R)
            e = (i - s * D / (R + 1)) * v
            dy = -e if s % 2 == 0 else -H + e
            (xs, ys), (xe, ye) = V[s], V[s + 1]
            dx = (xs - xe) / (ys - ye) * (dy - ye) + xe
        else:
            s = R + 1
            dx, dy = V[R + 1]
        if s % 2 == 0:
            ang = psi + 90 if p["MoveDirection"] == 0 else 360 - phi
        else:
            ang = -(psi + 90) if p["MoveDirection"] == 0 else 90 - psi
        out.append((dx, dy, ang, a))
        K += 1
    return out


def refraction(p):
    table = frames()
    gap = p["Interval"] * 0.2
    for f, objs, dur, n, o, t in stagger(table, gap, make_order(3, p["Order"])):
        if t < 0:
            o.alpha = 0
            continue
        xs, ys = [q.cx for q in objs], [q.cy for q in objs]
        cx = min(xs) + (max(xs) - min(xs)) * 0.5
        cy = min(ys) + (max(ys) - min(ys)) * 0.5
        curve = refraction_curve(dur, p)
        dx, dy, ang, a = curve[point(t, dur, n, f, len(curve))]
        if p["Orient"] == 1:
            r = rad(ang)
            o.m = multiply(o.m, [math.cos(r), math.sin(r), -math.sin(r), math.cos(r), 0, 0])
        o.m[4], o.m[5] = cx + dx, cy + dy
        o.alpha = a
    return table


def road_roller(p):
    table = frames()
    gap = p["Interval"] * 0.2
    for f, objs, dur, n, o, t in stagger(table, gap, make_order(3, p["Order"])):
        if t < 0:
            continue
        D = max(dur, 10)
        squash = []
        K = 0
        while K < D:
            squash.append(0.001 if K + 1 >= D else 1 - (K + 1) / D)
            K += 1
        q = squash[point(t, dur, n, f, len(squash))]
        sx, sy, rx, ry = decompose(o.m)
        px, py = transform(o.m, 0, o.bottom)
        o.m[2] = -sy * q * math.sin(rad(ry))
        o.m[3] = sy * q * math.cos(rad(ry))
        o.m[4] = px - o.m[2] * o.bottom
        o.m[5] = py - o.m[3] * o.bottom
    return table


def sea_mew(p):
    table = frames()
    gap = p["Interval"] * 0.2
    h = p["Height"] * 20
    for f, objs, dur, n, o, t in stagger(table, gap, make_order(3, p["Order"])):
        if t < 0:
            continue
        curve = halves(dur, lambda u, end: 0 if end else (math.sin(rad(u * 360 + 270)) + 1) * h,
                       lambda u, end: 0 if end else (math.sin(rad(u * 360 + 270)) + 1) * (h / 2))
        o.m[5] += curve[point(t, dur, n, f, len(curve))]
    return table


def solid_rotation(p, depth):
    table = frames()
    gap = p["Interval"] * 0.2
    A0 = p["StartAngle"] - 90
    T = p["Times"] * 360
    radius = p["Radius"]
    for f, objs, dur, n, o, t in stagger(table, gap, make_order(3, p["Order"])):
        if t < 0:
            o.alpha = 0
            continue
        xs, ys = [q.cx for q in objs], [q.cy for q in objs]
        cx = min(xs) + (max(xs) - min(xs)) * 0.5
        cy = min(ys) + (max(ys) - min(ys)) * 0.5
        D = max(dur, 10)
        g, hh = D * 0.1, D * 0.9
        c = 0
        fade = []
        i = 0
        while True:
            if i < g:
                a = (i + 1) / g
            elif i < hh:
                a = 1
            else:
                c += 1
                a = 1 - c / g
            if i + 1 >= D:
                fade.append(0)
                break
            fade.append(a)
            i += 1
        k = point(t, dur, n, f, len(fade))
        H = k / dur * T + A0 if p["RotationDirection"] == 0 else A0 - k / dur * T
        F = H
        if depth:
            F = H - 90 if p["RotationDirection"] == 0 else H + 90
            sx, sy, rx, ry = decompose(o.m)
            s = math.sin(rad(H)) * 0.5 + 1
            o.m[0] = s * sx * math.cos(rad(rx))
            o.m[1] = s * sx * math.sin(rad(rx))
            o.m[2] = -(s * sy * math.sin(rad(ry)))
            o.m[3] = s * sy * math.cos(rad(ry))
        o.m = multiply(o.m, [math.cos(rad(F)), math.sin(rad(F)), 0, 1, 0, 0])
        o.m[4] = math.cos(rad(H)) * radius * 20 + cx
        o.m[5] = math.sin(rad(H)) * radius * 20 * 0.5 + cy
        o.alpha = fade[k]
    return table


def space_contort(p):
    table = frames()
    gap = p["Interval"] * 0.1 + 0.5
    w = min(max(p["Width"], 0), 2880) * 0.01
    mv = min(max(p["Move"], 0), 2880) * 20
    for f, objs, dur, n, o, t in stagger(table, gap, make_order(3, p["Order"])):
        if t < 0:
            continue
        D = max(dur, 10)
        d1, d2 = D * 0.4, D * 0.6
        c1 = c2 = 0
        curve = []
        i = 0
        while True:
            wf = hf = sh = 0.001
            al = 1
            if i < d1:
                c1 += 1
                wf, hf = 1 - c1 / d1 * 0.8, 1
                if i + 1 >= d1:
                    wf = 0.2
            else:
                c2 += 1
                u = c2 / d2
                wf, hf, al, sh = u * (w + 0.8) + 0.2, 1 - u * 0.8, 1 - u, u * mv
                if i + 1 >= D:
                    wf, hf, al, sh = w + 0.8, 0.2, 0, mv
            curve.append((wf, hf, sh, al))
            if i + 1 >= D:
                break
            i += 1
        wf, hf, sh, al = curve[point(t, dur, n, f, len(curve))]
        xs = [q.cx for q in objs]
        cx = min(xs) + (max(xs) - min(xs)) * 0.5
        sx, sy, rx, ry = decompose(o.m)
        if o.cx < cx:
            x0, sh = o.right, -sh
        else:
            x0 = o.left
        px, py = transform(o.m, x0, 0)
        axes(o.m, sx * wf, sy * hf, rx, ry)
        o.m[4] = px - o.m[0] * x0 - o.m[2] * 0 + sh
        o.m[5] = py - o.m[1] * x0 - o.m[3] * 0
        o.alpha = al
    return table


def tensility(p):
    table = frames()
    L = LENGTH
    R = p["Radius"] * 20
    m = 3
    order = make_order(m, p["Order"])
    count = 5 if L < 10 else trunc(L * 0.5)
    T = accelerated(count, R, -100)
    for f, objs in enumerate(table):
        xs, ys = [q.cx for q in objs], [q.cy for q in objs]
        cx = min(xs) + (max(xs) - min(xs)) * 0.5
        cy = min(ys) + (max(ys) - min(ys)) * 0.5
        for item in order:
            o = objs[item]
            t = f
            if L < 10:
                t = trunc(t / L * 10)
            C = item * (360 // (m - 1)) - 270 if m >= 2 else item * 360 - 270
            px, py = o.cx, o.cy
            if t <= L:
                if t < L * 0.5:
                    i = t if t < len(T) else len(T) - 1
                else:
                    i = len(T) - trunc(-L * 0.5) - t
                    if i >= len(T) or i < 0:
                        i = len(T) - 1
                px = math.cos(rad(C)) * T[i] + (o.cx - cx) + cx
                py = math.sin(rad(C)) * T[i] + (o.cy - cy) + cy
            if t + 1 >= L:
                px, py = o.cx, o.cy
            o.m[4], o.m[5] = px, py
    return table


def wave3d(p):
    table = frames()
    gap = p["Interval"] * 0.2
    for f, objs, dur, n, o, t in stagger(table, gap, make_order(3, p["Order"])):
        if t < 0:
            continue
        D = max(dur, 10)
        slope = 1 / D * 240
        c, s, g = 0, 1, 0
        curve = []
        i = 0
        while True:
            c += 1
            sk = c * s * slope + g
            A = i / D * 360 + 180
            dx, dy = (math.cos(rad(A)) + 1) * 300, math.sin(rad(A)) * 200
            if sk < -60:
                sk, s, g, c = -60, 1, -60, 0
            if sk > 60:
                sk, s, g, c = 60, -1, 60, 0
            if i + 1 >= D:
                sk = dx = dy = 0
            curve.append((sk, dx, dy))
            if i + 1 >= D:
                break
            i += 1
        sk, dx, dy = curve[point(t, dur, n, f, len(curve))]
        X, Y = transform(o.m, 0, 0)
        th = rad(sk)
        o.m = multiply(o.m, [1, 0, -math.sin(th), math.cos(th) * (1 / math.cos(th)), 0, 0])
        o.m[4] = X - o.m[0] * 0 - o.m[2] * 0 + dx
        o.m[5] = Y - o.m[1] * 0 - o.m[3] * 0 + dy
    return table


class Lcg:
    """The C library's generator the pack draws from, seeded with 1."""

    def __init__(self, seed=1):
        self.state = seed

    def rand(self):
        self.state = (self.state * 214013 + 2531011) % (1 << 32)
        return (self.state >> 16) & 32767


def wind(p):
    table = frames()
    gap = p["Interval"] * 0.2
    order = make_order(3, p["Order"])
    gen = Lcg(1)
    speeds = []
    for _ in order:
        r1, r2 = gen.rand(), gen.rand()
        xs = (r1 % (p["MaxXAngleSpeed"] + 1)) * (1 if r2 % 2 else -1)
        r3, r4 = gen.rand(), gen.rand()
        ys = (r3 % (p["MaxYAngleSpeed"] + 1)) * (1 if r4 % 2 else -1)
        ss = -(gen.rand() % (p["MaxXScaleSpeed"] + 1))
        speeds.append((xs, ys, ss))
    v = p["MoveSpeed"] * 20
    if p["MoveDirection"] <= 0:
        v = -v
    for f, objs in enumerate(table):
        n = len(objs)
        L = LENGTH
        delay = L / (n + 1) * gap if n >= 2 else 0
        dur = L - n * delay
        D = max(dur, 10)
        shift, fade = [], []
        i = 0
        while True:
            shift.append((i + 1) * v)
            if i + 1 >= D:
                fade.append(0)
                break
            fade.append(1 - (i + 1) * (1 / D))
            i += 1
        rank = 0
        for place, item in enumerate(order):
            if item >= n:
                continue
            rank += 1
            t = f - trunc(rank * delay)
            if t < 0:
                continue
            o = objs[item]
            k = point(t, dur, n, f, len(fade))
            xs, ys, ss = speeds[place]
            sx, sy, rx, ry = decompose(o.m)
            s = k * ss * 0.01
            if s <= -1:
                s = -0.999
            fc = s + 1
            o.m[0] = math.cos(rad(rx)) * (fc * sx)
            o.m[1] = math.sin(rad(rx)) * (fc * sx)
            o.m[2] = -(math.sin(rad(ry)) * (fc * sy))
            o.m[3] = math.cos(rad(ry)) * (fc * sy)
            ax, ay = rad(k * xs), rad(k * ys)
            tx, ty = o.m[4], o.m[5]
            o.m = multiply(o.m, [math.cos(ax), math.sin(ax), -math.sin(ay), math.cos(ay), 0, 0])
            o.m[4], o.m[5] = tx + shift[k], ty
            o.alpha = fade[k]
    return table


# ---------------------------------------------- effects with copies

class Copied:
    """A frame's instance list with the objects and their copies: the
    collected frame keeps its objects first and gains the copies after
    them, an appended frame places each object followed by its copies."""

    def __init__(self, copies):
        self.frames = []
        for f in range(LENGTH):
            objs = [Obj(m, False) for m in MATRICES]
            cps = [[Obj(m, False) for m in MATRICES] for _ in range(copies)]
            if f == 0:
                inst = list(objs) + [c[i] for i in range(len(MATRICES)) for c in cps]
            else:
                inst = [x for i in range(len(MATRICES)) for x in [objs[i]] + [c[i] for c in cps]]
            self.frames.append((objs, cps, inst))


def copy_schedule(copied, gap, order, prepare, write):
    L = LENGTH
    for f, (objs, cps, inst) in enumerate(copied.frames):
        n = len(objs)
        delay = L / (n + 1) * gap if n >= 2 else 0
        D = L - n * delay
        curves, final = prepare(D)
        started = 0
        for i in order:
            if i >= n:
                continue
            t = f - trunc(started * delay)
            if t < 0:
                objs[i].alpha = 0
                for c in cps:
                    c[i].alpha = 0
                continue
            started += 1
            limit = trunc(D) if n >= 2 else trunc(D) - 1
            removed = False
            if t >= limit or f == L - 1:
                k = final
                for c in cps:
                    inst.remove(c[i])
                    removed = True
            else:
                k = t
            write(curves[0], objs[i], objs[i], k)
            if not removed:
                for r, c in enumerate(cps):
                    write(curves[r + 1], objs[i], c[i], k)
    return [inst for (_, _, inst) in copied.frames]


def simple_matrix(p):
    h = p["Height"] * 20

    def prepare(D):
        P0 = max(math.ceil(D), 1)
        main = [[0.001] * P0 for _ in range(7)]
        sweep = [[0.001] * P0 for _ in range(7)]
        c1 = c3 = 0
        for g in range(P0):
            if g < 0.4 * D:
                c1 += 1
                a = c1 / (0.4 * D) * 0.8 + 0.2
                if g + 1 >= 0.4 * D:
                    a = 1
            elif g < 0.6 * D:
                a = 1
            else:
                c3 += 1
                a = 1 - c3 / (0.4 * D)
                if g + 1 >= D:
                    a = 0
            main[6][g] = a
        c1 = c3 = 0
        for g in range(P0):
            sweep[5][g] = g * (2 * h / D) - h
            if g < 0.25 * D:
                c1 += 1
                a = c1 / (0.25 * D) * 0.4
                if g + 1 >= 0.75 * D:
                    a = 0.4
            elif g < 0.75 * D:
                a = 0.4
            else:
                c3 += 1
                a = 0.4 - c3 / (0.25 * D) * 0.4
                if g + 1 >= D:
                    a = 0
            sweep[6][g] = a
        E = 10 if D < 10 else D
        P2 = math.ceil(E)
        burst = [[0.001] * P2 for _ in range(7)]
        c = 0
        for g in range(P2):
            if 0.5 * E <= g < 0.7 * E:
                c += 1
                w = c / (0.2 * E)
                burst[0][g] = burst[1][g] = 3 * w
                burst[6][g] = 1 - w
                if g + 1 >= 0.7 * E:
                    burst[6][g] = 0
        return (main, sweep, burst), P0 - 1

    def write(curve, obj, target, k):
        sx, sy, rx, ry = decompose(target.m)
        m = target.m
        m[0] = math.cos(rad(rx)) * (1 + curve[0][k]) * sx
        m[1] = math.sin(rad(rx)) * (1 + curve[0][k]) * sx
        m[2] = -math.sin(rad(ry)) * (1 + curve[1][k]) * sy
        m[3] = math.cos(rad(ry)) * (1 + curve[1][k]) * sy
        m[4] += curve[4][k]
        m[5] += curve[5][k]
        target.alpha = curve[6][k]

    return copy_schedule(Copied(2), p["Interval"] * 0.1 + 0.5, make_order(3, p["Order"]), prepare, write)


def slide_fastener(p):
    r = min(max(p["Radius"], 0), 2880) * 20
    interval = min(p["Interval"], 4)
    gap = 0 if interval <= 0 else interval * 0.1 + 0.5

    def half(D, upper):
        E = 10 if D < 10 else D
        P = math.ceil(E)
        c = [[0.001] * P for _ in range(7)]
        for g in range(P):
            A = (g + 1) / E
            c[1][g] = 3 - 2 * A
            c[6][g] = A
            if upper:
                th = 270 - 90 * A
                c[2][g] = c[3][g] = 90 - 90 * A
            else:
                th = 90 + 90 * A
                c[2][g] = c[3][g] = 270 + 90 * A
            c[4][g] = math.cos(rad(th)) * r
            c[5][g] = math.sin(rad(th)) * r
            if g + 1 >= E:
                c[1][g] = c[6][g] = 1
        return c

    def prepare(D):
        up = half(D, True)
        return (up, half(D, False)), len(up[0]) - 1

    def write(curve, obj, target, k):
        sx, sy, rx, ry = decompose(target.m)
        m = target.m
        m[2] = -math.sin(rad(ry)) * sy * curve[1][k]
        m[3] = math.cos(rad(ry)) * sy * curve[1][k]
        a3, a4 = rad(curve[2][k]), rad(curve[3][k])
        target.m = multiply(m, [math.cos(a3), math.sin(a3), -math.sin(a4), math.cos(a4), 0, 0])
        target.m[4] = r + obj.cx + curve[4][k]
        target.m[5] = obj.cy + curve[5][k]
        target.alpha = curve[6][k]

    return copy_schedule(Copied(1), gap, make_order(3, p["Order"]), prepare, write)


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
    ("Plectrum", plectrum, {"Interval": 2, "Order": 0, "FixedPoint": 3}),
    ("Plectrum", plectrum, {"Interval": 0, "Order": 1, "FixedPoint": 4}),
    ("PyramidCaption", pyramid_caption, {"Interval": 2, "Order": 0, "Height": 100}),
    ("Rabbit", rabbit, {"Interval": 3, "Order": 0, "Height": 70, "Width": 30, "MoveDirection": 4}),
    ("Rabbit", rabbit, {"Interval": 1, "Order": 1, "Height": 40, "Width": 20, "MoveDirection": 2}),
    ("Refraction", refraction, {"Interval": 2, "Order": 0, "Orient": 1, "Height": 100, "Width": 200,
                                "MoveDirection": 4, "RefractionCounts": 3}),
    ("Refraction", refraction, {"Interval": 1, "Order": 5, "Orient": 1, "Height": 50, "Width": 300,
                                "MoveDirection": 0, "RefractionCounts": 2}),
    ("RoadRoller", road_roller, {"Interval": 2, "Order": 0}),
    ("SeaMew", sea_mew, {"Interval": 1, "Order": 6, "Height": 60}),
    ("SimpleMatrix", simple_matrix, {"Interval": 2, "Order": 0, "Height": 150}),
    ("SlideFastener", slide_fastener, {"Interval": 2, "Order": 0, "Radius": 50}),
    ("SlideFastener", slide_fastener, {"Interval": 0, "Order": 1, "Radius": 30}),
    ("SolidRotation", lambda p: solid_rotation(p, False),
     {"Interval": 2, "Order": 0, "Radius": 120, "StartAngle": 90, "RotationDirection": 0, "Times": 1}),
    ("SolidRotation2", lambda p: solid_rotation(p, True),
     {"Interval": 2, "Order": 0, "Radius": 120, "StartAngle": 45, "RotationDirection": 1, "Times": 2}),
    ("SpaceContort", space_contort, {"Interval": 2, "Order": 5, "Width": 400.0, "Move": 12.5}),
    ("Tensility", tensility, {"Order": 0, "Radius": 150}),
    ("Wave3D", wave3d, {"Interval": 2, "Order": 0}),
    ("Wind", wind, {"Interval": 3, "Order": 0, "MaxXAngleSpeed": 8, "MaxYAngleSpeed": 8, "MaxXScaleSpeed": 5,
                    "MoveSpeed": 3, "MoveDirection": 4}),
    ("Wind", wind, {"Interval": 1, "Order": 1, "MaxXAngleSpeed": 30, "MaxYAngleSpeed": 5, "MaxXScaleSpeed": 60,
                    "MoveSpeed": 2, "MoveDirection": 0}),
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
            # A frame's rows: its objects, or its whole instance list where
            # the effect places copies.
            for i, o in enumerate(table[f]):
                print("GOLDEN_ROW(%d, %d, %d, %s, %s)" % (index, f, i, ", ".join(literal(v) for v in o.m),
                                                         literal(o.alpha)))


if __name__ == "__main__":
    main()
