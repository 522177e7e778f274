// Feeds arbitrary bytes to the records and SWF readers of the media elements.
// Byte 0 picks the element kind (sound, video, font, text), byte 1 the
// format version (2.60, 2.3, 1.62, 1.61, 1.5); the rest is the element's
// record. A record that loads is saved, cloned and loaded again; its bytes
// also go through the SWF tag readers of fonts and texts.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/video_element.h"

// Fontconfig keeps caches of the names it was asked for that leak checks
// report at exit; they are the library's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

std::unique_ptr<CElement> Make(int kind) {
    switch (kind % 4) {
    case 0: return std::make_unique<CSoundElement>();
    case 1: return std::make_unique<CVideoElement>();
    // A font made empty opens the fallback face; the record names its own.
    case 2: return std::make_unique<CFontElement>();
    default: return std::make_unique<CTextElement>();
    }
}

bool Load(CElement& element, const std::uint8_t* data, std::size_t size) {
    CByteReader reader;
    reader.SetData(size, data);
    try {
        element.Load(reader);
    } catch (const CByteReadError&) {
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const std::uint8_t kVersions[][2] = {{2, 60}, {2, 3}, {1, 62}, {1, 61}, {1, 5}};
    const auto& version = kVersions[data[1] % 5];
    CSerializeContext* context = CSerializeContext::Instance();
    CLibrary library;
    CLibrary* own = context->currentLibrary;
    context->currentLibrary = &library;
    // Texts without a font of their own ask the library for the default face;
    // making that font reads the face's kerning pairs, which took most of each
    // run, so one font made once is lent to every run's library.
    static CFontElement* const defaultFont = new CFontElement("Arial", false, false);
    library.elements.emplace_back(defaultFont);
    context->majorVersion = version[0];
    context->minorVersion = version[1];

    auto element = Make(data[0]);
    if (Load(*element, data + 2, size - 2)) {
        CByteWriter writer;
        element->Save(writer);
        std::vector<std::uint8_t> image(writer.GetSize());
        writer.Flatten(image.data());
        auto again = Make(data[0]);
        context->majorVersion = 2;
        context->minorVersion = 60;
        if (!Load(*again, image.data(), image.size())) std::abort();
        if (!element->Clone()) std::abort();
    }

    // The same bytes as SWF tag bodies.
    static const std::uint16_t kTextTags[] = {11, 33, 37};
    CTextElement text;
    text.SetRawData(data + 2, std::int32_t(size - 2));
    text.sourceTagCode = kTextTags[data[0] % 3];
    text.ReadSwf(data[1] & 1);
    text.ReadCsmTextSettings(data + 2, std::int32_t(size - 2));
    text.EnsureGlyphs();
    static const std::uint16_t kFontTags[] = {10, 48, 75, 13, 62};
    if (size < 64) {
        CFontElement font;
        font.SetRawData(data + 2, std::int32_t(size - 2));
        font.sourceTagCode = kFontTags[data[0] % 5];
        font.ReadSwfFont(data[1] & 1);
        font.ReadSwfFontInfo(data[1] & 1);
    }
    for (auto& element : library.elements)
        if (element.get() == defaultFont) (void)element.release();
    std::erase_if(library.elements, [](const auto& element) { return element == nullptr; });
    context->currentLibrary = own;
    return 0;
}
