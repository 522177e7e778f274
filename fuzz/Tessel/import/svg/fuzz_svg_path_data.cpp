// Path data of the SVG reader.
#include <cstdint>
#include <string_view>

#include "Tessel/import/svg/svg_elements.h"
#include "Tessel/import/svg/svg_exception.h"

// Parses the input as path data, where a CXMFException counts as an accepted refusal.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CSvgPath path(nullptr, nullptr);
    try {
        path.ParsePathData(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const CXMFException&) {
    }
    // Runs after a refusal too, so any segments kept before the throw must also have valid
    // argument counts.
    for (std::size_t i = 0; i < path.GetSegmentCount(); ++i) {
        if (!IsValidPathArgumentCount(path.GetSegment(i).command, path.GetSegment(i).arguments.size()))
            __builtin_trap();
    }
    return 0;
}
