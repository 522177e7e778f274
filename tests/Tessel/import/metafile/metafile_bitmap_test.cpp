/*
 * Checks that DecodeMetafileDib turns a bitmap stored in a byte vector, starting at a given
 * offset, into four bytes a pixel with alpha first. Damaged or unsupported bitmaps must give an
 * empty result. Small pictures of 24, 8, 1 and 4 bits are then decoded and single pixels compared.
 * Rows are stored bottom-up but come out top-down, so the expected positions are turned over.
 */
#include "Tessel/import/metafile/metafile_bitmap.h"

#include <gtest/gtest.h>

#include "metafile_test_util.h"

namespace {

using metafile_test::Dib;

// Leaves out the alpha byte and returns red, green, blue. Nothing checks x and y, so they must lie
// inside the picture.
std::vector<uint8_t> Pixel(const DecodedDib& dib, int x, int y) {
    const uint8_t* p = dib.argb.data() + (size_t(y) * dib.width + x) * 4;
    return {p[1], p[2], p[3]};
}

TEST(MetafileBitmap, BadBitmapsAreRefused) {
    const std::vector<uint8_t> row24 = {0, 0, 255, 0, 0, 255, 0, 0};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint64_t offset;
    };
    std::vector<uint8_t> shortHeader = Dib(2, 1, 24, {}, row24);
    // Byte 0 is the low byte of the header's size field; the other fields stay valid, so the size
    // alone must cause the refusal.
    shortHeader[0] = 12;
    std::vector<uint8_t> rle = Dib(2, 1, 24, {}, row24);
    std::vector<uint8_t> cut = Dib(2, 1, 24, {}, row24);
    // Two 24-bit pixels fill 6 bytes, padded to 8: the byte removed is padding, and the row still
    // counts as cut off.
    cut.pop_back();
    rle[16] = 1;
    const Case cases[] = {
        {"header past the record", Dib(2, 1, 24, {}, row24), 20},
        {"rows cut off", cut, 0},
        {"colour table cut off", Dib(1, 1, 8, std::vector<uint8_t>(16, 0), {0, 0, 0, 0}), 0},
        {"header size below 40", shortHeader, 0},
        {"compressed", rle, 0},
        {"16 bits", Dib(1, 1, 16, {}, {0, 0, 0, 0}), 0},
        {"top-down", Dib(2, -1, 24, {}, row24), 0},
        {"zero width", Dib(0, 1, 24, {}, row24), 0},
        {"more than 256 colours", Dib(1, 1, 8, std::vector<uint8_t>(257 * 4, 0), {0, 0, 0, 0}, 257), 0},
        {"huge", Dib(100000, 100000, 1, {0, 0, 0, 0, 0, 0, 0, 0}, {}), 0},
    };
    for (const Case& c : cases) EXPECT_FALSE(DecodeMetafileDib(c.bytes, c.offset)) << c.name;
}

TEST(MetafileBitmap, PixelFormats) {
    // 24 bits, bottom-up: stored row 0 (blue, green) is the picture's bottom row.
    const auto dib24 = DecodeMetafileDib(Dib(2, 2, 24, {}, {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0}), 0);
    ASSERT_TRUE(dib24);
    EXPECT_EQ(Pixel(*dib24, 0, 1), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(Pixel(*dib24, 1, 1), (std::vector<uint8_t>{0, 255, 0}));
    EXPECT_EQ(Pixel(*dib24, 0, 0), (std::vector<uint8_t>{255, 0, 0}));
    // The source has no alpha, so decoded pixels must come out opaque.
    EXPECT_EQ(dib24->argb[0], 255);

    // 8 bits: index 1 is red; an index past the table of two is black.
    const auto dib8 = DecodeMetafileDib(Dib(3, 1, 8, {0, 0, 0, 0, 0, 0, 255, 0}, {1, 0, 200, 0}, 2), 0);
    ASSERT_TRUE(dib8);
    // Table entries are stored blue, green, red, reserved: {0, 0, 255, 0} is red.
    EXPECT_EQ(Pixel(*dib8, 0, 0), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(Pixel(*dib8, 2, 0), (std::vector<uint8_t>{0, 0, 0}));

    // 1 bit, 33 wide: rows of 8 bytes; the last pixel is bit 7 of byte 4.
    std::vector<uint8_t> rows(16, 0);
    rows[4] = 0x80;   // bottom row, pixel 32
    rows[8] = 0x80;   // top row, pixel 0
    const auto dib1 = DecodeMetafileDib(Dib(33, 2, 1, {0, 0, 0, 0, 255, 255, 255, 0}, rows), 0);
    ASSERT_TRUE(dib1);
    EXPECT_EQ(Pixel(*dib1, 32, 1), (std::vector<uint8_t>{255, 255, 255}));
    EXPECT_EQ(Pixel(*dib1, 0, 0), (std::vector<uint8_t>{255, 255, 255}));
    EXPECT_EQ(Pixel(*dib1, 1, 0), (std::vector<uint8_t>{0, 0, 0}));

    // 4 bits: high nibble first.
    std::vector<uint8_t> table4(64, 0);
    // Four bytes an entry, green second: byte 9 belongs to index 2.
    table4[4 * 2 + 1] = 255;  // index 2 green
    const auto dib4 = DecodeMetafileDib(Dib(2, 1, 4, table4, {0x20, 0, 0, 0}), 0);
    ASSERT_TRUE(dib4);
    EXPECT_EQ(Pixel(*dib4, 0, 0), (std::vector<uint8_t>{0, 255, 0}));
    EXPECT_EQ(Pixel(*dib4, 1, 0), (std::vector<uint8_t>{0, 0, 0}));
}

}  // namespace
