/*
 * Splits script text into tokens in one forward pass over a view of the source. Each call skips
 * blanks and comments, picks the token's kind from its first character and leaves the position
 * just behind the token. A fault becomes an Error token whose text is the message, and from then
 * on the lexer answers End. Position, line count and the done flag carry over between calls, so
 * tokens come strictly in source order; Tokenize gathers them into a list.
 */
#include "Halvix/lexer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/number_text.h"

namespace halvix {
namespace {

// Character classes, looked up in a table: the lexer asks for every character of the text.
enum : uint8_t { kIdentStart = 1, kIdentPart = 2, kBlank = 4 };
// The flags of a byte are combined: 'a' holds 1 | 2 = 3, '7' holds 2 and a space holds 4. Bytes
// from 0x80 up count as letters, so names in UTF-8 pass through undecoded. The newline is no blank
// here, because the lexer must count it.
struct CharClasses {
  uint8_t of[256] = {};
  constexpr CharClasses() {
    for (int c = 0; c < 256; ++c) {
      bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
      bool digit = c >= '0' && c <= '9';
      of[c] = uint8_t((start ? kIdentStart : 0) | (start || digit ? kIdentPart : 0) |
                      (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' ? kBlank : 0));
    }
  }
};
constexpr CharClasses kClasses;

bool IsIdentStart(unsigned char c) { return kClasses.of[c] & kIdentStart; }
bool IsIdentPart(unsigned char c) { return kClasses.of[c] & kIdentPart; }
bool IsBlank(unsigned char c) { return kClasses.of[c] & kBlank; }

// Sets a token's text; its storage is reused from token to token.
void SetText(std::string& text, const char* p, size_t n) {
  text.clear();
  text.append(p, n);
}
// Returns -1 for anything but a hexadecimal digit, which is how the callers' loops find the end of
// the digits.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Longest first, so that the scan takes the longest punctuator that matches.
const char* const kPunctuators[] = {
    ">>>=", "===", "!==", ">>>", "<<=", ">>=", "==", "!=", "<=", ">=", "&&", "||", "++", "--",
    "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<", ">>", "{", "}", "(", ")", "[", "]",
    ";", ",", "<", ">", "+", "-", "*", "/", "%", "&", "|", "^", "!", "~", "?", ":", "=", ".", "@"};

// The punctuators by first character, longest first.
struct PunctTable {
  std::vector<std::string_view> byFirst[256];
  // Each list keeps the order of kPunctuators, so '>' gets ">>>=", ">>>", ">>=", ">=", ">>", ">".
  PunctTable() {
    for (const char* p : kPunctuators) byFirst[(unsigned char)p[0]].push_back(p);
  }
};
const PunctTable kPunctTable;

}  // namespace

// Skips a UTF-8 byte order mark. Only a view is kept, so the source must outlive the lexer.
Lexer::Lexer(std::string_view source) : s_(source) {
  if (s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
}

Token Lexer::Fail(std::string message) {
  Token t;
  t.kind = TokenKind::Error;
  t.text = std::move(message);
  t.line = line_;
  done_ = true;
  return t;
}

Token Lexer::Next() {
  Token t;
  Next(t);
  return t;
}

void Lexer::Next(Token& t) {
  std::string_view s = s_;
  size_t& i = i_;
  int& line = line_;
  bool& newline = newline_;
  // The caller's token may still hold the previous one, so each field is reset while the string
  // keeps its storage.
  t.kind = TokenKind::End;
  t.text.clear();
  t.number = 0;
  t.newlineBefore = false;
  auto fail = [&](std::string message) { t = Fail(std::move(message)); };
  if (done_) {
    t.line = line;
    return;
  }
  {
    // White space and comments.
    while (i < s.size()) {
      char c = s[i];
      if (c == '\n') {
        ++line;
        newline = true;
        ++i;
      } else if (IsBlank(c)) {
        ++i;
        while (i < s.size() && IsBlank(s[i])) ++i;
      } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
        while (i < s.size() && s[i] != '\n') ++i;
      } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
        int startLine = line;
        // Lines are counted only once the end is found, so the error names the line on which the
        // comment opens.
        size_t end = s.find("*/", i + 2);
        if (end == std::string_view::npos) {
          line = startLine;
          return fail("Unterminated comment.");
        }
        // A line break inside a comment also counts as one before the next token, which matters
        // for semicolon insertion.
        for (size_t k = i; k < end; ++k)
          if (s[k] == '\n') {
            ++line;
            newline = true;
          }
        i = end + 2;
      } else if ((unsigned char)c == 0xC2 && i + 1 < s.size() && (unsigned char)s[i + 1] == 0xA0) {
        // Tested ahead of the identifiers, since the byte 0xC2 would otherwise start a name.
        i += 2;  // no-break space
      } else {
        break;
      }
    }
    t.line = line;
    t.newlineBefore = newline;
    newline = false;
    if (i >= s.size()) {
      t.kind = TokenKind::End;
      done_ = true;
      return;
    }
    unsigned char c = s[i];
    if (IsIdentStart(c)) {
      size_t start = i;
      while (i < s.size() && IsIdentPart(s[i])) ++i;
      t.kind = TokenKind::Identifier;
      SetText(t.text, s.data() + start, i - start);
    } else if ((c >= '0' && c <= '9') || (c == '.' && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9')) {
      size_t start = i;
      t.kind = TokenKind::Number;
      if (c == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        i += 2;
        double v = 0;
        size_t digits = 0;
        while (i < s.size() && HexValue(s[i]) >= 0) {
          // "0x1F" gives 1 * 16 + 15 = 31.
          v = v * 16 + HexValue(s[i++]);
          ++digits;
        }
        if (digits == 0) return fail("Malformed hexadecimal number.");
        t.number = v;
      } else {
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i < s.size() && s[i] == '.') {
          ++i;
          while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        }
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
          size_t k = i + 1;
          if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
          // The exponent is taken only when a digit follows; in "2e" the 'e' stays unread and the
          // check after the number rejects it.
          if (k < s.size() && s[k] >= '0' && s[k] <= '9') {
            i = k;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
          }
        }
        // Short runs of digits are summed here; a '.' or an exponent clears the flag and leaves
        // the text to StrtodC. Leading zeros mean nothing: "010" is 10.
        bool plain = i - start <= 15;
        double v = 0;
        for (size_t k = start; k < i && plain; ++k) {
          if (s[k] < '0' || s[k] > '9') plain = false;
          else v = v * 10 + (s[k] - '0');
        }
        if (plain) {
          t.number = v;  // up to 15 digits: exact
        } else {
          std::string text(s.substr(start, i - start));
          // With "." as the point under every locale.
          t.number = StrtodC(text.c_str());
        }
      }
      // A name may not touch a number, so "3px" is an error and not two tokens.
      if (i < s.size() && IsIdentStart(s[i])) return fail("Malformed number.");
    } else if (c == '"' || c == '\'') {
      char quote = c;
      ++i;
      t.kind = TokenKind::String;
      bool closed = false;
      while (i < s.size()) {
        char d = s[i++];
        if (d == quote) {
          closed = true;
          break;
        }
        // A bare line break ends the scan with the string still open, which is reported below.
        if (d == '\n') break;
        if (d != '\\') {
          t.text += d;
          continue;
        }
        if (i >= s.size()) break;
        char e = s[i++];
        switch (e) {
          case 'n': t.text += '\n'; break;
          case 't': t.text += '\t'; break;
          case 'r': t.text += '\r'; break;
          case 'b': t.text += '\b'; break;
          case 'f': t.text += '\f'; break;
          case 'v': t.text += '\v'; break;
          case '\r':
            // A backslash before a line break continues the string and adds nothing to it; "\r\n"
            // counts as one line.
            if (i < s.size() && s[i] == '\n') ++i;
            ++line;
            break;
          case '\n': ++line; break;
          case 'x':
          case 'u': {
            int count = e == 'x' ? 2 : 4;
            unsigned v = 0;
            int k = 0;
            // Stops early at a character that is no hexadecimal digit; too few digits make the
            // whole string an error.
            for (; k < count && i < s.size() && HexValue(s[i]) >= 0; ++k) v = v * 16 + HexValue(s[i++]);
            if (k < count) return fail("Malformed escape sequence in string.");
            AppendUtf8(t.text, v);
            break;
          }
          case '"':
          case '\'':
          case '\\': t.text += e; break;
          // Any other character after a backslash is no escape: both stay.
          default:
            t.text += '\\';
            t.text += e;
            break;
        }
      }
      if (!closed) return fail("String literal was not properly terminated.");
    } else if (c == '#') {
      size_t start = ++i;
      while (i < s.size() && IsIdentPart(s[i])) ++i;
      t.kind = TokenKind::Directive;
      t.text.assign(s.data() + start, i - start);
      if (t.text != "include" && t.text != "initclip" && t.text != "endinitclip")
        return fail("Unknown directive '#" + t.text + "'.");
    } else {
      t.kind = TokenKind::Punct;
      // For ">>=1" the first two candidates fail at their third character and ">>=" is taken.
      for (std::string_view ps : kPunctTable.byFirst[c]) {
        // At most four characters, the first known to match: compared inline.
        size_t n = 1;
        while (n < ps.size() && i + n < s.size() && s[i + n] == ps[n]) ++n;
        if (n == ps.size()) {
          SetText(t.text, ps.data(), ps.size());
          break;
        }
      }
      // An empty text means that no candidate matched.
      if (t.text.empty()) return fail("Unexpected character '" + std::string(1, char(c)) + "'.");
      i += t.text.size();
    }
  }
}

std::vector<Token> Tokenize(std::string_view source) {
  std::vector<Token> tokens;
  Lexer lexer(source);
  // An Error token is stored too, so the list is never empty.
  while (true) {
    tokens.push_back(lexer.Next());
    if (tokens.back().kind == TokenKind::End || tokens.back().kind == TokenKind::Error) return tokens;
  }
}

}  // namespace halvix
