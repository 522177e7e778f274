#pragma once
// Syntax tree of ActionScript 1 and 2 source text.

#include <memory>
#include <string>
#include <vector>

namespace halvix {

enum class NodeKind {
  // Expressions.
  Number, String, True, False, Null, Undefined, This, Super, Identifier,
  ArrayLiteral, ObjectLiteral, Property, Function, Member, Index, Call, New,
  Postfix, Unary, Binary, Logical, Conditional, Assign, Sequence,
  // Statements.
  Program, Block, Var, VarDecl, Empty, ExprStmt, If, While, DoWhile, For, ForIn,
  Continue, Break, Return, With, Switch, Case, Labeled, Throw, Try, Catch,
  FunctionDecl, Class, Interface, Import, On, OnClipEvent, TellTarget, IfFrameLoaded,
  Param,
};

// Member modifiers of class members and flags of functions.
enum NodeFlags : unsigned {
  kStatic = 1u << 0,
  kPrivate = 1u << 1,
  kPublic = 1u << 2,
  kGetter = 1u << 3,
  kSetter = 1u << 4,
  kDynamic = 1u << 5,
  kIntrinsic = 1u << 6,
  kWildcard = 1u << 7,   // import pkg.*
  kRestParam = 1u << 8,
};

// One node; the meaning of text, kids and the optional parts depends on kind:
// - Identifier, String, Member (name), Property (key), Postfix/Unary/Binary/
//   Logical/Assign (operator), Function/FunctionDecl/Class (name), VarDecl,
//   Param, Continue/Break/Labeled (label), Catch (variable; type: its class), Import (name),
//   On/OnClipEvent (event list, comma-separated).
// - kids: operands in source order; absent optional parts are null pointers
//   (For: init, test, update, body; Try: block, finally block, then the Catch clauses;
//   Catch: block).
struct Node {
  NodeKind kind;
  int line = 0;
  std::string text;
  std::string type;      // type annotation (variables, parameters, return type) or super class
  std::vector<std::string> names;  // implemented interfaces / extended interfaces
  double number = 0;
  unsigned flags = 0;
  std::vector<std::unique_ptr<Node>> kids;

  Node(NodeKind k, int l) : kind(k), line(l) {}
  Node* kid(size_t i) const { return i < kids.size() ? kids[i].get() : nullptr; }

  // Nodes come from a per-thread pool of fixed-size blocks: a script makes hundreds of
  // thousands of them, and the general allocator is the parser's main cost otherwise.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size) noexcept;
};

using NodePtr = std::unique_ptr<Node>;

}  // namespace halvix
