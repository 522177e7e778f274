/*
 * Pins the byte image that CByteWriter produces and CByteReader consumes: little-endian numbers,
 * narrow strings and blobs behind a 32-bit byte length, and wide strings behind the marker
 * 0xFFFFFFFF and a 32-bit unit count. The writer tracks blobs apart from its plain bytes and
 * merges them when it is flattened, so the tests compare flattened images. The reader works on its
 * own copy of the data with a moving position. A failed read throws CByteReadError and leaves that
 * position where the read began.
 */
#include "Tessel/core/values/byte_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Flattens into a buffer 8 bytes larger than GetSize() reports, so a write slightly past the image
// changes a 0xEE guard byte instead of foreign memory. The size Flatten returns must agree with
// GetSize(), and the guard is cut off before the bytes are handed back. The extra room also gives
// an empty writer a real destination pointer.
Bytes Flat(const CByteWriter& writer) {
    Bytes out(writer.GetSize() + 8, 0xEE);  // guard bytes after the image
    const std::size_t size = writer.Flatten(out.data());
    EXPECT_EQ(size, writer.GetSize());
    for (std::size_t i = size; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "wrote past the image at " << i;
    out.resize(size);
    return out;
}

// SetData copies the bytes, so the reader stays valid after the vector is gone. Several tests rely
// on this and pass a temporary.
CByteReader ReaderOf(const Bytes& bytes) {
    CByteReader reader;
    reader.SetData(bytes.size(), bytes.data());
    return reader;
}

// One table checks both directions: each value writes exactly these bytes
// and reads back from them.
struct EncodingCase {
    const char* name;
    std::function<void(CByteWriter&)> write;
    Bytes bytes;
    // The bool and empty-string cases start their variable at a different value, so a read that
    // stores nothing fails.
    std::function<void(CByteReader&)> readAndCheck;
};

TEST(ByteStream, EncodingsHoldToTheByteInBothDirections) {
    // WriteInt is overloaded on its argument type: 1.0f is stored as the float pattern 0x3F800000,
    // not as the integer 1. Low bytes come first throughout. The double -2.5 is -1.25 * 2, with
    // sign and exponent bits 0xC00 and a fraction starting with 4, so its image ends in 0x04,
    // 0xC0. Wide strings count units, not bytes: the euro sign is one unit, stored as 0xAC, 0x20.
    const EncodingCase cases[] = {
        {"byte", [](CByteWriter& w) { w.WriteByte(0xAB); }, {0xAB},
         [](CByteReader& r) { std::uint8_t v; r.ReadByte(v); EXPECT_EQ(v, 0xAB); }},
        {"bool true", [](CByteWriter& w) { w.WriteBool(true); }, {0x01},
         [](CByteReader& r) { bool v = false; r.ReadBool(v); EXPECT_TRUE(v); }},
        {"bool false", [](CByteWriter& w) { w.WriteBool(false); }, {0x00},
         [](CByteReader& r) { bool v = true; r.ReadBool(v); EXPECT_FALSE(v); }},
        {"int16 -2", [](CByteWriter& w) { w.WriteInt16(-2); }, {0xFE, 0xFF},
         [](CByteReader& r) { std::int16_t v; r.ReadInt16(v); EXPECT_EQ(v, -2); }},
        {"int16 min", [](CByteWriter& w) { w.WriteInt16(-32768); }, {0x00, 0x80},
         [](CByteReader& r) { std::int16_t v; r.ReadInt16(v); EXPECT_EQ(v, -32768); }},
        {"uint32", [](CByteWriter& w) { w.WriteUInt32(0x12345678); }, {0x78, 0x56, 0x34, 0x12},
         [](CByteReader& r) { std::uint32_t v; r.ReadUInt32(v); EXPECT_EQ(v, 0x12345678u); }},
        {"int32 -1", [](CByteWriter& w) { w.WriteInt(-1); }, {0xFF, 0xFF, 0xFF, 0xFF},
         [](CByteReader& r) { std::int32_t v; r.ReadInt(v); EXPECT_EQ(v, -1); }},
        {"int32 min", [](CByteWriter& w) { w.WriteInt(std::numeric_limits<std::int32_t>::min()); },
         {0x00, 0x00, 0x00, 0x80},
         [](CByteReader& r) { std::int32_t v; r.ReadInt(v); EXPECT_EQ(v, std::numeric_limits<std::int32_t>::min()); }},
        {"float 1.0", [](CByteWriter& w) { w.WriteInt(1.0f); }, {0x00, 0x00, 0x80, 0x3F},
         [](CByteReader& r) { float v; r.ReadFloat(v); EXPECT_EQ(v, 1.0f); }},
        {"float -0.5", [](CByteWriter& w) { w.WriteInt(-0.5f); }, {0x00, 0x00, 0x00, 0xBF},
         [](CByteReader& r) { float v; r.ReadFloat(v); EXPECT_EQ(v, -0.5f); }},
        {"double 1.0", [](CByteWriter& w) { w.WriteDouble(1.0); }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F},
         [](CByteReader& r) { double v; r.ReadDouble(v); EXPECT_EQ(v, 1.0); }},
        {"double -2.5", [](CByteWriter& w) { w.WriteDouble(-2.5); }, {0, 0, 0, 0, 0, 0, 0x04, 0xC0},
         [](CByteReader& r) { double v; r.ReadDouble(v); EXPECT_EQ(v, -2.5); }},
        {"string abc", [](CByteWriter& w) { w.WriteString("abc"); }, {3, 0, 0, 0, 'a', 'b', 'c'},
         [](CByteReader& r) { std::string v; r.ReadString(v); EXPECT_EQ(v, "abc"); }},
        {"empty string", [](CByteWriter& w) { w.WriteString(""); }, {0, 0, 0, 0},
         [](CByteReader& r) { std::string v = "x"; r.ReadString(v); EXPECT_EQ(v, ""); }},
        {"wide string abc", [](CByteWriter& w) { w.WriteWideString(u"abc"); },
         {0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0},
         [](CByteReader& r) { std::u16string v; r.ReadWideString(v); EXPECT_EQ(v, u"abc"); }},
        {"wide string, unit above 0xFF", [](CByteWriter& w) { w.WriteWideString(u"\u20AC"); },
         {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0xAC, 0x20},
         [](CByteReader& r) { std::u16string v; r.ReadWideString(v); EXPECT_EQ(v, u"\u20AC"); }},
        {"empty wide string", [](CByteWriter& w) { w.WriteWideString(u""); },
         {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
         [](CByteReader& r) { std::u16string v = u"x"; r.ReadWideString(v); EXPECT_EQ(v, u""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CByteWriter writer;
        c.write(writer);
        EXPECT_EQ(Flat(writer), c.bytes);
        // The reader gets the expected bytes and not the written ones, so a mistake made alike in
        // both directions cannot cancel itself out.
        CByteReader reader = ReaderOf(c.bytes);
        c.readAndCheck(reader);
        // A read may deliver the right value and still consume too few or too many bytes, which
        // would shift every later field. The position therefore has to land exactly on the end.
        EXPECT_EQ(reader.GetPosition(), c.bytes.size());
        EXPECT_EQ(reader.GetRemaining(), 0u);
    }
}

// The image carries no type tags, so the reads must follow the order of the writes exactly. It is
// 26 bytes long: 1 + 1 + 2 + 4 + 4 + 8 for the numbers, then 4 + 2 for the string.
TEST(ByteStream, WritesChainAndReadsChain) {
    CByteWriter writer;
    writer.WriteByte(1).WriteBool(true).WriteInt16(300).WriteInt(-7).WriteUInt32(9).WriteDouble(0.25).WriteString("hi");
    CByteReader reader = ReaderOf(Flat(writer));
    std::uint8_t b;
    bool flag;
    std::int16_t s;
    std::int32_t i;
    std::uint32_t u;
    double d;
    std::string text;
    reader.ReadByte(b).ReadBool(flag).ReadInt16(s).ReadInt(i).ReadUInt32(u).ReadDouble(d).ReadString(text);
    EXPECT_EQ(b, 1);
    EXPECT_TRUE(flag);
    EXPECT_EQ(s, 300);
    EXPECT_EQ(i, -7);
    EXPECT_EQ(u, 9u);
    EXPECT_EQ(d, 0.25);
    EXPECT_EQ(text, "hi");
}

TEST(ByteStream, AnyNonZeroByteReadsAsTrue) {
    // WriteBool gives only 0 and 1, so the values 0x02 and 0xFF have to be put into the image by
    // hand.
    CByteReader reader = ReaderOf({0x02, 0xFF, 0x00});
    bool a = false, b = false, c = true;
    reader.ReadBool(a).ReadBool(b).ReadBool(c);
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
    EXPECT_FALSE(c);
}

TEST(ByteStream, FloatBitPatternsSurvive) {
    const float values[] = {std::numeric_limits<float>::infinity(), -0.0f, std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (float value : values) {
        CByteWriter writer;
        writer.WriteInt(value);
        CByteReader reader = ReaderOf(Flat(writer));
        float back = 0;
        reader.ReadFloat(back);
        // Bits are compared because NaN is unequal even to itself, while -0.0f equals 0.0f. A
        // comparison of values would fail on the first and miss a lost sign on the second.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(value));
    }
}

// The first four bytes tell the forms apart, whichever read method is called: 0xFFFFFFFF announces
// a unit count and 16-bit units, while a value such as 3 is itself the byte length of a narrow
// text.
TEST(ByteStream, StringFormsReadInterchangeably) {
    // A narrow image reads into a wide string, a wide image into a narrow one.
    CByteReader narrow = ReaderOf({3, 0, 0, 0, 'a', 'b', 'c'});
    std::u16string wide;
    narrow.ReadWideString(wide);
    EXPECT_EQ(wide, u"abc");

    // The two units 0x00E9 and 0x20AC turn into two and three UTF-8 bytes, so the narrow result
    // has 5 bytes although the count in the image is 2.
    CByteReader wideImage = ReaderOf({0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0xE9, 0x00, 0xAC, 0x20});
    std::string text;
    wideImage.ReadString(text);
    EXPECT_EQ(text, "\xC3\xA9\xE2\x82\xAC");  // e-acute and the euro sign in the ANSI (UTF-8) form
}

TEST(ByteStream, NarrowStringsDecodeAsAnsiAndEndAtTheFirstZero) {
    // A lone 0xE9 is not valid UTF-8, yet it must come out as U+00E9, its meaning in Windows-1252.
    CByteReader windows1252 = ReaderOf({1, 0, 0, 0, 0xE9});
    std::u16string wide;
    windows1252.ReadWideString(wide);
    EXPECT_EQ(wide, u"\u00E9");

    // The length 5 covers 'a', 'b', 0, 'c' and 'd'. The text ends at the zero, but the position
    // moves on to 4 + 5 = 9, just before 'X', so that a following field would still line up.
    CByteReader withZero = ReaderOf({5, 0, 0, 0, 'a', 'b', 0, 'c', 'd', 'X'});
    withZero.ReadWideString(wide);
    EXPECT_EQ(wide, u"ab");
    EXPECT_EQ(withZero.GetPosition(), 9u) << "the whole counted text is consumed";
}

TEST(ByteStream, WriterWithoutBlobsFlattensToItsBytes) {
    CByteWriter writer;
    writer.WriteByte(1).WriteInt16(2);
    EXPECT_EQ(writer.GetSize(), 3u);
    EXPECT_EQ(Flat(writer), (Bytes{1, 2, 0}));

    CByteWriter empty;
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_EQ(Flat(empty), Bytes{});
}

// A blob is tied to the number of plain bytes written before it, here 2. The size adds up to 3
// plain bytes, 4 length bytes and 3 content bytes, which makes 10, and the byte written after
// AddBlob follows the blob in the image.
TEST(ByteStream, DeferredBlobsAreSplicedWhereTheyWereAdded) {
    const std::uint8_t blob[] = {0xAA, 0xBB, 0xCC};
    CByteWriter writer;
    writer.WriteByte(1).WriteByte(2);
    writer.AddBlob(blob, 3);
    writer.WriteByte(3);
    EXPECT_EQ(writer.GetSize(), 10u);
    EXPECT_EQ(Flat(writer), (Bytes{1, 2, 3, 0, 0, 0, 0xAA, 0xBB, 0xCC, 3}));
}

// Null is accepted as long as the size is 0. The blob still occupies its 4 length bytes, and
// position 0 must work although no plain byte comes before it.
TEST(ByteStream, EmptyDeferredBlobAtTheStartIsAZeroLength) {
    CByteWriter writer;
    writer.AddBlob(nullptr, 0);
    writer.WriteByte(7);
    EXPECT_EQ(Flat(writer), (Bytes{0, 0, 0, 0, 7}));
}

TEST(ByteStream, WriterRefusesWhatTheImageCannotHold) {
    CByteWriter writer;
    EXPECT_THROW(writer.AddBlob(nullptr, 1), std::invalid_argument);
    const std::uint8_t byte = 0;
    // The length has to be refused before the data is touched: the pointer leads to a single byte,
    // so copying first would read far outside it. 0xFFFFFFFF is also the value that marks wide
    // strings.
    EXPECT_THROW(writer.AddBlob(&byte, std::size_t(0xFFFFFFFF)), std::length_error);  // beyond the largest length
    EXPECT_EQ(writer.GetSize(), 0u) << "a refused blob adds nothing";
}

TEST(ByteStream, BlobsAtOnePositionKeepTheirOrderAndBlobsAtTheEndComeLast) {
    const std::uint8_t a[] = {0xA1};
    const std::uint8_t b[] = {0xB1, 0xB2};
    CByteWriter writer;
    writer.WriteByte(9);
    // All three blobs are added after one plain byte, so their positions are equal and only the
    // order of the calls can decide the order in the image. No plain byte follows them, so they
    // must also be written once the plain bytes have run out.
    writer.AddBlob(a, 1);
    writer.AddBlob(b, 2);
    writer.AddBlob(std::span<const std::uint8_t>(a));
    EXPECT_EQ(Flat(writer), (Bytes{9, 1, 0, 0, 0, 0xA1, 2, 0, 0, 0, 0xB1, 0xB2, 1, 0, 0, 0, 0xA1}));
}

TEST(ByteStream, AppendMovesBlobsAndShiftsTheirPositions) {
    const std::uint8_t ff[] = {0xFF};
    CByteWriter target;
    target.WriteByte(1).WriteByte(2);
    CByteWriter other;
    other.WriteByte(5);
    other.AddBlob(ff, 1);
    other.WriteByte(6);

    // The blob sits after 1 byte of other, and target already has 2, so its new position is 3. The
    // call changes its argument: the blob moves away, and the size of other drops from 2 + 4 + 1 =
    // 7 to 2.
    target.Append(other);
    EXPECT_EQ(Flat(target), (Bytes{1, 2, 5, 1, 0, 0, 0, 0xFF, 6}));
    EXPECT_EQ(other.GetSize(), 2u);
    EXPECT_EQ(Flat(other), (Bytes{5, 6})) << "the appended writer keeps its bytes, without blobs";

    // The target's own earlier blobs stay in front of the moved ones.
    const std::uint8_t cc[] = {0xCC};
    CByteWriter first;
    first.AddBlob(cc, 1);
    CByteWriter second;
    second.WriteByte(4);
    second.AddBlob(ff, 1);
    // The shift counts plain bytes only. The writer first has none, so the moved blob stays at
    // position 1; the 5 bytes that the earlier blob takes up in the image must not be added.
    first.Append(second);
    EXPECT_EQ(Flat(first), (Bytes{1, 0, 0, 0, 0xCC, 4, 1, 0, 0, 0, 0xFF}));
}

TEST(ByteStream, AppendingAWriterToItselfRepeatsItsImage) {
    const std::uint8_t ff[] = {0xFF};
    CByteWriter writer;
    writer.WriteByte(1);
    writer.AddBlob(ff, 1);
    // Source and target are the same object here, so blobs cannot simply be moved out of the
    // source without losing those of the target. The plain bytes become 1, 1 and the blob has to
    // exist twice, at positions 1 and 2.
    writer.Append(writer);
    EXPECT_EQ(Flat(writer), (Bytes{1, 1, 0, 0, 0, 0xFF, 1, 1, 0, 0, 0, 0xFF}));
}

TEST(ByteStream, BlobsReadBackOwnedAndZeroLengthGivesNull) {
    const std::uint8_t data[] = {10, 20, 30};
    CByteWriter writer;
    writer.AddBlob(data, 3);
    writer.AddBlob(nullptr, 0);
    writer.WriteByte(0x55);
    CByteReader reader = ReaderOf(Flat(writer));

    std::unique_ptr<std::uint8_t[]> blob;
    std::uint32_t length = 99;
    // ReadBlob hands the content over in the unique_ptr, so the caller owns it independently of
    // the reader. The position moves by 4 length bytes and 3 content bytes to 7.
    reader.ReadBlob(blob, length);
    ASSERT_EQ(length, 3u);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(Bytes(blob.get(), blob.get() + 3), Bytes(data, data + 3));
    EXPECT_EQ(reader.GetPosition(), 7u);

    // The pointer still owns the first blob at this point. A zero length must reset it, or old
    // content would stay next to a length of 0.
    reader.ReadBlob(blob, length);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(blob, nullptr);
    EXPECT_EQ(reader.GetPosition(), 11u) << "a zero length moves the position by 4";
}

TEST(ByteStream, SetDataCopiesAndKeepsThePosition) {
    Bytes source = {1, 2, 3, 4};
    CByteReader reader;
    EXPECT_EQ(reader.SetData(source.size(), source.data()), 4u);
    source[0] = 0xEE;  // the reader holds its own copy
    std::uint8_t b;
    reader.ReadByte(b);
    EXPECT_EQ(b, 1);
    // The new buffer holds 3 and 4 while the position stays at 1, so the next read gives 4 and not
    // 3. New data does not rewind the reader.
    reader.SetData(2, source.data() + 2);
    EXPECT_EQ(reader.GetPosition(), 1u);
    EXPECT_EQ(reader.GetSize(), 2u);
    reader.ReadByte(b);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(reader.GetRemaining(), 0u);
}

// Bad input: every truncated or oversized read throws and leaves the position.
struct BadInputCase {
    const char* name;
    Bytes bytes;
    std::function<void(CByteReader&)> read;
    // Part of the expected message. It tells which step of a read failed: "string length" when the
    // count itself is cut off, "string of 3 bytes" when the count was read but the text is short.
    const char* messagePart;
};

TEST(ByteStream, TruncatedAndOversizedInputThrowsWithoutMoving) {
    // The last two rows guard the step from units to bytes. 0x7FFFFFFF units need 4294967294
    // bytes, too many for a signed 32-bit number, and 0xFFFFFFFF units would wrap even an unsigned
    // one. The second count equals the wide marker, but in this place it is an ordinary count that
    // is too large.
    const BadInputCase cases[] = {
        {"byte at end", {}, [](CByteReader& r) { std::uint8_t v; r.ReadByte(v); }, "cannot read byte at byte offset 1: 0 bytes remain"},
        {"bool at end", {}, [](CByteReader& r) { bool v; r.ReadBool(v); }, "bool"},
        {"int16 short", {1}, [](CByteReader& r) { std::int16_t v; r.ReadInt16(v); }, "int16"},
        {"uint32 short", {1, 2, 3}, [](CByteReader& r) { std::uint32_t v; r.ReadUInt32(v); }, "3 bytes remain"},
        {"int32 short", {1, 2, 3}, [](CByteReader& r) { std::int32_t v; r.ReadInt(v); }, "int32"},
        {"float short", {1}, [](CByteReader& r) { float v; r.ReadFloat(v); }, "float"},
        {"double short", {1, 2, 3, 4, 5, 6, 7}, [](CByteReader& r) { double v; r.ReadDouble(v); }, "double"},
        {"blob length short", {1, 0}, [](CByteReader& r) {
             std::unique_ptr<std::uint8_t[]> d; std::uint32_t n; r.ReadBlob(d, n); }, "blob length"},
        {"blob longer than the rest", {4, 0, 0, 0, 1, 2, 3}, [](CByteReader& r) {
             std::unique_ptr<std::uint8_t[]> d; std::uint32_t n; r.ReadBlob(d, n); }, "blob of 4 bytes"},
        {"blob of 4 GB", {0xFE, 0xFF, 0xFF, 0xFF}, [](CByteReader& r) {
             // The position after the length is 5, and 5 + 0xFFFFFFFE wraps to 3 in 32 bits, which
             // would seem to fit. The length has to be compared without such a wrap.
             std::unique_ptr<std::uint8_t[]> d; std::uint32_t n; r.ReadBlob(d, n); }, "blob of 4294967294 bytes"},
        {"string length short", {3}, [](CByteReader& r) { std::string v; r.ReadString(v); }, "string length"},
        {"string longer than the rest", {3, 0, 0, 0, 'a', 'b'},
         [](CByteReader& r) { std::string v; r.ReadString(v); }, "string of 3 bytes"},
        {"wide count missing", {0xFF, 0xFF, 0xFF, 0xFF, 1, 0},
         [](CByteReader& r) { std::u16string v; r.ReadWideString(v); }, "wide string length"},
        {"wide units short", {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 'a', 0, 'b'},
         [](CByteReader& r) { std::u16string v; r.ReadWideString(v); }, "wide string of 2 units"},
        {"wide count overflowing a byte count", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0},
         [](CByteReader& r) { std::string v; r.ReadString(v); }, "wide string of 2147483647 units"},
        {"wide marker as count", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         [](CByteReader& r) { std::u16string v; r.ReadWideString(v); }, "units"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bad value sits behind one good byte, so the offset is not 0.
        Bytes bytes = {0x42};
        bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        CByteReader reader = ReaderOf(bytes);
        std::uint8_t first;
        reader.ReadByte(first);
        try {
            c.read(reader);
            ADD_FAILURE() << "no error";
        } catch (const CByteReadError& error) {
            // The offset names the start of the whole read and not the step that failed. For the
            // string with missing text the content would begin at offset 5, yet the error reports
            // 1.
            EXPECT_EQ(error.GetOffset(), 1u);
            EXPECT_THAT(error.what(), testing::HasSubstr(c.messagePart));
            EXPECT_THAT(error.what(), testing::HasSubstr("at byte offset 1"));
        }
        EXPECT_EQ(reader.GetPosition(), 1u);
    }
}

TEST(ByteStream, FailedReadLeavesTheReaderUsable) {
    CByteReader reader = ReaderOf({2, 0, 0, 0, 'x'});
    std::string text;
    // The length 2 is read, but only one byte follows, so the call throws after it has already
    // looked at four bytes. As the position stays at 0, the same four bytes can then be read as
    // the number 2, and 'x' comes next.
    EXPECT_THROW(reader.ReadString(text), CByteReadError);
    std::uint32_t n = 0;
    reader.ReadUInt32(n);
    EXPECT_EQ(n, 2u);
    std::uint8_t b;
    reader.ReadByte(b);
    EXPECT_EQ(b, 'x');
    EXPECT_THROW(reader.ReadByte(b), CByteReadError);
}

TEST(ByteStream, PositionBeyondANewSmallerBufferReadsNothing) {
    CByteReader reader = ReaderOf({1, 2, 3, 4});
    std::int32_t v;
    reader.ReadInt(v);
    const std::uint8_t one = 1;
    reader.SetData(1, &one);
    // The position is still 4 while the buffer has 1 byte. An unsigned 1 - 4 would give a huge
    // remainder and let reads run past the buffer, so the result has to stop at 0.
    EXPECT_EQ(reader.GetRemaining(), 0u);
    std::uint8_t b;
    EXPECT_THROW(reader.ReadByte(b), CByteReadError);
    EXPECT_EQ(reader.GetPosition(), 4u);
}

// A reader that was never given data behaves like one at its end, and callers can catch the
// failure as std::runtime_error without knowing CByteReadError.
TEST(ByteStream, ReadErrorIsARuntimeError) {
    CByteReader reader;
    std::uint8_t b;
    EXPECT_THROW(reader.ReadByte(b), std::runtime_error);
}

}  // namespace
