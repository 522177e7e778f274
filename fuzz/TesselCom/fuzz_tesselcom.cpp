// Arbitrary bytes as a persistence record: the first byte chooses the
// class, the rest is the stream. Load either fails, leaving the object and
// the stream's position as they were, or succeeds; a loaded object saves
// again to a record that loads to the same bytes, and its bounds update.

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "TesselCom/tesselcom.h"
#include "platform/com/com_ptr.h"
#include "platform/com/runtime.h"
#include "platform/storage/storage.h"

namespace {

// Loads one persistable object from the input and checks the result by saving it and comparing
// bytes. Saved is the measure of equality: a failed load must save as the untouched object did,
// and a good load must survive a second load and save. The index into this table comes from the
// first input byte, so changing its order changes which class a stored input exercises.
const CLSID kClasses[] = {
    CLSID_TSL_Parameters, CLSID_TSL_Matrix, CLSID_TSL_ColorTransform, CLSID_TSL_Rect,
    CLSID_TSL_TemplateParameters, CLSID_TSL_DataBlock, CLSID_TSL_Image, CLSID_TSL_Sound,
    CLSID_TSL_Video, CLSID_TSL_Shape, CLSID_TSL_StyleChangeRecord, CLSID_TSL_StraightEdgeRecord,
    CLSID_TSL_CurvedEdgeRecord, CLSID_TSL_SolidFill, CLSID_TSL_LinearGradientFill,
    CLSID_TSL_RadialGradientFill, CLSID_TSL_TiledBitmapFill, CLSID_TSL_ClippedBitmapFill,
    CLSID_TSL_LineStyle, CLSID_TSL_StaticText, CLSID_TSL_EditText, CLSID_TSL_Paragraph,
    CLSID_TSL_TextRun, CLSID_TSL_Button, CLSID_TSL_MovieClip, CLSID_TSL_Path,
};

void Check(bool ok) {
    if (!ok) std::abort();
}

ComPtr<ITSL_PersistStream> New(REFCLSID clsid) {
    ComPtr<ITSL_PersistStream> object;
    Check(SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, ITSL_PersistStream::iid, object.ReceiveVoid())));
    return object;
}

// Seeks to the end to learn the length, then rewinds, because the read back starts at the stream's
// current position.
std::vector<std::uint8_t> Saved(ITSL_PersistStream* object) {
    ComPtr<IStream> stream;
    Check(SUCCEEDED(CreateMemoryStream(stream.Receive())));
    Check(object->Save(stream.Get(), 0) == S_OK);
    ULARGE_INTEGER end;
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_END, &end);
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    std::vector<std::uint8_t> bytes(end.QuadPart);
    Check(ReadExact(stream.Get(), bytes.data(), static_cast<ULONG>(bytes.size())) == S_OK);
    return bytes;
}

// Writing moves the position to the end, so the stream is rewound before it is handed to Load.
ComPtr<IStream> StreamOf(const std::uint8_t* data, std::size_t size) {
    ComPtr<IStream> stream;
    Check(SUCCEEDED(CreateMemoryStream(stream.Receive())));
    if (size) Check(WriteExact(stream.Get(), data, static_cast<ULONG>(size)) == S_OK);
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    return stream;
}

// A zero move from the current position reports where the stream stands without shifting it.
ULONGLONG Position(IStream* stream) {
    ULARGE_INTEGER here;
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_CUR, &here);
    return here.QuadPart;
}

// Asks for each interface in turn, so a class with none of the three passes through untouched.
void UpdateBounds(ITSL_PersistStream* object) {
    ComPtr<ITSL_Shape> shape;
    ComPtr<ITSL_MovieClip> clip;
    ComPtr<ITSL_Button> button;
    if (SUCCEEDED(object->QueryInterface(ITSL_Shape::iid, shape.ReceiveVoid()))) Check(shape->Update() == S_OK);
    if (SUCCEEDED(object->QueryInterface(ITSL_MovieClip::iid, clip.ReceiveVoid()))) Check(clip->Update() == S_OK);
    if (SUCCEEDED(object->QueryInterface(ITSL_Button::iid, button.ReceiveVoid()))) Check(button->Update() == S_OK);
}

struct Setup {
    Setup() {
        CoInitialize(nullptr);
        RegisterTesselComClasses();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built on the first call only, since libFuzzer calls this function many times in one process.
    static Setup setup;
    if (size == 0) return 0;
    // With 26 classes, byte 35 gives index 9, the shape.
    const CLSID& clsid = kClasses[data[0] % std::size(kClasses)];
    ComPtr<ITSL_PersistStream> object = New(clsid);
    // Taken before Load, as the reference for the failure branch.
    const std::vector<std::uint8_t> fresh = Saved(object.Get());

    ComPtr<IStream> stream = StreamOf(data + 1, size - 1);
    HRESULT hr = object->Load(stream.Get(), nullptr);
    if (FAILED(hr)) {
        Check(Position(stream.Get()) == 0);
        Check(Saved(object.Get()) == fresh);
        return 0;
    }
    Check(Position(stream.Get()) <= size - 1);
    const std::vector<std::uint8_t> first = Saved(object.Get());
    ComPtr<ITSL_PersistStream> again = New(clsid);
    ComPtr<IStream> copy = StreamOf(first.data(), first.size());
    Check(again->Load(copy.Get(), nullptr) == S_OK);
    // The second load must use up the whole record, leaving no bytes unread.
    Check(Position(copy.Get()) == first.size());
    Check(Saved(again.Get()) == first);
    UpdateBounds(again.Get());
    return 0;
}
