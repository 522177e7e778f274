// Lossless SWF bitmap data: the first bytes choose the width, height, pixel
// size and table size, the rest is the zlib stream.

#include "fuzz_bitmap_common.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const int width = data[0] + 1;
    const int height = data[1] + 1;
    const int bytesPerPixel = (data[2] & 3) == 3 ? 4 : (data[2] & 3) + 1;
    const int table = data[3];
    const bool rgba = (data[4] & 1) != 0;
    const std::uint8_t* z = data + 5;
    const std::size_t zSize = size - 5;
    ByteVector png;
    if (LosslessToPng(png, z, zSize, width, height, bytesPerPixel, table)) {
        ByteVector palette, pixels;
        Check(DecodePngPixels(png.data(), png.size(), palette, pixels) == 32);
        Check(pixels.size() == std::size_t(width) * height * 4);
    }
    ByteVector bmp;
    if (LosslessToBmp(bmp, z, zSize, width, height, bytesPerPixel, table, rgba)) {
        ByteVector palette, pixels;
        Check(DecodeBmp(bmp.data(), bmp.size(), palette, pixels, rgba) != 0);
    }
    return 0;
}
