#pragma once
// Style declarations of SVG elements: the 22 presentation properties the
// converter reads, filled from declaration texts ("name: value; ..."), and
// the class style sheets of style elements.
//
// A property a declaration does not set is inherited: readers walk up the
// parent links to the first declaration that has it (FindProperty). The
// root's default style sets every property but the two stop properties.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Tessel/import/svg/svg_values.h"
#include "Tessel/import/vector/parse_string.h"

enum class SvgProperty {
    FontFamily, FontSize, FontStyle, FontVariant, FontWeight, Direction, LetterSpacing, TextDecoration,
    WordSpacing, Fill, FillRule, FillOpacity, Stroke, StrokeWidth, StrokeLinecap, StrokeLinejoin,
    StrokeMiterlimit, StrokeDasharray, StrokeDashoffset, StrokeOpacity, StopColor, StopOpacity,
    // The element's own opacity: it is not inherited, but an element is
    // drawn with the product of its own and its ancestors' opacities.
    Opacity
};
inline constexpr int kSvgPropertyCount = 23;

// The property of a (lower-case) name, or false.
bool FindSvgProperty(std::string_view name, SvgProperty& property);

class CSvgProperty {
public:
    virtual ~CSvgProperty() = default;
    // Throws CSVGException 1004 on a bad value.
    virtual void Parse(CParseString text) = 0;
};

// A property with a fixed keyword list (font-style, font-variant,
// direction, text-decoration, fill-rule, stroke-linecap, stroke-linejoin).
class CSvgKeywordProperty : public CSvgProperty {
public:
    struct Keyword {
        const char* text;
        int value;
    };
    CSvgKeywordProperty(const Keyword* keywords, int count) : m_keywords(keywords), m_count(count) {}
    void Parse(CParseString text) override;
    int GetValue() const { return m_value; }

private:
    const Keyword* m_keywords;
    int m_count;
    int m_value = 0;
};

enum SvgFillRule { SvgFillNonZero = 0, SvgFillEvenOdd = 1 };
enum SvgFontStyle { SvgFontNormal = 0, SvgFontItalic = 1, SvgFontOblique = 2 };

class CSvgFontWeight : public CSvgProperty {
public:
    void Parse(CParseString text) override;
    int GetWeight() const { return m_weight; }

private:
    int m_weight = 400;
};

// letter-spacing, word-spacing, stroke-width, stroke-dashoffset, stop-opacity.
class CSvgLengthProperty : public CSvgProperty {
public:
    enum Kind { Spacing, Plain, UnitInterval };
    explicit CSvgLengthProperty(Kind kind) : m_kind(kind) {}
    void Parse(CParseString text) override;
    const CSvgLength& GetLength() const { return m_length; }

private:
    Kind m_kind;
    CSvgLength m_length;
};

enum SvgPaintKind { SvgPaintNone = 0, SvgPaintColor = 1, SvgPaintReference = 2 };

class CSvgPaint : public CSvgProperty {
public:
    void Parse(CParseString text) override;
    int GetKind() const { return m_kind; }
    SvgColorRef GetColor() const { return m_color; }
    const CParseString& GetReference() const { return m_reference; }

private:
    SvgColorRef m_color = 0;
    CParseString m_reference;
    int m_kind = SvgPaintNone;
};

// fill-opacity, stroke-opacity (clamped to [0, 1]) and stroke-miterlimit
// (at least 1): decimal numbers without a syntax check.
class CSvgDecimalProperty : public CSvgProperty {
public:
    explicit CSvgDecimalProperty(bool miterLimit) : m_miterLimit(miterLimit) {}
    void Parse(CParseString text) override;
    double GetValue() const { return m_value; }

private:
    bool m_miterLimit;
    double m_value = 0.0;
};

class CSvgDashArray : public CSvgProperty {
public:
    void Parse(CParseString text) override;
    const std::vector<CSvgLength>& GetDashes() const { return m_dashes; }

private:
    std::vector<CSvgLength> m_dashes;
};

class CSvgStopColor : public CSvgProperty {
public:
    void Parse(CParseString text) override;
    SvgColorRef GetColor() const { return m_color; }

private:
    SvgColorRef m_color = 0;
};

class CSvgFontSize : public CSvgProperty {
public:
    void Parse(CParseString text) override;
    // True when the size is a factor of the inherited size.
    bool IsRelative() const { return m_relative; }
    // An absolute size, or a factor (a percentage counts its hundredth).
    const CSvgLength& GetSize() const { return m_size; }
    double GetFactor() const { return m_size.GetUnit() == SvgUnitPercent ? m_size.ToUserUnits() : m_size.GetValue(); }

private:
    bool m_relative = false;
    CSvgLength m_size;
};

class CSvgFontFamily : public CSvgProperty {
public:
    void Parse(CParseString text) override;
    void AddFamily(const CParseString& name);
    const std::vector<CParseString>& GetFamilies() const { return m_families; }
    // The first installed face among the names: for each name in turn, an
    // exact family name, then a family name that differs only in case (the
    // face keeps its installed spelling); empty when none is installed.
    // Looked up when first asked for, so that a drawing without text never
    // lists the installed fonts.
    CParseString GetFace() const;

private:
    std::vector<CParseString> m_families;
    mutable std::optional<CParseString> m_face;
};

// The font families installed here, listed once per process.
const std::vector<std::string>& InstalledFontFamilies();

class CSvgStyle {
public:
    explicit CSvgStyle(const CSvgStyle* parent) : m_parent(parent) {}
    virtual ~CSvgStyle() = default;
    // Applies a declaration text; a later declaration replaces an earlier
    // one of the same property. Unknown names and fields without ":" are
    // ignored; a bad value throws CSVGException 1004.
    virtual void SetProperties(CParseString text);
    // The same for the text name + ":" + value, as an attribute declares
    // its property, without joining the two.
    void SetAttributeProperties(std::string_view name, std::string_view value);
    // Views the other declaration's properties and parent.
    void ShareFrom(const CSvgStyle& other);

    // The property set here, or null.
    const CSvgProperty* GetOwn(SvgProperty property) const { return m_slots[static_cast<int>(property)].get(); }
    // The property of the nearest declaration up the parent links that sets it, or null.
    const CSvgProperty* Find(SvgProperty property) const;
    template <class T>
    const T* FindAs(SvgProperty property) const { return static_cast<const T*>(Find(property)); }
    const CSvgStyle* GetParent() const { return m_parent; }

private:
    void SetDeclarations(std::string_view text);
    // One field's name and value as the text has them, line breaks included.
    void SetDeclaration(std::string_view name, std::string_view value);

    std::array<std::shared_ptr<CSvgProperty>, kSvgPropertyCount> m_slots;
    const CSvgStyle* m_parent;
};

class CSvgStyleSheet {
public:
    explicit CSvgStyleSheet(const CSvgStyleSheet* parent) : m_parent(parent) {}
    virtual ~CSvgStyleSheet() = default;
    // Adds the class rules (".name { declarations }", also behind an element
    // name) and the id rules ("#name { declarations }") of a sheet text; a
    // rule may list several selectors separated by commas, comments are
    // skipped, other selectors are ignored, and the first rule of a name
    // stays.
    virtual void Parse(const CParseString& text);
    // The declaration text of the class in this sheet or the nearest
    // ancestor sheet that has it; empty when none has.
    CParseString FindClass(const CParseString& name) const;
    // The same for the rule of an element id.
    CParseString FindId(const CParseString& name) const;

private:
    std::map<std::string, std::string, std::less<>> m_rules;
    std::map<std::string, std::string, std::less<>> m_ids;
    const CSvgStyleSheet* m_parent;
};
