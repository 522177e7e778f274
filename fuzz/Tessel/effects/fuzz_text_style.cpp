// Arbitrary bytes as a text-style record: Load either throws the reader's
// error or gives a style whose record saves and loads to the same bytes.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/effects/text_style.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CByteReader reader;
    reader.SetData(size, data);
    CTextStyle style;
    try {
        style.Load(reader);
    } catch (const CByteReadError&) {
        return 0;
    }
    CByteWriter first;
    style.Save(first);
    std::vector<std::uint8_t> bytes(first.GetSize());
    first.Flatten(bytes.data());
    CByteReader again;
    again.SetData(bytes.size(), bytes.data());
    CTextStyle copy;
    copy.Load(again);
    CByteWriter second;
    copy.Save(second);
    std::vector<std::uint8_t> other(second.GetSize());
    second.Flatten(other.data());
    if (bytes != other) std::abort();
    return 0;
}
