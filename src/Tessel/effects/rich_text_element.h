#pragma once
// The formatted static text: paragraphs (laid-out lines) of runs, each run
// with its own character format, in a text box. Only what the object-model
// conversions carry is held here: no measuring, editing or persistence of
// the lines; a line made here has no owner editor and no measurements.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/model/elements/text_element.h"

class CTextEditor;
class CTextParagraph;

// A character format. Colour is 0x00BBGGRR; baseline shift 0 normal, 1
// superscript, 2 subscript; sizes and spacing in twips.
class CTextFormat {
public:
    CTextFormat() = default;
    CTextFormat(std::string face, int size, std::uint32_t color, int bold, int italic, int letterSpacing,
                int baselineShift, std::string url, std::string target);

    const std::string& GetFace() const { return face; }
    const std::string& GetUrl() const { return url; }
    const std::string& GetTarget() const { return target; }
    void SetFace(std::string value) { face = std::move(value); }
    void SetUrl(std::string value) { url = std::move(value); }
    void SetTarget(std::string value) { target = std::move(value); }
    // All nine fields equal.
    bool operator==(const CTextFormat& other) const;

    std::string face;
    int size = 0;
    std::uint32_t color = 0;
    int bold = 0;
    int italic = 0;
    int letterSpacing = 0;
    int baselineShift = 0;
    std::string url;
    std::string target;
};

// A run of text in one format; it is its own format.
class CTextRun : public CTextFormat {
public:
    CTextRun(const CTextFormat& format, std::u16string text);
    int GetLength() const { return static_cast<int>(text.size()); }
    const CTextFormat& GetFormat() const { return *this; }

    std::u16string text;
    // Measurements; 0 until an editor measures the run.
    int width = 0;
    int height = 0;
    int ascent = 0;
    std::vector<int> advances;
    // The line that holds the run; not owned.
    CTextParagraph* line = nullptr;
};

// One line of a paragraph with the paragraph's settings (alignment 0 left,
// 1 centre, 2 right; the rest in twips). The indent counts only on a line
// that starts a paragraph and is 0 on the others.
class CTextParagraph {
public:
    CTextParagraph(CTextEditor* owner, int startsParagraph, int alignment, int leading, int leftMargin,
                   int rightMargin, int indent);
    virtual ~CTextParagraph();
    CTextParagraph(const CTextParagraph&) = delete;
    CTextParagraph& operator=(const CTextParagraph&) = delete;

    // Takes the run and links it to this line.
    void AppendRun(std::unique_ptr<CTextRun> run);
    int GetLength() const;
    std::u16string GetText() const;
    // A copy of text and formats; measurements are not copied.
    std::unique_ptr<CTextParagraph> Clone(CTextEditor* newOwner) const;

    CTextEditor* owner = nullptr;  // not owned; null for lines an element holds
    int startsParagraph = 1;
    int height = 0;
    int ascent = 0;
    int top = 0;
    int alignment = 0;
    int leading = 0;
    int leftMargin = 0;
    int rightMargin = 0;
    int indent = 0;
    std::vector<std::unique_ptr<CTextRun>> runs;
};

// The text element (kind static) with formatted lines and a text box.
class CRichTextElement : public CTextElement {
public:
    // An empty static text with auto size on.
    CRichTextElement();
    ~CRichTextElement() override;

    // The base element's fields, the box and copies of the lines; the copy
    // starts with auto size on and no font-name map, like a new element.
    std::unique_ptr<CElement> Clone() const override;
    // Empties the glyph runs and the lines.
    void DestroyContent();
    // The face to use for a font name (the map's keys compared without
    // regard to case); the name itself when the map has none.
    std::string MapFontName(const std::string& name) const;

    CElementRect box;
    std::vector<std::unique_ptr<CTextParagraph>> lines;
    int autoSize = 1;
    std::map<std::string, std::string> fontNames;
};
