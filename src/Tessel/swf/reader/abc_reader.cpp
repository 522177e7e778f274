/*
 * Decodes a block of ActionScript 3 bytecode into tables and turns pool indices into readable
 * names and constants. Parse walks the block once, in its fixed order: header, constant pool,
 * methods, metadata, classes, scripts, method bodies. The read methods share one cursor, position,
 * and the first failure moves it to the end of the data so that the later stages are skipped.
 * Entries keep pool indices rather than text, so names are looked up afterwards through the pool.
 * AbcClass also remembers the names it has handed out, which makes its short names depend on the
 * order of calls.
 */
#include "Tessel/swf/reader/abc_reader.h"

#include <cstring>

#include "platform/number_text.h"
#include "platform/text.h"

namespace {
// The largest value the format's u30 may hold.
constexpr std::uint32_t kMaxU30 = 0x3FFFFFFF;
}  // namespace

// ---------------------------------------------------------------------------
// Constant pool

void AbcMultiname::SetKind(std::uint8_t k) {
    kind = k;
    // The kind byte settles which parts of the name are stored and which come from the stack at
    // run time. A kind not listed, such as the type application 0x1D, leaves the flags as they
    // were.
    switch (k) {
        case 0x07: flags = kAbcQualified; break;
        case 0x0D: flags = kAbcQualified | kAbcAttribute; break;
        case 0x09: flags = 0; break;
        case 0x0E: flags = kAbcAttribute; break;
        case 0x0F: flags = kAbcQualified | kAbcRuntimeNamespace; break;
        case 0x10: flags = kAbcQualified | kAbcRuntimeNamespace | kAbcAttribute; break;
        case 0x11: flags = kAbcQualified | kAbcRuntimeNamespace | kAbcRuntimeName; break;
        case 0x12: flags = kAbcQualified | kAbcRuntimeNamespace | kAbcRuntimeName | kAbcAttribute; break;
        case 0x1B: flags = kAbcRuntimeName; break;
        case 0x1C: flags = kAbcRuntimeName | kAbcAttribute; break;
        default: break;
    }
    if (k >= 0x0F && k <= 0x12) flags &= static_cast<std::uint8_t>(~0x10);
}

void AbcConstantPool::Reset() {
    // Index 0 is the default entry of each pool and is not stored in the block. Putting it in
    // first lets the entries read later land at 1, 2 and so on, so indices from the block need no
    // adjustment. Old content is dropped at the same time.
    ints.assign(1, 0);
    uints.assign(1, 0);
    doubles.assign(1, 0.0);
    strings.assign(1, std::string());
    namespaces.assign(1, AbcNamespace{});
    namespaceSets.assign(1, {});
    multinames.assign(1, AbcMultiname{});
}

std::string AbcConstantPool::GetString(std::uint32_t index) const {
    return index < strings.size() ? strings[index] : std::string();
}

std::string AbcConstantPool::GetNamespaceName(std::uint32_t index) const {
    // An index past the pool falls back to entry 0, so the pool must hold at least that entry;
    // before Reset it may be empty.
    if (namespaces.empty()) return std::string();
    const AbcNamespace& ns = index < namespaces.size() ? namespaces[index] : namespaces[0];
    return GetString(ns.name);
}

AbcMultiname AbcConstantPool::GetMultiname(std::uint32_t index) const {
    if (index < multinames.size()) return multinames[index];
    return multinames.empty() ? AbcMultiname{} : multinames[0];
}

std::int32_t AbcConstantPool::GetInt(std::uint32_t index) const { return index < ints.size() ? ints[index] : 0; }
std::uint32_t AbcConstantPool::GetUint(std::uint32_t index) const { return index < uints.size() ? uints[index] : 0; }
double AbcConstantPool::GetDouble(std::uint32_t index) const { return index < doubles.size() ? doubles[index] : 0.0; }

std::string AbcConstantPool::NamespaceSetToString(std::uint32_t index) const {
    if (index >= namespaceSets.size()) return std::string();
    std::string text;
    for (std::size_t k = 0; k < namespaceSets[index].size(); ++k) {
        if (k) text += ", ";
        text += GetNamespaceName(namespaceSets[index][k]);
    }
    return text;
}

namespace {
// Type applications nest (Vector.<Vector.<int>>) and take one parameter;
// a damaged pool may make them refer to themselves or hold many
// parameters, so their texts stop at this depth and parameter count.
constexpr int kMaxTypeDepth = 4;
constexpr std::size_t kMaxTypeParams = 4;
}  // namespace

// Gives the name without its namespace. For a type application, name is the index of the generic
// type and typeParams holds the indices of its arguments, so the text is put together by
// recursion: "Vector" and "int" give "Vector.<int>".
std::string AbcConstantPool::MultinameNameText(std::uint32_t index, int depth) const {
    const AbcMultiname m = GetMultiname(index);
    if (m.kind == 0x1D) {
        // With a depth of 4 and at most 4 parameters, one call expands no more than 1 + 5 + 25 +
        // 125 = 156 type applications, even if an entry refers to itself. A deeper one adds empty
        // text.
        if (depth >= kMaxTypeDepth) return std::string();
        std::string text = MultinameNameText(m.name, depth + 1) + ".<";
        // Parameter index 0 means any type and is written as "*" instead of being looked up.
        // Parameters after the fourth are left out.
        for (std::size_t k = 0; k < m.typeParams.size() && k < kMaxTypeParams; ++k)
            text += (k ? ", " : "") + (m.typeParams[k] ? MultinameNameText(m.typeParams[k], depth + 1) : "*");
        return text + ">";
    }
    return (m.flags & kAbcAttribute ? "@" : "") + GetString(m.name);
}

// Gives the name with its qualifier: "ns::name" for a single namespace and "{a, b}::name" for a
// set. An empty qualifier leaves the bare name, without the colons.
std::string AbcConstantPool::MultinameToString(std::uint32_t index, int depth) const {
    const AbcMultiname m = GetMultiname(index);
    switch (m.kind) {
        case 0x1D: {
            if (depth >= kMaxTypeDepth) return std::string();
            std::string text = MultinameToString(m.name, depth + 1) + ".<";
            for (std::size_t k = 0; k < m.typeParams.size() && k < kMaxTypeParams; ++k)
                text += (k ? ", " : "") + (m.typeParams[k] ? MultinameToString(m.typeParams[k], depth + 1) : "*");
            return text + ">";
        }
        case 0x07: case 0x0D: {
            const std::string ns = GetNamespaceName(m.ns);
            // The name text starts again at depth 0 here. That cannot recurse, because this kind
            // is not a type application.
            return ns.empty() ? MultinameNameText(index) : ns + "::" + MultinameNameText(index);
        }
        case 0x09: case 0x0E: {
            const std::string set = NamespaceSetToString(m.namespaceSet);
            return set.empty() ? MultinameNameText(index) : "{" + set + "}::" + MultinameNameText(index);
        }
        // The namespace comes from the stack at run time, so only the name can be shown.
        case 0x0F: case 0x10: return MultinameNameText(index);
        // Here the name itself comes from the stack, which leaves just the namespace set; the
        // braces are written even when the set is empty.
        case 0x1B: case 0x1C: return "{" + NamespaceSetToString(m.namespaceSet) + "}";
        default: return std::string();
    }
}

std::string AbcConstantPool::MultinameQualifier(std::uint32_t index, int depth) const {
    const AbcMultiname m = GetMultiname(index);
    switch (m.kind) {
        // A type application is qualified by its generic type, and its arguments play no part. The
        // depth limit ends a chain of entries that refer to each other.
        case 0x1D: return depth < kMaxTypeDepth ? MultinameQualifier(m.name, depth + 1) : std::string();
        case 0x07: case 0x0D: return GetNamespaceName(m.ns);
        // The whole set becomes one string such as "a, b", so ResolveName treats two sets as the
        // same qualifier when their members have the same names in the same order.
        case 0x09: case 0x0E: case 0x1B: case 0x1C: return NamespaceSetToString(m.namespaceSet);
        default: return std::string();
    }
}

std::string AbcConstantPool::GetAccessPrefix(std::uint32_t index) const {
    const AbcMultiname m = GetMultiname(index);
    // Only a name with a fixed namespace can have a prefix, and the namespace index comes from the
    // block, so it is checked before use.
    if (!(m.flags & kAbcQualified) || m.ns >= namespaces.size()) return std::string();
    switch (namespaces[m.ns].kind) {
        case 0x05: return "private ";
        case 0x16: return "public ";
        default: return std::string();
    }
}

namespace {
// A string constant as a source literal: the characters that would end or
// break the literal are escaped.
std::string QuotedLiteral(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out + "\"";
}
}  // namespace

std::string AbcConstantPool::ConstantText(std::uint32_t valueIndex, std::uint8_t kind) const {
    // The kind decides which pool valueIndex points into; the same index can mean a string, a
    // number or a namespace. For true, false and null the kind alone is the value.
    switch (kind) {
        case 0x01: return QuotedLiteral(GetString(valueIndex));
        case 0x03: return std::to_string(GetInt(valueIndex));
        case 0x04: return std::to_string(GetUint(valueIndex));
        case 0x06: return FormatC("%g", GetDouble(valueIndex));
        case 0x05: case 0x08: case 0x16: case 0x17: case 0x18: case 0x19: case 0x1A:
            // The range is tested here because GetNamespaceName would answer a bad index with the
            // name of entry 0.
            return valueIndex < namespaces.size() ? GetNamespaceName(valueIndex) : std::string();
        case 0x0A: return "false";
        case 0x0B: return "true";
        case 0x0C: return "null";
        case 0x15: return NamespaceSetToString(valueIndex);
        case 0x00: case 0x02: return std::string();
        default:
            // Kinds below 0x1D that no case above names are taken as multiname indices.
            if (kind >= 0x1D) return std::string();
            return MultinameToString(valueIndex);
    }
}

// ---------------------------------------------------------------------------
// Entries

void AbcMethodInfo::GetParamNames(std::vector<std::string>& out) const {
    // The list follows paramTypes, since names are optional in the block. Two parameters without
    // names and a rest parameter give "param1", "param2", "args", so the result can be one longer
    // than paramTypes.
    out.clear();
    for (std::size_t i = 0; i < paramTypes.size(); ++i) {
        if (i < paramNames.size() && reader) out.push_back(reader->pool.GetString(paramNames[i]));
        else out.push_back("param" + std::to_string(i + 1));
    }
    if (flags & kMethodNeedRest) out.push_back("args");
}

AbcMethodInfo* CAbcReader::GetMethodInfo(std::uint32_t index) {
    // The pointer leads into the methods vector and holds only while that vector is not resized.
    // An index past the table gives null, which callers must expect.
    return index < methods.size() ? &methods[index] : nullptr;
}

AbcClass* CAbcReader::GetClass(std::uint32_t index) { return index < classes.size() ? &classes[index] : nullptr; }

std::string CAbcReader::QualifiedName(std::uint32_t multiname) {
    // With a current class the name is shortened by that class's rules, and the lookup changes the
    // class's record of used names. Without one the full text is returned and nothing is
    // remembered.
    if (currentClass) return currentClass->QualifiedName(multiname);
    return pool.MultinameToString(multiname);
}

std::string CAbcReader::AccessPrefix(std::uint32_t multiname) const { return pool.GetAccessPrefix(multiname); }

std::string AbcClass::QualifiedName(std::uint32_t multiname) { return ResolveName(multiname); }

// Shortens a name where its qualifier can be left out. If a::Event is asked for first, it gives
// "Event" and a is remembered; b::Event asked for next finds "Event" taken and b unknown, so it
// keeps its full text. The same requests in another order can give other texts.
std::string AbcClass::ResolveName(std::uint32_t multiname) {
    if (!reader) return std::string();
    const AbcConstantPool& pool = reader->pool;
    const std::string full = pool.MultinameToString(multiname);
    const std::string qualifier = pool.MultinameQualifier(multiname);
    const std::string nameText = pool.MultinameNameText(multiname);
    // A name whose qualifier is a web address is shown bare and is not recorded in either set.
    if (qualifier.rfind("http://", 0) == 0) return nameText;
    if (qualifier.empty()) return full;
    // The class's own qualifier is worked out at the first need and then kept, so name must
    // already have been read by that time.
    if (!ownQualifierKnown) {
        ownQualifier = pool.MultinameQualifier(name);
        ownQualifierKnown = true;
    }
    // Members of the class's own namespace, and of one already accepted, need no qualifier.
    if (qualifier == ownQualifier || metQualifiers.count(qualifier)) {
        usedNames.insert(nameText);
        return nameText;
    }
    if (!usedNames.count(nameText)) {
        metQualifiers.insert(qualifier);
        usedNames.insert(nameText);
        return nameText;
    }
    return full;
}

// ---------------------------------------------------------------------------
// Reading

CAbcReader::CAbcReader(const std::uint8_t* bytes, std::int32_t length, std::int32_t version) : swfVersion(version) {
    // The block is copied, so the caller's buffer is not needed after construction. Null or an
    // empty length leaves data empty, and Parse then fails at the header.
    if (bytes && length > 0) data.assign(bytes, bytes + length);
}

CAbcReader::~CAbcReader() = default;

void CAbcReader::Fail(const char* what) {
    // Only the first failure is kept, since later ones are just its consequences.
    if (!parseError.empty()) return;
    parseError = what;
    // The offset must be saved before the cursor moves. With position at the end, every further
    // byte read fails at once and returns 0, so callers may finish a record before they test
    // Failed.
    parseErrorOffset = position;
    position = static_cast<std::uint32_t>(data.size());
}

std::string CAbcReader::StopComment() const {
    if (parseError.empty()) return std::string();
    return "// reading stopped at byte " + std::to_string(parseErrorOffset) + ": " + parseError;
}

std::uint8_t CAbcReader::ReadByte() {
    if (position >= data.size()) {
        Fail("the block ends inside a table");
        return 0;
    }
    return data[position++];
}

// Seven bits come from each byte, lowest group first, and a set top bit means another byte
// follows. The bytes 0xAC 0x02 give 44 + (2 << 7) = 300. At most five bytes are taken, so damaged
// data cannot keep the loop going.
std::uint32_t CAbcReader::ReadU30() {
    std::uint32_t value = 0;
    for (int shift = 0; shift <= 28; shift += 7) {
        if (position >= data.size()) {
            Fail("the block ends inside a table");
            return 0;
        }
        const std::uint8_t b = data[position++];
        value |= static_cast<std::uint32_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    return value;
}

double CAbcReader::ReadDouble() {
    if (data.size() - position < 8 || position > data.size()) {
        Fail("the block ends inside a double");
        return 0.0;
    }
    std::uint64_t bits = 0;
    // The bytes are stored lowest first and are joined from the last one down, which works for
    // either byte order of the host. 00 00 00 00 00 00 F0 3F becomes 0x3FF0000000000000, the
    // double 1.0.
    for (int k = 7; k >= 0; --k) bits = (bits << 8) | data[position + static_cast<std::uint32_t>(k)];
    position += 8;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string CAbcReader::ConvertString(const std::string& bytes) const {
    // Strings of movies before version 6 are in the system code page and stay as they are; from
    // version 6 on they are UTF-8 and are converted.
    if (swfVersion < 6) return bytes;
    return Utf8ToAnsiString(bytes);
}

std::string CAbcReader::ReadString() {
    const std::uint32_t length = ReadU30();
    if (Failed()) return std::string();
    // The length is compared with the bytes left rather than added to position, because a huge
    // length could wrap the sum around.
    if (length > data.size() - position) {
        Fail("a string runs past the end of the block");
        return std::string();
    }
    std::string bytes(reinterpret_cast<const char*>(data.data() + position), length);
    position += length;
    return ConvertString(bytes);
}

// Reads a table's count and rejects it when the data left could not hold that many entries of
// minBytes each. With 10 bytes left and 4 per entry, 10 / 4 = 2, so a count of 3 fails. Callers
// reserve memory by the result, so this test also bounds the allocation.
std::uint32_t CAbcReader::ReadCount(const char* table, std::uint32_t minBytes) {
    const std::uint32_t count = ReadU30();
    if (Failed()) return 0;
    const std::uint32_t remaining = static_cast<std::uint32_t>(data.size()) - position;
    if (count > kMaxU30 || count > remaining / (minBytes ? minBytes : 1)) {
        std::string what = "the ";
        what += table;
        what += " count " + std::to_string(count) + " exceeds the bytes left";
        Fail(what.c_str());
        return 0;
    }
    return count;
}

void CAbcReader::SkipHeader() {
    if (data.size() < 4) {
        Fail("the block is shorter than its flags word");
        return;
    }
    // The flags word is stepped over without being looked at. Then come a zero-terminated name and
    // the two version numbers, minor first.
    position = 4;
    std::string name;
    while (position < data.size() && data[position] != 0) name += static_cast<char>(data[position++]);
    if (position >= data.size()) {
        Fail("the block's name has no end");
        return;
    }
    ++position;
    blockName = ConvertString(name);
    // The low byte is read in a statement of its own because C++ does not fix which operand of |
    // is evaluated first; two reads in one expression could swap the bytes.
    const std::uint32_t minor = ReadByte();
    minorVersion = static_cast<std::uint16_t>(minor | (ReadByte() << 8));
    const std::uint32_t major = ReadByte();
    majorVersion = static_cast<std::uint16_t>(major | (ReadByte() << 8));
}

bool CAbcReader::Parse() {
    // The block is read once; a further call only repeats the first result. Reading again would
    // append to the tables a second time.
    if (parsed) return parseError.empty();
    parsed = true;
    position = 0;
    pool.Reset();
    SkipHeader();
    if (!Failed()) ReadConstantPool();
    if (!Failed()) ReadMethodInfos();
    if (!Failed()) ReadMetadata();
    if (!Failed()) ReadClasses();
    if (!Failed()) ReadScripts();
    if (!Failed()) ReadMethodBodies();
    // The bodies are linked to their methods once the table no longer moves.
    for (const AbcMethodBody& body : bodies)
        if (body.method < methods.size()) methods[body.method].bodies.push_back(&body);
    // After a failure the tables keep what was read up to that point, with the bodies linked, so a
    // caller can still show the part before the damage.
    return parseError.empty();
}

void CAbcReader::ReadConstantPool() {
    // Every pool's count includes the default entry 0, which the block does
    // not hold.
    auto poolCount = [this](const char* table, std::uint32_t minBytes) -> std::uint32_t {
        const std::uint32_t count = ReadU30();
        // Counts 0 and 1 both mean that nothing is stored. A count of 5 means four stored entries,
        // which take the indices 1 to 4; that is why the loops below start at 1 and the size test
        // uses count - 1.
        if (Failed() || count <= 1) return 0;
        const std::uint32_t remaining = static_cast<std::uint32_t>(data.size()) - position;
        if (count > kMaxU30 || count - 1 > remaining / minBytes) {
            const std::string what =
                std::string("the ") + table + " count " + std::to_string(count) + " exceeds the bytes left";
            Fail(what.c_str());
            return 0;
        }
        return count;
    };
    std::uint32_t n = poolCount("integer pool", 1);
    pool.ints.reserve(n);
    // Integers use the same variable-length form but may fill all 32 bits. FF FF FF FF 0F gives
    // 0xFFFFFFFF, which the cast turns into -1.
    for (std::uint32_t k = 1; k < n && !Failed(); ++k) pool.ints.push_back(static_cast<std::int32_t>(ReadU30()));
    n = poolCount("unsigned integer pool", 1);
    pool.uints.reserve(n);
    for (std::uint32_t k = 1; k < n && !Failed(); ++k) pool.uints.push_back(ReadU30());
    n = poolCount("double pool", 8);
    pool.doubles.reserve(n);
    for (std::uint32_t k = 1; k < n && !Failed(); ++k) pool.doubles.push_back(ReadDouble());
    n = poolCount("string pool", 1);
    pool.strings.reserve(n);
    for (std::uint32_t k = 1; k < n && !Failed(); ++k) pool.strings.push_back(ReadString());
    n = poolCount("namespace pool", 2);
    pool.namespaces.reserve(n);
    for (std::uint32_t k = 1; k < n && !Failed(); ++k) {
        AbcNamespace ns;
        ns.kind = ReadByte();
        ns.name = ReadU30();
        pool.namespaces.push_back(ns);
    }
    n = poolCount("namespace set pool", 1);
    pool.namespaceSets.reserve(n);
    for (std::uint32_t k = 1; k < n && !Failed(); ++k) {
        // A set's own count is the plain number of members, without the default entry that the
        // pool counts include.
        const std::uint32_t members = ReadCount("namespace set member");
        std::vector<std::uint32_t> set;
        set.reserve(members);
        for (std::uint32_t j = 0; j < members && !Failed(); ++j) set.push_back(ReadU30());
        pool.namespaceSets.push_back(std::move(set));
    }
    n = poolCount("multiname pool", 1);
    pool.multinames.reserve(n);
    for (std::uint32_t k = 1; k < n && !Failed(); ++k) {
        AbcMultiname m;
        m.SetKind(ReadByte());
        // The kind fixes both the fields and their order: a single namespace comes before the
        // name, while a namespace set comes after it. Reading them the other way round would swap
        // the two indices without any error.
        switch (m.kind) {
            case 0x07: case 0x0D:
                m.ns = ReadU30();
                m.name = ReadU30();
                break;
            case 0x0F: case 0x10: m.name = ReadU30(); break;
            case 0x09: case 0x0E:
                m.name = ReadU30();
                m.namespaceSet = ReadU30();
                break;
            case 0x1B: case 0x1C: m.namespaceSet = ReadU30(); break;
            case 0x1D: {
                m.name = ReadU30();
                const std::uint32_t params = ReadCount("type parameter");
                m.typeParams.reserve(params);
                for (std::uint32_t j = 0; j < params && !Failed(); ++j) m.typeParams.push_back(ReadU30());
                break;
            }
            default: break;
        }
        pool.multinames.push_back(std::move(m));
    }
}

void CAbcReader::ReadMethodInfos() {
    // The smallest method takes four bytes: parameter count, return type, name and flags.
    const std::uint32_t count = ReadCount("method info", 4);
    methods.reserve(count);
    for (std::uint32_t k = 0; k < count && !Failed(); ++k) {
        methods.emplace_back();
        AbcMethodInfo& m = methods.back();
        m.index = k;
        m.reader = this;
        // The parameter count comes before the return type, and the parameter types follow after
        // it, so the count has to be kept across that read.
        const std::uint32_t params = ReadCount("parameter");
        m.returnType = ReadU30();
        m.paramTypes.reserve(params);
        for (std::uint32_t j = 0; j < params && !Failed(); ++j) m.paramTypes.push_back(ReadU30());
        m.name = ReadU30();
        m.flags = ReadByte();
        if (m.flags & kMethodHasOptional) {
            const std::uint32_t options = ReadCount("optional value", 2);
            m.options.reserve(options);
            for (std::uint32_t j = 0; j < options && !Failed(); ++j) {
                const std::uint32_t value = ReadU30();
                const std::uint8_t kind = ReadByte();
                // The block stores the value index before its kind, while the pair holds the kind
                // first.
                m.options.emplace_back(kind, value);
            }
        }
        if ((m.flags & kMethodHasParamNames) && params > 0) {
            // The names have no count of their own; there is one for each parameter, at least a
            // byte long, so the parameter count is checked again against what is left.
            if (params > data.size() - position) Fail("the parameter names run past the end of the block");
            m.paramNames.reserve(Failed() ? 0 : params);
            for (std::uint32_t j = 0; j < params && !Failed(); ++j) m.paramNames.push_back(ReadU30());
        }
    }
}

void CAbcReader::ReadMetadata() {
    const std::uint32_t count = ReadCount("metadata", 2);
    metadata.reserve(count);
    for (std::uint32_t k = 0; k < count && !Failed(); ++k) {
        metadata.emplace_back();
        AbcMetadata& entry = metadata.back();
        entry.name = ReadU30();
        const std::uint32_t items = ReadCount("metadata item", 2);
        entry.keys.reserve(items);
        entry.values.reserve(items);
        // All keys come first and all values after them: two items are stored as key, key, value,
        // value. keys[j] belongs to values[j].
        for (std::uint32_t j = 0; j < items && !Failed(); ++j) entry.keys.push_back(ReadU30());
        for (std::uint32_t j = 0; j < items && !Failed(); ++j) entry.values.push_back(ReadU30());
    }
}

void CAbcReader::ReadTraits(std::vector<AbcTrait>& traits) {
    const std::uint32_t count = ReadCount("trait", 2);
    traits.reserve(count);
    for (std::uint32_t k = 0; k < count && !Failed(); ++k) {
        traits.emplace_back();
        AbcTrait& t = traits.back();
        t.reader = this;
        t.name = ReadU30();
        t.kind = ReadByte();
        // The low four bits tell the trait's kind, and the bits above them are attributes, such as
        // the metadata flag tested below.
        switch (t.kind & 0x0F) {
            case kTraitSlot: case kTraitConst:
                t.slotId = ReadU30();
                t.typeName = ReadU30();
                t.valueIndex = ReadU30();
                // The kind byte is present only when there is a value. Reading it for index 0
                // would shift everything that follows by one byte.
                if (t.valueIndex != 0) t.valueKind = ReadByte();
                break;
            case kTraitClass:
                t.slotId = ReadU30();
                t.classIndex = ReadU30();
                break;
            case kTraitFunction:
                t.slotId = ReadU30();
                t.methodIndex = ReadU30();
                break;
            case kTraitMethod: case kTraitGetter: case kTraitSetter:
                t.dispId = ReadU30();
                t.methodIndex = ReadU30();
                // The trait gives its method a name, so the method table must be complete before
                // any traits are read. If several traits share a method, the last one read wins.
                if (t.methodIndex < methods.size()) methods[t.methodIndex].traitName = t.name;
                break;
            default: break;
        }
        if (t.kind & kTraitMetadata) {
            const std::uint32_t n = ReadCount("trait metadata");
            t.metadata.reserve(n);
            for (std::uint32_t j = 0; j < n && !Failed(); ++j) t.metadata.push_back(ReadU30());
        }
    }
}

void CAbcReader::ReadInstance(AbcClass& entry) {
    entry.name = ReadU30();
    entry.superName = ReadU30();
    entry.flags = ReadByte();
    // The protected namespace is stored only when its flag is set.
    if (entry.flags & kClassProtectedNs) entry.protectedNs = ReadU30();
    const std::uint32_t n = ReadCount("interface");
    entry.interfaces.reserve(n);
    for (std::uint32_t j = 0; j < n && !Failed(); ++j) entry.interfaces.push_back(ReadU30());
    entry.iinit = ReadU30();
    ReadTraits(entry.instanceTraits);
}

void CAbcReader::ReadClasses() {
    // The smallest class takes eight bytes: six for the instance part and two for the static part,
    // its initializer and trait count.
    const std::uint32_t count = ReadCount("class", 8);
    classes.reserve(count);
    for (std::uint32_t k = 0; k < count && !Failed(); ++k) {
        classes.emplace_back();
        classes.back().index = k;
        classes.back().reader = this;
        ReadInstance(classes.back());
    }
    // The static parts follow as a second run, in the same order, after the instance parts of all
    // classes. If the first loop stopped early, Failed keeps this one from touching classes that
    // were never added.
    for (std::uint32_t k = 0; k < count && !Failed(); ++k) {
        classes[k].cinit = ReadU30();
        ReadTraits(classes[k].classTraits);
    }
}

void CAbcReader::ReadScripts() {
    const std::uint32_t count = ReadCount("script", 2);
    scripts.reserve(count);
    for (std::uint32_t k = 0; k < count && !Failed(); ++k) {
        scripts.emplace_back();
        scripts.back().reader = this;
        scripts.back().init = ReadU30();
        ReadTraits(scripts.back().traits);
    }
}

void CAbcReader::ReadMethodBodies() {
    // Eight bytes are the least a body needs: five header numbers, the code length, the exception
    // count and the trait count, with one byte each.
    const std::uint32_t count = ReadCount("method body", 8);
    bodies.reserve(count);
    for (std::uint32_t k = 0; k < count && !Failed(); ++k) {
        bodies.emplace_back();
        AbcMethodBody& body = bodies.back();
        body.method = ReadU30();
        body.maxStack = ReadU30();
        body.localCount = ReadU30();
        body.initScopeDepth = ReadU30();
        body.maxScopeDepth = ReadU30();
        const std::uint32_t length = ReadU30();
        // A failure has already moved position to the end, so it must not be taken as the code's
        // offset.
        if (Failed()) break;
        // The offset is counted from the start of the block, while code holds its own copy of the
        // bytes.
        body.codeOffset = position;
        if (length > data.size() - position) {
            Fail("a method body's code runs past the end of the block");
            break;
        }
        body.code.assign(data.begin() + position, data.begin() + position + length);
        position += length;
        // An exception entry has five numbers of at least one byte each.
        const std::uint32_t exceptions = ReadCount("exception", 5);
        body.exceptions.reserve(exceptions);
        for (std::uint32_t j = 0; j < exceptions && !Failed(); ++j) {
            AbcException e;
            e.from = ReadU30();
            e.to = ReadU30();
            e.target = ReadU30();
            e.type = ReadU30();
            e.name = ReadU30();
            body.exceptions.push_back(e);
        }
        // The body's own traits close the record, and they have to be read for the cursor to reach
        // the next body.
        ReadTraits(body.traits);
    }
}
