/*
 * Covers the text style settings in three ways: their defaults and saved size, slots written to
 * and read from a file, and the preview letter they produce. Several numbered slots share one
 * file, and a load that fails must leave the style it was given unchanged. The file tests work in
 * a random temporary folder, while the preview tests need COM and the registered Tessel classes.
 */
#include "Tessel/effects/text_style.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/runtime.h"

namespace {

class TextStyleFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // Only a name is chosen here and nothing is created, so the first save has to make the
        // folder itself. The random part keeps runs at the same time apart.
        folder_ = std::filesystem::temp_directory_path() / ("tessel-textstyle-" + std::to_string(random()));
        file_ = folder_ / "textstyle.tsm";
    }
    void TearDown() override {
        std::error_code ec;
        // The error code form does not throw when a test never created the folder.
        std::filesystem::remove_all(folder_, ec);
    }
    std::filesystem::path folder_, file_;
};

TEST(TextStyle, DefaultsAndRecordRoundTrip) {
    CTextStyle style;
    EXPECT_EQ(style.breakApart, 1);
    EXPECT_EQ(style.borderColor, 0xFF000000u);
    EXPECT_EQ(style.shadowColor, 0xFF7F7F7Fu);
    EXPECT_EQ(style.fillAngle, 90);
    ASSERT_TRUE(style.GetFillStyle());
    EXPECT_EQ(style.GetFillStyle()->type, CFillStyle::kSolid);
    EXPECT_EQ(style.GetFillStyle()->color, CRGBA(255, 0, 0, 255));

    CByteWriter writer;
    style.Save(writer);
    EXPECT_EQ(writer.GetSize(), 44u + 4u + 4u);  // eleven words and a solid fill
}

TEST_F(TextStyleFile, SavedSlotReadsBackTheSameValues) {
    CTextStyle style;
    style.textBorder = 1;
    style.borderWidth = 0.3f;
    style.borderColor = 0x00123456;
    style.addShadow = 1;
    style.shadowSize = 2.5f;
    style.customFill = 1;
    style.fillIndividually = 0;
    style.fillAngle = -45;
    CFillStyle gradient(CFillStyle::kLinearGradient);
    gradient.gradient = std::make_unique<CGradient>();
    gradient.gradient->AddRecord(std::make_unique<CGradientRecord>(0, CRGBA(1, 2, 3, 4)));
    gradient.gradient->AddRecord(std::make_unique<CGradientRecord>(255, CRGBA(5, 6, 7, 8)));
    style.SetFillStyle(&gradient);
    ASSERT_EQ(SaveTextStyle(style, 3, file_), S_OK);
    // Written after slot 3, so the reads below also show that saving one slot keeps the others in
    // the file.
    ASSERT_EQ(SaveTextStyle(CTextStyle(), 0, file_), S_OK);  // a second slot in the same file

    // Starts from the defaults, so the values below that differ from them can only have come from
    // the file.
    CTextStyle read;
    ASSERT_EQ(LoadTextStyle(read, 3, file_), S_OK);
    EXPECT_EQ(read.textBorder, 1);
    EXPECT_FLOAT_EQ(read.borderWidth, 0.3f);
    EXPECT_EQ(read.borderColor, 0x00123456u);
    EXPECT_EQ(read.addShadow, 1);
    EXPECT_FLOAT_EQ(read.shadowSize, 2.5f);
    EXPECT_EQ(read.customFill, 1);
    EXPECT_EQ(read.fillIndividually, 0);
    EXPECT_EQ(read.fillAngle, -45);
    ASSERT_TRUE(read.GetFillStyle());
    EXPECT_EQ(read.GetFillStyle()->type, CFillStyle::kLinearGradient);
    ASSERT_TRUE(read.GetFillStyle()->gradient);
    ASSERT_EQ(read.GetFillStyle()->gradient->records.size(), 2u);
    EXPECT_EQ(read.GetFillStyle()->gradient->records[1]->color, CRGBA(5, 6, 7, 8));

    CTextStyle other;
    ASSERT_EQ(LoadTextStyle(other, 0, file_), S_OK);
    // Slot 3 has a border and slot 0 has none, so mixed up slots would show here.
    EXPECT_EQ(other.textBorder, 0);
}

TEST_F(TextStyleFile, MissingOrDamagedSlotsLeaveTheStyleAlone) {
    CTextStyle style;
    EXPECT_EQ(LoadTextStyle(style, 0, file_), STG_E_FILENOTFOUND);
    EXPECT_EQ(style.fillAngle, 90);
    ASSERT_EQ(SaveTextStyle(style, 1, file_), S_OK);
    // A failed HRESULT is negative. The exact code is left open here, unlike the missing file and
    // bad slot cases.
    EXPECT_LT(LoadTextStyle(style, 2, file_), 0);  // slot never saved
    // The file exists by now, so it is the slot number that is refused: 6 is too high and -1 below
    // is too low.
    EXPECT_EQ(LoadTextStyle(style, 6, file_), E_INVALIDARG);
    EXPECT_EQ(SaveTextStyle(style, -1, file_), E_INVALIDARG);

    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "junk.tsm") << "not a compound file";
    EXPECT_LT(LoadTextStyle(style, 0, folder_ / "junk.tsm"), 0);
    EXPECT_EQ(style.fillAngle, 90);
}

}  // namespace

namespace {

class TextStylePreview : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_EQ(RegisterTesselComClasses(), S_OK);
    }
    void TearDown() override {
        RevokeTesselComClasses();
        CoUninitialize();
    }
};

TEST_F(TextStylePreview, DefaultStyleShowsAPlainLetterInItsRunColour) {
    CTextStyle style;
    std::unique_ptr<CShapeElement> preview = style.CreatePreview();
    ASSERT_TRUE(preview) << "no font gives a glyph for the preview";
    EXPECT_FALSE(preview->records.empty());
    ASSERT_EQ(preview->fillStyles.size(), 1u);
    EXPECT_EQ(preview->fillStyles[0]->type, CFillStyle::kSolid);
    // The default fill style is solid red, yet the letter is grey: the style's fill is used only
    // when customFill is on.
    EXPECT_EQ(preview->fillStyles[0]->color, CRGBA(0x65, 0x65, 0x65, 0xFF));
    EXPECT_TRUE(preview->lineStyles.empty());
}

TEST_F(TextStylePreview, StyleSettingsDecorateThePreview) {
    CTextStyle style;
    style.customFill = 1;
    style.textBorder = 1;
    // A quarter of a pixel is 0.25 * 20 = 5 twips, the line width expected below for the shadow's
    // border too.
    style.borderWidth = 0.25f;
    style.borderColor = 0x00FF0000;  // blue
    style.addShadow = 1;
    CFillStyle gradient(CFillStyle::kLinearGradient);
    gradient.gradient = std::make_unique<CGradient>();
    gradient.gradient->AddRecord(std::make_unique<CGradientRecord>(0, CRGBA(255, 0, 0, 255)));
    gradient.gradient->AddRecord(std::make_unique<CGradientRecord>(255, CRGBA(0, 0, 255, 255)));
    style.SetFillStyle(&gradient);
    std::unique_ptr<CShapeElement> preview = style.CreatePreview();
    ASSERT_TRUE(preview);
    // The shadow's styles come first; the letter's follow in new lists.
    ASSERT_EQ(preview->lineStyles.size(), 1u);
    EXPECT_EQ(preview->lineStyles[0]->width, 5);
    const CStyleChangeRecord* letter = nullptr;
    // There is no early exit, so with several such records the last one would be taken.
    for (const auto& r : preview->records)
        if (r->kind == CShapeRecord::kStyleChange && static_cast<const CStyleChangeRecord&>(*r).hasNewStyles)
            letter = static_cast<const CStyleChangeRecord*>(r.get());
    ASSERT_TRUE(letter);
    ASSERT_EQ(letter->newFillStyles.size(), 1u);
    EXPECT_EQ(letter->newFillStyles[0]->type, CFillStyle::kLinearGradient);
    ASSERT_EQ(letter->newLineStyles.size(), 1u);
    // The stored colour has 0 in its top byte, but the border is drawn with full alpha.
    EXPECT_EQ(letter->newLineStyles[0]->color, CRGBA(0, 0, 255, 255));
}

}  // namespace
