/*
 * Pins down how SVG attribute text becomes numbers, lengths, angles, references, colours and
 * transform matrices. Most tests run tables of text through a value class or parsing function and
 * compare the outcome, using CodeOf to check that malformed text throws SvgError::BadValue. The
 * tables also fix the lenient cases, where odd input is accepted with a particular result. The
 * colour test depends on the scratch folders being set up before the named colours are loaded.
 */
#include "Tessel/import/svg/svg_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "Tessel/import/svg/named_colors.h"
#include "Tessel/import/svg/svg_exception.h"
#include "Tessel/import/svg/svg_transform.h"
#include "svg_test_support.h"

using svg_test::CodeOf;

// In this table the integers are a subset of the numbers: "+7" and "42" pass both checks, while
// "7.0" is a number only. Surrounding blanks and a trailing f are accepted, but an exponent needs
// whole digits.
TEST(SvgValuesTest, NumberAndIntegerSyntax)
{
    struct Case {
        const char* text;
        bool number;
        bool integer;
    } cases[] = {
        {"", false, false},   {".", false, false},     {"+", false, false},    {"-", false, false},
        {"1,5", false, false}, {"e5", false, false},   {"1e", false, false},   {"1e2.5", false, false},
        {"1 2", false, false}, {"7.0", true, false},   {"-.5", true, false},   {"1.", true, false},
        {"+.5e-3", true, false}, {"5e2f", true, false}, {" 1E3 ", true, false}, {"+7", true, true},
        {"42", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSvgNumber(CParseString(c.text)), c.number) << c.text;
        EXPECT_EQ(IsSvgInteger(CParseString(c.text)), c.integer) << c.text;
    }
    EXPECT_DOUBLE_EQ(CSvgNumber(CParseString("1e3")).GetValue(), 1000.0);
    EXPECT_DOUBLE_EQ(CSvgNumber(CParseString("5e2f")).GetValue(), 500.0);
    EXPECT_EQ(CSvgInteger(CParseString("+7")).GetValue(), 7);
    EXPECT_EQ(CodeOf([] { CSvgNumber(CParseString("1e3.5")); }), SvgError::BadValue);
    EXPECT_EQ(CodeOf([] { CSvgInteger(CParseString("7.0")); }), SvgError::BadValue);
}

TEST(SvgValuesTest, Lengths)
{
    // Covers a unit without a number, two numbers, empty text and an unknown unit.
    const char* bad[] = {"%", "1 2px", "px", "", "12qq"};
    for (const char* text : bad)
        EXPECT_EQ(CodeOf([&] { CSvgLength(CParseString(text)); }), SvgError::BadValue) << text;
    struct Case {
        const char* text;
        int unit;
        double value;
        // The reference matters to percentages alone: 5% of 400 is 20. Inches count 90 units, so
        // 2in is 180, and em passes through unscaled. The millimetre row needs the rounded factor
        // 3.543307, since 90 / 25.4 would miss the 1e-9 tolerance.
        double userUnits;  // with a reference of 400
    } cases[] = {
        {" 12PX ", SvgUnitPx, 12, 12}, {"12 px", SvgUnitPx, 12, 12},    {"5%", SvgUnitPercent, 5, 20},
        {"2in", SvgUnitIn, 2, 180},    {"10mm", SvgUnitMm, 10, 35.43307}, {"1cm", SvgUnitCm, 1, 35.43307},
        {"4pt", SvgUnitPt, 4, 5},      {"2pc", SvgUnitPc, 2, 30},       {"3em", SvgUnitEm, 3, 3},
        {"50%", SvgUnitPercent, 50, 200}, {"-1.5", SvgUnitNone, -1.5, -1.5},
    };
    for (const Case& c : cases) {
        const CSvgLength length{CParseString(c.text)};
        EXPECT_EQ(length.GetUnit(), c.unit) << c.text;
        EXPECT_DOUBLE_EQ(length.GetValue(), c.value) << c.text;
        EXPECT_NEAR(length.ToUserUnits(400.0), c.userUnits, 1e-9) << c.text;
    }
    // Without a reference a percentage becomes a fraction, and 2in keeps its bare number instead
    // of becoming 180.
    EXPECT_DOUBLE_EQ(CSvgLength(CParseString("50%")).ToUserUnits(), 0.5);
    EXPECT_DOUBLE_EQ(CSvgLength(CParseString("2in")).ToUserUnits(), 2.0);
}

TEST(SvgValuesTest, AnglesAndReferences)
{
    // This factor differs from pi / 180 at about the thirteenth significant digit, more than
    // EXPECT_DOUBLE_EQ allows, so the parser has to use the same constant. The grad case is
    // compared with a tolerance instead.
    EXPECT_DOUBLE_EQ(CSvgAngle(CParseString("90")).GetValue(), 90 * 0.017453292519944444);
    EXPECT_DOUBLE_EQ(CSvgAngle(CParseString("90deg")).GetValue(), 90 * 0.017453292519944444);
    EXPECT_DOUBLE_EQ(CSvgAngle(CParseString("1.5rad")).GetValue(), 1.5);
    EXPECT_NEAR(CSvgAngle(CParseString("200GRAD")).GetValue(), std::numbers::pi, 1e-12);
    EXPECT_EQ(CodeOf([] { CSvgAngle(CParseString("deg")); }), SvgError::BadValue);

    // Blanks inside the parentheses are dropped and the name comes back in lower case.
    EXPECT_EQ(CSvgUrlReference(CParseString("url( #Grad1 )")).Str(), "grad1");
    // The parentheses, the hash and a name after it are all required.
    for (const char* bad : {"url(#)", "url(grad1)", "url #a", "#a", "url(#a"})
        EXPECT_EQ(CodeOf([&] { CSvgUrlReference(CParseString(bad)); }), SvgError::BadValue) << bad;
}

TEST(SvgValuesTest, Colors)
{
    // Must come before LoadNamedColors, so that the colour table is looked up in the scratch tree.
    svg_test::ScratchFolder();
    LoadNamedColors();
    // Hex colours with 2 or 7 digits fail, and so does rgb() with blanks after its commas.
    for (const char* bad : {"", "#12", "#ggg", "#1234567", "rgb(1,2)", "rgb(255, 0, 0)", "rgb(a,0,0)"})
        EXPECT_EQ(CodeOf([&] { CSvgColor(CParseString(bad)); }), SvgError::BadValue) << bad;
    // Out-of-range channels wrap instead of clamping: 300 - 256 = 44. Percentages truncate, so 50%
    // of 255 is 127, not 128. An unknown name gives black without an error, and text after a hex
    // colour is ignored.
    struct Case {
        const char* text;
        int red, green, blue;
    } cases[] = {
        {"#FFF", 255, 255, 255},         {"#0a141e", 10, 20, 30},         {"rgb(255,0,0)", 255, 0, 0},
        {"rgb(100%,50%,0%)", 255, 127, 0}, {"rgb(300,0,0)", 44, 0, 0},   {"#ff0000 icc-color(x)", 255, 0, 0},
        {"MistyRose", 255, 228, 225},    {"nosuchcolour", 0, 0, 0},       {" lightgreen ", 144, 238, 144},
    };
    for (const Case& c : cases) {
        const SvgColorRef color = CSvgColor(CParseString(c.text)).GetValue();
        EXPECT_EQ(SvgRed(color), c.red) << c.text;
        EXPECT_EQ(SvgGreen(color), c.green) << c.text;
        EXPECT_EQ(SvgBlue(color), c.blue) << c.text;
    }
}

TEST(SvgTransformTest, ItemSyntax)
{
    // A blank before the parenthesis, a missing closing one, an unknown name and a wrong argument
    // count are all rejected.
    for (const char* bad : {"rotate (90)", "rotate(30,1)", "matrix(1,2,3,4,5)", "translate()", "scale(a)",
                            "skewX(1,2)", "shear(1)", "translate(1"})
        EXPECT_EQ(CodeOf([&] { MakeSvgTransform(CParseString(bad)); }), SvgError::BadValue) << bad;
    // translate and matrix ignore surplus arguments. A lone translate argument leaves y at 0,
    // while a lone scale argument applies to both axes. Names match in either case, and angles are
    // in degrees unless a unit is given.
    struct Case {
        const char* text;
        CDoubleMatrix expected;
    } cases[] = {
        {"translate(10)", {1, 0, 0, 1, 10, 0}},       {"translate(1,2,3)", {1, 0, 0, 1, 1, 2}},
        {"scale(2)", {2, 0, 0, 2, 0, 0}},             {"SCALE(2 3)", {2, 0, 0, 3, 0, 0}},
        {"matrix(1,2,3,4,5,6)", {1, 2, 3, 4, 5, 6}},  {"matrix(1 2 3 4 5 6 7)", {1, 2, 3, 4, 5, 6}},
        {"rotate(90)", {0, 1, -1, 0, 0, 0}},          {"skewX(45)", {1, 0, 1, 1, 0, 0}},
        {"SKEWY(45)", {1, 1, 0, 1, 0, 0}},            {"rotate(1.5rad)", {std::cos(1.5), std::sin(1.5), -std::sin(1.5), std::cos(1.5), 0, 0}},
    };
    for (const Case& c : cases) {
        const CDoubleMatrix m = MakeSvgTransform(CParseString(c.text));
        EXPECT_NEAR(m.a, c.expected.a, 1e-9) << c.text;
        EXPECT_NEAR(m.b, c.expected.b, 1e-9) << c.text;
        EXPECT_NEAR(m.c, c.expected.c, 1e-9) << c.text;
        EXPECT_NEAR(m.d, c.expected.d, 1e-9) << c.text;
        EXPECT_NEAR(m.e, c.expected.e, 1e-9) << c.text;
        EXPECT_NEAR(m.f, c.expected.f, 1e-9) << c.text;
    }
    // Seen from the centre (10, 0) the origin is (-10, 0); a quarter turn makes that (0, -10), and
    // adding the centre back gives (10, -10).
    const CDoubleMatrix about = MakeSvgTransform(CParseString("rotate(90,10,0)"));
    EXPECT_NEAR(about.MapX(0, 0), 10, 1e-9);
    EXPECT_NEAR(about.MapY(0, 0), -10, 1e-9);
}

TEST(SvgTransformTest, AttributeLists)
{
    std::vector<CDoubleMatrix> list;
    // The trailing comma is tolerated, and the matrices keep the order in which they are written.
    ReadSvgTransformList(CParseString("translate(10,0) scale(2) ,"), list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_DOUBLE_EQ(list[0].e, 10);
    EXPECT_DOUBLE_EQ(list[1].a, 2);
    std::vector<CDoubleMatrix> none;
    EXPECT_EQ(CodeOf([&] { ReadSvgTransformList(CParseString(""), none); }), SvgError::BadValue);
    // The first item is well formed, yet the list must stay empty: a failure further on leaves
    // nothing behind.
    EXPECT_EQ(CodeOf([&] { ReadSvgTransformList(CParseString("scale(2) rotate (9)"), none); }), SvgError::BadValue);
    EXPECT_TRUE(none.empty());
}
