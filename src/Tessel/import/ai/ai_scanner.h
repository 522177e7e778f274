#pragma once
// Cuts the text of an Illustrator file into the tokens of its grammar:
// numbers, parenthesized strings, literal names, hex data lines, a fixed set
// of comment and operator keywords, and single punctuation characters. At
// each position the longest text that some pattern matches wins, the first
// listed pattern among equals. Keywords are not delimited ('Lbx' is "Lb" then
// "x"). Characters where no pattern starts (blanks, line ends, most letters,
// bytes from 0x80 up) are skipped silently. The scanner never fails: any
// bytes become tokens or skipped characters. Numbers may carry an exponent
// ("2.44007e-05"), as some writers put into bounding boxes.

#include <cstdint>
#include <string_view>

#include "Tessel/import/vector/parse_string.h"

// A token's text, pointing into the scanner's input (plain data, so that the
// parser's value stack may move it bytewise).
struct AiToken {
    const char* text;
    int32_t length;

    std::string_view View() const { return {text, static_cast<size_t>(length)}; }
    CParseString Str() const { return CParseString(View()); }
    // atof and atol of the text, in the C locale.
    double Real() const;
    long Int() const;
};

class CAiScanner {
public:
    // The input: the text's bytes up to its first zero byte. The text must
    // outlive the scan; tokens point into it.
    void SetInput(std::string_view text);
    // The kind of the next token with its text in value; 0 (the end) at the
    // end of the input and on every later call.
    int Scan(AiToken& value);
    // Consumes and returns the next raw byte after the last token, -1 at the end.
    int InputChar();
    // Consumes up to and including the next carriage return, line feed or
    // the end; returns what came before it.
    CParseString ReadRestOfLine();
    // The offset of the next unread byte.
    size_t GetPosition() const { return m_position; }

private:
    std::string_view m_text;
    size_t m_position = 0;
};
