/*
 * These tests check the conversions between BMP, PNG, JPEG and zlib-compressed bitmaps by decoding
 * data and comparing exact bytes. The decoders report the pixel layout through their result: 32
 * stands for A, R, G, B bytes, 8 for palette indices in rows padded to four bytes with an R, G, B,
 * A palette, and 0 for failure. Most inputs come from the image fixtures, so the decoders face
 * data they did not produce, and converters are checked by decoding their output again. Damaged,
 * short and oversized inputs must be refused, usually leaving the output empty.
 */
#include "Tessel/swf/reader/bitmap_decoding.h"

#include "Tessel/swf/image_fixtures.h"
#include "written_bmp_files.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

using fixtures::Bytes;
using fixtures::Deflate;
using fixtures::MakeBmp;
using fixtures::MakeJpeg;
using fixtures::MakePng;

namespace {

// ARGB bytes of pixel (x, y) of a result-32 image of the given width.
Bytes Argb(const Bytes& pixels, int width, int x, int y) {
    // Rows of 32-bit pixels have no padding, so the offset follows from the width alone; it is
    // widened first to keep the product out of int arithmetic.
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
    return Bytes(pixels.begin() + at, pixels.begin() + at + 4);
}

TEST(BmpValidation, RejectsInconsistentHeaders) {
    const Bytes row24(4, 0);  // one 24-bit pixel, padded
    struct Case {
        const char* name;
        Bytes data;
    };
    // Each entry is meant to break one rule. The 2 x 2 image, for example, needs two padded rows
    // of 8 bytes but gets 12, and a width of 70000 would not fit the 16-bit size that ReadBmpInfo
    // reports.
    const Case cases[] = {
        {"too short", Bytes(20, 0)},
        {"header longer than the data", MakeBmp(1, 1, 24, 0, {}, row24, 0, 124)},
        {"unknown header size", MakeBmp(1, 1, 24, 0, {}, Bytes(64, 0), 0, 64)},
        {"zero width", MakeBmp(0, 1, 24, 0, {}, row24)},
        {"top-down height", MakeBmp(1, -1, 24, 0, {}, row24)},
        {"unknown compression", MakeBmp(1, 1, 24, 4, {}, row24)},
        {"RLE8 of 24-bit pixels", MakeBmp(1, 1, 24, 1, {}, row24)},
        {"bit fields of 24-bit pixels", MakeBmp(1, 1, 24, 3, {}, Bytes(16, 0))},
        {"pixel rows cut short", MakeBmp(2, 2, 24, 0, {}, Bytes(12, 0))},
        {"more than 256 colours", MakeBmp(1, 1, 8, 0, Bytes(4 * 300, 0), row24, 300)},
        {"oversized image", MakeBmp(70000, 1, 8, 1, Bytes(1024, 0), {0, 1})},
    };
    // Validation, decoding and the info query have to agree on every case, since a caller may use
    // any one of them alone.
    for (const Case& c : cases) {
        EXPECT_FALSE(IsValidBmp(c.data.data(), c.data.size())) << c.name;
        Bytes palette, pixels;
        EXPECT_EQ(DecodeBmp(c.data.data(), c.data.size(), palette, pixels, false), 0) << c.name;
        EXPECT_TRUE(pixels.empty()) << c.name;
        std::uint16_t w = 1, h = 1;
        std::uint8_t bits = 0;
        EXPECT_FALSE(ReadBmpInfo(c.data.data(), c.data.size(), w, h, bits)) << c.name;
        // The depth starts at 0 here, so the check proves that a failed query still sets it to 32.
        EXPECT_EQ(bits, 32) << c.name;
    }
}

// Files as an image editor writes them, with the 124-byte header before the
// palette or the pixels (and its masks for bit fields), decode to the pixels
// drawn; every shorter cut of them fails.
TEST(BmpDecoding, FilesWithTheLongerHeadersDecodeAsDrawn) {
    using namespace bmp_files;
    // Expected colours are written as 0xRRGGBBAA, and both decoder layouts are converted to that
    // form below.
    const std::uint32_t red = 0xFF0000FF, lime = 0x00FF00FF, blue = 0x0000FFFF, halfBlue = 0x0000FF7F;
    const struct {
        const char* name;
        const std::uint8_t* data;
        unsigned size;
        int width;
        int result;
        std::vector<std::uint32_t> rgba;  // rows top first
    } files[] = {
        {"24-bit, 40-byte header", red_v3_bmp, red_v3_bmp_len, 4, 32, std::vector<std::uint32_t>(12, red)},
        {"24-bit, 124-byte header", red_v5_bmp, red_v5_bmp_len, 4, 32, std::vector<std::uint32_t>(12, red)},
        {"4-bit palette", palette_v5_bmp, palette_v5_bmp_len, 3, 8, {red, lime, red, red, red, blue}},
        {"32-bit bit fields", rgb_v5_bmp, rgb_v5_bmp_len, 3, 32, {red, lime, red, red, red, blue}},
        {"32-bit bit fields with alpha", alpha_v5_bmp, alpha_v5_bmp_len, 2, 32, {halfBlue, lime, halfBlue, halfBlue}},
    };
    for (const auto& f : files) {
        ASSERT_TRUE(IsValidBmp(f.data, f.size)) << f.name;
        std::uint16_t w = 0, h = 0;
        std::uint8_t bits = 0;
        ASSERT_TRUE(ReadBmpInfo(f.data, f.size, w, h, bits)) << f.name;
        EXPECT_EQ(w * h, static_cast<int>(f.rgba.size())) << f.name;
        EXPECT_EQ(w, f.width) << f.name;
        Bytes palette, pixels;
        ASSERT_EQ(DecodeBmp(f.data, f.size, palette, pixels, false), f.result) << f.name;
        std::vector<std::uint32_t> rgba;
        for (std::size_t i = 0; i < f.rgba.size(); ++i) {
            if (f.result == 8) {
                // Index rows are padded to a multiple of four. At width 3 the stride is 4, so
                // pixel 4 is row 1, column 1, at index 1 * 4 + 1 = 5.
                const std::size_t stride = (f.width + 3) & ~3;
                const std::uint8_t* p = &palette[4 * pixels[(i / f.width) * stride + i % f.width]];
                rgba.push_back(std::uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]);
            } else {
                const std::uint8_t* p = &pixels[4 * i];
                // The decoder's bytes are A, R, G, B, so alpha moves from the front to the lowest
                // byte.
                rgba.push_back(std::uint32_t{p[1]} << 24 | p[2] << 16 | p[3] << 8 | p[0]);
            }
        }
        EXPECT_EQ(rgba, f.rgba) << f.name;
        // Tries every prefix, from no bytes to one short of the file, so each header field and
        // pixel row gets cut somewhere.
        for (unsigned cut = 0; cut < f.size; ++cut) {
            const Bytes part(f.data, f.data + cut);
            EXPECT_EQ(DecodeBmp(part.data(), part.size(), palette, pixels, false), 0) << f.name << " cut at " << cut;
        }
    }
}

TEST(BmpDecoding, OneBitRowsUnpackTheWidthRoundedUpToFour) {
    // Width 10: rows of 12 indices from the first 12 bits, top bit first.
    const Bytes palette = {0, 0, 0, 0, 255, 255, 255, 0};
    const Bytes rows = {0b10110000, 0b01110000, 0, 0,   // bottom row
                        0b00000000, 0b01000000, 0, 0};  // top row
    // Each stored row takes 4 bytes, since 10 bits are padded to 32.
    const Bytes bmp = MakeBmp(10, 2, 1, 0, palette, rows);
    Bytes pal, pixels;
    ASSERT_EQ(DecodeBmp(bmp.data(), bmp.size(), pal, pixels, false), 8);
    ASSERT_EQ(pixels.size(), 24u);
    const Bytes top(pixels.begin(), pixels.begin() + 12);
    // 10110000 0111 gives 1 0 1 1 0 0 0 0 0 1 1 1. The last two indices lie beyond width 10 but
    // are unpacked all the same.
    const Bytes bottom(pixels.begin() + 12, pixels.end());
    EXPECT_EQ(top, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(bottom, (Bytes{1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1}));
    // The palette always has room for 256 entries of 4 bytes, even though this image has two
    // colours. No entry carries alpha, so white comes out opaque.
    ASSERT_EQ(pal.size(), 1024u);
    EXPECT_EQ(Bytes(pal.begin() + 4, pal.begin() + 8), (Bytes{255, 255, 255, 255}));
}

TEST(BmpDecoding, PaletteAlphaIsUsedWhenAnyEntryHasIt) {
    const Bytes palette = {10, 20, 30, 0, 40, 50, 60, 128};
    const Bytes bmp = MakeBmp(1, 1, 8, 0, palette, {1, 0, 0, 0}, 2);
    Bytes pal, pixels;
    ASSERT_EQ(DecodeBmp(bmp.data(), bmp.size(), pal, pixels, false), 8);
    // Entry 1 has alpha 128, so the alpha bytes are taken as real and entry 0 keeps its 0 instead
    // of becoming opaque. Blue and red also change places.
    EXPECT_EQ(Bytes(pal.begin(), pal.begin() + 8), (Bytes{30, 20, 10, 0, 60, 50, 40, 128}));
}

TEST(BmpDecoding, SixteenBitPixelsUseFiveBitChannelsOrBitFields) {
    const Bytes rows = {0xFF, 0x7F, 0x00, 0x7C};  // 0x7FFF, 0x7C00
    const Bytes bmp = MakeBmp(2, 1, 16, 0, {}, rows);
    Bytes pal, pixels;
    ASSERT_EQ(DecodeBmp(bmp.data(), bmp.size(), pal, pixels, false), 32);
    // A five-bit 31 must widen to 255 and not to 31 << 3 = 248, or white would come out grey.
    EXPECT_EQ(Argb(pixels, 2, 0, 0), (Bytes{255, 255, 255, 255}));
    EXPECT_EQ(Argb(pixels, 2, 1, 0), (Bytes{255, 255, 0, 0}));

    // 5-6-5 bit fields: green 0x20 of 0x3F is 0x20 << 2.
    const Bytes masks = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    // The three masks go in through the palette argument because they sit directly after the
    // 40-byte header. The pixel is 0x0400, and 0x0400 >> 5 is 0x20.
    const Bytes bmp565 = MakeBmp(1, 1, 16, 3, masks, {0x00, 0x04, 0, 0});
    ASSERT_EQ(DecodeBmp(bmp565.data(), bmp565.size(), pal, pixels, false), 32);
    EXPECT_EQ(Argb(pixels, 1, 0, 0), (Bytes{255, 0, 0x80, 0}));
}

TEST(BmpDecoding, TwentyFourBitRowsComeOutTopFirst) {
    const Bytes rows = {1, 2, 3, 0,   // bottom: B, G, R
                        4, 5, 6, 0};  // top
    // A 24-bit pixel takes three bytes, so the fourth in each row is padding and must not reach
    // the output.
    const Bytes bmp = MakeBmp(1, 2, 24, 0, {}, rows);
    Bytes pal, pixels;
    ASSERT_EQ(DecodeBmp(bmp.data(), bmp.size(), pal, pixels, false), 32);
    EXPECT_EQ(pixels, (Bytes{255, 6, 5, 4, 255, 3, 2, 1}));
}

TEST(BmpDecoding, ThirtyTwoBitAlphaOnlyWhenPresentOrAsked) {
    const Bytes zeroAlpha = {1, 2, 3, 0, 4, 5, 6, 0};
    const Bytes bmp = MakeBmp(2, 1, 32, 0, {}, zeroAlpha);
    Bytes pal, pixels;
    ASSERT_EQ(DecodeBmp(bmp.data(), bmp.size(), pal, pixels, false), 32);
    EXPECT_EQ(pixels, (Bytes{255, 3, 2, 1, 255, 6, 5, 4}));
    // Passing true keeps the stored alpha even when it is zero throughout; with false an all-zero
    // alpha channel counts as absent and the pixels become opaque.
    ASSERT_EQ(DecodeBmp(bmp.data(), bmp.size(), pal, pixels, true), 32);
    EXPECT_EQ(pixels, (Bytes{0, 3, 2, 1, 0, 6, 5, 4}));

    const Bytes someAlpha = {1, 2, 3, 0, 4, 5, 6, 9};
    // One nonzero alpha is enough to make the whole channel count, so the first pixel stays at 0
    // even without asking.
    const Bytes bmp2 = MakeBmp(2, 1, 32, 0, {}, someAlpha);
    ASSERT_EQ(DecodeBmp(bmp2.data(), bmp2.size(), pal, pixels, false), 32);
    EXPECT_EQ(pixels, (Bytes{0, 3, 2, 1, 9, 6, 5, 4}));
}

// Writers may leave bytes between the palette and the pixel rows (to align
// the rows, or for a colour profile); the file header's offset says where
// the rows start. An offset of 0, one inside the headers or one past the
// data leaves the rows right after the palette.
TEST(BmpDecoding, PixelRowsStartAtTheHeadersOffset) {
    // Inserts gap filler bytes at paletteEnd, then rewrites the pixel offset at byte 10 and the
    // file size at byte 2. The filler 0xEE occurs in no expected result, so reading the gap as
    // pixels would show.
    auto withGap = [](Bytes bmp, std::size_t paletteEnd, std::size_t gap, std::uint32_t offset) {
        bmp.insert(bmp.begin() + static_cast<long>(paletteEnd), gap, 0xEE);
        for (int i = 0; i < 4; ++i) bmp[10 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
        for (int i = 0; i < 4; ++i) bmp[2 + i] = static_cast<std::uint8_t>(bmp.size() >> (8 * i));
        return bmp;
    };
    const Bytes rows24 = {1, 2, 3, 0, 4, 5, 6, 0};
    const Bytes palette(4 * 4, 0x40);
    // Two 3s, end of line, two 1s, end of bitmap. The first line decoded is the bottom one, so the
    // 1s come first in the expected pixels.
    const Bytes rle8 = {2, 3, 0, 0, 2, 1, 0, 1};
    // Headers end at 54, and at 70 with the 16-byte palette, hence offsets such as 54 + 6 = 60 and
    // 70 + 2 = 72. In the last case the file has 68 bytes, so offset 62 leaves 6 of the 8 bytes
    // needed.
    const struct {
        const char* name;
        Bytes bmp;
        int result;
        Bytes pixels;
    } cases[] = {
        {"24-bit rows after a gap", withGap(MakeBmp(1, 2, 24, 0, {}, rows24), 54, 6, 60), 32,
         {255, 6, 5, 4, 255, 3, 2, 1}},
        {"indexed rows after a gap", withGap(MakeBmp(2, 1, 8, 0, palette, {3, 1, 0, 0}, 4), 70, 2, 72), 8,
         {3, 1, 0, 0}},
        {"run lengths after a gap", withGap(MakeBmp(2, 2, 8, 1, palette, rle8, 4), 70, 10, 80), 8,
         {1, 1, 0, 0, 3, 3, 0, 0}},
        {"offset 0", withGap(MakeBmp(1, 2, 24, 0, {}, rows24), 54, 0, 0), 32, {255, 6, 5, 4, 255, 3, 2, 1}},
        {"offset inside the headers", withGap(MakeBmp(1, 2, 24, 0, {}, rows24), 54, 0, 20), 32,
         {255, 6, 5, 4, 255, 3, 2, 1}},
        {"offset past the data", withGap(MakeBmp(1, 2, 24, 0, {}, rows24), 54, 0, 4000), 32,
         {255, 6, 5, 4, 255, 3, 2, 1}},
        // The rows from the offset on must be all there.
        {"rows cut short after the gap", withGap(MakeBmp(1, 2, 24, 0, {}, rows24), 54, 6, 62), 0, {}},
    };
    for (const auto& c : cases) {
        Bytes pal, pixels;
        EXPECT_EQ(DecodeBmp(c.bmp.data(), c.bmp.size(), pal, pixels, false), c.result) << c.name;
        EXPECT_EQ(pixels, c.pixels) << c.name;
        // Validation has to follow the same offset rules as decoding.
        EXPECT_EQ(IsValidBmp(c.bmp.data(), c.bmp.size()), c.result != 0) << c.name;
    }
}

TEST(BmpDecoding, RunLengthImagesDecompressAndFailWhenCutShort) {
    const Bytes palette(4 * 4, 0);
    // RLE8, 5 x 2: a run of 3 x 7 then an absolute run of 3 (dropping one
    // beyond the width), end of line; then a delta of 2 and end of bitmap.
    const Bytes rle8 = {3, 7, 0, 3, 1, 2, 9, 0, 0, 0, 0, 2, 2, 0, 1, 1, 0, 1};
    // The absolute run has three indices and therefore a fourth padding byte, since RLE8 keeps
    // such runs at an even length. Reading on without skipping it would misplace every later code.
    const Bytes bmp = MakeBmp(5, 2, 8, 1, palette, rle8, 4);
    Bytes pal, pixels;
    // Width 5 is padded to 8, so two rows give 16 indices; pixels that the delta or the end codes
    // skip stay 0.
    ASSERT_EQ(DecodeBmp(bmp.data(), bmp.size(), pal, pixels, false), 8);
    // Top row first; the bottom row was decoded first.
    EXPECT_EQ(pixels, (Bytes{0, 0, 1, 0, 0, 0, 0, 0, 7, 7, 7, 1, 2, 0, 0, 0}));
    std::uint16_t w, h;
    std::uint8_t bits;
    ASSERT_TRUE(ReadBmpInfo(bmp.data(), bmp.size(), w, h, bits));
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(bits, 8);

    const Bytes cut = {3, 7, 0, 0, 2, 1};  // one row, then data ends
    // The second row gets two of its five pixels and no end-of-bitmap code follows. Both the
    // decoder and the info query must refuse it.
    const Bytes bmpCut = MakeBmp(5, 2, 8, 1, palette, cut, 4);
    EXPECT_EQ(DecodeBmp(bmpCut.data(), bmpCut.size(), pal, pixels, false), 0);
    EXPECT_FALSE(ReadBmpInfo(bmpCut.data(), bmpCut.size(), w, h, bits));

    // RLE4, 3 x 1: a run of 3 alternating nibbles of 0x12.
    const Bytes rle4 = {3, 0x12, 0, 1};
    const Bytes bmp4 = MakeBmp(3, 1, 4, 2, palette, rle4, 4);
    // A run byte holds two indices used in turn, high nibble first: 1, 2, then 1 again. The result
    // is one byte per index, padded to four.
    ASSERT_EQ(DecodeBmp(bmp4.data(), bmp4.size(), pal, pixels, false), 8);
    EXPECT_EQ(pixels, (Bytes{1, 2, 1, 0}));
}

TEST(PngDecoding, PaletteWithTransparencyTakesTheArgbPath) {
    const Bytes plte = {255, 0, 0, 0, 0, 255};
    // Entry 0 is half transparent, so the image is expanded to ARGB instead of staying indexed.
    const Bytes png = MakePng(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, plte, {128, 255});
    Bytes pal, pixels;
    ASSERT_EQ(DecodePngPixels(png.data(), png.size(), pal, pixels), 32);
    EXPECT_EQ(pixels, (Bytes{128, 255, 0, 0, 255, 0, 0, 255}));

    const Bytes opaque = MakePng(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, plte);
    // Without a tRNS chunk the same image keeps its indices, and the palette gains an alpha of 255
    // per entry.
    ASSERT_EQ(DecodePngPixels(opaque.data(), opaque.size(), pal, pixels), 8);
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 2), (Bytes{0, 1}));
    EXPECT_EQ(Bytes(pal.begin(), pal.begin() + 8), (Bytes{255, 0, 0, 255, 0, 0, 255, 255}));
    std::uint16_t w, h;
    std::uint8_t bits;
    ASSERT_TRUE(ReadPngInfo(opaque.data(), opaque.size(), w, h, bits));
    EXPECT_EQ(bits, 8);
}

TEST(PngDecoding, GreyAndColourImages) {
    // Grey, 4 bits: 0xF and 0x0 become opaque white and black.
    const Bytes grey = MakePng(2, 1, PNG_COLOR_TYPE_GRAY, 4, {0xF0});
    Bytes pal, pixels;
    ASSERT_EQ(DecodePngPixels(grey.data(), grey.size(), pal, pixels), 32);
    EXPECT_EQ(pixels, (Bytes{255, 255, 255, 255, 255, 0, 0, 0}));

    // RGBA, two rows: the top row comes first.
    const Bytes rgba = MakePng(1, 2, PNG_COLOR_TYPE_RGBA, 8, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(DecodePngPixels(rgba.data(), rgba.size(), pal, pixels), 32);
    EXPECT_EQ(pixels, (Bytes{4, 1, 2, 3, 8, 5, 6, 7}));
    std::uint16_t w, h;
    std::uint8_t bits;
    ASSERT_TRUE(ReadPngInfo(rgba.data(), rgba.size(), w, h, bits));
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(bits, 32);
}

TEST(PngDecoding, RejectsTruncatedAndOversizedData) {
    const Bytes png = MakePng(8, 8, PNG_COLOR_TYPE_RGB, 8, Bytes(8 * 8 * 3, 77));
    Bytes pal, pixels;
    // The cuts fall in nothing at all, the 8-byte signature, the IHDR chunk and the image data:
    // the last 20 bytes are the 12-byte IEND chunk, the 4-byte IDAT checksum and 4 bytes of
    // compressed data.
    for (std::size_t cut : {std::size_t{0}, std::size_t{7}, std::size_t{30}, png.size() - 20}) {
        EXPECT_EQ(DecodePngPixels(png.data(), cut, pal, pixels), 0) << cut;
        EXPECT_TRUE(pixels.empty());
    }
    // A header claiming 60000 x 60000 pixels over a few bytes of data.
    Bytes big = MakePng(1, 1, PNG_COLOR_TYPE_RGB, 8, Bytes(3, 0));
    // After the 8-byte signature come the IHDR length and type, so the width starts at byte 16 and
    // the height at 20, both big-endian. 0xEA60 is 60000.
    big[16] = 0; big[17] = 0; big[18] = 0xEA; big[19] = 0x60;  // width
    big[20] = 0; big[21] = 0; big[22] = 0xEA; big[23] = 0x60;  // height
    EXPECT_EQ(DecodePngPixels(big.data(), big.size(), pal, pixels), 0);
}

TEST(PngEncoding, RgbaAndBmpConversionsRoundTrip) {
    const Bytes rgba = {10, 20, 30, 40, 50, 60, 70, 80};
    Bytes png;
    ASSERT_TRUE(EncodePngRgba(png, rgba.data(), rgba.size(), 2, 1));
    Bytes pal, pixels;
    ASSERT_EQ(DecodePngPixels(png.data(), png.size(), pal, pixels), 32);
    EXPECT_EQ(pixels, (Bytes{40, 10, 20, 30, 80, 50, 60, 70}));
    // The size must match width * height * 4; one byte short of 8 is refused.
    EXPECT_FALSE(EncodePngRgba(png, rgba.data(), rgba.size() - 1, 2, 1));

    // An 8-bit BMP without alpha becomes an indexed PNG with the same colours.
    const Bytes palette = {1, 2, 3, 0, 4, 5, 6, 0};
    const Bytes bmp = MakeBmp(3, 1, 8, 0, palette, {1, 0, 1, 0}, 2);
    ASSERT_TRUE(BmpToPng(png, bmp.data(), bmp.size(), false));
    std::uint16_t w, h;
    std::uint8_t bits;
    ASSERT_TRUE(ReadPngInfo(png.data(), png.size(), w, h, bits));
    EXPECT_EQ(bits, 8);
    ASSERT_EQ(DecodePngPixels(png.data(), png.size(), pal, pixels), 8);
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 3), (Bytes{1, 0, 1}));
    // The BMP palette is stored as B, G, R and the decoded one as R, G, B, so 1, 2, 3 comes back
    // as 3, 2, 1.
    EXPECT_EQ(Bytes(pal.begin(), pal.begin() + 8), (Bytes{3, 2, 1, 255, 6, 5, 4, 255}));
}

TEST(LosslessBitmaps, PremultipliedArgbIsUndone) {
    const Bytes argb = {0x80, 0x40, 0x00, 0xFF, 0x00, 0x11, 0x22, 0x33};
    const Bytes z = Deflate(argb);
    Bytes png;
    // The 4 selects four-byte ARGB pixels, which have no colour table, so the last argument is 0.
    ASSERT_TRUE(LosslessToPng(png, z.data(), z.size(), 2, 1, 4, 0));
    Bytes pal, pixels;
    ASSERT_EQ(DecodePngPixels(png.data(), png.size(), pal, pixels), 32);
    // Red becomes 0x40 * 255 / 0x80 = 127, rounded down. Blue 0xFF exceeds its alpha and is held
    // at 255. With alpha 0 nothing can be divided, so the second pixel's colour is passed through.
    EXPECT_EQ(pixels, (Bytes{0x80, 0x7F, 0x00, 0xFF, 0x00, 0x11, 0x22, 0x33}));
}

TEST(LosslessBitmaps, IndicesBeyondTheTableAreTransparentBlack) {
    // Two RGBA entries, then one row of 3 indices padded to 4.
    const Bytes data = {9, 8, 7, 255, 1, 2, 3, 4, 1, 0, 2, 0};
    const Bytes z = Deflate(data);
    Bytes png;
    // The arguments are width 3, height 1, one byte per pixel and the table size less one, so 1
    // means two entries.
    ASSERT_TRUE(LosslessToPng(png, z.data(), z.size(), 3, 1, 1, 1));
    Bytes pal, pixels;
    ASSERT_EQ(DecodePngPixels(png.data(), png.size(), pal, pixels), 32);
    // Index 2 has no entry and gives four zero bytes. The table entry 1, 2, 3 with alpha 4 comes
    // out unchanged, unlike direct ARGB pixels, which are divided by their alpha.
    EXPECT_EQ(pixels, (Bytes{4, 1, 2, 3, 255, 9, 8, 7, 0, 0, 0, 0}));

    // As BMP with RGB table entries: same indices, alpha 255 entries.
    const Bytes rgbData = {9, 8, 7, 1, 2, 3, 1, 0, 2, 0};
    const Bytes z3 = Deflate(rgbData);
    Bytes bmp;
    // With the last argument false the table entries are three bytes long, so the row starts at
    // byte 6 instead of 8.
    ASSERT_TRUE(LosslessToBmp(bmp, z3.data(), z3.size(), 3, 1, 1, 1, false));
    ASSERT_EQ(DecodeBmp(bmp.data(), bmp.size(), pal, pixels, false), 8);
    // The BMP keeps index 2 as it is, because the image remains indexed.
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 3), (Bytes{1, 0, 2}));
    EXPECT_EQ(Bytes(pal.begin(), pal.begin() + 8), (Bytes{9, 8, 7, 255, 1, 2, 3, 255}));
}

TEST(LosslessBitmaps, ThirtyTwoBitBmpKeepsRowOrder) {
    const Bytes argb = {255, 1, 2, 3, 255, 4, 5, 6};  // two rows of one pixel
    const Bytes z = Deflate(argb);
    Bytes bmp;
    ASSERT_TRUE(LosslessToBmp(bmp, z.data(), z.size(), 1, 2, 4, 0, true));
    Bytes pal, pixels;
    ASSERT_EQ(DecodeBmp(bmp.data(), bmp.size(), pal, pixels, true), 32);
    // The input is top row first, and the two rows differ, so a missing or doubled flip would
    // show.
    EXPECT_EQ(pixels, argb);
}

TEST(LosslessBitmaps, RejectsDamagedOrShortData) {
    const Bytes argb(4 * 4 * 4, 0x55);
    const Bytes z = Deflate(argb);
    Bytes out;
    // Half of a zlib stream can't yield the full 64 bytes.
    EXPECT_FALSE(LosslessToPng(out, z.data(), z.size() / 2, 4, 4, 4, 0));
    Bytes bad = z;
    // Flipping the first byte spoils the zlib header, so inflating fails at once.
    bad[0] ^= 0xFF;
    EXPECT_FALSE(LosslessToPng(out, bad.data(), bad.size(), 4, 4, 4, 0));
    // Far more pixels than the compressed bytes could hold.
    EXPECT_FALSE(LosslessToPng(out, z.data(), z.size(), 8000, 8000, 4, 0));
    EXPECT_FALSE(LosslessToBmp(out, z.data(), z.size(), 0, 4, 4, 0, true));
    // Three bytes per pixel is not an accepted layout, and neither is the zero width before it.
    EXPECT_FALSE(LosslessToBmp(out, z.data(), z.size(), 4, 4, 3, 0, true));
    EXPECT_TRUE(out.empty());
}

TEST(JpegDecoding, GreyAndColourDecodeCmykIsRejected) {
    // A flat grey survives quality 100 exactly, so the decoded values can be compared without a
    // tolerance.
    const Bytes grey = MakeJpeg(8, 8, 1, Bytes(64, 100));
    Bytes pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(DecodeJpeg(grey.data(), grey.size(), pixels, w, h));
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 8);
    // Grey is expanded to three equal components per pixel.
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 3), (Bytes{100, 100, 100}));
    ASSERT_EQ(DecodeJpegToArgb(grey.data(), grey.size(), pixels), 32);
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 4), (Bytes{255, 100, 100, 100}));
    GetJpegSize(grey.data(), grey.size(), w, h);
    EXPECT_EQ(w, 8);

    const Bytes cmyk = MakeJpeg(8, 8, 4, Bytes(256, 50));
    EXPECT_FALSE(DecodeJpeg(cmyk.data(), cmyk.size(), pixels, w, h));
    EXPECT_TRUE(pixels.empty());
    EXPECT_FALSE(DecodeJpeg(grey.data(), 20, pixels, w, h));
    // GetJpegSize reports failure through a size of 0 x 0, so callers must test the size.
    GetJpegSize(grey.data(), 10, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(JpegStreams, MergeTablesAndNormalize) {
    // These streams are not decodable images. They carry just enough markers to follow the
    // splicing: FF D8 start, FF C0 frame, FF DA scan, FF D9 end, with single digits as payload.
    const Bytes image = {0xFF, 0xD8, 0xFF, 0xC0, 1, 0xFF, 0xDA, 2, 0xFF, 0xD9};
    const Bytes empty = {0xFF, 0xD8, 0xFF, 0xD9};
    const Bytes tables = {0xFF, 0xD8, 0xFF, 0xDB, 7, 0xFF, 0xD9};
    Bytes out;
    ASSERT_TRUE(MergeJpegTables(empty.data(), empty.size(), image.data(), image.size(), out));
    EXPECT_EQ(out, image);
    ASSERT_TRUE(MergeJpegTables(tables.data(), tables.size(), image.data(), image.size(), out));
    // The tables lose their start and end markers, and the remaining FF DB 7 goes in directly
    // before FF DA, because a decoder needs the tables before the scan.
    EXPECT_EQ(out, (Bytes{0xFF, 0xD8, 0xFF, 0xC0, 1, 0xFF, 0xDB, 7, 0xFF, 0xDA, 2, 0xFF, 0xD9}));
    // Both streams must be complete: first the tables are cut to three bytes, then the image loses
    // the last byte of its end marker.
    EXPECT_FALSE(MergeJpegTables(tables.data(), 3, image.data(), image.size(), out));
    EXPECT_FALSE(MergeJpegTables(tables.data(), tables.size(), image.data(), image.size() - 1, out));
    EXPECT_TRUE(out.empty());

    // The old leading FF D9 FF D8 is dropped and the caller's bytes kept.
    Bytes jpeg2 = {0xFF, 0xD9, 0xFF, 0xD8};
    jpeg2.insert(jpeg2.end(), image.begin(), image.end());
    const Bytes before = jpeg2;
    ASSERT_TRUE(NormalizeJpegData(jpeg2.data(), jpeg2.size(), out));
    EXPECT_EQ(out, image);
    EXPECT_EQ(jpeg2, before);

    // Tables and image back to back merge into one stream.
    Bytes joined = tables;
    joined.insert(joined.end(), image.begin(), image.end());
    ASSERT_TRUE(NormalizeJpegData(joined.data(), joined.size(), out));
    // At the seam the tables' FF D9 meets the image's FF D8; both go, and the result equals that
    // of MergeJpegTables.
    EXPECT_EQ(out, (Bytes{0xFF, 0xD8, 0xFF, 0xC0, 1, 0xFF, 0xDB, 7, 0xFF, 0xDA, 2, 0xFF, 0xD9}));
    ASSERT_TRUE(NormalizeJpegData(image.data(), image.size(), out));
    EXPECT_EQ(out, image);
    // Seven bytes end right after FF DA, so there is neither scan data nor an end marker.
    EXPECT_FALSE(NormalizeJpegData(image.data(), 7, out));
}

TEST(JpegStreams, JpegWithAlphaBecomesRgbaPng) {
    const Bytes jpeg = MakeJpeg(8, 8, 1, Bytes(64, 100));
    // One alpha byte per pixel, 8 x 8. The three values in use, 200, 0 and 255, cover partial,
    // zero and full alpha.
    Bytes plane(64, 255);
    plane[0] = 200;
    plane[1] = 0;
    const Bytes z = Deflate(plane);
    Bytes png;
    ASSERT_TRUE(JpegWithAlphaToPng(png, jpeg.data(), jpeg.size(), z.data(), z.size()));
    Bytes pal, pixels;
    ASSERT_EQ(DecodePngPixels(png.data(), png.size(), pal, pixels), 32);
    // The JPEG colour counts as premultiplied: 100 * 255 / 200 gives 127, rounded down. Alpha 0
    // leaves the 100 alone, and 255 changes nothing.
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 12),
              (Bytes{200, 127, 127, 127, 0, 100, 100, 100, 255, 100, 100, 100}));
    // An alpha stream missing its last three bytes makes the conversion fail instead of producing
    // an image with guessed alpha.
    EXPECT_FALSE(JpegWithAlphaToPng(png, jpeg.data(), jpeg.size(), z.data(), z.size() - 3));
}

}  // namespace
