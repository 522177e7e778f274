/*
 * Checks how MP3 data is recognised and measured without decoding it: the size of a leading tag,
 * the fields of one frame header, and the walk from frame to frame that finds a sample or totals
 * the stream. Most inputs are built by hand, with frames that are a header followed by zeros,
 * since the walk needs just the header and the length it implies. The last test runs the same
 * measurement on a stream from the real encoder. Sample totals are expected with 1104 samples of
 * decoder delay taken off.
 */
#include "Tessel/swf/sound/mp3_data.h"

#include <gtest/gtest.h>

#include "sound_test_util.h"

namespace {

// A frame of the given header bytes, filled to its length with zeros.
std::vector<uint8_t> Frame(uint8_t b1, uint8_t b2, uint8_t b3) {
    // The parsed dataLength leaves out the four header bytes, so they are added back: 413 becomes
    // a frame of 417 bytes. A header that does not parse comes back as its bare four bytes.
    std::vector<uint8_t> frame = {0xFF, b1, b2, b3};
    Mp3FrameHeader header;
    if (ParseMp3FrameHeader(frame.data(), header)) frame.resize(size_t(header.dataLength) + 4, 0);
    return frame;
}

std::vector<uint8_t> Repeat(const std::vector<uint8_t>& frame, int count) {
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

}  // namespace

TEST(Mp3Data, Id3v2Size) {
    std::vector<uint8_t> tag = {'I', 'D', '3', 4, 0, 0, 0x00, 0x00, 0x02, 0x01};
    // Each size byte gives seven bits, so 0x02 0x01 is 2 * 128 + 1 = 257, and the ten bytes of the
    // tag header bring it to 267.
    EXPECT_EQ(GetId3v2Size(tag.data(), tag.size()), 267u);
    tag[8] = 0x82;  // a size byte with its top bit set is not a synchsafe size
    EXPECT_EQ(GetId3v2Size(tag.data(), tag.size()), 0u);
    std::vector<uint8_t> other = {'I', 'D', '4', 4, 0, 0, 0, 0, 2, 1};
    EXPECT_EQ(GetId3v2Size(other.data(), other.size()), 0u);
    EXPECT_EQ(GetId3v2Size(tag.data(), 9), 0u);  // too short for a tag header
}

TEST(Mp3Data, FrameHeaders) {
    struct Case {
        uint8_t b1, b2, b3;
        bool valid;
        // Read only where the header is valid.
        int rate = 0, samples = 0, kbps = 0, length = 0, mode = 0;
    };
    // The length is the whole frame, rounded down, less its header. For MPEG-1 that is 144 *
    // 128000 / 44100 = 417, so 413, and a padding bit adds one. The lower-rate versions hold 576
    // samples and use 72 as the factor: 72 * 32000 / 22050 = 104, so 100.
    const Case cases[] = {
        {0xFB, 0x90, 0x00, true, 44100, 1152, 128, 413, 0},  // MPEG-1, 128 kbit/s
        {0xFB, 0x92, 0xC0, true, 44100, 1152, 128, 414, 3},  // padded, mono
        {0xFB, 0x94, 0x40, true, 48000, 1152, 128, 380, 1},
        {0xF3, 0x40, 0x80, true, 22050, 576, 32, 100, 2},    // MPEG-2
        {0xE3, 0x10, 0x00, true, 11025, 576, 8, 48, 0},      // MPEG-2.5
        {0xFB, 0x00, 0x00, false},                           // free format
        {0xFB, 0xF0, 0x00, false},                           // bit-rate index 15
        {0xFB, 0x9C, 0x00, false},                           // reserved sample rate
        {0xFD, 0x90, 0x00, false},                           // Layer II
        {0xEB, 0x90, 0x00, false},                           // reserved version
        {0x7B, 0x90, 0x00, false},                           // broken sync
    };
    for (const Case& c : cases) {
        const uint8_t bytes[4] = {0xFF, c.b1, c.b2, c.b3};
        Mp3FrameHeader header;
        // An assertion stops here on a mismatch, since the fields below mean nothing after a
        // failed parse.
        ASSERT_EQ(ParseMp3FrameHeader(bytes, header), c.valid) << std::hex << int(c.b1) << " " << int(c.b2);
        if (!c.valid) continue;
        EXPECT_EQ(header.sampleRate, c.rate);
        EXPECT_EQ(header.samplesPerFrame, c.samples);
        EXPECT_EQ(header.bitRate, c.kbps);
        EXPECT_EQ(header.dataLength, c.length);
        EXPECT_EQ(header.channelMode, c.mode);
    }
}

TEST(Mp3Data, FrameWalkSkipsTagAndZeros) {
    // The tag takes 10 + 5 bytes and three zeros follow, which puts the first frame at 18.
    std::vector<uint8_t> data = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0};
    auto frames = Repeat(Frame(0xFB, 0x90, 0x00), 4);
    data.insert(data.end(), frames.begin(), frames.end());
    size_t first = 0;
    ASSERT_TRUE(FindFirstMp3Frame(data.data(), data.size(), first));
    EXPECT_EQ(first, 18u);

    size_t offset = 0;
    int index = -1;
    uint32_t start = 0;
    // Sample 2500 lies in the third frame, which covers 2304 to 3455. The result is the frame's
    // byte offset, its index from zero and its first sample, not the sample asked for.
    ASSERT_TRUE(FindMp3Frame(data.data(), data.size(), 2500, offset, index, start));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(start, 2304u);
    EXPECT_EQ(offset, 18u + 2 * 417);
    EXPECT_FALSE(FindMp3Frame(data.data(), data.size(), 4 * 1152, offset, index, start));  // past the end
    EXPECT_FALSE(FindMp3Frame(data.data(), 9, 0, offset, index, start));

    Mp3Info info;
    ASSERT_TRUE(GetMp3Info(data.data(), data.size(), info));
    // The walk counts whole frames and the total then loses the delay: 4608 - 1104 = 3504.
    // FindMp3Frame above works on the positions before that subtraction.
    EXPECT_EQ(info.samples, 4u * 1152 - 1104);
    EXPECT_EQ(info.rateCode, 3);
    EXPECT_TRUE(info.stereo);
    EXPECT_EQ(info.bitRate, 128);
}

TEST(Mp3Data, FreeFormatAndReservedBitRateEndTheWalk) {
    for (uint8_t bad : {uint8_t(0x00), uint8_t(0xF0)}) {
        auto data = Repeat(Frame(0xFB, 0x90, 0x00), 2);
        const uint8_t stop[4] = {0xFF, 0xFB, bad, 0x00};
        data.insert(data.end(), stop, stop + 4);
        // The zeros leave room for a full frame behind the bad header, so the walk ends because of
        // the header and not for want of data.
        data.resize(data.size() + 600, 0);
        Mp3Info info;
        ASSERT_TRUE(GetMp3Info(data.data(), data.size(), info));
        EXPECT_EQ(info.samples, 2u * 1152 - 1104);
        size_t offset = 0;
        int index = 0;
        uint32_t start = 0;
        // Sample 2400 would be in a third frame, but the two good ones end at 2304.
        EXPECT_FALSE(FindMp3Frame(data.data(), data.size(), 2400, offset, index, start));
    }
}

TEST(Mp3Data, NotMp3) {
    std::vector<uint8_t> data(100, 0x41);
    Mp3Info info;
    EXPECT_FALSE(GetMp3Info(data.data(), data.size(), info));
    EXPECT_FALSE(info.isMp3);
    size_t offset = 0;
    EXPECT_FALSE(FindFirstMp3Frame(data.data(), data.size(), offset));
    // A tag whose size runs past the data leaves nothing to walk.
    std::vector<uint8_t> tag = {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0xFF, 0xFB, 0x90, 0x00};
    EXPECT_FALSE(FindFirstMp3Frame(tag.data(), tag.size(), offset));
    // A single frame holds fewer samples than the decoder delay.
    auto one = Frame(0xF3, 0x40, 0x80);
    // One frame of 576 samples is less than 1104, so no length can be given, yet isMp3 still
    // reports that a frame was found.
    EXPECT_FALSE(GetMp3Info(one.data(), one.size(), info));
    EXPECT_TRUE(info.isMp3);
}

TEST(Mp3Data, EncodedStreamIsMeasured) {
    auto mono = sound_test::Sine(22050, 1, 440, 22050, 8000);
    auto mp3 = sound_test::EncodeMp3(22050, 32, mono);
    Mp3Info info;
    ASSERT_TRUE(GetMp3Info(mp3.data(), mp3.size(), info));
    EXPECT_EQ(info.rateCode, 2);
    EXPECT_EQ(info.bitRate, 32);
    EXPECT_FALSE(info.stereo);
    // The input and the two frames of silence behind it, in whole frames.
    EXPECT_GE(info.samples, 22050u);
    EXPECT_LE(info.samples, 22050u + 2304 + 2 * 576);
}
