// The light header reader over any movie bytes.

#include <cstddef>
#include <cstdint>

#include "Tessel/swf/reader/swf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CSwfHeaderReader header;
    header.ReadData(data, size);
    return 0;
}
