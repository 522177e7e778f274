// Real metafiles written by other programs (Inkscape, LibreOffice, FreeHEP,
// libUEMF): every one converts, swf-parser reads every result, and the
// player shows a few of them without complaint.

#include <gtest/gtest.h>
#include <png.h>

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
        EXPECT_LE(share, 0.13) << result.png;
    }
    fs::remove_all(out);
}

}  // namespace
