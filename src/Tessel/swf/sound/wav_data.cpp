/*
 * Reads PCM WAV data from memory and turns other sound files into 16-bit PCM WAV. The memory half
 * rests on ParseWavData: the other readers call it anew each time, keep no state between calls and
 * differ only in what they hand out. The conversion half copies samples and text tags through
 * libsndfile into a temporary file, and removes that file again when copying falls short.
 */
#include "Tessel/swf/sound/wav_data.h"

#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Tessel/swf/sound/sound_rate.h"
#include "platform/files.h"

namespace {

bool Tag(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

uint16_t ReadLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Rate codes of WAV files also take the rounded rates some tools write.
bool WavRateCode(uint32_t hz, int& code) {
    // The true lowest rate is 5512.5 Hz, so both roundings of it and their multiples are taken.
    switch (hz) {
    case 5512:
    case 5513: code = 0; return true;
    case 11024:
    case 11025: code = 1; return true;
    case 22048:
    case 22050: code = 2; return true;
    case 44100: code = 3; return true;
    default: break;
    }
    // Other rates use whole kHz as their code, so 48000 gives 48. Below 4 the code would collide
    // with the four above: 3999 Hz would give 3, which means 44100.
    uint32_t khz = hz / 1000;
    if (khz < 4 || khz > 255) return false;
    code = int(khz);
    return true;
}

}  // namespace

// Each byte is widened before the shift, so a high top byte does not land in the sign bit of an
// int.
uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool ParseWavData(const uint8_t* data, size_t size, WavInfo& info, size_t& dataOffset) {
    info = WavInfo{};
    if (!data || size < 12 || !Tag(data, "RIFF")) return false;
    // The RIFF size leaves out its own 8 header bytes: a 144-byte buffer must say 136. The sum is
    // 64 bits wide so that a size near 4 GB cannot wrap and match.
    if (uint64_t(ReadLe32(data + 4)) + 8 != size || !Tag(data + 8, "WAVE")) return false;
    bool haveFormat = false;
    size_t at = 12;
    while (at + 8 <= size) {
        const uint8_t* chunk = data + at;
        uint64_t chunkSize = ReadLe32(chunk + 4);
        size_t body = at + 8;
        if (Tag(chunk, "fmt ")) {
            if (chunkSize < 16 || body + 16 > size) return false;
            if (ReadLe16(chunk + 8) != 1) return false;  // PCM only
            int channels = chunk[10];                    // the count's low byte
            if (channels < 1 || channels > 2) return false;
            if (!WavRateCode(ReadLe32(chunk + 12), info.rateCode)) return false;
            info.channelsMinusOne = channels - 1;
            info.is16Bit = ReadLe16(chunk + 22) == 16;
            haveFormat = true;
        } else if (Tag(chunk, "data")) {
            // The frame size below comes from "fmt ", so that chunk has to come first.
            if (!haveFormat) return false;
            uint64_t available = size - body;
            info.dataSize = uint32_t(chunkSize < available ? chunkSize : available);
            // 16-bit stereo takes 4 bytes a frame, so 1002 bytes hold 250 frames and the last 2
            // bytes are not counted.
            uint32_t frameBytes = (info.is16Bit ? 2u : 1u) * uint32_t(info.channelsMinusOne + 1);
            info.sampleFrames = info.dataSize / frameBytes;
            dataOffset = body;
            return true;
        }
        // A 5-byte chunk with its body at 20 ends at 25 and the next starts at 26.
        uint64_t next = uint64_t(body) + chunkSize + (chunkSize & 1);
        if (next > size) return false;
        at = size_t(next);
    }
    return false;
}

bool IsWavData(const uint8_t* data, size_t size) {
    WavInfo info;
    size_t offset = 0;
    return ParseWavData(data, size, info, offset);
}

bool GetWavDataInfo(const uint8_t* data, size_t size, uint32_t& samples, bool& is16Bit, int& channelsMinusOne,
                    int& rateCode) {
    WavInfo info;
    size_t offset = 0;
    if (!ParseWavData(data, size, info, offset)) return false;
    samples = info.sampleFrames;
    is16Bit = info.is16Bit;
    channelsMinusOne = info.channelsMinusOne;
    rateCode = info.rateCode;
    return true;
}

bool GetWavDataAt(const uint8_t* data, size_t size, uint32_t sampleFrame, size_t& byteOffset, size_t& bytesLeft) {
    WavInfo info;
    size_t start = 0;
    byteOffset = 0;
    bytesLeft = 0;
    if (!ParseWavData(data, size, info, start)) return false;
    uint64_t frameBytes = (info.is16Bit ? 2u : 1u) * uint64_t(info.channelsMinusOne + 1);
    uint64_t inside = uint64_t(sampleFrame) * frameBytes;
    // With 1000 bytes of 4-byte frames, frame 249 has 4 bytes left and frame 250 is outside.
    if (inside >= info.dataSize) {
        byteOffset = start + info.dataSize;
        return false;
    }
    byteOffset = start + size_t(inside);
    bytesLeft = info.dataSize - size_t(inside);
    return true;
}

bool GetWavDataStart(const uint8_t* data, size_t size, size_t& byteOffset, size_t& bytesLeft) {
    return GetWavDataAt(data, size, 0, byteOffset, bytesLeft);
}

namespace {

// Copies all frames in chunks of 1024 values; false when a write falls short.
bool CopySoundFrames(SNDFILE* target, SNDFILE* source, int channels) {
    // Stereo moves 512 frames at a time; above 1024 channels it is one frame.
    sf_count_t chunkFrames = channels > 0 && channels <= 1024 ? 1024 / channels : 1;
    std::vector<int> buffer(size_t(chunkFrames) * size_t(channels > 0 ? channels : 1));
    for (;;) {
        sf_count_t got = sf_readf_int(source, buffer.data(), chunkFrames);
        if (got <= 0) return true;
        if (sf_writef_int(target, buffer.data(), got) != got) return false;
    }
}

}  // namespace

bool ConvertSoundFileToWav(const char* path, std::string& outPath) {
    outPath.clear();
    if (!path) return false;
    SF_INFO info{};
    SNDFILE* source = sf_open(path, SFM_READ, &info);
    if (!source) return false;
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16) {
        sf_close(source);
        return true;
    }
    SF_INFO target{};
    target.samplerate = info.samplerate;
    target.channels = info.channels;
    target.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    if (!sf_format_check(&target)) {
        sf_close(source);
        return false;
    }
    std::string temp = GetUniqueFileName(nullptr, "swfsound", "wav");
    SNDFILE* out = temp.empty() ? nullptr : sf_open(temp.c_str(), SFM_WRITE, &target);
    if (!out) {
        sf_close(source);
        return false;
    }
    // The tags are set before any samples are written so that they can go into the file's header.
    for (int field = SF_STR_TITLE; field <= SF_STR_DATE; ++field) {
        if (const char* text = sf_get_string(source, field)) sf_set_string(out, field, text);
    }
    bool copied = CopySoundFrames(out, source, info.channels);
    sf_close(source);
    // Closing completes the WAV header, and must come before the removal because Windows does not
    // delete an open file.
    sf_close(out);
    if (!copied) {
        std::remove(temp.c_str());
        return false;
    }
    outPath = temp;
    return true;
}
