#pragma once
// Routines of the HTML subset that SWF text fields accept: start tags,
// attribute words and number bases. Text is UTF-16.

#include <map>
#include <string>
#include <string_view>
#include <vector>

// One HTML tag: an upper-cased name and its attributes, kept in ascending
// order of their upper-cased names (plain code-unit comparison).
class CHtmlTag {
public:
    // The name is stored upper-cased; an end tag's name starts with '/'.
    explicit CHtmlTag(std::u16string_view name);

    // Sets the attribute of the upper-cased name, replacing an earlier value.
    void SetAttribute(std::u16string_view name, std::u16string_view value);
    // "<NAME", then ' NAME="value"' per attribute in key order, then ">".
    // Values are written as they stand, without escaping.
    std::u16string GetStartTag() const;

    std::u16string name;
    std::map<std::u16string, std::u16string> attributes;
};

// The text up to its first blank or tab, or the whole text; null gives "".
std::u16string LeadingToken(const char16_t* text);

// Converts a number written in base fromBase to base toBase. Letters are
// digits from 'A' = 10 (case does not matter); digits are not checked
// against the base. The integer part is evaluated in 32-bit arithmetic and
// written without digits when it is 0 (or not positive); a fraction part
// after '.' is written as '.' and exactly 10 digits. Bases outside 2..36
// give an empty result.
std::u16string ConvertNumberBase(std::u16string_view digits, int fromBase, int toBase);

// State of the writer that turns formatted text runs into HTML; the text
// editor drives it run by run.
class CHtmlTextWriter {
public:
    struct FontState {
        std::u16string face;
        int size = 0;   // pixels
        int color = 0;  // 0xRRGGBB
    };
    struct LinkState {
        std::u16string url;
        std::u16string target;
    };

    // Empty text, zero counters, empty stacks.
    CHtmlTextWriter() = default;

    // A FONT start tag with the attributes that differ from the open font
    // (all three for the first); nothing when none differs. The face is cut
    // at 255 characters; colour is 0xRRGGBB.
    void OpenFont(std::u16string_view face, int size, int color);
    void CloseFont();
    // B and I are written only at the outermost level.
    void OpenBold();
    void CloseBold();
    void OpenItalic();
    void CloseItalic();
    // An A start tag with HREF and TARGET, both always present.
    void OpenLink(std::u16string_view url, std::u16string_view target);
    void CloseLink();
    void OpenParagraph(std::u16string_view alignment);
    void CloseParagraph();
    // The text with &, < and > escaped and each blank after a blank written
    // as &nbsp;.
    void AppendText(std::u16string_view text);
    std::u16string GetHtml() const { return output; }

    // The HTML built so far.
    std::u16string output;
    int boldDepth = 0;
    int italicDepth = 0;
    std::vector<FontState> fontStack;
    std::vector<LinkState> linkStack;
    // Per open call, whether it really wrote a start tag (0 or 1); the
    // matching close writes an end tag only for a 1.
    std::vector<int> fontOpened;
    std::vector<int> boldOpened;
    std::vector<int> italicOpened;
    std::vector<int> linkOpened;
};

// Attribute values are written with &, <, > and the double quote escaped,
// so that no value can end its quotes or open a tag.
std::u16string EscapeHtmlAttribute(std::u16string_view value);
// The four escapes above and &nbsp; decoded (&amp; last, so that an escaped
// entity is not decoded twice).
std::u16string UnescapeHtmlAttribute(std::u16string_view value);

// One token of HTML text: a tag (kind 0; its upper-cased name and
// attributes with upper-cased names) or text (kind 1, entities decoded).
struct HtmlToken {
    int kind = 1;
    std::u16string text;
    std::map<std::u16string, std::u16string> attributes;
    // The value, or empty when the name (upper-case) is absent.
    std::u16string GetAttribute(const std::u16string& name) const;
};

// Cuts HTML text into tokens. The text ends at its first zero unit; a tag
// without its closing '>' ends the tokens. A quoted attribute value ends at
// the quote kind that opened it, or at the end of the tag.
class CHtmlTokenizer {
public:
    explicit CHtmlTokenizer(std::u16string_view text);
    bool NextToken(HtmlToken& token);

private:
    std::u16string_view m_text;
    std::size_t m_position = 0;
};

// "#RRGGBB" (exactly seven characters) as 0x00BBGGRR; 0 for anything else.
int ParseHtmlColor(std::u16string_view text);
