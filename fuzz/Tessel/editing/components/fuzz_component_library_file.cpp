// Feeds arbitrary bytes, as a compound file, to the reading of a
// component's library file: the stored clip through the object model, its
// conversion into the component's timeline and the "Desc" and "Trans"
// parts. Checks: no access outside the input (sanitizers); a failed read
// leaves no elements behind.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "Tessel/editing/components/component_library_file.h"
#include "Tessel/effects/element_file_info.h"
#include "Tessel/model/elements/component_element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/serialize_context.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/com_ptr.h"
#include "platform/com/runtime.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CoInitialize(nullptr);
    RegisterTesselComClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ComPtr<IStorage> storage;
    if (FAILED(StgOpenStorageFromMemory(std::span<const std::uint8_t>(data, size), storage.Receive()))) return 0;
    CElementFileInfo info;
    info.flags = CElementFileInfo::kDescription | CElementFileInfo::kTransform;
    (void)info.Load(storage.Get());
    if (info.description.size() > CElementFileInfo::kMaxDescription) std::abort();

    CSerializeContext* context = CSerializeContext::Instance();
    CLibrary library;
    CLibrary* own = context->currentLibrary;
    context->currentLibrary = &library;
    {
        std::vector<std::unique_ptr<CElement>> elements;
        auto component = std::make_unique<CComponentElement>();
        if (FAILED(ReadComponentLibraryStorage(*component, storage.Get(), elements)) && !elements.empty())
            std::abort();
        // The timeline places the elements: it goes first.
        component.reset();
        elements.clear();
    }
    context->currentLibrary = own;
    return 0;
}
