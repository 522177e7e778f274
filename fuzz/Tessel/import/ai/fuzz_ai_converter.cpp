// Converts the input as an Illustrator file into a tag stream and copies
// out its bytes (no file is written). Checks: no access outside the bytes and no undefined behaviour
// (sanitizers); a conversion ends normally or with code 2, never another
// failure.

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "Tessel/import/ai/ai_converter.h"
#include "Tessel/import/vector/vector_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    CAiConverter converter("", "", 70);
    try {
        converter.Document().LoadText(std::string_view(reinterpret_cast<const char*>(data), size));
        converter.ConvertDocument();
        // The movie's bytes, blocks spliced in, as the file would get them.
        std::vector<uint8_t> movie(static_cast<size_t>(converter.Tags().GetSize()));
        converter.Tags().CopyTo(movie.data());
    } catch (const CXMFException& e) {
        if (e.GetCode() != XmfError::ReadSource) std::abort();
    }
    return 0;
}
