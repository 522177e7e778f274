/*
 * Checks how a button element turns SWF button tags into a timeline with one frame per button
 * state and one layer per depth. The helpers assemble a tag byte by byte, SetRawData hands it to
 * the button, and ReadSwf parses it into layers, placements and actions. Placements find their
 * characters by id in the fixture's library, so clips have to be added before reading. Further
 * tests cover truncated data, cloning of the actions and the save and load round trip.
 */
#include "Tessel/model/elements/button_element.h"

#include <gtest/gtest.h>

#include "Tessel/model/elements/elements_test_util.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"

using namespace elements_test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// SWF stores integers with the low byte first, so 0x0100 is appended as 00 01.
void U16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A whole tag with a long header.
Bytes Tag(std::uint16_t code, const Bytes& body) {
    Bytes tag;
    // The upper ten bits hold the tag code and the lower six the length, where 0x3F says that a
    // 32-bit length follows. Code 34 gives 34 * 64 + 63 = 0x08BF, so the header takes 6 bytes in
    // all.
    U16(tag, static_cast<std::uint16_t>(code << 6 | 0x3F));
    const std::uint32_t n = static_cast<std::uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) tag.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

// A DefineButton2 record: flags, id, depth, an empty matrix, an empty
// colour transform with alpha.
void Record(Bytes& b, std::uint8_t flags, std::uint16_t id, std::uint16_t depth) {
    b.push_back(flags);
    U16(b, id);
    U16(b, depth);
    b.push_back(0x00);  // matrix: no scale, no rotation, 0 translation bits
    b.push_back(0x00);  // cxform: no terms, 0 bits
}

// Number of placements in each state frame of the layer.
std::vector<std::size_t> StateCounts(const CLayer& layer) {
    // A missing key frame is counted as 99, so it cannot be mistaken for an existing state frame
    // without placements.
    std::vector<std::size_t> counts;
    for (int f = 0; f < 4; ++f) {
        const CKeyFrame* k = layer.FindKeyFrame(f);
        counts.push_back(k ? k->placements.size() : 99);
    }
    return counts;
}

class Buttons : public ElementsTest {
protected:
    // The library owns the clip; the returned pointer is borrowed. The id is what the records of a
    // button tag refer to.
    CElement* AddClip(std::uint16_t id) {
        CElement* clip = library.Add(std::make_unique<CMovieClipElement>(), true);
        clip->characterId = id;
        return clip;
    }
};

TEST_F(Buttons, NewButtonHasFourStateFrames) {
    CButtonElement button;
    ASSERT_EQ(button.timeline->layers.size(), 1u);
    // Masking first lets the timeline carry other flags as well.
    EXPECT_EQ(button.timeline->flags & CTimeline::kButtonTimeline, CTimeline::kButtonTimeline);
    const CLayer& layer = *button.timeline->layers[0];
    ASSERT_EQ(layer.keyFrames.size(), 4u);
    for (int f = 0; f < 4; ++f) {
        EXPECT_EQ(layer.keyFrames[f]->start, f);
        EXPECT_EQ(layer.keyFrames[f]->length, 1);
    }
}

TEST_F(Buttons, StateFlagsChooseTheFrames) {
    AddClip(5);
    Bytes body;
    U16(body, 40);        // character id
    body.push_back(0);    // track as menu
    // This field is the offset to the actions; zero means that there are none, which is why the
    // actions stay null below.
    U16(body, 0);         // no actions
    // Each of the low four bits puts the character into one state frame: 0x01 up (frame 0), 0x02
    // over (1), 0x04 down (2) and 0x08 hit test (3). 0x0F therefore fills all four.
    Record(body, 0x0F, 5, 1);
    Record(body, 0x08, 5, 1);
    Record(body, 0x02, 5, 3);
    Record(body, 0x01, 77, 2);  // an unknown character places nothing
    // A zero flags byte ends the record list.
    body.push_back(0);
    const Bytes tag = Tag(34, body);
    CButtonElement button;
    button.SetRawData(tag.data(), static_cast<std::int32_t>(tag.size()));
    button.ReadSwf(8);
    EXPECT_TRUE(button.isButton2);
    EXPECT_EQ(button.characterId, 40);
    EXPECT_EQ(button.actions, nullptr);
    // Layers top to bottom: depth 3 above depth 2 above depth 1.
    ASSERT_EQ(button.timeline->layers.size(), 3u);
    EXPECT_EQ(button.timeline->layers[0]->name, "Layer 3");
    EXPECT_EQ(button.timeline->layers[1]->name, "Layer 2");
    EXPECT_EQ(button.timeline->layers[2]->name, "Layer 1");
    // Depth 1 got one placement in every frame from 0x0F and a second one in frame 3 from 0x08.
    EXPECT_EQ(StateCounts(*button.timeline->layers[2]), (std::vector<std::size_t>{1, 1, 1, 2}));
    EXPECT_EQ(StateCounts(*button.timeline->layers[0]), (std::vector<std::size_t>{0, 1, 0, 0}));
    // The layer for depth 2 is made although character 77 is not found, and its four frames stay
    // empty.
    EXPECT_EQ(StateCounts(*button.timeline->layers[1]), (std::vector<std::size_t>{0, 0, 0, 0}));
}

TEST_F(Buttons, ConditionActionsAndFilters) {
    AddClip(5);
    Bytes body;
    U16(body, 41);
    body.push_back(0);
    // The action offset is unknown until the records are written, so its position is remembered
    // and two zero bytes hold the place.
    const std::size_t offsetAt = body.size();
    U16(body, 0);
    // A record with a blur filter and a blend mode.
    body.push_back(0x10 | 0x20 | 0x01);
    U16(body, 5);
    U16(body, 1);
    body.push_back(0x00);
    body.push_back(0x00);
    // The filter list follows the colour transform because the record's flags include 0x10.
    body.push_back(2);     // two filters
    body.push_back(1);     // blur
    // Blur sizes are 16.16 fixed point with the low byte first, so a 1 in the third byte is
    // 0x00010000, or 1.0.
    for (int i = 0; i < 8; ++i) body.push_back(i == 2 ? 1 : 0);  // blurX 1.0, blurY 0
    // The pass count is in the upper five bits: the byte is 0x17, and 0x17 >> 3 gives 2. The three
    // set low bits check that they do not leak into the count.
    body.push_back(2 << 3 | 0x07);  // passes, reserved bits
    body.push_back(2);              // glow: red, green, blue, alpha
    for (std::uint8_t b : {0x11, 0x22, 0x33, 0x44}) body.push_back(b);
    for (int i = 0; i < 8; ++i) body.push_back(i == 2 || i == 6 ? 2 : 0);  // blur 2.0, 2.0
    U16(body, 0x0100);                                                     // strength
    body.push_back(0x21);                                                  // flags
    // Present because of flag 0x20, and placed after the filters.
    body.push_back(5);       // blend mode
    body.push_back(0);       // end of records
    const std::size_t first = body.size();
    // The offset counts from the offset field itself, not from the start of the body. Here the
    // actions begin at 41 and the field is at 3, so 38 is written.
    const std::uint16_t offset = static_cast<std::uint16_t>(first - offsetAt);
    body[offsetAt] = static_cast<std::uint8_t>(offset);
    body[offsetAt + 1] = static_cast<std::uint8_t>(offset >> 8);
    // The size covers the whole entry including this field, so it also leads to the next entry.
    U16(body, 6);            // entry size: 2 + 2 + 2 code bytes
    U16(body, 0x0008);       // conditions
    body.push_back(0x07);
    body.push_back(0x00);
    // Size zero marks the last entry, whose code runs to the end of the tag.
    U16(body, 0);            // last entry
    U16(body, 0x0100);
    body.push_back(0x06);
    body.push_back(0x00);
    const Bytes tag = Tag(34, body);
    CButtonElement button;
    button.SetRawData(tag.data(), static_cast<std::int32_t>(tag.size()));
    button.ReadSwf(8);
    ASSERT_NE(button.actions, nullptr);
    EXPECT_EQ(button.actions->actionKind, CActionElement::kButton);
    EXPECT_FALSE(button.actions->compiled);
    ASSERT_EQ(button.actions->storedBlocks.size(), 2u);
    EXPECT_EQ(button.actions->storedBlocks[0].conditions, 8u);
    EXPECT_EQ(button.actions->storedBlocks[0].code, (Bytes{0x07, 0x00}));
    EXPECT_EQ(button.actions->storedBlocks[1].conditions, 0x100u);
    EXPECT_EQ(button.actions->storedBlocks[1].code, (Bytes{0x06, 0x00}));

    const CKeyFrame* up = button.timeline->layers[0]->FindKeyFrame(0);
    ASSERT_EQ(up->placements.size(), 1u);
    const CPlacement& p = *up->placements[0];
    EXPECT_EQ(p.blendMode, 5);
    // The filters as the SWF reader reads them.
    ASSERT_NE(p.GetFrame(0), nullptr);
    const auto& filters = p.GetFrame(0)->filters;
    ASSERT_EQ(filters.size(), 2u);
    // A dynamic_cast to a reference throws on a wrong type, so a mixed-up filter order fails here
    // and not in the value checks.
    const auto& blur = dynamic_cast<const CBlurFilter&>(*filters[0]);
    EXPECT_EQ(blur.blurX, 0x10000);
    EXPECT_EQ(blur.passes, 2);
    const auto& glow = dynamic_cast<const CGlowFilter&>(*filters[1]);
    // The bytes 11 22 33 44 arrive as red, green, blue, alpha, and red ends up in the lowest byte
    // of the value.
    EXPECT_EQ(glow.color, 0x44332211u);
    EXPECT_EQ(glow.blurY, 0x20000);
    EXPECT_EQ(glow.strength, 0x100);
    EXPECT_EQ(glow.flags, 0x21);

    // Copies own their actions: deleting both frees two elements.
    auto copy = button.Clone();
    auto& other = static_cast<CButtonElement&>(*copy);
    ASSERT_NE(other.actions, nullptr);
    EXPECT_NE(other.actions.get(), button.actions.get());
    EXPECT_EQ(other.actions->storedBlocks.size(), 2u);
}

TEST_F(Buttons, DefineButtonActionsAndCutData) {
    AddClip(5);
    Bytes body;
    U16(body, 42);
    // The older DefineButton tag, code 7, has no menu byte and no action offset, and its records
    // carry no colour transform. The actions simply follow the zero that ends the records.
    body.push_back(0x01);
    U16(body, 5);
    U16(body, 1);
    body.push_back(0x00);  // matrix
    body.push_back(0);     // end of records
    body.push_back(0x07);
    body.push_back(0x00);
    const Bytes tag = Tag(7, body);
    CButtonElement button;
    button.SetRawData(tag.data(), static_cast<std::int32_t>(tag.size()));
    button.ReadSwf(6);
    EXPECT_FALSE(button.isButton2);
    ASSERT_NE(button.actions, nullptr);
    EXPECT_EQ(button.actions->storedBlocks[0].code, (Bytes{0x07, 0x00}));
    EXPECT_EQ(StateCounts(*button.timeline->layers[0]), (std::vector<std::size_t>{1, 0, 0, 0}));

    // The header promises more than the data holds: reading stops at the data.
    for (std::size_t n : {std::size_t{3}, std::size_t{9}, tag.size() - 1}) {
        // The cuts fall inside the 6-byte header (3), after the id and the first flags byte (9),
        // and one byte before the end, within the action code. Nothing is checked afterwards, so
        // the requirement is that ReadSwf returns without throwing.
        CButtonElement cut;
        cut.SetRawData(tag.data(), static_cast<std::int32_t>(n));
        cut.ReadSwf(6);
    }
    CButtonElement other;
    const Bytes shape = Tag(2, Bytes(4, 0));
    other.SetRawData(shape.data(), static_cast<std::int32_t>(shape.size()));
    other.ReadSwf(6);
    EXPECT_EQ(other.characterId, 0);
}

TEST_F(Buttons, SaveLoadKeepsTheTimeline) {
    CElement* clip = AddClip(5);
    CButtonElement button;
    button.isButton2 = true;
    button.timeline->layers[0]->FindKeyFrame(3)->AddPlacement(clip, CMatrix(), CCxform(), 0);
    CByteWriter w;
    button.Save(w);
    // The qualified name is needed because Bytes alone means the vector alias of this file, not
    // the helper that takes the bytes out of a writer.
    CByteReader r = Reader(elements_test::Bytes(w));
    CButtonElement back;
    back.Load(r);
    EXPECT_EQ(r.GetRemaining(), 0u);
    EXPECT_TRUE(back.isButton2);
    // Just the hit test frame was filled, so the placement must come back in frame 3 and the other
    // three frames must still exist, empty.
    EXPECT_EQ(StateCounts(*back.timeline->layers[0]), (std::vector<std::size_t>{0, 0, 0, 1}));
    std::vector<CElement*> used;
    back.CollectUsedElements(used);
    EXPECT_EQ(used, std::vector<CElement*>{clip});
}

}  // namespace
