// SWF definition bytes from the input read by the elements that keep them:
// the first byte picks a DefineMorphShape or DefineMorphShape2 body (read,
// then its bitmap ids patched) or a whole DefineButton / DefineButton2 tag.
// A small library with an image and a clip gives the readers characters to
// find. Checks: no access outside the data (sanitizers), patching changes
// nothing but bitmap ids, and the elements save and load again.

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/shape_element.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

template <class T>
void SaveAndLoad(const T& element) {
    CByteWriter writer;
    element.Save(writer);
    std::vector<std::uint8_t> bytes(writer.GetSize());
    writer.Flatten(bytes.data());
    CByteReader reader;
    reader.SetData(bytes.size(), bytes.data());
    T back;
    back.Load(reader);
    Check(reader.GetRemaining() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 65536) return 0;
    CSerializeContext* context = CSerializeContext::Instance();
    context->majorVersion = 2;
    context->minorVersion = 60;
    CLibrary library;
    CLibrary* own = context->currentLibrary;
    context->currentLibrary = &library;
    library.Add(std::make_unique<CImageElement>(), true)->characterId = 1;
    library.Add(std::make_unique<CMovieClipElement>(), true)->characterId = 2;

    const std::uint8_t* body = data + 1;
    const auto length = static_cast<std::int32_t>(size - 1);
    if (data[0] & 2) {
        CButtonElement button;
        button.SetRawData(body, length);
        button.ReadSwf(data[0] >> 4);
        SaveAndLoad(button);
    } else {
        CMorphShapeElement morph;
        morph.morphVersion = (data[0] & 1) ? 2 : 1;
        morph.SetRawData(body, length);
        morph.ReadSwf();
        library.elements.front()->characterId = 0x4242;
        morph.PatchBitmapIds();
        for (std::int32_t i = 0; i < length; ++i) {
            const std::uint8_t b = morph.GetRawData()[i];
            Check(b == body[i] || b == 0x42);
        }
        SaveAndLoad(morph);
    }
    context->currentLibrary = own;
    return 0;
}
