// Arbitrary DoABC bodies through the AS3 source printer and the AVM2
// decompiler of every method body.

#include <cstddef>
#include <cstdint>

#include "Tessel/swf/reader/abc_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CAbcReader reader(data, static_cast<std::int32_t>(size), 10);
    reader.PrintScripts();
    return 0;
}
