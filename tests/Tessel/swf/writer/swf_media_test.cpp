/*
 * Checks the bytes of the sound, JPEG, lossless bitmap and video tags, and the zlib helper
 * SwfCompress. Tests serialise a tag into a fresh stream and compare the result, header included,
 * with a written-out array; compressed payloads are unpacked with zlib itself and compared as
 * plain data, so the tests don't depend on the exact compressed bytes. Ids are handed out in order
 * of construction from a shared counter, which the fixture resets, so reordering the tags in a
 * test changes the expected ids.
 */
#include "Tessel/swf/writer/swf_media.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "Tessel/swf/writer/test_bytes.h"

namespace {

using tessel_test::Bytes;
using tessel_test::Contents;

std::vector<uint8_t> Written(CSwfTag& tag) {
    CSwfStream s;
    tag.Write(s);
    return Contents(s);
}

std::vector<uint8_t> Inflate(const uint8_t* data, std::size_t size, std::size_t expected) {
    // Sixteen spare bytes let slightly too long output show up as a wrong size. Anything longer,
    // or a damaged stream, makes uncompress fail and gives an empty vector, which the callers'
    // comparisons reject.
    std::vector<uint8_t> out(expected + 16);
    uLongf length = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &length, data, static_cast<uLong>(size)) != Z_OK) return {};
    out.resize(length);
    return out;
}

class SwfMediaTest : public ::testing::Test {
protected:
    void SetUp() override { CSwfTag::ResetCharacterId(); }
    void TearDown() override { CSwfTag::ResetCharacterId(); }
};

TEST_F(SwfMediaTest, SoundInfoForms) {
    CSwfSoundInfo plain(0x2, false, false, false, false, 0, 0, 0, nullptr);
    CSwfStream a;
    plain.Write(a);
    EXPECT_EQ(Contents(a), Bytes({0x20}));

    CSwfSoundInfo full(0x1, true, true, true, true, 10, 20, 3, std::make_unique<CSwfSoundEnvelope>(0, 100, 200));
    full.AddEnvelope(std::make_unique<CSwfSoundEnvelope>(44100, 0x8000, 0));
    CSwfStream b;
    full.Write(b);
    // The count byte is 2 because the envelope passed to the constructor comes before the added
    // one. Each takes eight bytes: a 32-bit position (44100 is 0xAC44) and two 16-bit levels.
    EXPECT_EQ(Contents(b), Bytes({0x1F, 10, 0, 0, 0, 20, 0, 0, 0, 3, 0, 2,  //
                                  0, 0, 0, 0, 100, 0, 200, 0,                //
                                  0x44, 0xAC, 0, 0, 0, 0x80, 0, 0}));
}

TEST_F(SwfMediaTest, SoundTags) {
    CSwfDefineSoundTag sound;
    EXPECT_EQ(sound.GetCharacterId(), 1);
    sound.format = 2;
    sound.rate = 3;
    sound.size = 1;
    sound.type = 1;
    sound.sampleCount = 1152;
    sound.soundData = {0, 0, 0xFF, 0xFB};
    // The header word 0x038B is tag 14 with length 11. The byte 0x2F packs format 2, rate 3, size
    // 1 and type 1 as 2 << 4 | 3 << 2 | 1 << 1 | 1.
    EXPECT_EQ(Written(sound), Bytes({0x8B, 0x03, 1, 0, 0x2F, 0x80, 0x04, 0, 0, 0, 0, 0xFF, 0xFB}));

    CSwfStartSoundTag start(1, std::make_unique<CSwfSoundInfo>(0, false, true, false, false, 0, 0, 2, nullptr));
    EXPECT_EQ(Written(start), Bytes({0xC5, 0x03, 1, 0, 0x04, 2, 0}));

    CSwfSoundStreamHead2Tag head(0x0E, 2, 1, 1, 576, 3);
    EXPECT_EQ(head.GetCharacterId(), 0);
    // The last constructor argument, 3, is the rate and lands in bits 2 and 3 of 0x2F, although it
    // is passed after the sample count 576 (0x0240).
    EXPECT_EQ(Written(head), Bytes({0x46, 0x0B, 0x0E, 0x2F, 0x40, 0x02, 0, 0}));

    CSwfSoundStreamBlockTag block(std::vector<uint8_t>(10, 7));
    auto bytes = Written(block);
    ASSERT_EQ(bytes.size(), 16u);  // the six-byte long header even for 10 bytes
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 7), Bytes({0xFF, 0x04, 10, 0, 0, 0, 7}));
}

TEST_F(SwfMediaTest, JpegTags) {
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xAA, 0xFF, 0xD9};
    CSwfDefineBitsJpeg2Tag copied(jpeg.data(), 5, true);
    EXPECT_EQ(Written(copied), Bytes({0x4D, 0x05, 1, 0, 0xFF, 0xD8, 0xFF, 0xD9, 0xFF, 0xD8, 0xAA, 0xFF, 0xD9, 0xFF, 0xD9}));

    // Without copying, the tag writes the caller's bytes as they are when written.
    std::vector<uint8_t> shared = {0xAA};
    // With the last argument false the buffer must stay alive and in place until the tag has been
    // written.
    CSwfDefineBitsJpeg2Tag referenced(shared.data(), 1, false);
    shared[0] = 0xBB;
    EXPECT_EQ(Written(referenced), Bytes({0x49, 0x05, 2, 0, 0xFF, 0xD8, 0xFF, 0xD9, 0xBB, 0xFF, 0xD9}));

    std::vector<uint8_t> hundred(100, 0x11);
    std::vector<uint8_t> alpha = {0x78, 0x01};
    CSwfDefineBitsJpeg3Tag jpeg3(hundred.data(), 100, alpha.data(), 2);
    auto bytes = Written(jpeg3);
    ASSERT_EQ(bytes.size(), 6u + 2 + 4 + 4 + 100 + 2 + 2);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, (35 << 6) | 0x3F);
    // This is the third tag built here, hence id 3. The alpha offset 106 counts the four marker
    // bytes in front, the 100 image bytes and the two-byte end marker.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 6, bytes.begin() + 16),
              Bytes({3, 0, 106, 0, 0, 0, 0xFF, 0xD8, 0xFF, 0xD9}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), Bytes({0xFF, 0xD9, 0x78, 0x01}));
}

TEST_F(SwfMediaTest, LosslessColourMappedWithAlpha) {
    std::vector<uint8_t> table(256 * 4);
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i);
    const std::vector<uint8_t> pixels = {1, 2, 3, 0, 4, 5, 6, 0};  // width 3, rows padded to 4
    CSwfDefineBitsLosslessTag bitmap(CSwfDefineBitsLosslessTag::ColorMapped8, 3, 2, 256, table.data(), pixels.data());
    EXPECT_TRUE(bitmap.IsComplete());
    auto bytes = Written(bitmap);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, (36 << 6) | 0x3F);  // long header always
    // The last byte is the table size minus one, which is how 256 colours fit in a byte. The zlib
    // stream follows at offset 14.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 6, bytes.begin() + 14), Bytes({1, 0, 3, 3, 0, 2, 0, 255}));
    auto plain = Inflate(bytes.data() + 14, bytes.size() - 14, 1032);
    ASSERT_EQ(plain.size(), 1024u + 8);
    EXPECT_EQ(std::vector<uint8_t>(plain.begin(), plain.begin() + 1024), table);
    EXPECT_EQ(std::vector<uint8_t>(plain.begin() + 1024, plain.end()), pixels);
}

TEST_F(SwfMediaTest, LosslessTrueColourHasNoTableByte) {
    const std::vector<uint8_t> pixels = {0xFF, 1, 2, 3, 0xFF, 4, 5, 6};
    CSwfDefineBitsLosslessTag bitmap(CSwfDefineBitsLosslessTag::Rgb32, 2, 1, 0, nullptr, pixels.data(), false);
    auto bytes = Written(bitmap);
    const int header = bytes[0] | bytes[1] << 8;
    EXPECT_EQ(header >> 6, 20);
    ASSERT_NE(header & 0x3F, 0x3F);  // short header for DefineBitsLossless
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 2, bytes.begin() + 9), Bytes({1, 0, 5, 2, 0, 1, 0}));
    EXPECT_EQ(Inflate(bytes.data() + 9, bytes.size() - 9, 8), pixels);

    // The first argument is the format and the second the width. Formats 3, 4 and 5 take one, two
    // and four bytes a pixel, and rows round up to a multiple of four: format 4 at width 3 is 6
    // bytes, so 8.
    EXPECT_EQ(CSwfDefineBitsLosslessTag::RowBytes(3, 3), 4);
    EXPECT_EQ(CSwfDefineBitsLosslessTag::RowBytes(3, 8), 8);
    EXPECT_EQ(CSwfDefineBitsLosslessTag::RowBytes(4, 3), 8);
    EXPECT_EQ(CSwfDefineBitsLosslessTag::RowBytes(5, 3), 12);
}

TEST_F(SwfMediaTest, VideoTags) {
    CSwfDefineVideoStreamTag stream(10, 320, 240, 0x02, 2);
    EXPECT_EQ(Written(stream), Bytes({0x0A, 0x0F, 1, 0, 10, 0, 0x40, 0x01, 0xF0, 0, 0x02, 2}));
    CSwfVideoFrameTag frame(1, 4, {9, 9});
    // A frame refers to its stream by the id passed in and takes none of its own.
    EXPECT_EQ(frame.GetCharacterId(), 0);
    EXPECT_EQ(Written(frame), Bytes({0x46, 0x0F, 1, 0, 4, 0, 9, 9}));
}

TEST_F(SwfMediaTest, CompressionLevels) {
    std::vector<uint8_t> data(1000, 42);
    std::vector<uint8_t> fast, best;
    // Both levels unpack to the same data, so only the zlib header shows whether the requested
    // level was used.
    ASSERT_TRUE(SwfCompress(data.data(), data.size(), 1, fast));
    ASSERT_TRUE(SwfCompress(data.data(), data.size(), 9, best));
    EXPECT_EQ(fast[1], 0x01);  // zlib header FLEVEL of the fastest level
    EXPECT_EQ(best[1], 0xDA);  // and of the best
    EXPECT_EQ(Inflate(best.data(), best.size(), 1000), data);
    std::vector<uint8_t> empty;
    ASSERT_TRUE(SwfCompress(nullptr, 0, 9, empty));
    EXPECT_FALSE(SwfCompress(data.data(), data.size(), 42, fast));  // an invalid level fails
}

}  // namespace
