/*
 * Decodes a bitmap held in a metafile record into top-down ARGB bytes. The header is checked
 * first; then the places of the colour table and the pixel rows are worked out in 64 bits and
 * compared with the record size. Pixels are read only after that, so the loops below test nothing
 * but the colour index. Each refusal returns before the output is allocated.
 */
#include "Tessel/import/metafile/metafile_bitmap.h"

namespace {

constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint64_t kMaxPixels = uint64_t{1} << 26;
constexpr uint32_t kRgb = 0, kBitFields = 3;

}  // namespace

std::optional<DecodedDib> DecodeMetafileDib(std::span<const uint8_t> record, uint64_t offset) {
    // Comparing offset with the size first keeps the unsigned subtraction from wrapping.
    if (offset > record.size() || record.size() - offset < kInfoHeaderSize) return std::nullopt;
    const uint8_t* header = record.data() + offset;
    const uint32_t headerSize = ReadU32(header);
    const int32_t width = ReadI32(header + 4);
    const int32_t height = ReadI32(header + 8);
    const uint32_t bitCount = ReadU16(header + 14);
    const uint32_t compression = ReadU32(header + 16);
    const uint32_t colorsUsed = ReadU32(header + 32);
    if (headerSize < kInfoHeaderSize || width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > kMaxPixels)
        return std::nullopt;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) return std::nullopt;
    if (compression != kRgb && compression != kBitFields) return std::nullopt;
    if (colorsUsed > 256) return std::nullopt;

    uint64_t tableAt = offset + headerSize;
    if (compression == kBitFields && headerSize == kInfoHeaderSize) tableAt += 12;
    uint64_t entries = 0;
    if (bitCount <= 8) entries = colorsUsed != 0 ? colorsUsed : (uint64_t{1} << bitCount);
    const uint64_t rowsAt = tableAt + entries * 4;
    // Rows are padded to whole 4-byte words: 3 pixels at 24 bits make 72 bits, so 3 words or 12
    // bytes.
    const uint64_t stride = (uint64_t(width) * bitCount + 31) / 32 * 4;
    // Dividing the bytes left by the stride tests the height without a product; the stride is at
    // least 4, since width is positive.
    if (rowsAt > record.size() || (record.size() - rowsAt) / stride < uint64_t(height)) return std::nullopt;

    DecodedDib dib;
    dib.width = width;
    dib.height = height;
    dib.argb.resize(uint64_t(width) * uint64_t(height) * 4);
    const uint8_t* table = record.data() + tableAt;
    const auto indexed = [&](uint32_t index, uint8_t* out) {
        // resize zeroed the colour bytes, so an index past the table leaves the pixel black.
        if (index < entries) {
            const uint8_t* e = table + index * 4;
            out[1] = e[2];
            out[2] = e[1];
            out[3] = e[0];
        }
    };
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* row = record.data() + rowsAt + uint64_t(r) * stride;
        uint8_t* out = dib.argb.data() + uint64_t(height - 1 - r) * uint64_t(width) * 4;
        for (int32_t x = 0; x < width; ++x, out += 4) {
            out[0] = 255;
            switch (bitCount) {
                case 1: indexed((row[x / 8] >> (7 - x % 8)) & 1, out); break;
                case 4: indexed(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F, out); break;
                case 8: indexed(row[x], out); break;
                default: {
                    const uint8_t* p = row + uint64_t(x) * (bitCount / 8);
                    out[1] = p[2];
                    out[2] = p[1];
                    out[3] = p[0];
                }
            }
        }
    }
    return dib;
}
