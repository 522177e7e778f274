// Assembled blocks play in the player (an ActionScript 3 movie whose one
// DoABC tag runs its script at once) and trace what their code says; the
// decompiled source of the same blocks shows the structure the code has.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "Tessel/swf/reader/abc_reader.h"
#include "abc_assembler.h"
#include "support/external_tools.h"

namespace fs = std::filesystem;
using namespace abc_test;

namespace {

struct PlayCase {
    const char* name;
    std::function<void(Assembler&, Code&)> code;  // runs after getlocal0, pushscope
    std::vector<std::string> traces;
    std::vector<std::string> source;  // pieces of the decompiled source
    // When set, this builds the block and the code member is never called.
    std::function<std::vector<std::uint8_t>()> block = {};  // a whole block instead of a script's code
};

// Emits a call of trace with one argument: findpropstrict puts the receiver on the stack, then
// callpropvoid takes it with the argument. The value callback must therefore leave exactly one
// more value on the stack than it found.
void Trace(Assembler& a, Code& c, const std::function<void(Code&)>& value) {
    c.Op(0x5D, a.QName("trace"));
    value(c);
    c.Op(0x4F, a.QName("trace"), 1);
}

// A class with a constructor and a method; the script defines the class,
// makes an instance and calls the method.
std::vector<std::uint8_t> ClassBlock() {
    Assembler a;
    const std::uint32_t object = a.QName("Object");
    const std::uint32_t greeter = a.QName("Greeter");
    const std::uint32_t hello = a.QName("hello");
    Code init;
    // getlocal0, pushscope, then getlocal0 and constructsuper with no arguments, then returnvoid.
    init.Op(0xD0).Op(0x30).Op(0xD0).Op(0x49, 0).Op(0x47);
    Code cinit;
    cinit.Op(0xD0).Op(0x30).Op(0x47);
    Code method;
    method.Op(0xD0).Op(0x30);
    Trace(a, method, [&](Code& k) { k.Op(0x2C, a.String("hello from class")); });
    method.Op(0x47);
    Class c;
    c.name = greeter;
    c.superName = object;
    c.flags = 0x01;
    c.iinit = a.Function(init);
    c.cinit = a.Function(cinit);
    c.instanceTraits = {{hello, 0x01, 1, a.Function(method), 0, 0, {}}};
    a.AddClass(c);
    Code script;
    // getscopeobject leaves the global object at the bottom of the stack for the initproperty that
    // follows. The base class goes on the scope stack while newclass runs, because the class's
    // methods capture that scope; the second getlex supplies the base that newclass pops. popscope
    // then restores the scope.
    script.Op(0xD0).Op(0x30).Op(0x65).U8(0).Op(0x60, object).Op(0x30).Op(0x60, object).Op(0x58, 0).Op(0x1D);
    script.Op(0x68, greeter);
    script.Op(0x5D, greeter).Op(0x4A, greeter, 0).Op(0x4F, hello, 0).Op(0x47);
    // Trait kind 4 declares a class, here in slot 1 with class index 0, the only class of the
    // block. It gives initproperty above a property to fill.
    a.AddScript({a.Function(script), {{greeter, 0x04, 1, 0, 0, 0, {}}}});
    return a.Build(0, "class");
}

// Wraps the code of a case in the common start (getlocal0, pushscope) and the closing returnvoid,
// so a case must leave the script able to fall through to its end.
std::vector<std::uint8_t> ScriptBlock(const PlayCase& pc) {
    if (pc.block) return pc.block();
    Assembler a;
    Code c;
    c.Op(0xD0).Op(0x30);
    pc.code(a, c);
    c.Op(0x47);
    const std::uint32_t init = a.AddMethod({});
    Body b;
    b.method = init;
    // Registers 0 to 7 exist; the cases use up to register 5, with register 0 holding this.
    b.localCount = 8;
    b.maxStack = 16;
    b.maxScope = 4;
    b.code = c.Finish();
    // Labels double as switches: a case that sets "target" must also set "from" and "to". This
    // entry is added first, so it has index 0, which the newcatch in the try case refers to.
    if (c.Has("target"))
        b.exceptions.push_back({c.At("from"), c.At("to"), c.At("target"), a.QName("Error"), a.QName("e")});
    // A handler of every type, without a name.
    if (c.Has("handler")) b.exceptions.push_back({c.At("from2"), c.At("to2"), c.At("handler"), 0, 0});
    a.AddBody(b);
    a.AddScript({init, {}});
    return a.Build(0, "case");
}

// The order of the rows counts: movies and play results are matched to them by index.
const PlayCase kCases[] = {
    {"if, else, conditional expression, && and ||, increments",
     [](Assembler& a, Code& c) {
         c.Op(0x24).U8(4).Op(0xD5);  // x = 4
         c.Op(0xD1).Op(0x24).U8(3).Branch(0x0E, "else");  // if (x > 3)
         Trace(a, c, [&](Code& k) { k.Op(0x2C, a.String("big")); });
         c.Branch(0x10, "end").Label("else");
         Trace(a, c, [&](Code& k) { k.Op(0x2C, a.String("small")); });
         c.Label("end");
         Trace(a, c, [&](Code& k) {
             // Both branches reach "join" with one string on the stack, which is the shape of a
             // conditional expression.
             k.Op(0xD1).Op(0x24).U8(4).Op(0xAB).Branch(0x12, "no").Op(0x2C, a.String("four")).Branch(0x10, "join");
             k.Label("no").Op(0x2C, a.String("other")).Label("join");
         });
         // dup keeps a copy of x for the second test. With x = 4 the first iffalse falls through,
         // the copy is popped and true takes its place; a false x would jump with the copy still
         // there for the iffalse at "and".
         c.Op(0xD1).Op(0x2A).Branch(0x12, "and").Op(0x29).Op(0x26).Label("and").Branch(0x12, "skip");
         Trace(a, c, [&](Code& k) { k.Op(0x2C, a.String("both")); });
         c.Label("skip");
         // && and || whose value is pushed before the test: x == 4 && x > 3 && x < 5, x == 9 || x == 4.
         c.Op(0x27).Op(0x27).Op(0xD1).Op(0x24).U8(4).Branch(0x14, "a1").Op(0x29);
         // Two false values were pushed ahead, one for each && that may stop early. With x = 4
         // each passed test pops one and pushes its comparison, so the stack is empty at "a3". Had
         // x == 4 failed, the iffalse at "a1" would use one and the iffalse at "a2" the other,
         // again leaving none.
         c.Op(0xD1).Op(0x24).U8(3).Op(0xAF).Label("a1").Branch(0x12, "a2").Op(0x29);
         c.Op(0xD1).Op(0x24).U8(5).Op(0xAD).Label("a2").Branch(0x12, "a3");
         Trace(a, c, [&](Code& k) { k.Op(0x2C, a.String("and")); });
         // For || the value pushed ahead is true: ifeq jumps with it when x is 9. Here x is 4, so
         // it is popped and x == 4 decides.
         c.Label("a3").Op(0x26).Op(0xD1).Op(0x24).U8(9).Branch(0x13, "o1").Op(0x29);
         c.Op(0xD1).Op(0x24).U8(4).Op(0xAB).Label("o1").Branch(0x12, "o2");
         Trace(a, c, [&](Code& k) { k.Op(0x2C, a.String("or")); });
         c.Label("o2");
         // Increments taken as values, then steps stored back.
         Trace(a, c, [&](Code& k) { k.Op(0xD1).Op(0x91); });
         Trace(a, c, [&](Code& k) { k.Op(0xD1).Op(0x93).Op(0x24).U8(2).Op(0xA2); });
         Trace(a, c, [&](Code& k) { k.Op(0xD1); });
         // x becomes 5 here. The next line copies before incrementing, so it traces 5 and stores
         // 6; the last increments before copying, so it traces and stores 7.
         c.Op(0xD1).Op(0x91).Op(0xD5);
         Trace(a, c, [&](Code& k) { k.Op(0xD1).Op(0x2A).Op(0x91).Op(0xD5); });
         Trace(a, c, [&](Code& k) { k.Op(0xD1).Op(0x91).Op(0x2A).Op(0xD5); });
     },
     {"big", "four", "both", "and", "or", "5", "6", "4", "5", "7"},
     {"if (_loc_1 > 3)", "else", "trace(_loc_1 == 4 ? (\"four\") : (\"other\"));", "if (_loc_1 && true)",
      "if (_loc_1 == 4 && _loc_1 > 3 && _loc_1 < 5)", "if (_loc_1 == 9 || _loc_1 == 4)", "trace(_loc_1 + 1);",
      "trace((_loc_1 - 1) * 2);", "trace(_loc_1);\r\n    _loc_1++;\r\n    trace(_loc_1++);\r\n    trace(++_loc_1);"}},
    {"while and switch",
     [](Assembler& a, Code& c) {
         // The loop is entered at its condition, which stands at the end. The label instruction
         // (0x09) marks a place reached by a backward branch, as the verifier requires; the case
         // bodies have one too, since the switch comes after them.
         c.Op(0x24).U8(0).Op(0xD5).Branch(0x10, "cond").Label("body").Op(0x09);
         c.Branch(0x10, "dispatch");
         c.Label("c0").Op(0x09);
         Trace(a, c, [&](Code& k) { k.Op(0x2C, a.String("zero")); });
         c.Branch(0x10, "end");
         c.Label("dflt").Op(0x09);
         Trace(a, c, [&](Code& k) { k.Op(0xD1); });
         c.Branch(0x10, "end");
         c.Label("dispatch").Op(0xD1).Op(0xD6);
         // Turns the value into a case index: 0 strictly equal to register 2 gives 0, anything
         // else gives 1. Index 1 leads to the default body, so x = 0, 1, 2 traces zero, 1, 2.
         c.Op(0x24).U8(0).Op(0xD2).Branch(0x1A, "t1").Op(0x24).U8(0).Branch(0x10, "sw");
         c.Label("t1").Op(0x24).U8(1).Label("sw").Switch("dflt", {"c0", "dflt"});
         c.Label("end").Op(0xC2, 1);
         c.Label("cond").Op(0xD1).Op(0x24).U8(3).Branch(0x15, "body");
     },
     {"zero", "1", "2"},
     {"while (_loc_1 < 3)", "switch(_loc_1)", "case 0:", "default:", "break;", "_loc_1++;"}},
    {"try and catch, with a catch scope and without",
     [](Assembler& a, Code& c) {
         c.Label("from");
         c.Op(0x5D, a.QName("Error")).Op(0x2C, a.String("boom")).Op(0x4A, a.QName("Error"), 1).Op(0x03);
         c.Label("to").Branch(0x10, "after");
         // The scope stack is empty when a handler starts, so this is pushed again. newcatch makes
         // the catch scope, which is dropped at once, leaving the thrown value to go into register
         // 2.
         c.Label("target").Op(0xD0).Op(0x30).Op(0x5A, 0).Op(0x29).Op(0xD6);
         Trace(a, c, [&](Code& k) { k.Op(0xD2).Op(0x66, a.QName("message")); });
         c.Label("after");
         Trace(a, c, [&](Code& k) { k.Op(0x2C, a.String("done")); });
         // A handler without a catch scope keeps the thrown value in a register.
         c.Label("from2");
         c.Op(0x5D, a.QName("Error")).Op(0x2C, a.String("bang")).Op(0x4A, a.QName("Error"), 1).Op(0x03);
         c.Label("to2").Branch(0x10, "after2");
         c.Label("handler").Op(0xD0).Op(0x30).Op(0x82).Op(0xD7);
         Trace(a, c, [&](Code& k) { k.Op(0xD3).Op(0x66, a.QName("message")); });
         c.Label("after2");
         Trace(a, c, [&](Code& k) { k.Op(0x2C, a.String("end")); });
     },
     {"boom", "done", "bang", "end"},
     {"try", "throw new Error(\"boom\");", "catch (e:Error)", "trace(_loc_2.message);",
      "try\r\n    {\r\n        throw new Error(\"bang\");\r\n    }\r\n    catch (_caught:*)\r\n    {\r\n"
      "        var _loc_3:* = _caught;\r\n        trace(_loc_3.message);\r\n    }\r\n    trace(\"end\");"}},
    {"for each and for-in",
     [](Assembler& a, Code& c) {
         c.Op(0x24).U8(5).Op(0x24).U8(6).Op(0x56, 2).Op(0xD5);
         for (bool each : {true, false}) {
             // The prefix keeps the labels of the two loops apart, as both are in one method.
             const std::string p = each ? "e" : "i";
             // Register 3 is the iteration index and register 4 the object. hasnext2 changes both
             // as it goes, so each loop sets them afresh from the array in register 1.
             c.Op(0x24).U8(0).Op(0xD7).Op(0xD1).Op(0x63, 4);
             c.Branch(0x10, p + "cond").Label(p + "body").Op(0x09);
             // nextvalue for the first loop gives 5 and 6; nextname for the second gives the
             // indices 0 and 1. Both store to register 5, so the expected source declares the
             // variable only in the first loop.
             c.Op(0x62, 4).Op(0xD3).Op(each ? 0x23 : 0x1E).Op(0x63, 5);
             Trace(a, c, [&](Code& k) { k.Op(0x62, 5); });
             c.Label(p + "cond").Op(0x32, 4, 3).Branch(0x11, p + "body");
         }
     },
     {"5", "6", "0", "1"},
     {"for each (var _loc_5:* in _loc_1)", "for (_loc_5 in _loc_1)"}},
    {"a class with a method",
     [](Assembler&, Code&) {},
     {"hello from class"},
     {"public class Greeter extends Object\r\n{\r\n", "    public function Greeter()\r\n",
      "    public function hello()\r\n    {\r\n        trace(\"hello from class\");\r\n",
      "new Greeter().hello();"},
     ClassBlock},
};

}  // namespace

TEST(Avm2Player, AssembledBlocksPlayAndDecompile) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("tessel_avm2_player_" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::vector<fs::path> movies;
    for (const PlayCase& pc : kCases) {
        const std::vector<std::uint8_t> block = ScriptBlock(pc);
        CAbcReader reader(block.data(), static_cast<std::int32_t>(block.size()), 10);
        reader.PrintScripts();
        ASSERT_EQ(reader.outputLines.size(), 1u);
        for (const std::string& piece : pc.source)
            EXPECT_NE(reader.outputLines[0].find(piece), std::string::npos)
                << pc.name << ": missing " << piece << " in\n" << reader.outputLines[0];
        const std::vector<std::uint8_t> movie = MovieWithBlock(block);
        // The name is the number of movies so far, so the first case is 0.swf.
        movies.push_back(folder / (std::to_string(movies.size()) + ".swf"));
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before the player opens it.
        std::ofstream(movies.back(), std::ios::binary).write(reinterpret_cast<const char*>(movie.data()),
                                                             static_cast<std::streamsize>(movie.size()));
    }
    std::string reason;
    test_support::PlayOptions options;
    options.waitMs = 5000;
    // Needs at least one expected trace in every case, since back() on an empty vector is
    // undefined.
    for (const PlayCase& pc : kCases) options.each.push_back({pc.traces.back(), 0});
    const auto played = test_support::PlayMovies(movies, options, reason);
    fs::remove_all(folder);
    // The table is not empty, so no results at all is reported as a missing tool, with the reason,
    // and not as a wrong trace.
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    // The loop below indexes results and cases together, so a differing count must stop the test
    // here.
    ASSERT_EQ(played.size(), movies.size());
    for (std::size_t k = 0; k < played.size(); ++k) {
        SCOPED_TRACE(kCases[k].name);
        EXPECT_TRUE(played[k].loaded) << played[k].error;
        EXPECT_EQ(played[k].traces, kCases[k].traces);
        // front() is evaluated only when the expectation fails, that is, when there is a first
        // problem to show.
        EXPECT_TRUE(played[k].problems.empty()) << played[k].problems.front();
    }
}
