// Decoding a long ADPCM sound (two minutes of 44 kHz stereo, 4-bit codes)
// with CAdpcmDecoder, and in the same run with libavcodec's adpcm_swf
// decoder on the same bytes. Counters: libavcodec's milliseconds per decode
// and the speed ratio (ours should be at least 1).

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "Tessel/swf/reader/adpcm_decoder.h"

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

// Milliseconds per decode of the sound with libavcodec (0 when it fails).
double LibavcodecMilliseconds(int runs) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_SWF);
    if (!codec) return 0;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->sample_rate = 44100;
    av_channel_layout_default(&context->ch_layout, 2);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    double total = 0;
    std::int64_t samples = 0;
    if (avcodec_open2(context, codec, nullptr) == 0) {
        for (int run = 0; run < runs; ++run) {
            const auto start = std::chrono::steady_clock::now();
            packet->data = const_cast<std::uint8_t*>(Sound().data());
            packet->size = static_cast<int>(SoundBytes());
            avcodec_send_packet(context, packet);
            while (avcodec_receive_frame(context, frame) == 0) samples += frame->nb_samples;
            total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return samples >= kFrames * runs ? total / runs : 0;
}

void BM_DecodeAdpcm(benchmark::State& state) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(kFrames) * 2);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CAdpcmDecoder decoder(Sound().data(), SoundBytes(), true);
        decoder.Decode(out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double ours = seconds * 1000.0 / static_cast<double>(state.iterations());
    const double theirs = LibavcodecMilliseconds(5);
    state.counters["ms_per_decode"] = ours;
    state.counters["libavcodec_ms"] = theirs;
    state.counters["speed_vs_libavcodec"] = ours > 0 ? theirs / ours : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(SoundBytes()));
}
BENCHMARK(BM_DecodeAdpcm)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

