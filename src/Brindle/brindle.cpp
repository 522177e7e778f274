// The cursors, drawn once on first use: black strokes and white fills on a
// 32 x 32 transparent square, every stroke then ringed with white so that
// it shows on any background.
#include "Brindle/brindle.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>

namespace {

constexpr int kSide = 32;
constexpr std::uint32_t kClear = 0, kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;
constexpr int kCount = kBrindleLastId - kBrindleFirstId + 1;

class Picture {
public:
    Picture() { m_pixels.fill(kClear); }

    void Plot(int x, int y, std::uint32_t c = kBlack) {
        if (x >= 0 && y >= 0 && x < kSide && y < kSide) m_pixels[static_cast<std::size_t>(y * kSide + x)] = c;
    }
    void Line(int x0, int y0, int x1, int y1, std::uint32_t c = kBlack) {
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        for (int err = dx + dy;;) {
            Plot(x0, y0, c);
            if (x0 == x1 && y0 == y1) return;
            const int e2 = 2 * err;
            if (e2 >= dy) { err += dy; x0 += sx; }
            if (e2 <= dx) { err += dx; y0 += sy; }
        }
    }
    void Box(int x0, int y0, int x1, int y1, std::uint32_t c = kBlack) {
        Line(x0, y0, x1, y0, c);
        Line(x1, y0, x1, y1, c);
        Line(x1, y1, x0, y1, c);
        Line(x0, y1, x0, y0, c);
    }
    void FillBox(int x0, int y0, int x1, int y1, std::uint32_t c = kBlack) {
        for (int y = y0; y <= y1; ++y) Line(x0, y, x1, y, c);
    }
    void Circle(int cx, int cy, int r, std::uint32_t c = kBlack) {
        for (int x = 0, y = r, d = 1 - r; x <= y; ++x) {
            const int pairs[8][2] = {{x, y}, {y, x}, {-x, y}, {-y, x}, {x, -y}, {y, -x}, {-x, -y}, {-y, -x}};
            for (const auto& pair : pairs) Plot(cx + pair[0], cy + pair[1], c);
            if (d < 0) {
                d += 2 * x + 3;
            } else {
                d += 2 * (x - y) + 5;
                --y;
            }
        }
    }
    // Scan-line fill of a convex polygon.
    void Polygon(std::initializer_list<std::array<int, 2>> points, std::uint32_t fill, std::uint32_t edge = kBlack) {
        for (int y = 0; y < kSide; ++y) {
            int lo = kSide, hi = -1;
            const std::array<int, 2>* prev = points.end() - 1;
            for (const auto& p : points) {
                const auto& a = *prev;
                prev = &p;
                if ((a[1] <= y && p[1] > y) || (p[1] <= y && a[1] > y)) {
                    const int x = a[0] + (y - a[1]) * (p[0] - a[0]) / (p[1] - a[1]);
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
            }
            if (lo <= hi) Line(lo, y, hi, y, fill);
        }
        const std::array<int, 2>* prev = points.end() - 1;
        for (const auto& p : points) {
            Line((*prev)[0], (*prev)[1], p[0], p[1], edge);
            prev = &p;
        }
    }
    // A straight shaft with a head at each end.
    void DoubleArrow(int x0, int y0, int x1, int y1) {
        Line(x0, y0, x1, y1);
        Head(x0, y0, x1 - x0, y1 - y0);
        Head(x1, y1, x0 - x1, y0 - y1);
    }
    // A head at (x, y) pointing away from (dx, dy).
    void Head(int x, int y, int dx, int dy) {
        const int ux = dx == 0 ? 0 : (dx > 0 ? 1 : -1), uy = dy == 0 ? 0 : (dy > 0 ? 1 : -1);
        // The two barbs lie 45 degrees either side of the shaft.
        const int ax = ux - uy, ay = uy + ux, bx = ux + uy, by = uy - ux;
        const auto norm = [](int v) { return v == 0 ? 0 : (v > 0 ? 1 : -1); };
        Line(x, y, x + 4 * norm(ax), y + 4 * norm(ay));
        Line(x, y, x + 4 * norm(bx), y + 4 * norm(by));
    }
    // The common pointer with its tip at (x, y); hollow draws it black.
    void Pointer(int x, int y, bool black = false) {
        Polygon({{x, y}, {x, y + 15}, {x + 4, y + 11}, {x + 7, y + 17}, {x + 9, y + 16}, {x + 6, y + 10}, {x + 11, y + 10}},
                black ? kBlack : kWhite);
    }
    // The "not here" sign in the lower right corner.
    void NotHere() {
        Circle(25, 25, 5);
        Line(21, 29, 29, 21);
    }
    void Cross(int cx, int cy) {
        Line(cx - 8, cy, cx - 2, cy);
        Line(cx + 2, cy, cx + 8, cy);
        Line(cx, cy - 8, cx, cy - 2);
        Line(cx, cy + 2, cx, cy + 8);
        Plot(cx, cy);
    }
    void Pencil() {
        Polygon({{3, 28}, {5, 22}, {22, 5}, {26, 9}, {9, 26}}, kWhite);
        Line(5, 22, 9, 26);
        Line(19, 8, 23, 12);
    }
    void PenNib() {
        Polygon({{3, 28}, {6, 16}, {15, 10}, {21, 16}, {15, 25}}, kWhite);
        Line(3, 28, 11, 20);
        Plot(12, 19);
        Line(15, 10, 22, 3);
        Line(21, 16, 28, 9);
        Line(22, 3, 28, 9);
    }
    void Bucket() {
        Polygon({{8, 14}, {16, 6}, {26, 16}, {18, 24}}, kWhite);
        Line(12, 10, 7, 5);
        Line(7, 5, 4, 8);
        Line(4, 8, 4, 20);  // the pouring stream
        Plot(3, 21);
        Plot(5, 21);
        Line(3, 22, 5, 22);
    }
    void Bottle() {
        Polygon({{11, 14}, {21, 14}, {21, 29}, {11, 29}}, kWhite);
        Line(13, 14, 13, 9);
        Line(19, 14, 19, 9);
        Line(13, 9, 15, 2);
        Line(19, 9, 17, 2);
        Line(15, 2, 17, 2);
        FillBox(13, 20, 19, 27);
    }
    void Magnifier(bool plus) {
        Circle(12, 12, 8);
        Circle(12, 12, 9, kWhite);
        Line(18, 18, 27, 27);
        Line(19, 18, 28, 27);
        Line(18, 19, 27, 28);
        Line(8, 12, 16, 12);
        if (plus) Line(12, 8, 12, 16);
    }
    void Hand() {
        Polygon({{9, 14}, {23, 14}, {23, 24}, {19, 29}, {12, 29}, {7, 22}}, kWhite);
        for (int x : {10, 14, 18, 22}) {
            Polygon({{x - 1, x == 10 ? 8 : 5}, {x + 1, x == 10 ? 8 : 5}, {x + 1, 15}, {x - 1, 15}}, kWhite);
        }
        Line(5, 18, 8, 16);
    }
    void Beam() {
        Line(15, 6, 15, 25);
        Line(12, 5, 14, 5);
        Line(16, 5, 18, 5);
        Line(12, 26, 14, 26);
        Line(16, 26, 18, 26);
        Line(13, 15, 17, 15);
    }
    // Two opposed arrows along a pair of sides, the second form slanted.
    void Skew(bool vertical, bool slanted) {
        for (int at : {11, 20}) {
            if (vertical)
                DoubleArrow(at, 5, at, 26);
            else
                DoubleArrow(5, at, 26, at);
        }
        if (slanted) {
            if (vertical)
                Line(5, 21, 26, 10);
            else
                Line(10, 26, 21, 5);
        }
        Plot(15, 15);
    }
    // Two bars along the guide and the arrow across it that moves it.
    void Guide(bool horizontal) {
        for (int at : {14, 17}) {
            if (horizontal)
                Line(4, at, 27, at);
            else
                Line(at, 4, at, 27);
        }
        if (horizontal)
            DoubleArrow(15, 5, 15, 26);
        else
            DoubleArrow(5, 15, 26, 15);
    }
    void Curve(int x, int y) {
        // A quarter of a flattened S: the motion path mark beside a pointer.
        Line(x, y + 6, x + 3, y + 3);
        Line(x + 3, y + 3, x + 7, y + 2);
        Line(x + 7, y + 2, x + 10, y);
    }
    // Every stroke pixel gets a white ring where the square is clear.
    void Ring() {
        std::array<std::uint32_t, kSide * kSide> ringed = m_pixels;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                if (m_pixels[static_cast<std::size_t>(y * kSide + x)] != kBlack) continue;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= kSide || ny >= kSide) continue;
                        std::uint32_t& p = ringed[static_cast<std::size_t>(ny * kSide + nx)];
                        if (p == kClear) p = kWhite;
                    }
            }
        m_pixels = ringed;
    }
    const std::uint32_t* Pixels() const { return m_pixels.data(); }

private:
    std::array<std::uint32_t, kSide * kSide> m_pixels;
};

struct Entry {
    Picture picture;
    int hotX = 0, hotY = 0;
};

void Draw(int id, Entry& e) {
    Picture& p = e.picture;
    auto hot = [&](int x, int y) {
        e.hotX = x;
        e.hotY = y;
    };
    switch (id) {
    case 102: case 103:  // shape tools
        p.Cross(15, 15);
        hot(15, 15);
        break;
    case 104: case 105:  // pen tools
        p.PenNib();
        hot(3, 28);
        break;
    case 106: case 107:  // pencil tools
        p.Pencil();
        hot(3, 28);
        break;
    case 108:  // moving the selection
        p.Pointer(1, 1);
        p.DoubleArrow(14, 22, 26, 22);
        p.DoubleArrow(20, 16, 20, 28);
        hot(1, 1);
        break;
    case 109:  // over a motion path
        p.Pointer(1, 1);
        p.Curve(15, 19);
        hot(1, 1);
        break;
    case 110:  // scaling along the rising diagonal
        p.DoubleArrow(6, 25, 25, 6);
        hot(15, 15);
        break;
    case 111:  // scaling up and down
        p.DoubleArrow(15, 4, 15, 27);
        hot(15, 15);
        break;
    case 112:  // scaling left and right
        p.DoubleArrow(4, 15, 27, 15);
        hot(15, 15);
        break;
    case 113:  // scaling along the falling diagonal
        p.DoubleArrow(6, 6, 25, 25);
        hot(15, 15);
        break;
    case 114:  // the transform centre
        p.Circle(15, 15, 5);
        p.Cross(15, 15);
        hot(15, 15);
        break;
    case 115: case 116: case 117: case 118:  // skewing along horizontal, then vertical sides
        p.Skew(id >= 117, id == 116 || id == 118);
        hot(15, 15);
        break;
    case 119:  // rotating
        p.Plot(15, 15);
        p.Circle(15, 15, 9);
        p.Line(15, 6, 15, 6, kClear);
        p.Head(24, 15, 0, -1);
        hot(15, 15);
        break;
    case 120: case 121:  // filling a region
        p.Bucket();
        hot(4, 22);
        break;
    case 122: case 123:  // stroking an edge
        p.Bottle();
        hot(16, 2);
        break;
    case 124: case 125:  // fill transform
        p.Pointer(1, 1);
        p.Box(15, 15, 27, 27);
        p.FillBox(16, 16, 18, 26);
        p.FillBox(22, 16, 23, 26);
        hot(1, 1);
        break;
    case 126:  // a handle of a fill
        p.Pointer(1, 1);
        p.Circle(21, 21, 4);
        hot(1, 1);
        break;
    case 127: case 128:  // zoom out, zoom in
        p.Magnifier(id == 128);
        hot(12, 12);
        break;
    case 129:  // hand
        p.Hand();
        hot(15, 18);
        break;
    case 130:  // a corner of a fill
        p.Pointer(1, 1);
        p.Line(16, 27, 16, 17);
        p.Line(16, 17, 26, 17);
        hot(1, 1);
        break;
    case 131:  // reshape
        p.Pointer(1, 1, true);
        hot(1, 1);
        break;
    case 132:  // a control point of the edited path
        p.Pointer(1, 1, true);
        p.Circle(21, 21, 3);
        hot(1, 1);
        break;
    case 133:  // an anchor of the edited path
        p.Pointer(1, 1, true);
        p.FillBox(18, 18, 23, 23);
        hot(1, 1);
        break;
    case 134:  // the curve of the edited path
        p.Pointer(1, 1, true);
        p.Curve(15, 19);
        hot(1, 1);
        break;
    case 135:  // a motion path to edit
        p.Pointer(1, 1, true);
        p.Curve(15, 19);
        p.FillBox(24, 18, 26, 20);
        hot(1, 1);
        break;
    case 136: case 137:  // text
        p.Beam();
        hot(15, 15);
        break;
    case 138:  // moving a copy
        p.Pointer(1, 1);
        p.Box(16, 16, 26, 26);
        p.Line(18, 21, 24, 21);
        p.Line(21, 18, 21, 24);
        hot(1, 1);
        break;
    case 139: case 140:  // a vertical guide, a horizontal one
        p.Guide(id == 140);
        hot(15, 15);
        break;
    default:
        break;
    }
    // The "no layer" and "nothing here" forms of the tool cursors.
    if (id == 103 || id == 105 || id == 107 || id == 121 || id == 123 || id == 125 || id == 137) p.NotHere();
    p.Ring();
}

std::array<Entry, kCount>& Entries() {
    static std::array<Entry, kCount> entries;
    static std::once_flag drawn;
    std::call_once(drawn, [] {
        for (int i = 0; i < kCount; ++i) Draw(kBrindleFirstId + i, entries[static_cast<std::size_t>(i)]);
    });
    return entries;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int BrindleGetCursor(std::int32_t id, BrindleCursor* out) {
    if (out == nullptr || id < kBrindleFirstId || id > kBrindleLastId) return 0;
    const Entry& e = Entries()[static_cast<std::size_t>(id - kBrindleFirstId)];
    *out = BrindleCursor{kSide, kSide, e.hotX, e.hotY, e.picture.Pixels()};
    return 1;
}
