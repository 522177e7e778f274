#pragma once
// The ActionScript editor's language rules, free of any window: line
// colouring with a state word carried from line to line, automatic
// indentation, the expression and statement before the caret, the parameter
// being typed, the member list's prefix selection and completion, and where
// the popups go. Texts are UTF-8 bytes and columns are byte offsets, the
// same unit the editor widget counts in, so no conversion is needed between
// the two.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace as_edit {

// State bits carried from line to line.
enum : std::uint32_t {
    kStatePreprocessor = 0x02,
    kStateDoubleString = 0x04,
    kStateSingleString = 0x08,
    kStateBlockComment = 0x10,
    kStateLineComment = 0x20,
};

// Colour classes (the view maps them to its styles).
enum ColourClass : int {
    kColourNormal = 2,
    kColourPreprocessor = 6,
    kColourKeyword = 7,
    kColourString = 8,
    kColourComment = 9,
    kColourNumber = 10,
};

struct ColourBlock {
    int start;   // byte offset in the line
    int colour;  // ColourClass
    bool operator==(const ColourBlock&) const = default;
};

// Colours one line (without its line break) starting in `state`; returns the
// state for the next line. `blocks` (may be null) receives the colour blocks
// in order, each running to the next one or the end of the line.
std::uint32_t ParseLine(std::uint32_t state, std::string_view line, std::vector<ColourBlock>* blocks);
// Whether the token is a keyword (exact case) or a number.
bool IsKeyword(std::string_view token);
bool IsNumberToken(std::string_view token);
// The colour of byte `column` given the line's blocks.
int ColourAt(const std::vector<ColourBlock>& blocks, int column);

// Whitespace to insert after Enter below `previousLine`.
std::string IndentAfterEnter(std::string_view previousLine);
// Whitespace for a line whose first non-blank character is a "}" just typed:
// the indentation of the line holding the unmatched "{" before it, counted
// over braces outside strings and comments. `lines` are the document's
// lines up to and including the line being typed. Nothing when no line
// holds one.
std::optional<std::string> IndentForCloseBrace(const std::vector<std::string>& lines);

bool IsWordChar(unsigned char c);
// Whether a caret after `text` lies inside a double-quoted string (pairs of
// backslashes count as ordinary characters).
bool InsideString(std::string_view text);

// Where the member list applies before the caret.
struct MemberContext {
    // Empty: the classes are "Global" then "MovieClip".
    std::string objectName;
    // Byte column where the completed word starts.
    int wordStart = 0;
};
std::optional<MemberContext> FindMemberContext(std::string_view lineToCaret);

// The call around the caret for parameter information.
struct CallContext {
    std::string functionName;
    std::string objectName;  // empty without "object."
    int parameter = 0;       // commas before the caret at the call's level
};
// `lines` are the document's lines; the caret is at (line, column).
std::optional<CallContext> FindCallContext(const std::vector<std::string>& lines, int line, int column);

// The member list's answer to a typed prefix over its sorted entries
// (case-insensitive prefix search, as a list box does it).
struct PrefixSelection {
    int selected = -1;  // the entry that begins with the text
    int hot = -1;       // when none does: the entry for the longest leading part
};
PrefixSelection SelectPrefix(const std::vector<std::string>& sorted, std::string_view text);
// Complete Word: the entry to complete with at once, when exactly one entry
// begins with the typed text; -1 otherwise.
int ChooseCompletion(const std::vector<std::string>& sorted, std::string_view typed);

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
// Top-left corner of the member-list frame: 22 pixels left of the caret and
// one below its line, flipped above the line when it would pass the
// screen's bottom or while parameter information shows, then kept on the
// screen horizontally. `caret` is the caret's line rectangle in screen
// coordinates; `listWidth` and `listHeight` are the list's size.
void PlaceMemberList(const Rect& caret, int listWidth, int listHeight, const Rect& screen, bool hintShown, int& x,
                     int& y);

// The word at a column for help: letters, digits and underscores around it.
std::string WordAt(std::string_view line, int column);

// Script bytes as UTF-8: valid UTF-8 stays as it is, anything else is read
// as Windows-1252. NUL bytes are kept.
std::string ScriptBytesToUtf8(std::string_view bytes);

}  // namespace as_edit
