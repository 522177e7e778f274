#pragma once
// Colour arithmetic and colour texts shared by the windows. A colour value
// holds red in the low byte, then green, then blue (the high byte is unused).

#include <cstdint>
#include <string>
#include <string_view>

using COLORREF = std::uint32_t;

constexpr COLORREF MakeColorRef(int red, int green, int blue) {
    return static_cast<COLORREF>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
constexpr int ColorRed(COLORREF color) { return static_cast<int>(color & 0xFF); }
constexpr int ColorGreen(COLORREF color) { return static_cast<int>((color >> 8) & 0xFF); }
constexpr int ColorBlue(COLORREF color) { return static_cast<int>((color >> 16) & 0xFF); }

// Each channel times 1.08, capped at 255.
COLORREF LightenColor(COLORREF color);
// Each channel times 1.25, capped at 255.
COLORREF BrightenColor(COLORREF color);
// Each channel times 0.8.
COLORREF DarkenColor(COLORREF color);

struct RgbColor {
    int red = 0, green = 0, blue = 0;
    bool operator==(const RgbColor&) const = default;
};
struct HsvColor {
    int hue = 0;         // degrees, 0 to 359
    int saturation = 0;  // 0 to 255
    int value = 0;       // 0 to 255
    bool operator==(const HsvColor&) const = default;
};

// Hue in degrees (0 to 360), saturation and value 0 to 255; channels are
// truncated toward zero.
RgbColor HsvToRgb(int hue, int saturation, int value);
// Channels 0 to 255; grey gives hue 0 and saturation 0.
HsvColor RgbToHsv(int red, int green, int blue);

// "#rrggbb" in lower-case hexadecimal.
std::string ColorToHtmlString(COLORREF color);
// "#rrggbb" or "rrggbb", padded at the end with '0' when shorter; an empty
// text gives 0. A pair that is not hexadecimal reads as much of it as is
// (nothing: 0).
COLORREF HtmlStringToColor(std::string_view text);
