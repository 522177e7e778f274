/*
 * Keeps a colour as channels, as hue, saturation and value, and with an alpha in percent. The
 * setters that change the channels recompute the hue triple, and SetHsv does the reverse, so the
 * two forms stay in step. The alpha is stored as a whole percent only, so a value from 0 to 255
 * may come back slightly changed.
 */
#include "Tessel/editing/style_editors/style_color.h"

#include <algorithm>
#include <string>

int StyleAlphaToPercent(int alpha) {
    alpha = std::clamp(alpha, 0, 255);
    const int scaled = alpha * 100;
    // Alpha 128: 12800 / 255 is 50 with remainder 50, so 50 percent, which StylePercentToAlpha
    // turns into 127.
    return scaled / 255 + (scaled % 255 >= 128 ? 1 : 0);
}

int StylePercentToAlpha(int percent) { return std::clamp(percent, 0, 100) * 255 / 100; }

void CStyleColor::Set(COLORREF color, int alpha) {
    m_red = ColorRed(color);
    m_green = ColorGreen(color);
    m_blue = ColorBlue(color);
    m_alphaPercent = StyleAlphaToPercent(alpha);
    m_hsv = RgbToHsv(m_red, m_green, m_blue);
}

void CStyleColor::SetRgb(int red, int green, int blue) {
    m_red = std::clamp(red, 0, 255);
    m_green = std::clamp(green, 0, 255);
    m_blue = std::clamp(blue, 0, 255);
    m_hsv = RgbToHsv(m_red, m_green, m_blue);
}

void CStyleColor::SetAlphaPercent(int percent) { m_alphaPercent = std::clamp(percent, 0, 100); }

void CStyleColor::SetHsv(int hue, int saturation, int value) {
    // The triple is stored as given and not recomputed from the channels, so a chosen hue survives
    // at saturation 0, where the channels can't express it.
    m_hsv = HsvColor{std::clamp(hue, 0, 360), std::clamp(saturation, 0, 255), std::clamp(value, 0, 255)};
    const RgbColor rgb = HsvToRgb(m_hsv.hue, m_hsv.saturation, m_hsv.value);
    m_red = std::clamp(rgb.red, 0, 255);
    m_green = std::clamp(rgb.green, 0, 255);
    m_blue = std::clamp(rgb.blue, 0, 255);
}

bool CStyleColor::SetHex(std::string_view text) {
    if (text.empty()) return false;
    // Short digit strings are padded on the left: "ff" reads as "0000ff".
    std::string digits(text.substr(text.front() == '#' ? 1 : 0));
    if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
    const COLORREF color = HtmlStringToColor(digits);
    // SetRgb leaves the alpha percentage as it is.
    SetRgb(ColorRed(color), ColorGreen(color), ColorBlue(color));
    return true;
}

CColor CStyleColor::GetColor() const { return GetColor(Alpha()); }

CColor CStyleColor::GetColor(int alpha) const {
    return CColor(static_cast<std::uint8_t>(m_red), static_cast<std::uint8_t>(m_green),
                  static_cast<std::uint8_t>(m_blue), static_cast<std::uint8_t>(std::clamp(alpha, 0, 255)));
}

std::string CStyleColor::Hex() const { return ColorToHtmlString(GetColorRef()); }
