/*
 * Builds ActionScript 3 bytecode blocks by hand and wraps them in a minimal uncompressed movie.
 * Code collects instruction bytes and notes each label reference; Finish fills in the offsets once
 * the labels are known. Assembler keeps its tables as plain vectors, the pool calls giving indices
 * from 1 and the Add calls indices from 0, and Build writes them one after another in the order
 * the format fixes. An index must be obtained before the entry that refers to it is filled in.
 */
#include "abc_assembler.h"

#include <cstring>
#include <stdexcept>

namespace abc_test {

// Writes seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
// 0x02. The loop tests at its end so that 0 still gives one byte. A negative integer cast to
// unsigned takes five.
void PutU30(std::vector<std::uint8_t>& out, std::uint32_t v) {
    do {
        std::uint8_t b = v & 0x7F;
        v >>= 7;
        if (v) b |= 0x80;
        out.push_back(b);
    } while (v);
}

Code& Code::U30(std::uint32_t v) {
    PutU30(bytes, v);
    return *this;
}

Code& Code::S24(std::int32_t v) {
    const std::uint32_t u = static_cast<std::uint32_t>(v);
    bytes.push_back(u & 0xFF);
    bytes.push_back((u >> 8) & 0xFF);
    bytes.push_back((u >> 16) & 0xFF);
    return *this;
}

// The operand is three bytes long, so the base is its position plus 3, the start of the next
// instruction. The zero only holds the place until Finish; the label may be marked before or after
// this call.
Code& Code::Branch(std::uint8_t op, const std::string& label) {
    Op(op);
    fixups.push_back({bytes.size(), bytes.size() + 3, label});
    return S24(0);
}

Code& Code::Label(const std::string& label) {
    labels[label] = Here();
    return *this;
}

// The opcode's own position is taken before it is written, since the offsets of a switch count
// from there and not from the end as in Branch. The case count is stored less one, so cases needs
// at least one label.
Code& Code::Switch(const std::string& defaultLabel, const std::vector<std::string>& cases) {
    const std::size_t start = bytes.size();
    Op(0x1B);
    fixups.push_back({bytes.size(), start, defaultLabel});
    S24(0);
    U30(static_cast<std::uint32_t>(cases.size() - 1));
    for (const std::string& c : cases) {
        fixups.push_back({bytes.size(), start, c});
        S24(0);
    }
    return *this;
}

// Patches a copy, so the same Code can be finished several times. Each offset is target minus
// base: a branch at byte 10 has base 14, and with its label at 1 gives -13, stored as F3 FF FF. A
// label that was never marked throws.
std::vector<std::uint8_t> Code::Finish() const {
    std::vector<std::uint8_t> out = bytes;
    for (const Fixup& f : fixups) {
        auto it = labels.find(f.label);
        if (it == labels.end()) throw std::runtime_error("no label " + f.label);
        const std::uint32_t v = static_cast<std::uint32_t>(static_cast<std::int64_t>(it->second) -
                                                           static_cast<std::int64_t>(f.base));
        out[f.at] = v & 0xFF;
        out[f.at + 1] = (v >> 8) & 0xFF;
        out[f.at + 2] = (v >> 16) & 0xFF;
    }
    return out;
}

Assembler::Assembler() = default;

namespace {
// Gives the 1-based position of an equal entry, or appends the value. Index 0 is never handed out,
// as ABC keeps it for the implicit entry of each pool.
template <typename T>
std::uint32_t Intern(std::vector<T>& pool, const T& v) {
    for (std::size_t k = 0; k < pool.size(); ++k)
        if (pool[k] == v) return static_cast<std::uint32_t>(k + 1);
    pool.push_back(v);
    return static_cast<std::uint32_t>(pool.size());
}
}  // namespace

std::uint32_t Assembler::Int(std::int32_t v) { return Intern(ints, v); }
std::uint32_t Assembler::Uint(std::uint32_t v) { return Intern(uints, v); }
// Compares bits and not values: 0.0 and -0.0 stay separate entries, and a NaN, which never equals
// itself, is still found again.
std::uint32_t Assembler::Double(double v) {
    for (std::size_t k = 0; k < doubles.size(); ++k)
        if (std::memcmp(&doubles[k], &v, sizeof v) == 0) return static_cast<std::uint32_t>(k + 1);
    doubles.push_back(v);
    return static_cast<std::uint32_t>(doubles.size());
}
std::uint32_t Assembler::String(const std::string& s) { return Intern(strings, s); }
std::uint32_t Assembler::Namespace(std::uint8_t kind, const std::string& name) {
    return Intern(namespaces, std::make_pair(kind, String(name)));
}
std::uint32_t Assembler::NamespaceSet(const std::vector<std::uint32_t>& members) {
    return Intern(namespaceSets, members);
}
std::uint32_t Assembler::QNameIn(std::uint32_t ns, const std::string& name) {
    return Multiname(0x07, ns, String(name));
}
std::uint32_t Assembler::QName(const std::string& name, const std::string& package) {
    return QNameIn(Namespace(0x16, package), name);
}
std::uint32_t Assembler::Multiname(std::uint8_t kind, std::uint32_t a, std::uint32_t b) {
    for (std::size_t k = 0; k < multinames.size(); ++k)
        if (multinames[k].kind == kind && multinames[k].a == a && multinames[k].b == b)
            return static_cast<std::uint32_t>(k + 1);
    multinames.push_back({kind, a, b});
    return static_cast<std::uint32_t>(multinames.size());
}
std::uint32_t Assembler::PublicMultiname(const std::string& name) {
    return Multiname(0x09, String(name), NamespaceSet({Namespace(0x16, "")}));
}

std::uint32_t Assembler::AddMethod(const Method& m) {
    methods.push_back(m);
    return static_cast<std::uint32_t>(methods.size() - 1);
}
std::uint32_t Assembler::AddBody(const Body& b) {
    bodies.push_back(b);
    return static_cast<std::uint32_t>(bodies.size() - 1);
}
std::uint32_t Assembler::AddClass(const Class& c) {
    classes.push_back(c);
    return static_cast<std::uint32_t>(classes.size() - 1);
}
std::uint32_t Assembler::AddScript(const Script& s) {
    scripts.push_back(s);
    return static_cast<std::uint32_t>(scripts.size() - 1);
}
std::uint32_t Assembler::AddMetadata(std::uint32_t name,
                                     const std::vector<std::pair<std::uint32_t, std::uint32_t>>& items) {
    metadata.emplace_back(name, items);
    return static_cast<std::uint32_t>(metadata.size() - 1);
}

// Adds the method info and the body that points back to it, and returns the method's index, which
// is what traits and initializers refer to. The body's index can differ, since a method may have
// been added without one.
std::uint32_t Assembler::Function(const Code& code, std::uint32_t localCount, Method info,
                                  std::vector<Exception> exceptions, std::vector<Trait> traits) {
    const std::uint32_t m = AddMethod(info);
    Body b;
    b.method = m;
    b.localCount = localCount;
    b.code = code.Finish();
    b.exceptions = std::move(exceptions);
    b.traits = std::move(traits);
    AddBody(b);
    return m;
}

namespace {

// The low four bits of the kind choose the layout and the high bits are attributes: 0x22 is laid
// out as 2 but written whole. A slot or constant has a value kind byte only when its value index
// is not 0; written otherwise, it would be taken for the next field.
void PutTraits(std::vector<std::uint8_t>& out, const std::vector<Trait>& traits) {
    PutU30(out, static_cast<std::uint32_t>(traits.size()));
    for (const Trait& t : traits) {
        PutU30(out, t.name);
        out.push_back(t.kind);
        switch (t.kind & 0x0F) {
            case 0: case 6:
                PutU30(out, t.a);
                PutU30(out, t.b);
                PutU30(out, t.c);
                if (t.c) out.push_back(t.valueKind);
                break;
            case 1: case 2: case 3: case 4: case 5:
                PutU30(out, t.a);
                PutU30(out, t.b);
                break;
            default: break;
        }
        if (t.kind & 0x40) {
            PutU30(out, static_cast<std::uint32_t>(t.metadata.size()));
            for (std::uint32_t m : t.metadata) PutU30(out, m);
        }
    }
}

// The count written is one more than the entries, for the implicit entry 0: two integers give 3.
// An empty pool is written as 0, not 1.
template <typename T, typename F>
void PutPool(std::vector<std::uint8_t>& out, const std::vector<T>& pool, F put) {
    PutU30(out, pool.empty() ? 0 : static_cast<std::uint32_t>(pool.size() + 1));
    for (const T& v : pool) put(v);
}

}  // namespace

std::vector<std::uint8_t> Assembler::Build(std::uint32_t flags, const std::string& name) const {
    std::vector<std::uint8_t> out;
    for (int k = 0; k < 4; ++k) out.push_back((flags >> (8 * k)) & 0xFF);
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    out.insert(out.end(), {16, 0, 46, 0});  // minor 16, major 46
    PutPool(out, ints, [&](std::int32_t v) { PutU30(out, static_cast<std::uint32_t>(v)); });
    PutPool(out, uints, [&](std::uint32_t v) { PutU30(out, v); });
    PutPool(out, doubles, [&](double v) {
        std::uint8_t b[8];
        std::memcpy(b, &v, 8);
        out.insert(out.end(), b, b + 8);
    });
    PutPool(out, strings, [&](const std::string& s) {
        PutU30(out, static_cast<std::uint32_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    });
    PutPool(out, namespaces, [&](const std::pair<std::uint8_t, std::uint32_t>& ns) {
        out.push_back(ns.first);
        PutU30(out, ns.second);
    });
    PutPool(out, namespaceSets, [&](const std::vector<std::uint32_t>& set) {
        PutU30(out, static_cast<std::uint32_t>(set.size()));
        for (std::uint32_t m : set) PutU30(out, m);
    });
    PutPool(out, multinames, [&](const MultinameEntry& m) {
        out.push_back(m.kind);
        switch (m.kind) {
            case 0x07: case 0x0D: case 0x09: case 0x0E:
                PutU30(out, m.a);
                PutU30(out, m.b);
                break;
            case 0x0F: case 0x10: case 0x1B: case 0x1C: PutU30(out, m.a); break;
            case 0x1D:  // a type application of one parameter
                PutU30(out, m.a);
                PutU30(out, 1);
                PutU30(out, m.b);
                break;
            default: break;
        }
    });
    PutU30(out, static_cast<std::uint32_t>(methods.size()));
    for (const Method& m : methods) {
        PutU30(out, static_cast<std::uint32_t>(m.paramTypes.size()));
        PutU30(out, m.returnType);
        for (std::uint32_t t : m.paramTypes) PutU30(out, t);
        PutU30(out, m.name);
        // The bits for optional values and parameter names follow from the vectors, so a caller
        // need not set them. Parameter names are written without a count: there must be as many as
        // parameter types.
        std::uint8_t f = m.flags;
        if (!m.options.empty()) f |= 0x08;
        if (!m.paramNames.empty()) f |= 0x80;
        out.push_back(f);
        if (f & 0x08) {
            PutU30(out, static_cast<std::uint32_t>(m.options.size()));
            for (const auto& o : m.options) {
                PutU30(out, o.first);
                out.push_back(o.second);
            }
        }
        if (f & 0x80)
            for (std::uint32_t n : m.paramNames) PutU30(out, n);
    }
    PutU30(out, static_cast<std::uint32_t>(metadata.size()));
    for (const auto& md : metadata) {
        PutU30(out, md.first);
        PutU30(out, static_cast<std::uint32_t>(md.second.size()));
        // The keys come first and then the values, not pair by pair.
        for (const auto& item : md.second) PutU30(out, item.first);
        for (const auto& item : md.second) PutU30(out, item.second);
    }
    PutU30(out, static_cast<std::uint32_t>(classes.size()));
    for (const Class& c : classes) {
        PutU30(out, c.name);
        PutU30(out, c.superName);
        out.push_back(c.flags);
        if (c.flags & 0x08) PutU30(out, c.protectedNs);
        PutU30(out, static_cast<std::uint32_t>(c.interfaces.size()));
        for (std::uint32_t i : c.interfaces) PutU30(out, i);
        PutU30(out, c.iinit);
        PutTraits(out, c.instanceTraits);
    }
    // The static halves form a second run with no count of its own, in the same order as the
    // instances above; the class count covers both.
    for (const Class& c : classes) {
        PutU30(out, c.cinit);
        PutTraits(out, c.classTraits);
    }
    PutU30(out, static_cast<std::uint32_t>(scripts.size()));
    for (const Script& s : scripts) {
        PutU30(out, s.init);
        PutTraits(out, s.traits);
    }
    PutU30(out, static_cast<std::uint32_t>(bodies.size()));
    for (const Body& b : bodies) {
        PutU30(out, b.method);
        PutU30(out, b.maxStack);
        PutU30(out, b.localCount);
        PutU30(out, b.initScope);
        PutU30(out, b.maxScope);
        PutU30(out, static_cast<std::uint32_t>(b.code.size()));
        out.insert(out.end(), b.code.begin(), b.code.end());
        PutU30(out, static_cast<std::uint32_t>(b.exceptions.size()));
        for (const Exception& e : b.exceptions) {
            PutU30(out, e.from);
            PutU30(out, e.to);
            PutU30(out, e.target);
            PutU30(out, e.type);
            PutU30(out, e.name);
        }
        PutTraits(out, b.traits);
    }
    return out;
}

namespace {
// Uses the long header even for an empty body: the low six bits all set, then a 32-bit length.
// Code 82 gives the head 0x14BF, written as BF 14.
void PutTag(std::vector<std::uint8_t>& out, int code, const std::vector<std::uint8_t>& body) {
    const std::uint32_t length = static_cast<std::uint32_t>(body.size());
    const std::uint16_t head = static_cast<std::uint16_t>((code << 6) | 0x3F);
    out.push_back(head & 0xFF);
    out.push_back(head >> 8);
    for (int k = 0; k < 4; ++k) out.push_back((length >> (8 * k)) & 0xFF);
    out.insert(out.end(), body.begin(), body.end());
}
}  // namespace

// A block of n bytes gives a movie of 49 + n: 21 of header, 10 for the attributes tag, 6 + n for
// the block and 6 for each of the two empty tags.
std::vector<std::uint8_t> MovieWithBlock(const std::vector<std::uint8_t>& doAbcBody, int version) {
    std::vector<std::uint8_t> out = {'F', 'W', 'S', static_cast<std::uint8_t>(version), 0, 0, 0, 0};
    // Stage 550 x 400 pixels: a RECT of four 15-bit fields in twips.
    std::vector<bool> bits;
    // Bits go in highest first. The 5 + 4 x 15 bits make 65, so seven zeros fill up the ninth
    // byte; 11000 twips are 550 pixels of 20 each.
    auto put = [&bits](std::uint32_t v, int n) {
        for (int k = n - 1; k >= 0; --k) bits.push_back((v >> k) & 1);
    };
    put(15, 5);
    for (std::uint32_t v : {0u, 11000u, 0u, 8000u}) put(v, 15);
    while (bits.size() % 8) bits.push_back(false);
    for (std::size_t k = 0; k < bits.size(); k += 8) {
        std::uint8_t b = 0;
        for (int j = 0; j < 8; ++j) b = static_cast<std::uint8_t>((b << 1) | bits[k + j]);
        out.push_back(b);
    }
    // 24 frames a second, one frame.
    out.insert(out.end(), {0x00, 0x18, 0x01, 0x00});
    PutTag(out, 69, {0x08, 0, 0, 0});
    PutTag(out, 82, doAbcBody);
    PutTag(out, 1, {});
    PutTag(out, 0, {});
    // The length counts the header as well and is known only now, so it is patched into bytes 4 to
    // 7, low byte first.
    const std::uint32_t size = static_cast<std::uint32_t>(out.size());
    for (int k = 0; k < 4; ++k) out[4 + k] = (size >> (8 * k)) & 0xFF;
    return out;
}

// Each method counts a local from 0 to 9, traces the even values and stores the odd ones in a
// slot, then returns the counter joined with "done".
std::vector<std::uint8_t> LoopsBlock(int classes, int methods, bool numbers) {
    Assembler a;
    if (numbers) {
        a.Int(-7);
        a.Int(0x12345678);
        a.Uint(0xFEDCBA98u);
        a.Double(2.5);
        a.Double(-1e21);
    }
    Code ret;
    ret.Op(0x47);
    Script script;
    for (int k = 0; k < classes; ++k) {
        Class c;
        c.name = a.QName("C" + std::to_string(k), "pkg");
        c.superName = a.QName("Object");
        c.flags = 0x01;
        c.iinit = a.Function(ret);
        c.cinit = a.Function(ret);
        for (int m = 0; m < methods; ++m) {
            Code code;
            // The loop is entered by a jump to its test at the bottom. With one-byte pool indices
            // the body is 48 bytes: that jump goes 27 forward from 9 to 36, and the closing branch
            // 34 back from 43 to 9. Opcode 0x09 stands at the loop head because a backward branch
            // must land on a label instruction.
            code.Op(0xD0).Op(0x30).Op(0x24).U8(0).Op(0xD5).Branch(0x10, "cond").Label("body").Op(0x09);
            code.Op(0xD1).Op(0x24).U8(2).Op(0xA4).Op(0x24).U8(0).Branch(0x14, "odd");
            code.Op(0x5D, a.QName("trace")).Op(0xD1).Op(0x4F, a.QName("trace"), 1).Branch(0x10, "next");
            code.Label("odd").Op(0xD0).Op(0xD1).Op(0x61, a.QName("last" + std::to_string(m)));
            code.Label("next").Op(0xC2, 1);
            code.Label("cond").Op(0xD1).Op(0x24).U8(10).Branch(0x15, "body");
            code.Op(0xD1).Op(0x2C, a.String("done")).Op(0xA0).Op(0x48);
            const std::uint32_t method = a.Function(code, 2);
            c.instanceTraits.push_back({a.QName("m" + std::to_string(m)), 0x01, 0, method, 0, 0, {}});
            c.instanceTraits.push_back({a.QName("last" + std::to_string(m)), 0x00, 0, a.QName("int"), 0, 0, {}});
        }
        a.AddClass(c);
        script.traits.push_back({c.name, 0x04, 0, static_cast<std::uint32_t>(k), 0, 0, {}});
    }
    script.init = a.Function(ret);
    a.AddScript(script);
    return a.Build();
}

}  // namespace abc_test
