#pragma once
// Text conversions between the program's three encodings.
//
// Wide strings are UTF-16 (std::u16string). The "ANSI code page" of this
// program is UTF-8: narrow text that is valid UTF-8 decodes as UTF-8, and
// narrow text that is not decodes byte by byte as Windows-1252, so that files
// written on Western Windows systems read correctly. Encoding to ANSI always
// produces UTF-8; an unpaired surrogate becomes the default character '?'.
//
// WideToUtf8 and Utf8ToWide are the SWF format's own converters: they keep
// the player's rules (one UTF-16 unit at a time, the unit 0 as C0 80,
// text that is not UTF-8 taken as single bytes) and differ on purpose from
// the ANSI conversions.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The text with its ASCII letters lowered; every other byte kept, so that
// UTF-8 text stays intact.
std::string AsciiLower(std::string_view text);

// ANSI (UTF-8, falling back to Windows-1252) to UTF-16; the text ends at its
// first zero byte.
std::u16string AnsiToWideString(std::string_view text);
// UTF-16 to ANSI; the text ends at its first zero unit.
std::string WideToAnsiString(std::u16string_view text);
// ANSI to UTF-8 through UTF-16 and WideToUtf8.
std::string AnsiToUtf8String(std::string_view text);
// UTF-8 to ANSI through Utf8ToWide; text that Utf8ToWide rejects comes back
// unchanged.
std::string Utf8ToAnsiString(std::string_view text);
// One UTF-16 code unit as ANSI text.
std::string WideCharToAnsiString(char16_t unit);
// The first UTF-16 code unit of the text's conversion, 0 for an empty text.
char16_t AnsiStringToWideChar(std::string_view text);

// Number of UTF-8 bytes WideToUtf8 writes for the units.
std::size_t WideToUtf8Length(std::u16string_view units);
// Each UTF-16 unit encoded by itself: 1 byte for 0x01-0x7F, 2 bytes for 0 and
// 0x80-0x7FF, 3 bytes above. No terminator is appended.
std::string WideToUtf8(std::u16string_view units);
// Number of UTF-16 units Utf8ToWide yields, or bytes.size() when the bytes
// are not UTF-8 (a continuation byte where a lead byte is expected, or a
// byte of 0xF0 and above).
std::size_t Utf8ToWideLength(std::string_view bytes);
// Decodes the bytes; plain ASCII and text that is not UTF-8 widen byte by
// byte. Malformed sequences (a bad continuation byte, a sequence cut off by
// the end) give nullopt.
std::optional<std::u16string> Utf8ToWide(std::string_view bytes);

// Strict UTF-8 validity (no overlong forms, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
// Standard UTF-8 / UTF-16 conversions with surrogate pairs, for file names
// and other system text. Invalid input is replaced with U+FFFD.
std::u16string Utf8ToUtf16(std::string_view bytes);
std::string Utf16ToUtf8(std::u16string_view units);
