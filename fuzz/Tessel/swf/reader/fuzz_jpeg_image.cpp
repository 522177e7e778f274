// JPEG data from the input through the size reader, the decoders and the
// stream clean-up of SWF JPEG tags; the first byte splits off an alpha
// plane for the JPEG-with-alpha conversion.

#include "fuzz_bitmap_common.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t alphaSize = data[0] < size - 1 ? data[0] : 0;
    const std::uint8_t* alpha = data + 1;
    const std::uint8_t* jpeg = data + 1 + alphaSize;
    const std::size_t jpegSize = size - 1 - alphaSize;

    int w = 0, h = 0;
    GetJpegSize(jpeg, jpegSize, w, h);
    ByteVector normal;
    int normalW = 0, normalH = 0;
    if (NormalizeJpegData(jpeg, jpegSize, normal)) {
        Check(normal.size() <= jpegSize);
        GetJpegSize(normal.data(), normal.size(), normalW, normalH);
    }
    ByteVector merged;
    MergeJpegTables(alpha, alphaSize, jpeg, jpegSize, merged);
    // A large picture is decoded three times and encoded as PNG, which took
    // most of a second a run; small ones take the same paths.
    constexpr std::int64_t kMaxDecodedPixels = 512 * 512;
    if (std::int64_t(w) * h > kMaxDecodedPixels || std::int64_t(normalW) * normalH > kMaxDecodedPixels) return 0;
    ByteVector pixels;
    int dw = 0, dh = 0;
    if (DecodeJpeg(jpeg, jpegSize, pixels, dw, dh))
        Check(pixels.size() == std::size_t(dw) * dh * 3 && dw == w && dh == h);
    else
        Check(pixels.empty() && dw == 0 && dh == 0);
    const int argb = DecodeJpegToArgb(jpeg, jpegSize, pixels);
    Check(argb == 0 || pixels.size() == std::size_t(dw) * dh * 4);

    ByteVector png;
    JpegWithAlphaToPng(png, jpeg, jpegSize, alpha, alphaSize);
    return 0;
}
