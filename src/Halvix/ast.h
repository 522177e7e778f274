#pragma once
// Syntax tree of ActionScript 1 and 2 source text.

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace halvix {

enum class NodeKind : uint8_t {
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

struct Node;

// The kids lists take their storage from the nodes' pool (see Node): a list lies
// beside the nodes made with it, and a tree is freed without the general allocator.
struct NodeListStorage {
  static void* Take(size_t bytes);
  static void Give(void* p, size_t bytes) noexcept;
};

template <typename T>
struct NodeListAllocator {
  using value_type = T;
  NodeListAllocator() = default;
  template <typename U>
  NodeListAllocator(const NodeListAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(NodeListStorage::Take(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { NodeListStorage::Give(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const NodeListAllocator<U>&) const noexcept { return true; }
};

using NodeList = std::vector<std::unique_ptr<Node>, NodeListAllocator<std::unique_ptr<Node>>>;

// One node; the meaning of text, kids and the optional parts depends on kind:
// - Identifier, String, Member (name), Property (key), Postfix/Unary/Binary/
//   Logical/Assign (operator), Function/FunctionDecl/Class (name), VarDecl,
//   Param, Continue/Break/Labeled (label), Catch (variable; type: its class), Import (name),
//   On/OnClipEvent (event list, comma-separated).
// - kids: operands in source order; absent optional parts are null pointers
//   (For: init, test, update, body; Try: block, finally block, then the Catch clauses;
//   Catch: block).
//
// A node takes two cache lines, its kind, kids and text in the first: a long script's
// tree is tens of megabytes, and generating code from it and freeing it are walks that
// wait on memory more than they compute.
struct Node {
  NodeKind kind;
  uint16_t flags = 0;  // NodeFlags
  int line = 0;
  NodeList kids;
  std::string text;
  double number = 0;
  std::string type;      // type annotation (variables, parameters, return type) or super class
  std::vector<std::string> names;  // implemented interfaces / extended interfaces

  Node(NodeKind k, int l) : kind(k), line(l) {}
  Node* kid(size_t i) const { return i < kids.size() ? kids[i].get() : nullptr; }

  // Nodes come from a per-thread pool of fixed-size blocks: a script makes hundreds of
  // thousands of them, and the general allocator is the parser's main cost otherwise.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size) noexcept;
  // Deleting a node frees its whole subtree under one hold of the pool.
  static void operator delete(Node* p, std::destroying_delete_t) noexcept;
};

using NodePtr = std::unique_ptr<Node>;

// The pool lays a tree's nodes out in about the order the parser made them, which is the
// order the walks over a whole tree (code generation, freeing) reach them: a walk asks
// for the lines some nodes ahead of the one it is at, so that it does not wait on memory
// for each node in turn.
inline void PrefetchNodesAfter(const Node* n) {
  const char* p = reinterpret_cast<const char*>(n);
  __builtin_prefetch(p + 4096);
  __builtin_prefetch(p + 4096 + 64);
}

}  // namespace halvix
