// Feeds arbitrary bytes to the component element's loader (format 2.60).
// Checks: no access outside the input (sanitizers); a failed load throws
// CByteReadError; a loaded element saves to bytes that load again and save
// the same.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/elements/component_element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/serialize_context.h"

namespace {

std::vector<std::uint8_t> Image(const CComponentElement& element) {
    CByteWriter writer;
    element.Save(writer);
    std::vector<std::uint8_t> bytes(writer.GetSize());
    writer.Flatten(bytes.data());
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CSerializeContext* context = CSerializeContext::Instance();
    context->majorVersion = 2;
    context->minorVersion = 60;
    CLibrary library;
    CLibrary* own = context->currentLibrary;
    context->currentLibrary = &library;
    {
        CComponentElement component;
        CByteReader reader;
        reader.SetData(size, data);
        bool loaded = true;
        try {
            component.Load(reader);
        } catch (const CByteReadError&) {
            loaded = false;
        }
        if (loaded) {
            (void)component.BuildUpdateRequest(false);
            (void)component.HasPreview();
            const std::vector<std::uint8_t> first = Image(component);
            CComponentElement again;
            CByteReader second;
            second.SetData(first.size(), first.data());
            again.Load(second);
            if (Image(again) != first) std::abort();
        }
    }
    context->currentLibrary = own;
    return 0;
}
