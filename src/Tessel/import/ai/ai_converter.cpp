/*
 * Turns a loaded vector document into a one-frame SWF by walking its objects as a stream of
 * drawing operators. ConvertDocument first copies the gradients into a shared table and takes the
 * bounds that give the frame and the y flip, because the walk depends on both. Path operators
 * gather points in a path, colour and width operators change a paint state that outlives the call,
 * and a paint operator turns the two into a shape tag that is written and placed at the next
 * depth. Between compound markers the styles and records collect in the innermost open compound
 * instead, and the end marker writes them as one shape. The gradient table is emptied when the
 * converter goes.
 */
#include "Tessel/import/ai/ai_converter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

#include "Tessel/core/geometry/curves.h"
#include "Tessel/core/values/truncate.h"
#include "Tessel/import/vector/vector_frame.h"
#include "Tessel/swf/writer/swf_media.h"
#include "Tessel/swf/writer/swf_shape.h"
#include "Tessel/swf/writer/swf_tags.h"

namespace {

// The current paint, as the operators seen so far have left it. The two set flags tell a colour
// that was really given from the initial value: a paint outside a compound leaves out a stroke or
// fill whose flag is still down.
struct PaintState {
    AiRgb stroke;
    bool strokeSet = false;
    AiRgb fill;
    bool fillSet = false;
    int32_t lineWidth = 0;
};

// One instance for the whole process, not one per converter, so the free Set and Get functions
// below all work on the same state.
PaintState& PaintValues() {
    static PaintState state;
    return state;
}

// Stops stay in the order they were added. BuildGradientFill sorts an index list and leaves this
// one alone.
struct GradientEntry {
    int type = 0;
    std::vector<std::pair<AiRgb, int>> stops;
};

std::map<std::string, GradientEntry>& GradientTable() {
    static std::map<std::string, GradientEntry> table;
    return table;
}

const GradientEntry* FindGradient(const std::string& name) {
    const auto it = GradientTable().find(name);
    return it == GradientTable().end() ? nullptr : &it->second;
}

// Differences of two 32-bit coordinates can need 33 bits, so callers subtract in 64 bits and pin
// the result to the 32-bit range here.
int32_t Saturate(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// Truncates, then keeps the low eight bits without clamping: 127.5 gives 127, and 256 would give
// 0.
uint8_t LowByte(double value) { return static_cast<uint8_t>(TruncToInt32(value) & 0xFF); }

std::unique_ptr<CSwfColor> SwfColor(AiRgb c) { return std::make_unique<CSwfColor>(c.red, c.green, c.blue); }

// SWF line widths are 16-bit twips, 20 to the point. The product is taken in 64 bits before it is
// clamped: 3 gives 60, 4000 gives 80000 and so 65535, and a negative width gives 0.
uint16_t TwipsWidth(int32_t points) { return static_cast<uint16_t>(std::clamp<int64_t>(int64_t{20} * points, 0, 0xFFFF)); }

std::unique_ptr<CTwipsRect> Rect(const CTwipsRect& r) { return std::make_unique<CTwipsRect>(r); }

// The record's constructor takes the flag for fill 1 before the one for fill 0, but the fill
// numbers in the opposite order. This wrapper hides that difference, so keep the two orders apart
// when changing it. A style whose flag is false keeps its present value in the player.
std::unique_ptr<CSwfStyleChangeRecord> StyleChange(bool hasLine, bool hasFill0, bool hasFill1, int32_t line,
                                                   int32_t fill0, int32_t fill1) {
    return std::make_unique<CSwfStyleChangeRecord>(false, hasLine, hasFill1, hasFill0, false, 0, 0, fill0, fill1,
                                                   line, nullptr, nullptr);
}

std::unique_ptr<CSwfStyleChangeRecord> MoveRecord(PathPoint p) {
    return std::make_unique<CSwfStyleChangeRecord>(false, false, false, false, true, p.x, p.y, 0, 0, 0, nullptr,
                                                   nullptr);
}

// Custom colours are read through their CMYK values. Whatever is not gray or CMYK falls to the
// default case and is cast to an RGB colour, so the caller must pass colour objects alone.
// Components run from 0 to 1 and are truncated: a gray of 0.5 becomes 127.
AiRgb ColorOf(const CAiObject& object) {
    int r = 0, g = 0, b = 0;
    switch (object.GetType()) {
        case AiObjectType::StrokeGray:
        case AiObjectType::FillGray: {
            const uint8_t v = LowByte(static_cast<const CAiGrayColor&>(object).gray * 255.0);
            return {v, v, v};
        }
        case AiObjectType::StrokeCmyk:
        case AiObjectType::FillCmyk:
        case AiObjectType::StrokeCustomColor:
        case AiObjectType::FillCustomColor: {
            const auto& c = static_cast<const CAiCmykColor&>(object);
            CmykToRgb(c.cyan, c.magenta, c.yellow, c.black, r, g, b);
            break;
        }
        default: {
            const auto& c = static_cast<const CAiRgbColor&>(object);
            r = TruncToInt32(c.red * 255.0);
            g = TruncToInt32(c.green * 255.0);
            b = TruncToInt32(c.blue * 255.0);
            break;
        }
    }
    return {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
}

}  // namespace

void SetAiStrokeColor(AiRgb color) {
    PaintValues().stroke = color;
    PaintValues().strokeSet = true;
}
AiRgb GetAiStrokeColor() { return PaintValues().stroke; }
bool IsAiStrokeSet() { return PaintValues().strokeSet; }
void SetAiFillColor(AiRgb color) {
    PaintValues().fill = color;
    PaintValues().fillSet = true;
}
AiRgb GetAiFillColor() { return PaintValues().fill; }
bool IsAiFillSet() { return PaintValues().fillSet; }
void SetAiLineWidth(int32_t width) { PaintValues().lineWidth = width; }
int32_t GetAiLineWidth() { return PaintValues().lineWidth; }

// The first stop creates the table entry, and further stops under the same name are appended to
// it, so a table left from an earlier conversion would double them.
void AddAiGradientStop(const std::string& name, AiRgb color, int ratio) {
    GradientTable()[name].stops.emplace_back(color, ratio);
}
// Does nothing for a name that has no stops yet, so it must be called after AddAiGradientStop.
void SetAiGradientType(const std::string& name, int type) {
    const auto it = GradientTable().find(name);
    if (it != GradientTable().end()) it->second.type = type;
}
// Returns -1 for an unknown name, since 0 is a real type: the one BuildGradientFill treats as
// linear.
int GetAiGradientType(const std::string& name) {
    const GradientEntry* entry = FindGradient(name);
    return entry ? entry->type : -1;
}
int GetAiGradientStopCount(const std::string& name) {
    const GradientEntry* entry = FindGradient(name);
    return entry ? static_cast<int>(entry->stops.size()) : -1;
}
bool HasAiGradient(const std::string& name) { return FindGradient(name) != nullptr; }
// An unknown name or an index out of range gives a default colour, not an error. The ratio getter
// answers 0 in the same cases.
AiRgb GetAiGradientStopColor(const std::string& name, int i) {
    const GradientEntry* entry = FindGradient(name);
    if (!entry || i < 0 || static_cast<size_t>(i) >= entry->stops.size()) return {};
    return entry->stops[static_cast<size_t>(i)].first;
}
int GetAiGradientStopRatio(const std::string& name, int i) {
    const GradientEntry* entry = FindGradient(name);
    if (!entry || i < 0 || static_cast<size_t>(i) >= entry->stops.size()) return 0;
    return entry->stops[static_cast<size_t>(i)].second;
}
void ClearAiGradientTable() { GradientTable().clear(); }

// Each ink is taken from white and then dimmed by black. With c 0, m 0.5, y 1 and k 0.5 the
// results are 127 (from 127.5), 63 (from 63.75) and 0. Nothing is clamped here; inputs are
// expected between 0 and 1.
void CmykToRgb(float c, float m, float y, float k, int& red, int& green, int& blue) {
    const double black = 1.0 - double(k);
    red = TruncToInt32((1.0 - double(c)) * black * 255.0);
    green = TruncToInt32((1.0 - double(m)) * black * 255.0);
    blue = TruncToInt32((1.0 - double(y)) * black * 255.0);
}

// ---------------------------------------------------------------------------
// Paths

void CAiPath::MoveTo(PathPoint p) {
    m_types.push_back(AiSegment::Move);
    m_points.push_back(p);
}

void CAiPath::LineTo(PathPoint p) {
    m_types.push_back(AiSegment::Line);
    m_points.push_back(p);
}

// A quad is one type but two points, so types and points don't run in step. Code that walks the
// path must advance by two points for each quad.
void CAiPath::QuadTo(PathPoint control, PathPoint end) {
    m_types.push_back(AiSegment::Quad);
    m_points.push_back(control);
    m_points.push_back(end);
}

// SWF has only quadratic curves, so a cubic becomes four of them. It starts at the last point, so
// the path must not be empty; ConvertObjects sees to that with startPath. Each piece takes three
// slots in quads (start, control, end), and the start is skipped because it is already the end of
// the piece before.
void CAiPath::CubicTo(PathPoint c1, PathPoint c2, PathPoint end) {
    const PathPoint cubic[4] = {GetLast(), c1, c2, end};
    PathPoint quads[12];
    SplitCubicToQuads(cubic, quads);
    for (int piece = 0; piece < 4; ++piece) QuadTo(quads[3 * piece + 1], quads[3 * piece + 2]);
}

// Closes the last subpath only. The walk finds the index of the latest Move's point and leaves j
// at the number of points used: for a Move to A and a Quad to B, start is 0 and j is 3, so a line
// from B to A is added. Nothing is added when the ends already meet or the path ends in a bare
// Move, which makes a second call harmless.
void CAiPath::Close() {
    if (m_points.size() < 2) return;
    size_t start = 0, j = 1;
    for (size_t i = 1; i < m_types.size(); ++i) {
        if (m_types[i] == AiSegment::Move) start = j;
        j += m_types[i] == AiSegment::Quad ? 2 : 1;
    }
    if (j == 0 || j > m_points.size()) return;
    const PathPoint last = m_points[j - 1];
    if (last == m_points[start] || m_types.back() == AiSegment::Move) return;
    LineTo(m_points[start]);
}

void CAiPath::Clear() {
    m_points.clear();
    m_types.clear();
}

// Control points count too, so the box can be larger than the drawn curve. An empty path gives an
// inverted box, with left and top at the largest value and right and bottom at the smallest.
void CAiPath::GetBounds(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const {
    left = top = INT32_MAX;
    right = bottom = INT32_MIN;
    for (const PathPoint& p : m_points) {
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x);
        bottom = std::max(bottom, p.y);
    }
}

// Moves are written as absolute positions, edges as steps from the current point. A curve's end is
// measured from its control point, as SWF wants it: from (0,0) with control (10,0) and end (10,10)
// the steps are (10,0) and (0,10). The path itself is not changed, so the caller clears it.
std::vector<std::unique_ptr<CSwfShapeRecord>> CAiPath::Records() const {
    std::vector<std::unique_ptr<CSwfShapeRecord>> records;
    PathPoint current;
    size_t at = 0;
    for (int type : m_types) {
        if (type == AiSegment::Move) {
            records.push_back(MoveRecord(m_points[at]));
            current = m_points[at++];
        } else if (type == AiSegment::Line) {
            const PathPoint p = m_points[at++];
            records.push_back(std::make_unique<CSwfStraightEdgeRecord>(Saturate(int64_t(p.x) - current.x),
                                                                       Saturate(int64_t(p.y) - current.y)));
            current = p;
        } else {
            const PathPoint control = m_points[at], end = m_points[at + 1];
            at += 2;
            records.push_back(std::make_unique<CSwfCurvedEdgeRecord>(
                Saturate(int64_t(control.x) - current.x), Saturate(int64_t(control.y) - current.y),
                Saturate(int64_t(end.x) - control.x), Saturate(int64_t(end.y) - control.y)));
            current = end;
        }
    }
    return records;
}

CAiCompoundShape::~CAiCompoundShape() = default;

// ---------------------------------------------------------------------------
// The converter

CAiConverter::CAiConverter(std::string sourcePath, std::string targetPath, uint8_t quality)
    : m_sourcePath(std::move(sourcePath)), m_targetPath(std::move(targetPath)), m_quality(quality) {}

// The gradient table outlives the converter, so it is emptied here; otherwise the next document
// would find these gradients, and stops of the same name would pile up.
CAiConverter::~CAiConverter() { ClearAiGradientTable(); }

// The document gets the same stop, so loading can be interrupted as well as the walk. Only the
// pointer is kept: the stop must live as long as the converter uses it.
void CAiConverter::SetStop(const CConversionStop* stop) {
    m_stop = stop;
    m_document.SetStop(stop);
}

void CAiConverter::Convert() {
    m_document.Load(m_sourcePath.c_str());
    ConvertDocument();
    // The last check comes before the target path is first used, so a conversion stopped by now
    // writes no output.
    ThrowIfStopped(m_stop);
    WriteOneFrameSwf(m_frame, m_tags, m_targetPath);
}

// The order matters: gradient instances look their stops up by name, and MapPoint needs the bounds
// that PrepareFrame reads. A document without objects counts as a source that could not be read.
void CAiConverter::ConvertDocument() {
    PrepareGradients();
    PrepareFrame();
    ConvertObjects(m_document);
    if (m_document.GetCount() == 0) throw CXMFException(XmfError::ReadSource);
}

void CAiConverter::PrepareFrame() {
    m_document.GetBounds(m_bounds);
    m_frame.Set(TruncToInt32(20.0 * m_bounds[0]), TruncToInt32(20.0 * m_bounds[1]), TruncToInt32(20.0 * m_bounds[2]),
                TruncToInt32(20.0 * m_bounds[3]));
}

// Converts points to twips and turns the y axis over within the document's bounds, so that the
// lower bound lands where the upper one was. With bounds 0 to 100 in y, a y of 30 becomes 2000 -
// 600 = 1400.
PathPoint CAiConverter::MapPoint(double x, double y) const {
    return {TruncToInt32(20.0 * x), TruncToInt32(20.0 * m_bounds[3] - (20.0 * y - 20.0 * m_bounds[1]))};
}

// The same change of axes for a whole matrix. Flipping y on both the input and the output side
// negates b and c and leaves a and d as they are; the translation is mapped like a point. The
// linear part is not scaled by 20.
void CAiConverter::MapMatrix(CDoubleMatrix& matrix) const {
    matrix.b = -matrix.b;
    matrix.c = -matrix.c;
    matrix.e = TruncToInt32(20.0 * matrix.e);
    matrix.f = TruncToInt32(20.0 * m_bounds[3] - (20.0 * matrix.f - 20.0 * m_bounds[1]));
}

// Calls itself for layers and groups. The path is local to each call, so a nested list neither
// sees nor changes the path its parent is building, while the paint state and the stack of open
// compounds are shared across the levels.
void CAiConverter::ConvertObjects(const CAiObjectList& list) {
    CAiPath path;
    // A curve that opens a path starts at the mapped origin.
    const auto startPath = [&] {
        if (!path.HasPoints()) path.MoveTo(MapPoint(0, 0));
    };
    for (const auto& owned : list.Objects()) {
        ThrowIfStopped(m_stop);
        const CAiObject& object = *owned;
        switch (object.GetType()) {
            case AiObjectType::Layer: ConvertObjects(static_cast<const CAiLayer&>(object)); break;
            case AiObjectType::Group: ConvertObjects(static_cast<const CAiGroup&>(object)); break;
            case AiObjectType::StrokeGray:
            case AiObjectType::StrokeCmyk:
            case AiObjectType::StrokeCustomColor:
            case AiObjectType::StrokeRgb:
                SetStrokeColor(object);
                AddCompoundLineStyle();
                break;
            case AiObjectType::FillGray:
            case AiObjectType::FillCmyk:
            case AiObjectType::FillCustomColor:
            case AiObjectType::FillRgb:
                SetFillColor(object);
                AddCompoundFillStyle();
                break;
            case AiObjectType::LineWidth:
                // The width is kept in whole points, so 1.9 counts as 1. In a compound this adds
                // no line style: the next stroke colour picks the width up.
                SetAiLineWidth(TruncToInt32(static_cast<const CAiLineWidth&>(object).width));
                break;
            case AiObjectType::MoveTo: {
                const auto& m = static_cast<const CAiMoveTo&>(object);
                path.MoveTo(MapPoint(m.x, m.y));
                break;
            }
            case AiObjectType::LineTo: {
                const auto& l = static_cast<const CAiLineTo&>(object);
                path.LineTo(MapPoint(l.x, l.y));
                break;
            }
            case AiObjectType::CurveTo: {
                const double* v = static_cast<const CAiCurveTo&>(object).values;
                startPath();
                path.CubicTo(MapPoint(v[0], v[1]), MapPoint(v[2], v[3]), MapPoint(v[4], v[5]));
                break;
            }
            case AiObjectType::CurveToV: {
                const double* v = static_cast<const CAiCurveTo4&>(object).values;
                startPath();
                // This form of curve gives no first control point: the current point serves as
                // one.
                path.CubicTo(path.GetLast(), MapPoint(v[0], v[1]), MapPoint(v[2], v[3]));
                break;
            }
            case AiObjectType::CurveToY: {
                const double* v = static_cast<const CAiCurveTo4&>(object).values;
                startPath();
                const PathPoint end = MapPoint(v[2], v[3]);
                // Here the second control point coincides with the end point.
                path.CubicTo(MapPoint(v[0], v[1]), end, end);
                break;
            }
            case AiObjectType::FillPaint: Paint(false, true, static_cast<const CAiPaint&>(object).close, path); break;
            case AiObjectType::StrokePaint: Paint(true, false, static_cast<const CAiPaint&>(object).close, path); break;
            case AiObjectType::FillStrokePaint:
                Paint(true, true, static_cast<const CAiPaint&>(object).close, path);
                break;
            case AiObjectType::NoPaint: path.Clear(); break;
            // Markers may nest: a begin pushes a compound and drops any path not yet painted, and
            // an end writes and pops the innermost one. An end with no open compound is ignored.
            case AiObjectType::CompoundMarker:
                if (static_cast<const CAiCompoundMarker&>(object).begin) {
                    m_compounds.push_back(std::make_unique<CAiCompoundShape>());
                    path.Clear();
                } else if (!m_compounds.empty()) {
                    WriteCompoundShape();
                    m_compounds.pop_back();
                }
                break;
            case AiObjectType::GradientInstance: {
                const auto& instance = static_cast<const CAiGradientInstance&>(object);
                if (m_compounds.empty()) GradientFill(path, instance);
                else CompoundGradientFill(path, instance);
                break;
            }
            case AiObjectType::TextObject: ConvertText(static_cast<const CAiTextObject&>(object)); break;
            case AiObjectType::Raster: ConvertRaster(static_cast<const CAiRaster&>(object)); break;
            default: break;
        }
    }
}

void CAiConverter::SetStrokeColor(const CAiObject& object) { SetAiStrokeColor(ColorOf(object)); }

void CAiConverter::SetFillColor(const CAiObject& object) { SetAiFillColor(ColorOf(object)); }

// Takes a copy of the width and colour as they stand now, so later changes don't alter styles
// already in the compound. Outside a compound there is nothing to add.
void CAiConverter::AddCompoundLineStyle() {
    if (!m_compounds.empty())
        m_compounds.back()->lineStyles.push_back({GetAiLineWidth(), GetAiStrokeColor()});
}

void CAiConverter::AddCompoundFillStyle() {
    if (!m_compounds.empty())
        m_compounds.back()->fillStyles.push_back(std::make_unique<CSwfSolidFill>(SwfColor(GetAiFillColor())));
}

// A fill closes the path even when the operator doesn't ask for it, while a bare stroke closes it
// only when close is 1. Either way the path is empty afterwards, so the next operator starts a new
// one.
void CAiConverter::Paint(bool stroke, bool fill, int32_t close, CAiPath& path) {
    if (fill || close == 1) path.Close();
    if (!m_compounds.empty()) {
        CAiCompoundShape& compound = *m_compounds.back();
        // The letter records how this path was painted, S, F or B, in lower case when closed.
        // CompoundGradientFill matches it against a gradient instance's paint operator to find the
        // fills to replace.
        char letter = stroke && fill ? 'B' : stroke ? 'S' : 'F';
        if (close == 1) letter = static_cast<char>(letter - 'A' + 'a');
        compound.paintLetters.push_back(letter);
        // Colours set before the compound began are not in its lists, so the current one is added
        // on first need. Style numbers start at 1, which makes the list's size the number of the
        // latest style: after two fill colours the paint uses fill 2.
        if (stroke && compound.lineStyles.empty()) AddCompoundLineStyle();
        if (fill && compound.fillStyles.empty()) AddCompoundFillStyle();
        compound.records.push_back(StyleChange(stroke, fill, false, stroke ? int32_t(compound.lineStyles.size()) : 0,
                                               fill ? int32_t(compound.fillStyles.size()) : 0, 0));
        for (auto& record : path.Records()) compound.records.push_back(std::move(record));
        path.Clear();
        return;
    }
    CSwfDefineShapeTag shape(Rect(m_frame));
    bool any = false;
    AddShapeStyles(shape, stroke, fill, any);
    if (any) WritePathShape(shape, close == 1, path);
    path.Clear();
}

// Number 0 means no style. When neither colour has been set, any stays false and Paint writes no
// shape. The line and the fill can be chosen in two separate records because each changes only the
// style its flag names.
void CAiConverter::AddShapeStyles(CSwfDefineShapeTag& shape, bool stroke, bool fill, bool& any) {
    int32_t line = 0, fillStyle = 0;
    if (stroke && IsAiStrokeSet()) line = shape.AddLineStyle(TwipsWidth(GetAiLineWidth()), SwfColor(GetAiStrokeColor()));
    if (fill && IsAiFillSet()) fillStyle = shape.AddSolidFill(SwfColor(GetAiFillColor()));
    any = line != 0 || fillStyle != 0;
    if (!any) return;
    shape.NewStyleGroup();
    if (line != 0) shape.AddRecord(StyleChange(true, false, false, line, 0, 0));
    if (fillStyle != 0) shape.AddRecord(StyleChange(false, true, false, 0, fillStyle, 0));
}

void CAiConverter::WritePathShape(CSwfDefineShapeTag& shape, bool close, CAiPath& path) {
    if (close) path.Close();
    for (auto& record : path.Records()) shape.AddRecord(std::move(record));
    shape.AddRecord(std::make_unique<CSwfEndShapeRecord>());
    // The definition has to be in the tag stream before the tag that places it.
    shape.Write(m_tags);
    Place(shape.GetCharacterId(), nullptr);
}

void CAiConverter::WriteCompoundShape() {
    CAiCompoundShape& compound = *m_compounds.back();
    CSwfDefineShapeTag shape(Rect(m_frame));
    // Styles go in by list order because the collected records already refer to them by position.
    // Fills and records are moved into the shape, which leaves the compound empty and ready to be
    // popped.
    for (const auto& entry : compound.lineStyles) shape.AddLineStyle(TwipsWidth(entry.width), SwfColor(entry.color));
    for (auto& fill : compound.fillStyles) shape.AddFillStyle(std::move(fill));
    compound.fillStyles.clear();
    shape.NewStyleGroup();
    for (auto& record : compound.records) shape.AddRecord(std::move(record));
    compound.records.clear();
    shape.AddRecord(std::make_unique<CSwfEndShapeRecord>());
    shape.Write(m_tags);
    Place(shape.GetCharacterId(), nullptr);
}

// Takes a new depth for each object. Higher depths draw over lower ones, so shapes keep the
// stacking order in which they were converted.
void CAiConverter::Place(uint16_t characterId, std::unique_ptr<CSwfMatrix> matrix) {
    // A frame has 65535 depths; what comes after them is defined but not placed.
    if (m_nextDepth > 0xFFFF) return;
    CSwfPlaceObject2Tag place(false, false, true, false, static_cast<uint16_t>(m_nextDepth++), characterId,
                              std::move(matrix), nullptr, 0, nullptr, 0);
    place.Write(m_tags);
}

// ---------------------------------------------------------------------------
// Gradients

void CAiConverter::PrepareGradients() {
    for (const auto& gradient : m_document.Gradients().Gradients()) {
        // A gradient without stops never enters the table, and neither does one whose stops all
        // have an unhandled colour style. An instance that names it makes BuildGradientFill throw.
        if (gradient->Stops().empty()) continue;
        const std::string name = gradient->GetName().Str();
        for (const auto& stop : gradient->Stops()) {
            // Turns a ramp point in percent into a ratio from 0 to 255: 50 gives 127 and 100 gives
            // 255.
            const int ratio = TruncToInt32(stop->GetRampPoint() * 0.01 * 255.0) & 0xFF;
            AiRgb color;
            int r = 0, g = 0, b = 0;
            switch (stop->GetColorStyle()) {
                case AiColorStyle::Gray: {
                    const uint8_t v = LowByte(stop->gray * 255.0);
                    color = {v, v, v};
                    break;
                }
                case AiColorStyle::Cmyk:
                case AiColorStyle::CustomCmyk:
                    CmykToRgb(stop->cmyk[0], stop->cmyk[1], stop->cmyk[2], stop->cmyk[3], r, g, b);
                    color = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
                    break;
                case AiColorStyle::CmykRgb:
                case AiColorStyle::CustomCmykRgb:
                    color = {LowByte(stop->rgb[0] * 255.0), LowByte(stop->rgb[1] * 255.0),
                             LowByte(stop->rgb[2] * 255.0)};
                    break;
                default: continue;
            }
            AddAiGradientStop(name, color, ratio);
        }
        SetAiGradientType(name, gradient->GetType());
    }
}

// Makes a new fill on each call, since every style list owns its entries. The path must still hold
// its points, because its bounding box sets the height and centre offsets of the gradient matrix.
// A name missing from the table fails the conversion as an unreadable source.
std::unique_ptr<CSwfFillStyle> CAiConverter::BuildGradientFill(const CAiPath& path,
                                                               const CAiGradientInstance& instance) {
    const std::string name = instance.name.Str();
    if (!HasAiGradient(name)) throw CXMFException(XmfError::ReadSource);
    const int count = GetAiGradientStopCount(name);
    const bool linear = GetAiGradientType(name) == 0;
    // Players read the records in ascending ratio and draw nothing sensible
    // otherwise: both kinds list their stops by ramp point, file order among
    // equals, ratio 0 at the instance's origin.
    std::vector<int> order(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) order[static_cast<size_t>(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return GetAiGradientStopRatio(name, a) < GetAiGradientStopRatio(name, b);
    });
    auto records = std::make_unique<CSwfGradient>();
    for (int i : order)
        records->Add(std::make_unique<CSwfGradientRecord>(static_cast<uint8_t>(GetAiGradientStopRatio(name, i)),
                                                          SwfColor(GetAiGradientStopColor(name, i))));
    int32_t left, top, right, bottom;
    path.GetBounds(left, top, right, bottom);
    // The box counts both edges and is worked out in 64 bits, so wide paths don't overflow. From 0
    // to 1999 w is 2000 and w2 1000; the halves are whole twips.
    const int64_t w = int64_t(right) - left + 1, h = int64_t(bottom) - top + 1;
    const double w2 = double(w / 2), h2 = double(h / 2);
    const double* v = instance.values;
    const double xOrigin = v[0], yOrigin = v[1], angle = v[2], length = v[3];

    CDoubleMatrix g;
    if (!(angle > -0.0001 && angle < 0.0001)) g.RotateAbout(angle * -0.017453292519944444, xOrigin, yOrigin);
    CDoubleMatrix next;
    // A SWF gradient is drawn in a square 32768 units wide, so the scale is the wanted size in
    // twips over 32768. A length of 100 gives 2000 / 32768, stored as 4000 in 16.16 form when
    // there is no rotation and the instance's matrix is the identity. The products alternate
    // between next and g so that neither is overwritten while it is being read.
    g.Multiply(next, CDoubleMatrix(length * 20.0 / 32768.0, 0, 0, double(h) / 32768.0, 20.0 * xOrigin + w2,
                                   20.0 * yOrigin + h2));
    next.Multiply(g, CDoubleMatrix(v[4], v[5], v[6], v[7], v[8], v[9]));

    auto matrix = std::make_unique<CSwfMatrix>();
    // Scale and skew are 16.16 fixed point, hence the factor 65536; the translation is in whole
    // twips and is not scaled.
    matrix->Set(true, TruncToInt32(65536.0 * g.a), TruncToInt32(65536.0 * g.d), true, TruncToInt32(65536.0 * g.b),
                TruncToInt32(65536.0 * g.c), TruncToInt32(g.e), TruncToInt32(g.f));
    return std::make_unique<CSwfGradientFill>(linear, std::move(matrix), std::move(records));
}

void CAiConverter::GradientFill(CAiPath& path, const CAiGradientInstance& instance) {
    CSwfDefineShapeTag shape(Rect(m_frame));
    int32_t line = 0;
    // The instance's end flag decides whether the outline is drawn with the fill: values 1 and 2
    // ask for it, and a stroke colour must have been set.
    if (IsAiStrokeSet() && (instance.endFlag == 1 || instance.endFlag == 2))
        line = shape.AddLineStyle(TwipsWidth(GetAiLineWidth()), SwfColor(GetAiStrokeColor()));
    const int32_t fill = shape.AddFillStyle(BuildGradientFill(path, instance));
    shape.NewStyleGroup();
    if (line != 0) shape.AddRecord(StyleChange(true, false, false, line, 0, 0));
    shape.AddRecord(StyleChange(false, true, false, 0, fill, 0));
    WritePathShape(shape, true, path);
    path.Clear();
}

// Replaces the fills of earlier paints whose letter matches, then adds the current path with a
// fill of its own. Records refer to fills by number, so swapping a list entry recolours paths
// already recorded. k counts the paints that fill and skips strokes: with letters f, S, f and
// operator f, entries 0 and 1 are replaced.
void CAiConverter::CompoundGradientFill(CAiPath& path, const CAiGradientInstance& instance) {
    CAiCompoundShape& compound = *m_compounds.back();
    size_t k = 0;
    for (char letter : compound.paintLetters) {
        // Several fills may share one fill style: a position past the
        // styles has nothing to replace.
        if (letter == instance.paintOperator && k < compound.fillStyles.size())
            compound.fillStyles[k] = BuildGradientFill(path, instance);
        if (letter == 'B' || letter == 'F' || letter == 'b' || letter == 'f') ++k;
    }
    compound.fillStyles.push_back(BuildGradientFill(path, instance));
    compound.records.push_back(StyleChange(false, true, false, 0, int32_t(compound.fillStyles.size()), 0));
    path.Close();
    for (auto& record : path.Records()) compound.records.push_back(std::move(record));
    path.Clear();
}

// ---------------------------------------------------------------------------
// Rasters

void CAiConverter::ConvertRaster(const CAiRaster& raster) {
    const int channels = raster.channels;
    // Other channel counts have no colour model here: the image is left out.
    if (channels != 1 && channels != 3 && channels != 4) return;
    if (raster.width <= 0 || raster.height <= 0) return;
    const size_t pixels = size_t(raster.width) * size_t(raster.height);
    // Short pixel data would be read past its end in the loop below, so such an image is left out.
    if (raster.data.size() < pixels * size_t(channels)) return;
    std::vector<uint8_t> argb(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = raster.data.data() + i * size_t(channels);
        uint8_t* out = argb.data() + i * 4;
        out[0] = 255;
        if (channels == 1) {
            out[1] = out[2] = out[3] = p[0];
        } else if (channels == 3) {
            out[1] = p[0];
            out[2] = p[1];
            out[3] = p[2];
        } else {
            int r, g, b;
            // This is 1/255, which brings the byte inks into the 0 to 1 range CmykToRgb expects.
            const double unit = 0.00392156862745098;
            CmykToRgb(float(p[0] * unit), float(p[1] * unit), float(p[2] * unit), float(p[3] * unit), r, g, b);
            out[1] = static_cast<uint8_t>(r);
            out[2] = static_cast<uint8_t>(g);
            out[3] = static_cast<uint8_t>(b);
        }
    }
    const uint16_t imageId = m_jpegs.WriteJpegTag(raster.width, raster.height, argb, m_quality, m_tags);
    // An id of 0 means there is no picture to refer to, so no shape is made.
    if (imageId == 0) return;

    const double* m = raster.matrix;
    // The raster's matrix in twips with y turned over, by the same rule as MapPoint. With an
    // identity matrix moved by (10, 20) and y bounds 0 to 100, e is 200 and f is 2000 - 400 =
    // 1600, so corner (2, 3) lands at (240, 1660) after the linear part's factor of 20.
    const double a = 20.0 * m[0], b = -20.0 * m[1], c = -20.0 * m[2], d = 20.0 * m[3];
    const double e = TruncToInt32(20.0 * m[4]);
    const double f = TruncToInt32(20.0 * m_bounds[3] - (20.0 * m[5] - 20.0 * m_bounds[1]));
    const auto map = [&](double x, double y) { return std::pair{a * x + c * y + e, b * x + d * y + f}; };
    const double* bb = raster.bounds;
    // The corners go round the rectangle, so joining neighbours gives its outline even when the
    // matrix rotates or skews it. Such a matrix can also change which corner is leftmost or
    // topmost, which is why the box is found by comparing all four.
    const std::pair<double, double> k[4] = {map(bb[0], bb[1]), map(bb[2], bb[1]), map(bb[2], bb[3]),
                                            map(bb[0], bb[3])};
    double minX = k[0].first, maxX = k[0].first, minY = k[0].second, maxY = k[0].second;
    for (const auto& [x, y] : k) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    CTwipsRect bounds;
    bounds.Set(TruncToInt32(minX), TruncToInt32(minY), TruncToInt32(maxX), TruncToInt32(maxY));
    CSwfDefineShapeTag shape(Rect(bounds));
    auto placeholder = std::make_unique<CSwfMatrix>();
    placeholder->Set(true, 0xA0000, 0xA0000, false, 0, 0, 0, 0);
    shape.AddFillStyle(std::make_unique<CSwfBitmapFill>(false, 0xFFFF, std::move(placeholder)));
    auto matrix = std::make_unique<CSwfMatrix>();
    matrix->Set(true, TruncToInt32(65536.0 * a), TruncToInt32(65536.0 * d), true, TruncToInt32(65536.0 * b),
                TruncToInt32(65536.0 * c), TruncToInt32(e), TruncToInt32(f));
    // The picture is the second fill style; the record below must use the number returned here,
    // not 1.
    const int32_t fill = shape.AddFillStyle(std::make_unique<CSwfBitmapFill>(false, imageId,
                                                                             std::move(matrix)));
    shape.NewStyleGroup();
    // Selects the picture as fill 1, where the path shapes use fill 0, sets line style 0 so that
    // no outline is drawn, and moves to the first corner. The four edges that follow lead back to
    // it.
    shape.AddRecord(std::make_unique<CSwfStyleChangeRecord>(false, true, true, false, true, TruncToInt32(k[0].first),
                                                            TruncToInt32(k[0].second), 0, fill, 0, nullptr, nullptr));
    for (int i = 0; i < 4; ++i) {
        const auto& from = k[i];
        const auto& to = k[(i + 1) % 4];
        shape.AddRecord(std::make_unique<CSwfStraightEdgeRecord>(TruncToInt32(to.first - from.first),
                                                                 TruncToInt32(to.second - from.second)));
    }
    shape.AddRecord(std::make_unique<CSwfEndShapeRecord>());
    shape.Write(m_tags);
    Place(shape.GetCharacterId(), nullptr);
}

// Null paths are taken as empty strings. The converter lives inside the callback, so its
// destructor empties the gradient table when the conversion throws as well as when it succeeds.
// Failures are passed to the caller through RunVectorConversion.
int ConvertAiToSwf(const char* sourcePath, const char* targetPath, uint8_t quality, CVectorFailure* failure,
                   const CConversionStop* stop) {
    return RunVectorConversion(
        [&] {
            ThrowIfStopped(stop);
            CAiConverter converter(sourcePath ? sourcePath : "", targetPath ? targetPath : "", quality);
            converter.SetStop(stop);
            converter.Convert();
        },
        failure);
}
