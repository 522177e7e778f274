// Decodes the input as a bitmap inside a metafile record, at the offset its
// first byte names, and encodes what decodes as a JPEG in memory. Checks:
// no access outside the bytes (sanitizers); a decoded bitmap has exactly
// width x height pixels.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "Tessel/import/metafile/metafile_bitmap.h"
#include "Tessel/swf/render/image_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    const std::span<const uint8_t> record(data + 1, size - 1);
    const auto dib = DecodeMetafileDib(record, data[0] % 16);
    if (!dib) return 0;
    if (dib->argb.size() != size_t(dib->width) * size_t(dib->height) * 4) std::abort();
    if (uint64_t(dib->width) * uint64_t(dib->height) <= 4096) {
        std::vector<uint8_t> jpeg;
        WriteBitmapAsJpeg(32, dib->width, dib->height, dib->argb.data(), dib->argb.size(), nullptr, 0, jpeg, 70);
    }
    return 0;
}
