#pragma once
// The colour the style editors work on: red, green and blue 0 to 255 and an
// alpha in percent, with the hue, saturation and value and the "#rrggbb"
// text that mirror it.

#include <cstdint>
#include <string>
#include <string_view>

#include "Tessel/core/geometry/color.h"
#include "Tessel/model/document/colors.h"

// alpha x 100 / 255, a remainder of 128 or more out of 255 rounding up.
int StyleAlphaToPercent(int alpha);
// percent x 255 / 100, truncated.
int StylePercentToAlpha(int percent);

class CStyleColor {
public:
    // Black, 100 %.
    CStyleColor() = default;

    // From a colour value and an alpha 0..255.
    void Set(COLORREF color, int alpha);
    void Set(const CColor& color) { Set(MakeColorRef(color.r, color.g, color.b), color.a); }
    // Typed channels (clamped to 0..255); the alpha stays.
    void SetRgb(int red, int green, int blue);
    void SetAlphaPercent(int percent);
    // A hue 0..360 and saturation and value 0..255.
    void SetHsv(int hue, int saturation, int value);
    // "#rrggbb" or the digits alone, shorter texts padded; an empty text
    // changes nothing and answers false.
    bool SetHex(std::string_view text);

    int Red() const { return m_red; }
    int Green() const { return m_green; }
    int Blue() const { return m_blue; }
    int AlphaPercent() const { return m_alphaPercent; }
    // The alpha from the percent, truncated.
    int Alpha() const { return StylePercentToAlpha(m_alphaPercent); }
    COLORREF GetColorRef() const { return MakeColorRef(m_red, m_green, m_blue); }
    // The colour with the alpha from the percent.
    CColor GetColor() const;
    // The colour with the given alpha.
    CColor GetColor(int alpha) const;
    // The hue, saturation and value last set or computed from the channels.
    const HsvColor& Hsv() const { return m_hsv; }
    std::string Hex() const;

private:
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
    int m_alphaPercent = 100;
    HsvColor m_hsv;
};
