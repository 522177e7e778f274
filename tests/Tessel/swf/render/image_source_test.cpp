/*
 * Builds small DIB, JPEG and PNG images in memory, decodes them through the image sources and
 * compares single ARGB pixels with values worked out by hand. Most tests hand a source to
 * CRenderBitmap::Load and then read its bits, which lie bottom row first. Load's result is
 * asserted before any pixel is read, since a failed load leaves no bits. The file-based tests also
 * check the JPEG writers, by decoding their output again or comparing its bytes.
 */
#include "Tessel/swf/render/image_source.h"

#include "Tessel/swf/image_fixtures.h"
#include "Tessel/swf/reader/bitmap_decoding.h"
#include "Tessel/swf/render/render_paint.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using fixtures::Bytes;

namespace {

// The pixel at (x, image row from the top) of a decoded bitmap.
std::uint32_t At(const CRenderBitmap& b, int x, int topRow) {
    // Storage is bottom-up, so the row is flipped: in a bitmap 2 high, topRow 0 reads from index 1
    // * width.
    return b.GetBits()[std::size_t(b.GetHeight() - 1 - topRow) * b.GetWidth() + x];
}

// Gives each test its own directory, created before the body and deleted with its contents
// afterwards, also when an assertion has failed.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("image_source_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    static void Write(const std::string& path, const Bytes& data) {
        // The temporary stream closes at the end of this statement, so the data is on disk before
        // the path is opened for reading.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    }
    std::filesystem::path dir_;
};

TEST(DibSource, RejectsBadHeadersAndShortData) {
    CRenderBitmap bitmap;
    const Bytes later = fixtures::MakeDib(1, 1, 24, 0, {}, Bytes(4, 0), 0, 124);
    EXPECT_FALSE(CDibImageSource(later.data(), later.size()).Decode(&bitmap));
    // A row of 2 pixels at 3 bytes is padded from 6 to 8, so two rows need 16 bytes; 12 is the
    // unpadded size.
    const Bytes shortRows = fixtures::MakeDib(2, 2, 24, 0, {}, Bytes(12, 0));
    EXPECT_FALSE(CDibImageSource(shortRows.data(), shortRows.size()).Decode(&bitmap));
    // Bit fields: the masks count towards the size.
    const Bytes noMasks = fixtures::MakeDib(1, 1, 32, 3, {}, Bytes(4, 0));
    EXPECT_FALSE(CDibImageSource(noMasks.data(), noMasks.size()).Decode(&bitmap));
    EXPECT_FALSE(CDibImageSource(nullptr, 0).Decode(&bitmap));
    EXPECT_FALSE(bitmap.HasBits());
}

TEST(DibSource, OneBitRowsAndTableColours) {
    // Width 9: 4 bytes a row; the ninth pixel is the second byte's top bit.
    const Bytes table = {0x10, 0x20, 0x30, 0x40, 0xAA, 0xBB, 0xCC, 0xFF};
    const Bytes rows = {0x00, 0x80, 0, 0, 0xFF, 0x00, 0, 0};
    const Bytes dib = fixtures::MakeDib(9, 2, 1, 0, table, rows);
    CRenderBitmap bitmap;
    // The source is destroyed at the end of this statement while the bits are read later, so the
    // bitmap must not depend on it.
    ASSERT_TRUE(bitmap.Load(*std::make_unique<CDibImageSource>(dib.data(), dib.size())));
    ASSERT_EQ(bitmap.GetWidth(), 9);
    // Stored order is kept: the first stored row is the bottom one.
    EXPECT_EQ(bitmap.GetBits()[0], 0x40302010u);
    // Table entry 1, bytes AA BB CC FF, is read as blue, green, red and a fourth byte that lands
    // in the alpha position unchanged.
    EXPECT_EQ(bitmap.GetBits()[8], 0xFFCCBBAAu);
    EXPECT_EQ(bitmap.GetBits()[9], 0xFFCCBBAAu);
    EXPECT_EQ(bitmap.GetBits()[17], 0x40302010u);
}

TEST(DibSource, SixteenAndThirtyTwoBitPixels) {
    // Little-endian words 0x7FFF and 0x7C00, five bits a channel: 31 widens to 255, giving white
    // and pure red, both opaque.
    const Bytes rows16 = {0xFF, 0x7F, 0x00, 0x7C};
    const Bytes dib16 = fixtures::MakeDib(2, 1, 16, 0, {}, rows16);
    CRenderBitmap bitmap;
    CDibImageSource source16(dib16.data(), dib16.size());
    ASSERT_TRUE(bitmap.Load(source16));
    EXPECT_EQ(bitmap.GetBits()[0], 0xFFFFFFFFu);
    EXPECT_EQ(bitmap.GetBits()[1], 0xFFFF0000u);

    const Bytes rows32 = {1, 2, 3, 0};
    const Bytes dib32 = fixtures::MakeDib(1, 1, 32, 0, {}, rows32);
    CDibImageSource source32(dib32.data(), dib32.size());
    ASSERT_TRUE(bitmap.Load(source32));
    // Unlike at 16 bits, alpha comes from the data: the fourth byte, 0, is kept rather than forced
    // to 255.
    EXPECT_EQ(bitmap.GetBits()[0], 0x00030201u);
}

TEST(JpegSource, GreyIsOpaqueCmykIsRejected) {
    const Bytes grey = fixtures::MakeJpeg(8, 8, 1, Bytes(64, 90));
    CJpegImageSource source;
    source.SetMemory(grey.data(), grey.size(), nullptr, 0);
    CRenderBitmap bitmap;
    ASSERT_TRUE(bitmap.Load(source));
    EXPECT_EQ(bitmap.GetBits()[0], 0xFF5A5A5Au);

    const Bytes cmyk = fixtures::MakeJpeg(8, 8, 4, Bytes(256, 10));
    CJpegImageSource bad;
    bad.SetMemory(cmyk.data(), cmyk.size(), nullptr, 0);
    EXPECT_FALSE(bitmap.Load(bad));
    // The bitmap held the grey picture until now; a failed Load drops it instead of keeping stale
    // pixels.
    EXPECT_FALSE(bitmap.HasBits());
    CJpegImageSource noMode;
    EXPECT_FALSE(noMode.Decode(&bitmap));
}

TEST(JpegSource, AlphaPlaneAppliesOrLeavesTheImageOpaque) {
    const Bytes grey = fixtures::MakeJpeg(8, 8, 1, Bytes(64, 90));
    Bytes plane(64, 255);
    plane[0] = 7;  // top-left
    const Bytes z = fixtures::Deflate(plane);
    CJpegImageSource source;
    source.SetMemory(grey.data(), grey.size(), z.data(), z.size());
    CRenderBitmap bitmap;
    ASSERT_TRUE(bitmap.Load(source));
    // Multiplied by its alpha, 90 would have become 90 * 7 / 255, about 2.
    EXPECT_EQ(At(bitmap, 0, 0), 0x075A5A5Au);  // colours kept, not multiplied
    EXPECT_EQ(At(bitmap, 1, 0), 0xFF5A5A5Au);

    // Not a zlib stream: the load still succeeds, and the alpha of 7 from the previous plane must
    // not linger.
    const Bytes junk = {1, 2, 3, 4, 5};
    source.SetMemory(grey.data(), grey.size(), junk.data(), junk.size());
    ASSERT_TRUE(bitmap.Load(source));
    EXPECT_EQ(At(bitmap, 0, 0), 0xFF5A5A5Au);
}

TEST(PngSource, PaletteWithAndWithoutTransparency) {
    const Bytes plte = {255, 0, 0, 0, 0, 255};
    const Bytes rows = {0, 1};
    CRenderBitmap bitmap;
    // One alpha value for two palette entries: entry 0 gets 64 (0x40), and entry 1, past the end
    // of the list, stays opaque.
    const Bytes withAlpha = fixtures::MakePng(1, 2, PNG_COLOR_TYPE_PALETTE, 8, rows, plte, {64});
    CPngImageSource a(withAlpha.data(), withAlpha.size());
    ASSERT_TRUE(bitmap.Load(a));
    EXPECT_EQ(At(bitmap, 0, 0), 0x40FF0000u);
    EXPECT_EQ(At(bitmap, 0, 1), 0xFF0000FFu);

    const Bytes opaque = fixtures::MakePng(1, 2, PNG_COLOR_TYPE_PALETTE, 8, rows, plte);
    CPngImageSource b(opaque.data(), opaque.size());
    ASSERT_TRUE(bitmap.Load(b));
    EXPECT_EQ(At(bitmap, 0, 0), 0xFFFF0000u);

    // The closing IEND chunk takes 12 bytes, so cutting 15 also damages the end of the chunk
    // before it.
    CPngImageSource truncated(opaque.data(), opaque.size() - 15);
    EXPECT_FALSE(bitmap.Load(truncated));
    EXPECT_FALSE(bitmap.HasBits());
}

using JpegFiles = TempDir;

TEST_F(JpegFiles, TranscodingDecodesToTheSamePixels) {
    Bytes rgb(16 * 16 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 37);
    const std::string source = Path("a.jpg"), target = Path("b.jpg");
    Write(source, fixtures::MakeJpeg(16, 16, 3, rgb));
    ASSERT_EQ(TranscodeJpegFile(source.c_str(), target.c_str()), 1);
    CJpegImageSource a, b;
    a.SetFile(source);
    b.SetFile(target);
    CRenderBitmap ba, bb;
    ASSERT_TRUE(ba.Load(a));
    ASSERT_TRUE(bb.Load(b));
    ASSERT_EQ(ba.GetWidth(), bb.GetWidth());
    // All 16 * 16 pixels must match exactly, with no tolerance, so a transcoding that loses
    // picture data fails here.
    EXPECT_TRUE(std::equal(ba.GetBits(), ba.GetBits() + 256, bb.GetBits()));

    Write(Path("bad.jpg"), Bytes{1, 2, 3});
    EXPECT_EQ(TranscodeJpegFile(Path("bad.jpg").c_str(), target.c_str()), -1);
    EXPECT_EQ(TranscodeJpegFile(Path("missing.jpg").c_str(), target.c_str()), -1);
}

TEST_F(JpegFiles, BitmapsAreWrittenCompositedOntoBlack) {
    const std::string path = Path("out.jpg");
    Bytes argb;
    // Each pixel is alpha, red, green, blue, with colours not yet multiplied by alpha.
    for (int i = 0; i < 64; ++i) argb.insert(argb.end(), {128, 200, 100, 50});
    ASSERT_EQ(WriteBitmapAsJpeg(32, 8, 8, argb.data(), argb.size(), nullptr, 0, path.c_str(), 100), 1);
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(DecodeJpeg(data.data(), data.size(), rgb, w, h));
    ASSERT_EQ(w, 8);
    // 200, 100, 50 times 128 / 255.
    EXPECT_NEAR(rgb[0], 100, 3);
    // 100 * 128 / 255 is 50.2; the tolerance of 3 allows for JPEG loss.
    EXPECT_NEAR(rgb[1], 50, 3);
    EXPECT_NEAR(rgb[2], 25, 3);

    const Bytes table = {0, 255, 0, 0, 0, 0, 0, 255};
    const Bytes indices = {1, 0, 0, 0};
    ASSERT_EQ(WriteBitmapAsJpeg(8, 2, 1, indices.data(), indices.size(), table.data(), table.size(), path.c_str(), 90), 1);
    // Refusals return 0 here, not the -1 of TranscodeJpegFile: a depth of 12, data one byte short,
    // and a directory that does not exist.
    EXPECT_EQ(WriteBitmapAsJpeg(12, 2, 1, indices.data(), indices.size(), table.data(), table.size(), path.c_str(), 90), 0);
    EXPECT_EQ(WriteBitmapAsJpeg(32, 8, 8, argb.data(), argb.size() - 1, nullptr, 0, path.c_str(), 90), 0);
    EXPECT_EQ(WriteBitmapAsJpeg(32, 2, 1, argb.data(), argb.size(), nullptr, 0, Path("no/such/dir.jpg").c_str(), 90), 0);

    // In memory: the same bytes as the file; nothing for data it refuses.
    Bytes memory;
    // The file is written again because the 2 x 1 palette image has since replaced it.
    ASSERT_EQ(WriteBitmapAsJpeg(32, 8, 8, argb.data(), argb.size(), nullptr, 0, path.c_str(), 100), 1);
    ASSERT_EQ(WriteBitmapAsJpeg(32, 8, 8, argb.data(), argb.size(), nullptr, 0, memory, 100), 1);
    std::ifstream again(path, std::ios::binary);
    EXPECT_EQ(memory, Bytes((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()));
    // The buffer still holds the image encoded above, so this shows that a refusal empties it.
    EXPECT_EQ(WriteBitmapAsJpeg(32, 8, 8, argb.data(), argb.size() - 1, nullptr, 0, memory, 90), 0);
    EXPECT_TRUE(memory.empty());
}

}  // namespace
