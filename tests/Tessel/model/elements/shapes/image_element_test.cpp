/*
 * These tests drive CImageElement with small pictures built in memory, so the expected sizes,
 * pixels and alpha values can be worked out by hand. A picture enters through SetImageData,
 * through Load from a byte stream, or through ImportFile from a temporary file. The checks then
 * read it back as element fields, decoded pixels, saved bytes, or a JPEG with a separate alpha
 * plane. Settings such as the JPEG quality are changed between two exports of one image to show
 * which of them take effect.
 */
#include "Tessel/model/elements/image_element.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Tessel/core/values/cxform.h"
#include "Tessel/core/values/matrix.h"
#include "Tessel/core/values/rgba.h"
#include "Tessel/model/elements/elements_test_util.h"
#include "Tessel/swf/image_fixtures.h"
#include "Tessel/swf/reader/bitmap_decoding.h"
#include "Tessel/swf/render/image_source.h"

using namespace elements_test;

namespace {

// Copies the bytes into a heap array that can be handed over to SetImageData, while the caller's
// vector stays intact for later comparisons of size and content.
std::unique_ptr<std::uint8_t[]> Owned(const std::vector<std::uint8_t>& v) {
    auto p = std::make_unique<std::uint8_t[]>(v.size());
    std::memcpy(p.get(), v.data(), v.size());
    return p;
}

// The size must be at least the inflated length, or uncompress reports an error and the check
// fails. With a larger size the tail stays zero, because n is not compared afterwards. A failed
// check does not stop the function: ASSERT cannot be used in one that returns a value.
std::vector<std::uint8_t> Inflate(const std::vector<std::uint8_t>& z, std::size_t size) {
    std::vector<std::uint8_t> out(size);
    uLongf n = size;
    EXPECT_EQ(uncompress(out.data(), &n, z.data(), z.size()), Z_OK);
    return out;
}

class ImageElement : public ElementsTest {};

TEST_F(ImageElement, SavesAndLoadsTheCurrentLayout) {
    CImageElement image;
    // Two RGBA pixels of four 8-bit channels, so the depth checked below is 4 * 8 = 32.
    const auto png = fixtures::MakePng(2, 1, PNG_COLOR_TYPE_RGBA, 8, {1, 2, 3, 4, 5, 6, 7, 8});
    image.SetImageData(Owned(png), static_cast<std::int32_t>(png.size()), CImageElement::kFormatPng);
    EXPECT_EQ(image.format, CImageElement::kFormatPng);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.bitsPerPixel, 32);
    image.sourceName = "photo.png";
    image.ownJpegSettings = 1;
    image.jpegQuality = 40;
    CByteWriter w;
    image.Save(w);
    CByteReader r = Reader(Bytes(w));
    CImageElement back;
    back.Load(r);
    // Nothing left over means that Load consumed exactly what Save wrote.
    EXPECT_EQ(r.GetRemaining(), 0u);
    EXPECT_EQ(back.dataLength, image.dataLength);
    EXPECT_EQ(0, std::memcmp(back.GetData(), image.GetData(), png.size()));
    EXPECT_EQ(back.height, 1);
    EXPECT_EQ(back.sourceName, "photo.png");
    EXPECT_EQ(back.jpegQuality, 40);

    auto clone = image.Clone();
    auto* copy = static_cast<CImageElement*>(clone.get());
    // The clone must hold its own buffer, not share the one of the source.
    EXPECT_NE(copy->GetData(), image.GetData());
    EXPECT_EQ(copy->dataLength, image.dataLength);
}

TEST_F(ImageElement, OldLayoutsTakeDefaultSettingsAndConvertBmp) {
    // Format 1.61: format, legacy block, depth, a dropped uint32.
    SetVersion(1, 61);
    // One row of two B, G, R pixels is 6 bytes; the two zeros pad it to the 4-byte multiple that
    // BMP rows need.
    const auto bmp = fixtures::MakeBmp(2, 1, 24, 0, {}, {1, 2, 3, 4, 5, 6, 0, 0});
    CByteWriter w;
    // The element base of formats below 2.0.
    w.WriteInt16(0);
    w.AddBlob(nullptr, 0);
    w.WriteString("old");
    CMatrix().Save(w);
    CCxform().Save(w);
    for (int i = 0; i < 4; ++i) w.WriteInt(0);
    w.WriteByte(0);
    for (int i = 0; i < 5; ++i) w.WriteInt16(0);
    w.WriteString("");
    w.WriteString("");
    // From here on come the image's own fields, in the order named at the top of the test: format,
    // legacy block, depth and the dropped uint32.
    w.WriteUInt32(CImageElement::kFormatBmp);
    w.AddBlob(bmp.data(), bmp.size());
    w.WriteInt16(2);
    w.WriteInt16(1);
    // The 256 colours are written although this 24-bit BMP has no palette of its own.
    for (int i = 0; i < 256; ++i) CRGBA().Save(w);
    w.AddBlob(nullptr, 0);
    w.AddBlob(nullptr, 0);
    w.WriteByte(24);
    w.WriteUInt32(0);
    const auto bytes = Bytes(w);
    CImageElement image;
    // Both fields are given values other than the expected 75 and 0, so the checks below can pass
    // only if Load resets them.
    image.jpegQuality = 12;
    image.ownJpegSettings = 1;
    CByteReader r = Reader(bytes);
    image.Load(r);
    EXPECT_EQ(r.GetRemaining(), 0u);
    EXPECT_EQ(image.name, "old");
    EXPECT_EQ(image.format, CImageElement::kFormatPng);
    EXPECT_EQ(image.bitsPerPixel, 24);
    EXPECT_EQ(image.jpegQuality, 75);
    EXPECT_EQ(image.ownJpegSettings, 0);
    std::vector<std::uint8_t> palette, pixels;
    ASSERT_EQ(image.DecodePixels(palette, pixels), 32);
    // Decoded pixels are four bytes in the order alpha, R, G, B. The BMP's first pixel 1, 2, 3 is
    // B, G, R and so becomes 255, 3, 2, 1, with opaque alpha filled in.
    EXPECT_EQ(pixels, (std::vector<std::uint8_t>{255, 3, 2, 1, 255, 6, 5, 4}));

    // Two bytes short, the stream ends inside the last uint32. Its value is dropped on load, but
    // its bytes must still be there.
    CByteReader cut = Reader(std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 2));
    EXPECT_THROW(CImageElement().Load(cut), CByteReadError);
}

TEST_F(ImageElement, SwapExchangesPicturesNotNames) {
    CImageElement a, b;
    a.name = "a";
    b.name = "b";
    // One grey channel of 8 * 4 pixels takes 32 bytes.
    const auto jpeg = fixtures::MakeJpeg(8, 4, 1, std::vector<std::uint8_t>(32, 9));
    a.SetImageData(Owned(jpeg), static_cast<std::int32_t>(jpeg.size()), CImageElement::kFormatJpeg);
    // The cache belongs to the picture that a holds now, so it must not remain with a after the
    // swap.
    a.renderCache = std::make_unique<CImageElement::CRenderCache>();
    a.SwapData(b);
    EXPECT_EQ(a.name, "a");
    EXPECT_EQ(b.format, CImageElement::kFormatJpeg);
    EXPECT_EQ(b.width, 8);
    // Since b had no picture, a must end up without data.
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.renderCache, nullptr);
}

TEST_F(ImageElement, JpegExportsItsBytesOrReencodes) {
    CImageElement image;
    // Three channels of 8 * 8 pixels take 192 bytes.
    const auto jpeg = fixtures::MakeJpeg(8, 8, 3, std::vector<std::uint8_t>(192, 100));
    image.SetImageData(Owned(jpeg), static_cast<std::int32_t>(jpeg.size()), CImageElement::kFormatJpeg);
    std::vector<std::uint8_t> out, alpha;
    ASSERT_TRUE(image.EncodeJpegWithAlpha(out, alpha));
    // Without its own settings, a JPEG image is exported byte for byte, which avoids the loss of a
    // second encoding, and it has no alpha plane.
    EXPECT_EQ(out, jpeg);
    EXPECT_TRUE(alpha.empty());
    // Turning on its own settings makes the export encode the pixels again, here at quality 10, so
    // the bytes must differ.
    image.ownJpegSettings = 1;
    image.jpegQuality = 10;
    ASSERT_TRUE(image.EncodeJpegWithAlpha(out, alpha));
    EXPECT_NE(out, jpeg);
    int w = 0, h = 0;
    // Reading the size from the new bytes shows that they are still a JPEG of the same width, not
    // merely different data.
    GetJpegSize(out.data(), out.size(), w, h);
    EXPECT_EQ(w, 8);
}

TEST_F(ImageElement, PaletteImagesGiveTheirColoursAndAlphaPlane) {
    // Entry 5 opaque red, entry 0 transparent: a palette PNG with tRNS.
    std::vector<std::uint8_t> plte(6 * 3, 0);
    // Entry 5 starts at byte 5 * 3 = 15, which is its red channel.
    plte[15] = 255;
    std::vector<std::uint8_t> trns(6, 255);
    trns[0] = 0;
    std::vector<std::uint8_t> rows(8 * 8, 5);
    // Only the first pixel uses the transparent entry 0; the other 63 use entry 5.
    rows[0] = 0;
    const auto png = fixtures::MakePng(8, 8, PNG_COLOR_TYPE_PALETTE, 8, rows, plte, trns);
    CImageElement image;
    image.SetImageData(Owned(png), static_cast<std::int32_t>(png.size()), CImageElement::kFormatPng);
    std::vector<std::uint8_t> out, alpha;
    ASSERT_TRUE(image.EncodeJpegWithAlpha(out, alpha));
    // The alpha plane is a zlib stream with one byte for each pixel, hence 8 * 8 = 64.
    const auto plane = Inflate(alpha, 64);
    EXPECT_EQ(plane[0], 0);
    EXPECT_EQ(plane[1], 255);
    std::vector<std::uint8_t> rgb;
    int w = 0, h = 0;
    // JPEG is lossy, so the colour is checked against bounds. Pixel 63 is the corner farthest from
    // the single pixel that is not red.
    ASSERT_TRUE(DecodeJpeg(out.data(), out.size(), rgb, w, h));
    EXPECT_GT(rgb[3 * 63], 200);  // red
    EXPECT_LT(rgb[3 * 63 + 1], 60);

    // The same through the 8-bit path: a BMP with a palette.
    std::vector<std::uint8_t> table(6 * 4, 0);
    // BMP palette entries take four bytes, so the red of entry 5 is at 5 * 4 + 2 = 22.
    table[5 * 4 + 2] = 255;  // B, G, R, reserved
    // Four one-byte indices fill a row exactly, without padding. The final 6 matches the six
    // entries in the table.
    const auto bmp = fixtures::MakeBmp(4, 1, 8, 0, table, {5, 5, 0, 5}, 6);
    image.SetImageData(Owned(bmp), static_cast<std::int32_t>(bmp.size()), CImageElement::kFormatBmp);
    ASSERT_TRUE(image.EncodeJpegWithAlpha(out, alpha));
    // The reserved palette bytes are all zero, yet each pixel comes out opaque: they are not taken
    // as alpha.
    EXPECT_EQ(Inflate(alpha, 4), (std::vector<std::uint8_t>{255, 255, 255, 255}));
}

// The JPEG that WriteBitmapAsJpeg makes of the image's pixels at a quality.
std::vector<std::uint8_t> JpegAtQuality(const CImageElement& image, int quality) {
    // The pixels come from the image's own DecodePixels, so a comparison with the exported JPEG
    // depends on the quality alone.
    std::vector<std::uint8_t> palette, pixels;
    const int bits = image.DecodePixels(palette, pixels);
    const auto path = (std::filesystem::temp_directory_path() / "image_element_test_quality.jpg").string();
    EXPECT_EQ(WriteBitmapAsJpeg(bits, image.width, image.height, pixels.data(), pixels.size(), nullptr, 0,
                                path.c_str(), quality),
              1);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

TEST_F(ImageElement, PngExportQualityIsNinetyUnlessItsOwn) {
    std::vector<std::uint8_t> rows(16 * 16 * 4);
    // The values wrap at 256, so byte 37 is 259 - 256 = 3. The varied content lets two qualities
    // give different bytes.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i * 7);
    const auto png = fixtures::MakePng(16, 16, PNG_COLOR_TYPE_RGBA, 8, rows);
    CImageElement image;
    image.SetImageData(Owned(png), static_cast<std::int32_t>(png.size()), CImageElement::kFormatPng);
    // Set while ownJpegSettings is still off, so the first export must ignore the 40 and use 90.
    image.jpegQuality = 40;
    std::vector<std::uint8_t> out, alpha;
    ASSERT_TRUE(image.EncodeJpegWithAlpha(out, alpha));
    EXPECT_EQ(out, JpegAtQuality(image, 90));
    image.ownJpegSettings = 1;
    ASSERT_TRUE(image.EncodeJpegWithAlpha(out, alpha));
    EXPECT_EQ(out, JpegAtQuality(image, 40));
    // Without this check, the two comparisons above would prove little if both qualities gave the
    // same bytes.
    EXPECT_NE(out, JpegAtQuality(image, 90));
}

TEST_F(ImageElement, ImportsFiles) {
    const auto dir = std::filesystem::temp_directory_path() / "image_element_test_import";
    std::filesystem::create_directories(dir);
    // The unnamed stream is destroyed at the end of its statement, which closes the file before
    // the path is handed on for import.
    auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        const auto path = (dir / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    };
    CImageElement image;
    // One pixel of three bytes plus one byte of row padding. The BMP is converted on import, so
    // the format becomes PNG.
    ASSERT_TRUE(image.ImportFile(write("a.bmp", fixtures::MakeBmp(1, 1, 24, 0, {}, {1, 2, 3, 0}))));
    EXPECT_EQ(image.format, CImageElement::kFormatPng);
    EXPECT_EQ(image.exportCompression, CImageElement::kFormatPng);
    ASSERT_TRUE(image.ImportFile(write("b.jpg", fixtures::MakeJpeg(16, 8, 3, std::vector<std::uint8_t>(384, 7)))));
    EXPECT_EQ(image.format, CImageElement::kFormatJpeg);
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(image.height, 8);
    // The image still holds the JPEG from the import before; a refused file must clear it, not
    // leave the old picture in place.
    EXPECT_FALSE(image.ImportFile(write("c.txt", {'h', 'e', 'l', 'l', 'o'})));
    EXPECT_EQ(image.format, CImageElement::kFormatNone);
    EXPECT_FALSE(image.ImportFile((dir / "missing.png").string()));
    std::filesystem::remove_all(dir);
}

// A file that is refused says why; a PNG whose header reads but whose
// pixel data is cut off is refused too, not taken as an image of no size.
TEST_F(ImageElement, RefusedFilesGiveTheirReason) {
    const auto dir = std::filesystem::temp_directory_path() / "image_element_test_refused";
    std::filesystem::create_directories(dir);
    auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        const auto path = (dir / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    };
    // Noise does not compress: the pixel data runs far beyond 300 bytes.
    std::vector<std::uint8_t> noise(64 * 64 * 3);
    // Multiplication binds before the shift and the shift before the xor. For i = 1 that is 989 ^
    // 31 = 962, which is cut to the byte 194.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 7919 >> 3 ^ i * 31);
    std::vector<std::uint8_t> png = fixtures::MakePng(64, 64, PNG_COLOR_TYPE_RGB, 8, noise);
    ASSERT_GT(png.size(), 1000u);
    // 300 bytes keep the header and lose most of the pixel data, so the reported position must be
    // 300.
    std::vector<std::uint8_t> cut(png.begin(), png.begin() + 300);
    std::uint16_t w = 0, h = 0;
    std::uint8_t bits = 0;
    ASSERT_TRUE(ReadPngInfo(cut.data(), cut.size(), w, h, bits)) << "the cut must leave the header readable";

    // The files are written while this table is built. Taking 20 bytes off the PNG's end removes
    // the 12-byte IEND chunk and 8 bytes before it. The six bytes of cut.bmp hold the BMP
    // signature but no complete header.
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {write("cut.png", cut), "The PNG data ends early, at byte 300"},
        {write("cut-crc.png", std::vector<std::uint8_t>(png.begin(), png.end() - 20)), "The PNG data ends early"},
        {write("text.png", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}), "Not a BMP, JPEG or PNG image"},
        {write("cut.bmp", {'B', 'M', 0x40, 0, 0, 0}), "The BMP data is damaged"},
        {(dir / "missing.png").string(), "No such file or directory"},
        {dir.string(), "Not a file"},
    };
    for (const auto& c : cases) {
        CImageElement image;
        std::string reason;
        EXPECT_FALSE(image.ImportFile(c.path, &reason)) << c.path;
        // The expected text only has to occur somewhere in the reason, so the message may carry
        // further detail.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.path << ": " << reason;
        EXPECT_EQ(image.format, CImageElement::kFormatNone) << c.path;
    }
    // The same PNG uncut must import, which shows that the refusals above come from the missing
    // bytes and not from the picture.
    CImageElement whole;
    std::string reason;
    EXPECT_TRUE(whole.ImportFile(write("whole.png", png), &reason)) << reason;
    EXPECT_EQ(whole.width, 64);
    EXPECT_EQ(whole.height, 64);
    std::filesystem::remove_all(dir);
}

}  // namespace
