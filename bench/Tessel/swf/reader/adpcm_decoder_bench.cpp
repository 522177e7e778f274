// Decoding a long ADPCM sound (two minutes of 44 kHz stereo, 4-bit codes)
// with CAdpcmDecoder, and in the same run with libavcodec's adpcm_swf
// decoder on the same bytes, both in turn in every iteration
// (BM_AdpcmVersusLibavcodec): the speed ratio, libavcodec's time over ours,
// is at least 1, and libavcodec's milliseconds per decode are shown.

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cstdint>
#include <random>
#include <vector>

#include "Tessel/swf/reader/adpcm_decoder.h"
#include "support/limit.h"

namespace {

constexpr std::int64_t kFrames = 44100 * 120;
constexpr int kCodeBits = 4;

// Random codes in whole packets: the code size, then per packet a 16-bit
// value and a 6-bit index per channel and one code per channel and frame.
const std::vector<std::uint8_t>& Sound() {
    static const std::vector<std::uint8_t> data = [] {
        std::vector<std::uint8_t> out;
        std::uint64_t buffer = 0;
        int used = 0;
        auto put = [&](std::uint32_t value, int bits) {
            buffer = (buffer << bits) | (value & ((1u << bits) - 1));
            used += bits;
            while (used >= 8) {
                out.push_back(static_cast<std::uint8_t>(buffer >> (used - 8)));
                used -= 8;
            }
        };
        std::mt19937 random(7);
        put(kCodeBits - 2, 2);
        for (std::int64_t f = 0; f < kFrames; ++f)
            for (int c = 0; c < 2; ++c) {
                if (f % 4096 == 0) {
                    put(random() & 0x3FFF, 16);
                    put(random() % 60, 6);
                } else {
                    put(random(), kCodeBits);
                }
            }
        if (used) put(0, 8 - used);
        out.resize(out.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        return out;
    }();
    return data;
}

std::size_t SoundBytes() { return Sound().size() - AV_INPUT_BUFFER_PADDING_SIZE; }

// libavcodec's decoder of the sound, opened once.
class Libavcodec {
public:
    Libavcodec() {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_SWF);
        if (!codec) return;
        m_context = avcodec_alloc_context3(codec);
        m_context->sample_rate = 44100;
        av_channel_layout_default(&m_context->ch_layout, 2);
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        m_open = avcodec_open2(m_context, codec, nullptr) == 0;
    }
    ~Libavcodec() {
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_context);
    }
    // Decodes the whole sound; false when it fails or falls short.
    bool Decode() {
        if (!m_open) return false;
        std::int64_t samples = 0;
        m_packet->data = const_cast<std::uint8_t*>(Sound().data());
        m_packet->size = static_cast<int>(SoundBytes());
        avcodec_send_packet(m_context, m_packet);
        while (avcodec_receive_frame(m_context, m_frame) == 0) samples += m_frame->nb_samples;
        return samples >= kFrames;
    }

private:
    AVCodecContext* m_context = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    bool m_open = false;
};

void BM_DecodeAdpcm(benchmark::State& state) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(kFrames) * 2);
    for (auto _ : state) {
        CAdpcmDecoder decoder(Sound().data(), SoundBytes(), true);
        decoder.Decode(out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(SoundBytes()));
}
BENCHMARK(BM_DecodeAdpcm)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Both decoders in turn in every iteration: ours takes at most libavcodec's
// time (speed ratio at least 1).
void BM_AdpcmVersusLibavcodec(benchmark::State& state) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(kFrames) * 2);
    Libavcodec theirs;
    bool decoded = true;
    const bench_support::InTurnTimes times = bench_support::TimeInTurn(
        state,
        [&] {
            CAdpcmDecoder decoder(Sound().data(), SoundBytes(), true);
            decoder.Decode(out.data(), kFrames);
            benchmark::DoNotOptimize(out.data());
        },
        [&] { decoded = theirs.Decode() && decoded; }, bench_support::ThreadSeconds);
    if (!decoded) return state.SkipWithError("libavcodec did not decode the sound");
    state.counters["ms_per_decode"] = bench_support::Fastest(times.first) * 1e3;
    state.counters["libavcodec_ms"] = bench_support::Fastest(times.second) * 1e3;
    // The goal is at least libavcodec's speed, and the floor is the goal: ten whole runs on two
    // busy cores read 1.17 to 1.74 (1.64 to 2.36 on an earlier machine, where the floor was 1.4),
    // so that a doubling of the measured work falls under it.
    bench_support::CheckAtLeast(state, "speed_vs_libavcodec", "the decoder's speed over libavcodec's",
                                bench_support::SpeedupOf(times.second, times.first), 1.0);
}
BENCHMARK(BM_AdpcmVersusLibavcodec)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

TESSEL_BENCHMARK_MAIN();
