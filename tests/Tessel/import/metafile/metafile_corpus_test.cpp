// Real metafiles written by other programs (Inkscape, LibreOffice, FreeHEP,
// libUEMF): every one converts, swf-parser reads every result, and the
// player shows a few of them without complaint.

#include <gtest/gtest.h>

#include <set>

#include <unistd.h>

#include "Tessel/import/metafile/emf_converter.h"
#include "Tessel/import/metafile/wmf_converter.h"
#include "metafile_test_util.h"
#include "support/external_tools.h"

namespace {

using namespace metafile_test;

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

    // The player shows the drawings of three writers without complaint.
    std::vector<fs::path> played;
    for (const fs::path& movie : movies)
        if (movie.filename() == "scene_inkscape.emf.swf" || movie.filename() == "scene_lo.wmf.swf" ||
            movie.filename() == "freehep_TestShapes.emf.swf")
            played.push_back(movie);
    std::string reason;
    test_support::PlayOptions options;
    options.waitMs = 3000;  // time for the player to settle under a loaded machine
    const auto results = test_support::PlayMovies(played, options, reason);
    if (results.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(results.size(), played.size());
    for (const auto& result : results) {
        EXPECT_TRUE(result.loaded) << result.movie << ": " << result.error;
        EXPECT_TRUE(result.problems.empty()) << result.movie << ": " << result.problems.front();
    }
    fs::remove_all(out);
}

}  // namespace
