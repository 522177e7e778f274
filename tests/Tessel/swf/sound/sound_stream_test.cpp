/*
 * Checks the path from a stored sound to the samples of a movie's timeline, and from there to the
 * MP3 blocks of its frames. CSoundStream reads a WAV or MP3 source at any timeline position,
 * resampling, mixing channels, looping and applying the envelope on the way. CSoundStreamEncoder
 * sums the sounds added to it and returns one payload per movie frame, so it must be initialised
 * first and its frames taken in order. Results are compared with the generated input, by exact
 * value where possible and by correlation or loudness after lossy coding.
 */
#include "Tessel/swf/sound/sound_stream.h"

#include <gtest/gtest.h>

#include "support/external_tools.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "Tessel/swf/sound/mp3_data.h"
#include "Tessel/swf/sound/mp3_decoder.h"
#include "sound_test_util.h"

using namespace sound_test;

namespace {

// The source keeps a bare pointer into the caller's vector, header included, so the WAV data must
// outlive the source and the streams made from it. The rate code and frame count are passed by
// hand and have to agree with the file.
SoundStreamSource WavSource(const std::vector<uint8_t>& wav, int rateCode, bool stereo, uint32_t frames) {
    SoundStreamSource source;
    source.soundFormat = 2;
    source.soundData = wav.data();
    source.soundDataLength = wav.size();
    source.sampleCount = frames;
    source.is16Bit = true;
    source.isStereo = stereo;
    source.rateCode = rateCode;
    return source;
}

// Length, rate and channels come from the stream itself, and the sample count already has the
// decoder delay removed. As with the WAV helper, the bytes stay owned by the caller.
SoundStreamSource Mp3Source(const std::vector<uint8_t>& mp3) {
    Mp3Info info;
    GetMp3Info(mp3.data(), mp3.size(), info);
    SoundStreamSource source;
    source.soundFormat = 1;
    source.soundData = mp3.data();
    source.soundDataLength = mp3.size();
    source.sampleCount = info.samples;
    source.is16Bit = true;
    source.isStereo = info.stereo;
    source.rateCode = info.rateCode;
    return source;
}

std::vector<int16_t> Ramp(int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames));
    // Neighbouring values differ by 7, more than the tolerance of 1 used on them, so a stream that
    // is one sample out of place fails the comparison.
    for (int i = 0; i < frames; ++i) out[size_t(i)] = int16_t((i * 7) % 20000 - 10000);
    return out;
}

// Correlation of a and b[lag..] over n values.
double Correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t n) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    // Dividing by both energies makes the result independent of volume: 1 is the same shape, -1
    // the inverted one. Silence on either side gives 0 instead of a division by zero.
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// All samples of an MP3 stream (first channel), decoder delay included.
std::vector<int16_t> DecodeAll(const std::vector<uint8_t>& mp3) {
    std::vector<int16_t> out;
    CMp3Decoder decoder;
    int16_t left[kMp3MaxFrameSamples], right[kMp3MaxFrameSamples];
    // The data goes in by pieces of 1024 bytes. The condition admits at == size so that one last
    // call with no input follows the final piece.
    for (size_t at = 0; at <= mp3.size();) {
        size_t n = std::min<size_t>(1024, mp3.size() - at);
        int got = decoder.Decode(mp3.data() + at, n, left, right);
        at += n;
        // One piece can complete several frames, so calls without input fetch the rest until
        // nothing more comes out.
        while (got > 0) {
            out.insert(out.end(), left, left + got);
            got = decoder.Decode(nullptr, 0, left, right);
        }
        // With no bytes left the position stops moving, and without this exit the loop would not
        // end.
        if (n == 0) break;
    }
    return out;
}

}  // namespace

TEST(SoundStreamEncoder, BlocksAtTwelveFramesPerSecond) {
    auto wav = Wav16(44100, 1, std::vector<int16_t>(44100, 0));
    CSoundStreamEncoder encoder;
    ASSERT_TRUE(encoder.Init(12.0f, false, 3, 64));
    // One movie frame is 44100 / 12 = 3675 samples, which is 3.19 MP3 frames, so blocks must
    // alternate between three and four.
    EXPECT_EQ(encoder.SamplesPerSwfFrame(), 3675);
    EXPECT_EQ(encoder.SamplesPerMp3Frame(), 1152);
    EXPECT_EQ(encoder.EncodeFrame(), nullptr);  // no sound yet
    CSoundStreamEncoder fresh;
    ASSERT_TRUE(fresh.Init(12.0f, false, 3, 64));
    fresh.AddSound(WavSource(wav, 3, false, 44100), 0);
    std::vector<int> fours;
    std::vector<int> seeks;
    // The sound lasts 12 blocks, so the later ones show that the encoder goes on with full blocks
    // after it has ended.
    for (int block = 1; block <= 25; ++block) {
        auto payload = fresh.EncodeFramePayload();
        ASSERT_GE(payload.size(), 4u);
        // A payload opens with two little-endian 16-bit values, the sample count and the seek
        // offset, and the MP3 frames start at byte 4.
        int samples = payload[0] | payload[1] << 8;
        ASSERT_TRUE(samples == 3 * 1152 || samples == 4 * 1152) << block;
        if (samples == 4 * 1152) fours.push_back(block);
        seeks.push_back(payload[2] | payload[3] << 8);
    }
    // Three frames give 3456 samples and leave 219 missing per block. After five blocks 1095 are
    // missing, and the sixth brings that to 1314, enough for an extra frame of 1152, with 162
    // carried on. The same sum gives blocks 11, 16 and 22.
    EXPECT_EQ(fours, (std::vector<int>{6, 11, 16, 22}));
    EXPECT_EQ(seeks[0], 1104);
    // From the second block on, the seek value is the shortfall carried in: 219, then 438. The
    // first block has 1104 instead.
    EXPECT_EQ(seeks[1], 219);
    EXPECT_EQ(seeks[2], 438);
    EXPECT_NE(fresh.CreateStreamHead(), nullptr);
}

TEST(SoundStream, StartsAtItsFrame) {
    auto samples = Ramp(20000);
    auto wav = Wav16(44100, 1, samples);
    const int start = 10 * 3675;
    // The sound begins ten movie frames in, at output sample 36750. The fifth argument selects the
    // output channels, where 0 is mono and 1 is interleaved stereo.
    CSoundStream stream(0, WavSource(wav, 3, false, 20000), start, 44100, 0, 115200, 1);
    EXPECT_EQ(stream.Ratio(), 1.0f);
    EXPECT_EQ(stream.Order(), 32);
    EXPECT_EQ(stream.TotalLength(), 20000);
    std::vector<int16_t> buffer(4000, 7);
    // A read that ends before the sound starts returns 0 but still clears the buffer, which was
    // filled with 7 to show it.
    EXPECT_EQ(stream.ReadSamples(buffer.data(), 0, 3456), 0);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 3456, [](int16_t v) { return v == 0; }));
    // The read straddles the start: five samples of silence, then the sound from its first sample.
    // The leading silence counts in the returned length.
    ASSERT_EQ(stream.ReadSamples(buffer.data(), start - 5, 100), 100);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(buffer[size_t(i)], 0);
    for (int i = 5; i < 100; ++i) EXPECT_NEAR(buffer[size_t(i)], samples[size_t(i - 5)], 1) << i;
    // The end: only what is left of the sound.
    EXPECT_EQ(stream.ReadSamples(buffer.data(), start + 19990, 100), 10);
    EXPECT_EQ(stream.ReadSamples(buffer.data(), start + 20000, 100), 0);
}

TEST(SoundStream, ShortSoundInsideTheBufferIsNotCut) {
    auto wav = Wav16(44100, 1, std::vector<int16_t>(100, 5000));
    CSoundStream stream(0, WavSource(wav, 3, false, 100), 3000, 44100, 0, 115200, 1);
    std::vector<int16_t> buffer(3456);
    // The count runs to the end of the sound, 3000 samples of silence plus 100 of sound, and
    // leaves out the unused rest of the buffer.
    EXPECT_EQ(stream.ReadSamples(buffer.data(), 0, 3456), 3100);
    EXPECT_EQ(buffer[2999], 0);
    EXPECT_NEAR(buffer[3050], 5000, 1);
}

TEST(SoundStream, ResamplerSizes) {
    auto wav22 = Wav16(22050, 1, Sine(22050, 1, 500, 22050, 10000));
    CSoundStream up(0, WavSource(wav22, 2, false, 22050), 0, 44100, 1, 115200, 1);
    // The ratio is source rate over output rate, so 0.5 doubles the number of samples. The phases
    // are the output rate divided by the common divisor of both rates, here 44100 / 22050 = 2.
    EXPECT_FLOAT_EQ(up.Ratio(), 0.5f);
    EXPECT_EQ(up.Order(), 31);
    EXPECT_EQ(up.Phases(), 2);
    EXPECT_FLOAT_EQ(up.Cutoff(), 1.0f);
    EXPECT_EQ(up.TotalLength(), 44100);
    std::vector<int16_t> buffer(2 * 4000);
    ASSERT_EQ(up.ReadSamples(buffer.data(), 1000, 4000), 4000);
    int peak = 0;
    for (int i = 0; i < 4000; ++i) {
        // A mono source must reach both output channels unchanged from each other.
        ASSERT_EQ(buffer[2 * size_t(i)], buffer[2 * size_t(i) + 1]) << i;
        peak = std::max(peak, std::abs(int(buffer[2 * size_t(i)])));
    }
    EXPECT_NEAR(peak, 10000, 300);

    auto wav44 = Wav16(44100, 2, Sine(44100, 2, 500, 44100, 10000));
    CSoundStream down(0, WavSource(wav44, 3, true, 44100), 0, 22050, 1, 115200, 1);
    EXPECT_FLOAT_EQ(down.Ratio(), 2.0f);
    EXPECT_EQ(down.Order(), 32);
    EXPECT_EQ(down.Phases(), 1);
    // Halving the rate halves the usable band, so the filter cuts at 0.5 to keep higher tones from
    // folding back.
    EXPECT_FLOAT_EQ(down.Cutoff(), 0.5f);
    EXPECT_EQ(down.TotalLength(), 22050);

    CSoundStream fast(0, WavSource(wav44, 3, true, 44100), 0, 11025, 0, 115200, 9);
    EXPECT_EQ(fast.Order(), 8);  // short filter, ratio 4
    CSoundStream odd(0, WavSource(wav44, 3, true, 44100), 0, 32000, 0, 115200, 1);
    // 44100 to 32000 reduces to 441 over 320, so the filter needs 320 phases.
    EXPECT_EQ(odd.Phases(), 320);  // 320 phases at most
}

TEST(SoundStream, BlocksJoinWithoutAClick) {
    // 22050 Hz to 44100 Hz stereo: a block holds 57600 frames.
    auto sine = Sine(44100, 1, 300, 22050, 10000);
    auto wav = Wav16(22050, 1, sine);
    CSoundStream stream(0, WavSource(wav, 2, false, 44100), 0, 44100, 1, 115200, 1);
    std::vector<int16_t> buffer(2 * 57600);
    ASSERT_EQ(stream.ReadSamples(buffer.data(), 0, 57600), 57600);
    // The first read uses up the whole block, so these 40 frames come from the next one, and the
    // filter must carry on with the samples before the boundary.
    ASSERT_EQ(stream.ReadSamples(buffer.data(), 57600, 40), 40);
    for (int i = 0; i < 40; ++i) {
        double expected = 10000 * std::sin(2 * 3.14159265358979 * 300 * (57600 + i) / 44100.0);
        // The expected value comes from the formula, not from earlier output. Near a zero crossing
        // the tone moves by about 427 per sample, so a shift of one sample exceeds the tolerance
        // of 150.
        EXPECT_NEAR(buffer[2 * size_t(i)], expected, 150) << i;
    }
}

TEST(SoundStream, StereoSourceToMonoAddsChannels) {
    std::vector<int16_t> samples;
    for (int i = 0; i < 1000; ++i) {
        samples.push_back(20000);
        samples.push_back(i < 500 ? 3000 : 20000);
    }
    auto wav = Wav16(44100, 2, samples);
    CSoundStream stream(0, WavSource(wav, 3, true, 1000), 0, 44100, 0, 115200, 1);
    std::vector<int16_t> buffer(1000);
    ASSERT_EQ(stream.ReadSamples(buffer.data(), 0, 1000), 1000);
    // The channels are added, not averaged: 20000 + 3000 = 23000. In the second half the sum is
    // 40000 and meets the 16-bit limit.
    EXPECT_NEAR(buffer[200], 23000, 2);
    EXPECT_EQ(buffer[800], 32767);  // clamped, not wrapped
}

TEST(SoundStream, EnvelopeAndLoops) {
    auto wav = Wav16(11025, 1, std::vector<int16_t>(1000, 8000));
    auto source = WavSource(wav, 1, false, 1000);
    source.loops = 3;
    // Left only: the right channel is silent.
    source.envelope = CSoundEnvelope::Prepare(kSoundEffectLeft, {}, 3 * 4000);
    CSoundStream stream(0, source, 0, 11025, 1, 115200, 1);
    EXPECT_EQ(stream.TotalLength(), 3000);
    std::vector<int16_t> buffer(2 * 3000);
    ASSERT_EQ(stream.ReadSamples(buffer.data(), 0, 3000), 3000);
    // One position from each of the three passes.
    for (int i : {100, 1500, 2500}) {
        EXPECT_NEAR(buffer[2 * size_t(i)], 8000, 2) << i;
        EXPECT_EQ(buffer[2 * size_t(i) + 1], 0) << i;
    }
}

TEST(SoundStream, BrokenDataIsSilent) {
    std::vector<uint8_t> junk(5000, 0x55);
    auto mp3 = WavSource(junk, 3, false, 4000);
    mp3.soundFormat = 1;
    auto wav = WavSource(junk, 3, false, 4000);
    for (const auto& source : {mp3, wav}) {
        CSoundStream stream(0, source, 0, 44100, 1, 115200, 1);
        std::vector<int16_t> buffer(2000, 1);
        // The declared 4000 frames do not count when the data cannot be read: the length is 0, and
        // a read clears the buffer and returns 0.
        EXPECT_EQ(stream.TotalLength(), 0);
        EXPECT_EQ(stream.ReadSamples(buffer.data(), 0, 1000), 0);
        EXPECT_EQ(buffer[0], 0);
    }
}

TEST(SoundStream, Mp3SourceDecodesInPlaceAndAfterASeek) {
    auto sine = Sine(44100, 1, 441, 44100, 12000);
    auto mp3 = EncodeMp3(44100, 128, sine);
    auto source = Mp3Source(mp3);
    ASSERT_GE(source.sampleCount, 44100u);

    CSoundStream stream(0, source, 0, 44100, 0, 115200, 1);
    std::vector<int16_t> buffer(44100);
    ASSERT_EQ(stream.ReadSamples(buffer.data(), 0, 44100), 44100);
    // The two signals are compared with no shift, so the stream must already have dropped the
    // decoder's delay.
    EXPECT_GT(Correlation(sine, buffer, 44100), 0.99);

    // A stream that starts reading in the middle seeks to the frame.
    for (int at : {700, 5000, 30000}) {
        // The small buffer and the late first read make the stream find its MP3 frame instead of
        // decoding from the beginning. Landing one frame off would move the 441 Hz tone by 1152 /
        // 100 = 11.52 periods, nearly opposite phase, and the correlation would turn negative.
        CSoundStream later(1, source, 0, 44100, 0, 2000, 1);
        std::vector<int16_t> part(1000);
        ASSERT_EQ(later.ReadSamples(part.data(), at, 1000), 1000);
        std::vector<int16_t> expected(sine.begin() + at, sine.begin() + at + 1000);
        EXPECT_GT(Correlation(expected, part, 1000), 0.99) << at;
    }
}

TEST(SoundStream, Mp3SeekAtLowBitRateAndLoops) {
    // At 32 kbit/s a frame's bit reservoir reaches several frames back.
    std::vector<int16_t> chirp(22050);
    for (size_t i = 0; i < chirp.size(); ++i)
        chirp[i] = int16_t(10000 * std::sin(2 * 3.14159265 * (100 + i * 0.01) * double(i) / 22050));
    auto mp3 = EncodeMp3(22050, 32, chirp);
    auto source = Mp3Source(mp3);
    for (int at : {3000, 15000}) {
        CSoundStream stream(0, source, 0, 22050, 0, 2000, 1);
        std::vector<int16_t> part(1000);
        ASSERT_EQ(stream.ReadSamples(part.data(), at, 1000), 1000);
        std::vector<int16_t> expected(chirp.begin() + at, chirp.begin() + at + 1000);
        EXPECT_GT(Correlation(expected, part, 1000), 0.97) << at;
    }
    // The second loop plays the sound again from its start.
    source.loops = 2;
    CSoundStream looped(0, source, 0, 22050, 0, 115200, 1);
    // The second pass starts after sampleCount samples, which include the padding of the last MP3
    // frame, and not after the 22050 of the chirp.
    const int length = int(source.sampleCount);
    std::vector<int16_t> all(size_t(2 * length));
    ASSERT_EQ(looped.ReadSamples(all.data(), 0, 2 * length), 2 * length);
    std::vector<int16_t> second(all.begin() + length, all.begin() + length + 5000);
    EXPECT_GT(Correlation(chirp, second, 5000), 0.97);
}

// A 2.5 s tone at 11,025 Hz in a 10 fps movie: 25 blocks of about 1.9 MP3
// frames each. Every block announces the samples of the MP3 frames it holds
// (the first one too), and the last block carries the encoder's delay, so
// the decoded stream holds the whole tone up to its end.
TEST(SoundStreamEncoder, BlocksAnnounceTheFramesTheyHoldAndTheLastCarriesTheEnd) {
    constexpr int kRate = 11025, kSamples = kRate * 5 / 2, kBlocks = 25, kFrameSamples = 576;
    auto wav = Wav16(kRate, 1, Sine(kSamples, 1, 440, kRate, 12000));
    CSoundStreamEncoder encoder;
    ASSERT_TRUE(encoder.Init(10.0f, false, 1, 32));
    encoder.AddSound(WavSource(wav, 1, false, kSamples), 0);
    std::vector<uint8_t> mp3;
    int announced = 0;
    for (int block = 0; block < kBlocks; ++block) {
        // The argument is true for the final block, which tells the encoder to flush what it still
        // holds. Without it the end of the tone would stay inside the encoder.
        auto payload = encoder.EncodeFramePayload(block + 1 == kBlocks);
        ASSERT_GE(payload.size(), 4u);
        int frames = 0;
        // Steps from header to header by the stated lengths. Each block must hold whole frames
        // that end exactly with the payload or leave fewer than four bytes.
        for (size_t at = 4; at + 4 <= payload.size(); ++frames) {
            Mp3FrameHeader header;
            ASSERT_TRUE(ParseMp3FrameHeader(payload.data() + at, header)) << "block " << block << " at " << at;
            at += size_t(header.dataLength) + 4;
            ASSERT_LE(at, payload.size()) << "block " << block;
        }
        const int samples = payload[0] | payload[1] << 8;
        EXPECT_EQ(samples, frames * kFrameSamples) << "block " << block;
        EXPECT_GE(frames, block + 1 == kBlocks ? 2 : 1) << "block " << block;
        announced += samples;
        mp3.insert(mp3.end(), payload.begin() + 4, payload.end());
    }
    const auto decoded = DecodeAll(mp3);
    // The announced counts include the decoder's delay, so they must add up to everything that is
    // decoded.
    EXPECT_EQ(int(decoded.size()), announced);
    // The tone from its start to its end, behind the decoder's delay, and at
    // most one MP3 frame of padding after it.
    ASSERT_GE(decoded.size(), size_t(kSamples + kMp3DecoderDelay));
    EXPECT_LE(decoded.size(), size_t(kSamples + kMp3DecoderDelay + 2 * kFrameSamples));
    auto loudness = [&](size_t from, size_t count) {
        double sum = 0;
        for (size_t i = from; i < from + count; ++i) sum += double(decoded[i]) * decoded[i];
        return std::sqrt(sum / double(count));
    };
    // The root mean square of a sine with amplitude 12000 is about 8485, so 5000 separates the
    // tone from silence while allowing for coding loss.
    EXPECT_GT(loudness(kMp3DecoderDelay, 500), 5000.0);
    // This window ends 100 samples before the end of the tone.
    EXPECT_GT(loudness(kMp3DecoderDelay + kSamples - 600, 500), 5000.0) << "the tone's end is lost";
}

TEST(SoundStreamEncoder, LoudStreamsClampInsteadOfWrapping) {
    auto sine = Sine(44100, 1, 100, 44100, 30000);
    auto wav = Wav16(44100, 1, sine);
    CSoundStreamEncoder encoder;
    ASSERT_TRUE(encoder.Init(12.0f, false, 3, 128));
    encoder.AddSound(WavSource(wav, 3, false, 44100), 0);
    // The same sound is added twice at the same position, so its peaks add up to 60000. Wrapped to
    // 16 bits that would be -5536.
    encoder.AddSound(WavSource(wav, 3, false, 44100), 0);
    std::vector<uint8_t> mp3;
    for (int frame = 0; frame < 10; ++frame) {
        auto payload = encoder.EncodeFramePayload();
        mp3.insert(mp3.end(), payload.begin() + 4, payload.end());
    }
    auto decoded = DecodeAll(mp3);
    ASSERT_GT(decoded.size(), 30000u + kMp3DecoderDelay);
    // Where the sum would wrap (above 32767) the decoded signal stays high.
    int checked = 0;
    for (size_t i = 2000; i < 30000; ++i) {
        // From 29000 upwards the sum is at least 58000, well beyond the limit. The bound of 25000
        // leaves room for what the lossy coding changes.
        if (sine[i] < 29000) continue;
        EXPECT_GT(decoded[i + kMp3DecoderDelay], 25000) << i;
        ++checked;
    }
    // Makes sure the loop did find peaks, since it would pass with none.
    EXPECT_GT(checked, 100);
}

TEST(SoundStreamEncoder, StreamDecodesToTheMovieLength) {
    if (std::system("ffprobe -version > /dev/null 2>&1") != 0) TESSEL_MISSING_TOOL("ffprobe");
    // Twelve seconds of sound against 120 movie frames, or ten seconds, so the sound does not run
    // out before the last block.
    auto wav = Wav16(44100, 2, Sine(44100 * 12, 2, 330, 44100, 9000));
    CSoundStreamEncoder encoder;
    ASSERT_TRUE(encoder.Init(12.0f, true, 3, 128));
    encoder.AddSound(WavSource(wav, 3, true, 44100 * 12), 0);
    const int frames = 120;
    std::vector<uint8_t> mp3;
    for (int frame = 0; frame < frames; ++frame) {
        auto payload = encoder.EncodeFramePayload();
        ASSERT_GE(payload.size(), 4u);
        mp3.insert(mp3.end(), payload.begin() + 4, payload.end());
    }
    // The process id keeps test runs at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("stream_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto path = dir / "stream.mp3";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(mp3.data()), std::streamsize(mp3.size()));
    // The output format drops the section lines and leaves one key=value pair per line, which the
    // searches below rely on.
    std::string command = "ffprobe -v error -show_entries stream=duration,sample_rate,channels "
                          "-of default=nw=1 '" + path.string() + "' > '" + (dir / "probe.txt").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream probe(dir / "probe.txt");
    std::string text((std::istreambuf_iterator<char>(probe)), std::istreambuf_iterator<char>());
    // The text is already in memory, so the folder can go before the checks that may end the test.
    std::filesystem::remove_all(dir);
    EXPECT_NE(text.find("sample_rate=44100"), std::string::npos) << text;
    EXPECT_NE(text.find("channels=2"), std::string::npos) << text;
    auto at = text.find("duration=");
    ASSERT_NE(at, std::string::npos) << text;
    // Skips the nine characters of "duration=". The result may differ from ten seconds by one
    // movie frame at most.
    double seconds = std::atof(text.c_str() + at + 9);
    EXPECT_NEAR(seconds, frames / 12.0, 1.0 / 12.0) << text;
}
