/*
 * Reads and writes numbers, GUIDs and raw blocks on an IStream, which it keeps referenced for its
 * own lifetime. The typed methods go through WriteFixed and ReadFixed, where a transfer counts
 * only if all its bytes went through. Nothing marks the kind or length of a value, so reads must
 * follow the order of the writes. A failed call does not move the stream back.
 */
#include "Tessel/editor/stream_io.h"

#include <cstring>

namespace {

// Releases the interface on every way out.
struct PersistRef {
    ITSL_PersistStream* p = nullptr;
    ~PersistRef() {
        if (p) p->Release();
    }
};

}  // namespace

CStreamIO::CStreamIO(IStream* stream) : stream(stream) {
    if (stream) stream->AddRef();
}

CStreamIO::~CStreamIO() {
    if (stream) stream->Release();
}

// Judged by the byte count alone: whatever code the stream returns, a short write becomes E_FAIL.
HRESULT CStreamIO::WriteFixed(const void* buffer, ULONG bytes) {
    if (!stream) return E_FAIL;
    ULONG written = 0;
    stream->Write(buffer, bytes, &written);
    return written == bytes ? S_OK : E_FAIL;
}

HRESULT CStreamIO::ReadFixed(void* buffer, ULONG bytes) {
    if (!stream) return E_FAIL;
    ULONG read = 0;
    stream->Read(buffer, bytes, &read);
    return read == bytes ? S_OK : E_FAIL;
}

HRESULT CStreamIO::WriteByte(const uint8_t* value) { return WriteFixed(value, 1); }
HRESULT CStreamIO::ReadByte(uint8_t* value) { return ReadFixed(value, 1); }

HRESULT CStreamIO::WriteWord(uint16_t value) {
    // Low byte first on any machine: 0x1234 is stored as 34 12.
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    return WriteFixed(bytes, 2);
}

HRESULT CStreamIO::ReadWord(uint16_t* value) {
    uint8_t bytes[2] = {};
    const HRESULT hr = ReadFixed(bytes, 2);
    // On failure the caller's value stays untouched.
    if (hr == S_OK) *value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return hr;
}

HRESULT CStreamIO::WriteDWord(uint32_t value) {
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return WriteFixed(bytes, 4);
}

HRESULT CStreamIO::ReadDWord(uint32_t* value) {
    uint8_t bytes[4] = {};
    const HRESULT hr = ReadFixed(bytes, 4);
    // The top byte is widened to unsigned first, since 0x80 or more shifted by 24 would reach an
    // int's sign bit.
    if (hr == S_OK) *value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t{bytes[3]} << 24);
    return hr;
}

HRESULT CStreamIO::WriteGuid(const GUID& value) {
    const auto bytes = GuidToBytes(value);
    return WriteFixed(bytes.data(), static_cast<ULONG>(bytes.size()));
}

HRESULT CStreamIO::ReadGuid(GUID* value) {
    std::array<uint8_t, kGuidBytes> bytes{};
    const HRESULT hr = ReadFixed(bytes.data(), static_cast<ULONG>(bytes.size()));
    if (hr != S_OK) return hr;
    const auto guid = GuidFromBytes(bytes);
    // The bytes have been consumed even when they are refused here.
    if (!guid) return E_FAIL;
    *value = *guid;
    return S_OK;
}

HRESULT CStreamIO::WriteBytes(const void* buffer, ULONG bytes) {
    if (!stream) return E_FAIL;
    ULONG written = 0;
    const HRESULT hr = stream->Write(buffer, bytes, &written);
    // Unlike WriteFixed, passes the stream's own error on.
    if (FAILED(hr)) return hr;
    return written == bytes ? S_OK : E_FAIL;
}

HRESULT CStreamIO::ReadBytes(void* buffer, ULONG bytes) {
    if (!stream) return E_FAIL;
    ULONG read = 0;
    const HRESULT hr = stream->Read(buffer, bytes, &read);
    if (FAILED(hr)) return hr;
    // Catches a read cut short at the stream's end, which may come with a success code.
    return read == bytes ? S_OK : E_FAIL;
}

HRESULT CStreamIO::LoadObject(IUnknown* object, void* loadContext) {
    if (!object) return E_POINTER;
    PersistRef persist;
    const HRESULT hr = object->QueryInterface(ITSL_PersistStream::iid, reinterpret_cast<void**>(&persist.p));
    if (FAILED(hr)) return hr;
    // Guards against a query that reports success but gives no interface.
    if (!persist.p) return E_NOINTERFACE;
    return persist.p->Load(stream, loadContext);
}

HRESULT CStreamIO::SaveObject(IUnknown* object, LONG flag) {
    if (!object) return E_POINTER;
    PersistRef persist;
    const HRESULT hr = object->QueryInterface(ITSL_PersistStream::iid, reinterpret_cast<void**>(&persist.p));
    if (FAILED(hr)) return hr;
    if (!persist.p) return E_NOINTERFACE;
    // The reference is released only after Save has returned.
    return persist.p->Save(stream, flag);
}
