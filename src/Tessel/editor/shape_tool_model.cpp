/*
 * Holds the shape tool page's calculations: list index to fill code and back, percent to alpha
 * byte and back, hex text, and the building of line and fill paints. The colour model at the end
 * rests on these helpers. Its setters clamp their input and then derive the other views from the
 * clamped values, so RGB, HSV and hex text change together while alpha is kept apart as a percent.
 */
#include "Tessel/editor/shape_tool_model.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/document/colors.h"

namespace {

// The position is the list index, for both lookups below. None must stay first, because an unknown
// code falls back to index 0.
constexpr int kFillCodes[kFillTypeCount] = {kFillTypeNone,
                                            kRenderFillSolid,
                                            kRenderFillLinearGradient,
                                            kRenderFillRadialGradient,
                                            kRenderFillClampedBitmap,
                                            kRenderFillTiledBitmap};

int Channel(int v) { return std::clamp(v, 0, 255); }

}  // namespace

int FillTypeCodeForIndex(int index) {
    return index >= 0 && index < kFillTypeCount ? kFillCodes[index] : kFillTypeNone;
}

int FillTypeIndexForCode(int code) {
    for (int i = 0; i < kFillTypeCount; ++i)
        if (kFillCodes[i] == code) return i;
    return 0;
}

// 50 percent gives 12750 / 100 = 127.
int AlphaPercentToByte(int percent) { return std::clamp(percent, 0, 100) * 255 / 100; }

// Undoes the truncation above for each whole percent: 127 gives 12700 / 255 = 49, remainder 205,
// so 50. The other way loses detail, as 128 also gives 50 and then returns as 127.
int AlphaByteToPercent(int byte) {
    const int scaled = std::clamp(byte, 0, 255) * 100;
    return scaled / 255 + (scaled % 255 >= 128 ? 1 : 0);
}

std::string FormatHexColor(int red, int green, int blue) {
    // Room for "#", six digits and the closing zero; the clamping keeps each channel to two
    // digits.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", Channel(red), Channel(green), Channel(blue));
    return text;
}

// Short text is not expanded like CSS shorthand: "fff" reads as 0x000fff, so red 0, green 15, blue
// 255. The outputs are left alone on failure.
bool ParseHexColor(const std::string& text, int& red, int& green, int& blue) {
    std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (digits.empty() || digits.size() > 6) return false;
    // std::stoul alone would accept signs, blanks and a "0x" prefix, and would throw on text
    // without digits.
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    const unsigned long rgb = std::stoul(digits, nullptr, 16);
    red = static_cast<int>((rgb >> 16) & 0xFF);
    green = static_cast<int>((rgb >> 8) & 0xFF);
    blue = static_cast<int>(rgb & 0xFF);
    return true;
}

bool ToolHasFill(int tool) { return tool != kToolLine && tool != kToolPencil && tool != kToolPen; }
bool ToolShowsPoints(int tool) { return tool == kToolPolygon || tool == kToolStar; }
bool ToolShowsRadius(int tool) { return tool == kToolRoundRect; }

bool IsNoLine(const CRenderLineStyle* style) {
    return !style || (style->GetWidth() == 1 && style->GetColor().a == 0);
}

double LineWidthPoints(const CRenderLineStyle* style) { return IsNoLine(style) ? 0.0 : style->GetWidth() * 0.05; }

CRenderLineStyle* BuildLineStyle(double widthPoints, int red, int green, int blue, int alphaPercent) {
    const CColor color(static_cast<std::uint8_t>(Channel(red)), static_cast<std::uint8_t>(Channel(green)),
                       static_cast<std::uint8_t>(Channel(blue)), static_cast<std::uint8_t>(AlphaPercentToByte(alphaPercent)));
    // A point is 20 twips and fractions of a twip are cut off: 1.5 points give 30. Zero and
    // negative widths go on to the missing line below, which keeps the RGB values.
    if (widthPoints > 0) return new CRenderLineStyle(static_cast<std::int32_t>(widthPoints * 20.0), color);
    CColor clear = color;
    clear.a = 0;
    return new CRenderLineStyle(1, clear);
}

// A solid paint ignores the stops and a gradient ignores the colour. Stops are added in the order
// given, and no matrix is set here.
CRenderFill* BuildPlainFill(int code, const CColor& color, const std::vector<CGradientStopValue>& stops) {
    if (code == kRenderFillSolid) return new CRenderSolidFill(color.GetARGB());
    if (code != kRenderFillLinearGradient && code != kRenderFillRadialGradient) return nullptr;
    CRenderGradientFill* gradient = code == kRenderFillLinearGradient
                                        ? static_cast<CRenderGradientFill*>(new CRenderLinearGradient())
                                        : static_cast<CRenderGradientFill*>(new CRenderRadialGradient());
    for (const CGradientStopValue& stop : stops) gradient->AddStop(stop.color, stop.ratio);
    return gradient;
}

void CShapeToolColorModel::SetRgb(int r, int g, int b) {
    red = Channel(r);
    green = Channel(g);
    blue = Channel(b);
    const HsvColor hsv = RgbToHsv(red, green, blue);
    hue = hsv.hue;
    saturation = hsv.saturation;
    value = hsv.value;
    hex = FormatHexColor(red, green, blue);
}

bool CShapeToolColorModel::SetHex(const std::string& text) {
    int r = 0, g = 0, b = 0;
    // Parsed into locals first, so that a rejected text leaves the model untouched.
    if (!ParseHexColor(text, r, g, b)) return false;
    SetRgb(r, g, b);
    return true;
}

// Keeps the given hue instead of deriving it again from RGB: at saturation 0 the colour is grey,
// from which the hue could not be recovered.
void CShapeToolColorModel::SetHsv(int h, int s, int v) {
    hue = std::clamp(h, 0, 360);
    saturation = Channel(s);
    value = Channel(v);
    const RgbColor rgb = HsvToRgb(hue, saturation, value);
    red = Channel(rgb.red);
    green = Channel(rgb.green);
    blue = Channel(rgb.blue);
    hex = FormatHexColor(red, green, blue);
}

void CShapeToolColorModel::SetAlphaPercent(int percent) { alpha = std::clamp(percent, 0, 100); }

// The alpha inside the colour is ignored; only alphaByte counts, and it is stored as a rounded
// percent.
void CShapeToolColorModel::SetColor(const CColor& color, int alphaByte) {
    SetRgb(color.r, color.g, color.b);
    alpha = AlphaByteToPercent(alphaByte);
}

CColor CShapeToolColorModel::GetColor() const {
    return CColor(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(blue),
                  static_cast<std::uint8_t>(AlphaPercentToByte(alpha)));
}
