// The banner templates: written through the document model, the effect
// pack and the SWF export, the build's copies beside the program are these
// archives; each opens through New From Template > Banner as a new document
// of texts and shapes with effects, whose movie exports as the archive's
// preview and plays in the player with frames that differ.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Tessel/app/banners/banner_writer.h"
#include "Tessel/core/signals/signals.h"
#include "Tessel/editing/insert/document_insert.h"
#include "Tessel/editing/insert/insert_windows.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/effects/build.h"
#include "Tessel/export/export_entry.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/stage_hooks.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/insert/banner_archive.h"
#include "Tessel/publish/compile/output_pane.h"
#include "Tessel/swf/reader/bitmap_decoding.h"
#include "platform/com/runtime.h"
#include "platform/profile.h"
#include "platform/registry/registry.h"
#include "support/external_tools.h"

namespace fs = std::filesystem;

namespace {

class RecordingSink : public IMessageSink, public IOutputPane {
public:
    std::vector<std::string> messages;
    void ShowMessage(const std::string& text, MessageBoxType) override { messages.push_back(text); }
    void ShowBar(int) override {}
    void ClearAll() override {}
    void Print(const std::string& text) override { messages.push_back(text); }
};

// New From Template answered with the banner entry and one archive.
class BannerChoice : public CNoInsertWindows {
public:
    std::string archive;
    bool ChooseTemplate(CLSID& chosen) override {
        if (archive.empty()) return false;
        chosen = kBannerTemplatesClsid;
        return true;
    }
    bool ChooseBannerTemplate(std::string& path) override {
        path = archive;
        archive.clear();
        return !path.empty();
    }
};

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The archives below the folder, as paths relative to it.
std::set<std::string> Archives(const fs::path& folder) {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".btf") found.insert(fs::relative(entry.path(), folder).generic_string());
    return found;
}

std::u16string TextOf(const CTextElement& text) {
    std::u16string out;
    for (const auto& c : text.chars) out += static_cast<char16_t>(c->code);
    return out;
}

class BannerTemplates : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / "banners";
        fs::create_directories(folder_);
        SetRegistryFile(TESSEL_BUILD_REGISTRY);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        GetAppProfile().SetPath(folder_ / "profile.ini");
        static CSignal signals[kStartupSignalNames.size()];
        for (std::size_t i = 0; i < kStartupSignalNames.size(); ++i)
            if (!CSignalRegistry::Instance()->Find(kStartupSignalNames[i]))
                CSignalRegistry::Instance()->Register(kStartupSignalNames[i], &signals[i]);
        CSerializeContext::Instance()->majorVersion = 2;
        CSerializeContext::Instance()->minorVersion = 60;
        SetMessageSink(&sink_);
        SetOutputPane(&sink_);
        SetInsertWindows(&windows_);
        InstallDocumentStageHooks();
        InstallEffectBuilder();
    }
    void TearDown() override {
        SetEffectBuildHook(nullptr);
        SetElementOutlineHooks({});
        SetInsertWindows(nullptr);
        SetOutputPane(nullptr);
        SetMessageSink(nullptr);
        CSerializeContext::FreeInstance();
        CoFreeUnusedLibraries();
        CoUninitialize();
        SetRegistryFile({});
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    fs::path folder_;
    RecordingSink sink_;
    BannerChoice windows_;
};

// Written again, the banners are byte for byte what the build put beside
// the program, and nothing else is there: an archive an earlier write left
// goes, with its folders.
TEST_F(BannerTemplates, WrittenAgainTheyAreTheBuildsCopies) {
    const fs::path written = folder_ / "written";
    fs::create_directories(written / "Old" / "400x300_Red");
    std::ofstream(written / "Old" / "400x300_Red" / "Old.btf") << "old";
    std::string error;
    ASSERT_TRUE(WriteBannerTemplates(written.string(), error)) << error;
    std::set<std::string> shipped;
    for (const ShippedBanner& banner : ShippedBanners()) shipped.insert(banner.path);
    EXPECT_GE(shipped.size(), 3u);
    EXPECT_EQ(Archives(written), shipped);
    EXPECT_FALSE(fs::exists(written / "Old"));
    ASSERT_TRUE(fs::is_directory(TESSEL_BANNER_TEMPLATES_DIR));
    EXPECT_EQ(Archives(TESSEL_BANNER_TEMPLATES_DIR), shipped);
    for (const std::string& path : shipped)
        EXPECT_EQ(Bytes(fs::path(TESSEL_BANNER_TEMPLATES_DIR) / path), Bytes(written / path)) << path;
}

// Each shipped banner opens as a new, untitled document of its size with
// its texts and shapes, effects of the effect pack on texts and on shapes;
// exported, it is the archive's preview movie byte for byte, and plays with
// frames 2 and 30 differing.
TEST_F(BannerTemplates, EachOpensAsADocumentWhoseMovieAnimates) {
    std::vector<fs::path> movies;
    for (const ShippedBanner& banner : ShippedBanners()) {
        SCOPED_TRACE(banner.path);
        const fs::path archive = fs::path(TESSEL_BANNER_TEMPLATES_DIR) / banner.path;
        CTesselDoc document;
        ASSERT_TRUE(document.OnNewDocument());
        windows_.archive = archive.string();
        OnNewFromTemplate();
        EXPECT_EQ(sink_.messages, std::vector<std::string>());
        EXPECT_EQ(document.GetTitle(), "Untitled");
        EXPECT_TRUE(document.IsModified());
        const CMovie& movie = *document.GetMovie();
        EXPECT_EQ(movie.width, banner.width);
        EXPECT_EQ(movie.height, banner.height);
        ASSERT_EQ(movie.scenes.size(), 1u);
        std::vector<std::u16string> texts;
        int shapesWithEffects = 0, textsWithEffects = 0;
        for (const auto& instance : movie.scenes[0]->instances) {
            const auto* text = dynamic_cast<const CTextElement*>(instance->element);
            if (text) texts.push_back(TextOf(*text));
            for (const auto& effect : instance->effects)
                EXPECT_TRUE(effect->generator && effect->parameters) << instance->name << ": no plug-in";
            if (!instance->effects.empty()) ++(text ? textsWithEffects : shapesWithEffects);
        }
        EXPECT_EQ(texts, banner.texts);
        EXPECT_EQ(textsWithEffects, static_cast<int>(banner.texts.size()));
        EXPECT_GE(shapesWithEffects, 2);
        EXPECT_GT(movie.scenes[0]->GetFrameCount(false), 48);

        const fs::path exported = folder_ / (std::to_string(movies.size()) + ".swf");
        ASSERT_TRUE(ExportSwfMovie(nullptr, exported.c_str(), 0, 0));
        movies.push_back(exported);
        // The dialog's preview is the movie the document exports.
        std::vector<std::uint8_t> preview;
        ASSERT_TRUE(ReadFirstArchiveEntry(archive.string(), ".swf", preview));
        EXPECT_TRUE(Bytes(exported) == std::string(preview.begin(), preview.end()));
    }

    std::vector<std::vector<std::uint8_t>> pictures[2];
    const int frames[2] = {2, 30};
    for (int i = 0; i < 2; ++i) {
        test_support::PlayOptions options;
        // Frame 30 shows after 1.25 s at the banners' 24 frames a second.
        options.waitMs = 3000;
        options.width = 728;
        options.height = 250;
        options.frame = frames[i];
        options.pngFolder = folder_ / ("frame" + std::to_string(frames[i]));
        fs::create_directories(options.pngFolder);
        std::string reason;
        const auto played = test_support::PlayMovies(movies, options, reason);
        if (played.empty()) TESSEL_MISSING_TOOL(reason);
        ASSERT_EQ(played.size(), movies.size());
        for (const auto& movie : played) {
            EXPECT_TRUE(movie.loaded) << movie.movie << ": " << movie.error;
            EXPECT_EQ(movie.problems, std::vector<std::string>()) << movie.movie;
            const std::string png = Bytes(movie.png);
            ByteVector palette, pixels;
            EXPECT_EQ(DecodePngPixels(reinterpret_cast<const std::uint8_t*>(png.data()), png.size(), palette, pixels),
                      32)
                << movie.movie;
            pictures[i].push_back(std::vector<std::uint8_t>(pixels.begin(), pixels.end()));
        }
    }
    for (std::size_t m = 0; m < movies.size(); ++m) {
        ASSERT_EQ(pictures[0][m].size(), pictures[1][m].size()) << movies[m];
        std::size_t changed = 0;
        for (std::size_t p = 0; p + 3 < pictures[0][m].size(); p += 4)
            changed += !std::equal(&pictures[0][m][p], &pictures[0][m][p] + 4, &pictures[1][m][p]);
        EXPECT_GT(changed, pictures[0][m].size() / 4 / 100) << movies[m] << ": frames 2 and 30 look alike";
    }
}

}  // namespace
