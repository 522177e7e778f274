// Feeds arbitrary bytes to the library loader. The first byte picks the
// format version to read with (2.60, 1.62, 1.61, 1.5); the rest is a library
// record. The raw data of each loaded element also drives the raw-data
// readers (SWF bit fields, rectangles, matrices, colour transforms, tag
// headers), which must stay inside it. Checks: no access outside the input
// (sanitizers); a failed load
// throws CByteReadError and leaves the library empty; a loaded library
// survives cloning, tweening and saving, and what it saves loads again and
// saves to the same bytes (apart from the serial counter, which loading
// advances).

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/core/values/rgba.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/serialize_context.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

std::vector<std::uint8_t> Image(const CByteWriter& writer) {
    std::vector<std::uint8_t> bytes(writer.GetSize());
    writer.Flatten(bytes.data());
    return bytes;
}

// Loads bytes into the library at the version; false when the load failed.
bool Load(CLibrary& library, const std::uint8_t* data, std::size_t size, std::uint8_t major, std::uint8_t minor) {
    CSerializeContext* context = CSerializeContext::Instance();
    context->majorVersion = major;
    context->minorVersion = minor;
    CLibrary* own = context->currentLibrary;
    context->currentLibrary = &library;
    CByteReader reader;
    reader.SetData(size, data);
    bool loaded = true;
    try {
        library.Load(reader);
    } catch (const CByteReadError&) {
        loaded = false;
    }
    context->currentLibrary = own;
    return loaded;
}

// Tweens of at most this many frames are computed again.
constexpr int kMaxTweenLength = 256;

// Reads chosen by the raw data's own bytes, until well past its end.
void ReadRawData(CElement& element) {
    element.position = 0;
    element.ResetBits();
    const std::int32_t length = element.GetRawDataLength();
    for (int step = 0; step < 256 && element.position <= length + 16; ++step) {
        const std::uint8_t op = element.ReadU8();
        CRGBA color;
        CElementRect rect;
        CMatrix matrix;
        CCxform cxform;
        switch (op % 10) {
        case 0: element.ReadU16(); break;
        case 1: element.ReadU32(); break;
        case 2: element.GetBits(op / 8); break;
        case 3: element.GetSBits(op / 8); break;
        case 4: element.ReadRGB(color, op & 0x10); break;
        case 5: element.ReadCString(); break;
        case 6: element.ReadTagHeader(); break;
        case 7: element.ReadRect(rect); break;
        case 8: element.ReadMatrix(matrix); break;
        default: element.ReadCxform(cxform, op & 0x10); break;
        }
    }
}

void Exercise(CLibrary& library) {
    for (const auto& element : library.elements) {
        if (element->GetRawDataLength() > 0) ReadRawData(*element);
        std::vector<CElement*> used;
        element->CollectUsedElements(used);
        Check(element->Clone() != nullptr);
        auto* clip = dynamic_cast<CMovieClipElement*>(element.get());
        if (!clip) continue;
        for (const auto& layer : clip->timeline->layers) {
            for (const auto& keyFrame : layer->keyFrames) {
                if ((keyFrame->flags & CKeyFrame::kMotionTween) && keyFrame->length <= kMaxTweenLength)
                    keyFrame->CreateMotionTween();
                std::vector<CPlacementFrame*> states;
                layer->CollectFrameStates(states, keyFrame->start);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const std::uint8_t kVersions[][2] = {{2, 60}, {1, 62}, {1, 61}, {1, 5}};
    const auto& version = kVersions[data[0] % 4];

    CLibrary first;
    if (!Load(first, data + 1, size - 1, version[0], version[1])) {
        Check(first.elements.empty());
        return 0;
    }
    CByteWriter firstWriter;
    first.Save(firstWriter);
    const std::vector<std::uint8_t> saved = Image(firstWriter);

    CLibrary second;
    Check(Load(second, saved.data(), saved.size(), 2, 60));
    CByteWriter secondWriter;
    second.Save(secondWriter);
    std::vector<std::uint8_t> again = Image(secondWriter);
    Check(again.size() == saved.size());
    for (std::size_t i = 8; i < 12; ++i) again[i] = saved[i];
    Check(again == saved);

    Exercise(second);
    CByteWriter after;
    second.Save(after);
    return 0;
}
