#pragma once
// Device-independent bitmaps inside metafile records: a BITMAPINFOHEADER,
// its colour table and the bottom-up pixel rows, all of which must lie
// within the record.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct DecodedDib {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> argb;  // A, R, G, B a pixel (A is 255), top row first
};

// Decodes the bitmap whose header starts at offset within the record.
// Converted: bit counts 1, 4, 8 (through the colour table: colours used,
// else 2, 16 or 256 entries; an index past the table gives black), 24 and
// 32 (blue, green, red, a byte ignored), uncompressed or with bit fields
// (whose masks after a 40-byte header are skipped). Nothing (nullopt) for a
// header, table or rows outside the record, a header shorter than 40 bytes,
// another bit count or compression, a top-down bitmap, more than 256
// colours used, or a size that is not positive or exceeds 2^26 pixels.
std::optional<DecodedDib> DecodeMetafileDib(std::span<const uint8_t> record, uint64_t offset);

// Record fields, little-endian; the caller has checked the range.
inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t ReadI32(const uint8_t* p) { return static_cast<int32_t>(ReadU32(p)); }
inline int16_t ReadI16(const uint8_t* p) { return static_cast<int16_t>(ReadU16(p)); }
