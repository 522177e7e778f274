#pragma once
// Tokens of ActionScript source text.

#include <string>
#include <string_view>
#include <vector>

namespace halvix {

enum class TokenKind { End, Identifier, Number, String, Punct, Directive, Error };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;       // identifier, punctuator, decoded string, directive name, or error message
  double number = 0;
  int line = 1;
  bool newlineBefore = false;  // a line break separates this token from the previous one
};

// Reads tokens one at a time; after an End or Error token it keeps returning End.
class Lexer {
 public:
  explicit Lexer(std::string_view source);
  Token Next();
  // The same into a token whose storage is reused.
  void Next(Token& t);

 private:
  Token Fail(std::string message);
  std::string_view s_;
  size_t i_ = 0;
  int line_ = 1;
  bool newline_ = false;
  bool done_ = false;
};

// Splits the whole text into tokens; the list always ends with an End token, or
// with an Error token that carries the message and the line of the fault.
std::vector<Token> Tokenize(std::string_view source);

}  // namespace halvix
