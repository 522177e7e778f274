// Arbitrary bytes as the persistence record of an object-model movie clip,
// as a plug-in could leave it: when it loads, the clip is read back into a
// document element with a conversion map, which either fails cleanly or
// gives an element that converts out again; the map's elements are
// discarded.

#include <cstdint>
#include <cstdlib>

#include "Tessel/effects/conversion.h"
#include "TesselCom/tesselcom.h"
#include "Tessel/model/elements/element.h"
#include "platform/com/com_ptr.h"
#include "platform/com/runtime.h"
#include "platform/storage/storage.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

// Edit texts read back make font elements, whose first use loads the
// system font configuration; fontconfig keeps that for the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        CoInitialize(nullptr);
        RegisterTesselComClasses();
        return true;
    }();
    (void)ready;
    if (size > (1u << 20)) return 0;
    ComPtr<IStream> stream;
    Check(SUCCEEDED(CreateMemoryStream(stream.Receive())));
    if (size) Check(WriteExact(stream.Get(), data, static_cast<ULONG>(size)) == S_OK);
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    ComPtr<ITSL_PersistStream> clip;
    Check(SUCCEEDED(
        CoCreateInstance(CLSID_TSL_MovieClip, nullptr, CLSCTX_ALL, ITSL_PersistStream::iid, clip.ReceiveVoid())));
    if (clip->Load(stream.Get(), nullptr) != S_OK) return 0;
    ComPtr<ITSL_Object> object;
    Check(SUCCEEDED(clip.As(&object)));
    CObjectElementMap back;
    CElement* element = nullptr;
    HRESULT hr;
    {
        CCurrentMapScope<CObjectElementMap> scope(&back);
        hr = ElementFromCom(object.Get(), &element);
    }
    if (SUCCEEDED(hr)) {
        Check(element != nullptr);
        ComPtr<ITSL_Object> again;
        CElementObjectMap forward;
        CCurrentMapScope<CElementObjectMap> scope(&forward);
        ElementToCom(element, again.Receive());
    }
    back.Discard();
    return 0;
}
