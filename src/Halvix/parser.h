#pragma once
// Parser of ActionScript 1 and 2 source text into a syntax tree.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Halvix/ast.h"

namespace halvix {

struct Diagnostic {
  int line = 0;
  std::string message;
};

// Loads the text of an #include: given the path as written and the line of the
// directive, fills the text and a name used in messages, or returns an error message.
struct IncludeText;
using IncludeLoader = std::function<IncludeText(const std::string& path, int line)>;
struct IncludeText {
  bool found = false;
  IncludeLoader nested;  // resolves the includes of this text; empty: the same loader
  std::string text;
  std::string name;
  std::string error;
};

// Parses a whole script or class file. Syntax errors go to errors (the parse stops
// at the first one of each file); the tree is returned even then, with what was read.
// The loader may be empty: #include then reports an error.
NodePtr ParseProgram(std::string_view source, std::vector<Diagnostic>& errors,
                     const IncludeLoader& loader = {}, int includeDepth = 0);

// The deepest nesting of statements and expressions that the parser accepts; deeper
// text is reported as an error rather than risking the stack.
constexpr int kMaxNesting = 400;

}  // namespace halvix
