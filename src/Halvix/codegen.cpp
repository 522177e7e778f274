/*
 * Compiles syntax trees of scripts and classes to the player's stack-machine actions.
 * GenerateScript and GenerateClass each set up one Generator, let it walk the tree, and serialize
 * the collected actions when the walk added no error. Problems are thrown as CompileError and
 * mostly caught per statement or class member, so one run can report several. A stack of contexts,
 * one for the top level and one for each function being compiled, decides whether a name is a
 * register, a variable, a class member, a class or a clip property. Operands must be pushed in the
 * order in which the actions take them, and statements leave the stack as they found it.
 */
#include "Halvix/codegen.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <unordered_map>
#include <string_view>

#include "Halvix/builtin_classes.h"
#include "Halvix/emitter.h"

namespace halvix {
namespace {

// The position in this list is the property number that the get and set property actions take:
// "_x" is 0 and "_ymouse" is 21. Moving or inserting an entry changes the meaning of compiled
// code.
const char* const kProperties[] = {"_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes",
                                   "_alpha", "_visible", "_width", "_height", "_rotation", "_target",
                                   "_framesloaded", "_name", "_droptarget", "_url", "_highquality",
                                   "_focusrect", "_soundbuftime", "_quality", "_xmouse", "_ymouse"};

// Registers preloaded by DefineFunction2, in the order the player assigns them.
const char* const kPreloadNames[] = {"this", "arguments", "super", "_root", "_parent", "_global"};
// Runs parallel to kPreloadNames: entry k is the function header flag that loads name k into a
// register.
const unsigned kPreloadFlag[] = {0x0001, 0x0004, 0x0010, 0x0040, 0x0080, 0x0100};
// The flags that tell the player not to create the name at all. The last three names have none, so
// their entries are 0 and can be or-ed in without effect.
const unsigned kSuppressFlag[] = {0x0002, 0x0008, 0x0020, 0, 0, 0};

// Thrown from anywhere in the walk and turned into a Diagnostic by Guarded or by GenerateClass.
struct CompileError {
  int line;
  std::string message;
};

// What a function body declares and uses, not counting nested functions.
struct FunctionFacts {
  // Catch variables are collected here too. A name may occur more than once, so whoever hands out
  // registers has to look whether it already has one.
  std::vector<std::string> vars;   // var names and function declaration names, in order
  // For example, a body that mentions _root sets bit 3, the value 8. A mention counts even if a
  // local of that name hides it; FunctionCode sorts that out afterwards.
  unsigned used = 0;               // bit k: kPreloadNames[k] is used
  bool nestedFunction = false;
  bool hasWith = false;
  bool hasEval = false;
};

// The bit of a preloaded register's name, 0 for any other name.
unsigned PreloadBit(std::string_view name) {
  // The order has to match kPreloadNames, kPreloadFlag and kSuppressFlag, since the bit found here
  // is used as an index into them.
  static constexpr std::string_view kNames[] = {"this", "arguments", "super", "_root", "_parent", "_global"};
  // A quick way out for ordinary names: the shortest name in the list has four letters, and all of
  // them begin with t, a, s or an underscore.
  if (name.size() < 4 || (name[0] != 't' && name[0] != 'a' && name[0] != 's' && name[0] != '_')) return 0;
  for (unsigned k = 0; k < 6; ++k)
    if (name == kNames[k]) return 1u << k;
  return 0;
}

// Gathers what FunctionCode must know before it writes a header. The walk stops at nested
// functions, whose names are gathered when they are compiled themselves; here they just set a
// flag. The top argument is true for the node the walk starts at and false below it, so a
// declaration met further down counts as nested.
void CollectFacts(const Node* n, FunctionFacts& f, bool top) {
  if (!n) return;
  PrefetchNodesAfter(n);
  switch (n->kind) {
    case NodeKind::Function:
      f.nestedFunction = true;
      return;
    case NodeKind::FunctionDecl:
      if (!top) {
        f.nestedFunction = true;
        // The declaration creates a variable of this name in the surrounding function, so the name
        // counts as one of its locals.
        f.vars.push_back(n->text);
        return;
      }
      break;
    case NodeKind::VarDecl: f.vars.push_back(n->text); break;
    case NodeKind::Identifier: f.used |= PreloadBit(n->text); break;
    case NodeKind::This: f.used |= PreloadBit("this"); break;
    case NodeKind::Super: f.used |= PreloadBit("super"); break;
    // Inside such a block a plain name may belong to the object or the target clip, which is found
    // by a look-up at run time. A local kept in a register would bypass that look-up.
    case NodeKind::With:
    case NodeKind::TellTarget: f.hasWith = true; break;
    case NodeKind::Catch: f.vars.push_back(n->text); break;
    // Recognized by the literal callee name. eval finds variables by name, and a register has
    // none, so such a function keeps its locals as named variables.
    case NodeKind::Call:
      if (n->kid(0) && n->kid(0)->kind == NodeKind::Identifier && n->kid(0)->text == "eval") f.hasEval = true;
      break;
    default: break;
  }
  for (const auto& k : n->kids) CollectFacts(k.get(), f, false);
}

// Tells whether the value is fixed when the class is compiled. -1 and [1, {b: "x"}] are constant;
// 1 + 2 is not, because binary operators are not folded here.
bool IsConstant(const Node& n) {
  switch (n.kind) {
    case NodeKind::Number: case NodeKind::String: case NodeKind::True: case NodeKind::False:
    case NodeKind::Null: case NodeKind::Undefined:
      return true;
    case NodeKind::ArrayLiteral:
      for (const auto& k : n.kids) if (!IsConstant(*k)) return false;
      return true;
    case NodeKind::ObjectLiteral:
      // The kid of a Property node is its value; the key is in its text.
      for (const auto& k : n.kids) if (!IsConstant(*k->kids[0])) return false;
      return true;
    case NodeKind::Unary:
      return (TextIs(n.text, "-") || TextIs(n.text, "!") || TextIs(n.text, "~")) && IsConstant(*n.kids[0]);
    default:
      return false;
  }
}

// A dotted name (a.b.c): a read without effects.
bool IsNamePath(const Node& n) {
  const Node* at = &n;
  while (at->kind == NodeKind::Member) at = at->kids[0].get();
  // a.b.c ends at the identifier a and passes. this.a and f().b end at another kind of node and
  // fail.
  return at->kind == NodeKind::Identifier;
}

// Values the earlier compiler let an instance variable start with, which the
// prototype holds for all instances: a new object of a named class from
// constant arguments (new Array(), one object all instances share) and a
// value read from a dotted name.
bool IsEarlyInitializer(const Node& n) {
  if (IsNamePath(n)) return true;
  // Kid 0 of a New node is the class, the others are the arguments. With a computed class name, or
  // one argument that is not constant, the whole expression is refused.
  if (n.kind != NodeKind::New || n.kids.empty() || !IsNamePath(*n.kids[0])) return false;
  for (size_t k = 1; k < n.kids.size(); ++k)
    if (!IsConstant(*n.kids[k])) return false;
  return true;
}

// Expressions that may be evaluated twice without a visible difference.
bool IsSimple(const Node& n) {
  // PushTarget uses this to choose between writing an object expression twice and keeping it in
  // scratch registers. a[i].b qualifies; f().b does not, since a second evaluation would call f
  // again.
  switch (n.kind) {
    case NodeKind::Identifier: case NodeKind::This: case NodeKind::Super: case NodeKind::Number:
    case NodeKind::String: case NodeKind::True: case NodeKind::False: case NodeKind::Null:
    case NodeKind::Undefined:
      return true;
    case NodeKind::Member: return IsSimple(*n.kids[0]);
    case NodeKind::Index: return IsSimple(*n.kids[0]) && IsSimple(*n.kids[1]);
    default: return false;
  }
}

// "a.b.C" gives a, b and C. A name without a dot gives one part and an empty string gives one
// empty part, so callers can take back() without looking at the size.
std::vector<std::string> SplitDots(const std::string& s) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) return parts;
    start = dot + 1;
  }
}

// Names of a scope mapped to values, in the order they were added: a function has a
// handful of names, found faster by a look along the list than in a tree, which takes an
// allocation for each name. A scope with many names (a long frame script's functions)
// gets a hash index besides.
template <typename V>
class NameMap {
 public:
  using value_type = std::pair<std::string, V>;
  // Returns a pointer to the entry or end(). The pointer goes stale when a new name is added,
  // because the entries lie in a vector that may move.
  value_type* find(std::string_view name) {
    if (index_) {
      auto it = index_->find(name);
      return it == index_->end() ? end() : items_.data() + it->second;
    }
    for (value_type& item : items_)
      if (TextIs(item.first, name)) return &item;
    return end();
  }
  value_type* end() { return items_.data() + items_.size(); }
  // The cast is there because find is not const; nothing is changed through it.
  size_t count(std::string_view name) const {
    auto* self = const_cast<NameMap*>(this);
    return self->find(name) != self->end() ? 1 : 0;
  }
  // Gives the entry of the name, adding one with a default value if there is none. The reference
  // lasts until the next new name is added.
  V& operator[](const std::string& name) {
    value_type* it = find(name);
    if (it != end()) return it->second;
    if (items_.empty()) items_.reserve(8);
    items_.emplace_back(name, V{});
    if (index_) {
      // The index already covers the older entries, so the new one alone is added.
      index_->emplace(name, items_.size() - 1);
    } else if (items_.size() > kListed) {
      // Reached when the 17th name goes in: the list has outgrown kListed, so all 17 entries are
      // indexed at once and later look-ups use the hash.
      index_ = std::make_unique<std::unordered_map<std::string, size_t, Hash, std::equal_to<>>>();
      for (size_t k = 0; k < items_.size(); ++k) index_->emplace(items_[k].first, k);
    }
    return items_.back().second;
  }
  // For maps used as plain sets, such as the locals: the stored value is a default and just the
  // presence of the name counts.
  void insert(const std::string& name) { (*this)[name]; }

 private:
  static constexpr size_t kListed = 16;
  // Being transparent, it lets the index be searched with a string_view without building a
  // std::string for each look-up.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::vector<value_type> items_;
  // Holds positions rather than pointers, so it stays right when the vector moves its entries.
  std::unique_ptr<std::unordered_map<std::string, size_t, Hash, std::equal_to<>>> index_;
};

// Holds the state of one compilation: the actions written so far, the stack of contexts with the
// innermost last, and the class being compiled, if there is one. An instance is made for a single
// script or class, because flags and labels waiting to be consumed are kept in members between
// calls.
class Generator {
 public:
  Generator(const CodegenEnv& env, std::vector<Diagnostic>& errors) : env_(env), errors_(errors) {
    Context top;
    // Scratch registers are taken from the back, so register 1 goes out first. Register 0 is left
    // out of the list: stores and for-in loops use it as a short-lived carrier, and nothing may
    // expect it to survive another expression.
    top.temps = {3, 2, 1};
    // Deeper nesting makes the vector grow and move its contexts, so a reference from Ctx() must
    // not be kept across a call that compiles a function.
    ctx_.reserve(2);  // the top level and a function
    ctx_.push_back(std::move(top));
  }

  Emitter e;

  bool Finish(std::vector<uint8_t>& out) {
    std::string error;
    if (!e.Serialize(env_.usePool, out, error)) {
      errors_.push_back({1, error});
      return false;
    }
    return true;
  }

  // Compiles the statements of a script or a function body. The names are entered first, so a call
  // can be checked against a function that is declared further down; of two declarations with one
  // name the later is kept.
  void Statements(const std::vector<const Node*>& list) {
    // Function declarations are defined before the other statements run.
    for (const Node* s : list)
      if (s->kind == NodeKind::FunctionDecl && !s->text.empty()) Ctx().functions[s->text] = s;
    // Two passes let "f(); function f() {}" work: the definition is written ahead of the call.
    // Each statement is guarded by itself, so an error in one does not hide those in the next.
    for (const Node* s : list) Guarded([&] { if (s->kind == NodeKind::FunctionDecl) FunctionDecl(*s); });
    for (const Node* s : list) Guarded([&] { if (s->kind != NodeKind::FunctionDecl) Stmt(*s); });
  }

  // Class registration ----------------------------------------------------

  void ClassCode(const ClassInfo& info) {
    // Writes the code that creates the class under _global and fills it. It is set before anything
    // is compiled, because resolving names and deciding how methods treat 'this' both depend on
    // it. The steps build on each other: constructor, inheritance, prototype, members, accessors,
    // interfaces, and hiding the members last.
    cls_ = &info;
    const Node& node = *info.node;
    // Registers 1 and 2 hold the constructor and the prototype until the end of this code, so
    // register 3 is the only scratch register to give away.
    ctx_.back().temps = {3};
    std::vector<std::string> parts = SplitDots(info.fullName);
    // Package objects: if (!_global.a) _global.a = {}; ...
    for (size_t k = 0; k + 1 < parts.size(); ++k) {
      // For a.b.C the loop handles a and then a.b, parents first. An object that is already there
      // is skipped, since other classes of the package may live in it.
      int skip = e.NewLabel();
      PathUpTo(parts, k);
      e.PushString(parts[k]);
      e.Op(kActionGetMember);
      e.Branch(kActionIf, skip);
      PathUpTo(parts, k);
      e.PushString(parts[k]);
      // The number of name and value pairs for the object literal: none, so an empty object is
      // made.
      e.PushInt(0);
      e.Op(kActionInitObject);
      e.Op(kActionSetMember);
      e.Bind(skip);
    }
    // When something is already stored at the class's path, all of the registration is jumped
    // over, so running the code a second time does not replace a class in use.
    int done = e.NewLabel();
    PathUpTo(parts, parts.size() - 1);
    e.PushString(parts.back());
    e.Op(kActionGetMember);
    e.Branch(kActionIf, done);
    // The owner object and the name stay on the stack while the constructor is compiled; together
    // with the function they are the three operands of the SetMember below.
    PathUpTo(parts, parts.size() - 1);
    e.PushString(parts.back());
    // A method with the class's short name that is not an accessor. It stays null when the class
    // declares none, and FunctionCode then writes an empty constructor.
    const Node* ctor = nullptr;
    for (const auto& m : node.kids)
      if (m->kind == NodeKind::FunctionDecl && m->text == parts.back() && !(m->flags & (kGetter | kSetter)))
        ctor = m.get();
    if (info.isInterface) {
      // An interface has no code to run, but it needs an object at its path that the implements
      // action and casts can refer to.
      EmptyFunction();
    } else {
      FunctionCode(ctor, "", /*method=*/true, /*isStatic=*/false, /*isCtor=*/true);
    }
    // Storing to a register leaves the value on the stack, so the same function is kept in
    // register 1 and assigned by the next action.
    e.StoreRegister(1);
    e.Op(kActionSetMember);
    if (!info.superName.empty() && env_.playerVersion >= 7) {
      e.PushRegister(1);
      ClassPath(info.superName);
      // Extends gives the constructor a new prototype object linked to the super class. The
      // prototype must therefore be read after this point, not before.
      e.Op(kActionExtends);
    }
    if (!info.superName.empty() && env_.playerVersion < 7) {
      // Player 6 has no Extends action: the prototype is an instance of the
      // superclass, made here, so the superclass's constructor runs once now.
      PathUpTo(parts, parts.size() - 1);
      // Pushes the class again as the object of a SetMember with "prototype" as the name; the new
      // instance becomes the value.
      e.PushString(parts.back());
      e.Op(kActionGetMember);
      e.PushString("prototype");
      // The argument count for the super class's constructor, pushed ahead of its name because the
      // action takes the name first.
      e.PushInt(0);
      std::vector<std::string> superParts = SplitDots(info.superName);
      if (superParts.size() == 1) {
        // A class without a package can be made by its plain name; one in a package has to be
        // reached through its path.
        e.PushString(info.superName);
        e.Op(kActionNewObject);
      } else {
        NewAtPath(superParts);
      }
      e.StoreRegister(2);
      e.Op(kActionSetMember);
    } else {
      // Without a super class, or after Extends, the constructor already has its prototype. It is
      // copied to register 2 and the copy on the stack is dropped.
      e.PushRegister(1);
      e.PushString("prototype");
      e.Op(kActionGetMember);
      e.StoreRegister(2);
      e.Op(kActionPop);
    }
    // Index 0 is for instance accessors and 1 for static ones. The map is sorted by name, so the
    // addProperty calls come out in an order that does not depend on the source.
    std::map<std::string, std::pair<bool, bool>> accessors[2];  // name -> getter, setter; [static]
    // Collected before the main loop because a setter may stand above its getter in the source,
    // and the setter has to know whether there is one.
    std::set<std::string> getters[2];
    for (const auto& m : node.kids)
      if (m->kind == NodeKind::FunctionDecl && (m->flags & kGetter) && m->kid(1))
        getters[(m->flags & kStatic) ? 1 : 0].insert(m->text);
    for (const auto& m : node.kids) {
      // Guarded for each member, so a mistake in one method does not keep the others from being
      // checked.
      Guarded([&] {
        if (m->kind == NodeKind::FunctionDecl && m.get() != ctor) {
          if (!m->kid(1)) return;  // interface method
          bool isStatic = m->flags & kStatic;
          std::string name = m->text;
          if (m->flags & kGetter) {
            accessors[isStatic][name].first = true;
            // The accessor is stored as an ordinary method, "__get__x" for a getter of x, and tied
            // to the property name x by addProperty after the loop.
            name = "__get__" + name;
          } else if (m->flags & kSetter) {
            // The getter's name set here is taken by the next call of FunctionCode, the one at the
            // end of this branch. Compiling any other function in between would give it the wrong
            // ending.
            accessors[isStatic][name].second = true;
            // A setter with a getter beside it ends by reading the property back.
            if (getters[isStatic].count(name)) setterGetter_ = "__get__" + name;
            name = "__set__" + name;
          }
          // Static members are stored on the constructor in register 1, instance members on the
          // prototype in register 2.
          e.PushRegister(isStatic ? 1 : 2);
          e.PushString(name);
          FunctionCode(m.get(), "", true, isStatic, false);
          e.Op(kActionSetMember);
        } else if (m->kind == NodeKind::Var) {
          for (const auto& d : m->kids) {
            const Node* init = d->kid(0);
            // A variable without an initial value needs no code: it is known from the class's
            // member table and reads as undefined at run time.
            if (!init) continue;
            bool isStatic = d->flags & kStatic;
            // An instance variable's value is computed once, here, and shared through the
            // prototype. "var n = f();" is therefore refused for an instance variable but allowed
            // for a static one.
            if (!isStatic && !IsConstant(*init) && !IsEarlyInitializer(*init))
              throw CompileError{d->line, "A class's instance variables may only be initialized to "
                                          "compile-time constant expressions."};
            CheckAssignType(d->Type(), *init);
            e.PushRegister(isStatic ? 1 : 2);
            e.PushString(d->text);
            // A static variable gets its value while the class is being registered, when no
            // instance exists, so unqualified instance members must not be resolved through 'this'
            // in the expression.
            staticInit_ = isStatic;
            Expr(*init, true);
            staticInit_ = false;
            e.Op(kActionSetMember);
          }
        }
      });
    }
    for (int isStatic = 0; isStatic < 2; ++isStatic) {
      // Calls holder.addProperty(name, getter, setter). Arguments are pushed from last to first,
      // so the setter comes first and the name last, followed by the count of 3.
      for (const auto& [name, gs] : accessors[isStatic]) {
        int holder = isStatic ? 1 : 2;
        if (gs.second) {
          e.PushRegister(holder);
          e.PushString("__set__" + name);
          e.Op(kActionGetMember);
        } else {
          // Null in the setter's place makes the property read-only.
          e.PushNull();
        }
        if (gs.first) {
          e.PushRegister(holder);
          e.PushString("__get__" + name);
          e.Op(kActionGetMember);
        } else {
          // A property with just a setter gets an empty function as its getter, and reading it
          // gives undefined.
          EmptyFunction();
        }
        e.PushString(name);
        e.PushInt(3);
        e.PushRegister(holder);
        e.PushString("addProperty");
        e.Op(kActionCallMethod);
        e.Op(kActionPop);
      }
    }
    if (!info.interfaces.empty() && env_.playerVersion >= 7) {
      // Pushes the interfaces, their number and then the constructor. Before player 7 the action
      // is missing, so there the interfaces matter to the compiler's checks alone.
      for (const auto& i : info.interfaces) ClassPath(i);
      e.PushInt(int(info.interfaces.size()));
      e.PushRegister(1);
      e.Op(kActionImplementsOp);
    }
    // Methods on the prototype are not enumerated by for-in.
    e.PushInt(1);
    e.PushNull();
    e.PushRegister(2);
    e.PushInt(3);
    e.PushString("ASSetPropFlags");
    e.Op(kActionCallFunction);
    e.Op(kActionPop);
    e.Bind(done);
  }

 private:
  // One enclosing statement that a break or continue can refer to. A continueLabel of 0 or more
  // marks a loop, -2 a switch, and -1 a labeled block, which can be left just by a break that
  // names it.
  struct Jump {
    std::string label;
    int breakLabel = -1;
    int continueLabel = -1;  // -1: continue does not apply
    // Set while the names of an enumeration lie on the stack; jumping out without removing them
    // would leave the stack too high.
    bool forIn = false;
    bool isLoop = false;
  };
  // A with or try block being written. Players run such a block as a unit, so a break or
  // continue cannot jump out of it: it leaves through the end of the block with its number
  // in the selector register, and the code after the block jumps on.
  struct OpenBlock {
    size_t jumpDepth = 0;   // loops and switches open outside the block
    int end = -1;           // end of the body being written
    int selector = -1;      // register, -1 when no jump can cross the block
    // The break and continue statements that leave the block. The one at position k has the number
    // k + 1 in the selector; 0 means that the block ended normally.
    std::vector<const Node*> exits;
  };
  // What is known about the function being compiled. FunctionCode fills one in completely, pushes
  // it for the time of the body and pops it afterwards; the first entry stands for code outside
  // functions.
  struct Context {
    bool isFunction = false;
    bool registers = false;                 // locals live in registers
    // Preloaded names are entered here even when registers is false, so a function with named
    // locals can still have 'this' in a register.
    NameMap<int> regs;                      // params, locals, preloaded names
    NameMap<bool> locals;                   // names declared in the function (shadow members)
    NameMap<std::string> types;             // declared types of locals and parameters, full names
    std::string returnType;                 // declared return type of the function
    NameMap<const Node*> functions;         // functions declared in this scope
    std::vector<int> temps;                 // free scratch registers
    // The highest register the function may touch, scratch registers included. One more than this
    // is written into the function header.
    int maxReg = 0;
    std::vector<Jump> jumps;
    std::vector<struct OpenBlock> blocks;
    bool method = false;
    bool isStatic = false;
    bool nested = false;  // a function literal inside a method: 'this' is its own
  };

  template <typename F>
  void Guarded(F f) {
    // Just CompileError is caught. The actions written before the error stay behind, possibly with
    // the stack out of balance, which has no effect because an added error keeps the whole output
    // from being serialized.
    try {
      f();
    } catch (const CompileError& err) {
      errors_.push_back({err.line, err.message});
    }
  }

  Context& Ctx() { return ctx_.back(); }

  // Lends a scratch register, and reports an error when none is left, as may happen with deeply
  // nested blocks. Hand registers back in the reverse order with GiveTemp, so the list keeps its
  // order.
  int TakeTemp(int line) {
    Context& c = Ctx();
    if (c.temps.empty()) throw CompileError{line, "Expression is too complex."};
    int r = c.temps.back();
    c.temps.pop_back();
    return r;
  }
  void GiveTemp(int r) { Ctx().temps.push_back(r); }

  // Pushes _global and then follows the first count parts. For a.b.C a count of 2 leaves
  // _global.a.b and a count of 0 leaves _global itself. Starting at _global keeps a local variable
  // named like the package from getting in the way.
  void PathUpTo(const std::vector<std::string>& parts, size_t count) {
    e.PushString("_global");
    e.Op(kActionGetVariable);
    for (size_t k = 0; k < count; ++k) {
      e.PushString(parts[k]);
      e.Op(kActionGetMember);
    }
  }
  void ClassPath(const std::string& fullName) {
    std::vector<std::string> parts = SplitDots(fullName);
    PathUpTo(parts, parts.size());
  }
  // new of the class at a path from _global; its arguments are on the stack.
  void NewAtPath(const std::vector<std::string>& parts) {
    // The action takes the name, then the object, then the argument count and the arguments, which
    // is why the arguments have to be on the stack before this is called.
    PathUpTo(parts, parts.size() - 1);
    e.PushString(parts.back());
    e.Op(kActionNewMethod);
  }

  void EmptyFunction() {
    // Pushes a function without a body. Both labels are bound at the same place, so its code size
    // comes out as 0.
    std::vector<uint8_t> d;
    int start = e.NewLabel(), end = e.NewLabel();
    if (env_.playerVersion >= 7) {
      AppendString(d, "");
      AppendU16(d, 0);
      // The number of registers, here just register 0.
      d.push_back(1);
      AppendU16(d, 0x2A);  // suppress this, arguments and super
      // Room for the code size, filled in through SizeField. It has to be the last two bytes of
      // the data in both forms, because the offset is counted from the end.
      AppendU16(d, 0);
      e.OpData(kActionDefineFunction2, d);
    } else {
      AppendString(d, "");
      AppendU16(d, 0);
      AppendU16(d, 0);
      e.OpData(kActionDefineFunction, d);
    }
    e.SizeField(d.size() - 2, start, end);
    e.Bind(start);
    e.Bind(end);
  }

  // Functions -------------------------------------------------------------

  void FunctionDecl(const Node& fn) {
    // With a name given, the action stores the function as a variable and leaves nothing on the
    // stack, so no pop follows.
    FunctionCode(&fn, fn.text, false, false, false);
  }

  // Writes DefineFunction2 (or DefineFunction before player 7) for fn; a null fn is an
  // empty constructor. A named function is defined in the current scope, an anonymous
  // one is left on the stack.
  void FunctionCode(const Node* fn, const std::string& name, bool method, bool isStatic, bool isCtor) {
    // Kid 0 is the parameter list and kid 1 the body. The work goes in a fixed order: gather the
    // facts, choose registers or names, write the header, compile the body in a context of its
    // own, and patch the header with the number of registers.
    const Node* params = fn ? fn->kid(0) : nullptr;
    const Node* body = fn ? fn->kid(1) : nullptr;
    // Taken and cleared at once, so that a function nested in the setter's body does not get the
    // setter's ending as well.
    const std::string readBack = std::move(setterGetter_);
    setterGetter_.clear();
    FunctionFacts facts;
    if (body) CollectFacts(body, facts, true);
    // The appended return goes through 'this', so it has to be loaded even when the setter's own
    // code does not mention it.
    if (!readBack.empty()) facts.used |= PreloadBit("this");
    // A constructor of a derived class calls its super class's constructor without being told to.
    // A statement super(...) directly in the body switches this off; super.f() does not, since its
    // callee is a Member node.
    bool insertSuper = isCtor && cls_ && !cls_->superName.empty();
    if (insertSuper && body)
      for (const auto& s : body->kids)
        if (s->kind == NodeKind::ExprStmt && s->kids[0]->kind == NodeKind::Call &&
            s->kids[0]->kids[0]->kind == NodeKind::Super)
          insertSuper = false;
    if (insertSuper) facts.used |= PreloadBit("super");
    // A function nested in a method sees the class's members as members of its own 'this',
    // as methods do; unqualified member names need 'this' loaded.
    const bool nested = !method && cls_ && Ctx().isFunction;
    // The nested function takes over whether it counts as a method and as static, so an
    // unqualified member name in it resolves as it does in the method around it.
    if (nested) {
      method = Ctx().method;
      isStatic = Ctx().isStatic;
    }
    // An unqualified member name needs 'this' without showing it, and the fact walk does not
    // resolve names. So it is loaded in all functions of a class that are not static.
    if (cls_ && !isStatic) facts.used |= PreloadBit("this");

    Context c;
    c.isFunction = true;
    // Kept as written in the source; the checks on return statements resolve it to a full name.
    c.returnType = fn ? fn->Type() : "";
    c.method = method;
    c.nested = nested;
    c.isStatic = isStatic;
    bool v2 = env_.playerVersion >= 7;
    // Locals may live in registers when nothing looks them up by name at run time. A nested
    // function, with, tellTarget or eval does so, and one of these is enough to keep all locals of
    // the function as named variables.
    c.registers = v2 && env_.useRegisters && !facts.nestedFunction && !facts.hasWith && !facts.hasEval;
    std::vector<std::string> paramNames;
    paramNames.reserve(params ? params->kids.size() : 0);
    if (params)
      for (const auto& p : params->kids) paramNames.push_back(p->text);
    // Entered before any name is resolved, because a parameter or local hides a class member or a
    // preloaded name with the same spelling.
    for (const auto& p : paramNames) c.locals.insert(p);
    if (params)
      for (const auto& p : params->kids)
        if (!p->Type().empty()) c.types[p->text] = FullType(p->Type());
    for (const auto& v : facts.vars) c.locals.insert(v);

    unsigned flags = 0;
    // Register 0 stays the carrier. Upwards from 1 come the preloaded names, then parameters, then
    // locals, then the scratch registers.
    int next = 1;
    if (v2) {
      // A plain body that uses this and _root gets 0x0001 and 0x0040 to load them and 0x0008 and
      // 0x0020 to suppress arguments and super, together 0x0069; 'this' lands in register 1 and
      // _root in register 2. The loop must follow the player's own order or the numbers would not
      // match what it loads.
      for (int k = 0; k < 6; ++k) {
        const std::string pn = kPreloadNames[k];
        bool used = (facts.used & (1u << k)) && !c.locals.count(pn);
        // 'this' is also loaded when there are nested functions, eval or with, even if the body
        // does not name it. A name that a parameter or local hides does not count as used.
        if (used || (k == 0 && (facts.nestedFunction || facts.hasEval || facts.hasWith))) {
          flags |= kPreloadFlag[k];
          c.regs[pn] = next++;
        } else if (!facts.hasEval && !(k == 0 && (facts.nestedFunction || facts.hasWith))) {
          // Suppressing is left out in a function with eval, which may ask for any of these names
          // by a string.
          flags |= kSuppressFlag[k];
        }
      }
    }
    std::vector<uint8_t> d;
    d.reserve(64);
    AppendString(d, name);
    AppendU16(d, unsigned(paramNames.size()));
    // The register count is not known until the body has been compiled, so its position is
    // remembered and a 0 stands in for it.
    size_t regCountAt = d.size();
    if (v2) {
      d.push_back(0);
      AppendU16(d, flags);
      for (const auto& p : paramNames) {
        // A parameter that already has a register, such as one listed twice, keeps it and takes no
        // second one.
        if (c.registers && !c.regs.count(p)) {
          if (next > 254) throw CompileError{fn->line, "The function has too many local variables."};
          c.regs[p] = next++;
        }
        // A 0 in place of a register number tells the player to pass the parameter as a named
        // variable.
        d.push_back(uint8_t(c.registers ? c.regs[p] : 0));
        AppendString(d, p);
      }
      // A var that repeats a parameter or an earlier var shares its register, so it also shares
      // its value.
      if (c.registers)
        for (const auto& v : facts.vars)
          if (!c.regs.count(v)) {
            // Stopping at 250 leaves room for the four scratch registers: with the last local in
            // 250 they are 251 to 254, and the count of 255 still fits its byte.
            if (next > 250) throw CompileError{fn->line, "The function has too many local variables."};
            c.regs[v] = next++;
          }
    } else {
      // The older header has neither flags nor register numbers; parameters are passed as named
      // variables.
      for (const auto& p : paramNames) AppendString(d, p);
    }
    // Scratch registers above the named ones.
    c.temps.reserve(8);
    // Added from high to low because they are taken from the back: with next at 5 the list is 8,
    // 7, 6, 5 and the first one lent is 5. Before player 7 there are no registers of the
    // function's own, and the list is the same as at the top level.
    if (v2)
      for (int r = std::min(next + 3, 255); r >= next; --r) c.temps.push_back(r);
    else
      c.temps = {3, 2, 1};
    c.maxReg = v2 ? std::min(next + 3, 255) : 0;
    AppendU16(d, 0);
    int start = e.NewLabel(), end = e.NewLabel();
    // Taken before the header is written, so it is the index of the define action itself and can
    // be used to patch it later.
    size_t insnIndex = e.ActionCount();
    e.OpData(v2 ? kActionDefineFunction2 : kActionDefineFunction, d);
    e.SizeField(d.size() - 2, start, end);
    e.Bind(start);
    // From here on Ctx() means the new function. What concerned the surrounding one, such as the
    // test for a nested function, had to be read before this.
    ctx_.push_back(std::move(c));
    // Writes super() ahead of the body. A call with undefined as the method name calls the object
    // itself, which is how a constructor is reached through super.
    if (insertSuper) {
      e.PushInt(0);
      PushPreloaded("super", fn ? fn->line : 0);
      e.PushUndefined();
      e.Op(kActionCallMethod);
      e.Op(kActionPop);
    }
    if (body) {
      std::vector<const Node*> list;
      list.reserve(body->kids.size());
      for (const auto& s : body->kids) list.push_back(s.get());
      // Goes through Statements rather than Block, so the functions declared in the body are
      // defined before its other code runs.
      Statements(list);
    }
    // This ending is reached when the setter's code runs off its end; a return statement in the
    // setter leaves before it.
    if (!readBack.empty()) {
      // return this.__get__name();
      e.PushInt(0);
      PushPreloaded("this", fn ? fn->line : 0);
      e.PushString(readBack);
      e.Op(kActionCallMethod);
      e.Op(kActionReturn);
    }
    // Registers are numbered from 0, so the count is one more than the highest number. It is read
    // before the context is dropped.
    int regCount = Ctx().maxReg + 1;
    ctx_.pop_back();
    e.Bind(end);
    if (v2) SetRegisterCount(insnIndex, regCountAt, regCount);
  }

  void SetRegisterCount(size_t insnIndex, size_t at, int count) { e.PatchData(insnIndex, at, uint8_t(count)); }

  // Uses the register of the current function when it has one. Otherwise, as for 'this' at the top
  // level, the name is looked up as a variable.
  void PushPreloaded(const std::string& name, int line) {
    auto it = Ctx().regs.find(name);
    if (it != Ctx().regs.end()) {
      e.PushRegister(it->second);
      return;
    }
    e.PushString(name);
    e.Op(kActionGetVariable);
  }

  // Statements ------------------------------------------------------------

  void Block(const Node& n) {
    for (const auto& s : n.kids) Guarded([&] { Stmt(*s); });
  }

  void Body(const Node* n) {
    // A missing optional part is a null pointer and gives no code.
    if (n) Stmt(*n);
  }

  void CheckAssignType(const std::string& type, const Node& value, bool isReturn = false) {
    // Compares a declared type with the type the compiler can see in the value. For "var n:Number
    // = 'a'" it finds String and reports a mismatch; a value whose type is unknown passes. The
    // isReturn flag changes just the wording.
    if (type.empty() || !env_.typeChecks) return;
    std::string found = ExprType(value);
    if (!Assignable(FullType(type), found)) {
      if (isReturn)
        throw CompileError{value.line, "The expression returned must match the function's return type."};
      throw CompileError{value.line, "Type mismatch in assignment statement: found " + found + " where " +
                                         type + " is required."};
    }
  }

  void Stmt(const Node& n) {
    switch (n.kind) {
      case NodeKind::Empty:
      case NodeKind::Import:
        return;
      case NodeKind::Block:
        Block(n);
        return;
      case NodeKind::ExprStmt:
        Expr(*n.kids[0], false);
        return;
      case NodeKind::Var:
        for (const auto& d : n.kids) {
          const Node* init = d->kid(0);
          // Checked before the variable's type is entered, so the initial value is judged by what
          // was known ahead of this declaration.
          if (init) CheckAssignType(d->Type(), *init);
          if (!d->Type().empty()) Ctx().types[d->text] = FullType(d->Type());
          auto reg = Ctx().registers ? Ctx().regs.find(d->text) : Ctx().regs.end();
          if (Ctx().registers && reg != Ctx().regs.end()) {
            // A declaration without a value writes nothing for a register, so declaring the name
            // again, for instance in each round of a loop, keeps the value it has.
            if (!init) continue;
            Expr(*init, true);
            e.StoreRegister(reg->second);
            e.Op(kActionPop);
          } else {
            // The name goes below the value, the order in which the define action expects them.
            e.PushString(d->text);
            if (init) {
              Expr(*init, true);
              e.Op(kActionDefineLocal);
            } else {
              e.Op(kActionDefineLocal2);
            }
          }
        }
        return;
      case NodeKind::FunctionDecl:
        FunctionDecl(n);
        return;
      case NodeKind::If: {
        int elseLabel = e.NewLabel(), end = e.NewLabel();
        // Jumps over the first body when the condition is false; the jump to the end behind that
        // body is needed just when an else part follows.
        Condition(*n.kids[0], false, elseLabel);
        Body(n.kid(1));
        if (n.kid(2)) {
          e.Branch(kActionJump, end);
          e.Bind(elseLabel);
          Body(n.kid(2));
        } else {
          e.Bind(elseLabel);
        }
        e.Bind(end);
        return;
      }
      case NodeKind::While: {
        int top = e.NewLabel(), end = e.NewLabel();
        e.Bind(top);
        Condition(*n.kids[0], false, end);
        // continue goes back to the top, where the condition is tested again.
        Loop(n, end, top, n.kid(1));
        e.Branch(kActionJump, top);
        e.Bind(end);
        return;
      }
      case NodeKind::DoWhile: {
        int top = e.NewLabel(), cont = e.NewLabel(), end = e.NewLabel();
        e.Bind(top);
        Loop(n, end, cont, n.kid(0));
        // continue lands here, in front of the condition, so it does not skip the test.
        e.Bind(cont);
        Condition(*n.kids[1], true, top);
        e.Bind(end);
        return;
      }
      case NodeKind::For: {
        if (n.kid(0)) {
          // The initial part is either a declaration or an expression, and they are compiled by
          // different methods; the value of the expression is not kept.
          if (n.kid(0)->kind == NodeKind::Var) Stmt(*n.kid(0));
          else Expr(*n.kid(0), false);
        }
        int top = e.NewLabel(), cont = e.NewLabel(), end = e.NewLabel();
        e.Bind(top);
        if (n.kid(1)) Condition(*n.kid(1), false, end);
        Loop(n, end, cont, n.kid(3));
        // continue goes to the update part. Sent to the top instead, it would miss the increment
        // and could repeat the same round without end. A missing condition writes no test, so the
        // loop ends by a jump out of it.
        e.Bind(cont);
        if (n.kid(2)) Expr(*n.kid(2), false);
        e.Branch(kActionJump, top);
        e.Bind(end);
        return;
      }
      case NodeKind::ForIn: {
        const Node& lhs = *n.kids[0];
        Expr(*n.kids[1], true);
        // Leaves a null on the stack with the property names above it. The null marks the end of
        // the names.
        e.Op(kActionEnumerate2);
        int top = e.NewLabel(), cleanup = e.NewLabel(), end = e.NewLabel();
        e.Bind(top);
        // The comparison with null takes the name off the stack, so it is kept in register 0 for
        // the assignment that follows.
        e.StoreRegister(0);
        e.PushNull();
        e.Op(kActionEquals2);
        // When the null itself has been compared, nothing of the enumeration is left, so this exit
        // goes past the cleanup code.
        e.Branch(kActionIf, end);
        if (lhs.kind == NodeKind::Var) {
          const Node& d = *lhs.kids[0];
          auto reg = Ctx().registers ? Ctx().regs.find(d.text) : Ctx().regs.end();
          if (reg != Ctx().regs.end()) {
            // Goes through the stack because there is no action that copies one register to
            // another.
            e.PushRegister(0);
            e.StoreRegister(reg->second);
            e.Op(kActionPop);
          } else {
            e.PushString(d.text);
            e.PushRegister(0);
            e.Op(kActionDefineLocal);
          }
        } else {
          AssignFromRegister0(lhs);
        }
        Jump j;
        j.label = PendingLabel(n);
        // break goes to the cleanup, where the remaining names are removed, while continue goes to
        // the top, which takes the next name.
        j.breakLabel = cleanup;
        j.continueLabel = top;
        j.forIn = true;
        j.isLoop = true;
        Ctx().jumps.push_back(j);
        Body(n.kid(2));
        Ctx().jumps.pop_back();
        e.Branch(kActionJump, top);
        // Leaving early: drop the names that the enumeration left on the stack.
        e.Bind(cleanup);
        EmitDrainLoop();
        e.Bind(end);
        return;
      }
      case NodeKind::Labeled: {
        const Node* inner = n.kid(0);
        if (inner && (inner->kind == NodeKind::While || inner->kind == NodeKind::DoWhile ||
                      inner->kind == NodeKind::For || inner->kind == NodeKind::ForIn ||
                      inner->kind == NodeKind::Switch)) {
          // The loop or switch picks the label up when it enters itself in the jump list. A
          // separate entry for the label would leave "continue outer" without a loop to continue.
          pendingLabel_ = n.text;
          Stmt(*inner);
          return;
        }
        int end = e.NewLabel();
        // Any other labeled statement can be left by a break with its label; it is no loop, so an
        // unlabeled break passes it by.
        Jump j;
        j.label = n.text;
        j.breakLabel = end;
        Ctx().jumps.push_back(j);
        Body(inner);
        Ctx().jumps.pop_back();
        e.Bind(end);
        return;
      }
      case NodeKind::Break:
      case NodeKind::Continue:
        BreakOrContinue(n);
        return;
      case NodeKind::Return:
        if (!Ctx().isFunction) throw CompileError{n.line, "A 'return' statement can only be used within a function."};
        // The names that open enumerations left on the stack go first: they would
        // stay there for the caller.
        for (size_t m = Ctx().jumps.size(); m-- > 0;)
          if (Ctx().jumps[m].forIn) EmitDrainLoop();
        if (n.kid(0)) {
          if (Ctx().returnType == "Void" && env_.typeChecks)
            throw CompileError{n.line, "A function with return type Void may not return a value."};
          // A function without a declared type may return anything, so the check is for declared
          // ones.
          if (!Ctx().returnType.empty()) CheckAssignType(Ctx().returnType, *n.kid(0), true);
          Expr(*n.kid(0), true);
        } else {
          // The return action takes a value in any case, so a bare return gives it undefined.
          e.PushUndefined();
        }
        e.Op(kActionReturn);
        return;
      case NodeKind::Throw:
        if (env_.playerVersion < 7) throw CompileError{n.line, "'throw' needs player version 7 or later."};
        Expr(*n.kids[0], true);
        e.Op(kActionThrow);
        return;
      case NodeKind::With: {
        OpenBlockScope(n.line);
        Expr(*n.kids[0], true);
        // The object has been pushed by now, and the with action takes it. The selector was zeroed
        // before that, in OpenBlockScope.
        WithBlock(n.kid(1));
        CloseBlockScope();
        return;
      }
      case NodeKind::TellTarget: {
        // Kid 0 is the body and kid 1 the target. A literal path is stored inside the action; any
        // other expression is evaluated and taken from the stack.
        const Node& target = *n.kids[1];
        if (target.kind == NodeKind::String) {
          std::vector<uint8_t> d;
          AppendString(d, target.text);
          e.OpData(kActionSetTarget, d);
        } else {
          Expr(target, true);
          e.Op(kActionSetTarget2);
        }
        Body(n.kid(0));
        // An empty path sets the target back to the clip that the script belongs to.
        std::vector<uint8_t> d;
        AppendString(d, "");
        e.OpData(kActionSetTarget, d);
        return;
      }
      case NodeKind::IfFrameLoaded: {
        // ifFrameLoaded([scene,] frame) { body }: the wait action skips the body's actions.
        const Node* frame = n.kids.size() > 2 ? n.kid(2) : n.kid(1);
        int sceneStart = 0;
        if (n.kids.size() > 2) sceneStart = SceneStart(*n.kid(1));
        if (frame->kind == NodeKind::Number) {
          // Scripts count frames from 1 and the action counts from 0. Frame 5 becomes 4, and frame
          // 5 of a scene whose first frame has index 10 becomes 10 + 5 - 1 = 14. The number must
          // be whole and fit 16 bits.
          double f = frame->number + sceneStart - 1;
          if (f < 0 || f > 65535 || f != std::floor(f)) throw CompileError{frame->line, "Invalid frame number."};
          std::vector<uint8_t> d;
          AppendU16(d, unsigned(f));
          // Room for the number of actions to skip, known after the body is compiled.
          d.push_back(0);
          e.OpData(kActionWaitForFrame, d);
        } else {
          Expr(*frame, true);
          // The frame is not known before run time, so the start of the scene is added there.
          if (sceneStart) {
            e.PushInt(sceneStart);
            e.Op(kActionAdd2);
          }
          e.OpData(kActionWaitForFrame2, {0});
          // Remembered because the skip count sits at another offset in this action than in the
          // one with a fixed frame.
          waitIsFrame2_.insert(e.ActionCount() - 1);
        }
        size_t waitIndex = e.ActionCount() - 1;
        size_t before = e.ActionCount();
        Body(n.kid(0));
        int after = e.NewLabel();
        e.Bind(after);
        // The player skips whole actions, so actions are counted and not bytes. The count has one
        // byte, which limits the body to 255 of them.
        size_t count = e.ActionCount() - before;
        if (count > 255) throw CompileError{n.line, "The body of ifFrameLoaded is too long."};
        SetSkipCount(waitIndex, uint8_t(count));
        return;
      }
      case NodeKind::Switch:
        Switch(n);
        return;
      case NodeKind::Try:
        Try(n);
        return;
      case NodeKind::Class:
      case NodeKind::Interface:
        throw CompileError{n.line, "Classes may only be defined in external ActionScript 2.0 class scripts."};
      case NodeKind::On:
      case NodeKind::OnClipEvent:
        throw CompileError{n.line, "Event handlers may only be used on button and movie clip instances."};
      default:
        throw CompileError{n.line, "Unexpected statement."};
    }
  }

  void SetSkipCount(size_t insnIndex, uint8_t count) {
    e.PatchData(insnIndex, 0 + (e.ActionCount() > insnIndex ? SkipOffset(insnIndex) : 0), count);
  }
  // With a fixed frame the data is two bytes of frame number and then the count, so the offset is
  // 2; with a computed frame the count is all there is, at 0.
  size_t SkipOffset(size_t insnIndex) const { return waitIsFrame2_.count(insnIndex) ? 0 : 2; }
  std::set<size_t> waitIsFrame2_;

  std::string PendingLabel(const Node&) {
    // Reads and clears in one step, so a loop inside the labeled one does not answer to the same
    // label.
    std::string l = pendingLabel_;
    pendingLabel_.clear();
    return l;
  }

  void Loop(const Node& n, int breakLabel, int continueLabel, const Node* body) {
    Jump j;
    j.label = PendingLabel(n);
    j.breakLabel = breakLabel;
    j.continueLabel = continueLabel;
    j.isLoop = true;
    // The entry exists just while the body is compiled; conditions and update parts are written
    // outside it.
    Ctx().jumps.push_back(j);
    Body(body);
    Ctx().jumps.pop_back();
  }

  void EmitDrainLoop() {
    // Takes values off the stack until the null has been taken. With null, "b", "a" on the stack
    // it makes three rounds. It relies on the null being there, so it may be written just where an
    // enumeration is open.
    int again = e.NewLabel();
    e.Bind(again);
    e.PushNull();
    e.Op(kActionEquals2);
    e.Op(kActionNot);
    e.Branch(kActionIf, again);
  }

  void BreakOrContinue(const Node& n) {
    // Looks for the target from the innermost statement outwards. When a with or try block lies in
    // between, it writes the first part of the way, and CloseBlockScope calls it again for the
    // rest.
    bool isBreak = n.kind == NodeKind::Break;
    auto& jumps = Ctx().jumps;
    for (size_t k = jumps.size(); k-- > 0;) {
      const Jump& j = jumps[k];
      // Without a label, break takes the nearest loop or switch and continue the nearest loop.
      // With one, the labels decide alone, so a continue may land on something that is no loop and
      // is rejected next.
      bool match = n.text.empty() ? (isBreak ? (j.isLoop || j.continueLabel == -2) : j.isLoop)
                                  : j.label == n.text;
      if (!match) continue;
      if (!isBreak && j.continueLabel < 0)
        throw CompileError{n.line, "'continue' must refer to a loop."};
      // The target was opened before the innermost block: in a loop around a try, the block's
      // jumpDepth is 1 and the loop's index is 0.
      if (!Ctx().blocks.empty() && k < Ctx().blocks.back().jumpDepth) {
        OpenBlock& b = Ctx().blocks.back();
        if (b.selector < 0) throw CompileError{n.line, "Expression is too complex."};
        // Removes the names of enumerations opened inside the block. Those outside are dealt with
        // when the jump goes on behind the block.
        for (size_t m = jumps.size(); m-- > b.jumpDepth;)
          if (jumps[m].forIn) EmitDrainLoop();
        b.exits.push_back(&n);
        // The number is the position in the exit list plus one, so the first exit is 1 and 0 keeps
        // its meaning of no jump.
        e.PushInt(int(b.exits.size()));
        e.StoreRegister(b.selector);
        e.Op(kActionPop);
        e.Branch(kActionJump, b.end);
        return;
      }
      // Enumerations left on the way out are drained; the target's own one when breaking.
      for (size_t m = jumps.size(); m-- > k + 1;)
        if (jumps[m].forIn) EmitDrainLoop();
      // The target's own enumeration needs nothing here: its break label is its cleanup code, and
      // a continue still needs the remaining names.
      e.Branch(kActionJump, isBreak ? j.breakLabel : j.continueLabel);
      return;
    }
    if (!n.text.empty()) throw CompileError{n.line, "The label '" + n.text + "' is not defined."};
    throw CompileError{n.line, isBreak ? "'break' must be used within a loop or switch."
                                       : "'continue' must be used within a loop."};
  }

  // Opens a block; jumps out of it become possible when loops or switches are open.
  void OpenBlockScope(int line) {
    OpenBlock b;
    b.jumpDepth = Ctx().jumps.size();
    // Outside loops and switches no register is spent. If none is free the block is still
    // compiled, and an error comes up just when a jump has to cross it.
    if (b.jumpDepth > 0 && !Ctx().temps.empty()) {
      b.selector = TakeTemp(line);
      // Reset on each entry to the block. A number left over from an earlier round would otherwise
      // send a normal end of the block to the wrong place.
      e.PushInt(0);
      e.StoreRegister(b.selector);
      e.Op(kActionPop);
    }
    Ctx().blocks.push_back(b);
  }

  // After the block: the jumps that left it go on to their targets.
  void CloseBlockScope() {
    // Copied and removed before the jumps are continued, so BreakOrContinue now sees the next
    // block outwards. A break through two nested blocks passes from one to the other that way.
    OpenBlock b = Ctx().blocks.back();
    Ctx().blocks.pop_back();
    if (b.selector < 0) return;
    if (!b.exits.empty()) {
      std::vector<int> labels;
      int after = e.NewLabel();
      // A chain of comparisons: 1 goes to the first label, 2 to the second, and so on. When none
      // fits, the block ended normally and the code goes on behind all of this.
      for (size_t k = 0; k < b.exits.size(); ++k) {
        labels.push_back(e.NewLabel());
        e.PushRegister(b.selector);
        e.PushInt(int(k + 1));
        e.Op(kActionStrictEquals);
        e.Branch(kActionIf, labels.back());
      }
      e.Branch(kActionJump, after);
      for (size_t k = 0; k < b.exits.size(); ++k) {
        e.Bind(labels[k]);
        // The same statement is compiled a second time, now from outside the block, where it may
        // reach its target directly or meet another block.
        BreakOrContinue(*b.exits[k]);
      }
      e.Bind(after);
    }
    GiveTemp(b.selector);
  }

  void WithBlock(const Node* body) {
    std::vector<uint8_t> d;
    // The size of the body is the whole data of the action, so it stands at offset 0.
    AppendU16(d, 0);
    int start = e.NewLabel(), end = e.NewLabel();
    // The object is on the stack: the selector is set before it is pushed.
    e.OpData(kActionWith, d);
    e.SizeField(0, start, end);
    e.Bind(start);
    // A jump that leaves the body goes to this label, the regular end, so the player closes the
    // with by itself.
    Ctx().blocks.back().end = end;
    Body(body);
    e.Bind(end);
  }

  void Switch(const Node& n) {
    // The value stays on the stack while the cases are compared; each match drops it
    // and jumps to its body.
    Expr(*n.kids[0], true);
    int end = e.NewLabel();
    std::vector<int> bodies, entries;
    // The default clause is noted here and used after all comparisons, so it may stand anywhere
    // among the cases.
    int defaultIndex = -1;
    for (size_t k = 1; k < n.kids.size(); ++k) {
      bodies.push_back(e.NewLabel());
      entries.push_back(e.NewLabel());
      const Node& c = *n.kids[k];
      if (!c.kids[0]) {
        defaultIndex = int(k - 1);
        continue;
      }
      // The comparison uses up its operands, so a copy is compared and the value stays for the
      // next case.
      e.Op(kActionPushDuplicate);
      Expr(*c.kids[0], true);
      e.Op(kActionStrictEquals);
      // Goes to a small stub and not to the body: a matching case arrives with the value still on
      // the stack, while control that falls through from the body above arrives without it.
      e.Branch(kActionIf, entries.back());
    }
    e.Op(kActionPop);
    e.Branch(kActionJump, defaultIndex >= 0 ? bodies[size_t(defaultIndex)] : end);
    for (size_t k = 0; k < entries.size(); ++k) {
      // The default clause needs no stub, since the value was already dropped ahead of the jump to
      // it.
      if (!n.kids[k + 1]->kids[0]) continue;
      e.Bind(entries[k]);
      e.Op(kActionPop);
      e.Branch(kActionJump, bodies[k]);
    }
    Jump j;
    j.label = PendingLabel(n);
    j.breakLabel = end;
    // Any value but -2 or a loop's label would make an unlabeled break pass the switch by.
    j.continueLabel = -2;  // breakable, not continuable
    Ctx().jumps.push_back(j);
    for (size_t k = 1; k < n.kids.size(); ++k) {
      // The bodies follow each other in source order with no jump between them, which gives the
      // fall-through of a case without break.
      e.Bind(bodies[k - 1]);
      const Node& c = *n.kids[k];
      for (size_t s = 1; s < c.kids.size(); ++s) Guarded([&] { Stmt(*c.kids[s]); });
    }
    Ctx().jumps.pop_back();
    e.Bind(end);
  }

  // One Try action holds every catch clause. A single clause without a type takes the
  // value in its own variable; otherwise the value goes to a scratch register and each
  // clause in turn tests its type with instanceof, takes the value when it matches (a
  // clause without a type takes anything), and when none matches it is thrown again, so
  // that an outer try or the player gets it after the finally block.
  void Try(const Node& n) {
    if (env_.playerVersion < 7) throw CompileError{n.line, "'try' needs player version 7 or later."};
    const Node* finallyBlock = n.kid(1);
    std::vector<const Node*> clauses;
    for (size_t k = 2; k < n.kids.size(); ++k) clauses.push_back(n.kid(k));
    // True for a single "catch (e)" or "catch (e:*)", which can leave storing the value to the
    // player.
    bool plain = clauses.size() == 1 && (clauses[0]->Type().empty() || clauses[0]->Type() == "*");
    OpenBlockScope(n.line);
    int scratch = !clauses.empty() && !plain ? TakeTemp(n.line) : -1;
    std::vector<uint8_t> d;
    // Bit 1 stands for a catch part, 2 for a finally part and 4 for a value delivered in a
    // register. A typed catch with a finally block gives 7.
    uint8_t flags = (clauses.empty() ? 0 : 1) | (finallyBlock ? 2 : 0);
    auto reg = plain && Ctx().registers ? Ctx().regs.find(clauses[0]->text) : Ctx().regs.end();
    bool inRegister = scratch >= 0 || (plain && reg != Ctx().regs.end());
    if (inRegister) flags |= 4;
    d.push_back(flags);
    // Three sizes, for the try, catch and finally parts. They start behind the flag byte, at the
    // offsets 1, 3 and 5 used below.
    AppendU16(d, 0);
    AppendU16(d, 0);
    AppendU16(d, 0);
    // The last field is one byte for a register or a string for a variable name, as flag 4 says;
    // without a catch part the name is empty.
    if (scratch >= 0) d.push_back(uint8_t(scratch));
    else if (inRegister) d.push_back(uint8_t(reg->second));
    else AppendString(d, plain ? clauses[0]->text : "");
    int tryStart = e.NewLabel(), tryEnd = e.NewLabel(), catchEnd = e.NewLabel(), finallyEnd = e.NewLabel();
    e.OpData(kActionTry, d);
    e.SizeField(1, tryStart, tryEnd);
    e.SizeField(3, tryEnd, catchEnd);
    e.SizeField(5, catchEnd, finallyEnd);
    e.Bind(tryStart);
    // Moved on with each part, so that a jump out of the statement ends the part it stands in and
    // not an earlier one.
    Ctx().blocks.back().end = tryEnd;
    Block(*n.kids[0]);
    // A try part that ends without an exception must not run into the catch code.
    if (!clauses.empty()) e.Branch(kActionJump, catchEnd);
    e.Bind(tryEnd);
    Ctx().blocks.back().end = catchEnd;
    if (plain) {
      Block(*clauses[0]->kids[0]);
    } else if (!clauses.empty()) {
      // Holds the answer for the clause handled last. When that one takes anything, no value can
      // be left over and the rethrow is not written.
      bool takesAll = false;
      for (const Node* c : clauses) {
        int next = e.NewLabel();
        takesAll = c->Type().empty() || c->Type() == "*";
        if (!takesAll) {
          e.PushRegister(scratch);
          // The type is resolved to its full name and the class object is fetched through its
          // path, as instanceof needs the object and not its name.
          ClassPath(FullType(c->Type()));
          e.Op(kActionInstanceOf);
          e.Op(kActionNot);
          e.Branch(kActionIf, next);
        }
        StoreCaught(c->text, scratch);
        Block(*c->kids[0]);
        // One clause runs at most. It leaves for the end of the catch part, where the finally
        // block begins.
        e.Branch(kActionJump, catchEnd);
        e.Bind(next);
      }
      if (!takesAll) {
        // No clause matched, so the value is thrown once more.
        e.PushRegister(scratch);
        e.Op(kActionThrow);
      }
    }
    e.Bind(catchEnd);
    Ctx().blocks.back().end = finallyEnd;
    if (finallyBlock) Block(*finallyBlock);
    e.Bind(finallyEnd);
    // Given back ahead of the selector, which was taken before it and is returned by
    // CloseBlockScope.
    if (scratch >= 0) GiveTemp(scratch);
    CloseBlockScope();
  }

  // The caught value, held in a register, becomes the clause's variable.
  void StoreCaught(const std::string& name, int from) {
    auto reg = Ctx().registers ? Ctx().regs.find(name) : Ctx().regs.end();
    if (reg != Ctx().regs.end()) {
      e.PushRegister(from);
      e.StoreRegister(reg->second);
      e.Op(kActionPop);
      return;
    }
    e.PushString(name);
    e.PushRegister(from);
    // In a function the variable becomes a local one; at the top level it is set as an ordinary
    // variable.
    e.Op(Ctx().isFunction ? kActionDefineLocal : kActionSetVariable);
  }

  int SceneStart(const Node& scene) {
    // The scene is looked up while compiling, so its name must be written out. The result is the
    // index, from 0, of the scene's first frame; a negative answer or a missing callback counts as
    // not found.
    if (scene.kind != NodeKind::String) throw CompileError{scene.line, "A scene name must be a string literal."};
    int start = env_.sceneStartFrame ? env_.sceneStartFrame(scene.text) : -1;
    if (start < 0) throw CompileError{scene.line, "Scene '" + scene.text + "' was not found."};
    return start;
  }

  // Expressions -----------------------------------------------------------

  // Pushes the truth of the condition and jumps to label when it equals jumpWhen.
  void Condition(const Node& n, bool jumpWhen, int label) {
    // A leading ! is folded into the direction of the jump and costs no action: !a with jumpWhen
    // false becomes a with jumpWhen true, and a second ! turns it back.
    if (n.kind == NodeKind::Unary && TextIs(n.text, "!")) {
      Condition(*n.kids[0], !jumpWhen, label);
      return;
    }
    Expr(n, true);
    if (!jumpWhen) e.Op(kActionNot);
    e.Branch(kActionIf, label);
  }

  // Leaves the value on the stack when want, nothing otherwise.
  void Expr(const Node& n, bool want) {
    // Two ways out: a case that returns has dealt with want itself, and a case that breaks has
    // left one value, which is dropped at the bottom when nobody wants it. A new case has to
    // follow one of them or the stack gets out of step.
    switch (n.kind) {
      case NodeKind::Number:
        if (want) e.PushNumber(n.number);
        return;
      case NodeKind::String:
        if (want) e.PushString(n.text);
        return;
      case NodeKind::True:
      case NodeKind::False:
        if (want) e.PushBool(n.kind == NodeKind::True);
        return;
      case NodeKind::Null:
        if (want) e.PushNull();
        return;
      case NodeKind::Undefined:
        if (want) e.PushUndefined();
        return;
      case NodeKind::This:
        if (!want) return;
        // A function literal inside a static method has a 'this' of its own, so the error is for
        // the method's own code.
        if (cls_ && Ctx().isStatic && !Ctx().nested)
          throw CompileError{n.line, "'this' cannot be used in a static function."};
        PushPreloaded("this", n.line);
        return;
      case NodeKind::Super:
        if (!want) return;
        PushPreloaded("super", n.line);
        return;
      case NodeKind::Identifier:
        if (want) Identifier(n);
        return;
      case NodeKind::ArrayLiteral:
        // The elements are pushed from last to first, because the action takes the first element
        // from the top: [1, 2, 3] pushes 3, 2, 1 and then the count 3.
        for (size_t k = n.kids.size(); k-- > 0;) Expr(*n.kids[k], true);
        e.PushInt(int(n.kids.size()));
        e.Op(kActionInitArray);
        break;
      case NodeKind::ObjectLiteral:
        for (const auto& p : n.kids) {
          e.PushString(p->text);
          Expr(*p->kids[0], true);
        }
        // Counts pairs of name and value, not stack entries.
        e.PushInt(int(n.kids.size()));
        e.Op(kActionInitObject);
        break;
      case NodeKind::Function:
        // The empty name leaves the function on the stack as a value, even when the expression has
        // a name.
        FunctionCode(&n, "", false, false, false);
        if (!n.text.empty() && want) {
          // A named function expression: the name is visible only through the value.
        }
        break;
      case NodeKind::Member:
        CheckMember(n, false);
        // Accessors are stored under a prefixed name, so a getter of a super class has to be
        // called under it; otherwise the member is read as usual.
        if (n.kids[0]->kind == NodeKind::Super && SuperAccessor(n.text, true)) {
          // super.name of a getter calls it: super.__get__name().
          e.PushInt(0);
          ObjectOf(n);
          e.PushString("__get__" + n.text);
          e.Op(kActionCallMethod);
          break;
        }
        ObjectOf(n);
        e.PushString(n.text);
        e.Op(kActionGetMember);
        break;
      case NodeKind::Index:
        Expr(*n.kids[0], true);
        Expr(*n.kids[1], true);
        e.Op(kActionGetMember);
        break;
      case NodeKind::Call:
        Call(n, want);
        return;
      case NodeKind::New:
        New(n);
        break;
      case NodeKind::Postfix:
        // No operand is passed: increment and decrement work on the current value alone. The flag
        // true asks for the value before the change.
        Update(*n.kids[0], TextIs(n.text, "++") ? kActionIncrement : kActionDecrement, nullptr, want, true, n.line);
        return;
      case NodeKind::Unary:
        Unary(n, want);
        return;
      case NodeKind::Binary:
        Binary(n);
        break;
      case NodeKind::Logical: {
        int end = e.NewLabel();
        Expr(*n.kids[0], true);
        // For a && b the copy is inverted and tested: when a is false the jump leaves a itself as
        // the result, otherwise a is dropped and b becomes the result. The outcome is one of the
        // operands and not a Boolean made from them.
        e.Op(kActionPushDuplicate);
        if (TextIs(n.text, "&&")) e.Op(kActionNot);
        e.Branch(kActionIf, end);
        e.Op(kActionPop);
        Expr(*n.kids[1], true);
        e.Bind(end);
        break;
      }
      case NodeKind::Conditional: {
        int elseLabel = e.NewLabel(), end = e.NewLabel();
        Condition(*n.kids[0], false, elseLabel);
        // want is handed to both branches, so the stack has the same height at the end whichever
        // one ran.
        Expr(*n.kids[1], want);
        e.Branch(kActionJump, end);
        e.Bind(elseLabel);
        Expr(*n.kids[2], want);
        e.Bind(end);
        return;
      }
      case NodeKind::Assign:
        Assign(n, want);
        return;
      case NodeKind::Sequence:
        // The operands before the last are evaluated for their effects and leave nothing.
        for (size_t k = 0; k < n.kids.size(); ++k) Expr(*n.kids[k], want && k + 1 == n.kids.size());
        return;
      default:
        throw CompileError{n.line, "Unexpected expression."};
    }
    if (!want) e.Op(kActionPop);
  }

  // Where an identifier lives.
  // Property: a movie-clip property of the current target (reg holds its index).
  enum class Place { Register, Name, ThisMember, StaticMember, Class, Property };
  // What Resolve found out about a name. reg is a register number for Register and a property
  // number for Property, and has no use for the other places.
  struct Resolved {
    Place place = Place::Name;
    int reg = 0;
    std::string owner;  // class full name for static members and classes
  };

  // Finds a member of the class being compiled or of its super classes; the player's own
  // classes, which every class ends in (Object when it names none), count as well.
  const ClassInfo* FindMember(const std::string& name, ClassMember* out) {
    // Searches from the class itself upwards, so an overriding member is found first. The limit of
    // 64 steps ends the walk when classes extend each other in a circle.
    const ClassInfo* c = cls_;
    for (int guard = 0; c && guard < 64; ++guard) {
      auto it = c->members.find(name);
      if (it != c->members.end()) {
        if (out) *out = it->second;
        return c;
      }
      if (c->superName.empty()) {
        // A class that names no super class continues with Object. An interface does not, and
        // Object itself is the end of the chain.
        if (c->isInterface || c->fullName == "Object") return nullptr;
        c = BuiltInClassInfo("Object");
        continue;
      }
      const ClassInfo* up = env_.findClass ? env_.findClass(c->superName) : nullptr;
      // A class that the environment can load goes before the player class of the same name.
      c = up ? up : BuiltInClassInfo(c->superName);
    }
    return nullptr;
  }

  // Recognizes the records of the built-in tables: they are intrinsic and, not coming from source,
  // have no syntax node.
  static bool IsPlayerClass(const ClassInfo* c) { return c && !c->node && c->isIntrinsic; }

  // Whether a class above this one defines a getter (else a setter) of the name.
  bool SuperAccessor(const std::string& name, bool getter) {
    // Starts above the current class, since super is what is being resolved. The first class that
    // declares the name decides, and a player class ends the search with no.
    const ClassInfo* c = cls_ && !cls_->superName.empty() && env_.findClass ? env_.findClass(cls_->superName) : nullptr;
    for (int guard = 0; c && c->node && guard < 64; ++guard) {
      auto it = c->members.find(name);
      if (it != c->members.end()) return getter ? it->second.hasGetter : it->second.hasSetter;
      c = c->superName.empty() || !env_.findClass ? nullptr : env_.findClass(c->superName);
    }
    return false;
  }

  // Whether an unqualified name here is a member of the class: a player class's member
  // only inside an instance method, where 'this' holds it.
  bool IsMemberHere(const std::string& name) {
    if (!cls_) return false;
    const ClassInfo* owner = FindMember(name, nullptr);
    if (!owner) return false;
    // In a static method or in class-level code there is no instance, so a call such as stop()
    // there may still become the global function.
    return !IsPlayerClass(owner) || (Ctx().method && !Ctx().isStatic && !staticInit_);
  }

  bool DeclaredInScope(const std::string& name) {
    // Goes through all surrounding functions and not just the current one, because a nested
    // function sees their variables through the scope chain.
    for (size_t k = ctx_.size(); k-- > 0;)
      if (ctx_[k].locals.count(name)) return true;
    return false;
  }

  Resolved Resolve(const Node& n) {
    // Decides where a name lives, with the nearest meaning first: a register, a variable of this
    // or a surrounding function, a class member, a class in a package, a clip property, and
    // otherwise a variable found by name at run time. Reordering the steps changes which meaning
    // wins.
    const std::string& name = n.text;
    Resolved r;
    Context& c = Ctx();
    auto reg = c.regs.find(name);
    // A function without register locals still has its preloaded names here. One that a local
    // hides must not be answered from the register.
    if (reg != c.regs.end() && (c.registers || !c.locals.count(name))) {
      r.place = Place::Register;
      r.reg = reg->second;
      return r;
    }
    // Declared, but not in a register of this function: the default answer, a variable looked up
    // by name, is the right one.
    if (DeclaredInScope(name)) return r;
    if (cls_) {
      ClassMember m;
      if (const ClassInfo* owner = FindMember(name, &m)) {
        if (m.isStatic) {
          r.place = Place::StaticMember;
          r.owner = owner->fullName;
        } else {
          // A player class's member outside a method is left to the scope chain.
          if ((c.isStatic || staticInit_ || !c.method) && IsPlayerClass(owner)) return r;
          if (c.isStatic || staticInit_ || !c.method)
            throw CompileError{n.line, "Instance variables cannot be accessed in static functions."};
          r.place = Place::ThisMember;
        }
        return r;
      }
    }
    auto type = env_.types.find(name);
    // Just a class in a package needs its path. The name of one without a dot is found as a
    // variable.
    if (type != env_.types.end() && type->second.find('.') != std::string::npos) {
      r.place = Place::Class;
      r.owner = type->second;
      return r;
    }
    if (name.size() > 1 && name[0] == '_') {
      int index = PropertyIndex(name);
      // Names such as _global begin the same way but are not in the property list, and stay
      // ordinary variables.
      if (index >= 0) {
        r.place = Place::Property;
        r.reg = index;
      }
    }
    return r;
  }

  std::string FullType(const std::string& type) {
    // Short names from imports become full names; a name that is not in the map is returned as it
    // is.
    auto it = env_.types.find(type);
    return it == env_.types.end() ? type : it->second;
  }

  // The declared class of an expression, when it is a typed local, parameter or member.
  std::string TypeOf(const Node& n) {
    if (n.kind == NodeKind::This && cls_ && !Ctx().isStatic) return cls_->fullName;
    if (n.kind != NodeKind::Identifier) return {};
    for (size_t k = ctx_.size(); k-- > 0;) {
      auto it = ctx_[k].types.find(n.text);
      if (it != ctx_[k].types.end()) return it->second;
      // The name is declared here without a type. The search has to stop, or it would report the
      // type of an outer variable or member that this one hides.
      if (ctx_[k].locals.count(n.text)) return {};
    }
    if (cls_) {
      ClassMember m;
      if (FindMember(n.text, &m) && !m.type.empty()) return FullType(m.type);
    }
    return {};
  }

  // Members of a class are checked only when the class and all its ancestors are ours and
  // none is dynamic: anything else may have members the compiler cannot see.
  const ClassInfo* CheckedClass(const std::string& name) {
    // Returns the class itself when its members may be checked and null when they may not. One
    // dynamic, intrinsic or unknown ancestor is enough for null, since the missing member could
    // come from there.
    if (name.empty() || !env_.findClass) return nullptr;
    const ClassInfo* first = env_.findClass(name);
    const ClassInfo* c = first;
    for (int guard = 0; c && guard < 64; ++guard) {
      if (c->isDynamic || c->isIntrinsic) return nullptr;
      if (c->superName.empty()) return first;
      c = env_.findClass(c->superName);
    }
    return nullptr;
  }

  bool DerivesFrom(const ClassInfo* c, const std::string& ancestor) {
    // A class counts as derived from itself, so private members are open to the class that
    // declares them. The callback is used without a test: callers get here after CheckedClass has
    // succeeded, which needs it.
    for (int guard = 0; c && guard < 64; ++guard) {
      if (c->fullName == ancestor) return true;
      c = c->superName.empty() ? nullptr : env_.findClass(c->superName);
    }
    return false;
  }

  void CheckMember(const Node& member, bool call) {
    if (!env_.typeChecks) return;
    const Node& object = *member.kids[0];
    if (object.kind == NodeKind::This) return;  // this.x is not checked
    if (object.kind == NodeKind::Identifier) {
      // A class's own name: its static members.
      Resolved r = Resolve(object);
      // First reading of the object: the name of a class, either one in a package or one without.
      // If that class can be checked, the member must be found along its super classes.
      std::string name = r.place == Place::Class ? r.owner : "";
      if (r.place == Place::Name) {
        auto t = env_.types.find(object.text);
        if (t != env_.types.end()) name = t->second;
      }
      const ClassInfo* sc = CheckedClass(name);
      if (sc) {
        for (const ClassInfo* k = sc; k;) {
          auto it = k->members.find(member.text);
          if (it != k->members.end()) {
            if (it->second.isPrivate && !(cls_ && DerivesFrom(cls_, k->fullName)))
              throw CompileError{member.line, "The member is private and cannot be accessed."};
            return;
          }
          k = k->superName.empty() ? nullptr : env_.findClass(k->superName);
        }
        if (TextIs(member.text, "prototype")) return;
        throw CompileError{member.line, std::string("There is no ") + (call ? "method" : "property") +
                                            " with the name '" + member.text + "'."};
      }
    }
    // Second reading: a variable with a declared type. An empty or uncheckable type ends the check
    // without an error.
    std::string type = TypeOf(object);
    const ClassInfo* c = CheckedClass(type);
    if (!c) return;
    std::vector<const ClassInfo*> todo{c};
    std::set<std::string> seen;
    while (!todo.empty()) {
      const ClassInfo* k = todo.back();
      todo.pop_back();
      // Interfaces can be reached on several ways and classes can form a circle; a class already
      // seen, or one that was not found, is skipped.
      if (!k || !seen.insert(k->fullName).second) continue;
      auto it = k->members.find(member.text);
      if (it != k->members.end()) {
        if (it->second.isPrivate && !(cls_ && DerivesFrom(cls_, k->fullName)))
          throw CompileError{member.line, "The member is private and cannot be accessed."};
        return;
      }
      if (!k->superName.empty()) todo.push_back(env_.findClass(k->superName));
      for (const auto& i : k->interfaces) todo.push_back(env_.findClass(i));
    }
    throw CompileError{member.line, std::string("There is no ") + (call ? "method" : "property") +
                                        " with the name '" + member.text + "'."};
  }

  // Typing of expressions ---------------------------------------------------

  static bool IsPrimitive(const std::string& t) { return t == "Number" || t == "String" || t == "Boolean"; }

  // A type name as the file of the class that declares it resolves it.
  std::string MemberType(const ClassInfo* owner, const std::string& t) {
    // A type name means what the imports of the owner's file say, which may differ from those of
    // the file being compiled. Without an owner the current file's names apply.
    if (!owner) return FullType(t);
    auto it = owner->types.find(t);
    return it == owner->types.end() ? t : it->second;
  }

  // Finds a member in the class, its super classes and its interfaces.
  const ClassInfo* LookupMember(const ClassInfo* c, const std::string& name, ClassMember* out) {
    // Unlike FindMember this starts from any class and also follows interfaces, because the object
    // may be typed by one. The members of the class itself are looked at before anything it
    // inherits.
    std::vector<const ClassInfo*> todo{c};
    std::set<std::string> seen;
    while (!todo.empty() && seen.size() < 256) {
      const ClassInfo* k = todo.back();
      todo.pop_back();
      if (!k || !seen.insert(k->fullName).second) continue;
      auto it = k->members.find(name);
      if (it != k->members.end()) {
        if (out) *out = it->second;
        return k;
      }
      if (!k->superName.empty() && env_.findClass) todo.push_back(env_.findClass(k->superName));
      for (const auto& i : k->interfaces) todo.push_back(env_.findClass ? env_.findClass(i) : nullptr);
    }
    return nullptr;
  }

  // The class whose static members an identifier names, null for anything else.
  const ClassInfo* ClassNamed(const Node& n) {
    // A variable or a class member with the same name hides the class, just as it does when the
    // code is written.
    if (n.kind != NodeKind::Identifier || !env_.findClass || DeclaredInScope(n.text)) return nullptr;
    if (cls_ && FindMember(n.text, nullptr)) return nullptr;
    auto t = env_.types.find(n.text);
    return env_.findClass(t == env_.types.end() ? n.text : t->second);
  }

  // The class of the object of a member expression and whether the member is static.
  const ClassInfo* ObjectClass(const Node& object) {
    if (const ClassInfo* c = ClassNamed(object)) return c;
    std::string t = ExprType(object);
    // The primitive types are left out, so members of strings, numbers and Booleans are not typed.
    return t.empty() || IsPrimitive(t) || !env_.findClass ? nullptr : env_.findClass(t);
  }

  // The function a plain call reaches when it is declared in the script, null otherwise.
  const Node* FindFunction(const std::string& name) {
    for (size_t k = ctx_.size(); k-- > 0;) {
      auto it = ctx_[k].functions.find(name);
      // Asked before the locals, because a declared function is listed among those as well. A
      // variable of this name in a nearer scope hides a function further out.
      if (it != ctx_[k].functions.end()) return it->second;
      if (ctx_[k].locals.count(name) || ctx_[k].types.count(name)) return nullptr;
    }
    return nullptr;
  }

  // The type of an expression where the compiler knows it: literals, typed variables and
  // members, new objects of known classes and calls of typed functions and methods; empty
  // when unknown. Class types are full names.
  std::string ExprType(const Node& n) {
    switch (n.kind) {
      case NodeKind::Number: return "Number";
      case NodeKind::String: return "String";
      case NodeKind::True: case NodeKind::False: return "Boolean";
      case NodeKind::This: case NodeKind::Identifier: return TypeOf(n);
      case NodeKind::New: {
        const Node& callee = *n.kids[0];
        if (callee.kind != NodeKind::Identifier || DeclaredInScope(callee.text)) return {};
        const ClassInfo* c = ClassNamed(callee);
        // An interface cannot be instantiated, so new of one has no type here.
        return c && !c->isInterface ? c->fullName : std::string();
      }
      case NodeKind::Member: {
        const ClassInfo* c = ObjectClass(*n.kids[0]);
        ClassMember m;
        const ClassInfo* owner = c ? LookupMember(c, n.text, &m) : nullptr;
        // A method read without calling it is a function value, for which there is no type here.
        return owner && !m.isMethod ? MemberType(owner, m.type) : std::string();
      }
      case NodeKind::Call: {
        const Node& callee = *n.kids[0];
        if (callee.kind == NodeKind::Identifier && !DeclaredInScope(callee.text)) {
          ClassMember m;
          if (const ClassInfo* owner = cls_ ? FindMember(callee.text, &m) : nullptr)
            return m.isMethod && m.type != "Void" ? MemberType(owner, m.type) : std::string();
        }
        if (callee.kind == NodeKind::Identifier) {
          const Node* fn = FindFunction(callee.text);
          // A call of a Void function counts as unknown rather than as a type of its own.
          return fn && fn->Type() != "Void" ? FullType(fn->Type()) : std::string();
        }
        if (callee.kind != NodeKind::Member) return {};
        const ClassInfo* c = ObjectClass(*callee.kids[0]);
        ClassMember m;
        const ClassInfo* owner = c ? LookupMember(c, callee.text, &m) : nullptr;
        return owner && m.isMethod && m.type != "Void" ? MemberType(owner, m.type) : std::string();
      }
      default: return {};
    }
  }

  // Whether a value of type found may be stored where type is declared. Unknown types and
  // classes the compiler cannot see pass.
  bool Assignable(const std::string& type, const std::string& found) {
    // Unknown on either side is accepted, and so are Object and *, which take anything.
    if (type.empty() || found.empty() || type == found || type == "Object" || type == "*") return true;
    const ClassInfo* target = env_.findClass ? env_.findClass(type) : nullptr;
    // A primitive value does not fit another primitive type or a class that the environment knows:
    // a String for a Number is refused. For a class it does not know, the benefit of the doubt is
    // given.
    if (IsPrimitive(found)) return !IsPrimitive(type) && !target;
    const ClassInfo* value = env_.findClass ? env_.findClass(found) : nullptr;
    if (!value) return true;
    // A class of ours: its super classes and interfaces are what it may be stored as.
    std::vector<const ClassInfo*> todo{value};
    std::set<std::string> seen;
    bool open = false;  // an ancestor the compiler cannot see may be the type
    while (!todo.empty() && seen.size() < 256) {
      const ClassInfo* k = todo.back();
      todo.pop_back();
      if (!k || !seen.insert(k->fullName).second) continue;
      if (k->fullName == type) return true;
      for (const std::string& up : k->interfaces) {
        if (up == type) return true;
        todo.push_back(env_.findClass(up));
      }
      if (k->superName.empty()) continue;
      // Compared by name before the class is looked up, so it also works for a super class that
      // cannot be loaded.
      if (k->superName == type) return true;
      const ClassInfo* super = env_.findClass(k->superName);
      if (!super) open = true;
      todo.push_back(super);
    }
    // For a primitive or a known class the search was conclusive and did not find it. An unknown
    // type passes just when some ancestor could not be seen, as it might derive from the type.
    if (IsPrimitive(type) || target) return false;
    return open;
  }

  // Checks the argument count and the argument types of a call against the parameters.
  // Trailing parameters may be left out (they are undefined then): scripts use that for
  // optional parameters.
  void CheckArguments(const Node& call, size_t first, const std::vector<std::string>& params,
                      const ClassInfo* owner, const std::string& name) {
    if (!env_.typeChecks || IsPlayerClass(owner)) return;
    // first is the kid at which the arguments begin, after the callee. Too many arguments are an
    // error, too few are not.
    size_t count = call.kids.size() - first;
    if (count > params.size())
      throw CompileError{call.line, "Wrong number of parameters; " + name + " requires at most " +
                                        std::to_string(params.size()) + "."};
    for (size_t k = 0; k < count; ++k) {
      if (params[k].empty()) continue;
      std::string type = MemberType(owner, params[k]);
      std::string found = ExprType(*call.kids[first + k]);
      if (!Assignable(type, found))
        throw CompileError{call.kids[first + k]->line, "Type mismatch in parameter " + std::to_string(k + 1) +
                                                          " of " + name + ": found " + found + " where " + type +
                                                          " is required."};
    }
  }

  // The parameters of what a call reaches when the compiler knows them: methods of known
  // classes, and functions of the script with typed parameters.
  void CheckCall(const Node& call) {
    if (!env_.typeChecks) return;
    const Node& callee = *call.kids[0];
    if (callee.kind == NodeKind::Identifier) {
      // Follows the order of Resolve, so the function whose parameters are checked is the one that
      // the call will reach: first a member of the class, then a function of the script.
      if (!DeclaredInScope(callee.text) && cls_) {
        ClassMember m;
        if (const ClassInfo* owner = FindMember(callee.text, &m)) {
          if (m.isMethod) CheckArguments(call, 1, m.params, owner, callee.text);
          return;
        }
      }
      const Node* fn = FindFunction(callee.text);
      if (!fn || !fn->kid(0)) return;
      std::vector<std::string> params;
      // A function whose parameters all lack types is not checked at all, not even for the number
      // of arguments.
      bool typed = false;
      for (const auto& p : fn->kid(0)->kids) {
        params.push_back(p->Type());
        typed = typed || !p->Type().empty();
      }
      if (typed) CheckArguments(call, 1, params, nullptr, callee.text);
      return;
    }
    if (callee.kind != NodeKind::Member) return;
    const ClassInfo* c = ObjectClass(*callee.kids[0]);
    ClassMember m;
    const ClassInfo* owner = c ? LookupMember(c, callee.text, &m) : nullptr;
    if (owner && m.isMethod) CheckArguments(call, 1, m.params, owner, callee.text);
  }

  void CheckNew(const Node& n) {
    if (!env_.typeChecks) return;
    const ClassInfo* c = ClassNamed(*n.kids[0]);
    // Without a declared constructor there is no parameter list to compare with.
    if (c && c->hasConstructor) CheckArguments(n, 1, c->constructorParams, c, n.kids[0]->text);
  }

  void Identifier(const Node& n) {
    // undefined and newline are ordinary names to the parser. They get their special meaning here,
    // unless the script declares a variable with that name.
    if (TextIs(n.text, "undefined") && !DeclaredInScope(n.text)) {
      e.PushUndefined();
      return;
    }
    if (TextIs(n.text, "newline") && !DeclaredInScope(n.text)) {
      e.PushString("\n");
      return;
    }
    Resolved r = Resolve(n);
    switch (r.place) {
      case Place::Register: e.PushRegister(r.reg); return;
      case Place::Class: ClassPath(r.owner); return;
      case Place::ThisMember:
        PushPreloaded("this", n.line);
        e.PushString(n.text);
        e.Op(kActionGetMember);
        return;
      case Place::StaticMember:
        ClassPath(r.owner);
        e.PushString(n.text);
        e.Op(kActionGetMember);
        return;
      case Place::Name:
        e.PushString(n.text);
        e.Op(kActionGetVariable);
        return;
      case Place::Property:
        // An empty target path means the current clip.
        e.PushString("");
        e.PushInt(r.reg);
        e.Op(kActionGetProperty);
        return;
    }
  }

  // The object part of a member expression; a dotted class name becomes its _global path.
  void ObjectOf(const Node& member) { Expr(*member.kids[0], true); }

  // Pushes what a store needs below the value: the name, or the object and the key.
  // Returns the kind of store: 0 register (reg set), 1 variable, 2 member, 3 clip property.
  int PushTarget(const Node& target, int& reg, bool twice, int line) {
    // With twice set, for operators that read before they write, the current value is fetched as
    // well and lies above the store's operands. Stores to a register are the exception: nothing is
    // pushed for them and the caller reads the register.
    if (target.kind == NodeKind::This) {
      // The SWF 4 compiler stored to this as to a variable of that name.
      if (env_.playerVersion > 4)
        throw CompileError{line, "The left side of an assignment must be a variable or property."};
      e.PushString("this");
      if (twice) {
        e.PushString("this");
        e.Op(kActionGetVariable);
      }
      return 1;
    }
    if (target.kind == NodeKind::Identifier) {
      // _root, like this, was a variable only to the SWF 4 compiler.
      if (TextIs(target.text, "_root") && env_.playerVersion > 4)
        throw CompileError{line, "The left side of an assignment must be a variable or property."};
      Resolved r = Resolve(target);
      switch (r.place) {
        case Place::Register:
          reg = r.reg;
          return 0;
        case Place::Name:
          e.PushString(target.text);
          if (twice) {
            e.PushString(target.text);
            e.Op(kActionGetVariable);
          }
          return 1;
        case Place::ThisMember:
        case Place::StaticMember:
          // For the read-and-write case the object and the name are pushed two times. The get
          // action below uses up the upper pair, and the lower one waits for the store.
          for (int k = 0; k < (twice ? 2 : 1); ++k) {
            if (r.place == Place::ThisMember) PushPreloaded("this", line);
            else ClassPath(r.owner);
            e.PushString(target.text);
          }
          if (twice) e.Op(kActionGetMember);
          return 2;
        case Place::Class:
          throw CompileError{line, "A class name cannot be assigned to."};
        case Place::Property:
          for (int k = 0; k < (twice ? 2 : 1); ++k) {
            e.PushString("");
            e.PushInt(r.reg);
          }
          if (twice) e.Op(kActionGetProperty);
          return 3;
      }
    }
    const Node& obj = *target.kids[0];
    bool isIndex = target.kind == NodeKind::Index;
    if (!twice) {
      Expr(obj, true);
      if (isIndex) Expr(*target.kids[1], true);
      else e.PushString(target.text);
      return 2;
    }
    // Writing the expression two times is fine here, since it has no calls or assignments in it.
    if (IsSimple(obj) && (!isIndex || IsSimple(*target.kids[1]))) {
      for (int k = 0; k < 2; ++k) {
        Expr(obj, true);
        if (isIndex) Expr(*target.kids[1], true);
        else e.PushString(target.text);
      }
    } else {
      // In f().x += 1 the function must run once. The object and the key are stored in two
      // registers, which leaves them on the stack, and are then pushed again from there for the
      // read.
      int t1 = TakeTemp(line), t2 = TakeTemp(line);
      Expr(obj, true);
      e.StoreRegister(t1);
      if (isIndex) Expr(*target.kids[1], true);
      else e.PushString(target.text);
      e.StoreRegister(t2);
      e.PushRegister(t1);
      e.PushRegister(t2);
      // The registers are free again as soon as their values have been pushed, so the right side
      // of the operator can use them.
      GiveTemp(t2);
      GiveTemp(t1);
    }
    e.Op(kActionGetMember);
    return 2;
  }

  void Store(int kind, int reg, bool want) {
    // Finishes what PushTarget began; the new value is on top of the stack. A register store
    // leaves its value there, while the other stores consume it.
    if (kind == 0) {
      e.StoreRegister(reg);
      if (!want) e.Op(kActionPop);
      return;
    }
    // The copy in register 0 stands in for the value of the whole assignment. Nothing may be
    // evaluated between this and the push below, as it could overwrite the register.
    if (want) e.StoreRegister(0);
    e.Op(StoreAction(kind));
    if (want) e.PushRegister(0);
  }

  static uint8_t StoreAction(int kind) {
    return kind == 1 ? kActionSetVariable : kind == 3 ? kActionSetProperty : kActionSetMember;
  }

  void AssignFromRegister0(const Node& target) {
    // The name of the current for-in round is in register 0. The target is pushed first, because a
    // store expects the value on top.
    int reg = 0;
    int kind = PushTarget(target, reg, false, target.line);
    e.PushRegister(0);
    Store(kind, reg, false);
  }

  // Asked for every binary operator and compound assignment: decided by the
  // operator's characters rather than a search among strings.
  static uint8_t BinaryAction(const std::string& op) {
    // Returns 0 for any operator without a plain arithmetic action, which Binary takes as a sign
    // to look further.
    if (op.size() == 1) {
      switch (op[0]) {
        case '+': return kActionAdd2;
        case '-': return kActionSubtract;
        case '*': return kActionMultiply;
        case '/': return kActionDivide;
        case '%': return kActionModulo;
        case '&': return kActionBitAnd;
        case '|': return kActionBitOr;
        case '^': return kActionBitXor;
        default: return 0;
      }
    }
    if (TextIs(op, "<<")) return kActionBitLShift;
    if (TextIs(op, ">>")) return kActionBitRShift;
    if (TextIs(op, ">>>")) return kActionBitURShift;
    return 0;
  }

  void Assign(const Node& n, bool want) {
    const Node& target = *n.kids[0];
    const Node& value = *n.kids[1];
    if (TextIs(n.text, "=")) {
      if (target.kind == NodeKind::Identifier) {
        Resolved r = Resolve(target);
        (void)r;
      }
      // Checks come before any code is written for the assignment: first whether the member exists
      // and may be used, then whether the value fits its type.
      if (target.kind == NodeKind::Member) CheckMember(target, false);
      if (target.kind == NodeKind::Identifier) CheckAssignType(TypeOf(target), value);
      if (target.kind == NodeKind::Member) CheckAssignType(ExprType(target), value);
      if (target.kind == NodeKind::Member && target.kids[0]->kind == NodeKind::Super &&
          SuperAccessor(target.text, false)) {
        // super.name = value of a setter calls it: super.__set__name(value).
        Expr(value, true);
        // One copy becomes the argument of the setter; the other stays below as the value of the
        // assignment. The setter's own result is dropped after the call.
        if (want) e.Op(kActionPushDuplicate);
        e.PushInt(1);
        ObjectOf(target);
        e.PushString("__set__" + target.text);
        e.Op(kActionCallMethod);
        e.Op(kActionPop);
        return;
      }
      int reg = 0;
      // The target's object and key are evaluated before the right side, so their effects come
      // first.
      int kind = PushTarget(target, reg, false, n.line);
      Expr(value, true);
      Store(kind, reg, want);
      return;
    }
    // Drops the = at the end: "+=" gives "+" and ">>>=" gives ">>>".
    std::string op = n.text.substr(0, n.text.size() - 1);
    Update(target, BinaryAction(op), &value, want, false, n.line);
  }

  // Compound assignment and ++/--: target = target op value (op alone for ++/--).
  void Update(const Node& target, uint8_t op, const Node* value, bool want, bool postfix, int line) {
    // Reads, changes and writes back one target. The prefix and compound forms give the new value
    // and the postfix form the old one.
    if (target.kind == NodeKind::Member) CheckMember(target, false);
    int reg = 0;
    int kind = PushTarget(target, reg, true, line);
    // PushTarget pushes nothing for a register, so the current value is fetched here.
    if (kind == 0) e.PushRegister(reg);
    if (postfix) {
      // The old value is made a number before it is kept: with x = "5", x++ gives the number 5 and
      // not the string.
      e.Op(kActionToNumber);
      if (want) {
        // With a register target a copy can wait on the stack. For other targets it would end up
        // between the store's operands, so the old value waits in register 0 instead.
        if (kind == 0) {
          e.Op(kActionPushDuplicate);
        } else {
          e.StoreRegister(0);
        }
      }
      e.Op(op);
      if (kind == 0) {
        e.StoreRegister(reg);
        e.Op(kActionPop);
      } else {
        e.Op(StoreAction(kind));
        if (want) e.PushRegister(0);
      }
      return;
    }
    if (value) Expr(*value, true);
    e.Op(op);
    Store(kind, reg, want);
  }

  void Unary(const Node& n, bool want) {
    const Node& a = *n.kids[0];
    const std::string& op = n.text;
    if (TextIs(op, "++") || TextIs(op, "--")) {
      // The prefix form: the result is the value after the change.
      Update(a, TextIs(op, "++") ? kActionIncrement : kActionDecrement, nullptr, want, false, n.line);
      return;
    }
    if (TextIs(op, "delete")) {
      if (a.kind == NodeKind::Member || a.kind == NodeKind::Index) {
        Expr(*a.kids[0], true);
        // A member's key is known as text, an indexed key has to be evaluated. The delete action
        // leaves a Boolean, as the other branches leave one value.
        if (a.kind == NodeKind::Index) Expr(*a.kids[1], true);
        else e.PushString(a.text);
        e.Op(kActionDelete);
      } else if (a.kind == NodeKind::Identifier) {
        e.PushString(a.text);
        e.Op(kActionDelete2);
      } else {
        // There is nothing to delete in such an operand, but its effects are kept and the result
        // is true.
        Expr(a, false);
        e.PushBool(true);
      }
    } else if (TextIs(op, "void")) {
      Expr(a, false);
      e.PushUndefined();
    } else if (TextIs(op, "-")) {
      // There is no action for negation, so -a is written as 0 - a.
      e.PushInt(0);
      Expr(a, true);
      e.Op(kActionSubtract);
    } else {
      Expr(a, true);
      if (TextIs(op, "!") || TextIs(op, "not")) e.Op(kActionNot);
      else if (TextIs(op, "+")) e.Op(kActionToNumber);
      else if (TextIs(op, "~")) {
        // All 32 bits set, so the exclusive or flips each bit of the operand: ~5 becomes -6.
        e.PushNumber(4294967295.0);
        e.Op(kActionBitXor);
      } else if (TextIs(op, "typeof")) e.Op(kActionTypeOf);
    }
    if (!want) e.Op(kActionPop);
  }

  void Binary(const Node& n) {
    const std::string& op = n.text;
    if (TextIs(op, "in")) throw CompileError{n.line, "The 'in' operator is only available in for-in loops."};
    // The left operand goes below the right one, as the actions for subtraction, division and
    // comparison need it.
    Expr(*n.kids[0], true);
    Expr(*n.kids[1], true);
    // Operators without an action of their own are made from another one and a Not: a <= b is
    // written as the opposite of a > b.
    if (uint8_t a = BinaryAction(op)) {
      e.Op(a);
    } else if (TextIs(op, "==")) e.Op(kActionEquals2);
    else if (TextIs(op, "!=")) { e.Op(kActionEquals2); e.Op(kActionNot); }
    else if (TextIs(op, "===")) e.Op(kActionStrictEquals);
    else if (TextIs(op, "!==")) { e.Op(kActionStrictEquals); e.Op(kActionNot); }
    else if (TextIs(op, "<")) e.Op(kActionLess2);
    else if (TextIs(op, ">")) e.Op(kActionGreater);
    else if (TextIs(op, "<=")) { e.Op(kActionGreater); e.Op(kActionNot); }
    else if (TextIs(op, ">=")) { e.Op(kActionLess2); e.Op(kActionNot); }
    else if (TextIs(op, "instanceof")) e.Op(kActionInstanceOf);
    // The word operators keep the actions of the language that introduced them: no short
    // circuit for 'and' and 'or', string comparison for 'eq' to 'ge'.
    else if (TextIs(op, "and")) e.Op(kActionAnd);
    else if (TextIs(op, "or")) e.Op(kActionOr);
    else if (TextIs(op, "add")) e.Op(kActionStringAdd);
    else if (TextIs(op, "eq")) e.Op(kActionStringEquals);
    else if (TextIs(op, "ne")) { e.Op(kActionStringEquals); e.Op(kActionNot); }
    else if (TextIs(op, "lt")) e.Op(kActionStringLess);
    else if (TextIs(op, "gt")) e.Op(kActionStringGreater);
    else if (TextIs(op, "le")) { e.Op(kActionStringGreater); e.Op(kActionNot); }
    else if (TextIs(op, "ge")) { e.Op(kActionStringLess); e.Op(kActionNot); }
    else throw CompileError{n.line, "Unknown operator '" + op + "'."};
  }

  void Arguments(const Node& call, size_t first) {
    // The last argument is pushed first and the count lies on top: f(a, b) pushes b, a, 2. The
    // arguments are therefore also evaluated from right to left.
    for (size_t k = call.kids.size(); k-- > first;) Expr(*call.kids[k], true);
    e.PushInt(int(call.kids.size() - first));
  }

  void New(const Node& n) {
    const Node& callee = *n.kids[0];
    CheckNew(n);
    // Written before the class is pushed, because both forms of new expect the arguments
    // underneath it.
    Arguments(n, 1);
    if (callee.kind == NodeKind::Identifier) {
      Resolved r = Resolve(callee);
      // A plain name is looked up by the player itself. The name of a clip property counts as a
      // plain name here.
      if (r.place == Place::Name || r.place == Place::Property) {
        e.PushString(callee.text);
        e.Op(kActionNewObject);
        return;
      }
      if (r.place == Place::Class) {
        NewAtPath(SplitDots(r.owner));
        return;
      }
    }
    if (callee.kind == NodeKind::Member) {
      ObjectOf(callee);
      e.PushString(callee.text);
    } else if (callee.kind == NodeKind::Index) {
      Expr(*callee.kids[0], true);
      Expr(*callee.kids[1], true);
    } else {
      // The value is the constructor itself, for example a function in a register or a class held
      // in a member. Undefined as the method name tells the action to use the object directly.
      Expr(callee, true);
      e.PushUndefined();
    }
    e.Op(kActionNewMethod);
  }

  // In a subclass of MovieClip the clip's own methods win over the global functions of
  // the same name: stop() there means this.stop().
  bool IsInheritedClipMethod(const std::string& name) {
    static const std::set<std::string> clipMethods = {
        "stop", "play", "nextFrame", "prevFrame", "gotoAndPlay", "gotoAndStop", "duplicateMovieClip",
        "removeMovieClip", "startDrag", "stopDrag", "loadMovie", "loadVariables", "unloadMovie", "getURL"};
    // Applies inside instance methods, and just to the names in the list, which are the ones that
    // also exist as global functions.
    if (!cls_ || Ctx().isStatic || !Ctx().method || !clipMethods.count(name)) return false;
    const ClassInfo* c = cls_;
    for (int guard = 0; c && guard < 64; ++guard) {
      // The super class is compared by name before it is loaded, so this works without a class
      // file for MovieClip.
      if (c->superName == "MovieClip") return true;
      if (c->superName.empty() || !env_.findClass) return false;
      const ClassInfo* up = env_.findClass(c->superName);
      // A super class the compiler cannot see (not parsed yet, or a player class such as
      // Sound, which has its own stop()) may have the method: take the method call.
      if (!up) return c->superName != "Object";
      c = up;
    }
    return false;
  }

  void Call(const Node& n, bool want) {
    const Node& callee = *n.kids[0];
    // Tries the meanings of a call from the most special to the most general: inherited clip
    // method, built-in action, cast, and ordinary call. The first three apply just to a name that
    // is neither declared in scope nor a member here.
    if (callee.kind == NodeKind::Identifier && !DeclaredInScope(callee.text) &&
        !IsMemberHere(callee.text) && IsInheritedClipMethod(callee.text)) {
      Arguments(n, 1);
      PushPreloaded("this", n.line);
      e.PushString(callee.text);
      e.Op(kActionCallMethod);
      if (!want) e.Op(kActionPop);
      return;
    }
    if (callee.kind == NodeKind::Identifier && !DeclaredInScope(callee.text) &&
        !IsMemberHere(callee.text) && BuiltIn(n, want))
      return;
    // A class or interface of ours called with one value casts it: the value when it is an
    // instance, null otherwise.
    if (callee.kind == NodeKind::Identifier && n.kids.size() == 2 && env_.playerVersion >= 7 &&
        !IsMemberHere(callee.text)) {
      if (const ClassInfo* c = ClassNamed(callee)) {
        // The class goes below the value, as the cast action expects. With another number of
        // arguments the same name is compiled as a normal call.
        ClassPath(c->fullName);
        Expr(*n.kids[1], true);
        e.Op(kActionCastOp);
        if (!want) e.Op(kActionPop);
        return;
      }
    }
    CheckCall(n);
    // Comes before the callee for all forms of call below, since the call actions take the callee
    // from the top and the arguments after it.
    Arguments(n, 1);
    if (callee.kind == NodeKind::Identifier) {
      Resolved r = Resolve(callee);
      if (r.place == Place::Name || r.place == Place::Property) {
        e.PushString(callee.text);
        e.Op(kActionCallFunction);
      } else if (r.place == Place::ThisMember || r.place == Place::StaticMember) {
        if (r.place == Place::ThisMember) PushPreloaded("this", n.line);
        else ClassPath(r.owner);
        e.PushString(callee.text);
        e.Op(kActionCallMethod);
      } else if (r.place == Place::Class) {
        // The package object serves as the object of the call and the class's short name as the
        // method.
        std::vector<std::string> parts = SplitDots(r.owner);
        PathUpTo(parts, parts.size() - 1);
        e.PushString(parts.back());
        e.Op(kActionCallMethod);
      } else {
        // The function is already at hand in a register, so it is called as an object with an
        // undefined method name.
        e.PushRegister(r.reg);
        e.PushUndefined();
        e.Op(kActionCallMethod);
      }
    } else if (callee.kind == NodeKind::Member) {
      CheckMember(callee, true);
      ObjectOf(callee);
      e.PushString(callee.text);
      e.Op(kActionCallMethod);
    } else if (callee.kind == NodeKind::Index) {
      Expr(*callee.kids[0], true);
      Expr(*callee.kids[1], true);
      e.Op(kActionCallMethod);
    } else {
      // Covers super(...), a function literal and any other computed callee, which are called in
      // the same way.
      Expr(callee, true);
      e.PushUndefined();
      e.Op(kActionCallMethod);
    }
    // A call leaves a value even when the function returns none.
    if (!want) e.Op(kActionPop);
  }

  void NeedArgs(const Node& n, size_t min, size_t max) {
    // The callee is a kid too and is not counted. The message names it, so the node has to be a
    // call by a plain name.
    size_t count = n.kids.size() - 1;
    if (count < min || count > max) {
      const std::string& name = n.kids[0]->text;
      throw CompileError{n.line, "Wrong number of parameters; " + name + " requires " +
                                     (min == max ? "exactly " + std::to_string(min)
                                                 : "between " + std::to_string(min) + " and " + std::to_string(max)) +
                                     "."};
    }
  }

  void Arg(const Node& n, size_t k) { Expr(*n.kids[k + 1], true); }

  static unsigned MethodFlag(const Node* method, int line) {
    // Gives the low bits of the URL action's flags: 0 for none, 1 for GET and 2 for POST, in any
    // mixture of cases. The choice is part of the action's data, so it must be a literal.
    if (!method) return 0;
    if (method->kind == NodeKind::String) {
      std::string m = method->text;
      for (auto& ch : m) ch = char(toupper((unsigned char)ch));
      if (m == "GET") return 1;
      if (m == "POST") return 2;
      if (m.empty()) return 0;
    }
    throw CompileError{line, "The method must be \"GET\" or \"POST\"."};
  }

  void PushLevel(const Node& level) {
    // A literal level 3 becomes the string "_level3" right away; for any other expression the two
    // parts are joined at run time.
    if (level.kind == NodeKind::Number) {
      char buf[40];
      snprintf(buf, sizeof buf, "_level%.0f", level.number);
      e.PushString(buf);
    } else {
      e.PushString("_level");
      Expr(level, true);
      e.Op(kActionStringAdd);
    }
  }

  void Goto(const Node& n, bool play) {
    NeedArgs(n, 1, 2);
    int sceneStart = 0;
    // The frame is the last argument with or without a scene. Three kids are the callee, the scene
    // and the frame.
    const Node& frame = *n.kids.back();
    if (n.kids.size() == 3) sceneStart = SceneStart(*n.kids[1]);
    if (frame.kind == NodeKind::Number) {
      // The same counting as for ifFrameLoaded: frame 1 becomes index 0, moved on by the start of
      // the scene.
      double f = frame.number + sceneStart - 1;
      if (f < 0 || f > 65535 || f != std::floor(f)) throw CompileError{frame.line, "Invalid frame number."};
      std::vector<uint8_t> d;
      AppendU16(d, unsigned(f));
      e.OpData(kActionGotoFrame, d);
      // Going to a frame stops the clip there, so gotoAndPlay needs a second action to start it
      // again.
      if (play) e.Op(kActionPlay);
    } else if (frame.kind == NodeKind::String) {
      std::vector<uint8_t> d;
      AppendString(d, frame.text);
      e.OpData(kActionGoToLabel, d);
      if (play) e.Op(kActionPlay);
    } else {
      Expr(frame, true);
      std::vector<uint8_t> d;
      // Bit 1 asks the clip to play and bit 2 says that the start of the scene follows. A scene
      // that begins at index 0 changes nothing and is left out.
      d.push_back(uint8_t((play ? 1 : 0) | (sceneStart ? 2 : 0)));
      if (sceneStart) AppendU16(d, unsigned(sceneStart));
      e.OpData(kActionGotoFrame2, d);
    }
  }

  // The global functions that compile to their own actions. Returns false for others.
  bool BuiltIn(const Node& n, bool want) {
    // Nothing is written before one of the names has matched, so on false the caller can compile
    // the call in the usual way.
    const std::string& f = n.kids[0]->text;
    size_t argc = n.kids.size() - 1;
    bool pushes = false;  // the action leaves a value
    static const std::map<std::string, uint8_t> noArg = {
        {"stop", kActionStop}, {"play", kActionPlay}, {"nextFrame", kActionNextFrame},
        {"prevFrame", kActionPrevFrame}, {"stopAllSounds", kActionStopSounds},
        {"toggleHighQuality", kActionToggleQuality}, {"stopDrag", kActionEndDrag}};
    static const std::map<std::string, uint8_t> oneArg = {
        {"random", kActionRandomNumber}, {"int", kActionToInteger}, {"chr", kActionAsciiToChar},
        {"ord", kActionCharToAscii}, {"length", kActionStringLength}, {"mbchr", kActionMBAsciiToChar},
        {"mbord", kActionMBCharToAscii}, {"mblength", kActionMBStringLength}, {"eval", kActionGetVariable},
        {"targetPath", kActionTargetPath}};
    // Simple functions come from two tables. Those without an argument leave no value, those with
    // one argument leave their result.
    if (auto it = noArg.find(f); it != noArg.end()) {
      NeedArgs(n, 0, 0);
      e.Op(it->second);
    } else if (auto it1 = oneArg.find(f); it1 != oneArg.end()) {
      NeedArgs(n, 1, 1);
      Arg(n, 0);
      e.Op(it1->second);
      pushes = true;
    } else if (f == "trace") {
      NeedArgs(n, 1, 1);
      Arg(n, 0);
      e.Op(kActionTrace);
    } else if (f == "getTimer") {
      NeedArgs(n, 0, 0);
      e.Op(kActionGetTime);
      pushes = true;
    } else if (f == "substring" || f == "mbsubstring") {
      NeedArgs(n, 3, 3);
      for (size_t k = 0; k < 3; ++k) Arg(n, k);
      e.Op(f == "substring" ? kActionStringExtract : kActionMBStringExtract);
      pushes = true;
    } else if (f == "gotoAndPlay" || f == "gotoAndStop") {
      Goto(n, f == "gotoAndPlay");
    } else if (f == "getURL") {
      NeedArgs(n, 1, 3);
      const Node& url = *n.kids[1];
      const Node* window = argc > 1 ? n.kids[2].get() : nullptr;
      unsigned method = MethodFlag(argc > 2 ? n.kids[3].get() : nullptr, n.line);
      // With a literal address and window and no method, all of it fits in the action's data.
      // Otherwise the values go over the stack, with the method in the flags.
      if (method == 0 && url.kind == NodeKind::String && (!window || window->kind == NodeKind::String)) {
        std::vector<uint8_t> d;
        AppendString(d, url.text);
        AppendString(d, window ? window->text : "");
        e.OpData(kActionGetURL, d);
      } else {
        Arg(n, 0);
        if (window) Arg(n, 1);
        else e.PushString("");
        e.OpData(kActionGetURL2, {uint8_t(method)});
      }
    } else if (f == "loadMovie" || f == "loadVariables") {
      NeedArgs(n, 2, 3);
      unsigned method = MethodFlag(argc > 2 ? n.kids[3].get() : nullptr, n.line);
      Arg(n, 0);
      Arg(n, 1);
      // 0x40 says that the target is a clip and not a window, and 0x80 that variables are loaded
      // instead of a movie. loadVariables with POST gives 0x40 + 0x80 + 2 = 0xC2.
      e.OpData(kActionGetURL2, {uint8_t(method | 0x40 | (f == "loadVariables" ? 0x80 : 0))});
    } else if (f == "loadMovieNum" || f == "loadVariablesNum") {
      NeedArgs(n, 2, 3);
      unsigned method = MethodFlag(argc > 2 ? n.kids[3].get() : nullptr, n.line);
      Arg(n, 0);
      PushLevel(*n.kids[2]);
      e.OpData(kActionGetURL2, {uint8_t(method | (f == "loadVariablesNum" ? 0x80 : 0))});
    } else if (f == "unloadMovie") {
      NeedArgs(n, 1, 1);
      // Unloading is written as loading an empty address into the target.
      e.PushString("");
      Arg(n, 0);
      e.OpData(kActionGetURL2, {0x40});
    } else if (f == "print" || f == "printAsBitmap" || f == "printNum" || f == "printAsBitmapNum") {
      // A getURL of "print:" or "printasbitmap:" with the bounding box after '#' ("bmovie",
      // the default, has none) into the clip or the level to print.
      NeedArgs(n, 2, 2);
      const Node& box = *n.kids[2];
      if (box.kind != NodeKind::String || (!TextIs(box.text, "bmovie") && !TextIs(box.text, "bmax") && !TextIs(box.text, "bframe")))
        throw CompileError{box.line, "The bounding box must be \"bmovie\", \"bmax\" or \"bframe\"."};
      bool bitmap = f == "printAsBitmap" || f == "printAsBitmapNum";
      std::string url = bitmap ? "printasbitmap:" : "print:";
      // A "bmax" box gives "print:#bmax", while "bmovie" leaves the address as it is.
      e.PushString(TextIs(box.text, "bmovie") ? url : url + "#" + box.text);
      if (f == "print" || f == "printAsBitmap") Arg(n, 0);
      else PushLevel(*n.kids[1]);
      e.OpData(kActionGetURL2, {0});
    } else if (f == "unloadMovieNum") {
      NeedArgs(n, 1, 1);
      e.PushString("");
      PushLevel(*n.kids[1]);
      e.OpData(kActionGetURL2, {0});
    } else if (f == "fscommand") {
      NeedArgs(n, 1, 2);
      const Node& cmd = *n.kids[1];
      const Node* args = argc > 1 ? n.kids[2].get() : nullptr;
      if (cmd.kind == NodeKind::String && (!args || args->kind == NodeKind::String)) {
        std::vector<uint8_t> d;
        // The command travels as an address with a fixed prefix, and its arguments take the place
        // of the window.
        AppendString(d, "FSCommand:" + cmd.text);
        AppendString(d, args ? args->text : "");
        e.OpData(kActionGetURL, d);
      } else {
        e.PushString("FSCommand:");
        Arg(n, 0);
        e.Op(kActionStringAdd);
        if (args) Arg(n, 1);
        else e.PushString("");
        e.OpData(kActionGetURL2, {0});
      }
    } else if (f == "duplicateMovieClip") {
      NeedArgs(n, 3, 3);
      Arg(n, 0);
      Arg(n, 1);
      Arg(n, 2);
      // The action counts depths from the bottom of the clip's whole range, while scripts count
      // from 16384 up: depth 5 becomes 16389.
      e.PushInt(16384);
      e.Op(kActionAdd2);
      e.Op(kActionCloneSprite);
    } else if (f == "removeMovieClip") {
      NeedArgs(n, 1, 1);
      Arg(n, 0);
      e.Op(kActionRemoveSprite);
    } else if (f == "startDrag") {
      if (argc != 1 && argc != 2 && argc != 6)
        throw CompileError{n.line, "Wrong number of parameters; startDrag requires 1, 2 or 6."};
      if (argc == 6) {
        // The four sides of the bounding rectangle go lowest, with a 1 above them to say that they
        // are there. Then come the lock flag and, on top, the clip.
        for (size_t k = 2; k < 6; ++k) Arg(n, k);
        e.PushInt(1);
      } else {
        e.PushInt(0);
      }
      if (argc >= 2) Arg(n, 1);
      else e.PushInt(0);
      Arg(n, 0);
      e.Op(kActionStartDrag);
    } else if (f == "setProperty" || f == "getProperty") {
      NeedArgs(n, f == "setProperty" ? 3 : 2, f == "setProperty" ? 3 : 2);
      const Node& prop = *n.kids[2];
      // A name or a string is translated while compiling, and an unknown one is an error; other
      // expressions are left for the player to judge.
      const bool named = prop.kind == NodeKind::Identifier || prop.kind == NodeKind::String;
      int index = named ? PropertyIndex(prop.text) : -1;
      // A property may also be given by its number, also one that names none,
      // or by any other expression, whose value the player takes as the number.
      if (index < 0 && named) throw CompileError{prop.line, "Unknown property name in " + f + "."};
      Arg(n, 0);
      if (index >= 0) e.PushInt(index);
      else if (prop.kind == NodeKind::Number) e.PushNumber(prop.number);
      else Expr(prop, true);
      if (f == "setProperty") {
        Arg(n, 2);
        e.Op(kActionSetProperty);
      } else {
        e.Op(kActionGetProperty);
        pushes = true;
      }
    } else if (f == "call") {
      NeedArgs(n, 1, 1);
      Arg(n, 0);
      e.Op(kActionCall);
    } else if (f == "set") {
      NeedArgs(n, 2, 2);
      Arg(n, 0);
      Arg(n, 1);
      e.Op(kActionSetVariable);
    } else {
      return false;
    }
    // Brings the stack to what the caller asked for: an unused result is dropped, and a function
    // without a result gives undefined when its value is used.
    if (pushes && !want) e.Op(kActionPop);
    if (!pushes && want) e.PushUndefined();
    return true;
  }

  // Both references belong to the caller and must outlive the generator.
  const CodegenEnv& env_;
  std::vector<Diagnostic>& errors_;
  std::vector<Context> ctx_;
  // Null while a plain script is compiled, which switches off member look-up and the rules for
  // static code.
  const ClassInfo* cls_ = nullptr;
  std::string setterGetter_;  // the getter the next setter compiled ends by calling
  // Set by a labeled statement and taken by the loop or switch directly under it.
  std::string pendingLabel_;
  bool staticInit_ = false;

};

}  // namespace

int PropertyIndex(const std::string& name) {
  // The position in the list or -1. The comparison heeds case, so "_X" is not found.
  for (int k = 0; k < int(std::size(kProperties)); ++k)
    if (name == kProperties[k]) return k;
  return -1;
}

bool GenerateScript(const std::vector<const Node*>& statements, const CodegenEnv& env, std::vector<uint8_t>& out,
                    std::vector<Diagnostic>& errors) {
  // The list may already hold errors from other sources, so success is judged by whether it grew
  // and not by whether it is empty.
  size_t before = errors.size();
  Generator g(env, errors);
  g.Statements(statements);
  if (errors.size() != before) return false;
  return g.Finish(out);
}

bool GenerateClass(const ClassInfo& info, const CodegenEnv& env, std::vector<uint8_t>& out,
                   std::vector<Diagnostic>& errors) {
  out.clear();
  // An intrinsic class describes something that the player already has, so the result is an empty
  // output and success.
  if (info.isIntrinsic) return true;
  size_t before = errors.size();
  Generator g(env, errors);
  // ClassCode guards its members one by one, but the constructor is compiled outside those guards,
  // and an error from there ends up here.
  try {
    g.ClassCode(info);
  } catch (const CompileError& err) {
    errors.push_back({err.line, err.message});
  }
  if (errors.size() != before) return false;
  return g.Finish(out);
}

}  // namespace halvix
