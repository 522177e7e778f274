/*
 * Runs ParseFlvPictureHeader over a table of byte sequences, valid and invalid, and compares the
 * decoded size and picture type. A last check passes GetH263PictureSize a null pointer.
 */
#include "Tessel/model/video/flv_picture.h"

#include <gtest/gtest.h>

#include <vector>

TEST(FlvPicture, Headers) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool valid;
        // Read only where the picture header is valid.
        uint16_t width = 0, height = 0;
        uint8_t type = 0;
    };
    // Fields are packed without byte alignment: 17 start bits, 5 version bits, 8 bits skipped
    // here, 3 size-code bits, then the size. In the first valid row 0x30 0x80 gives width 0110000
    // + 1 = 0x61, and 0x80 0xA0 gives height 0000000 + 1 = 1, followed by type bits 01.
    const Case cases[] = {
        {{0, 0, 0x80, 0x00}, false},                                   // too short
        {{0, 1, 0x80, 0x00, 0x00}, false},                             // start code
        {{0, 0, 0x00, 0x00, 0x00}, false},                             // start code's last bit
        {{0, 0, 0x88, 0x00, 0x00, 0, 0}, false},                       // version 2
        {{0, 0, 0x80, 0x03, 0x80}, false},                             // size code 7
        {{0, 0, 0x80, 0x00, 0x00, 0x00}, false},                       // code 0 needs 7 bytes
        {{0, 0, 0x80, 0x00, 0x30, 0x80, 0xA0}, true, 0x61, 0x01, 1},   // code 0: 8-bit sizes
        {{0, 0, 0x84, 0x00, 0x80, 0x30, 0x80, 0x1E, 0x40}, true, 0x61, 0x3C, 2},  // code 1, version 1
        {{0, 0, 0x80, 0x00, 0x80, 0x00, 0x00, 0x00}, false},           // code 1 needs 9 bytes
        {{0, 0, 0x80, 0x01, 0x00, 0xFF, 0xFF}, true, 352, 288, 0},     // code 2, whatever follows
        {{0, 0, 0x80, 0x01, 0x80}, true, 176, 144, 0},
        {{0, 0, 0x80, 0x02, 0x20}, true, 128, 96, 1},
        {{0, 0, 0x80, 0x02, 0xC0}, true, 320, 240, 2},
        {{0, 0, 0x80, 0x03, 0x00}, true, 160, 120, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        uint16_t width = 0, height = 0;
        // No row expects 9, so a type that the parser leaves unset fails the comparison.
        uint8_t type = 9;
        ASSERT_EQ(ParseFlvPictureHeader(c.bytes.data(), c.bytes.size(), width, height, type), c.valid) << i;
        if (!c.valid) continue;
        EXPECT_EQ(width, c.width) << i;
        EXPECT_EQ(height, c.height) << i;
        EXPECT_EQ(type, c.type) << i;
    }
    uint16_t w, h;
    uint8_t t;
    // The length of 10 would be enough for a header, so only the null pointer can cause the
    // refusal.
    EXPECT_FALSE(GetH263PictureSize(nullptr, 10, w, h, t));
}
