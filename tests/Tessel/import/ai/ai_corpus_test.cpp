// Converts the Illustrator files of other programs in the corpus, reads each
// movie back with the npm swf-parser, plays it, and compares the player's
// picture with Ghostscript's rendering of the same file.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <unistd.h>

#include "Tessel/import/ai/ai_converter.h"
#include "Tessel/import/metafile/metafile_test_util.h"
#include "support/external_tools.h"

namespace {

namespace fs = std::filesystem;
using metafile_test::Get;
using metafile_test::Number;

// Pixels lie row by row without padding, three bytes each: in a picture 10 wide, At(2, 1) starts
// at byte 3 * (1 * 10 + 2) = 36. At checks no bounds, and its pointer holds only until rgb is
// resized.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // composited on white
    const uint8_t* At(int x, int y) const { return &rgb[3 * (size_t(y) * size_t(width) + size_t(x))]; }
};

// Reads the file through libpng's simplified interface. The picture is changed only after the
// whole image has been decoded, so a false result leaves it as it was.
bool LoadPng(const fs::path& path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format must be set before PNG_IMAGE_SIZE, which computes the buffer size from it. libpng
    // then converts whatever the file stores to four bytes a pixel.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return false;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb.resize(size_t(picture.width) * picture.height * 3);
    // Blends each channel with white by its alpha: black at alpha 128 gives (0 * 128 + 255 * 127)
    // / 255 = 127. A fully transparent pixel becomes 255, so Crop takes it for paper.
    for (size_t i = 0, n = picture.rgb.size() / 3; i < n; ++i) {
        const int alpha = rgba[4 * i + 3];
        for (int c = 0; c < 3; ++c)
            picture.rgb[3 * i + c] = uint8_t((rgba[4 * i + c] * alpha + 255 * (255 - alpha)) / 255);
    }
    return true;
}

// The part of the picture that is not white, so that two renderings of one
// drawing on pages of different sizes and origins line up.
Picture Crop(const Picture& p) {
    // The bounds start inside out, so the first inked pixel sets all four; right stays -1 when
    // there is none.
    int left = p.width, top = p.height, right = -1, bottom = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* c = p.At(x, y);
            // One channel below 240 is enough to count as ink, so pure yellow (255, 255, 0) is
            // kept while near-white smoothing at the edges is cut away.
            if (c[0] < 240 || c[1] < 240 || c[2] < 240) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    Picture out;
    // A blank page gives a picture of size 0, which DifferingShare rates as entirely different.
    if (right < 0) return out;
    out.width = right - left + 1;
    out.height = bottom - top + 1;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) out.rgb.insert(out.rgb.end(), p.At(x, y), p.At(x, y) + 3);
    return out;
}

// The share of pixels whose colours differ by more than a quarter of the
// range in some channel, the second picture stretched to the size of the
// first (outlines of different widths change the crops by a few pixels);
// pictures whose sizes differ by more than 2 % differ entirely.
double DifferingShare(const Picture& a, const Picture& b) {
    // The allowance is two pixels plus a fiftieth of the first picture's side: at width 500 the
    // other may be 488 to 512 wide. The test for empty pictures keeps the code below from dividing
    // by zero or reading an empty buffer.
    if (a.width == 0 || b.width == 0 || std::abs(a.width - b.width) > 2 + a.width / 50 ||
        std::abs(a.height - b.height) > 2 + a.height / 50)
        return 1.0;
    long differing = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            // Takes the nearest pixel towards the origin. With widths 500 and 505, x = 499 reads
            // column 499 * 505 / 500 = 503; as x is below a.width, the result stays below b.width.
            const uint8_t* q = b.At(x * b.width / a.width, y * b.height / a.height);
            int worst = 0;
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a.At(x, y)[c] - q[c]));
            // The comparison adds 0 or 1: a difference of 64 still passes, 65 counts.
            differing += worst > 64;
        }
    return double(differing) / (double(a.width) * a.height);
}

// The same art drawn from its SVG by rsvg-convert, at the zoom that gives
// the drawing the size of ours.
void ExpectAgreesWithSvg(const Picture& ours, const fs::path& svg, const fs::path& out) {
    if (!test_support::HaveCommand("rsvg-convert")) TESSEL_MISSING_TOOL("rsvg-convert (Debian package librsvg2-bin)");
    // An ASSERT in this lambda leaves only the lambda, not the function around it. The caller then
    // goes on with an empty picture, which the width check or a share of 1.0 reports.
    const auto render = [&](double zoom, Picture& cropped) {
        const fs::path png = out / "tcpdf_box_rsvg.png";
        const auto result = test_support::RunCommand("rsvg-convert -b white -z " + std::to_string(zoom) + " -o " +
                                                     test_support::ShellQuote(png) + " " +
                                                     test_support::ShellQuote(svg) + " 2>&1");
        ASSERT_EQ(result.status, 0) << result.output;
        Picture whole;
        ASSERT_TRUE(LoadPng(png, whole));
        cropped = Crop(whole);
    };
    Picture first, theirs;
    render(1.0, first);
    ASSERT_GT(first.width, 0);
    // The render at zoom 1 serves only to measure the drawing: if it is 200 pixels wide and ours
    // 600, the second render uses zoom 3.
    render(double(ours.width) / first.width, theirs);
    const double share = DifferingShare(ours, theirs);
    std::printf("tcpdf_box.svg: ours %dx%d, rsvg-convert %dx%d, %.4f of the pixels differ\n", ours.width, ours.height,
                theirs.width, theirs.height, share);
    EXPECT_LE(share, 0.08) << svg;
}

TEST(AiCorpus, ConvertsReadsPlaysAndAgreesWithGhostscript) {
    const fs::path corpus = test_support::CorpusDir();
    if (corpus.empty() || !fs::exists(corpus / "ai" / "aishim.ps")) TESSEL_MISSING_TOOL("the corpus folder ai");
    if (!metafile_test::HaveParser()) TESSEL_MISSING_TOOL("node with the npm swf-parser");
    if (!test_support::HaveCommand("gs")) TESSEL_MISSING_TOOL("Ghostscript (Debian package ghostscript)");
    // The tolerance is the share of pixels that may differ, so 0.08 allows 8 %.
    const struct {
        const char* name;
        double tolerance;
    } files[] = {{"tcpdf_box.ai", 0.08}, {"art_plotai.ai", 0.10}, {"art_ps2ai.ai", 0.10}};

    // The process id keeps test processes that run at the same time out of each other's files.
    const fs::path out = fs::path(::testing::TempDir()) / ("ai_corpus_" + std::to_string(::getpid()));
    fs::create_directories(out / "png");
    // The corpus movies go in first and in the order of files, so one index serves files, parsed
    // and movies; the hand-made ones follow behind them.
    std::vector<fs::path> movies;
    for (const auto& file : files) {
        const fs::path source = corpus / "ai" / file.name;
        movies.push_back(out / (std::string(file.name) + ".swf"));
        ASSERT_EQ(ConvertAiToSwf(source.c_str(), movies.back().c_str(), 70), 0) << source;
    }
    const auto parsed = metafile_test::ParseSwfs(movies);
    ASSERT_EQ(parsed.size(), movies.size());
    for (size_t m = 0; m < movies.size(); ++m) {
        const auto& values = parsed[m];
        ASSERT_FALSE(values.empty()) << "swf-parser cannot read " << movies[m];
        EXPECT_EQ(Get(values, "header.frameCount"), "1");
        // Every placement takes the next depth and places a character defined before it.
        std::set<int> defined;
        // Depths must run 1, 2, 3 without gaps, so the third PlaceObject has to carry depth 3.
        int depth = 0;
        for (int i = 0; i < Number(values, "tags.length"); ++i) {
            const std::string tag = "tags." + std::to_string(i);
            if (Get(values, tag + ".type") == "PlaceObject") {
                EXPECT_EQ(Number(values, tag + ".depth"), ++depth) << movies[m];
                EXPECT_TRUE(defined.count(Number(values, tag + ".characterId"))) << movies[m] << " " << tag;
            } else if (values.count(tag + ".id")) {
                // Ids are collected in tag order, so a placement that comes before its definition
                // fails the check above.
                defined.insert(Number(values, tag + ".id"));
            }
        }
        EXPECT_GT(depth, 0) << movies[m];
    }

    // Hand-made drawings of what no tool here writes (gradients, rasters),
    // with text: played only.
    const std::string head = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 200 100\n%%EndComments\n%%BeginProlog\n"
                             "%%EndProlog\n%%BeginSetup\n";
    const std::string gradients = "%AI5_BeginGradient: (G)\n(G) 0 2 Bd\n1 0 50 0 %_Bs\n0 0 1 0 1 0.5 0 2 50 100 %_Bs\n"
                                  "BD\n%AI5_EndGradient\n%AI5_BeginGradient: (R)\n(R) 1 2 Bd\n0 0 50 0 %_Bs\n"
                                  "1 0 50 100 %_Bs\nBD\n%AI5_EndGradient\n";
    // The first drawing has a linear gradient on a plain path and a radial one in a compound path.
    // The second is a raster of 2 by 2 pixels with three 8-bit channels, hence 12 bytes of hex.
    // The third is text with a line break.
    const std::vector<std::string> handMade = {
        head + gradients + "%%EndSetup\n0 G 1 w 10 90 m 90 90 l 90 10 l 10 10 l Bb\n2 (G) 10 50 0 80 1 0 0 1 0 0 Bg\n"
                           "f\n1 BB\n*u 110 90 m 190 90 l 190 10 l 110 10 l F 130 70 m 170 70 l 170 30 l F\nBb\n"
                           "2 (R) 150 50 0 40 1 0 0 1 0 0 Bg\nF\n0 BB\n*U\n",
        head + "%%EndSetup\n%AI5_File:\n%AI5_BeginRaster\n[40 0 0 40 20 20] 0 0 2 2 2 2 8 3 0 0 0 0 XI\n"
               "%FF000000FF00\n%0000FFFFFF00\n%AI5_EndRaster\nF\n",
        head + "%%EndSetup\n0 To\n1 0 0 1 10 40 0 Tp\nTP\n/_ArialMT 24 Tf\n0 0 1 Xa\n(Tessel\\rtext) Tx\nTO\n",
    };
    for (size_t i = 0; i < handMade.size(); ++i) {
        const fs::path source = out / ("hand_made_" + std::to_string(i) + ".ai");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the converter opens it.
        std::ofstream(source, std::ios::binary) << handMade[i];
        movies.push_back(out / ("hand_made_" + std::to_string(i) + ".swf"));
        ASSERT_EQ(ConvertAiToSwf(source.c_str(), movies.back().c_str(), 70), 0) << handMade[i];
    }

    test_support::PlayOptions options;
    options.waitMs = 2000;
    options.pngFolder = out / "png";
    // The reference scale further down is computed from this same stage size; otherwise the two
    // crops would differ in size.
    options.width = 600;
    options.height = 600;
    std::string reason;
    const auto played = test_support::PlayMovies(movies, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL("the movie player: " + reason);
    ASSERT_EQ(played.size(), movies.size());
    for (size_t m = 0; m < movies.size(); ++m) {
        EXPECT_TRUE(played[m].loaded) << movies[m] << ": " << played[m].error;
        // The message is built only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(played[m].problems.empty()) << movies[m] << ": " << played[m].problems.front();
        // Hand-made movies have no reference picture, and files and parsed have no entries for
        // them.
        if (m >= std::size(files)) continue;
        // The player fits the frame into its stage; Ghostscript renders at
        // the same scale, with the plain CMYK conversion the converter uses.
        const double frameWidth = (Number(parsed[m], "header.frameSize.xMax") -
                                   Number(parsed[m], "header.frameSize.xMin")) / 20.0;
        const double frameHeight = (Number(parsed[m], "header.frameSize.yMax") -
                                    Number(parsed[m], "header.frameSize.yMin")) / 20.0;
        // Frame sizes are in twips, 20 to a point. A frame of 300 by 200 points on the 600 by 600
        // stage gets min(2, 3) = 2, and Ghostscript, at 72 dots per inch for one pixel a point, is
        // run at 144.
        const double scale = std::min(options.width / frameWidth, options.height / frameHeight);
        const fs::path reference = out / (std::string(files[m].name) + "_gs.png");
        // Ghostscript runs its files in the order given, so aishim.ps has to come before the
        // drawing.
        const auto gs = test_support::RunCommand(
            "gs -q -dSAFER -dBATCH -dNOPAUSE -dUseFastColor=true -sDEVICE=png16m -r" + std::to_string(72 * scale) +
            " -o " + test_support::ShellQuote(reference) + " -f " +
            test_support::ShellQuote(corpus / "ai" / "aishim.ps") + " " +
            test_support::ShellQuote(corpus / "ai" / files[m].name) + " 2>&1");
        ASSERT_EQ(gs.status, 0) << gs.output;
        Picture ours, theirs;
        ASSERT_TRUE(LoadPng(played[m].png, ours)) << played[m].png;
        ASSERT_TRUE(LoadPng(reference, theirs)) << reference;
        const Picture a = Crop(ours), b = Crop(theirs);
        const double share = DifferingShare(a, b);
        std::printf("%s: ours %dx%d, Ghostscript %dx%d, %.4f of the pixels differ\n", files[m].name, a.width,
                    a.height, b.width, b.height, share);
        EXPECT_LE(share, files[m].tolerance) << files[m].name << ": " << played[m].png << " vs " << reference;
        // Only the first file is also compared with an SVG; a is already cropped, as that function
        // expects.
        if (m == 0) ExpectAgreesWithSvg(a, corpus / "ai" / "tcpdf_box.svg", out);
    }
    // After a failure the folder stays, so that the pictures named in the messages can be looked
    // at.
    if (!::testing::Test::HasFailure()) fs::remove_all(out);
}

}  // namespace
