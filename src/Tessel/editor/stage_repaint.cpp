// Rendering the stage into the off-screen canvas, composing the window image
// with the overlays, and holding both off while updates are suspended.
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#include "Tessel/editor/editor_commands.h"
#include "Tessel/editor/outline_geometry.h"
#include "Tessel/editor/render_object_tree.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/stage_spatial_index.h"

namespace {

CColor ColorFromColorRef(std::uint32_t colorRef) { return CColor(ColorRefToArgb(colorRef)); }

struct PenSpec {
    CStagePen active;
    CStagePen inactive;
};

constexpr PenSpec kPens[6] = {
    {{0xFF8000, false}, {0xC8C8C8, true}}, {{0xFF8000, true}, {0x808080, true}},
    {{0xFF8000, false}, {0xC8C8C8, false}}, {{0x0080FF, false}, {0xC8C8C8, false}},
    {{0xFF8000, true}, {0xC8C8C8, true}},  {{0x00FF00, false}, {0x00FF00, false}},
};
constexpr std::uint32_t kBrushes[3][2] = {{0xFCD6C5, 0xFFFFFF}, {0xFFFFFF, 0xFFFFFF}, {0xC5D6FC, 0xFFFFFF}};

// The padlock of locked objects, 15 x 15: '.' is the key colour (not
// drawn), '#' the outline, 'o' the body.
constexpr const char* kPadlock[15] = {
    "...............", ".....#####.....", "....##...##....", "...##.....##...", "...#.......#...",
    "...#.......#...", ".#############.", ".#ooooooooooo#.", ".#ooooo#ooooo#.", ".#oooo###oooo#.",
    ".#ooooo#ooooo#.", ".#ooooo#ooooo#.", ".#ooooooooooo#.", ".#############.", "...............",
};
// COLORREF values of the outline and the body.
constexpr CStageBrush kPadlockInk{0x000000};
constexpr CStageBrush kPadlockBody{0x00B0E0};

// Quotient rounded toward plus infinity for the right and bottom edges, as
// the pixel snap of a repainted rectangle wants.
std::int32_t PixelCeil(std::int32_t twips) { return static_cast<std::int32_t>((std::int64_t{twips} + 19) / 20); }

// a / b rounded towards minus infinity, for b > 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// How many times over objects must reach the repainted pixels, on average,
// before the objects hidden under others are looked for.
constexpr std::int64_t kOcclusionDepth = 3;

// A render of fewer objects, or of fewer pixel rows a band, is drawn on the
// calling thread: a thread costs more to start than such a render (a drag's
// feedback, a scrolled strip) takes.
constexpr std::size_t kBandMinObjects = 64;
constexpr int kBandMinRows = 32;
constexpr int kMaxBands = 4;

// The cores this process may run on (a container or a CPU set may grant
// fewer than the machine has).
int UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
    return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

// Pixels of the view known to be written whole by opaque objects already
// visited, over an inclusive rectangle of pixels; one bit a pixel.
class COcclusionMask {
public:
    COcclusionMask(int left, int top, int right, int bottom)
        : m_left(left), m_top(top), m_right(std::max(right, left - 1)), m_bottom(std::max(bottom, top - 1)),
          m_words((m_right - m_left + 64) / 64) {}

    // Makes the bits, none covered; before Covers and Cover.
    void Start() { m_bits.assign(static_cast<std::size_t>(m_words) * static_cast<std::size_t>(m_bottom - m_top + 1), 0); }

    // True when every pixel of the rectangle inside the mask's own is
    // covered; the rest is never drawn.
    bool Covers(const CPixelRect& r) const {
        int x0, y0, x1, y1;
        if (!Clip(r, x0, y0, x1, y1)) return true;
        for (int y = y0; y <= y1; ++y)
            if (!RowCovers(y, x0 - m_left, x1 - m_left)) return false;
        return true;
    }
    // The pixels of the rows of r, and of its columns, that the mask does
    // not know to be covered: for each row from the first such one to the
    // last, the columns from its first such pixel to its last (an empty
    // range for a row covered whole), added to columns. A range reaching a
    // side of r or of the mask's rectangle goes on without end that way.
    // False, with nothing added, when r misses the mask's rectangle.
    bool Uncovered(const CPixelRect& r, std::vector<std::pair<std::int32_t, std::int32_t>>& columns, int& firstRow,
                   int& rows) const {
        int x0, y0, x1, y1;
        if (!Clip(r, x0, y0, x1, y1)) return false;
        const std::size_t start = columns.size();
        const Words words(x0 - m_left, x1 - m_left);
        const int w0 = words.w0, w1 = words.w1;
        auto open = [&words](const std::uint64_t* row, int w) {
            std::uint64_t want = ~std::uint64_t{0};
            if (w == words.w0) want &= words.first;
            if (w == words.w1) want &= words.last;
            return want & ~row[w];
        };
        int kept = -1, lastKept = -1;
        for (int y = y0; y <= y1; ++y) {
            const std::uint64_t* row = m_bits.data() + static_cast<std::size_t>(y - m_top) * m_words;
            int a = w0;
            std::uint64_t fa = 0;
            for (; a <= w1 && (fa = open(row, a)) == 0; ++a) {
            }
            if (a > w1) {
                if (kept >= 0) columns.emplace_back(INT32_MAX, INT32_MIN);
                continue;
            }
            int b = w1;
            std::uint64_t fb = 0;
            for (; (fb = open(row, b)) == 0; --b) {
            }
            const int lo = m_left + 64 * a + __builtin_ctzll(fa), hi = m_left + 64 * b + 63 - __builtin_clzll(fb);
            if (kept < 0) kept = y;
            lastKept = y;
            columns.emplace_back(lo == x0 ? INT32_MIN : lo, hi == x1 ? INT32_MAX : hi);
        }
        // Rows covered whole after the last open one are left out.
        columns.resize(start + static_cast<std::size_t>(kept < 0 ? 0 : lastKept - kept + 1));
        firstRow = kept < 0 ? y0 : kept;
        rows = kept < 0 ? 0 : lastKept - kept + 1;
        return true;
    }
    std::int64_t Area() const { return std::int64_t{m_right - m_left + 1} * (m_bottom - m_top + 1); }
    // The sum of the rectangles' areas within the mask's rectangle.
    std::int64_t CoveredArea(const std::vector<CPixelRect>& rects) const {
        std::int64_t sum = 0;
        for (const CPixelRect& r : rects) {
            int x0, y0, x1, y1;
            if (Clip(r, x0, y0, x1, y1)) sum += std::int64_t{x1 - x0 + 1} * (y1 - y0 + 1);
        }
        return sum;
    }
    int Top() const { return m_top; }
    int Bottom() const { return m_bottom; }
    // Marks the pixels x0..x1 of row y, clipped to the mask.
    void Cover(int y, int x0, int x1) {
        if (y < m_top || y > m_bottom) return;
        x0 = std::max(x0, m_left) - m_left;
        x1 = std::min(x1, m_right) - m_left;
        if (x0 > x1) return;
        std::uint64_t* row = m_bits.data() + static_cast<std::size_t>(y - m_top) * m_words;
        const auto [w0, w1, first, last] = Words(x0, x1);
        if (w0 == w1) {
            row[w0] |= first & last;
            return;
        }
        row[w0] |= first;
        for (int w = w0 + 1; w < w1; ++w) row[w] = ~std::uint64_t{0};
        row[w1] |= last;
    }

private:
    // The words that hold the bits of pixels x0..x1 of a row, and the bits
    // of those pixels in the first and the last of them.
    struct Words {
        Words(int x0, int x1)
            : w0(x0 >> 6), w1(x1 >> 6), first(~std::uint64_t{0} << (x0 & 63)),
              last(~std::uint64_t{0} >> (63 - (x1 & 63))) {}
        int w0, w1;
        std::uint64_t first, last;
    };

    // The part of the rectangle inside the mask's own; false when there is none.
    bool Clip(const CPixelRect& r, int& x0, int& y0, int& x1, int& y1) const {
        x0 = std::max(r.left, m_left);
        x1 = std::min(r.right, m_right);
        y0 = std::max(r.top, m_top);
        y1 = std::min(r.bottom, m_bottom);
        return x0 <= x1 && y0 <= y1;
    }

    bool RowCovers(int y, int x0, int x1) const {
        const std::uint64_t* row = m_bits.data() + static_cast<std::size_t>(y - m_top) * m_words;
        const auto [w0, w1, first, last] = Words(x0, x1);
        if (w0 == w1) return (row[w0] & first & last) == (first & last);
        if ((row[w0] & first) != first || (row[w1] & last) != last) return false;
        for (int w = w0 + 1; w < w1; ++w)
            if (row[w] != ~std::uint64_t{0}) return false;
        return true;
    }

    int m_left, m_top, m_right, m_bottom, m_words;
    std::vector<std::uint64_t> m_bits;
};

// The view pixels an object with these stage bounds can touch: its bounds
// hold its lines' half widths, and three pixels more take in hairlines,
// anti-aliasing and rounding.
CPixelRect ReachedPixels(const CTwipsRect& bounds, const CAffineMatrix& view) {
    CTwipsRect r;
    TransformRect(r, bounds, view);
    return CPixelRect{static_cast<int>(FloorDiv(r.xmin, 20)) - 3, static_cast<int>(FloorDiv(r.ymin, 20)) - 3,
                      static_cast<int>(FloorDiv(r.xmax, 20)) + 3, static_cast<int>(FloorDiv(r.ymax, 20)) + 3};
}

// Finds the pixels an object's fill covers whole, when the object is one
// closed convex outline of one opaque solid fill (as the drawing tools make
// rectangles and ovals), and marks them in the mask. Its lines are drawn
// over its own fill there, so those pixels never show what lies below.
class COpaqueInterior {
public:
    void Mark(CStagePos object, const CAffineMatrix& view, COcclusionMask& mask) {
        const CStageContent* content = object.Content();
        if (!content || !(content->GetFlags() & kContentOutline)) return;
        const CStageNode* node = content->list.next;
        if (node == &content->list || node->next != &content->list) return;
        const COutlineGroup& g = *static_cast<const COutlineGroup*>(node->item);
        CAffineMatrix matrix;
        object.Object()->matrix.Concat(matrix, view);
        std::int32_t style = 0;
        if (!TakeOutline(g, matrix, style) || !OpaqueFill(g, style, object.Object()->cxform)) return;
        if (!Convex()) return;
        MarkRows(mask);
    }

private:
    struct Point {
        std::int64_t x, y;
        bool anchor;
    };

    // The outline's points in view twips, anchors and control points in
    // order, when it is one closed path whose every edge has the same single
    // fill style on one side only.
    bool TakeOutline(const COutlineGroup& g, const CAffineMatrix& matrix, std::int32_t& style) {
        m_points.clear();
        int paths = 0;
        for (CStagePos p = g.GetPathsBegin(); p != g.GetPathsEnd(); p = p.Next()) {
            const COutlineEdge* head = p.PathHead();
            if (head->pathNext == head) continue;
            if (++paths > 1) return false;
            const std::int32_t sx = COutlinePath::GetStartX(p), sy = COutlinePath::GetStartY(p);
            std::int32_t lx = sx, ly = sy;
            Add(matrix, sx, sy, true);
            for (const COutlineEdge* e = head->pathNext; e != head; e = e->pathNext) {
                const std::int32_t f = e->fill0 != 0 ? e->fill0 : e->fill1;
                if (f == 0 || (e->fill0 != 0 && e->fill1 != 0)) return false;
                if (style == 0) style = f;
                if (f != style || e->start->x != lx || e->start->y != ly) return false;
                if (e->kind == kEdgeCurved) {
                    const COutlineVertex* c = static_cast<const COutlineCurvedEdge*>(e)->control;
                    Add(matrix, c->x, c->y, false);
                }
                lx = e->end->x;
                ly = e->end->y;
                Add(matrix, lx, ly, true);
            }
            if (lx != sx || ly != sy) return false;
        }
        if (paths != 1) return false;
        m_points.pop_back();  // the start again
        return m_points.size() >= 3;
    }

    void Add(const CAffineMatrix& matrix, std::int32_t x, std::int32_t y, bool anchor) {
        matrix.TransformPoint(x, y);
        if (!m_points.empty() && m_points.back().x == x && m_points.back().y == y) {
            m_points.back().anchor = m_points.back().anchor || anchor;
            return;
        }
        m_points.push_back(Point{x, y, anchor});
    }

    static bool OpaqueFill(const COutlineGroup& g, std::int32_t style, const CFixedCxform& objectCxform) {
        if (style < 1 || style > g.fillStyles.GetCount()) return false;
        const CRenderFill* fill = g.fillStyles.GetAt(style);
        if (!fill || fill->GetFillType() != kRenderFillSolid) return false;
        // As the canvas prepares it: the fill's transform, then the object's
        // over the region's identity.
        CFixedCxform placed, own, combined;
        objectCxform.Concat(placed, CFixedCxform());
        fill->GetCxform(own);
        own.Concat(combined, placed);
        return (combined.Apply(static_cast<const CRenderSolidFill*>(fill)->GetColor().GetARGB()) >> 24) == 0xFF;
    }

    // Every turn the same way and the rows met going down once and up once:
    // a convex outline whose curves bow outwards, so that the polygon of
    // its anchors lies inside its fill.
    bool Convex() const {
        const std::size_t n = m_points.size();
        int sign = 0, yTurns = 0, lastDy = 0, firstDy = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const Point& a = m_points[i];
            const Point& b = m_points[(i + 1) % n];
            const Point& c = m_points[(i + 2) % n];
            const __int128 cross =
                static_cast<__int128>(b.x - a.x) * (c.y - b.y) - static_cast<__int128>(b.y - a.y) * (c.x - b.x);
            const int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
            // A point going straight back would stick out of the fill's
            // polygon without adding to the fill.
            if (s == 0 && static_cast<__int128>(b.x - a.x) * (c.x - b.x) + static_cast<__int128>(b.y - a.y) * (c.y - b.y) <= 0)
                return false;
            if (s != 0) {
                if (sign != 0 && s != sign) return false;
                sign = s;
            }
        }
        // Changes between going down and going up, round the closed outline.
        for (std::size_t i = 0; i < n; ++i) {
            const Point& a = m_points[i];
            const Point& b = m_points[(i + 1) % n];
            const int dy = b.y > a.y ? 1 : b.y < a.y ? -1 : 0;
            if (dy == 0) continue;
            if (firstDy == 0) firstDy = dy;
            if (lastDy != 0 && dy != lastDy) ++yTurns;
            lastDy = dy;
        }
        if (lastDy != firstDy) ++yTurns;
        return sign != 0 && yTurns <= 2;
    }

    // Slices of the anchors' polygon at whole pixel rows; a pixel row takes
    // what the slices a pixel above and below it share, less a pixel on
    // either side, for the quarter-pixel rounding of the canvas.
    void MarkRows(COcclusionMask& mask) {
        std::int64_t yMin = INT64_MAX, yMax = INT64_MIN;
        for (const Point& p : m_points)
            if (p.anchor) {
                yMin = std::min(yMin, p.y);
                yMax = std::max(yMax, p.y);
            }
        // Rows beyond the mask's, less the slices' reach, mark nothing.
        const std::int64_t first = std::max<std::int64_t>(FloorDiv(yMin + 19, 20), mask.Top() - 1);
        const std::int64_t last = std::min<std::int64_t>(FloorDiv(yMax, 20), mask.Bottom() + 2);
        if (last - first < 3 || last - first > 1 << 16) return;
        const std::size_t rows = static_cast<std::size_t>(last - first + 1);
        m_lo.assign(rows, INFINITY);
        m_hi.assign(rows, -INFINITY);
        const std::size_t n = m_points.size();
        std::size_t from = 0;
        while (!m_points[from].anchor) ++from;
        for (std::size_t k = 0; k < n; ++k) {
            const Point& a = m_points[(from + k) % n];
            if (!a.anchor) continue;
            std::size_t j = (from + k + 1) % n;
            while (!m_points[j].anchor) j = (j + 1) % n;
            const Point& b = m_points[j];
            if (a.y == b.y) {
                if (a.y % 20 == 0) Slice(a.y / 20 - first, std::min(a.x, b.x) / 20.0, std::max(a.x, b.x) / 20.0);
                continue;
            }
            const Point& top = a.y < b.y ? a : b;
            const Point& bottom = a.y < b.y ? b : a;
            // A pixel further down, x moves by step (a pixel's rounding
            // error over the row count is far below the pixel margin).
            const double step = double(bottom.x - top.x) / double(bottom.y - top.y);
            std::int64_t y = FloorDiv(top.y + 19, 20);
            double x = (double(top.x) + double(y * 20 - top.y) * step) / 20.0;
            if (y < first) {
                x += double(first - y) * step;
                y = first;
            }
            for (; y * 20 <= bottom.y && y <= last; ++y, x += step) Slice(y - first, x, x);
        }
        for (std::int64_t y = first + 1; y + 2 <= last; ++y) {
            double lo = -INFINITY, hi = INFINITY;
            for (std::int64_t k = y - 1; k <= y + 2; ++k) {
                lo = std::max(lo, m_lo[static_cast<std::size_t>(k - first)]);
                hi = std::min(hi, m_hi[static_cast<std::size_t>(k - first)]);
            }
            if (!(lo <= hi)) continue;
            const double c0 = std::ceil(lo) + 1, c1 = std::floor(hi) - 2;
            if (c0 <= c1 && c0 > -1e9 && c1 < 1e9) mask.Cover(static_cast<int>(y), static_cast<int>(c0), static_cast<int>(c1));
        }
    }

    void Slice(std::int64_t row, double x0, double x1) {
        if (row < 0 || row >= static_cast<std::int64_t>(m_lo.size())) return;
        m_lo[static_cast<std::size_t>(row)] = std::min(m_lo[static_cast<std::size_t>(row)], x0);
        m_hi[static_cast<std::size_t>(row)] = std::max(m_hi[static_cast<std::size_t>(row)], x1);
    }

    std::vector<Point> m_points;
    std::vector<double> m_lo, m_hi;
};

}  // namespace

void CStageEditor::CreatePensAndBrushes() {
    for (int i = 0; i < 6; ++i) {
        m_state->pens[i] = kPens[i].active;
        m_state->pens[i + 6] = kPens[i].inactive;
    }
    for (int i = 0; i < 3; ++i) {
        m_state->brushes[i].color = kBrushes[i][0];
        m_state->brushes[i + 3].color = kBrushes[i][1];
    }
}

void CStageEditor::DeletePensAndBrushes() {
    for (CStagePen& pen : m_state->pens) pen = CStagePen();
    for (CStageBrush& brush : m_state->brushes) brush = CStageBrush();
}

const CStagePen* CStageEditor::GetPen(int index) const {
    if (index < 0 || index >= 6) return nullptr;
    const IStageWindow* window = m_state->canvasWindow;
    const bool focused = window && window->HasFocus();
    return &m_state->pens[focused ? index : index + 6];
}

const CStageBrush* CStageEditor::GetBrush(int index) const {
    if (index < 0 || index >= 3) return nullptr;
    const IStageWindow* window = m_state->canvasWindow;
    const bool focused = window && window->HasFocus();
    return &m_state->brushes[focused ? index : index + 3];
}

void CStageEditor::RepaintAll() {
    CTwipsRect view;
    GetViewRect(view);
    RepaintRect(view);
}

void CStageEditor::RepaintRect(const CTwipsRect& rect) {
    if (!m_state) return;
    CStageEditorState& s = *m_state;
    if (s.refreshSuspendCount > 0) {
        if (s.pendingRefresh.IsEmpty())
            s.pendingRefresh = rect;
        else
            s.pendingRefresh.Union(rect);
        return;
    }
    CTwipsRect area = rect;
    if (!s.pendingRefresh.IsEmpty()) area.Union(s.pendingRefresh);
    area.Normalize();
    const CPixelRect pixels = RepaintedPixels(area);
    ++m_renderCount;
    RenderStrip(pixels);
    s.pendingRefresh.SetEmpty();
}

CPixelRect CStageEditor::RepaintedPixels(const CTwipsRect& area) const {
    CTwipsRect grown = area;
    grown.Inflate(kRepaintMargin, kRepaintMargin);
    std::int32_t x0 = grown.xmin, y0 = grown.ymin, x1 = grown.xmax, y1 = grown.ymax;
    StageToView(x0, y0);
    StageToView(x1, y1);
    return CPixelRect{x0 / 20, y0 / 20, PixelCeil(x1), PixelCeil(y1)};
}

void CStageEditor::RenderStrip(const CPixelRect& pixels) {
    CStageEditorState& s = *m_state;
    // A strip off the canvas has nothing to draw; the canvas would take a
    // clip that misses it for the whole canvas.
    int width = 0, height = 0;
    s.canvas.GetSize(width, height);
    if (pixels.right < 0 || pixels.bottom < 0 || pixels.left >= width || pixels.top >= height ||
        pixels.left > pixels.right || pixels.top > pixels.bottom)
        return;
    CTwipsRect twips;
    twips.Set(pixels.left * 20, pixels.top * 20, pixels.right * 20, pixels.bottom * 20);
    FillPasteboard(pixels);
    CTwipsRect savedClip;
    s.canvas.GetClipRect(savedClip);
    s.canvas.SetClipRectTwips(twips);
    DrawStageBackground();
    s.canvas.SetClipRectTwips(savedClip);
    RenderRegion(twips);
}

void CStageEditor::FillPasteboard(const CPixelRect& pixels) {
    CStageEditorState& s = *m_state;
    // An opaque stage background covers its pixels whole: only the strip's
    // pixels around it need the pasteboard colour. These are the pixels the
    // background's fill writes, a quarter pixel being five twips.
    std::int32_t x0 = 0, y0 = 0, x1 = s.stageWidth * 20, y1 = s.stageHeight * 20;
    StageToView(x0, y0);
    StageToView(x1, y1);
    std::int32_t c0 = (x0 / 5) >> 2, c1 = (x1 / 5) >> 2, r0 = (y0 / 5) >> 2, r1 = (y1 / 5) >> 2;
    if (c0 > c1) std::swap(c0, c1);
    if (r0 > r1) std::swap(r0, r1);
    c0 = std::max(c0, pixels.left);
    c1 = std::min(c1, pixels.right);
    r0 = std::max(r0, pixels.top);
    r1 = std::min(r1, pixels.bottom);
    if (!s.root.GetCurrentLayer().IsSet() || ColorFromColorRef(s.backgroundColor).a != 255 || c0 > c1 || r0 > r1) {
        s.canvas.FillRect(pixels.left, pixels.top, pixels.right, pixels.bottom);
        return;
    }
    if (r0 > pixels.top) s.canvas.FillRect(pixels.left, pixels.top, pixels.right, r0 - 1);
    if (r1 < pixels.bottom) s.canvas.FillRect(pixels.left, r1 + 1, pixels.right, pixels.bottom);
    if (c0 > pixels.left) s.canvas.FillRect(pixels.left, r0, c0 - 1, r1);
    if (c1 < pixels.right) s.canvas.FillRect(c1 + 1, r0, pixels.right, r1);
}

void CStageEditor::DrawStageBackground() {
    CStageEditorState& s = *m_state;
    if (!s.root.GetCurrentLayer().IsSet()) return;
    std::int32_t x0 = 0, y0 = 0, x1 = s.stageWidth * 20, y1 = s.stageHeight * 20;
    StageToView(x0, y0);
    StageToView(x1, y1);
    s.canvas.SetMatrix(CAffineMatrix());
    s.canvas.FillRectTwips(x0, y0, x1, y1, ColorFromColorRef(s.backgroundColor));
    if (s.canvasBorder) s.canvas.RectOutline(x0, y0, x1, y1, CColor(0, 0, 0, 255));
}

void CStageEditor::DrawGrid() {
    CStageEditorState& s = *m_state;
    if (!s.root.GetCurrentLayer().IsSet()) return;
    const std::int32_t dx = RoundHalfAway(s.gridX * s.scale);
    const std::int32_t dy = RoundHalfAway(s.gridY * s.scale);
    if (dx <= 0 || dy <= 0) return;
    std::int32_t x0 = 0, y0 = 0, x1 = s.stageWidth * 20, y1 = s.stageHeight * 20;
    StageToView(x0, y0);
    StageToView(x1, y1);
    const CColor color = ColorFromColorRef(s.gridColor);
    // The border pixel stays free of grid lines.
    const std::int32_t inset = s.canvasBorder ? 20 : 0;
    for (std::int64_t y = std::int64_t{y0} + dy; y < y1; y += dy)
        s.canvas.HLine(static_cast<int>(y), x0 + inset, x1 - inset, color);
    for (std::int64_t x = std::int64_t{x0} + dx; x < x1; x += dx)
        s.canvas.VLine(static_cast<int>(x), y0 + inset, y1 - inset, color);
}

void CStageEditor::RenderRegion(const CTwipsRect& rect) {
    CStageEditorState& s = *m_state;
    CRasterCanvas& canvas = s.canvas;
    CTwipsRect savedClip;
    canvas.GetClipRect(savedClip);
    canvas.SetClipRectTwips(rect);
    canvas.SetMatrix(CAffineMatrix());
    if (s.gridShown) DrawGrid();

    std::int32_t cx0 = rect.xmin, cy0 = rect.ymin, cx1 = rect.xmax, cy1 = rect.ymax;
    ViewToStage(cx0, cy0);
    ViewToStage(cx1, cy1);
    CTwipsRect culling;
    culling.Set(cx0, cy0, cx1, cy1);
    culling.Normalize();
    culling.Inflate(kRepaintMargin, kRepaintMargin);

    canvas.SetLineScale(GetZoomPercent());
    CAffineMatrix view;
    GetViewMatrix(view);
    canvas.SetMatrix(view);
    canvas.SetColorTransform(CFixedCxform());

    if (m_drawBackgroundScenes) m_drawBackgroundScenes(canvas, m_maskDisplay != 0, false);
    // Bottom first, as the layers and their objects are walked.
    std::vector<CStageIndexHit> candidates;
    s.root.GetSpatialIndex().QueryRect(culling, false, candidates);
    std::vector<CStagePos> drawn;
    std::vector<CPixelRect> reached;
    for (const CStageIndexHit& hit : candidates) {
        if (!(hit.layer->mode & 1)) continue;
        const CStagePos object(hit.node);
        CTwipsRect bounds;
        object.GetBounds(bounds);
        object.TransformBounds(bounds);
        if (bounds.Intersects(culling) && IsOwnerVisible(object)) {
            drawn.push_back(object);
            reached.push_back(ReachedPixels(bounds, view));
        }
    }
    CTwipsRect clip;
    canvas.GetClipRect(clip);
    int width = 0, height = 0;
    canvas.GetSize(width, height);
    const int left = clip.xmin / 20, right = std::min(clip.xmax / 20 + 1, width - 1);
    const int top = clip.ymin / 20, bottom = std::min(clip.ymax / 20 + 1, height - 1);
    // Draws the objects over the rows first..last on target: the whole
    // canvas, or a band of it that draws the pixels the whole draws there
    // (and passes over the objects that do not reach its rows).
    auto drawRows = [&](CRasterCanvas& target, int first, int last, bool band) {
        // Objects that opaque ones above them hide whole in these rows are
        // left out: what they would draw is written over with the same
        // pixels either way.
        COcclusionMask mask(left, first, right, last);
        std::vector<bool> hidden(drawn.size(), false);
        // The pixels of an object in part hidden that may show: a window of
        // the canvas, by pixel row. rows < 0: no window.
        struct Window {
            std::size_t offset = 0;
            int firstRow = 0, rows = -1;
        };
        std::vector<Window> windows;
        std::vector<std::pair<std::int32_t, std::int32_t>> columns;
        // Where objects seldom lie over each other, finding what they hide
        // costs more than it saves.
        if (mask.Area() > 0 && mask.CoveredArea(reached) >= kOcclusionDepth * mask.Area()) {
            mask.Start();
            windows.resize(drawn.size());
            COpaqueInterior interior;
            for (std::size_t i = drawn.size(); i-- > 0;) {
                if (i + 1 < drawn.size() && mask.Covers(reached[i])) {
                    hidden[i] = true;
                    continue;
                }
                // The pixels of its reach that may show. The reach holds
                // every pixel the object draws, and a range reaching its
                // side goes on beyond it: no margin is needed around it.
                if (i + 1 < drawn.size()) {
                    Window& w = windows[i];
                    w.offset = columns.size();
                    if (!mask.Uncovered(reached[i], columns, w.firstRow, w.rows)) w.rows = -1;
                }
                if (i > 0) interior.Mark(drawn[i], view, mask);
            }
        }
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            // A band passes over the objects whose reach misses its rows.
            if (hidden[i] || (band && (reached[i].bottom < first || reached[i].top > last)))
                continue;
            const Window* w = windows.empty() || windows[i].rows < 0 ? nullptr : &windows[i];
            if (w && w->rows == 0) continue;
            if (w) target.SetWindow(w->firstRow, columns.data() + w->offset, w->rows);
            RenderObjectTree(drawn[i], target);
            if (w) target.ClearWindow();
        }
    };
    // Bands of rows on several threads when there is much to draw.
    int threads = m_renderThreads > 0 ? m_renderThreads : std::min(kMaxBands, UsableCores());
    threads = std::min(threads, (bottom - top + 1) / kBandMinRows);
    if (threads < 2 || drawn.size() < kBandMinObjects) {
        drawRows(canvas, top, bottom, false);
    } else {
        while (s.bands.size() < static_cast<std::size_t>(threads)) s.bands.push_back(std::make_unique<CRasterCanvas>(1, 1));
        auto band = [&](int k) {
            const int first = top + (bottom - top + 1) * k / threads;
            const int last = top + (bottom - top + 1) * (k + 1) / threads - 1;
            CRasterCanvas& part = *s.bands[static_cast<std::size_t>(k)];
            part.AttachBand(canvas, first, last);
            drawRows(part, first, last, true);
        };
        std::vector<std::thread> workers;
        int k = 1;
        try {
            for (; k < threads; ++k) workers.emplace_back(band, k);
        } catch (const std::system_error&) {
            // No thread to be had: the calling thread draws the bands left.
        }
        for (int rest = k; rest < threads; ++rest) band(rest);
        band(0);
        for (std::thread& worker : workers) worker.join();
    }
    if (m_drawBackgroundScenes) {
        canvas.SetMatrix(view);
        canvas.SetColorTransform(CFixedCxform());
        m_drawBackgroundScenes(canvas, m_maskDisplay != 0, true);
    }
    DispatchEditorCommand(this, kEditorCmdRegionRendered, reinterpret_cast<std::intptr_t>(&culling));
    canvas.SetMatrix(CAffineMatrix());
    canvas.SetClipRectTwips(savedClip);
}

void CStageEditor::Paint(IStagePainter* painter) {
    if (!m_state) return;
    CStageEditorState& s = *m_state;
    if (s.repaintSuspendCount > 0) {
        // A window asking to be painted has lost its pixels (a dialog over
        // it moved or closed): it gets the image as last composed, and the
        // overlays wait for the paint that the release brings.
        if (painter) painter->DrawCanvas(s.canvas.GetBitmap());
        s.pendingPaint.Set(0, 0, s.viewWidth - 1, s.viewHeight - 1);
        return;
    }
    if (painter) {
        ++m_paintCount;
        painter->DrawCanvas(s.canvas.GetBitmap());
        if (m_paintMotionPath) m_paintMotionPath(painter);
        if (CTool* tool = GetCurrentTool()) {
            const std::uint32_t flags = tool->GetFlags();
            if ((flags & 0xA0) != 0xA0) DrawSelectionFrames(painter);
            tool->Draw(painter);
        }
        DrawLockMarkers(painter);
        if (s.rulersShown) DrawGuideLines(painter);
    }
    s.pendingPaint.SetEmpty();
}

void CStageEditor::RepaintNow() {
    if (!m_state) return;
    // While repaint is suspended only the request is kept; the window is not
    // asked for a painter it would not be drawn with.
    if (m_state->repaintSuspendCount > 0) {
        Paint(nullptr);
        return;
    }
    if (!m_state->canvasWindow) return;
    IStageWindow* window = m_state->canvasWindow;
    IStagePainter* painter = window->BeginPaint();
    if (!painter) return;
    Paint(painter);
    window->EndPaint(painter);
}

void CStageEditor::RepaintNowWithin(const CPixelRect& area) {
    if (!m_state) return;
    if (m_state->repaintSuspendCount > 0) {
        Paint(nullptr);
        return;
    }
    IStageWindow* window = m_state->canvasWindow;
    if (!window) return;
    const CPixelRect view{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, m_state->viewWidth - 1),
                          std::min(area.bottom, m_state->viewHeight - 1)};
    // Nothing shown changes.
    if (view.left > view.right || view.top > view.bottom) return;
    IStagePainter* painter = window->BeginPaintArea(view);
    if (!painter) return;
    Paint(painter);
    window->EndPaint(painter);
}

CPaintMark CStageEditor::GetPaintMark() const {
    const CStageEditorState& s = *m_state;
    return CPaintMark{m_paintCount, m_renderCount, s.originX,  s.originY, s.scale,
                      s.viewWidth,  s.viewHeight,  s.canvasWindow && s.canvasWindow->HasFocus()};
}

void CStageEditor::DrawSelectionFrames(IStagePainter* painter) {
    CTwipsDC dc(painter);
    CAffineMatrix view;
    GetViewMatrix(view);
    dc.SetMatrix(view);
    const CStagePen* old = dc.SelectObject(GetPen(0));
    const int oldRop = dc.SetROP2(kRopCopyPen);
    for (CStagePos pos : m_state->selection) {
        if (!pos.IsValid()) continue;
        CTwipsRect b;
        pos.GetBounds(b);
        CTwipsPoint corners[4] = {{b.xmin, b.ymin}, {b.xmax, b.ymin}, {b.xmax, b.ymax}, {b.xmin, b.ymax}};
        CAffineMatrix m;
        pos.GetMatrix(m);
        for (CTwipsPoint& p : corners) m.TransformPoint(p.x, p.y);
        dc.TransformedPolygon(corners, 4);
    }
    dc.SetROP2(oldRop);
    dc.SelectObject(old);
}

bool CStageEditor::IsOwnerLocked(CStagePos pos) const {
    if (!m_isLocked || !pos.IsValid()) return false;
    void* owner = pos.GetOwner();
    return owner && m_isLocked(owner);
}

void CStageEditor::DrawLockMarkers(IStagePainter* painter) {
    if (!m_isLocked || !painter) return;
    const int oldRop = painter->SetRop(kRopCopyPen);
    for (CStagePos pos : m_state->selection) {
        if (!pos.IsValid() || !IsOwnerLocked(pos) || !IsOwnerVisible(pos)) continue;
        CAffineMatrix m;
        pos.GetMatrix(m);
        std::int32_t x = m.tx, y = m.ty;
        StageToView(x, y);
        const int left = x / 20 - 7, top = y / 20 - 8;
        // Runs of one colour along each row; the key colour stays unpainted.
        for (int row = 0; row < 15; ++row) {
            const char* line = kPadlock[row];
            for (int col = 0; col < 15;) {
                const char c = line[col];
                int end = col + 1;
                while (end < 15 && line[end] == c) ++end;
                if (c != '.')
                    painter->FillRect(left + col, top + row, left + end, top + row + 1,
                                      c == '#' ? &kPadlockInk : &kPadlockBody);
                col = end;
            }
        }
    }
    painter->SetRop(oldRop);
}

void CStageEditor::DrawGuideLines(IStagePainter* painter) {
    const CStageEditorState& s = *m_state;
    CAffineMatrix view;
    GetViewMatrix(view);
    const CStagePen* old = painter->SelectPen(GetPen(5));
    for (std::int32_t g : s.guides.horizontal) {
        std::int32_t x = 0, y = g;
        view.TransformPoint(x, y);
        painter->MoveTo(0, y / 20);
        painter->LineTo(s.viewWidth, y / 20);
    }
    for (std::int32_t g : s.guides.vertical) {
        std::int32_t x = g, y = 0;
        view.TransformPoint(x, y);
        painter->MoveTo(x / 20, 0);
        painter->LineTo(x / 20, s.viewHeight);
    }
    painter->SelectPen(old);
}

void CStageEditor::SuspendRefresh(bool resume) {
    CStageEditorState& s = *m_state;
    if (resume)
        s.refreshSuspendCount = std::max(s.refreshSuspendCount - 1, 0);
    else
        ++s.refreshSuspendCount;
    if (s.refreshSuspendCount == 0 && !s.pendingRefresh.IsEmpty()) RepaintRect(s.pendingRefresh);
}

void CStageEditor::SuspendRepaint(bool resume) {
    CStageEditorState& s = *m_state;
    if (resume)
        s.repaintSuspendCount = std::max(s.repaintSuspendCount - 1, 0);
    else
        ++s.repaintSuspendCount;
    if (s.repaintSuspendCount == 0 && !s.pendingPaint.IsEmpty()) {
        RepaintNow();
        // Without a window there is nothing to paint on; the request is done.
        s.pendingPaint.SetEmpty();
    }
}
