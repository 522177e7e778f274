#pragma once
// Helpers for byte-level expectations on the SWF writer.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Tessel/swf/writer/swf_stream.h"

namespace tessel_test {

inline std::vector<uint8_t> Bytes(std::initializer_list<int> bytes) {
    std::vector<uint8_t> out;
    for (int b : bytes) out.push_back(static_cast<uint8_t>(b));
    return out;
}

// The stream's finished bytes; consumes its block list as CopyTo does.
inline std::vector<uint8_t> Contents(CSwfStream& stream) {
    std::vector<uint8_t> out(static_cast<std::size_t>(stream.GetSize()));
    if (!out.empty()) stream.CopyTo(out.data());
    return out;
}

}  // namespace tessel_test
