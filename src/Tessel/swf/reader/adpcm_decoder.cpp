/*
 * Turns a stream of SWF ADPCM codes into 16-bit samples, packet by packet. Decode reads the code
 * size once, then DecodeFrames pulls fields through Bits and passes each code to ApplyCode, which
 * moves one channel's value and step index. Bit position, frame count and channel state persist
 * between calls, so a sound can be decoded in consecutive pieces. FramesInData works out the
 * length from the byte count without decoding.
 */
#include "Tessel/swf/reader/adpcm_decoder.h"

#include <algorithm>

namespace {

constexpr int kPacketFrames = 4096;

constexpr std::int16_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Step index changes by code size (2 to 5 bits), indexed by the code
// without its sign bit.
constexpr std::int8_t kIndexTable2[] = {-1, 2};
constexpr std::int8_t kIndexTable3[] = {-1, -1, 2, 4};
constexpr std::int8_t kIndexTable4[] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr std::int8_t kIndexTable5[] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
constexpr const std::int8_t* kIndexTables[] = {kIndexTable2, kIndexTable3, kIndexTable4, kIndexTable5};

}  // namespace

// Each magnitude bit, highest first, adds the step halved once more, and the last halving is added
// regardless. With 4-bit code 5 (0101) at index 0 the step is 7: 7 + 1 + 0 gives a difference of
// 8, and the index moves up by 4.
int CAdpcmDecoder::ApplyCode(int code, int codeBits, int value, int& index) {
    const int signBit = 1 << (codeBits - 1);
    int step = kStepTable[index];
    int diff = 0;
    for (int mask = signBit >> 1; mask; mask >>= 1) {
        if (code & mask) diff += step;
        step >>= 1;
    }
    diff += step;
    index = std::clamp(index + kIndexTables[codeBits - 2][code & (signBit - 1)], 0, 88);
    return (code & signBit) ? value - diff : value + diff;
}

CAdpcmDecoder::CAdpcmDecoder(const std::uint8_t* data, std::size_t length, bool stereo)
    : m_stereo(stereo), m_data(data), m_length(data ? length : 0) {}

// Unread bits sit at the top of m_bitBuffer, so a field is taken by a right shift of 64 - n; n
// must therefore be at least 1.
std::uint32_t CAdpcmDecoder::Bits(int n) {
    if (m_bitCount < n) {
        // Whole bytes while they fit; zeros once the data ends.
        while (m_bitCount <= 56) {
            const std::uint64_t byte = m_pos < m_length ? m_data[m_pos] : 0;
            ++m_pos;
            m_bitBuffer |= byte << (56 - m_bitCount);
            m_bitCount += 8;
        }
    }
    const auto value = static_cast<std::uint32_t>(m_bitBuffer >> (64 - n));
    m_bitBuffer <<= n;
    m_bitCount -= n;
    return value;
}

template <int Channels>
void CAdpcmDecoder::DecodeFrames(std::int16_t* output, std::int64_t count) {
    const int bits = m_codeBits;
    for (std::int64_t frame = 0; frame < count; ++frame, ++m_frames) {
        // m_frames runs on across Decode calls, so a packet header is found even when a call
        // begins mid-packet. The header's value is itself the packet's first sample, leaving 4095
        // coded frames.
        if (m_frames % kPacketFrames == 0) {
            for (int c = 0; c < Channels; ++c) {
                m_value[c] = static_cast<std::int16_t>(Bits(16));
                m_index[c] = static_cast<int>(Bits(6));
                *output++ = static_cast<std::int16_t>(m_value[c]);
            }
            continue;
        }
        for (int c = 0; c < Channels; ++c) {
            const int value = ApplyCode(static_cast<int>(Bits(bits)), bits, m_value[c], m_index[c]);
            m_value[c] = std::clamp(value, -32768, 32767);
            *output++ = static_cast<std::int16_t>(m_value[c]);
        }
    }
}

void CAdpcmDecoder::Decode(std::int16_t* output, std::int64_t count) {
    if (!output || count <= 0) return;
    // The size read is 2 to 5, so 0 can mark that it has not been read yet.
    if (m_codeBits == 0) m_codeBits = static_cast<int>(Bits(2)) + 2;
    if (m_stereo)
        DecodeFrames<2>(output, count);
    else
        DecodeFrames<1>(output, count);
}

std::int64_t CAdpcmDecoder::FramesInData(const std::uint8_t* data, std::size_t length, bool stereo) {
    if (!data || length == 0) return 0;
    const std::int64_t channels = stereo ? 2 : 1;
    const std::int64_t codeBits = (data[0] >> 6) + 2;
    const std::int64_t bits = static_cast<std::int64_t>(length) * 8 - 2;
    const std::int64_t header = 22 * channels;
    const std::int64_t packet = header + codeBits * channels * (kPacketFrames - 1);
    const std::int64_t packets = bits / packet;
    const std::int64_t left = bits - packets * packet;
    std::int64_t frames = packets * kPacketFrames;
    // The header alone yields one frame. Ten mono bytes with 2-bit codes leave 78 bits: 1 + (78 -
    // 22) / 2 = 29 frames.
    if (left >= header) frames += 1 + (left - header) / (codeBits * channels);
    return frames;
}
