#pragma once
// Writes and reads fixed-size values and object-model objects on a COM
// stream. Every fixed-size transfer checks that the full size moved, so a
// truncated stream becomes E_FAIL instead of garbage. Values are written as
// they lie in memory: little-endian.
#include <cstdint>

#include "TesselCom/tesselcom.h"
#include "platform/storage/storage.h"

class CStreamIO {
public:
    // Holds a reference to the stream; a null stream is accepted.
    explicit CStreamIO(IStream* stream);
    CStreamIO(const CStreamIO&) = delete;
    CStreamIO& operator=(const CStreamIO&) = delete;
    virtual ~CStreamIO();

    IStream* GetStream() const { return stream; }

    // Fixed sizes: S_OK when the full size moved, else E_FAIL. Only the
    // moved count decides; the stream's own result is not looked at.
    HRESULT WriteByte(const uint8_t* value);
    HRESULT ReadByte(uint8_t* value);
    HRESULT WriteWord(uint16_t value);
    HRESULT ReadWord(uint16_t* value);
    HRESULT WriteDWord(uint32_t value);
    HRESULT ReadDWord(uint32_t* value);
    HRESULT WriteGuid(const GUID& value);
    HRESULT ReadGuid(GUID* value);
    // A block: the stream's error, or E_FAIL when fewer bytes moved.
    HRESULT WriteBytes(const void* buffer, ULONG bytes);
    HRESULT ReadBytes(void* buffer, ULONG bytes);

    // The object reads or writes itself through the object model's stream
    // persistence interface (ITSL_PersistStream); its result, or the QueryInterface error when
    // it has none (nothing is transferred then).
    HRESULT LoadObject(IUnknown* object, void* loadContext);
    HRESULT SaveObject(IUnknown* object, LONG flag);

private:
    HRESULT WriteFixed(const void* buffer, ULONG bytes);
    HRESULT ReadFixed(void* buffer, ULONG bytes);

    IStream* stream;
};
