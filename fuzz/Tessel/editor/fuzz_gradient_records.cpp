// Parses the input as the profile's gradient-record text. Checks: no access
// outside the text (sanitizers); at most the record limit of stops; every
// stop read writes back as a record that reads as the same stop.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Tessel/editor/gradient_records.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t skipped = 0;
    const std::vector<CRenderGradientStop> stops = ParseGradientRecords(text, &skipped);
    Check(stops.size() <= kMaxGradientRecords);
    const std::vector<CRenderGradientStop> again = ParseGradientRecords(FormatGradientRecords(stops));
    Check(again.size() == stops.size());
    for (std::size_t i = 0; i < stops.size(); ++i)
        Check(again[i].color == stops[i].color && again[i].ratio == stops[i].ratio);
    return 0;
}
