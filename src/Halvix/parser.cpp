/*
 * Turns script text into a tree of nodes by recursive descent and supplies the memory the nodes
 * live in. The parser pulls tokens from the lexer into a ring, looks at them without consuming
 * them, and builds one top-level statement at a time. The first fault is thrown, caught at the top
 * and added to the caller's diagnostics, while the statements finished before it stay in the
 * returned tree. Nodes and short child lists come from one process-wide pool under a spin lock,
 * which the parser holds for a whole statement and deletion holds for a whole tree.
 */
#include "Halvix/parser.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <set>
#include <thread>

#include "Halvix/lexer.h"
#include "platform/number_text.h"

namespace halvix {
namespace {

// Thrown from any depth of the descent and caught in Parser::ParseProgram, so a parse reports at
// most one error.
struct SyntaxError {
  int line;
  std::string message;
};

// Words that act as keywords only in certain places, such as "get", "static", "dynamic" or "on",
// are absent and so stay usable as names.
bool IsReserved(std::string_view w) {
  static const std::string_view kWords[] = {
      "break", "case", "catch", "class", "continue", "default", "delete", "do", "else",
      "extends", "false", "finally", "for", "function", "if", "implements", "import", "in",
      "instanceof", "interface", "new", "null", "return", "super", "switch", "this", "throw",
      "true", "try", "typeof", "var", "void", "while", "with"};
  // The bounds follow from the list: "do" is the shortest, "implements" the longest, and the first
  // letters run from 'b' to 'w'. A new word outside them would never be found unless they are
  // widened.
  if (w.size() < 2 || w.size() > 10 || w[0] < 'b' || w[0] > 'w') return false;
  for (std::string_view k : kWords)
    if (k.size() == w.size() && k[0] == w[0] && k == w) return true;
  return false;
}

// The word operators of the earliest script language: 'and', 'or' and 'add' work on
// numbers and strings as their actions do, 'eq' to 'ge' compare strings.
int WordPrecedence(std::string_view w) {
  // The numbers share the scale of BinaryPrecedence, so the two sorts of operator mix: "or" ranks
  // with "||", "eq" with "==" and "add" with "+". 0 means that the word is no operator.
  if (TextIs(w, "or")) return 1;
  if (TextIs(w, "and")) return 2;
  if (TextIs(w, "eq") || TextIs(w, "ne")) return 6;
  if (TextIs(w, "lt") || TextIs(w, "gt") || TextIs(w, "le") || TextIs(w, "ge")) return 7;
  if (TextIs(w, "add")) return 9;
  return 0;
}

// A higher number binds tighter, and 0 means no binary operator, which ends the loop in
// ParseBinary. With noIn set, "in" is not an operator, so that the head of a for loop can stop in
// front of it.
int BinaryPrecedence(std::string_view op, bool noIn) {
  switch (op.size()) {
    case 1:
      switch (op[0]) {
        case '|': return 3;
        case '^': return 4;
        case '&': return 5;
        case '<': case '>': return 7;
        case '+': case '-': return 9;
        case '*': case '/': case '%': return 10;
        default: return 0;
      }
    case 2:
      if (TextIs(op, "||")) return 1;
      if (TextIs(op, "&&")) return 2;
      if (TextIs(op, "==") || TextIs(op, "!=")) return 6;
      if (TextIs(op, "<=") || TextIs(op, ">=")) return 7;
      if (TextIs(op, "in")) return noIn ? 0 : 7;
      if (TextIs(op, "<<") || TextIs(op, ">>")) return 8;
      return 0;
    case 3:
      if (TextIs(op, "===") || TextIs(op, "!==")) return 6;
      if (TextIs(op, ">>>")) return 8;
      return 0;
    default:
      return TextIs(op, "instanceof") ? 7 : 0;
  }
}

// Looks at the text alone; the caller must check first that the token is a punctuator, as a string
// literal may hold the same characters.
bool IsAssignOp(std::string_view op) {
  return TextIs(op, "=") || TextIs(op, "+=") || TextIs(op, "-=") || TextIs(op, "*=") || TextIs(op, "/=") || TextIs(op, "%=") ||
         TextIs(op, "<<=") || TextIs(op, ">>=") || TextIs(op, ">>>=") || TextIs(op, "&=") || TextIs(op, "|=") || TextIs(op, "^=");
}

// Holds the nodes' pool (see Node) for the parsing thread: while it is held, the thread
// takes and gives blocks without an atomic exchange each, which waits for the stores of
// the nodes just written and on a long script costs about as much as writing them.
// The parser holds it for one top-level statement at a time, so that another thread
// waits at most that long, and lets it go while an included file is loaded.
class PoolHold {
 public:
  PoolHold() = default;
  // A copy would release the same lock a second time.
  PoolHold(const PoolHold&) = delete;
  PoolHold& operator=(const PoolHold&) = delete;
  ~PoolHold() { Release(); }
  void Take();
  void Release() noexcept;

 private:
  // Set only when this object took the lock itself, so Release never gives up a hold that belongs
  // to another.
  bool held_ = false;
};

// Every parse method starts at the current token and leaves the position behind what it has read.
// References to tokens stay usable after Next because their ring slots are not refilled until much
// later.
class Parser {
 public:
  // The loader and the error list are kept by reference and must outlive the parser.
  Parser(std::string_view source, const IncludeLoader& loader, int includeDepth, std::vector<Diagnostic>& errors)
      : lexer_(source), loader_(loader), includeDepth_(includeDepth), errors_(errors) {}

  NodePtr ParseProgram() {
    auto program = std::make_unique<Node>(NodeKind::Program, 1);
    try {
      while (!AtEnd()) {
        // The hold is taken anew for each statement, which gives waiting threads a turn between
        // two of them.
        hold_.Take();
        ParseStatementInto(program->kids, true);
        hold_.Release();
      }
    } catch (const SyntaxError& e) {
      // A throw skips the release in the loop, so the lock is given back here before the error is
      // stored.
      hold_.Release();
      errors_.push_back({e.line, e.message});
    }
    return program;
  }

 private:
  // Counts one level while it lives. It bounds the recursion, and with it the call stack, however
  // deeply the text nests.
  struct DepthGuard {
    Parser& p;
    explicit DepthGuard(Parser& parser) : p(parser) {
      if (++p.depth_ > kMaxNesting) p.Fail("Statements or expressions are nested too deeply.");
    }
    ~DepthGuard() { --p.depth_; }
  };

  // Tokens are read as the parser looks at them into a ring, so that a token stays where it
  // is (and a reference to it valid) until the parser is far past it; the parser never
  // looks further ahead than kMaxLookahead tokens.
  static constexpr size_t kRing = 4096;
  // Reading 1024 tokens ahead refills at most the slot of token pos_ - 3072, so references to the
  // tokens consumed shortly before stay valid.
  static constexpr size_t kMaxLookahead = 1024;
  // The current token is kept at hand: the parser looks at it far more often than at any other.
  const Token& Peek(size_t ahead = 0) const {
    if (ahead == 0 && current_) [[likely]] return *current_;
    return Fill(ahead);
  }
  // Reads tokens until the wanted one is in the ring. It is const, like Peek, because looking
  // ahead changes only the buffer and not the parser's position. Kept out of line so that the
  // usual path through Peek stays short.
  [[gnu::noinline]] const Token& Fill(size_t ahead) const {
    size_t k = pos_ + ahead;
    while (read_ <= k) {
      if (read_ > 0) {
        // Nothing is read past an End or Error token; it answers for every position behind it.
        const Token& last = ring_[(read_ - 1) % kRing];
        if (last.kind == TokenKind::End || last.kind == TokenKind::Error) return last;
      }
      // The ring's slots are made as the lexer first reaches them: most scripts are far
      // shorter than the ring, and its storage is reserved whole, so no slot ever moves.
      if (read_ < kRing) ring_.emplace_back();
      lexer_.Next(ring_[read_ % kRing]);
      ++read_;
    }
    const Token& tok = ring_[k % kRing];
    // Only the token at pos_ is remembered; a look further ahead must not replace it.
    if (ahead == 0) current_ = &tok;
    return tok;
  }
  bool AtEnd() const { return Peek().kind == TokenKind::End; }
  [[noreturn]] void Fail(const std::string& message) { throw SyntaxError{Peek().line, message}; }
  // Consumes the current token and returns it. An Error token is thrown with the lexer's own
  // message and line, so callers use Next to raise it. End is never passed, however often this is
  // called.
  const Token& Next() {
    const Token& tok = Peek();
    if (tok.kind == TokenKind::Error) throw SyntaxError{tok.line, tok.text};
    if (tok.kind == TokenKind::End) return tok;
    // The position moves, so the remembered token is no longer the current one.
    current_ = nullptr;
    return ring_[pos_++ % kRing];
  }
  // The kind is compared too, so that the string ";" is not taken for a semicolon.
  bool IsPunct(std::string_view p, size_t ahead = 0) const {
    const Token& tok = Peek(ahead);
    return tok.kind == TokenKind::Punct && TextIs(tok.text, p);
  }
  bool IsWord(std::string_view w, size_t ahead = 0) const {
    const Token& tok = Peek(ahead);
    return tok.kind == TokenKind::Identifier && TextIs(tok.text, w);
  }
  bool Accept(std::string_view p) {
    if (!IsPunct(p)) return false;
    Next();
    return true;
  }
  bool AcceptWord(std::string_view w) {
    if (!IsWord(w)) return false;
    Next();
    return true;
  }
  // Names the token for an error message; the contents of strings and numbers are left out.
  std::string Describe(const Token& tok) const {
    switch (tok.kind) {
      case TokenKind::End: return "end of script";
      case TokenKind::String: return "string";
      case TokenKind::Number: return "number";
      case TokenKind::Error: return tok.text;
      default: return "'" + tok.text + "'";
    }
  }
  void Expect(std::string_view p) {
    // Next throws here, so the lexer's message wins over "expected, found".
    if (Peek().kind == TokenKind::Error) Next();
    if (!Accept(p)) Fail("'" + std::string(p) + "' expected, found " + Describe(Peek()) + ".");
  }
  std::string ExpectIdentifier() {
    const Token& tok = Peek();
    if (tok.kind == TokenKind::Error) Next();
    if (tok.kind != TokenKind::Identifier || IsReserved(tok.text))
      Fail("Identifier expected, found " + Describe(tok) + ".");
    // Returns a copy, which does not depend on the token's slot.
    return Next().text;
  }
  std::string ParseDottedName() {
    std::string name = ExpectIdentifier();
    while (IsPunct(".")) {
      Next();
      name += "." + ExpectIdentifier();
    }
    return name;
  }
  // An empty result means that there is no annotation, while "*" is returned as written.
  std::string ParseTypeAnnotation() {
    if (!Accept(":")) return {};
    if (Accept("*")) return "*";
    return ParseDottedName();
  }
  // Automatic semicolon insertion: a ';', or a line break, '}' or the end before the next token.
  void ExpectSemicolon() {
    if (Accept(";")) return;
    // The '}' is left for the enclosing block to consume. In "a = 1" followed by "b = 2" on the
    // next line, the line break ends the first statement.
    if (IsPunct("}") || AtEnd() || Peek().newlineBefore) return;
    if (Peek().kind == TokenKind::Error) Next();
    Fail("';' expected, found " + Describe(Peek()) + ".");
  }
  NodePtr Make(NodeKind kind, int line) { return std::make_unique<Node>(kind, line); }

  // Statements ------------------------------------------------------------

  void ParseStatementInto(NodeList& out, bool topLevel) {
    if (Peek().kind == TokenKind::Directive) {
      ParseDirective(out);
      return;
    }
    out.push_back(ParseStatement(topLevel));
  }

  void ParseDirective(NodeList& out) {
    const Token& tok = Next();
    int line = tok.line;
    if (!TextIs(tok.text, "include")) {
      // #initclip and #endinitclip only mark clip boundaries; #initclip may carry an order.
      if (TextIs(tok.text, "initclip") && Peek().kind == TokenKind::Number && !Peek().newlineBefore) Next();
      return;
    }
    if (Peek().kind != TokenKind::String) Fail("#include needs a file name in quotes.");
    std::string path = Next().text;
    // A ';' on the same line belongs to the directive; left alone it would become an empty
    // statement.
    if (Peek().kind == TokenKind::Punct && TextIs(Peek().text, ";") && !Peek().newlineBefore) Next();
    if (!loader_) throw SyntaxError{line, "The included file '" + path + "' could not be found."};
    // Stops files that include each other in a circle.
    if (includeDepth_ >= 16) throw SyntaxError{line, "#include is nested too deeply."};
    // The loader runs the caller's code, and the included text takes holds of its own.
    hold_.Release();
    // The loader may pass a loader of its own for the files that the included text names in turn;
    // without one the current loader is used again.
    IncludeText inc = loader_(path, line);
    if (!inc.found)
      throw SyntaxError{line, inc.error.empty() ? "The included file '" + path + "' could not be found." : inc.error};
    std::vector<Diagnostic> inner;
    NodePtr program = halvix::ParseProgram(inc.text, inner, inc.nested ? inc.nested : loader_, includeDepth_ + 1);
    // Only the first inner error is passed on, with its line in the included file. Each level adds
    // its file's name, so a fault two levels down ends in "(in b) (in a)".
    if (!inner.empty())
      throw SyntaxError{inner.front().line, inner.front().message + " (in " + inc.name + ")"};
    // The rest of the statement is parsed under the hold again. If an error is thrown before this
    // point, the later Release finds nothing held and does nothing.
    hold_.Take();
    // The included statements take the place of the directive, as if they had been written there.
    for (auto& kid : program->kids) out.push_back(std::move(kid));
  }

  NodePtr ParseBlock() {
    DepthGuard guard(*this);
    auto block = Make(NodeKind::Block, Peek().line);
    Expect("{");
    while (!IsPunct("}")) {
      // Names the missing brace instead of complaining about an unexpected end.
      if (AtEnd()) Fail("'}' expected, found end of script.");
      ParseStatementInto(block->kids, false);
    }
    Next();
    return block;
  }

  // Tries the statement forms by their first word and falls back to an expression statement. Words
  // that are not reserved, such as "on" or "tellTarget", count only when the tokens after them
  // fit, so they can also serve as names.
  NodePtr ParseStatement(bool topLevel) {
    DepthGuard guard(*this);
    const Token& tok = Peek();
    int line = tok.line;
    if (tok.kind == TokenKind::Error) Next();
    if (tok.kind == TokenKind::Punct) {
      // At the start of a statement a '{' opens a block, never an object literal.
      if (TextIs(tok.text, "{")) return ParseBlock();
      if (TextIs(tok.text, ";")) {
        Next();
        return Make(NodeKind::Empty, line);
      }
    }
    if (tok.kind == TokenKind::Identifier) {
      // The view into the token's text is still used after Next, which the ring allows.
      std::string_view w = tok.text;
      if (TextIs(w, "var")) {
        Next();
        auto node = ParseVarList(line, false);
        ExpectSemicolon();
        return node;
      }
      if (TextIs(w, "if")) {
        Next();
        auto node = Make(NodeKind::If, line);
        Expect("(");
        node->kids.push_back(ParseExpression(false));
        Expect(")");
        node->kids.push_back(ParseStatement(false));
        // An "else" goes to the nearest "if": in "if (a) if (b) x; else y;" the inner statement is
        // parsed first and takes it.
        if (AcceptWord("else")) node->kids.push_back(ParseStatement(false));
        return node;
      }
      if (TextIs(w, "while")) {
        Next();
        auto node = Make(NodeKind::While, line);
        Expect("(");
        node->kids.push_back(ParseExpression(false));
        Expect(")");
        node->kids.push_back(ParseStatement(false));
        return node;
      }
      if (TextIs(w, "do")) {
        Next();
        auto node = Make(NodeKind::DoWhile, line);
        node->kids.push_back(ParseStatement(false));
        if (!AcceptWord("while")) Fail("'while' expected, found " + Describe(Peek()) + ".");
        Expect("(");
        node->kids.push_back(ParseExpression(false));
        Expect(")");
        // The ';' after a do loop may be missing even when more code follows on the same line.
        Accept(";");
        return node;
      }
      if (TextIs(w, "for")) return ParseFor();
      if (TextIs(w, "continue") || TextIs(w, "break")) {
        Next();
        auto node = Make(TextIs(w, "break") ? NodeKind::Break : NodeKind::Continue, line);
        // A label must stand on the same line; a name on the next line starts a new statement.
        if (Peek().kind == TokenKind::Identifier && !Peek().newlineBefore && !IsReserved(Peek().text))
          node->text = Next().text;
        ExpectSemicolon();
        return node;
      }
      if (TextIs(w, "return")) {
        Next();
        auto node = Make(NodeKind::Return, line);
        // "return" alone on its line returns nothing, and an expression on the next line is a
        // statement of its own. The Return node then has no kids.
        if (!IsPunct(";") && !IsPunct("}") && !AtEnd() && !Peek().newlineBefore)
          node->kids.push_back(ParseExpression(false));
        ExpectSemicolon();
        return node;
      }
      if (TextIs(w, "throw")) {
        Next();
        auto node = Make(NodeKind::Throw, line);
        if (Peek().newlineBefore) Fail("Expression expected after 'throw'.");
        node->kids.push_back(ParseExpression(false));
        ExpectSemicolon();
        return node;
      }
      if (TextIs(w, "with")) {
        Next();
        auto node = Make(NodeKind::With, line);
        Expect("(");
        node->kids.push_back(ParseExpression(false));
        Expect(")");
        node->kids.push_back(ParseStatement(false));
        return node;
      }
      if (TextIs(w, "switch")) return ParseSwitch();
      if (TextIs(w, "try")) return ParseTry();
      // Without a name after it, "function" starts a function expression and is left to the
      // expression parser.
      if (TextIs(w, "function") && Peek(1).kind == TokenKind::Identifier) {
        Next();
        auto fn = ParseFunctionRest(line, NodeKind::FunctionDecl, false);
        return fn;
      }
      if (TextIs(w, "import")) {
        Next();
        auto node = Make(NodeKind::Import, line);
        node->text = ExpectIdentifier();
        while (Accept(".")) {
          // A '*' can only come last: "import a.b.*" gives the text "a.b" and the wildcard flag.
          if (Accept("*")) {
            node->flags |= kWildcard;
            break;
          }
          node->text += "." + ExpectIdentifier();
        }
        ExpectSemicolon();
        return node;
      }
      if (TextIs(w, "class") || TextIs(w, "interface") ||
          ((TextIs(w, "dynamic") || TextIs(w, "intrinsic")) &&
           (IsWord("class", 1) || IsWord("interface", 1) || IsWord("dynamic", 1) || IsWord("intrinsic", 1))))
        return ParseClass();
      // "on (x);" is an ordinary call; only a '{' behind the closing parenthesis makes it a
      // handler.
      if ((TextIs(w, "on") || TextIs(w, "onClipEvent")) && IsPunct("(", 1) && HandlerFollows()) return ParseHandler();
      if ((TextIs(w, "tellTarget") || TextIs(w, "ifFrameLoaded")) && IsPunct("(", 1)) {
        Next();
        auto node = Make(TextIs(w, "tellTarget") ? NodeKind::TellTarget : NodeKind::IfFrameLoaded, line);
        Expect("(");
        // Parsed as single assignments, because a comma here separates the scene from the frame
        // and is not the comma operator.
        node->kids.push_back(ParseAssignment(false));
        if (node->kind == NodeKind::IfFrameLoaded && Accept(",")) node->kids.push_back(ParseAssignment(false));
        Expect(")");
        auto body = ParseStatement(false);
        // The arguments are read first, but the body goes to the front so that it has the same
        // index with one argument or two.
        node->kids.insert(node->kids.begin(), std::move(body));
        return node;  // kids: body, then the target or the frame (and scene before it)
      }
      // Comes after the keyword tests, so a label is any other name followed by ':'.
      if (IsPunct(":", 1) && !IsReserved(w)) {
        auto node = Make(NodeKind::Labeled, line);
        node->text = Next().text;
        Next();
        node->kids.push_back(ParseStatement(false));
        return node;
      }
      if (TextIs(w, "else") || TextIs(w, "case") || TextIs(w, "default") || TextIs(w, "catch") || TextIs(w, "finally"))
        Fail("Unexpected '" + std::string(w) + "' encountered.");
    }
    auto node = Make(NodeKind::ExprStmt, line);
    node->kids.push_back(ParseExpression(false));
    ExpectSemicolon();
    return node;
  }

  // Looks for the ')' that matches the '(' at token 1 and tests the token behind it, consuming
  // nothing. For "on (release) {" the depth returns to 0 at token 3 and token 4 is the '{'. An
  // end, a lexer error or the lookahead limit counts as no handler.
  bool HandlerFollows() const {
    int depth = 0;
    for (size_t k = 1; k < kMaxLookahead; ++k) {
      const Token& tok = Peek(k);
      if (tok.kind == TokenKind::End || tok.kind == TokenKind::Error) return false;
      if (tok.kind != TokenKind::Punct) continue;
      if (TextIs(tok.text, "(")) ++depth;
      if (TextIs(tok.text, ")") && --depth == 0) return IsPunct("{", k + 1);
    }
    return false;
  }

  // Joins the events with commas into the node's text: on (release, keyPress "a") gives
  // "release,keyPress:a". The only kid is the body.
  NodePtr ParseHandler() {
    int line = Peek().line;
    auto node = Make(TextIs(Peek().text, "on") ? NodeKind::On : NodeKind::OnClipEvent, line);
    Next();
    Expect("(");
    std::string events;
    do {
      std::string ev;
      if (Peek().kind == TokenKind::Identifier && TextIs(Peek().text, "keyPress")) {
        Next();
        if (Peek().kind != TokenKind::String) Fail("keyPress needs a key in quotes.");
        ev = "keyPress:" + Next().text;
      } else {
        ev = ExpectIdentifier();
      }
      if (!events.empty()) events += ",";
      events += ev;
    } while (Accept(","));
    Expect(")");
    node->text = events;
    node->kids.push_back(ParseBlock());
    return node;
  }

  // The caller has consumed "var" and deals with whatever ends the list. noIn reaches the initial
  // values, so that a for loop can still find its "in".
  NodePtr ParseVarList(int line, bool noIn) {
    auto node = Make(NodeKind::Var, line);
    do {
      auto decl = Make(NodeKind::VarDecl, Peek().line);
      decl->text = ExpectIdentifier();
      decl->SetType(ParseTypeAnnotation());
      if (Accept("=")) decl->kids.push_back(ParseAssignment(noIn));
      node->kids.push_back(std::move(decl));
    } while (Accept(","));
    return node;
  }

  // Which kind of loop it is shows only after the first part, so that part is parsed without the
  // "in" operator and the next word decides.
  NodePtr ParseFor() {
    int line = Next().line;
    Expect("(");
    NodePtr init;
    if (IsWord("var")) {
      int vline = Next().line;
      init = ParseVarList(vline, true);
      if (AcceptWord("in")) {
        if (init->kids.size() != 1) Fail("Only one variable is allowed in a for-in loop.");
        return ForInRest(line, std::move(init));
      }
    } else if (!IsPunct(";")) {
      init = ParseExpression(true);
      if (AcceptWord("in")) {
        // The loop stores each key to its left side, so only something that can be assigned to is
        // accepted.
        if (init->kind != NodeKind::Identifier && init->kind != NodeKind::Member && init->kind != NodeKind::Index)
          Fail("Invalid left side of a for-in loop.");
        return ForInRest(line, std::move(init));
      }
    }
    auto node = Make(NodeKind::For, line);
    Expect(";");
    // A For node has four kids, init, test, update and body; a part that is left out is null, so
    // the indexes stay fixed.
    NodePtr test = IsPunct(";") ? nullptr : ParseExpression(false);
    Expect(";");
    NodePtr update = IsPunct(")") ? nullptr : ParseExpression(false);
    Expect(")");
    node->kids.push_back(std::move(init));
    node->kids.push_back(std::move(test));
    node->kids.push_back(std::move(update));
    node->kids.push_back(ParseStatement(false));
    return node;
  }

  // Called with "in" already consumed. The kids are the target, the object and the body; the
  // target is a Var node or an assignable expression.
  NodePtr ForInRest(int line, NodePtr lhs) {
    auto node = Make(NodeKind::ForIn, line);
    node->kids.push_back(std::move(lhs));
    node->kids.push_back(ParseExpression(false));
    Expect(")");
    node->kids.push_back(ParseStatement(false));
    return node;
  }

  // The first kid is the value, followed by one Case node per clause. A clause's own first kid is
  // its test, or null for default, and its statements follow.
  NodePtr ParseSwitch() {
    int line = Next().line;
    auto node = Make(NodeKind::Switch, line);
    Expect("(");
    node->kids.push_back(ParseExpression(false));
    Expect(")");
    Expect("{");
    bool hasDefault = false;
    while (!Accept("}")) {
      auto c = Make(NodeKind::Case, Peek().line);
      if (AcceptWord("case")) {
        c->kids.push_back(ParseExpression(false));
      } else if (AcceptWord("default")) {
        if (hasDefault) Fail("A switch statement may have only one default clause.");
        hasDefault = true;
        c->kids.push_back(nullptr);
      } else {
        Fail("'case' or 'default' expected, found " + Describe(Peek()) + ".");
      }
      Expect(":");
      // Neither label is consumed here, so the outer loop starts the next clause with it.
      while (!IsPunct("}") && !IsWord("case") && !IsWord("default")) {
        if (AtEnd()) Fail("'}' expected, found end of script.");
        ParseStatementInto(c->kids, false);
      }
      node->kids.push_back(std::move(c));
    }
    return node;
  }

  // try { } catch (e[:Type]) { } ... [finally { }]: kids are the block, the finally block
  // (or null) and one Catch node per clause, in source order.
  NodePtr ParseTry() {
    int line = Next().line;
    auto node = Make(NodeKind::Try, line);
    node->kids.push_back(ParseBlock());
    // Keeps index 1 for the finally block, which is read only after the catch clauses.
    node->kids.push_back(nullptr);
    bool untyped = false;
    while (IsWord("catch")) {
      int cline = Next().line;
      // Thrown directly, so that it names the line of this clause and not that of the token after
      // "catch".
      if (untyped) throw SyntaxError{cline, "A catch clause without a type must be the last one."};
      auto clause = Make(NodeKind::Catch, cline);
      Expect("(");
      clause->text = ExpectIdentifier();
      clause->SetType(ParseTypeAnnotation());
      Expect(")");
      // A clause of type "*" counts as untyped, and no clause may follow it.
      untyped = clause->Type().empty() || clause->Type() == "*";
      clause->kids.push_back(ParseBlock());
      node->kids.push_back(std::move(clause));
    }
    if (AcceptWord("finally")) node->kids[1] = ParseBlock();
    // Two kids with a null second one mean that neither a catch nor a finally was found.
    if (node->kids.size() == 2 && !node->kids[1])
      Fail("'catch' or 'finally' expected, found " + Describe(Peek()) + ".");
    return node;
  }

  // After 'function': [get|set] name (params) [:Type] { body } (or ';' when bodiless is allowed).
  NodePtr ParseFunctionRest(int line, NodeKind kind, bool bodiless, bool accessorsAllowed = false) {
    auto fn = Make(kind, line);
    // "get" and "set" are accessors only in front of another name; in "function get(x)" a '('
    // follows and the method itself is called get.
    if (accessorsAllowed && (IsWord("get") || IsWord("set")) && Peek(1).kind == TokenKind::Identifier) {
      fn->flags |= TextIs(Next().text, "get") ? kGetter : kSetter;
    }
    // Only a function expression may leave out its name.
    if (kind != NodeKind::Function || Peek().kind == TokenKind::Identifier) fn->text = ExpectIdentifier();
    // The parameters are wrapped in a Block node, so a function has two kids: the parameters and
    // the body, which is null when there is none.
    auto params = Make(NodeKind::Block, Peek().line);
    Expect("(");
    if (!IsPunct(")")) {
      do {
        auto p = Make(NodeKind::Param, Peek().line);
        p->text = ExpectIdentifier();
        p->SetType(ParseTypeAnnotation());
        params->kids.push_back(std::move(p));
      } while (Accept(","));
    }
    Expect(")");
    fn->SetType(ParseTypeAnnotation());
    fn->kids.push_back(std::move(params));
    // A body is still read where it may be missing; ParseClass then turns it down for interfaces.
    if (bodiless && !IsPunct("{")) {
      ExpectSemicolon();
      fn->kids.push_back(nullptr);
    } else {
      fn->kids.push_back(ParseBlock());
    }
    return fn;
  }

  // Reads the modifiers, the header and then the members in source order. The node's flags
  // describe the class itself, while each member carries flags of its own.
  NodePtr ParseClass() {
    int line = Peek().line;
    unsigned flags = 0;
    while (IsWord("dynamic") || IsWord("intrinsic")) flags |= TextIs(Next().text, "dynamic") ? kDynamic : kIntrinsic;
    bool isInterface = TextIs(Next().text, "interface");
    auto node = Make(isInterface ? NodeKind::Interface : NodeKind::Class, line);
    node->flags = flags;
    node->text = ParseDottedName();
    if (AcceptWord("extends")) {
      std::string extended = ParseDottedName();
      if (isInterface) {
        // An interface may extend several others, so they go into the list of names, where a class
        // keeps what it implements; a class has one base, stored as its type.
        node->MutableNames().push_back(std::move(extended));
        while (Accept(",")) node->MutableNames().push_back(ParseDottedName());
      } else {
        node->SetType(std::move(extended));
      }
    }
    if (!isInterface && AcceptWord("implements")) {
      do node->MutableNames().push_back(ParseDottedName());
      while (Accept(","));
    }
    Expect("{");
    // Methods of an intrinsic class may also go without a body.
    bool bodiless = isInterface || (flags & kIntrinsic);
    while (!Accept("}")) {
      if (AtEnd()) Fail("'}' expected, found end of script.");
      if (Accept(";")) continue;
      int mline = Peek().line;
      unsigned mflags = 0;
      // The modifiers may come in any order, and a repeated one changes nothing.
      while (true) {
        if (AcceptWord("static")) mflags |= kStatic;
        else if (AcceptWord("public")) mflags |= kPublic;
        else if (AcceptWord("private")) mflags |= kPrivate;
        else break;
      }
      if (AcceptWord("function")) {
        if (isInterface && mflags & kStatic) Fail("Interface members cannot be static.");
        auto fn = ParseFunctionRest(mline, NodeKind::FunctionDecl, bodiless, true);
        // Thrown with the line on which the member starts, as the parser already stands behind the
        // body.
        if (isInterface && fn->kid(1)) throw SyntaxError{mline, "Interface methods cannot have a body."};
        fn->flags |= mflags;
        node->kids.push_back(std::move(fn));
      } else if (AcceptWord("var")) {
        if (isInterface) Fail("Interfaces may not contain variables.");
        auto vars = ParseVarList(mline, false);
        ExpectSemicolon();
        // Both the single declarations and the Var node around them get the flags.
        for (auto& decl : vars->kids) decl->flags |= mflags;
        vars->flags = mflags;
        node->kids.push_back(std::move(vars));
      } else {
        Fail("Unexpected " + Describe(Peek()) + " in a class body; 'var' or 'function' expected.");
      }
    }
    return node;
  }

  // Expressions -----------------------------------------------------------

  NodePtr ParseExpression(bool noIn) {
    // A lone expression is returned as it is. "a, b, c" becomes one Sequence with three kids and
    // not a nested pair.
    auto first = ParseAssignment(noIn);
    if (!IsPunct(",")) return first;
    auto seq = Make(NodeKind::Sequence, first->line);
    seq->kids.push_back(std::move(first));
    while (Accept(",")) seq->kids.push_back(ParseAssignment(noIn));
    return seq;
  }

  static bool IsAssignable(const Node& n) {
    return n.kind == NodeKind::Identifier || n.kind == NodeKind::Member || n.kind == NodeKind::Index;
  }

  // The left side is parsed as an ordinary expression and judged only once an assignment operator
  // follows. The node keeps the operator as its text, so "+=" is not split up.
  NodePtr ParseAssignment(bool noIn) {
    DepthGuard guard(*this);
    auto left = ParseConditional(noIn);
    if (Peek().kind == TokenKind::Punct && IsAssignOp(Peek().text)) {
      // this as the target is the code generator's to judge: SWF 4 stores to it.
      if (!IsAssignable(*left) && left->kind != NodeKind::This)
        Fail("The left side of an assignment must be a variable or property.");
      auto node = Make(NodeKind::Assign, Peek().line);
      node->kids.reserve(2);
      node->text = Next().text;
      node->kids.push_back(std::move(left));
      // Recursing on the right makes "a = b = c" mean "a = (b = c)".
      node->kids.push_back(ParseAssignment(noIn));
      return node;
    }
    return left;
  }

  NodePtr ParseConditional(bool noIn) {
    auto test = ParseBinary(1, noIn);
    if (!IsPunct("?")) return test;
    auto node = Make(NodeKind::Conditional, Next().line);
    node->kids.push_back(std::move(test));
    // The middle part is closed off by '?' and ':', so "in" is allowed there even in the head of a
    // for loop.
    node->kids.push_back(ParseAssignment(false));
    Expect(":");
    node->kids.push_back(ParseAssignment(noIn));
    return node;
  }

  // Climbs by precedence: it takes operators of at least minPrec and parses each right side one
  // level higher. In "a - b - c" the first right side is only b, because '-' has 9 and 10 is asked
  // for, so the result is (a - b) - c. In "a + b * c" the right side takes b * c, as '*' has 10.
  NodePtr ParseBinary(int minPrec, bool noIn) {
    auto left = ParseUnary();
    int chained = 0;
    while (true) {
      const Token& tok = Peek();
      if (tok.kind != TokenKind::Punct && tok.kind != TokenKind::Identifier) break;
      // "instanceof" and "in" are words as well, but they are ranked by BinaryPrecedence.
      bool word = tok.kind == TokenKind::Identifier && !TextIs(tok.text, "instanceof") && !TextIs(tok.text, "in");
      if (word && !IsWordOperator(1)) break;
      int prec = word ? WordPrecedence(tok.text) : BinaryPrecedence(tok.text, noIn);
      if (prec < minPrec || prec == 0) break;
      // Each operator of a chain deepens the tree by one level.
      if (depth_ + ++chained > kMaxNesting) Fail("Expression is too complex.");
      // "and" and "or" are given Binary nodes, unlike "&&" and "||".
      bool logical = TextIs(tok.text, "&&") || TextIs(tok.text, "||");
      auto node = Make(logical ? NodeKind::Logical : NodeKind::Binary, tok.line);
      node->kids.reserve(2);
      node->text = Next().text;
      DepthGuard guard(*this);
      // The operator's node is made and its token read before this call, since tok no longer names
      // the current token afterwards.
      auto right = ParseBinary(prec + 1, noIn);
      node->kids.push_back(std::move(left));
      node->kids.push_back(std::move(right));
      left = std::move(node);
    }
    return left;
  }

  // Whether the token ahead starts an operand.
  bool StartsOperand(size_t ahead) const {
    // A word operator cannot be an operand, so in "a add eq" the "add" is not taken as an
    // operator.
    const Token& tok = Peek(ahead);
    switch (tok.kind) {
      case TokenKind::Identifier: return WordPrecedence(tok.text) == 0;
      case TokenKind::Number: case TokenKind::String: return true;
      case TokenKind::Punct:
        return TextIs(tok.text, "(") || TextIs(tok.text, "[") || TextIs(tok.text, "{") || TextIs(tok.text, "!") || TextIs(tok.text, "-") ||
               TextIs(tok.text, "+") || TextIs(tok.text, "~") || TextIs(tok.text, "++") || TextIs(tok.text, "--");
      default: return false;
    }
  }

  // A word operator stands where an operator may stand and an operand follows it; a word
  // on a new line that is followed by '(' starts a call statement instead.
  bool IsWordOperator(size_t ahead) const {
    // In "a add b" a name follows, so "add" joins the two; in "a add;" nothing does, and the word
    // is no operator. Each word can therefore also be a variable's name.
    const Token& tok = Peek();
    if (tok.kind != TokenKind::Identifier || WordPrecedence(tok.text) == 0) return false;
    if (tok.newlineBefore && Peek(ahead).kind == TokenKind::Punct && std::string_view(Peek(ahead).text) == "(") return false;
    return StartsOperand(ahead);
  }

  NodePtr ParseUnary() {
    DepthGuard guard(*this);
    const Token& tok = Peek();
    // "not" is an operator only when an operand follows; otherwise it is a plain name.
    bool unary = (tok.kind == TokenKind::Punct &&
                  (TextIs(tok.text, "!") || TextIs(tok.text, "-") || TextIs(tok.text, "+") || TextIs(tok.text, "~") ||
                   TextIs(tok.text, "++") || TextIs(tok.text, "--"))) ||
                 (tok.kind == TokenKind::Identifier &&
                  (TextIs(tok.text, "typeof") || TextIs(tok.text, "void") || TextIs(tok.text, "delete") ||
                   (TextIs(tok.text, "not") && StartsOperand(1))));
    if (!unary) return ParsePostfix();
    auto node = Make(NodeKind::Unary, tok.line);
    node->text = Next().text;
    // Recurses so that prefixes can be stacked, as in "!-a", with the innermost one applied first.
    auto operand = ParseUnary();
    if ((TextIs(node->text, "++") || TextIs(node->text, "--")) && !IsAssignable(*operand))
      Fail("Invalid operand of '" + node->text + "'.");
    // A minus in front of a number literal is folded into it: "-5" is a Number node holding -5,
    // and no Unary node remains in the tree.
    if (TextIs(node->text, "-") && operand->kind == NodeKind::Number) {
      operand->number = -operand->number;
      return operand;
    }
    node->kids.push_back(std::move(operand));
    return node;
  }

  NodePtr ParsePostfix() {
    auto expr = ParseCallOrMember(ParsePrimaryOrNew());
    // On a new line "++" belongs to the next statement: "a", a line break and "++b" are two
    // statements.
    if (Peek().kind == TokenKind::Punct && (TextIs(Peek().text, "++") || TextIs(Peek().text, "--")) && !Peek().newlineBefore) {
      if (!IsAssignable(*expr)) Fail("Invalid operand of '" + Peek().text + "'.");
      auto node = Make(NodeKind::Postfix, Peek().line);
      node->text = Next().text;
      node->kids.push_back(std::move(expr));
      return node;
    }
    return expr;
  }

  // Reads the operand without the calls that follow it. For "new a.b(c)" the callee is a.b and the
  // parentheses are the arguments of "new". In "new new X()()" the inner "new" takes the first
  // pair and the outer one the second.
  NodePtr ParsePrimaryOrNew() {
    if (!IsWord("new")) return ParsePrimary();
    DepthGuard guard(*this);
    auto node = Make(NodeKind::New, Next().line);
    // The callee: a member expression without calls.
    NodePtr callee = ParsePrimaryOrNew();
    while (true) {
      if (Accept(".")) {
        auto m = Make(NodeKind::Member, callee->line);
        m->text = ExpectIdentifier();
        m->kids.push_back(std::move(callee));
        callee = std::move(m);
      } else if (IsPunct("[")) {
        Next();
        auto m = Make(NodeKind::Index, callee->line);
        m->kids.push_back(std::move(callee));
        m->kids.push_back(ParseExpression(false));
        Expect("]");
        callee = std::move(m);
      } else {
        break;
      }
    }
    node->kids.push_back(std::move(callee));
    // The arguments may be left out, and "new X" then yields the same node as "new X()": the
    // callee as the only kid.
    if (Accept("(")) ParseArguments(*node);
    return node;
  }

  // Starts behind the '(' and appends to the node, whose first kid is already the callee. Each
  // argument is a single assignment, as the comma separates them.
  void ParseArguments(Node& call) {
    if (Accept(")")) return;
    do call.kids.push_back(ParseAssignment(false));
    while (Accept(","));
    Expect(")");
  }

  // Wraps the expression once per link, so the last link ends up on top: "a.b(c)" is a Call whose
  // first kid is the Member b of a.
  NodePtr ParseCallOrMember(NodePtr expr) {
    int chained = 0;
    while (true) {
      if (IsPunct(".") || IsPunct("[") || IsPunct("(")) {
        // Every link puts the tree one level deeper though nothing recurses here, so the links are
        // counted by hand.
        if (depth_ + ++chained > kMaxNesting) Fail("Expression is too complex.");
      }
      if (Accept(".")) {
        auto m = Make(NodeKind::Member, Peek().line);
        const Token& name = Peek();
        // Reserved words are valid property names after a dot.
        if (name.kind != TokenKind::Identifier) Fail("Identifier expected, found " + Describe(name) + ".");
        m->text = Next().text;
        m->kids.push_back(std::move(expr));
        expr = std::move(m);
      } else if (IsPunct("[")) {
        auto m = Make(NodeKind::Index, Next().line);
        m->kids.push_back(std::move(expr));
        m->kids.push_back(ParseExpression(false));
        Expect("]");
        expr = std::move(m);
      } else if (IsPunct("(")) {
        auto call = Make(NodeKind::Call, Next().line);
        call->kids.push_back(std::move(expr));
        ParseArguments(*call);
        expr = std::move(call);
      } else {
        return expr;
      }
    }
  }

  NodePtr ParsePrimary() {
    DepthGuard guard(*this);
    const Token& tok = Peek();
    int line = tok.line;
    switch (tok.kind) {
      case TokenKind::Number: {
        auto n = Make(NodeKind::Number, line);
        n->number = Next().number;
        return n;
      }
      case TokenKind::String: {
        auto n = Make(NodeKind::String, line);
        n->text = Next().text;
        return n;
      }
      case TokenKind::Identifier: {
        std::string_view w = tok.text;
        // These words are reserved but stand for values, so they are handled ahead of the check
        // for reserved words.
        if (TextIs(w, "true") || TextIs(w, "false") || TextIs(w, "null") || TextIs(w, "this") || TextIs(w, "super")) {
          NodeKind k = TextIs(w, "true") ? NodeKind::True : TextIs(w, "false") ? NodeKind::False
                     : TextIs(w, "null") ? NodeKind::Null : TextIs(w, "this") ? NodeKind::This : NodeKind::Super;
          Next();
          return Make(k, line);
        }
        if (TextIs(w, "function")) {
          Next();
          return ParseFunctionRest(line, NodeKind::Function, false);
        }
        if (IsReserved(w)) Fail("Unexpected '" + std::string(w) + "' encountered.");
        auto n = Make(NodeKind::Identifier, line);
        n->text = Next().text;
        return n;
      }
      case TokenKind::Punct: {
        // Parentheses leave no node of their own; the grouping shows only in the shape of the
        // tree.
        if (TextIs(tok.text, "(")) {
          Next();
          auto e = ParseExpression(false);
          Expect(")");
          return e;
        }
        if (TextIs(tok.text, "[")) {
          Next();
          auto a = Make(NodeKind::ArrayLiteral, line);
          while (!Accept("]")) {
            // A comma where an element should stand makes an Undefined element: "[1,,2]" has three
            // elements. A comma after the last element adds none.
            if (IsPunct(",")) {
              Next();
              a->kids.push_back(Make(NodeKind::Undefined, line));
              continue;
            }
            a->kids.push_back(ParseAssignment(false));
            if (!IsPunct("]")) Expect(",");
          }
          return a;
        }
        if (TextIs(tok.text, "{")) {
          Next();
          auto o = Make(NodeKind::ObjectLiteral, line);
          while (!Accept("}")) {
            auto p = Make(NodeKind::Property, Peek().line);
            const Token& key = Peek();
            // Reserved words are accepted as property names here as well as quoted strings.
            if (key.kind == TokenKind::Identifier || key.kind == TokenKind::String) {
              p->text = Next().text;
            } else if (key.kind == TokenKind::Number) {
              double v = Next().number;
              p->text = v == (long long)v ? FormatC("%lld", (long long)v) : FormatC("%.15g", v);
            } else {
              Fail("Property name expected, found " + Describe(key) + ".");
            }
            Expect(":");
            p->kids.push_back(ParseAssignment(false));
            o->kids.push_back(std::move(p));
            // A comma before the closing '}' is allowed, because the loop then finds the '}' at
            // once.
            if (!IsPunct("}")) Expect(",");
          }
          return o;
        }
        break;
      }
      case TokenKind::Error:
        // Throws the lexer's message, so the general one below is not reached.
        Next();
        break;
      default:
        break;
    }
    Fail("Unexpected " + Describe(tok) + " encountered.");
  }

  mutable Lexer lexer_;
  // The full capacity is reserved at once, because growing the vector would move the tokens that
  // references point to.
  mutable std::vector<Token> ring_ = [] {
    std::vector<Token> ring;
    ring.reserve(kRing);
    return ring;
  }();
  mutable size_t read_ = 0;  // tokens read from the lexer
  // Null when the current token must be looked up again, as after Next.
  mutable const Token* current_ = nullptr;
  // Counts on without wrapping; the slot is the number modulo kRing.
  size_t pos_ = 0;           // the current token's number
  int depth_ = 0;
  const IncludeLoader& loader_;
  int includeDepth_;
  PoolHold hold_;
  std::vector<Diagnostic>& errors_;
};

}  // namespace

namespace {

// Blocks of one node each, and the kids lists' storage in blocks of 16, 32 and 64 bytes,
// carved in turn from 64 KiB slabs, so that a tree's nodes and lists lie together in the
// order the parser made them; freed blocks are reused. The pool serves every thread and
// lives as long as the process, so that a tree may be freed on another thread than the
// one that parsed it, and at any point of the process's exit.
struct NodePool {
  // A spin lock: taking a block is a few instructions, and threads seldom meet here.
  // A tree is freed under one hold of the lock (see Node's delete); `holder` is the
  // thread that holds it then, whose blocks go back without taking it again.
  std::atomic<bool> busy{false};
  // A default thread id means that no thread holds the lock for more than a single block.
  std::atomic<std::thread::id> holder{};
  // After a failed attempt a thread only reads until the lock looks free, which spares the owner's
  // cache line, and yields meanwhile.
  void Lock() {
    while (busy.exchange(true, std::memory_order_acquire))
      while (busy.load(std::memory_order_relaxed)) std::this_thread::yield();
  }
  void Unlock() { busy.store(false, std::memory_order_release); }
  // Relaxed order is enough: a thread's own id is stored here only by that thread, so a match
  // cannot come from another one.
  bool HeldHere() const { return holder.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
  // The link lies inside the freed block itself, so each block size must have room for a pointer.
  struct FreeBlock {
    FreeBlock* next;
  };
  static constexpr size_t kLine = 64;
  // Rounded up to a multiple of the strictest standard alignment: with 16, a size of 100 would
  // take 112.
  static constexpr size_t kNodeBlock = (sizeof(Node) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                                       alignof(std::max_align_t);
  // Block sizes by class: class 0 holds a node, the others a kids list.
  static constexpr size_t kBlock[] = {kNodeBlock, 16, 32, 64};
  // Must equal the number of entries in kBlock, since both are indexed by class.
  static constexpr int kClasses = 4;
  // The class of a list of `bytes`, -1 when the list is longer than the pool serves.
  static int ListClass(size_t bytes) { return bytes <= 16 ? 1 : bytes <= 32 ? 2 : bytes <= 64 ? 3 : -1; }
  // Slabs double from 64 KiB to 2 MiB. They ask for no huge pages: on a busy machine the
  // kernel may stall the first compile for hundreds of milliseconds gathering them.
  static constexpr size_t kFirstSlab = 64 << 10;
  static constexpr size_t kLargeSlab = 2 << 20;
  std::vector<void*> slabs;  // never freed: the pool lives as long as the process
  FreeBlock* free[kClasses] = {};
  char* next = nullptr;
  char* end = nullptr;
  size_t current = 0;  // the slab blocks are carved from
  size_t live = 0;     // blocks taken and not given back

  // Indexes 0 to 5 give 64, 128, 256, 512, 1024 and 2048 KiB, and later slabs stay at the last
  // size.
  static size_t SlabSize(size_t index) { return std::min(kLargeSlab, kFirstSlab << std::min<size_t>(index, 5)); }

  // Prefers a freed block of the class and carves a new one only when there is none. The caller
  // must hold the lock.
  void* Take(int cls) {
    if (FreeBlock* b = free[cls]) {
      free[cls] = b->next;
      ++live;
      return b;
    }
    // A node starts on a cache line, so that it spans as few lines as it can.
    const size_t align = cls == 0 ? kLine : alignof(std::max_align_t);
    // Adds the bytes missing to the next multiple of align: an address ending in 0x50 needs 0x30
    // more for 64. The result may lie beyond the slab's end, so that is tested before the
    // subtraction.
    char* p = next ? next + (-reinterpret_cast<uintptr_t>(next) & (align - 1)) : nullptr;
    if (!p || p > end || size_t(end - p) < kBlock[cls]) [[unlikely]]
      p = NextSlab();
    next = p + kBlock[cls];
    // The blocks carved next are written soon: their lines are asked for ahead.
    if (size_t(end - next) > 4096) __builtin_prefetch(next + 4096, 1);
    ++live;
    return p;
  }
  // Moves on to the next slab, made when there is none; returns its start.
  [[gnu::noinline]] char* NextSlab() {
    // After a reset the later slabs still exist and are used again before a new one is made.
    if (current + 1 < slabs.size()) {
      ++current;
    } else {
      size_t size = SlabSize(slabs.size());
      // The size must be a multiple of the alignment, which every slab size is.
      void* slab = std::aligned_alloc(kLine, size);
      if (!slab) throw std::bad_alloc();
      slabs.push_back(slab);
      current = slabs.size() - 1;
    }
    char* p = static_cast<char*>(slabs[current]);
    end = p + SlabSize(current);
    return p;
  }
  // The class must be the one the block was taken with, or a later Take would hand out a block of
  // the wrong size. The caller holds the lock.
  void Give(void* p, int cls) {
    auto* b = static_cast<FreeBlock*>(p);
    b->next = free[cls];
    free[cls] = b;
    // Once every tree is gone, blocks are carved from the first slab on
    // again, in address order: a tree built from the free lists would lie
    // scattered over the slabs in the order the last one was freed, and
    // walking and freeing a scattered tree costs several times a compact one.
    if (--live == 0) {
      // The lists must be emptied together with the reset, or the same memory would be handed out
      // twice: once from a list and once by carving.
      for (FreeBlock*& f : free) f = nullptr;
      current = 0;
      next = static_cast<char*>(slabs[0]);
      end = next + SlabSize(0);
    }
  }
};

// Made on first use and never deleted, so no destructor at exit can take the pool away from trees
// that are still alive.
NodePool& Pool() {
  static NodePool* pool = new NodePool;
  return *pool;
}

void PoolHold::Take() {
  NodePool& pool = Pool();
  // When the thread already holds the pool through another object, this one stays without a hold
  // and its Release does nothing. Locking again would wait forever.
  if (held_ || pool.HeldHere()) return;
  pool.Lock();
  pool.holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
  held_ = true;
}

void PoolHold::Release() noexcept {
  if (!held_) return;
  NodePool& pool = Pool();
  // Cleared before the unlock; afterwards it could wipe out the id of the next thread to hold the
  // pool.
  pool.holder.store(std::thread::id(), std::memory_order_relaxed);
  pool.Unlock();
  held_ = false;
}

// Takes a block with or without locking, depending on whether this thread already holds the pool.
void* TakeBlock(int cls) {
  NodePool& pool = Pool();
  if (pool.HeldHere()) return pool.Take(cls);
  pool.Lock();
  // A failed slab allocation throws out of Take; without the unlock every other thread would spin
  // forever.
  try {
    void* p = pool.Take(cls);
    pool.Unlock();
    return p;
  } catch (...) {
    pool.Unlock();
    throw;
  }
}

void GiveBlock(void* p, int cls) noexcept {
  NodePool& pool = Pool();
  if (pool.HeldHere()) {
    pool.Give(p, cls);
    return;
  }
  pool.Lock();
  pool.Give(p, cls);
  pool.Unlock();
}

}  // namespace

void* Node::operator new(size_t size) {
  // A class derived from Node may be larger, so its objects come from the general heap. The delete
  // operators must apply the same test.
  if (size != sizeof(Node)) return ::operator new(size);
  return TakeBlock(0);
}

// Frees memory only and runs no destructor; new needs it when a constructor throws.
void Node::operator delete(void* p, size_t size) noexcept {
  if (!p) return;
  if (size != sizeof(Node)) {
    ::operator delete(p);
    return;
  }
  GiveBlock(p, 0);
}

// As a destroying delete it runs the destructor itself, which lets it take the lock before the
// kids are freed. Their deletes come back here, find the pool held by this thread and take the
// short way, so a whole tree costs one lock.
void Node::operator delete(Node* p, std::destroying_delete_t) noexcept {
  if (!p) return;
  NodePool& pool = Pool();
  if (pool.HeldHere()) {
    PrefetchNodesAfter(p);
    p->~Node();
    // Must follow the destructor, because giving the block back overwrites its first bytes with
    // the link.
    pool.Give(p, 0);
    return;
  }
  pool.Lock();
  pool.holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
  p->~Node();
  pool.Give(p, 0);
  pool.holder.store(std::thread::id(), std::memory_order_relaxed);
  pool.Unlock();
}

// Lists of up to 64 bytes are rounded up to a pool block, so 40 bytes take 64; longer ones use the
// general heap.
void* NodeListStorage::Take(size_t bytes) {
  const int cls = NodePool::ListClass(bytes);
  return cls < 0 ? ::operator new(bytes) : TakeBlock(cls);
}

// Needs the same byte count as Take, since it alone tells whether the memory belongs to the pool
// and to which class.
void NodeListStorage::Give(void* p, size_t bytes) noexcept {
  if (!p) return;
  const int cls = NodePool::ListClass(bytes);
  if (cls < 0)
    ::operator delete(p);
  else
    GiveBlock(p, cls);
}

// Returns a Program node even after a syntax error, so the caller must look at errors to tell
// whether the script was read to its end. Included files are parsed through this function too, one
// level deeper each time.
NodePtr ParseProgram(std::string_view source, std::vector<Diagnostic>& errors, const IncludeLoader& loader,
                     int includeDepth) {
  Parser parser(source, loader, includeDepth, errors);
  return parser.ParseProgram();
}

}  // namespace halvix
