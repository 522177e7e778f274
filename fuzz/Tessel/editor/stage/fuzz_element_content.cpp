// Feeds arbitrary library records to a library whose hooks build the stage
// content of every loaded element: shape outlines parsed from raw SWF data
// or walked from records, decoded image bitmaps, video frames, morph parts,
// and the groups of clips, buttons and texts with what they place. The
// first byte picks the format version to read with (2.60, 1.62, 1.61, 1.5);
// the rest is a library record. Checks: no access outside the input and no
// leak (sanitizers); every loaded element has content, which survives a
// bounds update, a shape stored back from its outline, and the library's
// destruction.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/element_refs.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/shape_element.h"

namespace {

// Names the check that failed in the crash's log.
#define Check(condition) CheckAt((condition), __LINE__)

void CheckAt(bool condition, int line) {
    if (condition) return;
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
}

}  // namespace

// Fonts keep fontconfig's process-wide caches until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const std::uint8_t kVersions[][2] = {{2, 60}, {1, 62}, {1, 61}, {1, 5}};
    const auto& version = kVersions[data[0] % 4];
    CSerializeContext* context = CSerializeContext::Instance();
    context->majorVersion = version[0];
    context->minorVersion = version[1];

    CLibrary library;
    InstallLibraryHooks(&library);
    CLibrary* own = context->currentLibrary;
    context->currentLibrary = &library;
    CByteReader reader;
    reader.SetData(size - 1, data + 1);
    bool loaded = true;
    try {
        library.Load(reader);
    } catch (const CByteReadError&) {
        loaded = false;
    }
    context->currentLibrary = own;
    if (!loaded) {
        Check(library.elements.empty());
        return 0;
    }
    for (const auto& element : library.elements) {
        Check(HasElementOutline(element.get()));
        UpdateElementBounds(element.get());
        if (element->typeCode == ElementType::kImage) {
            std::unique_ptr<CShapeElement> shape = MakeImageShapeElement(element.get());
            if (shape) FreeElementOutline(shape.get());
        }
    }
    for (const auto& element : library.elements) {
        if (element->typeCode != ElementType::kShape) continue;
        // Stored back, walked again: the content is rebuilt from the records.
        NormalizeLoadedShape(element.get());
        FreeElementOutline(element.get());
        EnsureElementOutline(element.get());
        Check(HasElementOutline(element.get()));
    }
    return 0;
}
