#pragma once
// Syntax tree of ActionScript 1 and 2 source text.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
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

// The kids of a node: a vector of owning pointers in 16 bytes (the node keeps to one
// cache line), its storage from the nodes' pool. A list takes room for two kids at first,
// the count most nodes with kids have, and doubles when it is full.
class NodeList {
 public:
  using value_type = std::unique_ptr<Node>;
  using iterator = value_type*;
  using const_iterator = const value_type*;

  NodeList() = default;
  NodeList(const NodeList&) = delete;
  NodeList& operator=(const NodeList&) = delete;
  NodeList(NodeList&& other) noexcept : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  NodeList& operator=(NodeList&& other) noexcept;
  ~NodeList() { Free(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  value_type& operator[](size_t i) { return data_[i]; }
  const value_type& operator[](size_t i) const { return data_[i]; }
  value_type& front() { return data_[0]; }
  const value_type& front() const { return data_[0]; }
  value_type& back() { return data_[size_ - 1]; }
  const value_type& back() const { return data_[size_ - 1]; }
  value_type* data() { return data_; }
  const value_type* data() const { return data_; }
  iterator begin() { return data_; }
  iterator end() { return data_ + size_; }
  const_iterator begin() const { return data_; }
  const_iterator end() const { return data_ + size_; }

  void reserve(size_t n) {
    if (n > capacity_) Grow(n);
  }
  void push_back(value_type&& kid) {
    if (size_ == capacity_) Grow(capacity_ ? size_t(capacity_) * 2 : 2);
    new (data_ + size_) value_type(std::move(kid));
    ++size_;
  }
  iterator insert(const_iterator pos, value_type&& kid);

 private:
  void Grow(size_t capacity);
  void Free() noexcept;

  value_type* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

// The parts few nodes have: the type annotation and the interface names.
struct NodeExtra {
  std::string type;
  std::vector<std::string> names;
};

// One node; the meaning of text, kids and the optional parts depends on kind:
// - Identifier, String, Member (name), Property (key), Postfix/Unary/Binary/
//   Logical/Assign (operator), Function/FunctionDecl/Class (name), VarDecl,
//   Param, Continue/Break/Labeled (label), Catch (variable; Type(): its class), Import (name),
//   On/OnClipEvent (event list, comma-separated).
// - kids: operands in source order; absent optional parts are null pointers
//   (For: init, test, update, body; Try: block, finally block, then the Catch clauses;
//   Catch: block).
// - number: the value of a Number node.
// - Type(): the type annotation (variables, parameters, return type) or the super class;
//   Names(): the implemented interfaces or the extended interfaces.
//
// A node takes one cache line: a long script's tree is tens of megabytes, and parsing,
// generating code from it and freeing it are walks that wait on memory more than they
// compute. A Number node keeps its value where the other kinds keep the rare parts.
struct Node {
  const NodeKind kind;
  uint16_t flags = 0;  // NodeFlags
  int line = 0;
  NodeList kids;
  std::string text;
  union {
    double number = 0;   // Number nodes
    NodeExtra* extra_;   // the other kinds: null until a type or names are set
  };

  Node(NodeKind k, int l) : kind(k), line(l) {}
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node() {
    if (kind != NodeKind::Number) delete extra_;
  }
  Node* kid(size_t i) const { return i < kids.size() ? kids[i].get() : nullptr; }

  const std::string& Type() const { return kind != NodeKind::Number && extra_ ? extra_->type : NoText(); }
  void SetType(std::string type) {
    if (type.empty() && (kind == NodeKind::Number || !extra_)) return;
    Extra().type = std::move(type);
  }
  const std::vector<std::string>& Names() const {
    static const std::vector<std::string> none;
    return kind != NodeKind::Number && extra_ ? extra_->names : none;
  }
  std::vector<std::string>& MutableNames() { return Extra().names; }

  // Nodes come from a per-thread pool of fixed-size blocks: a script makes hundreds of
  // thousands of them, and the general allocator is the parser's main cost otherwise.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size) noexcept;
  // Deleting a node frees its whole subtree under one hold of the pool.
  static void operator delete(Node* p, std::destroying_delete_t) noexcept;

 private:
  static const std::string& NoText() {
    static const std::string none;
    return none;
  }
  NodeExtra& Extra() {
    if (kind == NodeKind::Number) throw std::logic_error("A number has no type.");
    if (!extra_) extra_ = new NodeExtra;
    return *extra_;
  }
};

static_assert(sizeof(Node) <= 64, "a node keeps to one cache line");

inline NodeList& NodeList::operator=(NodeList&& other) noexcept {
  if (this != &other) {
    Free();
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  return *this;
}

inline void NodeList::Free() noexcept {
  if (!data_) return;
  for (uint32_t k = 0; k < size_; ++k) data_[k].~value_type();
  NodeListStorage::Give(data_, size_t(capacity_) * sizeof(value_type));
  data_ = nullptr;
  size_ = capacity_ = 0;
}

inline void NodeList::Grow(size_t capacity) {
  if (capacity > UINT32_MAX) throw std::length_error("Too many kids of one node.");
  auto* grown = static_cast<value_type*>(NodeListStorage::Take(capacity * sizeof(value_type)));
  for (uint32_t k = 0; k < size_; ++k) {
    new (grown + k) value_type(std::move(data_[k]));
    data_[k].~value_type();
  }
  if (data_) NodeListStorage::Give(data_, size_t(capacity_) * sizeof(value_type));
  data_ = grown;
  capacity_ = uint32_t(capacity);
}

inline NodeList::iterator NodeList::insert(const_iterator pos, value_type&& kid) {
  const size_t at = size_t(pos - data_);
  push_back(std::move(kid));
  std::rotate(data_ + at, data_ + size_ - 1, data_ + size_);
  return data_ + at;
}

using NodePtr = std::unique_ptr<Node>;

// Whether a node's or token's text is the word or operator: the lengths are compared
// first, so that with a literal the characters are compared inline, without a call.
inline bool TextIs(std::string_view text, std::string_view word) {
  return text.size() == word.size() && __builtin_memcmp(text.data(), word.data(), word.size()) == 0;
}

// The pool lays a tree's nodes out in about the order the parser made them, which is the
// order the walks over a whole tree (code generation, freeing) reach them: a walk asks
// for the lines some nodes ahead of the one it is at, so that it does not wait on memory
// for each node in turn.
inline void PrefetchNodesAfter(const Node* n) {
  const char* p = reinterpret_cast<const char*>(n);
  __builtin_prefetch(p + 8192);
  __builtin_prefetch(p + 8192 + 64);
}

}  // namespace halvix
