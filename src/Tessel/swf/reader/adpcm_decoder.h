#pragma once
// The SWF ADPCM sound format: packets of 4096 sample frames, each starting
// with a 16-bit value and a 6-bit step index per channel, then one 2- to
// 5-bit code per channel and frame; the code size is the first 2 bits of the
// data. Decodes to 16-bit samples, left and right interleaved.

#include <cstddef>
#include <cstdint>

class CAdpcmDecoder {
public:
    // The decoder reads data from its first byte and does not own it.
    CAdpcmDecoder(const std::uint8_t* data, std::size_t length, bool stereo);

    // Decodes count sample frames into output (count values, twice that for
    // stereo) and keeps its state for the next call. Past the end of the
    // data the missing bits read as zeros: never a read beyond it.
    void Decode(std::int16_t* output, std::int64_t count);

    // The sample frames that length bytes of data hold: whole packets, then
    // a last one with its header and as many codes as its bits give.
    static std::int64_t FramesInData(const std::uint8_t* data, std::size_t length, bool stereo);

    // The code size in bits (2 to 5); 0 before the first Decode.
    int CodeBits() const { return m_codeBits; }

    // One code of codeBits bits (2 to 5) applied to a channel's value and
    // step index: the new value before clamping; the index is clamped.
    static int ApplyCode(int code, int codeBits, int value, int& index);

private:
    std::uint32_t Bits(int n);
    template <int Channels>
    void DecodeFrames(std::int16_t* output, std::int64_t count);

    bool m_stereo;
    int m_codeBits = 0;
    int m_value[2] = {0, 0};
    int m_index[2] = {0, 0};
    std::int64_t m_frames = 0;
    const std::uint8_t* m_data;
    std::size_t m_length;
    std::size_t m_pos = 0;
    std::uint64_t m_bitBuffer = 0;
    int m_bitCount = 0;
};
