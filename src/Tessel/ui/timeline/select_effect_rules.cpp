/*
 * Sorts effects into tree groups, picks the preview's sample text, and turns a parameter set into
 * bytes and back. Saving and loading mirror each other: both pass through a temporary memory
 * stream and CStreamIO, and both refuse anything above kMaxParameterBlob. The functions keep no
 * state between calls, and failures come back as plain fallbacks: an empty array, a fresh set or
 * the default text.
 */
#include "Tessel/ui/timeline/select_effect_rules.h"

#include "Quorvel/Quorvel.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/streams/stream_io.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/bstr.h"
#include "platform/storage/storage.h"
#include "platform/text.h"

const std::vector<std::string>& GetPreviewParameterNames() {
    static const std::vector<std::string> names = {"Effect.Preview.Text", "Effect.Preview.HasSel",
                                                   "Effect.Preview.UseSel"};
    return names;
}

// The name is tested before the kind, so a nameless effect stays unlisted whatever its kind. A
// kind not named here still gets a place, at the root.
int SelectEffectTreeGroup(const CEffectList::Entry& entry) {
    if (entry.name.empty()) return -1;
    switch (entry.kind) {
    case TSL_EffectKindEntrance: return 0;
    case TSL_EffectKindEmphasis: return 1;
    case TSL_EffectKindExit: return 2;
    case TSL_EffectKindPath:
    case TSL_EffectKindDrawnPath: return -1;
    default: return 3;
    }
}

std::u16string GetPreviewSampleText(ITSL_Parameters* parameters) {
    std::u16string text;
    CComBSTR value;
    if (parameters && SUCCEEDED(GetParameterString(parameters, "Effect.Preview.Text", value.Receive())) && value.Get())
        text.assign(value.Get(), value.Length());
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    size_t first = 0, last = text.size();
    while (first < last && blank(text[first])) ++first;
    while (last > first && blank(text[last - 1])) --last;
    // For a text of blanks alone, first has reached last, so this yields an empty string and the
    // default steps in.
    text = text.substr(first, last - first);
    if (text.empty()) text = Utf8ToUtf16(kDefaultPreviewText);
    return text;
}

std::vector<std::uint8_t> SaveParameterBlob(ITSL_Parameters* parameters) {
    std::vector<std::uint8_t> bytes;
    if (!parameters) return bytes;
    ComPtr<IStream> stream;
    if (FAILED(CreateMemoryStream(stream.Receive())) || !stream) return bytes;
    CStreamIO io(stream.Get());
    if (FAILED(io.SaveObject(parameters, 0))) return bytes;
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    // Seeking zero bytes from the end reports how much was written.
    if (FAILED(stream->Seek(zero, STREAM_SEEK_END, &end))) return bytes;
    // Checked before the resize, so an oversized set costs no buffer and the size fits the ULONG
    // below.
    if (end.QuadPart > kMaxParameterBlob) return bytes;
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    bytes.resize(static_cast<size_t>(end.QuadPart));
    ULONG read = 0;
    // A short read counts as failure: callers get the whole set or nothing.
    if (FAILED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read)) || read != bytes.size())
        bytes.clear();
    return bytes;
}

ComPtr<ITSL_Parameters> LoadParameterBlob(std::span<const std::uint8_t> bytes) {
    ComPtr<ITSL_Parameters> parameters = CreateParameterSet();
    // A value larger than any set the dialog saves is no saved set.
    if (!parameters || bytes.empty() || bytes.size() > kMaxParameterBlob) return parameters;
    ComPtr<IStream> stream;
    if (FAILED(CreateMemoryStream(stream.Receive())) || !stream) return parameters;
    ULONG written = 0;
    if (FAILED(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)) || written != bytes.size())
        return parameters;
    LARGE_INTEGER zero{};
    // The write left the position at the end; loading must begin at the first byte.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    CStreamIO io(stream.Get());
    if (SUCCEEDED(io.LoadObject(parameters.Get(), nullptr))) return parameters;
    // A damaged value may have left part of itself: start afresh.
    return CreateParameterSet();
}
