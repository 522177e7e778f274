// Feeds arbitrary bytes to the component definition reader. Checks: no
// access outside the input (sanitizers); a definition read without failure
// names only plain files and builds an update request and event-free
// element that saves.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/editing/components/component_definition.h"
#include "Tessel/model/elements/component_element.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CComponentElement component;
    std::string error;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (ReadComponentDefinition(component, bytes, &error)) {
        if (!IsPlainFileName(component.implementation) || !IsPlainFileName(component.src)) std::abort();
        (void)component.BuildUpdateRequest(true);
        for (const CComponentParam& param : component.params) (void)SplitEscapedList(param.value);
        CByteWriter writer;
        component.Save(writer);
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
