// Arbitrary bytes as an element file (or a plain shape file): loading it
// into an instance either fails cleanly, with no element made, or gives the
// instance an element of a kind an element file may hold.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Tessel/effects/effect_preview.h"
#include "Tessel/effects/element_file.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/elements/element.h"
#include "fuzz_effect_files_common.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    effect_files_fuzz::Initialise();
    if (size > (1u << 20)) return 0;
    const auto file = effect_files_fuzz::WriteInput(data, size, "input.zvm");
    CInstance instance;
    std::vector<std::unique_ptr<CElement>> created;
    const HRESULT hr = LoadInstanceFromFile(instance, file, created);
    if (FAILED(hr) && (!created.empty() || instance.element)) std::abort();
    if (SUCCEEDED(hr)) {
        if (!instance.element) std::abort();
        const auto kind = instance.element->typeCode;
        if (kind != ElementType::kShape && kind != ElementType::kButton && !instance.element->IsKindOf(ElementType::kMovieClip))
            std::abort();
    }
    instance.element = nullptr;
    instance.effects.clear();
    // The elements the reading made, deleted as their owner would: each
    // one's placements name others, so none is used once the first goes.
    for (auto& element : created) DeleteOwnedElement(element.release());
    return 0;
}
