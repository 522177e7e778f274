// The AVM2 decompiler on a table of small assembled methods: each states
// its code beside the statements it must print.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "Tessel/script/avm2/avm2_decompiler.h"
#include "abc_assembler.h"
#include "support/decimal_comma.h"

using namespace abc_test;

namespace {

// Opcodes.
enum : std::uint8_t {
    // Instructions without a name here appear in the cases as hex: 0x2F pushdouble, 0x41 call,
    // 0x45 callsuper, 0x4E callsupervoid, 0x64 getglobalscope and 0x73 convert_i.
    kThrow = 0x03, kKill = 0x08, kLabel = 0x09, kIfNlt = 0x0C, kJump = 0x10, kIfTrue = 0x11, kIfFalse = 0x12,
    kIfNe = 0x14, kIfLt = 0x15, kIfStrictNe = 0x1A, kPushWith = 0x1C, kPopScope = 0x1D, kNextName = 0x1E,
    kPushNull = 0x20, kSwap = 0x2B, kNextValue = 0x23, kPushByte = 0x24, kPushTrue = 0x26, kPop = 0x29, kDup = 0x2A,
    kPushString = 0x2C, kPushScope = 0x30, kHasNext2 = 0x32, kNewFunction = 0x40, kConstruct = 0x42,
    kCallProperty = 0x46, kReturnVoid = 0x47, kReturnValue = 0x48, kConstructProp = 0x4A, kCallPropVoid = 0x4F,
    kNewObject = 0x55, kPushFalse = 0x27, kIfEq = 0x13, kDecrement = 0x93, kGreaterThan = 0xAF, kNewArray = 0x56, kNewActivation = 0x57, kNewCatch = 0x5A, kFindPropStrict = 0x5D,
    kGetLex = 0x60, kSetProperty = 0x61, kGetLocal = 0x62, kSetLocal = 0x63, kGetScopeObject = 0x65,
    kGetProperty = 0x66, kGetSlot = 0x6C, kSetSlot = 0x6D, kCoerceA = 0x82, kCoerceS = 0x85, kIncrement = 0x91,
    kIncLocalI = 0xC2, kTypeof = 0x95, kNot = 0x96, kAdd = 0xA0, kSubtract = 0xA1, kMultiply = 0xA2,
    kEquals = 0xAB, kLessThan = 0xAD, kGetLocal0 = 0xD0, kGetLocal1 = 0xD1, kGetLocal2 = 0xD2,
    kGetLocal3 = 0xD3, kSetLocal1 = 0xD5, kSetLocal2 = 0xD6, kSetLocal3 = 0xD7,
};

struct Built {
    std::vector<std::uint8_t> block;
    std::uint32_t method = 0;
};

// The call to a.Function in the argument runs before this body, so Build sees the method and the
// names its code added. Building earlier would leave them out of the block.
Built Make(Assembler& a, std::uint32_t method) { return Built{a.Build(), method}; }

// Decompiles one method of the block and prints its statements at level 0.
std::string Decompile(const Built& built) {
    CAbcReader r(built.block.data(), static_cast<std::int32_t>(built.block.size()), 10);
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a string.
    EXPECT_TRUE(r.Parse()) << r.ParseError();
    r.outputMode = 1;
    const AbcMethodInfo* m = r.GetMethodInfo(built.method);
    // Returning a marker text lets the caller's comparison fail with a readable message instead of
    // following a null pointer.
    if (!m || !m->GetBody()) return "<no body>";
    std::ostringstream out;
    CAvm2Decompiler d(&r, &out, m->GetBody()->code);
    d.Setup(nullptr, m);
    d.DecompileBody();
    r.PrintStatements(out, d, 0);
    return out.str();
}

// trace(value on the stack top) in the code.
void Trace(Assembler& a, Code& c, const std::function<void(Code&)>& value) {
    // findpropstrict pushes the object that owns trace, the callback must push exactly one value,
    // and callpropvoid takes both off again. The stack is therefore as deep after the call as
    // before it, and Trace can be put between other instructions.
    c.Op(kFindPropStrict, a.QName("trace"));
    value(c);
    c.Op(kCallPropVoid, a.QName("trace"), 1);
}

// Types and names are filled in step, since the format stores one name for each parameter. Type 0
// stands for any type. The names replace the param1 style of text that unnamed parameters get.
// Callers count register 0, this, on top of the parameters when they give the number of registers.
Method Params(Assembler& a, const std::vector<std::string>& names) {
    Method m;
    for (const std::string& n : names) {
        m.paramTypes.push_back(0);
        m.paramNames.push_back(a.String(n));
    }
    return m;
}

struct Case {
    const char* what;
    // Kept as a function so that a block is assembled when the loop reaches its row, inside that
    // row's SCOPED_TRACE, with an Assembler of its own. Pool indices of one case cannot leak into
    // another.
    std::function<Built()> build;
    std::string expected;
};

// Ends the last line with CRLF as well, because the printer closes each statement line that way.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) s += std::string(l) + "\r\n";
    return s;
}

}  // namespace

TEST(Avm2Decompiler, ValuesOperatorsAndCalls) {
    const Case cases[] = {
        {"a call with a string",
         [] {
             Assembler a;
             Code c;
             Trace(a, c, [&](Code& k) { k.Op(kPushString, a.String("hi \"you\"")); });
             c.Op(kReturnVoid);
             return Make(a, a.Function(c));
         },
         "trace(\"hi \\\"you\\\"\");\r\nreturn;\r\n"},
        {"a function value called through the global scope is a plain call",
         [] {
             Assembler a;
             Code c;
             // call expects the function, the receiver and then the arguments on the stack. The
             // receiver here is the global scope, which adds nothing to the source text, and the
             // pop turns the unused result into a statement.
             c.Op(kGetLex, a.QName("trace")).Op(0x64).Op(kPushString, a.String("x")).Op(0x41, 1).Op(kPop);
             // The same instruction with this as the receiver; it has to show in the text, so the
             // call prints as this.f(7).
             c.Op(kGetLocal1).Op(kGetLocal0).Op(kPushByte).U8(7).Op(0x41, 1).Op(kReturnValue);
             return Make(a, a.Function(c, 2, Params(a, {"f"})));
         },
         "trace(\"x\");\r\nreturn this.f(7);\r\n"},
        {"a call left on the stack at the return is a statement",
         [] {
             Assembler a;
             Code c;
             // No pop follows the call, so its result is still on the stack at returnvoid. The
             // call has an effect and must be printed before the return, or it would vanish from
             // the output.
             c.Op(kGetLex, a.QName("trace")).Op(0x64).Op(kPushString, a.String("n")).Op(0x41, 1).Op(kReturnVoid);
             return Make(a, a.Function(c));
         },
         "trace(\"n\");\r\nreturn;\r\n"},
        {"a first store of a value other than the default keeps it in the declaration",
         [] {
             Assembler a;
             Code c;
             // The coercion gives the variable its String type. The string differs from that
             // type's default, so the declaration must carry it.
             c.Op(kPushString, a.String("abc")).Op(kCoerceS).Op(kSetLocal2).Op(kGetLocal2).Op(kReturnValue);
             return Make(a, a.Function(c, 3));
         },
         "var _loc_2:String = \"abc\";\r\nreturn _loc_2;\r\n"},
        {"0 - x prints as -x",
         [] {
             Assembler a;
             Code c;
             c.Op(kPushByte).U8(0).Op(kGetLocal1).Op(kSubtract).Op(kReturnValue);
             return Make(a, a.Function(c, 2, Params(a, {"x"})));
         },
         "return -x;\r\n"},
        {"precedence keeps the parentheses it needs",
         [] {
             Assembler a;
             Code c;
             // The sum is computed first and then multiplied. Without the parentheses the text
             // would read a + b * a, which multiplies first.
             c.Op(kGetLocal1).Op(kGetLocal2).Op(kAdd).Op(kGetLocal1).Op(kMultiply).Op(kReturnValue);
             return Make(a, a.Function(c, 3, Params(a, {"a", "b"})));
         },
         "return (a + b) * a;\r\n"},
        {"a discarded call is a statement, a discarded value is nothing",
         [] {
             Assembler a;
             Code c;
             c.Op(kFindPropStrict, a.QName("f")).Op(kCallProperty, a.QName("f"), 0).Op(kPop);
             // Reading a parameter has no effect, so dropping it leaves no text, unlike the
             // dropped call on the line before.
             c.Op(kGetLocal1).Op(kPop).Op(kReturnVoid);
             return Make(a, a.Function(c, 2, Params(a, {"x"})));
         },
         "f();\r\nreturn;\r\n"},
        {"callsuper and callsupervoid call the base class's method",
         [] {
             Assembler a;
             Code c;
             c.Op(kGetLocal0).Op(0x4E, a.QName("reset"), 0);
             // callsuper leaves its result on the stack for the return, while callsupervoid above
             // leaves nothing and is a statement by itself.
             c.Op(kGetLocal0).Op(kGetLocal1).Op(0x45, a.QName("area"), 1).Op(kReturnValue);
             return Make(a, a.Function(c, 2, Params(a, {"x"})));
         },
         "super.reset();\r\nreturn super.area(x);\r\n"},
        {"throw prints its value",
         [] {
             Assembler a;
             Code c;
             c.Op(kFindPropStrict, a.QName("Error")).Op(kPushString, a.String("bad"));
             c.Op(kConstructProp, a.QName("Error"), 1).Op(kThrow);
             return Make(a, a.Function(c));
         },
         "throw new Error(\"bad\");\r\n"},
        {"new without arguments, RegExp and XML literals",
         [] {
             Assembler a;
             Code c;
             // construct with no arguments prints without parentheses, as new Foo. constructprop
             // is the other way to create an object and does keep them, as new Error() in the
             // control flow cases shows.
             c.Op(kGetLex, a.QName("Foo")).Op(kConstruct, 0).Op(kSetLocal1);
             // A RegExp built from constant strings becomes a literal: the first string is the
             // pattern, the second the flags. The XML constructor further down gets the same
             // treatment with its single string.
             c.Op(kGetLex, a.QName("RegExp")).Op(kPushString, a.String("a+")).Op(kPushString, a.String("g"));
             c.Op(kConstruct, 2).Op(kSetLocal2);
             c.Op(kGetLex, a.QName("XML")).Op(kPushString, a.String("<a/>")).Op(kConstruct, 1).Op(kSetLocal3);
             c.Op(kReturnVoid);
             return Make(a, a.Function(c, 4));
         },
         "var _loc_1:* = new Foo;\r\nvar _loc_2:* = /a+/g;\r\nvar _loc_3:* = <a/>;\r\nreturn;\r\n"},
        {"object and array literals, typeof and property stores",
         [] {
             Assembler a;
             Code c;
             // The count of newobject is in pairs, so 1 takes a name and a value. The this pushed
             // first stays underneath as the target of the property store.
             c.Op(kGetLocal0).Op(kPushString, a.String("k")).Op(kPushByte).U8(1).Op(kNewObject, 1);
             c.Op(kSetProperty, a.QName("o"));
             // newarray counts single values, so 2 takes both numbers and keeps their order.
             c.Op(kGetLocal0).Op(kPushByte).U8(1).Op(kPushByte).U8(2).Op(kNewArray, 2);
             c.Op(kSetProperty, a.QName("list"));
             c.Op(kGetLocal1).Op(kTypeof).Op(kReturnValue);
             return Make(a, a.Function(c, 2, Params(a, {"x"})));
         },
         "this.o = {k:1};\r\nthis.list = [1, 2];\r\nreturn typeof(x);\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Decompile(c.build()), c.expected);
    }
}

TEST(Avm2Decompiler, RegistersAndLocals) {
    const Case cases[] = {
        {"a first store of the type's default declares without a value, later stores assign",
         [] {
             Assembler a;
             Code c;
             // pushbyte makes the value an int, and 0 is what an int variable holds anyway, so the
             // declaration needs no value. The second store finds the register declared and prints
             // as an assignment.
             c.Op(kPushByte).U8(0).Op(kSetLocal2).Op(kPushByte).U8(5).Op(kSetLocal2).Op(kReturnVoid);
             return Make(a, a.Function(c, 3, Params(a, {"x"})));
         },
         "var _loc_2:int;\r\n_loc_2 = 5;\r\nreturn;\r\n"},
        {"a call result declares its type as *",
         [] {
             Assembler a;
             Code c;
             // Nothing in the code tells the type of the result, hence the * in the declaration.
             c.Op(kFindPropStrict, a.QName("f")).Op(kCallProperty, a.QName("f"), 0).Op(kSetLocal3);
             c.Op(kGetLocal3).Op(kReturnValue);
             return Make(a, a.Function(c, 4));
         },
         "var _loc_3:* = f();\r\nreturn _loc_3;\r\n"},
        {"unnamed parameters and registers beyond the table",
         [] {
             Assembler a;
             Code c;
             // Registers 1 and 2 are parameters, named by position because the method has no
             // names. Register 7 lies beyond the three that the body declares and still has to
             // print under a name instead of indexing past a table.
             c.Op(kGetLocal1).Op(kGetLocal2).Op(kAdd).Op(kGetLocal, 7).Op(kAdd).Op(kReturnValue);
             Method m;
             m.paramTypes = {0, 0};
             return Make(a, a.Function(c, 3, m));
         },
         "return param1 + param2 + _loc_7;\r\n"},
        {"the activation object is stored silently, its slots declare once with their first value",
         [] {
             Assembler a;
             Code c;
             // The activation object holds the method's variables as slots. Creating it, copying
             // it to register 1 and pushing it as a scope are set-up steps with no counterpart in
             // the source, so none of them prints.
             c.Op(kNewActivation).Op(kDup).Op(kSetLocal1).Op(kPushScope);
             // Scope 0 is the activation object just pushed, and slot 1 is looked up among the
             // body's traits to find the name n. This first store declares it, with the type taken
             // from the value.
             c.Op(kGetScopeObject).U8(0).Op(kPushByte).U8(3).Op(kSetSlot, 1);
             c.Op(kGetScopeObject).U8(0).Op(kPushByte).U8(4).Op(kSetSlot, 1);
             c.Op(kGetScopeObject).U8(0).Op(kGetSlot, 1).Op(kReturnValue);
             Trait slot{a.QName("n"), 0, 1, 0, 0, 0, {}};
             // The last argument gives the traits to the body, where the slots of an activation
             // object are described; the empty lists before it are the method's details and its
             // exceptions.
             return Make(a, a.Function(c, 2, {}, {}, {slot}));
         },
         "var n:int = 3;\r\nn = 4;\r\nreturn n;\r\n"},
        {"after kill a store declares again; dup keeps the name",
         [] {
             Assembler a;
             Code c;
             // kill ends the life of the register, so the next store starts a new variable even
             // though the generated name is the same.
             c.Op(kPushByte).U8(1).Op(kSetLocal1).Op(kKill, 1).Op(kPushByte).U8(2).Op(kSetLocal1);
             // Two copies of 3 are on the stack. Once the first is stored, the second prints as
             // _loc_1, not as 3, which keeps the link between the two variables.
             c.Op(kPushByte).U8(3).Op(kDup).Op(kSetLocal1).Op(kSetLocal2).Op(kReturnVoid);
             return Make(a, a.Function(c, 3));
         },
         "var _loc_1:int = 1;\r\nvar _loc_1:int = 2;\r\n_loc_1 = 3;\r\nvar _loc_2:* = _loc_1;\r\nreturn;\r\n"},
        {"inclocal prints an increment",
         [] {
             Assembler a;
             Code c;
             c.Op(kIncLocalI, 1).Op(kReturnVoid);
             return Make(a, a.Function(c, 2, Params(a, {"i"})));
         },
         "i++;\r\nreturn;\r\n"},
        {"a value read before inclocal is the old value: another register takes i++",
         [] {
             Assembler a;
             Code c;
             c.Op(kPushByte).U8(0).Op(kSetLocal2);
             // With i = 5, getlocal pushes 5, inclocal makes the register 6, and setlocal stores
             // the 5. Printing the increment first and then a plain copy of i would store 6, so
             // both are joined as i++.
             c.Op(kGetLocal1).Op(kIncLocalI, 1).Op(kSetLocal2).Op(kGetLocal2).Op(kGetLocal1).Op(kAdd);
             c.Op(kReturnValue);
             return Make(a, a.Function(c, 3, Params(a, {"i"})));
         },
         "var _loc_2:int;\r\n_loc_2 = i++;\r\nreturn _loc_2 + i;\r\n"},
        {"getlocal, increment, setlocal of another register stores i + 1 there, i unchanged",
         [] {
             Assembler a;
             Code c;
             // Declares register 2 beforehand, so that the statement under test prints as a plain
             // assignment.
             c.Op(kPushByte).U8(0).Op(kSetLocal2);
             // increment works on the stack copy and the result goes to another register, so i
             // keeps its value. Either i++ or ++i in the text would change it.
             c.Op(kGetLocal1).Op(kIncrement).Op(kSetLocal2).Op(kGetLocal2).Op(kReturnValue);
             return Make(a, a.Function(c, 3, Params(a, {"i"})));
         },
         "var _loc_2:int;\r\n_loc_2 = i + 1;\r\nreturn _loc_2;\r\n"},
        {"an increment instruction's value that no store takes back is x + 1 or x - 1, x unchanged",
         [] {
             Assembler a;
             Code c;
             Trace(a, c, [&](Code& k) { k.Op(kGetLocal1).Op(kIncrement); });
             // The sum goes to a different property, so n must stay unchanged and the text is a
             // plain addition.
             c.Op(kGetLocal0).Op(kGetLocal0).Op(kGetProperty, a.QName("n")).Op(kIncrement).Op(kSetProperty, a.QName("m"));
             // Object and property are the same for the read and the store, which makes this a
             // step of n itself, printed as this.n++.
             c.Op(kGetLocal0).Op(kGetLocal0).Op(kGetProperty, a.QName("n")).Op(kIncrement).Op(kSetProperty, a.QName("n"));
             // The decremented value is used up by the multiplication and not stored, so it
             // becomes i - 1, in parentheses because the product binds tighter.
             c.Op(kGetLocal1).Op(kDecrement).Op(kPushByte).U8(2).Op(kMultiply).Op(kReturnValue);
             return Make(a, a.Function(c, 2, Params(a, {"i"})));
         },
         "trace(i + 1);\r\nthis.m = this.n + 1;\r\nthis.n++;\r\nreturn (i - 1) * 2;\r\n"},
        {"a step stored back to its register: a statement, or ++x and x++ where the code copied the new or the old "
         "value, and the register keeps its name",
         [] {
             Assembler a;
             Code c;
             c.Op(kGetLocal1).Op(kIncrement).Op(kSetLocal1);
             Trace(a, c, [&](Code& k) { k.Op(kGetLocal1); });
             // The copy is taken after the increment, so register 2 gets the new value: ++i.
             // Starting from i = 5, the statement before made it 6, and this one leaves 7 in both
             // registers.
             c.Op(kGetLocal1).Op(kIncrement).Op(kDup).Op(kSetLocal1).Op(kSetLocal2);
             // The copy is taken before the increment, so the old value lies under the new one.
             // The first store takes the new value and the second the old: with i = 7, register 2
             // gets 7 and i becomes 8.
             c.Op(kGetLocal1).Op(kDup).Op(kIncrement).Op(kSetLocal1).Op(kSetLocal2);
             // The old value is copied but then dropped, so the form with dup comes down to the
             // plain statement i++.
             c.Op(kGetLocal1).Op(kDup).Op(kIncrement).Op(kSetLocal1).Op(kPop);
             c.Op(kGetLocal2).Op(kGetLocal1).Op(kAdd).Op(kReturnValue);
             return Make(a, a.Function(c, 3, Params(a, {"i"})));
         },
         "i++;\r\ntrace(i);\r\nvar _loc_2:* = ++i;\r\n_loc_2 = i++;\r\ni++;\r\nreturn _loc_2 + i;\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Decompile(c.build()), c.expected);
    }
}

TEST(Avm2Decompiler, ControlFlow) {
    const Case cases[] = {
        {"if and else",
         [] {
             Assembler a;
             Code c;
             // iffalse jumps over the first block when x is false. The condition therefore prints
             // as it stands, without a negation.
             c.Op(kGetLocal1).Branch(kIfFalse, "else");
             Trace(a, c, [&](Code& k) { k.Op(kPushString, a.String("a")); });
             // The jump that ends the first block and passes over the second is what marks an
             // else. Without it the second block would run after the first and would be ordinary
             // code behind the if.
             c.Branch(kJump, "end").Label("else");
             Trace(a, c, [&](Code& k) { k.Op(kPushString, a.String("b")); });
             c.Label("end").Op(kReturnVoid);
             return Make(a, a.Function(c, 2, Params(a, {"x"})));
         },
         Lines({"if (x)", "{", "    trace(\"a\");", "}", "else", "{", "    trace(\"b\");", "}// end else if", "return;"})},
        {"else if",
         [] {
             Assembler a;
             Code c;
             c.Op(kGetLocal1).Branch(kIfFalse, "else");
             Trace(a, c, [&](Code& k) { k.Op(kPushString, a.String("a")); });
             c.Branch(kJump, "end").Label("else");
             // The else part consists of one if that ends at the same place as the outer one, so
             // the two are written as else if instead of a nested block.
             c.Op(kGetLocal2).Branch(kIfFalse, "end");
             Trace(a, c, [&](Code& k) { k.Op(kPushString, a.String("b")); });
             c.Label("end").Op(kReturnVoid);
             return Make(a, a.Function(c, 3, Params(a, {"x", "y"})));
         },
         Lines({"if (x)", "{", "    trace(\"a\");", "}", "else if (y)", "{", "    trace(\"b\");", "}// end else if", "return;"})},
        {"while with a compare branch",
         [] {
             Assembler a;
             Code c;
             // The loop is entered by a jump to its test at the bottom, so the test runs before
             // the first pass. This is the layout that prints as while.
             c.Op(kPushByte).U8(0).Op(kSetLocal1).Branch(kJump, "cond").Label("body").Op(kLabel);
             Trace(a, c, [&](Code& k) { k.Op(kGetLocal1); });
             c.Op(kIncLocalI, 1);
             // Comparison and branch are one instruction; the branch goes back to the body while
             // the register is below 3, so its operands give the loop condition directly.
             c.Label("cond").Op(kGetLocal1).Op(kPushByte).U8(3).Branch(kIfLt, "body").Op(kReturnVoid);
             return Make(a, a.Function(c, 2));
         },
         Lines({"var _loc_1:int;", "while (_loc_1 < 3)", "{", "    // label", "    trace(_loc_1);", "    _loc_1++;", "}", "return;"})},
        {"while (true) with break",
         [] {
             Assembler a;
             Code c;
             c.Branch(kJump, "cond").Label("body").Op(kLabel);
             // The jump leads to the first instruction behind the loop, which makes it a break.
             // The iffalse around it skips that jump, so the break stands inside if (x).
             c.Op(kGetLocal1).Branch(kIfFalse, "next").Branch(kJump, "out").Label("next");
             Trace(a, c, [&](Code& k) { k.Op(kGetLocal1); });
             // The test at the bottom is an unconditional jump back, so the loop has no condition
             // and prints as while (true).
             c.Label("cond").Branch(kJump, "body").Label("out").Op(kReturnVoid);
             return Make(a, a.Function(c, 2, Params(a, {"x"})));
         },
         Lines({"while (true)", "{", "    // label", "    if (x)", "    {", "        break;", "    }// end if", "    trace(x);", "}", "return;"})},
        {"do-while",
         [] {
             Assembler a;
             Code c;
             c.Branch(kJump, "cond").Label("body").Op(kLabel);
             Trace(a, c, [&](Code& k) { k.Op(kGetLocal1); });
             c.Label("cond");
             c.Op(kFindPropStrict, a.QName("more")).Op(kCallProperty, a.QName("more"), 0).Op(kSetLocal2);
             c.Op(kGetLocal2).Branch(kIfTrue, "body").Op(kReturnVoid);
             return Make(a, a.Function(c, 3, Params(a, {"x"})));
         },
         Lines({"do", "{", "    // label", "    trace(x);", "    var _loc_2:* = more();", "}while (_loc_2)", "return;"})},
        {"conditional expression",
         [] {
             Assembler a;
             Code c;
             // Each path leaves one value on the stack and both meet at "end" before the return.
             // The two pushes are therefore one expression with a choice and not two blocks of
             // statements.
             c.Op(kGetLocal1).Branch(kIfFalse, "second").Op(kPushString, a.String("a")).Branch(kJump, "end");
             c.Label("second").Op(kPushString, a.String("b")).Label("end").Op(kReturnValue);
             return Make(a, a.Function(c, 2, Params(a, {"x"})));
         },
         "return x ? (\"a\") : (\"b\");\r\n"},
        {"&& and ||",
         [] {
             Assembler a;
             Code c;
             // dup keeps x as the result if the branch is taken; otherwise pop removes it and y
             // takes its place. At l1 exactly one value is on the stack either way, which the next
             // iffalse tests as x && y.
             c.Op(kGetLocal1).Op(kDup).Branch(kIfFalse, "l1").Op(kPop).Op(kGetLocal2).Label("l1");
             c.Branch(kIfFalse, "end");
             Trace(a, c, [&](Code& k) { k.Op(kPushString, a.String("both")); });
             // The same shape with iftrue: a true x is kept as the result and y is looked at when
             // x is false, which is ||.
             c.Label("end").Op(kGetLocal1).Op(kDup).Branch(kIfTrue, "l2").Op(kPop).Op(kGetLocal2).Label("l2");
             c.Branch(kIfFalse, "end2");
             Trace(a, c, [&](Code& k) { k.Op(kPushString, a.String("either")); });
             c.Label("end2").Op(kReturnVoid);
             return Make(a, a.Function(c, 3, Params(a, {"x", "y"})));
         },
         Lines({"if (x && y)", "{", "    trace(\"both\");", "}// end if", "if (x || y)", "{", "    trace(\"either\");", "}// end if", "return;"})},
        {"&& and || whose value is pushed before the test and popped where the test goes on",
         [] {
             Assembler a;
             Code c;
             // x == y && x != null && z: each && pushes false, branches over pop and its second operand.
             c.Op(kPushFalse).Op(kPushFalse).Op(kGetLocal1).Op(kGetLocal2).Branch(kIfNe, "l1").Op(kPop);
             // When x and y differ, the branch arrives at l1 with the pushed false on top. When
             // they are equal, the pop removes that false and x != null, built from equals and
             // not, replaces it.
             c.Op(kGetLocal1).Op(kPushNull).Op(kEquals).Op(kNot).Label("l1");
             // The second pushed false serves the outer &&. It is left as the result if the first
             // part failed, and popped in favour of z if it held, so one value reaches the final
             // test on both paths.
             c.Branch(kIfFalse, "l2").Op(kPop).Op(kGetLocal3).Label("l2").Branch(kIfFalse, "end");
             Trace(a, c, [&](Code& k) { k.Op(kPushString, a.String("all")); });
             // x == 0 || y > 0: true pushed first.
             c.Label("end").Op(kPushTrue).Op(kGetLocal1).Op(kPushByte).U8(0).Branch(kIfEq, "l3").Op(kPop);
             // If x is 0, the true pushed beforehand is still there at l3 and y is not read.
             // Otherwise the pop drops it and y > 0 decides.
             c.Op(kGetLocal2).Op(kPushByte).U8(0).Op(kGreaterThan).Label("l3").Branch(kIfFalse, "end2");
             Trace(a, c, [&](Code& k) { k.Op(kPushString, a.String("either")); });
             // (x || y) && z as a value.
             c.Label("end2").Op(kPushFalse).Op(kPushTrue).Op(kGetLocal1).Branch(kIfTrue, "l4").Op(kPop);
             // For x true, the true pushed for || reaches l4, the branch is not taken, the false
             // underneath is popped and z is returned. The || is evaluated first, so it needs
             // parentheses in front of &&, which binds tighter.
             c.Op(kGetLocal2).Label("l4").Branch(kIfFalse, "l5").Op(kPop).Op(kGetLocal3).Label("l5").Op(kReturnValue);
             return Make(a, a.Function(c, 4, Params(a, {"x", "y", "z"})));
         },
         Lines({"if (x == y && x != null && z)", "{", "    trace(\"all\");", "}// end if", "if (x == 0 || y > 0)", "{",
                "    trace(\"either\");", "}// end if", "return (x || y) && z;"})},
        {"for-in and for each with hasnext2; the first declares its variable in its head",
         [] {
             Assembler a;
             Code c;
             for (bool each : {false, true}) {
                 // The prefix keeps the label names of the two loops apart, as both are written
                 // into the same Code.
                 const std::string p = each ? "e" : "i";
                 // Register 2 is the iteration index, starting at 0, and register 3 holds the
                 // object. Both are bookkeeping of the loop, so neither store appears in the text.
                 c.Op(kPushByte).U8(0).Op(kSetLocal2).Op(kGetLocal1).Op(kCoerceA).Op(kSetLocal3);
                 c.Branch(kJump, p + "cond").Label(p + "body").Op(kLabel);
                 // nextname gives the property's name, for a for-in loop, and nextvalue its value,
                 // for a for-each. The store to register 4 supplies the loop variable, declared in
                 // the first head and just named in the second.
                 c.Op(kGetLocal3).Op(kGetLocal2).Op(each ? kNextValue : kNextName).Op(kSetLocal, 4);
                 Trace(a, c, [&](Code& k) { k.Op(kGetLocal, 4); });
                 // hasnext2 gets the object and index registers, advances them and pushes whether
                 // there is another property. The pair of registers has to match the one used in
                 // the body.
                 c.Label(p + "cond").Op(kHasNext2, 3, 2).Branch(kIfTrue, p + "body");
                 c.Op(kKill, 3).Op(kKill, 2);
             }
             c.Op(kReturnVoid);
             return Make(a, a.Function(c, 5, Params(a, {"o"})));
         },
         Lines({"for (var _loc_4:* in o)", "{", "    // label", "    trace(_loc_4);", "}// end of for ... in", "for each (_loc_4 in o)", "{", "    // label", "    trace(_loc_4);", "}// end of for each ... in", "return;"})},
        {"switch",
         [] {
             Assembler a;
             Code c;
             c.Branch(kJump, "dispatch");
             c.Label("c0").Op(kLabel);
             Trace(a, c, [&](Code& k) { k.Op(kPushString, a.String("one")); });
             c.Branch(kJump, "end");
             c.Label("c1").Op(kLabel);
             Trace(a, c, [&](Code& k) { k.Op(kPushString, a.String("two")); });
             c.Branch(kJump, "end");
             c.Label("dflt").Op(kLabel);
             Trace(a, c, [&](Code& k) { k.Op(kPushString, a.String("other")); });
             c.Branch(kJump, "end");
             // The value is saved once in register 2 and each comparison reads it from there. The
             // copy does not print, and the switch shows x itself.
             c.Label("dispatch").Op(kGetLocal1).Op(kSetLocal2);
             // A match pushes the position of the case in the table and jumps to the lookupswitch;
             // a mismatch goes on to the next comparison. With x = 2 the second comparison pushes
             // 1, entry 1 is c1, and "two" is traced.
             c.Op(kPushByte).U8(1).Op(kGetLocal2).Branch(kIfStrictNe, "t1").Op(kPushByte).U8(0).Branch(kJump, "sw");
             c.Label("t1").Op(kPushByte).U8(2).Op(kGetLocal2).Branch(kIfStrictNe, "t2").Op(kPushByte).U8(1);
             c.Branch(kJump, "sw");
             // When no comparison matched, index 2 is pushed, whose entry is the default block.
             // The case values in the output come from the constants compared above, not from
             // these positions.
             c.Label("t2").Op(kPushByte).U8(2).Label("sw").Switch("dflt", {"c0", "c1", "dflt"});
             c.Label("end").Op(kReturnVoid);
             return Make(a, a.Function(c, 3, Params(a, {"x"})));
         },
         Lines({"switch(x)", "{", "    case 1:", "    {", "        trace(\"one\");", "        break;", "    }", "    case 2:", "    {", "        trace(\"two\");", "        break;", "    }", "    default:", "    {", "        trace(\"other\");", "        break;", "    }", "}", "return;"})},
        {"a switch whose cases follow it, on the case index",
         [] {
             Assembler a;
             Code c;
             // No comparisons come first, so x is itself the table index and the cases are
             // labelled 0 and 1. A value outside the table goes to dflt.
             c.Op(kGetLocal1).Switch("dflt", {"c0", "c1"});
             c.Label("c0");
             Trace(a, c, [&](Code& k) { k.Op(kPushString, a.String("zero")); });
             c.Branch(kJump, "end");
             c.Label("c1");
             Trace(a, c, [&](Code& k) { k.Op(kPushString, a.String("one")); });
             c.Branch(kJump, "end");
             c.Label("dflt");
             Trace(a, c, [&](Code& k) { k.Op(kPushString, a.String("other")); });
             // The default block runs straight on to the end without a jump, so it prints no
             // break, unlike the two cases before it.
             c.Label("end").Op(kReturnVoid);
             return Make(a, a.Function(c, 2, Params(a, {"x"})));
         },
         Lines({"switch(x)", "{", "    case 0:", "    trace(\"zero\");", "    break;", "    case 1:", "    trace(\"one\");",
                "    break;", "    default:", "    trace(\"other\");", "}", "return;"})},
        {"a do-while entered at its top",
         [] {
             Assembler a;
             Code c;
             // No jump leads to a test first, so the body runs at least once. This entry at the
             // top, with a conditional branch back to it, gives do-while.
             c.Label("body").Op(kLabel).Op(kIncLocalI, 1);
             c.Op(kGetLocal1).Op(kPushByte).U8(3).Branch(kIfLt, "body").Op(kReturnVoid);
             return Make(a, a.Function(c, 2, Params(a, {"n"})));
         },
         Lines({"do", "{", "    // label", "    n++;", "}while (n < 3)", "return;"})},
        {"try and catch",
         [] {
             Assembler a;
             Code c;
             c.Label("from");
             Trace(a, c, [&](Code& k) { k.Op(kPushString, a.String("in")); });
             // The jump lies outside the protected range and passes over the handler on the normal
             // path. Its target is where the code after the catch block begins.
             c.Label("to").Branch(kJump, "after");
             // A handler starts with the thrown value on the stack and an empty scope stack, so
             // this is pushed as a scope again. A catch scope object is then created, saved in
             // register 2 and pushed as scope 1.
             c.Label("target").Op(kGetLocal0).Op(kPushScope).Op(kNewCatch, 0).Op(kDup).Op(kSetLocal2).Op(kDup);
             // The swap brings the thrown value above the scope object, and setslot stores it in
             // slot 1 as the catch variable. This set-up shows only in the head of the catch
             // block.
             c.Op(kPushScope).Op(kSwap).Op(kSetSlot, 1);
             // Scope 0 is this, so the catch scope has index 1. Its slot 1 prints as e, the name
             // given in the exception entry.
             Trace(a, c, [&](Code& k) { k.Op(kGetScopeObject).U8(1).Op(kGetSlot, 1); });
             c.Op(kPopScope).Op(kKill, 2);
             c.Label("after").Op(kReturnVoid);
             const std::vector<std::uint8_t> code = c.Finish();
             // The fields are start, end, handler, type and variable name. Type and name give the
             // text (e:Error).
             Exception e{c.At("from"), c.At("to"), c.At("target"), a.QName("Error"), a.QName("e")};
             return Make(a, a.Function(c, 3, {}, {e}));
         },
         Lines({"try", "{", "    trace(\"in\");", "}", "catch (e:Error)", "{", "    trace(e);", "}", "return;"})},
        {"try and finally as compilers write them: a selector, a handler of every type and a dispatch",
         [] {
             Assembler a;
             Code c;
             c.Op(kPushByte).U8(0).Op(kSetLocal2).Label("from");
             Trace(a, c, [&](Code& k) { k.Op(kPushString, a.String("body")); });
             // On the normal path the selector is set to 0 before the shared finally code, so the
             // dispatch afterwards knows that nothing is waiting to be thrown.
             c.Label("to").Op(kPushByte).U8(0).Op(kSetLocal2).Branch(kJump, "finally");
             // The handler saves the thrown value in register 3, sets the selector to 1 and falls
             // into the finally code, so that code runs on both paths.
             c.Label("handler").Op(kGetLocal0).Op(kPushScope).Op(kSetLocal3).Op(kPushByte).U8(1).Op(kSetLocal2);
             c.Label("finally");
             Trace(a, c, [&](Code& k) { k.Op(kPushString, a.String("finally")); });
             // Selector 0 picks the one entry, "on", and the method goes on. Selector 1 is outside
             // the table and takes the default, where the saved value is thrown again. The
             // dispatch and the rethrow are what finally means, so they do not print.
             c.Op(kGetLocal2).Op(0x73).Switch("rethrow", {"on"});
             c.Label("rethrow").Op(kGetLocal3).Op(kThrow);
             c.Label("on").Op(kReturnVoid);
             const std::vector<std::uint8_t> code = c.Finish();
             // Type 0 catches everything and name 0 means no variable, as a finally handler needs.
             Exception e{c.At("from"), c.At("to"), c.At("handler"), 0, 0};
             return Make(a, a.Function(c, 4, {}, {e}));
         },
         Lines({"var _loc_2:int;", "try", "{", "    trace(\"body\");", "}", "finally", "{", "    trace(\"finally\");", "}", "return;"})},
        {"try and catch whose handler takes the thrown value into a register, without a catch scope",
         [] {
             Assembler a;
             Code c;
             c.Label("from").Op(kFindPropStrict, a.QName("Error")).Op(kPushString, a.String("boom"));
             c.Op(kConstructProp, a.QName("Error"), 1).Op(kThrow);
             c.Label("to").Branch(kJump, "after");
             // No newcatch here: the thrown value goes straight from the stack into register 2.
             // With no variable name in the exception entry, the catch head uses _caught, and the
             // store prints as a declaration from it.
             c.Label("target").Op(kGetLocal0).Op(kPushScope).Op(kCoerceA).Op(kSetLocal2);
             Trace(a, c, [&](Code& k) { k.Op(kGetLocal2); });
             c.Label("after").Op(kReturnVoid);
             const std::vector<std::uint8_t> code = c.Finish();
             Exception e{c.At("from"), c.At("to"), c.At("target"), 0, 0};
             return Make(a, a.Function(c, 3, {}, {e}));
         },
         Lines({"try", "{", "    throw new Error(\"boom\");", "}", "catch (_caught:*)", "{", "    var _loc_2:* = _caught;",
                "    trace(_loc_2);", "}", "return;"})},
        {"a catch block that ends where the if around it ends closes first",
         [] {
             Assembler a;
             Code c;
             c.Op(kGetLocal1).Branch(kIfFalse, "end");
             c.Label("from").Op(kFindPropStrict, a.QName("Error")).Op(kConstructProp, a.QName("Error"), 0).Op(kThrow);
             // Both the jump over the handler and the iffalse at the top go to "end", so the catch
             // block and the if finish at the same offset. The inner block must be closed first,
             // or the braces would cross.
             c.Label("to").Branch(kJump, "end");
             c.Label("target").Op(kGetLocal0).Op(kPushScope).Op(kCoerceA).Op(kSetLocal2);
             c.Label("end").Op(kReturnVoid);
             const std::vector<std::uint8_t> code = c.Finish();
             Exception e{c.At("from"), c.At("to"), c.At("target"), 0, 0};
             return Make(a, a.Function(c, 3, Params(a, {"x"}), {e}));
         },
         Lines({"if (x)", "{", "    try", "    {", "        throw new Error();", "    }", "    catch (_caught:*)", "    {",
                "        var _loc_2:* = _caught;", "    }", "}// end if", "return;"})},
        {"with",
         [] {
             Assembler a;
             Code c;
             // pushwith puts o on the scope stack and opens the block; the popscope after the
             // trace closes it.
             c.Op(kGetLocal1).Op(kPushWith);
             // The lookup finds x through the scopes, possibly in o, so it prints as a bare name
             // and not as o.x.
             Trace(a, c, [&](Code& k) { k.Op(kFindPropStrict, a.QName("x")).Op(kGetProperty, a.QName("x")); });
             c.Op(kPopScope).Op(kReturnVoid);
             return Make(a, a.Function(c, 2, Params(a, {"o"})));
         },
         Lines({"with (o)", "{", "    trace(x);", "}", "return;"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Decompile(c.build()), c.expected);
    }
}

// Reals print as in the C locale under a decimal comma too (both the C
// library's locale and the C++ global one): in a decompiled statement, in a
// constant's text and in the listing of the constant pool.
TEST(Avm2Decompiler, RealsPrintAlikeUnderADecimalComma) {
    Assembler a;
    Code c;
    Trace(a, c, [&](Code& k) { k.Op(0x2F, a.Double(2.5)); });  // pushdouble
    Trace(a, c, [&](Code& k) { k.Op(0x2F, a.Double(-1234567.0)); });
    c.Op(kReturnVoid);
    // Put into the pool without being used in the code. It has to come before Make builds the
    // block, and its exponent form checks a second style of number.
    const std::uint32_t tiny = a.Double(1.5e-7);
    const Built built = Make(a, a.Function(c));
    CAbcReader r(built.block.data(), static_cast<std::int32_t>(built.block.size()), 10);
    ASSERT_TRUE(r.Parse());
    const auto pool = [&] {
        std::ostringstream out;
        r.DumpConstantPool(out);
        const std::string text = out.str();
        const std::size_t at = text.find("//double table size:");
        // Cuts the listing from the heading of the double table to the first closing bracket after
        // it. If the heading is missing, the whole listing is returned, so a failed comparison
        // shows what was printed.
        return at == std::string::npos ? text : text.substr(at, text.find(']', at) + 1 - at);
    };
    const struct {
        const char* what;
        // Functions and not finished strings, so that the text is produced anew in both loops.
        // Strings made here would hold the result of the first locale in both.
        std::function<std::string()> text;
        std::string expected;
    } rows[] = {
        {"statements", [&] { return Decompile(built); }, "trace(2.5);\r\ntrace(-1234567);\r\nreturn;\r\n"},
        {"a constant", [&] { return r.pool.ConstantText(tiny, 0x06); }, "1.5e-07"},
        {"the pool's listing", pool, "//double table size: 4\r\n\t//[000002.5\t-1.23457e+06\t01.5e-07\t]"},
    };
    // This loop has to run before the locale is changed; it shows that the expected texts hold in
    // the ordinary case, so a failure in the second loop points to the locale.
    for (const auto& row : rows) EXPECT_EQ(row.text(), row.expected) << row.what << ", in the C locale";
    TESSEL_UNDER_DECIMAL_COMMA(comma);
    for (const auto& row : rows) EXPECT_EQ(row.text(), row.expected) << row.what << ", under a decimal comma";
}

// Operands cut off by the end of the code, and counts far beyond it, read
// as far as the code goes: the walk and the listing end with the code.
TEST(Avm2Decompiler, OperandsStopAtTheEndOfTheCode) {
    // In lookupswitch the stored count is one less than the number of case offsets. For a count of
    // 0xFFFFFFFF, adding one in 32 bits would wrap to 0, so that row tests the arithmetic as well
    // as the bounds.
    const std::vector<std::vector<std::uint8_t>> codes = {
        {0x2C},                                            // pushstring without its index
        {0x10, 0x05},                                      // jump with two of its three offset bytes
        {0x1B, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0},  // lookupswitch of 2^32 - 1 cases
        {0x46, 0x80, 0x80},                                // callproperty cut inside its index
        {0x55, 0xFF, 0xFF, 0xFF, 0x03},                    // newobject of a billion pairs
        {0x56, 0xFF, 0xFF, 0xFF, 0x03},                    // newarray of a billion values
        {0xEF, 1},                                         // debug cut after its first byte
    };
    for (const auto& bytes : codes) {
        // The cast makes the trace print the opcode as a number; an unsigned byte would be written
        // as a character.
        SCOPED_TRACE(static_cast<int>(bytes[0]));
        Assembler a;
        // The body is filled by hand, as the Code helper writes whole instructions while these
        // have to break off in the middle.
        Body b;
        b.method = a.AddMethod({});
        b.code = bytes;
        a.AddBody(b);
        const std::vector<std::uint8_t> block = a.Build();
        CAbcReader r(block.data(), static_cast<std::int32_t>(block.size()), 10);
        ASSERT_TRUE(r.Parse());
        std::ostringstream out;
        CAvm2Decompiler source(&r, &out, r.bodies[0].code);
        source.Setup(nullptr, r.GetMethodInfo(0));
        EXPECT_TRUE(source.DecompileBody());
        // Equality matters in both directions: a smaller position would mean that the walk stopped
        // early, a larger one that an operand was read past the code.
        EXPECT_EQ(source.Pos, source.CodeLength);
        CAvm2Decompiler listing(&r, &out, r.bodies[0].code);
        listing.Setup(nullptr, r.GetMethodInfo(0));
        listing.PrintMethod(true);
        // ASSERT and not EXPECT, because front() on an empty list in the next check would be
        // undefined.
        ASSERT_FALSE(listing.ListingLines.empty());
        // rfind with position 0 can match only at the start, so the result 0 means that the line
        // begins with the comment marks.
        EXPECT_EQ(listing.LineText(listing.ListingLines.front()).rfind("//", 0), 0u);
    }
}
