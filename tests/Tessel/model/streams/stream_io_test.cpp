/*
 * Checks CStreamIO and the counted byte-image helpers against streams held in memory. Reading and
 * writing share the stream's one seek position, so each test writes first, moves back to the start
 * and only then reads. The first and last tests also compare the raw bytes, so a byte-order
 * mistake made alike in writer and reader would still show.
 */
#include "Tessel/model/streams/stream_io.h"

#include <gtest/gtest.h>

#include <vector>

#include "Tessel/core/values/byte_stream.h"

namespace {

ComPtr<IStream> NewStream() {
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateMemoryStream(stream.Receive()), S_OK);
    return stream;
}

void Rewind(IStream* stream) {
    LARGE_INTEGER zero;
    ASSERT_EQ(stream->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
}

// Returns at most 256 bytes from the start of the stream. The seek position is left after the
// bytes read, so callers rewind again before they read values.
std::vector<std::uint8_t> Contents(IStream* stream) {
    Rewind(stream);
    std::vector<std::uint8_t> bytes(256);
    ULONG read = 0;
    stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    bytes.resize(read);
    return bytes;
}

TEST(StreamIO, ValuesAreLittleEndianAndRoundTrip) {
    ComPtr<IStream> stream = NewStream();
    CStreamIO io(stream.Get());
    ASSERT_EQ(io.WriteWord(0x565A), S_OK);
    ASSERT_EQ(io.WriteDWord(0x01020304), S_OK);
    ASSERT_EQ(io.WriteInt(-2), S_OK);
    ASSERT_EQ(io.WriteFloat(1.5f), S_OK);
    ASSERT_EQ(io.WriteString("ab"), S_OK);
    // 0x565A is stored as 5A 56, -2 as FE FF FF FF, and 1.5f (0x3FC00000) as 00 00 C0 3F. A string
    // is a four-byte count followed by its characters, with no terminator.
    EXPECT_EQ(Contents(stream.Get()),
              (std::vector<std::uint8_t>{0x5A, 0x56, 4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0xC0, 0x3F, 2, 0,
                                         0, 0, 'a', 'b'}));
    Rewind(stream.Get());
    std::uint16_t word;
    std::uint32_t dword;
    std::int32_t value;
    float real;
    std::string text;
    EXPECT_EQ(io.ReadWord(word), S_OK);
    EXPECT_EQ(io.ReadDWord(dword), S_OK);
    EXPECT_EQ(io.ReadInt(value), S_OK);
    EXPECT_EQ(io.ReadFloat(real), S_OK);
    EXPECT_EQ(io.ReadString(text), S_OK);
    EXPECT_EQ(word, 0x565A);
    EXPECT_EQ(dword, 0x01020304u);
    EXPECT_EQ(value, -2);
    EXPECT_EQ(real, 1.5f);
    EXPECT_EQ(text, "ab");
    // All 20 bytes are consumed by now, so even a two-byte read fails.
    EXPECT_EQ(io.ReadWord(word), E_FAIL);
}

TEST(StreamIO, ShortReadsFailAndEmptyTheString) {
    ComPtr<IStream> stream = NewStream();
    CStreamIO io(stream.Get());
    // The count promises 10 characters but only 3 follow.
    io.WriteDWord(10);
    io.WriteBytes("abc", 3);
    Rewind(stream.Get());
    std::string text = "old";
    EXPECT_EQ(io.ReadString(text), E_FAIL);
    EXPECT_EQ(text, "");

    // A count far beyond the stream fails without trying to allocate it.
    stream = NewStream();
    CStreamIO huge(stream.Get());
    huge.WriteDWord(0xFFFFFFF0u);
    Rewind(stream.Get());
    text = "old";
    EXPECT_EQ(huge.ReadString(text), E_FAIL);
    EXPECT_EQ(text, "");
    std::uint8_t byte;
    EXPECT_EQ(CStreamIO(nullptr).ReadByte(byte), E_POINTER);
}

TEST(StreamIO, ByteImagesTravelCounted) {
    ComPtr<IStream> stream = NewStream();
    CByteWriter writer;
    writer.WriteInt(7).WriteString("xy");
    ASSERT_EQ(WriteBytesToStream(stream.Get(), writer), S_OK);
    // The leading count is 10: four bytes for the integer, four for the string's length and two
    // characters.
    EXPECT_EQ(Contents(stream.Get()),
              (std::vector<std::uint8_t>{10, 0, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0, 'x', 'y'}));
    Rewind(stream.Get());
    CByteReader reader;
    ASSERT_EQ(ReadBytesFromStream(stream.Get(), reader), S_OK);
    EXPECT_EQ(reader.GetSize(), 10u);

    // A count larger than the stream holds.
    ComPtr<IStream> bad = NewStream();
    CStreamIO io(bad.Get());
    // One more than the ten bytes that follow; the reader must stay empty instead of keeping the
    // part that was there.
    io.WriteDWord(11);
    io.WriteBytes("0123456789", 10);
    Rewind(bad.Get());
    CByteReader none;
    EXPECT_EQ(ReadBytesFromStream(bad.Get(), none), E_FAIL);
    EXPECT_EQ(none.GetSize(), 0u);
}

}  // namespace
