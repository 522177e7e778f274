#pragma once
// Sound data built in memory for the sound tests.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Tessel/swf/sound/lame_api.h"

namespace sound_test {

inline void PutLe16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

inline void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// A chunk with its pad byte when the size is odd.
inline void PutChunk(std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& body) {
    PutTag(out, tag);
    PutLe32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1) out.push_back(0);
}

inline std::vector<uint8_t> FormatChunk(uint32_t rate, int channels, int bits, int formatTag = 1) {
    std::vector<uint8_t> fmt;
    PutLe16(fmt, uint32_t(formatTag));
    PutLe16(fmt, uint32_t(channels));
    PutLe32(fmt, rate);
    PutLe32(fmt, rate * uint32_t(channels * bits / 8));
    PutLe16(fmt, uint32_t(channels * bits / 8));
    PutLe16(fmt, uint32_t(bits));
    return fmt;
}

// A RIFF WAVE file from its chunks (each a tag and a body).
inline std::vector<uint8_t> Riff(const std::vector<std::pair<const char*, std::vector<uint8_t>>>& chunks) {
    std::vector<uint8_t> body;
    PutTag(body, "WAVE");
    for (const auto& [tag, data] : chunks) PutChunk(body, tag, data);
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    PutLe32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// 16-bit PCM WAV of interleaved samples.
inline std::vector<uint8_t> Wav16(uint32_t rate, int channels, const std::vector<int16_t>& samples) {
    std::vector<uint8_t> data;
    for (int16_t s : samples) PutLe16(data, uint16_t(s));
    return Riff({{"fmt ", FormatChunk(rate, channels, 16)}, {"data", data}});
}

inline std::vector<int16_t> Sine(int frames, int channels, double hz, double rate, double amplitude) {
    std::vector<int16_t> out(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[size_t(i) * channels + c] = int16_t(amplitude * std::sin(2 * 3.14159265358979 * hz * i / rate));
    return out;
}

// A whole MP3 stream of the given mono samples. The flush does not end the
// stream, so two frames of silence push the last samples out.
inline std::vector<uint8_t> EncodeMp3(int rate, int kbps, std::vector<int16_t> mono, bool stereo = false) {
    mono.resize(mono.size() + 2304, 0);
    LameHandle lame = LameInit();
    LameSetInSamplerate(lame, rate);
    LameSetOutSamplerate(lame, rate);
    LameSetMode(lame, stereo ? kLameModeStereo : kLameModeMono);
    LameSetBRate(lame, kbps);
    LameInitParams(lame);
    std::vector<uint8_t> out(mono.size() * 5 / 4 + 7200);
    int n = LameEncodeBuffer(lame, mono.data(), mono.data(), int(mono.size()), out.data(), int(out.size()));
    std::vector<uint8_t> mp3(out.begin(), out.begin() + (n > 0 ? n : 0));
    n = LameEncodeFlush(lame, out.data(), int(out.size()));
    mp3.insert(mp3.end(), out.begin(), out.begin() + (n > 0 ? n : 0));
    LameClose(lame);
    return mp3;
}

}  // namespace sound_test
