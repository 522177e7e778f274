/*
 * Turns drawing calls in twips into pixel work on whichever painter is attached. CTwipsDC maps
 * points through its matrix when asked, divides by 20 and forwards to an IStagePainter:
 * CBufferPainter writes the pixels into a buffer, while CReachPainter takes the same calls and
 * gathers their bounds. The painter holds the pen position that lines and curves start from, and
 * CTwipsDC keeps its own pixel copy for working out curves. A painter must therefore be set before
 * any drawing, and a MoveTo should open each figure.
 */
#include "Tessel/editor/twips_dc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>
#include <utility>

namespace {

// The top byte is cleared so that the inverting mode can combine colours without touching alpha:
// 0x000000FF becomes 0x00FF0000.
std::uint32_t ColorRefToRgb(std::uint32_t colorRef) { return ColorRefToArgb(colorRef) & 0x00FFFFFFu; }

}  // namespace

// Tests each pixel against both the buffer and the clip, whose right and bottom edges are
// included, so callers may pass coordinates outside either.
void CBufferPainter::Plot(int x, int y, std::uint32_t rgb, int rop) {
    if (x < 0 || y < 0 || x >= m_target.width || y >= m_target.height) return;
    if (x < m_clip.left || y < m_clip.top || x > m_clip.right || y > m_clip.bottom) return;
    // Rows are stored bottom first: in a buffer 100 high, y = 0 lies in stored row 99.
    std::uint32_t& pixel = m_target.pixels[static_cast<std::size_t>(m_target.height - 1 - y) * m_target.width + x];
    // Inverting keeps the pixel's alpha. A black pen turns white into black, and a second pass
    // turns it back into white.
    if (rop == kRopNotXorPen)
        pixel = (pixel & 0xFF000000u) | (~(pixel ^ rgb) & 0x00FFFFFFu);
    else
        pixel = 0xFF000000u | rgb;
}

void CBufferPainter::DrawCanvas(const CPixelBuffer& canvas) {
    // The pixels inside both images and the clip, a row at a time.
    const int left = std::max(m_clip.left, 0), top = std::max(m_clip.top, 0);
    // The sums are 64-bit because the clip's right edge is INT32_MAX when no clip is set, and
    // adding 1 would overflow an int.
    const int right = static_cast<int>(
        std::min<std::int64_t>({canvas.width, m_target.width, std::int64_t{m_clip.right} + 1}));
    const int bottom = static_cast<int>(
        std::min<std::int64_t>({canvas.height, m_target.height, std::int64_t{m_clip.bottom} + 1}));
    // A reversed range must not reach std::copy; an empty range of rows simply skips the loop.
    if (left >= right) return;
    for (int y = top; y < bottom; ++y) {
        // The canvas may be stored in either row order, while the target is always bottom first,
        // so each side works out its own row.
        const int row = canvas.topDown ? y : canvas.height - 1 - y;
        const std::uint32_t* src = &canvas.pixels[static_cast<std::size_t>(row) * canvas.width];
        std::uint32_t* dst = &m_target.pixels[static_cast<std::size_t>(m_target.height - 1 - y) * m_target.width];
        std::copy(src + left, src + right, dst + left);
    }
}

void CBufferPainter::DrawPixels(const std::uint32_t* bits, int width, int lines, int x, int y) {
    if (!bits || width <= 0 || lines <= 0) return;
    // The columns inside the target and the clip, copied a row at a time.
    const int first = static_cast<int>(std::max<std::int64_t>({0, -std::int64_t{x}, std::int64_t{m_clip.left} - x}));
    // With x = -3, width 10, a target 5 wide and no clip, first is 3 and last is 8, so source
    // columns 3 to 7 land on target columns 0 to 4.
    const int last = static_cast<int>(
        std::min<std::int64_t>({width, std::int64_t{m_target.width} - x, std::int64_t{m_clip.right} + 1 - x}));
    if (first >= last) return;
    for (int row = 0; row < lines; ++row) {
        // With y = 10 and 3 lines, row 0 goes to 12 and row 2 to 10. Rows outside are skipped
        // rather than ending the loop, since later ones may still be inside.
        const int ty = y + lines - 1 - row;  // bits hold the bottom row first
        if (ty < 0 || ty >= m_target.height || ty < m_clip.top || ty > m_clip.bottom) continue;
        const std::uint32_t* src = bits + static_cast<std::size_t>(row) * width;
        std::uint32_t* dst = &m_target.pixels[static_cast<std::size_t>(m_target.height - 1 - ty) * m_target.width];
        std::copy(src + first, src + last, dst + x + first);
    }
}

// Only the pointer is kept, so the pen must outlive its selection. The returned one lets a caller
// restore the earlier state.
const CStagePen* CBufferPainter::SelectPen(const CStagePen* pen) { return std::exchange(m_pen, pen); }
const CStageBrush* CBufferPainter::SelectBrush(const CStageBrush* brush) { return std::exchange(m_brush, brush); }
int CBufferPainter::SetRop(int mode) { return std::exchange(m_rop, mode); }

// Restarting the dots here makes a repeated figure hit the same pixels, which erasing a dotted
// figure by inverting depends on.
void CBufferPainter::MoveTo(int x, int y) {
    m_pos = {x, y};
    m_dotPhase = 0;
}

// Draws on even steps when dotted and counts the step either way. The pen must not be null;
// PenLine checks that before walking.
void CBufferPainter::PenPixel(int x, int y) {
    const bool on = !m_pen->dotted || (m_dotPhase & 1) == 0;
    ++m_dotPhase;
    if (on) Plot(x, y, ColorRefToRgb(m_pen->color), m_rop);
}

void CBufferPainter::PenLine(CPixelPoint a, CPixelPoint b) {
    if (!m_pen) return;
    // A very long line (extreme zoom) is first cut to a margin around the
    // buffer, so that only pixels near it are walked.
    const std::int64_t margin = 4 + m_target.width + m_target.height;
    // Widened before subtracting, as the distance between two ints can exceed an int.
    const std::int64_t longest = std::max(std::llabs(static_cast<std::int64_t>(b.x) - a.x),
                                          std::llabs(static_cast<std::int64_t>(b.y) - a.y));
    // For a 640 x 480 buffer the margin is 1124, so lines spanning more than 4496 pixels on an
    // axis are cut.
    if (longest > 4 * margin) {
        double t0 = 0, t1 = 1;
        const double ax = a.x, ay = a.y, ddx = static_cast<double>(b.x) - a.x, ddy = static_cast<double>(b.y) - a.y;
        const double lo = -static_cast<double>(margin), hiX = static_cast<double>(m_target.width + margin),
                     hiY = static_cast<double>(m_target.height + margin);
        // Narrows the kept part [t0, t1] of the line to where p * t <= q. Negative p raises the
        // start, positive p lowers the end, and zero p means the line runs parallel to that edge.
        // False means nothing is left.
        auto cut = [&](double p, double q) {
            if (p == 0) return q >= 0;
            const double r = q / p;
            if (p < 0) {
                if (r > t1) return false;
                t0 = std::max(t0, r);
            } else {
                if (r < t0) return false;
                t1 = std::min(t1, r);
            }
            return true;
        };
        // One call per edge. On a 640 x 480 buffer, a line from x = 0 to 10000 meets the right
        // limit 1764 at t = 0.1764, which becomes its new end.
        if (!cut(-ddx, ax - lo) || !cut(ddx, hiX - ax) || !cut(-ddy, ay - lo) || !cut(ddy, hiY - ay)) return;
        const CPixelPoint na{static_cast<int>(std::lround(ax + t0 * ddx)), static_cast<int>(std::lround(ay + t0 * ddy))};
        const CPixelPoint nb{static_cast<int>(std::lround(ax + t1 * ddx)), static_cast<int>(std::lround(ay + t1 * ddy))};
        a = na;
        b = nb;
    }
    std::int64_t x = a.x, y = a.y;
    const std::int64_t dx = std::llabs(static_cast<std::int64_t>(b.x) - a.x);
    const std::int64_t dy = -std::llabs(static_cast<std::int64_t>(b.y) - a.y);
    const int sx = a.x < b.x ? 1 : -1;
    const int sy = a.y < b.y ? 1 : -1;
    std::int64_t err = dx + dy;
    // Testing before drawing leaves out b and makes a zero-length line draw nothing. From (0, 0)
    // to (3, 1) the pixels are (0, 0), (1, 0) and (2, 1).
    while (!(x == b.x && y == b.y)) {
        // Steps outside the buffer still advance the dot count, so the pattern does not shift
        // where the line comes into view.
        if (x >= 0 && y >= 0 && x < m_target.width && y < m_target.height)
            PenPixel(static_cast<int>(x), static_cast<int>(y));
        else
            ++m_dotPhase;
        // Taken once, before err changes, because both tests below must see the same value; when
        // both pass, the step is diagonal.
        const std::int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// The dot count carries on from the previous line, so the pattern runs on around corners. The
// position moves even without a pen.
void CBufferPainter::LineTo(int x, int y) {
    PenLine(m_pos, {x, y});
    m_pos = {x, y};
}

void CBufferPainter::PolyBezierTo(const CPixelPoint points[3]) {
    // Flattened into short chords; every chord leaves out its end pixel, so
    // the curve's pixels are drawn once each.
    const double x0 = m_pos.x, y0 = m_pos.y;
    const double span = std::abs(points[0].x - x0) + std::abs(points[0].y - y0) +
                        std::abs(points[1].x - points[0].x) + std::abs(points[1].y - points[0].y) +
                        std::abs(points[2].x - points[1].x) + std::abs(points[2].y - points[1].y);
    // About one chord per 4 pixels of control polygon, measured along the axes: a span of 100
    // gives 25 chords. Beyond 1024 the count stays at 256 and the chords grow longer.
    const int n = std::clamp(static_cast<int>(span / 4), 1, 256);
    CPixelPoint last = m_pos;
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n, u = 1 - t;
        const double px = u * u * u * x0 + 3 * u * u * t * points[0].x + 3 * u * t * t * points[1].x + t * t * t * points[2].x;
        const double py = u * u * u * y0 + 3 * u * u * t * points[0].y + 3 * u * t * t * points[1].y + t * t * t * points[2].y;
        // The last chord ends on the given point itself, so the next segment joins without a
        // rounding gap.
        CPixelPoint next = i == n ? points[2] : CPixelPoint{static_cast<int>(std::lround(px)), static_cast<int>(std::lround(py))};
        if (next != last) PenLine(last, next);
        last = next;
    }
    m_pos = points[2];
}

// Accepts corners in any order. The outline is plotted directly, so a dotted pen draws solid here,
// and the pen position and dot count stay unchanged.
void CBufferPainter::Ellipse(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // These are the distances to the last column and row, as right and bottom are excluded: 0 to 5
    // gives w = 4, columns 0 to 4. Equal edges give -1 and draw nothing.
    const int w = right - left - 1, h = bottom - top - 1;
    if (w < 0 || h < 0) return;
    const double cx = left + w / 2.0, cy = top + h / 2.0, rx = w / 2.0, ry = h / 2.0;
    // Per row: the span inside the ellipse; the outline is the span's ends
    // and the pixels not covered by the neighbouring rows' spans.
    std::vector<std::pair<int, int>> spans(static_cast<std::size_t>(h) + 1);
    for (int row = 0; row <= h; ++row) {
        // An ellipse one pixel high has ry = 0; using 0 avoids the division and gives that row its
        // full width.
        const double dy = ry > 0 ? (top + row - cy) / ry : 0;
        // The lower bound keeps a rounding error from passing a negative number to sqrt.
        const double half = rx * std::sqrt(std::max(0.0, 1 - dy * dy));
        spans[row] = {static_cast<int>(std::lround(cx - half)), static_cast<int>(std::lround(cx + half))};
    }
    for (int row = 0; row <= h; ++row) {
        const int y = top + row;
        const auto [x0, x1] = spans[row];
        if (m_brush)
            for (int x = x0 + 1; x < x1; ++x) Plot(x, y, ColorRefToRgb(m_brush->color), kRopCopyPen);
        if (!m_pen) continue;
        // The first and last rows lack a neighbour, so these values make their whole span outline
        // and avoid indexing outside spans.
        const int innerL = row == 0 || row == h ? x1 + 1 : std::max(spans[row - 1].first, spans[row + 1].first);
        const int innerR = row == 0 || row == h ? x1 : std::min(spans[row - 1].second, spans[row + 1].second);
        // Only the two runs at the span's ends are walked, each pixel once
        // (a second plot would undo an XOR one): a large circle costs its
        // outline, not its area.
        const std::uint32_t rgb = ColorRefToRgb(m_pen->color);
        // In a 5 x 5 ellipse, row 1 spans 0 to 4 and row 0 only column 2, so this run covers 0 and
        // 1 and the next covers 3 and 4.
        const int leftEnd = std::min(x1, std::max(x0, innerL - 1));
        for (int x = x0; x <= leftEnd; ++x) Plot(x, y, rgb, m_rop);
        for (int x = std::max(leftEnd + 1, std::min(x1, innerR + 1)); x <= x1; ++x) Plot(x, y, rgb, m_rop);
    }
}

// Corners are not reordered, so a reversed rectangle fills nothing. The bounds are cut first so
// that the loops walk visible pixels only.
void CBufferPainter::FillRect(int left, int top, int right, int bottom, const CStageBrush* brush) {
    if (!brush) return;
    left = std::max({left, 0, m_clip.left});
    top = std::max({top, 0, m_clip.top});
    right = static_cast<int>(std::min<std::int64_t>({right, m_target.width, std::int64_t{m_clip.right} + 1}));
    bottom = static_cast<int>(std::min<std::int64_t>({bottom, m_target.height, std::int64_t{m_clip.bottom} + 1}));
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) Plot(x, y, ColorRefToRgb(brush->color), kRopCopyPen);
}

// The selections do not affect the reach; they are kept so that callers get the previous one back,
// as from a drawing painter.
const CStagePen* CReachPainter::SelectPen(const CStagePen* pen) { return std::exchange(m_pen, pen); }
const CStageBrush* CReachPainter::SelectBrush(const CStageBrush* brush) { return std::exchange(m_brush, brush); }
int CReachPainter::SetRop(int mode) { return std::exchange(m_rop, mode); }

void CReachPainter::LineTo(int x, int y) {
    Add(m_pos.x, m_pos.y, x, y);
    m_pos = {x, y};
}

void CReachPainter::PolyBezierTo(const CPixelPoint points[3]) {
    // A cubic curve lies within the hull of its four points.
    Add(m_pos.x, m_pos.y, points[0].x, points[0].y);
    Add(points[1].x, points[1].y, points[2].x, points[2].y);
    m_pos = points[2];
}

// The first rectangle replaces m_reach instead of joining it, so the initial value never counts.
// Nothing resets m_empty, so a fresh measurement takes a new painter.
void CReachPainter::Add(int x0, int y0, int x1, int y1) {
    const CPixelRect r{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    m_reach = m_empty ? r : UnionRect(m_reach, r);
    m_empty = false;
}

// Division toward zero puts -19 to 19 twips all on pixel 0, and 39 on pixel 1. The pixel copy and
// the painter's position are set together because TransformedCurveTo uses both.
void CTwipsDC::MoveTo(int x, int y) {
    m_curX = x / 20;
    m_curY = y / 20;
    m_painter->MoveTo(m_curX, m_curY);
}

void CTwipsDC::LineTo(int x, int y) {
    m_curX = x / 20;
    m_curY = y / 20;
    m_painter->LineTo(m_curX, m_curY);
}

// Goes straight to the painter, leaving its pen at the first corner while m_curX and m_curY keep
// their values; call MoveTo before the next LineTo or curve.
void CTwipsDC::DrawRect(int x1, int y1, int x2, int y2) {
    x1 /= 20;
    y1 /= 20;
    x2 /= 20;
    y2 /= 20;
    m_painter->MoveTo(x1, y1);
    m_painter->LineTo(x2, y1);
    m_painter->LineTo(x2, y2);
    m_painter->LineTo(x1, y2);
    m_painter->LineTo(x1, y1);
}

void CTwipsDC::DrawEllipse(int x1, int y1, int x2, int y2) { m_painter->Ellipse(x1 / 20, y1 / 20, x2 / 20, y2 / 20); }

void CTwipsDC::FillRect(int x1, int y1, int x2, int y2, const CStageBrush* brush) {
    m_painter->FillRect(x1 / 20, y1 / 20, x2 / 20, y2 / 20, brush);
}

void CTwipsDC::TransformedMoveTo(int x, int y) {
    Map(x, y);
    MoveTo(x, y);
}

void CTwipsDC::TransformedLineTo(int x, int y) {
    Map(x, y);
    LineTo(x, y);
}

// Raises the quadratic to the cubic the painter expects, with control points two thirds of the way
// from each end to (cx, cy). In pixels, from (0, 0) over (30, 60) to (60, 0), they are (20, 40)
// and (40, 40).
void CTwipsDC::TransformedCurveTo(int cx, int cy, int ex, int ey) {
    Map(cx, cy);
    Map(ex, ey);
    cx /= 20;
    cy /= 20;
    ex /= 20;
    ey /= 20;
    // The painter starts the curve at its own pen position, so this copy must match it for the
    // control points to fit.
    const int px = m_curX, py = m_curY;
    const CPixelPoint points[3] = {
        {px + 2 * (cx - px) / 3, py + 2 * (cy - py) / 3},
        {cx + (ex - cx) / 3, cy + (ey - cy) / 3},
        {ex, ey},
    };
    m_painter->PolyBezierTo(points);
    m_curX = ex;
    m_curY = ey;
}

void CTwipsDC::TransformedRect(int x1, int y1, int x2, int y2) {
    Map(x1, y1);
    Map(x2, y2);
    DrawRect(x1, y1, x2, y2);
}

// Only two corners are mapped, so a rotating matrix changes the box's size but does not tilt the
// ellipse.
void CTwipsDC::TransformedEllipse(int x1, int y1, int x2, int y2) {
    Map(x1, y1);
    Map(x2, y2);
    DrawEllipse(x1, y1, x2, y2);
}

// The first point is mapped once and kept for the closing line, so the outline ends exactly on its
// starting pixel.
void CTwipsDC::TransformedPolygon(const CTwipsPoint* points, int count) {
    if (!points || count <= 0) return;
    int x0 = points[0].x, y0 = points[0].y;
    Map(x0, y0);
    m_painter->MoveTo(x0 / 20, y0 / 20);
    for (int i = 1; i < count; ++i) {
        int x = points[i].x, y = points[i].y;
        Map(x, y);
        m_painter->LineTo(x / 20, y / 20);
    }
    m_painter->LineTo(x0 / 20, y0 / 20);
}
