/*
 * These tests cover a sound reference and the settings it contains: in and out points, loops,
 * effect and envelope. Records are written with Save or by hand and read back through the fixture,
 * whose library resolves the sound's id and whose version selects the layout. The checks centre on
 * what Load derives, such as the loop flag or a custom effect, and on the owner link from the
 * settings to their info.
 */
#include "Tessel/model/elements/sound_info.h"

#include <gtest/gtest.h>

#include "Tessel/model/elements/element_ref.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "elements_test_util.h"

namespace {

using namespace elements_test;

// A stand-in for the sound kind, which only needs its type code here.
struct FakeSound : CAssetElement {
    FakeSound() { typeCode = ElementType::kSound; }
};

TEST(SoundInfo, Constructors) {
    CSoundInfo none;
    EXPECT_EQ(none.useSound, CSoundInfo::kNoSound);
    EXPECT_FALSE(none.hasLoops);
    EXPECT_EQ(none.loopCount, 1);
    // The settings point back to the object that contains them.
    EXPECT_EQ(none.settings.owner, &none);
    FakeSound sound;
    // Passing a sound also selects event use and turns looping on.
    CSoundInfo event(&sound);
    EXPECT_EQ(event.useSound, CSoundInfo::kEventSound);
    EXPECT_EQ(event.sound, &sound);
    EXPECT_TRUE(event.hasLoops);
    EXPECT_EQ(event.settings.owner, &event);
}

TEST_F(ElementsTest, RecordRoundTripResolvesTheSoundAndSyncsTheLoopFlag) {
    auto sound = std::make_unique<FakeSound>();
    sound->characterId = 4;
    // The library takes ownership, so the returned pointer is kept to compare with the loaded one.
    CElement* soundElement = library.Add(std::move(sound), true);

    CSoundInfo source(soundElement);
    source.loopCount = 5;
    source.settings.inPoint = 100;
    source.settings.outPoint = 4000;
    source.settings.effect = CSoundSettings::kFadeIn;
    source.settings.envelopePoints.push_back({10, 20, 30});
    CByteWriter writer;
    source.Save(writer);
    const auto bytes = Bytes(writer);
    // use 4, reference 2, settings 1+4+4+2+1+1+8, loops 1, count 4.
    EXPECT_EQ(bytes.size(), 4u + 2 + 21 + 1 + 4);

    CSoundInfo loaded;
    CByteReader reader = Reader(bytes);
    loaded.Load(reader);
    EXPECT_EQ(loaded.sound, soundElement);
    // Only the info's loopCount was set to 5 above, so this value shows that it is carried over
    // into the settings.
    EXPECT_EQ(loaded.settings.loopCount, 5) << "loops on: the settings take the loop count";
    EXPECT_EQ(loaded.settings.infoFlags & CSoundSettings::kHasLoops, CSoundSettings::kHasLoops);
    EXPECT_EQ(loaded.settings.effect, CSoundSettings::kFadeIn);
    ASSERT_EQ(loaded.settings.envelopePoints.size(), 1u);
    EXPECT_EQ(loaded.settings.envelopePoints[0].rightLevel, 30);

    source.hasLoops = false;
    // With each flag set and hasLoops off, the round trip must clear the loop bit and leave the
    // other seven alone.
    source.settings.infoFlags = 0xFF;
    CByteWriter off;
    source.Save(off);
    CByteReader offReader = Reader(Bytes(off));
    loaded.Load(offReader);
    EXPECT_EQ(loaded.settings.infoFlags, 0xFF & ~CSoundSettings::kHasLoops);
}

TEST_F(ElementsTest, OnlySoundElementsAreTakenAsTheSound) {
    auto clip = std::make_unique<CMovieClipElement>();
    clip->characterId = 9;
    library.Add(std::move(clip), true);
    // Written by hand: use 1, a reference to id 9, default settings, loops off and a count of 1.
    CByteWriter writer;
    writer.WriteInt(1);
    writer.WriteInt16(9);
    CSoundSettings().Save(writer);
    writer.WriteBool(false).WriteInt(1);
    CSoundInfo loaded;
    CByteReader reader = Reader(Bytes(writer));
    loaded.Load(reader);
    EXPECT_EQ(loaded.useSound, 1);
    // Id 9 exists but is a movie clip, so the sound stays null while the use value is kept.
    EXPECT_EQ(loaded.sound, nullptr);
}

TEST_F(ElementsTest, OlderSettingsLackTheEffectByte) {
    CByteWriter writer;
    // Flags, in point, out point, loop count, then a point count of 1 and one 8-byte point: 20
    // bytes without an effect.
    writer.WriteByte(0).WriteUInt32(0).WriteUInt32(0).WriteInt16(1);
    writer.WriteByte(1).WriteUInt32(7).WriteInt16(1).WriteInt16(2);
    const auto bytes = Bytes(writer);
    SetVersion(1, 61);
    CSoundSettings settings;
    CByteReader reader = Reader(bytes);
    settings.Load(reader);
    EXPECT_EQ(reader.GetRemaining(), 0u);
    EXPECT_EQ(settings.effect, CSoundSettings::kCustom) << "points without an effect byte are a custom envelope";
    ASSERT_EQ(settings.envelopePoints.size(), 1u);
    EXPECT_EQ(settings.envelopePoints[0].position, 7u);

    // The newer layout has one more byte before the points, so only 7 bytes remain where a single
    // point needs 8.
    SetVersion(2, 60);
    CSoundSettings current;
    CByteReader again = Reader(bytes);
    EXPECT_THROW(current.Load(again), CByteReadError) << "read as the newer layout the points run short";
}

TEST(SoundInfo, CloneCopiesTheSettingsAndPoints) {
    FakeSound sound;
    CSoundInfo source(&sound);
    source.useSound = CSoundInfo::kStreamSound;
    source.settings.envelopePoints.push_back({1, 2, 3});
    std::unique_ptr<CSoundInfo> copy = source.Clone();
    // Emptied after cloning, so a shared list would show up as empty in the copy.
    source.settings.envelopePoints.clear();
    EXPECT_EQ(copy->sound, &sound);
    EXPECT_EQ(copy->useSound, CSoundInfo::kStreamSound);
    EXPECT_EQ(copy->settings.envelopePoints.size(), 1u);
    // The owner must be the copy itself; a pointer taken over from the source would dangle once
    // the source is gone.
    EXPECT_EQ(copy->settings.owner, copy.get());
}

}  // namespace
