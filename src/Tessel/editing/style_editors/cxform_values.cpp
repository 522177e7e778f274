/*
 * Converts between the percentages and colour units a user edits and the 16.16 values of a colour
 * transform, and builds whole transforms from them. Going to fixed point truncates or shifts and
 * coming back rounds, so a whole number in range survives the round trip. The fade builders leave
 * the channels they do not set as CFixedCxform constructs them.
 */
#include "Tessel/editing/style_editors/cxform_values.h"

#include <cmath>

#include "Tessel/model/document/instance.h"
#include "Tessel/model/elements/shape_element.h"

namespace {

int RoundHalfAway(double value) { return static_cast<int>(value > 0.0 ? value + 0.5 : value - 0.5); }

}  // namespace

std::int32_t PercentToFixed(int percent) {
    // The product is taken in 64 bits because percent * 65536 overflows an int from 32768 percent
    // on.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(percent) * 65536 / 100);
}

int FixedToPercent(std::int32_t value) { return RoundHalfAway(value * 100.0 / 65536.0); }

int FixedToOffset(std::int32_t value) { return RoundHalfAway(value / 65536.0); }

// Shifting as unsigned keeps negative offsets well defined: -1 becomes 0xFFFF0000, which is
// -65536.
std::int32_t OffsetToFixed(int offset) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(offset) << 16); }

CFixedCxform FadeToAlphaCxform(int percent) {
    CFixedCxform cxform;
    cxform.aMul = PercentToFixed(percent);
    cxform.aAdd = 0;
    return cxform;
}

CFixedCxform FadeToColorCxform(std::uint32_t color, int percent, std::uint32_t& colorWord) {
    const float f = static_cast<float>(percent) / 100.0f;
    CFixedCxform cxform;
    const auto multiplier = static_cast<std::int32_t>((1.0f - f) * 65536.0f);
    cxform.rMul = cxform.gMul = cxform.bMul = multiplier;
    // At 50 percent, 127.5 rounds to 128, which FadeAmountToPercent turns back into 50.
    const int amount = RoundHalfAway(f * 255.0);
    colorWord = (color & 0xFFFFFFu) | (static_cast<std::uint32_t>(amount & 0xFF) << 24);
    cxform.rAdd = static_cast<std::int32_t>(static_cast<float>(color & 0xFF) * f * 65536.0f);
    cxform.gAdd = static_cast<std::int32_t>(static_cast<float>((color >> 8) & 0xFF) * f * 65536.0f);
    cxform.bAdd = static_cast<std::int32_t>(static_cast<float>((color >> 16) & 0xFF) * f * 65536.0f);
    return cxform;
}

int FadeAmountToPercent(std::uint32_t colorWord) { return RoundHalfAway((colorWord >> 24) * 100.0 / 255.0); }

CFixedCxform AdvancedCxform(const int multipliers[4], const int offsets[4]) {
    CFixedCxform cxform;
    cxform.rMul = PercentToFixed(multipliers[0]);
    cxform.gMul = PercentToFixed(multipliers[1]);
    cxform.bMul = PercentToFixed(multipliers[2]);
    cxform.aMul = PercentToFixed(multipliers[3]);
    cxform.rAdd = OffsetToFixed(offsets[0]);
    cxform.gAdd = OffsetToFixed(offsets[1]);
    cxform.bAdd = OffsetToFixed(offsets[2]);
    cxform.aAdd = OffsetToFixed(offsets[3]);
    return cxform;
}

bool InstanceHasBitmapFill(const CInstance* instance) {
    // The type test must come before the cast below, which is valid only for shapes.
    if (!instance || !instance->element || instance->element->typeCode != ElementType::kShape) return false;
    const auto* shape = static_cast<const CShapeElement*>(instance->element);
    for (const auto& fill : shape->fillStyles) {
        if (fill && fill->IsBitmap()) return true;
    }
    return false;
}
