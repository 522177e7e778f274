/*
 * Records drawing calls as a path of integer points with a parallel array of point types. Straight
 * and Bezier calls add their points directly, while shapes, arcs and text are first built as a
 * Figure in doubles and rounded when AddFigure writes them. Points are recorded only between
 * BeginPath and EndPath, and GetPath delivers them only after EndPath. The calls that draw from
 * the current position also move it when no path is open. Glyph outlines and text measures come
 * from a font cache that the context owns.
 */
#include "Tessel/import/vector/drawing_context.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

#include "Tessel/core/fonts/font_face.h"
#include "Tessel/core/geometry/curves.h"

namespace {

constexpr double kPi = std::numbers::pi;
// Fonts of height 0 take this em; larger ems are capped so that outline
// coordinates in 16.16 stay within 32 bits.
constexpr int kDefaultEm = 12;
constexpr int kMaxEm = 8192;
constexpr int kBoldWeight = 600;

// Rounds halves away from zero and saturates at the 32-bit limits. The negated comparisons also
// catch NaN, which ends up as INT32_MIN instead of reaching lround.
int32_t RoundToInt(double value) {
    if (!(value > -2147483648.0)) return INT32_MIN;
    if (!(value < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(std::lround(value));
}

PathPoint Round(DoublePoint p) { return {RoundToInt(p.x), RoundToInt(p.y)}; }

}  // namespace

// Opened faces by face name and style, for the life of one context. Each
// face is opened once at the design em of 1024; other sizes scale its
// metrics, advances and outlines, so that files with many font sizes do not
// open a face per size.
class CGlyphFontCache {
public:
    static constexpr int kDesignEm = 1024;

    struct Entry {
        const CFontFace* face = nullptr;
        double scale = 1;  // em / design em
        // Each value is rounded on its own, so sums must be formed from scaled values to agree
        // with one another.
        int Scaled(int designValue) const { return static_cast<int>(std::lround(designValue * scale)); }
    };

    // The face for the font, or an entry without a face when none opens.
    Entry Get(const LogFont& font) {
        const CFontFace* face = Open(font.FaceName(), font.weight >= kBoldWeight, font.italic != 0);
        if (!face) return {};
        // A negative height is the em size itself, and a positive one is the height of the whole
        // character cell. With a design cell of 1200, height 24 gives 24 * 1024 / 1200 = 20.48, so
        // em 20 and scale 20 / 1024.
        int em = kDefaultEm;
        if (font.height < 0) {
            // INT32_MIN has no positive counterpart in 32 bits, so it takes the cap directly.
            em = font.height == INT32_MIN ? kMaxEm : -font.height;
        } else if (font.height > 0) {
            const int cell = face->Metrics().height;
            em = cell > 0 ? static_cast<int>(std::lround(double(font.height) * kDesignEm / cell)) : font.height;
        }
        return {face, double(std::clamp(em, 1, kMaxEm)) / kDesignEm};
    }

private:
    // A face that fails to open is stored as a null pointer, so the attempt is not repeated for
    // every call. The returned pointer belongs to the map and stays valid as long as the cache,
    // since entries are not removed.
    const CFontFace* Open(const std::string& name, bool bold, bool italic) {
        auto key = std::make_tuple(name, bold, italic);
        auto found = m_faces.find(key);
        if (found == m_faces.end()) found = m_faces.emplace(key, CFontFace::Open(name, bold, italic, kDesignEm)).first;
        return found->second.get();
    }

    std::map<std::tuple<std::string, bool, bool>, std::unique_ptr<CFontFace>> m_faces;
};

// One figure before it enters the path: a start and segments, each a line
// (one point) or a cubic (three points).
struct CDrawingContext::Figure {
    DoublePoint start;
    struct Segment {
        // A line uses only p[0]; a cubic holds its two controls in p[0] and p[1] and its end in
        // p[2].
        bool cubic = false;
        DoublePoint p[3];
    };
    std::vector<Segment> segments;

    void Line(DoublePoint to) { segments.push_back({false, {to, {}, {}}}); }
    void Cubic(DoublePoint c1, DoublePoint c2, DoublePoint to) { segments.push_back({true, {c1, c2, to}}); }
    DoublePoint End() const {
        if (segments.empty()) return start;
        const Segment& last = segments.back();
        return last.cubic ? last.p[2] : last.p[0];
    }
    // The same outline walked the other way.
    Figure Reversed() const {
        Figure r;
        r.start = End();
        for (size_t i = segments.size(); i-- > 0;) {
            // Segments store only their end, so the point a segment started from is the end of the
            // one before it, or the figure's start for the first.
            const DoublePoint before = i == 0 ? start : (segments[i - 1].cubic ? segments[i - 1].p[2] : segments[i - 1].p[0]);
            // Walking a cubic backwards swaps its two controls.
            if (segments[i].cubic)
                r.Cubic(segments[i].p[1], segments[i].p[0], before);
            else
                r.Line(before);
        }
        return r;
    }
};

namespace {

// An axis-parallel ellipse in coordinates with y pointing down. Angles grow counter-clockwise as
// seen on screen, hence the minus signs on the y terms. Tangent is the derivative of At by the
// angle.
struct EllipseGeometry {
    double cx, cy, rx, ry;
    DoublePoint At(double angle) const { return {cx + rx * std::cos(angle), cy - ry * std::sin(angle)}; }
    DoublePoint Tangent(double angle) const { return {-rx * std::sin(angle), -ry * std::cos(angle)}; }
    // The parametric angle of the radial through the point.
    double AngleOf(double x, double y) const {
        // Dividing by the radii turns the ellipse into a unit circle, so both must be non-zero.
        // With rx = 20 and ry = 10, a point 20 right of and 10 above the centre gives (1, 1), an
        // angle of 45 degrees. The centre itself has no direction and counts as angle 0.
        const double dx = (x - cx) / rx, dy = (cy - y) / ry;
        if (dx == 0 && dy == 0) return 0;
        return std::atan2(dy, dx);
    }
};

// Appends Beziers of at most a quarter turn from angle a to angle a + sweep.
template <typename Figure>
void AppendArc(Figure& figure, const EllipseGeometry& e, double a, double sweep) {
    // The small deduction keeps a rounding error from adding a piece: a half turn computed a hair
    // too large still gives 2 pieces, not 3. A sweep of 100 degrees gives 2 pieces of 50.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (kPi / 2) - 1e-9)));
    const double step = sweep / pieces;
    // The usual control distance for a circular arc, about 0.5523 for a quarter turn. It takes the
    // sign of step, so the controls also point the right way for a clockwise sweep.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < pieces; ++i) {
        const double from = a + step * i, to = from + step;
        const DoublePoint p0 = e.At(from), p3 = e.At(to);
        const DoublePoint t0 = e.Tangent(from), t3 = e.Tangent(to);
        // Only the controls and the end are appended; the figure must already stand at the arc's
        // start.
        figure.Cubic({p0.x + k * t0.x, p0.y + k * t0.y}, {p3.x - k * t3.x, p3.y - k * t3.y}, p3);
    }
}

// Orders the edges in place and returns false when the box has no width or no height.
bool NormaliseBox(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    return left != right && top != bottom;
}

EllipseGeometry BoxEllipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // Widened to double before adding or subtracting, since the sum or difference of two edges can
    // exceed 32 bits.
    return {(double(left) + right) / 2, (double(top) + bottom) / 2, (double(right) - left) / 2,
            (double(bottom) - top) / 2};
}

}  // namespace

CDrawingContext::CDrawingContext() : m_fonts(std::make_unique<CGlyphFontCache>()) {}
// Defaulted here, where CGlyphFontCache is a complete type, because destroying the unique_ptr
// needs its definition.
CDrawingContext::~CDrawingContext() = default;

// Discards any earlier path, finished or not. The current position is kept, so a LineTo right
// after this starts from where the last call left it.
void CDrawingContext::BeginPath() {
    m_points.clear();
    m_types.clear();
    m_open = true;
    m_closedPathReady = false;
    m_figureOpen = false;
}

void CDrawingContext::EndPath() {
    if (!m_open) return;
    m_open = false;
    m_closedPathReady = true;
    m_figureOpen = false;
}

void CDrawingContext::AbortPath() {
    m_points.clear();
    m_types.clear();
    m_open = false;
    m_closedPathReady = false;
    m_figureOpen = false;
}

void CDrawingContext::CloseFigure() {
    if (!m_open || !m_figureOpen || m_types.empty()) return;
    // Closing sets a flag on the last point and adds none. With the figure marked as ended, the
    // next connected segment begins with a MoveTo of its own.
    m_types.back() |= PathPointType::CloseFigure;
    m_figureOpen = false;
}

// Returns the number of points, which is 0 for an empty path, or -1 with both vectors cleared when
// no finished path is held. The path is copied, so it can be fetched again.
int CDrawingContext::GetPath(std::vector<PathPoint>& points, std::vector<uint8_t>& types) const {
    if (!m_closedPathReady) {
        points.clear();
        types.clear();
        return -1;
    }
    points = m_points;
    types = m_types;
    return static_cast<int>(m_points.size());
}

// The one place where points are stored, which keeps m_points and m_types the same length.
void CDrawingContext::AddPoint(PathPoint point, uint8_t type) {
    m_points.push_back(point);
    m_types.push_back(type);
}

// Continues the open figure when it already ends at this point; otherwise starts a new one there.
// This lets a run of LineTo calls share a single MoveTo.
void CDrawingContext::EnsureFigureAt(PathPoint point) {
    if (m_figureOpen && !m_points.empty() && m_points.back() == point) return;
    AddPoint(point, PathPointType::MoveTo);
    m_figureOpen = true;
}

void CDrawingContext::AddFigure(const Figure& figure, bool startNew, bool close) {
    if (startNew) {
        // Closed shapes and separate arcs pass startNew, so they do not join a figure that happens
        // to end at the same point.
        AddPoint(Round(figure.start), PathPointType::MoveTo);
        m_figureOpen = true;
    } else {
        EnsureFigureAt(Round(figure.start));
    }
    for (const Figure::Segment& s : figure.segments) {
        if (s.cubic) {
            for (const DoublePoint& p : s.p) AddPoint(Round(p), PathPointType::BezierTo);
        } else {
            AddPoint(Round(s.p[0]), PathPointType::LineTo);
        }
    }
    if (close) CloseFigure();
}

// Only notes the position; the point enters the path when something is drawn from it, so repeated
// moves leave no stray points.
void CDrawingContext::MoveTo(int32_t x, int32_t y) {
    m_current = {x, y};
    m_figureOpen = false;
}

void CDrawingContext::LineTo(int32_t x, int32_t y) {
    if (m_open) {
        EnsureFigureAt(m_current);
        AddPoint({x, y}, PathPointType::LineTo);
    }
    m_current = {x, y};
}

// Draws a separate figure and leaves the current position alone, unlike PolylineTo, which starts
// from it and moves it to the last point.
void CDrawingContext::Polyline(std::span<const PathPoint> points) {
    if (!m_open || points.size() < 2) return;
    AddPoint(points[0], PathPointType::MoveTo);
    m_figureOpen = true;
    for (size_t i = 1; i < points.size(); ++i) AddPoint(points[i], PathPointType::LineTo);
}

void CDrawingContext::PolylineTo(std::span<const PathPoint> points) {
    if (points.empty()) return;
    if (m_open) {
        EnsureFigureAt(m_current);
        for (const PathPoint& p : points) AddPoint(p, PathPointType::LineTo);
    }
    m_current = points.back();
}

void CDrawingContext::PolyBezier(std::span<const PathPoint> points) {
    // One start point plus three per curve, so 4, 7, 10 and so on; any other count draws nothing.
    if (!m_open || points.size() < 4 || (points.size() - 1) % 3 != 0) return;
    AddPoint(points[0], PathPointType::MoveTo);
    m_figureOpen = true;
    for (size_t i = 1; i < points.size(); ++i) AddPoint(points[i], PathPointType::BezierTo);
}

void CDrawingContext::PolyBezierTo(std::span<const PathPoint> points) {
    // The start is the current position, so the count must be a multiple of three. A bad count
    // leaves the position unchanged.
    if (points.empty() || points.size() % 3 != 0) return;
    if (m_open) {
        EnsureFigureAt(m_current);
        for (const PathPoint& p : points) AddPoint(p, PathPointType::BezierTo);
    }
    m_current = points.back();
}

void CDrawingContext::Polygon(std::span<const PathPoint> points) {
    if (!m_open || points.size() < 2) return;
    AddPoint(points[0], PathPointType::MoveTo);
    m_figureOpen = true;
    for (size_t i = 1; i < points.size(); ++i) AddPoint(points[i], PathPointType::LineTo);
    CloseFigure();
}

void CDrawingContext::PolyPolyline(std::span<const PathPoint> points, std::span<const uint32_t> counts) {
    // Summed in 64 bits so that large counts cannot wrap past the test below. Checking the total
    // up front keeps every subspan within points and means a bad call draws nothing.
    uint64_t total = 0;
    for (uint32_t c : counts) total += c;
    if (total > points.size()) return;
    size_t at = 0;
    for (uint32_t c : counts) {
        Polyline(points.subspan(at, c));
        at += c;
    }
}

void CDrawingContext::PolyDraw(std::span<const PathPoint> points, std::span<const uint8_t> types) {
    if (types.size() < points.size()) return;
    // Checks the whole type array before anything is drawn, so a malformed call has no partial
    // effect. Bezier points must come in complete runs of three.
    for (size_t i = 0; i < points.size(); ++i) {
        const uint8_t kind = types[i] & ~PathPointType::CloseFigure;
        if (kind == PathPointType::BezierTo) {
            if (i + 2 >= points.size()) return;
            for (size_t k = 1; k < 3; ++k)
                if ((types[i + k] & ~PathPointType::CloseFigure) != PathPointType::BezierTo) return;
            i += 2;
        } else if (kind != PathPointType::MoveTo && kind != PathPointType::LineTo) {
            return;
        }
    }
    for (size_t i = 0; i < points.size(); ++i) {
        const uint8_t kind = types[i] & ~PathPointType::CloseFigure;
        if (kind == PathPointType::MoveTo) {
            MoveTo(points[i].x, points[i].y);
        } else if (kind == PathPointType::LineTo) {
            LineTo(points[i].x, points[i].y);
        } else {
            PolyBezierTo(points.subspan(i, 3));
            // Moves to the last point of the curve, so the close flag tested below is the one on
            // its end point.
            i += 2;
        }
        if (types[i] & PathPointType::CloseFigure) CloseFigure();
    }
}

void CDrawingContext::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!m_open) return;
    // The result is not used: a box without width or height still gives a rectangle figure,
    // whereas Ellipse and RoundRect draw nothing for it.
    NormaliseBox(left, top, right, bottom);
    Figure f;
    // From the top right corner leftwards and down, which is counter-clockwise on screen; the
    // clockwise setting walks the same corners backwards.
    f.start = {double(right), double(top)};
    f.Line({double(left), double(top)});
    f.Line({double(left), double(bottom)});
    f.Line({double(right), double(bottom)});
    AddFigure(m_arcDirection == ArcDirection::Clockwise ? f.Reversed() : f, true, true);
}

void CDrawingContext::Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!m_open || !NormaliseBox(left, top, right, bottom)) return;
    const EllipseGeometry e = BoxEllipse(left, top, right, bottom);
    Figure f;
    f.start = e.At(0);
    // A full turn from the rightmost point in four cubics, so the ellipse takes 1 + 12 = 13
    // points.
    AppendArc(f, e, 0, m_arcDirection == ArcDirection::Clockwise ? -2 * kPi : 2 * kPi);
    AddFigure(f, true, true);
}

void CDrawingContext::RoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t cornerWidth,
                                int32_t cornerHeight) {
    if (!m_open || !NormaliseBox(left, top, right, bottom)) return;
    // The corner size is a full ellipse diameter, so it is halved, and it is limited to half the
    // box so that opposite corners cannot overlap. A width of 30 on a box 20 wide gives a radius
    // of 10.
    const double rx = std::min(std::abs(double(cornerWidth)) / 2, (double(right) - left) / 2);
    const double ry = std::min(std::abs(double(cornerHeight)) / 2, (double(bottom) - top) / 2);
    const double l = left, t = top, r = right, b = bottom;
    Figure f;
    // Starts at the lower end of the top right corner and goes counter-clockwise, alternating
    // corners and edges. The right edge has no Line of its own; closing the figure draws it.
    f.start = {r, t + ry};
    const auto corner = [&](double cx, double cy, double from) {
        if (rx > 0 && ry > 0) AppendArc(f, EllipseGeometry{cx, cy, rx, ry}, from, kPi / 2);
    };
    corner(r - rx, t + ry, 0);
    f.Line({l + rx, t});
    corner(l + rx, t + ry, kPi / 2);
    f.Line({l, b - ry});
    corner(l + rx, b - ry, kPi);
    f.Line({r - rx, b});
    corner(r - rx, b - ry, 3 * kPi / 2);
    AddFigure(m_arcDirection == ArcDirection::Clockwise ? f.Reversed() : f, true, true);
}

// Builds the arc between the radials through the start and end points, which need not lie on the
// ellipse. Returns false for an empty box, which also protects the divisions in AngleOf.
bool CDrawingContext::BuildArc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
                               int32_t yStart, int32_t xEnd, int32_t yEnd, Figure& figure) const {
    if (!NormaliseBox(left, top, right, bottom)) return false;
    const EllipseGeometry e = BoxEllipse(left, top, right, bottom);
    const double a = e.AngleOf(xStart, yStart);
    double b = e.AngleOf(xEnd, yEnd);
    // Shifts b by whole turns until it lies beyond a in the drawing direction. From 0 to a quarter
    // turn is a sweep of 90 degrees counter-clockwise but -270 clockwise. Equal angles give a full
    // turn, not an empty arc.
    if (m_arcDirection == ArcDirection::Clockwise) {
        while (b >= a) b -= 2 * kPi;
    } else {
        while (b <= a) b += 2 * kPi;
    }
    figure.start = e.At(a);
    AppendArc(figure, e, a, b - a);
    return true;
}

void CDrawingContext::Arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart, int32_t yStart,
                          int32_t xEnd, int32_t yEnd) {
    Figure f;
    if (!m_open || !BuildArc(left, top, right, bottom, xStart, yStart, xEnd, yEnd, f)) return;
    AddFigure(f, true, false);
}

void CDrawingContext::ArcTo(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart, int32_t yStart,
                            int32_t xEnd, int32_t yEnd) {
    Figure f;
    if (!BuildArc(left, top, right, bottom, xStart, yStart, xEnd, yEnd, f)) return;
    if (m_open) {
        EnsureFigureAt(m_current);
        // Joins the current position to the arc. AddFigure then finds the path already at the
        // arc's start and adds no MoveTo.
        AddPoint(Round(f.start), PathPointType::LineTo);
        AddFigure(f, false, false);
    }
    // Updated with or without an open path, so later connected calls start at the arc's end.
    m_current = Round(f.End());
}

void CDrawingContext::Chord(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart, int32_t yStart,
                            int32_t xEnd, int32_t yEnd) {
    Figure f;
    if (!m_open || !BuildArc(left, top, right, bottom, xStart, yStart, xEnd, yEnd, f)) return;
    // Closing the figure supplies the straight edge from the arc's end back to its start.
    AddFigure(f, true, true);
}

void CDrawingContext::Pie(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart, int32_t yStart,
                          int32_t xEnd, int32_t yEnd) {
    Figure arc;
    if (!m_open || !BuildArc(left, top, right, bottom, xStart, yStart, xEnd, yEnd, arc)) return;
    NormaliseBox(left, top, right, bottom);
    Figure f;
    // From the centre out to the arc's start, along the arc, and back to the centre through the
    // close.
    f.start = {(double(left) + right) / 2, (double(top) + bottom) / 2};
    f.Line(arc.start);
    f.segments.insert(f.segments.end(), arc.segments.begin(), arc.segments.end());
    AddFigure(f, true, true);
}

void CDrawingContext::AngleArc(int32_t x, int32_t y, uint32_t radius, float startAngle, float sweepAngle) {
    if (!std::isfinite(startAngle) || !std::isfinite(sweepAngle) || radius > uint32_t(INT32_MAX)) return;
    const EllipseGeometry e{double(x), double(y), double(radius), double(radius)};
    // Angles arrive in degrees. The sweep is limited to ten turns either way, which bounds the arc
    // to 40 Beziers. Its sign alone sets the direction; the arc direction setting plays no part.
    const double a = startAngle * kPi / 180, sweep = std::clamp(double(sweepAngle), -3600.0, 3600.0) * kPi / 180;
    Figure f;
    f.start = e.At(a);
    if (radius > 0 && sweep != 0) AppendArc(f, e, a, sweep);
    if (m_open) {
        EnsureFigureAt(m_current);
        AddPoint(Round(f.start), PathPointType::LineTo);
        AddFigure(f, false, false);
    }
    m_current = Round(radius > 0 ? e.At(a + sweep) : f.start);
}

void CDrawingContext::SetArcDirection(int direction) {
    // Any other value is ignored and the previous direction stays.
    if (direction == ArcDirection::CounterClockwise || direction == ArcDirection::Clockwise)
        m_arcDirection = direction;
}

void CDrawingContext::SelectFont(const LogFont& font) { m_font = font; }

TextMetrics CDrawingContext::GetTextMetrics() {
    TextMetrics metrics;
    const CGlyphFontCache::Entry font = m_fonts->Get(m_font);
    if (!font.face) return metrics;
    const FontMetrics& m = font.face->Metrics();
    metrics.ascent = font.Scaled(m.ascent);
    metrics.descent = font.Scaled(m.descent);
    // Added from the rounded parts, so it equals the cy that GetTextExtent reports for the same
    // font.
    metrics.height = metrics.ascent + metrics.descent;
    metrics.averageCharWidth = font.Scaled(m.averageCharWidth);
    return metrics;
}

TextExtent CDrawingContext::GetTextExtent(std::u16string_view text) {
    TextExtent extent;
    const CGlyphFontCache::Entry font = m_fonts->Get(m_font);
    if (!font.face) return extent;
    int64_t width = 0;
    // Adds the same rounded advances by which TextOut moves its pen, so the measured width matches
    // the drawn text. The 64-bit sum is capped on return.
    for (char16_t c : text) width += font.Scaled(font.face->GetCharAdvanceWidth(c));
    extent.cx = static_cast<int>(std::min<int64_t>(width, INT32_MAX));
    extent.cy = font.Scaled(font.face->Metrics().ascent) + font.Scaled(font.face->Metrics().descent);
    return extent;
}

void CDrawingContext::TextOut(int32_t x, int32_t y, std::u16string_view text) {
    if (!m_open) return;
    const CGlyphFontCache::Entry font = m_fonts->Get(m_font);
    if (!font.face) return;
    // The escapement is in tenths of a degree. At 900 the sine is 1 and the cosine 0, so a point
    // 10 along the baseline lands 10 above the reference point and the text runs upwards.
    const double angle = m_font.escapement / 10.0 * kPi / 180;
    const double cosA = std::cos(angle), sinA = std::sin(angle);
    // Text space (along the baseline, y down) to logical units about the reference point.
    const auto place = [&](double tx, double ty) -> DoublePoint {
        return {x + tx * cosA + ty * sinA, y - tx * sinA + ty * cosA};
    };
    // An opaque background becomes a closed figure of its own, the rotated text cell, placed in
    // the path ahead of the glyphs.
    if (m_bkMode == BackgroundMode::Opaque) {
        const TextExtent extent = GetTextExtent(text);
        Figure cell;
        cell.start = place(0, 0);
        cell.Line(place(extent.cx, 0));
        cell.Line(place(extent.cx, extent.cy));
        cell.Line(place(0, extent.cy));
        AddFigure(cell, true, true);
    }
    const double ascent = font.Scaled(font.face->Metrics().ascent);
    const double unit = font.scale / 65536.0;  // 16.16 design units to logical units
    std::vector<OutlinePolygon> outline;
    double pen = 0;
    for (char16_t c : text) {
        if (font.face->GetGlyphOutline(c, outline)) {
            // Outline y grows upwards from the baseline while text space grows downwards from the
            // top of the cell, so y is subtracted from the ascent.
            const auto at = [&](const OutlinePoint& p) { return place(pen + p.x * unit, ascent - p.y * unit); };
            for (const OutlinePolygon& polygon : outline) {
                Figure f;
                f.start = at(polygon.start);
                DoublePoint current = f.start;
                for (const OutlineCurve& curve : polygon.curves) {
                    if (curve.type == OutlineCurveType::Line) {
                        for (const OutlinePoint& p : curve.points) f.Line(current = at(p));
                        continue;
                    }
                    // A quadratic spline: each point is a control except the last, which is the
                    // end. Between two controls the curve passes through their midpoint, so points
                    // A, B, C give one piece with control A ending midway to B, and one with
                    // control B ending at C. The extra ++i keeps C from being used as a control.
                    for (size_t i = 0; i < curve.points.size(); ++i) {
                        const DoublePoint control = at(curve.points[i]);
                        DoublePoint end = at(curve.points[i]);
                        if (i + 1 < curve.points.size()) {
                            if (i + 2 == curve.points.size()) {
                                end = at(curve.points[i + 1]);
                                ++i;
                            } else {
                                const DoublePoint next = at(curve.points[i + 1]);
                                end = {(control.x + next.x) / 2, (control.y + next.y) / 2};
                            }
                        }
                        // Raises the quadratic to an equal cubic, whose controls lie two thirds of
                        // the way from each end to the quadratic control.
                        f.Cubic({current.x + 2.0 / 3 * (control.x - current.x), current.y + 2.0 / 3 * (control.y - current.y)},
                                {end.x + 2.0 / 3 * (control.x - end.x), end.y + 2.0 / 3 * (control.y - end.y)}, end);
                        current = end;
                    }
                }
                // A contour without segments would leave a lone MoveTo in the path.
                if (!f.segments.empty()) AddFigure(f, true, true);
            }
        }
        // Advances even when the character has no outline, so blanks keep their width.
        pen += font.Scaled(font.face->GetCharAdvanceWidth(c));
    }
}
