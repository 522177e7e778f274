/*
 * Feeds small SVG documents to the reader, as strings or as files, and checks either the element
 * tree it builds or the error code it throws. Most tests wrap a fragment in a root element, read
 * it, walk down by child index and cast to the class the markup implies. Those casts are
 * unchecked, so the markup, the indexes and the cast types must change together. The tests hold
 * the reader in a local while they use references into its tree. Path data is also parsed on bare
 * path objects, without a document around it.
 */
#include "Tessel/import/svg/svg_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "Tessel/import/svg/svg_exception.h"
#include "platform/number_text.h"
#include "svg_test_support.h"

using svg_test::CodeOf;
using svg_test::Read;

namespace {

// The attributes are pasted straight after the namespace's closing quote, so a non-empty string
// must begin with a space, as in " width='1x'". Nothing is escaped: body must be well-formed
// markup unless the test wants a syntax error.
std::string Svg(const std::string& body, const std::string& rootAttributes = "")
{
    return "<svg xmlns='http://www.w3.org/2000/svg'" + rootAttributes + ">" + body + "</svg>";
}

const CSvgElement& Child(const CSvgElement& parent, std::size_t i)
{
    // at() throws on an index past the end, so a missing child fails the test instead of reading
    // beyond the vector.
    return *parent.GetChildren().at(i);
}

std::string Segments(const CSvgPath& path)
{
    std::string out;
    for (std::size_t i = 0; i < path.GetSegmentCount(); ++i) {
        const CSvgPathSegment& s = path.GetSegment(i);
        out += s.command;
        // Keeps one digit after the point by cutting, not rounding: -2 becomes "-2.000000", the
        // point is at index 2, and the first 4 characters give "-2.0". Expected strings must
        // therefore carry one decimal for each number.
        for (double v : s.arguments)
            out += " " + std::to_string(v).substr(0, std::to_string(v).find('.') + 2);
        out += ";";
    }
    return out;
}

}  // namespace

TEST(SvgPathDataTest, GrammarAndCodes)
{
    struct Case {
        const char* data;
        int code;  // -100: reads
        const char* segments;
    } cases[] = {
        {"M10 10 Z 5", SvgError::BadPathData, ""},
        {"M 1e2 3", SvgError::BadPathData, ""},
        {"M", SvgError::BadPathData, ""},
        {"B 1 2", SvgError::BadPathData, ""},
        {"M 1 2 L 3", SvgError::BadPathData, ""},
        {"  ", SvgError::BadPathData, ""},
        {"M10 10L20,20 Z", -100, "M 10.0 10.0;L 20.0 20.0;Z;"},
        {"M 10 10 20 20", -100, "M 10.0 10.0 20.0 20.0;"},
        {"m 1.5-2", -100, "m 1.5 -2.0;"},
        {"M0,0 h 3 4 v-1 a 1 1 0 0 1 2 2", -100, "M 0.0 0.0;h 3.0 4.0;v -1.0;a 1.0 1.0 0.0 0.0 1.0 2.0 2.0;"},
        {"M 0 0 C 1 2 3 4 5 6 7 8 9 10 11 12", -100, "M 0.0 0.0;C 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0 10.0 11.0 12.0;"},
    };
    for (const Case& c : cases) {
        // fill='none' keeps the reader from adding the closing segment it gives filled paths, so
        // the list shows just what the data holds.
        const std::string svg = Svg(std::string("<path fill='none' d='") + c.data + "'/>");
        if (c.code != -100) {
            // The refused rows cover numbers after Z, an exponent, a command without its numbers,
            // an unknown letter, too few numbers for L, and blank data.
            EXPECT_EQ(CodeOf([&] { Read(svg); }), c.code) << c.data;
            continue;
        }
        const auto reader = Read(svg);
        EXPECT_EQ(Segments(static_cast<const CSvgPath&>(Child(*reader->GetRoot(), 0))), c.segments) << c.data;
    }
}

// Path numbers are read to the double strtod gives in the C locale, bit for
// bit: numbers of up to 19 digits by a quotient, longer ones and those a
// double cannot hold in full otherwise. The hard ones are in the table:
// halfway between two doubles, more digits than a whole number holds, and
// beyond the doubles' range; many more are made from a fixed seed.
TEST(SvgPathDataTest, NumbersAreTheDoublesStrtodReads)
{
    // Worked ties: 9007199254740993 lies midway between the doubles ending in 992 and 994 and goes
    // to the even one, 992; the number ending in 995 goes up to 996 by the same rule. A sign
    // without digits, such as "-" or "-.", converts nothing for strtod, which then gives plus
    // zero, whereas "-0" gives minus zero.
    std::vector<std::string> numbers = {
        "0", "-0", "+0", "-0.0", "5.", "-.5", "+.5", "-", "+", "-.", "+.", "0.1", "0.30000000000000004",
        "9007199254740992", "9007199254740993", "9007199254740995", "-9007199254740993.0", "18014398509481985",
        "1.0000000000000001", "1.00000000000000011102230246251565404236316680908203125",
        "1.00000000000000011102230246251565404236316680908203124", "4503599627370496.5", "4503599627370497.5",
        "0.0000000000000000000000000000000000000000001", "123456789012345678901234567890",
        "0.1234567890123456789012345", "1000000000000000000000", "10000000000000000000000",
        "100000000000000000000000", "0." + std::string(330, '0') + "1", "0." + std::string(310, '0') + "24703282292062328",
        std::string(310, '9'), "-" + std::string(309, '1') + ".5", "179769313486231580793728971405301" + std::string(276, '0'),
        "00000000000000000000000000001.5", "7.0000000000000000000000000000000000000000000001"};
    std::mt19937_64 random(20261218);
    auto digits = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += static_cast<char>('0' + random() % 10);
        return text;
    };
    for (int i = 0; i < 20000; ++i) {
        // Up to 20 digits before the point and 25 after it, so that the digit counts fall on both
        // sides of the 19-digit boundary. A whole part of no digits is replaced by one digit, and
        // a fraction of no digits leaves a number ending in its point, such as "5.".
        const int whole = static_cast<int>(random() % 21), fraction = static_cast<int>(random() % 26);
        std::string text = (random() % 3 == 0 ? "-" : random() % 5 == 0 ? "+" : "") + digits(whole > 0 ? whole : 1);
        if (random() % 4 != 0)
            text += "." + digits(fraction);
        numbers.push_back(text);
    }
    for (const std::string& number : numbers) {
        CSvgPath path(nullptr, nullptr);
        // The space ends the number under test and the 1 completes the pair that M takes.
        path.ParsePathData("M " + number + " 1");
        ASSERT_EQ(path.GetSegmentCount(), 1u) << number;
        ASSERT_EQ(path.GetSegment(0).arguments.size(), 2u) << number;
        const double read = path.GetSegment(0).arguments[0];
        const double expected = StrtodC(number.c_str());
        // Comparing the bits tells -0 from 0, which == would take as equal, and allows no
        // difference in the last place.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(expected)) << number;
    }
}

// A long path's data, read in one go, keeps every segment's numbers apart;
// a bad segment at its end leaves the ones before it as they were read.
TEST(SvgPathDataTest, LongPathsKeepEverySegment)
{
    std::string data = "M 0 0";
    std::string expected = "M 0.0 0.0;";
    for (int i = 1; i <= 5000; ++i) {
        const std::string x = std::to_string(i % 97) + "." + std::to_string(i % 10), y = std::to_string(i % 13);
        if (i % 3 == 0) {
            // The second pair has no separator but the minus sign, which must start a new number.
            // For i = 3 the data is " l3.3,3 3-3.3" and the expected text "l 3.3 3.0 3.0 -3.3;".
            // At i = 2910 x is "0.0", so the last number is a negative zero and has to keep its
            // sign.
            data += " l" + x + "," + y + " " + y + "-" + x;
            expected += "l " + x + " " + y + ".0 " + y + ".0 -" + x + ";";
        } else if (i % 3 == 1) {
            data += " H" + y;
            expected += "H " + y + ".0;";
        } else {
            data += "Z";
            expected += "Z;";
        }
    }
    CSvgPath path(nullptr, nullptr);
    path.ParsePathData(data);
    EXPECT_EQ(Segments(path), expected);
    // A second call on the same path appends to the segments already there. L with four numbers is
    // complete and stays as one segment; C has two of its six numbers and throws.
    EXPECT_EQ(CodeOf([&] { path.ParsePathData("L 1 2 3 4 C 5 6"); }), SvgError::BadPathData);
    EXPECT_EQ(Segments(path), expected + "L 1.0 2.0 3.0 4.0;");
}

TEST(SvgPathDataTest, FilledPathsGetAClosingSegment)
{
    const auto reader = Read(Svg("<path d='M10 10L20,20 Z'/><path fill='none' d='M0 0 L1 1'/>"
                                 "<g fill='red'><path d='M0 0 L1 1'/></g><path class='x' d='M0 0'/>"));
    const CSvgElement& root = *reader->GetRoot();
    // Three commands plus the added segment make 4: the closing segment comes even where the data
    // already ends in Z. The path with fill='none' stays at 2, and the one inside the group counts
    // 3 because it is filled.
    EXPECT_EQ(static_cast<const CSvgPath&>(Child(root, 0)).GetSegmentCount(), 4u);
    EXPECT_EQ(static_cast<const CSvgPath&>(Child(root, 1)).GetSegmentCount(), 2u);
    EXPECT_EQ(static_cast<const CSvgPath&>(Child(Child(root, 2), 0)).GetSegmentCount(), 3u);
    // Counts must be whole multiples of what a command takes: two arcs of 7 numbers make 14, and H
    // takes one at a time, so 3 is valid. z takes none, M needs some, and an unknown letter has no
    // valid count.
    EXPECT_EQ(IsValidPathArgumentCount('A', 14), true);
    EXPECT_EQ(IsValidPathArgumentCount('H', 3), true);
    EXPECT_EQ(IsValidPathArgumentCount('z', 2), false);
    EXPECT_EQ(IsValidPathArgumentCount('M', 0), false);
    EXPECT_EQ(IsValidPathArgumentCount('B', 2), false);
}

TEST(SvgElementTest, AttributesBecomeStylesAndStyleAttributesWin)
{
    const auto reader = Read(Svg("<rect style='fill:red' stroke='blue' fill='green' x='5' ID='no' id=' Shape1 '/>"));
    const CSvgElement& rect = Child(*reader->GetRoot(), 0);
    EXPECT_EQ(rect.GetKind(), SvgKindRect);
    // Colours hold red in the lowest byte and blue in the highest, so 0x0000FF is red and 0xFF0000
    // is blue.
    EXPECT_EQ(rect.GetStyle().FindAs<CSvgPaint>(SvgProperty::Fill)->GetColor(), 0x0000FFu);
    EXPECT_EQ(rect.GetStyle().FindAs<CSvgPaint>(SvgProperty::Stroke)->GetColor(), 0xFF0000u);
    // The id is trimmed and lowercased, and the attribute spelled ID does not supply it.
    EXPECT_EQ(rect.GetId().Str(), "shape1");
    EXPECT_EQ(static_cast<const CSvgRect&>(rect).Get("x").GetValue(), 5.0);
    // A length that the markup leaves out reads as 0 here.
    EXPECT_EQ(static_cast<const CSvgRect&>(rect).Get("width").GetValue(), 0.0);
}

TEST(SvgElementTest, UnknownElementsAreReadIntoTheirContainer)
{
    const auto reader = Read(Svg("<g id='g'><a transform='scale(2)'><svg:rect xmlns:svg='http://www.w3.org/2000/svg'/>"
                                 "<SVG/></a>text<!-- c --></g>"));
    const CSvgElement& g = Child(*reader->GetRoot(), 0);
    // The unknown a element makes no child of its own: its rect, known by local name whatever the
    // prefix, moves up into g. The upper-case SVG element, the text and the comment leave nothing
    // behind.
    ASSERT_EQ(g.GetChildren().size(), 1u);
    EXPECT_EQ(Child(g, 0).GetKind(), SvgKindRect);
    // The transform was written on the dropped element and ends up on g, so it still applies to
    // the rect that moved there.
    ASSERT_EQ(g.GetTransforms().size(), 1u);
    EXPECT_EQ(g.GetTransforms()[0].a, 2.0);
}

TEST(SvgElementTest, StyleElementsAndClasses)
{
    // Style elements make no children, which is why the g is the root's child 0 and the four rects
    // after the later style elements are children 1 to 4.
    const auto reader = Read(Svg(
        "<style type='text/css'><![CDATA[.a{fill:red} .b{fill:blue}]]></style>"
        "<style type='text/css'>.c{fill:lime}</style><style type='TEXT/CSS'><![CDATA[.d{fill:lime}]]></style>"
        "<g><rect class=' A '/><rect class='a b'/><rect class='c'/><rect class='d'/>"
        "<rect class='b' style='fill:red'/><rect style='fill:red' class='b'/></g>"
        "<style>#e, rect#F { fill:blue } /* .a{fill:lime} */ rect { fill:lime }</style><style type='text/x'>#g{fill:lime}</style>"
        "<rect id='E' class='a' fill='lime'/><rect id='f'/><rect id='g' class='c' style='fill:blue'/><rect class='a'/>"));
    const CSvgElement& g = Child(*reader->GetRoot(), 0);
    // The lookup falls back to the ancestors, ending at the root's default fill; that is why the
    // result is dereferenced without a null check.
    auto fill = [&](std::size_t i) { return Child(g, i).GetStyle().FindAs<CSvgPaint>(SvgProperty::Fill)->GetColor(); };
    // Class names are trimmed and compared without regard to case, so ' A ' matches .a.
    EXPECT_EQ(fill(0), 0x0000FFu);
    EXPECT_EQ(fill(1), 0u);  // one class name 'a b': no rule, the root's black
    EXPECT_EQ(fill(2), 0x00FF00u);  // a style element's text without CDATA counts
    EXPECT_EQ(fill(3), 0x00FF00u);  // so does one of type TEXT/CSS
    // The style attribute wins over class rules, wherever it stands.
    EXPECT_EQ(fill(4), 0x0000FFu);
    EXPECT_EQ(fill(5), 0x0000FFu);
    // Id rules come after class rules and presentation attributes, and go
    // by the element's id; element selectors, comments and style elements
    // of other types give nothing.
    auto root = [&](std::size_t i) {
        return Child(*reader->GetRoot(), i).GetStyle().FindAs<CSvgPaint>(SvgProperty::Fill)->GetColor();
    };
    // The id rule beats both the class rule's red and the lime attribute.
    EXPECT_EQ(root(1), 0xFF0000u);
    // The selector is written rect#F and stands second in a list; it still matches the id 'f'.
    EXPECT_EQ(root(2), 0xFF0000u);
    // Blue comes from the style attribute, over class c's lime; the #g rule stands in a style
    // element of another type.
    EXPECT_EQ(root(3), 0xFF0000u);
    // Still red: neither the .a rule inside the comment nor the rect selector has replaced it.
    EXPECT_EQ(root(4), 0x0000FFu);
}

TEST(SvgElementTest, CompleteTransformAppliesAncestorsLast)
{
    const auto reader = Read(Svg("<g transform='translate(0,5)'><rect transform='translate(10,0) scale(2)'/></g>"));
    const CSvgElement& rect = Child(Child(*reader->GetRoot(), 0), 0);
    CDoubleMatrix m;
    rect.GetTransform(m);
    EXPECT_DOUBLE_EQ(m.a, 2.0);
    // The matrix keeps translations in twips, 20 to a unit: x is 1 * 2 + 10 * 20 = 202. The scale,
    // written last, works on the point first, so it does not double the 10.
    EXPECT_DOUBLE_EQ(m.MapX(1, 1), 2 + 200);
    // The group's translation comes on top: 1 * 2 + 5 * 20 = 102.
    EXPECT_DOUBLE_EQ(m.MapY(1, 1), 2 + 100);
}

TEST(SvgElementTest, PolylinePointsAndRoot)
{
    EXPECT_EQ(CodeOf([] { Read(Svg("<polyline points=''/>")); }), SvgError::BadValue);
    // A viewBox with too few numbers counts as a bad document, whereas an unknown unit in a length
    // is a bad value.
    EXPECT_EQ(CodeOf([] { Read(Svg("", " viewBox='0 0 200'")); }), SvgError::BadDocument);
    EXPECT_EQ(CodeOf([] { Read(Svg("", " width='1x'")); }), SvgError::BadValue);
    const auto reader = Read(Svg("<polygon points='1,2 3'/>", " viewBox='0,0,200,100' version='1.1'"));
    const CSvgRoot& root = *reader->GetRoot();
    const auto& polygon = static_cast<const CSvgPolyline&>(Child(root, 0));
    // An odd count is filled up with a 0, so '1,2 3' gives the points (1, 2) and (3, 0).
    ASSERT_EQ(polygon.GetCoordinateCount(), 4u);
    EXPECT_EQ(polygon.GetCoordinate(2), 3.0);
    EXPECT_EQ(polygon.GetCoordinate(3), 0.0);
    EXPECT_EQ(root.viewBox[2].GetValue(), 200.0);
    EXPECT_EQ(root.GetVersion().Str(), "1.1");
    // The reader's defaults replace the root's own 640 by 480.
    EXPECT_EQ(root.GetWidth().GetValue(), 800.0);
    EXPECT_EQ(root.GetHeight().GetUnit(), SvgUnitPx);
    int set = 0;
    for (int p = 0; p < kSvgPropertyCount; ++p)
        set += root.GetStyle().GetOwn(static_cast<SvgProperty>(p)) != nullptr;
    // GetOwn looks at the root's own style alone, so this counts the defaults set there. Giving
    // the root another default, or taking one away, changes the number.
    EXPECT_EQ(set, 20);
    const auto none = Read(Svg("", " style='fill:none'"));
    // A style attribute on the root replaces its default fill.
    EXPECT_EQ(none->GetRoot()->GetStyle().FindAs<CSvgPaint>(SvgProperty::Fill)->GetKind(), SvgPaintNone);
}

TEST(SvgElementTest, GradientsAndStops)
{
    const auto reader = Read(Svg(
        "<defs><g><linearGradient id='lost'/></g><linearGradient id='L' spreadMethod='REFLECT' "
        "gradientUnits='UserSpaceOnUse' gradientTransform='rotate(45) translate(1,2)'>"
        "<stop offset='50%' stop-color='red'/><g><stop/></g>text</linearGradient>"
        "<radialGradient id='R' cx='30%' spreadMethod='mirror'/></defs>"));
    const CSvgElement& defs = Child(*reader->GetRoot(), 0);
    // Only gradients directly inside defs are kept: the g and the gradient within it are both
    // gone, which leaves indexes 0 and 1 for L and R.
    ASSERT_EQ(defs.GetChildren().size(), 2u);
    const auto& linear = static_cast<const CSvgGradient&>(Child(defs, 0));
    // Keywords are matched without regard to case; an unknown one, such as 'mirror' below, falls
    // back to 0.
    EXPECT_EQ(linear.GetSpreadMethod(), 1);
    EXPECT_EQ(linear.GetUnits(), SvgUserSpaceOnUse);
    EXPECT_EQ(linear.GetGradientTransform().size(), 2u);
    // x2 is not in the markup, so this is the default's unit.
    EXPECT_EQ(linear.Get("x2").GetUnit(), SvgUnitPercent);
    // Of the gradient's content only its direct stop stays; the stop inside g and the text are
    // dropped.
    ASSERT_EQ(linear.GetChildren().size(), 1u);
    EXPECT_EQ(static_cast<const CSvgStop&>(Child(linear, 0)).GetOffset().GetUnit(), SvgUnitPercent);
    const auto& radial = static_cast<const CSvgGradient&>(Child(defs, 1));
    // A percentage keeps the number as written, 30 and not 0.3, with the unit held beside it.
    EXPECT_EQ(radial.Get("cx").GetValue(), 30.0);
    EXPECT_EQ(radial.Get("fx").GetValue(), 50.0);
    EXPECT_EQ(radial.GetSpreadMethod(), 0);
    EXPECT_EQ(radial.GetUnits(), SvgObjectBoundingBox);
}

TEST(SvgElementTest, TextTrees)
{
    const auto reader = Read(Svg("<text x='10 20 30' rotate='90 1rad' textLength='5' lengthAdjust='SpacingAndGlyphs'>"
                                 "AB<tspan dy='2'>C</tspan>D</text>"));
    const auto& text = static_cast<const CSvgText&>(Child(*reader->GetRoot(), 0));
    EXPECT_EQ(text.x.size(), 3u);
    ASSERT_EQ(text.rotate.size(), 2u);
    // Angles are kept in radians: a bare number is taken as degrees, so 90 becomes pi / 2, while
    // 1rad stays 1.
    EXPECT_NEAR(text.rotate[0], std::numbers::pi / 2, 1e-9);
    EXPECT_EQ(text.rotate[1], 1.0);
    EXPECT_EQ(text.lengthAdjust, 1);
    EXPECT_EQ(text.GetTextLength().GetValue(), 5.0);
    // Text and tspan children keep the order of the document: run, nested text, run. The tspan has
    // the same kind as a text element, so the kind alone does not tell the two apart.
    ASSERT_EQ(text.GetChildren().size(), 3u);
    EXPECT_EQ(static_cast<const CSvgTextRun&>(Child(text, 0)).GetText().Str(), "AB");
    EXPECT_EQ(Child(text, 1).GetKind(), SvgKindText);
    EXPECT_EQ(static_cast<const CSvgTextRun&>(Child(text, 2)).GetText().Str(), "D");
    EXPECT_EQ(CodeOf([] { Read(Svg("<text x=''>a</text>")); }), SvgError::BadValue);
}

TEST(SvgReaderTest, ParseErrorsNameTheLine)
{
    try {
        Read("<svg>\n\n<g>\n</svg>");
        FAIL() << "no exception";
    } catch (const CSVGException& e) {
        EXPECT_EQ(e.GetCode(), SvgError::XmlSyntax);
        // rfind with position 0 tests for a prefix: the URL and line are fixed, the parser's own
        // wording after them is not.
        EXPECT_EQ(e.GetMessage().rfind("file:///test.svg:4:: ", 0), 0u) << e.GetMessage();
    }
    EXPECT_EQ(CodeOf([] { Read(""); }), SvgError::XmlSyntax);
    // Well-formed text with the wrong root is a bad document rather than a syntax error; the
    // root's name is case-sensitive, but may carry a prefix.
    EXPECT_EQ(CodeOf([] { Read("<SVG/>"); }), SvgError::BadDocument);
    EXPECT_EQ(CodeOf([] { Read("<html/>"); }), SvgError::BadDocument);
    EXPECT_NE(Read("<x:svg xmlns:x='http://www.w3.org/2000/svg'/>")->GetRoot(), nullptr);
    CSvgReader reader(CSvgLength(1.0), CSvgLength(1.0));
    // A file that cannot be opened reports the same code as text that cannot be parsed.
    EXPECT_EQ(CodeOf([&] { reader.LoadSvgDocument(CParseString("/nonexistent/a.svg")); }), SvgError::XmlSyntax);
}

// A file's text, and inflated gzip data, are parsed where they lie instead
// of copied: they read, or fail with the code and line, as the same text
// handed in does (which the parser copies), whether they end inside a
// tag, after their last line break, or hold line breaks the parser makes
// or drops (escapes, CR LF), too many line breaks to note, a zero byte, or
// another encoding.
TEST(SvgReaderTest, FilesAndGzipDataReadAsTheirTextDoes)
{
    // Reduces a load to one string, either the code and message or the child count, so that the
    // ways of loading can be compared directly. Each way has its own URL, which is replaced at the
    // front of the message; otherwise equal errors would look different.
    auto outcome = [](const std::function<void(CSvgReader&)>& load, const std::string& url) {
        CSvgReader reader(CSvgLength(1.0), CSvgLength(1.0));
        try {
            load(reader);
        } catch (const CXMFException& e) {
            std::string message = e.GetMessage();
            if (message.rfind(url, 0) == 0)
                message = "<url>" + message.substr(url.size());
            return std::to_string(e.GetCode()) + " " + message;
        }
        return "read, " + std::to_string(reader.GetRoot()->GetChildren().size()) + " children";
    };
    // The text with a zero byte is built with an explicit length, because a string made from the
    // bare literal would end at that byte.
    const std::string cases[] = {
        "",
        "<",
        "<sv",
        "<!-- nothing here -->\n",
        "<svg>\n\n<g>\n</svg>",
        "<svg>\n<path d='&#10;&#10;M 0 0'/>&#10;\n<g>\n</svg>",
        "<svg>\r\n\r\n<g>\r\n</svg>",
        "<svg>\r\r<g>\r</svg>",
        "<svg" + std::string(64, '\n') + "><g></svg>",
        std::string("<svg>\0\n<g></svg>", 17),
        "\xEF\xBB\xBF<svg>\n<g>\n</svg>",
        "<?xml version='1.0' encoding='ISO-8859-1'?>\n<svg>\n<text>caf\xE9</text>\n<g></svg>",
        "<?xml version='1.0' encoding='latin1'?>\n<svg><text>caf\xE9</text></svg>",
        "<?xml version='1.0' encoding='UTF-8'?>\n<svg xmlns='http://www.w3.org/2000/svg'>\n<rect/><g/>\n</svg>\n",
        Svg("<path d='M 0 0 L 1 1'/>\n<rect/>"),
        Svg("<path d='M 0 0 L 1 1'/>").substr(0, 60),
        "<svg a='unterminated\n\n",
        "<svg>\n<g>\n</svg>\n\n\n",
        "<svg/>\n<svg/>",
    };
    int number = 0;
    for (const std::string& text : cases) {
        const std::string name = "read" + std::to_string(++number);
        const std::string url = "file:///given.svg";
        // The text handed in sets the expectation: the test asks that the routes agree, not what a
        // given case should yield.
        const std::string expected = outcome([&](CSvgReader& r) { r.LoadSvgData(text, url); }, url);
        const auto plain = svg_test::WriteFile(name + ".svg", text);
        // The compressed copy also gets a name ending in .svg, so that it has to be recognised by
        // its content.
        const auto zipped = svg_test::WriteFile(name + "z.svg", svg_test::Gzip(text));
        for (const auto& path : {plain, zipped}) {
            const std::string fileUrl = "file://" + path.string();
            EXPECT_EQ(outcome([&](CSvgReader& r) { r.LoadSvgDocument(CParseString(path.string())); }, fileUrl), expected)
                << path;
        }
        EXPECT_EQ(outcome([&](CSvgReader& r) { r.LoadSvgData(svg_test::Gzip(text), url); }, url), expected) << text;
    }
}

TEST(SvgReaderTest, InternalEntitiesExpandWithinLimits)
{
    // The entity st refers to col before col is declared, so references inside a value must be
    // resolved at use. The entity q puts a double quote into an attribute without ending it.
    const auto reader = Read(
        "<?xml version='1.0'?>\n<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' "
        "'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd' [\n"
        "<!ENTITY ns 'http://www.w3.org/2000/svg'> <!ENTITY st \"fill:#0000ff;stroke:&col;\"> <!ENTITY col 'red'>"
        "<!ENTITY q '\"'> <!ENTITY ext SYSTEM 'file:///etc/passwd'> <!ENTITY % p 'x'>]>\n"
        "<svg xmlns='&ns;'><rect style='&st;' id='&q;'/><text>&col;&ext;&amp;<![CDATA[&col;]]></text></svg>");
    const CSvgElement& root = *reader->GetRoot();
    const CSvgElement& rect = Child(root, 0);
    EXPECT_EQ(rect.GetStyle().FindAs<CSvgPaint>(SvgProperty::Fill)->GetColor(), 0xFF0000u);
    EXPECT_EQ(rect.GetStyle().FindAs<CSvgPaint>(SvgProperty::Stroke)->GetColor(), 0x0000FFu);
    EXPECT_EQ(rect.GetId().Str(), "\"");
    // The external entity is never loaded: its reference stays as written.
    EXPECT_EQ(static_cast<const CSvgTextRun&>(Child(Child(root, 1), 0)).GetText().Str(), "red&ext;&");

    std::string laughs = "<!DOCTYPE svg [<!ENTITY a0 'lollollollollollollollollollol'>";
    // Each level refers ten times to the one below, so &a9; stands for 10 to the power 9 copies of
    // a0. The reader must refuse while expanding, not after building the text.
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY a" + std::to_string(i) + " '";
        for (int k = 0; k < 10; ++k)
            laughs += "&a" + std::to_string(i - 1) + ";";
        laughs += "'>";
    }
    laughs += "]><svg>&a9;</svg>";
    EXPECT_EQ(CodeOf([&] { Read(laughs); }), SvgError::BadDocument);
    // An entity that refers to itself would never finish expanding.
    EXPECT_EQ(CodeOf([] { Read("<!DOCTYPE svg [<!ENTITY a '&a;'>]><svg>&a;</svg>"); }), SvgError::BadDocument);
    std::string empties = "<!DOCTYPE svg [<!ENTITY e0 ''>";
    // Eight levels of ten references make 10 to the power 8 uses of e0, which must be refused as
    // well.
    for (int i = 1; i <= 8; ++i) {
        empties += "<!ENTITY e" + std::to_string(i) + " '";
        for (int k = 0; k < 10; ++k)
            empties += "&e" + std::to_string(i - 1) + ";";
        empties += "'>";
    }
    empties += "]><svg>&e8;</svg>";
    EXPECT_EQ(CodeOf([&] { Read(empties); }), SvgError::BadDocument);
}

TEST(SvgReaderTest, LimitsEndDeepAndLargeDrawings)
{
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "<g>";
    for (int i = 0; i < 300; ++i)
        deep += "</g>";
    // The default limits refuse 300 nested groups.
    EXPECT_EQ(CodeOf([&] { Read(Svg(deep)); }), SvgError::BadDocument);
    std::string unknownDeep;
    for (int i = 0; i < 100000; ++i)
        unknownDeep += "<x>";
    // The unknown elements are never closed, so the syntax error is what gets reported, whatever
    // the depth.
    EXPECT_EQ(CodeOf([&] { Read(Svg(unknownDeep)); }), SvgError::XmlSyntax);
    for (int i = 0; i < 100000; ++i)
        unknownDeep += "</x>";
    // With the closing tags added the text is well formed, and the refusal now comes from the
    // reader. Unknown elements make no children, yet their nesting is still limited.
    EXPECT_EQ(CodeOf([&] { Read(Svg(unknownDeep)); }), SvgError::BadDocument);

    CSvgReader reader(CSvgLength(1.0), CSvgLength(1.0));
    SvgReaderLimits limits;
    limits.maxElements = 10;
    reader.SetLimits(limits);
    std::string many;
    for (int i = 0; i < 10; ++i)
        many += "<rect/>";
    // Ten rects and the root make eleven elements against a limit of 10.
    EXPECT_EQ(CodeOf([&] { reader.LoadSvgData(Svg(many), "x"); }), SvgError::BadDocument);
}

TEST(SvgReaderTest, GzipDataIsInflatedWithinItsCeiling)
{
    const std::string svg = Svg("<rect width='1' height='1'/>");
    const auto plain = svg_test::WriteFile("zipped.svg", svg_test::Gzip(svg));
    const auto upper = svg_test::WriteFile("zipped.SVGZ", svg_test::Gzip(svg));
    const auto notZipped = svg_test::WriteFile("plain.svgz", svg);
    // Content decides, not the name: compressed data reads under .svg and .SVGZ, and plain text
    // reads under .svgz.
    for (const auto& path : {plain, upper, notZipped}) {
        CSvgReader reader(CSvgLength(1.0), CSvgLength(1.0));
        reader.LoadSvgDocument(CParseString(path.string()));
        ASSERT_NE(reader.GetRoot(), nullptr) << path;
        EXPECT_EQ(reader.GetRoot()->GetChildren().size(), 1u) << path;
    }
    // Two members read as one text; damage keeps what came before it.
    EXPECT_EQ(InflateGzip(svg_test::Gzip("ab") + svg_test::Gzip("cd"), 100), "abcd");
    std::string damaged = svg_test::Gzip(std::string(5000, 'x'));
    damaged.resize(damaged.size() / 2);
    // Cut in half, the data must neither throw nor yield more than the 5000 bytes that went in.
    EXPECT_LT(InflateGzip(damaged, 100000).size(), 5001u);
    const std::string bomb = svg_test::Gzip(std::string(1 << 20, ' '));
    // 1 << 20 spaces are 1,048,576 bytes against a ceiling of 65,536. Going over the ceiling
    // throws, unlike damage, which gives back a shortened text.
    EXPECT_EQ(CodeOf([&] { InflateGzip(bomb, 1 << 16); }), SvgError::BadDocument);
}
