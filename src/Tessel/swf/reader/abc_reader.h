#pragma once
// One ActionScript 3 byte-code block (the body of a DoABC tag: flags word,
// name, then the ABC file), kept as the reader's own copy and parsed into
// tables that mirror the ABC format: the constant pool, method infos,
// metadata, classes, scripts and method bodies. The SWF reader keeps one per
// DoABC tag without parsing it.
//
// Reading is bounded: every count is checked against the bytes that remain
// before a table is sized from it, and every read stays inside the block.
// A block cut short keeps the tables read so far and says where reading
// stopped (ParseError).
//
// The two printers that turn the tables into text, the commented listing
// (Dump) and the ActionScript 3 source (PrintScripts), with their helpers,
// are defined by the AS3 decompiler library (tessel::avm2), which callers of
// them link.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CAbcReader;
class CAvm2Decompiler;
class CListingText;

struct AbcNamespace {
    std::uint8_t kind = 0;
    std::uint32_t name = 0;  // string index
};

enum AbcMultinameFlags : std::uint8_t {
    kAbcAttribute = 0x1,
    kAbcQualified = 0x2,
    kAbcRuntimeNamespace = 0x4,
    kAbcRuntimeName = 0x8,
};

struct AbcMultiname {
    std::uint8_t kind = 0;
    std::uint32_t name = 0;          // string index
    std::uint32_t ns = 0;            // namespace index
    std::uint32_t namespaceSet = 0;  // namespace-set index
    std::uint8_t flags = 0;
    // A type application (kind 0x1D, as in Vector.<int>): the base type's
    // multiname is in name, the type parameters' multinames here.
    std::vector<std::uint32_t> typeParams;
    // Sets the kind and derives the flags from it.
    void SetKind(std::uint8_t k);
};

class AbcConstantPool {
public:
    virtual ~AbcConstantPool() = default;
    // Empties every pool and gives it its default entry 0.
    void Reset();

    // The string; empty outside the pool.
    std::string GetString(std::uint32_t index) const;
    // The name of the namespace; entry 0 outside the pool.
    std::string GetNamespaceName(std::uint32_t index) const;
    // A copy of the entry; entry 0 outside the pool.
    AbcMultiname GetMultiname(std::uint32_t index) const;
    std::int32_t GetInt(std::uint32_t index) const;
    std::uint32_t GetUint(std::uint32_t index) const;
    double GetDouble(std::uint32_t index) const;
    // The names of the set's namespaces joined by ", ".
    std::string NamespaceSetToString(std::uint32_t index) const;
    // The multiname's name string, "@" before it for an attribute.
    std::string MultinameNameText(std::uint32_t index, int depth = 0) const;
    std::string MultinameToString(std::uint32_t index, int depth = 0) const;
    std::string MultinameQualifier(std::uint32_t index, int depth = 0) const;
    // "private " or "public " for a qualified name in a private or package
    // namespace; empty otherwise.
    std::string GetAccessPrefix(std::uint32_t index) const;
    // The source text of a constant of the kind.
    std::string ConstantText(std::uint32_t valueIndex, std::uint8_t kind) const;

    std::vector<std::int32_t> ints;
    std::vector<std::uint32_t> uints;
    std::vector<double> doubles;
    std::vector<std::string> strings;
    std::vector<AbcNamespace> namespaces;
    std::vector<std::vector<std::uint32_t>> namespaceSets;
    std::vector<AbcMultiname> multinames;
};

// Trait kinds (low four bits of the kind byte) and attributes (high bits).
enum AbcTraitKind : std::uint8_t {
    kTraitSlot = 0, kTraitMethod = 1, kTraitGetter = 2, kTraitSetter = 3,
    kTraitClass = 4, kTraitFunction = 5, kTraitConst = 6,
};
inline constexpr std::uint8_t kTraitFinal = 0x10;
inline constexpr std::uint8_t kTraitOverride = 0x20;
inline constexpr std::uint8_t kTraitMetadata = 0x40;

struct AbcTrait {
    std::uint32_t name = 0;  // multiname index
    std::uint8_t kind = 0;
    std::uint32_t slotId = 0;
    std::uint32_t typeName = 0;  // multiname index
    std::uint32_t valueIndex = 0;
    std::uint8_t valueKind = 0;
    std::uint32_t dispId = 0;
    std::uint32_t methodIndex = 0;  // method, getter, setter or function
    std::uint32_t classIndex = 0;
    std::vector<std::uint32_t> metadata;
    CAbcReader* reader = nullptr;

    int Kind() const { return kind & 0x0F; }
    bool IsSlot() const { return (kind & 7) == kTraitSlot || (kind & 7) == kTraitConst; }
    bool IsMethodLike() const {
        const int k = kind & 7;
        return k == kTraitMethod || k == kTraitGetter || k == kTraitSetter || k == kTraitFunction;
    }
    bool IsClass() const { return (kind & 7) == kTraitClass; }
    void Print(std::ostream& out, int level, const std::string& prefix) const;
};

struct AbcException {
    std::uint32_t from = 0, to = 0, target = 0, type = 0, name = 0;
};

struct AbcMethodBody {
    std::uint32_t method = 0;
    std::uint32_t maxStack = 0;
    std::uint32_t localCount = 0;
    std::uint32_t initScopeDepth = 0;
    std::uint32_t maxScopeDepth = 0;
    std::uint32_t codeOffset = 0;
    std::vector<std::uint8_t> code;
    std::vector<AbcException> exceptions;
    std::vector<AbcTrait> traits;
};

// Method flags.
inline constexpr std::uint8_t kMethodNeedArguments = 0x01;
inline constexpr std::uint8_t kMethodNeedRest = 0x04;
inline constexpr std::uint8_t kMethodHasOptional = 0x08;
inline constexpr std::uint8_t kMethodHasParamNames = 0x80;

struct AbcMethodInfo {
    std::uint32_t index = 0;
    std::uint32_t name = 0;  // string index
    std::uint8_t flags = 0;
    std::uint32_t returnType = 0;
    std::vector<std::uint32_t> paramTypes;
    std::vector<std::uint32_t> paramNames;
    std::vector<std::pair<std::uint8_t, std::uint32_t>> options;  // kind, value index
    // The multiname of the last method, getter or setter trait naming this
    // method; -1 when none.
    std::int64_t traitName = -1;
    std::int32_t second = -1;
    std::vector<const AbcMethodBody*> bodies;
    CAbcReader* reader = nullptr;

    const AbcMethodBody* GetBody() const { return bodies.empty() ? nullptr : bodies.front(); }
    // The names of the parameter registers: stored names, else "param" + n;
    // then "args" for a rest parameter.
    void GetParamNames(std::vector<std::string>& out) const;
    void PrintSignature(std::ostream& out, CAbcReader& r, const std::string& nameText,
                        const std::string& access) const;
    void PrintAsFunction(std::ostream& out, int level, const std::string& nameText, const std::string& access) const;
};

struct AbcMetadata {
    std::uint32_t name = 0;
    std::vector<std::uint32_t> keys;
    std::vector<std::uint32_t> values;
};

// Instance flags.
inline constexpr std::uint8_t kClassSealed = 0x01;
inline constexpr std::uint8_t kClassFinal = 0x02;
inline constexpr std::uint8_t kClassInterface = 0x04;
inline constexpr std::uint8_t kClassProtectedNs = 0x08;

struct AbcClass {
    std::uint32_t index = 0;
    std::uint32_t name = 0;
    std::uint32_t superName = 0;
    std::uint8_t flags = 0;
    std::uint32_t protectedNs = 0;
    std::vector<std::uint32_t> interfaces;
    std::uint32_t iinit = 0;
    std::vector<AbcTrait> instanceTraits;
    std::uint32_t cinit = 0;
    std::vector<AbcTrait> classTraits;
    CAbcReader* reader = nullptr;

    // Printing state: qualifiers already met, short names already used and
    // the class's own qualifier (computed once).
    std::set<std::string> metQualifiers;
    std::set<std::string> usedNames;
    std::string ownQualifier;
    bool ownQualifierKnown = false;

    // The display text of a multiname inside this class: short where that
    // stays unambiguous.
    std::string QualifiedName(std::uint32_t multiname);
    std::string ResolveName(std::uint32_t multiname);
};

struct AbcScript {
    std::uint32_t init = 0;
    std::vector<AbcTrait> traits;
    CAbcReader* reader = nullptr;
    void Print(std::ostream& out, int level, std::size_t index) const;
};

class CAbcReader {
public:
    // Copies length bytes (none when data is null or length is not above 0).
    CAbcReader(const std::uint8_t* data, std::int32_t length, std::int32_t swfVersion);
    virtual ~CAbcReader();
    CAbcReader(const CAbcReader&) = delete;
    CAbcReader& operator=(const CAbcReader&) = delete;

    const std::uint8_t* GetData() const { return data.data(); }
    std::int32_t GetLength() const { return static_cast<std::int32_t>(data.size()); }
    std::int32_t GetSwfVersion() const { return swfVersion; }

    // Reads the whole block into the tables. False when the block was cut
    // short or damaged: the tables then hold what was read before.
    bool Parse();
    // Why and where reading stopped; empty after a complete read.
    const std::string& ParseError() const { return parseError; }
    std::uint32_t ParseErrorOffset() const { return parseErrorOffset; }

    // Low-level readers, all bounded by the block and advancing the position.
    std::uint32_t ReadU30();
    std::uint8_t ReadByte();
    double ReadDouble();
    std::string ReadString();
    std::string ConvertString(const std::string& bytes) const;
    // Reads a count of entries that each take at least minBytes bytes;
    // fails reading (and gives 0) when the block cannot hold them.
    std::uint32_t ReadCount(const char* table, std::uint32_t minBytes = 1);
    bool Failed() const { return !parseError.empty(); }

    AbcMethodInfo* GetMethodInfo(std::uint32_t index);
    AbcClass* GetClass(std::uint32_t index);
    // The display text of a multiname: through the current class when one
    // is printed, else the pool's full text.
    std::string QualifiedName(std::uint32_t multiname);
    std::string AccessPrefix(std::uint32_t multiname) const;

    // Printers (tessel::avm2). The text ends up in outputLines.
    void Dump(int withByteCode);
    void PrintScripts();
    void AddOutputLine(std::string text) { outputLines.push_back(std::move(text)); }
    const std::string& GetIndent(int level);
    // The listing's sections, appended to the text (tessel::avm2's
    // listing_text.h); the constant pool's also to a stream.
    void DumpConstantPool(std::ostream& out);
    void DumpConstantPool(CListingText& out);
    void DumpMethodInfo(CListingText& out, const AbcMethodInfo& method);
    void DumpMetadataItems(CListingText& out, const AbcMetadata& entry);
    void DumpInstance(CListingText& out, const AbcClass& entry);
    void DumpTraits(CListingText& out, const std::vector<AbcTrait>& traits);
    void DumpScripts(CListingText& out);
    void DumpMethodBodies(CListingText& out);
    void PrintTrait(std::ostream& out, int level, const AbcTrait& trait, const std::string& prefix);
    void PrintClass(std::ostream& out, int level, AbcClass& entry);
    void PrintMethodTrait(std::ostream& out, int level, const AbcMethodInfo* method, const std::string& nameText,
                          const std::string& access);
    void PrintStatements(std::ostream& out, CAvm2Decompiler& decompiler, int level);
    void PrintRawLines(std::ostream& out, CAvm2Decompiler& decompiler);
    void PrintBodyListing(std::ostream& out, CAvm2Decompiler& decompiler);
    void PrintRawLines(CListingText& out, CAvm2Decompiler& decompiler);
    void PrintBodyListing(CListingText& out, CAvm2Decompiler& decompiler);
    // The comment line that says where reading stopped; empty after a
    // complete read.
    std::string StopComment() const;

    std::vector<std::string> outputLines;
    std::uint16_t majorVersion = 0;
    std::uint16_t minorVersion = 0;
    std::string blockName;  // the DoABC tag's name
    AbcConstantPool pool;
    std::vector<AbcMetadata> metadata;
    std::vector<AbcMethodInfo> methods;
    std::vector<AbcClass> classes;
    std::vector<AbcScript> scripts;
    std::vector<AbcMethodBody> bodies;

    std::int32_t swfVersion;
    std::vector<std::uint8_t> data;
    std::uint32_t position = 0;

    std::array<std::string, 256> indentCache;
    bool indentCacheBuilt[256] = {};
    int keepCloseText = 1;
    int braceOnSameLine = 0;
    int indentWidth = 4;
    AbcClass* currentClass = nullptr;
    int outputMode = 0;  // 1 source, 2 listing, 3 listing with byte code

    // Guards of nested printing (a function literal prints its method,
    // which may hold function literals): methods now being printed, and the
    // budget of nested method prints and of decompiled text per block.
    std::vector<const AbcMethodInfo*> printing;
    std::vector<const AbcClass*> printingClasses;
    std::size_t nestedPrints = 0;
    std::size_t textWork = 0;
    static constexpr std::size_t kMaxNestedPrints = 4096;
    static constexpr std::size_t kMaxNesting = 32;
    static constexpr std::size_t kTextBudget = 64u << 20;
    // Time the decompiler spent in its control-flow passes, for measurements.
    std::uint64_t passNanoseconds = 0;

private:
    void Fail(const char* what);
    void SkipHeader();
    void ReadConstantPool();
    void ReadMethodInfos();
    void ReadMetadata();
    void ReadTraits(std::vector<AbcTrait>& traits);
    void ReadInstance(AbcClass& entry);
    void ReadClasses();
    void ReadScripts();
    void ReadMethodBodies();

    std::string parseError;
    std::uint32_t parseErrorOffset = 0;
    bool parsed = false;
};
