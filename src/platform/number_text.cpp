/*
 * Converts between numbers and text by C locale rules, so a user's decimal comma has no effect on
 * the result. Three means serve this: from_chars and to_chars, which ignore locales; the C
 * library's _l functions, which take the shared locale object; and, for printf, a switch of the
 * calling thread's locale for the length of the call. The integer readers scan digits by hand and
 * saturate. The limit functions work out how many characters a field needs for its range.
 */
#include "platform/number_text.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// The C locale as an object: for "C" newlocale hands back the C library's
// own built-in object (it never fails), made once and never freed.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// The calling thread in the C locale while it lives, then back in the one
// it had (the process's, or its own).
class CLocaleScope {
public:
    // uselocale installs the new locale and returns the one it replaces, so a single call both
    // saves and switches.
    CLocaleScope() : m_previous(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(m_previous); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Expects a value that is not negative. Counting from 1 gives 0 its one digit; 1234 is divided
// three times and gives 4.
int Digits(std::int64_t magnitude) {
    int digits = 1;
    while (magnitude >= 10) {
        magnitude /= 10;
        ++digits;
    }
    return digits;
}

// The length of the longest number at the start of `text` (no sign, no
// spaces): digits with one "." and an exponent that has digits.
std::size_t NumberLength(std::string_view text) {
    // mantissa counts the digits on both sides of the point, so ".5" and "5." are numbers while
    // "." alone has length 0.
    std::size_t i = 0, mantissa = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++mantissa;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i, ++mantissa;
    }
    if (mantissa == 0) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // j looks ahead and i moves only once a digit is found: "2e+5" has length 4, but "2e+" has
        // length 1 and its tail stays unread.
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j])) ++j;
            i = j;
        }
    }
    return i;
}

}  // namespace

double ParseRealText(std::string_view text, bool* ok) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    // from_chars takes no leading "+", so the sign is consumed here and applied to the finished
    // value.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t length = NumberLength(text.substr(i));
    if (length == 0) {
        // Only a text with no characters at all counts as ok without a number; blanks or a lone
        // sign do not.
        if (ok) *ok = text.empty();
        return 0.0;
    }
    // from_chars wants no leading "." missing digits handled: it accepts
    // ".5" and "5." in the general format.
    double value = 0.0;
    const char* first = text.data() + i;
    const auto [end, error] = std::from_chars(first, first + length, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Overflow reads as infinity, underflow as zero.
        std::string_view digits(first, length);
        const auto e = digits.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (error != std::errc()) {
        if (ok) *ok = false;
        return 0.0;
    }
    (void)end;
    // Trailing white space is not skipped: "1.5 " gives 1.5 with ok false.
    if (ok) *ok = i + length == text.size();
    return negative ? -value : value;
}

double StrtodC(const char* text, char** end) { return strtod_l(text, end, CLocale()); }

long StrtolC(const char* text, char** end, int base) { return strtol_l(text, end, base, CLocale()); }

std::string FormatC(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = VFormatC(format, args);
    va_end(args);
    return text;
}

std::string VFormatC(const char* format, va_list args) {
    if (!format) return {};
    // printf has no form that takes a locale: the thread takes the C locale
    // for the call (uselocale changes this thread's only).
    CLocaleScope scope;
    char small[256];
    // The first pass uses up the argument list it is given, so it gets a copy and args stays fresh
    // for a second pass.
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed <= 0) return {};
    // vsnprintf returns the full length even when it cuts the text. 255 characters still fit with
    // the terminator; from 256 on, the text is formatted again at its exact size.
    if (static_cast<std::size_t>(needed) < sizeof small) return std::string(small, static_cast<std::size_t>(needed));
    std::string text(static_cast<std::size_t>(needed), '\0');
    // The extra one is for the terminator, which lands on the null that the string itself keeps
    // after its last character.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

bool ParseIntText(std::string_view text, int& value) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t last = text.size();
    while (last > i && text[last - 1] == ' ') --last;
    bool negative = false;
    if (i < last && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Empty, blank and sign-only texts fail here. On failure value keeps what the caller had in
    // it.
    if (i >= last) return false;
    std::int64_t n = 0;
    for (; i < last; ++i) {
        if (!IsDigit(text[i])) return false;
        // The cap at 2^40 lies far beyond int yet leaves room for another n * 10 + 9 in 64 bits,
        // so no run of digits can overflow. "3000000000" comes out of the clamp below as
        // 2147483647.
        n = std::min<std::int64_t>(n * 10 + (text[i] - '0'), std::int64_t(1) << 40);
    }
    if (negative) n = -n;
    value = int(std::clamp<std::int64_t>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return true;
}

int LeadingIntText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::int64_t n = 0;
    // Stops at the first character that is no digit, so " 12abc" gives 12.
    for (; i < text.size() && IsDigit(text[i]); ++i)
        n = std::min<std::int64_t>(n * 10 + (text[i] - '0'), std::int64_t(1) << 40);
    if (negative) n = -n;
    return int(std::clamp<std::int64_t>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::string TrimTrailingZeros(std::string text) {
    const std::size_t n = text.size();
    const std::size_t p = text.rfind('.');
    if (p == std::string::npos || p == 0 || p == n - 1) return text;
    std::size_t zeros = 0;
    // The point itself ends the run. "1.50" counts one zero and becomes "1.5"; "2.00" counts two,
    // loses the point as well and becomes "2".
    for (std::size_t i = n - 1; i >= 2 && text[i] == '0'; --i) ++zeros;
    if (zeros == 0) return text;
    std::size_t removed = zeros;
    if (text[n - 1 - zeros] == '.') ++removed;
    text.resize(n - removed);
    return text;
}

std::string FormatRealText(double value, int decimals, bool trimZeros) {
    // A double has at most 309 digits before the point; with a sign, the point and 30 decimals
    // that is 341 characters, which fits the buffer.
    decimals = std::clamp(decimals, 0, 30);
    // to_chars formats in the C locale, never with the user's decimal comma.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text = error == std::errc() ? std::string(buffer, end) : std::string("0");
    return trimZeros ? TrimTrailingZeros(std::move(text)) : text;
}

std::string TrimSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return std::string(text);
}

int IntTextLimit(int minimum, int maximum) {
    // Widened before taking the magnitude, since that of the lowest int, 2147483648, does not fit
    // an int. The range -5 to 100 gives 3 + 1 = 4.
    const std::int64_t larger = std::max(std::llabs(std::int64_t(minimum)), std::llabs(std::int64_t(maximum)));
    return Digits(larger) + 1;
}

int RealTextLimit(int precision, double minimum, double maximum) {
    auto magnitude = [](double v) {
        const double t = std::trunc(std::fabs(v));
        // Converting a double beyond the 64-bit range, or NaN, to an integer is undefined, so both
        // are replaced by a 19-digit value first.
        return t >= 9.0e18 || std::isnan(t) ? std::int64_t(9'000'000'000'000'000'000) : std::int64_t(t);
    };
    // Precision 2 with the range 0 to 999.9 gives 3 + 2 + 1 = 6. A negative precision counts as 0.
    return Digits(std::max(magnitude(minimum), magnitude(maximum))) + std::max(precision, 0) + 1;
}
