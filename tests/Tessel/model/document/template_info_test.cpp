/*
 * Checks the byte layout of template descriptors, from the plain kind 0 to kind 1 with its page
 * size, sound loops, optional background sound and password. Save writes the kind as the first
 * integer, but Load expects it to have been read already, so the tests take that integer off the
 * reader before they call Load. LoadDescriptor does this and lets CreateTemplateInfo choose the
 * class by the kind. The tests compare exact bytes, read back saved and older records, and cut a
 * record short to see Load throw.
 */
#include "Tessel/model/document/template_info.h"

#include <gtest/gtest.h>

#include <vector>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/serialize_context.h"

namespace {

std::vector<std::uint8_t> Bytes(const CByteWriter& writer) {
    std::vector<std::uint8_t> bytes(writer.GetSize());
    writer.Flatten(bytes.data());
    return bytes;
}

CByteReader ReaderOf(const std::vector<std::uint8_t>& bytes) {
    CByteReader reader;
    reader.SetData(bytes.size(), bytes.data());
    return reader;
}

// Reads the kind as the document file does, then the descriptor's own part.
std::unique_ptr<CTemplateInfo> LoadDescriptor(const std::vector<std::uint8_t>& bytes) {
    CByteReader reader = ReaderOf(bytes);
    // CreateTemplateInfo makes nothing for -1, so this start value cannot pass for a real kind.
    std::int32_t kind = -1;
    reader.ReadInt(kind);
    std::unique_ptr<CTemplateInfo> info = CreateTemplateInfo(kind);
    if (info) info->Load(reader);
    // Load has to use up the whole record; bytes left over would show that it misread the layout.
    EXPECT_EQ(reader.GetRemaining(), 0u);
    return info;
}

TEST(AlbumFlipInfo, NewDescriptorBytes) {
    CAlbumFlipInfo album;
    album.SetKind(1);
    album.SetPageWidth(900);
    album.SetPageHeight(420);
    CByteWriter writer;
    album.Save(writer);
    // Integers are stored low byte first: 900 is 0x384 and gives 0x84, 3, while 420 is 0x1A4 and
    // gives 0xA4, 1. The loop count was not set, so 1 is the value of a new object.
    const std::vector<std::uint8_t> expected = {
        1, 0, 0, 0,       // kind
        2, 0, 0, 0,       // version
        0x84, 3, 0, 0,    // page width 900
        0xA4, 1, 0, 0,    // page height 420
        1, 0, 0, 0,       // loops
        0,                // no sound
        0, 0, 0, 0,       // empty password
    };
    EXPECT_EQ(Bytes(writer), expected);
    // Five integers, the sound flag and the four-byte password length: 20 + 1 + 4.
    EXPECT_EQ(expected.size(), 25u);
}

TEST(AlbumFlipInfo, RoundTripKeepsEveryField) {
    CAlbumFlipInfo album;
    album.SetPageWidth(1200);
    album.SetPageHeight(520);
    album.SetSoundLoops(7);
    album.SetPassword("open sesame");
    CByteWriter writer;
    album.Save(writer);
    std::unique_ptr<CTemplateInfo> loaded = LoadDescriptor(Bytes(writer));
    ASSERT_NE(loaded, nullptr);
    // SetKind was not called here, so a new album descriptor already carries kind 1.
    ASSERT_EQ(loaded->GetKind(), 1);
    auto* back = dynamic_cast<CAlbumFlipInfo*>(loaded.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetPageWidth(), 1200);
    EXPECT_EQ(back->GetPageHeight(), 520);
    EXPECT_EQ(back->GetSoundLoops(), 7);
    EXPECT_EQ(back->GetPassword(), "open sesame");
    EXPECT_EQ(back->backgroundSound, nullptr);
}

TEST(AlbumFlipInfo, OlderLayouts) {
    // Version 1: the page width follows the kind directly; no password.
    CByteWriter v1;
    // 900 stands where newer records hold their version. It is too large for one, so it is taken
    // as the page width.
    v1.WriteInt(1).WriteInt(900).WriteInt(420).WriteInt(3).WriteBool(false);
    auto loaded = LoadDescriptor(Bytes(v1));
    // A dynamic_cast of a null pointer gives null, so the one check below covers both a missing
    // descriptor and one of the wrong class.
    auto* album = dynamic_cast<CAlbumFlipInfo*>(loaded.get());
    ASSERT_NE(album, nullptr);
    EXPECT_EQ(album->GetPageWidth(), 900);
    EXPECT_EQ(album->GetPageHeight(), 420);
    EXPECT_EQ(album->GetSoundLoops(), 3);
    EXPECT_EQ(album->GetPassword(), "");

    // A version between 3 and 100 reads like version 2 without the password.
    CByteWriter v7;
    // The record ends at the sound flag, so trying to read a password would run past its end.
    v7.WriteInt(1).WriteInt(7).WriteInt(640).WriteInt(480).WriteInt(1).WriteBool(false);
    loaded = LoadDescriptor(Bytes(v7));
    // The assignment above destroyed the first descriptor, so album has to be fetched again before
    // it is used.
    album = dynamic_cast<CAlbumFlipInfo*>(loaded.get());
    ASSERT_NE(album, nullptr);
    EXPECT_EQ(album->GetPageWidth(), 640);
    EXPECT_EQ(album->GetPassword(), "");
}

TEST(AlbumFlipInfo, ShortOrUnreadableRecordThrows) {
    CByteWriter writer;
    CAlbumFlipInfo().Save(writer);
    std::vector<std::uint8_t> bytes = Bytes(writer);
    // The cuts fall after the kind, after the version, before the sound flag, before the password
    // length and one byte short of the end of that length.
    for (std::size_t cut : {4u, 8u, 20u, 21u, 24u}) {
        std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + cut);
        CByteReader reader = ReaderOf(part);
        std::int32_t kind;
        reader.ReadInt(kind);
        CAlbumFlipInfo album;
        EXPECT_THROW(album.Load(reader), CByteReadError) << cut;
    }
    // A password count larger than the record.
    bytes[21] = 0xFF;
    CByteReader reader = ReaderOf(bytes);
    std::int32_t kind;
    reader.ReadInt(kind);
    CAlbumFlipInfo album;
    EXPECT_THROW(album.Load(reader), CByteReadError);
}

TEST(TemplateInfo, PlainDescriptorAndKinds) {
    CTemplateInfo plain;
    CByteWriter writer;
    plain.Save(writer);
    // Kind 0 has no fields of its own, so the record is just the kind.
    EXPECT_EQ(Bytes(writer), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    auto loaded = LoadDescriptor(Bytes(writer));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetKind(), 0);
    EXPECT_EQ(dynamic_cast<CAlbumFlipInfo*>(loaded.get()), nullptr);

    EXPECT_EQ(CreateTemplateInfo(2), nullptr);
    EXPECT_EQ(CreateTemplateInfo(-1), nullptr);
}

TEST(AlbumFlipInfo, ReadFromParametersSizesThePage) {
    CAlbumFlipInfo album;
    album.SetSoundLoops(4);
    // Both samples fit a width of twice the first size plus 100 and a height of the second plus
    // 120: 2 * 550 + 100 = 1200 and 400 + 120 = 520.
    album.ReadFromParameters(1, 550, 400);
    EXPECT_EQ(album.GetPageWidth(), 1200);
    EXPECT_EQ(album.GetPageHeight(), 520);
    // The loop count is not among the parameters and keeps its value.
    EXPECT_EQ(album.GetSoundLoops(), 4);
    album.ReadFromParameters(1, 400, 300);
    EXPECT_EQ(album.GetPageWidth(), 900);
    EXPECT_EQ(album.GetPageHeight(), 420);
    EXPECT_EQ(album.GetKind(), 1);
}

}  // namespace

namespace {

TEST(AlbumFlipInfo, BackgroundSoundSitsBeforeThePassword) {
    // Records are read in the layout of the context's format version.
    CSerializeContext::Instance()->majorVersion = 2;
    CSerializeContext::Instance()->minorVersion = 60;
    CAlbumFlipInfo album;
    album.backgroundSound = CreateElementByType(ElementType::kSound);
    ASSERT_NE(album.backgroundSound, nullptr);
    album.backgroundSound->name = "music";
    album.SetPassword("secret");
    CByteWriter writer;
    album.Save(writer);
    const std::vector<std::uint8_t> bytes = Bytes(writer);
    // After the fixed fields and the has-sound byte comes the sound's record,
    // and the password string ends the record.
    EXPECT_EQ(bytes[20], 1);
    CByteWriter soundOnly;
    album.backgroundSound->Save(soundOnly);
    const std::vector<std::uint8_t> sound = Bytes(soundOnly);
    // 21 bytes come before the sound (five integers and the flag), then 4 for the password length
    // and 6 for "secret".
    ASSERT_EQ(bytes.size(), 21 + sound.size() + 4 + 6);
    // The embedded sound must be byte for byte what the element saves on its own.
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), bytes.begin() + 21));

    std::unique_ptr<CTemplateInfo> loaded = LoadDescriptor(bytes);
    auto* back = dynamic_cast<CAlbumFlipInfo*>(loaded.get());
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->backgroundSound, nullptr);
    EXPECT_EQ(back->backgroundSound->typeCode, ElementType::kSound);
    EXPECT_EQ(back->backgroundSound->name, "music");
    EXPECT_EQ(back->GetPassword(), "secret");
}

}  // namespace
