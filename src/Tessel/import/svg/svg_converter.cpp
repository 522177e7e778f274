/*
 * Turns an SVG document into a one-frame SWF. ConvertSvgToSwf runs a converter whose Convert loads
 * the document, walks the element tree in order, appends shape and placement tags to m_tags and
 * writes the file at the end. Basic shapes are drawn into m_dc by the DrawSvg functions, read back
 * as a path and sent through ConvertPath like real paths. ConvertPath collects edges in a
 * CPathOutline, chooses the styles and then writes records through CShapeRecordWriter. Gradients
 * are gathered as their defs element is reached, so a path finds those from earlier defs. Lengths
 * become twips, 20 to a user unit.
 */
#include "Tessel/import/svg/svg_converter.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>

#include "Tessel/core/values/truncate.h"
#include "Tessel/import/svg/svg_exception.h"
#include "Tessel/import/svg/svg_fill_regions.h"
#include "Tessel/import/vector/cubic_split.h"
#include "Tessel/import/vector/vector_frame.h"
#include "Tessel/swf/writer/swf_shape.h"
#include "Tessel/swf/writer/swf_tags.h"

namespace {

// Pen coordinates stay within this many twips, so that every delta between
// two of them fits a 32-bit value.
constexpr int64_t kMaxCoordinate = int64_t{1} << 28;
// The largest delta one edge record holds (17 signed bits).
constexpr int64_t kMaxEdgeDelta = 65535;
// Pi to eleven decimals. Reflect truncates what comes out of this rotation, so a different
// precision can move a reflected control by a twip.
constexpr double kReflectAngle = 3.14159265359;

// Takes 64 bits so that a sum of two coordinates reaches the clamp without wrapping. The helpers
// that make pen points end here, which keeps the limit above true.
int32_t ClampCoordinate(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, -kMaxCoordinate, kMaxCoordinate));
}

// Converts user units to twips: 1.26 gives 25.2 and so 25. The fraction is dropped, not rounded.
int32_t Twips(double v)
{
    return ClampCoordinate(TruncToInt32(20.0 * v));
}

// The sum is made in 64 bits because dx and dy are, and is clamped afterwards; a point pushed past
// the limit stays on it.
PathPoint Offset(PathPoint base, int64_t dx, int64_t dy)
{
    return {ClampCoordinate(base.x + dx), ClampCoordinate(base.y + dy)};
}

std::unique_ptr<CSwfColor> RgbOf(SvgColorRef color)
{
    return std::make_unique<CSwfColor>(SvgRed(color), SvgGreen(color), SvgBlue(color));
}

// The colour with an alpha byte, or RGB only for a negative alpha.
std::unique_ptr<CSwfColor> ColorOf(SvgColorRef color, int alpha)
{
    if (alpha < 0)
        return RgbOf(color);
    return std::make_unique<CSwfColor>(SvgRed(color), SvgGreen(color), SvgBlue(color), static_cast<uint8_t>(alpha));
}

// The product of the element's own opacity and its ancestors'.
double ElementOpacity(const CSvgStyle& style)
{
    double opacity = 1.0;
    // A group's opacity applies to its content on top of the content's own, so the levels
    // multiply: 0.5 on a group and 0.5 on a path give 0.25. A level without the property counts as
    // 1.
    for (const CSvgStyle* level = &style; level; level = level->GetParent()) {
        if (const auto* own = static_cast<const CSvgDecimalProperty*>(level->GetOwn(SvgProperty::Opacity)))
            opacity *= own->GetValue();
    }
    return opacity;
}

// A paint's alpha byte: its fill or stroke opacity times the element's opacity.
int PaintAlpha(const CSvgStyle& style, SvgProperty property)
{
    const auto* own = style.FindAs<CSvgDecimalProperty>(property);
    const double opacity = (own ? own->GetValue() : 1.0) * ElementOpacity(style);
    // A fill-opacity of 0.5 on an element of opacity 0.5 gives 0.25, and 255 times that is 63.75,
    // rounded to 64. The clamp keeps the result within a byte; ConvertPath compares it with 255 to
    // tell opaque paints.
    return static_cast<int>(std::lround(255.0 * std::clamp(opacity, 0.0, 1.0)));
}

// Scale and skew go out in 16.16 fixed point, so 1.5 becomes 98304. The translation is truncated
// without scaling and so has to be in twips already.
std::unique_ptr<CSwfMatrix> SwfMatrixOf(const CDoubleMatrix& m)
{
    auto matrix = std::make_unique<CSwfMatrix>();
    matrix->Set(true, TruncToInt32(65536.0 * m.a), TruncToInt32(65536.0 * m.d), true, TruncToInt32(65536.0 * m.b),
                TruncToInt32(65536.0 * m.c), TruncToInt32(m.e), TruncToInt32(m.f));
    return matrix;
}

// Writes the shape records of a pen's moves, lines and curves, in twips,
// into a shape.
class CShapeRecordWriter {
public:
    explicit CShapeRecordWriter(CSwfDefineShapeTag& shape) : m_shape(shape) {}

    // The move flag alone is set, so the styles chosen by the last style record stay in force. The
    // position is absolute within the shape, unlike the deltas of edges.
    void MoveTo(PathPoint p)
    {
        m_shape.AddRecord(std::make_unique<CSwfStyleChangeRecord>(false, false, false, false, true, p.x, p.y, 0, 0, 0,
                                                                  nullptr, nullptr));
        pen = p;
    }

    // Edges longer than one record holds are cut into equal pieces.
    void LineTo(PathPoint p)
    {
        const int64_t dx = int64_t{p.x} - pen.x;
        const int64_t dy = int64_t{p.y} - pen.y;
        // Rounds the longer delta up to whole pieces: for dx 100000 and dy 30000, (100000 + 65534)
        // / 65535 gives 2. A line of no length still gets one edge.
        const int64_t pieces = std::max<int64_t>(1, (std::max(std::llabs(dx), std::llabs(dy)) + kMaxEdgeDelta - 1) / kMaxEdgeDelta);
        PathPoint from = pen;
        for (int64_t i = 1; i <= pieces; ++i) {
            // Cut points are computed from the line's start, not by adding steps, so rounding does
            // not build up and the last one is p exactly. In the example they lie (50000, 15000)
            // and (100000, 30000) from the start. pen must stay unchanged until the loop ends.
            const PathPoint to = Offset(pen, dx * i / pieces, dy * i / pieces);
            m_shape.AddStraightEdge(to.x - from.x, to.y - from.y);
            from = to;
        }
        pen = p;
    }

    // Curves whose deltas do not fit one record are halved until they do.
    void CurveTo(PathPoint control, PathPoint end)
    {
        // The record stores pen to control and control to end, so these four deltas decide whether
        // it fits.
        const int64_t worst = std::max({std::llabs(int64_t{control.x} - pen.x), std::llabs(int64_t{control.y} - pen.y),
                                        std::llabs(int64_t{end.x} - control.x), std::llabs(int64_t{end.y} - control.y)});
        if (worst > kMaxEdgeDelta) {
            // Splits the curve at its middle: c1 and c2 are the midpoints of the two legs, and
            // mid, halfway between them, lies on the curve. Deltas of 100000 become about 50000
            // and fit after one split.
            const PathPoint c1{ClampCoordinate((int64_t{pen.x} + control.x) / 2), ClampCoordinate((int64_t{pen.y} + control.y) / 2)};
            const PathPoint c2{ClampCoordinate((int64_t{control.x} + end.x) / 2), ClampCoordinate((int64_t{control.y} + end.y) / 2)};
            const PathPoint mid{ClampCoordinate((int64_t{c1.x} + c2.x) / 2), ClampCoordinate((int64_t{c1.y} + c2.y) / 2)};
            // The first half leaves pen at mid, where the second half starts, so the order
            // matters. The deltas about halve with each level, so the recursion stays shallow.
            CurveTo(c1, mid);
            CurveTo(c2, end);
            return;
        }
        m_shape.AddCurvedEdge(control.x - pen.x, control.y - pen.y, end.x - control.x, end.y - control.y);
        pen = end;
    }

    PathPoint pen;

private:
    CSwfDefineShapeTag& m_shape;
};

// One path as drawn, in twips: its edges by subpath (before records cut
// them), where each subpath was moved to, and the pen they leave. Its shape
// records are written from it once the shape's styles are known, and only
// when they are drawn.
class CPathOutline {
public:
    // sizes: how many edges each subpath will get at most, in order; a
    // subpath's edges then take one allocation.
    explicit CPathOutline(std::vector<std::size_t> sizes) : m_sizes(std::move(sizes)) {}

    // Opens a subpath even when no edge follows, and keeps m_moves in step with it; WriteRecords
    // pairs the two lists by position.
    void MoveTo(PathPoint p)
    {
        NewSubpath();
        m_moves.push_back(p);
        pen = p;
    }

    void LineTo(PathPoint p)
    {
        Current().push_back({pen, {}, p, false});
        pen = p;
    }

    void CurveTo(PathPoint control, PathPoint end)
    {
        Current().push_back({pen, control, end, true});
        pen = end;
    }

    bool HasEdges() const { return m_edges > 0; }
    const std::vector<std::vector<FillEdge>>& Subpaths() const { return m_subpaths; }

    // The records of the path: each subpath's move (none for a first one
    // drawn without a move), then its edges.
    void WriteRecords(CShapeRecordWriter& writer) const
    {
        // Either 0 or 1: a subpath without a move arises when the path draws before its first
        // move. If it is 1, the subpath at index 1 belongs to m_moves[0].
        const std::size_t unmoved = m_subpaths.size() - m_moves.size();
        for (std::size_t k = 0; k < m_subpaths.size(); ++k) {
            if (k >= unmoved)
                writer.MoveTo(m_moves[k - unmoved]);
            for (const FillEdge& edge : m_subpaths[k]) {
                if (edge.curved)
                    writer.CurveTo(edge.control, edge.to);
                else
                    writer.LineTo(edge.to);
            }
        }
    }

    PathPoint pen;

private:
    void NewSubpath()
    {
        m_subpaths.emplace_back();
        // The sizes are reservations: a subpath beyond the list, or one that outgrows its size,
        // still works and just allocates more.
        if (m_subpaths.size() <= m_sizes.size())
            m_subpaths.back().reserve(m_sizes[m_subpaths.size() - 1]);
    }

    // Counts an edge as well as returning the list, so it has to be called exactly once for each
    // edge pushed. Drawing after a close without a new move goes on in the same subpath.
    std::vector<FillEdge>& Current()
    {
        if (m_subpaths.empty())
            NewSubpath();
        ++m_edges;
        return m_subpaths.back();
    }

    std::vector<std::size_t> m_sizes;
    std::vector<std::vector<FillEdge>> m_subpaths;
    std::vector<PathPoint> m_moves;
    std::size_t m_edges = 0;
};

// How many edges each subpath of the path gets at most, in the order
// ConvertPath starts them: a move with its numbers starts one, a first
// segment drawn without a move starts one too.
std::vector<std::size_t> SubpathSizes(const CSvgPath& path)
{
    std::vector<std::size_t> sizes;
    for (std::size_t s = 0; s < path.GetSegmentCount(); ++s) {
        const CSvgPathSegment segment = path.GetSegment(s);
        const std::size_t n = segment.arguments.size();
        std::size_t edges = 0;
        switch (segment.command) {
        case 'M':
        case 'm':
            if (n >= 2) {
                // The first pair is the move and the rest are lines: 6 numbers give 2 edges. The
                // subpath is opened even with 0 edges, as CPathOutline::MoveTo does.
                sizes.push_back(n / 2 - 1);
                continue;
            }
            break;
        case 'L':
        case 'l':
        case 'T':
        case 't':
            edges = n / 2;
            break;
        case 'H':
        case 'h':
        case 'V':
        case 'v':
            edges = n;
            break;
        case 'C':
        case 'c':
            // Six numbers make a cubic, and ConvertPath draws it as four quadratic curves, so 12
            // numbers give 8 edges.
            edges = n / 6 * 4;
            break;
        case 'S':
        case 's':
            // The division comes first to drop an incomplete set: 7 numbers give 4 edges, not 7.
            edges = n / 4 * 4;
            break;
        case 'Q':
        case 'q':
            edges = n / 4;
            break;
        case 'Z':
        case 'z':
            // A close draws at most one edge, and none before anything is drawn.
            if (!sizes.empty())
                ++sizes.back();
            continue;
        default:
            break;
        }
        // A segment that draws nothing must not open a subpath here, or the later sizes would
        // belong to the wrong subpaths.
        if (edges == 0)
            continue;
        if (sizes.empty())
            sizes.push_back(0);
        sizes.back() += edges;
    }
    return sizes;
}

// A box in twips, kept in doubles. It starts at a given point and grows by the pen positions added
// to it, so it needs no empty state.
class CBounds {
public:
    CBounds(double x, double y) : minX(x), minY(y), maxX(x), maxY(y) {}
    void Add(PathPoint p)
    {
        minX = std::min(minX, double(p.x));
        minY = std::min(minY, double(p.y));
        maxX = std::max(maxX, double(p.x));
        maxY = std::max(maxY, double(p.y));
    }
    double minX, minY, maxX, maxY;
};

// Decides whether S may reflect the last cubic control; after another command its first control is
// the pen.
bool IsCubicCommand(char c)
{
    return c == 'C' || c == 'c' || c == 'S' || c == 's';
}

// The same for T and the last quadratic control. T is included, so a run of T segments keeps
// reflecting.
bool IsQuadraticCommand(char c)
{
    return c == 'Q' || c == 'q' || c == 'T' || c == 't';
}

// The control reflected about the pen (a half turn about it).
PathPoint Reflect(PathPoint control, PathPoint pen)
{
    // A half turn takes the control to twice the pen minus the control: pen (100, 100) and control
    // (80, 130) give (120, 70), give or take the truncation.
    CDoubleMatrix m;
    m.RotateAbout(kReflectAngle, pen.x, pen.y);
    return {ClampCoordinate(TruncToInt32(m.MapX(control.x, control.y))),
            ClampCoordinate(TruncToInt32(m.MapY(control.x, control.y)))};
}

bool HasStops(const CSvgGradient& gradient)
{
    for (const auto& child : gradient.GetChildren()) {
        if (child->GetKind() == SvgKindStop)
            return true;
    }
    return false;
}

// A negative alpha gives RGB records for a plain DefineShape; otherwise the same alpha goes on
// every record. A stop for which no colour is found is black.
std::unique_ptr<CSwfGradient> GradientRecords(const CSvgGradient& gradient, int alpha)
{
    // A DefineShape gradient holds at most eight records.
    constexpr int kMaxRecords = 8;
    auto records = std::make_unique<CSwfGradient>();
    int count = 0;
    for (const auto& child : gradient.GetChildren()) {
        if (child->GetKind() != SvgKindStop || count == kMaxRecords)
            continue;
        const auto& stop = static_cast<const CSvgStop&>(*child);
        const CSvgStopColor* color = stop.GetStyle().FindAs<CSvgStopColor>(SvgProperty::StopColor);
        // An offset of 0.5 gives 127.5 and so 127; offsets outside 0 to 1 are held at the ends of
        // the byte.
        const int ratio = std::clamp(TruncToInt32(255.0 * stop.GetOffset().ToUserUnits()), 0, 255);
        records->Add(std::make_unique<CSwfGradientRecord>(static_cast<uint8_t>(ratio),
                                                          ColorOf(color ? color->GetColor() : 0, alpha)));
        ++count;
    }
    return records;
}

// The gradient transform with its last-listed item applied first.
CDoubleMatrix GradientTransform(const CSvgGradient& gradient)
{
    CDoubleMatrix g;
    const auto& items = gradient.GetGradientTransform();
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        g.Multiply(g, *it);
    return g;
}

}  // namespace

int ConvertSvgToSwf(const char* source, const char* target, int quality, const char* defaultWidth,
                    const char* defaultHeight, CVectorFailure* failure, std::vector<std::string>* notes,
                    const CConversionStop* stop)
{
    return RunVectorConversion(
        [&] {
            // Checked before the converter exists, so a conversion cancelled early does no
            // loading.
            ThrowIfStopped(stop);
            CSvgConverter converter(source, target, defaultWidth, defaultHeight, stop);
            // Errors leave this lambda as exceptions for RunVectorConversion, which is given the
            // failure record. The notes are copied after Convert returns, so a conversion that
            // throws leaves the caller's list alone.
            converter.Convert();
            if (notes)
                *notes = converter.GetNotes();
        },
        failure);
}

CSvgConverter::CSvgConverter(const char* source, const char* target, const char* defaultWidth,
                             const char* defaultHeight, const CConversionStop* stop)
    : m_stop(stop),
      m_source(source),
      m_target(target),
      m_document(CSvgLength(CParseString(defaultWidth)), CSvgLength(CParseString(defaultHeight)))
{
}

CSvgConverter::~CSvgConverter() = default;

// Reads m_root, so it is usable from the point where Convert has loaded the document.
double CSvgConverter::RootWidth() const
{
    return m_root->GetWidth().ToUserUnits(0.0);
}

double CSvgConverter::RootHeight() const
{
    return m_root->GetHeight().ToUserUnits(0.0);
}

void CSvgConverter::Convert()
{
    // The stop goes in before loading, so that the document has it during the load.
    m_document.SetStop(m_stop);
    m_document.LoadSvgDocument(m_source);
    m_root = m_document.GetRoot();
    const double x = m_root->x.ToUserUnits(0.0);
    const double y = m_root->y.ToUserUnits(0.0);
    // The right and bottom edges are summed before truncating: an x and a width of 0.03 give 1.2
    // and so 1, where truncating the two first would give 0.
    m_frame.Set(TruncToInt32(20.0 * x), TruncToInt32(20.0 * y), TruncToInt32(20.0 * x + 20.0 * RootWidth()),
                TruncToInt32(20.0 * y + 20.0 * RootHeight()));
    ConvertChildren(*m_root);
    // The target is written once the whole tree is converted; an exception on the way leaves this
    // call unreached.
    WriteOneFrameSwf(m_frame, m_tags, m_target.Str());
}

// Walks the children in document order, which is also drawing order: TakeDepth hands out rising
// depths, so later elements cover earlier ones. Groups and other kinds without a case fall to the
// default and are searched for drawable children.
void CSvgConverter::ConvertChildren(const CSvgElement& element)
{
    for (const auto& child : element.GetChildren()) {
        ThrowIfStopped(m_stop);
        switch (child->GetKind()) {
        case SvgKindDefs:
            // Content of defs is collected and not drawn; shapes inside it are not visited.
            CollectGradients(*child);
            break;
        case SvgKindPath:
            ConvertPath(static_cast<const CSvgPath&>(*child), SvgPaintFlags::Fill | SvgPaintFlags::Stroke);
            break;
        case SvgKindRect:
            // The function passed along draws the shape and returns the paints it may take.
            ConvertGdiShape(*child, DrawSvgRect);
            break;
        case SvgKindCircle:
            ConvertGdiShape(*child, DrawSvgCircle);
            break;
        case SvgKindEllipse:
            ConvertGdiShape(*child, DrawSvgEllipse);
            break;
        case SvgKindLine:
            ConvertGdiShape(*child, DrawSvgLine);
            break;
        case SvgKindPolyline:
            ConvertGdiShape(*child, DrawSvgPolyline);
            break;
        case SvgKindPolygon:
            ConvertGdiShape(*child, DrawSvgPolygon);
            break;
        case SvgKindText:
            ConvertText(static_cast<const CSvgText&>(*child));
            break;
        default:
            ConvertChildren(*child);
            break;
        }
    }
}

// Looks at the direct children of defs. emplace keeps the first of two gradients of one kind with
// the same id. The stored pointers are borrowed from the element tree, so the maps must not be
// used once m_document is gone.
void CSvgConverter::CollectGradients(const CSvgElement& defs)
{
    for (const auto& child : defs.GetChildren()) {
        if (child->GetKind() == SvgKindLinearGradient)
            m_linearGradients.emplace(child->GetId().Str(), static_cast<const CSvgGradient*>(child.get()));
        else if (child->GetKind() == SvgKindRadialGradient)
            m_radialGradients.emplace(child->GetId().Str(), static_cast<const CSvgGradient*>(child.get()));
    }
}

// Hands out each depth once, in rising order. The test comes before the increment, so the 16-bit
// counter stops at 65535 and cannot wrap round to depths already in use; 65535 itself is not given
// out.
uint16_t CSvgConverter::TakeDepth()
{
    if (m_nextDepth == std::numeric_limits<uint16_t>::max())
        throw CSVGException(SvgError::BadDocument, "The drawing has more objects than one movie frame holds.");
    return m_nextDepth++;
}

// Uses up one depth per call. The character has to be defined in m_tags first, since a placement
// refers to it by id.
void CSvgConverter::PlaceCharacter(uint16_t characterId, const CDoubleMatrix& matrix)
{
    CSwfPlaceObject2Tag place(false, false, true, false, TakeDepth(), characterId, SwfMatrixOf(matrix), nullptr, 0,
                              nullptr, 0);
    place.Write(m_tags);
}

// Works in three stages: the segments become edges and a box, the style decides the fill and line
// styles, and the records are written and placed. Returning before the last stage writes no tag
// and takes no depth.
void CSvgConverter::ConvertPath(const CSvgPath& path, int paintFlags)
{
    // Paths and basic shapes are numbered from 1 in document order.
    const int number = ++m_pathNumber;
    const std::size_t count = path.GetSegmentCount();
    if (count == 0)
        return;
    CPathOutline records(SubpathSizes(path));
    PathPoint start, lastCubic, lastQuadratic;
    // Starting as a move makes an S or T in first position take the pen as its control instead of
    // reflecting a control that no curve has set.
    char previous = 'm';
    // A path whose first segment has fewer than two numbers starts its box at the pen.
    const CSvgPathSegment first = path.GetSegment(0);
    CBounds box = first.arguments.size() >= 2 ? CBounds(20.0 * first.arguments[0], 20.0 * first.arguments[1])
                                              : CBounds(0.0, 0.0);
    // SplitCubicToQuads fills four triples of start, control and end, so piece 2 uses out[7] and
    // out[8]; the starts are not needed, as the pen is there already. lastCubic keeps the cubic's
    // own second control, which S reflects, not one of the quadratic controls.
    auto cubicTo = [&](PathPoint p1, PathPoint p2, PathPoint p3) {
        const PathPoint in[4] = {records.pen, p1, p2, p3};
        PathPoint out[12];
        SplitCubicToQuads(in, out);
        for (int piece = 0; piece < 4; ++piece) {
            records.CurveTo(out[3 * piece + 1], out[3 * piece + 2]);
            box.Add(records.pen);
        }
        lastCubic = p2;
    };

    for (std::size_t s = 0; s < count; ++s) {
        const CSvgPathSegment segment = path.GetSegment(s);
        const char command = segment.command;
        const bool relative = command >= 'a' && command <= 'z';
        const std::span<const double> v = segment.arguments;
        // A point of the segment: absolute, or relative to the pen at the segment set's start.
        auto point = [&](PathPoint base, double x, double y) {
            return relative ? Offset(base, Twips(x), Twips(y)) : PathPoint{Twips(x), Twips(y)};
        };
        switch (command) {
        case 'M':
        case 'm':
            // Pairs after the first draw lines, as path data defines them.
            for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
                const PathPoint p = point(records.pen, v[i], v[i + 1]);
                // The first pair sets the point that Z returns to. With the pen at (0, 0), "m 10
                // 10 5 0" moves to (200, 200) and then draws to (300, 200), as later relative
                // pairs count from the new pen.
                if (i == 0) {
                    records.MoveTo(p);
                    start = p;
                } else {
                    records.LineTo(p);
                }
                box.Add(records.pen);
            }
            break;
        case 'L':
        case 'l':
            // The bound skips a trailing number without a partner.
            for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
                records.LineTo(point(records.pen, v[i], v[i + 1]));
                box.Add(records.pen);
            }
            break;
        case 'H':
        case 'h':
            for (double value : v) {
                // Added in 64 bits and clamped, as in Offset, while y stays at the pen's.
                const int32_t x = relative ? ClampCoordinate(int64_t{records.pen.x} + Twips(value)) : Twips(value);
                records.LineTo({x, records.pen.y});
                box.Add(records.pen);
            }
            break;
        case 'V':
        case 'v':
            for (double value : v) {
                const int32_t y = relative ? ClampCoordinate(int64_t{records.pen.y} + Twips(value)) : Twips(value);
                records.LineTo({records.pen.x, y});
                box.Add(records.pen);
            }
            break;
        case 'C':
        case 'c':
            for (std::size_t i = 0; i + 5 < v.size(); i += 6) {
                // The three points of a set count from the pen as it was before the set, while the
                // next set starts from the new pen.
                const PathPoint base = records.pen;
                cubicTo(point(base, v[i], v[i + 1]), point(base, v[i + 2], v[i + 3]), point(base, v[i + 4], v[i + 5]));
                previous = command;
            }
            break;
        case 'S':
        case 's':
            for (std::size_t i = 0; i + 3 < v.size(); i += 4) {
                const PathPoint base = records.pen;
                // A second set in the same S segment reflects the control of the first, which is
                // why previous is updated inside the loop.
                const PathPoint p1 = IsCubicCommand(previous) ? Reflect(lastCubic, base) : base;
                cubicTo(p1, point(base, v[i], v[i + 1]), point(base, v[i + 2], v[i + 3]));
                previous = command;
            }
            break;
        case 'Q':
        case 'q':
        case 'T':
        case 't': {
            const bool smooth = command == 'T' || command == 't';
            const std::size_t step = smooth ? 2 : 4;
            // Takes 2 numbers per set for T and 4 for Q; an incomplete last set is skipped.
            for (std::size_t i = 0; i + step - 1 < v.size(); i += step) {
                const PathPoint base = records.pen;
                // Relative quadratic points are summed in doubles before truncating.
                auto quadPoint = [&](double x, double y) {
                    // With the pen at 10 twips, a relative x of -0.07 gives 8.6 and so 8;
                    // truncating the offset first would give 9.
                    return relative ? PathPoint{ClampCoordinate(TruncToInt32(20.0 * x + base.x)),
                                                ClampCoordinate(TruncToInt32(20.0 * y + base.y))}
                                    : PathPoint{Twips(x), Twips(y)};
                };
                PathPoint control;
                if (smooth)
                    control = IsQuadraticCommand(previous) ? Reflect(lastQuadratic, base) : base;
                else
                    control = quadPoint(v[i], v[i + 1]);
                const PathPoint end = smooth ? quadPoint(v[i], v[i + 1]) : quadPoint(v[i + 2], v[i + 3]);
                records.CurveTo(control, end);
                box.Add(records.pen);
                // T stores its reflected control too, so the next T reflects that one in turn.
                lastQuadratic = control;
                previous = command;
            }
            break;
        }
        case 'Z':
        case 'z':
            // No edge of zero length is added when the pen is already back. start stays set, so
            // drawing that follows without a move goes on from it.
            if (!(records.pen == start))
                records.LineTo(start);
            break;
        default:
            // Arcs and unknown commands leave the pen where it is.
            break;
        }
        // Another command in between, such as H, ends the chain: the next S or T then finds no
        // curve here and uses the pen.
        previous = command;
    }

    const CSvgStyle& style = path.GetStyle();
    std::unique_ptr<CSwfDefineShapeTag> shape;
    int fill0 = 0, fill1 = 0, line = 0;
    // Compares the final pen with the start of the last subpath, so a path whose last edge returns
    // there counts as closed without a Z. An open path gets no fill below.
    const bool closed = records.pen == start;
    auto tag = std::make_unique<CTwipsRect>();
    tag->Set(TruncToInt32(box.minX), TruncToInt32(box.minY), TruncToInt32(box.maxX), TruncToInt32(box.maxY));
    const CSvgKeywordProperty* rule = style.FindAs<CSvgKeywordProperty>(SvgProperty::FillRule);
    // Non-zero is the default when no fill rule is found.
    const bool nonZero = !rule || rule->GetValue() == SvgFillNonZero;
    const CSvgPaint* fill = style.FindAs<CSvgPaint>(SvgProperty::Fill);
    const CSvgPaint* stroke = style.FindAs<CSvgPaint>(SvgProperty::Stroke);
    const bool filled = (paintFlags & SvgPaintFlags::Fill) && closed && fill && fill->GetKind() != SvgPaintNone;
    const bool stroked = (paintFlags & SvgPaintFlags::Stroke) && stroke && stroke->GetKind() == SvgPaintColor;
    // Translucent paints (fill-opacity, stroke-opacity, opacity) need the
    // colours with alpha of a DefineShape3; opaque drawings keep DefineShape.
    const int fillAlpha = PaintAlpha(style, SvgProperty::FillOpacity);
    const int strokeAlpha = PaintAlpha(style, SvgProperty::StrokeOpacity);
    // One translucent paint is enough to switch the whole shape, and an opaque paint beside it
    // then carries alpha 255. A paint that is not drawn has no say.
    const bool withAlpha = (filled && fillAlpha < 255) || (stroked && strokeAlpha < 255);
    if (withAlpha)
        shape = std::make_unique<CSwfDefineShape3Tag>(std::move(tag));
    else
        shape = std::make_unique<CSwfDefineShapeTag>(std::move(tag));
    // The player fills each fill style by the parity of the edges it
    // crosses, which is the even-odd rule. Under the non-zero rule a region
    // the path encloses twice or more would so come in empty: such a path's
    // fill is drawn along the edges between its filled and unfilled regions
    // instead, with the fill on their right, and its stroke along the path
    // apart. Where no region is enclosed twice the rules agree; an opaque
    // fill then takes a second, equal fill on the other side of every edge.
    // A translucent fill is painted once, from one side: painted from both,
    // its region takes it twice (an opacity of 0.5 shows as 0.75).
    FillBoundary boundary;
    // Run for filled non-zero paths alone, since the player's parity filling already matches the
    // even-odd rule.
    const FillRegionResult cut =
        filled && nonZero ? NonZeroFillBoundary(records.Subpaths(), boundary, m_stop) : FillRegionResult::Unchanged;
    const bool regions = cut == FillRegionResult::Cut;
    // The cutting is handed the stop too, so it is checked again before the result is used.
    ThrowIfStopped(m_stop);
    // Both results leave regions false, so the path is drawn along its own edges, and the caller
    // learns of it through the notes. The path is named by its id if it has one, else by its
    // number in the document.
    if (cut == FillRegionResult::TooLarge || cut == FillRegionResult::TooMuchWork) {
        const std::string id = path.GetId().Str();
        const std::string why = cut == FillRegionResult::TooLarge
                                    ? " (its outline would be cut at more than 1,000,000 crossings or into more "
                                      "than 2,000,000 pieces)"
                                    : " (too many of its pieces run close together to be cut in reasonable time)";
        m_notes.push_back((id.empty() ? "The path number " + std::to_string(number) : "The path \"" + id + "\"") +
                          " crosses itself too often to be filled as the non-zero rule fills it" + why +
                          ": it is filled by the even-odd rule, and regions it encloses twice may show empty.");
    }
    // Off for translucent fills, for even-odd paths and for cut outlines, whose edges have the
    // fill on one side.
    const bool bothSides = nonZero && fillAlpha == 255 && !regions;
    if (filled) {
        if (fill->GetKind() == SvgPaintColor) {
            auto solid = [&] {
                return withAlpha ? shape->AddFillStyle(std::make_unique<CSwfSolidFill>(ColorOf(fill->GetColor(), fillAlpha)))
                                 : shape->AddSolidFill(RgbOf(fill->GetColor()));
            };
            // Styles are numbered from 1 and 0 means none, which the later tests on fill0, fill1
            // and line rely on. solid adds a new style per call, so the two sides get separate,
            // equal entries.
            fill0 = solid();
            if (bothSides)
                fill1 = solid();
        } else if (fill->GetKind() == SvgPaintReference) {
            const std::string& id = fill->GetReference().Str();
            // A gradient without stops paints nothing (an SWF gradient needs a record).
            auto build = [&]() -> std::unique_ptr<CSwfGradientFill> {
                // Minus one asks for RGB records, which a plain DefineShape needs.
                const int alpha = withAlpha ? fillAlpha : -1;
                // Linear gradients are searched first, so one with stops wins over a radial one of
                // the same id.
                if (auto it = m_linearGradients.find(id); it != m_linearGradients.end() && HasStops(*it->second))
                    return BuildLinearGradientFill(*it->second, box.minX, box.minY, box.maxX, box.maxY, alpha);
                if (auto it = m_radialGradients.find(id); it != m_radialGradients.end() && HasStops(*it->second))
                    return BuildRadialGradientFill(*it->second, box.minX, box.minY, box.maxX, box.maxY, alpha);
                return nullptr;
            };
            // Without a usable gradient fill0 stays 0 and a stroke can still be drawn. build runs
            // again for the second side because the first fill has been moved into the shape.
            if (auto gradient = build()) {
                fill0 = shape->AddFillStyle(std::move(gradient));
                if (bothSides)
                    fill1 = shape->AddFillStyle(build());
            }
        }
    }
    if (stroked) {
        const CSvgLengthProperty* width = style.FindAs<CSvgLengthProperty>(SvgProperty::StrokeWidth);
        // A missing width is 1 unit, 20 twips; 2.5 gives 50. The clamp below fits the value to 16
        // bits and turns a negative width into 0.
        const int32_t twips = width ? TruncToInt32(20.0 * width->GetLength().GetValue()) : 20;
        const auto lineWidth = static_cast<uint16_t>(std::clamp(twips, 0, 65535));
        line = withAlpha ? shape->AddLineStyleRGBA(lineWidth, ColorOf(stroke->GetColor(), strokeAlpha))
                         : shape->AddLineStyle(lineWidth, RgbOf(stroke->GetColor()));
    }
    // Leaves before a tag is written or a depth taken; a path of moves alone, or one without
    // paint, draws nothing.
    if (!records.HasEdges() || (fill0 == 0 && fill1 == 0 && line == 0))
        return;
    shape->NewStyleGroup();
    if (regions && fill0 != 0) {
        // The single fill style goes into the right-hand slot, which is the side where the
        // boundary's edges keep the fill; the left-hand and line slots are not set.
        shape->AddRecord(std::make_unique<CSwfStyleChangeRecord>(false, false, true, false, false, 0, 0, 0, fill0, 0,
                                                                 nullptr, nullptr));
        CShapeRecordWriter fillRecords(*shape);
        for (std::size_t i = 0; i < boundary.size(); ++i) {
            const FillEdge& edge = boundary[i];
            // Edges that follow on from each other form one run. A move is written where the chain
            // breaks, and for the first edge, since nothing has placed the pen yet.
            if (i == 0 || !(fillRecords.pen == edge.from))
                fillRecords.MoveTo(edge.from);
            if (edge.curved)
                fillRecords.CurveTo(edge.control, edge.to);
            else
                fillRecords.LineTo(edge.to);
        }
        if (line != 0) {
            // The stroke's edges without fill, from the path's own start.
            shape->AddRecord(std::make_unique<CSwfStyleChangeRecord>(false, true, true, true, true, 0, 0, 0, 0, line,
                                                                     nullptr, nullptr));
            // The record above also moves to the origin and clears both fills, so a first subpath
            // drawn without a move starts there and not where the fill's edges ended.
            CShapeRecordWriter strokeRecords(*shape);
            records.WriteRecords(strokeRecords);
        }
    } else {
        // Slots without a style are left unflagged. With bothSides the two fill slots hold equal
        // styles, so the fill appears whichever side of an edge it lies on.
        shape->AddRecord(std::make_unique<CSwfStyleChangeRecord>(false, line != 0, fill1 != 0, fill0 != 0, false, 0,
                                                                 0, fill0, fill1, line, nullptr, nullptr));
        CShapeRecordWriter pathRecords(*shape);
        records.WriteRecords(pathRecords);
    }
    // The end record closes the list. The definition is then written before the placement that
    // uses its id.
    shape->AddRecord(std::make_unique<CSwfEndShapeRecord>());
    const uint16_t id = shape->GetCharacterId();
    shape->Write(m_tags);
    // The transform goes into the placement, so the shape's own coordinates stay untransformed.
    CDoubleMatrix transform;
    path.GetTransform(transform);
    PlaceCharacter(id, transform);
}

// Records the drawing in m_dc as a path, reads its points back and rebuilds them as a temporary
// CSvgPath for ConvertPath. draw must work in user units, since ConvertPath multiplies by 20.
void CSvgConverter::ConvertGdiShape(const CSvgElement& element, DrawCallback draw)
{
    m_dc.BeginPath();
    const int flags = draw(*m_root, m_dc, element);
    m_dc.EndPath();
    std::vector<PathPoint> points;
    std::vector<uint8_t> types;
    if (m_dc.GetPath(points, types) <= 0) {
        // A shape without points still uses up a number, as an empty path does, so the numbers in
        // later notes keep counting elements.
        ++m_pathNumber;
        return;
    }
    // Lives for this call. It takes over the element's parent, document, transforms, style and id,
    // so that ConvertPath treats it like the element itself.
    CSvgPath path(element.GetParent(), element.GetDocument());
    PathPoint start, current;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The close flag is combined with the point type, so it is masked off for these
        // comparisons and tested by itself below.
        const uint8_t type = types[i] & ~PathPointType::CloseFigure;
        const PathPoint p = points[i];
        if (type == PathPointType::MoveTo) {
            path.AddSegment('M', {double(p.x), double(p.y)});
            start = current = p;
        } else if (type == PathPointType::LineTo) {
            path.AddSegment('L', {double(p.x), double(p.y)});
            current = p;
        } else if (type == PathPointType::BezierTo && i + 2 < points.size()) {
            // A Bezier takes three points. Stepping i to the last of them also makes the close
            // test below read that point's flag.
            path.AddSegment('C', {double(p.x), double(p.y), double(points[i + 1].x), double(points[i + 1].y),
                                  double(points[i + 2].x), double(points[i + 2].y)});
            i += 2;
            current = points[i];
        }
        // Z is added when closing needs an edge; a figure already back at its start counts as
        // closed without it.
        if ((types[i] & PathPointType::CloseFigure) && !(current == start)) {
            path.AddSegment('Z', {});
            current = start;
        }
    }
    path.GetTransforms() = element.GetTransforms();
    path.GetStyle().ShareFrom(element.GetStyle());
    path.SetId(element.GetId());
    ConvertPath(path, flags);
}

// The SWF gradient square runs from -16384 to 16384, so the matrix scales its width of 32768 to
// the distance between the two ends, turns it to their angle and centres it between them. Ends at
// (0, 0) and (8192, 0) give a scale of 0.25, stored as 16384, and a translation of (4096, 0).
std::unique_ptr<CSwfGradientFill> CSvgConverter::BuildLinearGradientFill(const CSvgGradient& gradient, double minX,
                                                                         double minY, double maxX, double maxY,
                                                                         int alpha) const
{
    const CDoubleMatrix g = GradientTransform(gradient);
    auto resolve = [&](const char* name, bool horizontal) {
        const CSvgLength& length = gradient.Get(name);
        // Bounding-box units are fractions of the box: with minX 200 and maxX 600, an x1 of 0.25
        // gives 300. The box is already in twips, so the factor 20 is for user-space lengths
        // alone.
        if (gradient.GetUnits() == SvgObjectBoundingBox)
            return horizontal ? minX + length.ToUserUnits() * (maxX - minX) : minY + length.ToUserUnits() * (maxY - minY);
        return 20.0 * length.ToUserUnits(horizontal ? RootWidth() : RootHeight());
    };
    const double x1 = resolve("x1", true), y1 = resolve("y1", false);
    const double x2 = resolve("x2", true), y2 = resolve("y2", false);
    // The ends are transformed before length and angle are taken, so both include what the
    // gradient transform does to them.
    const double p1x = g.MapX(x1, y1), p1y = g.MapY(x1, y1);
    const double p2x = g.MapX(x2, y2), p2y = g.MapY(x2, y2);
    const double length = std::hypot(p2x - p1x, p2y - p1y);
    const double angle = std::atan2(p2y - p1y, p2x - p1x);
    const double scale = length / 32768.0;
    auto matrix = std::make_unique<CSwfMatrix>();
    const int32_t s = TruncToInt32(65536.0 * scale * std::cos(angle));
    matrix->Set(true, s, s, true, TruncToInt32(65536.0 * scale * std::sin(angle)),
                TruncToInt32(65536.0 * (-scale * std::sin(angle))), TruncToInt32((p1x + p2x) / 2.0),
                TruncToInt32((p1y + p2y) / 2.0));
    return std::make_unique<CSwfGradientFill>(true, std::move(matrix), GradientRecords(gradient, alpha));
}

// The radial gradient's circle has radius 16384 in the gradient square, so the scale is the wanted
// radius in twips over 16384.
std::unique_ptr<CSwfGradientFill> CSvgConverter::BuildRadialGradientFill(const CSvgGradient& gradient, double minX,
                                                                         double minY, double maxX, double maxY,
                                                                         int alpha) const
{
    const CDoubleMatrix g = GradientTransform(gradient);
    auto matrix = std::make_unique<CSwfMatrix>();
    if (gradient.GetUnits() == SvgObjectBoundingBox) {
        const double w = maxX - minX, h = maxY - minY;
        const double cx = gradient.Get("cx").ToUserUnits(), cy = gradient.Get("cy").ToUserUnits();
        const double r = gradient.Get("r").ToUserUnits();
        // Width and height scale apart, so a box that is not square gives an ellipse. With r 0.5
        // and w 8192 the horizontal scale is 0.25, stored as 16384.
        matrix->Set(true, TruncToInt32(65536.0 * r * w / 16384.0), TruncToInt32(65536.0 * r * h / 16384.0), true, 0, 0,
                    TruncToInt32(minX + g.MapX(cx, cy) * w), TruncToInt32(minY + g.MapY(cx, cy) * h));
    } else {
        // User-space centres and radii are lengths in user units, like a linear gradient's ends.
        const double cx = 20.0 * gradient.Get("cx").ToUserUnits(RootWidth());
        const double cy = 20.0 * gradient.Get("cy").ToUserUnits(RootHeight());
        const double r = 20.0 * gradient.Get("r").ToUserUnits(RootWidth());
        // One scale serves both axes: a radius of 10 units is 200 twips and gives 800.
        const int32_t s = TruncToInt32(65536.0 * r / 16384.0);
        matrix->Set(true, s, s, true, 0, 0, TruncToInt32(g.MapX(cx, cy)), TruncToInt32(g.MapY(cx, cy)));
    }
    return std::make_unique<CSwfGradientFill>(false, std::move(matrix), GradientRecords(gradient, alpha));
}

namespace {

// The cast is unchecked: element has to be a CSvgLengthsElement, which depends on ConvertChildren
// choosing the draw function that fits the kind.
double Resolve(const CSvgElement& element, const char* name, double reference)
{
    return static_cast<const CSvgLengthsElement&>(element).Get(name).ToUserUnits(reference);
}

// The two radii of a rounded rect or an ellipse as SVG takes them: a radius
// that is missing, or negative and so not a radius, is the other one; neither
// gives no radius at all.
void PairedRadii(const CSvgLengthsElement& element, double w, double h, double& rx, double& ry)
{
    rx = element.Get("rx").ToUserUnits(w);
    ry = element.Get("ry").ToUserUnits(h);
    // Has tells a missing radius from one written as 0: rx 0 with ry 4 stays 0 and 4, while a
    // missing rx becomes 4.
    const bool hasRx = element.Has("rx") && rx >= 0, hasRy = element.Has("ry") && ry >= 0;
    if (!hasRx && !hasRy)
        rx = ry = 0;
    else if (!hasRy)
        ry = rx;
    else if (!hasRx)
        rx = ry;
}

// Basic shapes are drawn on a grid of whole user units: 10.7 becomes 10, which ConvertPath later
// turns into 200 twips.
int32_t Unit(double v)
{
    return ClampCoordinate(TruncToInt32(v));
}

void DrawEllipseBox(CDrawingContext& dc, double left, double top, double right, double bottom)
{
    dc.Ellipse(Unit(left), Unit(top), Unit(right), Unit(bottom));
}

}  // namespace

int DrawSvgRect(const CSvgRoot& root, CDrawingContext& dc, const CSvgElement& element)
{
    const double w = root.GetWidth().ToUserUnits(0.0), h = root.GetHeight().ToUserUnits(0.0);
    const double x = Resolve(element, "x", w), width = Resolve(element, "width", w);
    const double y = Resolve(element, "y", h), height = Resolve(element, "height", h);
    double rx = 0, ry = 0;
    PairedRadii(static_cast<const CSvgLengthsElement&>(element), w, h, rx, ry);
    const int32_t X = Unit(x), Y = Unit(y);
    // A radius under one unit in either direction counts as none. The outline then runs down the
    // left side, along the bottom and back over the right side and top, ending on its first point
    // so that it is closed.
    if (Unit(rx) == 0 || Unit(ry) == 0) {
        dc.MoveTo(X, Y);
        dc.LineTo(X, Unit(y + height));
        dc.LineTo(Unit(x + width), Unit(y + height));
        dc.LineTo(Unit(x + width), Y);
        dc.LineTo(X, Y);
        return SvgPaintFlags::Fill | SvgPaintFlags::Stroke;
    }
    // Radii stop at half the side, so that neighbouring arcs meet in the middle at most.
    rx = std::min(rx, width * 0.5);
    ry = std::min(ry, height * 0.5);
    // Controls lie 0.448 of the radius from the corner, which is 0.552 of it from the arc's end,
    // the usual Bezier fit of a quarter ellipse.
    constexpr double k = 0.448;
    std::vector<PathPoint> points;
    std::vector<uint8_t> types;
    auto add = [&](double px, double py, uint8_t type) {
        points.push_back({Unit(px), Unit(py)});
        types.push_back(type);
    };
    auto bezier = [&](double ax, double ay, double bx, double by, double cx, double cy) {
        add(ax, ay, PathPointType::BezierTo);
        add(bx, by, PathPointType::BezierTo);
        add(cx, cy, PathPointType::BezierTo);
    };
    // Starts at the right end of the top-left arc and goes round by the left side, the bottom and
    // the right side, back to this point.
    add(x + rx, y, PathPointType::MoveTo);
    bezier(x + k * rx, y, x, y + k * ry, x, y + ry);
    // When the radius is half the side, the two arcs meet and the straight part is left out: a
    // height of 20 with ry 10 has none.
    if (ry < height * 0.5)
        add(x, y + height - ry, PathPointType::LineTo);
    bezier(x, y + height - k * ry, x + k * rx, y + height, x + rx, y + height);
    if (rx < width * 0.5)
        add(x + width - rx, y + height, PathPointType::LineTo);
    bezier(x + width - k * rx, y + height, x + width, y + height - k * ry, x + width, y + height - ry);
    if (ry < height * 0.5)
        add(x + width, y + ry, PathPointType::LineTo);
    bezier(x + width, y + k * ry, x + width - k * rx, y, x + width - rx, y);
    if (rx < width * 0.5)
        add(x + rx, y, PathPointType::LineTo);
    dc.PolyDraw(points, types);
    return SvgPaintFlags::Fill | SvgPaintFlags::Stroke;
}

int DrawSvgCircle(const CSvgRoot& root, CDrawingContext& dc, const CSvgElement& element)
{
    const double w = root.GetWidth().ToUserUnits(0.0), h = root.GetHeight().ToUserUnits(0.0);
    const double cx = Resolve(element, "cx", w), r = Resolve(element, "r", w), cy = Resolve(element, "cy", h);
    // The circle is passed as its bounding box, truncated side by side: with cx 10 and r 4.5 the
    // sides 5.5 and 14.5 become 5 and 14.
    DrawEllipseBox(dc, cx - r, cy - r, r + cx, r + cy);
    return SvgPaintFlags::Fill | SvgPaintFlags::Stroke;
}

int DrawSvgEllipse(const CSvgRoot& root, CDrawingContext& dc, const CSvgElement& element)
{
    const double w = root.GetWidth().ToUserUnits(0.0), h = root.GetHeight().ToUserUnits(0.0);
    const double cx = Resolve(element, "cx", w), cy = Resolve(element, "cy", h);
    double rx = 0, ry = 0;
    // Shares the radius rule of rounded rects, so an ellipse with rx alone is drawn as a circle.
    PairedRadii(static_cast<const CSvgLengthsElement&>(element), w, h, rx, ry);
    DrawEllipseBox(dc, cx - rx, cy - ry, cx + rx, ry + cy);
    return SvgPaintFlags::Fill | SvgPaintFlags::Stroke;
}

int DrawSvgLine(const CSvgRoot& root, CDrawingContext& dc, const CSvgElement& element)
{
    const double w = root.GetWidth().ToUserUnits(0.0), h = root.GetHeight().ToUserUnits(0.0);
    dc.MoveTo(Unit(Resolve(element, "x1", w)), Unit(Resolve(element, "y1", h)));
    dc.LineTo(Unit(Resolve(element, "x2", w)), Unit(Resolve(element, "y2", h)));
    // A line encloses nothing, so the fill is withheld.
    return SvgPaintFlags::Stroke;
}

int DrawSvgPolyline(const CSvgRoot&, CDrawingContext& dc, const CSvgElement& element)
{
    const auto& polyline = static_cast<const CSvgPolyline&>(element);
    // A last number without a partner is ignored, and with no full pair the loop draws nothing.
    const std::size_t n = polyline.GetCoordinateCount() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        const int32_t x = Unit(polyline.GetCoordinate(2 * i)), y = Unit(polyline.GetCoordinate(2 * i + 1));
        if (i == 0)
            dc.MoveTo(x, y);
        else
            dc.LineTo(x, y);
    }
    // Without the fill flag a polyline is stroked alone, even if its ends meet.
    return SvgPaintFlags::Stroke;
}

int DrawSvgPolygon(const CSvgRoot&, CDrawingContext& dc, const CSvgElement& element)
{
    const auto& polygon = static_cast<const CSvgPolyline&>(element);
    const std::size_t n = polygon.GetCoordinateCount() / 2;
    // Returns before the first two coordinates are read, which need at least one full pair.
    if (n == 0)
        return SvgPaintFlags::Fill | SvgPaintFlags::Stroke;
    const double x0 = polygon.GetCoordinate(0), y0 = polygon.GetCoordinate(1);
    dc.MoveTo(Unit(x0), Unit(y0));
    for (std::size_t i = 1; i < n; ++i) {
        const double x = polygon.GetCoordinate(2 * i), y = polygon.GetCoordinate(2 * i + 1);
        // A point that repeats the first within 0.0001 ends the list, since CloseFigure supplies
        // the closing edge itself.
        if (std::fabs(x - x0) < 0.0001 && std::fabs(y - y0) < 0.0001)
            break;
        dc.LineTo(Unit(x), Unit(y));
    }
    // Marks the figure closed, so that ConvertGdiShape adds the Z that returns to the start and
    // ConvertPath can fill it.
    dc.CloseFigure();
    return SvgPaintFlags::Fill | SvgPaintFlags::Stroke;
}
