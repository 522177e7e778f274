// The shape tool page's colour model and paints, without a window.
#include <gtest/gtest.h>

#include "Tessel/editor/shape_tool_model.h"
#include "Tessel/editor/stage_editor.h"

namespace {

// Percent to byte cuts the fraction off and byte to percent rounds it: 50 percent is 127.5 and
// gives 127, and 127 is 49.8 percent and gives 50. A percentage of 50 thus survives the trip
// through a byte.
TEST(ShapeToolModel, AlphaPercentAndByteConvertBothWays) {
    EXPECT_EQ(AlphaPercentToByte(50), 127);
    EXPECT_EQ(AlphaPercentToByte(100), 255);
    EXPECT_EQ(AlphaPercentToByte(0), 0);
    struct Row {
        int byte, percent;
    } rows[] = {{128, 50}, {127, 50}, {1, 0}, {3, 1}, {255, 100}, {0, 0}};
    for (const Row& row : rows) EXPECT_EQ(AlphaByteToPercent(row.byte), row.percent) << row.byte;
}

// Short text is read as a number, so "ff" is 0x0000FF, a pure blue, and not a shorthand for three
// channels.
TEST(ShapeToolModel, HexTextReadsWithOrWithoutHashAndLeadingZeros) {
    struct Row {
        const char* text;
        bool ok;
        int r, g, b;
    } rows[] = {{"ff", true, 0, 0, 255},          {"#ff", true, 0, 0, 255},     {"#12ab9C", true, 0x12, 0xAB, 0x9C},
                {"abcdef", true, 0xAB, 0xCD, 0xEF}, {"", false, 0, 0, 0},         {"#", false, 0, 0, 0},
                {"#12345g", false, 0, 0, 0},       {"1234567", false, 0, 0, 0}};
    for (const Row& row : rows) {
        int r = -1, g = -1, b = -1;
        EXPECT_EQ(ParseHexColor(row.text, r, g, b), row.ok) << row.text;
        // The channels are compared only after a successful read, so what a refused text leaves in
        // them is not part of the check.
        if (row.ok) {
            EXPECT_EQ(FormatHexColor(r, g, b), FormatHexColor(row.r, row.g, row.b)) << row.text;
        }
    }
    EXPECT_EQ(FormatHexColor(0x12, 0xAB, 0x9C), "#12ab9c");
}

TEST(ShapeToolModel, EachInputBringsTheOtherViewsInLine) {
    CShapeToolColorModel model;
    model.SetRgb(255, 0, 0);
    EXPECT_EQ(model.hex, "#ff0000");
    EXPECT_EQ(model.hue, 0);
    EXPECT_EQ(model.saturation, 255);
    EXPECT_EQ(model.value, 255);
    EXPECT_TRUE(model.SetHex("ff"));
    EXPECT_EQ(model.red, 0);
    EXPECT_EQ(model.blue, 255);
    EXPECT_EQ(model.hue, 240);
    // A refused text must leave the earlier colour standing, which the blue channel from the "ff"
    // before it shows.
    EXPECT_FALSE(model.SetHex(""));
    EXPECT_EQ(model.blue, 255);  // an empty text is ignored
    model.SetHsv(120, 255, 255);
    EXPECT_EQ(model.green, 255);
    EXPECT_EQ(model.red, 0);
    EXPECT_EQ(model.hex, "#00ff00");
    // The model keeps alpha in percent, so a byte does not always come back as it went in: 128 is
    // stored as 50, and 50 gives 127 in GetColor.
    model.SetColor(CColor(1, 2, 3, 128), 128);
    EXPECT_EQ(model.alpha, 50);
    EXPECT_EQ(model.GetColor(), CColor(1, 2, 3, 127));
}

TEST(ShapeToolModel, FillTypeCodesAndToolRows) {
    const int codes[] = {255, 0, 16, 18, 64, 65};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(FillTypeCodeForIndex(i), codes[i]);
        EXPECT_EQ(FillTypeIndexForCode(codes[i]), i);
    }
    // Values outside the table fall back to no fill: an index of -1 gives the code for none, and
    // an unknown code gives index 0, the entry for that same code.
    EXPECT_EQ(FillTypeCodeForIndex(-1), kFillTypeNone);
    EXPECT_EQ(FillTypeIndexForCode(99), 0);
    for (int tool = 0; tool < kToolCount; ++tool) {
        EXPECT_EQ(ToolHasFill(tool), tool != kToolLine && tool != kToolPencil && tool != kToolPen) << tool;
        EXPECT_EQ(ToolShowsPoints(tool), tool == kToolPolygon || tool == kToolStar) << tool;
        EXPECT_EQ(ToolShowsRadius(tool), tool == kToolRoundRect) << tool;
    }
}

// No line is stored as a real style, 1 twip wide and fully transparent. IsNoLine has to look at
// both width and alpha, because a visible line of 1 twip is valid, and the width shown to the user
// is then 0 and not 0.05.
TEST(ShapeToolModel, LineWidthZeroIsNoLineBothWays) {
    CRef<CRenderLineStyle> none(BuildLineStyle(0.0, 10, 20, 30, 100));
    EXPECT_EQ(none->GetWidth(), 1);
    EXPECT_EQ(none->GetColor().a, 0);
    EXPECT_TRUE(IsNoLine(none.Get()));
    EXPECT_EQ(LineWidthPoints(none.Get()), 0.0);
    CRef<CRenderLineStyle> line(BuildLineStyle(2.57, 10, 20, 30, 50));
    EXPECT_EQ(line->GetWidth(), 51);  // trunc(2.57 x 20)
    EXPECT_EQ(line->GetColor(), CColor(10, 20, 30, 127));
    // The way back divides the stored 51 twips by 20, so the fraction lost when the style was
    // built stays lost.
    EXPECT_DOUBLE_EQ(LineWidthPoints(line.Get()), 2.55);
    // A 1-twip line that is visible is a line.
    CRef<CRenderLineStyle> hair(new CRenderLineStyle(1, CColor(0, 0, 0, 255)));
    EXPECT_FALSE(IsNoLine(hair.Get()));
}

TEST(ShapeToolModel, PlainFillsByCode) {
    const std::vector<CGradientStopValue> stops = {{CColor(255, 0, 0, 255), 0}, {CColor(0, 0, 255, 128), 255}};
    EXPECT_EQ(BuildPlainFill(kFillTypeNone, CColor(), stops), nullptr);
    // A bitmap fill needs an image, which this function is not given, so it answers null as it
    // does for no fill.
    EXPECT_EQ(BuildPlainFill(kRenderFillTiledBitmap, CColor(), stops), nullptr);
    CRef<CRenderFill> solid(BuildPlainFill(kRenderFillSolid, CColor(1, 2, 3, 4), stops));
    ASSERT_EQ(solid->GetFillType(), kRenderFillSolid);
    EXPECT_EQ(static_cast<CRenderSolidFill*>(solid.Get())->GetColor(), CColor(1, 2, 3, 4));
    for (int code : {kRenderFillLinearGradient, kRenderFillRadialGradient}) {
        CRef<CRenderFill> gradient(BuildPlainFill(code, CColor(), stops));
        ASSERT_EQ(gradient->GetFillType(), code);
        const auto& got = static_cast<CRenderGradientFill*>(gradient.Get())->GetStops();
        ASSERT_EQ(got.size(), 2u);
    }
}

}  // namespace
