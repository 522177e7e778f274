/*
 * Checks a sound element from taking in data to exporting it. Bytes arrive through SetSoundData,
 * ImportFile or Load, and the tests then read the resulting format, sample count, rate code and
 * stereo flag. Export takes two steps: GetMp3ExportParams picks rate, bit rate and channels, and
 * EncodeMp3 works with them, copying or re-encoding. The last test turns to a single use of a
 * sound, whose envelope must be prepared again after its settings change. Files go to a directory
 * per process that is removed after each test.
 */
#include "Tessel/model/elements/sound_element.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <filesystem>

#include "Tessel/model/elements/elements_test_util.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/swf/sound/lame_api.h"
#include "Tessel/swf/sound/mp3_data.h"
#include "Tessel/swf/sound/mp3_decoder.h"
#include "Tessel/swf/sound/sound_test_util.h"
#include "media_test_util.h"

using namespace elements_test;
using namespace sound_test;

namespace {

// SetSoundData takes ownership of a heap array, so the bytes of a vector have to be copied into
// one first.
std::unique_ptr<std::uint8_t[]> Own(const std::vector<std::uint8_t>& bytes) {
    auto data = std::make_unique<std::uint8_t[]>(bytes.size());
    std::memcpy(data.get(), bytes.data(), bytes.size());
    return data;
}

// A sound element holding the bytes, analysed.
std::unique_ptr<CSoundElement> Sound(const std::vector<std::uint8_t>& bytes) {
    auto sound = std::make_unique<CSoundElement>();
    // A failed EXPECT does not stop the test, so the element is returned even if its data was
    // refused.
    EXPECT_TRUE(sound->SetSoundData(Own(bytes), std::int32_t(bytes.size())));
    return sound;
}

class SoundElementTest : public ElementsTest {
protected:
    void SetUp() override {
        ElementsTest::SetUp();
        // The process id keeps test processes that run side by side out of each other's directory.
        dir = std::filesystem::temp_directory_path() / ("sound_element_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // The final 1 overwrites a value that the environment or an earlier test has set.
        setenv("TESSEL_TEMP_HOME", dir.c_str(), 1);
    }
    void TearDown() override {
        // Tests in one process share the same path, so removing the directory gives the next one
        // an empty start.
        std::filesystem::remove_all(dir);
        ElementsTest::TearDown();
    }
    std::filesystem::path dir;
};

}  // namespace

TEST_F(SoundElementTest, WavFacts) {
    auto sound = Sound(Wav16(22050, 1, std::vector<std::int16_t>(22050, 100)));
    EXPECT_EQ(sound->soundFormat, kSoundWav);
    EXPECT_DOUBLE_EQ(sound->GetDuration(), 1.0);
    // 22050 samples at 22050 Hz last one second, which is 44100 samples on the 44.1 kHz scale.
    EXPECT_EQ(sound->GetSampleCount44k(), 44100u);
    EXPECT_EQ(sound->GetSampleRateHz(), 22050);
    EXPECT_EQ(sound->is16Bit, 1);
    EXPECT_EQ(sound->isStereo, 0);
    // For WAV data the PCM preview is the one that gets filled; the MP3 test below reads the wave
    // preview.
    EXPECT_TRUE(sound->GetWavePreview().empty());
    EXPECT_EQ(sound->GetPcmPreview().size(), 5511u);  // one byte per sample at 5512 Hz

    auto unknown = std::make_unique<CSoundElement>();
    std::vector<std::uint8_t> junk(100, 0x42);
    // Bytes of no known format are refused, and the element reports no format and a duration of 0.
    EXPECT_FALSE(unknown->SetSoundData(Own(junk), 100));
    EXPECT_EQ(unknown->soundFormat, kSoundNone);
    EXPECT_EQ(unknown->GetDuration(), 0.0);
}

TEST_F(SoundElementTest, Mp3FactsAndPreview) {
    auto mp3 = EncodeMp3(22050, 32, Sine(22050, 1, 300, 22050, 12000));
    // An ID3 tag: ten header bytes ending in the size 4, then four bytes of content. The analysis
    // has to get past these 14 bytes to reach the first MP3 frame.
    std::vector<std::uint8_t> tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 4, 'a', 'b', 'c', 'd'};
    tagged.insert(tagged.end(), mp3.begin(), mp3.end());
    auto sound = Sound(tagged);
    EXPECT_EQ(sound->soundFormat, kSoundMp3);
    EXPECT_EQ(sound->rateCode, 2);
    EXPECT_EQ(sound->bitRate, 32);
    EXPECT_EQ(sound->is16Bit, 1);
    // MP3 data consists of whole frames, so the count may exceed the 22050 samples that went in.
    EXPECT_GE(sound->sampleCount, 22050u);
    // Every 4th decoded value (22050 / 5512) of all decoded samples after the delay.
    EXPECT_NEAR(double(sound->GetWavePreview().size()), sound->sampleCount / 4.0, 2);
    auto& preview = sound->GetWavePreview();
    auto [low, high] = std::minmax_element(preview.begin(), preview.end());
    // Preview values are bytes centred on 128. The tone has to reach below 98 and above 158, which
    // a silent or one-sided preview would not do.
    EXPECT_LT(*low, 128 - 30);
    EXPECT_GT(*high, 128 + 30);
}

TEST_F(SoundElementTest, SaveLoadRoundTrip) {
    auto sound = Sound(Wav16(11025, 2, std::vector<std::int16_t>(200, -5)));
    sound->exportMode = 2;
    sound->exportBitRate = 64;
    sound->exportRateCode = 3;
    sound->exportStereo = 1;
    sound->sourceName = "C:\\sounds\\click.wav";
    CByteWriter writer;
    sound->Save(writer);
    auto bytes = Bytes(writer);
    auto reader = Reader(bytes);
    CSoundElement loaded;
    loaded.Load(reader);
    EXPECT_EQ(reader.GetRemaining(), 0u);
    EXPECT_EQ(loaded.GetSoundDataLength(), sound->GetSoundDataLength());
    EXPECT_EQ(std::memcmp(loaded.GetSoundData(), sound->GetSoundData(), std::size_t(sound->GetSoundDataLength())), 0);
    // 200 interleaved values in two channels make 100 samples, because sampleCount counts each
    // channel's samples once.
    EXPECT_EQ(loaded.sampleCount, 100u);
    EXPECT_EQ(loaded.isStereo, 1);
    EXPECT_EQ(loaded.rateCode, 1);
    EXPECT_EQ(loaded.exportBitRate, 64);
    EXPECT_EQ(loaded.exportRateCode, 3);
    EXPECT_EQ(loaded.exportStereo, 1);
    EXPECT_EQ(loaded.exportMode, 2);
    EXPECT_EQ(loaded.sourceName, "C:\\sounds\\click.wav");

    // Three bytes short, the record cannot be read to its end, and Load has to throw instead of
    // filling the gap with zeros as the font tag reader does.
    bytes.resize(bytes.size() - 3);
    auto shortReader = Reader(bytes);
    CSoundElement broken;
    EXPECT_THROW(broken.Load(shortReader), CByteReadError);
}

TEST_F(SoundElementTest, OlderLayouts) {
    auto wav = Wav16(22050, 1, std::vector<std::int16_t>(2205, 3000));
    // 1.61: items 1-7, export format, stereo and rate, the preview; no more.
    SetVersion(1, 61);
    {
        CByteWriter writer;
        media_test::WriteOldElementBase(writer);
        writer.AddBlob(wav.data(), wav.size());
        // Format, duration, sample count, 16-bit flag, stereo flag and rate code, in that order;
        // 2205 samples at 22050 Hz are the 0.1 seconds given.
        writer.WriteByte(kSoundWav).WriteDouble(0.1).WriteUInt32(2205).WriteByte(1).WriteByte(0).WriteByte(2);
        writer.WriteByte(2).WriteByte(0).WriteByte(1);
        writer.AddBlob(nullptr, 0);
        auto bytes = Bytes(writer);
        auto reader = Reader(bytes);
        CSoundElement sound;
        sound.Load(reader);
        EXPECT_EQ(reader.GetRemaining(), 0u);
        // This layout holds no export bit rate, so 32 is what Load leaves there. The export format
        // byte 2 written above does not turn into an export mode, which ends up as 0.
        EXPECT_EQ(sound.exportBitRate, 32);
        EXPECT_EQ(sound.exportMode, 0);
        EXPECT_EQ(sound.sampleCount, 2205u);
    }
    // 1.5: items 1-7, then the preview is built; a stored count of 0 is analysed.
    SetVersion(1, 5);
    {
        CByteWriter writer;
        media_test::WriteOldElementBase(writer);
        writer.AddBlob(wav.data(), wav.size());
        // Duration, count, flags and rate code are all stored as 0, so the right values after
        // loading must have been worked out from the WAV bytes.
        writer.WriteByte(kSoundWav).WriteDouble(0.0).WriteUInt32(0).WriteByte(0).WriteByte(0).WriteByte(0);
        auto bytes = Bytes(writer);
        auto reader = Reader(bytes);
        CSoundElement sound;
        sound.Load(reader);
        EXPECT_EQ(reader.GetRemaining(), 0u);
        EXPECT_EQ(sound.sampleCount, 2205u);
        EXPECT_EQ(sound.rateCode, 2);
        EXPECT_EQ(sound.is16Bit, 1);
        EXPECT_NEAR(sound.duration, 0.1, 1e-9);
        EXPECT_EQ(sound.GetPcmPreview().size(), 551u);
    }
}

TEST_F(SoundElementTest, Mp3ExportParams) {
    struct Case {
        // The first three are inputs and the last two the expected results. rateCode is either a
        // code from 0 to 3 or, for rates without a code, the rate in kHz: 48, 32, 16 or 8.
        int rateCode, bitRate, channelMode;
        int rate, kbps;
    };
    const Case cases[] = {
        {48, 128, 1, 44100, 128},  // 48 kHz is exported at 44.1 kHz
        {3, 100, 2, 44100, 112},   // next MPEG-1 rate
        {32, 256, 0, 44100, 256},  // the export rate picks the MPEG-1 list
        {2, 24, 1, 22050, 24},
        {2, 200, 1, 22050, 16},    // above the MPEG-2 list
        {8, 8, 3, 11025, 8},
        {0, 8, 3, 5512, 8},
        {16, 64, 3, 22050, 64},
    };
    for (const Case& c : cases) {
        CSoundElement sound;
        // The element gets no sound bytes at all: the parameters are chosen from these fields
        // alone.
        sound.soundFormat = kSoundMp3;
        sound.rateCode = std::uint8_t(c.rateCode);
        sound.bitRate = std::uint16_t(c.bitRate);
        // Channel mode 3 is mono in MP3; the other modes count as two channels.
        sound.isStereo = c.channelMode != 3;
        int rate = 0, kbps = 0;
        bool stereo = false;
        sound.GetMp3ExportParams(rate, kbps, stereo);
        EXPECT_EQ(rate, c.rate) << c.rateCode;
        EXPECT_EQ(kbps, c.kbps) << c.rateCode << " " << c.bitRate;
        EXPECT_EQ(stereo, c.channelMode != 3);
    }
    CSoundElement wav;
    wav.soundFormat = kSoundWav;
    wav.rateCode = 1;
    int rate = 0, kbps = 0;
    // Starts as true, so the false expected below shows that the call wrote it.
    bool stereo = true;
    wav.GetMp3ExportParams(rate, kbps, stereo);
    EXPECT_EQ(rate, 11025);
    // A WAV has no MP3 bit rate to carry over, and with nothing else set the result is 16.
    EXPECT_EQ(kbps, 16);
    EXPECT_FALSE(stereo);
}

TEST_F(SoundElementTest, EncodeKeepsOrReencodesMp3) {
    // A 22050 Hz joint-stereo MP3 is copied from its first frame on.
    auto joint = EncodeMp3(22050, 32, Sine(11025, 1, 300, 22050, 9000), true);
    std::vector<std::uint8_t> tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 2, 'x', 'y'};
    tagged.insert(tagged.end(), joint.begin(), joint.end());
    auto sound = Sound(tagged);
    sound->exportMode = 1;
    int rate = 0, kbps = 0;
    bool stereo = false;
    sound->GetMp3ExportParams(rate, kbps, stereo);
    // The result equals the untagged input byte for byte, so the 12 bytes of the tag are dropped
    // and the frames are not encoded again.
    EXPECT_EQ(sound->EncodeMp3(rate, kbps, stereo), joint);

    // A 48 kHz MP3 is re-encoded at 44.1 kHz and 128 kbit/s.
    auto high = Sound(EncodeMp3(48000, 128, Sine(24000, 1, 500, 48000, 9000)));
    high->exportMode = 1;
    high->GetMp3ExportParams(rate, kbps, stereo);
    auto encoded = high->EncodeMp3(rate, kbps, stereo);
    Mp3Info info;
    ASSERT_TRUE(GetMp3Info(encoded.data(), encoded.size(), info));
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.bitRate, 128);
    // Half a second of sound, the encoder's lead-in and a frame of silence.
    EXPECT_NEAR(double(info.samples), 22050.0, 3 * 1152.0);

    CSoundElement empty;
    // Without data the result is empty, not an MP3 of silence.
    EXPECT_TRUE(empty.EncodeMp3(22050, 32, false).empty());
}

TEST_F(SoundElementTest, EncodeWav) {
    auto sound = Sound(Wav16(22050, 2, Sine(22050, 2, 440, 22050, 10000)));
    auto mp3 = sound->EncodeMp3(22050, 48, true);
    Mp3Info info;
    ASSERT_TRUE(GetMp3Info(mp3.data(), mp3.size(), info));
    EXPECT_EQ(info.sampleRate, 22050);
    EXPECT_EQ(info.bitRate, 48);
    EXPECT_TRUE(info.stereo);
    // At 22050 Hz an MP3 frame holds 576 samples, so the two bounds allow for two frames less or
    // six frames more than the second of sound put in.
    EXPECT_GE(info.samples, 22050u - 1152);
    EXPECT_LE(info.samples, 22050u + 3 * 1152);
}

TEST_F(SoundElementTest, MonoExportMixesBothChannels) {
    // Sound on the right channel only must not be lost in a mono export.
    std::vector<std::int16_t> samples;
    auto tone = Sine(22050, 1, 440, 22050, 16000);
    for (std::int16_t v : tone) {
        samples.push_back(0);
        samples.push_back(v);
    }
    auto sound = Sound(Wav16(22050, 2, samples));
    auto mp3 = sound->EncodeMp3(22050, 64, false);
    Mp3Info info;
    ASSERT_TRUE(GetMp3Info(mp3.data(), mp3.size(), info));
    EXPECT_FALSE(info.stereo);
    CMp3Decoder decoder;
    std::int16_t left[kMp3MaxFrameSamples], right[kMp3MaxFrameSamples];
    int peak = 0;
    // The first call hands over the whole stream; the calls in the loop pass no data and draw
    // further frames from what the decoder has kept.
    int n = decoder.Decode(mp3.data(), mp3.size(), left, right);
    // A single frame would not do, since the encoder's lead-in is quiet. Twenty frames of 576
    // samples cover about half a second.
    for (int frames = 0; frames < 20; ++frames, n = decoder.Decode(nullptr, 0, left, right))
        for (int i = 0; i < n; ++i) peak = std::max(peak, std::abs(int(left[i])));
    // Mixing with the silent left channel halves the tone from 16000 to about 8000, and 6000
    // leaves room for coding loss. Taking the left channel alone would give a peak near 0.
    EXPECT_GT(peak, 6000);
}

TEST_F(SoundElementTest, ImportFiles) {
    auto wavPath = (dir / "tone.wav").string();
    media_test::WriteFile(wavPath, Wav16(11025, 1, Sine(5000, 1, 200, 11025, 8000)));
    CSoundElement wav;
    ASSERT_TRUE(wav.ImportFile(wavPath)) << wav.error();
    EXPECT_EQ(wav.soundFormat, kSoundWav);
    EXPECT_EQ(wav.sampleCount, 5000u);
    // A WAV file needs no conversion, so the element has no temporary file to look after.
    EXPECT_TRUE(wav.tempFilePath.empty());

    auto mp3Path = (dir / "tone.mp3").string();
    media_test::WriteFile(mp3Path, EncodeMp3(44100, 64, Sine(20000, 1, 200, 44100, 8000)));
    std::vector<int> stages;
    CSoundElement mp3;
    // The lambda captures nothing, so the vector's address travels as an integer through
    // progressUserData and is cast back inside.
    mp3.progressUserData = reinterpret_cast<std::intptr_t>(&stages);
    mp3.progressCallback = [](int stage, int, int, std::intptr_t user) {
        reinterpret_cast<std::vector<int>*>(user)->push_back(stage);
        return 1;
    };
    ASSERT_TRUE(mp3.ImportFile(mp3Path)) << mp3.error();
    EXPECT_EQ(mp3.soundFormat, kSoundMp3);
    // Stage 0 comes first and stage 2 last, with stage 1, the preview, somewhere between them.
    EXPECT_EQ(stages.front(), 0);
    EXPECT_EQ(stages.back(), 2);
    EXPECT_NE(std::find(stages.begin(), stages.end(), 1), stages.end());

    // Cancelling the preview fails the import.
    CSoundElement cancelled;
    // Returning 0 cancels, any other stage here returns 1 and goes on, so the import gets as far
    // as the preview before it fails.
    cancelled.progressCallback = [](int stage, int, int, std::intptr_t) { return stage == 1 ? 0 : 1; };
    EXPECT_FALSE(cancelled.ImportFile(mp3Path));

    // Other formats are converted to 16-bit WAV; the converted file belongs to the element.
    auto aiffPath = (dir / "tone.aiff").string();
    SF_INFO format{};
    // When opening for writing, libsndfile takes rate, channel count and format from this struct,
    // so they are filled in first.
    format.samplerate = 22050;
    format.channels = 2;
    format.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(aiffPath.c_str(), SFM_WRITE, &format);
    ASSERT_NE(file, nullptr);
    auto samples = Sine(3000, 2, 100, 22050, 5000);
    // The count is in frames, not values: 3000 frames of two channels are 6000 numbers.
    sf_writef_short(file, samples.data(), 3000);
    // Closing finishes the file, so it must happen before the import reads it back.
    sf_close(file);
    std::string converted;
    {
        CSoundElement aiff;
        ASSERT_TRUE(aiff.ImportFile(aiffPath)) << aiff.error();
        EXPECT_EQ(aiff.soundFormat, kSoundWav);
        EXPECT_EQ(aiff.sampleCount, 3000u);
        EXPECT_EQ(aiff.isStereo, 1);
        converted = aiff.tempFilePath;
        ASSERT_FALSE(converted.empty());
        EXPECT_TRUE(std::filesystem::exists(converted));
        auto copy = aiff.Clone();
        // The clone gets no path. If both elements named the file, destroying the clone would
        // delete it while the original still refers to it.
        EXPECT_TRUE(static_cast<CSoundElement*>(copy.get())->tempFilePath.empty());
    }
    // Leaving the block destroyed the element, and the converted file went with it.
    EXPECT_FALSE(std::filesystem::exists(converted));

    auto junkPath = (dir / "junk.bin").string();
    media_test::WriteFile(junkPath, std::vector<std::uint8_t>(300, 0x33));
    CSoundElement junk;
    EXPECT_FALSE(junk.ImportFile(junkPath));
    EXPECT_FALSE(junk.error().empty());
    EXPECT_FALSE(junk.ImportFile((dir / "missing.wav").string()));

    double duration = 0;
    std::uint32_t count = 0;
    bool is16 = false, stereo = false;
    std::uint8_t code = 0;
    std::uint16_t kbps = 0;
    // The return value tells the kind of file: 1 for MP3, 2 for WAV, 0 for neither. The output
    // variables are reused between calls, so each is checked before the next call can change it.
    EXPECT_EQ(CSoundElement::AnalyzeFile(mp3Path, duration, count, is16, stereo, code, kbps), 1);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(kbps, 64);
    EXPECT_EQ(CSoundElement::AnalyzeFile(wavPath, duration, count, is16, stereo, code, kbps), 2);
    EXPECT_EQ(count, 5000u);
    EXPECT_EQ(CSoundElement::AnalyzeFile(junkPath, duration, count, is16, stereo, code, kbps), 0);
}

TEST_F(SoundElementTest, CopyAndFactory) {
    auto sound = Sound(Wav16(44100, 1, std::vector<std::int16_t>(100, 1)));
    sound->exportMode = 1;
    sound->tempFilePath = (dir / "not-shared.wav").string();
    auto copy = sound->Clone();
    auto* clone = dynamic_cast<CSoundElement*>(copy.get());
    ASSERT_NE(clone, nullptr);
    // The clone has a buffer of its own, so neither element depends on how long the other lives.
    EXPECT_NE(clone->GetSoundData(), sound->GetSoundData());
    EXPECT_EQ(clone->GetSoundDataLength(), sound->GetSoundDataLength());
    EXPECT_EQ(clone->exportMode, 1);
    EXPECT_TRUE(clone->tempFilePath.empty());
    EXPECT_EQ(sound->CopyTo(nullptr), -1);
    // The element deletes its temporary file when destroyed, so the made-up path is cleared before
    // that.
    sound->tempFilePath.clear();

    auto made = CreateElementByType(ElementType::kSound);
    ASSERT_NE(dynamic_cast<CSoundElement*>(made.get()), nullptr);
    EXPECT_EQ(made->typeCode, ElementType::kSound);
}

TEST_F(SoundElementTest, EnvelopeOfAUse) {
    // At 44100 Hz the sound's own sample positions and positions on the 44.1 kHz scale are the
    // same numbers, which keeps the points below easy to follow.
    auto sound = Sound(Wav16(44100, 1, std::vector<std::int16_t>(40000, 1000)));
    CSoundInfo info(sound.get());
    info.settings.effect = CSoundSettings::kFadeIn;
    EXPECT_EQ(info.settings.ApplyEnvelope(1000, 5000, false), 1000) << "nothing prepared yet";
    info.settings.PrepareEnvelope();
    const auto& points = info.settings.prepared.Points();
    ASSERT_EQ(points.size(), 3u);
    // The fade-in rises over the first quarter, 10000 of 40000 samples, and then holds to the end.
    EXPECT_EQ(points[1].position, 10000u);
    EXPECT_EQ(points[2].position, 40000u);
    // Position 5000 is halfway up the ramp to 10000, so 1000 becomes 500, on both channels.
    EXPECT_EQ(info.settings.ApplyEnvelope(1000, 5000, false), 500);
    EXPECT_EQ(info.settings.ApplyEnvelope(1000, 5000, true), 500);

    // Loops lengthen the envelope only while they are on.
    info.loopCount = 2;
    info.settings.PrepareEnvelope();
    // Two loops of 40000 samples give an end at 80000. The prepared points are a snapshot, so a
    // change to the loops shows only after another PrepareEnvelope.
    EXPECT_EQ(info.settings.prepared.Points()[2].position, 80000u);
    info.hasLoops = false;
    info.settings.PrepareEnvelope();
    EXPECT_EQ(info.settings.prepared.Points()[2].position, 40000u);

    // Custom points, each channel on its own, closed at the sound's end.
    info.settings.effect = CSoundSettings::kCustom;
    // Each point holds a position and one level per channel, with 32768 as full volume. The first
    // channel falls to 0 by 20000 while the second rises to full, so both stand at half at 10000.
    info.settings.envelopePoints = {{0, 32768, 0}, {20000, 0, 32768}};
    info.settings.PrepareEnvelope();
    ASSERT_EQ(info.settings.prepared.Points().size(), 3u);
    EXPECT_EQ(info.settings.ApplyEnvelope(1000, 10000, false), 500);
    EXPECT_EQ(info.settings.ApplyEnvelope(1000, 10000, true), 500);
    // Behind the last custom point its levels hold: 0 for the first channel and full for the
    // second.
    EXPECT_EQ(info.settings.ApplyEnvelope(1000, 30000, false), 0);
    EXPECT_EQ(info.settings.ApplyEnvelope(1000, 30000, true), 1000);
    // A clone carries the prepared envelope with the settings.
    EXPECT_EQ(info.Clone()->settings.ApplyEnvelope(1000, 30000, false), 0);

    // Settings without a sound have no length to spread a fade over.
    CSoundSettings loose;
    // With a length of 0 the three points still exist but end at position 0, so no sound is needed
    // to prepare an envelope.
    loose.effect = CSoundSettings::kFadeOut;
    loose.PrepareEnvelope();
    ASSERT_EQ(loose.prepared.Points().size(), 3u);
    EXPECT_EQ(loose.prepared.Points()[2].position, 0u);
    // Undoes the custom points and the loop switch, so the encoder is given a plain fade-in with
    // loops on.
    info.settings.effect = CSoundSettings::kFadeIn;
    info.settings.envelopePoints.clear();
    info.hasLoops = true;

    CSoundStreamEncoder encoder;
    ASSERT_TRUE(encoder.Init(12.0f, false, 3, 64));
    // 0 reports that the use was added; a use without a sound gives -1 and leaves the encoder able
    // to deliver a frame.
    EXPECT_EQ(AddSoundInfo(encoder, info, 0), 0);
    CSoundInfo none;
    EXPECT_EQ(AddSoundInfo(encoder, none, 0), -1);
    EXPECT_NE(encoder.EncodeFrame(), nullptr);
}
