// Loads a stored list of simple actions from arbitrary bytes. Damaged input
// must fail with CByteReadError; whatever loads must show its text, build
// its records, and save to bytes that load back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Tessel/swf/writer/simple_action.h"

namespace {

std::vector<uint8_t> Saved(CSimpleAction& action) {
    CByteWriter writer;
    action.Save(writer);
    std::vector<uint8_t> bytes(writer.GetSize());
    writer.Flatten(bytes.data());
    return bytes;
}

void Exercise(CSimpleAction& action) {
    std::string text;
    action.GetText(text);
    if (action.IsList())
        for (const auto& child : static_cast<CSimpleActionList&>(action).GetChildren()) Exercise(*child);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    CByteReader reader;
    reader.SetData(size, data);
    CSimpleActionList list;
    try {
        list.Load(reader);
    } catch (const CByteReadError&) {
        return 0;
    }
    Exercise(list);
    const auto first = Saved(list);
    CSimpleActionList again;
    CByteReader back;
    back.SetData(first.size(), first.data());
    again.Load(back);  // must not throw: it was just written
    if (Saved(again) != first) std::abort();

    CSwfActionList records;
    for (const auto& child : list.GetChildren()) child->BuildActions(records);
    CSwfStream stream;
    for (auto& record : records) record->Write(stream);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(stream.GetSize()));
    if (!bytes.empty()) stream.CopyTo(bytes.data());
    return 0;
}
