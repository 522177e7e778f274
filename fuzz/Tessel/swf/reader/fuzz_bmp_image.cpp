// BMP file images from the input through validation, the info reader, the
// decoder (RLE included) and the PNG conversion.

#include "fuzz_bitmap_common.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool valid = IsValidBmp(data, size);
    std::uint16_t w = 0, h = 0;
    std::uint8_t bits = 0;
    const bool info = ReadBmpInfo(data, size, w, h, bits);
    if (info) Check(valid);
    // Run-length images may legally expand a few bytes into the largest
    // accepted image; decoding those again and again only slows the search.
    if (info && std::size_t{w} * h > (std::size_t{1} << 16)) return 0;
    for (bool alpha : {false, true}) {
        ByteVector palette, pixels;
        const int result = DecodeBmp(data, size, palette, pixels, alpha);
        CheckDecoded(result, palette, pixels);
        if (result == 32) Check(pixels.size() == std::size_t{w} * h * 4);
        if (result == 8) Check(pixels.size() == ((std::size_t{w} + 3) & ~std::size_t{3}) * h);
        ByteVector png;
        if (BmpToPng(png, data, size, alpha)) Check(result != 0);
    }
    return 0;
}
