/*
 * Builds the file in memory, low byte first whatever the host's byte order: a 44-byte header, then
 * the samples.
 */
#pragma once
// WAV files for the tests: mono 16-bit PCM of the given samples.

#include <cstdint>
#include <vector>

namespace test_support {

inline std::vector<std::uint8_t> MakePcmWave(const std::vector<std::int16_t>& samples, std::uint32_t rate) {
    std::vector<std::uint8_t> bytes;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    // Copies exactly four characters, hence the trailing space in "fmt ".
    auto text = [&](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
    const auto size = static_cast<std::uint32_t>(samples.size() * 2);
    text("RIFF");
    // The RIFF size leaves out the first 8 bytes: three samples make 6 data bytes, so 42 here and
    // 50 in all.
    u32(36 + size);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    text("data");
    u32(size);
    for (std::int16_t sample : samples) u16(static_cast<std::uint16_t>(sample));
    return bytes;
}

}  // namespace test_support
