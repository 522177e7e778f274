/*
 * Scales colours, converts between RGB and HSV, and reads and writes HTML colour texts. The
 * functions keep no state. Fractions are cut off rather than rounded, so a conversion to HSV and
 * back can come out slightly lower than it began.
 */
#include "Tessel/model/document/colors.h"

#include <cstdio>

namespace {

int ScaleChannel(int channel, double factor) {
    double scaled = channel * factor;
    // Capped before packing, because MakeColorRef keeps only the low 8 bits: 240 * 1.25 is 300,
    // which would wrap to 44.
    if (scaled >= 255.0) return 255;
    return static_cast<int>(scaled);
}

COLORREF ScaleColor(COLORREF color, double factor) {
    return MakeColorRef(ScaleChannel(ColorRed(color), factor), ScaleChannel(ColorGreen(color), factor),
                        ScaleChannel(ColorBlue(color), factor));
}

// The value of the two hexadecimal digits as "%x" reads them: as many
// leading hexadecimal digits as there are, 0 for none.
int ReadHexPair(std::string_view pair) {
    // "f0" gives 15 * 16 + 0 = 240, "7g" stops at the g and gives 7.
    int value = 0;
    for (char c : pair) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

COLORREF LightenColor(COLORREF color) { return ScaleColor(color, 1.08); }
COLORREF BrightenColor(COLORREF color) { return ScaleColor(color, 1.25); }
COLORREF DarkenColor(COLORREF color) { return ScaleColor(color, 0.8); }

RgbColor HsvToRgb(int hue, int saturation, int value) {
    // Each sector ramps one channel with the hue as a fraction of 60
    // degrees: (2 - H / 60), not (120 - H) / 60, which rounds differently
    // and so truncates one lower for some inputs.
    const double c = value * static_cast<double>(saturation) / 255.0;
    // The smallest channel equals m and the largest equals value. For hue 90, saturation 255,
    // value 200: c is 200, m is 0, h is 1.5, and the result is 100, 200, 0.
    const double m = value - c;
    const double h = hue / 60.0;
    double r, g, b;
    if (hue <= 60) {
        r = value; g = m + c * hue / 60.0; b = m;
    } else if (hue < 120) {
        r = m + c * (2.0 - h); g = value; b = m;
    } else if (hue < 180) {
        r = m; g = value; b = m + c * (h - 2.0);
    } else if (hue < 240) {
        r = m; g = m + c * (4.0 - h); b = value;
    } else if (hue <= 300) {
        r = m + c * (h - 4.0); g = m; b = value;
    } else {
        r = value; g = m; b = m + c * (360 - hue) / 60.0;
    }
    return {static_cast<int>(r), static_cast<int>(g), static_cast<int>(b)};
}

HsvColor RgbToHsv(int red, int green, int blue) {
    int largest = red, smallest = red;
    if (green > largest) largest = green;
    if (blue > largest) largest = blue;
    if (green < smallest) smallest = green;
    if (blue < smallest) smallest = blue;
    HsvColor result;
    result.value = largest;
    // Grey and black leave here with hue and saturation 0, which also keeps the divisions below
    // from dividing by zero.
    if (largest == smallest) return result;
    const double d = largest - smallest;
    result.saturation = static_cast<int>(d / largest * 255.0);
    double hue;
    if (red == largest) hue = (green - blue) / d;
    else if (green == largest) hue = (blue - red) / d + 2.0;
    else hue = (red - green) / d + 4.0;
    hue *= 60.0;
    // Reds that lean towards blue come out negative: 200, 100, 150 gives -0.5 * 60 = -30, which
    // becomes 330.
    if (hue < 0.0) hue += 360.0;
    int whole = static_cast<int>(hue);
    if (whole >= 360) whole = 0;
    result.hue = whole;
    return result;
}

std::string ColorToHtmlString(COLORREF color) {
    // Seven characters and the terminator; each channel is at most 255, so two digits are enough.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", ColorRed(color), ColorGreen(color), ColorBlue(color));
    return text;
}

COLORREF HtmlStringToColor(std::string_view text) {
    if (text.empty()) return 0;
    std::string padded(text);
    const std::size_t start = padded[0] == '#' ? 1 : 0;
    // Padding makes the three substr calls below stay in range: "#f8" becomes "#f80000", red 248.
    // Characters after the sixth digit are ignored.
    if (padded.size() < start + 6) padded.append(start + 6 - padded.size(), '0');
    std::string_view digits(padded);
    return MakeColorRef(ReadHexPair(digits.substr(start, 2)), ReadHexPair(digits.substr(start + 2, 2)),
                        ReadHexPair(digits.substr(start + 4, 2)));
}
