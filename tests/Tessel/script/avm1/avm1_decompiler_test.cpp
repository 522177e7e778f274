// The texts the decompiler prints for hand-written byte code.

#include "Tessel/script/avm1/avm1_decompiler.h"

#include <gtest/gtest.h>

#include <string>

#include "Tessel/script/avm1/block_printer.h"
#include "avm1_test_bytes.h"
#include "support/decimal_comma.h"

using namespace avm1_test;

namespace {

// The block printed, its line ends as '\n' alone.
Avm1PrintResult Printed(const Bytes& code, int version = 6, int kind = 1) {
    Avm1Block block;
    // The block holds a raw pointer into code, so the vector has to outlive the print call. A
    // temporary written in a test's argument lives to the end of its full expression, which is
    // long enough.
    block.data = code.data();
    block.length = static_cast<std::int32_t>(code.size());
    block.swfVersion = version;
    // Kind 1 prints bare statements. Kinds 2 to 4 add event or #initclip lines around them, as the
    // rows of block_printer_test.cpp show, so the texts in this file hold for kind 1 alone.
    block.kind = kind;
    // The empty braces take the default options. The expected texts rest on them: four spaces of
    // indent, braces on their own lines and closing comments such as "// end if". A changed
    // default breaks the tables below.
    Avm1PrintResult result = PrintAvm1Block(block, {});
    // The printer ends its lines with "\r\n". Only the text is changed here; playsAsPrinted stays
    // as the printer set it, so callers can compare the two.
    std::erase(result.text, '\r');
    return result;
}

// Drops playsAsPrinted, for tests that compare the text alone. A test that needs the flag calls
// Printed instead.
std::string Print(const Bytes& code, int version = 6, int kind = 1) { return Printed(code, version, kind).text; }

// One row of a table. The name only labels a failure, and text is the whole expected output with
// '\n' line ends, compared for equality and not searched. Code may be empty: the first row of
// kStatements prints nothing from no bytes.
struct Case {
    const char* name;
    Bytes code;
    const char* text;
};

// Both kStatements and kControlFlow run through this one fixture, so a row added to either gets
// the text check and the playsAsPrinted check without more code.
class Avm1Texts : public ::testing::TestWithParam<Case> {};

// The text says where it plays otherwise than the byte code exactly when
// the result asks for the byte code to be kept.
bool SaysItPlaysOtherwise(const std::string& text) {
    // Either phrase counts as a notice. The first is shared by the notes on loops and on the next
    // statement, the second marks a text that was cut short. The milder note that a pass "leaves a
    // value on the stack, which the next pass takes as its name" matches neither when it stands
    // alone, so such a loop still counts as playing as printed. Rewording a notice in the printer
    // means changing these phrases too.
    return text.find("does not play as its byte code does") != std::string::npos ||
           text.find("too large to show") != std::string::npos;
}

TEST_P(Avm1Texts, PrintAsTheAuthorWrites) {
    const Case& c = GetParam();
    const Avm1PrintResult printed = Printed(c.code);
    EXPECT_EQ(printed.text, c.text) << c.name;
    // Checks both directions: a notice with the flag true fails, and so does a flag of false with
    // no notice in the text. It looks at the printed text and not at c.text, so it still tells
    // something when the line above fails.
    EXPECT_EQ(printed.playsAsPrinted, !SaysItPlaysOtherwise(printed.text)) << c.name;
}

// Rows are read as stack programs. In "register stores declare once", 0x87 copies the top of the
// stack to register 1 without popping it, and 0x17 drops it; the first store prints "var _loc1 =
// 10;" and the second, finding the name declared, "_loc1 = 11;". In "goto forms" the frame inside
// 0x81 counts from 0, so 4 followed by Play prints gotoAndPlay(5), while the 3 pushed for 0x9F is
// printed unchanged. In "constant pool", index 7 lies past the two names and prints as NULL.
const Case kStatements[] = {
    {"empty record", {}, ""},
    {"end marker only", {0x00}, ""},
    {"unknown codes are skipped", Cat({Op(0x02), Action(0xA5, {1, 2, 3}), Op(0x07)}), "stop ();\n"},
    {"trace of a string", Cat({Push({PStr("hi")}), Op(0x26), Op(0)}), "trace (\"hi\");\n"},
    {"assignment", Cat({Push({PStr("x"), PInt(5)}), Op(0x1D)}), "x = 5;\n"},
    {"increment statement", Cat({Push({PStr("x"), PStr("x")}), Op(0x1C), Op(0x50), Op(0x1D)}), "++x;\n"},
    {"string add keeps quotes", Cat({Push({PStr("s"), PStr("a"), PStr("b")}), Op(0x21), Op(0x1D)}),
     "s = \"a\" add \"b\";\n"},
    {"coerced add", Cat({Push({PStr("s"), PStr("1"), PStr("2")}), Op(0x0A), Op(0x1D)}), "s = 1 + 2;\n"},
    {"a coerced text that is no number stays text inside a conversion",
     Cat({Push({PStr("s"), PStr("300"), PStr("150a")}), Op(0x0A), Op(0x1D)}), "s = 300 + Number(\"150a\");\n"},
    {"unary minus", Cat({Push({PStr("s"), PInt(0), PStr("x")}), Op(0x1C), Op(0x0B), Op(0x1D)}), "s = -x;\n"},
    {"precedence", Cat({Push({PStr("s"), PStr("a")}), Op(0x1C), Push({PStr("b")}), Op(0x1C), Op(0x47),
                        Push({PStr("c")}), Op(0x1C), Op(0x0C), Op(0x1D)}),
     "s = (a + b) * c;\n"},
    {"constant pool", Cat({Pool({"x", "y"}), Push({PConst(0), PConst(1), PConst(7)}), Op(0x1C), Op(0x1D), Op(0x17)}),
     "y = NULL;\n\"x\";\n"},
    {"register stores declare once", Cat({Push({PInt(10)}), Action(0x87, {1}), Op(0x17), Push({PInt(11)}),
                                          Action(0x87, {1}), Op(0x17), Push({PReg(1)}), Op(0x26)}),
     "var _loc1 = 10;\n_loc1 = 11;\ntrace (_loc1);\n"},
    {"goto forms", Cat({Action(0x81, U16(0)), Action(0x8C, Str("end")), Push({PInt(3)}), Action(0x9F, {1}),
                        Action(0x81, U16(4)), Op(0x06)}),
     "gotoAndStop(1);\ngotoAndStop(\"end\");\ngotoAndPlay(3);\ngotoAndPlay(5);\n"},
    {"url forms", Cat({Action(0x83, Cat({Str("FSCommand:quit"), Str("")})), Action(0x83, Cat({Str("a.swf"), Str("_level2")})),
                       Action(0x83, Cat({Str("http://x"), Str("_blank")})), Push({PStr(""), PStr("_level3")}),
                       Action(0x9A, {0})}),
     "fscommand(\"quit\");\nloadMovieNum(\"a.swf\", 2);\ngetURL(\"http://x\", \"_blank\");\nunloadMovieNum(3);\n"},
    {"property out of range prints its number", Cat({Push({PStr(""), PInt(40)}), Op(0x22), Op(0x26)}),
     "trace (getProperty(\"\", 40));\n"},
    {"property of the current clip by a variable",
     Cat({Push({PStr(""), PStr("i")}), Op(0x1C), Op(0x22), Op(0x26), Push({PStr(""), PStr("i")}), Op(0x1C), Push({PInt(5)}),
          Op(0x23)}),
     "trace (getProperty(\"\", eval(\"i\")));\nsetProperty(\"\", eval(\"i\"), 5);\n"},
    {"properties", Cat({Push({PStr("clip"), PInt(0), PInt(10)}), Op(0x23), Push({PStr(""), PInt(13)}), Op(0x22), Op(0x26)}),
     "setProperty(\"clip\", _x, 10);\ntrace (_name);\n"},
    {"numbers read back exactly", Cat({Push({PDouble(1.5)}), Op(0x26), Push({PDouble(0.123456789)}), Op(0x26),
                                       Push({PDouble(1e-20)}), Op(0x26), Push({PFloat(0.1f)}), Op(0x26),
                                       Push({PDouble(1.7976931348623157e308)}), Op(0x26)}),
     "trace (1.500000E+00);\ntrace (0.123456789);\ntrace (0);\ntrace (0.10000000149011612);\ntrace (Number.MAX_VALUE);\n"},
    {"escapes", Cat({Push({PStr("a\tb\x01\x1f\"q\"\xC3\xA9\xE0")}), Op(0x26)}),
     "trace (\"a\\tb\\x01\\x1f\\\"q\\\"\xC3\xA9\xE0\");\n"},
    {"placeholder text in a string stays text", Cat({Push({PStr("@%@function f()@%@0@%@")}), Op(0x26)}),
     "trace (\"@%@function f()@%@0@%@\");\n"},
    {"var forms", Cat({Push({PStr("a"), PInt(1)}), Op(0x3C), Push({PStr("b")}), Op(0x41)}), "var a = 1;\nvar b;\n"},
    {"method call and new", Cat({Push({PInt(2), PInt(1), PInt(2), PStr("o")}), Op(0x1C), Push({PStr("m")}), Op(0x52),
                                 Op(0x26), Push({PInt(0), PStr("Array")}), Op(0x40), Op(0x26)}),
     "trace (o.m(1, 2));\ntrace (new Array());\n"},
};
// The prefix has to differ from the one kControlFlow uses, as both instantiate the same suite. In
// the property rows above the index picks a name: 0 gives _x and 13 gives _name, and a read from
// the empty target shrinks to the bare _name. Index 40 has no name, so the getProperty call stays
// with its number.
INSTANTIATE_TEST_SUITE_P(Statements, Avm1Texts, ::testing::ValuesIn(kStatements));

// Offsets count from the end of the jump action, so a changed body needs new numbers. In "while",
// If(12) skips the 6 byte Push, the 1 byte trace and the 5 byte Jump; Jump(-25) goes back over
// those 12 and the 13 bytes of the test. The Not (0x12) before If makes it leave when a is false,
// so the printed condition is plain a. In "do while" there is no Not, and If(-19) itself jumps
// back while a holds, over 6 + 1 + 6 + 1 + 5 bytes.
const Case kControlFlow[] = {
    {"if", Cat({Push({PStr("a")}), Op(0x1C), Op(0x12), If(7), Push({PStr("x")}), Op(0x26), Op(0)}),
     "if (a)\n{\n    trace (\"x\");\n} // end if\n"},
    {"if else", Cat({Push({PStr("a")}), Op(0x1C), Op(0x12), If(12), Push({PStr("x")}), Op(0x26), Jump(7),
                     Push({PStr("y")}), Op(0x26), Op(0)}),
     "if (a)\n{\n    trace (\"x\");\n}\nelse\n{\n    trace (\"y\");\n} // end else if\n"},
    {"while", Cat({Push({PStr("a")}), Op(0x1C), Op(0x12), If(12), Push({PStr("x")}), Op(0x26), Jump(-25), Op(0)}),
     "while (a)\n{\n    trace (\"x\");\n} // end while\n"},
    {"do while", Cat({Push({PStr("x")}), Op(0x26), Push({PStr("a")}), Op(0x1C), If(-19), Op(0)}),
     "do\n{\n    trace (\"x\");\n} while (a)\n"},
    // Passes of a for...in that leave the stack otherwise on some paths than on
    // others, or take names off it, have no printed form that plays alike.
    {"value left in a branch of a for...in",
     Cat({ForIn("p", Cat({Push({PStr("c")}), Op(0x1C), Op(0x12), If(12), Push({PInt(0), PStr("h")}), Op(0x3D)})),
          Op(0)}),
     "// The passes of this loop leave the stack unevenly: the loop below does not play as its byte code does, so "
     "the movie keeps this script's byte code.\n"
     "for (k in p)\n{\n    if (c)\n    {\n        h();\n    } // end if\n} // end of for...in\n"},
    {"name taken by a pass of a for...in",
     Cat({ForIn("p", Cat({Op(0x17), Push({PStr("k")}), Op(0x1C), Op(0x26)})), Op(0)}),
     "// The passes of this loop leave the stack unevenly: the loop below does not play as its byte code does, so "
     "the movie keeps this script's byte code.\n"
     "for (k in p)\n{\n    null;\n    trace (k);\n} // end of for...in\n"},
    // The name taken off the stack by a copy and a swap.
    {"call left in a for...in read without a register",
     Cat({Push({PStr("o")}), Op(0x1C), Op(0x55), Op(0x4C), Push({PNull()}), Op(0x49), If(25), Push({PStr("k")}),
          Op(0x4D), Op(0x1D), Push({PInt(0), PStr("h")}), Op(0x3D), Jump(-36), Op(0)}),
     "// Each pass of this loop leaves a value on the stack, which the next pass takes as its name.\n"
     "for (forin_next in o)\n{\n    do\n    {\n        k = forin_next;\n        forin_next = h();\n"
     "    } while (forin_next != null)\n    break;\n} // end of for...in\ndelete forin_next;\n"},
    // Code after such a loop that reads below its own values reads what the passes left.
    {"value read after a for...in whose passes left values",
     Cat({ForIn("p", Cat({Push({PInt(0), PStr("h")}), Op(0x3D)})), Op(0x26), Push({PStr("x")}), Op(0x26), Op(0)}),
     "// Each pass of this loop leaves a value on the stack, which the next pass takes as its name.\n"
     "for (forin_next in p)\n{\n    do\n    {\n        k = forin_next;\n        forin_next = h();\n"
     "    } while (forin_next != null)\n    break;\n} // end of for...in\ndelete forin_next;\n"
     "// The next statement reads what a loop above left on the stack: it does not play as its byte code does, so "
     "the movie keeps this script's byte code.\n"
     "trace (null);\ntrace (\"x\");\n"},
    // A body that reads the name where it is left, and stores it nowhere.
    {"call left in a for...in that stores no name",
     Cat({Push({PStr("o")}), Op(0x1C), Op(0x55), Action(0x87, {0}), Push({PNull()}), Op(0x49), If(23), Push({PReg(0)}),
          Op(0x26), Push({PInt(0), PStr("h")}), Op(0x3D), Jump(-37), Op(0)}),
     "// Each pass of this loop leaves a value on the stack, which the next pass takes as its name: the loop below "
     "does not play as its byte code does, so the movie keeps this script's byte code.\n"
     "while (o != null)\n{\n    trace (o);\n    forin_next = h();\n} // end while\n"},
};
// Five rows above upset the stack in a for...in. Four of them carry the notice that
// SaysItPlaysOtherwise looks for, so they expect playsAsPrinted to be false. "call left in a
// for...in read without a register" expects true: its printed form follows the stack. The outer
// loop supplies the first name, the inner do loop feeds each result of h() back as the next name
// until it is null, and the break then keeps the outer loop from taking a second name.
INSTANTIATE_TEST_SUITE_P(ControlFlow, Avm1Texts, ::testing::ValuesIn(kControlFlow));

// Numbers print as in the C locale under a decimal comma too: "1,5" would
// compile as a sequence expression. A coerced text that only a decimal
// comma makes a number stays text.
TEST(Avm1Decompiler, NumbersPrintAlikeUnderADecimalComma) {
    // The numbers go into the byte code as bits, so the locale can only act on the printing. Six
    // digits are enough for 1.5, which prints as 1.500000E+00. For 0.123456789 they would give
    // 1.234568E-01, another number, so the longer form is printed. The text "1,5" is the risky
    // input: read under a decimal comma it would pass as a number and lose its Number(...)
    // wrapper.
    const Case rows[] = {
        {"a double", Cat({Push({PStr("x"), PDouble(1.5)}), Op(0x1D)}), "x = 1.500000E+00;\n"},
        {"a double in a sum", Cat({Push({PStr("y"), PDouble(2.75), PInt(1)}), Op(0x47), Op(0x1D)}),
         "y = 2.750000E+00 + 1;\n"},
        {"a float", Cat({Push({PStr("f"), PFloat(0.5f)}), Op(0x1D)}), "f = 0.500000;\n"},
        {"coerced texts", Cat({Push({PStr("s"), PStr("1,5"), PStr("2.5")}), Op(0x0A), Op(0x1D)}),
         "s = Number(\"1,5\") + 2.5;\n"},
        {"a double that %E does not read back", Cat({Push({PStr("z"), PDouble(0.123456789)}), Op(0x1D)}),
         "z = 0.123456789;\n"},
    };
    // This pass has to come before the macro below. It shows that the rows hold without a decimal
    // comma, so a failure in the second loop alone points at a conversion that follows the locale.
    for (const Case& row : rows) EXPECT_EQ(Print(row.code), row.text) << row.name << ", in the C locale";
    TESSEL_UNDER_DECIMAL_COMMA(comma);
    for (const Case& row : rows) EXPECT_EQ(Print(row.code), row.text) << row.name << ", under a decimal comma";
}

// Follows one function literal through both stages: the walk leaves a placeholder and keeps the
// header in a table, and the block printer then puts the body where the placeholder stood.
TEST(Avm1Decompiler, FunctionPlaceholderAndTable) {
    // var f = function (a, b) { return a; };
    const Bytes body = Cat({Push({PStr("a")}), Op(0x1C), Op(0x3E)});
    // The body is not part of this action's payload. The last U16 gives its length, here 8 bytes
    // (6 for the Push, then GetVariable and Return), and the body must follow directly, as in the
    // next line. The empty name makes the function a value on the stack instead of a declaration.
    const Bytes define = Action(0x9B, Cat({Str(""), U16(2), Str("a"), Str("b"), U16(static_cast<int>(body.size()))}));
    const Bytes code = Cat({Push({PStr("f")}), define, body, Op(0x3C)});
    CAvm1Decompiler d(code.data(), static_cast<std::int32_t>(code.size()), 6);
    // Fills the lines and the function table; the count and the headers below are read only after
    // it.
    d.Decompile();
    // An assertion that stops the test, because header 0 is dereferenced on the next line.
    ASSERT_EQ(d.FunctionCount(), 1);
    // The placeholder is the byte 0x01, the header, 0x01, the index in the table and 0x01 again.
    // The literals are split on purpose: a hex escape takes in all hex digits that follow, so
    // "\x01f" would be the single character 0x1f, and "\x01" joined to "0" would lose the index.
    EXPECT_EQ(d.FunctionHeader(0)->Text, std::string("\x01" "function (a, b)\x01" "0\x01"));
    // An index past the table gives a null pointer, so a caller can probe it without checking the
    // count first.
    EXPECT_EQ(d.FunctionHeader(5), nullptr);
    // With the placeholder replaced, the closing brace takes the semicolon of the var statement,
    // since the function is a value inside it.
    EXPECT_EQ(Print(code), "var f = function (a, b)\n{\n    return (a);\n};\n");
}

TEST(Avm1Decompiler, JumpIntoTheNextActionResumesThere) {
    // The Jump lands on the Push's second length byte: the Push is not read.
    const Bytes code = Cat({{0x99, 0x02, 0x00, 0x02, 0x00}, {0x96, 0x06, 0x00, 0x07, 0x00, 0x00, 0x00}});
    CAvm1Decompiler d(code.data(), static_cast<std::int32_t>(code.size()), 6);
    d.Decompile();
    // A line with code 0x96 would mean that the walk had gone on to the action after the Jump
    // instead of to its target. No lines at all also satisfies this.
    for (const CCodeLine& line : d.Lines()) EXPECT_NE(line.Opcode, 0x96);
}

// The function body is a single trace with nothing pushed before it. Its stack starts empty, so
// the missing operand prints as null, although "outside" still lies on the stack of the enclosing
// code. Were the stacks shared, the text would be trace ("outside").
TEST(Avm1Decompiler, PopInsideAFunctionDoesNotReachOutside) {
    const Bytes body = Cat({Op(0x26)});
    const Bytes code = Cat({Push({PStr("outside")}), Action(0x9B, Cat({Str("f"), U16(0), U16(1)})), body});
    EXPECT_EQ(Print(code), "function f()\n{\n    trace (null);\n} // End of the function\n");
}

TEST(Avm1Decompiler, IfFrameLoadedClosesAfterItsActions) {
    // The payload holds the frame as a U16 of 1, printed as 2 because frames count from 0 in the
    // byte code, and then a count of 2 actions. Play and Stop use up the count, so the brace
    // closes before nextFrame.
    const Bytes code = Cat({Action(0x8A, {1, 0, 2}), Op(0x06), Op(0x07), Op(0x04)});
    EXPECT_EQ(Print(code), "ifFrameLoaded(2)\n{\n    play ();\n    stop ();\n} // End of ifFrameLoaded\nnextFrame ();\n");
}

TEST(Avm1Decompiler, OpenTellTargetIsClosedAtTheEnd) {
    // No second 0x8B follows to end the target, so only the end of the record can close the brace.
    // Without that the printed text would not compile.
    const Bytes code = Cat({Action(0x8B, Str("/clip")), Op(0x07)});
    EXPECT_EQ(Print(code), "tellTarget(\"/clip\")\n{\n    stop ();\n} // End of TellTarget\n");
}

TEST(Avm1Decompiler, HostileRecordsStayCheap) {
    // Dup and Add double the text each time; the budget stops the walk.
    Bytes code = Push({PStr("x")});
    // Each round turns the top of the stack t into t + t, so k rounds give 2 to the power k copies
    // of x. After 28 rounds the names alone would fill 256 MiB, and 4000 rounds are asked for,
    // from only 8000 bytes of code.
    for (int k = 0; k < 4000; ++k) {
        code.push_back(0x4C);
        code.push_back(0x47);
    }
    // The trace takes the sum off the stack, which makes it part of a statement that has to be
    // printed.
    code.push_back(0x26);
    const Avm1PrintResult printed = Printed(code);
    const std::string& text = printed.text;
    // The bound is 256 MiB, far above any sensible script. It tells a bounded walk from a doubling
    // one and does not pin the budget itself.
    EXPECT_LT(text.size(), size_t{256} << 20);
    // What the text leaves out the movie keeps as byte code.
    EXPECT_NE(text.find("too large to show"), std::string::npos);
    // A text that was cut short cannot replace the byte code, so the flag has to be false together
    // with the notice.
    EXPECT_FALSE(printed.playsAsPrinted);
    // Deeply nested functions.
    Bytes nested;
    // Each definition takes 9 bytes: 3 of action header, 2 for the name "f" and two U16 values.
    // With rest * 9 as its length, every function holds all the later ones and reaches 9 bytes
    // past the end of the record, so the lengths also have to be clipped. The largest, 3000 * 9 =
    // 27000, still fits the U16.
    for (int k = 0; k < 3000; ++k) {
        const int rest = 3000 - k;
        Bytes def = Action(0x9B, Cat({Str("f"), U16(0), U16(rest * 9)}));
        nested.insert(nested.end(), def.begin(), def.end());
    }
    const std::string nestedText = Print(nested);
    // Only the first header is looked for. The point is that 3000 levels return at all, and how
    // deep the printed nesting goes is left open.
    EXPECT_NE(nestedText.find("function f()"), std::string::npos);
}

}  // namespace

// Forms from other writers that the compiler's source forms must reproduce.
struct VersionCase {
    const char* name;
    // The movie version the row is printed for. It is part of the row because the same bytes can
    // be read differently: rows here use 4 for the old operators, 7 for a function with parameters
    // in registers and 8 for a class guard, the others 6.
    int version;
    Bytes code;
    const char* text;
};

class Avm1WriterForms : public ::testing::TestWithParam<VersionCase> {};

// Compares the text alone; playsAsPrinted is not looked at for these rows, unlike in Avm1Texts.
TEST_P(Avm1WriterForms, PrintSoThatTheyCompileToTheSameEffect) {
    const VersionCase& c = GetParam();
    EXPECT_EQ(Print(c.code, c.version), c.text) << c.name;
}

// Leaves the name "s", the value of a and the value of b on the stack, so a row adds one binary
// operator and SetVariable (0x1D). It has to stand above kWriterForms, whose rows copy it: objects
// in one file are initialized in the order of their definitions.
const Bytes kVariablesAB = Cat({Push({PStr("s"), PStr("a")}), Op(0x1C), Push({PStr("b")}), Op(0x1C)});

// In "loop entered at its test", Jump(16) passes over the 16 byte update (10 + 1 + 4 + 1) to the
// test. The last Jump(-44) goes back over body, test and update (11 + 17 + 16) and so lands on the
// update, which is why it prints as the last statement of the while body. The nested row does this
// twice. In the depth row the printer takes off the 16384 that the source form adds: 16390 becomes
// 6, while a depth known only at run time, or given as text, gets "- 16384" written after it.
const VersionCase kWriterForms[] = {
    // The first player's operators convert both operands to numbers.
    {"old add converts both operands", 6, Cat({kVariablesAB, Op(0x0A), Op(0x1D)}), "s = Number(a) + Number(b);\n"},
    // Its equals converts the right operand first, its add and less than the left.
    {"old equals converts both operands, the right one first", 6, Cat({kVariablesAB, Op(0x0E), Op(0x1D)}),
     "s = Number(b) == Number(a);\n"},
    {"old equals with one literal keeps its order", 4,
     Cat({Push({PStr("s"), PStr("a")}), Op(0x1C), Push({PInt(5)}), Op(0x0E), Op(0x1D)}), "s = Number(a) == 5;\n"},
    {"old less than gives no undefined", 6, Cat({kVariablesAB, Op(0x0F), Op(0x1D)}),
     "s = !!(Number(a) < Number(b));\n"},
    {"old comparisons give truth values in the first player's movies too", 4, Cat({kVariablesAB, Op(0x0F), Op(0x1D)}),
     "s = !!(Number(a) < Number(b));\n"},
    {"a text with a leading zero stays text", 6, Cat({Push({PStr("s"), PStr("010"), PStr("1")}), Op(0x0A), Op(0x1D)}),
     "s = Number(\"010\") + 1;\n"},
    // Declarations whose names are paths to other clips.
    {"declared path with a value", 6, Cat({Push({PStr("/:v"), PStr("x")}), Op(0x3C)}), "set(\"/:v\", \"x\");\n"},
    {"declared path alone", 6, Cat({Push({PStr("_root.m")}), Op(0x41)}),
     "set(\"_root.m\", eval(\"_root.m\"));\n"},
    // A constructor kept in register 0 while its members are set.
    {"constructor in register 0", 6,
     Cat({Push({PStr("_global")}), Op(0x1C), Push({PStr("C")}), Action(0x9B, Cat({Str(""), U16(0), U16(0)})),
          Action(0x87, {0}), Op(0x4F), Push({PReg(0), PStr("prototype")}), Op(0x4E), Action(0x87, {1}), Op(0x17),
          Push({PReg(0), PStr("a"), PInt(1)}), Op(0x4F), Push({PReg(0), PStr("b"), PInt(2)}), Op(0x4F)}),
     "_global.C = function ()\n{\n};\nvar _loc1 = _global.C.prototype;\n_global.C.a = 1;\n_global.C.b = 2;\n"},
    // An enumeration whose names pass through a register.
    {"for-in through a register", 6,
     Cat({Push({PStr("o")}), Op(0x1C), Op(0x55), Action(0x87, {2}), Push({PNull()}), Op(0x49), If(21), Push({PReg(2)}),
          Action(0x87, {3}), Op(0x17), Push({PReg(3)}), Op(0x26), Jump(-35), Op(0)}),
     "for (var _loc3 in o)\n{\n    trace (_loc3);\n} // end of for...in\n"},
    // Functions stored and called under slash paths.
    {"function under a path", 6,
     Cat({Action(0x9B, Cat({Str("/:f"), U16(0), U16(7)})), Push({PStr("x")}), Op(0x26)}),
     "set(\"/:f\", function ()\n{\n    trace (\"x\");\n});\n"},
    {"call under a path", 6, Cat({Push({PInt(0), PStr("/:foo")}), Op(0x3D), Op(0x17)}), "eval(\"/:foo\")();\n"},
    // Variables named as clip properties, which the bare name would not reach.
    {"variable named as a property", 6,
     Cat({Push({PStr("_x")}), Op(0x1C), Op(0x26), Push({PStr("_alpha"), PInt(5)}), Op(0x1D)}),
     "trace (eval(\"_x\"));\nset(\"_alpha\", 5);\n"},
    {"with on a text", 6, Cat({Push({PStr("STRING")}), Action(0x94, U16(13)), Push({PStr("length")}), Op(0x1C), Op(0x26), Op(0)}),
     "with (\"STRING\")\n{\n    trace (length);\n} // End of with\n"},
    // A test whose failing branch drops a call's result before its jump is no switch.
    {"if else ending in a dropped call", 6,
     Cat({Push({PStr("a")}), Op(0x1C), Push({PInt(1)}), Op(0x49), If(19), Push({PInt(0), PStr("no")}), Op(0x3D),
          Op(0x17), Jump(15), Push({PInt(0), PStr("yes")}), Op(0x3D), Op(0x17), Op(0)}),
     "if (a != 1)\n{\n    no();\n}\nelse\n{\n    yes();\n} // end else if\n"},
    // A loop entered by a jump over its update to the test: the update runs after each pass.
    {"loop entered at its test", 6,
     Cat({Push({PInt(0)}), Action(0x87, {1}), Op(0x17), Jump(16), Push({PReg(1), PInt(1)}), Op(0x47), Action(0x87, {1}),
          Op(0x17), Push({PReg(1), PInt(5)}), Op(0x48), Op(0x12), If(11), Push({PReg(1)}), Op(0x26), Jump(-44), Op(0)}),
     "var _loc1 = 0;\nwhile (_loc1 < 5)\n{\n    trace (_loc1);\n    _loc1 = _loc1 + 1;\n} // end while\n"},
    {"nested loops entered at their tests", 6,
     Cat({Push({PInt(0)}), Action(0x87, {1}), Op(0x17), Jump(16), Push({PReg(1), PInt(1)}), Op(0x47), Action(0x87, {1}),
          Op(0x17), Push({PReg(1), PInt(2)}), Op(0x48), Op(0x12), If(67), Push({PInt(0)}), Action(0x87, {2}), Op(0x17),
          Jump(16), Push({PReg(2), PInt(1)}), Op(0x47), Action(0x87, {2}), Op(0x17), Push({PReg(2), PInt(2)}), Op(0x48),
          Op(0x12), If(11), Push({PReg(2)}), Op(0x26), Jump(-44), Jump(-100), Op(0)}),
     "var _loc1 = 0;\nwhile (_loc1 < 2)\n{\n    var _loc2 = 0;\n    while (_loc2 < 2)\n    {\n        trace (_loc2);\n"
     "        _loc2 = _loc2 + 1;\n    } // end while\n    _loc1 = _loc1 + 1;\n} // end while\n"},
    {"name looked up from a register", 6, Cat({Push({PStr("a")}), Action(0x87, {1}), Op(0x17), Push({PReg(1)}), Op(0x1C), Op(0x26)}),
     "var _loc1 = \"a\";\ntrace (eval(_loc1));\n"},
    // Depths the source form's 16384 was not added to.
    {"duplicate at a depth without the offset", 6,
     Cat({Push({PStr("child"), PStr("c"), PInt(0), PStr("getNextHighestDepth")}), Op(0x3D), Op(0x24),
          Push({PStr("child"), PStr("d"), PStr("5")}), Op(0x24), Push({PStr("child"), PStr("e"), PInt(16390)}), Op(0x24)}),
     "duplicateMovieClip(\"child\", \"c\", getNextHighestDepth() - 16384);\n"
     "duplicateMovieClip(\"child\", \"d\", \"5\" - 16384);\nduplicateMovieClip(\"child\", \"e\", 6);\n"},
    {"name set through a register", 6,
     Cat({Push({PStr("a")}), Action(0x87, {1}), Op(0x17), Push({PReg(1), PInt(3)}), Op(0x1D)}),
     "var _loc1 = \"a\";\nset(_loc1, 3);\n"},
    {"name set through a parameter in a register", 7,
     Cat({Action(0x8E, Cat({Str("f"), U16(2), {3}, U16(0x2A), {2}, Str("path"), {1}, Str("val"),
                            U16(static_cast<int>(Push({PReg(2), PReg(1)}).size()) + 1)})),
          Push({PReg(2), PReg(1)}), Op(0x1D)}),
     "function f(path, val)\n{\n    set(path, val);\n} // End of the function\n"},
    // A test of a bare name is the guard of a class only when _global gets that name next.
    {"test of a name that guards another name", 8,
     Cat({Push({PStr("a")}), Op(0x1C), Op(0x12), Op(0x12), If(25), Push({PStr("_global")}), Op(0x1C),
          Push({PStr("b"), PInt(1)}), Op(0x4F), Op(0)}),
     "if (!a)\n{\n    _global.b = 1;\n} // end if\n"},
    // startDrag's lock and constraint are true only when they give the number 1.
    {"startDrag with literals other than 1", 6,
     Cat({Push({PInt(10), PInt(20), PInt(30), PInt(40), PInt(2), PInt(2), PStr("a")}), Op(0x27),
          Push({PInt(1), PDouble(1.0), PStr("b")}), Op(0x27)}),
     "startDrag (\"a\", false);\nstartDrag (\"b\", true, 10, 20, 30, 40);\n"},
    {"startDrag with a text for its lock", 6,
     Cat({Push({PInt(0), PStr("1"), PStr("a")}), Op(0x27)}), "startDrag (\"a\", \"1\");\n"},
    // Texts as property indices are read by the player as the movie's version reads them.
    {"texts as property indices", 6,
     Cat({Push({PStr(""), PStr("12")}), Op(0x22), Op(0x26), Push({PStr(""), PStr("013")}), Op(0x22), Op(0x26),
          Push({PStr("a"), PStr("_x"), PInt(1)}), Op(0x23)}),
     "trace (_framesloaded);\ntrace (getProperty(\"\", String(\"013\")));\n"
     "setProperty(\"a\", String(\"_x\"), 1);\n"},
    {"frame of a path given as text", 6, Cat({Push({PStr("/:3")}), Action(0x9F, {0})}), "gotoAndStop(String(\"/:3\"));\n"},
};
// The two calls in "startDrag with literals other than 1" share one stack. The first takes "a" and
// two values of 2; neither is 1, so the lock prints as false and no bounds are read. Its 10, 20,
// 30 and 40 therefore stay behind, and the second call, whose constraint is 1, takes them as its
// bounds. Its lock, the double 1.0, counts as 1 and prints as true.
INSTANTIATE_TEST_SUITE_P(OtherWriters, Avm1WriterForms, ::testing::ValuesIn(kWriterForms));

namespace {

TEST(Avm1Decompiler, Player6ClassWhosePrototypeIsASuperclassInstance) {
    // Player 6 has no Extends action: _global.B.prototype = r2 = new A(), the
    // instance passing through the register the methods are then set on.
    const Bytes method = Cat({Push({PStr("x")}), Op(0x26)});
    // Three stores follow one another: the constructor at _global.B, new A() as its prototype, and
    // f on that instance through register 2. StoreRegister (0x87) leaves its value on the stack,
    // so the SetMember (0x4F) after it stores the same instance. The bytes of the method follow
    // their definition directly, with the size given in it.
    const Bytes body = Cat({Push({PStr("_global")}), Op(0x1C), Push({PStr("B")}),
                            Action(0x9B, Cat({Str(""), U16(0), U16(0)})), Action(0x87, {1}), Op(0x4F),
                            Push({PStr("_global")}), Op(0x1C), Push({PStr("B")}), Op(0x4E),
                            Push({PStr("prototype"), PInt(0), PStr("A")}), Op(0x40), Action(0x87, {2}), Op(0x4F),
                            Push({PReg(2), PStr("f")}),
                            Action(0x9B, Cat({Str(""), U16(0), U16(static_cast<int>(method.size()))})), method,
                            Op(0x4F)});
    // The guard reads _global.B, negates it twice and jumps over the whole body if the class is
    // there already. The offset is the exact size of the body, so the jump lands on the end
    // marker; the size has to be computed because the body is built from parts.
    const Bytes code = Cat({Pool({}), Push({PStr("_global")}), Op(0x1C), Push({PStr("B")}), Op(0x4E), Op(0x12), Op(0x12),
                            If(static_cast<int>(body.size())), body, Op(0x00)});
    // The superclass is read from the new A() given to the prototype. The register store stays
    // visible only as a comment, since a class body can hold declarations but no statements.
    EXPECT_EQ(Print(code),
              "class B extends A\n{\n    function B()\n    {\n    } // End of the function\n    // var _loc2 = new A();\n"
              "    function f()\n    {\n        trace (\"x\");\n    } // End of the function\n} // End of Class\n");
}

}  // namespace

namespace {

// Reads two digits and steps over one separator, so every byte but the last needs exactly one
// space after it, also where two string literals meet. For "17 00" the loop takes positions 0 and
// 3 and stops at 6. An empty string gives no bytes, and text that does not start as a hex number
// makes std::stoi throw.
Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 3)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(at, 2), nullptr, 16)));
    return out;
}

TEST(Avm1Decompiler, FunctionLiteralInAStaticMethodReadsThroughItsOwnThis) {
    // class M { var x; static function make(o) { o.h = function () { return this.x; }; } }
    // as the project's compiler writes it for player 8: the literal keeps this in register 1.
    const Bytes code = FromHex(
        "88 30 00 08 00 5F 67 6C 6F 62 61 6C 00 4D 00 70 72 6F 74 6F 74 79 70 65 00 6D 61 6B 65 00 6F 00 68 00 78 00 "
        "41 53 53 65 74 50 72 6F 70 46 6C 61 67 73 00 96 02 00 08 00 1C 96 02 00 08 01 4E 9D 02 00 72 00 96 02 00 08 "
        "00 1C 96 02 00 08 01 8E 08 00 00 00 00 06 29 00 00 00 87 01 00 01 4F 96 04 00 04 01 08 02 4E 87 01 00 02 17 "
        "96 04 00 04 01 08 03 8E 0B 00 00 01 00 06 29 00 00 6F 00 20 00 96 02 00 08 04 1C 96 02 00 08 05 8E 08 00 00 "
        "00 00 06 29 00 09 00 96 04 00 04 01 08 06 4E 3E 4F 4F 96 0F 00 07 01 00 00 00 02 04 02 07 03 00 00 00 08 07 "
        "3D 17 00");
    // Version 8 matches the player the bytes were written for.
    const std::string text = Print(code, 8);
    // Searches for a fragment, so the class header and the variable may change their layout
    // without failing this. The indent matters: 4 spaces for the method, 8 for the assignment and
    // 12 for the return show that the literal is nested in make. The whole text goes into the
    // message, as a failed search shows nothing by itself.
    EXPECT_NE(text.find("    static function make(o)\n    {\n        o.h = function ()\n        {\n"
                        "            return (this.x);\n"),
              std::string::npos)
        << text;
}

}  // namespace

namespace {

TEST(Avm1Decompiler, OnlyASettersReadBackIsCommentedOut) {
    // class B { function get p() { return 1; } function set p(v) { trace(v); }
    //           function f() { return this.__get__p() + 1; } }
    // as the project's compiler writes it for player 8: the setter ends with return this.__get__p().
    const Bytes code = FromHex(
        "88 47 00 09 00 5F 5F 67 65 74 5F 5F 70 00 5F 67 6C 6F 62 61 6C 00 42 00 5F 5F 73 65 74 5F 5F 70 00 70 72 6F "
        "74 6F 74 79 70 65 00 66 00 70 00 61 64 64 50 72 6F 70 65 72 74 79 00 41 53 53 65 74 50 72 6F 70 46 6C 61 67 "
        "73 00 96 02 00 08 01 1C 96 02 00 08 02 4E 9D 02 00 CC 00 96 02 00 08 01 1C 96 02 00 08 02 8E 08 00 00 00 00 "
        "06 29 00 00 00 87 01 00 01 4F 96 04 00 04 01 08 04 4E 87 01 00 02 17 96 04 00 04 02 08 00 8E 08 00 00 00 00 "
        "06 29 00 09 00 96 05 00 07 01 00 00 00 3E 4F 96 04 00 04 02 08 03 8E 0B 00 00 01 00 07 29 00 02 76 00 14 00 "
        "96 02 00 04 02 26 96 09 00 07 00 00 00 00 04 01 08 00 52 3E 4F 96 04 00 04 02 08 05 8E 08 00 00 00 00 06 29 "
        "00 17 00 96 09 00 07 00 00 00 00 04 01 08 00 52 96 05 00 07 01 00 00 00 47 3E 4F 96 04 00 04 02 08 03 4E 96 "
        "04 00 04 02 08 00 4E 96 0B 00 08 06 07 03 00 00 00 04 02 08 07 52 17 96 0F 00 07 01 00 00 00 02 04 02 07 03 "
        "00 00 00 08 08 3D 17 00");
    const std::string text = Print(code, 8);
    // The compiler adds this last return to a setter by itself, so printing it as live code would
    // put it into the source as if it had been written there. It stays as a comment, with the
    // getter under its property name p.
    EXPECT_NE(text.find("    function set p(v)\n    {\n        trace (v);\n        //return (this.p());\n    }"),
              std::string::npos)
        << text;
    // The counterpart: the same getter call inside an ordinary function is real code and must stay
    // live, with its full name __get__p. A rule that matched the call alone, and not its place at
    // the end of a setter, would comment out this line too.
    EXPECT_NE(text.find("    function f()\n    {\n        return (this.__get__p() + 1);\n    }"), std::string::npos)
        << text;
}

}  // namespace
