#pragma once
// What the shape tool page computes without its window: the colour model
// (RGB, HSV, hex text and alpha percent kept together), the fill-type list's
// codes, which rows a drawing tool shows, and the line and fill paints the
// page applies to the stage editor.
#include <cstdint>
#include <string>
#include <vector>

#include "Tessel/swf/render/render_paint.h"

// Fill type codes of the fill-type list, by index: none, solid, linear and
// radial gradient, clipped and tiled bitmap.
inline constexpr int kFillTypeNone = 255;
inline constexpr int kFillTypeCount = 6;
int FillTypeCodeForIndex(int index);
// The list index of a code; 0 ("None") for a code not in the list.
int FillTypeIndexForCode(int code);

// Alpha percent (0 to 100) to a colour's alpha byte, truncating.
int AlphaPercentToByte(int percent);
// Alpha byte to percent, rounding half up.
int AlphaByteToPercent(int byte);

// "#rrggbb" in lower case.
std::string FormatHexColor(int red, int green, int blue);
// "#" and six hexadecimal digits, or the digits alone; fewer digits count
// as if led by zeros. False for an empty or non-hexadecimal text.
bool ParseHexColor(const std::string& text, int& red, int& green, int& blue);

// The rows a tool shows: the fill row (every tool but line, pencil and pen),
// the point count (polygon, star) and the corner radius (round rectangle).
bool ToolHasFill(int tool);
bool ToolShowsPoints(int tool);
bool ToolShowsRadius(int tool);

// A missing line is stored as 1 twip wide and fully transparent.
bool IsNoLine(const CRenderLineStyle* style);
// The width the page shows, in points: 0 for no line.
double LineWidthPoints(const CRenderLineStyle* style);
// The line style of a width in points and a colour; width 0 gives no line.
// A new style without references.
CRenderLineStyle* BuildLineStyle(double widthPoints, int red, int green, int blue, int alphaPercent);

// One gradient stop as the gradient editor keeps it.
struct CGradientStopValue {
    CColor color;
    std::uint8_t ratio = 0;
};
// A solid or gradient paint of the code; null for none or a bitmap code
// (those need an image). A new paint without references.
CRenderFill* BuildPlainFill(int code, const CColor& color, const std::vector<CGradientStopValue>& stops);

// The page's colour: red, green, blue and the HSV view of them, the hex
// text and the alpha percent. Each setter brings the others in line.
class CShapeToolColorModel {
public:
    void SetRgb(int red, int green, int blue);
    // False (nothing changes) for an empty or unreadable text.
    bool SetHex(const std::string& text);
    void SetHsv(int hue, int saturation, int value);
    void SetAlphaPercent(int percent);
    // A colour and its alpha byte.
    void SetColor(const CColor& color, int alphaByte);
    // The colour with the alpha byte of the percent.
    CColor GetColor() const;

    int red = 0, green = 0, blue = 0;
    int hue = 0, saturation = 0, value = 0;
    int alpha = 100;
    std::string hex = "#000000";
};
