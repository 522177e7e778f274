// Arbitrary DoABC bodies through the ABC reader and the pool lookups that
// the printers make: reading stops cleanly, lookups stay inside the tables.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Tessel/swf/reader/abc_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CAbcReader reader(data, static_cast<std::int32_t>(size), 10);
    const bool complete = reader.Parse();
    if (complete != reader.ParseError().empty()) std::abort();
    if (reader.ParseErrorOffset() > size) std::abort();
    const std::uint32_t limit = static_cast<std::uint32_t>(reader.pool.multinames.size()) + 2;
    for (std::uint32_t k = 0; k < limit && k < 4096; ++k) {
        reader.pool.MultinameToString(k);
        reader.pool.MultinameQualifier(k);
        reader.pool.GetAccessPrefix(k);
        reader.pool.ConstantText(k, static_cast<std::uint8_t>(k));
    }
    for (AbcMethodInfo& m : reader.methods) {
        std::vector<std::string> names;
        m.GetParamNames(names);
    }
    return 0;
}
