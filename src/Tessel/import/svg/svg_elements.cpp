/*
 * Builds the tree of SVG elements from pugixml nodes, top down and in document order. ReadNode
 * fills one element: style first, then the other attributes, then the children. For a child,
 * CreateChild picks a kind, CreateSvgElement hangs the new element in its parent, and the element
 * then reads its own node. The order matters, since classes, ids and a path's fill are looked up
 * while an element is read. SetAttribute overrides take the names they know and pass the rest to
 * the base class. Bad input ends the reading with a CSVGException.
 */
#include "Tessel/import/svg/svg_elements.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Tessel/import/svg/svg_exception.h"
#include "Tessel/import/svg/svg_reader.h"
#include "Tessel/import/svg/svg_transform.h"

namespace {

// Maps pugixml's node types to the codes that the CreateChild overrides test; a doctype or an XML
// declaration ends up as Other.
int NodeTypeOf(const pugi::xml_node& node)
{
    switch (node.type()) {
    case pugi::node_element:
        return SvgNodeType::Element;
    case pugi::node_pcdata:
        return SvgNodeType::Text;
    case pugi::node_cdata:
        return SvgNodeType::CData;
    case pugi::node_pi:
        return SvgNodeType::ProcessingInstruction;
    case pugi::node_comment:
        return SvgNodeType::Comment;
    default:
        return SvgNodeType::Other;
    }
}

// The local name without a namespace prefix.
std::string BaseName(const pugi::xml_node& node)
{
    const std::string_view name(node.name());
    const std::size_t colon = name.find(':');
    return std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
}

// Counts an element node read (and its depth) for as long as it is read.
class CElementScope {
public:
    explicit CElementScope(CSvgReader* reader) : m_reader(reader)
    {
        if (m_reader)
            m_reader->EnterElement();
    }
    ~CElementScope()
    {
        if (m_reader)
            m_reader->LeaveElement();
    }
    // Each EnterElement is matched by one LeaveElement, so a copy, which would leave twice, is
    // ruled out.
    CElementScope(const CElementScope&) = delete;
    CElementScope& operator=(const CElementScope&) = delete;

private:
    CSvgReader* m_reader;
};

bool IsPathBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool StartsPathNumber(char c)
{
    return c == '-' || c == '+' || IsDigit(c);
}

// 10^0 to 10^22: the powers of ten a double holds exactly.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A cursor over path data. It reads numbers and skips separators, while the meaning of command
// letters and the check of their argument counts stay with ParsePathData.
class CPathDataReader {
public:
    explicit CPathDataReader(std::string_view text) : m_text(text) {}

    bool AtEnd() const { return m_pos >= m_text.size(); }
    // The end reads as '\0', which is neither blank, digit nor sign, so the scanning loops stop
    // there without a bounds check of their own.
    char Current() const { return AtEnd() ? '\0' : m_text[m_pos]; }
    // Has no bounds check: ParsePathData may step one past the end when no command is left, and
    // AtEnd allows for that by testing with >=.
    void Advance() { ++m_pos; }

    void SkipBlanks()
    {
        while (!AtEnd() && IsPathBlank(m_text[m_pos]))
            ++m_pos;
    }
    void SkipCommasAndSpaces()
    {
        while (!AtEnd() && (m_text[m_pos] == ',' || m_text[m_pos] == ' '))
            ++m_pos;
    }
    // Takes blanks on either side of a run of commas and spaces, so "1 ,\n2" gives two numbers. A
    // line break between two commas is not bridged: "1,\n,2" stops at the second comma.
    void SkipSeparators()
    {
        SkipBlanks();
        SkipCommasAndSpaces();
        SkipBlanks();
    }

    // Appends numbers until something that cannot start one, normally the next command letter.
    // Nothing is cleared, so the caller has to remember the size from before to know how many were
    // added.
    void ReadNumbers(std::vector<double>& numbers)
    {
        SkipCommasAndSpaces();
        while (StartsPathNumber(Current())) {
            numbers.push_back(ReadNumber());
            SkipSeparators();
        }
    }

private:
    // Sign, digits, then a point with digits; no exponent.
    double ReadNumber()
    {
        while (Current() == ' ')
            ++m_pos;
        if (!StartsPathNumber(Current()))
            throw CSVGException(SvgError::BadPathData);
        const std::size_t start = m_pos;
        bool taken = false;
        const bool negative = Current() == '-';
        if (Current() == '-' || Current() == '+') {
            ++m_pos;
            taken = true;
        }
        // The digits on both sides of the point as one whole number, while
        // there are at most 19 of them, and how many follow the point.
        std::uint64_t mantissa = 0;
        std::size_t digits = 0, fraction = 0;
        // Nineteen digits make at most 9999999999999999999, which still fits 64 bits. Later digits
        // are counted but not added, and a count above 19 then sends the number to
        // ReadPlainDecimal. Leading zeros count as well.
        while (IsDigit(Current())) {
            if (++digits <= 19)
                mantissa = mantissa * 10 + static_cast<std::uint64_t>(Current() - '0');
            ++m_pos;
            taken = true;
        }
        if (!taken)
            throw CSVGException(SvgError::BadPathData);
        if (Current() == '.') {
            ++m_pos;
            while (IsDigit(Current())) {
                if (++digits <= 19)
                    mantissa = mantissa * 10 + static_cast<std::uint64_t>(Current() - '0');
                ++fraction;
                ++m_pos;
            }
        }
        // A whole number below 2^53 and a power of ten up to 10^22 are both
        // doubles exactly, so their quotient, rounded once, is the double
        // nearest the number: what strtod gives.
        if (digits > 0 && digits <= 19 && mantissa <= (std::uint64_t{1} << 53) && fraction <= 22) {
            // For "-12.50" the mantissa is 1250 and fraction is 2, so 1250 / 100 gives 12.5 and
            // the sign makes it -12.5. The sign is applied last, which keeps "-0" a negative zero.
            const double value = static_cast<double>(mantissa) / kPowersOfTen[fraction];
            return negative ? -value : value;
        }
        return ReadPlainDecimal(m_text.substr(start, m_pos - start));
    }

    // The number text ReadNumber took (a sign, digits, a point and digits,
    // each but a digit optional) as strtod reads it in the C locale. Such a
    // text has one correctly rounded double, which std::from_chars gives
    // without a locale or a copy; the texts it does not take whole (a sign
    // or a point without digits, a value beyond the doubles) go to strtod.
    static double ReadPlainDecimal(std::string_view text)
    {
        std::string_view digits = text;
        // std::from_chars accepts a minus but no plus, so a plus is cut off first. The test for a
        // following minus below keeps "+-5" from being read as -5.
        const bool plus = digits.starts_with('+');
        if (plus)
            digits.remove_prefix(1);
        double value = 0.0;
        const char* last = digits.data() + digits.size();
        const auto [end, error] = std::from_chars(digits.data(), last, value, std::chars_format::fixed);
        if (error == std::errc() && end == last && !(plus && digits.starts_with('-')))
            return value;
        return CParseString(text).ToDouble();
    }

    // A view and not a copy: the attribute's text has to outlive the reader.
    std::string_view m_text;
    std::size_t m_pos = 0;
};

// Set on the root in its constructor, before an attribute is read, so that what the drawing
// declares comes after it.
constexpr const char* kDefaultStyle =
    "font-family:宋体;font-style:normal;font-variant:normal;font-weight:normal;font-stretch:normal;"
    "font-size:medium;font-size-adjust:none;direction:ltr;unicode-bidi:normal;text-anchor:start;"
    "letter-spacing:normal;word-spacing:normal;text-decoration:none;fill:black;fill-rule:nonzero;"
    "fill-opacity:1;stroke:none;stroke-width:1;stroke-linecap:butt;stroke-linejoin:miter;"
    "stroke-miterlimit:4;stroke-dasharray:none;stroke-dashoffset:0;stroke-opacity:1;";

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return LowerAscii(a) == LowerAscii(b);
}

// Appends to out and leaves the entries already there in place.
void ReadLengthList(const CParseString& value, std::vector<CSvgLength>& out)
{
    for (const CParseString& item : GetListItems(value))
        out.emplace_back(item);
}

}  // namespace

// The style and the sheet are each handed the parent's, and m_parent is a plain pointer. A parent
// therefore has to stay at its address while its children live, which holds for the tree because
// each parent owns its children through unique_ptr.
CSvgElement::CSvgElement(int kind, CSvgElement* parent, CSvgReader* document)
    : m_kind(kind),
      m_parent(parent),
      m_document(document),
      m_sheet(parent ? &parent->m_sheet : nullptr),
      m_style(parent ? &parent->m_style : nullptr)
{
}

CSvgElement::~CSvgElement() = default;

// Reads one element node into this object and then, recursively, its children. Attributes have to
// be complete before the children are made, because a child's style and sheet are built on this
// element's. A SetAttribute or CreateChild that returns 0 ends its loop early.
void CSvgElement::ReadNode(const pugi::xml_node& node)
{
    if (node.type() != pugi::node_element)
        return;
    const CElementScope scope(m_document);
    // Every attribute declares the property of its name, the style
    // attribute its own declarations, in the attributes' order.
    for (const pugi::xml_attribute& attribute : node.attributes()) {
        const std::string_view name(attribute.name());
        if (name == "style")
            m_style.SetProperties(CParseString(attribute.value()));
        else
            m_style.SetAttributeProperties(name, attribute.value());
    }
    // This second pass needs the style from the first. In a path with d before fill="none",
    // ParsePathData asks for the fill as soon as it meets d, and finds it only because the first
    // pass has already stored it.
    for (const pugi::xml_attribute& attribute : node.attributes()) {
        if (!SetAttribute(CParseString(attribute.name()), attribute.value()))
            break;
    }
    // Style sheet rules of the element's id come after its class rules, and
    // its own style attribute comes last of all, as in a browser.
    if (!GetId().IsEmpty())
        m_style.SetProperties(m_sheet.FindId(GetId()));
    if (const pugi::xml_attribute inline_ = node.attribute("style"))
        m_style.SetProperties(CParseString(inline_.value()));
    if (!Validate())
        throw CSVGException(SvgError::BadDocument);
    for (const pugi::xml_node& child : node.children()) {
        const int type = NodeTypeOf(child);
        if (!CreateChild(type == SvgNodeType::Element ? BaseName(child) : std::string(), type, child))
            break;
    }
}

// Picks the class for a child element by its local name, so "svg:rect" is a rect too. "stop" and
// "tspan" are missing from the table because gradients and texts handle them in their own
// overrides. Nodes other than elements are ignored here.
int CSvgElement::CreateChild(const std::string& name, int nodeType, const pugi::xml_node& node)
{
    if (nodeType != SvgNodeType::Element)
        return 1;
    static constexpr struct {
        const char* name;
        int kind;
    } kKinds[] = {{"defs", SvgKindDefs},       {"g", SvgKindGroup},
                  {"path", SvgKindPath},       {"rect", SvgKindRect},
                  {"circle", SvgKindCircle},   {"ellipse", SvgKindEllipse},
                  {"line", SvgKindLine},       {"polyline", SvgKindPolyline},
                  {"polygon", SvgKindPolygon}, {"text", SvgKindText},
                  {"linearGradient", SvgKindLinearGradient}, {"radialGradient", SvgKindRadialGradient}};
    if (name == "style") {
        // The rules go into this element's sheet at once, while classes and ids are looked up as
        // their elements are read. A style element thus has to stand before the elements that use
        // it.
        ReadStyleElement(node);
        return 1;
    }
    for (const auto& k : kKinds) {
        if (name == k.name) {
            CreateSvgElement(k.kind, *this, m_document).ReadNode(node);
            return 1;
        }
    }
    // An element of any other name gets no object: its attributes and children are read into this
    // one. A rect inside an "a" inside a group becomes a direct child of the group.
    ReadNode(node);
    return 1;
}

// Class names and ids are trimmed and lower-cased before use, so " Logo " becomes "logo"; code
// that searches by id has to use the same form.
int CSvgElement::SetAttribute(const CParseString& name, std::string_view value)
{
    if (name == "style") {
        m_style.SetProperties(value);
    } else if (name == "class") {
        CParseString className(value);
        className.Trim();
        className.MakeLower();
        m_style.SetProperties(m_sheet.FindClass(className));
    } else if (name == "transform") {
        ReadSvgTransformList(value, m_transforms);
    } else if (name == "id") {
        CParseString id(value);
        id.Trim();
        id.MakeLower();
        SetId(id);
    }
    return 1;
}

void CSvgElement::ReadStyleElement(const pugi::xml_node& node)
{
    // A style element without a type holds CSS.
    const pugi::xml_attribute type = node.attribute("type");
    if (type) {
        CParseString media(type.value());
        media.Trim();
        media.MakeLower();
        if (!(media == "text/css"))
            return;
    }
    // Text and CDATA pieces are joined before parsing, so a rule that runs across two of them is
    // still parsed as one.
    std::string text;
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() == pugi::node_cdata || child.type() == pugi::node_pcdata)
            text += child.value();
    }
    m_sheet.Parse(CParseString(std::move(text)));
}

// Collects the transforms from this element up to the root, the last of each list first. For
// "translate(10) scale(2)" the scale enters the product before the translation, as SVG nests them.
// The result is for coordinates in twips, so only the offsets e and f are multiplied by 20: the 10
// becomes 200, and the scale stays 2.
void CSvgElement::GetTransform(CDoubleMatrix& out) const
{
    CDoubleMatrix result;
    for (const CSvgElement* element = this; element; element = element->m_parent) {
        for (auto it = element->m_transforms.rbegin(); it != element->m_transforms.rend(); ++it) {
            // Works on a copy because the stored transforms stay in user units; scaling them in
            // place would multiply them again at the next call.
            CDoubleMatrix copy = *it;
            copy.e *= 20.0;
            copy.f *= 20.0;
            result.Multiply(result, copy);
        }
    }
    out = result;
}

// Creates the element and gives it to the parent before anything is read into it. The returned
// reference stays valid for as long as the parent keeps the child. An unknown kind throws before
// the parent is changed.
CSvgElement& CreateSvgElement(int kind, CSvgElement& parent, CSvgReader* document)
{
    std::unique_ptr<CSvgElement> element;
    switch (kind) {
    case SvgKindDefs:
        element = std::make_unique<CSvgDefs>(&parent, document);
        break;
    case SvgKindRoot:
        element = std::make_unique<CSvgRoot>(&parent, document);
        break;
    case SvgKindGroup:
        element = std::make_unique<CSvgGroup>(&parent, document);
        break;
    case SvgKindPath:
        element = std::make_unique<CSvgPath>(&parent, document);
        break;
    case SvgKindRect:
        element = std::make_unique<CSvgRect>(&parent, document);
        break;
    case SvgKindCircle:
        element = std::make_unique<CSvgCircle>(&parent, document);
        break;
    case SvgKindEllipse:
        element = std::make_unique<CSvgEllipse>(&parent, document);
        break;
    case SvgKindLine:
        element = std::make_unique<CSvgLine>(&parent, document);
        break;
    case SvgKindPolyline:
        element = std::make_unique<CSvgPolyline>(&parent, document);
        break;
    case SvgKindPolygon:
        element = std::make_unique<CSvgPolygon>(&parent, document);
        break;
    case SvgKindText:
        element = std::make_unique<CSvgText>(&parent, document);
        break;
    case SvgKindTextRun:
        element = std::make_unique<CSvgTextRun>(&parent, document);
        break;
    case SvgKindLinearGradient:
        element = std::make_unique<CSvgLinearGradient>(&parent, document);
        break;
    case SvgKindRadialGradient:
        element = std::make_unique<CSvgRadialGradient>(&parent, document);
        break;
    case SvgKindStop:
        element = std::make_unique<CSvgStop>(&parent, document);
        break;
    default:
        throw CSVGException(SvgError::BadDocument);
    }
    // The reference is taken before the move, which leaves the pointer empty.
    CSvgElement& made = *element;
    parent.AddChild(std::move(element));
    return made;
}

// Accepts whole multiples, since one letter may carry several segments: 12 numbers after C are two
// curves. Zero has to be tested first, as 0 is a multiple of everything and a bare "L" would pass.
// Z with numbers and unknown letters are refused.
bool IsValidPathArgumentCount(char command, std::size_t count)
{
    if (count == 0)
        return command == 'Z' || command == 'z';
    switch (command) {
    case 'A':
    case 'a':
        return count % 7 == 0;
    case 'C':
    case 'c':
        return count % 6 == 0;
    case 'H':
    case 'h':
    case 'V':
    case 'v':
        return true;
    case 'L':
    case 'l':
    case 'M':
    case 'm':
    case 'T':
    case 't':
        return count % 2 == 0;
    case 'Q':
    case 'q':
    case 'S':
    case 's':
        return count % 4 == 0;
    default:
        return false;
    }
}

// Keeps gradients and skips other elements with all that is below them, where the base class would
// have made objects of them or read them into this element.
int CSvgDefs::CreateChild(const std::string& name, int nodeType, const pugi::xml_node& node)
{
    if (nodeType != SvgNodeType::Element)
        return 1;
    if (name == "linearGradient")
        CreateSvgElement(SvgKindLinearGradient, *this, GetDocument()).ReadNode(node);
    else if (name == "radialGradient")
        CreateSvgElement(SvgKindRadialGradient, *this, GetDocument()).ReadNode(node);
    return 1;
}

int CSvgPath::SetAttribute(const CParseString& name, std::string_view value)
{
    if (name == "pathLength") {
        m_pathLength = CSvgLength(value);
        return 1;
    }
    if (name == "d") {
        ParsePathData(value);
        return 1;
    }
    return CSvgElement::SetAttribute(name, value);
}

void CSvgPath::AddSegment(char command, std::initializer_list<double> arguments)
{
    m_numbers.insert(m_numbers.end(), arguments.begin(), arguments.end());
    Append(command);
}

// Closes a segment over the numbers already stored: m_ends holds the index just past its last one,
// and the segment starts where the previous one ended. "M1 2L3 4 5 6" gives the ends 2 and 6. The
// numbers must therefore be added before the command.
void CSvgPath::Append(char command)
{
    m_commands.push_back(command);
    m_ends.push_back(m_numbers.size());
}

void CSvgPath::ReserveFor(std::string_view text)
{
    // A segment per command letter, one more for the Z a filled path gets,
    // and a number per sign, and per digit that follows no digit, point or
    // sign: exact for well-formed data, and cheap beside copying a long
    // path's arrays again and again as they grow. The counts are summed in
    // bytes over runs of 255 characters, which the compiler does 16 or more
    // characters at a time.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // Setting bit 0x20 folds capitals to small letters, and characters below 'a' wrap round to
    // large values, so a single comparison tests the whole range.
    auto letter = [](unsigned char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; };
    auto digit = [](unsigned char c) { return static_cast<unsigned char>(c - '0') < 10; };
    auto sign = [](unsigned char c) { return (c == '+') | (c == '-'); };
    std::size_t letters = 1, numbers = 0;
    // The first character is counted apart because the loop looks at the one before. "M10 20L-5
    // 6z" comes to 4 letters, with the one for the closing Z, and 4 numbers: 10, 20, -5 and 6.
    if (!text.empty()) {
        letters += letter(bytes[0]);
        numbers += sign(bytes[0]) | digit(bytes[0]);
    }
    // Each character adds at most one to a byte counter, so 255 of them cannot overflow it.
    for (std::size_t start = 1; start < text.size(); start += 255) {
        const std::size_t end = std::min(text.size(), start + 255);
        unsigned char runLetters = 0, runNumbers = 0;
        for (std::size_t i = start; i < end; ++i) {
            const unsigned char c = bytes[i], before = bytes[i - 1];
            const bool afterNumber = digit(before) | (before == '.') | sign(before);
            runLetters = static_cast<unsigned char>(runLetters + letter(c));
            runNumbers = static_cast<unsigned char>(runNumbers + (sign(c) | (digit(c) & !afterNumber)));
        }
        letters += runLetters;
        numbers += runNumbers;
    }
    m_commands.reserve(m_commands.size() + letters);
    m_ends.reserve(m_ends.size() + letters);
    m_numbers.reserve(m_numbers.size() + numbers);
}

// Stores one segment for each command letter with all the numbers that follow it. An empty text is
// accepted as no path, but one of blanks alone yields the command '\0' and throws BadPathData.
void CSvgPath::ParsePathData(std::string_view text)
{
    if (text.empty())
        return;
    ReserveFor(text);
    CPathDataReader reader(text);
    for (;;) {
        reader.SkipSeparators();
        const char command = reader.Current();
        reader.Advance();
        reader.SkipBlanks();
        // The numbers go straight after those of the segments before; a
        // segment that is refused takes its numbers back with it.
        const std::size_t first = m_numbers.size();
        try {
            reader.ReadNumbers(m_numbers);
            if (!IsValidPathArgumentCount(command, m_numbers.size() - first))
                throw CSVGException(SvgError::BadPathData);
        } catch (...) {
            // Without this, numbers that belong to no segment would stay behind and become part of
            // the next one appended.
            m_numbers.resize(first);
            throw;
        }
        Append(command);
        if (reader.AtEnd())
            break;
        // A long path's data takes a while to read: a stop is looked at now and then.
        if (m_commands.size() % 4096 == 0 && GetDocument())
            ThrowIfStopped(GetDocument()->GetStop());
    }
    // A path with a fill gets a final Z even when its data ends with one: "M0 0L9 0 9 9z" is
    // stored as M, L, z, Z. The extra Z has no numbers, so its end equals that of the segment
    // before.
    const CSvgPaint* fill = GetStyle().FindAs<CSvgPaint>(SvgProperty::Fill);
    if (fill && fill->GetKind() != SvgPaintNone)
        Append('Z');
}

// Names, values and set flags are parallel arrays, brought to the same length here; a name without
// a default gets CSvgLength(). The names are kept as pointers and have to outlive the table, as
// string literals do.
CSvgLengthTable::CSvgLengthTable(std::vector<const char*> names, std::vector<CSvgLength> defaults)
    : m_names(std::move(names)), m_values(std::move(defaults))
{
    m_values.resize(m_names.size());
    m_set.resize(m_names.size());
}

bool CSvgLengthTable::Set(const CParseString& name, std::string_view value)
{
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        if (name == m_names[i]) {
            // "auto" (a radius taken from the other one) reads as never given.
            if (value == "auto") {
                m_values[i] = CSvgLength();
                m_set[i] = false;
                return true;
            }
            m_values[i] = CSvgLength(value);
            m_set[i] = true;
            return true;
        }
    }
    return false;
}

// Returns the default for a name that was not given, and the shared zero length for one the table
// does not know, so a misspelt name goes unnoticed. IsSet tells a given value from a default.
const CSvgLength& CSvgLengthTable::Get(const char* name) const
{
    static const CSvgLength kZero;
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        if (std::string_view(m_names[i]) == name)
            return m_values[i];
    }
    return kZero;
}

bool CSvgLengthTable::IsSet(const char* name) const
{
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        if (std::string_view(m_names[i]) == name)
            return m_set[i];
    }
    return false;
}

int CSvgLengthsElement::SetAttribute(const CParseString& name, std::string_view value)
{
    return m_lengths.Set(name, value) ? 1 : CSvgElement::SetAttribute(name, value);
}

int CSvgPolyline::SetAttribute(const CParseString& name, std::string_view value)
{
    if (!(name == "points"))
        return CSvgElement::SetAttribute(name, value);
    for (const CParseString& item : GetListItems(value))
        AddCoordinate(CSvgNumber(item).GetValue());
    // Coordinates are used in pairs, so an odd count is filled up with a zero: "10,20 30" becomes
    // the points 10,20 and 30,0.
    if (m_coordinates.size() % 2 != 0)
        AddCoordinate(0.0);
    return 1;
}

const char* SvgDefaultStyleText()
{
    return kDefaultStyle;
}

// Sets the values that hold until attributes replace them: 640 by 480 pixels, and a viewBox whose
// width and height are 100% while its origin keeps the default length.
CSvgRoot::CSvgRoot(CSvgElement* parent, CSvgReader* document)
    : CSvgElement(SvgKindRoot, parent, document),
      m_width(CParseString("640px")),
      m_height(CParseString("480px"))
{
    viewBox[2] = CSvgLength(CParseString("100%"));
    viewBox[3] = CSvgLength(CParseString("100%"));
    GetStyle().SetProperties(CParseString(kDefaultStyle));
}

int CSvgRoot::SetAttribute(const CParseString& name, std::string_view value)
{
    if (name == "version") {
        SetVersion(value);
    } else if (name == "x") {
        x = CSvgLength(value);
    } else if (name == "y") {
        y = CSvgLength(value);
    } else if (name == "width") {
        m_width = CSvgLength(value);
    } else if (name == "height") {
        m_height = CSvgLength(value);
    } else if (name == "viewBox") {
        const std::vector<CParseString> items = GetListItems(value);
        if (items.size() < 4)
            throw CSVGException(SvgError::BadDocument);
        // All four lengths are built before viewBox is touched, so it is replaced as a whole.
        // Items after the fourth are ignored.
        CSvgLength box[4];
        for (int i = 0; i < 4; ++i)
            box[i] = CSvgLength(items[static_cast<std::size_t>(i)]);
        std::copy(box, box + 4, viewBox);
    } else {
        return CSvgElement::SetAttribute(name, value);
    }
    return 1;
}

// Coordinates go to the length table first. Keywords are compared in lower case, so
// "userSpaceOnUse" matches "userspaceonuse". An unknown keyword leaves the current setting alone,
// yet the attribute still counts as handled.
int CSvgGradient::SetAttribute(const CParseString& name, std::string_view value)
{
    if (m_lengths.Set(name, value))
        return 1;
    if (name == "spreadMethod") {
        CParseString keyword(value);
        keyword.Trim();
        keyword.MakeLower();
        if (keyword == "pad")
            m_spread = 0;
        else if (keyword == "reflect")
            m_spread = 1;
        else if (keyword == "repeat")
            m_spread = 2;
        return 1;
    }
    if (name == "gradientTransform") {
        ReadSvgTransformList(value, m_gradientTransform);
        return 1;
    }
    if (name == "gradientUnits") {
        CParseString keyword(value);
        keyword.Trim();
        keyword.MakeLower();
        if (keyword == "userspaceonuse")
            m_units = SvgUserSpaceOnUse;
        else if (keyword == "objectboundingbox")
            m_units = SvgObjectBoundingBox;
        return 1;
    }
    return CSvgElement::SetAttribute(name, value);
}

// Takes nothing but stops; other children are skipped and not read into the gradient as the base
// class would do.
int CSvgGradient::CreateChild(const std::string& name, int nodeType, const pugi::xml_node& node)
{
    if (nodeType == SvgNodeType::Element && name == "stop")
        CreateSvgElement(SvgKindStop, *this, GetDocument()).ReadNode(node);
    return 1;
}

// Without attributes the gradient runs level from the left edge, 0, to the right one, 100%.
CSvgLinearGradient::CSvgLinearGradient(CSvgElement* parent, CSvgReader* document)
    : CSvgGradient(SvgKindLinearGradient, parent, document, {"x1", "y1", "x2", "y2"},
                   {CSvgLength(), CSvgLength(), CSvgLength(CParseString("100%")), CSvgLength()})
{
}

// All five lengths start at 50%, the focus too. With cx="20%" and no fx, Get still answers 50% for
// fx, and IsSet is what shows that no focus was given.
CSvgRadialGradient::CSvgRadialGradient(CSvgElement* parent, CSvgReader* document)
    : CSvgGradient(SvgKindRadialGradient, parent, document, {"cx", "cy", "r", "fx", "fy"},
                   std::vector<CSvgLength>(5, CSvgLength(CParseString("50%"))))
{
}

int CSvgStop::SetAttribute(const CParseString& name, std::string_view value)
{
    if (name == "offset") {
        m_offset = CSvgLength(value);
        return 1;
    }
    return CSvgElement::SetAttribute(name, value);
}

// The position lists and rotate are appended to, item by item. The last two names are matched
// without regard to case, and an unknown lengthAdjust keyword changes nothing.
int CSvgText::SetAttribute(const CParseString& name, std::string_view value)
{
    if (name == "x")
        ReadLengthList(value, x);
    else if (name == "y")
        ReadLengthList(value, y);
    else if (name == "dx")
        ReadLengthList(value, dx);
    else if (name == "dy")
        ReadLengthList(value, dy);
    else if (name == "rotate") {
        for (const CParseString& item : GetListItems(value))
            rotate.push_back(CSvgAngle(item).GetValue());
    } else if (EqualsNoCase(name.Str(), "textlength")) {
        SetTextLength(CSvgLength(value));
    } else if (EqualsNoCase(name.Str(), "lengthadjust")) {
        CParseString keyword(value);
        keyword.Trim();
        keyword.MakeLower();
        if (keyword == "spacing")
            lengthAdjust = 0;
        else if (keyword == "spacingandglyphs")
            lengthAdjust = 1;
    } else {
        return CSvgElement::SetAttribute(name, value);
    }
    return 1;
}

int CSvgText::CreateChild(const std::string& name, int nodeType, const pugi::xml_node& node)
{
    if (nodeType == SvgNodeType::Text) {
        // A text node has no attributes, so the run is created and given its text without
        // ReadNode. Its parent is this element, so it takes its style from here. The cast holds
        // because SvgKindTextRun creates a CSvgTextRun.
        auto& run = static_cast<CSvgTextRun&>(CreateSvgElement(SvgKindTextRun, *this, GetDocument()));
        run.SetText(CParseString(node.value()));
        return 1;
    }
    if (nodeType == SvgNodeType::Element && name == "tspan") {
        // A tspan is a nested text element with position lists of its own, placed among the runs
        // in document order.
        CreateSvgElement(SvgKindText, *this, GetDocument()).ReadNode(node);
        return 1;
    }
    // The base class reads an element it does not know into this one, which calls back into this
    // override. Text inside an "a" therefore still becomes runs of this text.
    return CSvgElement::CreateChild(name, nodeType, node);
}
