/*
 * Checks the colour helpers against known values: scaling of COLORREFs, conversion between RGB and
 * HSV, and HTML colour text. Results are compared exactly, so the direction of rounding counts as
 * much as the formula. Besides hand-picked cases, the HSV conversion is run over its whole input
 * range and folded into one checksum.
 */
#include "Tessel/model/document/colors.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The expected values fit factors of 1.08, 1.25 and 0.8, truncated and capped at 255. Lightening
// 237 gives 255.96 and so 255, 240 gives 259.2 and is capped, and darkening 1 gives 0.8 and so 0.
TEST(ColorScaling, LightenBrightenDarken) {
    struct Case {
        COLORREF (*scale)(COLORREF);
        COLORREF input;
        COLORREF expected;
    } cases[] = {
        {LightenColor, MakeColorRef(255, 100, 0), MakeColorRef(255, 108, 0)},
        {LightenColor, MakeColorRef(240, 237, 1), MakeColorRef(255, 255, 1)},
        {BrightenColor, MakeColorRef(100, 204, 205), MakeColorRef(125, 255, 255)},
        {DarkenColor, MakeColorRef(255, 100, 1), MakeColorRef(204, 80, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.scale(c.input), c.expected) << std::hex << c.input;
}

TEST(ColorHsv, SectorsAndRoundTrip) {
    EXPECT_EQ(HsvToRgb(0, 255, 255), (RgbColor{255, 0, 0}));
    EXPECT_EQ(HsvToRgb(120, 255, 255), (RgbColor{0, 255, 0}));
    EXPECT_EQ(HsvToRgb(240, 255, 255), (RgbColor{0, 0, 255}));
    EXPECT_EQ(HsvToRgb(30, 255, 200), (RgbColor{200, 100, 0}));
    EXPECT_EQ(HsvToRgb(330, 255, 200), (RgbColor{200, 0, 100}));
    EXPECT_EQ(HsvToRgb(90, 0, 77), (RgbColor{77, 77, 77}));

    EXPECT_EQ(RgbToHsv(0, 0, 255).hue, 240);
    EXPECT_EQ(RgbToHsv(255, 0, 0), (HsvColor{0, 255, 255}));
    // The exact hue is 360 - 60 / 255, about 359.76, and is truncated to 359 rather than rounded
    // up to 360.
    EXPECT_EQ(RgbToHsv(255, 0, 1).hue, 359);
    EXPECT_EQ(RgbToHsv(90, 90, 90), (HsvColor{0, 0, 90}));
    EXPECT_EQ(RgbToHsv(0, 0, 0), (HsvColor{0, 0, 0}));
}

// The checksum of every input as hsv_reference.py computes it with its own
// copy of the formulas (ctest runs the script against this value).
constexpr std::uint64_t kHsvTableChecksum = 0xEEC25ECB8EC3D894;

TEST(ColorHsv, EveryInputMatchesTheReferenceScript) {
    std::uint64_t checksum = 0;
    for (int h = 0; h <= 360; ++h)
        for (int s = 0; s < 256; ++s)
            for (int v = 0; v < 256; ++v) {
                // The loops visit 361 * 256 * 256 = 23,658,496 inputs. Each step multiplies the
                // sum so far, so the order of the loops is part of the expected value, and the
                // unsigned arithmetic may wrap.
                const RgbColor c = HsvToRgb(h, s, v);
                checksum = checksum * 1000003u + std::uint64_t(c.red | c.green << 8 | c.blue << 16);
            }
    EXPECT_EQ(checksum, kHsvTableChecksum);
    // Where the hue's fraction is taken matters: 2 - H / 60 and
    // (120 - H) / 60 differ in their last bits, and so truncate apart.
    EXPECT_EQ(HsvToRgb(62, 150, 255).red, 249);  // (120 - 62) / 60 would give 250
    EXPECT_EQ(HsvToRgb(60, 255, 255), (RgbColor{255, 255, 0}));
    EXPECT_EQ(HsvToRgb(300, 255, 255), (RgbColor{255, 0, 255}));
    EXPECT_EQ(HsvToRgb(360, 255, 255), (RgbColor{255, 0, 0}));
}

TEST(ColorText, ToAndFromHtml) {
    EXPECT_EQ(ColorToHtmlString(MakeColorRef(17, 34, 51)), "#112233");
    EXPECT_EQ(ColorToHtmlString(MakeColorRef(255, 171, 0)), "#ffab00");

    // An unreadable digit spoils its own pair and not the rest: "#zz1122" gives red 0 and still
    // reads 0x11 and 0x22, "#1g2233" keeps the 1. Missing pairs count as 0, and digits after the
    // sixth are ignored.
    struct Case {
        const char* text;
        COLORREF expected;
    } cases[] = {
        {"", 0},
        {"#ff", MakeColorRef(255, 0, 0)},
        {"12", MakeColorRef(0x12, 0, 0)},
        {"#112233", MakeColorRef(0x11, 0x22, 0x33)},
        {"AbCdEf", MakeColorRef(0xAB, 0xCD, 0xEF)},
        {"#", 0},
        {"#zz1122", MakeColorRef(0, 0x11, 0x22)},
        {"#1g2233", MakeColorRef(1, 0x22, 0x33)},
        {"#11223344", MakeColorRef(0x11, 0x22, 0x33)},
    };
    for (const Case& c : cases) EXPECT_EQ(HtmlStringToColor(c.text), c.expected) << c.text;
}

}  // namespace
