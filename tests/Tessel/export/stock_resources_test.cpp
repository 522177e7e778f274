#include "Tessel/export/stock_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Tessel/effects/element_file.h"
#include "Tessel/swf/reader/bitmap_decoding.h"
#include "Tessel/swf/sound/wav_data.h"
#include "Tessel/ui/core/resource_search.h"
#include "TesselCom/support.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class StockResourcesTest : public TesselComTest {
protected:
    void SetUp() override {
        TesselComTest::SetUp();
        ASSERT_EQ(WriteStockResources(m_folder.Path() / "Default"), S_OK);
    }
    fs::path Default() const { return m_folder.Path() / "Default"; }

    test_support::TempFolder m_folder{"stock-resources"};
};

// Each of the four folders that the Replace dialog and Insert > Sound open
// holds files of its own kind only, as the thumbnail list reads them; the
// backgrounds are pictures too.
TEST_F(StockResourcesTest, EveryFolderHoldsItsOwnKind) {
    const std::pair<const char*, int> folders[] = {
        {"Buttons", kResourceButton}, {"Images", kResourceImage}, {"Misc/Sounds", kResourceSound},
        {"Shapes", kResourceShape}};
    std::size_t listed = 0;
    for (const auto& [folder, kind] : folders) {
        const std::vector<std::string> all = ListResourceFolder((Default() / folder).string(), kResourceAll);
        EXPECT_GE(all.size(), 4u) << folder;
        for (const std::string& file : all) EXPECT_EQ(ResourceKindOf(file), kind) << file;
        listed += all.size();
    }
    for (const auto& entry : fs::recursive_directory_iterator(Default() / "Backgrounds")) {
        if (entry.is_directory()) continue;
        EXPECT_EQ(ResourceKindOf(entry.path().string()), kResourceImage) << entry.path();
        ++listed;
    }
    EXPECT_EQ(listed, StockResourceFiles().size());
    for (const std::string& file : StockResourceFiles()) EXPECT_TRUE(fs::is_regular_file(Default() / file)) << file;
}

// On its first start the resource tab opens the first folder of the second
// folder of the stock folder's first folder (all in name order): there
// are pictures to see.
TEST_F(StockResourcesTest, TheFirstStartFindsPictures) {
    auto folders = [](const fs::path& in) {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(in))
            if (entry.is_directory()) found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::vector<fs::path> top = folders(Default());
    ASSERT_FALSE(top.empty());
    const std::vector<fs::path> second = folders(top[0]);
    ASSERT_GE(second.size(), 2u) << top[0];
    const std::vector<fs::path> third = folders(second[1]);
    ASSERT_FALSE(third.empty()) << second[1];
    EXPECT_EQ(third[0], Default() / "Backgrounds" / "Scenery" / "Day");
    EXPECT_GE(ListResourceFolder(third[0].string(), kResourceImage).size(), 2u);
}

// Searching "button" finds the button files (by the folder's name and by
// their own); "ARROW" finds one shape, whatever the case.
TEST_F(StockResourcesTest, SearchFindsStockItems) {
    const std::vector<std::string> buttons = SearchResourceFiles(Default().string(), "button");
    ASSERT_FALSE(buttons.empty());
    for (const std::string& file : buttons) EXPECT_EQ(ResourceKindOf(file), kResourceButton) << file;
    const std::vector<std::string> arrow = SearchResourceFiles(Default().string(), "ARROW");
    ASSERT_EQ(arrow.size(), 1u);
    EXPECT_EQ(fs::path(arrow[0]).filename(), "Arrow.zvs");
}

// The library files read back as a button and as shapes with an area,
// with the description and the transform the thumbnails read.
TEST_F(StockResourcesTest, LibraryFilesReadBack) {
    for (const std::string& name : StockResourceFiles()) {
        const fs::path file = Default() / name;
        const int kind = ResourceKindOf(file.string());
        if (kind != kResourceButton && kind != kResourceShape) continue;
        ComPtr<ITSL_Object> object;
        CElementFileInfo info;
        info.flags = CElementFileInfo::kDescription | CElementFileInfo::kTransform;
        ASSERT_EQ(ReadObjectFile(file, object.Receive(), info), S_OK) << name;
        EXPECT_FALSE(info.description.empty()) << name;
        if (kind == kResourceButton) {
            ComPtr<ITSL_Button> button;
            EXPECT_EQ(object.As(&button), S_OK) << name;
            continue;
        }
        ComPtr<ITSL_Shape> shape;
        ASSERT_EQ(object.As(&shape), S_OK) << name;
        ComPtr<ITSL_Rect> rect;
        ASSERT_EQ(shape->GetRect(rect.Receive()), S_OK);
        double width = 0, height = 0;
        ASSERT_EQ(rect->GetWidth(&width), S_OK);
        ASSERT_EQ(rect->GetHeight(&height), S_OK);
        EXPECT_GT(width, 600) << name;
        EXPECT_GT(height, 600) << name;
    }
}

// The pictures decode at their size; the sounds are 16-bit mono PCM at
// 22050 Hz, audible, never clipped, and start and end at rest.
TEST_F(StockResourcesTest, PicturesAndSoundsDecode) {
    for (const std::string& name : StockResourceFiles()) {
        const std::vector<std::uint8_t> bytes = ReadAll(Default() / name);
        const int kind = ResourceKindOf(name);
        if (kind == kResourceImage && fs::path(name).extension() == ".png") {
            std::uint16_t width = 0, height = 0;
            std::uint8_t bits = 0;
            ASSERT_TRUE(ReadPngInfo(bytes.data(), bytes.size(), width, height, bits)) << name;
            EXPECT_TRUE(CheckPngData(bytes.data(), bytes.size(), nullptr)) << name;
            // Backgrounds the size of a new movie; pictures smaller.
            const bool background = name.starts_with("Backgrounds/");
            EXPECT_EQ(width, background ? 400 : 120) << name;
            EXPECT_EQ(height, background ? 300 : 90) << name;
        } else if (kind == kResourceImage) {
            ASSERT_GT(bytes.size(), 54u);
            EXPECT_EQ(bytes[0], 'B');
            EXPECT_EQ(bytes[1], 'M');
            EXPECT_EQ(bytes.size(), 54u + 360u * 90u) << name;
        } else if (kind == kResourceSound) {
            std::uint32_t frames = 0;
            bool is16 = false;
            int channelsMinusOne = -1, rateCode = -1;
            ASSERT_TRUE(GetWavDataInfo(bytes.data(), bytes.size(), frames, is16, channelsMinusOne, rateCode)) << name;
            EXPECT_TRUE(is16);
            EXPECT_EQ(channelsMinusOne, 0);
            EXPECT_EQ(rateCode, 2);  // 22 kHz
            const std::vector<std::int16_t> samples = MakeStockSound(fs::path(name).stem().string());
            ASSERT_EQ(frames, samples.size()) << name;
            int peak = 0;
            for (std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
            EXPECT_GT(peak, 8000) << name;
            EXPECT_LT(peak, 32767) << name;
            EXPECT_EQ(samples.front(), 0) << name;
            EXPECT_EQ(samples.back(), 0) << name;
        }
    }
}

TEST(StockSoundTest, UnknownNameIsSilentAndEmpty) {
    EXPECT_TRUE(MakeStockSound("Nothing").empty());
    const std::vector<std::uint8_t> empty = WavFileBytes({}, kStockSoundRate);
    std::uint32_t frames = 1;
    bool is16 = false;
    int channels = 0, rate = 0;
    EXPECT_TRUE(GetWavDataInfo(empty.data(), empty.size(), frames, is16, channels, rate));
    EXPECT_EQ(frames, 0u);
}

}  // namespace
