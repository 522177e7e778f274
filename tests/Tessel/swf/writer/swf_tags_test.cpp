/*
 * Covers the building blocks of tags (matrices, colour transforms, rectangles, colours, strings)
 * and the tags that place, label, export, import and group characters. Each object is written to a
 * fresh stream and compared with literal bytes or a hand-packed stream. Tags put a header with
 * code and length before their body, and defining tags draw an id from a shared counter, which the
 * fixture resets around each test so that ids can be written as constants. Writing can change an
 * object: widths too large for their count field are lowered in place.
 */
#include "Tessel/swf/writer/swf_tags.h"

#include <gtest/gtest.h>

#include "Tessel/swf/writer/swf_action.h"
#include "Tessel/swf/writer/test_bytes.h"

namespace {

using tessel_test::Bytes;
using tessel_test::Contents;

// There is no flush here, so what is written must complete its last byte itself; a record that
// left bits pending would come out short.
template <typename Record>
std::vector<uint8_t> Written(Record& record) {
    CSwfStream s;
    record.Write(s);
    return Contents(s);
}

class SwfTagsTest : public ::testing::Test {
protected:
    void SetUp() override { CSwfTag::ResetCharacterId(); }
    void TearDown() override { CSwfTag::ResetCharacterId(); }
};

// The bits are a scale flag, a rotate flag and a 5-bit translate width, each group followed by its
// values. A fresh matrix has a translate width of 0 and fits in one byte. Once Set is called, even
// a translation of (0, 0) takes 1-bit fields.
TEST_F(SwfTagsTest, MatrixForms) {
    CSwfMatrix identity;
    EXPECT_EQ(Written(identity), Bytes({0x00}));

    CSwfMatrix translate;
    translate.Set(false, 0, 0, false, 0, 0, 20, -20);
    // 20 needs 5 bits and a sign. The bits are 0 0 00110 010100 101100, which pad to 0x0C, 0xA5,
    // 0x80.
    EXPECT_EQ(translate.translateBits, 6);
    EXPECT_EQ(Written(translate), Bytes({0x0C, 0xA5, 0x80}));

    // Scale 1.0 (0x10000) needs 18 bits; rotate terms are written with theirs.
    CSwfMatrix full;
    full.Set(true, 0x10000, 0x10000, true, -1, 0, 0, 0);
    EXPECT_EQ(full.scaleBits, 18);
    EXPECT_EQ(full.rotateBits, 1);
    EXPECT_EQ(full.translateBits, 1);
    // 1 10010 010000000000000000 010000000000000000 1 00001 1 0 00001 0 0
    CSwfStream expected;
    for (auto [v, n] : std::initializer_list<std::pair<uint32_t, int>>{
             {1, 1}, {18, 5}, {0x10000, 18}, {0x10000, 18}, {1, 1}, {1, 5}, {1, 1}, {0, 1}, {1, 5}, {0, 1}, {0, 1}})
        expected.WriteBits(v, n);
    expected.FlushBits();
    EXPECT_EQ(Written(full), Contents(expected));

    // Bit counts beyond the 5-bit field are lowered to 31 and the values
    // written as all ones where they do not fit.
    CSwfMatrix huge;
    huge.Set(false, 0, 0, false, 0, 0, INT32_MAX, 0);
    // The width is checked before and after Written because Write itself lowers it. INT32_MAX
    // needs 31 bits and a sign, but the 5-bit count ends at 31.
    EXPECT_EQ(huge.translateBits, 32);
    auto bytes = Written(huge);
    EXPECT_EQ(huge.translateBits, 31);
    ASSERT_EQ(bytes.size(), 9u);  // 2 + 5 + 62 bits
    EXPECT_EQ(bytes[0], 0x3F);    // 00 11111 then the first bits of all ones
}

TEST_F(SwfTagsTest, ColorTransformBitsAndClamping) {
    // The first flag is for the add terms, the second for the multiply terms, and the eight values
    // follow in that order. 256 needs 9 bits and a sign, so each of the four written terms takes
    // 10 bits; the add terms are left out.
    CSwfColorTransform mult(false, true, 256, 256, 256, 128, 0, 0, 0, 0);
    EXPECT_EQ(mult.bits, 10);
    CSwfStream expected;
    for (auto [v, n] : std::initializer_list<std::pair<uint32_t, int>>{
             {0, 1}, {1, 1}, {10, 4}, {256, 10}, {256, 10}, {256, 10}, {128, 10}})
        expected.WriteBits(v, n);
    expected.FlushBits();
    EXPECT_EQ(Written(mult), Contents(expected));

    // Terms whose flag is off still count; -255 needs 9 bits.
    CSwfColorTransform add(true, false, 0, 0, 0, 0, -255, 0, 10, 0);
    EXPECT_EQ(add.bits, 9);

    // 40000 needs 16 bits and a sign, but the count has 4 bits, so Write lowers the width to 15.
    // The first six bits are then 1, 0 and 1111.
    CSwfColorTransform wide(true, false, 0, 0, 0, 0, 40000, 0, 0, 0);
    EXPECT_EQ(wide.bits, 17);
    auto bytes = Written(wide);
    EXPECT_EQ(wide.bits, 15);
    EXPECT_EQ(bytes[0] >> 2, (1 << 5) | 15);
}

TEST_F(SwfTagsTest, RectAndColorAndString) {
    CTwipsRect rect;
    rect.Set(-1, 0, 0, 0);  // MaxMagnitude 0: 1-bit fields
    CSwfStream s;
    WriteSwf(rect, s);
    EXPECT_EQ(Contents(s), Bytes({0x0C, 0x00}));  // 00001 1 0 0 0 + pad

    CTwipsRect frame;
    // Set takes left, top, right, bottom, but the fields are written left, right, top, bottom.
    // 11000 needs 14 bits and a sign, so there are 5 + 4 * 15 = 65 bits, padded to 9 bytes.
    frame.Set(0, 0, 11000, 8000);
    CSwfStream f;
    WriteSwf(frame, f);
    EXPECT_EQ(Contents(f), Bytes({0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00}));

    CSwfColor rgb(1, 2, 3);
    CSwfColor rgba(1, 2, 3, 4);
    EXPECT_EQ(Written(rgb), Bytes({1, 2, 3}));
    EXPECT_EQ(Written(rgba), Bytes({1, 2, 3, 4}));

    CSwfString text("ab");
    CSwfStream t;
    // The second argument says whether a terminating zero follows the text.
    text.Write(t, true);
    text.Write(t, false);
    EXPECT_EQ(Contents(t), Bytes({'a', 'b', 0, 'a', 'b'}));
}

TEST_F(SwfTagsTest, CharacterIdsCountFromOneAndReset) {
    EXPECT_EQ(CSwfTag::NextCharacterId(), 1);
    EXPECT_EQ(CSwfTag::NextCharacterId(), 2);
    CSwfTag::ResetCharacterId();
    CSwfDefineSpriteTag sprite;
    EXPECT_EQ(sprite.GetCharacterId(), 1);

    static const uint8_t data[] = {9, 8};
    // With the id flag set, an id of 0 asks for the next free one and any other number is used as
    // given. Without the flag the id stays 0 and is not written. A written id counts towards the
    // length: 2 + 2 data bytes give 0x184 for code 6.
    CSwfGenericTag fresh(6, 2, data, true, 0);
    EXPECT_EQ(fresh.GetCharacterId(), 2);
    CSwfGenericTag given(6, 2, data, true, 40);
    EXPECT_EQ(given.GetCharacterId(), 40);
    CSwfGenericTag plain(69, 2, data, false, 0);
    EXPECT_EQ(plain.GetCharacterId(), 0);
    EXPECT_EQ(Written(fresh), Bytes({0x84, 0x01, 2, 0, 9, 8}));
    EXPECT_EQ(Written(plain), Bytes({0x42, 0x11, 9, 8}));
}

TEST_F(SwfTagsTest, ControlTags) {
    CSwfShowFrameTag show;
    EXPECT_TRUE(show.IsShowFrame());
    EXPECT_EQ(Written(show), Bytes({0x40, 0x00}));

    CSwfSetBackgroundColorTag background(std::make_unique<CSwfColor>(0x11, 0x22, 0x33, 0x44));
    EXPECT_EQ(Written(background), Bytes({0x43, 0x02, 0x11, 0x22, 0x33}));  // forced to RGB

    CSwfFrameLabelTag label(std::make_unique<CSwfString>("go"));
    EXPECT_EQ(Written(label), Bytes({0xC3, 0x0A, 'g', 'o', 0}));

    CSwfRemoveObject2Tag remove(7);
    EXPECT_EQ(Written(remove), Bytes({0x02, 0x07, 7, 0}));

    CSwfExportAssetsTag exported(3, "Clip");
    // An export names a character that another tag defines, so it takes no id of its own; the 3 is
    // written in the body after the asset count.
    EXPECT_EQ(exported.GetCharacterId(), 0);
    EXPECT_EQ(Written(exported), Bytes({0x09, 0x0E, 1, 0, 3, 0, 'C', 'l', 'i', 'p', 0}));

    CSwfImportAssetsTag imported(4, "N", "u.swf");
    // The source name comes before the count and the id. The body is 6 + 2 + 2 + 2 = 12 bytes.
    EXPECT_EQ(Written(imported), Bytes({0x4C, 0x0E, 'u', '.', 's', 'w', 'f', 0, 1, 0, 4, 0, 'N', 0}));
}

TEST_F(SwfTagsTest, PlaceObject2Forms) {
    // Besides the flag byte, the depth is present in every form. With just the move flag set, the
    // body is those three bytes.
    CSwfPlaceObject2Tag move(false, false, false, true, 5, 0, nullptr, nullptr, 0, nullptr, 0);
    EXPECT_EQ(Written(move), Bytes({0x83, 0x06, 0x01, 5, 0}));

    auto matrix = std::make_unique<CSwfMatrix>();
    matrix->Set(false, 0, 0, false, 0, 0, 20, -20);
    CSwfPlaceObject2Tag full(true, true, true, false, 2, 9, std::move(matrix),
                             std::make_unique<CSwfColorTransform>(false, true, 256, 256, 256, 128, 0, 0, 0, 0), 3,
                             std::make_unique<CSwfString>("n"), 4);
    auto bytes = Written(full);
    // flags: clip actions 0, clip depth, name, ratio, cxform, matrix, character, move 0
    EXPECT_EQ(bytes[2], 0x7E);
    // The checks skip the 6 bytes of the colour transform between matrix and ratio, whose encoding
    // has its own test. The optional fields keep a fixed order: character, matrix, transform,
    // ratio, name, clip depth.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 3, bytes.begin() + 10), Bytes({2, 0, 9, 0, 0x0C, 0xA5, 0x80}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 6, bytes.end()), Bytes({3, 0, 'n', 0, 4, 0}));
}

// The flags of all the records are combined up front: 0x01 and 0x00020000 are written as 01 00 02
// 00. Each record then has its own flags, a 32-bit size, its actions and an end byte. The size
// covers the key code, which is present for a key press, so that record counts 3 bytes where the
// other counts 2. Four zero bytes close the list.
TEST_F(SwfTagsTest, PlaceObject2ClipActions) {
    CSwfPlaceObject2Tag place(false, false, true, false, 1, 2, nullptr, nullptr, 0, nullptr, 0);
    auto load = std::make_unique<CSwfClipActionRecord>();
    load->SetEventFlags(0x01);
    load->AddAction(std::make_unique<CSwfActionStop>());
    auto key = std::make_unique<CSwfClipActionRecord>();
    key->SetEventFlags(CSwfClipActionRecord::kClipEventKeyPress);
    key->SetKeyCode(13);
    key->AddAction(std::make_unique<CSwfActionPlay>());
    place.AddClipAction(std::move(load));
    place.AddClipAction(std::move(key));
    auto bytes = Written(place);
    std::vector<uint8_t> body(bytes.begin() + 2, bytes.end());
    EXPECT_EQ(body, Bytes({0x82, 1, 0, 2, 0,                 // flags, depth, character
                           0, 0, 0x01, 0, 0x02, 0,           // reserved, AllEventFlags
                           0x01, 0, 0, 0, 2, 0, 0, 0, 0x07, 0,     // onLoad: size 2, Stop, end
                           0, 0, 0x02, 0, 3, 0, 0, 0, 13, 0x06, 0,  // key press: size 3, key 13, Play, end
                           0, 0, 0, 0}));
}

// The frame count is the number of ShowFrame tags added, so the placement between them does not
// count. Write adds the closing two-byte end tag itself: 2 + 2 + 2 + 5 + 2 + 2 = 15 bytes, the
// length in the header.
TEST_F(SwfTagsTest, SpriteCountsFramesAndEnds) {
    CSwfDefineSpriteTag sprite;
    sprite.AddTag(std::make_unique<CSwfShowFrameTag>());
    sprite.AddTag(std::make_unique<CSwfPlaceObject2Tag>(false, false, false, true, 5, 0, nullptr, nullptr, 0,
                                                        nullptr, 0));
    sprite.AddTag(std::make_unique<CSwfShowFrameTag>());
    EXPECT_EQ(sprite.GetFrameCount(), 2);
    EXPECT_EQ(Written(sprite), Bytes({0xCF, 0x09, 1, 0, 2, 0, 0x40, 0, 0x83, 0x06, 1, 5, 0, 0x40, 0, 0, 0}));
}

}  // namespace
