// Converted drawings checked against independent readers: npm swf-parser
// reads every movie, the player draws the feature drawings and a sample of
// the W3C tests, and the pictures match rsvg-convert's within a tolerance.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <cstdio>
#include <sstream>

#include "Tessel/import/svg/svg_converter.h"
#include "support/external_tools.h"
#include "svg_test_support.h"

namespace fs = std::filesystem;
using test_support::RunCommand;
using test_support::ShellQuote;

namespace {

fs::path DataFolder()
{
    return fs::path(TESSEL_SVG_TEST_DATA);
}

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // composited on white
};

bool LoadPng(const fs::path& path, Picture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        return false;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    for (std::size_t i = 0, n = picture.rgb.size() / 3; i < n; ++i) {
        const int alpha = rgba[4 * i + 3];
        for (int c = 0; c < 3; ++c)
            picture.rgb[3 * i + c] = static_cast<uint8_t>((rgba[4 * i + c] * alpha + 255 * (255 - alpha)) / 255);
    }
    return true;
}

// The share of pixels whose colours differ by more than level (a quarter of
// the range unless told) in some channel, over the smaller of the two pictures.
double DifferingShare(const Picture& a, const Picture& b, int level = 64)
{
    const int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
    if (w == 0 || h == 0)
        return 1.0;
    long differing = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &a.rgb[3 * (static_cast<std::size_t>(y) * a.width + x)];
            const uint8_t* q = &b.rgb[3 * (static_cast<std::size_t>(y) * b.width + x)];
            int worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(p[c] - q[c]));
            differing += worst > level;
        }
    }
    return double(differing) / (double(w) * h);
}

// swf-parser's reading of the movie as "path = value" lines.
std::map<std::string, std::string> ParseWithSwfParser(const fs::path& movie, bool& ok)
{
    std::map<std::string, std::string> values;
    const fs::path readers = test_support::NodeReaders();
    const auto result = RunCommand("node " + ShellQuote(readers / "parse.mjs") + " " + ShellQuote(movie) + " 2>&1");
    ok = result.status == 0;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t eq = line.find(" = ");
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 3);
    }
    return values;
}

// The movie's structure as swf-parser sees it: one frame, each DefineShape
// followed by its PlaceObject2, each character of text by its font, font
// information and text before its placement, depths counting from 1.
void ExpectOneFrameStructure(const fs::path& movie, const std::map<std::string, std::string>& values, bool ok)
{
    ASSERT_TRUE(ok) << movie;
    EXPECT_EQ(values.at("header.swfVersion"), "4") << movie;
    EXPECT_EQ(values.at("header.frameCount"), "1") << movie;
    std::vector<std::string> types;
    for (int i = 0; values.count("tags." + std::to_string(i) + ".type"); ++i)
        types.push_back(values.at("tags." + std::to_string(i) + ".type"));
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.back(), "ShowFrame") << movie;
    int depth = 1;
    for (std::size_t i = 0; i + 1 < types.size();) {
        const std::string prefix = "tags.";
        std::size_t place;
        if (types[i] == "DefineShape") {
            place = i + 1;
        } else {
            ASSERT_EQ(types[i], "DefineGlyphFont") << movie << " tag " << i;
            ASSERT_EQ(types[i + 1], "DefineFontInfo") << movie;
            ASSERT_EQ(types[i + 2], "DefineText") << movie;
            place = i + 3;
        }
        ASSERT_EQ(types[place], "PlaceObject") << movie << " tag " << place;
        EXPECT_EQ(values.at(prefix + std::to_string(place) + ".depth"), std::to_string(depth++)) << movie;
        EXPECT_EQ(values.at(prefix + std::to_string(place) + ".characterId"),
                  values.at(prefix + std::to_string(place - 1) + ".id"))
            << movie;
        i = place + 1;
    }
}

fs::path ConvertInto(const fs::path& source, const fs::path& folder, int& result)
{
    const fs::path target = folder / (source.stem().string() + ".swf");
    result = ConvertSvgToSwf(source.c_str(), target.c_str(), 70, "800px", "600px");
    return target;
}

}  // namespace

// One drawing to play: its source and the share of pixels that may differ
// from rsvg-convert's picture by more than level in some channel. Every
// drawing here is 4:3, so the player (which scales a movie to fit its stage)
// and rsvg-convert both draw it at the stage's size.
struct Drawing {
    fs::path source;
    double tolerance;
    int level = 64;
};

constexpr int kStageWidth = 480, kStageHeight = 360;

TEST(SvgRenderTest, PlayedDrawingsMatchRsvgConvert)
{
    const fs::path readers = test_support::NodeReaders();
    if (readers.empty())
        TESSEL_MISSING_TOOL("node with swf-parser");
    if (!test_support::HaveCommand("rsvg-convert"))
        TESSEL_MISSING_TOOL("rsvg-convert (librsvg2-bin)");
    std::vector<Drawing> drawings;
    // Our feature drawings: antialiasing, curve splitting and stroke ends
    // for shapes, a looser share for gradients and text.
    for (const auto& [name, share] : std::map<std::string, double>{
             {"shapes", 0.02}, {"paths", 0.03}, {"strokes", 0.03}, {"gradients", 0.08},
             {"transforms", 0.03}, {"styles", 0.03}, {"text", 0.06}})
        drawings.push_back({DataFolder() / (name + ".svg"), share});
    // Translucent fills, under either fill rule, each painted once: compared
    // finely enough that a fill painted twice (0.5 showing as 0.75, 0.6 as
    // 0.84: some 60 levels darker in a channel) differs over its whole area.
    drawings.push_back({DataFolder() / "opacity.svg", 0.02, 24});
    // Regions the path encloses twice (a pentagram's centre, a square inside
    // a square drawn the same way, two overlapping curved shapes) filled
    // under the non-zero rule, opaque and translucent, and left out under
    // the even-odd rule; compared as finely, so that a region left empty or
    // a translucent one painted twice differs.
    drawings.push_back({DataFolder() / "winding.svg", 0.02, 24});
    // W3C tests that use only what the converter draws (shapes, paths,
    // painting, gradients, colours, transforms, CSS) besides their frame and
    // title text. Their titles are set in fonts the converter takes through
    // the glyph layer, so these compare loosely.
    const fs::path w3c = svg_test::W3cFolder();
    if (w3c.empty())
        TESSEL_MISSING_TOOL("librsvg2-tests");
    // The tests give their root the size 100%, which the converter's frame
    // takes as 0; a copy with the size of their viewBox (480 by 360) shows them.
    const fs::path copies = svg_test::ScratchFolder() / "w3c";
    fs::create_directories(copies);
    // Each with the share of pixels that may differ: title text in another
    // face, and for the CSS test its element selectors, which the converter
    // does not read.
    for (const auto& [name, share] : std::map<std::string, double>{
             {"coords-trans-01-b", 0.05}, {"paths-data-01-t", 0.05}, {"paths-data-04-t", 0.05},
             {"painting-stroke-01-t", 0.05}, {"pservers-grad-22-b", 0.05}, {"pservers-grad-stops-01-f", 0.05},
             {"shapes-intro-01-t", 0.05}, {"styling-css-01-b", 0.10}}) {
        std::ifstream in(w3c / (name + ".svg"), std::ios::binary);
        if (!in)
            continue;
        std::stringstream text;
        text << in.rdbuf();
        std::string svg = text.str();
        const std::string_view relative = "width=\"100%\" height=\"100%\"";
        const std::size_t size = svg.find(relative);
        if (size == std::string::npos)
            continue;
        svg.replace(size, relative.size(), "width=\"480\" height=\"360\"");
        const fs::path copy = copies / (name + ".svg");
        std::ofstream(copy, std::ios::binary) << svg;
        drawings.push_back({copy, share});
    }
    // The corpus scene: its gradients by #id, its style element (without
    // CDATA, a class and an id rule) and its fill opacity come through; the
    // dashes the converter leaves out by design and the text face keep a
    // little room. It is compared as finely as the translucent fills above:
    // its translucent circle painted twice would add some 0.02.
    const fs::path corpus = test_support::CorpusDir();
    if (corpus.empty() || !fs::exists(corpus / "svg/scene.svg"))
        TESSEL_MISSING_CORPUS("svg/scene.svg");
    drawings.push_back({corpus / "svg/scene.svg", 0.03, 24});

    const fs::path folder = svg_test::ScratchFolder() / "played";
    fs::create_directories(folder / "png");
    std::vector<fs::path> movies;
    for (const Drawing& drawing : drawings) {
        int result = -100;
        movies.push_back(ConvertInto(drawing.source, folder, result));
        ASSERT_EQ(result, 0) << drawing.source;
    }
    // The outside readers and rsvg-convert run side by side, each in its own process.
    struct Outside {
        std::map<std::string, std::string> values;
        bool parsed = false;
        int rendered = -1;
    };
    std::vector<std::future<Outside>> outside;
    for (std::size_t i = 0; i < movies.size(); ++i) {
        const fs::path reference = folder / (drawings[i].source.stem().string() + "_rsvg.png");
        outside.push_back(std::async(std::launch::async, [movie = movies[i], source = drawings[i].source, reference] {
            Outside o;
            o.values = ParseWithSwfParser(movie, o.parsed);
            o.rendered = RunCommand("rsvg-convert -w " + std::to_string(kStageWidth) + " -h " +
                                    std::to_string(kStageHeight) + " -o " + ShellQuote(reference) + " " +
                                    ShellQuote(source))
                             .status;
            return o;
        }));
    }
    std::vector<Outside> read;
    for (auto& o : outside) read.push_back(o.get());
    for (std::size_t i = 0; i < movies.size(); ++i) ExpectOneFrameStructure(movies[i], read[i].values, read[i].parsed);
    test_support::PlayOptions options;
    options.width = kStageWidth;
    options.height = kStageHeight;
    options.waitMs = 2000;
    options.pngFolder = folder / "png";
    std::string reason;
    const auto played = test_support::PlayMovies(movies, options, reason);
    if (played.empty())
        TESSEL_MISSING_TOOL("the movie player: " + reason);
    ASSERT_EQ(played.size(), movies.size());
    for (std::size_t i = 0; i < played.size(); ++i) {
        const Drawing& drawing = drawings[i];
        EXPECT_TRUE(played[i].loaded) << drawing.source << ": " << played[i].error;
        EXPECT_TRUE(played[i].problems.empty()) << drawing.source << ": " << played[i].problems.front();
        const fs::path reference = folder / (drawing.source.stem().string() + "_rsvg.png");
        ASSERT_EQ(read[i].rendered, 0) << drawing.source;
        Picture ours, theirs;
        ASSERT_TRUE(LoadPng(played[i].png, ours)) << drawing.source;
        ASSERT_TRUE(LoadPng(reference, theirs)) << drawing.source;
        const double share = DifferingShare(ours, theirs, drawing.level);
        std::printf("%s: %.4f of the pixels differ by more than %d\n", drawing.source.filename().c_str(), share,
                    drawing.level);
        EXPECT_LE(share, drawing.tolerance) << drawing.source << ": " << played[i].png;
    }
}

// The pixels of rsvg-convert's picture of the drawing (at one pixel a user
// unit, black shapes on white) that it covers clearly (or clearly leaves) and
// the converted movie's first shape does not (or does): a channel below a
// quarter is covered, above three quarters uncovered, the edges' blend
// between is left out; for a translucent fill of coveredLevel, a channel
// within 16 of it is covered, above 240 uncovered. clear receives the number
// of clear pixels, outlineCurves the shape's curved edges.
std::vector<std::string> PixelsUnlikeRsvgConvert(const std::string& svg, int width, int height, int& clear,
                                                 int& outlineCurves, int coveredLevel)
{
    std::vector<std::string> wrong;
    clear = 0;
    int result = -100;
    const svg_test::SwfMovie movie = svg_test::Convert(svg, result, "outline.svg");
    EXPECT_EQ(result, 0);
    if (movie.tags.empty()) {
        ADD_FAILURE() << "no tags";
        return wrong;
    }
    const svg_test::ShapeOutline outline = svg_test::ReadShapeOutline(movie.tags[0]);
    EXPECT_FALSE(outline.figures.empty());
    outlineCurves = outline.curves;
    const fs::path reference = svg_test::ScratchFolder() / "outline.png";
    EXPECT_EQ(RunCommand("rsvg-convert -o " + ShellQuote(reference) + " " +
                         ShellQuote(svg_test::ScratchFolder() / "outline.svg"))
                  .status,
              0);
    Picture theirs;
    EXPECT_TRUE(LoadPng(reference, theirs));
    EXPECT_EQ(theirs.width, width);
    EXPECT_EQ(theirs.height, height);
    for (int y = 0; y < theirs.height; ++y) {
        for (int x = 0; x < theirs.width; ++x) {
            const int level = theirs.rgb[3 * (static_cast<std::size_t>(y) * theirs.width + x)];
            // A translucent fill's level lies between: its pixels are those
            // near that level, uncovered ones near white.
            const bool covered = coveredLevel == 0 ? level <= 64 : std::abs(level - coveredLevel) <= 16;
            const bool uncovered = coveredLevel == 0 ? level >= 192 : level >= 240;
            if (!covered && !uncovered)
                continue;
            ++clear;
            if (outline.Contains(20.0 * (x + 0.5), 20.0 * (y + 0.5)) != covered)
                wrong.push_back(std::to_string(x) + "," + std::to_string(y));
        }
    }
    return wrong;
}

std::vector<std::string> PixelsUnlikeRsvgConvert(const std::string& svg, int width, int height, int& clear,
                                                 int coveredLevel = 0)
{
    int outlineCurves = 0;
    return PixelsUnlikeRsvgConvert(svg, width, height, clear, outlineCurves, coveredLevel);
}

// Rounded rects against rsvg-convert's picture: every pixel that rsvg-convert
// covers clearly (or clearly leaves) lies inside (or outside) the converted
// shape's outline. One radius given stands for both, a negative one is no
// radius, and both are held to half the sides, as SVG takes them.
TEST(SvgRenderTest, RoundedCornersMatchRsvgConvert)
{
    if (!test_support::HaveCommand("rsvg-convert"))
        TESSEL_MISSING_TOOL("rsvg-convert (librsvg2-bin)");
    const char* cases[] = {"rx='20'", "ry='20'", "rx='30' ry='15'", "rx='150'", "rx='-10' ry='20'", "rx='auto' ry='20'"};
    for (const char* attributes : cases) {
        SCOPED_TRACE(attributes);
        const std::string svg = std::string("<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
                                            "<rect x='10' y='10' width='180' height='80' ") +
                                attributes + "/></svg>";
        int clear = 0;
        const std::vector<std::string> wrong = PixelsUnlikeRsvgConvert(svg, 200, 100, clear);
        std::printf("%s: %zu of %d clear pixels differ\n", attributes, wrong.size(), clear);
        EXPECT_GT(clear, 19000);
        // The converter's path runs through whole units: a few pixels along
        // each curve may fall the other way (square corners of the smallest
        // radius here leave over 300).
        EXPECT_LE(wrong.size(), 16u) << wrong.size() << " pixels differ, the first at " << wrong.front();
    }
}

// Ellipses with one radius, or one that is no radius (negative or "auto"),
// against rsvg-convert's picture: the radius given stands for both, so each
// comes in as a circle, not flat.
TEST(SvgRenderTest, EllipseRadiiMatchRsvgConvert)
{
    if (!test_support::HaveCommand("rsvg-convert"))
        TESSEL_MISSING_TOOL("rsvg-convert (librsvg2-bin)");
    const char* cases[] = {"rx='40'", "ry='40'", "rx='40' ry='-5'", "rx='-5' ry='40'", "rx='auto' ry='40'",
                           "rx='40' ry='auto'", "rx='60' ry='30'"};
    for (const char* attributes : cases) {
        SCOPED_TRACE(attributes);
        const std::string svg = std::string("<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
                                            "<ellipse cx='100' cy='50' ") +
                                attributes + "/></svg>";
        int clear = 0;
        const std::vector<std::string> wrong = PixelsUnlikeRsvgConvert(svg, 200, 100, clear);
        std::printf("%s: %zu of %d clear pixels differ\n", attributes, wrong.size(), clear);
        EXPECT_GT(clear, 19000);
        EXPECT_LE(wrong.size(), 16u) << wrong.size() << " pixels differ, the first at " << wrong.front();
    }
}

// Paths that enclose regions twice, against rsvg-convert's picture, under
// either fill rule, opaque and translucent: under the non-zero rule a region
// of any winding number but 0 is filled (a pentagram's centre, a square
// inside a square drawn the same way, a square drawn twice, overlapping
// shapes and ones that touch or run along each other's edges), under the
// even-odd rule only those of odd winding numbers. Curves that nothing
// crosses stay curves.
TEST(SvgRenderTest, RegionsEnclosedTwiceMatchRsvgConvert)
{
    if (!test_support::HaveCommand("rsvg-convert"))
        TESSEL_MISSING_TOOL("rsvg-convert (librsvg2-bin)");
    struct Case {
        const char* name;
        const char* path;
        bool curved;  // whether curves stay in the shape (some not crossed)
    };
    const Case cases[] = {
        {"pentagram", "M 100 5 L 129 91 L 55 37 L 145 37 L 71 91 Z", false},
        {"inner square drawn the same way", "M 20 10 H 180 V 90 H 20 Z M 60 30 H 140 V 70 H 60 Z", false},
        {"inner square drawn the other way", "M 20 10 H 180 V 90 H 20 Z M 60 30 V 70 H 140 V 30 Z", false},
        {"square drawn twice", "M 20 10 H 180 V 90 H 20 Z M 20 10 H 180 V 90 H 20 Z", false},
        {"overlapping squares along one line", "M 20 10 H 120 V 90 H 20 Z M 80 10 H 180 V 90 H 80 Z", false},
        {"diamond touching the square", "M 20 10 H 180 V 90 H 20 Z M 100 10 L 140 50 L 100 90 L 60 50 Z", false},
        {"overlapping curves",
         "M 115 50 Q 115 90 75 90 Q 35 90 35 50 Q 35 10 75 10 Q 115 10 115 50 Z "
         "M 165 50 Q 165 90 125 90 Q 85 90 85 50 Q 85 10 125 10 Q 165 10 165 50 Z",
         true},
        {"square and curved hole inside a square",
         "M 20 5 H 180 V 95 H 20 Z M 30 20 H 70 V 80 H 30 Z "
         "M 150 50 Q 150 20 120 20 Q 90 20 90 50 Q 90 80 120 80 Q 150 80 150 50 Z",
         true},
        {"far apart", "M -1000000 -1000000 H 1000000 V 1000000 H -1000000 Z M 60 30 H 140 V 70 H 60 Z", false},
    };
    for (const Case& c : cases) {
        for (const char* rule : {"nonzero", "evenodd"}) {
            for (const bool translucent : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", " + rule + (translucent ? ", translucent" : ", opaque"));
                const std::string svg = std::string("<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
                                                    "<path fill-rule='") +
                                        rule + "'" + (translucent ? " fill-opacity='0.5'" : "") + " d='" + c.path +
                                        "'/></svg>";
                int clear = 0, curves = 0;
                const std::vector<std::string> wrong =
                    PixelsUnlikeRsvgConvert(svg, 200, 100, clear, curves, translucent ? 128 : 0);
                std::printf("%s, %s%s: %zu of %d clear pixels differ\n", c.name, rule,
                            translucent ? ", translucent" : "", wrong.size(), clear);
                EXPECT_GT(clear, 18000);
                EXPECT_LE(wrong.size(), 16u) << wrong.size() << " pixels differ, the first at " << wrong.front();
                if (c.curved)
                    EXPECT_GT(curves, 0);
            }
        }
    }
}

namespace {

// A number with two decimals, written the same under every locale.
std::string Decimal(double value)
{
    const long long hundredths = std::llround(value * 100.0);
    const long long whole = std::llabs(hundredths) / 100, part = std::llabs(hundredths) % 100;
    return std::string(hundredths < 0 ? "-" : "") + std::to_string(whole) + "." + (part < 10 ? "0" : "") +
           std::to_string(part);
}

// Path data of about `segments` segments on a 320 by 120 drawing:
// "loop", a closed line that runs twice round the middle, its two rounds
// crossing six times (the middle winds twice); "walk", a closed random walk
// of straight steps that crosses itself all over; "text", a line of twelve
// glyph-like outlines of quadratic curves, each a bowl with a counter drawn
// the other way and a bar across both drawn the same way as the bowl, each
// glyph overlapping the next.
std::string GeneratedPathData(const std::string& kind, int segments)
{
    constexpr double kPi = 3.14159265358979323846;
    std::string d;
    auto point = [&](char command, double x, double y) {
        d += command;
        d += Decimal(x) + " " + Decimal(y) + " ";
    };
    if (kind == "loop") {
        for (int i = 0; i < segments; ++i) {
            const double angle = 4.0 * kPi * i / segments;
            const double radius = 0.72 + 0.22 * std::sin(1.5 * angle);
            point(i == 0 ? 'M' : 'L', 160.0 + 150.0 * radius * std::cos(angle), 60.0 + 55.0 * radius * std::sin(angle));
        }
        d += "Z";
    } else if (kind == "walk") {
        uint32_t seed = 20240611u;
        double x = 160.0, y = 60.0, heading = 0.0;
        const double step = 450.0 / std::sqrt(double(segments));
        for (int i = 0; i < segments; ++i) {
            seed = seed * 1664525u + 1013904223u;
            heading += (double(seed >> 8) / double(1u << 24) - 0.5) * 2.4;
            x += step * std::cos(heading);
            y += step * std::sin(heading);
            // Reflected back in at the drawing's sides.
            if (x < 5.0 || x > 315.0) {
                x = std::clamp(x, 5.0, 315.0);
                heading = kPi - heading;
            }
            if (y < 5.0 || y > 115.0) {
                y = std::clamp(y, 5.0, 115.0);
                heading = -heading;
            }
            point(i == 0 ? 'M' : 'L', x, y);
        }
        d += "Z";
    } else {
        constexpr int kGlyphs = 12;
        const int perContour = std::max(4, segments / (3 * kGlyphs));
        // An ellipse of quadratic arcs, each control point where the tangents at its ends meet.
        auto ellipse = [&](double cx, double cy, double rx, double ry, double tilt, bool reversed) {
            const double span = 2.0 * kPi / perContour, reach = 1.0 / std::cos(span / 2.0);
            auto at = [&](double angle, double scale, char command) {
                const double ex = scale * rx * std::cos(angle), ey = scale * ry * std::sin(angle);
                point(command, cx + ex * std::cos(tilt) - ey * std::sin(tilt), cy + ex * std::sin(tilt) + ey * std::cos(tilt));
            };
            const double sign = reversed ? -1.0 : 1.0;
            at(0.0, 1.0, 'M');
            for (int i = 0; i < perContour; ++i) {
                at(sign * (i + 0.5) * span, reach, 'Q');
                at(sign * (i + 1) * span, 1.0, ' ');
            }
            d += "Z ";
        };
        for (int g = 0; g < kGlyphs; ++g) {
            const double cx = 22.0 + 25.0 * g;
            ellipse(cx, 60.0, 15.0, 40.0, 0.0, false);
            ellipse(cx, 60.0, 8.0, 30.0, 0.0, true);
            ellipse(cx, 60.0, 17.0, 4.0, 0.5, false);
        }
    }
    return d;
}

// Which pixel centres of a width by height picture (one pixel a user unit)
// lie inside the outline, found row by row from the edges crossing each row.
std::vector<bool> CoveredPixels(const svg_test::ShapeOutline& outline, int width, int height)
{
    std::vector<std::vector<double>> crossings(static_cast<std::size_t>(height));
    for (std::size_t f = 0; f < outline.figures.size(); ++f) {
        const auto& figure = outline.figures[f];
        if (!outline.filled[f] || figure.empty())
            continue;
        for (std::size_t i = 0, j = figure.size() - 1; i < figure.size(); j = i++) {
            const auto& a = figure[i];
            const auto& b = figure[j];
            // Rows whose centre (20 y + 10 twips) lies between the ends, as Contains takes them.
            const int first = std::max(0, static_cast<int>(std::ceil((std::min(a.y, b.y) - 10.0) / 20.0)) - 1);
            const int last = std::min(height - 1, static_cast<int>(std::floor((std::max(a.y, b.y) - 10.0) / 20.0)) + 1);
            for (int row = first; row <= last; ++row) {
                const double py = 20.0 * row + 10.0;
                if ((a.y > py) != (b.y > py))
                    crossings[static_cast<std::size_t>(row)].push_back((b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x);
            }
        }
    }
    std::vector<bool> covered(static_cast<std::size_t>(width) * height, false);
    for (int row = 0; row < height; ++row) {
        std::vector<double>& xs = crossings[static_cast<std::size_t>(row)];
        std::sort(xs.begin(), xs.end());
        std::size_t next = 0;
        for (int x = 0; x < width; ++x) {
            const double px = 20.0 * x + 10.0;
            while (next < xs.size() && xs[next] <= px) ++next;
            covered[static_cast<std::size_t>(row) * width + x] = (xs.size() - next) % 2 == 1;
        }
    }
    return covered;
}


// For path data of straight lines only ("M x y L x y ... Z" as generated
// above): whether the path winds round each pixel centre (non-zero rule).
std::vector<bool> WoundPixels(const std::string& d, int width, int height)
{
    std::vector<std::pair<double, double>> points;
    std::istringstream in(d);
    std::string token;
    while (in >> token) {
        if (token == "Z")
            break;
        const double x = std::stod(token.substr(1));
        double y = 0;
        in >> y;
        points.emplace_back(x, y);
    }
    std::vector<std::vector<std::pair<double, int>>> crossings(static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto [ax, ay] = points[i];
        const auto [bx, by] = points[(i + 1) % points.size()];
        const int first = std::max(0, static_cast<int>(std::floor(std::min(ay, by) - 0.5)));
        const int last = std::min(height - 1, static_cast<int>(std::ceil(std::max(ay, by) - 0.5)));
        for (int row = first; row <= last; ++row) {
            const double py = row + 0.5;
            if ((ay <= py) != (by <= py))
                crossings[static_cast<std::size_t>(row)].push_back({ax + (bx - ax) * (py - ay) / (by - ay), ay <= py ? 1 : -1});
        }
    }
    std::vector<bool> wound(static_cast<std::size_t>(width) * height, false);
    for (int row = 0; row < height; ++row) {
        auto& xs = crossings[static_cast<std::size_t>(row)];
        std::sort(xs.begin(), xs.end());
        std::size_t next = 0;
        int winding = 0;
        for (int x = 0; x < width; ++x) {
            for (; next < xs.size() && xs[next].first <= x + 0.5; ++next) winding += xs[next].second;
            wound[static_cast<std::size_t>(row) * width + x] = winding != 0;
        }
    }
    return wound;
}

}  // namespace

// Large paths that enclose regions twice (a line running twice round the
// middle, a random walk crossing itself, a line of overlapping glyph
// outlines), of 5,000 to 100,000 segments, under the non-zero rule, opaque
// and translucent, against rsvg-convert's picture pixel by pixel: the
// pixels it covers clearly (or clearly leaves) lie inside (or outside) the
// converted shape, as the comparison above takes them.
TEST(SvgRenderTest, LargePathsEnclosedTwiceMatchRsvgConvert)
{
    if (!test_support::HaveCommand("rsvg-convert"))
        TESSEL_MISSING_TOOL("rsvg-convert (librsvg2-bin)");
    constexpr int kWidth = 320, kHeight = 120;
    for (const char* kind : {"loop", "walk", "text"}) {
        for (const int segments : {5000, 20000, 100000}) {
            const std::string d = GeneratedPathData(kind, segments);
            for (const bool translucent : {false, true}) {
                SCOPED_TRACE(std::string(kind) + ", " + std::to_string(segments) + " segments" +
                             (translucent ? ", translucent" : ", opaque"));
                const std::string name = std::string("large_") + kind + ".svg";
                const std::string svg = std::string("<svg xmlns='http://www.w3.org/2000/svg' width='") +
                                        std::to_string(kWidth) + "' height='" + std::to_string(kHeight) +
                                        "'><path fill-rule='nonzero'" + (translucent ? " fill-opacity='0.5'" : "") +
                                        " d='" + d + "'/></svg>";
                // rsvg-convert draws the file while the converter converts it.
                const fs::path source = svg_test::WriteFile(name, svg);
                const fs::path reference = svg_test::ScratchFolder() / "large.png";
                auto rendered = std::async(std::launch::async, [&] {
                    return RunCommand("rsvg-convert -o " + ShellQuote(reference) + " " + ShellQuote(source)).status;
                });
                const fs::path target = svg_test::ScratchFolder() / "large.swf";
                const int result = ConvertSvgToSwf(source.c_str(), target.c_str(), 70, "800px", "600px");
                ASSERT_EQ(rendered.get(), 0);
                ASSERT_EQ(result, 0);
                const svg_test::SwfMovie movie = svg_test::ReadMovie(target);
                ASSERT_FALSE(movie.tags.empty());
                const svg_test::ShapeOutline outline = svg_test::ReadShapeOutline(movie.tags[0]);
                ASSERT_FALSE(outline.figures.empty());
                Picture theirs;
                ASSERT_TRUE(LoadPng(reference, theirs));
                ASSERT_EQ(theirs.width, kWidth);
                ASSERT_EQ(theirs.height, kHeight);
                const std::vector<bool> ours = CoveredPixels(outline, kWidth, kHeight);
                const int coveredLevel = translucent ? 128 : 0;
                int clear = 0, wrong = 0, covered = 0;
                std::string first;
                for (int y = 0; y < kHeight; ++y) {
                    for (int x = 0; x < kWidth; ++x) {
                        const std::size_t i = static_cast<std::size_t>(y) * kWidth + x;
                        const int level = theirs.rgb[3 * i];
                        const bool in = coveredLevel == 0 ? level <= 64 : std::abs(level - coveredLevel) <= 16;
                        const bool out = coveredLevel == 0 ? level >= 192 : level >= 240;
                        if (!in && !out)
                            continue;
                        ++clear;
                        covered += in;
                        if (ours[i] != in) {
                            if (wrong++ == 0)
                                first = std::to_string(x) + "," + std::to_string(y);
                        }
                    }
                }
                // In the walk, whose lines lie closer than a pixel all over,
                // rsvg-convert's clear pixels themselves differ from the
                // path's winding at their centres in some 0.4 % to 2.2 % of
                // them (sub-pixel holes it blends in, for one): there the
                // share is looser. A region filled or left wrongly differs
                // in a fifth or more.
                const int allowed = std::string(kind) == "walk" ? clear / 25 : clear / 500;
                std::printf("%s, %d segments%s: %d of %d clear pixels differ (%d covered, %d allowed)\n", kind,
                            segments, translucent ? ", translucent" : "", wrong, clear, covered, allowed);
                // Most pixels are clear, a good share of them covered.
                EXPECT_GT(clear, kWidth * kHeight / 2);
                EXPECT_GT(covered, clear / 5);
                EXPECT_LE(wrong, allowed) << "the first at " << first;
                // The straight-line paths also against their own winding at
                // every pixel centre: only centres within the twips' rounding
                // of an edge may fall the other way.
                if (std::string(kind) != "text") {
                    const std::vector<bool> wound = WoundPixels(d, kWidth, kHeight);
                    int unlike = 0;
                    for (std::size_t i = 0; i < wound.size(); ++i) unlike += wound[i] != ours[i];
                    std::printf("  %d pixel centres unlike the path's own winding\n", unlike);
                    EXPECT_LE(unlike, kWidth * kHeight / (std::string(kind) == "walk" ? 25 : 500));
                }
            }
        }
    }
}
