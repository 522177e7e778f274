// The SWF reader over any movie bytes, so that real movies serve as seeds.
// An FWS movie whose version byte has bit 0x80 set is compressed into a CWS
// movie first (with the bit cleared), and bit 0x40 asks for the quick scan.
// The tree is then walked and every bitmap extracted.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Tessel/swf/reader/swf_reader.h"

namespace {

void Walk(CSwfReader& reader, const CSwfContainerNode& timeline) {
    for (const auto& frame : timeline.frames) {
        for (const auto& entry : frame->placements) {
            volatile int depth = entry.record->depth;
            (void)depth;
        }
        for (const auto& block : frame->decompilers) {
            std::uint8_t* copy = nullptr;
            std::int32_t length = 0;
            block->CopyData(copy, length);
            delete[] copy;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> movie(data, data + size);
    const std::uint8_t mode = size > 3 && movie[0] == 'F' ? movie[3] : 0;
    if (mode) movie[3] &= 0x3F;
    if ((mode & 0x80) && movie.size() >= 8) {
        uLongf packedSize = compressBound(static_cast<uLong>(movie.size() - 8));
        std::vector<std::uint8_t> packed(8 + packedSize);
        if (compress2(packed.data() + 8, &packedSize, movie.data() + 8, static_cast<uLong>(movie.size() - 8), 1) == Z_OK) {
            std::copy(movie.begin(), movie.begin() + 8, packed.begin());
            packed[0] = 'C';
            packed.resize(8 + packedSize);
            movie = std::move(packed);
        }
    }
    CSwfReader reader;
    reader.maxDataBytes = 16 << 20;
    if (!reader.ParseData(movie.data(), movie.size(), (mode & 0x40) != 0)) return 0;
    CSwfContainerNode& root = *reader.GetRoot();
    Walk(reader, root);
    for (CSwfTagNode* node : root.children) {
        if (node->tagCode == kSwfDefineSprite) Walk(reader, static_cast<const CSwfContainerNode&>(*node));
        std::vector<std::uint8_t> bitmap;
        reader.GetBitmapData(bitmap, *node);
        root.FindById(node->id ^ 1, true);
    }
    return 0;
}
