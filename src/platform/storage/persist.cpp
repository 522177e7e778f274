/*
 * Persists a COM object's class identifier and state through structured storage. A CLSID goes
 * either into a storage's own metadata or into a stream as raw bytes, and saving an object
 * combines the storage form with the object's own Save. The exact-length helpers turn a short
 * transfer into a failure.
 */
#include "platform/com/com_ptr.h"
#include "platform/com/runtime.h"
#include "platform/storage/storage.h"

HRESULT ReadClassStg(IStorage* storage, CLSID* clsid) {
    if (!storage || !clsid) return E_INVALIDARG;
    STATSTG stat;
    // STATFLAG_NONAME keeps Stat from allocating a name string that would have to be freed here.
    HRESULT hr = storage->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    *clsid = stat.clsid;
    return S_OK;
}

HRESULT WriteClassStg(IStorage* storage, REFCLSID clsid) {
    if (!storage) return E_INVALIDARG;
    return storage->SetClass(clsid);
}

HRESULT ReadClassStm(IStream* stream, CLSID* clsid) {
    if (!stream || !clsid) return E_INVALIDARG;
    std::uint8_t bytes[16];
    ULONG read = 0;
    HRESULT hr = stream->Read(bytes, sizeof bytes, &read);
    if (FAILED(hr)) return hr;
    // Read can succeed with fewer bytes at end of stream, so 10 of 16 fails here and leaves *clsid
    // unwritten.
    if (read != sizeof bytes) return STG_E_READFAULT;
    *clsid = *GuidFromBytes(bytes);
    return S_OK;
}

HRESULT WriteClassStm(IStream* stream, REFCLSID clsid) {
    if (!stream) return E_INVALIDARG;
    auto bytes = GuidToBytes(clsid);
    return WriteExact(stream, bytes.data(), static_cast<ULONG>(bytes.size()));
}

HRESULT OleSave(IPersistStorage* object, IStorage* storage, BOOL sameAsLoad) {
    if (!object || !storage) return E_INVALIDARG;
    CLSID clsid;
    HRESULT hr = object->GetClassID(&clsid);
    if (FAILED(hr)) return hr;
    hr = WriteClassStg(storage, clsid);
    if (FAILED(hr)) return hr;
    hr = object->Save(storage, sameAsLoad);
    if (FAILED(hr)) return hr;
    // Commit comes last, so a failed Save returns without committing.
    return storage->Commit(STGC_DEFAULT);
}

HRESULT ReadExact(IStream* stream, void* buffer, ULONG bytes) {
    if (!stream) return E_POINTER;
    ULONG done = 0;
    HRESULT hr = stream->Read(buffer, bytes, &done);
    if (FAILED(hr)) return hr;
    // S_FALSE passes FAILED, so only the count reveals a short read.
    return done == bytes ? S_OK : E_FAIL;
}

HRESULT WriteExact(IStream* stream, const void* buffer, ULONG bytes) {
    if (!stream) return E_POINTER;
    ULONG done = 0;
    HRESULT hr = stream->Write(buffer, bytes, &done);
    if (FAILED(hr)) return hr;
    return done == bytes ? S_OK : E_FAIL;
}
