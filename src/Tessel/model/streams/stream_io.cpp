/*
 * Moves values between memory and a COM stream in a fixed little-endian layout that does not
 * depend on the host's byte order. Numbers, identifiers and strings all pass through ReadBytes and
 * WriteBytes, which reject a null stream and leave the full-size rule to ReadExact and WriteExact.
 * Objects are instead handed the stream itself. Strings and byte images carry a 32-bit count in
 * front, which the readers compare with GetRemaining before allocating.
 */
#include "Tessel/model/streams/stream_io.h"

#include <array>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Tessel/core/values/byte_stream.h"

// The reference taken here is given back in the destructor; the class cannot be copied, so the two
// stay paired.
CStreamIO::CStreamIO(IStream* stream) : m_stream(stream) {
    if (m_stream) m_stream->AddRef();
}

CStreamIO::~CStreamIO() {
    if (m_stream) m_stream->Release();
}

HRESULT CStreamIO::ReadBytes(void* buffer, std::uint32_t n) {
    if (!m_stream) return E_POINTER;
    return ReadExact(m_stream, buffer, n);
}

HRESULT CStreamIO::WriteBytes(const void* buffer, std::uint32_t n) {
    if (!m_stream) return E_POINTER;
    return WriteExact(m_stream, buffer, n);
}

namespace {

// Assembles the value lowest byte first: 34 12 gives 0x1234. A 4-byte float gets its bit pattern
// copied, since a cast would convert the number instead. On failure value keeps its old contents.
template <typename T>
HRESULT ReadLittle(CStreamIO& io, T& value) {
    std::uint8_t bytes[sizeof(T)];
    HRESULT hr = io.ReadBytes(bytes, sizeof(T));
    if (FAILED(hr)) return hr;
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) bits |= std::uint64_t{bytes[i]} << (8 * i);
    if constexpr (sizeof(T) == 4 && std::is_floating_point_v<T>) {
        std::uint32_t word = static_cast<std::uint32_t>(bits);
        std::memcpy(&value, &word, 4);
    } else {
        value = static_cast<T>(bits);
    }
    return S_OK;
}

// The mirror of ReadLittle. A negative integer is sign-extended to 64 bits and only its low bytes
// are written, so the int -2 becomes FE FF FF FF and reads back as -2. The float 1.0 is written as
// 00 00 80 3F.
template <typename T>
HRESULT WriteLittle(CStreamIO& io, T value) {
    std::uint64_t bits;
    if constexpr (sizeof(T) == 4 && std::is_floating_point_v<T>) {
        std::uint32_t word;
        std::memcpy(&word, &value, 4);
        bits = word;
    } else {
        bits = static_cast<std::uint64_t>(value);
    }
    std::uint8_t bytes[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return io.WriteBytes(bytes, sizeof(T));
}

}  // namespace

HRESULT CStreamIO::ReadWord(std::uint16_t& value) { return ReadLittle(*this, value); }
HRESULT CStreamIO::WriteWord(std::uint16_t value) { return WriteLittle(*this, value); }
HRESULT CStreamIO::ReadDWord(std::uint32_t& value) { return ReadLittle(*this, value); }
HRESULT CStreamIO::WriteDWord(std::uint32_t value) { return WriteLittle(*this, value); }
HRESULT CStreamIO::ReadInt(std::int32_t& value) { return ReadLittle(*this, value); }
HRESULT CStreamIO::WriteInt(std::int32_t value) { return WriteLittle(*this, value); }
HRESULT CStreamIO::ReadByte(std::uint8_t& value) { return ReadBytes(&value, 1); }
HRESULT CStreamIO::WriteByte(std::uint8_t value) { return WriteBytes(&value, 1); }
HRESULT CStreamIO::ReadFloat(float& value) { return ReadLittle(*this, value); }
HRESULT CStreamIO::WriteFloat(float value) { return WriteLittle(*this, value); }

HRESULT CStreamIO::ReadGuid(GUID& value) {
    std::array<std::uint8_t, kGuidBytes> bytes{};
    const HRESULT hr = ReadBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    if (FAILED(hr)) return hr;
    // The result is tested before it is used, so value changes only when the bytes were read in
    // full and converted.
    const auto guid = GuidFromBytes(bytes);
    if (!guid) return E_FAIL;
    value = *guid;
    return S_OK;
}

HRESULT CStreamIO::WriteGuid(const GUID& value) {
    const auto bytes = GuidToBytes(value);
    return WriteBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// The object reads from the stream's current position and decides itself how much it takes;
// nothing here checks the amount.
HRESULT CStreamIO::LoadObject(IUnknown* object, void* loadContext) {
    if (!object) return E_POINTER;
    if (!m_stream) return E_POINTER;
    ComPtr<ITSL_PersistStream> persist;
    const HRESULT hr = object->QueryInterface(ITSL_PersistStream::iid, persist.ReceiveVoid());
    if (FAILED(hr)) return hr;
    // Covers a QueryInterface that reports success but hands back no pointer.
    if (!persist) return E_NOINTERFACE;
    return persist->Load(m_stream, loadContext);
}

HRESULT CStreamIO::SaveObject(IUnknown* object, LONG flag) {
    if (!object) return E_POINTER;
    if (!m_stream) return E_POINTER;
    ComPtr<ITSL_PersistStream> persist;
    const HRESULT hr = object->QueryInterface(ITSL_PersistStream::iid, persist.ReceiveVoid());
    if (FAILED(hr)) return hr;
    if (!persist) return E_NOINTERFACE;
    return persist->Save(m_stream, flag);
}

HRESULT CStreamIO::WriteString(const std::string& text) {
    // The count field has 32 bits, so a longer text is refused before anything is written.
    if (text.size() > 0xFFFFFFFFu) return E_INVALIDARG;
    HRESULT hr = WriteDWord(static_cast<std::uint32_t>(text.size()));
    if (FAILED(hr)) return hr;
    return WriteBytes(text.data(), static_cast<std::uint32_t>(text.size()));
}

HRESULT CStreamIO::ReadString(std::string& text) {
    std::uint32_t count = 0;
    HRESULT hr = ReadDWord(count);
    if (FAILED(hr)) {
        text.clear();
        return hr;
    }
    // GetRemaining gives 0 when the size cannot be found out, so in that case any non-empty string
    // fails here, while a count of 0 still passes.
    if (count > GetRemaining()) {
        text.clear();
        return E_FAIL;
    }
    text.resize(count);
    hr = ReadBytes(text.data(), count);
    // The text already has its full length at this point, so a failed read would otherwise leave
    // filler or partial contents behind.
    if (FAILED(hr)) text.clear();
    return hr;
}

std::uint64_t CStreamIO::GetRemaining() const {
    if (!m_stream) return 0;
    ULARGE_INTEGER position;
    LARGE_INTEGER zero;
    if (FAILED(m_stream->Seek(zero, STREAM_SEEK_CUR, &position))) return 0;
    STATSTG stat;
    // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed here.
    if (FAILED(m_stream->Stat(&stat, STATFLAG_NONAME))) return 0;
    // The comparison keeps the unsigned subtraction from wrapping: size 100 at position 40 gives
    // 60, while position 120 gives 0.
    return stat.cbSize.QuadPart > position.QuadPart ? stat.cbSize.QuadPart - position.QuadPart : 0;
}

HRESULT WriteBytesToStream(IStream* stream, const CByteWriter& writer) {
    CStreamIO io(stream);
    const std::size_t size = writer.GetSize();
    if (size > 0xFFFFFFFFu) return E_FAIL;
    // A short record goes with its count in one write from the stack: a
    // document writes a record for every instance and element.
    std::uint8_t local[512];
    // Records of up to 508 bytes fit with their 4-byte count. The count is laid out low byte
    // first, as WriteDWord does, so 300 becomes 2C 01 00 00 and ReadBytesFromStream need not know
    // which path wrote it.
    if (size + 4 <= sizeof local) {
        for (std::size_t i = 0; i < 4; ++i) local[i] = static_cast<std::uint8_t>(size >> (8 * i));
        writer.Flatten(local + 4);
        return io.WriteBytes(local, static_cast<std::uint32_t>(size + 4));
    }
    std::vector<std::uint8_t> bytes(size);
    writer.Flatten(bytes.data());
    HRESULT hr = io.WriteDWord(static_cast<std::uint32_t>(size));
    if (FAILED(hr)) return hr;
    return io.WriteBytes(bytes.data(), static_cast<std::uint32_t>(size));
}

HRESULT ReadBytesFromStream(IStream* stream, CByteReader& reader) {
    CStreamIO io(stream);
    std::uint32_t count = 0;
    HRESULT hr = io.ReadDWord(count);
    if (FAILED(hr)) return hr;
    if (count > io.GetRemaining()) return E_FAIL;
    std::vector<std::uint8_t> bytes(count);
    hr = io.ReadBytes(bytes.data(), count);
    if (FAILED(hr)) return hr;
    // Reached only once all bytes have arrived, so on failure the reader keeps what it had.
    reader.TakeData(std::move(bytes));
    return S_OK;
}
