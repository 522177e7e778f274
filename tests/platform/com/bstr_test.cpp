/*
 * Checks the memory layout, null handling, text conversion and ownership of COM strings. Strings
 * made by the raw allocation calls are freed by hand at the end of a test. CComBSTR owns its
 * string instead, until Detach hands it to the caller.
 */
#include "platform/com/bstr.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(Bstr, LengthPrefixTerminatorAndEmbeddedZeros) {
    const OLECHAR text[] = {u'a', 0, u'b'};
    BSTR b = SysAllocStringLen(text, 3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(SysStringByteLen(b), 6u);
    std::uint32_t prefix;
    // The byte count sits in the four bytes before the first character; three 2-byte units give 6,
    // leaving out the terminator.
    std::memcpy(&prefix, reinterpret_cast<char*>(b) - 4, 4);
    EXPECT_EQ(prefix, 6u);
    EXPECT_EQ(b[3], 0);
    EXPECT_EQ(BstrView(b), std::u16string_view(text, 3));
    SysFreeString(b);
}

TEST(Bstr, NullIsTheEmptyString) {
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(BstrToAnsi(nullptr), "");
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    SysFreeString(nullptr);
    // A null source with a length still allocates, giving that many zero units.
    BSTR zeros = SysAllocStringLen(nullptr, 2);
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(zeros[0], 0);
    EXPECT_EQ(SysStringLen(zeros), 2u);
    SysFreeString(zeros);
}

TEST(Bstr, AnsiConversionsKeepText) {
    CComBSTR name("Movie.Width");
    EXPECT_EQ(name.Length(), 11u);
    EXPECT_EQ(name.View(), u"Movie.Width");
    EXPECT_EQ(name.ToAnsi(), "Movie.Width");
    CComBSTR chinese(std::u16string_view(u"\u8bbe\u5b9a"));
    EXPECT_EQ(chinese.ToAnsi(), "\xe8\xae\xbe\xe5\xae\x9a");
    // A Windows-1252 byte that is not UTF-8 still converts.
    CComBSTR latin(std::string_view("caf\xe9"));
    EXPECT_EQ(latin.View(), u"caf\u00e9");
}

TEST(Bstr, ByteLengthMayBeOdd) {
    BSTR b = SysAllocStringByteLen("abc", 3);
    EXPECT_EQ(SysStringByteLen(b), 3u);
    // Only whole 2-byte units count, so 3 bytes make 1.
    EXPECT_EQ(SysStringLen(b), 1u);
    SysFreeString(b);
}

TEST(Bstr, OwnerCopiesReceivesAndDetaches) {
    CComBSTR a("x");
    CComBSTR copy = a;
    EXPECT_NE(copy.Get(), a.Get());
    EXPECT_EQ(copy.View(), u"x");
    *copy.Receive() = SysAllocString(u"y");
    EXPECT_EQ(copy.View(), u"y");
    // From here the caller must free the string, as the owner holds null.
    BSTR raw = copy.Detach();
    EXPECT_EQ(copy.Get(), nullptr);
    SysFreeString(raw);
    BSTR target = nullptr;
    EXPECT_EQ(SysReAllocString(&target, u"z"), TRUE);
    EXPECT_EQ(BstrView(target), u"z");
    SysFreeString(target);
}

}  // namespace
