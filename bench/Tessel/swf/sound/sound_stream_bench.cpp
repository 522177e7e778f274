// One minute of stereo sound at 44.1 kHz into per-frame MP3 stream blocks,
// against LAME encoding the same samples directly. Reading, resampling,
// mixing and block building add at most 20% to the encoding time of LAME
// flushing after every frame as the blocks do (BM_StreamBlocksOverLame
// checks it, the two in turn in every iteration). A short sound read in a
// preview's block takes time by its own length (shown, not checked).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Tessel/swf/sound/lame_api.h"
#include "Tessel/swf/sound/sound_stream.h"
#include "support/limit.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 60;
constexpr float kFps = 12.0f;
constexpr int kBitRate = 128;

const std::vector<int16_t>& Samples() {
    static const std::vector<int16_t> samples = [] {
        std::vector<int16_t> out(size_t(kRate) * kSeconds * 2);
        for (size_t i = 0; i < out.size() / 2; ++i) {
            double t = double(i) / kRate;
            out[2 * i] = int16_t(9000 * std::sin(2 * 3.14159265 * 330 * t) + 3000 * std::sin(2 * 3.14159265 * 2100 * t));
            out[2 * i + 1] = int16_t(9000 * std::sin(2 * 3.14159265 * 440 * t));
        }
        return out;
    }();
    return samples;
}

const std::vector<uint8_t>& Wav() {
    static const std::vector<uint8_t> wav = [] {
        const auto& samples = Samples();
        uint32_t dataSize = uint32_t(samples.size() * 2);
        std::vector<uint8_t> out;
        auto le32 = [&out](uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
        };
        auto le16 = [&out](uint32_t v) {
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
        };
        out.insert(out.end(), {'R', 'I', 'F', 'F'});
        le32(36 + dataSize);
        out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        le32(16);
        le16(1);
        le16(2);
        le32(kRate);
        le32(kRate * 4);
        le16(4);
        le16(16);
        out.insert(out.end(), {'d', 'a', 't', 'a'});
        le32(dataSize);
        for (int16_t s : samples) le16(uint16_t(s));
        return out;
    }();
    return wav;
}

// The samples of each channel apart, as LAME takes them.
struct Channels {
    std::vector<int16_t> left, right;
    Channels() {
        const auto& samples = Samples();
        const size_t frames = samples.size() / 2;
        left.resize(frames);
        right.resize(frames);
        for (size_t i = 0; i < frames; ++i) {
            left[i] = samples[2 * i];
            right[i] = samples[2 * i + 1];
        }
    }
};

// LAME alone, fed one SWF frame of samples per call; with flushPerFrame the
// pending frames are also flushed after each call, as the stream blocks need.
size_t EncodeWithLame(const Channels& channels, std::vector<uint8_t>& out, bool flushPerFrame) {
    const size_t frames = channels.left.size();
    LameHandle lame = LameInit();
    LameSetInSamplerate(lame, kRate);
    LameSetOutSamplerate(lame, kRate);
    LameSetMode(lame, kLameModeStereo);
    LameSetBRate(lame, kBitRate);
    LameInitParams(lame);
    size_t bytes = 0;
    const size_t chunk = 3675;  // the samples of one SWF frame at 12 fps
    for (size_t at = 0; at < frames; at += chunk) {
        int n = int(std::min(chunk, frames - at));
        bytes += size_t(LameEncodeBuffer(lame, &channels.left[at], &channels.right[at], n, out.data(), int(out.size())));
        if (flushPerFrame) bytes += size_t(LameEncodeFlush(lame, out.data(), int(out.size())));
    }
    bytes += size_t(LameEncodeFlush(lame, out.data(), int(out.size())));
    LameClose(lame);
    return bytes;
}

void LameDirect(benchmark::State& state, bool flushPerFrame) {
    const Channels channels;
    std::vector<uint8_t> out(channels.left.size() * 5 / 4 + 7200);
    for (auto _ : state) benchmark::DoNotOptimize(EncodeWithLame(channels, out, flushPerFrame));
}

void BM_LameDirect(benchmark::State& state) { LameDirect(state, false); }
BENCHMARK(BM_LameDirect)->Unit(benchmark::kMillisecond);

void BM_LameDirectFlushPerFrame(benchmark::State& state) { LameDirect(state, true); }
BENCHMARK(BM_LameDirectFlushPerFrame)->Unit(benchmark::kMillisecond);

SoundStreamSource WholeSound() {
    const auto& wav = Wav();
    SoundStreamSource source;
    source.soundFormat = 2;
    source.soundData = wav.data();
    source.soundDataLength = wav.size();
    source.sampleCount = uint32_t(Samples().size() / 2);
    source.is16Bit = true;
    source.isStereo = true;
    source.rateCode = 3;
    return source;
}

size_t EncodeStreamBlocks(const SoundStreamSource& source) {
    const int swfFrames = int(kSeconds * kFps);
    CSoundStreamEncoder encoder;
    encoder.Init(kFps, true, 3, kBitRate);
    encoder.AddSound(source, 0);
    size_t bytes = 0;
    for (int frame = 0; frame < swfFrames; ++frame) bytes += encoder.EncodeFramePayload().size();
    return bytes;
}

void BM_StreamBlocks(benchmark::State& state) {
    const SoundStreamSource source = WholeSound();
    for (auto _ : state) benchmark::DoNotOptimize(EncodeStreamBlocks(source));
}
BENCHMARK(BM_StreamBlocks)->Unit(benchmark::kMillisecond);

// The stream blocks and LAME alone, flushing after every frame as the
// blocks do, in turn in every iteration: the blocks take at most 1.2 times
// LAME's time.
void BM_StreamBlocksOverLame(benchmark::State& state) {
    const SoundStreamSource source = WholeSound();
    const Channels channels;
    std::vector<uint8_t> out(channels.left.size() * 5 / 4 + 7200);
    const bench_support::InTurnTimes times = bench_support::TimeInTurn(
        state, [&] { benchmark::DoNotOptimize(EncodeStreamBlocks(source)); },
        [&] { benchmark::DoNotOptimize(EncodeWithLame(channels, out, true)); }, bench_support::ThreadSeconds);
    bench_support::CheckWithin(state, "blocks_per_lame", "the stream blocks over LAME alone, flushing every frame",
                               bench_support::RatioOf(times.first, times.second), 1.2);
}
BENCHMARK(BM_StreamBlocksOverLame)->Iterations(5)->Unit(benchmark::kMillisecond);

// A sound of state.range(0) sample frames read whole in one preview-sized
// block (115,200 frames at 5,512 Hz), as a sound's preview is built: the
// time follows the sound's length, not the block's (shown, not checked).
void BM_ShortSoundInAPreviewBlock(benchmark::State& state) {
    const auto& wav = Wav();
    SoundStreamSource source;
    source.soundFormat = 2;
    source.soundData = wav.data();
    source.soundDataLength = wav.size();
    source.sampleCount = uint32_t(state.range(0));
    source.is16Bit = true;
    source.isStereo = true;
    source.rateCode = 3;
    std::vector<int16_t> out(2 * 115200);
    for (auto _ : state) {
        CSoundStream stream(0, source, 0, 5512, 1, 2 * 115200, 1);
        const int frames = int(std::min<int64_t>(stream.TotalLength(), 115200));
        benchmark::DoNotOptimize(stream.ReadSamples(out.data(), 0, frames));
    }
}
BENCHMARK(BM_ShortSoundInAPreviewBlock)->Arg(100)->Arg(10000)->Arg(900000)->Unit(benchmark::kMillisecond);

}  // namespace

TESSEL_BENCHMARK_MAIN();
