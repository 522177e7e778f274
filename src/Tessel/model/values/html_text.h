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
