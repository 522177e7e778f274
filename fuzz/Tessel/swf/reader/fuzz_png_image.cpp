// PNG data from the input through the info reader and the pixel decoder;
// whatever decodes to ARGB must write as PNG and decode back unchanged.

#include "fuzz_bitmap_common.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint16_t w = 0, h = 0;
    std::uint8_t bits = 0;
    const bool info = ReadPngInfo(data, size, w, h, bits);
    ByteVector palette, pixels;
    const int result = DecodePngPixels(data, size, palette, pixels);
    CheckDecoded(result, palette, pixels);
    if (result != 0) Check(info);
    if (result == 32 && info) {
        Check(pixels.size() == std::size_t{w} * h * 4);
        ByteVector rgba(pixels.size());
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            rgba[i] = pixels[i + 1];
            rgba[i + 1] = pixels[i + 2];
            rgba[i + 2] = pixels[i + 3];
            rgba[i + 3] = pixels[i];
        }
        ByteVector png, again, pal2;
        Check(EncodePngRgba(png, rgba.data(), rgba.size(), w, h));
        Check(DecodePngPixels(png.data(), png.size(), pal2, again) == 32);
        Check(again == pixels);
    }
    return 0;
}
