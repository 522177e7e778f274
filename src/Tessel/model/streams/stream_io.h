#pragma once
// Fixed-size values, counted strings, byte images and object-model objects
// on a COM stream, for every record the program keeps in its compound
// files. Every transfer must move its full size: a short transfer is E_FAIL,
// a failure of the stream is returned unchanged.

#include <cstdint>
#include <string>

#include "TesselCom/tesselcom.h"
#include "platform/com/com_ptr.h"
#include "platform/storage/storage.h"

class CByteReader;
class CByteWriter;

class CStreamIO {
public:
    // Holds a reference to the stream; null is accepted (every call then
    // fails with E_POINTER).
    explicit CStreamIO(IStream* stream);
    virtual ~CStreamIO();
    CStreamIO(const CStreamIO&) = delete;
    CStreamIO& operator=(const CStreamIO&) = delete;

    HRESULT ReadWord(std::uint16_t& value);
    HRESULT WriteWord(std::uint16_t value);
    HRESULT ReadDWord(std::uint32_t& value);
    HRESULT WriteDWord(std::uint32_t value);
    HRESULT ReadInt(std::int32_t& value);
    HRESULT WriteInt(std::int32_t value);
    HRESULT ReadByte(std::uint8_t& value);
    HRESULT WriteByte(std::uint8_t value);
    HRESULT ReadFloat(float& value);
    HRESULT WriteFloat(float value);
    // Exactly n bytes.
    HRESULT ReadBytes(void* buffer, std::uint32_t n);
    HRESULT WriteBytes(const void* buffer, std::uint32_t n);
    // The 16 bytes of the identifier.
    HRESULT ReadGuid(GUID& value);
    HRESULT WriteGuid(const GUID& value);
    // The object reads or writes itself through the object model's stream
    // persistence interface (ITSL_PersistStream): its result, or the
    // QueryInterface error when it has none (nothing is transferred then).
    HRESULT LoadObject(IUnknown* object, void* loadContext);
    HRESULT SaveObject(IUnknown* object, LONG flag);
    // u32 byte count, then the bytes (no terminator).
    HRESULT WriteString(const std::string& text);
    // Reads WriteString's form. A count larger than what the stream still
    // holds is E_FAIL before anything is allocated; on any failure the text
    // is emptied.
    HRESULT ReadString(std::string& text);

    IStream* GetStream() const { return m_stream; }
    // Bytes between the stream's position and its end; 0 when unknown.
    std::uint64_t GetRemaining() const;

private:
    IStream* m_stream;
};

// u32 byte count, then the flattened image of the writer.
HRESULT WriteBytesToStream(IStream* stream, const CByteWriter& writer);
// Reads WriteBytesToStream's form into the reader. A count larger than what
// the stream still holds is E_FAIL before anything is allocated.
HRESULT ReadBytesFromStream(IStream* stream, CByteReader& reader);
