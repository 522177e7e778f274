#pragma once
// What the text fuzzers share: an abort on a failed check, an element's
// saved bytes, and a host that lays out without fonts (every character 100
// twips, lines 300 high).

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/editor/text/text_editor.h"
#include "Tessel/model/elements/serialize_context.h"

namespace fuzz_text {

inline void Check(bool condition) {
    if (!condition) std::abort();
}

inline std::vector<std::uint8_t> Image(const CElement& element) {
    CByteWriter writer;
    element.Save(writer);
    std::vector<std::uint8_t> bytes(writer.GetSize());
    writer.Flatten(bytes.data());
    return bytes;
}

// Loads the bytes as a rich text record of the current format; false when
// the reader refuses them.
inline bool LoadCurrentFormat(const std::uint8_t* data, std::size_t size, CRichTextElement& text) {
    CSerializeContext* context = CSerializeContext::Instance();
    context->majorVersion = 2;
    context->minorVersion = 60;
    CByteReader reader;
    reader.SetData(size, data);
    try {
        text.Load(reader);
    } catch (const CByteReadError&) {
        return false;
    }
    return true;
}

class Host : public ITextEditorHost {
public:
    int GetCharAdvance(const CTextEditor&, char16_t, char16_t, const CTextFormat&) override { return 100; }
    void GetFontMetrics(const CTextEditor&, const CTextRun&, int& height, int& ascent) override {
        height = 300;
        ascent = 240;
    }
};

}  // namespace fuzz_text
