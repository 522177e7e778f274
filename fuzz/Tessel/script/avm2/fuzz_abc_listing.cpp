// Arbitrary DoABC bodies through the commented listing, with and without the
// byte code of each instruction (the first byte chooses).

#include <cstddef>
#include <cstdint>

#include "Tessel/swf/reader/abc_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    CAbcReader reader(data + 1, static_cast<std::int32_t>(size - 1), 10);
    reader.Dump(data[0] & 1);
    return 0;
}
