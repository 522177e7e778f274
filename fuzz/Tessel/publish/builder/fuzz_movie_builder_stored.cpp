// Stored SWF definition bytes from the input, defined into a movie by the
// movie builder. The low two bits of the first byte pick a font that carries
// its stored DefineFont2 data (0), a morph shape read from a DefineMorphShape
// body, or DefineMorphShape2 with the top bit set (1; its bitmap ids patched,
// then the bytes written behind a fresh id), or a button read from a whole
// DefineButton2 tag and defined from the states it yields (2, 3). A small
// library gives the readers characters to find. Checks: no access outside
// the data (sanitizers), and the written movie's header length is the length
// of what was written.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/publish/builder/movie_builder.h"
#include "Tessel/swf/writer/swf_movie.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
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
    std::unique_ptr<CElement> element;
    switch (data[0] & 3) {
    case 0: {
        auto font = std::make_unique<CFontElement>("Stored", false, false);
        font->sourceTagCode = 48;
        font->SetRawData(body, length);
        element = std::move(font);
        break;
    }
    case 1: {
        auto morph = std::make_unique<CMorphShapeElement>();
        morph->morphVersion = (data[0] & 0x80) ? 2 : 1;
        morph->sourceTagCode = morph->morphVersion == 2 ? 84 : 46;
        morph->SetRawData(body, length);
        morph->ReadSwf();
        element = std::move(morph);
        break;
    }
    default: {
        auto button = std::make_unique<CButtonElement>();
        button->SetRawData(body, length);
        button->ReadSwf(8);
        element = std::move(button);
        break;
    }
    }
    // The characters the stored data names are defined by this build.
    library.ClearCharacterIds();
    CMovieBuilder builder;
    CSwfMovie movie;
    builder.DefineElement(movie, element.get());
    CSwfStream out;
    movie.Build(out, 0, 100, 0, 100, 12.0f, 8, false);
    std::vector<std::uint8_t> file(static_cast<std::size_t>(out.GetSize()));
    out.CopyTo(file.data());
    Check(file.size() >= 8);
    Check((file[4] | file[5] << 8 | file[6] << 16 | std::uint32_t(file[7]) << 24) == file.size());

    element.reset();
    context->currentLibrary = own;
    return 0;
}
