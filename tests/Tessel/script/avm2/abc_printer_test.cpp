// The AS3 source printer, the ABC listing and the driver's ABC path on
// assembled blocks: classes and interfaces with their modifiers, every trait
// kind, signatures, and the listing's tables and instructions.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "Tessel/script/avm2/avm2_decompiler.h"
#include "Tessel/script/avm2/chunked_output.h"
#include "Tessel/script/avm2/install.h"
#include "Tessel/swf/reader/action_list.h"
#include "abc_assembler.h"
#include "support/decimal_comma.h"

using namespace abc_test;

namespace {

// The whole source is expected in the first output entry, line breaks included. No output gives an
// empty text, so that a check fails on the missing piece and not on the access.
std::string Source(const std::vector<std::uint8_t>& block) {
    CAbcReader r(block.data(), static_cast<std::int32_t>(block.size()), 10);
    r.PrintScripts();
    return r.outputLines.empty() ? std::string() : r.outputLines[0];
}

// A complete block gives seven entries, with the heading first, the pools second and the method
// bodies last; the tests index them by position. A nonzero withBytes puts the bytes of an
// instruction on a line above it.
std::vector<std::string> Listing(const std::vector<std::uint8_t>& block, int withBytes = 0) {
    CAbcReader r(block.data(), static_cast<std::int32_t>(block.size()), 10);
    r.Dump(withBytes);
    return r.outputLines;
}

void ExpectHas(const std::string& text, const std::string& piece) {
    EXPECT_NE(text.find(piece), std::string::npos) << "missing: " << piece << "\nin:\n" << text;
}

// A block with a package of classes and an interface: every trait kind,
// the modifiers, optional and unnamed parameters, and a method without a body.
std::vector<std::uint8_t> ClassesBlock() {
    Assembler a;
    Code ret;
    ret.Op(0x47);
    const std::uint32_t intType = a.QName("int");
    const std::uint32_t stringType = a.QName("String");
    const std::uint32_t base = a.QName("Base", "pkg");
    const std::uint32_t shape = a.QName("Shape", "pkg");
    const std::uint32_t iface = a.QName("IShape", "pkg");
    const std::uint32_t priv = a.QNameIn(a.Namespace(0x05, "pkg:Shape"), "secret");

    Method getter;
    getter.returnType = intType;
    Method setter;
    setter.paramTypes = {intType};
    setter.paramNames = {a.String("v")};
    Method withDefaults;
    // Type 0 stands for no type. The two defaults belong to the last two of the four parameters,
    // so the third gets "hi" and the fourth, whose value index is 0, prints as undefined. With no
    // names given, the printer makes up param1 to param4.
    withDefaults.paramTypes = {intType, 0, stringType, intType};
    withDefaults.options = {{a.String("hi"), 0x01}, {0, 0x00}};
    withDefaults.returnType = stringType;
    Method rest;
    // Flag 0x04 adds a rest parameter beyond those in paramTypes, hence the 3 locals given to this
    // method below: this, first and the rest array.
    rest.flags = 0x04;
    rest.paramTypes = {intType};
    rest.paramNames = {a.String("first")};

    const std::uint32_t ifaceInit = a.Function(ret);
    const std::uint32_t ifaceCinit = a.Function(ret);
    const std::uint32_t area = a.AddMethod(getter);  // an interface method has no body
    Class ic;
    ic.name = iface;
    ic.flags = 0x04 | 0x01;
    ic.iinit = ifaceInit;
    ic.cinit = ifaceCinit;
    ic.instanceTraits = {{a.QName("area"), 0x02, 1, area, 0, 0, {}}};
    a.AddClass(ic);

    // The interface method took method index 2 without a body, so from here on the two tables are
    // out of step: this constructor is method 3 but body 2.
    const std::uint32_t init = a.Function(ret, 2);
    const std::uint32_t cinit = a.Function(ret);
    const std::uint32_t get = a.Function(ret, 1, getter);
    const std::uint32_t set = a.Function(ret, 2, setter);
    const std::uint32_t defaults = a.Function(ret, 5, withDefaults);
    const std::uint32_t more = a.Function(ret, 3, rest);
    const std::uint32_t fn = a.Function(ret);
    Class sc;
    sc.name = shape;
    sc.superName = base;
    sc.flags = 0x02;  // final, not sealed: dynamic
    sc.interfaces = {iface};
    sc.iinit = init;
    sc.cinit = cinit;
    // count takes its 7 through the integer pool, with value kind 0x03. secret has type 0, which a
    // slot prints as Object. 0x22 is a getter with the override bit and 0x11 a method with the
    // final bit.
    sc.instanceTraits = {
        {a.QName("count"), 0x00, 1, intType, a.Int(7), 0x03, {}},
        {priv, 0x00, 2, 0, 0, 0, {}},
        {a.QName("area"), 0x22, 1, get, 0, 0, {}},
        {a.QName("area"), 0x03, 2, set, 0, 0, {}},
        {a.QName("describe"), 0x11, 3, defaults, 0, 0, {}},
        {a.QName("sum"), 0x01, 4, more, 0, 0, {}},
    };
    sc.classTraits = {
        {a.QName("NAME"), 0x06, 1, stringType, a.String("shape"), 0x01, {}},
        // final, as some compilers mark static methods; source refuses it there.
        {a.QName("helper"), 0x15, 2, fn, 0, 0, {}},
    };
    a.AddClass(sc);

    Code scriptInit;
    scriptInit.Op(0x47);
    const std::uint32_t sinit = a.Function(scriptInit);
    // The 0 and 1 in the class traits are class indices in AddClass order, interface first. flag
    // has value index 0, so its 0x0B is never written to the block and it prints without an
    // initial value.
    a.AddScript({sinit,
                 {{iface, 0x04, 1, 0, 0, 0, {}},
                  {shape, 0x04, 2, 1, 0, 0, {}},
                  {a.QName("flag"), 0x00, 3, a.QName("Boolean"), 0, 0x0B, {}}}});
    return a.Build();
}

// FNV-1a over the lines and their count, so that a changed split shows too.
std::uint64_t Digest(const std::vector<std::string>& lines) {
    // The start value, the multiplier and the separator are all baked into the digests expected
    // below. The 0xFF after each entry makes "ab" differ from "a" and "b".
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](unsigned char c) { h = (h ^ c) * 1099511628211ull; };
    for (const std::string& line : lines) {
        for (const char c : line) mix(static_cast<unsigned char>(c));
        mix(0xFF);
    }
    return h;
}

}  // namespace

// The printer's output stream gives back exactly what was written, across
// piece boundaries, by single characters and long runs alike, and starts
// empty again after each take.
TEST(AbcPrinter, ChunkedOutputJoinsItsPiecesExactly) {
    // The sizes sit just below, at and just above a piece boundary, and the longest one crosses it
    // several times. Size 0 leaves only the number in the first take.
    const std::size_t piece = CChunkedOutputBuffer::kPieceSize;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, piece - 1, piece, piece + 1, 3 * piece + 5}) {
        SCOPED_TRACE(size);
        std::string expected;
        // The pattern repeats every 23 characters, so pieces joined in the wrong order show unless
        // they are shifted by a multiple of 23.
        for (std::size_t k = 0; k < size; ++k) expected += static_cast<char>('a' + k % 23);
        CChunkedOutput out;
        // Half as one run, the rest character by character, then a number.
        out << expected.substr(0, size / 2);
        for (std::size_t k = size / 2; k < size; ++k) out.put(expected[k]);
        out << 1234;
        EXPECT_EQ(out.Take(), expected + "1234");
        out << "again";
        EXPECT_EQ(out.Take(), "again");
    }
}

// Numbers print as source text under a decimal comma too (the C++ global
// locale of a German user groups thousands with a point): the stream of the
// printer, a method's parameters and a function literal's, printed inside
// another body.
TEST(AbcPrinter, NumbersPrintAlikeUnderADecimalComma) {
    Assembler a;
    Code ret;
    ret.Op(0x47);
    Method wide;
    // With 1234 parameters the last generated name ends in a number long enough to be grouped; a
    // locale slip would print param1.234. The 1235 locals are these and this.
    wide.paramTypes.assign(1234, 0);
    const std::uint32_t method = a.Function(ret, 1235, wide);
    const std::uint32_t literal = a.Function(ret, 1235, wide);
    Code init;
    // The literal is created in the script's initializer and dropped, so its parameter list prints
    // inside another body, while the method prints through the script's trait. That makes the two
    // matches expected below.
    init.Op(0x40, literal).Op(0x29).Op(0x47);  // newfunction, pop
    a.AddScript({a.Function(init), {{a.QName("f"), 0x01, 1, method, 0, 0, {}}}});
    const std::vector<std::uint8_t> block = a.Build();
    const auto rows = [&] {
        CChunkedOutput out;
        out << 1234 << ' ' << 2.5;
        const std::string text = Source(block);
        const auto count = [&](const std::string& piece) {
            std::size_t n = 0;
            for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
            return n;
        };
        return std::vector<std::string>{out.Take(), std::to_string(count("param1234)")),
                                        std::to_string(count("1.234"))};
    };
    // The same rows run first without the locale change, which keeps a mistake in the block apart
    // from a locale slip.
    const std::vector<std::string> expected = {"1234 2.5", "2", "0"};
    EXPECT_EQ(rows(), expected) << "in the C locale";
    TESSEL_UNDER_DECIMAL_COMMA(comma);
    EXPECT_EQ(rows(), expected) << "under a decimal comma";
}

TEST(AbcPrinter, ClassesInterfacesAndTraits) {
    const std::string text = Source(ClassesBlock());
    ExpectHas(text, "//script count: 1\r\n//Script 0:\r\n\r\nfunction script0$init()\r\n{\r\n    return;\r\n}\r\n");
    ExpectHas(text, "public interface IShape\r\n{\r\n");
    ExpectHas(text, "\r\n    public function IShape()\r\n    {\r\n");
    ExpectHas(text, "    public function get area() : int;\r\n");
    ExpectHas(text, "final dynamic public class Shape extends Base implements IShape\r\n{\r\n");
    ExpectHas(text, "    public var count:int = 7;\r\n");
    ExpectHas(text, "    private var secret:Object;\r\n");
    ExpectHas(text, "    static public const NAME:String = \"shape\";\r\n");
    ExpectHas(text, "    public override function get area() : int\r\n    {\r\n        return;\r\n    }\r\n");
    ExpectHas(text, "    public function set area(v:int)\r\n");
    ExpectHas(text, "    public final function describe(param1:int, param2, param3:String = \"hi\", param4:int = undefined) "
                    ": String\r\n");
    ExpectHas(text, "    public function sum(first:int, ... args)\r\n");
    ExpectHas(text, "    static public function helper()\r\n");
    ExpectHas(text, "public var flag:Boolean;\r\n");
    // Slots come first, then the constructor, then methods.
    EXPECT_LT(text.find("NAME:String"), text.find("function Shape()"));
    // The piece runs on into the body because the interface prints the same getter too, closed by
    // a semicolon.
    EXPECT_LT(text.find("function Shape()"), text.find("function get area() : int\r\n    {"));
}

TEST(AbcPrinter, NamesShortenInsideAClassUnlessAmbiguous) {
    Assembler a;
    Code ret;
    ret.Op(0x47);
    // The two Points differ only in their package. Slot a gets the short name; slot b needs its
    // package, as Point is already taken by then.
    const std::uint32_t one = a.QName("Point", "geom.one");
    const std::uint32_t two = a.QName("Point", "geom.two");
    const std::uint32_t uri = a.QName("trace", "http://adobe.com/AS3/2006/builtin");
    const std::uint32_t init = a.Function(ret);
    Class c;
    c.name = a.QName("User", "app");
    c.flags = 0x01;
    c.iinit = init;
    c.cinit = a.Function(ret);
    c.instanceTraits = {{a.QName("a"), 0, 1, one, 0, 0, {}},
                        {a.QName("b"), 0, 2, two, 0, 0, {}},
                        {a.QName("c"), 0, 3, uri, 0, 0, {}}};
    a.AddClass(c);
    a.AddScript({a.Function(ret), {{c.name, 0x04, 1, 0, 0, 0, {}}}});
    const std::string text = Source(a.Build());
    ExpectHas(text, "public class User\r\n");
    ExpectHas(text, "public var a:Point;");
    ExpectHas(text, "public var b:geom.two::Point;");
    ExpectHas(text, "public var c:trace;");
}

TEST(AbcPrinter, OutOfRangeIndicesPrintNothingOrDefaults) {
    Assembler a;
    Code c;
    // getlocal 9 beyond the registers, a pool index beyond the pools, a
    // function literal of a method that does not exist.
    c.Op(0x62, 9).Op(0x2C, 999).Op(0xA0).Op(0x40, 77).Op(0xA0).Op(0x48);
    // The method keeps the default of one local, so register 9 does not exist in it and still
    // prints as _loc_9; the missing string becomes an empty literal and the missing method an
    // empty function.
    const std::uint32_t m = a.Function(c);
    a.AddScript({m, {{a.QName("x"), 0x01, 1, 555, 0, 0, {}}, {a.QName("y"), 0x04, 1, 99, 0, 0, {}}}});
    const std::string text = Source(a.Build());
    ExpectHas(text, "    return _loc_9 + \"\" + function ();\r\n");
    EXPECT_EQ(text.find("function x"), std::string::npos);
}

TEST(AbcPrinter, CutBlocksSayWhereReadingStopped) {
    std::vector<std::uint8_t> block = ClassesBlock();
    // Each body here takes nine bytes and the bodies come last, so 20 bytes remove two of them and
    // the end of a third: its exception and trait counts. The listing keeps its seven sections and
    // gains an eighth entry for the notice.
    block.resize(block.size() - 20);
    const std::string text = Source(block);
    ExpectHas(text, "// reading stopped at byte ");
    const std::vector<std::string> lines = Listing(block);
    ASSERT_EQ(lines.size(), 8u);
    ExpectHas(lines.back(), "// reading stopped at byte ");
}

TEST(AbcListing, TablesAndInstructions) {
    Assembler a;
    a.Int(-1);
    a.Int(10);
    a.Multiname(0x11, 0, 0);
    Code c;
    c.Op(0xD2).Label("top").Op(0x62, 2).Op(0x24).U8(0xFE).Op(0x2C, a.String("s")).Op(0x46, a.QName("f"), 2);
    // Byte by byte, top is 1 and end is 27. The iftrue at 10 has base 14 and goes -13; the jump at
    // 14 has base 18 and goes 9; the switch at 18 counts from itself, so its offsets are 9 too.
    // Counting instructions from 1, the targets are #2 and #10.
    c.Branch(0x11, "top").Branch(0x10, "end").Switch("end", {"end"}).Op(0x0A).Label("end").Op(0x47);
    Method m;
    m.paramTypes = {0};
    const std::uint32_t method = a.Function(c, 3, m);
    a.AddScript({method, {{a.QName("run"), 0x21, 1, method, 0, 0, {}}}});
    const std::vector<std::string> lines = Listing(a.Build());
    ASSERT_EQ(lines.size(), 7u);
    ExpectHas(lines[0], "\r\n///////////////////\r\n// Action Info   //\r\n///////////////////\r\n\r\n// info: test\r\n"
                        "// major version46\r\n// minor version16\r\n");
    // The sizes include the implicit entry: two integers list as 3, and the empty unsigned pool as
    // 1.
    ExpectHas(lines[1], "//integer table size: 3\r\n\t//[0xffffffff\t0x0000000a\t]\r\n\r\n");
    ExpectHas(lines[1], "//unsigned integer table size: 1\r\n\t//[]\r\n");
    ExpectHas(lines[1], "\t//kind: 17\t[CONSTANT_RTQnameL]\r\n");
    ExpectHas(lines[2], "//method info count: 1\r\n//Method 0:\r\n\t//method name:0()\r\n\t//return type:0\r\n"
                        "\t//method flag:0\r\n\t//param count:1\r\n\t//param type:[0\t]\r\n\r\n");
    ExpectHas(lines[5], "\t\t//trait kind: 33\r\n\t\t\t//disp index: 1\r\n\t\t\t//method index: 0\r\n");
    const std::string& bodies = lines[6];
    ExpectHas(bodies, "//method body count: 1\r\n//method body 0:\r\n\t//method info index: 0\r\n");
    ExpectHas(bodies, "\t//max regs: 3\r\n\t//scpe depth: 0\r\n");
    // Two opcodes give nearly the same text: 0xD2, whose name already holds the 2, and 0x62 with
    // operand 2. The second is a branch target and carries its number.
    ExpectHas(bodies, "]\r\n\t\t\t_as3_getlocal <2> \r\n");
    ExpectHas(bodies, "#2\t\t\t_as3_getlocal <2>\r\n");
    ExpectHas(bodies, "\t\t\t_as3_pushbyte -2\r\n");
    ExpectHas(bodies, "\t\t\t_as3_pushstring \"s\"\r\n");
    ExpectHas(bodies, "\t\t\t_as3_callproperty f(param count:2)\r\n");
        ExpectHas(bodies, "_as3_iftrue offset: -13[#2]\r\n");
    ExpectHas(bodies, "_as3_jump offset: 9[#10]\r\n");
    ExpectHas(bodies, "\t\t\t_as3_lookupswitch ");
    ExpectHas(bodies, "(0)[");
    ExpectHas(bodies, "\t\t\t_as3_OP_0x0A \r\n");
    ExpectHas(bodies, "#10\t\t\t_as3_returnvoid \r\n");
    const std::vector<std::string> withBytes = Listing(a.Build(), 1);
    ExpectHas(withBytes[6], "//d2 \r\n_as3_getlocal <2> \r\n");
}

// The listing, with and without the instruction bytes, and the source of
// two blocks, byte for byte as they have always printed: a faster printer
// must print the same text.
TEST(AbcListing, PrintsTheSameBytesAsBefore) {
    const std::vector<std::uint8_t> loops = LoopsBlock(3, 3, true);
    const std::vector<std::uint8_t> classes = ClassesBlock();
    const std::vector<std::string> listing = Listing(loops);
    ASSERT_EQ(listing.size(), 7u);
    ExpectHas(listing[1], "//integer table size: 3\r\n\t//[0xfffffff9\t0x12345678\t]\r\n\r\n"
                          "//unsigned integer table size: 2\r\n\t//[0xfedcba98\t]\r\n");
    ExpectHas(listing[6], "\t//byte code length: 48\r\n\t[0xd0\t0x30\t0x24\t0x00\t0xd5\t0x10\t");
    // The digests depend on the bytes the builders encode, so a change to LoopsBlock, ClassesBlock
    // or Build can alter them even when the printer is the same. The readable checks above narrow
    // down such a difference.
    EXPECT_EQ(Digest(listing), 0x4ce6054395a935b7ull);
    EXPECT_EQ(Digest(Listing(loops, 1)), 0xf928bb990eb30876ull);
    EXPECT_EQ(Digest(Listing(classes)), 0x801ee5e2678578ccull);
    EXPECT_EQ(Digest(Listing(classes, 1)), 0x624368ccd457c99eull);
    EXPECT_EQ(Digest({Source(loops), Source(classes)}), 0x1ed2d19714184d98ull);
}

TEST(AbcListing, EveryOpcodeHasItsName) {
    EXPECT_EQ(kAvm2Opcodes[0x47].Name, "_as3_returnvoid");
    EXPECT_EQ(kAvm2Opcodes[0xD2].Name, "_as3_getlocal <2>");
    EXPECT_EQ(kAvm2Opcodes[0x0A].Name, "_as3_OP_0x0A");
    EXPECT_EQ(kAvm2Opcodes[0xFF].Name, "_as3_decode");
    int named = 0;
    for (const Avm2Opcode& op : kAvm2Opcodes) {
        ASSERT_EQ(op.Name.rfind("_as3_", 0), 0u);
        ASSERT_NE(op.Handler, nullptr);
        if (op.Name.find("OP_0x") == std::string::npos) ++named;
    }
    EXPECT_EQ(named, 168);
    // Each opcode in a body of its own lists with its name first.
    Assembler a;
    for (int k = 0; k < 256; ++k) {
        Code c;
        // Seven zero bytes are what lookupswitch needs: three for the default, one for the count,
        // which means one case, and three for that case. Shorter instructions leave zeros over, so
        // just the first row of each body is compared.
        c.Op(static_cast<std::uint8_t>(k)).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0);
        a.Function(c);
    }
    a.AddScript({0, {}});
    const std::vector<std::string> lines = Listing(a.Build());
    ASSERT_EQ(lines.size(), 7u);
    for (int k = 0; k < 256; ++k) {
        const std::string head = "\t//method body " + std::to_string(k) + ":";
        const std::size_t body = lines[6].find("//method body " + std::to_string(k) + ":\r\n");
        ASSERT_NE(body, std::string::npos);
        // Instruction rows are indented by three tabs, so the first such run after the body's
        // heading leads to its first instruction. Comparing one character more, the space, keeps a
        // name that is merely a prefix from passing.
        const std::size_t first = lines[6].find("\t\t\t", body);
        ASSERT_EQ(lines[6].compare(first + 3, kAvm2Opcodes[k].Name.size() + 1, kAvm2Opcodes[k].Name + " "), 0)
            << k;
    }
}

TEST(AbcDriver, DecompilesAbcBlocksThroughTheInstalledPrinter) {
    InstallAbcDecompiler();
    const std::vector<std::uint8_t> block = ClassesBlock();
    CActionDecompiler driver(block.data(), static_cast<std::int32_t>(block.size()), 10, 1, 0, nullptr, 0, 2);
    const std::string source = driver.Decompile(1, 0, 4);
    ASSERT_EQ(source.rfind("\t//script count: 1\r\n", 0), 0u);
    ExpectHas(source, "final dynamic public class Shape extends Base implements IShape");
    driver.output.clear();
    ASSERT_TRUE(driver.DecompileAbc(1));
    ExpectHas(driver.output, "\t\r\n///////////////////\r\n// Action Info   //");
    ExpectHas(driver.output, "// Method Body    //");
}
