// Reads the input as an Illustrator file. Checks: no access outside the
// bytes and no undefined behaviour (sanitizers); a load ends normally or
// with code 2 (malformed), never another failure.

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "Tessel/import/ai/ai_document.h"
#include "Tessel/import/vector/vector_frame.h"

namespace {

void WriteAll(const CAiObjectList& list, std::ostream& out) {
    for (const auto& object : list.Objects()) {
        object->Write(out);
        if (const auto* children = dynamic_cast<const CAiObjectList*>(object.get())) WriteAll(*children, out);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    CAiDocument document;
    try {
        document.LoadText(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const CXMFException& e) {
        if (e.GetCode() != XmfError::ReadSource) std::abort();
    }
    std::ostringstream out;
    WriteAll(document, out);
    for (const auto& gradient : document.Gradients().Gradients())
        for (const auto& stop : gradient->Stops()) stop->Write(out);
    return 0;
}
