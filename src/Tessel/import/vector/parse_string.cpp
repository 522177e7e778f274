/*
 * Implements an editable byte string and the list and number helpers built on it. The cutting
 * methods return new strings and leave the source alone, while trimming, lowering and replacing
 * change the text in place. Find stores the matched pattern and the offset behind it, and FindNext
 * continues from that pair, so a successful Find has to come first; a Replace that matches
 * overwrites the same pair. List splitting alternates between skipping separators and locating an
 * item's end, and both list functions share those two steps.
 */
#include "Tessel/import/vector/parse_string.h"

#include "platform/number_text.h"

namespace {

bool IsListSeparator(char c)
{
    return c == ' ' || c == ',';
}

}  // namespace

CParseString::CParseString(int value) : m_text(std::to_string(value)) {}

CParseString::CParseString(long value) : m_text(std::to_string(value)) {}

CParseString& CParseString::operator=(const CParseString& other)
{
    // Only the text is assigned; the target keeps its own last pattern and find position.
    if (this != &other)
        m_text = other.m_text;
    return *this;
}

CParseString& CParseString::operator=(const char* text)
{
    m_text = text ? text : "";
    return *this;
}

long CParseString::ToLong() const
{
    return StrtolC(m_text.c_str(), nullptr, 10);
}

double CParseString::ToDouble() const
{
    return StrtodC(m_text.c_str());
}

CParseString& CParseString::operator+=(char c)
{
    m_text += c;
    return *this;
}

CParseString& CParseString::operator+=(const char* text)
{
    if (text)
        m_text += text;
    return *this;
}

CParseString& CParseString::operator+=(const CParseString& other)
{
    m_text += other.m_text;
    return *this;
}

CParseString CParseString::operator+(const char* text) const
{
    CParseString result(*this);
    result += text;
    return result;
}

CParseString CParseString::operator+(const CParseString& other) const
{
    CParseString result(*this);
    result += other;
    return result;
}

bool CParseString::operator==(const char* text) const
{
    return m_text == std::string_view(text ? text : "");
}

bool CParseString::operator==(const CParseString& other) const
{
    return *this == other.m_text.c_str();
}

CParseString CParseString::Left(int n) const
{
    // A negative count cast to size_t would become huge and return the whole text.
    if (n <= 0)
        return CParseString();
    return CParseString(m_text.substr(0, static_cast<std::size_t>(n)));
}

CParseString CParseString::Right(int n) const
{
    if (n <= 0)
        return CParseString();
    // Capping the count keeps the subtraction below from wrapping: Right(5) of "abc" gives count 3
    // and start 0.
    const std::size_t count = std::min(m_text.size(), static_cast<std::size_t>(n));
    return CParseString(m_text.substr(m_text.size() - count));
}

CParseString CParseString::Mid(int start, int n) const
{
    // substr throws when the start lies beyond the size, so such starts are turned away here; a
    // count running past the end is cut by substr itself.
    if (start < 0 || n <= 0 || static_cast<std::size_t>(start) >= m_text.size())
        return CParseString();
    return CParseString(m_text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(n)));
}

bool CParseString::IsParenthesized() const
{
    // Only the two end characters are compared, so "(a)(b)" passes as well. The size test keeps
    // front and back off an empty text.
    return m_text.size() >= 2 && m_text.front() == '(' && m_text.back() == ')';
}

bool CParseString::IsEnclosedBy(const char* delimiter) const
{
    const std::string_view d(delimiter);
    // The length test stops one delimiter from counting as both ends, and lets StripEnclosing
    // subtract 2 * n without wrapping.
    return m_text.size() >= 2 * d.size() && std::string_view(m_text).starts_with(d) &&
           std::string_view(m_text).ends_with(d);
}

CParseString CParseString::StripParentheses() const
{
    if (!IsParenthesized())
        return *this;
    return CParseString(m_text.substr(1, m_text.size() - 2));
}

CParseString CParseString::StripEnclosing(const char* delimiter) const
{
    if (!IsEnclosedBy(delimiter))
        return *this;
    const std::size_t n = std::string_view(delimiter).size();
    return CParseString(m_text.substr(n, m_text.size() - 2 * n));
}

bool CParseString::GetField(CParseString& out, int index, char separator) const
{
    std::size_t start = 0;
    // Each pass steps over one separator, so neighbouring separators enclose an empty field: in
    // "a,,b" index 1 starts and ends at 2.
    for (int i = 0; i < index; ++i) {
        const std::size_t at = m_text.find(separator, start);
        if (at == std::string::npos) {
            out.Empty();
            return false;
        }
        start = at + 1;
    }
    const std::size_t end = m_text.find(separator, start);
    out = CParseString(m_text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    return true;
}

std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

void CParseString::MakeLower()
{
    m_text = LowerAscii(m_text);
}

void CParseString::TrimLeft()
{
    const std::size_t first = m_text.find_first_not_of(' ');
    m_text.erase(0, first == std::string::npos ? m_text.size() : first);
}

void CParseString::TrimRight()
{
    const std::size_t last = m_text.find_last_not_of(' ');
    m_text.erase(last == std::string::npos ? 0 : last + 1);
}

void CParseString::Trim()
{
    TrimLeft();
    TrimRight();
}

int CParseString::Find(const char* pattern, int start)
{
    // This early exit leaves the search state untouched, and an empty text always takes it.
    if (start < 0 || start >= GetLength())
        return -1;
    const std::size_t at = m_text.find(pattern, static_cast<std::size_t>(start));
    if (at == std::string::npos) {
        m_findPosition = 0;
        return -1;
    }
    m_lastPattern = pattern;
    // Searching resumes behind the match, so overlapping hits are skipped: "aa" in "aaa" is found
    // at 0, then FindNext starts at 2 and misses.
    m_findPosition = static_cast<int32_t>(at + m_lastPattern.size());
    return static_cast<int>(at);
}

int CParseString::FindNext()
{
    // The text may have been shortened since the last search, leaving the position past its end.
    if (m_findPosition >= GetLength())
        return -1;
    const std::size_t at = m_text.find(m_lastPattern, static_cast<std::size_t>(m_findPosition));
    if (at == std::string::npos)
        return -1;
    m_findPosition = static_cast<int32_t>(at + m_lastPattern.size());
    return static_cast<int>(at);
}

void CParseString::Replace(const char* from, const char* to)
{
    const std::string_view pattern(from);
    // An empty pattern would match without advancing start, so the loop would never end.
    if (pattern.empty())
        return;
    std::string out;
    std::size_t start = 0;
    int last = -1;
    for (;;) {
        const std::size_t at = m_text.find(pattern, start);
        if (at == std::string::npos)
            break;
        out.append(m_text, start, at - start);
        out += to;
        // Only the sign is read later: it stays negative when nothing matched.
        last = static_cast<int>(out.size()) - static_cast<int>(std::string_view(to).size());
        start = at + pattern.size();
    }
    if (last < 0) {
        Find(from, 0);
        return;
    }
    out.append(m_text, start, std::string::npos);
    m_text = std::move(out);
    // The search state is that of the last search, which found nothing.
    m_lastPattern = pattern;
    m_findPosition = 0;
}

std::string ConvertNumberBase(const CParseString& source, int fromRadix, int toRadix)
{
    std::string s = source.Str();
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    auto digitOf = [](char c) {
        int digit = c - '0';
        // Closes the gap between '9' and 'A' in ASCII: 'A' is 65, less 48 is 17, less 7 is 10.
        if (c >= 'A')
            digit -= 7;
        return digit;
    };
    // The integer part wraps like the 32-bit value it is read into.
    uint32_t value = 0;
    std::size_t i = 0;
    for (; i < s.size() && s[i] != '.'; ++i)
        value = value * static_cast<uint32_t>(fromRadix) + static_cast<uint32_t>(digitOf(s[i]));
    std::string out;
    int32_t signedValue = static_cast<int32_t>(value);
    // Radix 1 would never shrink the value, and radix 0 would divide by zero.
    if (signedValue > 0 && toRadix > 1) {
        std::string digits;
        while (signedValue > 0) {
            const int digit = signedValue % toRadix;
            digits += static_cast<char>(digit > 9 ? 'A' + digit - 10 : '0' + digit);
            signedValue /= toRadix;
        }
        out.assign(digits.rbegin(), digits.rend());
    }
    if (i < s.size()) {
        double fraction = 0.0;
        // Runs from the last digit back to the first, dividing once per place: "1A.8" in radix 16
        // has integer part 26 and fraction 8 / 16 = 0.5, so radix 10 yields "26.5000000000".
        for (std::size_t j = s.size(); j > i + 1; --j)
            fraction = (digitOf(s[j - 1]) + fraction) / fromRadix;
        out += '.';
        // Each multiplication moves the next digit in front of the point; what remains after ten
        // digits is cut off, not rounded.
        for (int k = 0; k < 10; ++k) {
            const double x = fraction * toRadix;
            const int digit = static_cast<int>(x);
            fraction = x - digit;
            char c = static_cast<char>('0' + digit);
            if (toRadix > 10 && c > '9')
                c = static_cast<char>(c + 7);
            out += c;
        }
    }
    return out;
}

namespace {

// Where the list item starting at pos ends: at a space or comma outside
// parentheses, or at the end of the text.
std::size_t ListItemEnd(const std::string& s, std::size_t pos)
{
    // Testing depth <= 0 lets a stray ')' leave splitting intact, while an unclosed '(' makes the
    // item run to the end of the text.
    int depth = 0;
    for (; pos < s.size(); ++pos) {
        const char c = s[pos];
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (depth <= 0 && IsListSeparator(c))
            break;
    }
    return pos;
}

std::size_t SkipListSeparators(const std::string& s, std::size_t pos)
{
    while (pos < s.size() && IsListSeparator(s[pos]))
        ++pos;
    return pos;
}

}  // namespace

bool GetListItem(const CParseString& list, int index, CParseString& item)
{
    const std::string& s = list.Str();
    std::size_t pos = SkipListSeparators(s, 0);
    for (int i = 0; i < index && pos < s.size(); ++i)
        pos = SkipListSeparators(s, ListItemEnd(s, pos));
    if (pos >= s.size()) {
        item.Empty();
        return index == 0;
    }
    item = CParseString(s.substr(pos, ListItemEnd(s, pos) - pos));
    return true;
}

std::vector<CParseString> GetListItems(const CParseString& list)
{
    const std::string& s = list.Str();
    std::vector<CParseString> items;
    // pos is on a non-separator at the start of each pass, so ListItemEnd moves at least one byte
    // and the loop ends.
    for (std::size_t pos = SkipListSeparators(s, 0); pos < s.size();) {
        const std::size_t end = ListItemEnd(s, pos);
        items.emplace_back(s.substr(pos, end - pos));
        pos = SkipListSeparators(s, end);
    }
    if (items.empty())
        items.emplace_back();
    return items;
}
