#pragma once
// The drawing objects of an Illustrator file: one object per recognised
// operator with its operands as read, containers (layer, group, text object,
// text path) that own the objects between their opening and closing
// operators, embedded rasters, and the gradient definitions of the setup
// section with their ramp stops. Nothing is interpreted here; the converter
// tells objects apart by their type code and reads their fields.

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "Tessel/import/vector/parse_string.h"

// Type codes of the drawing objects (31 is not used).
namespace AiObjectType {
constexpr int Layer = 1;
constexpr int Group = 2;
constexpr int StrokeGray = 3;
constexpr int StrokeCmyk = 4;
constexpr int StrokeCustomColor = 5;
constexpr int StrokeRgb = 6;
constexpr int FillGray = 7;
constexpr int FillCmyk = 8;
constexpr int FillCustomColor = 9;
constexpr int FillRgb = 10;
constexpr int LineWidth = 11;
constexpr int MoveTo = 12;
constexpr int LineTo = 13;
constexpr int CurveTo = 14;
constexpr int CurveToV = 15;
constexpr int CurveToY = 16;
constexpr int FillPaint = 17;
constexpr int StrokePaint = 18;
constexpr int NoPaint = 19;
constexpr int FillStrokePaint = 20;
constexpr int CompoundMarker = 21;
constexpr int GradientInstance = 22;
constexpr int TextObject = 23;
constexpr int TextPath = 24;
constexpr int TextRenderMode = 25;
constexpr int TextFont = 26;
constexpr int TextRise = 27;
constexpr int TextScale = 28;
constexpr int TextAlignment = 29;
constexpr int TextOrientation = 30;
constexpr int TextTx = 32;
constexpr int TextTj = 33;
constexpr int TextTk = 34;
constexpr int TextMatrix = 35;
constexpr int TextPosition = 36;
constexpr int Raster = 37;
}  // namespace AiObjectType

class CAiObject {
public:
    virtual ~CAiObject() = default;
    // The object as Illustrator operator text, each line ended by a line feed.
    virtual void Write(std::ostream& stream) const = 0;
    int GetType() const { return m_type; }

protected:
    explicit CAiObject(int type) : m_type(type) {}

private:
    int m_type;
};

// The owning list of the document and of every container, in the order added.
class CAiObjectList {
public:
    virtual ~CAiObjectList() = default;
    void Add(std::unique_ptr<CAiObject> object) { m_objects.push_back(std::move(object)); }
    const std::vector<std::unique_ptr<CAiObject>>& Objects() const { return m_objects; }
    size_t GetCount() const { return m_objects.size(); }

private:
    std::vector<std::unique_ptr<CAiObject>> m_objects;
};

// A container writes nothing of itself; its children are not written.
class CAiContainer : public CAiObject, public CAiObjectList {
public:
    void Write(std::ostream&) const override {}

protected:
    explicit CAiContainer(int type) : CAiObject(type) {}
};

class CAiLayer : public CAiContainer {
public:
    CAiLayer() : CAiContainer(AiObjectType::Layer) {}
    uint8_t flags[6] = {};
    int32_t colorIndex = 0;
    uint32_t color = 0;  // red in bits 0-7, green 8-15, blue 16-23
    CParseString name;
};

class CAiGroup : public CAiContainer {
public:
    CAiGroup() : CAiContainer(AiObjectType::Group) {}
};

// Gray stroke (G) or fill (g).
class CAiGrayColor : public CAiObject {
public:
    CAiGrayColor(int type, float g) : CAiObject(type), gray(g) {}
    void Write(std::ostream& stream) const override;
    float gray;
};

// CMYK stroke (K) or fill (k).
class CAiCmykColor : public CAiObject {
public:
    CAiCmykColor(int type, float c, float m, float y, float k)
        : CAiObject(type), cyan(c), magenta(m), yellow(y), black(k) {}
    void Write(std::ostream& stream) const override;
    float cyan, magenta, yellow, black;
};

// Custom colour stroke (X) or fill (x): CMYK with a name and a tint.
class CAiCustomColor : public CAiCmykColor {
public:
    CAiCustomColor(int type, float c, float m, float y, float k, CParseString n, int32_t t)
        : CAiCmykColor(type, c, m, y, k), name(std::move(n)), tint(t) {}
    void Write(std::ostream& stream) const override;
    CParseString name;
    int32_t tint;
};

// RGB stroke (XA) or fill (Xa).
class CAiRgbColor : public CAiObject {
public:
    CAiRgbColor(int type, float r, float g, float b) : CAiObject(type), red(r), green(g), blue(b) {}
    void Write(std::ostream& stream) const override;
    float red, green, blue;
};

class CAiStrokeGray : public CAiGrayColor {
public:
    explicit CAiStrokeGray(float g) : CAiGrayColor(AiObjectType::StrokeGray, g) {}
};
class CAiFillGray : public CAiGrayColor {
public:
    explicit CAiFillGray(float g) : CAiGrayColor(AiObjectType::FillGray, g) {}
};
class CAiStrokeCmyk : public CAiCmykColor {
public:
    CAiStrokeCmyk(float c, float m, float y, float k) : CAiCmykColor(AiObjectType::StrokeCmyk, c, m, y, k) {}
};
class CAiFillCmyk : public CAiCmykColor {
public:
    CAiFillCmyk(float c, float m, float y, float k) : CAiCmykColor(AiObjectType::FillCmyk, c, m, y, k) {}
};
class CAiStrokeCustomColor : public CAiCustomColor {
public:
    CAiStrokeCustomColor(float c, float m, float y, float k, CParseString n, int32_t t)
        : CAiCustomColor(AiObjectType::StrokeCustomColor, c, m, y, k, std::move(n), t) {}
};
class CAiFillCustomColor : public CAiCustomColor {
public:
    CAiFillCustomColor(float c, float m, float y, float k, CParseString n, int32_t t)
        : CAiCustomColor(AiObjectType::FillCustomColor, c, m, y, k, std::move(n), t) {}
};
class CAiStrokeRgb : public CAiRgbColor {
public:
    CAiStrokeRgb(float r, float g, float b) : CAiRgbColor(AiObjectType::StrokeRgb, r, g, b) {}
};
class CAiFillRgb : public CAiRgbColor {
public:
    CAiFillRgb(float r, float g, float b) : CAiRgbColor(AiObjectType::FillRgb, r, g, b) {}
};

class CAiLineWidth : public CAiObject {
public:
    explicit CAiLineWidth(double w) : CAiObject(AiObjectType::LineWidth), width(w) {}
    void Write(std::ostream& stream) const override;
    double width;
};

class CAiMoveTo : public CAiObject {
public:
    CAiMoveTo(double x_, double y_) : CAiObject(AiObjectType::MoveTo), x(x_), y(y_) {}
    void Write(std::ostream& stream) const override;
    double x, y;
};

// l (smooth 1) and L (smooth 0).
class CAiLineTo : public CAiObject {
public:
    CAiLineTo(double x_, double y_, int32_t s) : CAiObject(AiObjectType::LineTo), x(x_), y(y_), smooth(s) {}
    void Write(std::ostream& stream) const override;
    double x, y;
    int32_t smooth;
};

// c and C: both controls and the end point.
class CAiCurveTo : public CAiObject {
public:
    CAiCurveTo(const double v[6], int32_t s) : CAiObject(AiObjectType::CurveTo), smooth(s) {
        for (int i = 0; i < 6; ++i) values[i] = v[i];
    }
    void Write(std::ostream& stream) const override;
    double values[6];  // x1, y1, x2, y2, x3, y3
    int32_t smooth;
};

// v and V (second control and end), y and Y (first control and end).
class CAiCurveTo4 : public CAiObject {
public:
    CAiCurveTo4(int type, const double v[4], int32_t s) : CAiObject(type), smooth(s) {
        for (int i = 0; i < 4; ++i) values[i] = v[i];
    }
    void Write(std::ostream& stream) const override;
    double values[4];
    int32_t smooth;
};
class CAiCurveToV : public CAiCurveTo4 {
public:
    CAiCurveToV(const double v[4], int32_t s) : CAiCurveTo4(AiObjectType::CurveToV, v, s) {}
};
class CAiCurveToY : public CAiCurveTo4 {
public:
    CAiCurveToY(const double v[4], int32_t s) : CAiCurveTo4(AiObjectType::CurveToY, v, s) {}
};

// f/F, s/S, n/N, b/B: close is 1 for the lower-case letter.
class CAiPaint : public CAiObject {
public:
    CAiPaint(int type, int32_t c) : CAiObject(type), close(c) {}
    void Write(std::ostream& stream) const override;
    int32_t close;
};
class CAiFillPaint : public CAiPaint {
public:
    explicit CAiFillPaint(int32_t c) : CAiPaint(AiObjectType::FillPaint, c) {}
};
class CAiStrokePaint : public CAiPaint {
public:
    explicit CAiStrokePaint(int32_t c) : CAiPaint(AiObjectType::StrokePaint, c) {}
};
class CAiNoPaint : public CAiPaint {
public:
    explicit CAiNoPaint(int32_t c) : CAiPaint(AiObjectType::NoPaint, c) {}
};
class CAiFillStrokePaint : public CAiPaint {
public:
    explicit CAiFillStrokePaint(int32_t c) : CAiPaint(AiObjectType::FillStrokePaint, c) {}
};

// *u (begin 1) and *U (begin 0).
class CAiCompoundMarker : public CAiObject {
public:
    explicit CAiCompoundMarker(int32_t b) : CAiObject(AiObjectType::CompoundMarker), begin(b) {}
    void Write(std::ostream& stream) const override;
    int32_t begin;
};

// Bb ... Bh ... Bg ... BB around a paint operator.
class CAiGradientInstance : public CAiObject {
public:
    CAiGradientInstance() : CAiObject(AiObjectType::GradientInstance) {}
    void Write(std::ostream& stream) const override;
    // Everything but the paint operator.
    virtual void Assign(const CAiGradientInstance& other);
    double origin[4] = {};  // of Bh
    int32_t flag = 0;
    CParseString name;
    double values[10] = {};  // of Bg: x and y origin, angle, length, matrix a, b, c, d, tx, ty
    int32_t endFlag = 0;
    char paintOperator = 0;
};

class CAiTextObject : public CAiContainer {
public:
    explicit CAiTextObject(int32_t k) : CAiContainer(AiObjectType::TextObject), kind(k) {}
    int32_t kind;
};

class CAiTextPath : public CAiContainer {
public:
    CAiTextPath(const double m[6], double s) : CAiContainer(AiObjectType::TextPath), start(s) {
        for (int i = 0; i < 6; ++i) matrix[i] = m[i];
    }
    void Write(std::ostream& stream) const override;
    double matrix[6];
    double start;
};

// Tr, Ta, TV: one int.
class CAiTextIntValue : public CAiObject {
public:
    CAiTextIntValue(int type, int32_t v) : CAiObject(type), value(v) {}
    void Write(std::ostream& stream) const override;
    int32_t value;
};
// Ts, Tz: one real.
class CAiTextRealValue : public CAiObject {
public:
    CAiTextRealValue(int type, double v) : CAiObject(type), value(v) {}
    void Write(std::ostream& stream) const override;
    double value;
};
class CAiTextRenderMode : public CAiTextIntValue {
public:
    explicit CAiTextRenderMode(int32_t v) : CAiTextIntValue(AiObjectType::TextRenderMode, v) {}
};
class CAiTextAlignment : public CAiTextIntValue {
public:
    explicit CAiTextAlignment(int32_t v) : CAiTextIntValue(AiObjectType::TextAlignment, v) {}
};
class CAiTextOrientation : public CAiTextIntValue {
public:
    explicit CAiTextOrientation(int32_t v) : CAiTextIntValue(AiObjectType::TextOrientation, v) {}
};
class CAiTextRise : public CAiTextRealValue {
public:
    explicit CAiTextRise(double v) : CAiTextRealValue(AiObjectType::TextRise, v) {}
};
class CAiTextScale : public CAiTextRealValue {
public:
    explicit CAiTextScale(double v) : CAiTextRealValue(AiObjectType::TextScale, v) {}
};

class CAiTextFont : public CAiObject {
public:
    CAiTextFont(CParseString n, double s) : CAiObject(AiObjectType::TextFont), name(std::move(n)), size(s) {}
    void Write(std::ostream& stream) const override;
    CParseString name;  // without the "/_" of the file
    double size;
};

// Tx and TX (type 32), Tj (type 33).
class CAiTextString : public CAiObject {
public:
    CAiTextString(int type, CParseString t) : CAiObject(type), text(std::move(t)) {}
    void Write(std::ostream& stream) const override;
    CParseString text;  // without its parentheses
};
class CAiTextTx : public CAiTextString {
public:
    explicit CAiTextTx(CParseString t) : CAiTextString(AiObjectType::TextTx, std::move(t)) {}
};
class CAiTextTj : public CAiTextString {
public:
    explicit CAiTextTj(CParseString t) : CAiTextString(AiObjectType::TextTj, std::move(t)) {}
};

class CAiTextTk : public CAiObject {
public:
    CAiTextTk(int32_t a, int32_t b) : CAiObject(AiObjectType::TextTk), first(a), second(b) {}
    void Write(std::ostream& stream) const override;
    int32_t first, second;
};

class CAiTextMatrix : public CAiObject {
public:
    explicit CAiTextMatrix(const double m[6]) : CAiObject(AiObjectType::TextMatrix) {
        for (int i = 0; i < 6; ++i) matrix[i] = m[i];
    }
    void Write(std::ostream& stream) const override;
    double matrix[6];
};

class CAiTextPosition : public CAiObject {
public:
    CAiTextPosition(double x_, double y_) : CAiObject(AiObjectType::TextPosition), x(x_), y(y_) {}
    void Write(std::ostream& stream) const override;
    double x, y;
};

// An embedded image: pixel data of one byte per channel, rows from the top.
class CAiRaster : public CAiObject {
public:
    CAiRaster() : CAiObject(AiObjectType::Raster) {}
    void Write(std::ostream&) const override {}
    // Replaces the pixel buffer by size zero bytes; code 4 when it cannot be had.
    void AllocData(size_t size);
    std::vector<uint8_t> data;
    double matrix[6] = {};
    double bounds[4] = {};  // llx, lly, urx, ury in image space
    int32_t width = 0, height = 0;
    int32_t operand7 = 0;
    int32_t channels = 0;
    int32_t operands9to12[4] = {};
};

// Colour styles of the ramp stops.
namespace AiColorStyle {
constexpr int Gray = 0;
constexpr int Cmyk = 1;
constexpr int CmykRgb = 2;
constexpr int CustomCmyk = 3;
constexpr int CustomCmykRgb = 4;
}  // namespace AiColorStyle

// One ramp stop of a gradient definition; its colour members follow the style.
class CAiGradientStop {
public:
    explicit CAiGradientStop(int style) : m_colorStyle(style) {}
    virtual ~CAiGradientStop() = default;
    // The colour members, the style, the midpoint, the ramp point and "%_Bs".
    virtual void Write(std::ostream& stream) const;
    double GetRampPoint() const { return m_rampPoint; }
    void SetRampPoint(double value) { m_rampPoint = value; }
    int GetMidpoint() const { return m_midpoint; }
    void SetMidpoint(int value) { m_midpoint = value; }
    int GetColorStyle() const { return m_colorStyle; }

    float gray = 0;
    float cmyk[4] = {};
    float rgb[3] = {};
    CParseString name;
    int32_t tint = 0;

private:
    double m_rampPoint = 0;
    int m_midpoint = 0;
    int m_colorStyle;
};

class CAiGrayStop : public CAiGradientStop {
public:
    CAiGrayStop() : CAiGradientStop(AiColorStyle::Gray) {}
};
class CAiCmykStop : public CAiGradientStop {
public:
    CAiCmykStop() : CAiGradientStop(AiColorStyle::Cmyk) {}
};
class CAiCmykRgbStop : public CAiGradientStop {
public:
    CAiCmykRgbStop() : CAiGradientStop(AiColorStyle::CmykRgb) {}
};
class CAiCustomCmykStop : public CAiGradientStop {
public:
    CAiCustomCmykStop() : CAiGradientStop(AiColorStyle::CustomCmyk) {}
};
class CAiCustomCmykRgbStop : public CAiGradientStop {
public:
    CAiCustomCmykRgbStop() : CAiGradientStop(AiColorStyle::CustomCmykRgb) {}
};

// A gradient definition of the setup section.
class CAiGradient {
public:
    explicit CAiGradient(CParseString name) : m_name(std::move(name)) {}
    virtual ~CAiGradient() = default;
    CParseString GetName() const { return m_name; }
    int GetType() const { return m_type; }
    void SetType(int type) { m_type = type; }
    void AddStop(std::unique_ptr<CAiGradientStop> stop) { m_stops.push_back(std::move(stop)); }
    const std::vector<std::unique_ptr<CAiGradientStop>>& Stops() const { return m_stops; }

private:
    CParseString m_name;
    int m_type = 0;
    std::vector<std::unique_ptr<CAiGradientStop>> m_stops;
};

class CAiGradientList {
public:
    virtual ~CAiGradientList() = default;
    void Add(std::unique_ptr<CAiGradient> gradient) { m_gradients.push_back(std::move(gradient)); }
    const std::vector<std::unique_ptr<CAiGradient>>& Gradients() const { return m_gradients; }

private:
    std::vector<std::unique_ptr<CAiGradient>> m_gradients;
};
