#pragma once
// FLV files built in memory for the video tests.

#include <cstdint>
#include <vector>

namespace flv_test {

inline void PutBe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

inline std::vector<uint8_t> Header(uint8_t flags = 5) {
    std::vector<uint8_t> out = {'F', 'L', 'V', 1, flags};
    PutBe(out, 9, 4);
    return out;
}

// Appends the previous-tag-size field and a tag.
inline void PutTag(std::vector<uint8_t>& out, uint8_t type, const std::vector<uint8_t>& data) {
    PutBe(out, 0, 4);
    out.push_back(type);
    PutBe(out, uint32_t(data.size()), 3);
    PutBe(out, 0, 3);
    PutBe(out, 0, 4);
    out.insert(out.end(), data.begin(), data.end());
}

// A Sorenson picture header of size code 0 with the given size and type.
inline std::vector<uint8_t> Picture(uint8_t width, uint8_t height, uint8_t type, uint8_t codecByte = 0x22) {
    return {codecByte, 0, 0, 0x80, 0x00, uint8_t(width >> 1), uint8_t((width & 1) << 7 | height >> 1),
            uint8_t((height & 1) << 7 | type << 5)};
}

}  // namespace flv_test
