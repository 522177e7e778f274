/*
 * Checks that GUIDs convert without loss between registry text, struct fields, 16 stored bytes and
 * wide COM strings. A shared table drives the conversions in both directions, and its first entry
 * also serves the wide-string test. Malformed text and short byte input must be refused, not
 * partly read.
 */
#include "platform/com/guid.h"

#include <gtest/gtest.h>

#include "platform/com/runtime.h"

namespace {

// One GUID in its three forms: registry text, fields, stored bytes.
struct GuidCase {
    const char* text;
    GUID fields;
    std::array<std::uint8_t, 16> bytes;
};

// The first three fields are stored low byte first and the last eight bytes in order, so
// 0x9FE11283 becomes 83 12 E1 9F while 9F 13 08 stays as written.
const GuidCase kCases[] = {
    {"{9FE11283-C06A-4445-9F13-0840B02AFE4C}",
     {0x9FE11283, 0xC06A, 0x4445, {0x9F, 0x13, 0x08, 0x40, 0xB0, 0x2A, 0xFE, 0x4C}},
     {0x83, 0x12, 0xE1, 0x9F, 0x6A, 0xC0, 0x45, 0x44, 0x9F, 0x13, 0x08, 0x40, 0xB0, 0x2A, 0xFE, 0x4C}},
    {"{00000000-0000-0000-C000-000000000046}",
     {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
     {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
    {"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}",
     {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
};

TEST(Guid, TextFieldsAndBytesAgreeBothWays) {
    for (const GuidCase& c : kCases) {
        SCOPED_TRACE(c.text);
        auto parsed = GuidFromString(c.text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(*parsed, c.fields);
        EXPECT_EQ(GuidToString(c.fields), c.text);
        EXPECT_EQ(GuidToBytes(c.fields), c.bytes);
        auto fromBytes = GuidFromBytes(c.bytes);
        ASSERT_TRUE(fromBytes);
        EXPECT_EQ(*fromBytes, c.fields);
    }
}

TEST(Guid, LowerCaseTextParsesAndPrintsUpperCase) {
    auto g = GuidFromString("{e23dbde5-a854-4a37-8a92-fa43f524f1d3}");
    ASSERT_TRUE(g);
    EXPECT_EQ(GuidToString(*g), "{E23DBDE5-A854-4A37-8A92-FA43F524F1D3}");
    EXPECT_EQ(*g, MakeGuid("{E23DBDE5-A854-4a37-8A92-FA43F524F1D3}"));
}

TEST(Guid, MalformedTextIsRefused) {
    // Several entries keep the full 38 characters, so a length check alone would pass them. The
    // blank and the plus sign matter because the C number parsers accept both before digits.
    const char* bad[] = {
        "",
        "9FE11283-C06A-4445-9F13-0840B02AFE4C",
        "{9FE11283-C06A-4445-9F13-0840B02AFE4C",
        "{9FE11283C06A-4445-9F13-0840B02AFE4C0}",
        "{9FE11283-C06A-4445-9F13-0840B02AFE4G}",
        "{9FE11283-C06A-4445-9F13-0840B02AFE4C}x",
        "{ 9FE1128-C06A-4445-9F13-0840B02AFE4C}",
        "{+FE11283-C06A-4445-9F13-0840B02AFE4C}",
    };
    for (const char* text : bad) EXPECT_FALSE(GuidFromString(text)) << text;
    std::uint8_t fifteen[15] = {};
    EXPECT_FALSE(GuidFromBytes(fifteen));
}

TEST(Guid, WideStringFormsRoundTrip) {
    const GUID g = kCases[0].fields;
    LPOLESTR text = nullptr;
    ASSERT_EQ(StringFromCLSID(g, &text), S_OK);
    CLSID back;
    EXPECT_EQ(CLSIDFromString(text, &back), S_OK);
    EXPECT_EQ(back, g);
    CoTaskMemFree(text);

    OLECHAR buffer[39];
    // The text takes 38 characters plus a terminator: a buffer of 38 yields 0, and one of 39
    // returns 39, terminator included.
    EXPECT_EQ(StringFromGUID2(g, buffer, 38), 0);
    EXPECT_EQ(StringFromGUID2(g, buffer, 39), 39);
    EXPECT_EQ(std::u16string(buffer), u"{9FE11283-C06A-4445-9F13-0840B02AFE4C}");
    EXPECT_EQ(CLSIDFromString(u"{9FE11283-C06A-4445-9F13-0840B02AFE4}", &back), CO_E_CLASSSTRING);
}

}  // namespace
