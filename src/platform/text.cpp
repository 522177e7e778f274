/*
 * Converts text between UTF-8, UTF-16 and Windows-1252 bytes. Utf8ToUtf16 and Utf16ToUtf8 are
 * strict and join surrogate pairs, while WideToUtf8 and Utf8ToWide treat each 16-bit unit on its
 * own and write zero as two bytes. The Ansi functions build on both: they read UTF-8 first and
 * Windows-1252 as the fallback, stop at the first zero, and give UTF-8 whenever they return bytes.
 * No state is shared between calls.
 */
#include "platform/text.h"

#include <array>

namespace {

// Windows-1252 bytes 0x80-0x9F. The five bytes the code page leaves
// undefined map to the C1 control of the same value, as the system
// conversion does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Gives the text a C string would have, since a view may run on past a zero.
std::string_view UpToZero(std::string_view text) {
    auto zero = text.find('\0');
    return zero == std::string_view::npos ? text : text.substr(0, zero);
}

std::u16string_view UpToZero(std::u16string_view text) {
    auto zero = text.find(u'\0');
    return zero == std::u16string_view::npos ? text : text.substr(0, zero);
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes one strict UTF-8 sequence at i; returns the code point and advances
// i, or returns -1 (i unchanged) when the sequence is malformed.
long DecodeUtf8At(std::string_view s, std::size_t& i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = at(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    // C0 and C1 could only start overlong forms and F5 and up would pass U+10FFFF, so these leads
    // are refused below, as are stray continuation bytes.
    int extra;
    long cp;
    long min;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1; cp = lead & 0x1F; min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2; cp = lead & 0x0F; min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3; cp = lead & 0x07; min = 0x10000;
    } else {
        return -1;
    }
    // The last byte needed is at i + extra, so a sequence cut off by the end of the text is
    // malformed.
    if (i + static_cast<std::size_t>(extra) >= s.size()) return -1;
    for (int k = 1; k <= extra; ++k) {
        unsigned char c = at(i + k);
        if (!IsContinuation(c)) return -1;
        cp = (cp << 6) | (c & 0x3F);
    }
    // min refuses overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates are refused too,
    // so ED A0 80 (U+D800) fails.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    i += extra + 1;
    return cp;
}

// U+1F600 less 0x10000 is 0xF600, which gives D83D and DE00.
void AppendUtf16(std::u16string& out, long cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

void AppendUtf8(std::string& out, unsigned long cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// UTF-16 to UTF-8 with surrogate pairs; an unpaired surrogate becomes the
// given replacement.
std::string EncodeUtf8(std::u16string_view units, unsigned long replacement) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        unsigned long u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() &&
            units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // The increment consumes the low half, so the loop does not meet it again as an
            // unpaired surrogate.
            unsigned long low = units[++i];
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, replacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (DecodeUtf8At(bytes, i) < 0) return false;
    }
    return true;
}

std::u16string Utf8ToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        long cp = DecodeUtf8At(bytes, i);
        if (cp < 0) {
            // Only one byte is skipped, so decoding resumes at the next possible lead. A cut-off
            // E2 82 gives two U+FFFD.
            out.push_back(u'\uFFFD');
            ++i;
        } else {
            AppendUtf16(out, cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view units) { return EncodeUtf8(units, 0xFFFD); }

std::u16string AnsiToWideString(std::string_view text) {
    text = UpToZero(text);
    // Valid UTF-8 wins over the code page: C3 A9 becomes U+00E9, not two characters. A lone E9 is
    // malformed and falls through to the code page, which also gives U+00E9.
    if (IsValidUtf8(text)) return Utf8ToUtf16(text);
    std::u16string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // Outside 0x80-0x9F the code page matches the first 256 code points. Byte 0x93 takes table
        // entry 19, U+201C.
        out.push_back(c >= 0x80 && c <= 0x9F ? kCp1252High[c - 0x80] : static_cast<char16_t>(c));
    }
    return out;
}

std::string WideToAnsiString(std::u16string_view text) {
    return EncodeUtf8(UpToZero(text), '?');
}

// The result is in the per-unit form, so a character above U+FFFF comes out as two three-byte
// sequences.
std::string AnsiToUtf8String(std::string_view text) {
    return WideToUtf8(AnsiToWideString(text));
}

std::string Utf8ToAnsiString(std::string_view text) {
    // Valid UTF-8, four-byte sequences included, goes through UTF-16 with
    // surrogate pairs, which the per-unit conversion below cannot form.
    if (IsValidUtf8(text)) return WideToAnsiString(Utf8ToUtf16(text));
    // Reached by the per-unit form among others: ED A0 BD ED B8 80 becomes D83D DE00, which
    // WideToAnsiString joins into F0 9F 98 80.
    auto wide = Utf8ToWide(text);
    if (!wide) return std::string(text);
    return WideToAnsiString(*wide);
}

// A zero unit gives an empty string and a lone surrogate gives "?".
std::string WideCharToAnsiString(char16_t unit) {
    return WideToAnsiString(std::u16string_view(&unit, 1));
}

// Only the first unit is returned, so a character above U+FFFF gives just its high surrogate.
char16_t AnsiStringToWideChar(std::string_view text) {
    std::u16string wide = AnsiToWideString(text);
    return wide.empty() ? 0 : wide.front();
}

// The ranges must stay the same as in WideToUtf8, which reserves this size. Zero counts as 2
// because it is written as C0 80, keeping zero bytes out of the output.
std::size_t WideToUtf8Length(std::u16string_view units) {
    std::size_t n = 0;
    for (char16_t u : units) n += (u >= 0x0001 && u <= 0x007F) ? 1 : (u <= 0x07FF ? 2 : 3);
    return n;
}

std::string WideToUtf8(std::u16string_view units) {
    std::string out;
    out.reserve(WideToUtf8Length(units));
    for (char16_t u : units) {
        if (u >= 0x0001 && u <= 0x007F) {
            out.push_back(static_cast<char>(u));
        } else if (u <= 0x07FF) {
            out.push_back(static_cast<char>(0xC0 | ((u >> 6) & 0x1F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

// Counts by lead bytes alone, without checking what follows them; Utf8ToWide does that check.
std::size_t Utf8ToWideLength(std::string_view bytes) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            i += 1;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            i += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            i += 3;
        } else {
            // A lead that this form cannot have makes the count equal the byte count, which
            // Utf8ToWide takes as one unit per byte.
            return bytes.size();
        }
        ++units;
    }
    return units;
}

std::optional<std::u16string> Utf8ToWide(std::string_view bytes) {
    const std::size_t n = Utf8ToWideLength(bytes);
    std::u16string out;
    out.reserve(n);
    // Equal counts mean that each byte is widened as it is. This covers plain ASCII, leads refused
    // by the count, and a text such as "caf\xE9", where 4 bytes count as 4 units.
    if (n == bytes.size()) {
        for (unsigned char c : bytes) out.push_back(c);
        return out;
    }
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    std::size_t i = 0;
    while (i < bytes.size()) {
        unsigned char lead = at(i);
        if (lead < 0x80) {
            out.push_back(lead);
            i += 1;
            continue;
        }
        // Only leads C0 to EF get here, as any other non-ASCII lead took the branch above.
        const std::size_t extra = lead <= 0xDF ? 1 : 2;
        if (i + extra >= bytes.size()) return std::nullopt;
        char16_t unit = lead <= 0xDF ? (lead & 0x1F) : (lead & 0x0F);
        for (std::size_t k = 1; k <= extra; ++k) {
            unsigned char c = at(i + k);
            if (!IsContinuation(c)) return std::nullopt;
            unit = static_cast<char16_t>((unit << 6) | (c & 0x3F));
        }
        out.push_back(unit);
        i += extra + 1;
    }
    return out;
}

// Changes A to Z only, whatever the locale. Bytes of multi-byte UTF-8 characters are 0x80 or above
// and stay as they are.
std::string AsciiLower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}
