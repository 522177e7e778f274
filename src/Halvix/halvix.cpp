// The compile run behind the C interface: tables, callbacks and the class graph.

#include "Halvix/halvix.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "Halvix/codegen.h"
#include "Halvix/emitter.h"
#include "Halvix/parser.h"
#include "platform/text.h"

namespace halvix {
namespace {

// Classes of the player that need no class file.
const std::set<std::string> kBuiltInClasses = {
    "Accessibility", "Array", "AsBroadcaster", "Boolean", "Button", "Camera", "Color", "ContextMenu",
    "ContextMenuItem", "CustomActions", "Date", "Error", "Function", "Key", "LoadVars", "LocalConnection",
    "Math", "Microphone", "Mouse", "MovieClip", "MovieClipLoader", "NetConnection", "NetStream", "Number",
    "Object", "PrintJob", "Selection", "SharedObject", "Sound", "Stage", "String", "System", "TextField",
    "TextFormat", "TextSnapshot", "Video", "Void", "XML", "XMLNode", "XMLSocket", "*"};

// The exact set is checked first, then three prefixes, so "flash.geom.Point" and
// "TextField.StyleSheet" count as built in although the set does not list them.
bool IsBuiltIn(const std::string& name) {
  return kBuiltInClasses.count(name) || name.rfind("flash.", 0) == 0 || name.rfind("System.", 0) == 0 ||
         name.rfind("TextField.", 0) == 0;
}

struct ClassEntry {
  HalvixClassNode node{};
  std::string name;
  std::string path;
  NodePtr program;
  ClassInfo info;
  HalvixBuffer buffer{};
  std::vector<uint8_t> code;
  // Set by GetClassSymbolTable when its checks fail. parseState stays as the parser left it, so
  // FailedDependency has to test both.
  bool symbolFailed = false;
};

// A parsed frame, clip or button script. types maps the short class names found in it to full
// names, and buffer is the view of code that the node hands to the caller.
struct ActionEntry {
  HalvixActionNode node{};
  int kind = 0;
  NodePtr program;
  std::map<std::string, std::string> types;
  HalvixBuffer buffer{};
  std::vector<uint8_t> code;
  // The code made while parsing, and the count of class parses it saw: it is handed out
  // unless a class has been parsed since, which may change what the script means.
  std::vector<uint8_t> parsedCode;
  // Compared with Session::classEpoch in GetActionBytecode; equal values mean parsedCode still
  // fits the class table.
  unsigned parsedEpoch = 0;
};

// The node's message pointer refers to the string beside it, so the two live and die together.
struct ErrorEntry {
  HalvixErrorNode node{};
  std::string message;
};

// The state shared by all calls of the interface. Destroying it frees each node, message and code
// buffer handed out from it.
struct Session {
  // Bit 0 turns the constant pool on and bit 1 the registers (see MakeEnv), so the default of 3
  // enables both.
  int options = 3;
  int languageVersion = 2;
  int checkLevel = 2;
  int playerVersion = 7;
  HalvixSceneStartFrameByName sceneByName = nullptr;
  HalvixSceneStartFrameByIndex sceneByIndex = nullptr;
  HalvixResolveClassFile resolveClass = nullptr;
  HalvixResolveIncludeFile resolveInclude = nullptr;
  std::vector<std::unique_ptr<ClassEntry>> classes;
  std::vector<std::unique_ptr<ActionEntry>> actions;
  std::vector<std::unique_ptr<ErrorEntry>> errors;
  std::vector<Diagnostic> pending;  // found outside a call that reports, shown by the next one
  // Answers of resolveClass by class name. A stored nullopt records a miss, so the callback is
  // asked once per name in a session, even for names that have no file.
  std::map<std::string, std::optional<std::string>> resolved;
  unsigned classEpoch = 0;  // counts the class parses
};

std::unique_ptr<Session> g_session;

// Creates a default session on demand, so a call made before Initialize or after Uninitialize
// works on empty tables without callbacks instead of a null pointer.
Session& S() {
  if (!g_session) g_session = std::make_unique<Session>();
  return *g_session;
}

// Rebuilds the next pointers of both lists from the order of the vectors. It must run after an
// entry is added or moved, because callers walk the tables through these pointers.
void Relink() {
  Session& s = S();
  for (size_t k = 0; k < s.classes.size(); ++k)
    s.classes[k]->node.next = k + 1 < s.classes.size() ? &s.classes[k + 1]->node : nullptr;
  for (size_t k = 0; k < s.actions.size(); ++k)
    s.actions[k]->node.next = k + 1 < s.actions.size() ? &s.actions[k + 1]->node : nullptr;
}

// Replaces the error table; returns the count as the call's result.
int Report(std::vector<Diagnostic> list) {
  Session& s = S();
  // Findings held back by calls without a result go first and are counted too, so a call can
  // return a non-zero count although it found nothing wrong itself.
  if (!s.pending.empty()) {
    list.insert(list.begin(), s.pending.begin(), s.pending.end());
    s.pending.clear();
  }
  // This frees the messages of the previous call; error nodes a caller still holds from it are no
  // longer valid.
  s.errors.clear();
  for (const Diagnostic& d : list) {
    auto e = std::make_unique<ErrorEntry>();
    e->message = d.message;
    // The pointer is taken from the string inside the heap entry, not from the list, which ends
    // with this call.
    e->node.message = e->message.c_str();
    e->node.line = d.line;
    s.errors.push_back(std::move(e));
  }
  // Linked in a second pass, since the address of the following node is known only once all
  // entries exist.
  for (size_t k = 0; k < s.errors.size(); ++k)
    s.errors[k]->node.next = k + 1 < s.errors.size() ? &s.errors[k + 1]->node : nullptr;
  return int(list.size());
}

// A linear search by full name, case-sensitive. The pointer stays valid when the table grows or is
// reordered, because the entries themselves do not move.
ClassEntry* FindEntry(const std::string& name) {
  for (auto& c : S().classes)
    if (c->name == name) return c.get();
  return nullptr;
}

// Compares addresses without reading through the argument, so null or a pointer that is not in the
// table gives nullptr.
ClassEntry* EntryOf(const HalvixClassNode* node) {
  for (auto& c : S().classes)
    if (&c->node == node) return c.get();
  return nullptr;
}

ActionEntry* EntryOf(const HalvixActionNode* node) {
  for (auto& a : S().actions)
    if (&a->node == node) return a.get();
  return nullptr;
}

// Fails only when the file cannot be opened; an empty file succeeds with empty text. Binary mode
// keeps line endings as they are in the file.
bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  text = ss.str();
  // Source text is in the program's narrow encoding; the player reads UTF-8.
  if (!IsValidUtf8(text)) text = AnsiToUtf8String(text);
  return true;
}

// A class counts as found when the callback returns 0 and also writes a non-empty path. Both
// outcomes go into the cache.
std::optional<std::string> ResolveClassPath(const std::string& name) {
  Session& s = S();
  auto it = s.resolved.find(name);
  if (it != s.resolved.end()) return it->second;
  std::optional<std::string> result;
  if (s.resolveClass && !name.empty()) {
    char out[4096] = {0};
    if (s.resolveClass(name.c_str(), out, int(sizeof out)) == 0) {
      // Ends the text even if the callback filled the whole buffer, so that building the string
      // cannot run past it.
      out[sizeof out - 1] = 0;
      if (out[0]) result = std::string(out);
    }
  }
  s.resolved[name] = result;
  return result;
}

// Makes sure the class is in the table; false when no class file is found for it.
bool EnsureClass(const std::string& name) {
  // A class already in the table needs no file lookup. A new one is added with its name and path
  // but without a tree, and waits there until ParseClassFile is called for it.
  if (FindEntry(name)) return true;
  std::optional<std::string> path = ResolveClassPath(name);
  if (!path) return false;
  auto e = std::make_unique<ClassEntry>();
  e->name = name;
  e->path = *path;
  // Taken after the strings are in their final place inside the heap entry; pointers to the locals
  // would dangle on return.
  e->node.name = e->name.c_str();
  e->node.path = e->path.c_str();
  S().classes.push_back(std::move(e));
  Relink();
  return true;
}

// Resolves the class names one file refers to and adds their files to the class table.
class TypeResolver {
 public:
  // types and errors are kept as references, so both must outlive the resolver. Resolved names are
  // written straight into the caller's map.
  TypeResolver(std::string package, std::map<std::string, std::string>& types, std::vector<Diagnostic>& errors)
      : package_(std::move(package)), types_(types), errors_(errors) {}

  // Runs in three steps whose order matters: imports fill types_ and wildcards_, then all declared
  // names are collected, and only then are the uses resolved against both.
  void Walk(const Node& program) {
    for (const auto& s : program.kids) {
      if (s->kind != NodeKind::Import) continue;
      // For a wildcard import the text is a package prefix; Lookup joins it with each short name
      // it is asked for.
      if (s->flags & kWildcard) {
        wildcards_.push_back(s->text);
        continue;
      }
      // Without a dot rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept. For
      // "a.b.C" the last dot is at 3 and the rest from 4 is "C".
      std::string shortName = s->text.substr(s->text.rfind('.') + 1);
      // The class file is tried before the built-in names, so an imported class of the project
      // wins over a player class of the same name. The mapping is stored even after an error,
      // which keeps later uses from being looked up again.
      if (!EnsureClass(s->text) && !IsBuiltIn(s->text)) Missing(s->text, s->line);
      types_[shortName] = s->text;
    }
    CollectDeclared(program);
    Visit(program);
  }

  // Full name of a name in a type position; required names that resolve nowhere are errors.
  std::string Resolve(const std::string& name, int line, bool required) {
    if (name.empty()) return name;
    // Imports and earlier results answer first, so a short name keeps one meaning throughout the
    // file.
    auto known = types_.find(name);
    if (known != types_.end()) return known->second;
    std::string full = Lookup(name);
    if (!full.empty()) {
      // The map is keyed by short names; a dotted name is already complete and is returned without
      // an entry.
      if (name.find('.') == std::string::npos) types_[name] = full;
      return full;
    }
    if (required) Missing(name, line);
    // The name is handed back unresolved so that the caller can go on and report further errors in
    // the same run.
    return name;
  }

 private:
  // Returns the full name or an empty string. A success has the side effect that the class is now
  // in the class table, through EnsureClass.
  std::string Lookup(const std::string& name) {
    if (name.find('.') != std::string::npos) {
      if (EnsureClass(name) || IsBuiltIn(name)) return name;
      return {};
    }
    // The order decides which class a short name means: own package, wildcard imports in source
    // order, player classes, then the top level. In package "game", "Point" is tried as
    // "game.Point" first.
    if (!package_.empty() && EnsureClass(package_ + "." + name)) return package_ + "." + name;
    for (const auto& w : wildcards_)
      if (EnsureClass(w + "." + name)) return w + "." + name;
    // Asked before the top-level file, so a short name such as "Array" stays the player's class
    // unless the package or a wildcard import supplies one.
    if (IsBuiltIn(name)) return name;
    if (EnsureClass(name)) return name;
    return {};
  }

  // The set lets a name through once, so a type used in twenty places gives one error, at the
  // first place met.
  void Missing(const std::string& name, int line) {
    if (reported_.insert(name).second)
      errors_.push_back({line, "The class or interface '" + name + "' could not be loaded."});
  }

  // Gathers names from the whole tree without regard to scope: a name declared in one function
  // counts as declared everywhere in the file.
  void CollectDeclared(const Node& n) {
    switch (n.kind) {
      case NodeKind::VarDecl: case NodeKind::Param: case NodeKind::FunctionDecl: case NodeKind::Function:
      case NodeKind::Catch:
        if (!n.text.empty()) declared_.insert(n.text);
        break;
      default: break;
    }
    for (const auto& k : n.kids)
      if (k) CollectDeclared(*k);
  }

  static bool StartsUpper(const std::string& s) { return !s.empty() && s[0] >= 'A' && s[0] <= 'Z'; }

  // A chain of identifiers a.b.C as its dotted text; empty when it is something else.
  static std::string DottedText(const Node& n) {
    // Recurses down the left side: for a.b.C it builds "a", "a.b" and "a.b.C". A call or index in
    // the chain, as in a.b().C, makes the left part empty and with it the whole result.
    if (n.kind == NodeKind::Identifier) return n.text;
    if (n.kind != NodeKind::Member) return {};
    std::string left = DottedText(*n.kids[0]);
    return left.empty() ? left : left + "." + n.text;
  }

  // Finds class references in type positions, where a miss is an error, and in expressions, where
  // a miss is accepted because the name may be something other than a class.
  void Visit(const Node& n) {
    switch (n.kind) {
      case NodeKind::VarDecl: case NodeKind::Param: case NodeKind::FunctionDecl: case NodeKind::Function:
      case NodeKind::Catch:
        // An untyped declaration and the type "*" name no class and are skipped.
        if (!n.Type().empty() && n.Type() != "*") Resolve(n.Type(), n.line, true);
        break;
      case NodeKind::Identifier:
        // Only undeclared names with a capital first letter are tried as classes; otherwise each
        // variable of a script would cost a file lookup.
        if (StartsUpper(n.text) && !declared_.count(n.text) && !types_.count(n.text)) {
          std::string full = Lookup(n.text);
          if (!full.empty()) types_[n.text] = full;
        }
        break;
      case NodeKind::Member: {
        std::string dotted = DottedText(n);
        // The first part must not be a declared name, since obj.Name on a variable is a member
        // access and not a package path.
        if (!dotted.empty() && StartsUpper(n.text) && dotted.find('.') != std::string::npos &&
            !declared_.count(dotted.substr(0, dotted.find('.'))) && !IsBuiltIn(dotted)) {
          // On a match the children are skipped, as the path is fully explained. For
          // game.Point.ORIGIN the full text matches no class, so the walk goes on to the child
          // game.Point and finds it there.
          if (EnsureClass(dotted)) return;
        }
        break;
      }
      default: break;
    }
    for (const auto& k : n.kids)
      if (k) Visit(*k);
  }

  std::string package_;
  std::map<std::string, std::string>& types_;
  std::vector<Diagnostic>& errors_;
  std::vector<std::string> wildcards_;
  std::set<std::string> declared_;
  std::set<std::string> reported_;
};

// Makes a loader that remembers which file it serves, so the callback learns where a relative
// include path starts. The name is captured by value because the loader is used after this
// function returns.
IncludeLoader MakeIncludeLoader(const std::string& includingFile) {
  return [includingFile](const std::string& path, int) {
    IncludeText result;
    Session& s = S();
    char out[4096] = {0};
    // A missing callback is treated like a file that is not found. An empty including file is
    // passed as null, which is the case for includes written directly in a script.
    if (!s.resolveInclude ||
        s.resolveInclude(path.c_str(), includingFile.empty() ? nullptr : includingFile.c_str(), out,
                         int(sizeof out)) != 0) {
      result.error = "The included file '" + path + "' could not be found.";
      return result;
    }
    out[sizeof out - 1] = 0;
    std::string full(out);
    if (!ReadFile(full, result.text)) {
      result.error = "The included file '" + path + "' could not be read.";
      return result;
    }
    result.found = true;
    result.name = path;
    // Includes inside the loaded text are resolved relative to that text's own file, hence a fresh
    // loader built from the full path.
    result.nested = MakeIncludeLoader(full);
    return result;
  };
}

// One event with its bit for clip records and its bits for the condition word of a button;
// HandlerFlags picks the column by the script kind.
struct EventInfo {
  const char* name;
  uint32_t clipFlag;
  uint32_t buttonCondition;
};
// The button masks of dragOver and dragOut each set two bits: 0xA0 is 0x80 | 0x20, and 0x110 is
// 0x100 | 0x10.
const EventInfo kMouseEvents[] = {
    {"press", 0x400, 0x4},           {"release", 0x800, 0x8},      {"releaseOutside", 0x1000, 0x40},
    {"rollOver", 0x2000, 0x1},       {"rollOut", 0x4000, 0x2},     {"dragOver", 0x8000, 0xA0},
    {"dragOut", 0x10000, 0x110}};
// These belong to onClipEvent, which CheckScriptShape refuses on buttons, so their button column
// is 0.
const EventInfo kClipEvents[] = {
    {"load", 0x1, 0}, {"enterFrame", 0x2, 0}, {"unload", 0x4, 0}, {"mouseMove", 0x8, 0},
    {"mouseDown", 0x10, 0}, {"mouseUp", 0x20, 0}, {"keyDown", 0x40, 0}, {"keyUp", 0x80, 0},
    {"data", 0x100, 0}, {"initialize", 0x200, 0}, {"construct", 0x40000, 0}};

// Accepts a name in angle brackets or one ASCII character from 32 to 127; anything else gives -1.
// Results are at most 127, so a code shifted left by 9 still fits the 16-bit condition word: 127
// << 9 is 65024.
int KeyCode(const std::string& key) {
  static const std::map<std::string, int> named = {
      {"<Left>", 1}, {"<Right>", 2}, {"<Home>", 3}, {"<End>", 4}, {"<Insert>", 5}, {"<Delete>", 6},
      {"<Backspace>", 8}, {"<Enter>", 13}, {"<Up>", 14}, {"<Down>", 15}, {"<PageUp>", 16},
      {"<PageDown>", 17}, {"<Tab>", 18}, {"<Escape>", 19}, {"<Space>", 32}};
  auto it = named.find(key);
  if (it != named.end()) return it->second;
  if (key.size() == 1 && (unsigned char)key[0] >= 32 && (unsigned char)key[0] < 128) return key[0];
  return -1;
}

// Event flags (clips) or the condition word (buttons) of a handler; errors when an event
// does not belong to the script kind.
uint32_t HandlerFlags(const Node& h, int kind, uint8_t& keyCode, std::vector<Diagnostic>& errors) {
  uint32_t flags = 0;
  keyCode = 0;
  // The handler's text is a comma-separated event list. "press,keyPress:<Left>" gives 0x4 | (1 <<
  // 9) = 0x204 on a button; on a clip it gives 0x400 | 0x20000 = 0x20400, with 1 in keyCode.
  std::stringstream list(h.text);
  std::string ev;
  bool clipEvent = h.kind == NodeKind::OnClipEvent;
  while (std::getline(list, ev, ',')) {
    // The prefix is nine characters long, hence substr(9) for the key. In onClipEvent it is not
    // special and falls through to the table search, which rejects it.
    if (ev.rfind("keyPress:", 0) == 0 && !clipEvent) {
      int code = KeyCode(ev.substr(9));
      if (code < 0) {
        errors.push_back({h.line, "Invalid key code '" + ev.substr(9) + "'."});
        continue;
      }
      // A button carries the key code inside its condition word, above the nine bits used by the
      // mouse events. A clip record has a flag for it and stores the code as a separate byte.
      if (kind == HALVIX_KIND_BUTTON) {
        flags |= uint32_t(code) << 9;
      } else {
        flags |= 0x20000;
        keyCode = uint8_t(code);
      }
      continue;
    }
    const EventInfo* found = nullptr;
    // The handler's keyword selects the table, while the script kind selects the column below:
    // on(press) on a movie clip is looked up among the mouse events but yields the clip flag.
    const EventInfo* begin = clipEvent ? std::begin(kClipEvents) : std::begin(kMouseEvents);
    const EventInfo* end = clipEvent ? std::end(kClipEvents) : std::end(kMouseEvents);
    for (const EventInfo* e = begin; e != end; ++e)
      if (ev == e->name) found = e;
    if (!found) {
      errors.push_back({h.line, clipEvent ? "Invalid clip event '" + ev + "'." : "Invalid mouse event '" + ev + "'."});
      // Bad events are skipped rather than ending the loop, so all faults of one handler are
      // reported together.
      continue;
    }
    flags |= kind == HALVIX_KIND_BUTTON ? found->buttonCondition : found->clipFlag;
  }
  return flags;
}

// Checks the top level only. A frame script may hold any statements but classes and handlers; clip
// and button scripts may hold nothing but handlers, apart from imports and empty statements.
void CheckScriptShape(const Node& program, int kind, std::vector<Diagnostic>& errors) {
  for (const auto& s : program.kids) {
    NodeKind k = s->kind;
    if (k == NodeKind::Import || k == NodeKind::Empty) continue;
    if (k == NodeKind::Class || k == NodeKind::Interface) {
      errors.push_back({s->line, "Classes may only be defined in external ActionScript 2.0 class scripts."});
      continue;
    }
    if (kind == HALVIX_KIND_FRAME) {
      if (k == NodeKind::On) errors.push_back({s->line, "Mouse events are permitted only for button instances."});
      if (k == NodeKind::OnClipEvent)
        errors.push_back({s->line, "Clip events are permitted only for movie clip instances."});
      continue;
    }
    if (kind == HALVIX_KIND_BUTTON && k == NodeKind::OnClipEvent) {
      errors.push_back({s->line, "Clip events are permitted only for movie clip instances."});
      continue;
    }
    if (k != NodeKind::On && k != NodeKind::OnClipEvent) {
      errors.push_back({s->line, "Statement must appear within on/onClipEvent handler."});
      continue;
    }
    // Called for its errors alone; flags and key are dropped. GenerateAction computes them again,
    // but ParseScript reaches it only when there were no errors, so nothing is reported twice.
    uint8_t key;
    HandlerFlags(*s, kind, key, errors);
  }
}

// Fills entry.info from the class node. info.node refers into the tree, so the caller must hand
// the tree over to the entry afterwards.
void BuildClassInfo(ClassEntry& entry, const Node& cls, TypeResolver& resolver, std::vector<Diagnostic>& errors) {
  ClassInfo& info = entry.info;
  info.fullName = cls.text;
  info.node = &cls;
  info.isInterface = cls.kind == NodeKind::Interface;
  info.isIntrinsic = cls.flags & kIntrinsic;
  info.isDynamic = cls.flags & kDynamic;
  if (!cls.Type().empty()) info.superName = resolver.Resolve(cls.Type(), cls.line, true);
  for (const auto& i : cls.Names()) info.interfaces.push_back(resolver.Resolve(i, cls.line, true));
  std::string shortName = cls.text.substr(cls.text.rfind('.') + 1);
  // Yields one element per parameter, with an empty string for an untyped one, so the size of the
  // result is also the parameter count that GetClassSymbolTable compares.
  auto paramTypes = [](const Node& fn) {
    std::vector<std::string> types;
    if (const Node* params = fn.kid(0))
      for (const auto& p : params->kids) types.push_back(p->Type());
    return types;
  };
  for (const auto& m : cls.kids) {
    if (m->kind == NodeKind::FunctionDecl) {
      // A function named like the class is its constructor and stays out of members, so neither
      // the interface nor the override checks see it. A getter or setter of that name is an
      // ordinary member.
      if (m->text == shortName && !(m->flags & (kGetter | kSetter))) {
        info.hasConstructor = true;
        info.constructorParams = paramTypes(*m);
        continue;
      }
      auto known = info.members.find(m->text);
      // A getter and a setter share their name; anything else may be declared once.
      bool pairs = known != info.members.end() &&
                   (((m->flags & kGetter) && known->second.hasSetter && !known->second.hasGetter) ||
                    ((m->flags & kSetter) && known->second.hasGetter && !known->second.hasSetter));
      if (known != info.members.end() && !pairs)
        errors.push_back({m->line, "The same member name may not be repeated more than once."});
      // The lookup above has to come before this line, because operator[] creates the member and
      // would make each one look repeated. After a repetition the later declaration overwrites the
      // record.
      ClassMember& cm = info.members[m->text];
      cm.isStatic = m->flags & kStatic;
      cm.isPrivate = m->flags & kPrivate;
      cm.isMethod = !(m->flags & (kGetter | kSetter));
      if (m->flags & kGetter) cm.hasGetter = true;
      if (m->flags & kSetter) cm.hasSetter = true;
      // A property's type is the getter's return type or else the setter's parameter type.
      if (!(m->flags & kSetter)) cm.type = m->Type();
      else if (cm.type.empty() && !paramTypes(*m).empty()) cm.type = paramTypes(*m)[0];
      if (cm.isMethod) cm.params = paramTypes(*m);
      cm.line = m->line;
    } else if (m->kind == NodeKind::Var) {
      // One var statement can declare several variables; each becomes a member with its own flags,
      // type and line.
      for (const auto& d : m->kids) {
        if (info.members.count(d->text))
          errors.push_back({d->line, "The same member name may not be repeated more than once."});
        ClassMember& cm = info.members[d->text];
        cm.isStatic = d->flags & kStatic;
        cm.isPrivate = d->flags & kPrivate;
        cm.type = d->Type();
        cm.line = d->line;
      }
    }
  }
}

// Puts super classes and interfaces ahead of the classes that need them at run time.
void OrderClasses() {
  // Restarts after each move until a pass finds nothing to do. With [A, B, C], where A extends B
  // and B extends C, the first move gives [B, A, C] and the second [C, B, A].
  auto& classes = S().classes;
  // The limit ends the loop for classes that extend each other, which would otherwise swap places
  // forever.
  for (int moves = 0; moves < 10000;) {
    bool moved = false;
    for (size_t i = 0; i < classes.size() && !moved; ++i) {
      const ClassInfo& info = classes[i]->info;
      std::vector<std::string> deps = info.interfaces;
      if (!info.superName.empty()) deps.push_back(info.superName);
      for (const auto& d : deps) {
        for (size_t j = i + 1; j < classes.size(); ++j) {
          // Compared by the entry's name, which is known before parsing, so a dependency that is
          // still unparsed is also moved ahead.
          if (classes[j]->name != d) continue;
          auto entry = std::move(classes[j]);
          classes.erase(classes.begin() + long(j));
          classes.insert(classes.begin() + long(i), std::move(entry));
          moved = true;
          ++moves;
          break;
        }
        if (moved) break;
      }
    }
    if (!moved) break;
  }
  // Needed even when nothing moved: ParseClassFile appends a new entry without linking it and
  // relies on this call.
  Relink();
}

// Turns the session's settings into the generator's view of the world. The callbacks capture
// nothing and look the session up when they run.
CodegenEnv MakeEnv(const std::map<std::string, std::string>& types) {
  Session& s = S();
  CodegenEnv env;
  env.playerVersion = s.playerVersion;
  env.usePool = s.options & 1;
  env.useRegisters = s.options & 2;
  env.typeChecks = s.checkLevel > 0;
  env.types = types;
  env.findClass = [](const std::string& name) -> const ClassInfo* {
    ClassEntry* e = FindEntry(name);
    // A class that is in the table but not successfully parsed is reported as unknown, so what the
    // generator sees changes as more classes are parsed. classEpoch exists to notice that.
    return e && e->node.parseState == HALVIX_STATE_DONE ? &e->info : nullptr;
  };
  env.sceneStartFrame = [](const std::string& name) {
    Session& session = S();
    return session.sceneByName ? session.sceneByName(name.c_str()) : -1;
  };
  return env;
}

// Parses one class file into its table entry and returns the error count. className may be null or
// empty, in which case the entry is found by the name the file declares.
int ParseClassFile(const std::string& path, const char* className, void* origin) {
  std::vector<Diagnostic> errors;
  std::string text;
  std::string expected = className ? className : "";
  ClassEntry* entry = expected.empty() ? nullptr : FindEntry(expected);
  // The common exit for faults found before the entry is filled: it marks a known entry as failed
  // and still advances classEpoch, since findClass may have offered this class until now.
  auto fail = [&](std::vector<Diagnostic> list) {
    if (entry) {
      entry->node.parseState = HALVIX_STATE_FAILED;
      entry->node.origin = origin;
    }
    ++S().classEpoch;
    return Report(std::move(list));
  };
  if (!ReadFile(path, text)) return fail({{0, "The class file '" + path + "' could not be opened."}});
  NodePtr program = ParseProgram(text, errors, MakeIncludeLoader(path));
  if (!errors.empty()) return fail(errors);
  const Node* cls = nullptr;
  for (const auto& s : program->kids) {
    if (s->kind == NodeKind::Class || s->kind == NodeKind::Interface) {
      // The first class is kept and each further one gets its own error, so the loop sees the
      // whole file before giving up.
      if (cls) {
        errors.push_back({s->line, "Only one class or interface can be defined per ActionScript 2.0 .as file."});
        continue;
      }
      cls = s.get();
    } else if (s->kind != NodeKind::Import && s->kind != NodeKind::Empty) {
      errors.push_back({s->line, "ActionScript 2.0 class scripts may only define class or interface constructs."});
    }
  }
  if (!cls) errors.push_back({1, "The class file does not define a class or interface."});
  if (!errors.empty()) return fail(errors);
  // A file found for "game.Pt" that declares "game.Point" is refused, and the message names
  // "game/Point.as" as the path that would fit. Without this check the class would sit in the
  // table under the wrong name.
  if (!expected.empty() && cls->text != expected) {
    std::string rel = cls->text;
    std::replace(rel.begin(), rel.end(), '.', '/');
    return fail({{cls->line, "The class '" + cls->text + "' needs to be defined in a file whose relative path is '" +
                                 rel + ".as'."}});
  }
  if (!entry) entry = FindEntry(cls->text);
  if (!entry) {
    auto e = std::make_unique<ClassEntry>();
    e->name = cls->text;
    e->path = path;
    entry = e.get();
    S().classes.push_back(std::move(e));
  }
  entry->node.name = entry->name.c_str();
  if (entry->path.empty()) entry->path = path;
  entry->node.path = entry->path.c_str();
  entry->node.origin = origin;
  // Starts from an empty record, so that parsing a class again does not meet its old members and
  // report them as repeated.
  entry->info = ClassInfo{};
  // "game.ui.Panel" gives the package "game.ui"; a name without a dot gives an empty package,
  // which Lookup then skips.
  std::string package = cls->text.find('.') == std::string::npos ? "" : cls->text.substr(0, cls->text.rfind('.'));
  std::string shortName = cls->text.substr(cls->text.rfind('.') + 1);
  // Entered before the walk, so the class's references to itself need no lookup.
  entry->info.types[shortName] = cls->text;
  TypeResolver resolver(package, entry->info.types, errors);
  resolver.Walk(*program);
  // The resolver may have added classes, which moves entries but never frees them.
  BuildClassInfo(*entry, *cls, resolver, errors);
  if (errors.empty()) {
    // As for scripts, the code generator's errors are found while parsing; the classes this
    // one extends may not be parsed yet, so only what is known now is checked.
    std::vector<uint8_t> dryRun;
    GenerateClass(entry->info, MakeEnv(entry->info.types), dryRun, errors);
  }
  // Replacing the tree frees the one from an earlier parse. That is possible here because
  // BuildClassInfo has already pointed info.node at the new tree.
  entry->program = std::move(program);
  entry->node.parseState = errors.empty() ? HALVIX_STATE_DONE : HALVIX_STATE_FAILED;
  // Advanced after the state is set; code that scripts made earlier now counts as outdated and is
  // generated again on request.
  ++S().classEpoch;
  OrderClasses();
  return Report(errors);
}

// Lowest byte first, as in the rest of the output: 0x20400 is written as 00 04 02 00.
void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int b = 0; b < 4; ++b) out.push_back(uint8_t(v >> (8 * b)));
}

// The byte code of a script: one action list for frame scripts, flat handler records for
// clip and button scripts; empty when there are errors.
std::vector<uint8_t> GenerateAction(int kind, const Node& program, const std::map<std::string, std::string>& types,
                                    std::vector<Diagnostic>& errors) {
  std::vector<uint8_t> out;
  CodegenEnv env = MakeEnv(types);
  // Only errors added from here on discard the output; those already in the list are the caller's
  // business.
  size_t before = errors.size();
  if (kind == HALVIX_KIND_FRAME) {
    std::vector<const Node*> list;
    // A frame script with nothing but imports and empty statements gives no code at all, rather
    // than a block holding just the End action.
    bool any = false;
    for (const auto& s : program.kids) {
      list.push_back(s.get());
      if (s->kind != NodeKind::Empty && s->kind != NodeKind::Import) any = true;
    }
    if (any && !GenerateScript(list, env, out, errors)) out.clear();
    return out;
  }
  for (const auto& h : program.kids) {
    if (h->kind != NodeKind::On && h->kind != NodeKind::OnClipEvent) continue;
    uint8_t key = 0;
    uint32_t flags = HandlerFlags(*h, kind, key, errors);
    std::vector<const Node*> list;
    // The handler's first child is the block with its statements.
    for (const auto& s : h->kids[0]->kids) list.push_back(s.get());
    std::vector<uint8_t> code;
    // A failed handler does not stop the loop, so the others are still checked; the incomplete
    // output is thrown away at the end.
    if (!GenerateScript(list, env, code, errors)) continue;
    if (kind == HALVIX_KIND_BUTTON) {
      // The u16 size also counts the two bytes of the condition word, so the code may take at most
      // 65535 - 2 = 65533 bytes.
      if (code.size() > 65533) {
        errors.push_back({h->line, "The handler is too long."});
        continue;
      }
      // Button record: size, condition word, code. The size leaves out its own two bytes, so 10
      // bytes of code give a size of 12 and a record of 14 bytes.
      AppendU16(out, unsigned(code.size() + 2));
      AppendU16(out, flags & 0xFFFF);
    } else {
      if (code.size() > 65535) {
        errors.push_back({h->line, "The handler is too long."});
        continue;
      }
      AppendU32(out, flags);
      // Clip record: flags, length, an optional key byte, code. The key byte is part of the
      // length, so 10 bytes of code give 11 when bit 0x20000 is set and 10 otherwise.
      AppendU32(out, uint32_t(code.size() + ((flags & 0x20000) ? 1 : 0)));
      if (flags & 0x20000) out.push_back(key);
    }
    out.insert(out.end(), code.begin(), code.end());
  }
  if (errors.size() != before) out.clear();
  return out;
}

// Parses a script and adds it to the action table only if no error was found. Classes it refers to
// join the class table even when the script itself fails.
int ParseScript(int kind, const std::string& path, void* origin) {
  std::vector<Diagnostic> errors;
  std::string text;
  if (!ReadFile(path, text)) return Report({{0, "The script file '" + path + "' could not be opened."}});
  NodePtr program = ParseProgram(text, errors, MakeIncludeLoader(""));
  if (!errors.empty()) return Report(errors);
  CheckScriptShape(*program, kind, errors);
  auto entry = std::make_unique<ActionEntry>();
  TypeResolver resolver("", entry->types, errors);
  resolver.Walk(*program);
  // The code generator finds the remaining errors (jumps, scenes, types) already here, for
  // callers that only parse, such as a syntax check; its code is kept for the byte-code call.
  if (errors.empty()) entry->parsedCode = GenerateAction(kind, *program, entry->types, errors);
  if (!errors.empty()) return Report(errors);
  // Taken after the code was made, so it names the state of the class table that this code was
  // generated against.
  entry->parsedEpoch = S().classEpoch;
  entry->kind = kind;
  entry->program = std::move(program);
  entry->node.parseState = HALVIX_STATE_DONE;
  entry->node.origin = origin;
  S().actions.push_back(std::move(entry));
  Relink();
  return Report({});
}

// The first class with errors that the names of a file lead to, directly or through the
// classes they name in turn; empty when there is none.
std::string FailedDependency(const std::map<std::string, std::string>& types, const std::string& self) {
  // A worklist over the names reachable from types. Unparsed classes do not block; they have no
  // names of their own yet and end the search on that path.
  std::vector<std::string> todo;
  for (const auto& [shortName, full] : types) todo.push_back(full);
  // Seeding with self keeps a class from being reported as its own failed dependency. The set also
  // ends the search when classes refer to each other in a circle.
  std::set<std::string> seen{self};
  while (!todo.empty()) {
    std::string name = todo.back();
    todo.pop_back();
    if (!seen.insert(name).second) continue;
    const ClassEntry* e = FindEntry(name);
    if (!e) continue;
    if (e->node.parseState == HALVIX_STATE_FAILED || e->symbolFailed) return name;
    for (const auto& [shortName, full] : e->info.types) todo.push_back(full);
  }
  return {};
}

// Code that depends on a class with errors is not handed out: it would run without it.
bool BlockedByFailure(const std::map<std::string, std::string>& types, const std::string& self, int line,
                      std::vector<Diagnostic>& errors) {
  std::string failed = FailedDependency(types, self);
  if (failed.empty()) return false;
  errors.push_back({line, "No code is made for this script: the class '" + failed + "' it depends on has errors."});
  return true;
}

// The buffer is a view and owns nothing: it stays valid until the entry's code changes or the
// session ends. Empty code is shown as a null pointer with length 0.
void SetBuffer(std::vector<uint8_t>& code, HalvixBuffer& buffer) {
  buffer.code = code.empty() ? nullptr : code.data();
  buffer.length = uint32_t(code.size());
}


}  // namespace
}  // namespace halvix

using namespace halvix;

extern "C" {

// Starts a fresh session, so all nodes and buffers obtained before this call become invalid.
void Initialize(int options, int languageVersion, int checkLevel, int playerVersion,
                HalvixSceneStartFrameByName sceneByName, HalvixSceneStartFrameByIndex sceneByIndex, void*,
                HalvixResolveClassFile resolveClass, HalvixResolveIncludeFile resolveInclude) {
  g_session = std::make_unique<Session>();
  Session& s = *g_session;
  s.options = options;
  s.languageVersion = languageVersion;
  s.checkLevel = checkLevel;
  // Versions below 4 are raised to 4.
  s.playerVersion = playerVersion < 4 ? 4 : playerVersion;
  s.sceneByName = sceneByName;
  s.sceneByIndex = sceneByIndex;
  s.resolveClass = resolveClass;
  s.resolveInclude = resolveInclude;
}

// Frees the tables along with everything handed out from them; a later call begins with a new
// default session.
void Uninitialize(void) { g_session.reset(); }

// Entry point for parsing. The result is the number of errors, also readable from the error table
// until the next reporting call. origin is stored on the node and not otherwise used here.
int GetAST(int kind, const char* path, const char*, const char* className, void* origin, int) {
  S();
  if (!path) return Report({{0, "No source file was given."}});
  switch (kind) {
    case HALVIX_KIND_CLASS: return ParseClassFile(path, className, origin);
    case HALVIX_KIND_CLIP_EVENTS:
    case HALVIX_KIND_FRAME:
    case HALVIX_KIND_BUTTON: return ParseScript(kind, path, origin);
    default: return Report({{0, "Unknown script kind " + std::to_string(kind) + "."}});
  }
}

unsigned GetErrorTableSize(void) { return unsigned(S().errors.size()); }

HalvixErrorNode* GetFirstErrorTableNode(void) {
  Session& s = S();
  return s.errors.empty() ? nullptr : &s.errors.front()->node;
}

void AddClassToClassTable(const char* className) {
  if (!className || !*className) return;
  std::string name(className);
  if (EnsureClass(name) || IsBuiltIn(name)) return;
  S().pending.push_back({0, "The class or interface '" + name + "' could not be loaded."});
}

// Start of the list linked through next. Parsing a class may add entries and reorder the list, so
// the first node can change between calls, while node addresses stay valid.
HalvixClassNode* GetFirstClassTableNode(void) {
  Session& s = S();
  return s.classes.empty() ? nullptr : &s.classes.front()->node;
}

HalvixActionNode* GetFirstActionTableNode(void) {
  Session& s = S();
  return s.actions.empty() ? nullptr : &s.actions.front()->node;
}

unsigned GetClassTableSize(void) { return unsigned(S().classes.size()); }
unsigned GetActionTableSize(void) { return unsigned(S().actions.size()); }

// Checks a class against its super classes and interfaces. It reads what is in the table now: an
// unparsed class has an empty record, so its relations should be parsed before this call.
int GetClassSymbolTable(HalvixClassNode* node) {
  ClassEntry* entry = EntryOf(node);
  if (!entry) return Report({{0, "Unknown class node."}});
  std::vector<Diagnostic> errors;
  const ClassInfo& info = entry->info;
  int line = info.node ? info.node->line : 0;
  bool checks = S().checkLevel > 0;
  // The chain of super classes must end, and must not pass through an interface.
  std::set<std::string> seen{info.fullName};
  for (std::string super = info.superName; !super.empty();) {
    ClassEntry* se = FindEntry(super);
    // A super class outside the table, such as the player's MovieClip, ends the chain.
    if (!se) break;
    if (se->info.isInterface) {
      errors.push_back({line, "A class may not extend an interface; use 'implements'."});
      break;
    }
    // With A extending B and B extending A, the set starts with A, takes in B, and refuses A the
    // second time, which is reported here instead of looping forever.
    if (!seen.insert(super).second) {
      errors.push_back({line, "The class '" + info.fullName + "' extends itself."});
      break;
    }
    super = se->info.superName;
  }
  if (info.isInterface && !info.superName.empty()) {
    ClassEntry* se = FindEntry(info.superName);
    if (se && !se->info.isInterface) errors.push_back({line, "An interface may only extend interfaces."});
  }
  // Every method of every implemented interface must exist in the class or its super classes.
  if (!info.isInterface && !info.isIntrinsic) {
    // The list grows with the interfaces that each interface extends; done makes sure one reached
    // along two paths is checked once.
    std::vector<std::string> todo = info.interfaces;
    std::set<std::string> done;
    while (!todo.empty() && done.size() < 256) {
      std::string iname = todo.back();
      todo.pop_back();
      if (!done.insert(iname).second) continue;
      ClassEntry* ie = FindEntry(iname);
      // An interface that is not in the table has no members to compare, and its name was already
      // handled when the class file was parsed.
      if (!ie) continue;
      if (!ie->info.isInterface) {
        errors.push_back({line, "The class '" + info.fullName + "' can only implement interfaces; '" + iname +
                                    "' is a class."});
        continue;
      }
      for (const auto& i : ie->info.interfaces) todo.push_back(i);
      for (const auto& [mname, member] : ie->info.members) {
        const ClassMember* found = nullptr;
        const ClassInfo* owner = nullptr;
        const ClassInfo* c = &info;
        // Climbs from the class upwards and stops at the nearest declaration. owner remembers
        // where it was found, for the line of the message; the guard ends the climb when classes
        // extend each other.
        for (int guard = 0; c && guard < 64 && !found; ++guard) {
          auto it = c->members.find(mname);
          if (it != c->members.end()) {
            found = &it->second;
            owner = c;
          }
          ClassEntry* up = c->superName.empty() ? nullptr : FindEntry(c->superName);
          c = up ? &up->info : nullptr;
        }
        if (!found)
          errors.push_back({line, "The class must implement method '" + mname + "' from interface '" + iname + "'."});
        else if (checks && member.isMethod && found->isMethod && found->params.size() != member.params.size())
          // The line of the method when this file declares it, else the line of the class.
          errors.push_back({owner == &info ? found->line : line,
                            "The method '" + mname + "' must take " + std::to_string(member.params.size()) +
                                " parameter" + (member.params.size() == 1 ? "" : "s") + " as in interface '" +
                                iname + "'."});
      }
    }
  }
  // A method that overrides one of a super class takes as many parameters.
  if (checks && !info.isInterface) {
    // Only the nearest super class that declares the name counts. If A has f(x), B extends A
    // without f, and C extends B with f(x, y), the climb passes B, stops at A and reports 2
    // parameters against 1.
    for (const auto& [mname, member] : info.members) {
      if (!member.isMethod || member.isStatic) continue;
      const ClassEntry* up = info.superName.empty() ? nullptr : FindEntry(info.superName);
      for (int guard = 0; up && guard < 64; ++guard) {
        auto it = up->info.members.find(mname);
        if (it != up->info.members.end()) {
          if (it->second.isMethod && !it->second.isStatic && it->second.params.size() != member.params.size())
            errors.push_back({member.line, "The method '" + mname + "' overrides a method of '" + up->info.fullName +
                                               "' and must take " + std::to_string(it->second.params.size()) +
                                               " parameter" + (it->second.params.size() == 1 ? "" : "s") + "."});
          break;
        }
        up = up->info.superName.empty() ? nullptr : FindEntry(up->info.superName);
      }
    }
  }
  if (errors.empty()) entry->node.symbolState = HALVIX_STATE_DONE;
  // Written on each call, so a later check that succeeds lifts the block on the classes and
  // scripts that depend on this one.
  entry->symbolFailed = !errors.empty();
  return Report(errors);
}

// Generates the class's code and attaches it to the node. The buffer of an earlier call for the
// same node is invalid afterwards.
int GetClassBytecode(HalvixClassNode* node) {
  ClassEntry* entry = EntryOf(node);
  if (!entry) return Report({{0, "Unknown class node."}});
  std::vector<Diagnostic> errors;
  entry->code.clear();
  // A class that is unparsed or failed to parse yields empty code without a new error. The
  // dependency test comes last, so its message appears only for classes that are sound themselves.
  if (entry->node.parseState == HALVIX_STATE_DONE && entry->info.node &&
      !BlockedByFailure(entry->info.types, entry->name, entry->info.node->line, errors)) {
    CodegenEnv env = MakeEnv(entry->info.types);
    if (!GenerateClass(entry->info, env, entry->code, errors)) entry->code.clear();
  }
  // The state is set even after errors, so that a caller walking the table moves on.
  entry->node.bytecodeState = HALVIX_STATE_DONE;
  SetBuffer(entry->code, entry->buffer);
  entry->node.bytecode = &entry->buffer;
  return Report(errors);
}

// Scripts have no checks at this stage, since ParseScript has already run them; the call just
// advances the node's state.
int GetActionSymbolTable(HalvixActionNode* node) {
  ActionEntry* entry = EntryOf(node);
  if (!entry) return Report({{0, "Unknown action node."}});
  entry->node.symbolState = HALVIX_STATE_DONE;
  return Report({});
}

int GetActionBytecode(HalvixActionNode* node) {
  ActionEntry* entry = EntryOf(node);
  if (!entry) return Report({{0, "Unknown action node."}});
  std::vector<Diagnostic> errors;
  entry->code.clear();
  // When a failed class blocks the script, the code kept from parsing is left alone, so a later
  // call can still use it if the epoch matches.
  if (!BlockedByFailure(entry->types, "", 0, errors)) {
    // If a class was parsed after the script, say the epoch went from 3 to 4, findClass may now
    // know more types, and the script is generated again with them.
    if (entry->parsedEpoch == S().classEpoch) entry->code = std::move(entry->parsedCode);
    else entry->code = GenerateAction(entry->kind, *entry->program, entry->types, errors);
    entry->parsedCode.clear();
    // The kept code has been moved out or is outdated. This value no longer matches the epoch, so
    // a second call generates the code anew instead of returning the emptied vector.
    entry->parsedEpoch = ~0u;
  }
  entry->node.bytecodeState = HALVIX_STATE_DONE;
  SetBuffer(entry->code, entry->buffer);
  entry->node.bytecode = &entry->buffer;
  return Report(errors);
}

}  // extern "C"
