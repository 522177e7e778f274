// The commented listing of an ABC block: every table as comment lines, each
// method body followed by the listing of its instructions.

#include <cstdint>
#include <ostream>
#include <string>

#include "Tessel/script/avm2/avm2_decompiler.h"
#include "Tessel/script/avm2/listing_text.h"
#include "Tessel/swf/reader/abc_reader.h"
#include "platform/number_text.h"

namespace {

constexpr const char* kEnd = "\r\n";

void Banner(CListingText& out, const char* rule, const char* title) {
    out << kEnd << rule << kEnd << title << kEnd << rule << kEnd << kEnd;
}

// Each rule is as long as the padded titles it frames, 19 or 20 characters, so the banner forms a
// box.
constexpr const char* kRule19 = "///////////////////";
constexpr const char* kRule20 = "////////////////////";

// "0x", the value in `digits` lower-case hexadecimal digits, and a tab, for
// every value, written in place at the end of the text (a method body lists
// every byte of its code this way).
template <typename Values>
void WriteHexRun(CListingText& out, const Values& values, std::size_t from, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // Besides skipping an empty run, this guards the unsigned subtraction below: an empty table
    // listed from entry 1 would wrap to a huge size.
    if (from >= values.size()) return;
    std::string& text = out.Text();
    // The three extra characters are the 0, the x and the tab, so eight digits take 11 characters
    // and two digits take 5.
    const std::size_t width = static_cast<std::size_t>(digits) + 3;
    std::size_t used = text.size();
    text.resize(used + (values.size() - from) * width);
    // Fetched after the resize, which may move the text. The loop writes exactly width characters
    // per value, so it ends at the new size.
    char* const buffer = text.data();
    for (std::size_t k = from; k < values.size(); ++k) {
        // A negative integer shows its two's complement bits: -1 prints as 0xffffffff.
        const auto value = static_cast<std::uint32_t>(values[k]);
        buffer[used++] = '0';
        buffer[used++] = 'x';
        // The highest digit comes first: for 0x1f in two digits, the shift by 4 gives 1 and the
        // shift by 0 gives f.
        for (int d = digits - 1; d >= 0; --d) buffer[used++] = kDigits[(value >> (4 * d)) & 0x0F];
        buffer[used++] = '\t';
    }
}

// Gives a section written into a string room for all of its text once a
// sixteenth of its work is done (done of total, in any measure) or its text
// so far fills kForetellAt, whichever comes first, by the text so far and a
// tenth more: the text is then written once and never copied. The text
// before that grows by doubling, each step a copy, and past the processor's
// own cache those copies cost more per byte the larger the listing.
// Once per section (reserved).
constexpr std::size_t kForetellAt = 64 * 1024;
void ReserveByProgress(CListingText& out, std::size_t done, std::size_t total, bool& reserved) {
    // Nothing done yet means no rate to measure and a division by zero below. With a total of 160
    // the first test passes at 10 done, or earlier once the text reaches kForetellAt.
    if (reserved || done == 0 || (done * 16 < total && out.Text().size() < kForetellAt)) return;
    reserved = true;
    std::string& text = out.Text();
    const double perUnit = static_cast<double>(text.size()) / static_cast<double>(done);
    // With 1000 characters after 10 of 160 units, the rate is 100; the other 150 units give 16500
    // with the tenth added, so room is made for 1000 + 16500 + 4096 = 21596. The work done must
    // not exceed the total, since the difference is unsigned.
    text.reserve(text.size() + static_cast<std::size_t>(perUnit * static_cast<double>(total - done) * 1.1) + 4096);
}

}  // namespace

void CAbcReader::Dump(int withByteCode) {
    // DumpMethodBodies reads this mode later: 3 prints the raw instruction lines and 2 the body
    // listing. Parse comes next because the sections below print the tables it fills.
    outputMode = withByteCode ? 3 : 2;
    Parse();
    // Each section goes straight into its own string.
    std::string text;
    CListingText out(text);
    Banner(out, kRule19, "// Action Info   //");
    out << "// info: " << blockName << kEnd;
    out << "// major version" << majorVersion << kEnd;
    out << "// minor version" << minorVersion << kEnd;
    auto flush = [&] {
        // Moving hands the finished section over without a copy. A moved-from string has
        // unspecified contents, so the clear makes it empty for the next section, which is written
        // through the same out.
        AddOutputLine(std::move(text));
        text.clear();
    };
    flush();

    Banner(out, kRule19, "// Constant Pool //");
    DumpConstantPool(out);
    flush();

    Banner(out, kRule19, "// Method Info   //");
    out << "//method info count: " << methods.size() << kEnd;
    // One flag serves a whole section and is reset for the next large one, because the reserved
    // room leaves with the text at each flush.
    bool reserved = false;
    for (std::size_t i = 0; i < methods.size(); ++i) {
        // Progress is taken before entry i is written, so i is exactly the number of entries the
        // text already holds.
        ReserveByProgress(out, i, methods.size(), reserved);
        out << "//Method " << i << ":" << kEnd;
        DumpMethodInfo(out, methods[i]);
        out << kEnd;
    }
    out << kEnd;
    flush();

    Banner(out, kRule20, "// Meta Data Info //");
    out << "//meta data info count: " << metadata.size() << kEnd;
    for (std::size_t i = 0; i < metadata.size(); ++i) {
        out << "//Meta Data " << i << ": " << metadata[i].name << "(" << pool.GetString(metadata[i].name) << ")"
            << kEnd;
        DumpMetadataItems(out, metadata[i]);
    }
    out << kEnd;
    flush();

    Banner(out, kRule20, "// Class Table    //");
    out << "//class count: " << classes.size() << kEnd;
    // The class section starts with a fresh string, so its own rate has to be measured anew.
    reserved = false;
    for (std::size_t i = 0; i < classes.size(); ++i) {
        ReserveByProgress(out, i, classes.size(), reserved);
        out << "//Class " << i << ":" << kEnd;
        DumpInstance(out, classes[i]);
        // The static side of a class, its cinit method and class traits, is printed here;
        // DumpInstance covers the instance side.
        out << "\t//cinit index: " << classes[i].cinit << kEnd;
        out << "\t//class traits:" << kEnd;
        DumpTraits(out, classes[i].classTraits);
    }
    out << kEnd;
    flush();

    Banner(out, kRule20, "// Script Info    //");
    DumpScripts(out);
    out << kEnd;
    flush();

    Banner(out, kRule20, "// Method Body    //");
    DumpMethodBodies(out);
    out << kEnd;
    flush();

    // The reason for a failed parse goes last, after whatever the tables hold.
    if (Failed()) AddOutputLine(StopComment() + kEnd);
}

// The stream overload builds the whole text in a string first and writes it once, so both
// overloads give the same listing.
void CAbcReader::DumpConstantPool(std::ostream& out) {
    std::string text;
    CListingText listing(text);
    DumpConstantPool(listing);
    out << text;
}

// Entry 0 of an ABC pool table is reserved and not stored in the file, so the lists start at 1
// while the printed sizes count it: a size of 3 is followed by two entries. The numbers shown
// elsewhere in the listing are indexes into these tables.
void CAbcReader::DumpConstantPool(CListingText& out) {
    out << "//integer table size: " << pool.ints.size() << kEnd << "\t//[";
    WriteHexRun(out, pool.ints, 1, 8);
    out << "]" << kEnd << kEnd;
    out << "//unsigned integer table size: " << pool.uints.size() << kEnd << "\t//[";
    WriteHexRun(out, pool.uints, 1, 8);
    out << "]" << kEnd << kEnd;
    out << "//double table size: " << pool.doubles.size() << kEnd << "\t//[";
    for (std::size_t k = 1; k < pool.doubles.size(); ++k) {
        // Six significant digits, zeros in front up to eight characters.
        std::string number = FormatC("%g", pool.doubles[k]);
        // The text 1.5 becomes 000001.5. The test also keeps the unsigned difference from wrapping
        // when the number has more than eight characters.
        if (number.size() < 8) number.insert(0, 8 - number.size(), '0');
        out << number << "\t";
    }
    out << "]" << kEnd << kEnd;
    out << "//string table size: " << pool.strings.size() << kEnd << "//{" << kEnd;
    for (std::size_t k = 1; k < pool.strings.size(); ++k) out << "\t//\t" << pool.strings[k] << kEnd;
    out << "//}" << kEnd << kEnd;
    out << "//namespace table size: " << pool.namespaces.size() << kEnd << "//{" << kEnd;
    for (std::size_t k = 1; k < pool.namespaces.size(); ++k) {
        const AbcNamespace& ns = pool.namespaces[k];
        // The cast prints the kind as a number even if it is stored in a character-sized type.
        out << "\t//\t" << static_cast<int>(ns.kind) << ":\t" << ns.name << "[" << pool.GetString(ns.name) << "]"
            << kEnd;
    }
    out << "//}" << kEnd << kEnd;
    out << "//namespace set table size: " << pool.namespaceSets.size() << kEnd << "//{" << kEnd;
    for (std::size_t k = 1; k < pool.namespaceSets.size(); ++k) {
        out << "\t//count: " << pool.namespaceSets[k].size() << "\t[";
        // Members are indexes into the namespace table listed just above, not names.
        for (std::uint32_t member : pool.namespaceSets[k]) out << member << "\t";
        out << "]" << kEnd;
    }
    out << "//}" << kEnd << kEnd;
    out << "//multi name table size: " << pool.multinames.size() << kEnd << "//{" << kEnd;
    for (std::size_t k = 1; k < pool.multinames.size(); ++k) {
        const AbcMultiname& m = pool.multinames[k];
        out << "\t//kind: " << static_cast<int>(m.kind) << "\t[";
        // The kind decides which fields of a multiname have a meaning, so only those are printed.
        // Qualified names list the namespace before the name, while names with a namespace set
        // list the name first, in the order the ABC format stores them.
        switch (m.kind) {
            case 0x07: case 0x0D: out << m.ns << ",\t" << m.name; break;
            case 0x09: case 0x0E: out << m.name << ",\t" << m.namespaceSet; break;
            case 0x0F: case 0x10: out << m.name; break;
            // These two kinds take both name and namespace from the operand stack at run time, so
            // the pool has no index to show and a label stands in.
            case 0x11: out << "CONSTANT_RTQnameL"; break;
            case 0x12: out << "CONSTANT_RTQnameLA"; break;
            case 0x1B: case 0x1C: out << m.namespaceSet; break;
            // A generic type such as Vector.<int>: the index of the base name, then one index for
            // each type argument.
            case 0x1D:
                out << m.name;
                for (std::uint32_t param : m.typeParams) out << ",\t" << param;
                break;
            default: break;
        }
        out << "]" << kEnd;
    }
    out << "//}" << kEnd << kEnd;
}

void CAbcReader::DumpMethodInfo(CListingText& out, const AbcMethodInfo& method) {
    out << "\t//method name:" << method.name << "(" << pool.GetString(method.name) << ")" << kEnd;
    out << "\t//return type:" << method.returnType << kEnd;
    out << "\t//method flag:" << static_cast<int>(method.flags) << kEnd;
    out << "\t//param count:" << method.paramTypes.size() << kEnd;
    out << "\t//param type:[";
    for (std::uint32_t type : method.paramTypes) out << type << "\t";
    out << "]" << kEnd;
    // Parameter names are an optional part of a method, present only under this flag; without it
    // the line is left out rather than printed empty.
    if (method.flags & kMethodHasParamNames) {
        out << "\t//param name:[";
        for (std::uint32_t name : method.paramNames) out << name << "(" << pool.GetString(name) << ")\t";
        out << "]" << kEnd;
    }
    // Default values belong to the last parameters in the ABC format, so the count may be smaller
    // than the parameter count: three parameters with one option means the third has a default.
    if (method.flags & kMethodHasOptional) {
        out << "\t//option count:" << method.options.size() << kEnd << "\t//option value:[";
        for (const auto& option : method.options)
            out << "<" << static_cast<int>(option.first) << option.second << ">\t";
        out << "]" << kEnd;
    }
}

void CAbcReader::DumpMetadataItems(CListingText& out, const AbcMetadata& entry) {
    // Stops at the shorter of the two lists, so a key without a value is left out and neither list
    // is read past its end.
    for (std::size_t j = 0; j < entry.keys.size() && j < entry.values.size(); ++j) {
        out << "\t[" << entry.keys[j] << "(" << pool.GetString(entry.keys[j]) << "),\t" << entry.values[j]
            << pool.GetString(entry.values[j]) << ")>" << kEnd;
    }
}

void CAbcReader::DumpInstance(CListingText& out, const AbcClass& entry) {
    out << "\t//class name:" << entry.name << kEnd;
    out << "\t//super class name:" << entry.superName << kEnd;
    out << "\t//flag: " << static_cast<int>(entry.flags) << kEnd;
    // The field has a value only when the class flag announces one, so an unset flag prints no
    // line instead of a misleading index.
    if (entry.flags & kClassProtectedNs) out << "\t//protected namespace: " << entry.protectedNs << kEnd;
    out << "\t//interface: [";
    for (std::uint32_t i : entry.interfaces) out << i << "\t";
    out << "]" << kEnd;
    out << "\t//iinit index: " << entry.iinit << kEnd;
    out << "\t//instance traits:" << kEnd;
    DumpTraits(out, entry.instanceTraits);
}

// Serves instances, classes, scripts and method bodies alike, so a change of layout here shows in
// four places of the listing.
void CAbcReader::DumpTraits(CListingText& out, const std::vector<AbcTrait>& traits) {
    out << "\t//traits count: " << traits.size() << kEnd;
    for (std::size_t i = 0; i < traits.size(); ++i) {
        const AbcTrait& t = traits[i];
        out << "\t\t//trait " << i << ":" << kEnd << "\t\t//{" << kEnd;
        out << "\t\t//trait name: " << t.name << pool.MultinameToString(t.name) << kEnd;
        out << "\t\t//trait kind: " << static_cast<int>(t.kind) << kEnd;
        // The low four bits are the kind of trait and the high ones its attributes. The line above
        // prints the whole byte, so a method trait with an attribute, 0x41, shows as 65 and is
        // handled here as 1.
        switch (t.kind & 0x0F) {
            case kTraitSlot: case kTraitConst:
                out << "\t\t\t//slot index: " << t.slotId << kEnd << "\t\t\t//type index: " << t.typeName << kEnd
                    << "\t\t\t//value index: " << t.valueIndex << kEnd;
                // The ABC format stores a value kind only when the value index is not 0; with
                // index 0 there is no initial value to describe.
                if (t.valueIndex != 0) out << "\t\t//value kind: " << static_cast<int>(t.valueKind) << kEnd;
                break;
            case kTraitMethod: case kTraitGetter: case kTraitSetter:
                out << "\t\t\t//disp index: " << t.dispId << kEnd << "\t\t\t//method index: " << t.methodIndex
                    << kEnd;
                break;
            case kTraitClass:
                out << "\t\t\t//slot index: " << t.slotId << kEnd << "\t\t\t//class index: " << t.classIndex << kEnd;
                break;
            case kTraitFunction:
                out << "\t\t\t//slot index: " << t.slotId << kEnd << "\t\t\t//method index: " << t.methodIndex
                    << kEnd;
                break;
            default: break;
        }
        // Tests an attribute bit of the same kind byte, which is why the mask of the switch must
        // not be applied to the stored value.
        if ((t.kind & kTraitMetadata) && !t.metadata.empty()) {
            out << "\t\t\t//meta data index count: " << t.metadata.size() << kEnd << "\t\t\t//[";
            for (std::uint32_t m : t.metadata) out << m << "\t";
            out << "]" << kEnd;
        }
        out << "\t\t//}" << kEnd;
    }
}

void CAbcReader::DumpScripts(CListingText& out) {
    out << "//script info count: " << scripts.size() << kEnd;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        out << "//Script Info " << i << ": " << kEnd;
        // The index of the method that runs as the script's initializer; its code appears under
        // the body whose method info index is the same number.
        out << "\t//init index: " << scripts[i].init << kEnd;
        out << "\t//traits:" << kEnd;
        DumpTraits(out, scripts[i].traits);
    }
}

void CAbcReader::DumpMethodBodies(CListingText& out) {
    out << "//method body count: " << bodies.size() << kEnd;
    // One decompiler lists every body, its buffers reused from one to the
    // next.
    CAvm2Decompiler decompiler(this, nullptr, {});
    // Room for the whole section by the text the first bodies' code gives.
    std::size_t totalCode = 0, codeDone = 0;
    // Progress is counted in bytes of code, not in bodies, because the text of a body grows with
    // its code and lengths may differ widely.
    for (const AbcMethodBody& body : bodies) totalCode += body.code.size();
    bool reserved = false;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        // Has to run before the next line adds this body: codeDone then covers just the bodies
        // already written, and the measured rate matches the text. If no body has code, it stays 0
        // and nothing is reserved.
        ReserveByProgress(out, codeDone, totalCode, reserved);
        codeDone += bodies[i].code.size();
        const AbcMethodBody& body = bodies[i];
        out << "//method body " << i << ":" << kEnd;
        out << "\t//method info index: " << body.method << kEnd;
        out << "\t//max stack: " << body.maxStack << kEnd;
        out << "\t//max regs: " << body.localCount << kEnd;
        out << "\t//scpe depth: " << body.initScopeDepth << kEnd;
        out << "\t//max scope: " << body.maxScopeDepth << kEnd;
        out << "\t//byte code length: " << body.code.size() << kEnd;
        out << "\t[";
        // Starts at 0, since code has no reserved first entry as the pool tables do. A body of 100
        // bytes takes 500 characters.
        WriteHexRun(out, body.code, 0, 2);
        out << "]" << kEnd;
        position = body.codeOffset;
        decompiler.Restart(body.code);
        decompiler.SetupListing(nullptr, GetMethodInfo(body.method));
        if (outputMode == 3) {
            decompiler.PrintMethod(true);
            PrintRawLines(out, decompiler);
        } else {
            decompiler.PrintMethod(false);
            PrintBodyListing(out, decompiler);
        }
        // Traits of a body describe the activation object of the method, the slots its local
        // variables get when they live in a scope object.
        DumpTraits(out, body.traits);
    }
}
