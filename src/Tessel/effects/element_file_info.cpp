/*
 * Stores the optional description and transform of an element file as separate streams of its root
 * storage, and reads and writes class ids on plain streams. The flags decide which parts Save
 * writes and Load looks for. The description is a counted run of bytes, while the transform passes
 * through temporary COM matrix and colour transform objects that save and load themselves. Both
 * objects share one stream without separators, so they must be read in the order they were
 * written.
 */
#include "Tessel/effects/element_file_info.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Tessel/effects/conversion.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/com_ptr.h"
#include "platform/com/runtime.h"

namespace {

constexpr DWORD kCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kOpenMode = STGM_SHARE_EXCLUSIVE | STGM_READ;

// Treats a success code that comes with a null pointer as E_FAIL, so callers can use the object
// after testing the result alone.
template <class Interface>
HRESULT CreateObject(const CLSID& clsid, ComPtr<Interface>& object) {
    object.Reset();
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, Interface::iid, object.ReceiveVoid());
    if (SUCCEEDED(hr) && !object) hr = E_FAIL;
    return hr;
}

// Writes at the stream's current position, which is how SaveTransform places two objects one after
// the other.
HRESULT SaveObject(IUnknown* object, IStream* stream) {
    ComPtr<ITSL_PersistStream> persist;
    HRESULT hr = object->QueryInterface(ITSL_PersistStream::iid, persist.ReceiveVoid());
    if (FAILED(hr)) return hr;
    return persist->Save(stream, 0);
}

HRESULT LoadObject(IUnknown* object, IStream* stream) {
    ComPtr<ITSL_PersistStream> persist;
    HRESULT hr = object->QueryInterface(ITSL_PersistStream::iid, persist.ReceiveVoid());
    if (FAILED(hr)) return hr;
    return persist->Load(stream, nullptr);
}

HRESULT SaveDescription(IStorage* storage, const std::string& text) {
    ComPtr<IStream> stream;
    HRESULT hr = storage->CreateStream(u"Desc", kCreateMode, 0, 0, stream.Receive());
    if (FAILED(hr)) return hr;
    const auto length = static_cast<std::uint32_t>(text.size());
    // Lowest byte first, whatever the machine's byte order: a length of 300 is stored as 44, 1, 0,
    // 0.
    const std::uint8_t count[4] = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                   static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    hr = WriteExact(stream.Get(), count, 4);
    if (FAILED(hr)) return hr;
    // An empty text still leaves a stream holding the zero count, so loading it succeeds instead
    // of failing on a missing stream.
    if (length == 0) return S_OK;
    return WriteExact(stream.Get(), text.data(), length);
}

HRESULT SaveTransform(IStorage* storage, const CMatrix& matrix, const CCxform& cxform) {
    ComPtr<IStream> stream;
    HRESULT hr = storage->CreateStream(u"Trans", kCreateMode, 0, 0, stream.Receive());
    if (FAILED(hr)) return hr;
    // The version takes two bytes, low byte first, ahead of the matrix; LoadTransform must consume
    // both to reach it.
    const std::uint8_t version[2] = {CElementFileInfo::kTransformVersion, 0};
    hr = WriteExact(stream.Get(), version, 2);
    if (FAILED(hr)) return hr;
    ComPtr<ITSL_Matrix> matrixObject;
    ComPtr<ITSL_ColorTransform> cxformObject;
    if (FAILED(hr = CreateObject(CLSID_TSL_Matrix, matrixObject))) return hr;
    if (FAILED(hr = CreateObject(CLSID_TSL_ColorTransform, cxformObject))) return hr;
    if (FAILED(hr = MatrixToCom(matrix, matrixObject.Get()))) return hr;
    if (FAILED(hr = CxformToCom(cxform, cxformObject.Get()))) return hr;
    if (FAILED(hr = SaveObject(matrixObject.Get(), stream.Get()))) return hr;
    return SaveObject(cxformObject.Get(), stream.Get());
}

HRESULT LoadDescription(IStorage* storage, std::string& text) {
    ComPtr<IStream> stream;
    HRESULT hr = storage->OpenStream(u"Desc", nullptr, kOpenMode, 0, stream.Receive());
    if (FAILED(hr)) return hr;
    std::uint8_t count[4] = {};
    hr = ReadExact(stream.Get(), count, 4);
    if (FAILED(hr)) return hr;
    // The top byte is widened to unsigned first, because shifting a value of 128 or more by 24
    // would overflow a signed int.
    std::uint32_t length = count[0] | (count[1] << 8) | (count[2] << 16) | (std::uint32_t{count[3]} << 24);
    // Limits the allocation below whatever count the file claims; a longer text is cut to its
    // first kMaxDescription bytes.
    if (length > CElementFileInfo::kMaxDescription) length = CElementFileInfo::kMaxDescription;
    std::vector<char> bytes(length);
    ULONG read = 0;
    hr = length ? stream->Read(bytes.data(), length, &read) : S_OK;
    if (FAILED(hr)) return hr;
    // What was there is kept, also from a description cut short.
    text.assign(bytes.data(), std::min<ULONG>(read, length));
    return S_OK;
}

HRESULT LoadTransform(IStorage* storage, CMatrix& matrix, CCxform& cxform) {
    ComPtr<IStream> stream;
    HRESULT hr = storage->OpenStream(u"Trans", nullptr, kOpenMode, 0, stream.Receive());
    if (FAILED(hr)) return hr;
    std::uint8_t version[2] = {};
    if (FAILED(hr = ReadExact(stream.Get(), version, 2))) return hr;
    ComPtr<ITSL_Matrix> matrixObject;
    ComPtr<ITSL_ColorTransform> cxformObject;
    if (FAILED(hr = CreateObject(CLSID_TSL_Matrix, matrixObject))) return hr;
    if (FAILED(hr = CreateObject(CLSID_TSL_ColorTransform, cxformObject))) return hr;
    if (FAILED(hr = LoadObject(matrixObject.Get(), stream.Get()))) return hr;
    if (FAILED(hr = LoadObject(cxformObject.Get(), stream.Get()))) return hr;
    // Read into locals so that the caller's matrix and colour transform change together or not at
    // all.
    CMatrix readMatrix;
    CCxform readCxform;
    if (FAILED(hr = MatrixFromCom(matrixObject.Get(), &readMatrix))) return hr;
    if (FAILED(hr = CxformFromCom(cxformObject.Get(), &readCxform))) return hr;
    matrix = readMatrix;
    cxform = readCxform;
    return S_OK;
}

}  // namespace

// Parts without their flag are left alone in the storage, which lets WriteDescription update a
// file without touching its transform. The first failure ends the save.
HRESULT CElementFileInfo::Save(IStorage* storage) const {
    if (!storage) return E_POINTER;
    HRESULT hr = S_OK;
    if ((flags & kDescription) && FAILED(hr = SaveDescription(storage, description))) return hr;
    if ((flags & kTransform) && FAILED(hr = SaveTransform(storage, matrix, cxform))) return hr;
    return S_OK;
}

HRESULT CElementFileInfo::Load(IStorage* storage) {
    if (!storage) return E_POINTER;
    HRESULT result = S_OK;
    if (flags & kDescription) result = LoadDescription(storage, description);
    // With both flags set the transform's result replaces the description's, so a missing
    // description goes unreported; ReadInstanceData depends on this. With the description flag
    // alone, its failure is returned.
    if (flags & kTransform) return LoadTransform(storage, matrix, cxform);
    return result;
}

HRESULT WriteClsidToStream(IStream* stream, const CLSID& clsid) {
    if (!stream) return E_FAIL;
    std::uint8_t bytes[16];
    static_assert(sizeof(CLSID) == 16);
    // Copies the structure as it lies in memory, the form ReadClsidFromStream expects back.
    std::memcpy(bytes, &clsid, 16);
    ULONG written = 0;
    stream->Write(bytes, 16, &written);
    // The byte count decides success, so a partial write fails whatever code Write returned.
    return written == 16 ? S_OK : E_FAIL;
}

HRESULT ReadClsidFromStream(IStream* stream, CLSID* clsid) {
    if (!stream || !clsid) return E_FAIL;
    std::uint8_t bytes[16];
    ULONG read = 0;
    stream->Read(bytes, 16, &read);
    // A short read returns before the copy, leaving the caller's class id unchanged.
    if (read != 16) return E_FAIL;
    std::memcpy(clsid, bytes, 16);
    return S_OK;
}
