// The definition-tag handlers over any movie bytes: shapes, morph shapes,
// bitmaps, sounds, video, buttons, fonts and texts, with the text dump and
// its sound walks switched on when the version byte has bit 0x40 set (the
// bit is cleared before reading). Every node's bitmap and sound are then
// extracted; a WAVE file must hold exactly its header and data.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "Tessel/swf/reader/swf_reader.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> movie(data, data + size);
    const bool dump = size > 3 && (movie[3] & 0x40);
    if (size > 3) movie[3] &= 0x3F;
    CSwfReader reader;
    reader.maxDataBytes = 16 << 20;
    std::ostringstream text, builder;
    if (dump) {
        reader.SetDumpOutput(&text);
        reader.SetBuilderOutput(&builder);
        reader.soundDataSwitch = reader.sampleSwitch = 1;
    }
    if (!reader.ParseData(movie.data(), movie.size())) return 0;
    for (CSwfTagNode* node : reader.GetRoot()->children) {
        std::vector<std::uint8_t> bytes;
        reader.GetBitmapData(bytes, *node);
        bytes.clear();
        if (reader.GetSoundData(bytes, *node) && bytes.size() >= 44 && bytes[0] == 'R' && bytes[1] == 'I') {
            Check(Le32(bytes, 4) == bytes.size() - 8);
            Check(Le32(bytes, 40) == bytes.size() - 44);
        }
        if (const CGlyphTable* table = reader.GetGlyphTable(node->id)) Check(table->codes.size() <= 65535);
    }
    return 0;
}
