// Round trips through the project's own compiler: every script of the
// compiler's corpus is compiled, decompiled and compiled again, and both
// movies play in the player with the same traces and no warnings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>

#include "Tessel/script/avm1/block_printer.h"
#include "avm1_test_bytes.h"
#include "corpus_cases.h"
#include "halvix_test_util.h"
#include "support/external_tools.h"

using namespace halvix_test;

namespace {

std::string Decompiled(const std::vector<uint8_t>& code, int kind, int version, std::uint32_t flags = 0,
                       std::uint8_t eventByte = 0) {
    Avm1Block block;
    block.data = code.data();
    block.length = static_cast<std::int32_t>(code.size());
    block.swfVersion = version;
    block.kind = kind;
    block.eventFlags = flags;
    block.eventByte = eventByte;
    return PrintAvm1Block(block, {}).text;
}

// The class file text of a decompiled init-clip block: without its #initclip lines.
std::string ClassSource(const std::string& printed) {
    std::string text = printed;
    const std::size_t first = text.find('\n');
    if (text.rfind("#initclip", 0) == 0 && first != std::string::npos) text.erase(0, first + 1);
    const std::size_t last = text.rfind("#endinitclip");
    if (last != std::string::npos) text.erase(last);
    return text;
}

// Clip-event records {u32 flags, u32 size, [key], code} printed as handlers.
std::string DecompiledClipEvents(const std::vector<uint8_t>& flat, int version) {
    std::string text;
    std::size_t at = 0;
    auto u32 = [&](std::size_t p) {
        return p + 4 <= flat.size() ? uint32_t(flat[p]) | uint32_t(flat[p + 1]) << 8 | uint32_t(flat[p + 2]) << 16 |
                                          uint32_t(flat[p + 3]) << 24
                                    : 0u;
    };
    while (at + 8 <= flat.size()) {
        const uint32_t flags = u32(at);
        uint32_t size = u32(at + 4);
        at += 8;
        if (flags == 0) break;
        std::uint8_t key = 0;
        if (flags & 0x20000) {
            key = flat[at++];
            --size;
        }
        std::vector<uint8_t> code(flat.begin() + at, flat.begin() + std::min(flat.size(), at + size));
        text += Decompiled(code, 3, version, flags, key);
        at += size;
    }
    return text;
}

// Cases whose byte code takes a shape the rebuilding passes do not turn back
// into the statement that made it, with the reason. They still decompile and
// compile again; only their traces are not compared.
const std::map<std::string, std::string>& KnownExceptions() {
    static const std::map<std::string, std::string> cases = {
        {"jumps out of with and try",
         "a break or continue out of try/finally or with is compiled to a pending-jump register and a "
         "dispatch after the block, whose jump out of the loop reads back as a break of a switch"},
        {"registers and scopes",
         "a break out of a labelled block is a plain forward jump, which prints as nothing"},
        {"typed catch clauses", "a break out of a catch inside a loop: the pending-jump dispatch as above"},
        {"clip properties and casts",
         "a cast prints as a call of the class path, which the compiler casts only for an imported class"},
    };
    return cases;
}

// Constructs of the decompiler's own that the compiler's corpus leaves out or
// holds only in a known exception above.
const std::vector<RunCase>& OwnCases() {
    static const std::vector<RunCase> cases = {
        {"tellTarget and with",
         "createEmptyMovieClip(\"box\", 4);\n"
         "tellTarget(\"box\") { _x = 12; trace(_name); }\n"
         "tellTarget(box) { _y = 3; }\n"
         "trace(box._x + \",\" + box._y);\n"
         "var o = {a: 1, b: 2}; with (o) { trace(a + b); a = 5; } trace(o.a);",
         {"box", "12,3", "3", "5"}},
        {"try forms",
         "function f(v) { try { if (v) throw \"x\"; trace(\"body\"); } catch (e) { trace(\"caught \" + e); }"
         " finally { trace(\"finally\"); } }\n"
         "f(false); f(true);\n"
         "try { try { throw 1; } finally { trace(\"inner\"); } } catch (o) { trace(\"outer \" + o); }\n"
         "function g() { try { return 2; } catch (e) { return 3; } } trace(g());",
         {"body", "finally", "caught x", "finally", "inner", "outer 1", "2"}},
        {"conditions and loops",
         "var s = \"\"; for (var i = 0; i < 6; i++) { if (i % 3 == 0) { s += \"a\"; } else if (i % 3 == 1) { s += \"b\"; }"
         " else { continue; } s += i; } trace(s);\n"
         "var n = 10; while (n > 0) { n -= 3; if (n < 4) break; } trace(n);\n"
         "var m = 0; do { m += 2; } while (m < 7); trace(m);\n"
         "var t = (n > 2) ? \"big\" : \"small\"; trace(t); trace(n > 2 && m > 2); trace(n > 200 || m);\n"
         "for (var k in {p: 1}) { trace(k); }",
         {"a0b1a3b4", "1", "8", "small", "false", "8", "p"}},
        {"numbers and strings",
         "trace(0.1 + 0.2); trace(1 / 3); trace(1e21); trace(-0.5); trace(\"\\u0001x\".length);"
         " trace(\"tab\\there\"); trace('it\\'s');",
         {"0.3", "0.333333333333333", "1e+21", "-0.5", "2", "tab\there", "it's"}},
    };
    return cases;
}

TEST(Avm1RoundTrip, CompilerCorpusPlaysTheSameAfterDecompiling) {
    const bool dump = std::getenv("AVM1_DUMP") != nullptr;
    std::vector<std::vector<uint8_t>> movies;
    std::vector<int> players;
    for (int player : {8, 6}) {
        std::vector<std::vector<uint8_t>> before, after;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> classesBefore, classesAfter;
        std::set<std::string> seenClasses;
        std::vector<RunCase> all = Cases();
        all.insert(all.end(), OwnCases().begin(), OwnCases().end());
        for (const RunCase& c : all) {
            if (player < 7 && NeedsPlayer7(c)) continue;
            SCOPED_TRACE(std::string(c.name) + " for player " + std::to_string(player));
            const std::vector<uint8_t> marker = Compile(2, std::string("trace(\"#") + c.name + "\");").code;
            Compiled compiled = Compile(2, c.source, c.classes, {}, {}, player);
            ASSERT_EQ(compiled.result, 0);
            const std::string source = Decompiled(compiled.code, 1, player);
            // The compiler's own shapes all print as they play: none asks for its byte code to be kept.
            {
                Avm1Block block;
                block.data = compiled.code.data();
                block.length = static_cast<std::int32_t>(compiled.code.size());
                block.swfVersion = player;
                block.kind = 1;
                EXPECT_TRUE(PrintAvm1Block(block, {}).playsAsPrinted || KnownExceptions().count(c.name)) << source;
            }
            std::map<std::string, std::string> classFiles;
            for (const auto& [name, code] : compiled.classes) classFiles[name] = ClassSource(Decompiled(code, 4, player));
            if (dump) {
                std::cout << "==== " << c.name << " (" << player << ")\n" << source;
                if (std::string(std::getenv("AVM1_DUMP")) == "2") std::cout << Hex(compiled.code) << "\n";
                for (const auto& [name, text] : classFiles) std::cout << "---- " << name << "\n" << text;
            }
            // The printed code names classes by their paths: they are linked as the original was.
            std::vector<std::string> linked;
            for (const auto& cls : compiled.classes) linked.push_back(cls.first);
            Compiled again = Compile(2, source, classFiles, {}, linked, player);
            EXPECT_EQ(again.result, 0) << (again.errors.empty() ? "" : again.errors[0].message) << " at line "
                                       << (again.errors.empty() ? 0 : again.errors[0].line) << "\n"
                                       << source;
            if (again.result != 0 || KnownExceptions().count(c.name)) continue;
            for (const auto& cls : compiled.classes)
                if (seenClasses.insert(cls.first).second) classesBefore.push_back(cls);
            for (const auto& cls : again.classes)
                if (seenClasses.insert("again " + cls.first).second) classesAfter.push_back(cls);
            before.push_back(marker);
            before.push_back(compiled.code);
            after.push_back(marker);
            after.push_back(again.code);
        }
        const std::string clipSource =
            "onClipEvent(load) { trace(\"clip loaded \" + (this._name != undefined)); }\n"
            "onClipEvent(enterFrame) { if (!done) { done = true; trace(\"clip frame\"); } }\n";
        Compiled clip = Compile(1, clipSource, {}, {}, {}, player);
        ASSERT_EQ(clip.result, 0);
        const std::string clipText = DecompiledClipEvents(clip.code, player);
        if (dump) std::cout << "==== clip events\n" << clipText;
        Compiled clipAgain = Compile(1, clipText, {}, {}, {}, player);
        EXPECT_EQ(clipAgain.result, 0) << clipText;
        const std::vector<uint8_t> end = Compile(2, "trace(\"#end\");").code;
        before.push_back(end);
        after.push_back(end);
        movies.push_back(MakeMovie(before, clip.code, classesBefore, player));
        movies.push_back(MakeMovie(after, clipAgain.code, classesAfter, player));
        players.push_back(player);
    }
    std::string reason;
    // Each movie ends once its clip traced the frame after the end marker, or after a wait
    // generous for a busy machine.
    std::vector<Played> played = PlayMovies(movies, reason, 20000, "#end\nclip frame");
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), movies.size());
    for (std::size_t k = 0; k + 1 < played.size(); k += 2) {
        SCOPED_TRACE("player " + std::to_string(players[k / 2]));
        EXPECT_TRUE(played[k].loaded);
        EXPECT_TRUE(played[k + 1].loaded);
        EXPECT_TRUE(played[k + 1].problems.empty()) << played[k + 1].problems[0];
        // Traces by case, so that a difference names its case.
        auto byCase = [](const std::vector<std::string>& traces) {
            std::map<std::string, std::vector<std::string>> cases;
            std::string current;
            for (const std::string& t : traces) {
                if (t.rfind("#", 0) == 0) current = t.substr(1);
                else cases[current].push_back(t);
            }
            return cases;
        };
        const auto expected = byCase(played[k].traces);
        const auto actual = byCase(played[k + 1].traces);
        EXPECT_TRUE(expected.count("end") || std::find(played[k].traces.begin(), played[k].traces.end(), "#end") !=
                                                 played[k].traces.end());
        for (const auto& [name, traces] : expected) {
            auto it = actual.find(name);
            auto joined = [](const std::vector<std::string>& lines) {
                std::string text;
                for (const std::string& line : lines) text += line + " | ";
                return text;
            };
            EXPECT_TRUE(it != actual.end() && it->second == traces)
                << "case " << name << "\n  before: " << joined(traces)
                << "\n  after:  " << (it == actual.end() ? std::string("(none)") : joined(it->second));
        }
    }
}

}  // namespace

namespace {

// By hand: AVM1_SNIPPET="source" AVM1_PLAYER=6 runs one script through the
// compiler and prints its byte code and its decompiled text.
TEST(Avm1RoundTrip, DISABLED_Snippet) {
    const char* source = std::getenv("AVM1_SNIPPET");
    if (!source) GTEST_SKIP();
    const int player = std::getenv("AVM1_PLAYER") ? std::atoi(std::getenv("AVM1_PLAYER")) : 8;
    // AVM1_CLASS holds class files, separated by ";;;".
    std::map<std::string, std::string> classes;
    if (const char* cls = std::getenv("AVM1_CLASS")) {
        const std::string all = cls;
        for (std::size_t from = 0; from < all.size();) {
            const std::size_t to = std::min(all.find(";;;", from), all.size());
            const std::string text = all.substr(from, to - from);
            const std::size_t name = text.rfind("interface ", 0) == 0 ? 10 : text.find("class ") + 6;
            classes[text.substr(name, text.find_first_of(" {", name) - name)] = text;
            from = to + 3;
        }
    }
    // AVM1_CHECK=0 turns the type checks off, as the corpus splice compiles.
    const int check = std::getenv("AVM1_CHECK") ? std::atoi(std::getenv("AVM1_CHECK")) : 2;
    // AVM1_LINK names a class to link, as a class block compiles.
    std::vector<std::string> linked;
    if (const char* link = std::getenv("AVM1_LINK")) linked.push_back(link);
    Compiled compiled = Compile(2, source, classes, {}, linked, player, check);
    for (const Error& e : compiled.errors) std::cout << "line " << e.line << ": " << e.message << "\n";
    // AVM1_KIND=4 prints the script as an init-clip block.
    const int kind = std::getenv("AVM1_KIND") ? std::atoi(std::getenv("AVM1_KIND")) : 1;
    std::cout << Hex(compiled.code) << "\n" << Decompiled(compiled.code, kind, player);
    for (const auto& [name, code] : compiled.classes) std::cout << Hex(code) << "\n" << Decompiled(code, 4, player);
    // AVM1_PLAY=version also plays it in a movie of that version and prints its
    // traces and the player's warnings.
    if (const char* play = std::getenv("AVM1_PLAY")) {
        std::string reason;
        const int version = std::atoi(play) > 0 ? std::atoi(play) : player;
        for (const Played& p : PlayMovies({MakeMovie({compiled.code}, {}, compiled.classes, version)}, reason, 3000)) {
            if (!p.loaded) std::cout << "not loaded\n";
            for (const std::string& t : p.traces) std::cout << "trace: " << t << "\n";
            for (const std::string& t : p.problems) std::cout << "warns: " << t << "\n";
        }
        if (!reason.empty()) std::cout << reason << "\n";
    }
}

}  // namespace

namespace {

using avm1_test::Bytes;

Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 3)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(at, 2), nullptr, 16)));
    return out;
}

std::string WithoutReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// Byte code whose printed text the compiler once refused, with the text it
// prints. The text compiles back to the same bytes where the compiler writes
// the statements as the block does (in a loop's update it writes no number
// conversion before an increment), and plays as the original block does.
struct PrintedBlock {
    const char* name;
    int version;  // of the movie: the block prints and compiles for it
    Bytes code;
    bool initClip;     // printed as an init-clip block, compiled as its class file when it defines one
    std::string text;  // without the #initclip lines
    bool sameBytes;
    const char* use;  // frame code played after the block
    std::vector<std::string> traces;
    std::map<std::string, std::string> classFiles = {};  // classes the block and use need
};

// function f() { for (var i = 0; i < 2; ++i) { var v = undefined; if (i == 0) v = 1; trace(v); } } f();
// with the function's locals in registers 1 and 2.
Bytes UndefinedInALoop() {
    using namespace avm1_test;
    const Bytes setOne = Cat({Push({PInt(1)}), Action(0x87, {2}), Op(0x17)});
    const Bytes body = Cat({Push({PUndefined()}), Action(0x87, {2}), Op(0x17), Push({PReg(1), PInt(0)}), Op(0x49),
                            Op(0x12), If(static_cast<int>(setOne.size())), setOne, Push({PReg(2)}), Op(0x26),
                            Push({PReg(1)}), Op(0x50), Action(0x87, {1}), Op(0x17)});
    const Bytes test = Cat({Push({PReg(1), PInt(2)}), Op(0x48), Op(0x12), If(static_cast<int>(body.size()) + 5)});
    const Bytes loop = Cat({test, body});
    const Bytes function = Cat({Push({PInt(0)}), Action(0x87, {1}), Op(0x17), loop,
                                Jump(-static_cast<int>(loop.size()) - 5)});
    return Cat({Action(0x9B, Cat({Str("f"), U16(0), U16(static_cast<int>(function.size()))})), function,
                Push({PInt(0), PStr("f")}), Op(0x3D), Op(0x17), Op(0)});
}

// name = new Object(); name.valueOf = function () { trace(name); return value; }, as the
// first player's byte code sets it up.
Bytes ObjectWithValueOf(const std::string& name, std::int32_t value) {
    using namespace avm1_test;
    const Bytes body = Cat({Push({PStr(name)}), Op(0x26), Push({PInt(value)}), Op(0x3E)});
    return Cat({Push({PStr(name), PInt(0), PStr("Object")}), Op(0x40), Op(0x1D), Push({PStr(name)}), Op(0x1C),
                Push({PStr("valueOf")}), Action(0x9B, Cat({Str(""), U16(0), U16(static_cast<int>(body.size()))})),
                body, Op(0x4F)});
}

// The texts ObjectWithValueOf prints as.
std::string ObjectWithValueOfText(const std::string& name, int value) {
    return name + " = new Object();\n" + name + ".valueOf = function ()\n{\n    trace (\"" + name +
           "\");\n    return (" + std::to_string(value) + ");\n};\n";
}

// Results left on the stack with code after them, as one compiler writes
// delete statements: a Delete, a Delete2 and a call whose values are never
// popped, at the top level, at the end of a function and inside an if.
Bytes ValuesLeftOnTheStack() {
    using namespace avm1_test;
    const Bytes f = Cat({Push({PStr("f called")}), Op(0x26)});
    const Bytes deleteQ = Cat({Push({PStr("o")}), Op(0x1C), Push({PStr("q")}), Op(0x3A)});
    const Bytes g = Cat({Push({PStr("c")}), Op(0x1C), Op(0x12), If(static_cast<int>(deleteQ.size())), deleteQ,
                         Push({PStr("g")}), Op(0x26), Push({PInt(0), PStr("f")}), Op(0x3D)});
    return Cat({Action(0x9B, Cat({Str("f"), U16(0), U16(static_cast<int>(f.size()))})), f,
                Action(0x9B, Cat({Str("g"), U16(0), U16(static_cast<int>(g.size()))})), g,
                Push({PStr("o"), PInt(0), PStr("Object")}), Op(0x40), Op(0x1D),
                Push({PStr("o")}), Op(0x1C), Push({PStr("p"), PInt(1)}), Op(0x4F),
                Push({PStr("o")}), Op(0x1C), Push({PStr("q"), PInt(2)}), Op(0x4F),
                Push({PStr("v"), PInt(3)}), Op(0x1D), Push({PStr("c"), PBool(true)}), Op(0x1D),
                Push({PStr("o")}), Op(0x1C), Push({PStr("p")}), Op(0x3A), Push({PStr("x")}), Op(0x26),
                Push({PStr("v")}), Op(0x3B), Push({PStr("y")}), Op(0x26),
                Push({PInt(0), PStr("f")}), Op(0x3D), Push({PStr("z")}), Op(0x26),
                Push({PInt(0), PStr("g")}), Op(0x3D), Op(0x17), Op(0)});
}

// if (c) { delete o.r; } else { trace("else"); } trace(o.r); and the same
// with the value left in the else branch, as statements of a function.
Bytes ValueLeftInOneBranch() {
    using namespace avm1_test;
    const auto branches = [](const Bytes& first, const Bytes& second) {
        return Cat({Push({PStr("c")}), Op(0x1C), Op(0x12), If(static_cast<int>(first.size()) + 5), first,
                    Jump(static_cast<int>(second.size())), second});
    };
    const Bytes deleteR = Cat({Push({PStr("o")}), Op(0x1C), Push({PStr("r")}), Op(0x3A)});
    const Bytes traceElse = Cat({Push({PStr("else")}), Op(0x26)});
    const Bytes traceR = Cat({Push({PStr("o")}), Op(0x1C), Push({PStr("r")}), Op(0x4E), Op(0x26)});
    const Bytes h = Cat({branches(deleteR, traceElse), traceR, branches(traceElse, deleteR), traceR});
    return Cat({Action(0x9B, Cat({Str("h"), U16(0), U16(static_cast<int>(h.size()))})), h,
                Push({PStr("o"), PInt(0), PStr("Object")}), Op(0x40), Op(0x1D), Op(0)});
}

// n = 0; o = new Object(); o.addProperty("p", g, null); with a getter g that
// counts its calls, deletes its own property (the Delete's value left on the
// stack), adds it again while it has been called fewer than three times and
// reads it: it recurses three deep and gives undefined. Without the delete,
// the last read would call the getter again, to the player's limit.
Bytes GetterThatDeletesItself() {
    using namespace avm1_test;
    const auto self = [] { return Cat({Push({PStr("this")}), Op(0x1C)}); };
    const Bytes readd = Cat({Push({PNull(), PStr("g")}), Op(0x1C), Push({PStr("p"), PInt(3)}), self(),
                             Push({PStr("addProperty")}), Op(0x52), Op(0x17)});
    const Bytes g = Cat({Push({PStr("n"), PStr("n")}), Op(0x1C), Push({PInt(1)}), Op(0x47), Op(0x1D),
                         self(), Push({PStr("p")}), Op(0x3A),
                         Push({PStr("n")}), Op(0x1C), Push({PInt(3)}), Op(0x48), Op(0x12),
                         If(static_cast<int>(readd.size())), readd,
                         self(), Push({PStr("p")}), Op(0x4E), Op(0x3E)});
    return Cat({Action(0x9B, Cat({Str("g"), U16(0), U16(static_cast<int>(g.size()))})), g,
                Push({PStr("n"), PInt(0)}), Op(0x1D), Push({PStr("o"), PInt(0), PStr("Object")}), Op(0x40), Op(0x1D),
                Push({PNull(), PStr("g")}), Op(0x1C), Push({PStr("p"), PInt(3), PStr("o")}), Op(0x1C),
                Push({PStr("addProperty")}), Op(0x52), Op(0x17), Op(0)});
}

// target = new Object(); target.toString = function () { trace("target"); return ""; }, as
// the first player's byte code sets it up: the current clip, as a text that converts.
Bytes TargetWithToString() {
    using namespace avm1_test;
    const Bytes body = Cat({Push({PStr("target")}), Op(0x26), Push({PStr("")}), Op(0x3E)});
    return Cat({Push({PStr("target"), PInt(0), PStr("Object")}), Op(0x40), Op(0x1D), Push({PStr("target")}), Op(0x1C),
                Push({PStr("toString")}), Action(0x9B, Cat({Str(""), U16(0), U16(static_cast<int>(body.size()))})),
                body, Op(0x4F)});
}

const char* const kTargetWithToStringText =
    "target = new Object();\ntarget.toString = function ()\n{\n    trace (\"target\");\n    return (\"\");\n};\n";

// trace(getProperty("", index)) for each text index.
Bytes PropertiesByText() {
    using namespace avm1_test;
    Bytes code;
    for (const char* index : {"013", "0x13", "11ABC", "ABC", "7"})
        code = Cat({code, Push({PStr(""), PStr(index)}), Op(0x22), Op(0x26)});
    return Cat({code, Op(0)});
}

const char* const kPropertiesByTextPrinted =
    "trace (getProperty(\"\", String(\"013\")));\ntrace (getProperty(\"\", String(\"0x13\")));\n"
    "trace (getProperty(\"\", String(\"11ABC\")));\ntrace (getProperty(\"\", String(\"ABC\")));\n"
    "trace (_visible);\n";

// Loops whose bodies leave values on the stack, as hand-written movies have them.
namespace left {

using namespace avm1_test;

Bytes Function(const std::string& name, const Bytes& body) {
    return Cat({Action(0x9B, Cat({Str(name), U16(0), U16(static_cast<int>(body.size()))})), body});
}

// A call whose value stays on the stack.
Bytes Call(const std::string& name) { return Cat({Push({PInt(0), PStr(name)}), Op(0x3D)}); }
Bytes TraceText(const std::string& text) { return Cat({Push({PStr(text)}), Op(0x26)}); }
Bytes TraceVariable(const std::string& name) { return Cat({Push({PStr(name)}), Op(0x1C), Op(0x26)}); }

// function f() { trace("f"); } function g() { trace("g"); return "g"; }
// function h() { n = n + 1; trace("h" + n); if (n < 3) return "x" + n; }: h gives two
// texts, then undefined. o = {a: 1, b: 2}; p = {a: 1}; n = 0;
Bytes Setup() {
    const Bytes hReturns = Cat({Push({PStr("x"), PStr("n")}), Op(0x1C), Op(0x47), Op(0x3E)});
    const Bytes h = Cat({Push({PStr("n"), PStr("n")}), Op(0x1C), Push({PInt(1)}), Op(0x47), Op(0x1D),
                         Push({PStr("h"), PStr("n")}), Op(0x1C), Op(0x47), Op(0x26),
                         Push({PStr("n")}), Op(0x1C), Push({PInt(3)}), Op(0x48), Op(0x12),
                         If(static_cast<int>(hReturns.size())), hReturns});
    return Cat({Function("f", TraceText("f")), Function("g", Cat({TraceText("g"), Push({PStr("g")}), Op(0x3E)})),
                Function("h", h),
                Push({PStr("o"), PInt(0), PStr("Object")}), Op(0x40), Op(0x1D),
                Push({PStr("o")}), Op(0x1C), Push({PStr("a"), PInt(1)}), Op(0x4F),
                Push({PStr("o")}), Op(0x1C), Push({PStr("b"), PInt(2)}), Op(0x4F),
                Push({PStr("p"), PInt(0), PStr("Object")}), Op(0x40), Op(0x1D),
                Push({PStr("p")}), Op(0x1C), Push({PStr("a"), PInt(1)}), Op(0x4F),
                Push({PStr("n"), PInt(0)}), Op(0x1D)});
}

const std::string kSetupText =
    "function f()\n{\n    trace (\"f\");\n} // End of the function\n"
    "function g()\n{\n    trace (\"g\");\n    return (\"g\");\n} // End of the function\n"
    "function h()\n{\n    n = n + 1;\n    trace (\"h\" + n);\n    if (n < 3)\n    {\n"
    "        return (\"x\" + n);\n    } // end if\n} // End of the function\n"
    "o = new Object();\no.a = 1;\no.b = 2;\np = new Object();\np.a = 1;\nn = 0;\n";

// The text of a for...in over object whose passes leave the next name, with
// the body's lines (which keep the name in forin_next).
std::string LeftNameLoop(const std::string& object, const std::string& body) {
    return "// Each pass of this loop leaves a value on the stack, which the next pass takes as its name.\n"
           "for (forin_next in " + object + ")\n{\n    do\n    {\n        k = forin_next;\n" + body +
           "    } while (forin_next != null)\n    break;\n} // end of for...in\ndelete forin_next;\n";
}

// function loop() { for (var k in p) { trace(k); h(); if (k == "x1") continue; trace("end"); } }
// loop(); with h's value left before the continue too.
Bytes LoopInAFunction() {
    const Bytes cleanup = Cat({Push({PNull()}), Op(0x49), Op(0x12), If(-11)});
    const Bytes before = Cat({Push({PStr("k"), PReg(0)}), Op(0x3C), TraceVariable("k"), Call("h"), Push({PStr("k")}),
                              Op(0x1C), Push({PStr("x1")}), Op(0x49), Op(0x12), If(5)});
    const Bytes after = TraceText("end");
    const Bytes test = Cat({Action(0x87, {0}), Push({PNull()}), Op(0x49),
                            If(static_cast<int>(before.size() + 5 + after.size() + 5 + cleanup.size()))});
    const int toHead = static_cast<int>(test.size() + before.size()) + 5;
    const Bytes loop = Cat({Push({PStr("p")}), Op(0x1C), Op(0x55), test, before, Jump(-toHead), after,
                            Jump(-(toHead + static_cast<int>(after.size()) + 5)), cleanup});
    return Cat({Function("loop", loop), Call("loop"), Op(0x17)});
}

// n = n + 1; f(); with the call's value left.
Bytes CountAndCall() {
    return Cat({Push({PStr("n"), PStr("n")}), Op(0x1C), Push({PInt(1)}), Op(0x47), Op(0x1D), Call("f")});
}

// while (n < 2) { n = n + 1; f(); }
Bytes While() {
    const Bytes body = CountAndCall();
    const Bytes test = Cat({Push({PStr("n")}), Op(0x1C), Push({PInt(2)}), Op(0x48), Op(0x12),
                            If(static_cast<int>(body.size()) + 5)});
    return Cat({test, body, Jump(-static_cast<int>(test.size() + body.size() + 5))});
}

// do { n = n + 1; f(); } while (n < 2);
Bytes DoWhile() {
    const Bytes body = Cat({CountAndCall(), Push({PStr("n")}), Op(0x1C), Push({PInt(2)}), Op(0x48)});
    return Cat({body, If(-static_cast<int>(body.size() + 5))});
}

}  // namespace left

const std::vector<PrintedBlock>& PrintedBlocks() {
    using namespace avm1_test;
    static const std::vector<PrintedBlock> blocks = {
        // Property indices that name no property: -1 reads nothing, a fraction the
        // property its whole part names.
        {"property indices without a name", 6,
         Cat({Pool({"/", ""}), Push({PConst(0), PInt(-1)}), Op(0x22), Op(0x26),
              Push({PConst(0), PDouble(0.5), PInt(5)}), Op(0x23), Push({PConst(0), PDouble(1.5)}), Op(0x22), Op(0x26),
              Push({PConst(1), PInt(40)}), Op(0x22), Op(0x26), Op(0)}),
         false,
         "trace (getProperty(\"/\", -1));\nsetProperty(\"/\", 5.000000E-01, 5);\n"
         "trace (getProperty(\"/\", 1.500000E+00));\ntrace (getProperty(\"\", 40));\n",
         true, "", {"undefined", "0", "undefined"}},
        // function f() { var i = 0; for (++i; i < 3; i++) trace(i); } f();
        {"pre-increment of a register as a loop's start", 8,
         FromHex("88 04 00 01 00 66 00 8E 09 00 66 00 00 00 06 2A 00 40 00 96 05 00 07 00 00 00 00 87 01 00 01 17 96 02 "
                 "00 04 01 50 87 01 00 01 17 96 07 00 04 01 07 03 00 00 00 48 12 9D 02 00 17 00 96 02 00 04 01 26 96 02 "
                 "00 04 01 4A 50 87 01 00 01 17 99 02 00 D8 FF 96 07 00 07 00 00 00 00 08 00 3D 17 00"),
         false,
         "function f()\n{\n    var _loc1 = 0;\n    for (++_loc1; _loc1 < 3; ++_loc1)\n    {\n        trace (_loc1);\n"
         "    } // end of for\n} // End of the function\nf();\n",
         false, "", {"1", "2"}},
        // Members of number literals: 5.x would read as a malformed number.
        {"members of number literals", 8,
         Cat({Pool({"x", "valueOf", "toString"}), Push({PInt(5), PConst(0)}), Op(0x4E), Op(0x26),
              Push({PInt(0), PInt(-5), PConst(1)}), Op(0x52), Op(0x26), Push({PInt(0), PDouble(1.5), PConst(2)}),
              Op(0x52), Op(0x26), Push({PInt(5), PConst(0)}), Op(0x3A), Op(0x17), Op(0)}),
         false,
         "trace ((5).x);\ntrace ((-5).valueOf());\ntrace ((1.500000E+00).toString());\ndelete (5).x;\n", true, "",
         {"undefined", "-5", "1.5"}},
        // interface J extends I {}, as the compiler writes it: J implements I.
        {"interface extending an interface", 8,
         FromHex("88 27 00 05 00 5F 67 6C 6F 62 61 6C 00 4A 00 70 72 6F 74 6F 74 79 70 65 00 49 00 41 53 53 65 74 50 "
                 "72 6F 70 46 6C 61 67 73 00 96 02 00 08 00 1C 96 02 00 08 01 4E 9D 02 00 53 00 96 02 00 08 00 1C 96 "
                 "02 00 08 01 8E 08 00 00 00 00 01 2A 00 00 00 87 01 00 01 4F 96 04 00 04 01 08 02 4E 87 01 00 02 17 "
                 "96 02 00 08 00 1C 96 02 00 08 03 4E 96 07 00 07 01 00 00 00 04 01 2C 96 0F 00 07 01 00 00 00 02 04 "
                 "02 07 03 00 00 00 08 04 3D 17 00"),
         true, "interface J extends I\n{\n} // End of Class\n", true,
         "var c = new C(); trace(c instanceof J); trace(c instanceof I);", {"true", "true"},
         {{"I", "interface I { function f(); }"}, {"C", "class C implements J { function f() {} }"}}},
        // if (!_global.Main) { Main = function () {}; } in an init clip: the
        // guard of a class, but the constructor goes to the clip's timeline.
        {"constructor assigned in an init clip", 8,
         FromHex("88 0F 00 02 00 4D 61 69 6E 00 5F 67 6C 6F 62 61 6C 00 96 02 00 08 01 1C 96 02 00 08 00 4E 9D 02 00 "
                 "11 00 96 02 00 08 00 8E 08 00 00 00 00 05 2A 00 00 00 1D 00"),
         true, "if (!_global.Main)\n{\n    Main = function ()\n    {\n    };\n} // end if\n", true,
         "trace(typeof Main); trace(typeof _global.Main);", {"function", "undefined"}},
        // The first player's scripts store to this and the level paths as to
        // variables of those names.
        {"stores to this and the levels in SWF 4", 4,
         Cat({Push({PStr("this"), PStr("a")}), Op(0x1D), Push({PStr("this")}), Op(0x1C), Op(0x26),
              Push({PStr("_root"), PStr("b")}), Op(0x1D), Push({PStr("_root")}), Op(0x1C), Op(0x26),
              Push({PStr("_level0"), PStr("c")}), Op(0x1D), Push({PStr("_level0")}), Op(0x1C), Op(0x26), Op(0)}),
         false,
         "this = \"a\";\ntrace (this);\n_root = \"b\";\ntrace (_root);\n_level0 = \"c\";\ntrace (_level0);\n", false,
         "", {"a", "b", "c"}},
        // function f() { for (var i = 0; i < 2; ++i) { var v = undefined; if (i == 0) v = 1; trace(v); } } f();
        // as another compiler writes it for player 5: the reset of the register runs on every pass.
        {"register given undefined in a loop", 5, UndefinedInALoop(), false,
         "function f()\n{\n    for (var _loc1 = 0; _loc1 < 2; ++_loc1)\n    {\n        var _loc2 = undefined;\n"
         "        if (_loc1 == 0)\n        {\n            _loc2 = 1;\n        } // end if\n        trace (_loc2);\n"
         "    } // end of for\n} // End of the function\nf();\n",
         false, "", {"1", "undefined"}},
        // class K { function f() { trace(this._root); trace(this._parent); } }: bare, the names
        // would read the timeline's paths.
        {"this._root and this._parent in a method", 8,
         FromHex("88 35 00 07 00 5F 67 6C 6F 62 61 6C 00 4B 00 70 72 6F 74 6F 74 79 70 65 00 66 00 5F 72 6F 6F 74 00 "
                 "5F 70 61 72 65 6E 74 00 41 53 53 65 74 50 72 6F 70 46 6C 61 67 73 00 96 02 00 08 00 1C 96 02 00 08 "
                 "01 4E 9D 02 00 61 00 96 02 00 08 00 1C 96 02 00 08 01 8E 08 00 00 00 00 06 29 00 00 00 87 01 00 01 "
                 "4F 96 04 00 04 01 08 02 4E 87 01 00 02 17 96 04 00 04 02 08 03 8E 08 00 00 00 00 06 29 00 12 00 96 "
                 "04 00 04 01 08 04 4E 26 96 04 00 04 01 08 05 4E 26 4F 96 0F 00 07 01 00 00 00 02 04 02 07 03 00 00 "
                 "00 08 06 3D 17 00"),
         true,
         "class K\n{\n    function K()\n    {\n    } // End of the function\n    function f()\n    {\n"
         "        trace (this._root);\n        trace (this._parent);\n    } // End of the function\n} // End of Class\n",
         true, "var k = new K(); k._root = \"r\"; k._parent = \"p\"; k.f();", {"r", "p"}},
        // Property indices from a variable, a register and an expression, in a player 5 movie.
        {"property indices given by values", 5,
         Cat({Push({PStr("i"), PInt(6)}), Op(0x3C), Push({PStr("/"), PStr("i")}), Op(0x1C), Op(0x22), Op(0x26),
              Push({PInt(5)}), Action(0x87, {1}), Op(0x17), Push({PStr("/"), PReg(1)}), Op(0x22), Op(0x26),
              Push({PStr("/"), PStr("i")}), Op(0x1C), Push({PInt(1)}), Op(0x47), Op(0x22), Op(0x26), Op(0)}),
         false,
         "var i = 6;\ntrace (getProperty(\"/\", eval(\"i\")));\nvar _loc1 = 5;\n"
         "trace (getProperty(\"/\", eval(\"_loc1\")));\ntrace (getProperty(\"/\", i + 1));\n",
         false, "", {"100", "1", "true"}},
        // interface J extends I, as another compiler writes it for player 7: its empty
        // constructor is of the first kind, and the implements operator follows.
        {"interface extending an interface, constructor of the first kind", 7,
         FromHex("88 27 00 05 00 5F 67 6C 6F 62 61 6C 00 4A 00 70 72 6F 74 6F 74 79 70 65 00 49 00 41 53 53 65 74 50 "
                 "72 6F 70 46 6C 61 67 73 00 96 02 00 08 00 1C 96 02 00 08 01 4E 9D 02 00 50 00 96 02 00 08 00 1C 96 "
                 "02 00 08 01 9B 05 00 00 00 00 00 00 87 01 00 01 4F 96 04 00 04 01 08 02 4E 87 01 00 02 17 "
                 "96 02 00 08 00 1C 96 02 00 08 03 4E 96 07 00 07 01 00 00 00 04 01 2C 96 0F 00 07 01 00 00 00 02 04 "
                 "02 07 03 00 00 00 08 04 3D 17 00"),
         true, "interface J extends I\n{\n} // End of Class\n", false,
         "var c = new C(); trace(c instanceof J); trace(c instanceof I);", {"true", "true"},
         {{"I", "interface I { function f(); }"}, {"C", "class C implements J { function f() {} }"}}},
        // class X extends MovieClip, guarded by if (!X) as another compiler writes it.
        {"class guarded by its bare name", 8,
         FromHex("88 31 00 06 00 5F 67 6C 6F 62 61 6C 00 58 00 4D 6F 76 69 65 43 6C 69 70 00 70 72 6F 74 6F 74 79 70 "
                 "65 00 66 00 41 53 53 65 74 50 72 6F 70 46 6C 61 67 73 00 96 02 00 08 01 1C 12 12 9D 02 00 74 00 96 "
                 "02 00 08 00 1C 96 02 00 08 01 8E 08 00 00 00 00 07 19 00 0D 00 96 08 00 07 00 00 00 00 04 02 03 52 "
                 "17 87 01 00 01 4F 96 04 00 04 01 08 00 1C 96 02 00 08 02 4E 69 96 04 00 04 01 08 03 4E 87 01 00 02 "
                 "17 96 04 00 04 02 08 04 8E 08 00 00 00 00 06 29 00 09 00 96 05 00 07 01 00 00 00 3E 4F 96 0F 00 07 "
                 "01 00 00 00 02 04 02 07 03 00 00 00 08 05 3D 17 00"),
         true,
         "class X extends MovieClip\n{\n    function X()\n    {\n        super();\n    } // End of the function\n"
         "    function f()\n    {\n        return (1);\n    } // End of the function\n} // End of Class\n",
         false, "var x = new X(); trace(x instanceof MovieClip); trace(x.f());", {"true", "1"}},
        // class S { static var n = 5; static var make = function () { return this.n; }; ... }:
        // a function that reads this, stored on the class, is no static method.
        {"static variable given a function that reads this", 8,
         FromHex("88 32 00 07 00 53 00 5F 67 6C 6F 62 61 6C 00 6E 00 6D 61 6B 65 00 70 72 6F 74 6F 74 79 70 65 00 74 "
                 "77 69 63 65 00 41 53 53 65 74 50 72 6F 70 46 6C 61 67 73 00 96 02 00 08 01 1C 96 02 00 08 00 4E 9D "
                 "02 00 93 00 96 02 00 08 01 1C 96 02 00 08 00 8E 08 00 00 00 00 06 29 00 00 00 87 01 00 01 4F 96 04 "
                 "00 04 01 08 04 4E 87 01 00 02 17 96 09 00 04 01 08 02 07 05 00 00 00 4F 96 04 00 04 01 08 03 8E 08 "
                 "00 00 00 00 06 29 00 09 00 96 04 00 04 01 08 02 4E 3E 4F 96 04 00 04 01 08 05 8E 08 00 00 00 00 05 "
                 "2A 00 1B 00 96 07 00 07 00 00 00 00 08 00 1C 96 02 00 08 03 52 96 05 00 07 02 00 00 00 0C 3E 4F 96 "
                 "0F 00 07 01 00 00 00 02 04 02 07 03 00 00 00 08 06 3D 17 00"),
         true,
         "class S\n{\n    function S()\n    {\n    } // End of the function\n    static var n = 5;\n"
         "    static var make = function ()\n    {\n        return (this.n);\n    };\n    static function twice()\n"
         "    {\n        return (S.make() * 2);\n    } // End of the function\n} // End of Class\n",
         true, "trace(S.make()); trace(S.twice());", {"5", "10"}},
        // From player 5 on the source has no store to this or _root; the player still
        // keeps them as variables of those names.
        {"stores to this and _root in SWF 6", 6,
         Cat({Push({PStr("this"), PStr("a")}), Op(0x1D), Push({PStr("this")}), Op(0x1C), Op(0x26),
              Push({PStr("_root"), PStr("b")}), Op(0x1D), Push({PStr("_root")}), Op(0x1C), Op(0x26), Op(0)}),
         false, "set(\"this\", \"a\");\ntrace (this);\nset(\"_root\", \"b\");\ntrace (_root);\n", false, "",
         {"a", "b"}},
        // class Q { var a = new Array(); ... }: the earlier compiler's instance variable
        // started with an object, one shared through the prototype.
        {"instance variable started with a new object", 8,
         FromHex("88 3D 00 09 00 61 00 5F 67 6C 6F 62 61 6C 00 51 00 70 72 6F 74 6F 74 79 70 65 00 41 72 72 61 79 00 "
                 "61 64 64 00 70 75 73 68 00 6C 65 6E 67 74 68 00 41 53 53 65 74 50 72 6F 70 46 6C 61 67 73 00 96 02 "
                 "00 08 01 1C 96 02 00 08 02 4E 9D 02 00 87 00 96 02 00 08 01 1C 96 02 00 08 02 8E 08 00 00 00 00 06 "
                 "29 00 00 00 87 01 00 01 4F 96 04 00 04 01 08 03 4E 87 01 00 02 17 96 0B 00 04 02 08 00 07 00 00 00 "
                 "00 08 04 40 4F 96 04 00 04 02 08 05 8E 0B 00 00 01 00 07 29 00 02 76 00 25 00 96 0B 00 04 02 07 01 "
                 "00 00 00 04 01 08 00 4E 96 02 00 08 06 52 17 96 04 00 04 01 08 00 4E 96 02 00 08 07 4E 3E 4F 96 0F "
                 "00 07 01 00 00 00 02 04 02 07 03 00 00 00 08 08 3D 17 00"),
         true,
         "class Q\n{\n    function Q()\n    {\n    } // End of the function\n    var a = new Array();\n"
         "    function add(v)\n    {\n        a.push(v);\n        return (a.length);\n    } // End of the function\n"
         "} // End of Class\n",
         true, "var p = new Q(); var q = new Q(); trace(p.add(1)); trace(q.add(2));", {"1", "2"}},
        // Texts as property indices: the player reads them as numbers by the movie's
        // version, "013" as octal 11 (_target) from SWF 6 on and as 13 (_name, empty on
        // the main timeline) before, "0x13" as 19 (_quality) from SWF 6 on; the others
        // are no number (and read nothing) but in SWF 4, where "11ABC" is 11.
        {"texts as property indices in a SWF 15 movie", 15, PropertiesByText(), false, kPropertiesByTextPrinted,
         false, "", {"/", "HIGH", "undefined", "undefined", "true"}},
        {"texts as property indices in a SWF 5 movie", 5, PropertiesByText(), false, kPropertiesByTextPrinted,
         false, "", {"", "undefined", "undefined", "undefined", "true"}},
        // SWF 4 pushes a text of decimal digits as a number; its other texts are
        // numbers as far as they begin with one, 0 otherwise (_x).
        {"texts as property indices in a SWF 4 movie", 4, PropertiesByText(), false,
         std::string("trace (_name);\n") + (std::strchr(kPropertiesByTextPrinted, '\n') + 1), false, "",
         {"", "0", "/", "0", "1"}},
        // The first player's equals converts its right operand first.
        {"old equals of two objects", 4,
         Cat({ObjectWithValueOf("a", 1), ObjectWithValueOf("b", 1), Push({PStr("a")}), Op(0x1C), Push({PStr("b")}),
              Op(0x1C), Op(0x0E), Op(0x26), Op(0)}),
         false,
         ObjectWithValueOfText("a", 1) + ObjectWithValueOfText("b", 1) + "trace (Number(b) == Number(a));\n",
         false, "", {"b", "a", "1"}},
        {"values with effects left on the stack", 6, ValuesLeftOnTheStack(), false,
         "function f()\n{\n    trace (\"f called\");\n} // End of the function\nfunction g()\n{\n    if (c)\n    {\n"
         "        delete o.q;\n    } // end if\n    trace (\"g\");\n    f();\n} // End of the function\n"
         "o = new Object();\no.p = 1;\no.q = 2;\nv = 3;\nc = true;\ndelete o.p;\ntrace (\"x\");\ndelete v;\n"
         "trace (\"y\");\nf();\ntrace (\"z\");\ng();\n",
         false,
         "trace(o.p); trace(o.q); trace(v);", {"x", "y", "f called", "z", "g", "f called", "undefined",
                                                "undefined", "undefined"}},
        {"value left in one branch of an if", 6, ValueLeftInOneBranch(), false,
         "function h()\n{\n    if (c)\n    {\n        delete o.r;\n    }\n    else\n    {\n        trace (\"else\");\n"
         "    } // end else if\n    trace (o.r);\n    if (c)\n    {\n        trace (\"else\");\n    }\n    else\n    {\n"
         "        delete o.r;\n    } // end else if\n    trace (o.r);\n} // End of the function\no = new Object();\n",
         false,
         "o.r = 1; c = true; h(); o.r = 2; c = false; h();",
         {"undefined", "else", "undefined", "else", "2", "undefined"}},
        {"getter that deletes and adds again its own property", 6, GetterThatDeletesItself(), false,
         "function g()\n{\n    n = n + 1;\n    delete this.p;\n    if (n < 3)\n    {\n"
         "        this.addProperty(\"p\", g, null);\n    } // end if\n    return (this.p);\n} // End of the function\n"
         "n = 0;\no = new Object();\no.addProperty(\"p\", g, null);\n",
         false,
         "trace(o.p); trace(n); trace(o.p); trace(n);", {"undefined", "3", "undefined", "3"}},
        // startDrag whose lock and constraint are values: the player converts the lock,
        // then the constraint, and takes each as true when it gives the number 1; a true
        // constraint takes the rectangle's four values below it. A target that is a value
        // converts before both.
        {"startDrag with values for its lock and constraint", 4,
         Cat({ObjectWithValueOf("lock", 1), ObjectWithValueOf("limit", 1), Push({PInt(10), PInt(20), PInt(30), PInt(40)}),
              Push({PStr("limit")}), Op(0x1C), Push({PStr("lock")}), Op(0x1C), Push({PStr("")}), Op(0x27), Op(0x28),
              Push({PStr("lock"), PInt(0)}), Op(0x1D), Push({PInt(10), PInt(20), PInt(30), PInt(40)}),
              Push({PStr("limit")}), Op(0x1C),
              Push({PStr("lock")}), Op(0x1C), Push({PStr("")}), Op(0x27), Op(0x28), Op(0)}),
         false,
         (ObjectWithValueOfText("lock", 1) + ObjectWithValueOfText("limit", 1) +
          "Number(lock) == 1 ? (Number(limit) == 1 ? startDrag(\"\", true, 10, 20, 30, 40) : startDrag(\"\", true)) : "
          "(Number(limit) == 1 ? startDrag(\"\", false, 10, 20, 30, 40) : startDrag(\"\", false));\n"
          "stopDrag ();\nlock = 0;\n"
          "Number(lock) == 1 ? (Number(limit) == 1 ? startDrag(\"\", true, 10, 20, 30, 40) : startDrag(\"\", true)) : "
          "(Number(limit) == 1 ? startDrag(\"\", false, 10, 20, 30, 40) : startDrag(\"\", false));\n"
          "stopDrag ();\n"),
         false, "", {"lock", "limit", "limit"}},
        {"startDrag of a target that converts, with values for its lock and constraint", 4,
         Cat({TargetWithToString(), ObjectWithValueOf("lock", 1), ObjectWithValueOf("limit", 0),
              Push({PInt(10), PInt(20), PInt(30), PInt(40)}), Push({PStr("limit")}), Op(0x1C), Push({PStr("lock")}),
              Op(0x1C), Push({PStr("target")}), Op(0x1C), Op(0x27), Op(0x28), Op(0)}),
         false,
         (std::string(kTargetWithToStringText) + ObjectWithValueOfText("lock", 1) + ObjectWithValueOfText("limit", 0) +
          "startDrag_target = target add \"\";\n"
          "Number(lock) == 1 ? (Number(limit) == 1 ? startDrag(startDrag_target, true, 10, 20, 30, 40) : "
          "startDrag(startDrag_target, true)) : (Number(limit) == 1 ? startDrag(startDrag_target, false, 10, 20, 30, 40) : "
          "startDrag(startDrag_target, false));\nstopDrag ();\n"),
         false, "", {"target", "lock", "limit"}},
        {"startDrag of a target that converts, in a SWF 6 movie", 6,
         Cat({TargetWithToString(), ObjectWithValueOf("limit", 1), Push({PInt(10), PInt(20), PInt(30), PInt(40)}),
              Push({PStr("limit")}), Op(0x1C), Push({PBool(true)}), Push({PStr("target")}), Op(0x1C), Op(0x27),
              Op(0x28), Push({PStr("startDrag_target")}), Op(0x1C), Op(0x26), Op(0)}),
         false,
         (std::string(kTargetWithToStringText) + ObjectWithValueOfText("limit", 1) +
          "startDrag_target = target add \"\";\n"
          "Number(limit) == 1 ? startDrag(startDrag_target, true, 10, 20, 30, 40) : startDrag(startDrag_target, true);\n"
          "delete startDrag_target;\nstopDrag ();\ntrace (startDrag_target);\n"),
         false, "", {"target", "limit", "undefined"}},
        // Bodies that leave a call's value on the stack. A for...in takes the value as
        // its next name: it ends at a value that equals null, names left unread.
        {"call left before the break of a for...in", 6,
         Cat({left::Setup(), ForIn("o", Cat({left::TraceText("pass"), left::Call("f")}), true),
              ForIn("o", Cat({left::TraceText("pass"), left::Call("g")}), true), left::TraceText("after"),
              Op(0)}),
         false,
         left::kSetupText +
             "for (k in o)\n{\n    trace (\"pass\");\n    f();\n    break;\n} // end of for...in\n"
             "for (k in o)\n{\n    trace (\"pass\");\n    g();\n    break;\n} // end of for...in\ntrace (\"after\");\n",
         false, "", {"pass", "f", "pass", "g", "after"}},
        {"call that gives undefined left in a for...in", 6,
         Cat({left::Setup(), ForIn("o", Cat({left::TraceText("pass"), left::Call("f")}), false),
              left::TraceVariable("k"), Op(0)}),
         false,
         left::kSetupText +
             left::LeftNameLoop("o", "        trace (\"pass\");\n        forin_next = f();\n") + "trace (k);\n",
         false, "", {"pass", "f", "b"}},
        {"call that gives names left in a for...in", 6,
         Cat({left::Setup(), ForIn("p", Cat({left::TraceVariable("k"), left::Call("h")}), false),
              left::TraceVariable("k"), left::TraceVariable("forin_next"), Op(0)}),
         false,
         left::kSetupText + left::LeftNameLoop("p", "        trace (k);\n        forin_next = h();\n") +
             "trace (k);\ntrace (forin_next);\n",
         false, "", {"a", "h1", "x1", "h2", "x2", "h3", "x2", "undefined"}},
        // A continue after the value is made goes on with it as well.
        {"call left in a for...in of a function, before a continue", 6,
         Cat({left::Setup(), left::LoopInAFunction(), left::TraceVariable("forin_next"), Op(0)}), false,
         left::kSetupText +
             "function loop()\n{\n"
             "    // Each pass of this loop leaves a value on the stack, which the next pass takes as its name.\n"
             "    for (var forin_next in p)\n    {\n        do\n        {\n            var k = forin_next;\n"
             "            trace (k);\n            forin_next = h();\n            if (k == \"x1\")\n            {\n"
             "                continue;\n            } // end if\n            trace (\"end\");\n"
             "        } while (forin_next != null)\n        break;\n    } // end of for...in\n"
             "} // End of the function\nloop();\ntrace (forin_next);\n",
         false, "", {"a", "h1", "end", "x1", "h2", "x2", "h3", "end", "undefined"}},
        // The value below the top one stays unread; the top one is the name.
        {"two calls left in a for...in before its last statement", 6,
         Cat({left::Setup(), ForIn("p", Cat({left::Call("f"), left::Call("h"), left::TraceVariable("k")}), false),
              left::TraceVariable("k"), Op(0)}),
         false,
         left::kSetupText +
             left::LeftNameLoop("p", "        f();\n        forin_next = h();\n        trace (k);\n") +
             "trace (k);\n",
         false, "", {"f", "h1", "a", "f", "h2", "x1", "f", "h3", "x2", "x2"}},
        // A while's or a do's test pushes its own value: what a pass leaves stays unread.
        {"call left in a while", 6, Cat({left::Setup(), left::While(), left::TraceVariable("n"), Op(0)}), false,
         std::string(left::kSetupText) + "while (n < 2)\n{\n    n = n + 1;\n    f();\n} // end while\ntrace (n);\n", false, "",
         {"f", "f", "2"}},
        {"call left in a do...while", 6, Cat({left::Setup(), left::DoWhile(), left::TraceVariable("n"), Op(0)}), false,
         std::string(left::kSetupText) + "do\n{\n    n = n + 1;\n    f();\n} while (n < 2)\ntrace (n);\n", false, "",
         {"f", "f", "2"}},
    };
    return blocks;
}

TEST(Avm1RoundTrip, PrintedBlocksCompileBackAndPlayTheSame) {
    std::vector<std::vector<uint8_t>> movies;
    std::vector<const PrintedBlock*> playing;
    for (const PrintedBlock& b : PrintedBlocks()) {
        SCOPED_TRACE(b.name);
        Avm1Block block;
        block.data = b.code.data();
        block.length = static_cast<std::int32_t>(b.code.size());
        block.swfVersion = b.version;
        block.kind = b.initClip ? 4 : 1;
        const Avm1PrintResult printed = PrintAvm1Block(block, {});
        const std::string text = WithoutReturns(b.initClip ? ClassSource(printed.text) : printed.text);
        EXPECT_EQ(text, b.text);
        // The class files the use needs, with the printed class among them.
        std::map<std::string, std::string> classFiles = b.classFiles;
        if (printed.definesClass) classFiles[printed.className] = text;
        Compiled again = printed.definesClass
                             ? Compile(2, "", classFiles, {}, {printed.className}, b.version)
                             : Compile(2, text, classFiles, {}, {}, b.version);
        EXPECT_EQ(again.result, 0) << (again.errors.empty() ? "" : again.errors[0].message) << "\n" << text;
        Bytes recompiled = again.code;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> classesBefore, classesAfter;
        Compiled use = Compile(2, b.use, classFiles, {}, {}, b.version);
        EXPECT_EQ(use.result, 0) << (use.errors.empty() ? "" : use.errors[0].message);
        if (again.result != 0 || use.result != 0) continue;
        for (const auto& [name, code] : use.classes) {
            classesAfter.push_back({name, code});
            classesBefore.push_back({name, name == printed.className ? b.code : code});
        }
        if (printed.definesClass) {
            recompiled.clear();
            for (const auto& [name, code] : again.classes)
                if (name == printed.className) recompiled = code;
        }
        if (b.sameBytes) EXPECT_EQ(Hex(recompiled), Hex(b.code));
        const std::vector<uint8_t> end = Compile(2, "trace(\"#end\");", {}, {}, {}, b.version).code;
        const auto frame = [&](const Bytes& code) {
            return printed.definesClass ? std::vector<std::vector<uint8_t>>{use.code, end}
                                        : std::vector<std::vector<uint8_t>>{code, use.code, end};
        };
        movies.push_back(MakeMovie(frame(b.code), {}, classesBefore, b.version));
        movies.push_back(MakeMovie(frame(recompiled), {}, classesAfter, b.version));
        playing.push_back(&b);
    }
    std::string reason;
    std::vector<Played> played = PlayMovies(movies, reason, 10000, "#end");
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), movies.size());
    for (std::size_t k = 0; k < playing.size(); ++k) {
        const PrintedBlock& b = *playing[k];
        std::vector<std::string> expected = b.traces;
        expected.push_back("#end");
        EXPECT_EQ(played[2 * k].traces, expected) << b.name << ", the original";
        EXPECT_EQ(played[2 * k + 1].traces, expected) << b.name << ", compiled from the printed text";
        // The player warns of what the original does too (an index without a property).
        EXPECT_EQ(played[2 * k + 1].problems, played[2 * k].problems) << b.name;
    }
}

}  // namespace
