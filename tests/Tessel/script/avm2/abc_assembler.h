#pragma once
// A small assembler of ABC blocks for the tests: pools, method infos,
// metadata, classes, scripts and method bodies are filled as tables and
// encoded into the body of a DoABC tag, so that each test states its block
// beside the text it must give. Code is written with labels.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace abc_test {

// One method body's code with forward and backward labels.
class Code {
public:
    Code& Op(std::uint8_t op) {
        bytes.push_back(op);
        return *this;
    }
    Code& U8(std::uint8_t v) { return Op(v); }
    Code& U30(std::uint32_t v);
    Code& S24(std::int32_t v);
    // An instruction and its u30 operands.
    Code& Op(std::uint8_t op, std::uint32_t a) { return Op(op).U30(a); }
    Code& Op(std::uint8_t op, std::uint32_t a, std::uint32_t b) { return Op(op).U30(a).U30(b); }
    // A branch to a label (offset from the end of the instruction).
    Code& Branch(std::uint8_t op, const std::string& label);
    // Marks the current position as the label.
    Code& Label(const std::string& label);
    // A lookupswitch: offsets from the instruction's start.
    Code& Switch(const std::string& defaultLabel, const std::vector<std::string>& cases);
    std::uint32_t Here() const { return static_cast<std::uint32_t>(bytes.size()); }
    std::uint32_t At(const std::string& label) const { return labels.at(label); }
    bool Has(const std::string& label) const { return labels.count(label) != 0; }
    // Resolves the labels; the code is then ready.
    std::vector<std::uint8_t> Finish() const;

    std::vector<std::uint8_t> bytes;

private:
    struct Fixup {
        std::size_t at;    // where the s24 goes
        std::size_t base;  // the offset is relative to this position
        std::string label;
    };
    std::vector<Fixup> fixups;
    std::map<std::string, std::uint32_t> labels;
};

struct Method {
    std::vector<std::uint32_t> paramTypes;
    std::uint32_t returnType = 0;
    std::uint32_t name = 0;
    std::uint8_t flags = 0;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> options;  // value index, kind
    std::vector<std::uint32_t> paramNames;
};

struct Trait {
    std::uint32_t name = 0;
    std::uint8_t kind = 0;
    // slot/const: slot id, type, value index, value kind; class: slot id, class;
    // function: slot id, method; method/getter/setter: disp id, method.
    std::uint32_t a = 0, b = 0, c = 0;
    std::uint8_t valueKind = 0;
    std::vector<std::uint32_t> metadata;
};

struct Class {
    std::uint32_t name = 0, superName = 0;
    std::uint8_t flags = 0;
    std::uint32_t protectedNs = 0;
    std::vector<std::uint32_t> interfaces;
    std::uint32_t iinit = 0;
    std::vector<Trait> instanceTraits;
    std::uint32_t cinit = 0;
    std::vector<Trait> classTraits;
};

struct Script {
    std::uint32_t init = 0;
    std::vector<Trait> traits;
};

struct Exception {
    std::uint32_t from, to, target, type, name;
};

struct Body {
    std::uint32_t method = 0;
    std::uint32_t maxStack = 8, localCount = 1, initScope = 0, maxScope = 8;
    std::vector<std::uint8_t> code;
    std::vector<Exception> exceptions;
    std::vector<Trait> traits;
};

class Assembler {
public:
    Assembler();
    // Pool entries, interned; each gives its index.
    std::uint32_t Int(std::int32_t v);
    std::uint32_t Uint(std::uint32_t v);
    std::uint32_t Double(double v);
    std::uint32_t String(const std::string& s);
    std::uint32_t Namespace(std::uint8_t kind, const std::string& name);
    std::uint32_t NamespaceSet(const std::vector<std::uint32_t>& members);
    // A QName in a package namespace (kind 0x16), or the given namespace.
    std::uint32_t QName(const std::string& name, const std::string& package = "");
    std::uint32_t QNameIn(std::uint32_t ns, const std::string& name);
    std::uint32_t Multiname(std::uint8_t kind, std::uint32_t a, std::uint32_t b);
    // A multiname over a set with the public package namespace.
    std::uint32_t PublicMultiname(const std::string& name);

    std::uint32_t AddMethod(const Method& m);
    std::uint32_t AddBody(const Body& b);
    std::uint32_t AddClass(const Class& c);
    std::uint32_t AddScript(const Script& s);
    std::uint32_t AddMetadata(std::uint32_t name, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& items);

    // A method with a body in one call.
    std::uint32_t Function(const Code& code, std::uint32_t localCount = 1, Method info = {},
                           std::vector<Exception> exceptions = {}, std::vector<Trait> traits = {});

    // The body of a DoABC tag: flags, name, ABC file.
    std::vector<std::uint8_t> Build(std::uint32_t flags = 1, const std::string& name = "test") const;

    std::vector<std::int32_t> ints;
    std::vector<std::uint32_t> uints;
    std::vector<double> doubles;
    std::vector<std::string> strings;
    std::vector<std::pair<std::uint8_t, std::uint32_t>> namespaces;
    std::vector<std::vector<std::uint32_t>> namespaceSets;
    struct MultinameEntry {
        std::uint8_t kind;
        std::uint32_t a, b;
    };
    std::vector<MultinameEntry> multinames;
    std::vector<Method> methods;
    std::vector<std::pair<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>>> metadata;
    std::vector<Class> classes;
    std::vector<Script> scripts;
    std::vector<Body> bodies;
};

// A movie of ActionScript 3 (FileAttributes with the AS3 flag) whose one
// frame holds the block (flags 0: its last script runs at once).
std::vector<std::uint8_t> MovieWithBlock(const std::vector<std::uint8_t>& doAbcBody, int version = 10);

// A block of `classes` classes with `methods` methods each whose bodies hold
// a loop, branches and calls, as a compiler writes them; `numbers` adds
// integers and doubles of every kind to the constant pool.
std::vector<std::uint8_t> LoopsBlock(int classes, int methods, bool numbers);

// Byte helpers for the encoders.
void PutU30(std::vector<std::uint8_t>& out, std::uint32_t v);

}  // namespace abc_test
