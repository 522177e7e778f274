/*
 * Checks how SVG style text turns into typed properties, and how the values around it resolve:
 * inherited styles, class sheets, font families and named colours. Most cases feed a CParseString
 * to a parser and read the result back through FindAs, which also searches parent styles, or
 * GetOwn, which does not. Colours are expected as 0x00BBGGRR, so red is 0x0000FF. The table behind
 * colour names is shared by the whole process and filled by LoadNamedColors, so a test that checks
 * a named colour loads it first, and one that changes the table files has to restore them.
 */
#include "Tessel/import/svg/svg_style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>

#include "Tessel/import/svg/named_colors.h"
#include "Tessel/import/svg/svg_exception.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "svg_test_support.h"

using svg_test::CodeOf;

namespace {

const CSvgPaint* FillOf(const CSvgStyle& style)
{
    return style.FindAs<CSvgPaint>(SvgProperty::Fill);
}

// The own properties of a style that the attribute cases below set, as text.
std::string OwnProperties(const CSvgStyle& style)
{
    // Only the five properties read here are compared. A case that sets another one, such as "d",
    // adds nothing to the text, so a new case on a different property needs a branch of its own.
    std::string out;
    for (const SvgProperty property : {SvgProperty::Fill, SvgProperty::Stroke}) {
        // A null from GetOwn means the style itself does not set the property. The static_cast
        // checks nothing at run time, so the class named must be the one stored under that
        // property.
        if (const auto* paint = static_cast<const CSvgPaint*>(style.GetOwn(property)))
            out += "paint " + std::to_string(paint->GetKind()) + " " + std::to_string(paint->GetColor()) + " " +
                   paint->GetReference().Str() + ";";
    }
    // std::to_string prints six decimals, so a width of 3 becomes "width 3.000000;" and smaller
    // differences would not show.
    if (const auto* width = static_cast<const CSvgLengthProperty*>(style.GetOwn(SvgProperty::StrokeWidth)))
        out += "width " + std::to_string(width->GetLength().GetValue()) + ";";
    if (const auto* rule = static_cast<const CSvgKeywordProperty*>(style.GetOwn(SvgProperty::FillRule)))
        out += "rule " + std::to_string(rule->GetValue()) + ";";
    if (const auto* opacity = static_cast<const CSvgDecimalProperty*>(style.GetOwn(SvgProperty::Opacity)))
        out += "opacity " + std::to_string(opacity->GetValue()) + ";";
    return out;
}

}  // namespace

// An attribute declares what the text name:value declares: a ';' in the
// value starts further declarations, a ':' in the name ends the property's
// name there, and line breaks anywhere are dropped.
TEST(SvgStyleTest, AttributesDeclareWhatTheirJoinedTextDeclares)
{
    svg_test::ScratchFolder();
    LoadNamedColors();
    const std::pair<const char*, const char*> cases[] = {
        {"fill", "red"},
        {"fill", " red ;stroke: blue;stroke-width:3;"},
        {"FILL", "Blue"},
        {"d", "M 0 0 L 10 10 Z"},
        {"fi\nll", "\r\ngreen"},
        {"fill", "red;;nocolon;unknown:1; fill-rule : evenodd"},
        {"fill:x", "red"},
        {"fill:", "red"},
        {"xlink:href", "#a;opacity:0.5"},
        {"opacity", "0.25;fill:url(#G)"},
        {"fill", "bad;stroke:red"},
        {"stroke", "red;fill:bad"},
        {"fill-rule", "odd"},
        {"", "fill:red"},
        {"fill", ""},
    };
    for (const auto& c : cases) {
        const std::string name = c.first, value = c.second;
        // Fresh styles for each case keep earlier declarations out of the comparison.
        CSvgStyle attribute(nullptr), joined(nullptr);
        const int attributeCode = CodeOf([&] { attribute.SetAttributeProperties(name, value); });
        const int joinedCode = CodeOf([&] { joined.SetProperties(CParseString(name + ":" + value)); });
        // Both routes must fail alike as well as succeed alike: "fill-rule" with "odd" is a bad
        // value either way. This shows only that they agree; the expected values themselves are
        // pinned in the tests below.
        EXPECT_EQ(attributeCode, joinedCode) << name << " " << value;
        // Compared after an error too, so both routes must leave the same properties behind when a
        // value is refused.
        EXPECT_EQ(OwnProperties(attribute), OwnProperties(joined)) << name << " " << value;
    }
}

TEST(SvgStyleTest, DeclarationTexts)
{
    svg_test::ScratchFolder();
    LoadNamedColors();
    CSvgStyle style(nullptr);
    style.SetProperties(CParseString("fill:red;stroke:none;"));
    ASSERT_NE(FillOf(style), nullptr);
    EXPECT_EQ(FillOf(style)->GetKind(), SvgPaintColor);
    EXPECT_EQ(FillOf(style)->GetColor(), 0x0000FFu);
    EXPECT_EQ(style.FindAs<CSvgPaint>(SvgProperty::Stroke)->GetKind(), SvgPaintNone);

    // The same style is reused, so these values replace the earlier ones. Case and outer blanks do
    // not matter, the unknown name and the piece without a colon are skipped without an error, and
    // the line break before "evenodd" is dropped.
    style.SetProperties(CParseString("  FILL : Blue ; unknown:1;nocolon; fill-rule:\r\nevenodd"));
    EXPECT_EQ(FillOf(style)->GetColor(), 0xFF0000u);
    EXPECT_EQ(style.FindAs<CSvgKeywordProperty>(SvgProperty::FillRule)->GetValue(), SvgFillEvenOdd);

    style.SetProperties(CParseString("fill:url(#G1)"));
    EXPECT_EQ(FillOf(style)->GetKind(), SvgPaintReference);
    // The reference is kept without its '#' and in lower case, so G1 is stored as g1.
    EXPECT_EQ(FillOf(style)->GetReference().Str(), "g1");
}

TEST(SvgStyleTest, BadValuesThrow1004)
{
    const char* bad[] = {"font-weight:heavy",       "text-decoration:underline overline", "fill-rule:odd",
                         "stroke-width:1 2",        "fill:url(#)",                        "font-size:big",
                         "stroke-linecap:rounded",  "stop-opacity:x",                     "stroke-dasharray:1,a"};
    // Each text names a known property with a value it cannot take. That is an error, whereas an
    // unknown property name is passed over.
    for (const char* text : bad) {
        CSvgStyle style(nullptr);
        EXPECT_EQ(CodeOf([&] { style.SetProperties(CParseString(text)); }), SvgError::BadValue) << text;
    }
}

TEST(SvgStyleTest, PropertyValues)
{
    CSvgStyle style(nullptr);
    // Out-of-range numbers are clamped, not refused: fill-opacity 1.7 becomes 1, stroke-opacity -3
    // becomes 0 and a miter limit of 0.5 is raised to 1. The weight 550 is kept without rounding
    // to a hundred.
    style.SetProperties(CParseString("font-weight:550;fill-opacity:1.7;stroke-opacity:-3;stroke-miterlimit:0.5;"
                                     "stroke-dasharray:5,3;stop-opacity:2;letter-spacing:normal;stop-color:#0a141e"));
    EXPECT_EQ(style.FindAs<CSvgFontWeight>(SvgProperty::FontWeight)->GetWeight(), 550);
    EXPECT_EQ(style.FindAs<CSvgDecimalProperty>(SvgProperty::FillOpacity)->GetValue(), 1.0);
    EXPECT_EQ(style.FindAs<CSvgDecimalProperty>(SvgProperty::StrokeOpacity)->GetValue(), 0.0);
    EXPECT_EQ(style.FindAs<CSvgDecimalProperty>(SvgProperty::StrokeMiterlimit)->GetValue(), 1.0);
    EXPECT_EQ(style.FindAs<CSvgDashArray>(SvgProperty::StrokeDasharray)->GetDashes().size(), 2u);
    // Stop opacity is held as a length property, unlike the other opacities, yet 2 is still
    // limited to 1.
    EXPECT_EQ(style.FindAs<CSvgLengthProperty>(SvgProperty::StopOpacity)->GetLength().GetValue(), 1.0);
    EXPECT_EQ(style.FindAs<CSvgLengthProperty>(SvgProperty::LetterSpacing)->GetLength().GetValue(), 0.0);
    EXPECT_EQ(style.FindAs<CSvgStopColor>(SvgProperty::StopColor)->GetColor(), 0x1E140Au);
    style.SetProperties(CParseString("stroke-dasharray:none"));
    // "none" replaces the two dashes with an empty list; the property itself stays set.
    EXPECT_TRUE(style.FindAs<CSvgDashArray>(SvgProperty::StrokeDasharray)->GetDashes().empty());
}

TEST(SvgStyleTest, FontSizes)
{
    struct Case {
        const char* text;
        bool relative;
        // Holds the factor when relative is true, otherwise the size: "150%" gives 1.5, "12pt"
        // gives 12.
        double factorOrSize;
    } cases[] = {{"small", false, 10.0}, {"xx-large", false, 43.2}, {"larger", true, 1.2},
                 {"smaller", true, 5.0 / 6.0}, {"150%", true, 1.5}, {"12pt", false, 12.0}};
    for (const Case& c : cases) {
        CSvgFontSize size;
        size.Parse(CParseString(c.text));
        EXPECT_EQ(size.IsRelative(), c.relative) << c.text;
        EXPECT_NEAR(c.relative ? size.GetFactor() : size.GetSize().GetValue(), c.factorOrSize, 1e-9) << c.text;
    }
}

TEST(SvgStyleTest, InheritanceGoesUpTheParents)
{
    CSvgStyle root(nullptr);
    root.SetProperties(CParseString("fill:black;stroke-width:3"));
    CSvgStyle group(&root);
    group.SetProperties(CParseString("fill:#00ff00"));
    // The leaf sets nothing itself: fill is found in the group, stroke-width only in the root, and
    // stop-color nowhere, which gives null. Styles point to their parents, so a parent must
    // outlive its children.
    CSvgStyle leaf(&group);
    EXPECT_EQ(FillOf(leaf)->GetColor(), 0x00FF00u);
    EXPECT_EQ(leaf.FindAs<CSvgLengthProperty>(SvgProperty::StrokeWidth)->GetLength().GetValue(), 3.0);
    EXPECT_EQ(leaf.Find(SvgProperty::StopColor), nullptr);
    CSvgStyle view(nullptr);
    view.ShareFrom(group);
    // Equal pointers show that the property object is shared, not copied. The view also takes over
    // the group's parent in place of its own null.
    EXPECT_EQ(view.GetOwn(SvgProperty::Fill), group.GetOwn(SvgProperty::Fill));
    EXPECT_EQ(view.GetParent(), &root);
}

TEST(SvgStyleTest, FontFamiliesResolveToInstalledFaces)
{
    CSvgFontFamily family;
    family.Parse(CParseString("'DejaVu Sans', \"DejaVu Serif\", nosuchfont"));
    ASSERT_EQ(family.GetFamilies().size(), 3u);
    // The single quotes stay, so only the second name can match, and it
    // keeps the installed spelling although the value was folded.
    EXPECT_EQ(family.GetFamilies()[0].Str(), "'dejavu sans'");
    const auto& installed = InstalledFontFamilies();
    // Skipping leaves the test at once, so the check of the missing font below does not run
    // either.
    if (std::find(installed.begin(), installed.end(), "DejaVu Serif") == installed.end())
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    EXPECT_EQ(family.GetFace().Str(), "DejaVu Serif");
    CSvgFontFamily missing;
    missing.Parse(CParseString("nosuchfont"));
    EXPECT_TRUE(missing.GetFace().IsEmpty());
}

TEST(SvgStyleTest, ClassSheets)
{
    CSvgStyleSheet root(nullptr);
    // The element name before ".a" does not stop the match, the later ".A" does not displace the
    // text found for "a", and the block for "c" is never closed, so it yields nothing.
    root.Parse(CParseString("rect.a { fill:red } .A{fill:blue} .b{stroke:green} .c{fill:none"));
    CSvgStyleSheet child(&root);
    child.Parse(CParseString(".b{stroke:black}"));
    // The child has no "a", so the root's text is returned with its inner blanks. For "b" the
    // child's own rule wins and the root's stays as it was.
    EXPECT_EQ(child.FindClass(CParseString("a")).Str(), " fill:red ");
    EXPECT_EQ(child.FindClass(CParseString("b")).Str(), "stroke:black");
    EXPECT_EQ(root.FindClass(CParseString("b")).Str(), "stroke:green");
    EXPECT_TRUE(child.FindClass(CParseString("c")).IsEmpty());
    EXPECT_TRUE(child.FindClass(CParseString("zz")).IsEmpty());
}

TEST(NamedColorsTest, TableFileIsWrittenOnceAndThenDecides)
{
    svg_test::ScratchFolder();
    const std::filesystem::path userFile = GetUserConfigDirectory() / kColorTableFileName;
    // Loading writes the table file only when it is absent, so an old one must go first.
    std::filesystem::remove(userFile);
    LoadNamedColors();
    ASSERT_TRUE(std::filesystem::exists(userFile));
    const NamedColorTable written = ParseColorTable(FormatBuiltInColorTable());
    EXPECT_EQ(written.size(), 147u);
    EXPECT_EQ(written, BuiltInNamedColors());
    EXPECT_EQ(LookupNamedColor(CParseString("mistyrose")), 0xE1E4FFu);
    // The lookup does not fold case, so "Red" misses. A miss gives 0, the same value as black.
    EXPECT_EQ(LookupNamedColor(CParseString("Red")), 0u);
    EXPECT_EQ(LookupNamedColor(CParseString("lightgreen ")), 0x90EE90u);

    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // load. Channels keep their low byte: 300 is 0x12C and leaves 0x2C, green 2 adds 0x0200, and
    // the absent blue counts as 0, giving 0x00022C.
    std::ofstream(userFile) << "[Colors]\nColor0=brand\nColor2=lost\n[BRAND]\nred=300\nGreen=2\n";
    LoadNamedColors();
    EXPECT_EQ(LookupNamedColor(CParseString("brand")), 0x00022Cu);
    EXPECT_EQ(LookupNamedColor(CParseString("lost")), 0u);
    // The file replaces the built-in colours instead of adding to them, so red is gone.
    EXPECT_EQ(LookupNamedColor(CParseString("red")), 0u);

    // A table in the program folder wins over the user's.
    const std::filesystem::path programFile = std::filesystem::path(GetAppDirectory()) / kColorTableFileName;
    std::ofstream(programFile) << "[Colors]\nColor0=red\n[red]\nRed=1\n";
    LoadNamedColors();
    EXPECT_EQ(LookupNamedColor(CParseString("red")), 1u);
    std::filesystem::remove(programFile);
    // The user's table again, the same text as two loads before.
    LoadNamedColors();
    EXPECT_EQ(LookupNamedColor(CParseString("brand")), 0x00022Cu);
    EXPECT_EQ(LookupNamedColor(CParseString("red")), 0u);
    // Without a user file the next load writes and uses the built-in table again, which later
    // tests in this process rely on.
    std::filesystem::remove(userFile);
    LoadNamedColors();
}

TEST(NamedColorsTest, ParsesProfileTextLeniently)
{
    // Section and key names match in any case, quotes and blanks around values are dropped, and
    // stray lines are ignored. The name "a" listed twice gives one entry, and its first section
    // wins, so red is 1, not 9. Blue -1 keeps its low byte, 0xFF.
    const NamedColorTable table = ParseColorTable(
        "; comment\n[colors]\r\nCOLOR0 = a \r\ncolor1=a\ncolor2=\"b\"\n[a]\nRed=1\n[a]\nRed=9\n[b]\nBlue=-1\ngarbage\n");
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table.at("a"), 1u);
    EXPECT_EQ(table.at("b"), 0xFF0000u);
    EXPECT_TRUE(ParseColorTable("").empty());
    // The list is read from Color0 on, so one that begins at Color1 is empty.
    EXPECT_TRUE(ParseColorTable("[Colors]\nColor1=x\n").empty());
}
