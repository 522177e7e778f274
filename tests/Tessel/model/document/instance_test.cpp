/*
 * Checks how a placed element with its effects and settings is stored and measured, and how a
 * scene background positions such a placement. An instance points at an element that the library
 * or the test owns; its record holds the character id, which Load looks up in the library it is
 * given. Record tests save, load and save again, build records of versions 1 to 3 by hand, or cut
 * them short. The others follow frame and part counts as effects, groups and text change.
 */
#include "Tessel/model/document/instance.h"

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/core/values/rgba.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/model/streams/stream_io.h"
#include "model_support.h"

namespace {

// The library owns the clips, so the pointers from AddClip stay good while the fixture lives. Each
// test gets a fixture object of its own and starts with an empty library.
class InstanceTest : public model_test::ModelTest {
protected:
    // A movie clip in the library with the character id.
    CMovieClipElement* AddClip(std::uint16_t id) {
        auto clip = std::make_unique<CMovieClipElement>();
        clip->characterId = id;
        return static_cast<CMovieClipElement*>(library.Add(std::move(clip), true));
    }
    CLibrary library;
};

// The record image of an instance of the given version, as an older program
// wrote it, followed by no effects and an empty parameter set.
std::vector<std::uint8_t> OldRecord(std::int16_t version, std::uint16_t characterId, IStream* parameterSet) {
    // The writer collects the fixed fields, which WriteBytesToStream puts out behind a byte count.
    // The number of effects and the parameter set follow outside that count. The order of these
    // writes is the record format.
    CByteWriter writer;
    writer.WriteInt16(version);
    writer.WriteString("old");
    writer.WriteInt16(static_cast<std::int16_t>(characterId));
    CMatrix().Save(writer);
    CCxform().Save(writer);
    writer.WriteInt(0).WriteInt(0);
    writer.WriteString("");
    writer.WriteByte(0).WriteUInt32(0xFFFFFF).WriteInt(0).WriteInt(1);
    // Version 2 added the locked flag and version 3 the visible one. The values 1 and false differ
    // from the 0 and true that a load leaves without them, so the tests can tell a field that was
    // read from a default.
    if (version > 1) writer.WriteInt(1);
    if (version > 2) writer.WriteBool(false);
    ComPtr<IStream> stream;
    CreateMemoryStream(stream.Receive());
    WriteBytesToStream(stream.Get(), writer);
    CStreamIO(stream.Get()).WriteDWord(0);
    auto parameters = model_test::ModelTest::Contents(parameterSet);
    stream->Write(parameters.data(), static_cast<ULONG>(parameters.size()), nullptr);
    return model_test::ModelTest::Contents(stream.Get());
}

TEST_F(InstanceTest, RecordRoundTripKeepsEveryField) {
    const GUID spin = AddEffect(1, {"Spin", 1, 10});
    LoadEffects();
    CMovieClipElement* clip = AddClip(7);
    CMatrix matrix(2.0f, 0.5f, 0.25f, -0.25f, 100, -200);
    CCxform cxform;
    cxform.alphaMul = 0.5f;
    cxform.redAdd = 10;
    CInstance instance(clip, matrix, cxform);
    instance.name = "ball";
    instance.actionScript = "stop();";
    instance.transformCenterX = 11;
    instance.transformCenterY = -12;
    instance.colorMode = 2;
    instance.fadeColor = 0x123456;
    instance.mask = 1;
    instance.expanded = 0;
    instance.locked = 1;
    instance.visible = false;
    auto effect = std::make_unique<CEffectInstance>(spin);
    effect->start = 3;
    effect->length = 8;
    instance.effects.push_back(std::move(effect));

    ComPtr<IStream> stream = NewStream();
    ASSERT_EQ(instance.Save(stream.Get(), 0), S_OK);
    const std::vector<std::uint8_t> bytes = Contents(stream.Get());
    // The counted image starts with version 3 and the name.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 4, bytes.begin() + 6), (std::vector<std::uint8_t>{3, 0}));

    CInstance loaded;
    ASSERT_EQ(loaded.Load(stream.Get(), &library), S_OK);
    EXPECT_EQ(loaded.element, clip);
    EXPECT_EQ(loaded.name, "ball");
    EXPECT_EQ(loaded.actionScript, "stop();");
    EXPECT_EQ(loaded.matrix.scaleX, 2.0f);
    EXPECT_EQ(loaded.matrix.translateY, -200);
    EXPECT_EQ(loaded.cxform.alphaMul, 0.5f);
    EXPECT_EQ(loaded.cxform.redAdd, 10);
    EXPECT_EQ(loaded.transformCenterX, 11);
    EXPECT_EQ(loaded.transformCenterY, -12);
    EXPECT_EQ(loaded.colorMode, 2);
    EXPECT_EQ(loaded.fadeColor, 0x123456u);
    EXPECT_EQ(loaded.mask, 1);
    EXPECT_EQ(loaded.expanded, 0);
    EXPECT_EQ(loaded.locked, 1);
    EXPECT_FALSE(loaded.visible);
    ASSERT_EQ(loaded.effects.size(), 1u);
    EXPECT_EQ(loaded.effects[0]->GetName(), "Spin");
    // The effect starts at 3 and runs for 8 frames, so the instance needs 3 + 8 = 11.
    EXPECT_EQ(loaded.GetFrameCount(), 11);

    ComPtr<IStream> again = NewStream();
    ASSERT_EQ(loaded.Save(again.Get(), 0), S_OK);
    EXPECT_EQ(Contents(again.Get()), bytes);
}

TEST_F(InstanceTest, OlderVersionsKeepDefaults) {
    AddClip(3);
    ComPtr<IStream> parameters = NewStream();
    ComPtr<ITSL_Parameters> set = CreateParameterSet();
    ASSERT_EQ(SaveParameterSet(set.Get(), parameters.Get(), 0), S_OK);

    CInstance v1;
    ASSERT_EQ(v1.Load(StreamOf(OldRecord(1, 3, parameters.Get())).Get(), &library), S_OK);
    EXPECT_EQ(v1.locked, 0);
    EXPECT_TRUE(v1.visible);
    CInstance v2;
    ASSERT_EQ(v2.Load(StreamOf(OldRecord(2, 3, parameters.Get())).Get(), &library), S_OK);
    EXPECT_EQ(v2.locked, 1);
    EXPECT_TRUE(v2.visible);
    CInstance v3;
    ASSERT_EQ(v3.Load(StreamOf(OldRecord(3, 3, parameters.Get())).Get(), &library), S_OK);
    EXPECT_FALSE(v3.visible);

    // A character id no element has, and a version out of range.
    CInstance missing;
    // The first argument is the version and the second the character id: here a good version with
    // id 4, which is not in the library, and below version 4 with the known id 3.
    EXPECT_EQ(missing.Load(StreamOf(OldRecord(3, 4, parameters.Get())).Get(), &library), E_FAIL);
    CInstance future;
    EXPECT_EQ(future.Load(StreamOf(OldRecord(4, 3, parameters.Get())).Get(), &library), E_FAIL);
}

TEST_F(InstanceTest, TruncatedRecordsFailCleanly) {
    CMovieClipElement* clip = AddClip(1);
    CInstance instance(clip, CMatrix(), CCxform());
    ComPtr<IStream> stream = NewStream();
    ASSERT_EQ(instance.Save(stream.Get(), 0), S_OK);
    const std::vector<std::uint8_t> bytes = Contents(stream.Get());
    // A cut can fall in the counted fields, the number of effects or the parameter set. No
    // shortened record may load, so data missing at the end is not mistaken for defaults.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        CInstance loaded;
        std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        EXPECT_TRUE(FAILED(loaded.Load(StreamOf(part).Get(), &library))) << cut;
    }
}

TEST_F(InstanceTest, FrameArithmeticAndParts) {
    CInstance empty;
    EXPECT_EQ(empty.GetFrameCount(), 1);
    EXPECT_EQ(empty.GetEffectSpan(), 1);
    EXPECT_FALSE(empty.CanSaveEffectSettings());
    EXPECT_EQ(empty.CountEffectParts(), 1);

    // A clip's own length counts.
    CMovieClipElement* clip = AddClip(1);
    clip->timeline->layers.push_back(std::make_unique<CLayer>("", 30));
    CInstance placed(clip, CMatrix(), CCxform());
    EXPECT_EQ(placed.GetFrameCount(), 30);

    for (auto [start, length] : {std::pair{4, 6}, std::pair{2, 3}}) {
        auto effect = std::make_unique<CEffectInstance>();
        effect->start = start;
        effect->length = length;
        empty.effects.push_back(std::move(effect));
    }
    // The effects cover frames 4 to 10 and 2 to 5, ends not included. The count is the latest end,
    // 10, and the span runs from the earliest start to that end: 10 - 2 = 8.
    EXPECT_EQ(empty.GetFrameCount(), 10);
    EXPECT_EQ(empty.GetMinEffectStart(), 2);
    EXPECT_EQ(empty.GetEffectSpan(), 8);
    EXPECT_TRUE(empty.CanSaveEffectSettings());
    EXPECT_EQ(empty.GetEffect(1)->start, 2);
    EXPECT_EQ(empty.GetEffect(2), nullptr);
    EXPECT_EQ(empty.GetEffect(-1), nullptr);
}

TEST_F(InstanceTest, GroupsAndTheirParts) {
    CMovieClipElement* a = AddClip(1);
    CMovieClipElement* group = AddClip(2);
    group->isGroup = true;
    group->timeline->flags = 0x40000000;
    auto layer = std::make_unique<CLayer>("", 1);
    // Placements are counted, not distinct elements: the same clip placed five times makes five
    // parts.
    for (int i = 0; i < 5; ++i) {
        auto placement = std::make_unique<CPlacement>();
        placement->SetElement(a);
        layer->keyFrames.front()->placements.push_back(std::move(placement));
    }
    group->timeline->layers.push_back(std::move(layer));
    EXPECT_TRUE(IsGroupElement(group));
    CInstance instance(group, CMatrix(), CCxform());
    EXPECT_EQ(instance.CountEffectParts(), 5);

    VARIANT no;
    VariantInit(&no);
    no.vt = VT_BOOL;
    no.boolVal = VARIANT_FALSE;
    CComBSTR key("Common.BreakApart");
    // Until this value is set to false the group counts as broken apart. With it off, the whole
    // group is one part.
    instance.commonParameters->SetValue(key.Get(), no);
    EXPECT_EQ(instance.CountEffectParts(), 1);

    // IsGroupElement needs the isGroup mark, the timeline flag and a key frame of one frame, all
    // at once. The conditions are spoiled one at a time, with the earlier one put back first, so
    // each false result has a single cause.
    group->timeline->layers.front()->keyFrames.front()->length = 2;
    EXPECT_FALSE(IsGroupElement(group));
    group->timeline->layers.front()->keyFrames.front()->length = 1;
    group->isGroup = false;
    EXPECT_FALSE(IsGroupElement(group));
    group->isGroup = true;
    group->timeline->flags = 0;
    EXPECT_FALSE(IsGroupElement(group));
    EXPECT_FALSE(IsGroupElement(a));
}

TEST_F(InstanceTest, BackgroundMatrixByMode) {
    CMovieClipElement* picture = AddClip(1);
    picture->bounds = {0, 0, 100, 50};
    CSceneBackground background;
    background.SetContent(std::make_unique<CInstance>(picture, CMatrix(), CCxform()));
    // The scene is passed as 400 by 300, while the matrix moves in units of a twentieth of that,
    // so the scene measures 8000 by 6000 with its centre at 4000, 3000. Centred, the 100 by 50
    // picture moves by 4000 - 50 = 3950 and 3000 - 25 = 2975.
    struct Case {
        std::int32_t mode;
        std::int32_t tx, ty;
    } cases[] = {
        {CSceneBackground::kCentered, 4000 - 50, 3000 - 25},
        {CSceneBackground::kTopLeft, 0, 0},
        {CSceneBackground::kTopRight, 8000 - 100, 0},
        {CSceneBackground::kBottomLeft, 0, 6000 - 50},
        {CSceneBackground::kBottomRight, 7900, 5950},
    };
    for (const Case& c : cases) {
        background.mode = c.mode;
        CMatrix m = background.ComputeMatrix(400, 300);
        EXPECT_EQ(m.translateX, c.tx) << c.mode;
        EXPECT_EQ(m.translateY, c.ty) << c.mode;
        EXPECT_EQ(m.scaleX, 1.0f);
    }
    background.mode = CSceneBackground::kStretched;
    CMatrix stretched = background.ComputeMatrix(400, 300);
    // The scales are 8000 / 100 = 80 and 6000 / 50 = 120. The picture's centre at 50, 25 is scaled
    // along with it, so both moves come to 0.
    EXPECT_FLOAT_EQ(stretched.scaleX, 80.0f);
    EXPECT_FLOAT_EQ(stretched.scaleY, 120.0f);
    EXPECT_EQ(stretched.translateX, 4000 - 50 * 80);
    EXPECT_EQ(stretched.translateY, 3000 - 25 * 120);

    // Original and unknown modes keep the matrix; a vertical line cannot be
    // stretched.
    background.GetContent()->matrix.translateX = 77;
    for (std::int32_t mode : {std::int32_t{CSceneBackground::kOriginal}, -1, 9}) {
        background.mode = mode;
        EXPECT_EQ(background.ComputeMatrix(400, 300).translateX, 77);
    }
    // The width is now 0, and a scale of 8000 / 0 has no value, so the content's matrix is
    // returned as it is, with scale 1 and the move of 77.
    picture->bounds = {10, 0, 10, 50};
    background.mode = CSceneBackground::kStretched;
    EXPECT_EQ(background.ComputeMatrix(400, 300).scaleX, 1.0f);
    EXPECT_EQ(background.ComputeMatrix(400, 300).translateX, 77);
}

TEST_F(InstanceTest, BackgroundRecord) {
    CMovieClipElement* picture = AddClip(9);
    CSceneBackground background;
    background.mode = CSceneBackground::kTopRight;
    background.SetContent(std::make_unique<CInstance>(picture, CMatrix(), CCxform()));
    ComPtr<IStream> stream = NewStream();
    ASSERT_EQ(background.Save(stream.Get()), S_OK);
    std::vector<std::uint8_t> bytes = Contents(stream.Get());
    // Two bytes of version, then the mode in four bytes, low byte first; the content follows them.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 6),
              (std::vector<std::uint8_t>{1, 0, 3, 0, 0, 0}));
    std::unique_ptr<CSceneBackground> loaded = CreateSceneBackground(stream.Get(), &library);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->mode, CSceneBackground::kTopRight);
    EXPECT_EQ(loaded->GetContent()->element, picture);

    bytes[0] = 2;
    EXPECT_EQ(CreateSceneBackground(StreamOf(bytes).Get(), &library), nullptr);
    // Five bytes end inside the mode. The version goes back to 1 so that the short length is the
    // one reason to fail.
    bytes.resize(5);
    bytes[0] = 1;
    EXPECT_EQ(CreateSceneBackground(StreamOf(bytes).Get(), &library), nullptr);

    // TakeContent hands over ownership and leaves null behind. SetContent stores the object it is
    // given and not a copy, so the address stays the same.
    std::unique_ptr<CInstance> taken = loaded->TakeContent();
    EXPECT_EQ(loaded->GetContent(), nullptr);
    CInstance* raw = taken.get();
    loaded->SetContent(std::move(taken));
    EXPECT_EQ(loaded->GetContent(), raw);
}

}  // namespace

namespace {

class TextPartsTest : public model_test::ModelTest {};

TEST_F(TextPartsTest, TextsCountTheirVisibleCharacters) {
    // The instance gets a plain pointer and does not own the text. The text is declared first and
    // so is destroyed after the instance.
    auto text = std::make_unique<CTextElement>();
    for (char16_t code : std::u16string(u"a b\tc")) text->AddRun(code, nullptr, CRGBA(), 0, 0, 12, 0);
    CInstance instance(text.get(), CMatrix(), CCxform());
    // The letters a, b and c count; the space and the tab do not.
    EXPECT_EQ(instance.CountEffectParts(), 3);

    VARIANT no;
    VariantInit(&no);
    no.vt = VT_BOOL;
    no.boolVal = VARIANT_FALSE;
    CComBSTR key("Common.BreakApart");
    instance.commonParameters->SetValue(key.Get(), no);
    EXPECT_EQ(instance.CountEffectParts(), 1);

    auto spaces = std::make_unique<CTextElement>();
    for (char16_t code : std::u16string(u"  \r\n")) spaces->AddRun(code, nullptr, CRGBA(), 0, 0, 12, 0);
    CInstance blank(spaces.get(), CMatrix(), CCxform());
    // Spaces and line ends alone would add up to 0 parts, but the count does not go below 1; the
    // same holds for a text without runs.
    EXPECT_EQ(blank.CountEffectParts(), 1);
    auto empty = std::make_unique<CTextElement>();
    CInstance none(empty.get(), CMatrix(), CCxform());
    EXPECT_EQ(none.CountEffectParts(), 1);
}

}  // namespace
