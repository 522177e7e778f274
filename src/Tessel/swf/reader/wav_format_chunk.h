#pragma once
// The "fmt " chunk of a RIFF WAVE file of PCM samples, and the whole file
// around a block of samples. Sample rates follow the SWF rate codes as
// 5512 << code (5512, 11024, 22048, 44096 Hz).

#include <cstddef>
#include <cstdint>
#include <vector>

class CWavFormatChunk {
public:
    // rateCode is the SWF rate field (0 to 3; other values are masked).
    CWavFormatChunk(bool stereo, bool is16Bit, int rateCode);
    virtual ~CWavFormatChunk();

    // Bytes of the header before the samples.
    static constexpr std::size_t kHeaderBytes = 44;
    // Writes the 44 header bytes for sampleBytes of data; false when the
    // size does not fit a RIFF file.
    bool WriteHeader(std::uint8_t* out, std::size_t sampleBytes) const;
    // out becomes a whole WAVE file: header and the samples.
    bool BuildWaveFile(std::vector<std::uint8_t>& out, const std::uint8_t* samples, std::size_t sampleBytes) const;

    std::uint32_t SampleRate() const;

    // The chunk as it stands in the file.
    std::uint8_t bytes[24];
};
