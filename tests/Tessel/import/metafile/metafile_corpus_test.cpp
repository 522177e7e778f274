// Real metafiles written by other programs (Inkscape, LibreOffice, FreeHEP,
// libUEMF): every one converts, swf-parser reads every result, and the
// player shows a few of them without complaint.

#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <set>

#include <unistd.h>

#include "Tessel/import/metafile/emf_converter.h"
#include "Tessel/import/metafile/wmf_converter.h"
#include "metafile_test_util.h"
#include "support/external_tools.h"

namespace {

using namespace metafile_test;

// A stage picture composited on white.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

bool LoadPng(const fs::path& path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return false;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb.resize(size_t(picture.width) * picture.height * 3);
    for (size_t i = 0, n = picture.rgb.size() / 3; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            picture.rgb[3 * i + c] = uint8_t((rgba[4 * i + c] * rgba[4 * i + 3] + 255 * (255 - rgba[4 * i + 3])) / 255);
    return true;
}

// The share of pixels whose colours differ by more than a quarter of the
// range in some channel, over the smaller of the two pictures.
double DifferingShare(const Picture& a, const Picture& b) {
    const int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
    if (w == 0 || h == 0) return 1.0;
    long differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &a.rgb[3 * (size_t(y) * a.width + x)];
            const uint8_t* q = &b.rgb[3 * (size_t(y) * b.width + x)];
            int worst = 0;
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(p[c] - q[c]));
            differing += worst > 64;
        }
    return double(differing) / (double(w) * h);
}

std::vector<fs::path> CorpusFiles() {
    std::vector<fs::path> files;
    const fs::path corpus = test_support::CorpusDir();
    if (corpus.empty() || !fs::is_directory(corpus / "metafile")) return files;
    for (const auto& entry : fs::directory_iterator(corpus / "metafile")) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".emf" || ext == ".wmf") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(MetafileCorpus, EveryFileConvertsReadsBackAndPlays) {
    const auto files = CorpusFiles();
    if (files.empty()) TESSEL_MISSING_CORPUS("metafile");
    if (!HaveParser()) TESSEL_MISSING_TOOL("node swf-parser");
    const fs::path out = fs::path(::testing::TempDir()) / ("metafile_corpus_" + std::to_string(::getpid()));
    fs::create_directories(out);
    std::vector<fs::path> movies;
    for (const fs::path& file : files) {
        const fs::path swf = out / (file.filename().string() + ".swf");
        const bool emf = file.extension() == ".emf";
        const int result = emf ? ConvertEmfToSwf(file.c_str(), swf.c_str(), 70) : ConvertWmfToSwf(file.c_str(), swf.c_str(), 70);
        ASSERT_EQ(result, 0) << file;
        movies.push_back(swf);
    }
    const std::vector<Parsed> parsed = ParseSwfs(movies);
    ASSERT_EQ(parsed.size(), movies.size());
    for (size_t m = 0; m < movies.size(); ++m) {
        const Parsed& values = parsed[m];
        ASSERT_FALSE(values.empty()) << movies[m] << ": swf-parser cannot read it";
        EXPECT_EQ(Get(values, "header.frameCount"), "1") << movies[m];
        EXPECT_FALSE(TagsOfType(values, "DefineShape").empty()) << movies[m];
        // Depths count from 1, one a placement, and every placed character is defined before.
        std::set<int> defined;
        int depth = 0;
        for (int i = 0, n = Number(values, "tags.length"); i < n; ++i) {
            const std::string tag = "tags." + std::to_string(i);
            const std::string type = Get(values, tag + ".type");
            if (type == "PlaceObject") {
                EXPECT_EQ(Number(values, tag + ".depth"), ++depth) << movies[m];
                EXPECT_TRUE(defined.count(Number(values, tag + ".characterId"))) << movies[m] << " " << tag;
            } else if (values.count(tag + ".id")) {
                defined.insert(Number(values, tag + ".id"));
            }
        }
    }

    // Inkscape wrote its EMF of the corpus scene for a 1200-dpi device; it
    // comes in at the scene's own size, 400 by 300 pixels.
    for (size_t m = 0; m < movies.size(); ++m) {
        if (movies[m].filename() != "scene_inkscape.emf.swf") continue;
        const double width = (Number(parsed[m], "header.frameSize.xMax") - Number(parsed[m], "header.frameSize.xMin")) / 20.0;
        const double height = (Number(parsed[m], "header.frameSize.yMax") - Number(parsed[m], "header.frameSize.yMin")) / 20.0;
        EXPECT_NEAR(width, 400.0, 4.0);
        EXPECT_NEAR(height, 300.0, 4.0);
    }

    // The player shows the drawings of three writers without complaint.
    std::vector<fs::path> played;
    for (const fs::path& movie : movies)
        if (movie.filename() == "scene_inkscape.emf.swf" || movie.filename() == "scene_lo.wmf.swf" ||
            movie.filename() == "freehep_TestShapes.emf.swf")
            played.push_back(movie);
    std::string reason;
    test_support::PlayOptions options;
    options.waitMs = 3000;  // time for the player to settle under a loaded machine
    // The stage at the scene's proportions, so that the player's picture of
    // Inkscape's EMF lines up with rsvg-convert's of the scene's SVG.
    options.width = 480;
    options.height = 360;
    options.pngFolder = out / "png";
    fs::create_directories(options.pngFolder);
    const auto results = test_support::PlayMovies(played, options, reason);
    if (results.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(results.size(), played.size());
    for (const auto& result : results) {
        EXPECT_TRUE(result.loaded) << result.movie << ": " << result.error;
        EXPECT_TRUE(result.problems.empty()) << result.movie << ": " << result.problems.front();
        if (result.movie.filename() != "scene_inkscape.emf.swf") continue;
        if (!test_support::HaveCommand("rsvg-convert")) TESSEL_MISSING_TOOL("rsvg-convert (librsvg2-bin)");
        const fs::path svg = test_support::CorpusDir() / "svg" / "scene.svg";
        const fs::path reference = out / "scene_rsvg.png";
        const auto rendered = test_support::RunCommand("rsvg-convert -b white -w 480 -h 360 -o " +
                                                       test_support::ShellQuote(reference) + " " +
                                                       test_support::ShellQuote(svg) + " 2>&1");
        ASSERT_EQ(rendered.status, 0) << rendered.output;
        Picture ours, theirs;
        ASSERT_TRUE(LoadPng(result.png, ours)) << result.png;
        ASSERT_TRUE(LoadPng(reference, theirs)) << reference;
        const double share = DifferingShare(ours, theirs);
        std::printf("scene_inkscape.emf: %.4f of the pixels differ from rsvg-convert's scene.svg\n", share);
        // Inkscape writes the scene's two gradients as plain colours, the
        // translucent circle opaque and its dashes as one line: those areas
        // (about a tenth of the stage) differ whatever the import does.
        EXPECT_LE(share, 0.11) << result.png;
    }
    fs::remove_all(out);
}

// Strokes keep the width their pens give them in the drawing's own units: an
// EMF drawn in tenths of a pixel (a window of 4800 by 3600 on a viewport of
// 480 by 360 pixels) with pens 20 and 10 pixels wide, against rsvg-convert's
// picture of the same drawing written as SVG. A stroke drawn at half its
// width (the pen's width taken as twips) leaves a tenth of the stage otherwise.
TEST(MetafileCorpus, StrokesKeepTheirWidthsAsRsvgConvertDrawsThem) {
    if (!test_support::HaveCommand("rsvg-convert")) TESSEL_MISSING_TOOL("rsvg-convert (librsvg2-bin)");
    const fs::path out = fs::path(::testing::TempDir()) / ("metafile_strokes_" + std::to_string(::getpid()));
    fs::create_directories(out);
    EmfHeader header;
    header.bounds[2] = 480;  // pixels of 20 twips
    header.bounds[3] = 360;
    const auto polyline = [](std::initializer_list<std::pair<int, int>> points) {
        Bytes b;
        b.I32(0).I32(0).I32(0).I32(0).U32(uint32_t(points.size()));
        for (auto [x, y] : points) b.U16(uint16_t(x)).U16(uint16_t(y));
        return b;
    };
    EmfBuilder emf(header);
    emf.Int32s(17, {8})                 // MM_ANISOTROPIC
        .Int32s(9, {4800, 3600})        // window extent
        .Int32s(11, {480, 360})         // viewport extent
        .Int32s(37, {int32_t(0x80000005)})          // the null brush
        .Int32s(38, {1, 0, 200, 0, 0x000000})      // black, 20 pixels
        .Int32s(38, {2, 0, 100, 0, 0xFF0000})      // blue, 10 pixels
        .Int32s(37, {1})
        .Record(87, polyline({{400, 600}, {4400, 600}}))
        .Record(87, polyline({{400, 1200}, {1400, 1900}, {2400, 1200}, {3400, 1900}, {4400, 1200}}))
        .Int32s(43, {600, 2400, 4200, 3200})
        .Int32s(37, {2})
        .Record(87, polyline({{400, 3450}, {4400, 3450}}))
        .Eof();
    fs::path movie;
    ASSERT_EQ(ConvertOnly(emf.Build(), true, "strokes.emf", movie), 0);
    const fs::path svg = out / "strokes.svg";
    std::ofstream(svg) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"480\" height=\"360\">\n"
                          "<g fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n"
                          "<g stroke=\"black\" stroke-width=\"20\">\n"
                          "<polyline points=\"40,60 440,60\"/>\n"
                          "<polyline points=\"40,120 140,190 240,120 340,190 440,120\"/>\n"
                          "<rect x=\"60\" y=\"240\" width=\"360\" height=\"80\"/>\n"
                          "</g>\n"
                          "<polyline points=\"40,345 440,345\" stroke=\"blue\" stroke-width=\"10\"/>\n"
                          "</g>\n</svg>\n";
    const fs::path reference = out / "strokes_rsvg.png";
    const auto rendered = test_support::RunCommand("rsvg-convert -b white -w 480 -h 360 -o " +
                                                   test_support::ShellQuote(reference) + " " +
                                                   test_support::ShellQuote(svg) + " 2>&1");
    ASSERT_EQ(rendered.status, 0) << rendered.output;
    test_support::PlayOptions options;
    options.waitMs = 3000;
    options.width = 480;
    options.height = 360;
    options.pngFolder = out / "png";
    std::string reason;
    const auto results = test_support::PlayMovies({movie}, options, reason);
    if (results.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].loaded) << results[0].error;
    Picture ours, theirs;
    ASSERT_TRUE(LoadPng(results[0].png, ours)) << results[0].png;
    ASSERT_TRUE(LoadPng(reference, theirs)) << reference;
    const double share = DifferingShare(ours, theirs);
    std::printf("strokes.emf: %.4f of the pixels differ from rsvg-convert's strokes.svg\n", share);
    EXPECT_LE(share, 0.02) << results[0].png;
    fs::remove_all(out);
}

}  // namespace
