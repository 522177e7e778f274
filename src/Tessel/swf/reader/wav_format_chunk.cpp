/*
 * Fills the 24-byte format chunk once, in the constructor, and keeps it in file form so that later
 * calls only copy it. WriteHeader sets it between the RIFF and data fields, and BuildWaveFile puts
 * that header in front of the samples. Numbers are stored low byte first whatever the machine's
 * byte order.
 */
#include "Tessel/swf/reader/wav_format_chunk.h"

#include <cstring>
#include <limits>

namespace {

void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

}  // namespace

CWavFormatChunk::CWavFormatChunk(bool stereo, bool is16Bit, int rateCode) {
    const std::uint32_t channels = stereo ? 2 : 1;
    const std::uint32_t rate = 5512u << (rateCode & 3);
    const std::uint32_t align = channels * (is16Bit ? 2 : 1);
    std::memcpy(bytes, "fmt ", 4);
    Put32(bytes + 4, 16);
    Put16(bytes + 8, 1);
    Put16(bytes + 10, channels);
    Put32(bytes + 12, rate);
    // Bytes of sound a second: 16-bit stereo at rate code 3 gives 4 * 44096 = 176384.
    Put32(bytes + 16, align * rate);
    Put16(bytes + 20, align);
    Put16(bytes + 22, is16Bit ? 16 : 8);
}

CWavFormatChunk::~CWavFormatChunk() = default;

std::uint32_t CWavFormatChunk::SampleRate() const {
    return bytes[12] | (bytes[13] << 8) | (bytes[14] << 16) | (std::uint32_t(bytes[15]) << 24);
}

bool CWavFormatChunk::WriteHeader(std::uint8_t* out, std::size_t sampleBytes) const {
    // The RIFF size leaves out its own first eight bytes, so it is 44 - 8 = 36 plus the samples,
    // and that sum must fit 32 bits.
    if (!out || sampleBytes > std::numeric_limits<std::uint32_t>::max() - 36) return false;
    const auto size = static_cast<std::uint32_t>(sampleBytes);
    std::memcpy(out, "RIFF", 4);
    Put32(out + 4, size + 36);
    std::memcpy(out + 8, "WAVE", 4);
    std::memcpy(out + 12, bytes, sizeof bytes);
    std::memcpy(out + 36, "data", 4);
    Put32(out + 40, size);
    return true;
}

bool CWavFormatChunk::BuildWaveFile(std::vector<std::uint8_t>& out, const std::uint8_t* samples,
                                    std::size_t sampleBytes) const {
    // Tested here as well as in WriteHeader, ahead of the resize, so that a refused call leaves
    // out as it was.
    if (sampleBytes > std::numeric_limits<std::uint32_t>::max() - 36 || (!samples && sampleBytes)) return false;
    out.resize(kHeaderBytes + sampleBytes);
    WriteHeader(out.data(), sampleBytes);
    if (sampleBytes) std::memcpy(out.data() + kHeaderBytes, samples, sampleBytes);
    return true;
}
