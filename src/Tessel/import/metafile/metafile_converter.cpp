/*
 * Turns replayed drawing calls into SWF tags appended to m_tags, which WriteTarget finally writes
 * out with the frame rectangle. Line work is recorded as a path on the state's drawing context
 * between BeginDrawing and EndDrawing, then mapped to twips and emitted as a shape. Text and
 * bitmaps skip that path and write their tags directly, text taking its outlines from the separate
 * m_textDC. Output goes through Place, which uses up one depth a time, so the order of calls is
 * the stacking order; once the depths run out, further drawing is dropped silently.
 */
#include "Tessel/import/metafile/metafile_converter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "Tessel/core/values/truncate.h"
#include "Tessel/import/metafile/metafile_bitmap.h"
#include "Tessel/import/vector/vector_frame.h"
#include "Tessel/swf/writer/swf_media.h"
#include "Tessel/swf/writer/swf_shape.h"
#include "Tessel/swf/writer/swf_text.h"

namespace {

constexpr int kGlyphEm = 1024;
constexpr size_t kMaxGlyphsPerRecord = 127;
constexpr int32_t kWinding = 2;

int32_t Saturate(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// Red is the low byte: 0x000000FF gives red 255, green 0, blue 0.
std::unique_ptr<CSwfColor> ColorRefToSwf(uint32_t colorRef) {
    return std::make_unique<CSwfColor>(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

std::unique_ptr<CTwipsRect> Rect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
    auto rect = std::make_unique<CTwipsRect>();
    rect->xmin = xmin;
    rect->xmax = xmax;
    rect->ymin = ymin;
    rect->ymax = ymax;
    return rect;
}

// Mind the order: the flags name fill1 before fill0, but the indices come as fill0, then fill1.
std::unique_ptr<CSwfStyleChangeRecord> StyleChange(bool hasLine, bool hasFill1, bool hasFill0, bool moveTo,
                                                   PathPoint move, int32_t fill0, int32_t fill1, int32_t line) {
    return std::make_unique<CSwfStyleChangeRecord>(false, hasLine, hasFill1, hasFill0, moveTo, move.x, move.y, fill0,
                                                   fill1, line, nullptr, nullptr);
}

// SWF edges are relative, so the difference is taken in 64 bits and saturated; two far-apart int32
// points would overflow otherwise.
std::unique_ptr<CSwfShapeRecord> Edge(PathPoint from, PathPoint to) {
    return std::make_unique<CSwfStraightEdgeRecord>(Saturate(int64_t(to.x) - from.x), Saturate(int64_t(to.y) - from.y));
}

// Walks path points into shape records. onMove adds whatever precedes a
// move (style changes); closeAlways adds the closing edge also when the
// figure already ends at its start.
template <typename Sink, typename OnMove>
void WalkPath(std::span<const PathPoint> points, std::span<const uint8_t> types, bool closeAlways, Sink&& add,
              OnMove&& onMove) {
    PathPoint current{0, 0}, start{0, 0};
    for (size_t i = 0; i < points.size() && i < types.size(); ++i) {
        const uint8_t kind = types[i] & ~PathPointType::CloseFigure;
        if (kind == PathPointType::MoveTo) {
            onMove();
            add(StyleChange(false, false, false, true, points[i], 0, 0, 0));
            current = start = points[i];
        } else if (kind == PathPointType::LineTo) {
            add(Edge(current, points[i]));
            current = points[i];
        } else if (kind == PathPointType::BezierTo) {
            // A curve needs three points; a path cut short ends the walk here instead of reading
            // past the array.
            if (i + 2 >= points.size()) break;
            const PathPoint cubic[4] = {current, points[i], points[i + 1], points[i + 2]};
            PathPoint quads[12];
            SplitCubicToQuads(cubic, quads);
            // Each of the four pieces takes three slots in quads; the control and end points are
            // read from the second and third, and the piece starts at current.
            for (int piece = 0; piece < 4; ++piece) {
                const PathPoint control = quads[3 * piece + 1], end = quads[3 * piece + 2];
                // The control point is relative to the current point, the end point relative to
                // the control point.
                add(std::make_unique<CSwfCurvedEdgeRecord>(
                    Saturate(int64_t(control.x) - current.x), Saturate(int64_t(control.y) - current.y),
                    Saturate(int64_t(end.x) - control.x), Saturate(int64_t(end.y) - control.y)));
                current = end;
            }
            // With the loop's own step this passes all three points, and the close flag below is
            // read from the curve's last point.
            i += 2;
        }
        if ((types[i] & PathPointType::CloseFigure) && (closeAlways || !(current == start))) {
            add(Edge(current, start));
            current = start;
        }
    }
}

}  // namespace

int32_t MetafileFontHeight(const CMetafileMapping& mapping, int32_t h) {
    // Widened to 64 bits before abs, because the absolute value of INT32_MIN does not fit in 32. A
    // scaled length of -250 gives 12.
    return static_cast<int32_t>(std::abs(int64_t{mapping.ScaleLengthX(h)}) / 20);
}

void CMetafilePoints::AddPoints(const uint8_t* data, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) m_points.push_back({ReadI32(data + 8 * i), ReadI32(data + 8 * i + 4)});
}

void CMetafilePoints::AddPoints16(const uint8_t* data, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) m_points.push_back({ReadI16(data + 4 * i), ReadI16(data + 4 * i + 2)});
}

// An empty list stays empty, and a single point is not doubled, being its own first and last.
void CMetafilePoints::ClosePolygon() {
    if (!m_points.empty() && !(m_points.back() == m_points.front())) m_points.push_back(m_points.front());
}

CMetafileConverter::CMetafileConverter(std::string sourcePath, std::string targetPath, uint8_t quality,
                                       bool zeroWidthPenStrokes)
    : m_sourcePath(std::move(sourcePath)),
      m_targetPath(std::move(targetPath)),
      m_quality(quality),
      m_zeroWidthPenStrokes(zeroWidthPenStrokes) {}

CMetafileConverter::~CMetafileConverter() = default;

std::vector<uint8_t> CMetafileConverter::ReadSource() const {
    std::FILE* file = std::fopen(m_sourcePath.c_str(), "rb");
    if (file == nullptr) throw CXMFException(XmfError::OpenSource);
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    // ferror tells a read error from the plain end of the file and has to be asked before fclose.
    // Closing before the throw keeps the handle from leaking.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) throw CXMFException(XmfError::OpenSource);
    return bytes;
}

void CMetafileConverter::WriteTarget() { WriteOneFrameSwf(m_frame, m_tags, m_targetPath); }

// Pushes 1 when this call opened the path and 0 when one was open already. In the second case the
// drawing joins the open path, and the matching EndDrawing must neither end nor emit it. Every
// call needs its EndDrawing, or later brackets pair up wrongly.
void CMetafileConverter::BeginDrawing() {
    if (!m_state.IsPathOpen()) {
        m_state.BeginPath();
        m_brackets.push_back(1);
    } else {
        m_brackets.push_back(0);
    }
}

// Only the bracket that opened the path ends and emits it, so stroke and fill are ignored for an
// inner one. Without an open bracket nothing happens.
void CMetafileConverter::EndDrawing(bool stroke, bool fill) {
    if (m_brackets.empty()) return;
    if (m_brackets.back() == 1) {
        m_state.EndPath();
        EmitPathShape(stroke, fill);
    }
    m_brackets.pop_back();
}

void CMetafileConverter::Place(uint16_t characterId, int32_t x, int32_t y, bool translate) {
    std::unique_ptr<CSwfMatrix> matrix;
    if (translate) {
        matrix = std::make_unique<CSwfMatrix>();
        matrix->Set(false, 0, 0, false, 0, 0, x, y);
    }
    // The counter is wider than the 16-bit depth, so after depth 65535 it reaches 65536 and
    // HasDepthLeft turns false instead of wrapping to 0. Callers test that before they write the
    // character.
    CSwfPlaceObject2Tag place(false, translate, true, false, static_cast<uint16_t>(m_nextDepth++), characterId,
                              std::move(matrix), nullptr, 0, nullptr, 0);
    place.Write(m_tags);
}

// Emits the finished path with the brush, pen and mapping in force now, not those at the time its
// points were recorded. Nothing is written for an empty path, or when neither fill nor stroke
// remains after the null styles are ruled out.
void CMetafileConverter::EmitPathShape(bool stroke, bool fill) {
    std::vector<PathPoint> points;
    std::vector<uint8_t> types;
    if (m_state.DC().GetPath(points, types) <= 0 || !HasDepthLeft()) return;
    const LogBrush& brush = m_state.GetBrush();
    const LogPen& pen = m_state.GetPen();
    fill = fill && brush.style != BrushStyle::Null;
    // The style's low bits name it; extended pens carry end and join flags above.
    stroke = stroke && (pen.style & 0x0F) != PenStyle::Null && (m_zeroWidthPenStrokes || pen.width != 0);
    if (!fill && !stroke) return;

    CSwfDefineShapeTag shape(Rect(m_frame.xmin, m_frame.xmax, m_frame.ymin, m_frame.ymax));
    // Winding mode adds a second style of the same colour for the other side of the edges;
    // otherwise one side alone is filled. f1 is passed as fill0 and f2 as fill1 below.
    const bool winding = m_state.GetPolyFillMode() == kWinding;
    int32_t f1 = 0, f2 = 0, line = 0;
    if (fill) {
        f1 = shape.AddSolidFill(ColorRefToSwf(brush.color));
        if (winding) f2 = shape.AddSolidFill(ColorRefToSwf(brush.color));
    }
    if (stroke) {
        // The pen's width is a length in logical units, as the points are: it
        // takes the scale the mapping gives them (the mean of the two axes'
        // where they differ), or a stroke is drawn thinner or thicker than the
        // shape it outlines.
        const CMetafileMapping& mapping = m_state.Mapping();
        // Geometric mean: factors 20 and 5 give 10, so a pen 3 wide becomes 30 twips. abs is
        // needed because a flipped axis has a negative factor, and the root of a negative product
        // is not a number.
        const double scale = std::sqrt(std::abs(mapping.LengthFactorX() * mapping.LengthFactorY()));
        const double twips = std::round(double(pen.width) * scale);
        // clamp would let a NaN through to the integer cast, so a width that is not finite becomes
        // 0 first.
        const uint16_t width = static_cast<uint16_t>(std::clamp(std::isfinite(twips) ? twips : 0.0, 0.0, 65535.0));
        // ColorRefToSwf takes red from the low byte; the pen's colour is swapped for it, while the
        // brush's is passed as it stands.
        line = shape.AddLineStyle(width, ColorRefToSwf(SwapRedBlue(pen.color)));
    }
    shape.NewStyleGroup();
    // Points are mapped before WalkPath, so that edge differences are taken between whole twips
    // and rounding does not add up along the figure.
    for (PathPoint& p : points) p = m_state.Mapping().MapPoint(p.x, p.y);
    m_state.Mapping().ExtendBounds(points);
    const auto add = [&](std::unique_ptr<CSwfShapeRecord> record) { shape.AddRecord(std::move(record)); };
    // The styles are set again ahead of each move, so every figure of the path carries them.
    WalkPath(points, types, true, add, [&] {
        if (stroke) add(StyleChange(true, false, false, false, {}, 0, 0, line));
        if (fill) add(StyleChange(false, winding, true, false, {}, f1, f2, 0));
    });
    shape.AddRecord(std::make_unique<CSwfEndShapeRecord>());
    shape.Write(m_tags);
    Place(shape.GetCharacterId(), 0, 0, false);
}

// The polygons share one bracket, so they land in one path and one shape, where the polygon fill
// mode decides how they overlap.
void CMetafileConverter::DrawPolyPolygon(const CMetafilePoints& points, std::span<const uint32_t> counts) {
    CDrawingContext& dc = m_state.DC();
    BeginDrawing();
    size_t first = 0;
    for (uint32_t count : counts) {
        CMetafilePoints polygon;
        for (uint32_t i = 0; i < count && first + i < points.GetCount(); ++i) polygon.Add(points.GetPoint(first + i));
        // Advances by the stated count even when the points ran out, so that a later polygon never
        // takes points belonging to an earlier one.
        first += count;
        polygon.ClosePolygon();
        // A count of 0, or no points left, gives an empty polygon, for which GetPoint(0) would
        // read outside the list.
        if (polygon.GetCount() == 0) continue;
        dc.MoveTo(polygon.GetPoint(0).x, polygon.GetPoint(0).y);
        for (size_t i = 1; i < polygon.GetCount(); ++i) dc.LineTo(polygon.GetPoint(i).x, polygon.GetPoint(i).y);
    }
    EndDrawing(true, true);
}

void CMetafileConverter::SelectTextFont(int32_t height) {
    // A copy is changed, so the font selected in the replay state keeps its own height and width.
    LogFont font = m_state.GetFont();
    font.height = height;
    font.width = 0;
    m_textDC.SelectFont(font);
}

// Writes the opaque background cell first, then a font made for this run alone, its code table,
// and the text that uses it. The cell takes the lower depth and so lies behind the glyphs; it is
// drawn even when the text is empty.
void CMetafileConverter::DrawTextRun(int32_t x, int32_t y, std::u16string_view text, std::span<const int32_t> advances,
                                     int64_t opaqueWidth) {
    const CMetafileMapping& mapping = m_state.Mapping();
    const PathPoint at = mapping.MapPoint(x, y);
    const int32_t fontHeight = m_state.GetFontHeight();
    if (m_state.GetBkMode() == BackgroundMode::Opaque && HasDepthLeft()) {
        // opaqueWidth has 64 bits, so it is scaled here in double rather than through
        // ScaleLengthX, which takes an int32.
        const int32_t w = TruncToInt32(mapping.LengthFactorX() * double(opaqueWidth));
        const int32_t h = Saturate(int64_t{20} * fontHeight);
        CSwfDefineShapeTag cell(Rect(at.x, Saturate(int64_t(at.x) + w), at.y, Saturate(int64_t(at.y) + h)));
        const int32_t fill = cell.AddSolidFill(ColorRefToSwf(m_state.GetBkColor()));
        cell.NewStyleGroup();
        cell.AddRecord(StyleChange(false, m_state.GetBrushStyle() != BrushStyle::Null, false, true, at, 0, fill, 0));
        // Right, down, left, up: for a positive size the inside lies to the right of the edges,
        // the side that fill1 paints.
        cell.AddRecord(std::make_unique<CSwfStraightEdgeRecord>(w, 0));
        cell.AddRecord(std::make_unique<CSwfStraightEdgeRecord>(0, h));
        cell.AddRecord(std::make_unique<CSwfStraightEdgeRecord>(Saturate(-int64_t(w)), 0));
        cell.AddRecord(std::make_unique<CSwfStraightEdgeRecord>(0, Saturate(-int64_t(h))));
        cell.AddRecord(std::make_unique<CSwfEndShapeRecord>());
        cell.Write(m_tags);
        Place(cell.GetCharacterId(), 0, 0, false);
    }
    if (text.empty() || !HasDepthLeft()) return;

    // SWF glyphs are drawn on a 1024-unit em square; the text record's height scales them to the
    // real size.
    SelectTextFont(-kGlyphEm);
    m_textDC.SetBkMode(BackgroundMode::Transparent);
    const int32_t ascent = m_textDC.GetTextMetrics().ascent;
    CSwfDefineFontTag font;
    std::vector<PathPoint> points;
    std::vector<uint8_t> types;
    for (char16_t c : text) {
        m_textDC.BeginPath();
        // Raising the text by the ascent puts its baseline at y = 0, the origin of a SWF glyph.
        m_textDC.TextOut(0, -ascent, std::u16string_view(&c, 1));
        m_textDC.CloseFigure();
        m_textDC.EndPath();
        m_textDC.GetPath(points, types);
        // Every character gets a glyph, an empty one without outline, so
        // that glyph i stays character i.
        auto glyph = std::make_unique<CSwfShape>();
        if (!points.empty()) {
            // A glyph has no style table of its own: fill index 1 stands for the text colour given
            // in the text record.
            glyph->AddRecord(StyleChange(false, true, false, false, {}, 0, 1, 0));
            // No closing edge is added to a figure already back at its start, where it would have
            // zero length.
            WalkPath(points, types, false, [&](std::unique_ptr<CSwfShapeRecord> r) { glyph->AddRecord(std::move(r)); },
                     [] {});
        }
        glyph->AddRecord(std::make_unique<CSwfEndShapeRecord>());
        font.AddGlyph(std::move(glyph));
    }
    // The font goes out before the info and text tags, which refer to it by its character id.
    font.Write(m_tags);

    const std::string faceName = m_state.GetFaceName();
    CSwfDefineFontInfoTag info(faceName.c_str(), font.GetCharacterId(), SwfFontEncoding::SmallText, false, false);
    for (char16_t c : text) info.AddCode(c);
    info.Write(m_tags);

    const PathPoint org = mapping.GetWindowOrg(), ext = mapping.GetWindowExt();
    CSwfDefineTextTag textTag(Rect(org.x, Saturate(int64_t(org.x) + ext.x), org.y, Saturate(int64_t(org.y) + ext.y)),
                              std::make_unique<CSwfMatrix>());
    textTag.AddRecord(std::make_unique<CSwfTextStyleRecord>(true, true, false, false, font.GetCharacterId(),
                                                            static_cast<uint16_t>(20 * int64_t(fontHeight)),
                                                            ColorRefToSwf(m_state.GetTextColor()), 0, 0));
    // A run of 300 characters gives records of 127, 127 and 46 glyphs.
    for (size_t first = 0; first < text.size(); first += kMaxGlyphsPerRecord) {
        // A record holds at most 127 glyphs; the next one goes on from the pen.
        if (first > 0)
            textTag.AddRecord(std::make_unique<CSwfTextStyleRecord>(false, false, false, false, 0, 0, nullptr, 0, 0));
        auto glyphs = std::make_unique<CSwfGlyphRecord>();
        for (size_t i = first; i < std::min(text.size(), first + kMaxGlyphsPerRecord); ++i) {
            // A missing advance counts 0, a negative one is raised to 0, and 0x7FFF keeps the
            // value within a signed 16-bit field.
            const int32_t advance = i < advances.size() ? mapping.ScaleLengthX(advances[i]) : 0;
            glyphs->AddGlyph(static_cast<uint16_t>(i), static_cast<uint16_t>(std::clamp<int32_t>(advance, 0, 0x7FFF)));
        }
        textTag.AddRecord(std::move(glyphs));
    }
    textTag.Write(m_tags);
    // The glyphs start at the text's own origin; the placement matrix moves them to the mapped
    // point.
    Place(textTag.GetCharacterId(), at.x, at.y, true);
}

void CMetafileConverter::DrawBitmap(int32_t xDest, int32_t yDest, int32_t cxDest, int32_t cyDest,
                                    std::span<const uint8_t> record, uint64_t bitmapOffset, int32_t cxSrc,
                                    int32_t cySrc) {
    if (!HasDepthLeft()) return;
    const CMetafileMapping& mapping = m_state.Mapping();
    const PathPoint at = mapping.MapPoint(xDest, yDest);
    const int32_t w = mapping.ScaleLengthX(cxDest), h = mapping.ScaleLengthY(cyDest);
    const auto dib = DecodeMetafileDib(record, bitmapOffset);
    // A bitmap that cannot be decoded is left out and the conversion goes on; no tag or depth has
    // been used yet.
    if (!dib) return;
    const uint16_t imageId = m_jpegs.WriteJpegTag(dib->width, dib->height, dib->argb, m_quality, m_tags);
    if (imageId == 0) return;
    if (cxSrc == 0) cxSrc = dib->width;
    if (cySrc == 0) cySrc = dib->height;

    const int32_t right = Saturate(int64_t(at.x) + w), bottom = Saturate(int64_t(at.y) + h);
    CSwfDefineShapeTag shape(Rect(at.x, right, at.y, bottom));
    // This first fill style names character 0xFFFF; the records below use the index of the second,
    // which holds the real image.
    auto placeholder = std::make_unique<CSwfMatrix>();
    placeholder->Set(true, 0xA0000, 0xA0000, false, 0, 0, 0, 0);
    shape.AddFillStyle(std::make_unique<CSwfBitmapFill>(false, 0xFFFF, std::move(placeholder)));
    auto matrix = std::make_unique<CSwfMatrix>();
    // Twips for each source pixel in 16.16 fixed point: 2000 twips over 100 pixels is 20, stored
    // as 1310720. Dividing in double keeps the fraction.
    matrix->Set(true, TruncToInt32(double(w) / cxSrc * 65536), TruncToInt32(double(h) / cySrc * 65536), false, 0, 0,
                at.x, at.y);
    const int32_t fill = shape.AddFillStyle(std::make_unique<CSwfBitmapFill>(false, imageId,
                                                                             std::move(matrix)));
    shape.NewStyleGroup();
    // Starts at the bottom right corner and goes left, up, right and down, which keeps the inside
    // on the fill1 side. Line style 0 means no outline.
    shape.AddRecord(StyleChange(true, true, false, true, {right, bottom}, 0, fill, 0));
    shape.AddRecord(std::make_unique<CSwfStraightEdgeRecord>(Saturate(-int64_t(w)), 0));
    shape.AddRecord(std::make_unique<CSwfStraightEdgeRecord>(0, Saturate(-int64_t(h))));
    shape.AddRecord(std::make_unique<CSwfStraightEdgeRecord>(w, 0));
    shape.AddRecord(std::make_unique<CSwfStraightEdgeRecord>(0, h));
    shape.AddRecord(std::make_unique<CSwfEndShapeRecord>());
    shape.Write(m_tags);
    Place(shape.GetCharacterId(), 0, 0, false);
}
