/*
 * Works out colours, indentation, completion contexts and popup positions from text and numbers
 * handed in, and returns plain values. ParseLine is the core: it scans one line, writes colour
 * blocks through AddBlock and returns the state word for the next line, so lines must be parsed in
 * document order from state 0. IndentForCloseBrace reruns it over the lines above and asks
 * ColourAt which braces are code. The member and call lookups use no colours and judge strings by
 * their quotes and backslashes instead. The one thing kept between calls is the keyword set.
 */
#include "Tessel/script/as_edit/as_rules.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "Tessel/script/as_edit/keywords.inc"

namespace as_edit {
namespace {

// Wider than IsWordChar: "a-b" is one token here, so neither half is looked up as a keyword. The
// unsigned parameter matters, since std::isalnum must not be given a negative value.
bool IsTokenChar(unsigned char c) {
    return std::isalnum(c) || c == '!' || c == '#' || c == '%' || c == '-' || c == '@' || c == '_';
}

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }

// Built on the first call and kept for the process. The views own no text, so the characters
// behind kScriptKeywords must stay alive.
const std::unordered_set<std::string_view>& Keywords() {
    static const std::unordered_set<std::string_view> words(std::begin(kScriptKeywords), std::end(kScriptKeywords));
    return words;
}

// Keeps the list strictly ascending by start, which ColourAt relies on to stop early.
void AddBlock(std::vector<ColourBlock>* blocks, int start, int colour) {
    if (!blocks) return;
    if (!blocks->empty() && blocks->back().start >= start) {
        // A block at the same place replaces the one there.
        while (!blocks->empty() && blocks->back().start >= start) blocks->pop_back();
    }
    // Neighbouring blocks never share a colour: the earlier one simply runs on. The check comes
    // after the popping above, so it compares with the block that will really precede the new one.
    if (!blocks->empty() && blocks->back().colour == colour) return;
    blocks->push_back({start, colour});
}

std::string_view Leading(std::string_view line) {
    std::size_t n = 0;
    while (n < line.size() && IsBlank(static_cast<unsigned char>(line[n]))) ++n;
    return line.substr(0, n);
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && IsBlank(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool IEquals(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool IStartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), s.begin(), IEquals);
}

}  // namespace

bool IsKeyword(std::string_view token) { return Keywords().count(token) != 0; }

// Accepts "0x" with at least one hex digit after it, or a digit followed by digits, signs, points
// and exponent letters. "0x" alone falls through to the decimal rule and fails on the "x".
// ParseLine passes "1e-5" whole, but splits "3.14" at the point into two number tokens.
bool IsNumberToken(std::string_view token) {
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x')) {
        return std::all_of(token.begin() + 2, token.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    }
    if (token.empty() || !std::isdigit(static_cast<unsigned char>(token[0]))) return false;
    return std::all_of(token.begin() + 1, token.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
    });
}

// A column before the first block, or a line with no blocks, gives the normal colour.
int ColourAt(const std::vector<ColourBlock>& blocks, int column) {
    int colour = kColourNormal;
    for (const ColourBlock& block : blocks) {
        if (block.start > column) break;
        colour = block.colour;
    }
    return colour;
}

// An open string or comment claims each byte first; then come comment openers, the preprocessor
// state, quotes, a leading "#" and tokens. The order of these tests is the grammar, so moving one
// changes what wins. A null list leaves the returned state the same.
std::uint32_t ParseLine(std::uint32_t state, std::string_view line, std::vector<ColourBlock>* blocks) {
    if (blocks) blocks->clear();
    // An empty line has no trailing backslash, so a string, directive or line comment carried into
    // it ends here.
    if (line.empty()) return state & kStateBlockComment;
    const bool startsInString = (state & (kStateDoubleString | kStateSingleString)) != 0;
    const bool carriedPreprocessor = (state & kStatePreprocessor) != 0;
    bool onlyBlanks = true;
    bool redefine = true;
    int tokenStart = -1;
    int commentOpen = -1;  // position of the "*" that opened a block comment on this line
    const int length = static_cast<int>(line.size());

    // The colour of text that is no keyword or number in the current state. Comment is tested
    // before preprocessor because both bits are set while a comment is open on a directive line.
    auto baseColour = [&]() {
        if (state & (kStateBlockComment | kStateLineComment)) return int(kColourComment);
        if (state & (kStateDoubleString | kStateSingleString)) return int(kColourString);
        if (state & kStatePreprocessor) return int(kColourPreprocessor);
        return int(kColourNormal);
    };
    // Closes the pending token at end (exclusive). A keyword or number gets its own block, and a
    // second block returns to the base colour unless the token reaches the end of the line. Other
    // tokens add nothing.
    auto endToken = [&](int end) {
        if (tokenStart < 0) return;
        const std::string_view token = line.substr(static_cast<std::size_t>(tokenStart),
                                                   static_cast<std::size_t>(end - tokenStart));
        if (!(state & kStatePreprocessor)) {
            int colour = -1;
            if (IsKeyword(token)) colour = kColourKeyword;
            else if (IsNumberToken(token)) colour = kColourNumber;
            if (colour >= 0) {
                AddBlock(blocks, tokenStart, colour);
                if (end < length) AddBlock(blocks, end, baseColour());
            }
        }
        tokenStart = -1;
    };

    for (int i = 0; i < length; ++i) {
        // Set at the start and after a closing delimiter, so the block begins on the next byte and
        // the delimiter keeps the colour of what it closes.
        if (redefine) {
            AddBlock(blocks, i, baseColour());
            redefine = false;
        }
        const char c = line[static_cast<std::size_t>(i)];
        const char before = i > 0 ? line[static_cast<std::size_t>(i - 1)] : '\0';
        if (state & kStateLineComment) break;
        if (state & kStateDoubleString) {
            if (c == '"') {
                int slashes = 0;
                // An odd run of backslashes escapes the quote; an even run is made of escaped
                // backslashes, so the quote closes the string.
                for (int j = i - 1; j >= 0 && line[static_cast<std::size_t>(j)] == '\\'; --j) ++slashes;
                if (slashes % 2 == 0) {
                    state &= ~kStateDoubleString;
                    redefine = true;
                }
            }
            continue;
        }
        if (state & kStateSingleString) {
            if (c == '\'' && before != '\\') {
                state &= ~kStateSingleString;
                redefine = true;
            }
            continue;
        }
        if (state & kStateBlockComment) {
            if (c == '/' && before == '*' && i - 1 != commentOpen) {
                state &= ~kStateBlockComment;
                redefine = true;
            }
            continue;
        }
        // Comment openers are tested before the preprocessor state, so a directive line can still
        // end in a comment.
        if (c == '/' && before == '/') {
            endToken(i - 1);
            state |= kStateLineComment;
            // Starts one byte back to take in the first slash. For "7//x" the list holds number at
            // 0 and normal at 1; this replaces the normal block, leaving number at 0 and comment
            // at 1.
            AddBlock(blocks, i - 1, kColourComment);
            break;
        }
        if (c == '*' && before == '/') {
            endToken(i - 1);
            state |= kStateBlockComment;
            commentOpen = i;
            AddBlock(blocks, i - 1, kColourComment);
            continue;
        }
        // The rest of a directive keeps one colour: quotes open no string here and no token is
        // started.
        if (state & kStatePreprocessor) {
            onlyBlanks = false;
            continue;
        }
        if (c == '"' || c == '\'') {
            endToken(i);
            state |= c == '"' ? kStateDoubleString : kStateSingleString;
            AddBlock(blocks, i, kColourString);
            onlyBlanks = false;
            continue;
        }
        // A "#" counts only as the first non-blank. Text inside a carried string does not clear
        // onlyBlanks, so startsInString is what keeps a "#" after its closing quote from starting
        // a directive.
        if (onlyBlanks && c == '#' && !startsInString && !carriedPreprocessor) {
            state |= kStatePreprocessor;
            AddBlock(blocks, i, kColourPreprocessor);
            onlyBlanks = false;
            continue;
        }
        if (!IsBlank(static_cast<unsigned char>(c))) onlyBlanks = false;
        if (IsTokenChar(static_cast<unsigned char>(c))) {
            if (tokenStart < 0) tokenStart = i;
        } else {
            endToken(i);
        }
    }
    // A token that touches the end of the line has no following byte to close it.
    endToken(length);
    // A trailing backslash carries the whole state on, line comments and directives included;
    // otherwise only an open block comment survives.
    if (line.back() == '\\') return state;
    return state & kStateBlockComment;
}

// Only the last non-blank character decides: a line ending in "{" and spaces adds a tab, "{ //
// note" does not.
std::string IndentAfterEnter(std::string_view previousLine) {
    std::string indent(Leading(previousLine));
    const std::string_view trimmed = TrimRight(previousLine);
    if (!trimmed.empty() && trimmed.back() == '{') indent += '\t';
    return indent;
}

std::optional<std::string> IndentForCloseBrace(const std::vector<std::string>& lines) {
    if (lines.empty()) return std::nullopt;
    std::vector<std::vector<ColourBlock>> colours(lines.size());
    std::uint32_t state = 0;
    // Parses from the first line so that block comments opened far above are known. The last line,
    // the one being typed, is left out here and in the search below.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) state = ParseLine(state, lines[i], &colours[i]);
    int depth = 0;
    // Walks backwards, counting each "}" as one "{" to skip. With "a {", "  b {", "  }" above, the
    // "}" raises depth to 1, the "{" of b lowers it to 0, and the "{" of a is the match, giving an
    // empty indent.
    for (std::size_t n = lines.size() - 1; n-- > 0;) {
        const std::string& line = lines[n];
        for (int column = static_cast<int>(line.size()) - 1; column >= 0; --column) {
            const char c = line[static_cast<std::size_t>(column)];
            if (c != '{' && c != '}') continue;
            const int colour = ColourAt(colours[n], column);
            if (colour == kColourString || colour == kColourComment) continue;
            if (c == '}') ++depth;
            else if (depth == 0) return std::string(Leading(line));
            else --depth;
        }
    }
    return std::nullopt;
}

bool IsWordChar(unsigned char c) { return std::isalnum(c) || c == '_'; }

// Knows double quotes only and starts outside a string, so the text must not begin in the middle
// of one.
bool InsideString(std::string_view text) {
    bool inside = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;  // the escaped character (a second backslash included) is ordinary
            continue;
        }
        if (text[i] == '"') inside = !inside;
    }
    return inside;
}

std::optional<MemberContext> FindMemberContext(std::string_view lineToCaret) {
    if (InsideString(lineToCaret)) return std::nullopt;
    const int caret = static_cast<int>(lineToCaret.size());
    int start = caret;
    bool dot = false;
    // Goes back over word characters and at most one dot. For "foo.bar.ge" it stops at column 4
    // with "bar.ge", so the object is "bar" and the word starts at 4 + 3 + 1 = 8.
    while (start > 0) {
        const unsigned char c = static_cast<unsigned char>(lineToCaret[static_cast<std::size_t>(start - 1)]);
        if (IsWordChar(c)) {
            --start;
        } else if (c == '.' && !dot) {
            dot = true;
            --start;
        } else {
            break;
        }
    }
    const std::string_view expression = lineToCaret.substr(static_cast<std::size_t>(start));
    // ([a-zA-Z_][a-zA-Z0-9_]*)\.([a-zA-Z_][a-zA-Z0-9_]*|)$
    const std::size_t dotAt = expression.find('.');
    if (dotAt != std::string_view::npos) {
        const std::string_view object = expression.substr(0, dotAt);
        const std::string_view word = expression.substr(dotAt + 1);
        const auto identifier = [](std::string_view s, bool allowEmpty) {
            if (s.empty()) return allowEmpty;
            if (std::isdigit(static_cast<unsigned char>(s[0]))) return false;
            return std::all_of(s.begin(), s.end(), [](char c) { return IsWordChar(static_cast<unsigned char>(c)); });
        };
        // The word may be empty, which is the case right after the dot is typed. An empty object,
        // as in "f().", gives no context.
        if (!object.empty() && identifier(word, true)) {
            // The regex takes the longest identifier that ends at the dot.
            std::size_t objectStart = 0;
            while (objectStart < object.size() && std::isdigit(static_cast<unsigned char>(object[objectStart]))) ++objectStart;
            if (objectStart < object.size()) {
                return MemberContext{std::string(object.substr(objectStart)), start + static_cast<int>(dotAt) + 1};
            }
        }
        if (expression.front() == '.') return std::nullopt;
        // Digits before the dot, or a word that is no identifier: no match.
        return std::nullopt;
    }
    // Without a dot the object stays empty; after a blank the word is empty too and starts at the
    // caret.
    return MemberContext{std::string(), start};
}

std::optional<CallContext> FindCallContext(const std::vector<std::string>& lines, int line, int column) {
    if (line < 0 || static_cast<std::size_t>(line) >= lines.size()) return std::nullopt;
    // The statement: lines after the nearest earlier line ending with ";"
    // outside a string.
    int first = line;
    while (first > 0) {
        const std::string_view previous = TrimRight(lines[static_cast<std::size_t>(first - 1)]);
        if (!previous.empty() && previous.back() == ';' && !InsideString(previous)) break;
        --first;
    }
    std::string statement;
    for (int n = first; n < line; ++n) {
        statement += lines[static_cast<std::size_t>(n)];
        // The blank keeps words on two lines from running together, and a name may still be
        // followed by its "(" on the next line.
        statement += ' ';
    }
    const std::string& caretLine = lines[static_cast<std::size_t>(line)];
    // Columns outside the line are clamped, so a negative one takes nothing and one past the end
    // takes the whole line.
    statement += caretLine.substr(0, std::min<std::size_t>(static_cast<std::size_t>(std::max(column, 0)), caretLine.size()));
    // With the caret in a string, the text from its quote on is dropped so that its commas and
    // brackets don't count: `f(a, "b, c` becomes `f(a, ` and gives parameter 1.
    if (InsideString(statement)) {
        // Cut at the open string's quote.
        bool inside = false;
        std::size_t quote = 0;
        for (std::size_t i = 0; i < statement.size(); ++i) {
            if (statement[i] == '\\') {
                ++i;
                continue;
            }
            if (statement[i] == '"') {
                inside = !inside;
                if (inside) quote = i;
            }
        }
        if (quote == 0) return std::nullopt;
        statement.resize(quote);
    }
    // Which characters lie in strings.
    std::vector<bool> inString(statement.size(), false);
    {
        bool inside = false;
        for (std::size_t i = 0; i < statement.size(); ++i) {
            if (statement[i] == '\\') {
                inString[i] = inside;
                if (i + 1 < statement.size()) inString[i + 1] = inside;
                ++i;
                continue;
            }
            if (statement[i] == '"') {
                inString[i] = true;
                inside = !inside;
                continue;
            }
            inString[i] = inside;
        }
    }
    int depth = 0;
    int commas = 0;
    std::size_t open = std::string::npos;
    // Searches right to left for the first "(" left unmatched. In "f(a, g(b, c), d" the inner pair
    // is skipped with its comma, two commas are counted at depth 0, and the result is f with the
    // 0-based parameter 2.
    for (std::size_t i = statement.size(); i-- > 0;) {
        if (inString[i]) continue;
        const char c = statement[i];
        if (c == ')') ++depth;
        else if (c == '(') {
            if (depth == 0) {
                open = i;
                break;
            }
            --depth;
        } else if (c == ',' && depth == 0) {
            ++commas;
        }
    }
    if (open == std::string::npos) return std::nullopt;
    std::size_t end = open;
    while (end > 0 && IsBlank(static_cast<unsigned char>(statement[end - 1]))) --end;
    std::size_t begin = end;
    while (begin > 0 && IsWordChar(static_cast<unsigned char>(statement[begin - 1]))) --begin;
    // A bracket with no name before it, as in "x = (a", is grouping and not a call. The search
    // does not go on to an outer call.
    if (begin == end) return std::nullopt;
    CallContext context;
    context.functionName = statement.substr(begin, end - begin);
    context.parameter = commas;
    if (begin > 0 && statement[begin - 1] == '.') {
        // Only the word directly before the dot is taken: "a.b.c(" gives "b". For "f().g(" it
        // stays empty, the same as for a call without an object.
        std::size_t objectBegin = begin - 1;
        while (objectBegin > 0 && IsWordChar(static_cast<unsigned char>(statement[objectBegin - 1]))) --objectBegin;
        context.objectName = statement.substr(objectBegin, begin - 1 - objectBegin);
    }
    return context;
}

PrefixSelection SelectPrefix(const std::vector<std::string>& sorted, std::string_view text) {
    PrefixSelection result;
    const auto find = [&](std::string_view prefix) {
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            if (IStartsWith(sorted[i], prefix)) return static_cast<int>(i);
        }
        return -1;
    };
    // An empty text matches the first entry. An empty list leaves both results at -1.
    result.selected = find(text);
    if (result.selected >= 0 || sorted.empty()) return result;
    // Tries ever shorter beginnings down to one character: for "abx" first "ab", then "a". If none
    // fits, the first entry becomes hot.
    for (std::size_t length = text.size(); length-- > 1;) {
        const int found = find(text.substr(0, length));
        if (found >= 0) {
            result.hot = found;
            return result;
        }
    }
    result.hot = 0;
    return result;
}

int ChooseCompletion(const std::vector<std::string>& sorted, std::string_view typed) {
    int found = -1;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (!IStartsWith(sorted[i], typed)) continue;
        // A second match makes the choice ambiguous. An empty typed text matches every entry, so
        // it completes only in a list of one.
        if (found >= 0) return -1;
        found = static_cast<int>(i);
    }
    return found;
}

void PlaceMemberList(const Rect& caret, int listWidth, int listHeight, const Rect& screen, bool hintShown, int& x,
                     int& y) {
    const int lineHeight = caret.bottom - caret.top;
    x = caret.left - 22;
    y = caret.bottom + 1;
    // Puts the list's bottom 8 pixels above the caret line. With a line from 500 to 516, a height
    // of 120 and a screen bottom of 600, y is 517 and 637 is too low, so y becomes 517 - 145 = 372
    // and the list ends at 492.
    if (y + listHeight > screen.bottom || hintShown) y -= listHeight + lineHeight + 9;
    if (x < screen.left) x = screen.left;
    if (x + listWidth > screen.right) x = screen.right - listWidth;
}

std::string WordAt(std::string_view line, int column) {
    // A column just behind a word still finds it, since the search goes left first; between two
    // non-word characters the result is empty.
    std::size_t begin = static_cast<std::size_t>(std::clamp(column, 0, static_cast<int>(line.size())));
    std::size_t end = begin;
    while (begin > 0 && IsWordChar(static_cast<unsigned char>(line[begin - 1]))) --begin;
    while (end < line.size() && IsWordChar(static_cast<unsigned char>(line[end]))) ++end;
    return std::string(line.substr(begin, end - begin));
}

std::string ScriptBytesToUtf8(std::string_view bytes) {
    bool valid = true;
    // The text is judged as a whole: one bad sequence sends every byte through the Windows-1252
    // path below, including sequences that were well formed.
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        std::size_t extra = 0;
        if (c < 0x80) extra = 0;
        else if (c >= 0xC2 && c <= 0xDF) extra = 1;
        else if (c >= 0xE0 && c <= 0xEF) extra = 2;
        else if (c >= 0xF0 && c <= 0xF4) extra = 3;
        else {
            valid = false;
            break;
        }
        // i + extra is the index of the sequence's last byte, so a sequence cut off by the end of
        // the text counts as invalid and the loop below stays in range.
        if (extra > 0 && i + extra >= bytes.size()) {
            valid = false;
            break;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) valid = false;
        }
        if (!valid) break;
        i += extra + 1;
    }
    if (valid) return std::string(bytes);
    // Indexed by byte minus 0x80, for 0x80 to 0x9F. Bytes to which Windows-1252 assigns no
    // character map to their own value, so nothing is dropped.
    static const char16_t kHigh[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                       0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char b : bytes) {
        const unsigned char c = static_cast<unsigned char>(b);
        // From 0xA0 up the byte equals its code point. Byte 0xE9 becomes C3 A9; byte 0x80 becomes
        // 0x20AC and is written as E2 82 AC. No code here exceeds 0xFFFF, so three bytes are
        // enough.
        const unsigned code = c < 0x80 ? c : (c < 0xA0 ? kHigh[c - 0x80] : c);
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

}  // namespace as_edit
