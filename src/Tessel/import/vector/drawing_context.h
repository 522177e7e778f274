#pragma once
// A small drawing context that records paths, standing where importers of
// Windows drawings would use a device context: drawing calls made inside a
// path bracket add figures to the path, which is read back as points with
// the graphics interface's type bytes. Outside a bracket the calls only move
// the current position (there is no surface). Coordinates are integers in
// the caller's logical units, y down; no mapping is applied.
//
// Figures and their points, as this recorder documents them:
// - Arcs and ellipses are cubic Beziers of at most a quarter turn each, the
//   controls at 4/3 tan(sweep / 4) of the radius along the tangents, and
//   every point rounded half away from zero. Angles of Arc, ArcTo, Chord and
//   Pie are those of the radials through the given points, measured on the
//   ellipse's own axes; equal radials give a whole turn.
// - Counterclockwise (the default direction, as seen on a y-down screen)
//   runs from the start angle upward; clockwise runs the other way. The
//   direction steers Arc, ArcTo, Chord, Pie, Ellipse, Rectangle and
//   RoundRect; AngleArc follows the sign of its sweep.
// - Ellipse: a move to the right end of the horizontal axis, four Beziers,
//   closed. Rectangle: (right, top), (left, top), (left, bottom),
//   (right, bottom) counterclockwise, the reverse clockwise, closed; right
//   and bottom are included. RoundRect: quarter ellipses of the corner size
//   (halved, at most the box) joined by lines, starting at the right edge's
//   upper end, closed. Boxes are normalised first; an ellipse, arc, chord,
//   pie or rounded rectangle of zero width or height draws nothing.
// - Arc starts a figure at its start point; ArcTo and AngleArc draw a line
//   from the current position to the start point first and leave the
//   current position at the end point. Chord closes the arc; Pie runs from
//   the centre along the start radial, the arc, closed.
// - A figure that continues from the current position (LineTo, PolylineTo,
//   PolyBezierTo, ArcTo, AngleArc, PolyDraw) first gets a move point there
//   when the path has no open figure ending at that position.
//
// Text: fonts are looked up by face, weight (600 and up is bold) and italic
// over the installed fonts (fontconfig's fallback for names that are
// missing), opened once at an em of 1024 and scaled to the height: a
// negative height is the em, a positive one the cell height, 0 an em of 12;
// ems are capped at 8192.
// TextOut's reference point is the top-left corner of the first character
// cell; the baseline lies at y + ascent. Each glyph's outline goes into the
// path as moves, lines and cubic Beziers (the fonts' quadratic pieces
// raised exactly to cubics), each contour closed. A character without an
// outline (a space) adds no points. The character cell rule: in the opaque
// background mode TextOut first records the text's cell as one closed
// figure of four points, (x, y), (x + cx, y), (x + cx, y + cy), (x, y + cy)
// with (cx, cy) the text extent; in the transparent mode (the default) it
// records the glyphs only. Escapement turns the outlines and the advances
// about the reference point; underline and strike-out draw nothing.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Tessel/import/vector/cubic_split.h"
#include "Tessel/import/vector/drawing_objects.h"

// Type bytes of path points.
namespace PathPointType {
constexpr uint8_t CloseFigure = 1;  // bit 0: last point of a closed figure
constexpr uint8_t LineTo = 2;
constexpr uint8_t BezierTo = 4;  // in threes: two controls and the end
constexpr uint8_t MoveTo = 6;
}  // namespace PathPointType

// Arc directions and background modes, numbered as the metafile records give them.
namespace ArcDirection {
constexpr int CounterClockwise = 1;
constexpr int Clockwise = 2;
}  // namespace ArcDirection
namespace BackgroundMode {
constexpr int Transparent = 1;
constexpr int Opaque = 2;
}  // namespace BackgroundMode

struct TextMetrics {
    int height = 0;   // ascent + descent: the cell height
    int ascent = 0;
    int descent = 0;
    int averageCharWidth = 0;
};

struct TextExtent {
    int cx = 0;
    int cy = 0;
};

class CGlyphFontCache;

class CDrawingContext {
public:
    CDrawingContext();
    ~CDrawingContext();
    CDrawingContext(const CDrawingContext&) = delete;
    CDrawingContext& operator=(const CDrawingContext&) = delete;

    // The path bracket. BeginPath discards any earlier path and opens a new
    // one; EndPath closes the bracket and keeps the path readable until the
    // next BeginPath; AbortPath discards it.
    void BeginPath();
    void EndPath();
    void AbortPath();
    bool IsPathOpen() const { return m_open; }
    // Marks the last point of the current figure as closing it.
    void CloseFigure();
    // The path closed by EndPath: the number of points, -1 when no closed
    // path is there (none recorded, or the bracket still open).
    int GetPath(std::vector<PathPoint>& points, std::vector<uint8_t>& types) const;
    // The points recorded so far, also while the bracket is open.
    const std::vector<PathPoint>& Points() const { return m_points; }
    const std::vector<uint8_t>& Types() const { return m_types; }

    void MoveTo(int32_t x, int32_t y);
    PathPoint GetCurrentPosition() const { return m_current; }
    void LineTo(int32_t x, int32_t y);
    void Polyline(std::span<const PathPoint> points);
    void PolylineTo(std::span<const PathPoint> points);
    // A start point then Beziers in threes; a count other than 1 + 3n draws nothing.
    void PolyBezier(std::span<const PathPoint> points);
    // Beziers in threes from the current position; a count other than 3n draws nothing.
    void PolyBezierTo(std::span<const PathPoint> points);
    // A closed figure through the points; fewer than two draw nothing.
    void Polygon(std::span<const PathPoint> points);
    // One polyline per count; counts past the points draw nothing at all.
    void PolyPolyline(std::span<const PathPoint> points, std::span<const uint32_t> counts);
    // Moves, lines and Beziers as the type bytes say (close bit allowed);
    // an unknown type or a Bezier run that is not whole draws nothing.
    void PolyDraw(std::span<const PathPoint> points, std::span<const uint8_t> types);
    void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void RoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t cornerWidth,
                   int32_t cornerHeight);
    void Arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart, int32_t yStart, int32_t xEnd,
             int32_t yEnd);
    void ArcTo(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart, int32_t yStart, int32_t xEnd,
               int32_t yEnd);
    void Chord(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart, int32_t yStart, int32_t xEnd,
               int32_t yEnd);
    void Pie(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart, int32_t yStart, int32_t xEnd,
             int32_t yEnd);
    // Degrees, counterclockwise positive; a sweep beyond a whole turn keeps
    // turning. A negative radius draws nothing.
    void AngleArc(int32_t x, int32_t y, uint32_t radius, float startAngle, float sweepAngle);

    // 1 counterclockwise (the default) or 2 clockwise; other values change nothing.
    void SetArcDirection(int direction);
    int GetArcDirection() const { return m_arcDirection; }
    // Stored for the caller; paths do not depend on it.
    void SetMiterLimit(float limit) { m_miterLimit = limit; }
    float GetMiterLimit() const { return m_miterLimit; }

    // 1 transparent (the default) or 2 opaque: whether TextOut records the cell.
    void SetBkMode(int mode) { m_bkMode = mode; }
    int GetBkMode() const { return m_bkMode; }
    // The font of later text calls (the default: height 0, no face name).
    void SelectFont(const LogFont& font);
    const LogFont& GetFont() const { return m_font; }
    // Metrics of the selected font; zeros when no face could be opened.
    TextMetrics GetTextMetrics();
    // Width (the sum of the advances) and cell height of the text.
    TextExtent GetTextExtent(std::u16string_view text);
    // Draws the text's outlines into an open path (see the header comment);
    // outside a path it draws nothing.
    void TextOut(int32_t x, int32_t y, std::u16string_view text);

private:
    struct Figure;
    void AddPoint(PathPoint point, uint8_t type);
    void EnsureFigureAt(PathPoint point);
    void AddFigure(const Figure& figure, bool startNew, bool close);
    bool BuildArc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart, int32_t yStart,
                  int32_t xEnd, int32_t yEnd, Figure& figure) const;

    bool m_open = false;
    bool m_closedPathReady = false;
    bool m_figureOpen = false;
    std::vector<PathPoint> m_points;
    std::vector<uint8_t> m_types;
    PathPoint m_current;
    int m_arcDirection = ArcDirection::CounterClockwise;
    float m_miterLimit = 10.0f;
    int m_bkMode = BackgroundMode::Transparent;
    LogFont m_font;
    std::unique_ptr<CGlyphFontCache> m_fonts;
};
