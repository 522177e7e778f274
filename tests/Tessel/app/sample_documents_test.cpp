// The sample documents: written through the document model and the effect
// pack, they open again as the program opens them, with their scenes,
// shapes, effects (each with its plug-in) and script; the copies the build
// put beside the program are the same documents.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Tessel/app/samples/sample_documents.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "platform/com/runtime.h"
#include "platform/profile.h"
#include "platform/registry/registry.h"

namespace fs = std::filesystem;

namespace {

// Writes the sample documents into a temporary folder, opens them again through CTesselDoc and
// checks their scenes, effects and script, then compares the files byte for byte with the copies
// the build made. A second test checks that a target folder which cannot be created is reported.
// The fixture names the build's registry file, starts COM and moves the profile into the temporary
// folder before a document is opened, because the first test expects the effects to come back with
// their generator and parameters. TearDown unloads and closes COM before it clears the registry
// file.
class SampleDocuments : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / "samples";
        fs::create_directories(folder_);
        SetRegistryFile(TESSEL_BUILD_REGISTRY);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        GetAppProfile().SetPath(folder_ / "profile.ini");
    }
    void TearDown() override {
        // Has to run while COM is still initialised: it unloads the libraries no object uses any
        // more.
        CoFreeUnusedLibraries();
        CoUninitialize();
        SetRegistryFile({});
    }
    fs::path folder_;
};

// One count per instance, in the scene's order, so a single comparison checks both the number of
// instances and the effects on them: {2, 3, 2} means three instances, the middle one with three
// effects.
std::vector<int> EffectCounts(const CSceneBase& scene) {
    std::vector<int> counts;
    for (const auto& instance : scene.instances) counts.push_back(static_cast<int>(instance->effects.size()));
    return counts;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(SampleDocuments, OpenWithTheirScenesEffectsAndScript) {
    std::string error;
    ASSERT_TRUE(WriteSampleDocuments((folder_ / "written").string(), error)) << error;
    // Stops the test here if the count is wrong, since the names are indexed with 0 and 1 below.
    ASSERT_EQ(SampleDocumentNames().size(), 2u);
    {
        CTesselDoc document;
        ASSERT_TRUE(document.OnOpenDocument((folder_ / "written" / SampleDocumentNames()[0]).string()));
        const CMovie& movie = *document.GetMovie();
        ASSERT_EQ(movie.scenes.size(), 1u);
        EXPECT_EQ(EffectCounts(*movie.scenes[0]), (std::vector<int>{2, 3, 2}));
        for (const auto& instance : movie.scenes[0]->instances) {
            // The frame just after the previous effect. Effects must be stored in order of start
            // and may touch or leave gaps: one with start 5 and length 10 sets this to 15, so the
            // next may start at 15 but not at 14.
            int end = 0;
            for (const auto& effect : instance->effects) {
                EXPECT_TRUE(effect->generator && effect->parameters) << instance->name;
                EXPECT_GE(effect->start, end) << instance->name << ": effects overlap";
                EXPECT_GT(effect->length, 0) << instance->name;
                end = effect->start + effect->length;
            }
        }
    }
    {
        CTesselDoc document;
        ASSERT_TRUE(document.OnOpenDocument((folder_ / "written" / SampleDocumentNames()[1]).string()));
        const CMovie& movie = *document.GetMovie();
        ASSERT_EQ(movie.scenes.size(), 3u);
        for (const auto& scene : movie.scenes) EXPECT_EQ(EffectCounts(*scene), (std::vector<int>{2})) << scene->name;
        EXPECT_EQ(movie.scenes[2]->enterScript, "trace(\"The third scene begins.\");");
    }
    // The build's copies beside the program are these documents.
    for (const std::string& name : SampleDocumentNames()) {
        // Checked before the comparison, as a missing copy would otherwise be read as empty text.
        ASSERT_TRUE(fs::is_regular_file(fs::path(TESSEL_SAMPLES_DIR) / name)) << name;
        EXPECT_EQ(Bytes(fs::path(TESSEL_SAMPLES_DIR) / name), Bytes(folder_ / "written" / name)) << name;
    }
}

TEST_F(SampleDocuments, AFolderThatCannotBeMadeIsReported) {
    // A regular file stands where a parent folder would be needed, so making the folder under it
    // must fail.
    std::ofstream(folder_ / "file") << "x";
    std::string error;
    EXPECT_FALSE(WriteSampleDocuments((folder_ / "file" / "below").string(), error));
    EXPECT_NE(error.find("below"), std::string::npos) << error;
}

}  // namespace
