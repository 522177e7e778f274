#pragma once
// Typed SVG attribute values: numbers, integers, lengths, angles, url(#id)
// references and colours. Every check trims blanks and folds case first;
// every parser runs its check and throws CSVGException 1004 on a malformed
// text. Numbers are read in the C locale.

#include <cstdint>

#include "Tessel/import/vector/parse_string.h"

// 0x00BBGGRR: red in the low byte.
using SvgColorRef = uint32_t;

inline uint8_t SvgRed(SvgColorRef c) { return static_cast<uint8_t>(c & 0xFF); }
inline uint8_t SvgGreen(SvgColorRef c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
inline uint8_t SvgBlue(SvgColorRef c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }

enum SvgLengthUnit { SvgUnitNone = 0, SvgUnitPercent, SvgUnitEm, SvgUnitEx, SvgUnitPx, SvgUnitCm, SvgUnitMm,
                     SvgUnitIn, SvgUnitPt, SvgUnitPc };

bool IsSvgInteger(CParseString text);
bool IsSvgNumber(CParseString text);
// The unit code of the text's suffix; no trimming or folding of its own.
int GetSvgLengthUnit(const CParseString& text);
bool IsSvgLength(CParseString text);
bool IsSvgAngle(CParseString text);
bool IsSvgUrlReference(CParseString text);
bool IsSvgColor(CParseString text);

class CSvgNumber {
public:
    CSvgNumber() = default;
    explicit CSvgNumber(double value) : m_value(value) {}
    explicit CSvgNumber(const CParseString& text) { Parse(text); }
    void Parse(CParseString text);
    double GetValue() const { return m_value; }

private:
    double m_value = 0.0;
};

class CSvgInteger {
public:
    CSvgInteger() = default;
    explicit CSvgInteger(const CParseString& text) { Parse(text); }
    void Parse(CParseString text);
    int32_t GetValue() const { return m_value; }

private:
    int32_t m_value = 0;
};

class CSvgLength {
public:
    CSvgLength() = default;
    explicit CSvgLength(double value) : m_value(value) {}
    explicit CSvgLength(const CParseString& text) { Parse(text); }
    void Parse(CParseString text);
    double GetValue() const { return m_value; }
    int GetUnit() const { return m_unit; }
    // The length in user units (90 to the inch); a percentage of reference.
    double ToUserUnits(double reference) const;
    // A percentage as its hundredth part, every other length as written.
    double ToUserUnits() const;

private:
    double m_value = 0.0;
    int m_unit = SvgUnitNone;
};

class CSvgAngle {
public:
    CSvgAngle() = default;
    explicit CSvgAngle(const CParseString& text) { Parse(text); }
    // Degrees unless "rad" or "grad" is written; the value is in radians.
    void Parse(CParseString text);
    double GetValue() const { return m_value; }

private:
    double m_value = 0.0;
};

// The id of url(#id), lower-cased.
class CSvgUrlReference : public CParseString {
public:
    CSvgUrlReference() = default;
    explicit CSvgUrlReference(const CParseString& text) { Parse(text); }
    void Parse(CParseString text);
};

class CSvgColor {
public:
    CSvgColor() = default;
    explicit CSvgColor(const CParseString& text) { Parse(text); }
    // "#rgb", "#rrggbb", rgb(r,g,b) with numbers or percentages, or a name
    // of the named colour table (an unknown name is black).
    void Parse(CParseString text);
    SvgColorRef GetValue() const { return m_value; }

private:
    SvgColorRef m_value = 0;
};
