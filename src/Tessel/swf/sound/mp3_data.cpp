/*
 * Reads the frame structure of MPEG Layer III data without decoding any sound. ParseMp3FrameHeader
 * turns four header bytes into a frame's length, and the routines that find frames, measure the
 * sound or locate the end of the data step from header to header with it. They keep no state
 * between calls, so a walk starts at the front of the data or at a given offset. A header that
 * does not parse ends the walk; no search for a later frame is made.
 */
#include "Tessel/swf/sound/mp3_data.h"

namespace {

constexpr int kMpeg1Bitrates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr int kMpeg2Bitrates[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
constexpr int kSampleRates[4][3] = {
    {11025, 12000, 8000},  // MPEG-2.5
    {0, 0, 0},             // reserved
    {22050, 24000, 16000}, // MPEG-2
    {44100, 48000, 32000}, // MPEG-1
};

// Offset of the first byte after the ID3v2 tag and the zero bytes behind it;
// size when nothing follows.
size_t SkipToFrames(const uint8_t* data, size_t size) {
    size_t offset = GetId3v2Size(data, size);
    // A tag may claim more bytes than the data holds, so its size is checked before it serves as
    // an offset.
    if (offset >= size) return size;
    while (offset < size && data[offset] == 0) ++offset;
    return offset;
}

int RateToCode(int hz) {
    switch (hz) {
    case 5512: return 0;
    case 11025: return 1;
    case 22050: return 2;
    case 44100: return 3;
    default: return hz / 1000;
    }
}

}  // namespace

uint32_t GetId3v2Size(const uint8_t* data, size_t size) {
    if (!data || size < 10) return 0;
    if (data[0] != 'I' || data[1] != 'D' || data[2] != '3') return 0;
    if ((data[6] | data[7] | data[8] | data[9]) & 0x80) return 0;
    // Each size byte carries 7 bits, so 0, 0, 2, 1 gives 2 * 128 + 1 = 257, and 267 with the
    // header.
    return (uint32_t(data[6]) << 21 | uint32_t(data[7]) << 14 | uint32_t(data[8]) << 7 | uint32_t(data[9])) + 10;
}

bool ParseMp3FrameHeader(const uint8_t* header, Mp3FrameHeader& out) {
    if (header[0] != 0xFF || (header[1] & 0xE0) != 0xE0) return false;
    int version = (header[1] >> 3) & 3;
    int layer = (header[1] >> 1) & 3;
    int bitrateIndex = header[2] >> 4;
    int rateIndex = (header[2] >> 2) & 3;
    // Version 1 and rate index 3 are reserved, and layer code 1 means Layer III. Nothing is
    // written to out before these checks pass.
    if (version == 1 || layer != 1 || rateIndex == 3) return false;
    if (bitrateIndex == 0 || bitrateIndex == 15) return false;
    out.version = version;
    out.sampleRate = kSampleRates[version][rateIndex];
    out.samplesPerFrame = version == 3 ? 1152 : 576;
    out.bitRate = version == 3 ? kMpeg1Bitrates[bitrateIndex] : kMpeg2Bitrates[bitrateIndex];
    out.padding = (header[2] >> 1) & 1;
    out.channelMode = header[3] >> 6;
    // At 128 kbit/s and 44100 Hz a frame is 128 * 144 * 1000 / 44100 = 417 bytes, so 413 follow
    // the header, or 414 with padding. The rate is divided out last because the division drops the
    // fraction.
    out.dataLength = out.bitRate * (out.samplesPerFrame / 8) * 1000 / out.sampleRate + (out.padding ? 1 : 0) - 4;
    return true;
}

bool FindMp3Frame(const uint8_t* data, size_t size, uint32_t samplePosition, size_t& offset, int& frameIndex,
                  uint32_t& frameStartSample) {
    if (!data || size <= 9) return false;
    size_t at = SkipToFrames(data, size);
    uint64_t start = 0;
    int index = 0;
    Mp3FrameHeader header;
    while (at + 4 <= size) {
        if (!ParseMp3FrameHeader(data + at, header)) return false;
        // Sample 3000 of 1152-sample frames falls in frame 2, which starts at 2304.
        if (samplePosition >= start && samplePosition < start + uint64_t(header.samplesPerFrame)) {
            offset = at;
            frameIndex = index;
            frameStartSample = uint32_t(start);
            return true;
        }
        at += size_t(header.dataLength) + 4;
        start += uint64_t(header.samplesPerFrame);
        ++index;
    }
    return false;
}

bool FindFirstMp3Frame(const uint8_t* data, size_t size, size_t& offset) {
    if (!data) return false;
    size_t at = SkipToFrames(data, size);
    Mp3FrameHeader header;
    if (at + 4 > size || !ParseMp3FrameHeader(data + at, header)) return false;
    offset = at;
    return true;
}

size_t GetMp3DataEnd(const uint8_t* data, size_t size, size_t first) {
    size_t at = first;
    Mp3FrameHeader header;
    while (at + 4 <= size && ParseMp3FrameHeader(data + at, header)) {
        const size_t next = at + 4 + size_t(header.dataLength);
        if (next > size) return at;
        at = next;
    }
    return size;
}

bool GetMp3Info(const uint8_t* data, size_t size, Mp3Info& info) {
    info = Mp3Info{};
    size_t at = 0;
    if (!FindFirstMp3Frame(data, size, at)) return false;
    Mp3FrameHeader header;
    ParseMp3FrameHeader(data + at, header);
    info.isMp3 = true;
    info.firstFrame = at;
    info.sampleRate = header.sampleRate;
    info.rateCode = RateToCode(header.sampleRate);
    info.stereo = header.channelMode == 0 || header.channelMode == 1;
    info.channelMode = header.channelMode;
    info.bitRate = header.bitRate;
    uint64_t total = 0;
    while (at + 4 <= size && ParseMp3FrameHeader(data + at, header)) {
        total += uint64_t(header.samplesPerFrame);
        at += size_t(header.dataLength) + 4;
    }
    // Ten frames of 1152 samples leave 11520 - 1104 = 10416. Data too short for the delay gives
    // false, yet info keeps the header fields with isMp3 set.
    if (total <= uint64_t(kMp3DecoderDelay)) return false;
    total -= kMp3DecoderDelay;
    info.samples = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
    return true;
}
