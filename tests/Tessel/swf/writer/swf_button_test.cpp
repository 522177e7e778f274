/*
 * Compares the bytes written by SWF actions, button tags, button sounds and clip action records
 * with arrays spelled out by hand. A test builds an object, hands over its parts through
 * unique_ptr, and gets its bytes from Written, or from Body where the tag header is to be left
 * out. Character ids come from a counter shared by the whole process, so the fixture resets it
 * around each test and the buttons' own ids start at 1. Multi-byte fields are little-endian.
 */
#include "Tessel/swf/writer/swf_button.h"

#include <gtest/gtest.h>

#include "Tessel/swf/writer/test_bytes.h"

namespace {

using tessel_test::Bytes;
using tessel_test::Contents;

template <typename Record>
std::vector<uint8_t> Written(Record& record) {
    CSwfStream s;
    record.Write(s);
    return Contents(s);
}

std::vector<uint8_t> Body(CSwfTag& tag) {
    auto bytes = Written(tag);
    // The low six bits of the header hold the body length, and 0x3F there means that a 32-bit
    // length follows, so six bytes are skipped instead of two.
    const std::size_t skip = ((bytes[0] | bytes[1] << 8) & 0x3F) == 0x3F ? 6 : 2;
    return std::vector<uint8_t>(bytes.begin() + static_cast<long>(skip), bytes.end());
}

// A multiplier of 256 is 1.0 in 8.8 fixed point. With both flags clear no terms are written, but
// the four-bit width still reads 10, the signed bits that 256 needs, which gives the byte 0x28 in
// the arrays below.
std::unique_ptr<CSwfColorTransform> Identity() {
    return std::make_unique<CSwfColorTransform>(false, false, 256, 256, 256, 256, 0, 0, 0, 0);
}

class SwfButtonTest : public ::testing::Test {
protected:
    void SetUp() override { CSwfTag::ResetCharacterId(); }
    void TearDown() override { CSwfTag::ResetCharacterId(); }
};

TEST_F(SwfButtonTest, ActionRecords) {
    struct Case {
        std::unique_ptr<CSwfAction> action;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Action codes from 0x80 up carry a 16-bit length. Here it is 7: type byte 0, five letters and
    // the terminating zero.
    cases.push_back({std::make_unique<CSwfActionPush>(std::make_unique<CSwfString>("_root")),
                     Bytes({0x96, 7, 0, 0, '_', 'r', 'o', 'o', 't', 0})});
    cases.push_back({std::make_unique<CSwfActionPush>(SwfFloatBits(1.0f)), Bytes({0x96, 5, 0, 1, 0, 0, 0x80, 0x3F})});
    const uint8_t raw[] = {7, 1, 0, 0, 0};
    cases.push_back({std::make_unique<CSwfActionPush>(raw, 5), Bytes({0x96, 5, 0, 7, 1, 0, 0, 0})});
    cases.push_back({std::make_unique<CSwfActionGetURL2>(0x40), Bytes({0x9A, 1, 0, 0x40})});
    cases.push_back({std::make_unique<CSwfActionGotoFrame2>(1), Bytes({0x9F, 1, 0, 1})});
    cases.push_back({std::make_unique<CSwfActionWaitForFrame2>(3), Bytes({0x8D, 1, 0, 3})});
    cases.push_back({std::make_unique<CSwfActionGoToLabel>(std::make_unique<CSwfString>("a")), Bytes({0x8C, 2, 0, 'a', 0})});
    cases.push_back({std::make_unique<CSwfActionSetTarget>(std::make_unique<CSwfString>("")), Bytes({0x8B, 1, 0, 0})});
    const uint8_t code[] = {0x06, 0x00};
    cases.push_back({std::make_unique<CSwfActionBytes>(2, code), Bytes({0x06, 0x00})});
    // Raw action bytes get no code or length of their own, so a count of zero writes nothing, even
    // with a non-null pointer.
    cases.push_back({std::make_unique<CSwfActionBytes>(0, code), Bytes({})});
    cases.push_back({std::make_unique<CSwfActionNextFrame>(), Bytes({0x04})});
    cases.push_back({std::make_unique<CSwfActionPreviousFrame>(), Bytes({0x05})});
    cases.push_back({std::make_unique<CSwfActionPlay>(), Bytes({0x06})});
    cases.push_back({std::make_unique<CSwfActionStop>(), Bytes({0x07})});
    cases.push_back({std::make_unique<CSwfActionStopSounds>(), Bytes({0x09})});
    cases.push_back({std::make_unique<CSwfActionAdd>(), Bytes({0x0A})});
    cases.push_back({std::make_unique<CSwfActionSubtract>(), Bytes({0x0B})});
    cases.push_back({std::make_unique<CSwfActionMultiply>(), Bytes({0x0C})});
    cases.push_back({std::make_unique<CSwfActionDivide>(), Bytes({0x0D})});
    cases.push_back({std::make_unique<CSwfActionSetVariable>(), Bytes({0x1D})});
    cases.push_back({std::make_unique<CSwfActionGetProperty>(), Bytes({0x22})});
    cases.push_back({std::make_unique<CSwfActionSetProperty>(), Bytes({0x23})});
    cases.push_back({std::make_unique<CSwfActionStartDrag>(), Bytes({0x27})});
    cases.push_back({std::make_unique<CSwfActionEndDrag>(), Bytes({0x28})});
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(Written(*cases[i].action), cases[i].bytes) << "case " << i;
}

TEST_F(SwfButtonTest, ButtonWithoutConditionActions) {
    CSwfDefineButton2Tag button(0);
    EXPECT_EQ(button.GetCharacterId(), 1);
    // The first state flag lands in bit 3 and the fourth in bit 0, which makes 0x09 here.
    button.AddRecord(std::make_unique<CSwfButtonRecord>(true, false, false, true, 5, 1, std::make_unique<CSwfMatrix>(),
                                                        Identity()));
    // Without condition actions the 16-bit ActionOffset stays 0, and the final 0x00 is the
    // CharacterEndFlag.
    EXPECT_EQ(Body(button), Bytes({1, 0, 0, 0, 0, 0x09, 5, 0, 1, 0, 0x00, 0x28, 0x00}));
}

TEST_F(SwfButtonTest, ConditionActionSizesAndEnds) {
    CSwfDefineButton2Tag one(1);
    one.AddRecord(std::make_unique<CSwfButtonRecord>(false, false, false, true, 5, 1, std::make_unique<CSwfMatrix>(),
                                                     Identity()));
    auto release = std::make_unique<CSwfButtonCondAction>();
    release->SetCondition(0x0008);
    release->AddAction(std::make_unique<CSwfActionPlay>());
    one.AddCondAction(std::move(release));
    // ActionOffset: 7 record bytes, the CharacterEndFlag, and its own 2 bytes.
    EXPECT_EQ(Body(one), Bytes({1, 0, 1, 10, 0, 0x01, 5, 0, 1, 0, 0x00, 0x28, 0x00,  //
                                0, 0, 0x08, 0, 0x06, 0}));

    CSwfDefineButton2Tag two(0);
    auto first = std::make_unique<CSwfButtonCondAction>();
    first->SetCondition(0x0004);
    first->AddAction(std::make_unique<CSwfActionStop>());
    auto second = std::make_unique<CSwfButtonCondAction>();
    second->SetCondition(0x0008);
    const uint8_t compiled[] = {0x06, 0x00};
    second->AddAction(std::make_unique<CSwfActionBytes>(2, compiled));
    // The compiled bytes already finish with 0x00, so this flag keeps the record from adding a
    // second end byte.
    second->actionsEndThemselves = true;
    two.AddCondAction(std::move(first));
    two.AddCondAction(std::move(second));
    // ActionOffset is 3, its own two bytes plus the end flag. The first size is 6: two bytes of
    // size, two of condition, one action and one end byte.
    EXPECT_EQ(Body(two), Bytes({2, 0, 0, 3, 0, 0,                   // no records: CharacterEndFlag only
                                6, 0, 0x04, 0, 0x07, 0,             // real size, then the record
                                0, 0, 0x08, 0, 0x06, 0x00}));       // last: size 0, no extra end byte
}

TEST_F(SwfButtonTest, ButtonRecordStatesAndTransform) {
    auto matrix = std::make_unique<CSwfMatrix>();
    matrix->Set(false, 0, 0, false, 0, 0, 20, -20);
    CSwfButtonRecord record(true, true, true, true, 2, 3, std::move(matrix),
                            std::make_unique<CSwfColorTransform>(false, true, 256, 256, 256, 128, 0, 0, 0, 0));
    auto bytes = Written(record);
    // 20 and -20 need six signed bits each. Two clear flags, the width in five bits and both
    // values make 19 bits, padded to 0x0C 0xA5 0x80.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), Bytes({0x0F, 2, 0, 3, 0, 0x0C, 0xA5, 0x80}));
    // The transform starts on a fresh byte: add flag 0, multiply flag 1, width 10. The shift drops
    // two bits that belong to the first multiplier.
    EXPECT_EQ(bytes[8] >> 2, (1 << 4) | 10);
}

TEST_F(SwfButtonTest, ButtonSoundWritesInfoOnlyForSetSounds) {
    CSwfDefineButtonSoundTag sounds(4, 0, nullptr, 0, nullptr, 9,
                                    std::make_unique<CSwfSoundInfo>(0, false, false, false, false, 0, 0, 0, nullptr), 0,
                                    nullptr);
    EXPECT_EQ(sounds.GetCharacterId(), 0);
    EXPECT_EQ(Body(sounds), Bytes({4, 0, 0, 0, 0, 0, 9, 0, 0x00, 0, 0}));
}

TEST_F(SwfButtonTest, ClipActionKeyPress) {
    CSwfClipActionRecord record;
    record.SetEventFlags(CSwfClipActionRecord::kClipEventKeyPress);
    record.SetKeyCode(13);
    record.AddAction(std::make_unique<CSwfActionStop>());
    // Size 3 covers the key code, the action and the end byte. The second record below has no
    // key-press flag, so it has no key code and its size is 2.
    EXPECT_EQ(Written(record), Bytes({0, 0, 2, 0, 3, 0, 0, 0, 13, 0x07, 0}));

    CSwfClipActionRecord compiled;
    compiled.SetEventFlags(0x01);
    const uint8_t code[] = {0x07, 0x00};
    compiled.AddAction(std::make_unique<CSwfActionBytes>(2, code));
    compiled.actionsEndThemselves = true;
    EXPECT_EQ(Written(compiled), Bytes({1, 0, 0, 0, 2, 0, 0, 0, 0x07, 0x00}));
}

}  // namespace
