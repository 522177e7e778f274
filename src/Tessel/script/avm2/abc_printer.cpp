// The ActionScript 3 source printer of a parsed ABC block: scripts, their
// traits, classes and interfaces, signatures and decompiled method bodies.

#include <algorithm>
#include <sstream>

#include "Tessel/script/avm2/avm2_decompiler.h"
#include "Tessel/script/avm2/chunked_output.h"
#include "Tessel/script/avm2/listing_text.h"
#include "Tessel/swf/reader/abc_reader.h"

// Indexed by the low four bits of a trait's kind byte. PrintTrait returns on a kind above 6 before
// it reads the table, so a further kind needs both a new entry here and a new limit there.
const char* const kAbcTraitKindNames[7] = {"var", "function", "function get", "function set", "class", "function",
                                           "const"};

// The position is the constant kind, so the entries that are bare numbers hold their places:
// without "2" at index 2, kind 3 would no longer read as int. The table ends at index 21, and a
// kind taken from a file has to be checked against that before it is used as an index.
const char* const kAbcConstantKindNames[22] = {
    "0",     "utf8",       "2",     "int",   "uint",    "private", "double",   "qname",
    "namespace", "multiname", "false", "true",  "null",    "@qname",  "@multiname", "rtqname",
    "@rtqname", "[qname]",   "@[qname]", "[name]", "@[name]", "nsset",
};

// Levels wrap into 0 to 255, so -1 becomes ((-1 % 256) + 256) % 256 = 255 and the index stays
// inside the cache. An entry is built on first use, 12 spaces for level 3 at width 4, and keeps
// that width until its built flag is cleared.
const std::string& CAbcReader::GetIndent(int level) {
    const int k = ((level % 256) + 256) % 256;
    if (!indentCacheBuilt[k]) {
        // A negative width counts as 0; cast straight to size_t it would become a huge length.
        indentCache[k].assign(static_cast<std::size_t>(k) * static_cast<std::size_t>(std::max(indentWidth, 0)), ' ');
        indentCacheBuilt[k] = true;
    }
    return indentCache[k];
}

// The text of the whole block is gathered in one chunked buffer and handed over by a single
// AddOutputLine call, after the last script has printed.
void CAbcReader::PrintScripts() {
    Parse();
    outputMode = 1;
    CChunkedOutput out;
    out << "//script count: " << scripts.size() << "\r\n";
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        out << "//Script " << i << ":" << "\r\n";
        scripts[i].Print(out, 0, i);
        out << "\r\n";
    }
    // Whatever scripts the list holds print even after a failure; the comment with the reason then
    // follows them.
    if (Failed()) out << StopComment() << "\r\n";
    out << "\r\n";
    AddOutputLine(out.Take());
}

void AbcScript::Print(std::ostream& out, int level, std::size_t index) const {
    if (!reader) return;
    // The local pointer hides the member of the same name, so the index has to be written
    // this->init. The initializer prints before the traits, under a made-up name such as
    // script0$init.
    if (const AbcMethodInfo* init = reader->GetMethodInfo(this->init))
        init->PrintAsFunction(out, level, "script" + std::to_string(index) + "$init", "");
    out << "\r\n";
    for (const AbcTrait& t : traits) t.Print(out, level, "");
}

void AbcTrait::Print(std::ostream& out, int level, const std::string& prefix) const {
    if (reader) reader->PrintTrait(out, level, *this, prefix);
}

void AbcMethodInfo::PrintAsFunction(std::ostream& out, int level, const std::string& nameText,
                                    const std::string& access) const {
    if (reader) reader->PrintMethodTrait(out, level, this, nameText, access);
}

// The kind byte holds two values: 0x21 gives kind 1, a function, and attributes 2, which adds
// "override ". The prefix is the caller's "static " or an empty string, and it comes before the
// access text.
void CAbcReader::PrintTrait(std::ostream& out, int level, const AbcTrait& trait, const std::string& prefix) {
    const int kind = trait.kind & 0x0F;
    const int attributes = trait.kind >> 4;
    if (kind > 6) return;
    const std::string keyword = kAbcTraitKindNames[kind];
    std::string name = QualifiedName(trait.name);
    std::string modifiers = prefix + AccessPrefix(trait.name);
    if (attributes & 0x2) modifiers += "override ";
    // A static method cannot be overridden, and source refuses final on it;
    // some compilers set the attribute anyway.
    if ((attributes & 0x1) && prefix.find("static") == std::string::npos) modifiers += "final ";
    // Type name 0 prints as Object and value index 0 means that no value is written.
    if (trait.IsSlot()) {
        out << GetIndent(level) << modifiers << keyword << " " << name << ":"
            << (trait.typeName ? QualifiedName(trait.typeName) : std::string("Object"));
        if (trait.valueIndex != 0) out << " = " << pool.ConstantText(trait.valueIndex, trait.valueKind);
        out << ";" << "\r\n";
    } else if (trait.IsClass()) {
        // The name and modifiers built above are not used for a class: PrintClass derives its own
        // from the class entry, so the caller's prefix does not show.
        if (AbcClass* entry = GetClass(trait.classIndex)) PrintClass(out, level, *entry);
    } else {
        const AbcMethodInfo* method = GetMethodInfo(trait.methodIndex);
        if (!method) return;
        // PrintSignature writes "function " directly before the name, so the accessor word travels
        // as part of the name and gives "function get width(".
        if (kind == kTraitGetter) name = "get " + name;
        if (kind == kTraitSetter) name = "set " + name;
        PrintMethodTrait(out, level, method, name, modifiers);
    }
}

// Members print in groups, instance before static in each: slots, the constructor, methods, nested
// classes. A nested class comes back here through PrintTrait, which is why the current class is
// saved and the open classes are kept on a stack.
void CAbcReader::PrintClass(std::ostream& out, int level, AbcClass& entry) {
    // A class that holds itself through a class trait prints once.
    if (std::count(printingClasses.begin(), printingClasses.end(), &entry) ||
        printingClasses.size() >= kMaxNesting)
        return;
    // Paired with the pop_back at the end. The early return above comes before the push, so it
    // leaves the stack balanced; a return added between the two would not.
    printingClasses.push_back(&entry);
    AbcClass* saved = currentClass;
    currentClass = &entry;
    std::string modifiers;
    if (entry.flags & kClassInterface) {
        modifiers = AccessPrefix(entry.name) + "interface ";
    } else {
        modifiers = AccessPrefix(entry.name) + "class ";
        // The words are put in front one by one, so a class that is both final and unsealed reads
        // "final dynamic", then the access text, then "class".
        if (!(entry.flags & kClassSealed)) modifiers = "dynamic " + modifiers;
        if (entry.flags & kClassFinal) modifiers = "final " + modifiers;
    }
    out << GetIndent(level) << modifiers << QualifiedName(entry.name);
    if (entry.superName != 0) out << " extends " << QualifiedName(entry.superName);
    if (!entry.interfaces.empty()) {
        out << " implements ";
        for (std::size_t k = 0; k < entry.interfaces.size(); ++k) {
            if (k) out << ", ";
            out << QualifiedName(entry.interfaces[k]);
        }
    }
    if (braceOnSameLine) out << " {" << "\r\n";
    else out << "\r\n" << GetIndent(level) << "{" << "\r\n";
    for (const AbcTrait& t : entry.instanceTraits)
        if (t.IsSlot()) PrintTrait(out, level + 1, t, "");
    for (const AbcTrait& t : entry.classTraits)
        if (t.IsSlot()) PrintTrait(out, level + 1, t, "static ");
    // The constructor takes the class's own name, since iinit is printed as an ordinary method.
    // PrintMethodTrait accepts the null of an index without a method and writes nothing.
    PrintMethodTrait(out, level + 1, GetMethodInfo(entry.iinit), QualifiedName(entry.name), AccessPrefix(entry.name));
    for (const AbcTrait& t : entry.instanceTraits)
        if (t.IsMethodLike()) PrintTrait(out, level + 1, t, "");
    for (const AbcTrait& t : entry.classTraits)
        if (t.IsMethodLike()) PrintTrait(out, level + 1, t, "static ");
    for (const AbcTrait& t : entry.instanceTraits)
        if (t.IsClass()) PrintTrait(out, level + 1, t, "");
    for (const AbcTrait& t : entry.classTraits)
        if (t.IsClass()) PrintTrait(out, level + 1, t, "static ");
    out << GetIndent(level) << "}" << "\r\n";
    currentClass = saved;
    printingClasses.pop_back();
}

// Default values belong to the last parameters. With n = 3 parameters and one option, k is 1 and
// the parameter at index 2 takes options[0]; options beyond the number of parameters are cut off
// by the min.
void AbcMethodInfo::PrintSignature(std::ostream& out, CAbcReader& r, const std::string& nameText,
                                   const std::string& access) const {
    out << access << "function " << nameText << "(";
    const std::size_t n = paramTypes.size();
    const std::size_t k = std::min(options.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
        // Parameters without a recorded name are numbered from 1: param1, param2.
        if (i < paramNames.size()) out << r.pool.GetString(paramNames[i]);
        else out << "param" << (i + 1);
        if (paramTypes[i] != 0) out << ":" << r.QualifiedName(paramTypes[i]);
        if (i >= n - k) {
            // The pair holds the constant's kind first and its index second, the reverse of the
            // order in which ConstantText takes them.
            const auto& option = options[i - (n - k)];
            // Constant kind 0 is undefined, which has no text of its own in the
            // pool but needs one in a parameter list.
            const std::string value = r.pool.ConstantText(option.second, option.first);
            out << " = " << (option.first == 0x00 && value.empty() ? std::string("undefined") : value);
        }
        if (i + 1 < n) out << ", ";
    }
    if (flags & kMethodNeedRest) {
        if (n) out << ", ";
        out << "... args";
    }
    out << ")";
    if (returnType != 0) out << " : " << r.QualifiedName(returnType);
}

// Writes a blank line, the signature and then the body, or a semicolon when the method has none.
// The leading line break is part of the contract: FunctionText strips it again for function
// literals.
void CAbcReader::PrintMethodTrait(std::ostream& out, int level, const AbcMethodInfo* method,
                                  const std::string& nameText, const std::string& access) {
    if (!method) return;
    out << "\r\n" << GetIndent(level);
    method->PrintSignature(out, *this, nameText, access);
    const AbcMethodBody* body = method->GetBody();
    if (!body) {
        out << ";" << "\r\n";
        return;
    }
    if (braceOnSameLine) out << " {" << "\r\n";
    else out << "\r\n" << GetIndent(level) << "{" << "\r\n";
    printing.push_back(method);
    {
        CAvm2Decompiler decompiler(this, &out, body->code);
        // Setup comes before either walk, because names and registers are resolved through the
        // class and method it is given.
        decompiler.Setup(currentClass, method);
        switch (outputMode) {
            case 1:
                decompiler.DecompileBody();
                PrintStatements(out, decompiler, level + 1);
                break;
            case 3:
                decompiler.PrintMethod(true);
                PrintRawLines(out, decompiler);
                break;
            default:
                decompiler.PrintMethod(false);
                PrintBodyListing(out, decompiler);
                break;
        }
    }
    printing.pop_back();
    out << GetIndent(level) << "}" << "\r\n";
}

void CAbcReader::PrintStatements(std::ostream& out, CAvm2Decompiler& decompiler, int level) {
    // A line that opens a block: its text, the brace, one level deeper.
    auto open = [&](const std::string& text) {
        out << GetIndent(level) << text;
        if (braceOnSameLine) out << " ";
        else out << "\r\n" << GetIndent(level);
        out << "{" << "\r\n";
        ++level;
    };
    for (const CCodeLine& line : decompiler.Lines) {
        switch (line.Kind) {
            case kLineStatement:
                // A statement whose opcode was set to 0 has been taken over by another line.
                if (line.Opcode == 0) break;
                out << GetIndent(level) << line.Text;
                // Opcode 9 marks comment lines, such as "// label", which take no semicolon.
                if (line.Opcode != 9 && line.Text.rfind("case", 0) != 0) out << ";";
                out << "\r\n";
                break;
            case 128: case 130: case 132: case 134: case 135: case 139: case 143: case 146: case 147: case 148:
            case 152: case 154: case 156: case 158: case 160: case 162: case 164:
                open(line.Text);
                break;
            case 129: case 131: case 133: case 136: case 142: case 145: case 149: case 150: case 151: case 153:
            case 155: case 157: case 159: case 161: case 163: case 165:
                // Stops at 0, so a closing line without an opening one cannot push the indent
                // below the margin, where GetIndent would wrap to 255 levels.
                if (level > 0) --level;
                out << GetIndent(level) << "}" << (keepCloseText ? line.Text : std::string()) << "\r\n";
                break;
            case kLineBreak: case kLineContinue:
                out << GetIndent(level) << line.Text << "\r\n";
                break;
            // Closes the block before it and opens the next one, so the level ends where it began.
            case kLineElse: case kLineElseIf:
                if (level > 0) --level;
                out << GetIndent(level) << "}" << "\r\n";
                open(line.Text);
                break;
            default: break;
        }
    }
}

void CAbcReader::PrintRawLines(CListingText& out, CAvm2Decompiler& decompiler) {
    for (const CAvm2Decompiler::ListingLine& line : decompiler.ListingLines) out << decompiler.LineText(line) << "\r\n";
}

void CAbcReader::PrintBodyListing(CListingText& out, CAvm2Decompiler& decompiler) {
    std::uint32_t counter = 0;
    for (const CAvm2Decompiler::ListingLine& line : decompiler.ListingLines) {
        ++counter;
        // A line where a branch leads takes the number of its place here.
        if (line.position < decompiler.Labels.size() && decompiler.Labels[line.position] != 0) {
            out << "#" << counter;
            decompiler.Labels[line.position] = counter;
        }
        out << "\t\t\t" << decompiler.LineText(line);
        if (line.target != 0) out << "[#" << decompiler.LabelAt(line.target) << "]";
        out << "\r\n";
    }
}

// The source printer's listing of a body: the lines as the listing writes
// them, then to the stream.
void CAbcReader::PrintRawLines(std::ostream& out, CAvm2Decompiler& decompiler) {
    std::string text;
    CListingText listing(text);
    // The argument's type picks the overload for CListingText; passing the stream here would call
    // this same method again.
    PrintRawLines(listing, decompiler);
    out << text;
}

void CAbcReader::PrintBodyListing(std::ostream& out, CAvm2Decompiler& decompiler) {
    std::string text;
    CListingText listing(text);
    PrintBodyListing(listing, decompiler);
    out << text;
}
