#include "Tessel/import/svg/svg_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "Tessel/import/svg/svg_exception.h"
#include "support/deadline.h"
#include "svg_test_support.h"

using svg_test::Convert;
using svg_test::SwfMovie;

namespace {

constexpr uint16_t kShowFrame = 1, kDefineShape = 2, kDefineFont = 10, kDefineFontInfo = 13, kPlaceObject2 = 26,
                   kDefineText2 = 33, kEnd = 0;

std::string Svg(const std::string& body, const std::string& rootAttributes = "")
{
    return "<svg xmlns='http://www.w3.org/2000/svg'" + rootAttributes + ">" + body + "</svg>";
}

// A converter whose shape tags the test reads back through the movie.
SwfMovie ConvertOk(const std::string& body, const std::string& rootAttributes = "")
{
    int result = -100;
    SwfMovie movie = Convert(Svg(body, rootAttributes), result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(movie.valid);
    EXPECT_EQ(movie.declaredLength, movie.fileLength);
    return movie;
}

// The bounds of a DefineShape body (after its id).
std::array<int32_t, 4> ShapeBounds(const svg_test::SwfTag& tag)
{
    std::size_t bit = 16;
    auto bits = [&](int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit)
            v = v << 1 | ((tag.body[bit / 8] >> (7 - bit % 8)) & 1);
        return v;
    };
    const int n = static_cast<int>(bits(5));
    std::array<int32_t, 4> r{};
    for (int32_t& v : r) {
        const uint32_t raw = bits(n);
        v = (raw >> (n - 1)) ? static_cast<int32_t>(raw | ~((1u << n) - 1)) : static_cast<int32_t>(raw);
    }
    return r;  // xmin, xmax, ymin, ymax
}

// Fill and line style counts of a DefineShape body.
std::pair<int, int> StyleCounts(const svg_test::SwfTag& tag)
{
    const int n = tag.body[2] >> 3;
    std::size_t pos = 2 + (5 + 4 * n + 7) / 8;
    const int fills = tag.body[pos];
    ++pos;
    for (int i = 0; i < fills; ++i) {
        const uint8_t type = tag.body[pos++];
        if (type != 0)
            return {fills, -1};
        pos += 3;
    }
    return {fills, tag.body[pos]};
}

// The type of the first fill style of a DefineShape body.
int FirstFillType(const svg_test::SwfTag& tag)
{
    const int n = tag.body[2] >> 3;
    return tag.body[2 + (5 + 4 * n + 7) / 8 + 1];
}

// The translation of a PlaceObject2 body's matrix.
std::pair<int32_t, int32_t> PlaceTranslation(const svg_test::SwfTag& tag)
{
    std::size_t bit = 5 * 8;  // flags, depth, character id
    auto bits = [&](int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit)
            v = v << 1 | ((tag.body[bit / 8] >> (7 - bit % 8)) & 1);
        return v;
    };
    auto sbits = [&](int n) {
        const uint32_t raw = bits(n);
        return n > 0 && (raw >> (n - 1)) ? static_cast<int32_t>(raw | ~((1u << n) - 1)) : static_cast<int32_t>(raw);
    };
    for (int part = 0; part < 2; ++part) {
        if (bits(1)) {
            const int n = static_cast<int>(bits(5));
            sbits(n);
            sbits(n);
        }
    }
    const int n = static_cast<int>(bits(5));
    const int32_t x = sbits(n);
    return {x, sbits(n)};
}

// The translations of every placement of the movie.
std::vector<std::pair<int32_t, int32_t>> Placements(const SwfMovie& movie)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& tag : movie.tags) {
        if (tag.code == kPlaceObject2)
            out.push_back(PlaceTranslation(tag));
    }
    return out;
}

}  // namespace

TEST(SvgConverterTest, EmptyDrawingAndFrame)
{
    const SwfMovie movie = ConvertOk("<defs/><g/>");
    EXPECT_EQ(movie.Codes(), (std::vector<uint16_t>{kShowFrame, kEnd}));
    EXPECT_EQ(movie.xmin, 0);
    EXPECT_EQ(movie.xmax, 16000);
    EXPECT_EQ(movie.ymin, 0);
    EXPECT_EQ(movie.ymax, 12000);
    EXPECT_EQ(movie.frameRate, 0x0C00);
    EXPECT_EQ(movie.frameCount, 1);
    const SwfMovie percent = ConvertOk("", " x='5' width='50%' height='2in'");
    EXPECT_EQ(percent.xmin, 100);
    EXPECT_EQ(percent.xmax, 100);
    EXPECT_EQ(percent.ymax, 3600);
}

TEST(SvgConverterTest, ClosedPathsAreFilledTwiceForNonZero)
{
    const SwfMovie movie = ConvertOk("<path d='M 10 10 L 20 10 L 20 20 Z'/>"
                                     "<path fill-rule='evenodd' d='M 10 10 L 20 10 L 20 20 Z'/>"
                                     "<path fill='red' d='M 10 10 L 20 10 L 20 20'/>"
                                     "<path fill='red' stroke='blue' d='M 10 10 L 20 10 L 20 20'/>");
    EXPECT_EQ(movie.Codes(), (std::vector<uint16_t>{kDefineShape, kPlaceObject2, kDefineShape, kPlaceObject2,
                                                    kDefineShape, kPlaceObject2, kDefineShape, kPlaceObject2,
                                                    kShowFrame, kEnd}));
    EXPECT_EQ(ShapeBounds(movie.tags[0]), (std::array<int32_t, 4>{200, 400, 200, 400}));
    EXPECT_EQ(StyleCounts(movie.tags[0]), (std::pair<int, int>{2, 0}));
    EXPECT_EQ(StyleCounts(movie.tags[2]), (std::pair<int, int>{1, 0}));
    // The open paths: the reader closed them, since their fill is not none.
    EXPECT_EQ(StyleCounts(movie.tags[4]), (std::pair<int, int>{2, 0}));
    EXPECT_EQ(StyleCounts(movie.tags[6]), (std::pair<int, int>{2, 1}));
    EXPECT_EQ(movie.Depths(), (std::vector<uint16_t>{1, 2, 3, 4}));
}

// Path data of a hatching: a thousand thin loops across a thousand others,
// some four million crossings, more than one path's non-zero cut may hold.
std::string HatchingData()
{
    std::string d;
    for (int i = 0; i < 1000; ++i) {
        const std::string y = std::to_string(5 * i), x = std::to_string(5 * i + 2);
        d += "M 0 " + y + " h 6000 v 1 h -6000 Z M " + x + " -1 v 6000 h 1 v -6000 Z ";
    }
    return d;
}

// A non-zero fill too large to cut is drawn by the even-odd rule, and the
// conversion says so, naming the path by its id, or by its number among
// the paths and basic shapes when it has none; the others say nothing.
TEST(SvgConverterTest, PathsFilledOtherwiseAreNamed)
{
    const std::string hatching = HatchingData();
    const std::string svg = Svg("<rect width='10' height='10'/><path d='M 0 0 L 9 0 L 9 9 Z M 0 0 L 9 0 L 9 9 Z'/>"
                                "<path id='hatch' d='" + hatching + "'/><g><path d='" + hatching + "'/></g>"
                                "<path fill-rule='evenodd' d='" + hatching + "'/>");
    const auto source = svg_test::WriteFile("hatching.svg", svg);
    const auto target = svg_test::ScratchFolder() / "hatching.swf";
    std::vector<std::string> notes{"left over"};
    ASSERT_EQ(ConvertSvgToSwf(source.c_str(), target.c_str(), 70, "800px", "600px", nullptr, &notes), 0);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].rfind("The path \"hatch\" crosses itself too often", 0), 0u) << notes[0];
    EXPECT_EQ(notes[1].rfind("The path number 4 crosses itself too often", 0), 0u) << notes[1];
    EXPECT_NE(notes[1].find("even-odd"), std::string::npos) << notes[1];
    // Every path still comes in, the large ones filled from one side as drawn.
    const SwfMovie movie = svg_test::ReadMovie(target);
    EXPECT_EQ(movie.Depths(), (std::vector<uint16_t>{1, 2, 3, 4, 5}));
}

// Fill and stroke opacities, and the opacity of the element and its groups,
// become the alpha of the shape's colours in a DefineShape3; opaque shapes
// stay DefineShape.
TEST(SvgConverterTest, OpacitiesBecomeAlpha)
{
    const SwfMovie movie =
        ConvertOk("<path fill='#102030' fill-opacity='0.6' d='M 10 10 L 20 10 L 20 20 Z'/>"
                  "<g opacity='0.5'><path fill='#102030' style='opacity:0.5' fill-rule='evenodd' stroke='#405060' "
                  "d='M 10 10 L 20 10 L 20 20 Z'/></g>"
                  "<path fill='#102030' stroke-opacity='0.2' d='M 10 10 L 20 10 L 20 20 Z'/>");
    constexpr uint16_t kDefineShape3 = 32;
    ASSERT_EQ(movie.Codes(), (std::vector<uint16_t>{kDefineShape3, kPlaceObject2, kDefineShape3, kPlaceObject2,
                                                    kDefineShape, kPlaceObject2, kShowFrame, kEnd}));
    // The fills, RGBA, after the bounds: 0x60 x 0.6 = 153.
    auto fillsOf = [](const svg_test::SwfTag& tag) {
        const int n = tag.body[2] >> 3;
        return std::vector<uint8_t>(tag.body.begin() + 2 + (5 + 4 * n + 7) / 8, tag.body.end());
    };
    // Under the non-zero rule a translucent fill is one fill, painted once (then no line style).
    const std::vector<uint8_t> first = fillsOf(movie.tags[0]);
    EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 7),
              (std::vector<uint8_t>{1, 0, 0x10, 0x20, 0x30, 153, 0}));
    // A quarter of the opacity for both paints of the second: its own
    // opacity times its group's.
    const std::vector<uint8_t> second = fillsOf(movie.tags[2]);
    EXPECT_EQ(std::vector<uint8_t>(second.begin(), second.begin() + 13),
              (std::vector<uint8_t>{1, 0, 0x10, 0x20, 0x30, 64, 1, 20, 0, 0x40, 0x50, 0x60, 64}));
}

TEST(SvgConverterTest, OpenPathsAreNeverFilled)
{
    const SwfMovie movie = ConvertOk("<g fill='none'><path style='fill:red' d='M 0 0 L 20 10'/></g>"
                                     "<path fill='none' stroke='red' d='M 0 0 L 20 10'/>"
                                     "<path fill='none' stroke='url(#g)' d='M 0 0 L 20 10'/>"
                                     "<path d=''/><path fill='none' d='Z'/><path fill='url(#missing)' d='M0 0 L 1 1'/>");
    // The reader closes the first (its own fill is red); the second has a line only; the rest give nothing.
    ASSERT_EQ(movie.Codes().size(), 6u);
    EXPECT_EQ(StyleCounts(movie.tags[2]), (std::pair<int, int>{0, 1}));
}

TEST(SvgConverterTest, PathCommandsAndBoxes)
{
    struct Case {
        const char* data;
        std::array<int32_t, 4> bounds;
    } cases[] = {
        {"m 5 5 l 10 0", {100, 300, 100, 100}},
        {"M 0 0 T 10 10 T 20 0", {0, 400, 0, 200}},
        {"M 10 10 A 5 5 0 0 1 30 30 l 10 0", {200, 400, 200, 200}},
        {"H 10 V 10", {0, 200, 0, 200}},
        {"M 0 0 C 0 64 64 64 64 0", {0, 1280, 0, 960}},
        {"M 0 0 10 0 10 10", {0, 200, 0, 200}},
        {"M 0 0 h 5000", {0, 100000, 0, 0}},
    };
    for (const Case& c : cases) {
        const SwfMovie movie = ConvertOk(std::string("<path fill='none' stroke='black' d='") + c.data + "'/>");
        ASSERT_GE(movie.tags.size(), 2u) << c.data;
        EXPECT_EQ(ShapeBounds(movie.tags[0]), c.bounds) << c.data;
    }
}

TEST(SvgConverterTest, BasicShapesAndTransforms)
{
    const SwfMovie movie = ConvertOk(
        "<rect x='10' y='10' width='100' height='50' fill='blue'/><rect width='10' height='10' rx='0' ry='5'/>"
        "<rect width='100' height='50' rx='10'/><circle cx='50%' cy='50' r='20'/><ellipse rx='10' ry='5'/>"
        "<line x2='10' y2='10' stroke='black'/><line x2='10' y2='10'/><polyline points='0,0 10,10 20,0' stroke='red'/>"
        "<polygon points='0,0 10,0 10,10 0,0 50,50'/><circle r='0'/>"
        "<g transform='translate(100,0) rotate(90)'><rect width='10' height='10'/></g>",
        " width='200' height='100'");
    const std::vector<uint16_t> depths = movie.Depths();
    ASSERT_EQ(depths.size(), 9u);
    EXPECT_EQ(ShapeBounds(movie.tags[0]), (std::array<int32_t, 4>{200, 2200, 200, 1200}));
    // A circle centred at half the root's width.
    EXPECT_EQ(ShapeBounds(movie.tags[6]), (std::array<int32_t, 4>{1600, 2400, 600, 1400}));
    // The polygon stops at the repeated first point.
    EXPECT_EQ(ShapeBounds(movie.tags[14]), (std::array<int32_t, 4>{0, 200, 0, 200}));
    // The placement of the turned rectangle: scale 0, skews 1 and -1, translation 2000 twips.
    const auto& place = movie.tags[17].body;
    EXPECT_EQ(place[0], 0x06);  // has matrix and character
}

// A rect's corner radii as SVG takes them: one radius given stands for both,
// a negative one is no radius, each is held to half the side, and a zero
// radius keeps the corners square.
TEST(SvgConverterTest, RectCornersTakeTheOtherRadiusAndStayWithinTheSides)
{
    struct Case {
        const char* attributes;
        int rx, ry;  // 0: square corners
    } cases[] = {
        {"", 0, 0},
        {"rx='20'", 20, 20},
        {"ry='20'", 20, 20},
        {"rx='30' ry='10'", 30, 10},
        {"rx='10%'", 20, 20},
        {"rx='120'", 100, 50},
        {"rx='20' ry='80'", 20, 50},
        {"rx='-20'", 0, 0},
        {"rx='-20' ry='10'", 10, 10},
        {"rx='20' ry='-5'", 20, 20},
        {"rx='0' ry='20'", 0, 0},
        {"rx='20' ry='0'", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        const SwfMovie movie = ConvertOk(std::string("<rect width='200' height='100' ") + c.attributes + "/>",
                                         " width='200' height='100'");
        ASSERT_EQ(movie.Codes(), (std::vector<uint16_t>{kDefineShape, kPlaceObject2, kShowFrame, kEnd}));
        EXPECT_EQ(ShapeBounds(movie.tags[0]), (std::array<int32_t, 4>{0, 4000, 0, 2000}));
        const svg_test::ShapeOutline outline = svg_test::ReadShapeOutline(movie.tags[0]);
        ASSERT_EQ(outline.figures.size(), 1u);
        const auto& figure = outline.figures[0];
        if (c.rx == 0) {
            EXPECT_EQ(outline.curves, 0);
            EXPECT_EQ(figure.front().x, 0);
            EXPECT_EQ(figure.front().y, 0);
            EXPECT_TRUE(outline.Contains(10, 10));
            continue;
        }
        // The figure starts where the top edge leaves the top-left corner
        // and comes down the left edge to where that corner ends.
        EXPECT_EQ(outline.curves % 4, 0);
        EXPECT_GE(outline.curves, 4);
        EXPECT_EQ(figure.front().x, 20 * c.rx);
        EXPECT_EQ(figure.front().y, 0);
        const auto left = std::find_if(figure.begin(), figure.end(), [](const auto& p) { return p.x == 0; });
        ASSERT_NE(left, figure.end());
        EXPECT_EQ(left->y, 20 * c.ry);
        EXPECT_FALSE(outline.Contains(10, 10));
        EXPECT_FALSE(outline.Contains(3990, 1990));
    }
}

TEST(SvgConverterTest, GradientsComeOnlyFromEarlierDefs)
{
    const std::string gradient = "<linearGradient id='g'><stop offset='0' stop-color='red'/>"
                                 "<stop offset='1' stop-color='blue'/></linearGradient>";
    const std::string square = "<path fill='url(#g)' d='M0 0 H 10 V 10 H 0 Z'/>";
    const SwfMovie before = ConvertOk("<defs>" + gradient + "</defs>" + square);
    ASSERT_EQ(before.tags.size(), 4u);
    EXPECT_EQ(FirstFillType(before.tags[0]), 0x10);
    const SwfMovie after = ConvertOk(square + "<defs>" + gradient + "</defs>");
    EXPECT_EQ(after.Codes(), (std::vector<uint16_t>{kShowFrame, kEnd}));
    const SwfMovie inGroup = ConvertOk("<g>" + gradient + "</g>" + square);
    EXPECT_EQ(inGroup.Codes(), (std::vector<uint16_t>{kShowFrame, kEnd}));
    const SwfMovie radial = ConvertOk("<defs><radialGradient id='g'><stop stop-color='red'/></radialGradient>"
                                      "<radialGradient id='g' gradientUnits='userSpaceOnUse'/></defs>" + square);
    ASSERT_EQ(radial.tags.size(), 4u);
    EXPECT_EQ(FirstFillType(radial.tags[0]), 0x12);
}

TEST(SvgConverterTest, TextBecomesFourTagsPerCharacter)
{
    const SwfMovie movie = ConvertOk("<text x='10' y='20' font-family='DejaVu Sans' font-size='20'>a b\n</text>"
                                     "<text>c</text>");
    std::vector<uint16_t> expected;
    for (int i = 0; i < 4; ++i)
        expected.insert(expected.end(), {kDefineFont, kDefineFontInfo, kDefineText2, kPlaceObject2});
    expected.insert(expected.end(), {kShowFrame, kEnd});
    EXPECT_EQ(movie.Codes(), expected);
    EXPECT_EQ(movie.Depths(), (std::vector<uint16_t>{1, 2, 3, 4}));
    // The space has an empty glyph: one offset, then the empty shape.
    const auto& space = movie.tags[4].body;
    EXPECT_EQ(space[2] | space[3] << 8, 2);
}

TEST(SvgConverterTest, FailuresGiveTheirResults)
{
    int result = 0;
    Convert("<svg", result, "broken.svg");
    EXPECT_EQ(result, -1);
    Convert("<html/>", result, "noroot.svg");
    EXPECT_EQ(result, -1);
    EXPECT_EQ(ConvertSvgToSwf("/nonexistent/x.svg", "/tmp/x.swf", 70, "800px", "600px"), -1);
    const auto source = svg_test::WriteFile("ok.svg", Svg("<rect width='1' height='1'/>"));
    EXPECT_EQ(ConvertSvgToSwf(source.c_str(), "/nonexistent/folder/x.swf", 70, "800px", "600px"), -3);
    if (access("/dev/full", W_OK) == 0)
        EXPECT_EQ(ConvertSvgToSwf(source.c_str(), "/dev/full", 70, "800px", "600px"), -1);
    if (geteuid() != 0) {
        const auto locked = svg_test::ScratchFolder() / "locked.swf";
        svg_test::WriteFile("locked.swf", "");
        chmod(locked.c_str(), 0444);
        EXPECT_EQ(ConvertSvgToSwf(source.c_str(), locked.c_str(), 70, "800px", "600px"), -3);
    }
}

TEST(SvgConverterTest, TextPositionsFollowThePenAndTheQueues)
{
    const std::string font = " font-family='DejaVu Sans' font-size='20'";
    // The pen carries over from one text to the next.
    const auto carried = Placements(ConvertOk("<text x='10' y='20'" + font + ">ab</text><text" + font + ">c</text>"));
    ASSERT_EQ(carried.size(), 3u);
    EXPECT_EQ(carried[0], (std::pair<int32_t, int32_t>{200, 400}));
    EXPECT_GT(carried[1].first, 200);
    EXPECT_EQ(carried[1].second, 400);
    EXPECT_GT(carried[2].first, carried[1].first);
    // A third x value waits for the next run of the same text, then the queues empty.
    const auto queued = Placements(ConvertOk("<text x='1 2 3' y='5'" + font + ">ab<tspan>c</tspan></text>"
                                             "<text" + font + ">d</text>"));
    ASSERT_EQ(queued.size(), 4u);
    EXPECT_EQ(queued[0].first, 20);
    EXPECT_EQ(queued[1].first, 40);
    EXPECT_EQ(queued[2].first, 60);
    EXPECT_GT(queued[3].first, 60);
    // A single y value in a nested text replaces the queued ones; dx shifts.
    const auto nested = Placements(ConvertOk("<text x='0' y='1 2'" + font + "><tspan y='7' dx='3'>ab</tspan></text>"));
    ASSERT_EQ(nested.size(), 2u);
    EXPECT_EQ(nested[0], (std::pair<int32_t, int32_t>{60, 140}));
    EXPECT_EQ(nested[1].second, 140);
}

namespace {

}  // namespace

// The address sanitizer's runtime, when the program links it: the libraries
// under test are built with it in the sanitizer build, though the tests
// themselves may be built without.
extern "C" void __asan_init() __attribute__((weak));

namespace {

// How many times a sanitizer's build takes the time and memory of a plain one, at most.
const int kSanitizerSlowdown = __asan_init ? 4 : 1;

// A drawing of one closed random walk of `segments` straight steps on 320
// by 120 units that crosses itself all over, `copies` times.
std::string WalkDrawing(int segments, int copies)
{
    std::uint32_t seed = 20240611u;
    double x = 160.0, y = 60.0, heading = 0.0;
    const double step = 450.0 / std::sqrt(double(segments));
    std::string d;
    char number[64];
    for (int i = 0; i < segments; ++i) {
        seed = seed * 1664525u + 1013904223u;
        heading += (double(seed >> 8) / double(1u << 24) - 0.5) * 2.4;
        x = std::clamp(x + step * std::cos(heading), 5.0, 315.0);
        y = std::clamp(y + step * std::sin(heading), 5.0, 115.0);
        std::snprintf(number, sizeof number, "%c%ld %ld ", i == 0 ? 'M' : 'L', std::lround(x * 100),
                      std::lround(y * 100));
        d += number;
    }
    std::string paths;
    for (int i = 0; i < copies; ++i) paths += "<path d='" + d + "Z'/>";
    return Svg(paths, " width='32000' height='12000'");
}

// A fine hatching of n thin loops across n others, all drawn the same way
// round, so that every crossing of two is enclosed twice: 4 n^2 crossings.
std::string SameWayHatching(int n)
{
    std::string d;
    const std::string length = std::to_string(5 * n);
    for (int i = 0; i < n; ++i)
        d += "M0 " + std::to_string(5 * i) + " h" + length + " v1 h-" + length + " Z M" + std::to_string(5 * i + 2) +
             " -1 h1 v" + length + " h-1 Z ";
    return Svg("<path id='hatch' d='" + d + "'/>");
}

// A stop requested from another thread while a long conversion runs ends it
// at once, with the code Stopped, and leaves no movie behind: asked early,
// while the drawing's long paths are still being read, and later, while
// they are being cut.
TEST(SvgConverterTest, AStopFromAnotherThreadEndsALongConversion)
{
    // Four paths of 400,000 steps: their reading alone takes a while.
    const auto source = svg_test::WriteFile("walks.svg", WalkDrawing(400000, 4));
    const auto target = svg_test::ScratchFolder() / "walks.swf";
    // The reading's longest step (the XML parse of the whole file) runs
    // uninterrupted, and the cut looks at the stop every few thousand
    // steps: so long a stop may wait, at most.
    struct Moment {
        int workedMs;
        int allowedMs;
    };
    for (const Moment moment : {Moment{30, 600}, Moment{700, 300}}) {
        const int workedMs = moment.workedMs;
        SCOPED_TRACE(workedMs);
        std::filesystem::remove(target);
        CConversionStop stop;
        CVectorFailure failure;
        std::atomic<bool> started{false};
        clockid_t clock{};
        std::future<int> result = std::async(std::launch::async, [&] {
            pthread_getcpuclockid(pthread_self(), &clock);
            started = true;
            return ConvertSvgToSwf(source.c_str(), target.c_str(), 70, "800px", "600px", &failure, nullptr, &stop);
        });
        // Once the conversion has worked so long.
        auto worked = [&] {
            timespec now{};
            return started && clock_gettime(clock, &now) == 0 &&
                   now.tv_sec * 1000 + now.tv_nsec / 1000000 >= workedMs * kSanitizerSlowdown;
        };
        while (!worked() && result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        }
        ASSERT_NE(result.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the conversion ended unstopped";
        const auto asked = std::chrono::steady_clock::now();
        stop.Request();
        const int code = result.get();
        const auto waited = std::chrono::steady_clock::now() - asked;
        EXPECT_EQ(code, -1);
        EXPECT_EQ(failure.code, XmfError::Stopped);
        EXPECT_LT(waited, test_support::Scaled(std::chrono::milliseconds(moment.allowedMs * kSanitizerSlowdown)))
            << std::chrono::duration<double>(waited).count() << " s";
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

// The peak resident memory, in MiB, of a child process that converts the
// drawing, and its exit status: 0 when it converted with one note, the
// path filled by the even-odd rule. The child's peak counts what this
// process held when it forked (some tens of MiB), so it reads high.
std::pair<double, int> ConvertInChild(const std::filesystem::path& source, const std::filesystem::path& target)
{
    const pid_t child = fork();
    if (child == 0) {
        std::vector<std::string> notes;
        const int result = ConvertSvgToSwf(source.c_str(), target.c_str(), 70, "800px", "600px", nullptr, &notes);
        const bool evenOdd = notes.size() == 1 && notes[0].find("even-odd") != std::string::npos;
        _exit(result == 0 && evenOdd ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status))
        return {-1.0, -1};
    return {usage.ru_maxrss / 1024.0, WEXITSTATUS(status)};
}

// A path of two million crossings is past the cut's bound: it is filled
// by the even-odd rule with a note, and the cut never holds more than its
// bound of memory on the way (the process's whole peak stays under it).
TEST(SvgConverterTest, APathPastTheBoundStaysWithinItsMemory)
{
    const auto source = svg_test::WriteFile("same-way-hatching.svg", SameWayHatching(720));
    const auto target = svg_test::ScratchFolder() / "same-way-hatching.swf";
    const auto [peakMiB, status] = ConvertInChild(source, target);
    EXPECT_EQ(status, 0);
    // A sanitizer's shadow memory and quarantine come on top of the program's own.
    EXPECT_GT(peakMiB, 0.0);
    EXPECT_LT(peakMiB, 512.0 * kSanitizerSlowdown);
    const SwfMovie movie = svg_test::ReadMovie(target);
    EXPECT_EQ(movie.Depths(), (std::vector<uint16_t>{1}));
}

}  // namespace
