/*
 * Checks how WAV data held in memory is parsed and how a sound file is converted to 16-bit WAV.
 * The parser tests build small RIFF files, sometimes damage a few bytes, and expect either the
 * format and data position or a refusal. The conversion tests work on real files in a temporary
 * folder, where the result is an output path that stays empty when no converted file is made. A
 * converted file is read back with the same parser.
 */
#include "Tessel/swf/sound/wav_data.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sound_test_util.h"

using namespace sound_test;

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
    // Stream buffer iterators pass each byte through, where the formatted ones would skip white
    // space. A file that cannot be opened gives an empty vector.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WavFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("wav_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // The conversion places its output below this folder, so the tests can check the location
        // and TearDown removes the results together with the inputs.
        setenv("TESSEL_TEMP_HOME", dir.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

}  // namespace

TEST(WavData, ReadsFormatAndData) {
    auto wav = Wav16(22050, 2, {1, -1, 2, -2, 3, -3});
    WavInfo info;
    size_t offset = 0;
    ASSERT_TRUE(ParseWavData(wav.data(), wav.size(), info, offset));
    EXPECT_EQ(info.channelsMinusOne, 1);
    EXPECT_EQ(info.rateCode, 2);
    EXPECT_TRUE(info.is16Bit);
    EXPECT_EQ(info.sampleFrames, 3u);
    // The samples start after 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk
    // header.
    EXPECT_EQ(offset, 44u);

    size_t at = 0, left = 0;
    // A stereo 16-bit frame is four bytes, so frame 2 starts 8 bytes in and has 4 left. Frame 3 is
    // the end: the call fails but still sets the position and a remainder of zero.
    ASSERT_TRUE(GetWavDataAt(wav.data(), wav.size(), 2, at, left));
    EXPECT_EQ(at, 44u + 8);
    EXPECT_EQ(left, 4u);
    EXPECT_FALSE(GetWavDataAt(wav.data(), wav.size(), 3, at, left));
    EXPECT_EQ(at, 44u + 12);
    EXPECT_EQ(left, 0u);
}

TEST(WavData, OddChunkIsPaddedBeforeData) {
    std::vector<uint8_t> samples = {0x80, 0x90, 0x70};
    // The three bytes of the LIST chunk are followed by a pad byte its size leaves out. A parser
    // that did not skip it would look for the next tag one byte early. The data chunk is odd too,
    // and its pad must not count as a fourth sample.
    auto wav = Riff({{"fmt ", FormatChunk(11025, 1, 8)}, {"LIST", {'a', 'b', 'c'}}, {"data", samples}});
    WavInfo info;
    size_t offset = 0;
    ASSERT_TRUE(ParseWavData(wav.data(), wav.size(), info, offset));
    EXPECT_FALSE(info.is16Bit);
    EXPECT_EQ(info.rateCode, 1);
    EXPECT_EQ(info.sampleFrames, 3u);
    EXPECT_EQ(wav[offset], 0x80);
}

TEST(WavData, RateCodes) {
    const std::pair<uint32_t, int> cases[] = {{5513, 0}, {11024, 1}, {22048, 2}, {44100, 3}, {8000, 8}, {48000, 48}};
    for (auto [hz, code] : cases) {
        auto wav = Riff({{"fmt ", FormatChunk(hz, 1, 16)}, {"data", {0, 0}}});
        uint32_t samples = 0;
        bool is16 = false;
        int channels = -1, rate = -1;
        ASSERT_TRUE(GetWavDataInfo(wav.data(), wav.size(), samples, is16, channels, rate)) << hz;
        EXPECT_EQ(rate, code) << hz;
        // The channel count is reported less one, so 0 is mono, and the two data bytes are one
        // 16-bit frame.
        EXPECT_EQ(channels, 0);
        EXPECT_EQ(samples, 1u);
    }
}

TEST(WavData, BrokenFilesAreRefused) {
    auto good = Wav16(44100, 1, {1, 2});
    std::vector<std::pair<const char*, std::vector<uint8_t>>> cases;
    auto longer = good;
    longer.push_back(0);  // RIFF size no longer matches the buffer
    cases.push_back({"riff size", longer});
    auto notWave = good;
    // Offset 8 is where the form type follows the RIFF tag and size.
    notWave[8] = 'X';
    cases.push_back({"form type", notWave});
    cases.push_back({"data before fmt", Riff({{"data", {0, 0}}, {"fmt ", FormatChunk(44100, 1, 16)}})});
    cases.push_back({"not pcm", Riff({{"fmt ", FormatChunk(44100, 1, 16, 3)}, {"data", {0, 0}}})});
    cases.push_back({"no channels", Riff({{"fmt ", FormatChunk(44100, 0, 16)}, {"data", {0, 0}}})});
    cases.push_back({"six channels", Riff({{"fmt ", FormatChunk(44100, 6, 16)}, {"data", {0, 0}}})});
    cases.push_back({"rate 3000", Riff({{"fmt ", FormatChunk(3000, 1, 16)}, {"data", {0, 0}}})});
    cases.push_back({"short fmt", Riff({{"fmt ", {1, 0, 1, 0}}, {"data", {0, 0}}})});
    cases.push_back({"no data", Riff({{"fmt ", FormatChunk(44100, 1, 16)}})});
    auto runaway = Riff({{"fmt ", FormatChunk(44100, 1, 16)}, {"junk", {1, 2, 3, 4}}, {"data", {0, 0}}});
    // The junk chunk starts at 12 + 24 = 36 with its size four bytes later, so the low byte
    // changes the size from 4 to 255.
    runaway[36 + 4] = 0xFF;  // the junk chunk claims more than the file holds
    cases.push_back({"chunk past end", runaway});
    cases.push_back({"truncated", {'R', 'I', 'F', 'F'}});
    for (const auto& [name, bytes] : cases) EXPECT_FALSE(IsWavData(bytes.data(), bytes.size())) << name;
    // The undamaged file passes, which shows that the changes cause the refusals.
    EXPECT_TRUE(IsWavData(good.data(), good.size()));
}

TEST(WavData, DataChunkIsCutToTheBuffer) {
    auto wav = Wav16(44100, 1, {1, 2, 3});
    wav[40] = 0x00;
    // Bytes 40 to 43 are the data size, now 0x1000. The RIFF size still matches the buffer, so the
    // file passes that check, and the data chunk is shortened where another chunk running past the
    // end is refused.
    wav[41] = 0x10;  // data claims 4096 bytes, the buffer holds 6
    WavInfo info;
    size_t offset = 0;
    ASSERT_TRUE(ParseWavData(wav.data(), wav.size(), info, offset));
    EXPECT_EQ(info.dataSize, 6u);
    EXPECT_EQ(info.sampleFrames, 3u);
}

TEST_F(WavFileTest, SixteenBitWavNeedsNoConversion) {
    auto wav = Wav16(22050, 1, {1, 2, 3, 4});
    auto path = (dir / "plain.wav").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), wav.size());
    // The old text shows that the output is cleared. Success with an empty path means the original
    // file can be used as it is.
    std::string out = "stale";
    EXPECT_TRUE(ConvertSoundFileToWav(path.c_str(), out));
    EXPECT_TRUE(out.empty());
}

TEST_F(WavFileTest, ConversionKeepsTheSamples) {
    // A 24-bit file of 16-bit values converts back without a change.
    auto samples = Sine(5000, 2, 300, 22050, 20000);
    auto path = (dir / "deep.wav").string();
    SF_INFO format{};
    format.samplerate = 22050;
    format.channels = 2;
    // A 24-bit sample holds a 16-bit value with eight zero bits below it, so the way back loses
    // nothing and the comparison can be exact.
    format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &format);
    ASSERT_NE(file, nullptr);
    sf_set_string(file, SF_STR_TITLE, "Tone");
    // The count is in frames, so 5000 covers all 10000 values of the two channels.
    ASSERT_EQ(sf_writef_short(file, samples.data(), 5000), 5000);
    // Closing completes the file, so it has to come before the conversion reads it.
    sf_close(file);

    std::string out;
    ASSERT_TRUE(ConvertSoundFileToWav(path.c_str(), out));
    ASSERT_FALSE(out.empty());
    // Searching backwards from position 0 can match just at the start, which makes this a prefix
    // test.
    EXPECT_EQ(out.rfind(dir.string(), 0), 0u);  // inside the private temporary folder
    EXPECT_NE(out.find("swfsound"), std::string::npos);
    auto bytes = ReadFile(out);
    WavInfo info;
    size_t offset = 0;
    ASSERT_TRUE(ParseWavData(bytes.data(), bytes.size(), info, offset));
    EXPECT_TRUE(info.is16Bit);
    EXPECT_EQ(info.channelsMinusOne, 1);
    EXPECT_EQ(info.rateCode, 2);
    ASSERT_EQ(info.sampleFrames, 5000u);
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(int16_t(bytes[offset + 2 * i] | bytes[offset + 2 * i + 1] << 8), samples[i]) << i;

    SF_INFO read{};
    SNDFILE* converted = sf_open(out.c_str(), SFM_READ, &read);
    ASSERT_NE(converted, nullptr);
    // The title must survive the conversion. A missing one comes back as null and is compared as
    // an empty string.
    const char* title = sf_get_string(converted, SF_STR_TITLE);
    EXPECT_STREQ(title ? title : "", "Tone");
    sf_close(converted);
}

TEST_F(WavFileTest, UnreadableFileFails) {
    std::string out = "stale";
    EXPECT_FALSE(ConvertSoundFileToWav((dir / "missing.wav").c_str(), out));
    // Failure clears the output path as well, so the caller is not left with an old one.
    EXPECT_TRUE(out.empty());
    auto path = (dir / "noise.bin").string();
    std::ofstream(path, std::ios::binary) << "not a sound at all";
    EXPECT_FALSE(ConvertSoundFileToWav(path.c_str(), out));
    EXPECT_FALSE(ConvertSoundFileToWav(nullptr, out));
}
