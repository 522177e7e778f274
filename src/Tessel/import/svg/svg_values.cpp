/*
 * Checks and parses the typed values of SVG attributes. Lengths and angles are reduced to a plain
 * number by stripping a unit suffix, so the number check underlies both. Each Parse trims and
 * lower-cases its text, runs the matching check, throws on failure and only then converts, so a
 * failed parse leaves the previous value in place. Suffix and prefix tests compare lower-case
 * literals and rely on that folding.
 */
#include "Tessel/import/svg/svg_values.h"

#include "Tessel/core/values/truncate.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Tessel/import/svg/named_colors.h"
#include "Tessel/import/svg/svg_exception.h"

namespace {

constexpr double kDegreesToRadians = 0.017453292519944444;
constexpr double kPi = 3.14159265358979323846;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f');
}

void TrimAndFold(CParseString& text)
{
    text.Trim();
    text.MakeLower();
}

bool EndsWith(const CParseString& text, std::string_view suffix)
{
    return std::string_view(text.Str()).ends_with(suffix);
}

[[noreturn]] void ThrowBadValue()
{
    throw CSVGException(SvgError::BadValue);
}

// The angle text without its unit suffix, and the unit's factor to radians.
CParseString StripAngleUnit(const CParseString& text, double& factor)
{
    factor = kDegreesToRadians;
    if (EndsWith(text, "deg"))
        return text.Left(text.GetLength() - 3);
    // Must be tested before "rad", because "grad" also ends in those letters. A full turn is 400
    // grad, so 100grad becomes 100 * pi / 200 = pi / 2.
    if (EndsWith(text, "grad")) {
        factor = kPi / 200.0;
        return text.Left(text.GetLength() - 4);
    }
    if (EndsWith(text, "rad")) {
        factor = 1.0;
        return text.Left(text.GetLength() - 3);
    }
    return text;
}

CParseString StripLengthUnit(const CParseString& text)
{
    const int unit = GetSvgLengthUnit(text);
    if (unit == SvgUnitNone)
        return text;
    // The percent sign is one character long; the other suffixes are two.
    return text.Left(text.GetLength() - (unit == SvgUnitPercent ? 1 : 2));
}

// The text inside url( ... ), trimmed.
CParseString UrlArgument(const CParseString& text)
{
    CParseString rest = text.Mid(3, text.GetLength());
    rest.Trim();
    if (!rest.IsParenthesized())
        return CParseString();
    rest = rest.StripParentheses();
    rest.Trim();
    return rest;
}

}  // namespace

bool IsSvgInteger(CParseString text)
{
    TrimAndFold(text);
    if (text.IsEmpty() || text.Find(".") >= 0)
        return false;
    const std::string& s = text.Str();
    std::size_t i = 0;
    // One leading sign is allowed, but a sign on its own is not an integer.
    if (s[0] == '+' || s[0] == '-') {
        if (s.size() == 1)
            return false;
        i = 1;
    }
    for (; i < s.size(); ++i) {
        if (!IsDigit(s[i]))
            return false;
    }
    return true;
}

bool IsSvgNumber(CParseString text)
{
    TrimAndFold(text);
    // Splits at the first "e": "1.5e-3" is checked as the number "1.5" and the integer "-3". The
    // recursion goes one level deep, since the part before the first "e" holds no other.
    const int e = text.Find("e");
    if (e >= 0) {
        CParseString exponent = text.Mid(e + 1, text.GetLength());
        // A trailing "f" after the exponent is dropped, so "1e3f" passes; without an exponent an
        // "f" fails the digit loop below.
        if (!exponent.IsEmpty() && exponent.GetAt(exponent.GetLength() - 1) == 'f')
            exponent = exponent.Left(exponent.GetLength() - 1);
        return IsSvgNumber(text.Left(e)) && IsSvgInteger(exponent);
    }
    const std::string& s = text.Str();
    if (s.empty())
        return false;
    if (std::count(s.begin(), s.end(), '.') >= 2)
        return false;
    const char first = s[0];
    if (!(first == '+' || first == '-' || first == '.' || IsDigit(first)))
        return false;
    if (s.size() == 1)
        return IsDigit(first);
    // A leading sign or point was accepted above, so the scan starts behind it; a leading digit is
    // simply scanned again.
    for (std::size_t i = IsDigit(first) ? 0 : 1; i < s.size(); ++i) {
        if (!IsDigit(s[i]) && s[i] != '.')
            return false;
    }
    return true;
}

int GetSvgLengthUnit(const CParseString& text)
{
    static constexpr const char* kSuffixes[] = {"em", "ex", "px", "cm", "mm", "in", "pt", "pc"};
    if (text.GetLength() >= 2) {
        for (int i = 0; i < 8; ++i) {
            // The suffix table follows the order of the enum from SvgUnitEm on, so the index gives
            // the unit: "cm" is entry 3, and SvgUnitEm + 3 is SvgUnitCm. Change both together.
            if (EndsWith(text, kSuffixes[i]))
                return SvgUnitEm + i;
        }
    }
    if (EndsWith(text, "%"))
        return SvgUnitPercent;
    return SvgUnitNone;
}

bool IsSvgLength(CParseString text)
{
    TrimAndFold(text);
    // The unit goes first, so the "e" of "2em" is not mistaken for an exponent.
    return IsSvgNumber(StripLengthUnit(text));
}

bool IsSvgAngle(CParseString text)
{
    TrimAndFold(text);
    double factor;
    return IsSvgNumber(StripAngleUnit(text, factor));
}

bool IsSvgUrlReference(CParseString text)
{
    TrimAndFold(text);
    // The shortest accepted form, "url(#a)", has seven characters.
    if (text.GetLength() <= 6 || !std::string_view(text.Str()).starts_with("url"))
        return false;
    const CParseString rest = UrlArgument(text);
    return rest.GetLength() > 1 && rest.GetAt(0) == '#';
}

bool IsSvgColor(CParseString text)
{
    TrimAndFold(text);
    if (text.IsEmpty())
        return false;
    // Text that does not start with "#" is accepted unchecked here; CSvgColor::Parse sorts out
    // rgb() and colour names.
    if (text.GetAt(0) != '#')
        return true;
    if (text.GetLength() != 4 && text.GetLength() != 7)
        return false;
    for (int i = 1; i < text.GetLength(); ++i) {
        if (!IsHexDigit(text.GetAt(i)))
            return false;
    }
    return true;
}

void CSvgNumber::Parse(CParseString text)
{
    TrimAndFold(text);
    if (!IsSvgNumber(text))
        ThrowBadValue();
    m_value = text.ToDouble();
}

void CSvgInteger::Parse(CParseString text)
{
    TrimAndFold(text);
    if (!IsSvgInteger(text))
        ThrowBadValue();
    // atol keeps the low 32 bits of what it reads here.
    m_value = static_cast<int32_t>(text.ToLong());
}

void CSvgLength::Parse(CParseString text)
{
    TrimAndFold(text);
    if (!IsSvgLength(text))
        ThrowBadValue();
    m_unit = GetSvgLengthUnit(text);
    m_value = CSvgNumber(StripLengthUnit(text)).GetValue();
}

// The factors follow from 90 units to the inch: a point is 90 / 72 = 1.25, a pica 90 / 6 = 15 and
// a centimetre 90 / 2.54 = 35.43307. Pixels, em, ex and bare numbers fall to the default and keep
// their written value.
double CSvgLength::ToUserUnits(double reference) const
{
    switch (m_unit) {
    case SvgUnitPercent:
        return m_value * 0.01 * reference;
    case SvgUnitCm:
        return m_value * 35.43307;
    case SvgUnitMm:
        return m_value * 3.543307;
    case SvgUnitIn:
        return m_value * 90.0;
    case SvgUnitPt:
        return m_value * 1.25;
    case SvgUnitPc:
        return m_value * 15.0;
    default:
        return m_value;
    }
}

double CSvgLength::ToUserUnits() const
{
    return m_unit == SvgUnitPercent ? m_value * 0.01 : m_value;
}

void CSvgAngle::Parse(CParseString text)
{
    TrimAndFold(text);
    if (!IsSvgAngle(text))
        ThrowBadValue();
    double factor;
    const CParseString number = StripAngleUnit(text, factor);
    // The number is parsed without its unit and then scaled to radians, so "180" and "200grad"
    // both come out as about 3.14159.
    m_value = CSvgNumber(number).GetValue() * factor;
}

void CSvgUrlReference::Parse(CParseString text)
{
    TrimAndFold(text);
    if (!IsSvgUrlReference(text))
        ThrowBadValue();
    const CParseString rest = UrlArgument(text);
    if (rest.IsEmpty() || rest.GetAt(0) != '#')
        ThrowBadValue();
    // Drops the "#" and stores the id in the string base class. The call is qualified because this
    // class's own assignment hides the base one. The id was lower-cased above, so whatever it is
    // compared with must be folded too.
    CParseString::operator=(rest.Mid(1, rest.GetLength()));
}

void CSvgColor::Parse(CParseString text)
{
    TrimAndFold(text);
    const int space = text.Find(" ");
    if (space >= 0)
        text = text.Left(space);
    if (!IsSvgColor(text))
        ThrowBadValue();
    int32_t rgb[3] = {0, 0, 0};
    if (text.GetAt(0) == '#') {
        const CParseString hex = text.Mid(1, text.GetLength());
        for (int i = 0; i < 3; ++i) {
            // A short form doubles each digit: "#f80" reads as ff, 88, 00, that is 255, 136, 0.
            const CParseString component =
                hex.GetLength() == 6 ? hex.Mid(2 * i, 2) : hex.Mid(i, 1) + hex.Mid(i, 1);
            rgb[i] = static_cast<int32_t>(CParseString(ConvertNumberBase(component, 16, 10)).ToLong());
        }
    } else if (std::string_view(text.Str()).starts_with("rgb")) {
        const CParseString list = text.Mid(3, text.GetLength()).StripParentheses();
        for (int i = 0; i < 3; ++i) {
            CParseString item;
            GetListItem(list, i, item);
            const CSvgLength component(item);
            // Percentages are fractions of 255, so 50% gives 0.5 * 255 = 127.5 before the
            // conversion to an integer; other components are taken as written.
            rgb[i] = TruncToInt32(component.GetUnit() == SvgUnitPercent ? component.ToUserUnits() * 255.0
                                                                        : component.GetValue());
        }
    } else {
        m_value = LookupNamedColor(text);
        return;
    }
    m_value = static_cast<SvgColorRef>((rgb[0] & 0xFF) | (rgb[1] & 0xFF) << 8 | (rgb[2] & 0xFF) << 16);
}
