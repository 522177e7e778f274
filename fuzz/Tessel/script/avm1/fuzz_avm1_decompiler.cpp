// Arbitrary action records through the AVM1 decompiler and the block
// printer. The first byte chooses the block kind (frame, button condition,
// clip event, init clip), the SWF version (5 to 8) and the layout options;
// the next four bytes are the event flags and the fifth the event byte; the
// rest is the action record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Tessel/script/avm1/block_printer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    Avm1Block block;
    block.kind = 1 + (data[0] & 3);
    block.swfVersion = 5 + ((data[0] >> 2) & 3);
    block.eventFlags = static_cast<std::uint32_t>(data[1]) | (static_cast<std::uint32_t>(data[2]) << 8) |
                       (static_cast<std::uint32_t>(data[3]) << 16) | (static_cast<std::uint32_t>(data[4]) << 24);
    block.eventByte = data[5];
    block.spriteId = (data[0] & 0x40) ? data[5] : -1;
    block.frameIndex = 0;
    block.data = data + 6;
    block.length = static_cast<std::int32_t>(size - 6);
    Avm1PrintOptions options;
    options.keepCloseText = (data[0] >> 4) & 1;
    options.braceOnSameLine = (data[0] >> 5) & 1;
    options.indentWidth = (data[0] & 0x80) ? 2 : 4;
    const Avm1PrintResult result = PrintAvm1Block(block, options);
    if (!result.definesClass && !result.className.empty()) std::abort();
    return 0;
}
