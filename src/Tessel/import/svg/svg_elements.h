#pragma once
// The element tree of an SVG drawing. Each element reads its XML node by
// one protocol (ReadNode): its attributes become style declarations first,
// then each attribute is handled on its own (SetAttribute), then each child
// node is dispatched by its local name (CreateChild). Elements the reader
// does not know are read into the element that contains them: their
// attributes apply to it and their children become its children.

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Tessel/import/svg/svg_style.h"
#include "Tessel/import/svg/svg_values.h"
#include "Tessel/import/vector/double_matrix.h"
#include "Tessel/import/vector/parse_string.h"

namespace pugi {
class xml_node;
}

class CSvgReader;

enum SvgElementKind {
    SvgKindDefs = 0,
    SvgKindNone = 1,
    SvgKindRoot = 2,
    SvgKindGroup = 3,
    SvgKindPath = 4,
    SvgKindRect = 5,
    SvgKindCircle = 6,
    SvgKindEllipse = 7,
    SvgKindLine = 8,
    SvgKindPolyline = 9,
    SvgKindPolygon = 10,
    SvgKindText = 11,
    SvgKindTextRun = 12,
    SvgKindLinearGradient = 13,
    SvgKindRadialGradient = 14,
    SvgKindStop = 15,
};

// Node types as the reading protocol tells them apart.
namespace SvgNodeType {
constexpr int Element = 1;
constexpr int Text = 3;
constexpr int CData = 4;
constexpr int ProcessingInstruction = 7;
constexpr int Comment = 8;
constexpr int Other = 0;
}  // namespace SvgNodeType

class CSvgElement {
public:
    // The style and sheet are linked to the parent's (none for the root).
    CSvgElement(int kind, CSvgElement* parent, CSvgReader* document);
    CSvgElement(const CSvgElement&) = delete;
    CSvgElement& operator=(const CSvgElement&) = delete;
    virtual ~CSvgElement();

    // The reading protocol; throws CSVGException on bad values and when the
    // reader's limits on element count and nesting depth are passed.
    void ReadNode(const pugi::xml_node& node);
    // Dispatches one child node; 0 stops the children loop.
    virtual int CreateChild(const std::string& name, int nodeType, const pugi::xml_node& node);
    // Handles one attribute; 0 stops the attribute loop.
    virtual int SetAttribute(const CParseString& name, std::string_view value);
    // 0 when the element is incomplete (the load then fails with code 2).
    virtual int Validate() { return 1; }

    void AddChild(std::unique_ptr<CSvgElement> child) { m_children.push_back(std::move(child)); }
    void SetId(const CParseString& id) { m_id = id; }
    CParseString GetId() const { return m_id; }
    // Adds the rules of a style element of type "text/css" (its CDATA
    // sections only) to this element's sheet.
    void ReadStyleElement(const pugi::xml_node& node);
    // The complete transform: this element's items applied first, then its
    // ancestors', with the translations in twips.
    void GetTransform(CDoubleMatrix& out) const;

    int GetKind() const { return m_kind; }
    CSvgElement* GetParent() const { return m_parent; }
    CSvgReader* GetDocument() const { return m_document; }
    const std::vector<std::unique_ptr<CSvgElement>>& GetChildren() const { return m_children; }
    CSvgStyle& GetStyle() { return m_style; }
    const CSvgStyle& GetStyle() const { return m_style; }
    CSvgStyleSheet& GetStyleSheet() { return m_sheet; }
    std::vector<CDoubleMatrix>& GetTransforms() { return m_transforms; }
    const std::vector<CDoubleMatrix>& GetTransforms() const { return m_transforms; }

private:
    std::vector<std::unique_ptr<CSvgElement>> m_children;
    int m_kind;
    CSvgElement* m_parent;
    CSvgReader* m_document;
    CParseString m_id;
    CSvgStyleSheet m_sheet;
    CSvgStyle m_style;
    std::vector<CDoubleMatrix> m_transforms;
};

// Makes the element of a kind and appends it to the parent's children;
// throws CSVGException 2 for kind 1 and kinds above 15.
CSvgElement& CreateSvgElement(int kind, CSvgElement& parent, CSvgReader* document);

// True when a path command takes that many numbers: none only for Z and z,
// A/a a multiple of 7, C/c of 6, Q/q/S/s of 4, M/m/L/l/T/t an even count,
// H/h/V/v any count; other letters never.
bool IsValidPathArgumentCount(char command, std::size_t count);

class CSvgDefs : public CSvgElement {
public:
    CSvgDefs(CSvgElement* parent, CSvgReader* document) : CSvgElement(SvgKindDefs, parent, document) {}
    // Reads gradients only; every other child is skipped.
    int CreateChild(const std::string& name, int nodeType, const pugi::xml_node& node) override;
};

class CSvgGroup : public CSvgElement {
public:
    CSvgGroup(CSvgElement* parent, CSvgReader* document) : CSvgElement(SvgKindGroup, parent, document) {}
};

// A view of one segment of a path: its numbers stay in the path, and the
// view holds while no segment is added to it.
struct CSvgPathSegment {
    char command = 0;  // as written: upper case absolute, lower case relative
    std::span<const double> arguments;
    double GetArgument(std::size_t i) const { return arguments[i]; }
};

class CSvgPath : public CSvgElement {
public:
    CSvgPath(CSvgElement* parent, CSvgReader* document) : CSvgElement(SvgKindPath, parent, document) {}
    int SetAttribute(const CParseString& name, std::string_view value) override;
    // Appends the segments of path data; throws CSVGException 1005 on bad
    // syntax (segments read before the fault stay). A path whose effective
    // fill is not none gets one more Z, so every filled path ends closed.
    void ParsePathData(std::string_view text);
    void AddSegment(char command, std::initializer_list<double> arguments);
    std::size_t GetSegmentCount() const { return m_commands.size(); }
    CSvgPathSegment GetSegment(std::size_t i) const
    {
        const std::size_t first = i == 0 ? 0 : m_ends[i - 1];
        return {m_commands[i], std::span<const double>(m_numbers).subspan(first, m_ends[i] - first)};
    }
    const CSvgLength& GetPathLength() const { return m_pathLength; }

private:
    // Makes room for the segments and numbers of path data.
    void ReserveFor(std::string_view text);
    void Append(char command);

    CSvgLength m_pathLength;
    // The segments' commands, where each segment's numbers end, and the
    // numbers of every segment one after another: a segment's numbers end
    // where the next one's begin, so a long path takes no allocation of its
    // own for each segment.
    std::vector<char> m_commands;
    std::vector<std::size_t> m_ends;
    std::vector<double> m_numbers;
};

// The length attributes of an element: fixed names, each with its default.
class CSvgLengthTable {
public:
    CSvgLengthTable(std::vector<const char*> names, std::vector<CSvgLength> defaults);
    // Parses the value into the length of that name; false for other names.
    bool Set(const CParseString& name, std::string_view value);
    // The length of a name (0 for names the table lacks).
    const CSvgLength& Get(const char* name) const;
    // Whether an attribute gave the length of that name.
    bool IsSet(const char* name) const;

private:
    std::vector<const char*> m_names;
    std::vector<CSvgLength> m_values;
    std::vector<bool> m_set;
};

// An element whose attributes are a fixed set of lengths.
class CSvgLengthsElement : public CSvgElement {
public:
    int SetAttribute(const CParseString& name, std::string_view value) override;
    // The length of an attribute name of this element (0 when never set).
    const CSvgLength& Get(const char* name) const { return m_lengths.Get(name); }
    // Whether the element has an attribute of that name.
    bool Has(const char* name) const { return m_lengths.IsSet(name); }

protected:
    CSvgLengthsElement(int kind, CSvgElement* parent, CSvgReader* document, std::vector<const char*> names)
        : CSvgElement(kind, parent, document), m_lengths(std::move(names), {})
    {
    }

private:
    CSvgLengthTable m_lengths;
};

class CSvgRect : public CSvgLengthsElement {
public:
    CSvgRect(CSvgElement* parent, CSvgReader* document)
        : CSvgLengthsElement(SvgKindRect, parent, document, {"x", "y", "width", "height", "rx", "ry"}) {}
};

class CSvgCircle : public CSvgLengthsElement {
public:
    CSvgCircle(CSvgElement* parent, CSvgReader* document)
        : CSvgLengthsElement(SvgKindCircle, parent, document, {"cx", "cy", "r"}) {}
};

class CSvgEllipse : public CSvgLengthsElement {
public:
    CSvgEllipse(CSvgElement* parent, CSvgReader* document)
        : CSvgLengthsElement(SvgKindEllipse, parent, document, {"cx", "cy", "rx", "ry"}) {}
};

class CSvgLine : public CSvgLengthsElement {
public:
    CSvgLine(CSvgElement* parent, CSvgReader* document)
        : CSvgLengthsElement(SvgKindLine, parent, document, {"x1", "y1", "x2", "y2"}) {}
};

// polyline and polygon: the points attribute as x and y alternating.
class CSvgPolyline : public CSvgElement {
public:
    CSvgPolyline(CSvgElement* parent, CSvgReader* document, int kind = SvgKindPolyline)
        : CSvgElement(kind, parent, document) {}
    int SetAttribute(const CParseString& name, std::string_view value) override;
    void AddCoordinate(double value) { m_coordinates.push_back(value); }
    std::size_t GetCoordinateCount() const { return m_coordinates.size(); }
    double GetCoordinate(std::size_t i) const { return m_coordinates[i]; }

private:
    std::vector<double> m_coordinates;
};

class CSvgPolygon : public CSvgPolyline {
public:
    CSvgPolygon(CSvgElement* parent, CSvgReader* document) : CSvgPolyline(parent, document, SvgKindPolygon) {}
};

// The outermost svg element: position, size and viewBox of the drawing.
class CSvgRoot : public CSvgElement {
public:
    // Applies the default style, so every property but the stop properties
    // is found at the root at the latest.
    CSvgRoot(CSvgElement* parent, CSvgReader* document);
    int SetAttribute(const CParseString& name, std::string_view value) override;
    void SetVersion(const CParseString& version) { m_version = version; }
    const CParseString& GetVersion() const { return m_version; }
    void SetSize(const CSvgLength& width, const CSvgLength& height)
    {
        m_width = width;
        m_height = height;
    }

    CSvgLength x, y;
    const CSvgLength& GetWidth() const { return m_width; }
    const CSvgLength& GetHeight() const { return m_height; }
    CSvgLength viewBox[4];

private:
    CParseString m_version;
    CSvgLength m_width, m_height;
};

// The default style text of the root.
const char* SvgDefaultStyleText();

enum SvgGradientUnits { SvgUserSpaceOnUse = 0, SvgObjectBoundingBox = 1 };

class CSvgGradient : public CSvgElement {
public:
    int SetAttribute(const CParseString& name, std::string_view value) override;
    // Reads stop children only.
    int CreateChild(const std::string& name, int nodeType, const pugi::xml_node& node) override;
    int GetSpreadMethod() const { return m_spread; }
    int GetUnits() const { return m_units; }
    const std::vector<CDoubleMatrix>& GetGradientTransform() const { return m_gradientTransform; }
    const CSvgLength& Get(const char* name) const { return m_lengths.Get(name); }

protected:
    CSvgGradient(int kind, CSvgElement* parent, CSvgReader* document, std::vector<const char*> names,
                 std::vector<CSvgLength> defaults)
        : CSvgElement(kind, parent, document), m_lengths(std::move(names), std::move(defaults))
    {
    }

private:
    int m_spread = 0;
    int m_units = SvgObjectBoundingBox;
    std::vector<CDoubleMatrix> m_gradientTransform;
    CSvgLengthTable m_lengths;
};

class CSvgLinearGradient : public CSvgGradient {
public:
    CSvgLinearGradient(CSvgElement* parent, CSvgReader* document);
};

class CSvgRadialGradient : public CSvgGradient {
public:
    CSvgRadialGradient(CSvgElement* parent, CSvgReader* document);
};

class CSvgStop : public CSvgElement {
public:
    CSvgStop(CSvgElement* parent, CSvgReader* document) : CSvgElement(SvgKindStop, parent, document) {}
    int SetAttribute(const CParseString& name, std::string_view value) override;
    const CSvgLength& GetOffset() const { return m_offset; }

private:
    CSvgLength m_offset;
};

// text and tspan.
class CSvgText : public CSvgElement {
public:
    CSvgText(CSvgElement* parent, CSvgReader* document) : CSvgElement(SvgKindText, parent, document) {}
    int SetAttribute(const CParseString& name, std::string_view value) override;
    // Character data becomes runs, tspan elements nested texts.
    int CreateChild(const std::string& name, int nodeType, const pugi::xml_node& node) override;
    void SetTextLength(const CSvgLength& length) { m_textLength = length; }

    std::vector<CSvgLength> x, y, dx, dy;
    std::vector<double> rotate;  // radians
    int lengthAdjust = 0;        // 0 spacing, 1 spacingAndGlyphs
    const CSvgLength& GetTextLength() const { return m_textLength; }

private:
    CSvgLength m_textLength;
};

// A piece of character data inside a text.
class CSvgTextRun : public CSvgElement {
public:
    CSvgTextRun(CSvgElement* parent, CSvgReader* document) : CSvgElement(SvgKindTextRun, parent, document) {}
    void SetText(const CParseString& text) { m_text = text; }
    const CParseString& GetText() const { return m_text; }

private:
    CParseString m_text;
};
