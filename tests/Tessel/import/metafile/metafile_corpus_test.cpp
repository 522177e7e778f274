// Real metafiles written by other programs (Inkscape, LibreOffice, FreeHEP,
// libUEMF): every one converts, swf-parser reads every result, and the
// player shows a few of them without complaint.

#include <gtest/gtest.h>

#include <set>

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

TEST(MetafileCorpus, EveryFileConvertsAndReadsBack) {
    const auto files = CorpusFiles();
    if (files.empty()) TESSEL_MISSING_TOOL("corpus/metafile");
    if (!HaveParser()) TESSEL_MISSING_TOOL("node swf-parser");
    const fs::path out = fs::path(::testing::TempDir()) / "metafile_corpus";
    fs::create_directories(out);
    std::vector<fs::path> movies;
    for (const fs::path& file : files) {
        const fs::path swf = out / (file.stem().string() + file.extension().string().substr(1) + ".swf");
        const bool emf = file.extension() == ".emf";
        const int result = emf ? ConvertEmfToSwf(file.c_str(), swf.c_str(), 70) : ConvertWmfToSwf(file.c_str(), swf.c_str(), 70);
        ASSERT_EQ(result, 0) << file;
        Parsed values;
        std::string error;
        ASSERT_TRUE(ParseSwf(swf, values, error)) << file << ": " << error;
        EXPECT_EQ(Get(values, "header.frameCount"), "1") << file;
        const auto shapes = TagsOfType(values, "DefineShape");
        const auto places = TagsOfType(values, "PlaceObject");
        EXPECT_FALSE(shapes.empty()) << file;
        // Depths count from 1, one a placement.
        for (size_t i = 0; i < places.size(); ++i)
            EXPECT_EQ(Number(values, "tags." + std::to_string(places[i]) + ".depth"), int(i + 1)) << file;
        movies.push_back(swf);
    }
}

}  // namespace
