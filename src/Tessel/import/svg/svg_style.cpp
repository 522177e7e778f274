/*
 * Turns declaration text into typed property objects and finds the value that applies to an
 * element. The text is cut into fields, a known name gets a fresh object that parses the value,
 * and that object goes into the style's slot for the property. Reading climbs from a style along
 * its parent links until a slot is filled. Style sheets keep only raw declaration text under a
 * class or id name, so a style still has to parse it before it has any effect. Installed font
 * names are listed once and shared by the whole process.
 */
#include "Tessel/import/svg/svg_style.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <mutex>
#include <string_view>

#include "Tessel/import/svg/svg_exception.h"

namespace {

// The position of a name is its SvgProperty value, because FindSvgProperty casts the index: "fill"
// stands at 9, as does SvgProperty::Fill. A new property needs its name at the place of its
// enumerator; a shorter list would leave null pointers for the comparison to read.
constexpr const char* kPropertyNames[kSvgPropertyCount] = {
    "font-family", "font-size", "font-style", "font-variant", "font-weight", "direction", "letter-spacing",
    "text-decoration", "word-spacing", "fill", "fill-rule", "fill-opacity", "stroke", "stroke-width",
    "stroke-linecap", "stroke-linejoin", "stroke-miterlimit", "stroke-dasharray", "stroke-dashoffset",
    "stroke-opacity", "stop-color", "stop-opacity", "opacity"};

using Keyword = CSvgKeywordProperty::Keyword;
// The numbers must equal the SvgFontStyle enumerators, since MakeLogFont compares the stored value
// with SvgFontItalic. Keywords are written in lower case because the parser folds its input first.
constexpr Keyword kFontStyles[] = {{"normal", 0}, {"italic", 1}, {"oblique", 2}};
constexpr Keyword kFontVariants[] = {{"normal", 0}, {"small-caps", 1}};
constexpr Keyword kDirections[] = {{"ltr", 0}, {"rtl", 1}};
constexpr Keyword kTextDecorations[] = {{"none", 0}, {"underline", 1}, {"overline", 2}, {"line-through", 3},
                                        {"blink", 4}};
constexpr Keyword kFillRules[] = {{"nonzero", 0}, {"evenodd", 1}};
constexpr Keyword kLineCaps[] = {{"butt", 0}, {"round", 1}, {"square", 2}};
constexpr Keyword kLineJoins[] = {{"miter", 0}, {"round", 1}, {"bevel", 2}};

template <std::size_t N>
std::shared_ptr<CSvgProperty> MakeKeywords(const Keyword (&keywords)[N])
{
    return std::make_shared<CSvgKeywordProperty>(keywords, static_cast<int>(N));
}

// Picks the class that readers later cast to without a check: FindAs is a static_cast, so building
// another class here would make their access undefined. ConvertGlyphs, for one, reads Fill as a
// CSvgPaint.
std::shared_ptr<CSvgProperty> MakeProperty(SvgProperty property)
{
    switch (property) {
    case SvgProperty::FontFamily:
        return std::make_shared<CSvgFontFamily>();
    case SvgProperty::FontSize:
        return std::make_shared<CSvgFontSize>();
    case SvgProperty::FontStyle:
        return MakeKeywords(kFontStyles);
    case SvgProperty::FontVariant:
        return MakeKeywords(kFontVariants);
    case SvgProperty::FontWeight:
        return std::make_shared<CSvgFontWeight>();
    case SvgProperty::Direction:
        return MakeKeywords(kDirections);
    case SvgProperty::LetterSpacing:
    case SvgProperty::WordSpacing:
        return std::make_shared<CSvgLengthProperty>(CSvgLengthProperty::Spacing);
    case SvgProperty::TextDecoration:
        return MakeKeywords(kTextDecorations);
    case SvgProperty::Fill:
    case SvgProperty::Stroke:
        return std::make_shared<CSvgPaint>();
    case SvgProperty::FillRule:
        return MakeKeywords(kFillRules);
    case SvgProperty::FillOpacity:
    case SvgProperty::StrokeOpacity:
    case SvgProperty::Opacity:
        return std::make_shared<CSvgDecimalProperty>(false);
    case SvgProperty::StrokeMiterlimit:
        return std::make_shared<CSvgDecimalProperty>(true);
    case SvgProperty::StrokeWidth:
    case SvgProperty::StrokeDashoffset:
        return std::make_shared<CSvgLengthProperty>(CSvgLengthProperty::Plain);
    case SvgProperty::StrokeLinecap:
        return MakeKeywords(kLineCaps);
    case SvgProperty::StrokeLinejoin:
        return MakeKeywords(kLineJoins);
    case SvgProperty::StrokeDasharray:
        return std::make_shared<CSvgDashArray>();
    case SvgProperty::StopColor:
        return std::make_shared<CSvgStopColor>();
    case SvgProperty::StopOpacity:
        return std::make_shared<CSvgLengthProperty>(CSvgLengthProperty::UnitInterval);
    }
    return nullptr;
}

void TrimAndFold(CParseString& text)
{
    text.Trim();
    text.MakeLower();
}

}  // namespace

bool FindSvgProperty(std::string_view name, SvgProperty& property)
{
    for (int i = 0; i < kSvgPropertyCount; ++i) {
        if (name == kPropertyNames[i]) {
            property = static_cast<SvgProperty>(i);
            return true;
        }
    }
    return false;
}

void CSvgKeywordProperty::Parse(CParseString text)
{
    TrimAndFold(text);
    for (int i = 0; i < m_count; ++i) {
        if (text == m_keywords[i].text) {
            m_value = m_keywords[i].value;
            return;
        }
    }
    throw CSVGException(SvgError::BadValue);
}

void CSvgFontWeight::Parse(CParseString text)
{
    static constexpr Keyword kWeights[] = {{"normal", 400}, {"bold", 700}, {"bolder", 900}, {"lighter", 100}};
    TrimAndFold(text);
    for (const Keyword& k : kWeights) {
        if (text == k.text) {
            m_weight = k.value;
            return;
        }
    }
    m_weight = CSvgInteger(text).GetValue();
}

void CSvgLengthProperty::Parse(CParseString text)
{
    TrimAndFold(text);
    if (m_kind == Spacing && text == "normal") {
        m_length = CSvgLength(0.0);
        return;
    }
    m_length = CSvgLength(text);
    if (m_kind == UnitInterval) {
        if (m_length.GetValue() < 0.0)
            m_length = CSvgLength(0.0);
        else if (m_length.GetValue() > 1.0)
            m_length = CSvgLength(1.0);
    }
}

void CSvgPaint::Parse(CParseString text)
{
    // The folding covers references too, so the id in url(#Grad1) is read as grad1 and has to be
    // looked up in lower case.
    TrimAndFold(text);
    if (std::string_view(text.Str()).starts_with("url")) {
        m_reference = CSvgUrlReference(text);
        m_kind = SvgPaintReference;
    } else if (text == "none") {
        m_kind = SvgPaintNone;
    } else {
        m_color = CSvgColor(text).GetValue();
        m_kind = SvgPaintColor;
    }
}

void CSvgDecimalProperty::Parse(CParseString text)
{
    text.Trim();
    m_value = text.ToDouble();
    // The negated comparisons also catch a NaN, which fails every ordered comparison: it becomes 1
    // as a miter limit and 0 as an opacity. Other values are clamped, 0.5 to 1 as a miter limit
    // and 2.5 to 1 as an opacity.
    if (m_miterLimit) {
        if (!(m_value >= 1.0))
            m_value = 1.0;
    } else if (m_value > 1.0) {
        m_value = 1.0;
    } else if (!(m_value >= 0.0)) {
        m_value = 0.0;
    }
}

void CSvgDashArray::Parse(CParseString text)
{
    TrimAndFold(text);
    m_dashes.clear();
    if (text == "none")
        return;
    for (const CParseString& item : GetListItems(text))
        m_dashes.emplace_back(item);
}

void CSvgStopColor::Parse(CParseString text)
{
    m_color = CSvgColor(text).GetValue();
}

void CSvgFontSize::Parse(CParseString text)
{
    static constexpr struct {
        const char* text;
        double factor;
    } kAbsolute[] = {{"xx-small", 5.0 / 18.0}, {"x-small", 5.0 / 12.0}, {"small", 5.0 / 6.0}, {"medium", 1.0},
                     {"large", 1.2},           {"x-large", 2.4},        {"xx-large", 3.6}},
      kRelative[] = {{"larger", 1.2}, {"smaller", 5.0 / 6.0}};
    TrimAndFold(text);
    for (const auto& k : kAbsolute) {
        if (text == k.text) {
            m_relative = false;
            // 12 is the size of medium and also MakeLogFont's fallback; small gives 10 and large
            // 14.4.
            m_size = CSvgLength(k.factor * 12.0);
            return;
        }
    }
    for (const auto& k : kRelative) {
        if (text == k.text) {
            m_relative = true;
            m_size = CSvgLength(k.factor);
            return;
        }
    }
    m_size = CSvgLength(text);
    // The length keeps its percent unit and GetFactor turns it into hundredths, so 150% acts as
    // the factor 1.5.
    m_relative = m_size.GetUnit() == SvgUnitPercent;
}

// The static's initializer runs once, even when threads call together. Fonts installed later are
// not noticed, and a failed load leaves the list empty for the rest of the process.
const std::vector<std::string>& InstalledFontFamilies()
{
    static const std::vector<std::string> families = [] {
        std::vector<std::string> names;
        // A configuration of its own, released when the list is made, so
        // that nothing of it stays behind.
        FcConfig* config = FcInitLoadConfigAndFonts();
        if (!config)
            return names;
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet* fonts = FcFontList(config, pattern, objects);
        if (fonts) {
            for (int i = 0; i < fonts->nfont; ++i) {
                FcChar8* family = nullptr;
                // One font can carry several family names, so they are read by index until none is
                // left. The string belongs to the pattern and is copied before the set is
                // destroyed.
                for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n)
                    names.emplace_back(reinterpret_cast<const char*>(family));
            }
            FcFontSetDestroy(fonts);
        }
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        FcConfigDestroy(config);
        // unique removes only neighbouring duplicates, so the sort comes first; the binary search
        // in GetFace relies on the same order.
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    }();
    return families;
}

// Appends the names in lower case without clearing the list. A declaration still starts from an
// empty one, because SetDeclaration makes a new object each time.
void CSvgFontFamily::Parse(CParseString text)
{
    text.MakeLower();
    CParseString item;
    for (int i = 0; text.GetField(item, i, ','); ++i) {
        item.Trim();
        item.Replace("\"", "");
        AddFamily(item);
    }
}

void CSvgFontFamily::AddFamily(const CParseString& name)
{
    m_families.push_back(name);
    m_face.reset();
}

CParseString CSvgFontFamily::GetFace() const
{
    if (m_face)
        return *m_face;
    // An empty face is stored before the search, so a search that finds nothing is remembered too
    // and not repeated.
    m_face.emplace();
    const std::vector<std::string>& installed = InstalledFontFamilies();
    for (const CParseString& family : m_families) {
        if (std::binary_search(installed.begin(), installed.end(), family.Str())) {
            m_face = family;
            break;
        }
        const std::string wanted = LowerAscii(family.Str());
        // The list is sorted by exact spelling, which is no order for folded names, so this has to
        // scan. Of spellings that differ only in case, the first in the sorted list wins.
        const auto found = std::find_if(installed.begin(), installed.end(),
                                        [&](const std::string& candidate) { return LowerAscii(candidate) == wanted; });
        if (found != installed.end()) {
            m_face = CParseString(*found);
            break;
        }
    }
    return *m_face;
}

void CSvgStyle::SetProperties(CParseString text)
{
    SetDeclarations(text.Str());
}

// With the name fill and the value "red;stroke:blue", the first field sets fill to red and the
// rest is applied as declarations of its own.
void CSvgStyle::SetAttributeProperties(std::string_view name, std::string_view value)
{
    // The first field runs from the name to the value's first ';'. A name
    // with a ':' of its own ends there, and the rest of the field is its value.
    const std::size_t end = value.find(';');
    const std::string_view firstValue = value.substr(0, end);
    // An attribute such as xlink:href thus becomes the name xlink, which is no property, and is
    // ignored.
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) {
        SetDeclaration(name, firstValue);
    } else {
        std::string joined(name.substr(colon + 1));
        joined += ':';
        joined += firstValue;
        SetDeclaration(name.substr(0, colon), joined);
    }
    if (end != std::string_view::npos)
        SetDeclarations(value.substr(end + 1));
}

void CSvgStyle::SetDeclarations(std::string_view text)
{
    // Fields between ';', each "name:value" at its first ':'; fields without
    // one are ignored. Only a field of a known name has its value copied, so
    // a long attribute (a path's data) is looked through once, never copied.
    while (!text.empty()) {
        const std::size_t end = text.find(';');
        const std::string_view field = text.substr(0, end);
        // Without a final ';' end is npos, and npos + 1 would wrap to 0: nothing would be removed
        // and the loop would never finish.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::size_t colon = field.find(':');
        if (colon != std::string_view::npos)
            SetDeclaration(field.substr(0, colon), field.substr(colon + 1));
    }
}

namespace {

// The text without line breaks and without spaces at its ends.
CParseString CleanDeclarationPart(std::string_view text)
{
    std::string clean(text);
    std::erase_if(clean, [](char c) { return c == '\r' || c == '\n'; });
    CParseString part(std::move(clean));
    part.Trim();
    return part;
}

}  // namespace

void CSvgStyle::SetDeclaration(std::string_view nameText, std::string_view valueText)
{
    CParseString name = CleanDeclarationPart(nameText);
    name.MakeLower();
    SvgProperty property;
    if (!FindSvgProperty(name.Str(), property))
        return;
    // A new object is made because, after ShareFrom, other styles may hold the one in the slot and
    // would change with it. It is stored only once Parse has returned, so a bad value leaves the
    // earlier declaration in place.
    std::shared_ptr<CSvgProperty> object = MakeProperty(property);
    object->Parse(CleanDeclarationPart(valueText));
    m_slots[static_cast<int>(property)] = std::move(object);
}

// Copies the slot pointers, so both styles hold the same property objects, and a later declaration
// in one replaces only its own slot. The parent is borrowed and must outlive this style too.
void CSvgStyle::ShareFrom(const CSvgStyle& other)
{
    m_slots = other.m_slots;
    m_parent = other.m_parent;
}

// The search climbs for Opacity as for the rest, so GetOwn is needed to tell an element's own
// opacity from an ancestor's.
const CSvgProperty* CSvgStyle::Find(SvgProperty property) const
{
    for (const CSvgStyle* style = this; style; style = style->m_parent) {
        if (const CSvgProperty* own = style->GetOwn(property))
            return own;
    }
    return nullptr;
}

void CSvgStyleSheet::Parse(const CParseString& sheet)
{
    std::string text = sheet.Str();
    // Comments may hold braces and dots of their own.
    for (std::size_t open = text.find("/*"); open != std::string::npos; open = text.find("/*", open)) {
        // The search starts behind the opening pair, so that its star cannot close the comment as
        // well. A comment without an end takes the rest of the sheet with it.
        const std::size_t close = text.find("*/", open + 2);
        text.erase(open, close == std::string::npos ? std::string::npos : close + 2 - open);
    }
    std::size_t pos = 0;
    for (;;) {
        const std::size_t open = text.find('{', pos);
        if (open == std::string::npos)
            break;
        const std::size_t close = text.find('}', open + 1);
        if (close == std::string::npos)
            break;
        const std::string declarations = text.substr(open + 1, close - open - 1);
        const std::string selectors = text.substr(pos, open - pos);
        // The bound includes size() so that the selector after the last comma is read. For ".a,.b"
        // the starts are 0 and 3, and then 6 ends the loop.
        for (std::size_t from = 0; from <= selectors.size();) {
            std::size_t comma = selectors.find(',', from);
            if (comma == std::string::npos)
                comma = selectors.size();
            const std::string selector = selectors.substr(from, comma - from);
            from = comma + 1;
            const std::size_t hash = selector.find('#');
            const std::size_t dot = selector.find('.');
            std::map<std::string, std::string, std::less<>>* rules = nullptr;
            std::size_t at = std::string::npos;
            if (hash != std::string::npos) {
                // "#id", also behind an element name; what follows the id
                // (a class or a pseudo-class) does not narrow it here.
                rules = &m_ids;
                at = hash;
            } else if (dot != std::string::npos) {
                rules = &m_rules;
                at = dot;
            }
            if (!rules)
                continue;
            std::string rest = selector.substr(at + 1);
            // An id ends at the first of these marks, so "#Logo:hover" is filed under logo. A
            // class keeps all that follows its dot: ".a:hover" is filed under a:hover and is not
            // found as a.
            if (rules == &m_ids)
                rest = rest.substr(0, rest.find_first_of(".:[ \t\r\n"));
            CParseString name(rest);
            name.Trim();
            // Names are stored in lower case while FindId and FindClass compare exactly, so
            // callers have to pass lower-case names.
            name.MakeLower();
            if (!name.IsEmpty())
                rules->emplace(name.Str(), declarations);
        }
        pos = close + 1;
    }
}

// The nearest sheet that has the name answers alone; rules further up are not merged in. A rule
// with an empty body ends the search too, and looks to the caller like no rule.
CParseString CSvgStyleSheet::FindId(const CParseString& name) const
{
    for (const CSvgStyleSheet* sheet = this; sheet; sheet = sheet->m_parent) {
        const auto found = sheet->m_ids.find(name.Str());
        if (found != sheet->m_ids.end())
            return CParseString(found->second);
    }
    return CParseString();
}

CParseString CSvgStyleSheet::FindClass(const CParseString& name) const
{
    for (const CSvgStyleSheet* sheet = this; sheet; sheet = sheet->m_parent) {
        const auto found = sheet->m_rules.find(name.Str());
        if (found != sheet->m_rules.end())
            return CParseString(found->second);
    }
    return CParseString();
}
