/*
 * Pins down two families of conversions between byte strings and UTF-16. The ANSI one reads UTF-8,
 * falls back to Windows-1252 and ends at the first zero. The SWF one encodes each 16-bit unit by
 * itself, carries zeros through as C0 80 and can report failure with an empty optional. They read
 * the same bytes differently, so one can't stand in for the other.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

// Taking unsigned char lets values above 0x7F be listed without a narrowing error where char is
// signed, and the iterator pair keeps zero bytes.
std::string Bytes(std::initializer_list<unsigned char> b) { return std::string(b.begin(), b.end()); }

TEST(AsciiLower, LowersAsciiLettersAndKeepsEveryOtherByte) {
    EXPECT_EQ(AsciiLower(".SWF"), ".swf");
    // '@' and '[' are the ASCII neighbours of 'A' and 'Z', so a range one too wide would change
    // them.
    EXPECT_EQ(AsciiLower("Zvm_09.[]@"), "zvm_09.[]@");
    EXPECT_EQ(AsciiLower("\xC3\x89T\xC3\xA9"), "\xC3\x89t\xC3\xA9");
    EXPECT_EQ(AsciiLower(""), "");
}

TEST(AnsiText, DecodesUtf8AndFallsBackToWindows1252) {
    // Valid UTF-8 wins where both readings are possible: C3 A9 gives one e-acute, not two
    // Windows-1252 characters. C0 80 is refused as UTF-8, so each byte is read alone, as U+00C0
    // and the euro sign.
    struct Case {
        std::string ansi;
        std::u16string wide;
    } cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {Bytes({0xC3, 0xA9}), u"\u00E9"},                       // UTF-8 e-acute
        {Bytes({0xE9}), u"\u00E9"},                             // the same in Windows-1252
        {Bytes({0x80, 0x41}), u"\u20AC" u"A"},                  // euro sign in Windows-1252
        {Bytes({0x81}), u"\u0081"},                             // undefined byte keeps its value
        {Bytes({0xF0, 0x9F, 0x98, 0x80}), u"\U0001F600"},       // surrogate pair
        {Bytes({0xC0, 0x80}), u"\u00C0\u20AC"},                 // overlong: not UTF-8
        {std::string("ab\0cd", 5), u"ab"},                      // ends at the first zero
    };
    for (const auto& c : cases) EXPECT_EQ(AnsiToWideString(c.ansi), c.wide) << c.ansi;
}

TEST(AnsiText, EncodesAsUtf8WithDefaultCharacterForLoneSurrogates) {
    EXPECT_EQ(WideToAnsiString(u"\u00E9\u20AC"), Bytes({0xC3, 0xA9, 0xE2, 0x82, 0xAC}));
    EXPECT_EQ(WideToAnsiString(u"\U0001F600"), Bytes({0xF0, 0x9F, 0x98, 0x80}));
    EXPECT_EQ(WideToAnsiString(std::u16string(1, char16_t(0xD800)) + u"x"), "?x");
    EXPECT_EQ(WideToAnsiString(std::u16string(u"a\0b", 3)), "a");
}

TEST(AnsiText, SingleCharacters) {
    EXPECT_EQ(AnsiStringToWideChar(""), 0);
    EXPECT_EQ(AnsiStringToWideChar(Bytes({0xC3, 0xA9, 0x41})), 0x00E9);
    EXPECT_EQ(AnsiStringToWideChar(Bytes({0x93})), 0x201C);
    EXPECT_EQ(WideCharToAnsiString(0x00E9), Bytes({0xC3, 0xA9}));
}

TEST(AnsiText, Utf8RoundTripsKeepRejectedInputUnchanged) {
    EXPECT_EQ(Utf8ToAnsiString(Bytes({0xC3, 0x41})), Bytes({0xC3, 0x41}));
    EXPECT_EQ(Utf8ToAnsiString(Bytes({0xC3, 0xA9})), Bytes({0xC3, 0xA9}));
    // Four-byte sequences (beyond 16 bits) come through whole, beside
    // shorter ones.
    EXPECT_EQ(Utf8ToAnsiString(Bytes({0x61, 0xF0, 0x9F, 0x98, 0x80, 0xC3, 0xA9})),
              Bytes({0x61, 0xF0, 0x9F, 0x98, 0x80, 0xC3, 0xA9}));
    EXPECT_EQ(Utf8ToAnsiString(Bytes({0xF4, 0x8F, 0xBF, 0xBF})), Bytes({0xF4, 0x8F, 0xBF, 0xBF}));
    // Windows-1252 e-acute becomes the two-byte UTF-8 form.
    EXPECT_EQ(AnsiToUtf8String(Bytes({0xE9})), Bytes({0xC3, 0xA9}));
}

TEST(SwfUtf8, EncodesEachUnitByItself) {
    const std::u16string units = {0x0041, 0x0000, 0x00E9, 0x20AC};
    // One byte for 0x41, two each for zero and 0xE9, three for 0x20AC: 1 + 2 + 2 + 3 = 8.
    EXPECT_EQ(WideToUtf8Length(units), 8u);
    EXPECT_EQ(WideToUtf8(units), Bytes({0x41, 0xC0, 0x80, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}));
    // A surrogate pair stays two three-byte sequences.
    EXPECT_EQ(WideToUtf8(u"\U0001F600").size(), 6u);
}

TEST(SwfUtf8, DecodesWithThePlayersRules) {
    // Three outcomes must be told apart: sequences decoded, bytes widened one to one, and nullopt,
    // which differs from the empty text that empty input gives.
    struct Case {
        std::string bytes;
        std::optional<std::u16string> units;
    } cases[] = {
        {Bytes({0x61, 0xE9, 0x62}), std::nullopt},               // bad continuation
        {Bytes({0xC3}), u"\u00C3"},                              // one unit per byte: widened
        {Bytes({0x61, 0xE2, 0x82}), std::nullopt},               // cut off by the end
        {"abc", u"abc"},
        {Bytes({0x61, 0xF0, 0x62}), u"\u0061\u00F0\u0062"},      // not UTF-8: byte by byte
        {Bytes({0x80, 0x41}), u"\u0080\u0041"},
        {Bytes({0xC3, 0xA9}), u"\u00E9"},
        {Bytes({0xC0, 0x80}), std::u16string(1, u'\0')},         // overlong accepted
        {"", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.bytes), c.units);
    // The length follows the same fallback as the decoding: 61 F0 62 counts one unit per byte.
    EXPECT_EQ(Utf8ToWideLength(Bytes({0x61, 0xF0, 0x62})), 3u);
    EXPECT_EQ(Utf8ToWideLength(Bytes({0xC3, 0xA9, 0x41})), 2u);
}

}  // namespace
