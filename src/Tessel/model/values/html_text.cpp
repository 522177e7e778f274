#include "Tessel/model/values/html_text.h"

#include <cstdint>

namespace {

char16_t UpperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c; }

std::u16string UpperAscii(std::u16string_view text) {
    std::u16string result(text);
    for (char16_t& c : result) c = UpperAscii(c);
    return result;
}

// A digit's value: its code minus '0', minus 7 more from 'A' on. Characters
// that are not digits give whatever this yields, as the format has always
// done.
int DigitValue(char16_t c) {
    const char16_t upper = UpperAscii(c);
    int value = int(upper) - '0';
    if (upper >= u'A') value -= 7;
    return value;
}

char16_t DigitChar(int digit) { return digit > 9 ? char16_t(u'A' + digit - 10) : char16_t(u'0' + digit); }

}  // namespace

CHtmlTag::CHtmlTag(std::u16string_view name) : name(UpperAscii(name)) {}

void CHtmlTag::SetAttribute(std::u16string_view attributeName, std::u16string_view value) {
    attributes[UpperAscii(attributeName)] = std::u16string(value);
}

std::u16string CHtmlTag::GetStartTag() const {
    std::u16string tag = u"<" + name;
    for (const auto& [key, value] : attributes) {
        tag += u' ';
        tag += key;
        tag += u"=\"";
        tag += value;
        tag += u'"';
    }
    tag += u'>';
    return tag;
}

std::u16string LeadingToken(const char16_t* text) {
    std::u16string token;
    if (!text) return token;
    for (const char16_t* p = text; *p && *p != u' ' && *p != u'\t'; ++p) token += *p;
    return token;
}

std::u16string ConvertNumberBase(std::u16string_view digits, int fromBase, int toBase) {
    std::u16string result;
    if (fromBase < 2 || fromBase > 36 || toBase < 2 || toBase > 36) return result;

    const std::size_t point = digits.find(u'.');
    const std::u16string_view integerPart = digits.substr(0, point);

    // 32-bit arithmetic that wraps, as the stored numbers always have.
    std::uint32_t accumulated = 0;
    for (char16_t c : integerPart) {
        accumulated = accumulated * std::uint32_t(fromBase) + std::uint32_t(DigitValue(c));
    }
    std::int32_t value = static_cast<std::int32_t>(accumulated);
    if (value > 0) {
        std::u16string reversed;
        while (value > 0) {
            reversed += DigitChar(value % toBase);
            value /= toBase;
        }
        result.assign(reversed.rbegin(), reversed.rend());
    }

    if (point != std::u16string_view::npos) {
        const std::u16string_view fraction = digits.substr(point + 1);
        double f = 0;
        for (auto it = fraction.rbegin(); it != fraction.rend(); ++it) f = (f + DigitValue(*it)) / fromBase;
        result += u'.';
        for (int i = 0; i < 10; ++i) {
            f *= toBase;
            // Digit values lie within -48..65480, so f stays far inside the
            // int range and the conversion is always defined.
            const int digit = static_cast<int>(f);
            f -= digit;
            result += (toBase >= 11 && digit >= 10) ? char16_t(u'A' + digit - 10) : char16_t(u'0' + digit);
        }
    }
    return result;
}
