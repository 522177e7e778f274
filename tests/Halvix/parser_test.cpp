// Parsing of statements, expressions and AS2 declarations; syntax errors and their lines.

#include "Halvix/parser.h"

#include "Halvix/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace halvix;

namespace {

// Acceptance here means no diagnostics and at least one top-level statement. The trees themselves
// are not looked at, so a construct parsed into the wrong shape passes this test; the tests below
// check shapes.
TEST(HalvixParser, AcceptsTheLanguage) {
  const char* sources[] = {
      "var a:Number = 1, b, c:String = \"x\";",
      "if (a) b(); else if (c) d(); else { e(); }",
      "for (var i = 0; i < 10; i++) ; for (;;) break; for (k in o) {} for (var k2 in o) {}",
      "while (x--) {} do x++; while (x < 5)",
      "switch (x) { case 1: case 2: y(); break; default: z(); }",
      "try { f(); } catch (e:Error) { } finally { }",
      "try { f(); } catch (e:a.Bad) { } catch (e:Error) { } catch (e) { } finally { }",
      "lbl: for (;;) { continue lbl; }",
      "with (o) { a = 1; }",
      "function f(a:Number, b):Void { return; }",
      "var g = function (x) { return x * 2; };",
      "a = b ? c : d; a += 1; a >>>= 2; a = (b, c); a = !b && c || d;",
      "x = typeof y; delete o.p; void 0; x = y instanceof Z; x = -y + +z - ~w;",
      "x = new A.B.C(1)(2); y = new D; o.m()[\"k\"].n = 1;",
      "x = {a: 1, \"b\": 2, 3: [1, , 3]};",
      "tellTarget(\"/mc\") { play(); } ifFrameLoaded(\"Scene 1\", 10) stop();",
      "import a.b.C; import a.b.*;",
      "on (press, release, keyPress \"<Left>\") { trace(1); }",
      "onClipEvent (enterFrame) { _x++; }",
      ("dynamic class a.B extends C implements D, E { private static var x:Number = 1; function B() {} "
       "public function get y():Number { return 1; } function set y(v:Number):Void {} }"),
      "intrinsic class Thing { function f(a:Number):String; var v; }",
      "interface a.I extends J, K { function f():Void; }",
      "x = 1\ny = 2\nreturn\nz",
      "#initclip\nx = 1;\n#endinitclip\n#initclip 2\ny = 1;\n#endinitclip",
      "a\n++b",
      "trace(\"caf\\u00e9 \\x41 \\n\");",
  };
  for (const char* s : sources) {
    std::vector<Diagnostic> errors;
    NodePtr program = ParseProgram(s, errors);
    EXPECT_TRUE(errors.empty()) << s << ": " << (errors.empty() ? "" : errors[0].message);
    EXPECT_FALSE(program->kids.empty()) << s;
  }
}

// Shape of an expression statement: operators in prefix form, operands by name.
std::string Shape(const Node& n) {
  // Compact form for comparing trees as text. Numbers are cut to int, an assignment prints "="
  // whatever operator was written, and a unary node does not show on which side its operator
  // stood. Other kinds give "?", so a case that needs them must extend the switch first.
  switch (n.kind) {
    case NodeKind::Identifier: return n.text;
    case NodeKind::Number: return std::to_string(int(n.number));
    case NodeKind::Binary: case NodeKind::Logical:
      return "(" + n.text + " " + Shape(*n.kids[0]) + " " + Shape(*n.kids[1]) + ")";
    case NodeKind::Unary: return "(" + n.text + " " + Shape(*n.kids[0]) + ")";
    // The first child is the called expression and the rest are arguments: add(1, 2) gives "(call
    // add 1 2)".
    case NodeKind::Call: {
      std::string s = "(call " + Shape(*n.kids[0]);
      for (size_t k = 1; k < n.kids.size(); ++k) s += " " + Shape(*n.kids[k]);
      return s + ")";
    }
    case NodeKind::Assign: return "(= " + Shape(*n.kids[0]) + " " + Shape(*n.kids[1]) + ")";
    default: return "?";
  }
}

// The word operators share the levels of their symbols and group to the left with them. In "a && b
// and c || d" the first two operators are equals, so the tree is ((a && b) and c) || d. The node
// text keeps the spelling of the source, which is why "and" and "&&" appear differently in the
// expected shapes.
TEST(HalvixParser, WordOperatorsBindLikeTheirSymbols) {
  const std::pair<const char*, const char*> cases[] = {
      {"a or b and c;", "(or a (and b c))"},
      {"a && b and c || d;", "(|| (and (&& a b) c) d)"},
      {"a eq b and c ne d;", "(and (eq a b) (ne c d))"},
      {"a lt b eq c ge d;", "(eq (lt a b) (ge c d))"},
      {"a add b + c add d;", "(add (+ (add a b) c) d)"},
      {"a add b * c;", "(add a (* b c))"},
      {"not a and not (b);", "(and (not a) (not b))"},
      {"a le b or c gt d;", "(or (le a b) (gt c d))"},
      // Without an operand after it, or where an operand stands, a word is a name.
      {"add(1, 2);", "(call add 1 2)"},
      {"x = not;", "(= x not)"},
      {"f(and, or);", "(call f and or)"},
  };
  for (const auto& [source, shape] : cases) {
    std::vector<Diagnostic> errors;
    NodePtr p = ParseProgram(source, errors);
    ASSERT_TRUE(errors.empty()) << source << ": " << errors[0].message;
    // Exactly one statement is required, since a word wrongly taken as a name could otherwise
    // split the source and leave a plausible first half.
    ASSERT_EQ(p->kids.size(), 1u) << source;
    // The outer index picks the statement, the inner one the expression it wraps.
    EXPECT_EQ(Shape(*p->kids[0]->kids[0]), shape) << source;
  }
  // A word at the start of a line followed by '(' starts a call statement.
  std::vector<Diagnostic> errors;
  // Both words follow a line break, but only "add" has a parenthesis after it. It therefore begins
  // a statement of its own, while "and b" continues the assignment before it: three statements
  // from four lines.
  NodePtr p = ParseProgram("x = a\nadd(1)\ny = a\nand b", errors);
  ASSERT_TRUE(errors.empty());
  ASSERT_EQ(p->kids.size(), 3u);
  EXPECT_EQ(Shape(*p->kids[1]->kids[0]), "(call add 1)");
  EXPECT_EQ(Shape(*p->kids[2]->kids[0]), "(= y (and a b))");
}

TEST(HalvixParser, AutomaticSemicolonsFollowTheRestrictedProductions) {
  std::vector<Diagnostic> errors;
  // "return" followed by a line break returns nothing; "a\n++b" is two statements.
  NodePtr p = ParseProgram("function f() { return\n1; }\na\n++b", errors);
  ASSERT_TRUE(errors.empty());
  // Child 1 of a function declaration is its body.
  const Node& body = *p->kids[0]->kids[1];
  // The break after "return" ends that statement, so the 1 becomes a second statement of the body
  // and the return node has no child.
  ASSERT_EQ(body.kids.size(), 2u);
  EXPECT_EQ(body.kids[0]->kind, NodeKind::Return);
  EXPECT_TRUE(body.kids[0]->kids.empty());
  // The function, "a" and "++b" make three; the increment must belong to b, as a prefix, and not
  // to the a on the line above.
  ASSERT_EQ(p->kids.size(), 3u);
  EXPECT_EQ(p->kids[2]->kids[0]->kind, NodeKind::Unary);
}

// Follows the tree down its left side from the loosest operator to the tightest: the source groups
// as x = (((1 + (2 * 3)) == 7) && (!y)). Each step checks the operator text of one node.
TEST(HalvixParser, BuildsPrecedenceIntoTheTree) {
  std::vector<Diagnostic> errors;
  NodePtr p = ParseProgram("x = 1 + 2 * 3 == 7 && !y;", errors);
  ASSERT_TRUE(errors.empty());
  const Node& assign = *p->kids[0]->kids[0];
  ASSERT_EQ(assign.kind, NodeKind::Assign);
  const Node& andNode = *assign.kids[1];
  EXPECT_EQ(andNode.text, "&&");
  EXPECT_EQ(andNode.kids[0]->text, "==");
  EXPECT_EQ(andNode.kids[0]->kids[0]->text, "+");
  EXPECT_EQ(andNode.kids[0]->kids[0]->kids[1]->text, "*");
}

TEST(HalvixParser, ReportsSyntaxErrorsAtTheirLine) {
  struct Case {
    const char* source;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"x = ;", 1, "Unexpected ';' encountered."},
      {"trace(1);\ntrace(2;\n", 2, "')' expected, found ';'."},
      {"if (a) {\n  b();\n", 3, "'}' expected, found end of script."},
      {"var 1x;", 1, "Malformed number."},
      {"\n\nx = \"open;\n", 3, "String literal was not properly terminated."},
      {"a = 1\n/* never closed\n\n", 2, "Unterminated comment."},
      {"x = 1 +;\n", 1, "Unexpected ';' encountered."},
      {"\n1 = x;", 2, "The left side of an assignment must be a variable or property."},
      {"x = y z;", 1, "';' expected, found 'z'."},
      {"else x();", 1, "Unexpected 'else' encountered."},
      {"#pragma once", 1, "Unknown directive '#pragma'."},
      {"#include \"missing.as\"", 1, "The included file 'missing.as' could not be found."},
      {"switch (x) { default: a(); default: b(); }", 1, "A switch statement may have only one default clause."},
      {"try { }", 1, "'catch' or 'finally' expected, found end of script."},
      {"try { } catch (e) { }\ncatch (f:Error) { }", 2, "A catch clause without a type must be the last one."},
      {"try { } finally { } catch (e) { }", 1, "Unexpected 'catch' encountered."},
      {"x = @;", 1, "Unexpected '@' encountered."},
      {"x = a ? b;", 1, "':' expected, found ';'."},
  };
  for (const Case& c : cases) {
    std::vector<Diagnostic> errors;
    ParseProgram(c.source, errors);
    // This has to stop the test on a wrong count, because the next lines read element 0.
    ASSERT_EQ(errors.size(), 1u) << c.source;
    EXPECT_EQ(errors[0].line, c.line) << c.source;
    EXPECT_EQ(errors[0].message, c.message) << c.source;
  }
}

// Recursive descent uses stack for each level, so 100000 levels would exhaust it without a limit.
// Brackets, blocks, array literals, prefix operators and chained assignments are tried separately
// because each nests through different grammar. The last two open levels without closing them,
// hence their empty closing text.
TEST(HalvixParser, DeepNestingIsAnErrorNotACrash) {
  const int depth = 100000;
  for (const auto& [open, close] : {std::pair{"(", ")"}, std::pair{"{", "}"}, std::pair{"[", "]"},
                                    std::pair{"!", ""}, std::pair{"a=", ""}}) {
    std::string s;
    for (int k = 0; k < depth; ++k) s += open;
    s += "x";
    for (int k = 0; k < depth; ++k) s += close;
    std::vector<Diagnostic> errors;
    ParseProgram(s, errors);
    ASSERT_EQ(errors.size(), 1u) << open;
  }
  // A long sum has no nesting in its source, yet grouping to the left makes a tree as deep as the
  // chain is long. Code that walks or frees such a tree by recursion would go just as deep, so
  // this form needs a limit too.
  std::string chain = "x = 1";
  for (int k = 0; k < depth; ++k) chain += " + 1";
  std::vector<Diagnostic> errors;
  ParseProgram(chain, errors);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message, "Expression is too complex.");
}

TEST(HalvixParser, IncludesSpliceTheirStatements) {
  // Stands in for the file system and answers from two fixed texts; the second argument is
  // ignored.
  IncludeLoader loader = [](const std::string& path, int) {
    IncludeText t;
    if (path == "inc.as") {
      t.found = true;
      t.name = path;
      t.text = "var fromInclude = 1;\nfunction g() {}\n";
    } else if (path == "bad.as") {
      t.found = true;
      t.name = path;
      t.text = "\n\nx = ;";
    }
    return t;
  };
  std::vector<Diagnostic> errors;
  NodePtr p = ParseProgram("#include \"inc.as\"\ntrace(fromInclude);", errors, loader);
  ASSERT_TRUE(errors.empty());
  // Two statements from the include and one from the script stand at the same level, with no node
  // wrapping the included ones.
  ASSERT_EQ(p->kids.size(), 3u);
  EXPECT_EQ(p->kids[0]->kind, NodeKind::Var);
  EXPECT_EQ(p->kids[1]->kind, NodeKind::FunctionDecl);

  ParseProgram("\n#include \"bad.as\"", errors, loader);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].line, 3);
  EXPECT_EQ(errors[0].message, "Unexpected ';' encountered. (in bad.as)");
}

// Every node of a tree, kind, line and texts, depth first.
std::string Dump(const Node* n) {
  // A null child prints as "-", so an absent optional part keeps its place in the text and cannot
  // be mistaken for a shorter list of children.
  if (!n) return "-";
  std::string s = "(" + std::to_string(int(n->kind)) + ":" + std::to_string(n->line) + ":" + n->text + ":" + n->Type();
  for (const auto& k : n->kids) s += " " + Dump(k.get());
  return s + ")";
}

// Nodes share one pool: trees made while others live, after all were freed,
// or on another thread, each stay whole however the others come and go.
TEST(HalvixParser, TreesStayWholeAsOthersAreMadeAndFreed) {
  const std::string sources[2] = {
      "function f(a:Number):Number { var s = 0; for (var i = 0; i < a; i++) s += i * 2; return s; }\n"
      "var o = {x: 1, y: [1, 2, 3]}; trace(f(10) + o.y[2]);",
      "class P { var n:String; function P(v:String) { n = v; } function get name():String { return n; } }"};
  std::vector<Diagnostic> errors;
  // Writes to the shared error list, so it must not run on two threads at once; the later thread
  // that calls it is joined before the next call.
  auto parse = [&](int k) { return ParseProgram(sources[k], errors); };
  std::string expected[2];
  // The reference texts are strings of their own, and each tree is freed at the end of its
  // statement, before the trees under test are made.
  for (int k = 0; k < 2; ++k) expected[k] = Dump(parse(k).get());
  ASSERT_TRUE(errors.empty());

  NodePtr first = parse(0);
  NodePtr second = parse(1);
  // Frees one tree while another lives, then parses again so that released memory can be taken up.
  // Below, the roles change: the older tree goes and the newer one has to survive the next parse.
  second.reset();
  NodePtr third = parse(1);
  first.reset();
  NodePtr fourth = parse(0);
  EXPECT_EQ(Dump(third.get()), expected[1]);
  EXPECT_EQ(Dump(fourth.get()), expected[0]);
  third.reset();
  fourth.reset();

  // All gone: the next trees reuse the first blocks.
  std::vector<NodePtr> many;
  for (int i = 0; i < 50; ++i) many.push_back(parse(i % 2));
  // Punches holes into the pool: the even places, all made from source 0, are freed, and 25 new
  // trees of source 0 are made while the odd ones still live.
  for (size_t i = 0; i < many.size(); i += 2) many[i].reset();
  for (int i = 0; i < 25; ++i) many.push_back(parse(0));
  // Freed places hold null and are skipped. Place 3 must still match source 1, and place 60, made
  // after the holes, source 0.
  for (size_t i = 0; i < many.size(); ++i)
    if (many[i]) EXPECT_EQ(Dump(many[i].get()), expected[i < 50 ? i % 2 : 0]) << i;
  many.clear();

  NodePtr made;
  // The tree outlives the thread that made it and is freed by yet another one, so its memory must
  // not depend on either thread's lifetime. The tree made here in between has to stay unchanged.
  std::thread([&] { made = parse(1); }).join();
  NodePtr here = parse(0);
  EXPECT_EQ(Dump(made.get()), expected[1]);
  std::thread([&] { made.reset(); }).join();
  EXPECT_EQ(Dump(here.get()), expected[0]);
  EXPECT_TRUE(errors.empty());

  // Two threads parsing and freeing at once, one tree kept across: each stays whole.
  std::vector<std::string> dumps[2];
  // Each run has its own error list and its own slot of dumps, so the threads share nothing of the
  // test's data that is written. Results are only collected here and compared after the join.
  auto churn = [&](int k) {
    std::vector<Diagnostic> own;
    for (int i = 0; i < 100; ++i) dumps[k].push_back(Dump(ParseProgram(sources[k], own).get()));
  };
  std::thread other(churn, 1);
  churn(0);
  other.join();
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(dumps[k].size(), 100u);
    for (const std::string& d : dumps[k]) EXPECT_EQ(d, expected[k]);
  }
  EXPECT_EQ(Dump(here.get()), expected[0]);
}

}  // namespace

namespace {

// String literals: the escapes the language knows give their characters; a
// backslash before any other character is kept with it.
TEST(HalvixLexer, StringLiteralsKeepUnknownEscapes) {
  const struct {
    const char* source;
    const char* text;
  } cases[] = {
      {R"("\|")", "\\|"},
      {R"("a\qb")", "a\\qb"},
      {R"("\0")", "\\0"},
      {R"("\/")", "\\/"},
      {R"("\\")", "\\"},
      {R"("\"")", "\""},
      {R"('\'')", "'"},
      {R"("\'")", "'"},
      {R"("\n\t\r")", "\n\t\r"},
      {R"("\x41\u00e9")", "A\xC3\xA9"},
      {"\"a\\\nb\"", "ab"},  // a backslash before a line break continues the line
  };
  for (const auto& c : cases) {
    // Only the first token is compared; an empty result would make the index invalid, hence the
    // assertion before it.
    const std::vector<Token> tokens = Tokenize(c.source);
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(tokens[0].kind, TokenKind::String) << c.source;
    EXPECT_EQ(tokens[0].text, c.text) << c.source;
  }
}

}  // namespace
