#pragma once
// Descriptions of the drawing objects a metafile selects (pens, brushes,
// fonts), laid out as the Windows graphics interface describes them, and the
// table of its stock objects.

#include <cstdint>
#include <optional>
#include <string>

// Pen styles and brush styles the importers test for.
namespace PenStyle {
constexpr int32_t Solid = 0;
constexpr int32_t Null = 5;
}  // namespace PenStyle
namespace BrushStyle {
constexpr int32_t Solid = 0;
constexpr int32_t Null = 1;
}  // namespace BrushStyle

// A pen: style, width in logical units (0 is the thinnest line), a reserved
// word and a colour whose byte order the holder states.
struct LogPen {
    int32_t style = 0;
    int32_t width = 0;
    int32_t reserved = 0;
    uint32_t color = 0;
};

// A brush: style, COLORREF colour (red in the low byte), hatch kind.
struct LogBrush {
    int32_t style = 0;
    uint32_t color = 0;
    int32_t hatch = 0;
};

// A font description of 60 bytes: height (negative: character height,
// positive: cell height, 0: the default), width, escapement and orientation
// in tenths of a degree, weight (400 normal, 700 bold), then eight bytes of
// flags and a face name of at most 32 bytes (ANSI, not always terminated).
struct LogFont {
    int32_t height = 0;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    char faceName[32] = {};

    // The face name up to its zero byte or its 32nd byte.
    std::string FaceName() const;
    // Copies at most 32 bytes of the name, zero-padded; a name of 32 bytes
    // or more keeps no terminator.
    void SetFaceName(const std::string& name);
};
static_assert(sizeof(LogFont) == 60);

// What a stock object number stands for.
struct StockObject {
    enum Kind { Brush, Pen, Font } kind = Brush;
    LogBrush brush;
    LogPen pen;  // colour as COLORREF; for the stock pens both byte orders agree
    LogFont font;
};

// The stock objects 0 to 17 as the graphics interface documents them:
// brushes 0 to 5 (white, light grey, grey, dark grey, black, null), pens 6
// to 8 (white, black, null; width 0), fonts 10 to 14, 16 and 17. Numbers 9
// and 15 (the default palette) and all others give nothing.
std::optional<StockObject> GetStockObject(uint32_t number);
