#include "Tessel/swf/render/raster_canvas.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr int kDefaultSize = 400;
// Radii up to this size keep a table; larger ones are computed per row.
constexpr std::int64_t kMaxCircleTable = 1 << 16;
// The most pixels a stroke's block of coverage masks takes.
constexpr std::int64_t kMaxBlock = std::int64_t{1} << 18;
// Pixel rows asked for ahead of the row being painted.
constexpr std::int32_t kPrefetchRows = 4;

std::int32_t QuarterOf(std::int32_t twips) { return twips / 5; }

std::int32_t Clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Sets n pixels to value, four at a time where it can.
inline void FillPixels(std::uint32_t* p, std::int32_t n, std::uint32_t value) {
    typedef std::uint32_t Quad __attribute__((vector_size(16)));
    const Quad quad = {value, value, value, value};
    std::int32_t i = 0;
    for (; i + 4 <= n; i += 4) std::memcpy(p + i, &quad, sizeof quad);
    for (; i < n; ++i) p[i] = value;
}

}  // namespace

CRasterCanvas::CRasterCanvas() : CRasterCanvas(kDefaultSize, kDefaultSize) {}

CRasterCanvas::CRasterCanvas(int width, int height) { Resize(width, height); }

CRasterCanvas::CRasterCanvas(int width, int height, bool screenLayout, const CColor& color,
                             std::vector<std::uint32_t>&& storage)
    : m_color(color), m_topDown(screenLayout), m_opaqueBits(screenLayout ? 0xFF000000u : 0) {
    // Resize's assign fills the storage's memory in place when it has room.
    if (storage.capacity() >= std::size_t(std::max(width, 1)) * std::max(height, 1)) m_bitmap.pixels.swap(storage);
    Resize(width, height);
}

CRasterCanvas::~CRasterCanvas() { Reset(); }

void CRasterCanvas::SetSize(int width, int height) {
    if (width != m_bitmap.width || height != m_bitmap.height) Resize(width, height);
}

void CRasterCanvas::Resize(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    m_bitmap.width = width;
    m_bitmap.height = height;
    m_bitmap.topDown = m_topDown;
    m_bitmap.pixels.assign(std::size_t(width) * height, m_color.GetARGB() | m_opaqueBits);
    SizeScratch();
}

void CRasterCanvas::SizeScratch() {
    const int width = m_bitmap.width, height = m_bitmap.height;
    m_clipXMin = 0;
    m_clipYMin = 0;
    m_clipXMax = 4 * width - 1;
    m_clipYMax = 4 * height - 1;
    m_samples.assign(std::size_t(16) * width, 0);
    m_cover.assign(std::size_t(width), 0);
    m_coverColor.assign(std::size_t(width), 0);
    m_edgeHead.assign(std::size_t(4) * height, -1);
    m_edgeTail.assign(std::size_t(4) * height, -1);
    m_sideHead.assign(std::size_t(4) * height, -1);
    m_sideEnd.assign(std::size_t(4) * height, -1);
    m_sideEdges.clear();
    m_edgeRowFirst = INT32_MAX;
    m_edgeRowLast = INT32_MIN;
    m_edgeBottom = INT32_MIN;
    m_spanHead.assign(std::size_t(4) * height, -1);
    m_edges.clear();
    m_spans.clear();
    m_spanRowMin = 0;
    m_spanRowMax = -1;
}

void CRasterCanvas::AttachBand(CRasterCanvas& whole, int firstRow, int lastRow) {
    Reset();
    ClearWindow();
    m_whole = &whole;
    m_topDown = m_bitmap.topDown = whole.m_topDown;
    m_opaqueBits = whole.m_opaqueBits;
    std::vector<std::uint32_t>().swap(m_bitmap.pixels);
    if (m_bitmap.width != whole.m_bitmap.width || m_bitmap.height != whole.m_bitmap.height) {
        m_bitmap.width = whole.m_bitmap.width;
        m_bitmap.height = whole.m_bitmap.height;
        SizeScratch();
    }
    m_clipXMin = whole.m_clipXMin;
    m_clipXMax = whole.m_clipXMax;
    m_clipYMin = whole.m_clipYMin;
    m_clipYMax = whole.m_clipYMax;
    m_matrix = whole.m_matrix;
    m_cxform = whole.m_cxform;
    m_lineScale = whole.m_lineScale;
    m_bandYMin = 4 * std::max(firstRow, 0);
    m_bandYMax = 4 * std::min(lastRow, m_bitmap.height - 1) + 3;
}

void CRasterCanvas::SetWindow(int firstRow, const std::pair<std::int32_t, std::int32_t>* columns, int rows) {
    ClearWindow();
    m_unwindowedYMin = m_bandYMin;
    m_unwindowedYMax = m_bandYMax;
    m_windowed = true;
    m_windowRow = firstRow;
    m_windowRows = std::max(rows, 0);
    // Whole pixels of the window's columns, in samples: a pixel drawn gets
    // all its samples, as without the window. An empty range stays empty.
    m_windowSamples.resize(static_cast<std::size_t>(m_windowRows));
    for (int k = 0; k < m_windowRows; ++k) {
        const auto [c0, c1] = columns[k];
        m_windowSamples[static_cast<std::size_t>(k)] =
            c0 > c1 ? std::pair<std::int32_t, std::int32_t>{1, 0}
                    : std::pair{Clamp32(4 * std::int64_t{c0}), Clamp32(4 * std::int64_t{c1} + 3)};
    }
    // The rows outside the window are a band's rows beyond its own: nothing
    // is computed for them.
    m_bandYMin = static_cast<std::int32_t>(std::max<std::int64_t>(m_bandYMin, 4 * std::int64_t{firstRow}));
    m_bandYMax = static_cast<std::int32_t>(
        std::min<std::int64_t>(m_bandYMax, 4 * (std::int64_t{firstRow} + m_windowRows) - 1));
}

void CRasterCanvas::ClearWindow() {
    if (!m_windowed) return;
    m_windowed = false;
    m_bandYMin = m_unwindowedYMin;
    m_bandYMax = m_unwindowedYMax;
}

void CRasterCanvas::SetScreenLayout(bool on) {
    if (on == m_topDown) return;
    m_topDown = on;
    m_opaqueBits = on ? 0xFF000000u : 0;
    Resize(m_bitmap.width, m_bitmap.height);
}

void CRasterCanvas::GetSize(int& width, int& height) const {
    width = m_bitmap.width;
    height = m_bitmap.height;
}

CPixelBuffer CRasterCanvas::DetachBitmap() {
    CPixelBuffer out = std::move(m_bitmap);
    m_bitmap = CPixelBuffer();
    // Drawing before a resize must not write into memory that is gone.
    Resize(1, 1);
    return out;
}

std::uint32_t CRasterCanvas::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_bitmap.width || y >= m_bitmap.height) return 0;
    return m_bitmap.pixels[std::size_t(StoredRow(y)) * m_bitmap.width + x];
}

void CRasterCanvas::SetLineStyle(int index) {
    if (index == m_lineStyle) return;
    m_lineStyle = index;
    NewPath(m_curX, m_curY);
}

void CRasterCanvas::GetLastPoint(int& x, int& y) const {
    x = m_lastX;
    y = m_lastY;
}

CAffineMatrix CRasterCanvas::QuarterView() const {
    // The paths' points become quarter pixels by a division toward zero; the
    // paints' translation takes the same step, so that a paint stays where
    // its shape is (joining the scale as a matrix would round it up).
    const float q = 0.2f;
    return CAffineMatrix(m_matrix.a * q, m_matrix.b * q, m_matrix.c * q, m_matrix.d * q, QuarterOf(m_matrix.tx),
                         QuarterOf(m_matrix.ty));
}

void CRasterCanvas::SetFillStyles(CRenderFillArray* fills) {
    if (m_whole) {
        // Prepared copies: the band's table is the band's own.
        if (fills == nullptr || fills == m_fillSource) return;
        m_bandFills.RemoveAll();
        for (int i = 1; i <= fills->GetCount(); ++i) {
            const CRenderFill* fill = fills->GetAt(i);
            m_bandFills.Add(fill ? fill->Clone() : nullptr);
        }
        m_bandFills.Prepare(m_cxform, QuarterView());
        m_fillSource = fills;
        m_fills = &m_bandFills;
        return;
    }
    if (fills == nullptr || fills == m_fills) return;
    fills->Prepare(m_cxform, QuarterView());
    m_fills = fills;
}

void CRasterCanvas::SetLineStyles(CRenderLineArray* lines) {
    if (m_whole) {
        if (lines == nullptr || lines == m_lineSource) return;
        m_bandLines.RemoveAll();
        for (int i = 1; i <= lines->GetCount(); ++i) {
            const CRenderLineStyle* line = lines->GetAt(i);
            m_bandLines.Add(line ? line->CloneWithOwnFill() : nullptr);
        }
        m_bandLines.Prepare(m_cxform, QuarterView());
        m_lineSource = lines;
        m_lines = &m_bandLines;
        return;
    }
    if (lines == nullptr || lines == m_lines) return;
    lines->Prepare(m_cxform, QuarterView());
    m_lines = lines;
}

void CRasterCanvas::SetClipRect(int xmin, int ymin, int xmax, int ymax) {
    // Corners in either order: an inverted clip would let spans run
    // backwards past the scan buffers.
    if (xmin > xmax) std::swap(xmin, xmax);
    if (ymin > ymax) std::swap(ymin, ymax);
    const std::int64_t x0 = xmin / 5, y0 = ymin / 5;
    const std::int64_t x1 = std::int64_t{xmax / 5} + 3, y1 = std::int64_t{ymax / 5} + 3;
    const std::int32_t bx = 4 * m_bitmap.width - 1, by = 4 * m_bitmap.height - 1;
    if (x0 > bx || x1 < 0 || y0 > by || y1 < 0) {
        m_clipXMin = 0;
        m_clipYMin = 0;
        m_clipXMax = bx;
        m_clipYMax = by;
        return;
    }
    m_clipXMin = static_cast<std::int32_t>(std::max<std::int64_t>(x0, 0));
    m_clipYMin = static_cast<std::int32_t>(std::max<std::int64_t>(y0, 0));
    m_clipXMax = static_cast<std::int32_t>(std::min<std::int64_t>(x1, bx));
    m_clipYMax = static_cast<std::int32_t>(std::min<std::int64_t>(y1, by));
}

void CRasterCanvas::SetClipRectTwips(const CTwipsRect& rect) { SetClipRect(rect.xmin, rect.ymin, rect.xmax, rect.ymax); }

void CRasterCanvas::GetClipRect(CTwipsRect& out) const {
    out.xmin = m_clipXMin * 5;
    out.xmax = (m_clipXMax - 3) * 5;
    out.ymin = m_clipYMin * 5;
    out.ymax = (m_clipYMax - 3) * 5;
}

// ---- paths ------------------------------------------------------------------

void CRasterCanvas::TransformToQuarter(int x, int y, std::int32_t& qx, std::int32_t& qy) const {
    std::int32_t tx = x, ty = y;
    m_matrix.TransformPoint(tx, ty);
    qx = QuarterOf(tx);
    qy = QuarterOf(ty);
}

void CRasterCanvas::NewPath(std::int32_t x, std::int32_t y) {
    if (!m_hasCurrentPath || m_paths.back().endPoint != m_paths.back().firstPoint) {
        m_paths.push_back(Path{x, y, m_lineStyle, m_points.size(), m_points.size()});
        m_hasCurrentPath = true;
    }
    Path& path = m_paths.back();
    path.startX = x;
    path.startY = y;
    path.lineStyle = m_lineStyle;
}

void CRasterCanvas::MoveTo(int x, int y) {
    m_lastX = x;
    m_lastY = y;
    TransformToQuarter(x, y, m_curX, m_curY);
    NewPath(m_curX, m_curY);
}

void CRasterCanvas::LineTo(int x, int y) {
    m_lastX = x;
    m_lastY = y;
    std::int32_t qx, qy;
    TransformToQuarter(x, y, qx, qy);
    if (qx == m_curX && qy == m_curY) return;
    AddPoint(qx, qy);
}

void CRasterCanvas::AddPoint(std::int32_t x, std::int32_t y) {
    if (x == m_curX && y == m_curY) return;
    if (!m_hasCurrentPath) NewPath(m_curX, m_curY);
    Point& point = m_points.emplace_back();
    point.x = x;
    point.y = y;
    point.fill0 = m_fill0;
    point.fill1 = m_fill1;
    m_paths.back().endPoint = m_points.size();
    m_curX = x;
    m_curY = y;
}

void CRasterCanvas::CurveTo(int controlX, int controlY, int anchorX, int anchorY) {
    m_lastX = anchorX;
    m_lastY = anchorY;
    std::int32_t cx, cy, ax, ay;
    TransformToQuarter(controlX, controlY, cx, cy);
    TransformToQuarter(anchorX, anchorY, ax, ay);
    FlattenQuad(m_curX, m_curY, cx, cy, ax, ay, CurrentStrokeRadius());
    if (ax != m_curX || ay != m_curY) AddPoint(ax, ay);
}

std::int64_t CRasterCanvas::CurrentStrokeRadius() const {
    if (m_lineStyle <= 0) return 0;
    if (m_lines == nullptr) return -1;
    CRenderLineStyle* style = m_lines->GetAt(m_lineStyle);
    if (style == nullptr || style->GetFill() == nullptr) return 0;
    return (LineWidth(*style) >> 1) / 5;
}

bool CRasterCanvas::ShapeUnseen(std::int64_t x0, std::int64_t y0, std::int64_t cx, std::int64_t cy, std::int64_t x1,
                                std::int64_t y1, std::int64_t reach) const {
    if (reach < 0) return false;
    // The curve and its chord both lie in the triangle; a closed path of the
    // two winds around no point outside it, so fills see no difference
    // there. Strokes reach a radius further, plus a margin for rounding.
    const std::int64_t right = 4 * std::int64_t{m_bitmap.width} - 1, bottom = 4 * std::int64_t{m_bitmap.height} - 1;
    const std::int64_t xmin = std::min({x0, cx, x1}), xmax = std::max({x0, cx, x1});
    const std::int64_t ymin = std::min({y0, cy, y1}), ymax = std::max({y0, cy, y1});
    if (xmax < 0 || ymax < 0 || xmin > right || ymin > bottom) {
        const std::int64_t margin = reach > 0 ? reach + 8 : 0;
        if (xmax < -margin || ymax < -margin || xmin > right + margin || ymin > bottom + margin) return true;
        // Outside the canvas but within a stroke's reach: when every point of
        // the triangle is that close to all of the canvas, the stroke of any
        // line in it covers the whole canvas, the chord's as well.
        const double r = double(reach) - 8;
        if (r <= 0) return false;
        for (const auto& [px, py] : {std::pair{x0, y0}, std::pair{cx, cy}, std::pair{x1, y1}})
            for (const auto& [qx, qy] : {std::pair<std::int64_t, std::int64_t>{0, 0}, std::pair{right, std::int64_t{0}},
                                         std::pair{std::int64_t{0}, bottom}, std::pair{right, bottom}}) {
                const double dx = double(px - qx), dy = double(py - qy);
                if (dx * dx + dy * dy > r * r) return false;
            }
        return true;
    }
    return false;
}

void CRasterCanvas::FlattenQuad(std::int64_t x0, std::int64_t y0, std::int64_t cx, std::int64_t cy, std::int64_t x1,
                                std::int64_t y1, std::int64_t reach) {
    for (;;) {
        // A curve across the int32 range splits into tens of thousands of
        // lines; only those the canvas can show need the precision.
        if (ShapeUnseen(x0, y0, cx, cy, x1, y1, reach)) {
            AddPoint(static_cast<std::int32_t>(x1), static_cast<std::int32_t>(y1));
            return;
        }
        // The control point within sqrt(8) quarter pixels of the chord.
        const __int128 g = static_cast<__int128>(y1 - y0) * (cx - x0) + static_cast<__int128>(x0 - x1) * (cy - y0);
        const __int128 chord = static_cast<__int128>(x0 - x1) * (x0 - x1) + static_cast<__int128>(y1 - y0) * (y1 - y0);
        if (g * g <= 8 * chord) {
            AddPoint(static_cast<std::int32_t>(x1), static_cast<std::int32_t>(y1));
            return;
        }
        const std::int64_t mx = (x0 + 2 * cx + x1) >> 2, my = (y0 + 2 * cy + y1) >> 2;
        const std::int64_t lx = (x0 + cx) >> 1, ly = (y0 + cy) >> 1;
        const std::int64_t rx = (cx + x1) >> 1, ry = (cy + y1) >> 1;
        FlattenQuad(x0, y0, lx, ly, mx, my, reach);
        x0 = mx;
        y0 = my;
        cx = rx;
        cy = ry;
    }
}

void CRasterCanvas::Render() {
    FillPaths();
    StrokePaths();
    Reset();
}

void CRasterCanvas::Reset() {
    m_hasCurrentPath = false;
    m_lineStyle = 0;
    m_fill0 = 0;
    m_fill1 = 0;
    m_fills = nullptr;
    m_lines = nullptr;
    m_fillSource = nullptr;
    m_lineSource = nullptr;
    m_paths.clear();
    m_points.clear();
    // Only rows that received an edge and were not scanned hold one.
    if (m_edgeRowFirst <= m_edgeRowLast) {
        std::fill(m_edgeHead.begin() + m_edgeRowFirst, m_edgeHead.begin() + m_edgeRowLast + 1, -1);
        std::fill(m_edgeTail.begin() + m_edgeRowFirst, m_edgeTail.begin() + m_edgeRowLast + 1, -1);
        if (!m_sideEdges.empty())
            std::fill(m_sideHead.begin() + m_edgeRowFirst, m_sideHead.begin() + m_edgeRowLast + 1, -1);
    }
    m_sideEdges.clear();
    m_edgeRowFirst = INT32_MAX;
    m_edgeRowLast = INT32_MIN;
    m_edgeBottom = INT32_MIN;
    m_edges.clear();
    m_strokeFills.RemoveAll();
}

// ---- filling ----------------------------------------------------------------

inline __attribute__((always_inline)) bool CRasterCanvas::WindowCuts(std::int32_t row, std::int32_t& x0,
                                                                       std::int32_t& x1) const {
    if (!m_windowed) return false;
    const std::int32_t k = (row >> 2) - m_windowRow;
    if (k < 0 || k >= m_windowRows) return true;
    const auto [from, to] = m_windowSamples[static_cast<std::size_t>(k)];
    x0 = std::max(x0, from);
    x1 = std::min(x1, to);
    return x0 > x1;
}

inline __attribute__((always_inline)) void CRasterCanvas::AddSpan(std::int32_t row, std::int32_t x0, std::int32_t x1, std::int32_t style) {
    if (WindowCuts(row, x0, x1)) return;
    // A stroke's next segment mostly continues the span its last one left
    // in the row; a paint is a function of the sample, so one span serves.
    if (const std::int32_t head = m_spanHead[row]; head >= 0) {
        Span& last = m_spans[head];
        if (last.style == style && x0 <= last.x1 + 1 && x1 >= last.x0 - 1) {
            last.x0 = std::min(last.x0, x0);
            last.x1 = std::max(last.x1, x1);
            return;
        }
    }
    AppendSpan(row, x0, x1, style);
}

inline void CRasterCanvas::AppendSpan(std::int32_t row, std::int32_t x0, std::int32_t x1, std::int32_t style) {
    // The callers widen the span rows to take in the rows they add to.
    // Field by field into its place: a span built aside and copied in whole
    // is read back before its four stores have landed, which stalls.
    Span& span = m_spans.emplace_back();
    span.x0 = x0;
    span.x1 = x1;
    span.style = style;
    span.next = m_spanHead[row];
    m_spanHead[row] = static_cast<std::int32_t>(m_spans.size() - 1);
}

void CRasterCanvas::NoteSpanRows(std::int32_t first, std::int32_t last) {
    if (first > last) return;
    if (m_spanRowMin > m_spanRowMax) {
        m_spanRowMin = first;
        m_spanRowMax = last;
    } else {
        m_spanRowMin = std::min(m_spanRowMin, first);
        m_spanRowMax = std::max(m_spanRowMax, last);
    }
}

void CRasterCanvas::FillPaths() {
    std::int64_t smallest = m_clipYMax, largest = m_clipYMin;
    bool any = false;
    for (auto it = m_paths.rbegin(); it != m_paths.rend(); ++it) {
        if (it->firstPoint == it->endPoint) continue;
        std::int64_t px = it->startX, py = it->startY;
        smallest = std::min(smallest, py);
        largest = std::max(largest, py);
        for (std::size_t i = it->firstPoint; i < it->endPoint; ++i) {
            const Point& p = m_points[i];
            AddEdge(px, py, p.x, p.y, p.fill0, p.fill1);
            px = p.x;
            py = p.y;
            smallest = std::min<std::int64_t>(smallest, py);
            largest = std::max<std::int64_t>(largest, py);
            any = true;
        }
    }
    if (!any || m_fills == nullptr) return;
    ScanEdges();
    PaintSpans(std::max<std::int64_t>(smallest, m_clipYMin), std::min<std::int64_t>(largest, m_clipYMax));
}

void CRasterCanvas::AddEdge(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int32_t f0,
                            std::int32_t f1) {
    if (y0 == y1) return;
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    if (y0 > m_clipYMax || y1 < m_clipYMin) return;
    // A band needs no edge that is done before its rows or starts after them.
    if (y1 <= m_bandYMin || y0 > m_bandYMax) return;
    const std::int64_t top = std::max<std::int64_t>(y0, m_clipYMin);
    if (top == y1) return;
    const std::int32_t row = static_cast<std::int32_t>(top);
    m_edgeRowFirst = std::min(m_edgeRowFirst, row);
    m_edgeRowLast = std::max(m_edgeRowLast, row);
    m_edgeBottom = std::max(m_edgeBottom, Clamp32(y1));
    // Its samples all left of the clip's first column or all right of its
    // last (it lies between its ends): no span starts or ends at it there.
    const bool left = std::max(x0, x1) < m_clipXMin, right = std::min(x0, x1) > m_clipXMax;
    if (left || right) {
        // Field by field into its place, as AppendSpan does.
        SideEdge& side = m_sideEdges.emplace_back();
        side.fill0 = f0;
        side.fill1 = f1;
        side.bottom = Clamp32(y1);
        side.next = m_sideHead[row];
        side.right = right;
        m_sideHead[row] = static_cast<std::int32_t>(m_sideEdges.size() - 1);
        return;
    }
    // Edges are followed at the centres of the sample rows, from the row
    // they start at: one that starts above the clip is where it would be
    // had it been followed from its start, so that the rows come out alike
    // whatever the clip.
    const std::int64_t slope = (x1 - x0) * 65536 / (y1 - y0);
    std::int64_t x = x0 * 65536 + slope / 2;
    if (top > y0) x += static_cast<std::int64_t>(static_cast<__int128>(top - y0) * slope);
    Edge& edge = m_edges.emplace_back();
    edge.x = x;
    edge.slope = slope;
    edge.fill0 = f0;
    edge.fill1 = f1;
    edge.bottom = Clamp32(y1);
    edge.next = -1;
    const std::int32_t index = static_cast<std::int32_t>(m_edges.size() - 1);
    if (m_edgeTail[row] < 0)
        m_edgeHead[row] = index;
    else
        m_edges[m_edgeTail[row]].next = index;
    m_edgeTail[row] = index;
}

void CRasterCanvas::ScanEdges() {
    if (m_fills == nullptr) return;
    std::int32_t row = std::max(m_clipYMin, m_edgeRowFirst);
    while (row <= m_clipYMax && m_edgeHead[row] < 0 && m_sideHead[row] < 0) ++row;
    if (row > m_clipYMax) return;
    m_flags.assign(std::size_t(m_fills->GetCount()) + 1, 0xFF);
    // Most drawings have no side edge: the rows skip them then.
    const bool sides = !m_sideEdges.empty();
    if (sides) m_sideSlot.assign(m_flags.size(), 0);
    m_sideInside.clear();
    m_sideLeft = m_sideRight = 0;
    m_active.clear();
    // No edge reaches below the lowest bottom (exclusive).
    // A band follows the edges from where they enter the clip, as the whole
    // canvas does, and takes spans in its own rows only.
    const auto end = static_cast<std::int32_t>(
        std::min<std::int64_t>({m_clipYMax, std::int64_t{m_edgeBottom} - 1, m_bandYMax}));
    // The first row at which an active edge ends.
    std::int32_t nextBottom = INT32_MAX;
    NoteSpanRows(std::max(row, m_bandYMin), end);
    for (; row <= end; ++row) {
        if (nextBottom <= row) {
            // The edges that ended leave; the next end among those left.
            nextBottom = INT32_MAX;
            std::size_t kept = 0;
            for (const std::int32_t e : m_active) {
                const std::int32_t bottom = m_edges[e].bottom;
                if (bottom <= row) continue;
                m_active[kept++] = e;
                nextBottom = std::min(nextBottom, bottom);
            }
            m_active.resize(kept);
        }
        if (sides) UpdateSideEdges(row, end);
        // Stable insertion sort of the edges carried over: ascending x,
        // equal x by ascending slope. They were in order on the row before,
        // so little moves.
        const auto before = [this](std::int32_t a, std::int32_t b) {
            const Edge& ea = m_edges[a];
            const Edge& eb = m_edges[b];
            return ea.x < eb.x || (ea.x == eb.x && ea.slope < eb.slope);
        };
        for (std::size_t i = 1; i < m_active.size(); ++i) {
            const std::int32_t e = m_active[i];
            std::size_t j = i;
            for (; j > 0 && before(e, m_active[j - 1]); --j) m_active[j] = m_active[j - 1];
            m_active[j] = e;
        }
        if (m_edgeHead[row] >= 0) {
            // The edges starting here, in their order, merged in ahead of
            // carried-over ones they tie with: as a stable sort of the new
            // edges put in front of the old would place them.
            m_incoming.clear();
            for (std::int32_t e = m_edgeHead[row]; e >= 0; e = m_edges[e].next) {
                m_incoming.push_back(e);
                nextBottom = std::min(nextBottom, m_edges[e].bottom);
            }
            m_edgeHead[row] = m_edgeTail[row] = -1;
            // Mostly a few edges, or a path's run already in order.
            if (m_incoming.size() <= 32) {
                for (std::size_t i = 1; i < m_incoming.size(); ++i) {
                    const std::int32_t e = m_incoming[i];
                    std::size_t j = i;
                    for (; j > 0 && before(e, m_incoming[j - 1]); --j) m_incoming[j] = m_incoming[j - 1];
                    m_incoming[j] = e;
                }
            } else if (!std::is_sorted(m_incoming.begin(), m_incoming.end(), before)) {
                std::stable_sort(m_incoming.begin(), m_incoming.end(), before);
            }
            if (m_active.size() <= 16) {
                // A few edges: each new one slides into place from the front.
                m_active.insert(m_active.begin(), m_incoming.begin(), m_incoming.end());
                for (std::size_t i = m_incoming.size(); i < m_active.size(); ++i) {
                    const std::int32_t e = m_active[i];
                    std::size_t j = i;
                    for (; j > 0 && before(e, m_active[j - 1]); --j) m_active[j] = m_active[j - 1];
                    m_active[j] = e;
                }
            } else {
                m_merged.resize(m_active.size() + m_incoming.size());
                std::merge(m_incoming.begin(), m_incoming.end(), m_active.begin(), m_active.end(), m_merged.begin(),
                           before);
                m_active.swap(m_merged);
            }
        }
        if (m_active.empty() && (m_sideRight == 0 || m_sideInside.empty())) continue;
        if (row >= m_bandYMin) EmitSpans(row);
        for (std::int32_t e : m_active) m_edges[e].x += m_edges[e].slope;
        // The pair alone: no side edge either, which would leave or enter
        // on rows the pair's scan passes over.
        if (m_active.size() == 2 && m_sideLeft == 0 && m_sideRight == 0)
            row = ScanPair(row + 1, std::min(end, nextBottom - 1)) - 1;
    }
    m_active.clear();
}

inline __attribute__((always_inline)) void CRasterCanvas::ToggleSideStyle(std::int32_t style) {
    if (style <= 0 || style >= static_cast<std::int32_t>(m_sideSlot.size())) return;
    // A style's slot is its place in m_sideInside plus one, 0 when outside;
    // one leaving takes the last one's place.
    std::int32_t& slot = m_sideSlot[static_cast<std::size_t>(style)];
    if (slot == 0) {
        m_sideInside.push_back(style);
        slot = static_cast<std::int32_t>(m_sideInside.size());
        return;
    }
    const std::int32_t last = m_sideInside.back();
    m_sideInside[static_cast<std::size_t>(slot - 1)] = last;
    m_sideSlot[static_cast<std::size_t>(last)] = slot;
    m_sideInside.pop_back();
    slot = 0;
}

void CRasterCanvas::UpdateSideEdges(std::int32_t row, std::int32_t last) {
    for (std::int32_t e = m_sideEnd[row]; e >= 0; e = m_sideEdges[e].next) {
        const SideEdge& side = m_sideEdges[e];
        if (side.right) {
            --m_sideRight;
        } else {
            --m_sideLeft;
            ToggleSideStyle(side.fill0);
            ToggleSideStyle(side.fill1);
        }
    }
    m_sideEnd[row] = -1;
    for (std::int32_t e = m_sideHead[row]; e >= 0;) {
        SideEdge& side = m_sideEdges[e];
        const std::int32_t next = side.next;
        if (side.right) {
            ++m_sideRight;
        } else {
            ++m_sideLeft;
            ToggleSideStyle(side.fill0);
            ToggleSideStyle(side.fill1);
        }
        // One that ends after the last row scanned never needs to leave.
        if (side.bottom <= last) {
            side.next = m_sideEnd[side.bottom];
            m_sideEnd[side.bottom] = e;
        }
        e = next;
    }
    m_sideHead[row] = -1;
}

std::int32_t CRasterCanvas::ScanPair(std::int32_t row, std::int32_t last) {
    // The rows up to last where the same two edges stay the only active ones
    // (a small convex shape's rows mostly), as the loop above would take
    // them, with the two edges held here rather than in the table: per row
    // the pair's order (a stable sort of two), the span between them and a
    // step down. Stops at the first row where edges (or side edges) start.
    if (row > last || m_edgeHead[row] >= 0 || m_sideHead[row] >= 0) return row;
    Edge& first = m_edges[m_active[0]];
    Edge& second = m_edges[m_active[1]];
    const std::int32_t insideFirst = PairInside(first), insideSecond = PairInside(second);
    std::int64_t xa = first.x, xb = second.x;
    const std::int64_t sa = first.slope, sb = second.slope;
    // Whether the pair stands in the table's order (first left) or swapped.
    bool swapped = false;
    for (; row <= last && m_edgeHead[row] < 0 && m_sideHead[row] < 0; ++row) {
        const std::int64_t xl0 = swapped ? xb : xa, xr0 = swapped ? xa : xb;
        const std::int64_t sl = swapped ? sb : sa, sr = swapped ? sa : sb;
        if (!(xl0 < xr0 || (xl0 == xr0 && sl <= sr))) swapped = !swapped;
        const std::int64_t left = swapped ? xb : xa, right = swapped ? xa : xb;
        const std::int32_t inside = swapped ? insideSecond : insideFirst;
        if (inside > 0 && row >= m_bandYMin) AddSpanBetween(row, left, right, inside);
        xa += sa;
        xb += sb;
    }
    first.x = xa;
    second.x = xb;
    if (swapped) std::swap(m_active[0], m_active[1]);
    return row;
}

std::int32_t CRasterCanvas::PairInside(const Edge& left) const {
    const int count = static_cast<int>(m_flags.size()) - 1;
    const bool on0 = left.fill0 > 0 && left.fill0 <= count, on1 = left.fill1 > 0 && left.fill1 <= count;
    return on0 && on1 ? (left.fill0 == left.fill1 ? 0 : std::max(left.fill0, left.fill1))
           : on0      ? left.fill0
           : on1      ? left.fill1
                      : 0;
}

void CRasterCanvas::AddSpanBetween(std::int32_t row, std::int64_t left, std::int64_t right, std::int32_t style) {
    // The player samples pixel centres.
    constexpr std::int64_t kHalf = 32768;
    const std::int64_t xl = std::max<std::int64_t>((left + kHalf) >> 16, m_clipXMin);
    const std::int64_t xr = std::min<std::int64_t>(((right + kHalf) >> 16) - 1, m_clipXMax);
    if (xl <= xr) AddSpan(row, static_cast<std::int32_t>(xl), static_cast<std::int32_t>(xr), style);
}

void CRasterCanvas::EmitSpans(std::int32_t row) {
    const bool sides = m_sideRight > 0 || !m_sideInside.empty();
    if (m_active.size() == 2 && !sides) {
        // One pair of edges: no flags to toggle.
        const Edge& left = m_edges[m_active[0]];
        if (const std::int32_t inside = PairInside(left); inside > 0)
            AddSpanBetween(row, left.x, m_edges[m_active[1]].x, inside);
        return;
    }
    // Every flag is 0xFF (outside) between rows: the edges that toggle one
    // put it back at the end. The side edges left of the clip stand before
    // every edge and those right of it after, at positions whose spans the
    // clip's sides cut off.
    constexpr std::int64_t kFarLeft = -(std::int64_t{1} << 62), kFarRight = std::int64_t{1} << 62;
    const int count = static_cast<int>(m_flags.size()) - 1;
    int top = 0;  // the highest style inside, 0 for none
    for (const std::int32_t f : m_sideInside) {
        m_flags[f] = 0;
        top = std::max(top, f);
    }
    auto toggle = [&](std::int32_t f) {
        if (f <= 0 || f > count) return;
        std::uint8_t& flag = m_flags[f];
        flag = flag == 0 ? 1 : 0;
        if (flag == 0) {
            top = std::max(top, f);
        } else if (f == top) {
            while (top > 0 && m_flags[top] != 0) --top;
        }
    };
    std::int64_t previous = kFarLeft;
    for (const std::int32_t e : m_active) {
        const Edge& edge = m_edges[e];
        // Nothing lies left of the first edge but the side edges left of the
        // clip, which leave top at 0 when there are none.
        if (top > 0) AddSpanBetween(row, previous, edge.x, top);
        toggle(edge.fill0);
        toggle(edge.fill1);
        previous = edge.x;
    }
    if (top > 0 && m_sideRight > 0) AddSpanBetween(row, previous, kFarRight, top);
    for (const std::int32_t e : m_active) {
        const Edge& edge = m_edges[e];
        if (edge.fill0 > 0 && edge.fill0 <= count) m_flags[edge.fill0] = 0xFF;
        if (edge.fill1 > 0 && edge.fill1 <= count) m_flags[edge.fill1] = 0xFF;
    }
    for (const std::int32_t f : m_sideInside) m_flags[f] = 0xFF;
}

void CRasterCanvas::FindCoveredRuns(std::int32_t pixelRow) {
    m_runs.clear();
    const std::int32_t row0 = 4 * pixelRow;
    for (std::int32_t i = m_spanHead[row0]; i >= 0; i = m_spans[i].next) {
        const Span& span = m_spans[i];
        const Paint& paint = m_paints[static_cast<std::size_t>(span.style)];
        if (!paint.opaque) continue;
        const std::uint32_t argb = paint.argb;
        // The samples every sub-row covers with the same style. Spans of
        // one row never overlap but where they share the style (strokes),
        // so what they cover ends up this colour.
        std::int32_t lo = span.x0, hi = span.x1;
        for (int s = 1; s < 4 && lo <= hi; ++s) {
            std::int32_t j = m_spanHead[row0 + s];
            while (j >= 0 && (m_spans[j].style != span.style || m_spans[j].x0 > hi || m_spans[j].x1 < lo)) j = m_spans[j].next;
            if (j < 0) {
                lo = hi + 1;
                break;
            }
            lo = std::max(lo, m_spans[j].x0);
            hi = std::min(hi, m_spans[j].x1);
        }
        const std::int32_t c0 = (lo + 3) >> 2, c1 = ((hi + 1) >> 2) - 1;
        if (c0 <= c1) m_runs.push_back({c0, c1, argb & 0xFFFFFF});
    }
    if (m_runs.size() < 2) return;
    std::sort(m_runs.begin(), m_runs.end(), [](const CoveredRun& a, const CoveredRun& b) { return a.c0 < b.c0; });
    std::size_t kept = 0;
    for (std::size_t i = 1; i < m_runs.size(); ++i) {
        CoveredRun& last = m_runs[kept];
        CoveredRun run = m_runs[i];
        if (run.c0 <= last.c1) {
            if (run.argb == last.argb) {
                last.c1 = std::max(last.c1, run.c1);
                continue;
            }
            run.c0 = last.c1 + 1;
            if (run.c0 > run.c1) continue;
        }
        m_runs[++kept] = run;
    }
    m_runs.resize(kept + 1);
}

void CRasterCanvas::PaintSpans(std::int64_t r0, std::int64_t r1) {
    const CRenderFillArray* fills = m_fills;
    if (fills != nullptr && m_spanRowMin <= m_spanRowMax) {
        std::uint32_t* const bits = PixelData();
        // Spans only carry styles of the table (1 up to its count).
        m_paints.resize(std::size_t(fills->GetCount()) + 1);
        for (int i = 1; i <= fills->GetCount(); ++i) {
            Paint& paint = m_paints[static_cast<std::size_t>(i)];
            paint.fill = fills->GetAt(i);
            paint.opaque = paint.fill && paint.fill->GetOpaqueColor(paint.argb);
            paint.argb &= 0xFFFFFF;
        }
        const std::int32_t first = static_cast<std::int32_t>(std::max<std::int64_t>(r0, m_spanRowMin));
        const std::int32_t last = static_cast<std::int32_t>(std::min<std::int64_t>(r1, m_spanRowMax));
        const std::size_t subRow = std::size_t(4) * m_bitmap.width;
        std::uint32_t uniform = 0;
        if (first <= last && UniformColor(uniform)) {
            PaintUniform(first, last, uniform);
            ResetSpans();
            return;
        }
        for (std::int32_t p = first >> 2; p < (first >> 2) + kPrefetchRows; ++p) PrefetchRow(p, last);
        for (std::int32_t p = first >> 2; first <= last && p <= last >> 2; ++p) {
            PrefetchRow(p + kPrefetchRows, last);
            // Pixels an opaque solid paint covers whole skip the samples.
            if (4 * p >= first && 4 * p + 3 <= last)
                FindCoveredRuns(p);
            else
                m_runs.clear();
            // First the columns the spans reach and, while every pixel
            // meets one opaque colour only, which of its samples it covers.
            m_columns.clear();
            bool counted = true;
            for (int s = 0; s < 4; ++s) {
                const std::int32_t row = 4 * p + s;
                if (row < first || row > last) continue;
                for (std::int32_t i = m_spanHead[row]; i >= 0; i = m_spans[i].next) {
                    const Span& span = m_spans[i];
                    const Paint& paint = m_paints[static_cast<std::size_t>(span.style)];
                    if (!paint.fill) continue;
                    m_columns.emplace_back(span.x0 >> 2, span.x1 >> 2);
                    if (counted) counted = paint.opaque && CountCoverage(span, s, paint.argb);
                }
            }
            if (m_columns.empty()) continue;
            // Only the columns spans reach are resolved: a stroke's two sides
            // leave the pixels between them alone.
            if (!std::is_sorted(m_columns.begin(), m_columns.end())) std::sort(m_columns.begin(), m_columns.end());
            std::size_t merged = 0;
            for (std::size_t i = 1; i < m_columns.size(); ++i) {
                if (m_columns[i].first <= m_columns[merged].second + 1)
                    m_columns[merged].second = std::max(m_columns[merged].second, m_columns[i].second);
                else
                    m_columns[++merged] = m_columns[i];
            }
            m_columns.resize(merged + 1);
            if (!counted) {
                // Paints meet in a pixel, or one varies: every sample is taken.
                for (const auto& [a, b] : m_columns) std::fill(m_cover.begin() + a, m_cover.begin() + b + 1, 0);
                for (int s = 0; s < 4; ++s) {
                    const std::int32_t row = 4 * p + s;
                    if (row < first || row > last) continue;
                    std::uint32_t* samples = m_samples.data() + s * subRow;
                    for (std::int32_t i = m_spanHead[row]; i >= 0; i = m_spans[i].next) {
                        const Span& span = m_spans[i];
                        const CRenderFill* fill = m_paints[static_cast<std::size_t>(span.style)].fill;
                        if (!fill) continue;
                        // Paints are taken at the pixel's centre row, as the player does.
                        ForEachUncovered(span, [&](std::int32_t x0, std::int32_t x1) {
                            fill->CopySpan(4 * p + 2, x0, x1, samples + x0);
                        });
                    }
                }
            }
            for (int s = 0; s < 4; ++s) {
                const std::int32_t row = 4 * p + s;
                if (row >= first && row <= last) m_spanHead[row] = -1;
            }
            const int storedRow = StoredRow(p);
            std::uint32_t* pixels = bits + std::size_t(storedRow) * m_bitmap.width;
            std::size_t r = 0;
            auto resolve = [&](std::int32_t c0, std::int32_t c1) {
                if (counted)
                    BlendCoverage(pixels, c0, c1);
                else
                    ResolvePixels(storedRow, 4 * c0, 4 * c1 + 3);
            };
            for (const auto& [a, b] : m_columns) {
                std::int32_t c = a;
                while (r < m_runs.size() && m_runs[r].c1 < a) ++r;
                for (; r < m_runs.size() && m_runs[r].c0 <= b; ++r) {
                    const CoveredRun& run = m_runs[r];
                    if (c < run.c0) resolve(c, run.c0 - 1);
                    std::fill(pixels + run.c0, pixels + run.c1 + 1, run.argb | m_opaqueBits);
                    c = run.c1 + 1;
                }
                if (c <= b) resolve(c, b);
            }
        }
    }
    ResetSpans();
}

void CRasterCanvas::ResetSpans() {
    for (std::int32_t row = m_spanRowMin; row <= m_spanRowMax; ++row) m_spanHead[row] = -1;
    m_spans.clear();
    m_spanRowMin = 0;
    m_spanRowMax = -1;
}

bool CRasterCanvas::UniformColor(std::uint32_t& argb) const {
    // Every style of the table one opaque colour: a stroke, or a shape of
    // one solid fill.
    if (m_paints.size() < 2) return false;
    argb = m_paints[1].argb;
    for (std::size_t i = 1; i < m_paints.size(); ++i)
        if (!m_paints[i].opaque || m_paints[i].argb != argb) return false;
    return true;
}

namespace {

// Or-s bits into the masks c0..c1, eight at a time where it can.
inline void OrMasks(std::uint16_t* masks, std::int32_t c0, std::int32_t c1, std::uint16_t bits) {
    typedef std::uint16_t Octet __attribute__((vector_size(16)));
    const Octet eight = {bits, bits, bits, bits, bits, bits, bits, bits};
    std::int32_t c = c0;
    for (; c + 8 <= c1 + 1; c += 8) {
        Octet v;
        std::memcpy(&v, masks + c, sizeof v);
        v |= eight;
        std::memcpy(masks + c, &v, sizeof v);
    }
    for (; c <= c1; ++c) masks[c] = static_cast<std::uint16_t>(masks[c] | bits);
}

// Marks the samples x0..x1 of one sub-row (bits at shift) in the per-column
// coverage masks.
inline void MarkSamples(std::uint16_t* masks, std::int32_t x0, std::int32_t x1, int shift) {
    const std::int32_t c0 = x0 >> 2, c1 = x1 >> 2;
    if (c0 == c1) {
        masks[c0] = static_cast<std::uint16_t>(masks[c0] | ((0xFu >> (3 - (x1 & 3))) & (0xFu << (x0 & 3))) << shift);
        return;
    }
    masks[c0] = static_cast<std::uint16_t>(masks[c0] | ((0xFu << (x0 & 3)) & 0xFu) << shift);
    OrMasks(masks, c0 + 1, c1 - 1, static_cast<std::uint16_t>(0xFu << shift));
    masks[c1] = static_cast<std::uint16_t>(masks[c1] | (0xFu >> (3 - (x1 & 3))) << shift);
}

// The number of samples set in a coverage mask.
inline std::uint32_t SampleCount(std::uint32_t n) {
    n -= (n >> 1) & 0x5555;
    n = (n & 0x3333) + ((n >> 2) & 0x3333);
    n = (n + (n >> 4)) & 0x0F0F;
    return (n + (n >> 8)) & 0x1F;
}

// One opaque colour over n of the 16 samples: the old pixel keeps
// (16 - n) / 16, rounded as the sampled mean rounds. Red and blue share one
// product, 16 bits apart.
inline std::uint32_t BlendSamples(std::uint32_t old, std::uint32_t colour, std::uint32_t n) {
    const std::uint32_t rest = 16 - n;
    const std::uint32_t rb = (((old & 0xFF00FF) * rest + (colour & 0xFF00FF) * n + 0x80008) >> 4) & 0xFF00FF;
    const std::uint32_t g = (((old & 0xFF00) * rest + (colour & 0xFF00) * n + 0x800) >> 4) & 0xFF00;
    return rb | g;
}

#ifdef __SSE2__
// Lays one opaque colour (alpha 0) over four pixels by their counts of
// samples (0 to 16, the low four 16-bit lanes of counts): each channel
// (old * (16 - n) + colour * n + 8) / 16 in its own 16-bit lane, as
// BlendSamples computes it, and the colour itself at n = 16. Pixels with no
// sample keep their value.
class FourBlender {
public:
    FourBlender(std::uint32_t colour, std::uint32_t opaqueBits)
        : m_paint(_mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), _mm_setzero_si128())),
          m_opaque(_mm_set1_epi32(static_cast<int>(opaqueBits))) {}

    void Blend(std::uint32_t* pixels, __m128i counts) const {
        const __m128i zero = _mm_setzero_si128();
        const __m128i sixteen = _mm_set1_epi16(16), eight = _mm_set1_epi16(8), rgb = _mm_set1_epi32(0x00FFFFFF);
        const __m128i pairs = _mm_unpacklo_epi16(counts, counts);
        const __m128i n01 = _mm_unpacklo_epi32(pairs, pairs), n23 = _mm_unpackhi_epi32(pairs, pairs);
        __m128i old;
        std::memcpy(&old, pixels, sizeof old);
        const __m128i lo = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(old, zero), _mm_sub_epi16(sixteen, n01)),
                                        _mm_mullo_epi16(m_paint, n01)),
                          eight),
            4);
        const __m128i hi = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(old, zero), _mm_sub_epi16(sixteen, n23)),
                                        _mm_mullo_epi16(m_paint, n23)),
                          eight),
            4);
        const __m128i blended = _mm_or_si128(_mm_and_si128(_mm_packus_epi16(lo, hi), rgb), m_opaque);
        const __m128i keep = _mm_cmpeq_epi32(_mm_unpacklo_epi16(counts, zero), zero);
        const __m128i out = _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, blended));
        std::memcpy(pixels, &out, sizeof out);
    }

private:
    __m128i m_paint, m_opaque;
};
#endif

// Per pixel of a word of sample bits (four bits a pixel), how many of its
// samples are set, in four bits.
inline std::uint64_t PixelCounts(std::uint64_t v) {
    v -= (v >> 1) & 0x5555555555555555u;
    return (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
}

// Sets the bits a..b (b >= a) of a row of 64-bit words.
inline void SetBits(std::uint64_t* words, std::int32_t a, std::int32_t b) {
    const std::int32_t first = a >> 6, last = b >> 6;
    const std::uint64_t head = ~std::uint64_t{0} << (a & 63), tail = ~std::uint64_t{0} >> (63 - (b & 63));
    if (first == last) {
        words[first] |= head & tail;
        return;
    }
    words[first] |= head;
    for (std::int32_t i = first + 1; i < last; ++i) words[i] = ~std::uint64_t{0};
    words[last] |= tail;
}

}  // namespace

void CRasterCanvas::PaintUniform(std::int32_t first, std::int32_t last, std::uint32_t colour) {
    // With one colour no two paints meet in a pixel: the samples each pixel's
    // spans cover are counted, never taken one by one.
    std::uint16_t* masks = m_cover.data();
    // For a shape of a few rows the requests would go out barely ahead of
    // the painting and cost more than they hide.
    const bool prefetch = (last >> 2) - (first >> 2) >= 2 * kPrefetchRows;
    if (prefetch)
        for (std::int32_t p = first >> 2; p < (first >> 2) + kPrefetchRows; ++p) PrefetchRow(p, last);
    for (std::int32_t p = first >> 2; p <= last >> 2; ++p) {
        if (prefetch) PrefetchRow(p + kPrefetchRows, last);
        std::int32_t* heads = m_spanHead.data() + 4 * p;
        const int s0 = std::max(first - 4 * p, 0), s1 = std::min(last - 4 * p, 3);
        if (PaintSingleSpans(p, s0, s1, colour)) continue;
        // Spans of a sub-row may overlap (a stroke's segments): the samples
        // are marked, so that each counts once.
        std::int32_t c0 = INT32_MAX, c1 = INT32_MIN;
        for (int s = s0; s <= s1; ++s) {
            for (std::int32_t i = heads[s]; i >= 0; i = m_spans[i].next) {
                const std::int32_t x0 = m_spans[i].x0, x1 = m_spans[i].x1;
                c0 = std::min(c0, x0 >> 2);
                c1 = std::max(c1, x1 >> 2);
                MarkSamples(masks, x0, x1, 4 * s);
            }
            heads[s] = -1;
        }
        if (c0 <= c1) BlendUniform(RowPixels(p), masks, c0, c1, colour);
    }
}

bool CRasterCanvas::PaintSingleSpans(std::int32_t pixelRow, int s0, int s1, std::uint32_t colour) {
    // Sub-rows of at most one span each (a fill's rows mostly): a pixel's
    // count is the sum of the samples each sub-row's span covers in it, with
    // no masks to mark, and the columns all four spans cover are covered whole.
    std::int32_t* heads = m_spanHead.data() + 4 * pixelRow;
    std::int32_t x0[4], x1[4];
    int n = 0;
    std::int32_t lo = INT32_MIN, hi = INT32_MAX, c0 = INT32_MAX, c1 = INT32_MIN;
    for (int s = s0; s <= s1; ++s) {
        const std::int32_t i = heads[s];
        if (i < 0) continue;
        const Span& span = m_spans[i];
        if (span.next >= 0) return false;
        x0[n] = span.x0;
        x1[n] = span.x1;
        ++n;
        lo = std::max(lo, span.x0);
        hi = std::min(hi, span.x1);
        c0 = std::min(c0, span.x0 >> 2);
        c1 = std::max(c1, span.x1 >> 2);
    }
    for (int s = s0; s <= s1; ++s) heads[s] = -1;
    if (n == 0) return true;
    std::int32_t run0 = 0, run1 = -1;
    if (n == 4) {
        run0 = (lo + 3) >> 2;
        run1 = ((hi + 1) >> 2) - 1;
    }
    std::uint32_t* pixels = RowPixels(pixelRow);
    auto put = [&](std::int32_t c, std::int32_t count) {
        pixels[c] =
            (count == 16 ? colour : BlendSamples(pixels[c], colour, static_cast<std::uint32_t>(count))) | m_opaqueBits;
    };
    constexpr std::int32_t kNarrow = 32;
    if (c1 - c0 < kNarrow) {
        // A narrow row: each span adds its samples to the columns it reaches,
        // its two end columns in part, rather than every column asking every
        // span. The columns all four cover whole are written straight: no
        // count is kept for them (r0..r1 here).
        std::int32_t counts[kNarrow];
        const std::int32_t width = c1 - c0 + 1;
        const std::int32_t r0 = run0 <= run1 ? run0 - c0 : width, r1 = run0 <= run1 ? run1 - c0 : width - 1;
        std::fill(counts, counts + width, 0);
        for (int k = 0; k < n; ++k) {
            const std::int32_t a = x0[k] - 4 * c0, b = x1[k] - 4 * c0;
            const std::int32_t ca = a >> 2, cb = b >> 2;
            if (ca == cb) {
                counts[ca] += b - a + 1;
                continue;
            }
            counts[ca] += 4 - (a & 3);
            for (std::int32_t c = ca + 1, e = std::min(cb, r0); c < e; ++c) counts[c] += 4;
            for (std::int32_t c = std::max(ca, r1) + 1; c < cb; ++c) counts[c] += 4;
            counts[cb] += (b & 3) + 1;
        }
        for (std::int32_t i = 0; i < r0; ++i)
            if (counts[i] != 0) put(c0 + i, counts[i]);
        for (std::int32_t i = r1 + 1; i < width; ++i)
            if (counts[i] != 0) put(c0 + i, counts[i]);
        if (run0 <= run1) FillPixels(pixels + run0, run1 - run0 + 1, colour | m_opaqueBits);
        return true;
    }
    auto blend = [&](std::int32_t from, std::int32_t to) {
        for (std::int32_t c = from; c <= to; ++c) {
            std::int32_t count = 0;
            for (int k = 0; k < n; ++k) {
                const std::int32_t a = std::max(x0[k], 4 * c), b = std::min(x1[k], 4 * c + 3);
                if (a <= b) count += b - a + 1;
            }
            if (count != 0) put(c, count);
        }
    };
    if (run0 <= run1) {
        blend(c0, run0 - 1);
        FillPixels(pixels + run0, run1 - run0 + 1, colour | m_opaqueBits);
        blend(run1 + 1, c1);
    } else {
        blend(c0, c1);
    }
    return true;
}

void CRasterCanvas::BlendUniform(std::uint32_t* pixels, std::uint16_t* masks, std::int32_t c0, std::int32_t c1,
                                 std::uint32_t colour) {
    std::int32_t c = c0;
#ifdef __SSE2__
    // Four pixels at a time.
    const FourBlender blender(colour, m_opaqueBits);
    for (; c + 3 <= c1; c += 4) {
        std::uint64_t four;
        std::memcpy(&four, masks + c, sizeof four);
        // A stroke's two sides leave the columns between them unmarked.
        if (four == 0) continue;
        std::memset(masks + c, 0, sizeof four);
        // The samples of each mask, counted in its own 16-bit lane.
        four -= (four >> 1) & 0x5555555555555555u;
        four = (four & 0x3333333333333333u) + ((four >> 2) & 0x3333333333333333u);
        four = (four + (four >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
        four = (four + (four >> 8)) & 0x001F001F001F001Fu;
        blender.Blend(pixels + c, _mm_cvtsi64_si128(static_cast<long long>(four)));
    }
#endif
    for (; c <= c1; ++c) {
        // A stroke's two sides leave the columns between them unmarked.
        if (c + 7 <= c1) {
            std::uint64_t octet[2];
            std::memcpy(octet, masks + c, sizeof octet);
            if ((octet[0] | octet[1]) == 0) {
                c += 7;
                continue;
            }
        }
        const std::uint32_t mask = masks[c];
        if (mask == 0) continue;
        masks[c] = 0;
        pixels[c] = (mask == 0xFFFF ? colour : BlendSamples(pixels[c], colour, SampleCount(mask))) | m_opaqueBits;
    }
}

void CRasterCanvas::PrefetchRow(std::int32_t pixelRow, std::int32_t lastRow) {
    // A shape's rows lie a canvas width apart in memory: ask for the pixels
    // a coming row will blend or write before they are needed.
    const std::int32_t row = 4 * pixelRow;
    if (row > lastRow || pixelRow >= m_bitmap.height) return;
    const std::uint32_t* pixels = RowPixels(pixelRow);
    constexpr std::int32_t kLine = 16;  // pixels of a cache line
    for (std::int32_t i = m_spanHead[row]; i >= 0; i = m_spans[i].next) {
        const std::int32_t c0 = m_spans[i].x0 >> 2, c1 = m_spans[i].x1 >> 2;
        for (std::int32_t c = c0; c <= c1; c += kLine) __builtin_prefetch(pixels + c, 1);
        __builtin_prefetch(pixels + c1, 1);
    }
}

template <typename F>
void CRasterCanvas::ForEachUncovered(const Span& span, F&& part) const {
    std::int32_t x = span.x0;
    for (const CoveredRun& run : m_runs) {
        if (4 * run.c0 > span.x1) break;
        if (4 * run.c1 + 3 < x) continue;
        if (x < 4 * run.c0) part(x, 4 * run.c0 - 1);
        x = 4 * run.c1 + 4;
    }
    if (x <= span.x1) part(x, span.x1);
}

bool CRasterCanvas::CountCoverage(const Span& span, int subRow, std::uint32_t argb) {
    bool clash = false;
    const int shift = 4 * subRow;
    std::uint16_t* masks = m_cover.data();
    std::uint32_t* colours = m_coverColor.data();
    auto mark = [&](std::int32_t c, unsigned bits) {
        clash |= masks[c] != 0 && colours[c] != argb;
        colours[c] = argb;
        masks[c] = static_cast<std::uint16_t>(masks[c] | bits << shift);
    };
    ForEachUncovered(span, [&](std::int32_t x0, std::int32_t x1) {
        // The samples of this sub-row that lie in [x0, x1], by column.
        const std::int32_t c0 = x0 >> 2, c1 = x1 >> 2;
        if (c0 == c1) {
            mark(c0, (0xFu >> (3 - (x1 & 3))) & (0xFu << (x0 & 3)));
            return;
        }
        mark(c0, (0xFu << (x0 & 3)) & 0xFu);
        for (std::int32_t c = c0 + 1; c < c1; ++c) mark(c, 0xFu);
        mark(c1, 0xFu >> (3 - (x1 & 3)));
    });
    return !clash;
}

void CRasterCanvas::BlendCoverage(std::uint32_t* pixels, std::int32_t c0, std::int32_t c1) {
    // One opaque colour over n of the 16 samples: the old pixel keeps
    // (16 - n) / 16, rounded as the sampled mean rounds. Red and blue share
    // one product, 16 bits apart.
    for (std::int32_t c = c0; c <= c1; ++c) {
        const std::uint32_t n = SampleCount(m_cover[static_cast<std::size_t>(c)]);
        if (n == 0) continue;
        m_cover[static_cast<std::size_t>(c)] = 0;
        const std::uint32_t colour = m_coverColor[static_cast<std::size_t>(c)];
        pixels[c] = (n == 16 ? colour : BlendSamples(pixels[c], colour, n)) | m_opaqueBits;
    }
}

void CRasterCanvas::ResolvePixels(int storedRow, std::int32_t x0, std::int32_t x1) {
    std::uint32_t* pixels = PixelData() + std::size_t(storedRow) * m_bitmap.width;
    const std::size_t subRow = std::size_t(4) * m_bitmap.width;
    // Each of the 16 samples lays its colour over the old pixel by its own
    // alpha; the pixel is their mean, uncovered samples keeping the old one.
    constexpr std::uint32_t kFull = 16 * 255;
    for (std::int32_t c = x0 >> 2; c <= x1 >> 2; ++c) {
        // Red and blue ride in the two halves of one 64-bit sum; an
        // uncovered sample (alpha 0) adds nothing.
        std::uint64_t redBlue = 0;
        std::uint32_t a = 0, g = 0;
        for (int s = 0; s < 4; ++s) {
            std::uint32_t* sample = m_samples.data() + s * subRow + 4 * c;
            for (int k = 0; k < 4; ++k) {
                const std::uint32_t v = sample[k];
                const std::uint32_t va = v >> 24;
                a += va;
                redBlue += ((std::uint64_t{v >> 16 & 0xFF} << 32) | (v & 0xFF)) * va;
                g += (v >> 8 & 0xFF) * va;
                sample[k] = 0;
            }
        }
        if (a == 0) continue;
        const auto r = static_cast<std::uint32_t>(redBlue >> 32), b = static_cast<std::uint32_t>(redBlue);
        if (a == kFull) {
            pixels[c] = (r / kFull) << 16 | (g / kFull) << 8 | (b / kFull) | m_opaqueBits;
        } else {
            const std::uint32_t old = pixels[c], rest = kFull - a;
            const std::uint32_t nr = ((old >> 16 & 0xFF) * rest + r + kFull / 2) / kFull;
            const std::uint32_t ng = ((old >> 8 & 0xFF) * rest + g + kFull / 2) / kFull;
            const std::uint32_t nb = ((old & 0xFF) * rest + b + kFull / 2) / kFull;
            pixels[c] = nr << 16 | ng << 8 | nb | m_opaqueBits;
        }
    }
}

// ---- stroking ---------------------------------------------------------------

CRasterCanvas::BlockView CRasterCanvas::GetBlockView() {
    return BlockView{m_blockBits.data(), m_blockTop,     m_blockBottom,         m_blockLeft,
                     m_blockRight,       4 * m_blockRow, 4 * m_blockColumn, m_blockWords};
}

inline __attribute__((always_inline)) bool CRasterCanvas::MarkBlock(const BlockView& block, std::int32_t row,
                                                                     std::int32_t x0, std::int32_t x1) {
    if (row < block.top || row > block.bottom || x0 < block.left || x1 > block.right) return false;
    std::uint64_t* bits = block.bits + std::size_t(row - block.firstRow) * block.words;
    const std::int32_t a = x0 - block.firstColumn, n = x1 - x0;
    if (n < 64) {
        // Fewer than 64 samples (a stroke's side, mostly): set in the two
        // words from the first one's at once. A row has a word of room past
        // its last for it.
        static_assert(std::endian::native == std::endian::little, "two words are taken as one");
        using Pair = unsigned __int128;
        Pair pair;
        std::memcpy(&pair, bits + (a >> 6), sizeof pair);
        pair |= static_cast<Pair>((std::uint64_t{2} << n) - 1) << (a & 63);
        std::memcpy(bits + (a >> 6), &pair, sizeof pair);
    } else {
        SetBits(bits, a, a + n);
    }
    return true;
}

int CRasterCanvas::LineWidth(const CRenderLineStyle& style) const {
    const std::int64_t w = std::int64_t{style.GetWidth()} * m_lineScale / 100;
    return w <= 20 ? 20 : Clamp32(w);
}

void CRasterCanvas::StrokePaths() {
    if (m_lines == nullptr) return;
    CRenderFillArray* installed = m_fills;
    m_fills = &m_strokeFills;
    for (auto it = m_paths.rbegin(); it != m_paths.rend(); ++it) {
        if (it->lineStyle <= 0) continue;
        CRenderLineStyle* style = m_lines->GetAt(it->lineStyle);
        if (style == nullptr) continue;
        CRenderFill* fill = style->GetFill();
        if (fill == nullptr) continue;
        m_strokeFills.RemoveAll();
        m_strokeFills.Add(fill);
        const std::int64_t r = (LineWidth(*style) >> 1) / 5;
        BuildCircleTable(r);
        StrokePath(*it, 1);
    }
    m_fills = installed;
    m_strokeFills.RemoveAll();
}

void CRasterCanvas::BuildCircleTable(std::int64_t r) {
    if (r == m_circleRadius) return;
    m_circleRadius = r;
    m_circle.clear();
    if (r > kMaxCircleTable) return;
    m_circle.resize(static_cast<std::size_t>(r) + 1);
    m_circle[0] = static_cast<std::int32_t>(r);
    for (std::int64_t k = 1; k <= r; ++k)
        m_circle[k] = static_cast<std::int32_t>(std::sqrt(double(r * r - k * k)));
}

void CRasterCanvas::StrokePath(const Path& path, int style) {
    if (path.firstPoint == path.endPoint) return;
    if (StrokeInBlock(path, style)) return;
    const std::int64_t r = m_circleRadius;
    std::int64_t px = path.startX, py = path.startY;
    std::int64_t ymin = py, ymax = py;
    for (std::size_t i = path.firstPoint; i < path.endPoint; ++i) {
        const Point& p = m_points[i];
        // Once one line's stroke covers all the rows in reach, the stroke
        // of the whole path is those rows whole: a stroke wider than the
        // canvas need not paint them again for each of its lines.
        if (StrokeCoversClip(px, py, p.x, p.y, r)) {
            const std::int64_t first = std::max(m_clipYMin, m_bandYMin), last = std::min(m_clipYMax, m_bandYMax);
            if (first > last) return;
            NoteSpanRows(static_cast<std::int32_t>(first), static_cast<std::int32_t>(last));
            for (std::int64_t row = first; row <= last; ++row)
                AddSpan(static_cast<std::int32_t>(row), m_clipXMin, m_clipXMax, style);
            PaintSpans(first, last);
            return;
        }
        StrokeSegment(px, py, p.x, p.y, r, style);
        px = p.x;
        py = p.y;
        ymin = std::min(ymin, py);
        ymax = std::max(ymax, py);
    }
    PaintSpans(std::max<std::int64_t>(ymin - r, m_clipYMin), std::min<std::int64_t>(ymax + r, m_clipYMax));
}

bool CRasterCanvas::StrokeInBlock(const Path& path, int style) {
    // A small stroke of one opaque colour: its segments mark their samples
    // straight in a block of coverage masks around the path, where they
    // overlap at the joins, and the block is laid over the pixels, row by
    // row. The samples covered are those its spans would cover.
    const CRenderFill* fill = m_fills->GetAt(style);
    std::uint32_t colour = 0;
    if (fill == nullptr || !fill->GetOpaqueColor(colour)) return false;
    colour &= 0xFFFFFF;
    const std::int64_t r = m_circleRadius;
    std::int64_t xmin = path.startX, xmax = xmin, ymin = path.startY, ymax = ymin;
    for (std::size_t i = path.firstPoint; i < path.endPoint; ++i) {
        const Point& p = m_points[i];
        xmin = std::min<std::int64_t>(xmin, p.x);
        xmax = std::max<std::int64_t>(xmax, p.x);
        ymin = std::min<std::int64_t>(ymin, p.y);
        ymax = std::max<std::int64_t>(ymax, p.y);
    }
    // The samples within the radius of the path, and a margin for the
    // rounding of the rows' ends, within the clip and the band. A segment
    // reaching beyond them (it should not) sends the path back to spans.
    constexpr std::int64_t kMargin = 8;
    const std::int64_t top = std::max<std::int64_t>(ymin - r - kMargin, std::max(m_clipYMin, m_bandYMin));
    const std::int64_t bottom = std::min<std::int64_t>(ymax + r + kMargin, std::min(m_clipYMax, m_bandYMax));
    const std::int64_t left = std::max<std::int64_t>(xmin - r - kMargin, m_clipXMin);
    const std::int64_t right = std::min<std::int64_t>(xmax + r + kMargin, m_clipXMax);
    if (top > bottom || left > right) return false;
    const std::int64_t rows = (bottom >> 2) - (top >> 2) + 1, columns = (right >> 2) - (left >> 2) + 1;
    if (rows * columns > kMaxBlock) return false;
    m_blockTop = static_cast<std::int32_t>(top);
    m_blockBottom = static_cast<std::int32_t>(bottom);
    m_blockLeft = static_cast<std::int32_t>(left);
    m_blockRight = static_cast<std::int32_t>(right);
    m_blockRow = m_blockTop >> 2;
    m_blockColumn = m_blockLeft >> 2;
    m_blockColumns = static_cast<std::int32_t>(columns);
    m_blockWords = static_cast<std::int32_t>((columns + 15) / 16) + 1;
    // The bits are all clear between strokes: painting clears them.
    const auto size = static_cast<std::size_t>(4 * rows * m_blockWords);
    if (m_blockBits.size() < size) m_blockBits.resize(size, 0);
    m_blockStroke = true;
    m_blockMissed = false;
    std::int64_t px = path.startX, py = path.startY;
    for (std::size_t i = path.firstPoint; i < path.endPoint && !m_blockMissed; ++i) {
        const Point& p = m_points[i];
        // A stroke that covers the clip's rows whole takes them as spans.
        if (StrokeCoversClip(px, py, p.x, p.y, r)) {
            m_blockMissed = true;
            break;
        }
        StrokeSegment(px, py, p.x, p.y, r, style);
        px = p.x;
        py = p.y;
    }
    m_blockStroke = false;
    if (m_blockMissed) {
        std::fill(m_blockBits.begin(), m_blockBits.begin() + static_cast<std::ptrdiff_t>(size), 0);
        return false;
    }
    PaintBlock(static_cast<std::int32_t>(rows), colour);
    return true;
}

void CRasterCanvas::PaintBlock(std::int32_t rows, std::uint32_t colour) {
    // Sixteen pixels at a time: the four sub-rows' words of their samples,
    // counted per pixel and laid over them, the words cleared. Sixteen
    // columns a stroke leaves alone (between its sides) are passed over.
    const std::int32_t words = m_blockWords, columns = m_blockColumns;
#ifdef __SSE2__
    const FourBlender blender(colour, m_opaqueBits);
#endif
    for (std::int32_t k = 0; k < rows; ++k) {
        std::uint64_t* const sub = m_blockBits.data() + std::size_t(4 * k) * words;
        std::uint32_t* const pixels = RowPixels(m_blockRow + k) + m_blockColumn;
        for (std::int32_t j = 0; 16 * j < columns; ++j) {
            const std::uint64_t w0 = sub[j], w1 = sub[words + j], w2 = sub[2 * words + j], w3 = sub[3 * words + j];
            if ((w0 | w1 | w2 | w3) == 0) continue;
            sub[j] = sub[words + j] = sub[2 * words + j] = sub[3 * words + j] = 0;
            // Two sub-rows' counts fit in four bits (at most 8), all four's
            // in eight: the even pixels' and the odd pixels' bytes apart.
            const std::uint64_t upper = PixelCounts(w0) + PixelCounts(w1), lower = PixelCounts(w2) + PixelCounts(w3);
            const std::uint64_t even = (upper & 0x0F0F0F0F0F0F0F0Fu) + (lower & 0x0F0F0F0F0F0F0F0Fu);
            const std::uint64_t odd = ((upper >> 4) & 0x0F0F0F0F0F0F0F0Fu) + ((lower >> 4) & 0x0F0F0F0F0F0F0F0Fu);
            std::uint32_t* const p = pixels + 16 * j;
            const std::int32_t count = std::min(16, columns - 16 * j);
            std::int32_t i = 0;
#ifdef __SSE2__
            const __m128i zero = _mm_setzero_si128();
            const __m128i counts = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(even)),
                                                     _mm_cvtsi64_si128(static_cast<long long>(odd)));
            const __m128i first = _mm_unpacklo_epi8(counts, zero), second = _mm_unpackhi_epi8(counts, zero);
            for (; i + 4 <= count; i += 4) {
                const __m128i half = i < 8 ? first : second;
                const __m128i four = (i & 4) ? _mm_srli_si128(half, 8) : half;
                if (_mm_cvtsi128_si64(four) != 0) blender.Blend(p + i, four);
            }
#endif
            for (; i < count; ++i) {
                const auto n = static_cast<std::uint32_t>(((i & 1 ? odd : even) >> (8 * (i >> 1))) & 0xFF);
                if (n != 0) p[i] = (n == 16 ? colour : BlendSamples(p[i], colour, n)) | m_opaqueBits;
            }
        }
    }
}

bool CRasterCanvas::BeyondReach(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int64_t r,
                                std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
    // An end in the rectangle (a shape on the canvas, mostly) is no distance
    // from it.
    if ((x0 >= left && x0 <= right && y0 >= top && y0 <= bottom) ||
        (x1 >= left && x1 <= right && y1 >= top && y1 <= bottom))
        return false;
    // The distance between a line and a rectangle it does not cross is the
    // least of its ends' distances to the rectangle and the corners'
    // distances to the line; a margin covers the rounding of the rows' ends.
    const double reach = double(r) + 8;
    const double ax = double(x0), ay = double(y0), dx = double(x1 - x0), dy = double(y1 - y0);
    const double length2 = dx * dx + dy * dy;
    auto toLine = [&](double cx, double cy) {
        const double t = length2 > 0 ? std::clamp(((cx - ax) * dx + (cy - ay) * dy) / length2, 0.0, 1.0) : 0.0;
        const double ex = ax + t * dx - cx, ey = ay + t * dy - cy;
        return ex * ex + ey * ey;
    };
    auto toBox = [&](double px, double py) {
        const double ex = std::max({double(left) - px, 0.0, px - double(right)});
        const double ey = std::max({double(top) - py, 0.0, py - double(bottom)});
        return ex * ex + ey * ey;
    };
    // A line that crosses the rectangle crosses one of its diagonals; an end
    // inside it is at distance 0 already.
    auto side = [](double ox, double oy, double px, double py, double qx, double qy) {
        const double v = (px - ox) * (qy - oy) - (py - oy) * (qx - ox);
        return (v > 0) - (v < 0);
    };
    auto crosses = [&](double px, double py, double qx, double qy) {
        return side(ax, ay, ax + dx, ay + dy, px, py) * side(ax, ay, ax + dx, ay + dy, qx, qy) <= 0 &&
               side(px, py, qx, qy, ax, ay) * side(px, py, qx, qy, ax + dx, ay + dy) <= 0;
    };
    if (crosses(double(left), double(top), double(right), double(bottom)) ||
        crosses(double(left), double(bottom), double(right), double(top)))
        return false;
    double nearest = std::min(toBox(ax, ay), toBox(ax + dx, ay + dy));
    for (const double cx : {double(left), double(right)})
        for (const double cy : {double(top), double(bottom)}) nearest = std::min(nearest, toLine(cx, cy));
    return nearest > reach * reach;
}

bool CRasterCanvas::StrokeCoversClip(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                                     std::int64_t r) const {
    // The stroke of a line is convex: it covers the rectangle when it covers
    // the four corners, each well inside (a margin for the rounding of the
    // rows' ends).
    const double reach = double(r) - 8;
    if (reach <= 0) return false;
    const std::int64_t top = std::max(m_clipYMin, m_bandYMin), bottom = std::min(m_clipYMax, m_bandYMax);
    if (top > bottom) return false;
    const double dx = double(x1 - x0), dy = double(y1 - y0);
    const double length2 = dx * dx + dy * dy;
    for (const double cx : {double(m_clipXMin), double(m_clipXMax)})
        for (const double cy : {double(top), double(bottom)}) {
            double t = length2 > 0 ? ((cx - double(x0)) * dx + (cy - double(y0)) * dy) / length2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            const double ex = double(x0) + t * dx - cx, ey = double(y0) + t * dy - cy;
            if (ex * ex + ey * ey > reach * reach) return false;
        }
    return true;
}

bool CRasterCanvas::WindowMisses(std::int64_t& top, std::int64_t& bottom, std::int64_t left, std::int64_t right) const {
    if (!m_windowed) return false;
    const std::int64_t first = std::max<std::int64_t>(top >> 2, m_windowRow);
    const std::int64_t last = std::min<std::int64_t>(bottom >> 2, std::int64_t{m_windowRow} + m_windowRows - 1);
    auto meets = [&](std::int64_t row) {
        const auto [from, to] = m_windowSamples[static_cast<std::size_t>(row - m_windowRow)];
        return from <= to && from <= right && to >= left;
    };
    std::int64_t a = first, b = last;
    while (a <= last && !meets(a)) ++a;
    if (a > last) return true;
    while (!meets(b)) --b;
    top = std::max(top, 4 * a);
    bottom = std::min(bottom, 4 * b + 3);
    return false;
}

void CRasterCanvas::StrokeSegment(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int64_t r,
                                  int style) {
    // A row's span depends on the row alone: a band takes its own rows.
    const std::int64_t cxmin = m_clipXMin, cxmax = m_clipXMax;
    const std::int64_t cymin = std::max(m_clipYMin, m_bandYMin), cymax = std::min(m_clipYMax, m_bandYMax);
    if (cymin > cymax) return;
    // A span reaching the clip's first or last column keeps its sample
    // there, so that a column comes out alike whatever the clip.
    // What the rows read is copied here: the bits and spans they store
    // would otherwise have the members read again for every row.
    const bool inBlock = m_blockStroke, windowed = m_windowed;
    const BlockView block = inBlock ? GetBlockView() : BlockView{};
    const std::int32_t* const circleTable = m_circle.empty() ? nullptr : m_circle.data();
    const std::int64_t circleRadius = m_circleRadius;
    auto circle = [&](std::int64_t k) __attribute__((always_inline)) -> std::int64_t {
        if (k < 0) k = -k;
        if (k > circleRadius) return 0;
        if (circleTable) return circleTable[k];
        return static_cast<std::int64_t>(std::sqrt(double(circleRadius) * circleRadius - double(k) * k));
    };
    auto add = [&](std::int64_t row, std::int64_t left, std::int64_t right) __attribute__((always_inline)) {
        if (left <= right && left <= cxmax && right >= cxmin) {
            auto x0 = static_cast<std::int32_t>(std::max(left, cxmin));
            auto x1 = static_cast<std::int32_t>(std::min(right, cxmax));
            if (!inBlock)
                AddSpan(static_cast<std::int32_t>(row), x0, x1, style);
            else if (!(windowed && WindowCuts(static_cast<std::int32_t>(row), x0, x1)) &&
                     !MarkBlock(block, static_cast<std::int32_t>(row), x0, x1))
                m_blockMissed = true;
        }
    };
    if (y0 == y1) {
        if (x0 == x1) return;
        if (x0 > x1) std::swap(x0, x1);
        const std::int64_t y = y0;
        if (y + r < cymin || y - r > cymax || x0 - r > cxmax || x1 + r < cxmin) return;
        // Rows y - r up to but not including y + r, within the clip rows;
        // columns likewise, the band's right end excluded. Of those, only
        // the rows a window shows are followed.
        const std::int64_t first = std::max(y - r, cymin), last = std::min(y + r - 1, cymax);
        std::int64_t top = first, bottom = last;
        if (WindowMisses(top, bottom, x0 - r - 4, x1 + r + 4)) return;
        if (!inBlock) NoteSpanRows(static_cast<std::int32_t>(first), static_cast<std::int32_t>(last));
        for (std::int64_t i = top; i <= bottom; ++i) {
            const std::int64_t g = circle(i - y);
            add(i, x0 - g, x1 + g - 1);
        }
        return;
    }
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    if (y0 - r > cymax || y1 + r < cymin) return;
    if (std::max(x0, x1) + r < cxmin || std::min(x0, x1) - r > cxmax) return;
    // Hidden by the window, or in part: a pixel more each side for the
    // rounding of the rows' ends. The rows the window leaves out at either
    // end are not followed.
    std::int64_t shownFirst = std::max(y0 - r, cymin), shownLast = std::min(y1 + r - 1, cymax);
    if (WindowMisses(shownFirst, shownLast, std::min(x0, x1) - r - 4, std::max(x0, x1) + r + 4)) return;
    // A slanted line beside the canvas whose box reaches it although the
    // line stays out of reach: its rows would all come out empty.
    if (BeyondReach(x0, y0, x1, y1, r, cxmin, cymin, cxmax, cymax)) return;
    const std::int64_t dx = x1 - x0, dy = y1 - y0;
    const std::int64_t len = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::sqrt(double(dx) * dx + double(dy) * dy)));
    const std::int64_t slope = dx * 65536 / dy;
    const std::int64_t k = ((dx * 65536) / len * r) >> 16;
    const std::int64_t m = dy * 65536 / len;
    // Half-width of the band along x in 16.16, about r * len / dy. A line
    // flatter than 1 in 65536 has no m; its width comes from len / dy, or
    // the band of a long flat line far beside the canvas would take in the
    // canvas's whole rows.
    const double wide = m > 0 ? std::trunc(double(r) * 65536.0 / double(m) * 65536.0)
                              : std::trunc(double(r) * 65536.0 * (double(len) / double(dy)));
    const std::int64_t w = static_cast<std::int64_t>(std::min(wide, 0x1p46));
    const std::int64_t first = std::max(y0 - r, cymin), last = std::min(y1 + r - 1, cymax);
    if (!inBlock) NoteSpanRows(static_cast<std::int32_t>(first), static_cast<std::int32_t>(last));
    // The band's centre at the first row, then a slope a row further down.
    // The slope is rounded to 16.16: the centre starts from its exact value
    // at the canvas's top row (the same row whatever the clip, for the whole
    // canvas and for each of its bands, which must agree), so that a line
    // starting millions of rows away does not carry the rounding down to the
    // canvas, hundreds of samples wide. Wide: a nearly horizontal segment far beyond the canvas
    // has a huge slope; only the clamped band edges matter then, and each
    // row is computed alone in 128 bits. Otherwise no row leaves the clamp
    // range.
    constexpr std::int64_t kCentreRange = std::int64_t{1} << 60;
    const auto exactCentre = [&](std::int64_t y) {
        return static_cast<__int128>(x0) * 65536 + static_cast<__int128>(y - y0) * dx * 65536 / dy;
    };
    const std::int64_t anchor = 0;
    const __int128 anchorCentre = exactCentre(anchor);
    const std::int64_t rows = std::max<std::int64_t>(last - anchor, 0) + 1;
    const bool stepped = anchorCentre > -(static_cast<__int128>(kCentreRange) >> 1) &&
                         anchorCentre < (static_cast<__int128>(kCentreRange) >> 1) &&
                         (slope < 0 ? -slope : slope) < (kCentreRange >> 2) / rows;
    // The centre of a row depends on the row alone: following only the
    // rows shown starts from the same value the first of them has otherwise.
    std::int64_t centre = stepped ? static_cast<std::int64_t>(anchorCentre) + (shownFirst - anchor) * slope : 0;
    for (std::int64_t y = shownFirst; y <= shownLast; ++y, centre += slope) {
        if (!stepped) {
            const __int128 exact = exactCentre(y);
            centre = static_cast<std::int64_t>(
                std::clamp<__int128>(exact, -(static_cast<__int128>(kCentreRange)), static_cast<__int128>(kCentreRange)));
        }
        std::int64_t left, right;
        if (y <= y0 + k)
            left = x0 - circle(y - y0);
        else if (y <= y1 + k)
            left = (centre - w) >> 16;
        else
            left = x1 - circle(y - y1);
        if (y <= y0 - k)
            right = x0 + circle(y - y0);
        else if (y <= y1 - k)
            right = (centre + w) >> 16;
        else
            right = x1 + circle(y - y1);
        // Half open, as the rows are: the band's right end is not covered.
        add(y, left, right - 1);
    }
}

// ---- direct drawing ---------------------------------------------------------

void CRasterCanvas::Clear() {
    std::fill(m_bitmap.pixels.begin(), m_bitmap.pixels.end(), m_color.GetARGB() | m_opaqueBits);
}

void CRasterCanvas::FillRect(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, m_bitmap.width - 1);
    bottom = std::min(bottom, m_bitmap.height - 1);
    if (left > right) return;
    const std::uint32_t c = m_color.GetARGB() | m_opaqueBits;
    for (int y = top; y <= bottom; ++y) {
        std::uint32_t* row = RowPixels(y);
        std::fill(row + left, row + right + 1, c);
    }
}

void CRasterCanvas::WriteRun(std::uint32_t* p, int count, int step, const CColor& color) {
    const std::uint32_t argb = color.GetARGB();
    if (color.a == 255) {
        const std::uint32_t value = (argb & 0xFFFFFF) | m_opaqueBits;
        for (int i = 0; i < count; ++i, p += step) *p = value;
    } else {
        for (int i = 0; i < count; ++i, p += step) *p = BlendPixel(argb, *p, color.a) | m_opaqueBits;
    }
}

void CRasterCanvas::FillRectTwips(int x0, int y0, int x1, int y1, const CColor& color) {
    std::int32_t qx0 = x0 / 5, qy0 = y0 / 5, qx1 = x1 / 5, qy1 = y1 / 5;
    if (qx0 > qx1) std::swap(qx0, qx1);
    if (qy0 > qy1) std::swap(qy0, qy1);
    if (qx0 > m_clipXMax || qx1 < m_clipXMin || qy0 > m_clipYMax || qy1 < m_clipYMin) return;
    const int c0 = std::max(qx0, m_clipXMin) >> 2, c1 = std::min(qx1, m_clipXMax) >> 2;
    const int r0 = std::max(qy0, m_clipYMin) >> 2, r1 = std::min(qy1, m_clipYMax) >> 2;
    const std::uint32_t argb = color.GetARGB();
    for (int y = r0; y <= r1; ++y) {
        std::uint32_t* row = RowPixels(y);
        if (color.a == 255)
            FillPixels(row + c0, c1 - c0 + 1, argb | m_opaqueBits);
        else
            for (int x = c0; x <= c1; ++x) row[x] = BlendPixel(argb, row[x], color.a) | m_opaqueBits;
    }
}

void CRasterCanvas::HLine(int y, int x0, int x1, const CColor& color) {
    std::int32_t qy = y / 5, qx0 = x0 / 5, qx1 = x1 / 5;
    if (qx0 > qx1) std::swap(qx0, qx1);
    if (qx0 > m_clipXMax || qx1 < m_clipXMin || qy < m_clipYMin || qy > m_clipYMax) return;
    const int c0 = std::max(qx0, m_clipXMin) >> 2, c1 = std::min(qx1, m_clipXMax) >> 2;
    WriteRun(RowPixels(qy >> 2) + c0, c1 - c0 + 1, 1, color);
}

void CRasterCanvas::VLine(int x, int y0, int y1, const CColor& color) {
    std::int32_t qx = x / 5, qy0 = y0 / 5, qy1 = y1 / 5;
    if (qy0 > qy1) std::swap(qy0, qy1);
    if (qy0 > m_clipYMax || qy1 < m_clipYMin || qx < m_clipXMin || qx > m_clipXMax) return;
    const int r0 = std::max(qy0, m_clipYMin) >> 2, r1 = std::min(qy1, m_clipYMax) >> 2;
    // Start at the row that comes first in storage.
    std::uint32_t* p = RowPixels(m_topDown ? r0 : r1) + (qx >> 2);
    WriteRun(p, r1 - r0 + 1, m_bitmap.width, color);
}

void CRasterCanvas::RectOutline(int x0, int y0, int x1, int y1, const CColor& color) {
    std::int32_t qx0 = x0 / 5, qy0 = y0 / 5, qx1 = x1 / 5, qy1 = y1 / 5;
    if (qx0 > qx1) std::swap(qx0, qx1);
    if (qy0 > qy1) std::swap(qy0, qy1);
    if (qx0 > m_clipXMax || qx1 < m_clipXMin || qy0 > m_clipYMax || qy1 < m_clipYMin) return;
    const std::int32_t cx0 = std::max(qx0, m_clipXMin), cx1 = std::min(qx1, m_clipXMax);
    const std::int32_t cy0 = std::max(qy0, m_clipYMin), cy1 = std::min(qy1, m_clipYMax);
    const int c0 = cx0 >> 2, c1 = cx1 >> 2, r0 = cy0 >> 2, r1 = cy1 >> 2;
    if (cy0 == qy0) WriteRun(RowPixels(r0) + c0, c1 - c0 + 1, 1, color);
    if (cy1 == qy1 && r1 != r0) WriteRun(RowPixels(r1) + c0, c1 - c0 + 1, 1, color);
    // The sides between the top and the bottom, or from and to the clip's
    // rows where it cuts them off: the pixels a clip shows come out as
    // without it.
    const int s0 = cy0 == qy0 ? r0 + 1 : r0, s1 = cy1 == qy1 && r1 != r0 ? r1 - 1 : r1;
    if (s1 >= s0) {
        // From the row first in storage.
        std::uint32_t* side = RowPixels(m_topDown ? s0 : s1);
        if (cx0 == qx0) WriteRun(side + c0, s1 - s0 + 1, m_bitmap.width, color);
        if (cx1 == qx1 && c1 != c0) WriteRun(side + c1, s1 - s0 + 1, m_bitmap.width, color);
    }
}

void CRasterCanvas::BlitFrom(const CPixelBuffer& source, int srcX, int srcY, int width, int height, int destX,
                             int destY) {
    if (srcX < 0) { width += srcX; destX -= srcX; srcX = 0; }
    if (srcY < 0) { height += srcY; destY -= srcY; srcY = 0; }
    if (destX < 0) { width += destX; srcX -= destX; destX = 0; }
    if (destY < 0) { height += destY; srcY -= destY; destY = 0; }
    width = std::min({width, source.width - srcX, m_bitmap.width - destX});
    height = std::min({height, source.height - srcY, m_bitmap.height - destY});
    if (width <= 0 || height <= 0 || source.pixels.size() < std::size_t(source.width) * source.height) return;
    for (int y = 0; y < height; ++y) {
        const int sourceRow = source.topDown ? srcY + y : source.height - 1 - (srcY + y);
        const std::uint32_t* from = source.pixels.data() + std::size_t(sourceRow) * source.width + srcX;
        std::uint32_t* to = RowPixels(destY + y) + destX;
        std::memmove(to, from, std::size_t(width) * sizeof(std::uint32_t));
        if (m_opaqueBits)
            for (int x = 0; x < width; ++x) to[x] |= m_opaqueBits;
    }
}

void CRasterCanvas::ScrollPixels(int n) {
    if (n == 0 || std::abs(n) >= m_bitmap.width) return;
    std::uint32_t* p = m_bitmap.pixels.data();
    const std::size_t total = m_bitmap.pixels.size();
    const std::size_t k = static_cast<std::size_t>(std::abs(n));
    if (n > 0)
        std::memmove(p, p + k, (total - k) * sizeof(std::uint32_t));
    else
        std::memmove(p + k, p, (total - k) * sizeof(std::uint32_t));
}

void CRasterCanvas::ScrollRows(int n) {
    if (n == 0 || std::abs(n) >= m_bitmap.height) return;
    std::uint32_t* p = m_bitmap.pixels.data();
    const std::size_t total = m_bitmap.pixels.size();
    const std::size_t k = static_cast<std::size_t>(std::abs(n)) * m_bitmap.width;
    if (n > 0)
        std::memmove(p, p + k, (total - k) * sizeof(std::uint32_t));
    else
        std::memmove(p + k, p, (total - k) * sizeof(std::uint32_t));
}
