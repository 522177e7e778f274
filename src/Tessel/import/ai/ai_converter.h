#pragma once
// Illustrator drawings into one-frame SWF files: the reader builds the
// document, the converter walks its objects once in file order and writes a
// shape and its placement for every painted path, one shape for every
// compound path, a JPEG bitmap and a filled rectangle for every raster, and
// fonts, texts and placements for text. The drawing is flipped vertically
// inside the frame given by the bounding box.
//
// Process-wide state: the current stroke and fill colours and the line
// width carry over from one conversion to the next (nothing resets them),
// and the gradient table is filled per conversion and emptied when the
// converter goes; conversions therefore run one at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/core/geometry/twips_rect.h"
#include "Tessel/import/ai/ai_document.h"
#include "Tessel/import/ai/ai_font_table.h"
#include "Tessel/import/vector/cubic_split.h"
#include "Tessel/import/vector/double_matrix.h"
#include "Tessel/import/vector/drawing_context.h"
#include "Tessel/import/vector/jpeg_keeper.h"
#include "Tessel/import/vector/vector_frame.h"
#include "Tessel/swf/writer/swf_stream.h"

class CSwfDefineShapeTag;
class CSwfFillStyle;
class CSwfShapeRecord;

struct AiRgb {
    uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const AiRgb&, const AiRgb&) = default;
};

// The current paint values shared by all conversions.
// Process-wide: the paint carries over from one conversion to the next, so
// it outlives every converter; the converter sets it as it reads paint.
void SetAiStrokeColor(AiRgb color);
AiRgb GetAiStrokeColor();
// True once any stroke colour has been set in this process.
bool IsAiStrokeSet();
// Process-wide: as the stroke colour.
void SetAiFillColor(AiRgb color);
AiRgb GetAiFillColor();
bool IsAiFillSet();
// Whole points.
void SetAiLineWidth(int32_t width);
int32_t GetAiLineWidth();

// The gradient table: gradient name (case-sensitive bytes) to its type and
// stops (colour, ratio 0-255) in the order added. An entry exists only once
// a stop was added; definitions of one name share one entry.
void AddAiGradientStop(const std::string& name, AiRgb color, int ratio);
// Sets the type of an existing entry (0 linear, else radial).
void SetAiGradientType(const std::string& name, int type);
// -1 without an entry.
int GetAiGradientType(const std::string& name);
int GetAiGradientStopCount(const std::string& name);
bool HasAiGradient(const std::string& name);
// Black and 0 without an entry or stop i.
AiRgb GetAiGradientStopColor(const std::string& name, int i);
int GetAiGradientStopRatio(const std::string& name, int i);
void ClearAiGradientTable();

// red = trunc((1 - c)(1 - k) 255) and likewise green from m, blue from y.
void CmykToRgb(float c, float m, float y, float k, int& red, int& green, int& blue);

// Turns escapes of an Illustrator text string into characters: a backslash
// and octal digits give that character; backslash-r-backslash-n, backslash-r
// and backslash-n give a line feed; two backslashes give one.
std::string DecodeAiText(const std::string& text);

// Segment kinds of a path under construction.
namespace AiSegment {
constexpr int Move = 0;
constexpr int Line = 1;
constexpr int Quad = 2;  // control point, then end point
}  // namespace AiSegment

// A path in twips, already mapped; cubic pieces are stored as quadratics.
class CAiPath {
public:
    void MoveTo(PathPoint p);
    void LineTo(PathPoint p);
    void QuadTo(PathPoint control, PathPoint end);
    // Four quadratic pieces from the last point (the origin when there is none).
    void CubicTo(PathPoint c1, PathPoint c2, PathPoint end);
    // Adds a line back to the start of the last figure unless it ends there.
    void Close();
    void Clear();
    bool HasPoints() const { return !m_points.empty(); }
    PathPoint GetLast() const { return m_points.empty() ? PathPoint{} : m_points.back(); }
    int32_t GetLastX() const { return GetLast().x; }
    int32_t GetLastY() const { return GetLast().y; }
    int GetSegmentCount() const { return static_cast<int>(m_types.size()); }
    int GetSegmentType(int i) const { return m_types[static_cast<size_t>(i)]; }
    const std::vector<PathPoint>& Points() const { return m_points; }
    // left, top, right, bottom; an empty path gives INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN.
    void GetBounds(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const;
    // Shape records of the segments: a move style change, straight and curved edges.
    std::vector<std::unique_ptr<CSwfShapeRecord>> Records() const;

private:
    std::vector<PathPoint> m_points;
    std::vector<int> m_types;
};

// One compound path (*u ... *U) being collected into one shape.
struct CAiCompoundShape {
    struct LineEntry {
        int32_t width;
        AiRgb color;
    };
    std::vector<LineEntry> lineStyles;
    std::vector<std::unique_ptr<CSwfFillStyle>> fillStyles;
    std::vector<std::unique_ptr<CSwfShapeRecord>> records;
    std::vector<char> paintLetters;
    ~CAiCompoundShape();
};

// Text attributes; they carry over from one text object to the next within
// a conversion and start every conversion at 12 points, scale 1, render
// mode 0, alignment 0, no face and the identity matrix.
struct CAiTextState {
    int32_t renderMode = 0;
    int32_t alignment = 0;
    std::string faceName;
    double size = 12.0;
    double rise = 0.0;
    double horizontalScale = 1.0;
    int32_t orientation = 0;
    CDoubleMatrix matrix;
};

class CAiConverter {
public:
    CAiConverter(std::string sourcePath, std::string targetPath, uint8_t quality);
    virtual ~CAiConverter();
    CAiConverter(const CAiConverter&) = delete;
    CAiConverter& operator=(const CAiConverter&) = delete;

    // Reads the source, converts it and writes the target; every failure
    // is a CXMFException.
    virtual void Convert();
    // A set *stop ends Convert between tokens of the source and between
    // objects with code XmfError::Stopped, before the target is written.
    void SetStop(const CConversionStop* stop);
    // Converts the loaded document into the tag stream: code 2 when it has
    // no top-level object.
    void ConvertDocument();

    CAiDocument& Document() { return m_document; }
    const CTwipsRect& GetFrame() const { return m_frame; }
    CSwfStream& Tags() { return m_tags; }
    uint32_t GetNextDepth() const { return m_nextDepth; }
    const CAiTextState& TextState() const { return m_text; }

    // A file point (points, y up) in twips, flipped inside the frame.
    PathPoint MapPoint(double x, double y) const;
    // A file matrix into the flipped twips space, in place.
    void MapMatrix(CDoubleMatrix& matrix) const;

private:
    friend class CAiTextWriter;
    void PrepareFrame();
    void ConvertObjects(const CAiObjectList& list);
    void SetStrokeColor(const CAiObject& object);
    void SetFillColor(const CAiObject& object);
    void AddCompoundLineStyle();
    void AddCompoundFillStyle();
    void Paint(bool stroke, bool fill, int32_t close, CAiPath& path);
    void AddShapeStyles(CSwfDefineShapeTag& shape, bool stroke, bool fill, bool& any);
    void WritePathShape(CSwfDefineShapeTag& shape, bool close, CAiPath& path);
    void WriteCompoundShape();
    void PrepareGradients();
    std::unique_ptr<CSwfFillStyle> BuildGradientFill(const CAiPath& path, const CAiGradientInstance& instance);
    void GradientFill(CAiPath& path, const CAiGradientInstance& instance);
    void CompoundGradientFill(CAiPath& path, const CAiGradientInstance& instance);
    void ConvertRaster(const CAiRaster& raster);
    void ConvertText(const CAiTextObject& text);
    void Place(uint16_t characterId, std::unique_ptr<class CSwfMatrix> matrix);

    std::string m_sourcePath, m_targetPath;
    CAiDocument m_document;
    CAiFontTable m_fonts;
    std::vector<std::unique_ptr<CAiCompoundShape>> m_compounds;
    uint32_t m_nextDepth = 1;
    CSwfStream m_tags;
    uint8_t m_quality;
    CAiTextState m_text;
    CTwipsRect m_frame;
    double m_bounds[4] = {};
    CDrawingContext m_dc;
    CJpegBufferKeeper m_jpegs;
    const CConversionStop* m_stop = nullptr;
};

// The front door: 0 when the target holds the movie, -2 when the source
// cannot be opened, -3 when the target cannot be created, -1 otherwise;
// *failure says why when one is given. A set *stop ends the conversion early
// with code XmfError::Stopped and no target.
int ConvertAiToSwf(const char* sourcePath, const char* targetPath, uint8_t quality, CVectorFailure* failure = nullptr,
                   const CConversionStop* stop = nullptr);
