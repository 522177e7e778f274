#include "Tessel/script/avm2/avm2_decompiler.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

#include "Tessel/script/avm1/avm1_decompiler.h"
#include "platform/number_text.h"

namespace {

using Op = Avm2Operands;
using Handler = void (CAvm2Decompiler::*)();

struct OpcodeSpec {
    int code;
    const char* mnemonic;
    Handler handler;
    Op operands;
};

// The defined instructions; every other byte is a no-effect "OP_0x.." entry.
const OpcodeSpec kOpcodeSpecs[] = {
    {0x01, "bkpt", &CAvm2Decompiler::OnNothing, Op::None},
    {0x02, "nop", &CAvm2Decompiler::OnNothing, Op::None},
    {0x03, "throw", &CAvm2Decompiler::OnThrow, Op::None},
    {0x04, "getsuper", &CAvm2Decompiler::OnGetProperty, Op::Multiname},
    {0x05, "setsuper", &CAvm2Decompiler::OnSetSuper, Op::Multiname},
    {0x06, "dxns", &CAvm2Decompiler::OnDxns, Op::SilentU30},
    {0x07, "dxnslate", &CAvm2Decompiler::OnDxnsLate, Op::None},
    {0x08, "kill", &CAvm2Decompiler::OnKill, Op::Register},
    {0x09, "label", &CAvm2Decompiler::OnLabel, Op::None},
    {0x0C, "ifnlt", &CAvm2Decompiler::OnCompareBranch, Op::Branch},
    {0x0D, "ifnle", &CAvm2Decompiler::OnCompareBranch, Op::Branch},
    {0x0E, "ifngt", &CAvm2Decompiler::OnCompareBranch, Op::Branch},
    {0x0F, "ifnge", &CAvm2Decompiler::OnCompareBranch, Op::Branch},
    {0x10, "jump", &CAvm2Decompiler::OnJump, Op::Branch},
    {0x11, "iftrue", &CAvm2Decompiler::OnIfTrue, Op::Branch},
    {0x12, "iffalse", &CAvm2Decompiler::OnIfFalse, Op::Branch},
    {0x13, "ifeq", &CAvm2Decompiler::OnCompareBranch, Op::Branch},
    {0x14, "ifne", &CAvm2Decompiler::OnCompareBranch, Op::Branch},
    {0x15, "iflt", &CAvm2Decompiler::OnCompareBranch, Op::Branch},
    {0x16, "ifle", &CAvm2Decompiler::OnCompareBranch, Op::Branch},
    {0x17, "ifgt", &CAvm2Decompiler::OnCompareBranch, Op::Branch},
    {0x18, "ifge", &CAvm2Decompiler::OnCompareBranch, Op::Branch},
    {0x19, "ifstricteq", &CAvm2Decompiler::OnCompareBranch, Op::Branch},
    {0x1A, "ifstrictne", &CAvm2Decompiler::OnCompareBranch, Op::Branch},
    {0x1B, "lookupswitch", &CAvm2Decompiler::OnLookupSwitch, Op::Switch},
    {0x1C, "pushwith", &CAvm2Decompiler::OnPushWith, Op::None},
    {0x1D, "popscope", &CAvm2Decompiler::OnPopScope, Op::None},
    {0x1E, "nextname", &CAvm2Decompiler::OnNextName, Op::None},
    {0x1F, "hasnext", &CAvm2Decompiler::OnHasNext, Op::None},
    {0x20, "pushnull", &CAvm2Decompiler::OnPushConstant, Op::None},
    {0x21, "pushundefined", &CAvm2Decompiler::OnPushConstant, Op::None},
    {0x22, "OP_0x22", &CAvm2Decompiler::OnSkipU30, Op::SilentU30},
    {0x23, "nextvalue", &CAvm2Decompiler::OnNextValue, Op::None},
    {0x24, "pushbyte", &CAvm2Decompiler::OnPushNumber, Op::SignedByte},
    {0x25, "pushshort", &CAvm2Decompiler::OnPushNumber, Op::Number},
    {0x26, "pushtrue", &CAvm2Decompiler::OnPushConstant, Op::None},
    {0x27, "pushfalse", &CAvm2Decompiler::OnPushConstant, Op::None},
    {0x28, "pushnan", &CAvm2Decompiler::OnPushConstant, Op::None},
    {0x29, "pop", &CAvm2Decompiler::OnPop, Op::None},
    {0x2A, "dup", &CAvm2Decompiler::OnDup, Op::None},
    {0x2B, "swap", &CAvm2Decompiler::OnSwap, Op::None},
    {0x2C, "pushstring", &CAvm2Decompiler::OnPushString, Op::String},
    {0x2D, "pushint", &CAvm2Decompiler::OnPushNumber, Op::Int},
    {0x2E, "pushuint", &CAvm2Decompiler::OnPushNumber, Op::Uint},
    {0x2F, "pushdouble", &CAvm2Decompiler::OnPushNumber, Op::Double},
    {0x30, "pushscope", &CAvm2Decompiler::OnPushScope, Op::None},
    {0x31, "pushnamespace", &CAvm2Decompiler::OnPushNamespace, Op::Namespace},
    {0x32, "hasnext2", &CAvm2Decompiler::OnHasNext2, Op::TwoU30},
    {0x40, "newfunction", &CAvm2Decompiler::OnNewFunction, Op::Function},
    {0x41, "call", &CAvm2Decompiler::OnCall, Op::ArgCount},
    {0x42, "construct", &CAvm2Decompiler::OnConstruct, Op::ArgCount},
    {0x43, "callmethod", &CAvm2Decompiler::OnCallMethod, Op::MethodArgs},
    {0x44, "callstatic", &CAvm2Decompiler::OnCallMethod, Op::MethodArgs},
    {0x45, "callsuper", &CAvm2Decompiler::OnCallSuper, Op::MultinameArgs},
    {0x46, "callproperty", &CAvm2Decompiler::OnCallProperty, Op::MultinameArgs},
    {0x47, "returnvoid", &CAvm2Decompiler::OnReturnVoid, Op::None},
    {0x48, "returnvalue", &CAvm2Decompiler::OnReturnValue, Op::None},
    {0x49, "constructsuper", &CAvm2Decompiler::OnConstructSuper, Op::ArgCount},
    {0x4A, "constructprop", &CAvm2Decompiler::OnConstructProp, Op::MultinameArgs},
    {0x4B, "callsuperid", &CAvm2Decompiler::OnNothing, Op::None},
    {0x4C, "callproplex", &CAvm2Decompiler::OnCallProperty, Op::MultinameArgs},
    {0x4D, "callinterface", &CAvm2Decompiler::OnNothing, Op::None},
    {0x4E, "callsupervoid", &CAvm2Decompiler::OnCallVoid, Op::MultinameArgs},
    {0x4F, "callpropvoid", &CAvm2Decompiler::OnCallVoid, Op::MultinameArgs},
    {0x55, "newobject", &CAvm2Decompiler::OnNewObject, Op::ObjectCount},
    {0x56, "newarray", &CAvm2Decompiler::OnNewArray, Op::ArraySize},
    {0x57, "newactivation", &CAvm2Decompiler::OnNewActivation, Op::None},
    {0x58, "newclass", &CAvm2Decompiler::OnNewClass, Op::Class},
    {0x59, "getdescendants", &CAvm2Decompiler::OnGetDescendants, Op::Multiname},
    {0x5A, "newcatch", &CAvm2Decompiler::OnNewCatch, Op::Register},
    {0x5D, "findpropstrict", &CAvm2Decompiler::OnFindProperty, Op::Multiname},
    {0x5E, "findproperty", &CAvm2Decompiler::OnFindProperty, Op::Multiname},
    {0x5F, "finddef", &CAvm2Decompiler::OnFindDef, Op::Multiname},
    {0x60, "getlex", &CAvm2Decompiler::OnGetLex, Op::Multiname},
    {0x61, "setproperty", &CAvm2Decompiler::OnSetProperty, Op::Multiname},
    {0x62, "getlocal", &CAvm2Decompiler::OnGetLocal, Op::Register},
    {0x63, "setlocal", &CAvm2Decompiler::OnSetLocal, Op::Register},
    {0x64, "getglobalscope", &CAvm2Decompiler::OnGetScope, Op::None},
    {0x65, "getscopeobject", &CAvm2Decompiler::OnGetScope, Op::ScopeByte},
    {0x66, "getproperty", &CAvm2Decompiler::OnGetProperty, Op::Multiname},
    {0x68, "initproperty", &CAvm2Decompiler::OnSetProperty, Op::Multiname},
    {0x6A, "deleteproperty", &CAvm2Decompiler::OnDeleteProperty, Op::Multiname},
    {0x6C, "getslot", &CAvm2Decompiler::OnGetSlot, Op::Register},
    {0x6D, "setslot", &CAvm2Decompiler::OnSetSlot, Op::Register},
    {0x6E, "getglobalslot", &CAvm2Decompiler::OnGetGlobalSlot, Op::Register},
    {0x6F, "setglobalslot", &CAvm2Decompiler::OnSetGlobalSlot, Op::Register},
    {0x70, "convert_s", &CAvm2Decompiler::OnConvert, Op::None},
    {0x71, "esc_xelem", &CAvm2Decompiler::OnNothing, Op::None},
    {0x72, "esc_xattr", &CAvm2Decompiler::OnNothing, Op::None},
    {0x73, "convert_i", &CAvm2Decompiler::OnConvert, Op::None},
    {0x74, "convert_u", &CAvm2Decompiler::OnConvert, Op::None},
    {0x75, "convert_d", &CAvm2Decompiler::OnConvert, Op::None},
    {0x76, "convert_b", &CAvm2Decompiler::OnConvert, Op::None},
    {0x77, "convert_o", &CAvm2Decompiler::OnConvert, Op::None},
    {0x78, "checkfilter", &CAvm2Decompiler::OnNothing, Op::None},
    {0x80, "coerce", &CAvm2Decompiler::OnCoerce, Op::Multiname},
    {0x81, "coerce_b", &CAvm2Decompiler::OnConvert, Op::None},
    {0x82, "coerce_a", &CAvm2Decompiler::OnConvert, Op::None},
    {0x83, "coerce_i", &CAvm2Decompiler::OnConvert, Op::None},
    {0x84, "coerce_d", &CAvm2Decompiler::OnConvert, Op::None},
    {0x85, "coerce_s", &CAvm2Decompiler::OnConvert, Op::None},
    {0x86, "astype", &CAvm2Decompiler::OnAsType, Op::Multiname},
    {0x87, "astypelate", &CAvm2Decompiler::OnBinary, Op::None},
    {0x88, "coerce_u", &CAvm2Decompiler::OnConvert, Op::None},
    {0x89, "coerce_o", &CAvm2Decompiler::OnConvert, Op::None},
    {0x90, "negate", &CAvm2Decompiler::OnUnary, Op::None},
    {0x91, "increment", &CAvm2Decompiler::OnUnary, Op::None},
    {0x92, "inclocal", &CAvm2Decompiler::OnIncLocal, Op::Register},
    {0x93, "decrement", &CAvm2Decompiler::OnUnary, Op::None},
    {0x94, "declocal", &CAvm2Decompiler::OnIncLocal, Op::Register},
    {0x95, "typeof", &CAvm2Decompiler::OnTypeof, Op::None},
    {0x96, "not", &CAvm2Decompiler::OnUnary, Op::None},
    {0x97, "bitnot", &CAvm2Decompiler::OnUnary, Op::None},
    {0x9A, "concat", &CAvm2Decompiler::OnNothing, Op::None},
    {0x9B, "add_d", &CAvm2Decompiler::OnBinary, Op::None},
    {0xA0, "add", &CAvm2Decompiler::OnBinary, Op::None},
    {0xA1, "subtract", &CAvm2Decompiler::OnBinary, Op::None},
    {0xA2, "multiply", &CAvm2Decompiler::OnBinary, Op::None},
    {0xA3, "divide", &CAvm2Decompiler::OnBinary, Op::None},
    {0xA4, "modulo", &CAvm2Decompiler::OnBinary, Op::None},
    {0xA5, "lshift", &CAvm2Decompiler::OnBinary, Op::None},
    {0xA6, "rshift", &CAvm2Decompiler::OnBinary, Op::None},
    {0xA7, "urshift", &CAvm2Decompiler::OnBinary, Op::None},
    {0xA8, "bitand", &CAvm2Decompiler::OnBinary, Op::None},
    {0xA9, "bitor", &CAvm2Decompiler::OnBinary, Op::None},
    {0xAA, "bitxor", &CAvm2Decompiler::OnBinary, Op::None},
    {0xAB, "equals", &CAvm2Decompiler::OnBinary, Op::None},
    {0xAC, "strictequals", &CAvm2Decompiler::OnBinary, Op::None},
    {0xAD, "lessthan", &CAvm2Decompiler::OnBinary, Op::None},
    {0xAE, "lessequals", &CAvm2Decompiler::OnBinary, Op::None},
    {0xAF, "greaterthan", &CAvm2Decompiler::OnBinary, Op::None},
    {0xB0, "greaterequals", &CAvm2Decompiler::OnBinary, Op::None},
    {0xB1, "instanceof", &CAvm2Decompiler::OnBinary, Op::None},
    {0xB2, "istype", &CAvm2Decompiler::OnIsType, Op::Multiname},
    {0xB3, "istypelate", &CAvm2Decompiler::OnBinary, Op::None},
    {0xB4, "in", &CAvm2Decompiler::OnBinary, Op::None},
    {0xC0, "increment_i", &CAvm2Decompiler::OnUnary, Op::None},
    {0xC1, "decrement_i", &CAvm2Decompiler::OnUnary, Op::None},
    {0xC2, "inclocal_i", &CAvm2Decompiler::OnIncLocal, Op::Register},
    {0xC3, "declocal_i", &CAvm2Decompiler::OnIncLocal, Op::Register},
    {0xC4, "negate_i", &CAvm2Decompiler::OnUnary, Op::None},
    {0xC5, "add_i", &CAvm2Decompiler::OnBinary, Op::None},
    {0xC6, "subtract_i", &CAvm2Decompiler::OnBinary, Op::None},
    {0xC7, "multiply_i", &CAvm2Decompiler::OnBinary, Op::None},
    {0xD0, "getlocal <0>", &CAvm2Decompiler::OnGetLocal, Op::None},
    {0xD1, "getlocal <1>", &CAvm2Decompiler::OnGetLocal, Op::None},
    {0xD2, "getlocal <2>", &CAvm2Decompiler::OnGetLocal, Op::None},
    {0xD3, "getlocal <3>", &CAvm2Decompiler::OnGetLocal, Op::None},
    {0xD4, "setlocal <0>", &CAvm2Decompiler::OnSetLocal, Op::None},
    {0xD5, "setlocal <1>", &CAvm2Decompiler::OnSetLocal, Op::None},
    {0xD6, "setlocal <2>", &CAvm2Decompiler::OnSetLocal, Op::None},
    {0xD7, "setlocal <3>", &CAvm2Decompiler::OnSetLocal, Op::None},
    {0xEE, "abs_jump", &CAvm2Decompiler::OnSkipU30, Op::AbsJump},
    {0xEF, "debug", &CAvm2Decompiler::OnDebug, Op::Debug},
    {0xF0, "debugline", &CAvm2Decompiler::OnSkipU30, Op::Line},
    {0xF1, "debugfile", &CAvm2Decompiler::OnSkipU30, Op::String},
    {0xF2, "bkptline", &CAvm2Decompiler::OnSkipU30, Op::Line},
    {0xF3, "timestamp", &CAvm2Decompiler::OnNothing, Op::None},
    {0xF5, "verifypass", &CAvm2Decompiler::OnNothing, Op::None},
    {0xF6, "alloc", &CAvm2Decompiler::OnNothing, Op::None},
    {0xF7, "mark", &CAvm2Decompiler::OnNothing, Op::None},
    {0xF8, "wb", &CAvm2Decompiler::OnNothing, Op::None},
    {0xF9, "prologue", &CAvm2Decompiler::OnNothing, Op::None},
    {0xFA, "sendenter", &CAvm2Decompiler::OnNothing, Op::None},
    {0xFB, "doubletoatom", &CAvm2Decompiler::OnNothing, Op::None},
    {0xFC, "sweep", &CAvm2Decompiler::OnNothing, Op::None},
    {0xFD, "codegenop", &CAvm2Decompiler::OnNothing, Op::None},
    {0xFE, "verifyop", &CAvm2Decompiler::OnNothing, Op::None},
    {0xFF, "decode", &CAvm2Decompiler::OnNothing, Op::None},
};

// Fills the whole range first, so a lookup by any byte finds a name and a callable handler without
// a check. The defined instructions then replace their entries: 0x0A stays "_as3_OP_0x0A", while
// 0xA0 becomes "_as3_add".
std::array<Avm2Opcode, 256> BuildOpcodeTable() {
    std::array<Avm2Opcode, 256> table;
    for (int code = 0; code < 256; ++code) {
        // The longest text here has 12 characters and the terminator, so 16 bytes are enough.
        char name[16];
        std::snprintf(name, sizeof name, "_as3_OP_0x%02X", code);
        table[code].Name = name;
        table[code].Handler = &CAvm2Decompiler::OnNothing;
    }
    for (const OpcodeSpec& spec : kOpcodeSpecs) {
        table[spec.code].Name = std::string("_as3_") + spec.mnemonic;
        table[spec.code].Handler = spec.handler;
        table[spec.code].Operands = spec.operands;
    }
    return table;
}

std::unique_ptr<CExprNode> MakeNode(std::uint8_t type, std::uint16_t flags, std::string text) {
    return std::make_unique<CExprNode>(type, flags, std::move(text));
}

// In the C locale: "1.5", never "1,5".
std::string DoubleText(double v) {
    // Whole numbers keep their digits, where %g would print 10000000 as 1e+07. The isfinite test
    // is needed because infinity equals its own floor.
    if (std::isfinite(v) && std::floor(v) == v) return FormatC("%.0f", v);
    return FormatC("%g", v);
}

// A plain literal that a declaration of its type without a value gives as
// well: the first store of such a value prints as the bare declaration.
bool IsDeclarationDefault(const CExprNode& v) {
    // A node with flags is an expression, a register or the like. Its text may look the same, but
    // it is not a plain literal, so its value has to be printed.
    if (v.Flags) return false;
    const std::string type = v.GetTypeName();
    if (type == "int" || type == "uint") return v.Text == "0";
    if (type == "Number") return v.Text == "NaN" || v.Text == "undefined";
    if (type == "Boolean") return v.Text == "false";
    if (type == "*") return v.Text == "undefined";
    return v.Text == "null";
}

// An operator number outside the table gives an empty string instead of a read past the 40
// entries.
std::string OperatorText(int op) { return op >= 0 && op < 40 ? kExprOperators[op].text : ""; }

// The text of a loop variable or an arm's statement: the part a statement
// line contributes to an expression list.
std::string ArmText(const std::string& text) {
    // A parenthesised statement loses the parentheses and the semicolon: "(a = 1);" has 8
    // characters, and substr(1, 5) leaves "a = 1".
    if (text.size() > 2 && text.front() == '(' && text.compare(text.size() - 2, 2, ");") == 0)
        return text.substr(1, text.size() - 3);
    if (!text.empty() && text.back() == ';') return text.substr(0, text.size() - 1);
    return text;
}

// The result of an increment or decrement instruction as a value: x + 1
// or x - 1, x itself unchanged. A step that a store writes back to x (and
// the old value that a register read before inclocal keeps) stays x++.
bool StepToValue(CExprNode& node) {
    // The register flag marks a step that is held by a register and must stay a step. Without an
    // operand there is nothing to rewrite either. A false return means that the node was left
    // untouched.
    if (!(node.Flags & kFlagOperator) || (node.Flags & kFlagRegister) || !node.Arg0 ||
        (node.Op != kOpIncrement && node.Op != kOpDecrement))
        return false;
    const int op = node.Op == kOpIncrement ? kOpAdd : kOpSubtract;
    // The text is built before the operand moves. Binary nodes in this code keep the right operand
    // in Arg0 and the left one in Arg1, so x goes to Arg1 and the literal 1 becomes Arg0.
    node.Text = node.Arg0->GetOperandText(OperatorPrecedence(op), false) + " " + OperatorText(op) + " 1";
    node.Op = static_cast<std::uint8_t>(op);
    node.Arg1 = std::move(node.Arg0);
    node.Arg0 = MakeNode(kValueInt, 0, "1");
    node.Arg0->SetInt32(1);
    return true;
}

}  // namespace

// Built when the program's statics are initialised. Initialisers of statics in other source files
// must not read it, because the language leaves the order between files open.
const std::array<Avm2Opcode, 256> kAvm2Opcodes = BuildOpcodeTable();

// ---------------------------------------------------------------------------
// Frame

void CAvm2Frame::Setup(AbcClass* context, const AbcMethodInfo* method) {
    // Builds the register table for a method: register 0 is this, then come the parameters, then
    // the locals. Two parameters a and b with a local count of 5 give this, a, b, _loc_3 and
    // _loc_4. Whatever the frame knew about an earlier method is dropped.
    Context = context;
    Method = method;
    Registers.clear();
    Scopes.clear();
    DeclaredSlots.clear();
    const AbcMethodBody* body = Body();
    std::vector<std::string> names;
    if (method) method->GetParamNames(names);
    std::size_t count = body ? body->localCount : 0;
    // A count beyond what the code and the parameters can use is a damaged
    // body: registers outside the table still read as "_loc_" + number.
    const std::size_t usable = names.size() + 1 + (body ? body->code.size() : 0);
    // With 2 parameters and 20 bytes of code the table gets at most 2 + 1 + 20 = 23 registers,
    // however large the stated count is.
    count = std::min(count, usable);
    Registers.reserve(count);
    for (std::size_t j = 0; j < count; ++j) {
        auto node = std::make_unique<CExprNode>();
        if (j == 0) {
            node->Text = "this";
        } else if (j - 1 < names.size()) {
            node->Text = names[j - 1];
            node->Flags = kFlagParameter;
        } else {
            node->Text = "_loc_" + std::to_string(j);
            // The undeclared flag makes the first store to this register print as a var
            // declaration.
            node->Flags = kFlagRegister | kFlagUndeclared;
        }
        Registers.push_back(std::move(node));
    }
}

// Returns a copy, so callers may change or keep the node without touching the table. A register
// outside the table reads by its number and lacks the undeclared flag, so a store to it prints as
// a plain assignment.
CAvm2Frame::NodePtr CAvm2Frame::GetRegister(std::uint32_t n) const {
    if (n < Registers.size()) return Registers[n]->Clone();
    return MakeNode(kValueNull, kFlagRegister, "_loc_" + std::to_string(n));
}

// Takes ownership of the node; a null node or a number outside the table changes nothing.
void CAvm2Frame::SetRegister(std::uint32_t n, NodePtr node) {
    if (n >= Registers.size() || !node) return;
    node->Flags |= kFlagRegister;
    // An operator expression remembers which register holds it. PopStep reads this number back to
    // restore the register's plain name once the expression has been taken from the stack.
    if (node->Flags & kFlagOperator) node->SetInt32(static_cast<std::int32_t>(n));
    Registers[n] = std::move(node);
}

// Gives the register its numbered name and marks it undeclared, so the next store to it prints a
// new declaration. This holds for parameters too, which lose their own name here.
void CAvm2Frame::KillRegister(std::uint32_t n) {
    if (n >= Registers.size()) return;
    Registers[n]->Text = "_loc_" + std::to_string(n);
    Registers[n]->Flags = kFlagRegister | kFlagUndeclared;
}

// Unlike KillRegister this keeps the register declared. One that is still undeclared is left
// alone, because overwriting its flags would lose the var of its first store.
void CAvm2Frame::ResetRegisterName(std::uint32_t n) {
    if (n >= Registers.size() || (Registers[n]->Flags & kFlagUndeclared)) return;
    Registers[n]->Text = "_loc_" + std::to_string(n);
    Registers[n]->Flags = kFlagRegister;
}

void CAvm2Frame::MarkDeclared(std::uint32_t n) {
    if (n < Registers.size()) Registers[n]->Flags &= static_cast<std::uint16_t>(~kFlagUndeclared);
}

// Records the type of the last stored value, so that later reads of the register carry it along in
// their copies.
void CAvm2Frame::SetRegisterType(std::uint32_t n, std::uint8_t type, const std::string& className) {
    if (n >= Registers.size()) return;
    Registers[n]->ValueType = type;
    Registers[n]->ClassName = className;
}

// An empty scope stack yields a "null" node, so callers can use the result without a test even
// when the code pops more scopes than it pushed.
CAvm2Frame::NodePtr CAvm2Frame::PopScope() {
    if (Scopes.empty()) return MakeNode(kValueNull, 0, "null");
    NodePtr node = std::move(Scopes.back());
    Scopes.pop_back();
    return node;
}

// Index 0 is the outermost scope, the one pushed first. The result is a copy and the scope stays
// where it is.
CAvm2Frame::NodePtr CAvm2Frame::ScopeAt(std::uint32_t i) const {
    if (i < Scopes.size()) return Scopes[i]->Clone();
    return MakeNode(kValueNull, 0, "null");
}

// ---------------------------------------------------------------------------
// Decompiler basics

CAvm2Decompiler::CAvm2Decompiler(CAbcReader* reader, std::ostream* out, std::vector<std::uint8_t> code)
    : Reader(reader), Out(out), Code(std::move(code)), CodeLength(static_cast<std::uint32_t>(Code.size())) {}

CAvm2Decompiler::~CAvm2Decompiler() = default;

// The signed 64-bit offset lets callers look behind a position near the start of the code without
// wrapping. Outside the code it reads 0, which none of the opcode tests in this file look for.
std::uint8_t CAvm2Decompiler::CodeAt(std::int64_t offset) const {
    return offset >= 0 && offset < static_cast<std::int64_t>(CodeLength) ? Code[static_cast<std::size_t>(offset)] : 0;
}

// At the end of the code this returns 0 and leaves Pos alone, so the walk ends by itself on a
// cut-off instruction.
std::uint8_t CAvm2Decompiler::ReadCodeByte() {
    if (Pos >= CodeLength) return 0;
    return Code[Pos++];
}

// Seven bits per byte, lowest first, with the high bit announcing another byte: 0x80 0x02 gives 0
// | (2 << 7) = 256. It takes at most five bytes, and if the code ends inside a number, the bits
// read so far are the result.
std::uint32_t CAvm2Decompiler::ReadCodeU30() {
    std::uint32_t value = 0;
    for (int shift = 0; shift <= 28; shift += 7) {
        if (Pos >= CodeLength) return value;
        const std::uint8_t b = Code[Pos++];
        value |= static_cast<std::uint32_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    return value;
}

// Reads three bytes, lowest first, and extends the sign: FB FF FF is 0xFFFFFB, bit 23 is set, and
// the result is -5.
std::int32_t CAvm2Decompiler::ReadCodeS24() {
    // The subtraction is unsigned and would wrap for a Pos beyond the end, which the second test
    // catches. With fewer than three bytes left the position moves to the end, so that the walk
    // stops there.
    if (CodeLength - Pos < 3 || Pos > CodeLength) {
        Pos = CodeLength;
        return 0;
    }
    std::uint32_t v = Code[Pos] | (Code[Pos + 1] << 8) | (static_cast<std::uint32_t>(Code[Pos + 2]) << 16);
    Pos += 3;
    if (v & 0x800000) v |= 0xFF000000u;
    return static_cast<std::int32_t>(v);
}

bool CAvm2Decompiler::OverBudget(const std::string& text) {
    if (!Reader) return false;
    Reader->textWork += text.size();
    if (Reader->textWork > CAbcReader::kTextBudget) m_stopped = true;
    return m_stopped;
}

// Every value that goes onto the stack through here is held to the height limit and counted
// against the text budget. A null node is ignored, which keeps the stack free of them.
void CAvm2Decompiler::Push(NodePtr node) {
    if (!node) return;
    // A leaf has no height to limit, so the call is made just for nodes with operands.
    if (node->Arg0 || node->Arg1 || node->Arg2) node->LimitHeight(kAvm2MaxExprHeight);
    OverBudget(node->Text);
    Stack.push_back(std::move(node));
}

// For users that want the value: a pending step such as x++ turns into x + 1. A store that may
// write the step back to its variable has to call PopStep instead, which leaves it as it is.
CAvm2Decompiler::NodePtr CAvm2Decompiler::Pop() {
    NodePtr node = PopStep();
    StepToValue(*node);
    return node;
}

// An empty stack reads as the literal null, so handlers can combine the result without a check and
// damaged code still prints.
CAvm2Decompiler::NodePtr CAvm2Decompiler::PopStep() {
    if (Stack.empty()) return MakeNode(kValueNull, 0, "null");
    NodePtr node = std::move(Stack.back());
    Stack.pop_back();
    // A register that holds an operator expression gets its plain name back when that expression
    // is taken; the number was put into the node by SetRegister.
    if ((node->Flags & kFlagRegister) && (node->Flags & kFlagOperator))
        Frame.ResetRegisterName(static_cast<std::uint32_t>(node->Int32Value()));
    return node;
}

// Gives access to the top value for changes in place. With an empty stack it returns a throwaway
// node, kept alive in Scratch, so that changes to it have no effect on the stack.
CExprNode* CAvm2Decompiler::Peek() {
    if (Stack.empty()) {
        Scratch.push_back(std::make_unique<CExprNode>(kValueNull, 0, ""));
        return Scratch.back().get();
    }
    return Stack.back().get();
}

// The returned iterator is kept by callers, for open branches and with blocks, while further lines
// are added. The container must therefore leave existing iterators valid on insertion.
Avm2LineIt CAvm2Decompiler::AddLine(int kind, int opcode, std::uint32_t position, std::string text,
                                    std::uint32_t target) {
    OverBudget(text);
    // Opcodes 0x0C to 0x1A are the jump and the conditional branches. OpenCatchWithoutScope uses
    // these pairs of target and source to find branches that lead into a try block.
    if (opcode >= 0x0C && opcode <= 0x1A) BranchTargets.emplace(target, position);
    Lines.emplace_back(static_cast<std::int16_t>(kind), static_cast<std::uint16_t>(opcode), position, std::move(text),
                       target);
    return std::prev(Lines.end());
}

// Inside a class the name is resolved through that class; otherwise it comes straight from the
// constant pool.
std::string CAvm2Decompiler::NameText(std::uint32_t multiname) const {
    if (!Reader) return std::string();
    if (Frame.Context) return Frame.Context->QualifiedName(multiname);
    return Reader->pool.MultinameToString(multiname);
}

// A negative trait name means that no trait names the method, and the result is then empty.
std::string CAvm2Decompiler::MethodName(std::uint32_t methodIndex) const {
    if (!Reader || methodIndex >= Reader->methods.size()) return std::string();
    const std::int64_t name = Reader->methods[methodIndex].traitName;
    return name < 0 ? std::string() : NameText(static_cast<std::uint32_t>(name));
}

// The body's own slot traits are searched first. If none has this id, the slot is taken to be that
// of the catch variable while a catch block is open.
std::string CAvm2Decompiler::SlotName(std::uint32_t slotId) const {
    if (const AbcMethodBody* body = Frame.Body()) {
        for (const AbcTrait& t : body->traits)
            if (t.IsSlot() && t.slotId == slotId) return NameText(t.name);
    }
    if (PendingCatch) return NameText(PendingCatch->name);
    return std::string();
}

std::string CAvm2Decompiler::FunctionText(std::uint32_t methodIndex, int level) {
    AbcMethodInfo* method = Reader ? Reader->GetMethodInfo(methodIndex) : nullptr;
    if (!method) return "function ()";
    // A function literal prints its method's body, which may print further
    // literals: a method already being printed, or nesting beyond the
    // limits, prints as a bare function.
    if (std::find(Reader->printing.begin(), Reader->printing.end(), method) != Reader->printing.end() ||
        Reader->printing.size() >= CAbcReader::kMaxNesting || Reader->nestedPrints >= CAbcReader::kMaxNestedPrints)
        return "function ()";
    // Counts the literals printed in total and is not lowered afterwards, whereas the size of
    // printing tells how deep they nest at the moment. The first bounds the breadth and the second
    // the depth.
    ++Reader->nestedPrints;
    std::ostringstream s;
    // The classic locale keeps numbers free of digit grouping, whatever the global locale is.
    s.imbue(std::locale::classic());
    AbcClass* saved = Reader->currentClass;
    Reader->currentClass = Frame.Context;
    Reader->PrintMethodTrait(s, level, method, "", "");
    Reader->currentClass = saved;
    std::string text = s.str();
    if (text.compare(0, 2, "\r\n") == 0) text.erase(0, 2);
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.erase(text.size() - 2);
    return text;
}

// ---------------------------------------------------------------------------
// Main walk

// A handler of every type that no newcatch opens: the form compilers give a
// finally block, which a catch block before it ends at.
bool CAvm2Decompiler::IsFinallyHandler(std::uint32_t at) const {
    const AbcMethodBody* body = Frame.Body();
    if (!body || !PendingCatch) return false;
    for (std::size_t k = 0; k < body->exceptions.size(); ++k) {
        const AbcException& e = body->exceptions[k];
        // Entry type 0 stands for every type. The handler must also lie behind the open catch
        // block's own, be unclaimed, not begin with newcatch, and end in a recognisable dispatch;
        // without that last test a plain catch of every type would match.
        if (e.target == at && e.type == 0 && e.target > PendingCatch->target && !UsedExceptions.count(k) &&
            CodeAt(at) != 0x5A && FinallyDispatch(at) != 0)
            return true;
    }
    return false;
}

// The handler's start: stores of the caught value and of the selector
// (getlocal0, pushscope and the like before them), the finally body, and
// the lookupswitch on the selector. The switch's offset, or 0 when the
// code takes another form.
std::uint32_t CAvm2Decompiler::FinallyDispatch(std::uint32_t at, std::uint32_t* bodyStart) const {
    // For the bytes D0 30 D5 24 00 D6 the pair D0 30 is skipped, D5 stores the exception in
    // register 1, 24 00 pushes the selector value, and D6 stores it in 0xD6 - 0xD4 = register 2.
    // The body then starts at offset 6 from the handler.
    std::uint32_t p = at;
    // Scope restores: getlocal <n> / pushscope pairs.
    while (p + 1 < CodeLength && CodeAt(p) >= 0xD0 && CodeAt(p) <= 0xD3 && CodeAt(p + 1) == 0x30) p += 2;
    // setlocal <exception>, pushbyte k, setlocal <selector>.
    if (!(CodeAt(p) >= 0xD4 && CodeAt(p) <= 0xD7) && CodeAt(p) != 0x63) return 0;
    // The short setlocal forms hold the register in the opcode and take one byte; the general form
    // 0x63 is followed by the register number.
    p += CodeAt(p) == 0x63 ? 2 : 1;
    if (CodeAt(p) != 0x24) return 0;
    p += 2;
    if (!(CodeAt(p) >= 0xD4 && CodeAt(p) <= 0xD7) && CodeAt(p) != 0x63) return 0;
    const std::uint32_t selector = CodeAt(p) == 0x63 ? CodeAt(p + 1) : CodeAt(p) - 0xD4u;
    p += CodeAt(p) == 0x63 ? 2 : 1;
    // Reported before the search for the dispatch, so the caller may rely on it only when the
    // result is not 0.
    if (bodyStart) *bodyStart = p;
    // The dispatch reads the selector: getlocal <selector> [convert_i], lookupswitch.
    for (std::uint32_t q = p; q + 2 < CodeLength && q < p + 4096; ++q) {
        // The search goes byte by byte and not by instruction, so a 0x1B may be part of an
        // operand. The test for a read of the selector just before it sorts those out, and the
        // search is limited to 4096 bytes.
        if (CodeAt(q) != 0x1B) continue;
        // Steps over a convert_i between the read and the switch.
        const std::uint32_t back = CodeAt(q - 1) == 0x73 ? q - 1 : q;
        // Registers 0 to 3 may be read by the one-byte forms from 0xD0 on. The general getlocal
        // takes two bytes, the opcode and the register number.
        const bool reads = (CodeAt(back - 1) == 0xD0 + selector && selector < 4) ||
                           (back >= 2 && CodeAt(back - 2) == 0x62 && CodeAt(back - 1) == selector);
        if (reads) return q;
    }
    return 0;
}

// A finally block as compilers write it: the try and catch blocks set a
// selector register and jump to the finally body; the handler of every type
// stores the caught value and its own selector value; after the body a
// lookupswitch on the selector throws the stored value again or goes on.
// The stores and the dispatch vanish and the body becomes a finally block.
void CAvm2Decompiler::PassFinally() {
    const AbcMethodBody* body = Frame.Body();
    if (!body) return;
    for (std::size_t k = 0; k < body->exceptions.size(); ++k) {
        const AbcException& e = body->exceptions[k];
        // An entry with a type, one already used for a catch block, or one that opens a catch
        // scope is not a finally handler.
        if (e.type != 0 || UsedExceptions.count(k) || CodeAt(e.target) == 0x5A) continue;
        std::uint32_t start = 0;
        const std::uint32_t dispatch = FinallyDispatch(e.target, &start);
        if (dispatch == 0) continue;
        Avm2LineIt first = FirstAtOrAfter(Lines.begin(), e.target);
        Avm2LineIt stores[2];
        // The first two stores in the handler are those of the exception and of the selector, in
        // this order. Afterwards the iterator stands behind the second one, where the finally body
        // begins.
        Avm2LineIt it = first;
        int found = 0;
        for (; it != Lines.end() && found < 2 && it->Position < dispatch; ++it)
            if (it->Kind == kLineStatement && it->Opcode == 0x63) stores[found++] = it;
        if (found < 2) continue;
        // The line must be exactly the dispatch that was found in the bytes. If another pass or an
        // odd layout left something else there, the handler stays as it is.
        Avm2LineIt L = FirstAtOrAfter(it, dispatch);
        if (L == Lines.end() || L->Position != dispatch || L->Opcode != 0x1B) continue;
        // The jumps that lead into the body, and the selector stores before them.
        const std::string selector = stores[1]->Operands.empty() ? std::string() : stores[1]->Operands[0]->Text;
        for (Avm2LineIt j = Lines.begin(); j != first; ++j) {
            // Jumps to the first instruction of the body are how the try and catch blocks enter
            // it. In source the finally block is entered without a statement, so they vanish.
            if (j->Opcode != 0x10 || j->Target != start) continue;
            j->Kind = kLineHidden;
            j->Opcode = 0;
            if (j == Lines.begin()) continue;
            const Avm2LineIt set = std::prev(j);
            // A selector store that is printed as a declaration stays, as hiding it would drop the
            // variable's var.
            if (set->Opcode == 0x63 && !set->Operands.empty() && set->Operands[0]->Text == selector &&
                set->Text.rfind("var ", 0) != 0) {
                set->Kind = kLineHidden;
                set->Opcode = 0;
            }
        }
        for (Avm2LineIt s : stores) {
            s->Kind = kLineHidden;
            s->Opcode = 0;
        }
        // A try block without a catch block has no try line yet.
        bool opened = false;
        // A used entry with the same start has already had its try line inserted by OpenCatch, and
        // a second one would open a block too many.
        for (std::size_t u : UsedExceptions)
            if (u < body->exceptions.size() && body->exceptions[u].from == e.from) opened = true;
        if (!opened) {
            Avm2LineIt from = FirstAtOrAfter(Lines.begin(), e.from);
            while (from != Lines.end() && from->Position == e.from && from->IsClosingKind()) ++from;
            InsertLine(from, kLineTry, 2, e.from, "try", e.from);
            InsertLine(FirstAtOrAfter(from, e.to), kLineTryEnd, 2, e.to, "", e.to);
        }
        // Inserted behind the two stores, so the block contains just the finally body.
        InsertLine(it, kLineFinally, 2, it->Position, "finally", 0);
        // The default path throws the stored value again.
        const std::uint32_t saved = Pos;
        // The offsets of a lookupswitch count from the instruction itself, while those of branches
        // count from the end of the operand. Pos is borrowed to read the offset and put back at
        // once.
        Pos = dispatch + 1;
        const std::uint32_t rethrow = dispatch + static_cast<std::uint32_t>(ReadCodeS24());
        Pos = saved;
        Avm2LineIt t = FirstAtOrAfter(std::next(L), rethrow);
        while (t != Lines.end() && t->Kind == kLineHidden) ++t;
        // The end of a finally block throws a pending exception again by itself, so the explicit
        // throw would be doubled.
        if (t != Lines.end() && t->Opcode == 0x03) {
            t->Kind = kLineHidden;
            t->Opcode = 0;
        }
        // The dispatch line is reused as the end of the block, which puts the closing brace
        // exactly behind the body.
        L->Kind = kLineFinallyEnd;
        L->Opcode = 0;
        L->Text.clear();
    }
}

// Walks the code from the start, closes what is still open, then runs the passes. The frame must
// be set up for the method. A stop on the text budget also returns true, with the reason left as a
// comment line.
bool CAvm2Decompiler::DecompileBody() {
    Pos = 0;
    // Both maps are looked up by code offset during the walk: handler starts give their exception
    // entries, branch targets give the branches that lead there.
    HandlerEntries.clear();
    BranchTargets.clear();
    if (const AbcMethodBody* body = Frame.Body())
        for (std::size_t k = 0; k < body->exceptions.size(); ++k) HandlerEntries.emplace(body->exceptions[k].target, k);
    while (Pos < CodeLength && !m_stopped) {
        // Checked before the instruction is read, so the closing line lies in front of the first
        // statement that follows the catch block.
        if (PendingCatch && (static_cast<std::int64_t>(Pos) == CatchEnd || IsFinallyHandler(Pos))) {
            AddLine(kLineCatchEnd, 2, Pos, "", Pos);
            if (OpenCatches) --OpenCatches;
            PendingCatch = nullptr;
            CatchEnd = -1;
        }
        // Has to run before the instruction at this offset is handled, because a handler's first
        // instructions may already take the thrown value from the stack.
        OpenCatchWithoutScope();
        // Values that join here, the one opened last first.
        for (;;) {
            while (!ShortCircuits.empty() && ShortCircuits.back().join < Pos) CloseShortCircuit(false);
            // Both kinds of value can join at one offset. The one whose branch has the higher
            // position is the inner one and is closed first, so that its result is on the stack as
            // an operand of the outer one.
            const bool shortCircuit = !ShortCircuits.empty() && ShortCircuits.back().join == Pos;
            const bool conditional = !MergePoints.empty() && MergePoints.back() == Pos;
            if (!shortCircuit && !conditional) break;
            if (shortCircuit && (!conditional || ShortCircuits.back().line->Position > MergeStarts.back()))
                CloseShortCircuit(true);
            else
                RebuildConditional();
        }
        // Handlers use this as the position of their lines. Pos moves on past the opcode and then
        // past the operands that the handler reads, so a handler that skips an operand would shift
        // the whole walk.
        InstrStart = Pos;
        Opcode = Code[Pos++];
        (this->*kAvm2Opcodes[Opcode].Handler)();
    }
    while (!ShortCircuits.empty()) CloseShortCircuit(false);
    // Catch blocks whose end the code does not show (a handler without a
    // jump over it, or one replaced by a later handler) close at the end.
    for (; OpenCatches > 0; --OpenCatches) AddLine(kLineCatchEnd, 2, Pos, "", Pos);
    // The passes are left out after a stop: the line list ends in the middle of the code, so the
    // branches stay as plain goto lines and comments.
    if (m_stopped) {
        AddLine(kLineStatement, 9, Pos, "// decompiling stopped here: the expressions grow beyond the text budget",
                Pos);
        return true;
    }
    const auto passesStart = std::chrono::steady_clock::now();
    // PassFinally goes first because it finds its pattern by the opcodes of raw jump and switch
    // lines. The passes after it meet a finally block where the dispatch was.
    PassFinally();
    PassShortCircuit();
    PassCatchStores();
    PassLoops();
    PassForIn();
    PassSwitch();
    PassBreakContinue();
    PassIfElse();
    PassElseIf();
    if (Reader)
        Reader->passNanoseconds += static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - passesStart)
                .count());
    return true;
}

// Pops one operand and pushes the operator before or behind its text. GetOperandText is given the
// precedence so that it can add parentheses where the operand needs them.
void CAvm2Decompiler::UnaryOp(int op, bool prefix) {
    NodePtr x = Pop();
    const int p = OperatorPrecedence(op);
    std::string text =
        prefix ? OperatorText(op) + x->GetOperandText(p, true) : x->GetOperandText(p, false) + OperatorText(op);
    NodePtr node = MakeNode(kValueNull, kFlagOperator, std::move(text));
    node->Op = static_cast<std::uint8_t>(op);
    // Tells the two uses of an operator apart: kOpSubtract with Prefix set and one operand is a
    // negation, not a subtraction.
    node->Prefix = prefix;
    node->Arg0 = std::move(x);
    if (op == kOpNot) node = CExprNode::Normalize(std::move(node));
    Push(std::move(node));
}

// The right operand was pushed last and so comes off first. It is stored in Arg0 and the left one
// in Arg1, the order that StepToValue and the branch handlers keep too.
void CAvm2Decompiler::BinaryOp(int op) {
    NodePtr r = Pop();
    NodePtr l = Pop();
    const int p = OperatorPrecedence(op);
    NodePtr node = MakeNode(kValueNull, kFlagOperator, "");
    node->Op = static_cast<std::uint8_t>(op);
    // 0 - x prints as -x. Its flags are cleared, so the result is handled as a plain value and not
    // as a binary expression, although both operands stay attached.
    if (op == kOpSubtract && l->Text == "0") {
        node->Text = "-" + r->GetOperandText(p, true);
        node->Flags = 0;
    } else {
        node->Text = l->GetOperandText(p, false) + " " + OperatorText(op) + " " + r->GetOperandText(p, true);
    }
    node->Arg0 = std::move(r);
    node->Arg1 = std::move(l);
    if (p == 6 || (p == 8 && op != kOpStrictEquals)) node = CExprNode::Normalize(std::move(node));
    Push(std::move(node));
}

// Remembers a branch that may be the test of a ?: expression. Such a branch leads to the code
// right behind a jump, and a jump takes 4 bytes. For target 40 the jump is looked for at 36 and 35
// is stored; OnJump, having read its operand, stands at 40 = 35 + 5.
void CAvm2Decompiler::ConditionBookkeeping(Avm2LineIt line, std::uint32_t target) {
    if (CodeAt(static_cast<std::int64_t>(target) - 4) != 0x10) return;
    // The stack depth at the branch shows later whether the first arm left a value behind.
    CondDepths.push_back(Stack.size());
    CondTargets.push_back(target - 5);
    CondLines.push_back(line);
}

// Builds the condition under which the branch is taken and adds it as a goto line. The node is
// kept as the line's operand, because the text alone could not be negated or joined later.
void CAvm2Decompiler::CompareBranch(int op, bool negate, int opcode) {
    const std::int32_t offset = ReadCodeS24();
    // Offsets count from the end of the operand: a branch at 10 ends at 14, so an offset of 6
    // leads to 20. A negative offset works through unsigned wrap-around.
    const std::uint32_t target = Pos + static_cast<std::uint32_t>(offset);
    NodePtr r = Pop();
    NodePtr l = Pop();
    const int p = OperatorPrecedence(op);
    NodePtr cond = MakeNode(kValueNull, kFlagOperator,
                            l->GetOperandText(p, false) + " " + OperatorText(op) + " " + r->GetOperandText(p, true));
    cond->Op = static_cast<std::uint8_t>(op);
    cond->Arg0 = std::move(r);
    cond->Arg1 = std::move(l);
    if (negate) {
        NodePtr n = MakeNode(kValueNull, kFlagOperator, "!(" + cond->Text + ")");
        n->Op = kOpNot;
        n->Arg0 = std::move(cond);
        cond = std::move(n);
    }
    // This node does not go through Push, so its height is limited here.
    cond->LimitHeight(kAvm2MaxExprHeight);
    Avm2LineIt line = AddLine(kLineStatement, opcode, InstrStart,
                              "if (" + cond->Text + ") goto " + std::to_string(target), target);
    line->Operands.push_back(std::move(cond));
    // A branch is either part of an open && or ||, or a candidate for a ?: expression. Recording
    // it as both would let two rebuilds claim the same line.
    if (!OpenShortCircuit(line, target)) ConditionBookkeeping(line, target);
}

// Returns the arguments with their parentheses. They come off the stack last first and are turned
// round, so a, b, c pushed in this order gives "(a, b, c)"; with reversed set the order of popping
// stays. The nodes in keep are in popping order either way, the last argument first.
std::string CAvm2Decompiler::BuildArgList(std::uint32_t count, bool reversed, std::vector<NodePtr>* keep) {
    // Arguments missing from the stack read as "null"; a count far beyond
    // the stack is damage and is cut to what a list could show.
    count = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(Stack.size()) + 16);
    std::vector<std::string> texts;
    texts.reserve(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        NodePtr a = Pop();
        texts.push_back(a->Text);
        if (keep) keep->push_back(std::move(a));
    }
    if (!reversed) std::reverse(texts.begin(), texts.end());
    std::string list = "(";
    for (std::size_t k = 0; k < texts.size(); ++k) {
        if (k) list += ", ";
        list += texts[k];
    }
    return list + ")";
}

// The side-effect flag is what makes OnPop and OnReturnVoid print an unused call as a statement
// instead of dropping it.
void CAvm2Decompiler::CallLike(const std::string& prefix, std::uint32_t count, bool reversed) {
    Push(MakeNode(kValueNull, kFlagSideEffect, prefix + BuildArgList(count, reversed)));
}

// Builds the text of a property and pops what its name needs. A runtime name lies on top, the
// runtime namespace below it, and the object below both, so the order of these pops is fixed. The
// results take the forms o[i], ns::name, o.name or the bare name.
std::string CAvm2Decompiler::PropertyName(std::uint32_t multiname, bool popObject) {
    const AbcMultiname m = Reader ? Reader->pool.GetMultiname(multiname) : AbcMultiname{};
    std::string e = NameText(multiname);
    NodePtr g, ns;
    if (m.flags & kAbcRuntimeName) g = Pop();
    if (m.flags & kAbcRuntimeNamespace) ns = Pop();
    std::string s;
    if (popObject) {
        NodePtr o = Pop();
        // An object that is the implicit scope adds no text, so a name found through findproperty
        // prints alone and without a leading dot.
        if (!(o->Flags & kFlagImplicitScope)) s = o->Text;
    }
    if (g) return s + "[" + g->Text + "]";
    if (ns) return ns->Text + "::" + e;
    if (!s.empty()) {
        // A name without text stands for any name and is written as *, or as @* for an attribute.
        if (e.empty()) e = "*";
        else if ((m.flags & kAbcAttribute) && e == "@") e = "@*";
        return s + "." + e;
    }
    return e;
}

// The arguments lie above the object, so they are popped before PropertyName takes the name parts
// and the object.
void CAvm2Decompiler::CallProperty(std::uint32_t count, std::uint32_t multiname, bool isSuper) {
    const std::string args = BuildArgList(count, false);
    // Runs for super calls as well. Its text is replaced below, but its pops are needed to leave
    // the stack right.
    std::string name = multiname != 0 ? PropertyName(multiname, true) : std::string();
    // callsuper calls the named method of the base class on this object.
    if (isSuper) {
        const std::string method = multiname != 0 ? NameText(multiname) : std::string();
        name = method.empty() ? "super" : "super." + method;
    }
    Push(MakeNode(kValueNull, kFlagSideEffect, name + args));
}

// ---------------------------------------------------------------------------
// Handlers

void CAvm2Decompiler::OnNothing() {}

// The operand has no effect on the source, but it must be read, or its bytes would be taken for
// opcodes.
void CAvm2Decompiler::OnSkipU30() { ReadCodeU30(); }

void CAvm2Decompiler::OnThrow() {
    NodePtr v = Pop();
    Avm2LineIt line = AddLine(kLineStatement, 0x03, InstrStart, "throw " + v->Text, Pos);
    line->Operands.push_back(std::move(v));
}

// Reads the operands in the same order as PrintMethod does for this operand kind: a byte, a
// number, a byte, a number.
void CAvm2Decompiler::OnDebug() {
    ReadCodeByte();
    ReadCodeU30();
    ReadCodeByte();
    ReadCodeU30();
}

void CAvm2Decompiler::OnPushConstant() {
    switch (Opcode) {
        case 0x20: Push(MakeNode(kValueNull, 0, "null")); break;
        case 0x21: Push(MakeNode(kValueUndefined, 0, "undefined")); break;
        case 0x28: Push(MakeNode(kValueUndefined, 0, "NaN")); break;
        case 0x26: case 0x27: {
            NodePtr n = MakeNode(kValueBoolean, 0, Opcode == 0x26 ? "true" : "false");
            n->SetBool(Opcode == 0x26);
            Push(std::move(n));
            break;
        }
        default: break;
    }
}

void CAvm2Decompiler::OnPushNumber() {
    NodePtr n;
    switch (Opcode) {
        case 0x24: {
            // The byte is signed: 0xFF becomes -1.
            const std::int8_t b = static_cast<std::int8_t>(ReadCodeByte());
            n = MakeNode(kValueInt, 0, std::to_string(b));
            n->SetInt32(b);
            break;
        }
        case 0x25: {
            const std::uint32_t v = ReadCodeU30();
            n = MakeNode(kValueInt, 0, std::to_string(v));
            n->SetInt32(static_cast<std::int32_t>(v));
            break;
        }
        case 0x2D: {
            const std::int32_t v = Reader ? Reader->pool.GetInt(ReadCodeU30()) : 0;
            n = MakeNode(kValueInt, 0, std::to_string(v));
            n->SetInt32(v);
            break;
        }
        case 0x2E: {
            // The node gets no int value, since a uint above 2147483647 would not fit one; the
            // text carries the number.
            const std::uint32_t v = Reader ? Reader->pool.GetUint(ReadCodeU30()) : 0;
            n = MakeNode(kValueInt, 0, std::to_string(v));
            break;
        }
        default: {
            const double v = Reader ? Reader->pool.GetDouble(ReadCodeU30()) : 0.0;
            n = MakeNode(kValueDouble, 0, DoubleText(v));
            n->SetDouble(v);
            break;
        }
    }
    Push(std::move(n));
}

void CAvm2Decompiler::OnPushString() {
    const std::uint32_t index = ReadCodeU30();
    Push(MakeNode(kValueString, 0, EscapeString(Reader ? Reader->pool.GetString(index) : std::string(), true)));
}

void CAvm2Decompiler::OnPushNamespace() {
    const std::uint32_t index = ReadCodeU30();
    Push(MakeNode(kValueName, 0, Reader ? Reader->pool.GetNamespaceName(index) : std::string()));
}

// A value that is dropped matters only if producing it had an effect. A call becomes a statement
// here, while an unused property read or constant leaves no line.
void CAvm2Decompiler::OnPop() {
    NodePtr v = Pop();
    if (!(v->Flags & kFlagSideEffect)) return;
    Avm2LineIt line = AddLine(kLineStatement, 0x29, InstrStart, v->Text, Pos);
    line->Operands.push_back(std::move(v));
}

// PopStep keeps a step as it is, so that a following store can still see x++ and write it back.
// Both the value and the copy go through Push and count against the limits.
void CAvm2Decompiler::OnDup() {
    NodePtr v = PopStep();
    NodePtr copy = v->Clone();
    Push(std::move(v));
    Push(std::move(copy));
}

// The former top is pushed first and so ends up below. As in OnDup, a pending step must not turn
// into x + 1 just because it moved.
void CAvm2Decompiler::OnSwap() {
    NodePtr a = PopStep();
    NodePtr b = PopStep();
    Push(std::move(a));
    Push(std::move(b));
}

void CAvm2Decompiler::OnKill() { Frame.KillRegister(ReadCodeU30()); }

// Opcode 9 makes the printer treat the line as a comment, without a semicolon.
void CAvm2Decompiler::OnLabel() { AddLine(kLineStatement, 9, InstrStart, "// label", Pos); }

// Either the end of a ?: expression's first arm, or an ordinary jump. It is the former when it
// ends where the last recorded branch leads and the stack differs in depth from what it was at the
// branch, which means that the arm left a value instead of statements.
void CAvm2Decompiler::OnJump() {
    const std::int32_t offset = ReadCodeS24();
    const std::uint32_t target = Pos + static_cast<std::uint32_t>(offset);
    if (!CondTargets.empty() && !CondLines.empty() && Pos == CondTargets.back() + 5 &&
        Stack.size() != CondDepths.back()) {
        Avm2LineIt branch = CondLines.back();
        // These three entries describe the pending expression: where its branch stands, where its
        // first arm ends and where both arms join. The branch line itself stays in CondLines until
        // RebuildConditional takes it.
        MergeStarts.push_back(branch->Position);
        MergeJumps.push_back(InstrStart);
        MergePoints.push_back(target);
        branch->Kind = kLineHidden;
        branch->Opcode = 0;
        CondDepths.pop_back();
        CondTargets.pop_back();
        return;
    }
    AddLine(kLineStatement, 0x10, InstrStart, "// Jump to " + std::to_string(target), target);
}

// Runs when the walk reaches the join. The values of both arms are then on the stack, and
// statements that the arms produced are lines behind the branch; these are folded into the arms as
// comma lists and hidden.
void CAvm2Decompiler::RebuildConditional() {
    const std::uint32_t jumpStart = MergeJumps.back();
    const std::uint32_t mergePoint = MergePoints.back();
    MergeStarts.pop_back();
    MergeJumps.pop_back();
    MergePoints.pop_back();
    // Without its branch line the expression cannot be rebuilt, and the two values stay on the
    // stack.
    if (CondLines.empty()) return;
    Avm2LineIt branch = CondLines.back();
    CondLines.pop_back();
    std::string arms[2];
    Avm2LineIt it = std::next(branch);
    // The same iterator goes through both arms: the first ends at the jump, the second at the
    // join. Lines already hidden belong to inner expressions and are left out.
    for (int arm = 0; arm < 2; ++arm) {
        const std::uint32_t end = arm == 0 ? jumpStart : mergePoint;
        for (; it != Lines.end() && it->Position < end; ++it) {
            if (it->Kind == kLineHidden) continue;
            arms[arm] += ArmText(it->Text) + ", ";
            it->Kind = kLineHidden;
        }
        // Removes the ", " behind the last entry.
        if (arms[arm].size() >= 2) arms[arm].erase(arms[arm].size() - 2);
    }
    NodePtr cond = branch->Operands.empty() || !branch->Operands[0] ? MakeNode(kValueNull, 0, "null")
                                                                    : branch->Operands[0]->Clone();
    // The branch is taken to reach the second arm, so the condition for the first one is its
    // opposite. An iffalse on c has the line condition !c, and negating that gives c ? first :
    // second.
    cond = CExprNode::Normalize(CExprNode::Negate(std::move(cond)));
    // The second arm was pushed last.
    NodePtr e = Pop();
    NodePtr t = Pop();
    // An arm without statements prints as "(v)". If its statements have the same text as the
    // value, or the value is undefined, the statements alone stand; otherwise it reads "(s, v)",
    // where the comma operator yields v.
    auto combine = [](CExprNode& value, const std::string& s) {
        if (s.empty()) value.Text = "(" + value.Text + ")";
        else if (s == value.Text || value.Text == "undefined") value.Text = "(" + s + ")";
        else value.Text = "(" + s + ", " + value.Text + ")";
    };
    combine(*t, arms[0]);
    combine(*e, arms[1]);
    NodePtr node = MakeNode(kValueNull, kFlagOperator, cond->Text + " ? " + t->Text + " : " + e->Text);
    node->Op = kOpConditional;
    node->Arg0 = std::move(cond);
    node->Arg1 = std::move(t);
    node->Arg2 = std::move(e);
    Push(std::move(node));
}

// && and || as some compilers write them: the value the whole condition has
// when its first operand decides is pushed before that operand's test; the
// branch keeps it for the join, and the path that goes on pops it and
// pushes the second operand. The branch line goes while the second operand
// is read; at the join the two operands become one value.
bool CAvm2Decompiler::OpenShortCircuit(Avm2LineIt line, std::uint32_t target) {
    // The pattern needs a forward branch, a pop as the next instruction, and a plain true or false
    // on the stack for that pop to remove. A register or an expression in that place is something
    // else and is not touched.
    if (target <= Pos || CodeAt(Pos) != 0x29 || Stack.empty() || line->Operands.empty() || !line->Operands[0])
        return false;
    const CExprNode& kept = *Stack.back();
    if (kept.Flags != 0 || kept.ValueType != kValueBoolean || kept.Arg0 || (kept.Text != "true" && kept.Text != "false"))
        return false;
    // The depth includes the constant. The pop removes it and the second operand takes its place,
    // so at the join the stack must have this same depth again.
    ShortCircuits.push_back({line, line->Opcode, target, Stack.size(), kept.Text == "true"});
    // Hidden while the second operand is read. The opcode is saved above, so that
    // CloseShortCircuit can bring the line back.
    line->Kind = kLineHidden;
    line->Opcode = 0;
    return true;
}

// Joins the operands of the innermost open && or ||; when the code between
// its branch and the join is not one value without statements (or keep is
// false), the branch line stands as it was.
void CAvm2Decompiler::CloseShortCircuit(bool keep) {
    // For false, a, iffalse, pop, b the branch line holds !a and the constant is false. The
    // condition is negated back to a, the operator is &&, and the result is "a && b". With the
    // constant true and iftrue it would be "a || b".
    const ShortCircuit s = ShortCircuits.back();
    ShortCircuits.pop_back();
    bool value = keep && Stack.size() == s.depth;
    // One visible line behind the branch means that the second operand contains statements, which
    // an expression cannot hold.
    for (auto it = std::next(s.line); value && it != Lines.end(); ++it) value = it->Kind == kLineHidden;
    if (!value) {
        s.line->Kind = kLineStatement;
        s.line->Opcode = s.opcode;
        return;
    }
    NodePtr second = Pop();
    // The branch is taken when its condition holds: true || ..., or !condition && ...
    NodePtr first = s.line->Operands[0]->Clone();
    if (!s.constant) first = CExprNode::Normalize(CExprNode::Negate(std::move(first)));
    const int op = s.constant ? kOpOr : kOpAnd;
    const int p = OperatorPrecedence(op);
    // The first operand is a condition, so the whole is Boolean if the second operand is.
    NodePtr node = MakeNode(second->ValueType == kValueBoolean ? kValueBoolean : kValueNull, kFlagOperator,
                            first->GetOperandText(p, false) + " " + OperatorText(op) + " " +
                                second->GetOperandText(p, true));
    node->Op = static_cast<std::uint8_t>(op);
    node->Arg0 = std::move(second);
    node->Arg1 = std::move(first);
    Push(std::move(node));
}

void CAvm2Decompiler::OnIfTrue() {
    const std::int32_t offset = ReadCodeS24();
    const std::uint32_t target = Pos + static_cast<std::uint32_t>(offset);
    NodePtr c = Pop();
    Avm2LineIt line =
        AddLine(kLineStatement, 0x11, InstrStart, "if (" + c->Text + ") goto " + std::to_string(target), target);
    line->Operands.push_back(std::move(c));
    if (!OpenShortCircuit(line, target)) ConditionBookkeeping(line, target);
}

// The test is wrapped in a "!", so that this line, like those of the other branches, states when
// the jump is taken. Code that joins or negates conditions can then treat them alike.
void CAvm2Decompiler::OnIfFalse() {
    const std::int32_t offset = ReadCodeS24();
    const std::uint32_t target = Pos + static_cast<std::uint32_t>(offset);
    NodePtr c = Pop();
    NodePtr n = MakeNode(kValueNull, kFlagOperator, "!" + c->GetOperandText(2, false));
    n->Op = kOpNot;
    n->Arg0 = std::move(c);
    n->LimitHeight(kAvm2MaxExprHeight);
    Avm2LineIt line =
        AddLine(kLineStatement, 0x12, InstrStart, "if (" + n->Text + ") goto " + std::to_string(target), target);
    line->Operands.push_back(std::move(n));
    if (!OpenShortCircuit(line, target)) ConditionBookkeeping(line, target);
}

// The negated forms are written as !(a < b) and not as a >= b. The two differ when an operand is
// NaN: every ordering comparison with it is false, so ifnlt branches where ifge would not.
void CAvm2Decompiler::OnCompareBranch() {
    switch (Opcode) {
        case 0x0C: CompareBranch(kOpLess, true, Opcode); break;
        case 0x0D: CompareBranch(kOpLessEqual, true, Opcode); break;
        case 0x0E: CompareBranch(kOpGreater, true, Opcode); break;
        case 0x0F: CompareBranch(kOpGreaterEqual, true, Opcode); break;
        case 0x13: CompareBranch(kOpEquals, false, Opcode); break;
        case 0x14: CompareBranch(kOpEquals, true, Opcode); break;
        case 0x15: CompareBranch(kOpLess, false, Opcode); break;
        case 0x16: CompareBranch(kOpLessEqual, false, Opcode); break;
        case 0x17: CompareBranch(kOpGreater, false, Opcode); break;
        case 0x18: CompareBranch(kOpGreaterEqual, false, Opcode); break;
        case 0x19: CompareBranch(kOpStrictEquals, false, Opcode); break;
        default: CompareBranch(kOpStrictEquals, true, Opcode); break;
    }
}

// The instruction holds one more case offset than its count says, hence the loop up to and
// including n. The offsets are kept in the line's text as they stand in the code, not as absolute
// positions.
void CAvm2Decompiler::OnLookupSwitch() {
    const std::int32_t defaultOffset = ReadCodeS24();
    const std::uint32_t n = ReadCodeU30();
    std::string offsets;
    // The 64-bit counter can pass the largest 32-bit n, where a 32-bit one would wrap and never
    // end the loop. The test of Pos stops it at the end of damaged code.
    for (std::uint64_t k = 0; k <= n && Pos < CodeLength; ++k) {
        if (k) offsets += ", ";
        offsets += std::to_string(ReadCodeS24());
    }
    NodePtr v = Pop();
    Avm2LineIt line = AddLine(kLineStatement, 0x1B, InstrStart,
                              "switch(" + v->Text + ") branch count is:<" + std::to_string(n) + ">[" + offsets +
                                  "] default offset is:<" + std::to_string(defaultOffset) + ">",
                              Pos + static_cast<std::uint32_t>(defaultOffset));
    line->Operands.push_back(std::move(v));
}

// The scope entry is a copy, and its address is the mark by which OnPopScope later knows that this
// very scope ends. The address is taken before the move, which hands over the node without
// relocating it.
void CAvm2Decompiler::OnPushWith() {
    NodePtr o = Pop();
    NodePtr scope = o->Clone();
    const CExprNode* entry = scope.get();
    Frame.Scopes.push_back(std::move(scope));
    Avm2LineIt line = AddLine(kLineWith, 0x1C, InstrStart, "with (" + o->Text + ")", Pos);
    line->Operands.push_back(std::move(o));
    WithStack.emplace_back(line, entry);
}

// Only a scope that OnPushWith opened ends a with block. Scopes of a plain pushscope go without a
// line, since source has no statement for them.
void CAvm2Decompiler::OnPopScope() {
    NodePtr entry = Frame.PopScope();
    if (!WithStack.empty() && WithStack.back().second == entry.get()) {
        WithStack.back().first->EndPosition = InstrStart;
        WithStack.pop_back();
        AddLine(kLineWithEnd, 0x1D, InstrStart, "", Pos);
    }
}

void CAvm2Decompiler::OnPushScope() { Frame.Scopes.push_back(Pop()); }

void CAvm2Decompiler::OnGetScope() {
    // getglobalscope has no operand and means scope 0, the outermost; getscopeobject names its
    // scope in one byte.
    const std::uint32_t index = Opcode == 0x65 ? ReadCodeByte() : 0;
    NodePtr scope = Frame.ScopeAt(index);
    // The global object is the scope that plain names resolve in.
    if (Opcode == 0x64) scope->Flags |= kFlagImplicitScope;
    Push(std::move(scope));
}

// The text is the same as that of OnNextValue. The value type kValueEnumerated is what sets the
// name apart from the value for later use.
void CAvm2Decompiler::OnNextName() {
    NodePtr i = Pop();
    NodePtr o = Pop();
    NodePtr n = MakeNode(kValueEnumerated, kFlagScopeName, o->Text + "[" + i->Text + "]");
    n->Arg0 = std::move(o);
    n->Arg1 = std::move(i);
    Push(std::move(n));
}

void CAvm2Decompiler::OnNextValue() {
    NodePtr i = Pop();
    NodePtr o = Pop();
    NodePtr n = MakeNode(kValueName, kFlagOperator, o->Text + "[" + i->Text + "]");
    n->Arg0 = std::move(o);
    n->Arg1 = std::move(i);
    Push(std::move(n));
}

// The index lies above the object. As in other binary nodes, the right side of the in goes to Arg0
// and the left side to Arg1.
void CAvm2Decompiler::OnHasNext() {
    NodePtr i = Pop();
    NodePtr o = Pop();
    NodePtr n = MakeNode(kValueName, kFlagOperator, i->Text + " in " + o->Text);
    n->Op = kOpIn;
    i->Flags |= kFlagScopeName;
    n->Arg0 = std::move(o);
    n->Arg1 = std::move(i);
    Push(std::move(n));
}

// The operands are register numbers and not stack values, so nothing is popped and the texts come
// from the frame.
void CAvm2Decompiler::OnHasNext2() {
    const std::uint32_t a = ReadCodeU30();
    const std::uint32_t b = ReadCodeU30();
    NodePtr o = Frame.GetRegister(a);
    NodePtr i = Frame.GetRegister(b);
    NodePtr n = MakeNode(kValueName, kFlagOperator, o->Text + " in " + i->Text);
    n->Op = kOpIn;
    o->Flags |= kFlagScopeName;
    n->Arg0 = std::move(i);
    n->Arg1 = std::move(o);
    Push(std::move(n));
}

// The side-effect flag keeps a function that nothing takes from vanishing at its pop.
void CAvm2Decompiler::OnNewFunction() {
    const std::uint32_t index = ReadCodeU30();
    Push(MakeNode(kValueName, kFlagSideEffect, FunctionText(index, 0)));
}

// The stack holds the function, then the receiver, then the arguments. A receiver that is the
// implicit scope or has no text is left out, which gives "f(a)" and not ".f(a)".
void CAvm2Decompiler::OnCall() {
    const std::string args = BuildArgList(ReadCodeU30(), false);
    NodePtr r = Pop();
    NodePtr f = Pop();
    const bool plain = (r->Flags & kFlagImplicitScope) || r->Text.empty();
    Push(MakeNode(kValueNull, kFlagSideEffect, (plain ? f->Text : r->Text + "." + f->Text) + args));
}

// Writes XML and RegExp objects made from constants as literals, and everything else as a new
// expression. Without arguments an ordinary class prints without parentheses, as "new Foo".
void CAvm2Decompiler::OnConstruct() {
    const std::uint32_t n = ReadCodeU30();
    // A copy of the last argument, taken before BuildArgList pops it. If it is an operator
    // expression its text is not a constant, and no literal can be made of it.
    NodePtr remembered = Peek()->Clone();
    std::vector<NodePtr> kept;
    std::string args = BuildArgList(n, false, &kept);
    NodePtr c = Pop();
    const bool computed = (remembered->Flags & kFlagOperator) != 0;
    auto stripQuotes = [](std::string s) {
        if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
        return s;
    };
    std::string text;
    if (c->Text == "XML") {
        if (computed) {
            text = "new " + c->Text + args;
        } else {
            // The argument list ("<a/>") loses its escapes, then the parentheses, then the quotes,
            // and <a/> remains as the literal.
            std::string literal = UnescapeString(args, false);
            if (literal.size() >= 2 && literal.front() == '(' && literal.back() == ')')
                literal = literal.substr(1, literal.size() - 2);
            text = stripQuotes(literal);
        }
    } else if (c->Text != "RegExp") {
        text = "new " + c->Text + (n != 0 ? args : std::string());
    } else if (computed) {
        text = "new " + c->Text + args;
    } else if (kept.size() == 1 || kept.size() == 2) {
        // The arguments were popped last first.
        const CExprNode& pattern = *kept.back();
        // The pattern "ab+" and the flags "gi" become /ab+/gi. The flags were the last argument
        // and so are at the front of kept.
        text = "/" + stripQuotes(UnescapeString(pattern.Text, false)) + "/";
        if (kept.size() == 2) text += stripQuotes(kept.front()->Text);
    } else {
        text = args;
    }
    Push(MakeNode(kValueNull, kFlagSideEffect, std::move(text)));
}

void CAvm2Decompiler::OnCallMethod() {
    const std::uint32_t index = ReadCodeU30();
    const std::string args = BuildArgList(ReadCodeU30(), false);
    NodePtr r = Pop();
    Push(MakeNode(kValueNull, kFlagSideEffect, r->Text + "." + MethodName(index) + args));
}

void CAvm2Decompiler::OnCallProperty() {
    const std::uint32_t index = ReadCodeU30();
    CallProperty(ReadCodeU30(), index, false);
}

void CAvm2Decompiler::OnCallSuper() {
    const std::uint32_t index = ReadCodeU30();
    CallProperty(ReadCodeU30(), index, true);
}

// The call is built as for the forms that keep a result, then taken off the stack again and added
// as a statement, because these two instructions leave nothing behind.
void CAvm2Decompiler::OnCallVoid() {
    const std::uint32_t index = ReadCodeU30();
    CallProperty(ReadCodeU30(), index, Opcode == 0x4E);
    NodePtr node = Pop();
    std::string text = node->Text;
    if (text == "return ();" || text == "return (undefined);") {
        text = "return;";
    } else if (text.rfind("return", 0) == 0) {
        for (const char* marker : {"__get__", "__set__"}) {
            const std::size_t at = text.find(marker);
            if (at != std::string::npos) {
                // Both markers are seven characters long, so one erase length serves either.
                text = "//" + text.erase(at, 7);
                break;
            }
        }
    }
    Avm2LineIt line = AddLine(kLineStatement, Opcode, InstrStart, std::move(text), Pos);
    line->Operands.push_back(std::move(node));
}

void CAvm2Decompiler::OnConstructProp() {
    const std::uint32_t index = ReadCodeU30();
    CallProperty(ReadCodeU30(), index, false);
    CExprNode* top = Peek();
    // CallProperty has just pushed the call, so the top is that node; putting "new " in front of
    // its text turns foo.Bar(1) into new foo.Bar(1).
    top->Text = "new " + top->Text;
}

void CAvm2Decompiler::OnConstructSuper() {
    const std::string args = BuildArgList(ReadCodeU30(), false);
    // A call of the base constructor without arguments is implied by the language and gets no
    // line.
    if (args == "()") return;
    NodePtr r = Pop();
    r->Text = "super" + args;
    r->Flags = kFlagSideEffect;
    Avm2LineIt line = AddLine(kLineStatement, 0x49, InstrStart, r->Text, Pos);
    line->Operands.push_back(std::move(r));
}

void CAvm2Decompiler::OnReturnVoid() {
    // A call whose result nothing pops still happened: it becomes a statement.
    for (NodePtr& v : Stack) {
        // The values are visited from the bottom of the stack up, which is the order in which the
        // code computed them.
        if (!v || !(v->Flags & kFlagSideEffect)) continue;
        Avm2LineIt line = AddLine(kLineStatement, 0x29, InstrStart, v->Text, Pos);
        // The values stay on the stack, and a second return further on would print the same calls
        // again if the flag were still set.
        v->Flags &= static_cast<std::uint16_t>(~kFlagSideEffect);
        line->Operands.push_back(v->Clone());
    }
    AddLine(kLineStatement, 0x47, InstrStart, "return", Pos);
}

void CAvm2Decompiler::OnReturnValue() {
    NodePtr v = Pop();
    Avm2LineIt line = AddLine(kLineStatement, 0x48, InstrStart, "return " + v->Text, Pos);
    line->Operands.push_back(std::move(v));
}

// For each property the name was pushed before its value, and the pairs come off last first. The
// text is therefore built from the back of the list, which restores the written order: {a:1, b:2}.
void CAvm2Decompiler::OnNewObject() {
    std::uint32_t n = ReadCodeU30();
    // Each pair takes two stack entries. A count far beyond what the stack holds is cut, with room
    // for a few pairs that read as null.
    n = std::min<std::uint32_t>(n, static_cast<std::uint32_t>(Stack.size() / 2) + 8);
    std::vector<std::string> pairs;
    for (std::uint32_t k = 0; k < n; ++k) {
        NodePtr value = Pop();
        NodePtr name = Pop();
        pairs.push_back(name->GetUnquotedText() + ":" + value->Text);
    }
    std::string text = "{";
    for (std::size_t k = pairs.size(); k-- > 0;) {
        text += pairs[k];
        // Index 0 is the last pair to be written, so it gets no comma.
        if (k) text += ", ";
    }
    Push(MakeNode(kValueName, 0, text + "}"));
}

void CAvm2Decompiler::OnNewArray() {
    const std::string list = BuildArgList(ReadCodeU30(), false);
    // Swaps the parentheses for brackets. BuildArgList returns at least "()", so the substr is
    // valid for an empty array too and gives "[]".
    Push(MakeNode(kValueName, 0, "[" + list.substr(1, list.size() - 2) + "]"));
}

// StoreLocal compares with this exact text to hide the store of the activation object, so the two
// have to change together.
void CAvm2Decompiler::OnNewActivation() { Push(MakeNode(kValueName, kFlagScopeName, "new activation")); }

void CAvm2Decompiler::OnNewClass() {
    const std::uint32_t index = ReadCodeU30();
    // Takes the base class off the stack; the class's name comes from its entry.
    Pop();
    const AbcClass* entry = Reader ? Reader->GetClass(index) : nullptr;
    Push(MakeNode(kValueName, kFlagScopeName, "new " + (entry ? NameText(entry->name) : std::string()) + "()"));
}

void CAvm2Decompiler::OnGetDescendants() {
    // The name's runtime parts lie above the object, so the name has to be built before the object
    // is popped.
    const std::string name = PropertyName(ReadCodeU30(), false);
    NodePtr o = Pop();
    Push(MakeNode(kValueName, kFlagScopeName, o->Text + ".." + name));
}

// Pushes the catch scope even if no exception entry can be found, because the instructions that
// follow store or push that value.
void CAvm2Decompiler::OnNewCatch() {
    const std::uint32_t index = ReadCodeU30();
    Push(MakeNode(kValueName, kFlagScopeName, "new catch" + std::to_string(index)));
    const AbcMethodBody* body = Frame.Body();
    if (!body) return;
    // Compilers number the handlers of a body in different orders (and
    // some give several handlers one number): the entry is the one whose
    // handler this is, the unused entry with the nearest target at or
    // before this instruction; the numbered entry when it qualifies.
    const AbcException* chosen = nullptr;
    auto usable = [&](std::size_t k) {
        // An entry counts while it is unused and its handler starts at or before this instruction.
        return !UsedExceptions.count(k) && body->exceptions[k].target <= InstrStart;
    };
    if (index < body->exceptions.size() && usable(index)) chosen = &body->exceptions[index];
    for (std::size_t k = 0; k < body->exceptions.size(); ++k) {
        if (!usable(k)) continue;
        // With handlers at 20 and 50 and a newcatch at 52 that names entry 0, entry 0 qualifies,
        // but the handler at 50 is nearer and is chosen.
        if (!chosen || body->exceptions[k].target > chosen->target) chosen = &body->exceptions[k];
    }
    if (!chosen) return;
    // Keeps another newcatch, OpenCatchWithoutScope and PassFinally from claiming the entry again.
    UsedExceptions.insert(static_cast<std::size_t>(chosen - body->exceptions.data()));
    OpenCatch(*chosen, NameText(chosen->name), 2);
}

// The try, try end and catch lines of an exception entry; the jump over the
// handler at the try block's end marks where the catch block ends.
void CAvm2Decompiler::OpenCatch(const AbcException& e, const std::string& name, int opcode) {
    // The three places are looked up in code order before anything is inserted. Insertion happens
    // in front of them, so the iterator for the end of the try block still stands on the original
    // line when it is examined below.
    Avm2LineIt from = FirstAtOrAfter(Lines.begin(), e.from);
    // A block that closed where this one starts stays before it.
    while (from != Lines.end() && from->Position == e.from && from->IsClosingKind()) ++from;
    Avm2LineIt to = FirstAtOrAfter(from, e.to);
    Avm2LineIt target = FirstAtOrAfter(to, e.target);
    InsertLine(from, kLineTry, 2, e.from, "try", e.from);
    InsertLine(to, kLineTryEnd, 2, e.to, "", e.to);
    // A handler of every type (the form a finally block takes) has no type name.
    const std::string type = e.type ? NameText(e.type) : std::string("*");
    InsertLine(target, kLineCatch, opcode, e.target, "catch (" + name + ":" + type + ")", e.target);
    ++OpenCatches;
    if (to != Lines.end() && to->Opcode == 0x10) {
        CatchEnd = to->Target;
        to->Kind = kLineHidden;
        to->Opcode = 0;
        to->Text.clear();
    }
    // Points into the body's exception list, which must not change while the catch block is open.
    PendingCatch = &e;
}

// A handler without a catch scope: after its scope restores it takes the
// thrown value from the stack as it is (and keeps it in a register) instead
// of opening a catch scope with newcatch. Its catch block opens where the
// handler starts, and the thrown value reads as the catch variable, named
// after the entry or, for an entry without a name, "_caught".
void CAvm2Decompiler::OpenCatchWithoutScope() {
    const AbcMethodBody* body = Frame.Body();
    if (!body || body->exceptions.empty()) return;
    const auto handlers = HandlerEntries.equal_range(Pos);
    for (auto h = handlers.first; h != handlers.second; ++h) {
        const std::size_t k = h->second;
        const AbcException& e = body->exceptions[k];
        // Skips entries that are taken, cover no code, or have their handler in front of the end
        // of their try block.
        if (UsedExceptions.count(k) || e.from >= e.to || e.to > e.target) continue;
        std::uint32_t p = Pos;
        for (;;) {
            // Steps over pairs that read a register and push it as a scope. The general getlocal
            // is accepted with a register number of one byte, which makes its pair three bytes
            // long.
            if (CodeAt(p) >= 0xD0 && CodeAt(p) <= 0xD3 && CodeAt(p + 1) == 0x30) p += 2;
            else if (CodeAt(p) == 0x62 && CodeAt(p + 1) < 0x80 && CodeAt(p + 2) == 0x30) p += 3;
            else break;
        }
        // Handlers that open a catch scope are left to OnNewCatch, and those of a finally block to
        // PassFinally.
        if (CodeAt(p) == 0x5A || FinallyDispatch(Pos) != 0) return;
        // A branch from before the try block into it or onto the handler,
        // or a value still being built across it, leaves no block structure to print.
        if (!MergePoints.empty() || !ShortCircuits.empty()) return;
        // Looks at branches whose target lies behind the start of the try block, up to and
        // including the handler. A branch to the very first instruction of the try block is fine,
        // as it enters the block from the top.
        const auto last = BranchTargets.upper_bound(e.target);
        for (auto b = BranchTargets.upper_bound(e.from); b != last; ++b)
            if (b->second < e.from) return;
        UsedExceptions.insert(k);
        std::string name = e.name ? NameText(e.name) : std::string();
        if (name.empty()) name = "_caught";
        // Opcode 3 on the catch line tells this form apart from the one with newcatch, which
        // passes 2.
        OpenCatch(e, name, 3);
        // Nothing the try block left on the stack reaches the handler.
        Stack.clear();
        Push(MakeNode(kValueName, kFlagScopeName, name));
        return;
    }
}

// What the search finds is the scope in which a plain name resolves, so an empty node with the
// implicit scope flag stands for it. A later call of trace then takes this node as its object and
// prints trace(...) alone.
void CAvm2Decompiler::OnFindProperty() {
    const AbcMultiname m = Reader ? Reader->pool.GetMultiname(ReadCodeU30()) : AbcMultiname{};
    if (m.flags & kAbcRuntimeName) Pop();
    if (m.flags & kAbcRuntimeNamespace) Pop();
    Push(MakeNode(kValueName, kFlagImplicitScope, ""));
}

void CAvm2Decompiler::OnFindDef() {
    const std::uint32_t index = ReadCodeU30();
    Push(MakeNode(kValueName, kFlagScopeName, Reader ? Reader->pool.MultinameToString(index) : std::string()));
}

void CAvm2Decompiler::OnGetLex() { Push(MakeNode(kValueName, kFlagScopeName, PropertyName(ReadCodeU30(), false))); }

void CAvm2Decompiler::OnGetProperty() {
    Push(MakeNode(kValueName, kFlagScopeName, PropertyName(ReadCodeU30(), true)));
}

// Tells apart a step written back to the same property, which prints as "a.n++", and an ordinary
// store. PopStep is needed, as Pop would already have turned the step into a.n + 1.
void CAvm2Decompiler::OnSetProperty() {
    const std::uint32_t index = ReadCodeU30();
    NodePtr v = PopStep();
    const std::string t = PropertyName(index, true);
    NodePtr target = MakeNode(kValueName, kFlagScopeName, t);
    target->ClassName = v->ClassName;
    const bool step = (v->Flags & kFlagOperator) && (v->Op == kOpIncrement || v->Op == kOpDecrement) && v->Arg0;
    if (step && v->Arg0->Text == t) {
        CExprNode* top = Peek();
        // A step that came through a register and has the same text as the top of the stack gets
        // no line, because the copy on the stack still carries it.
        if (!(v->Flags & kFlagRegister) || v->Text != top->Text) {
            Avm2LineIt line = AddLine(kLineStatement, 0x61, InstrStart, v->Text, Pos);
            line->Operands.push_back(std::move(target));
            line->Operands.push_back(std::move(v));
        }
        return;
    }
    // The step belongs to another variable, so its value is what is stored: a.n = b.n + 1.
    if (step) StepToValue(*v);
    Avm2LineIt line = AddLine(kLineStatement, 0x61, InstrStart, t + " = " + v->Text, Pos);
    line->Operands.push_back(std::move(target));
    line->Operands.push_back(std::move(v));
}

void CAvm2Decompiler::OnDeleteProperty() {
    Push(MakeNode(kValueNull, kFlagSideEffect, "delete " + PropertyName(ReadCodeU30(), true)));
}

void CAvm2Decompiler::OnGetLocal() {
    // The short forms hold the register in the opcode: 0xD2 - 0xD0 is register 2.
    const std::uint32_t n = Opcode == 0x62 ? ReadCodeU30() : static_cast<std::uint32_t>(Opcode - 0xD0);
    Push(Frame.GetRegister(n));
}

void CAvm2Decompiler::OnSetLocal() {
    StoreLocal(Opcode == 0x63 ? ReadCodeU30() : static_cast<std::uint32_t>(Opcode - 0xD4));
}

// Handles three cases in turn: a scope kept in a register, a value stored as a declaration or
// assignment, and a step written back to its own register. Just the second always gives a store
// line.
void CAvm2Decompiler::StoreLocal(std::uint32_t n) {
    NodePtr v = PopStep();
    // The scope goes into the register as it is and without a line. Later reads of the register
    // then yield the implicit scope again, and names used on it print bare.
    if (v->Flags & kFlagImplicitScope) {
        Frame.SetRegister(n, std::move(v));
        return;
    }
    // A step of this register written back to it; the step of another
    // register (y = x++) is an ordinary store.
    bool increment = (v->Flags & kFlagOperator) && (v->Op == kOpIncrement || v->Op == kOpDecrement);
    // The increment instruction's value stored elsewhere: x + 1, x itself unchanged.
    if (increment && v->Arg0 && v->Arg0->Text != Frame.GetRegister(n)->Text && StepToValue(*v)) increment = false;
    if (!increment) {
        NodePtr f = Frame.GetRegister(n);
        // The first store to a local becomes its declaration, with the type of the stored value.
        // An int 0 gives "var _loc_3:int" and an int 5 adds " = 5".
        if ((f->Flags & kFlagRegister) && (f->Flags & kFlagUndeclared)) {
            Frame.MarkDeclared(n);
            std::string text = "var " + f->Text + ":" + v->GetTypeName();
            if (!IsDeclarationDefault(*v)) text += " = " + v->Text;
            const bool activation = v->Text == "new activation";
            Avm2LineIt line = AddLine(kLineStatement, 0x63, InstrStart, std::move(text), Pos);
            // The activation object does not exist in source, so its line is hidden, though the
            // register counts as declared from here on.
            if (activation) line->Kind = kLineHidden;
            line->Operands.push_back(std::move(f));
            line->Operands.push_back(std::move(v));
            return;
        }
        // A dup just before the store left a copy of the value on the stack. It is replaced by the
        // register's name; otherwise a call would print twice, once in the assignment and once
        // where the copy is used.
        if (CodeAt(static_cast<std::int64_t>(InstrStart) - 1) == 0x2A) {
            Pop();
            Push(f->Clone());
        }
        Frame.SetRegisterType(n, v->ValueType, v->ClassName);
        Avm2LineIt line = AddLine(kLineStatement, 0x63, InstrStart, f->Text + " = " + v->Text, Pos);
        line->Operands.push_back(std::move(f));
        line->Operands.push_back(std::move(v));
        return;
    }
    // A step written back to its register: the register keeps its name, and
    // the step is the value on the stack when the code copied one (++x when
    // it copied the new value, x++ when it read the old value first) or a
    // statement of its own. The value is a done step that a discarding pop
    // still prints.
    CExprNode* t = Peek();
    const std::string operand = v->Arg0 ? v->Arg0->Text : std::string();
    if (!Stack.empty() && (t->Text == v->Text || t->Text == operand)) {
        // If the stack holds the stepped text itself, the new value was copied and the result is
        // ++x. If it holds the plain operand, the old value was read first and the result is x++.
        t->Text = t->Text == v->Text ? OperatorText(v->Op) + operand : operand + OperatorText(v->Op);
        t->Flags = kFlagSideEffect;
        // Without an operator StepToValue leaves the node alone, so taking the value does not turn
        // it into x + 1.
        t->Op = kOpNone;
        t->Arg0.reset();
        return;
    }
    Avm2LineIt line = AddLine(kLineStatement, 0x92, InstrStart, v->Text, Pos);
    line->Operands.push_back(std::move(v));
}

void CAvm2Decompiler::OnIncLocal() {
    const std::uint32_t n = ReadCodeU30();
    NodePtr reg = Frame.GetRegister(n);
    // The plain and the int form of each instruction print alike.
    const bool up = Opcode == 0x92 || Opcode == 0xC2;
    if (!Stack.empty() && !(reg->Flags & kFlagOperator) && !(Stack.back()->Flags & kFlagOperator) &&
        Stack.back()->Text == reg->Text) {
        // x++ used as a value: the value read before the step is on the stack
        // (getlocal, inclocal), and whoever takes it sees the old value.
        // The step is done by the time the value is taken: it is a plain
        // value, not an increment waiting to be stored back.
        UnaryOp(up ? kOpIncrement : kOpDecrement, false);
        // Replaces the operator flag that UnaryOp set, so that neither Pop nor a later store takes
        // the finished step for a pending one.
        Peek()->Flags = kFlagSideEffect;
        return;
    }
    Avm2LineIt line = AddLine(kLineStatement, 0x92, InstrStart, reg->Text + (up ? "++" : "--"), Pos);
    line->Operands.push_back(std::move(reg));
}

void CAvm2Decompiler::OnGetSlot() {
    const std::uint32_t id = ReadCodeU30();
    // The object is dropped, since the slot's name alone identifies the variable in source.
    Pop();
    Push(MakeNode(kValueName, kFlagScopeName, SlotName(id)));
}

// The first store to a slot of the body's own traits prints as a var declaration, and later ones
// as assignments. DeclaredSlots remembers the ids for the whole method.
void CAvm2Decompiler::OnSetSlot() {
    const std::uint32_t id = ReadCodeU30();
    NodePtr v = Pop();
    Pop();
    bool isTrait = false;
    std::string name;
    if (const AbcMethodBody* body = Frame.Body()) {
        for (const AbcTrait& t : body->traits) {
            if (t.IsSlot() && t.slotId == id) {
                isTrait = true;
                name = NameText(t.name);
                break;
            }
        }
    }
    // A slot that the body does not define is taken for the variable of the open catch block,
    // which the catch line already declares.
    if (!isTrait && PendingCatch) name = NameText(PendingCatch->name);
    std::string text;
    if (isTrait && !Frame.DeclaredSlots.count(id)) {
        Frame.DeclaredSlots.insert(id);
        text = "var " + name + ":" + v->GetTypeName();
        if (!IsDeclarationDefault(*v)) text += " = " + v->Text;
    } else {
        text = name + " = " + v->Text;
    }
    Avm2LineIt line = AddLine(kLineStatement, 0x6D, InstrStart, std::move(text), Pos);
    line->Operands.push_back(MakeNode(kValueName, kFlagScopeName, name));
    line->Operands.push_back(std::move(v));
}

void CAvm2Decompiler::OnGetGlobalSlot() {
    const std::uint32_t id = ReadCodeU30();
    std::string name;
    // Slot ids count from 1, so id 1 is instanceTraits[0]. Id 0 or one beyond the list gives an
    // empty name.
    if (Frame.Context && id > 0 && id <= Frame.Context->instanceTraits.size())
        name = NameText(Frame.Context->instanceTraits[id - 1].name);
    Push(MakeNode(kValueName, kFlagScopeName, name));
}

void CAvm2Decompiler::OnSetGlobalSlot() {
    const std::uint32_t id = ReadCodeU30();
    std::string name;
    if (Frame.Context && id > 0 && id <= Frame.Context->instanceTraits.size())
        name = NameText(Frame.Context->instanceTraits[id - 1].name);
    NodePtr v = Pop();
    Avm2LineIt line = AddLine(kLineStatement, 0x6D, InstrStart, name + " = " + v->Text, Pos);
    line->Operands.push_back(MakeNode(kValueName, kFlagScopeName, name));
    line->Operands.push_back(std::move(v));
}

// A conversion leaves no text and just changes the type of the value in place, which a later
// declaration prints. On an empty stack the change goes to a throwaway node.
void CAvm2Decompiler::OnConvert() {
    CExprNode* top = Peek();
    switch (Opcode) {
        case 0x70: case 0x85: top->ValueType = kValueString; break;
        case 0x73: case 0x83: top->ValueType = kValueInt; break;
        case 0x74: case 0x88: top->ValueType = kValueUint; break;
        case 0x75: case 0x84: top->ValueType = kValueDouble; break;
        case 0x76: case 0x81: top->ValueType = kValueBoolean; break;
        case 0x77: case 0x89:
            top->Flags |= kFlagScopeName;
            top->ValueType = kValueName;
            break;
        case 0x82: top->ValueType = kValueAny; break;
        default: break;
    }
}

void CAvm2Decompiler::OnCoerce() {
    const std::uint32_t index = ReadCodeU30();
    CExprNode* top = Peek();
    // The class name goes with this value type: both are copied to the register by StoreLocal, so
    // later reads know the class.
    top->ValueType = kValueClassInstance;
    top->ClassName = NameText(index);
}

// The type is an operand of the instruction here, not a stack value. Pushing its name first lets
// BinaryOp build "x as Foo" just as it does for astypelate.
void CAvm2Decompiler::OnAsType() {
    Push(MakeNode(kValueName, kFlagScopeName, NameText(ReadCodeU30())));
    BinaryOp(kOpAs);
}

void CAvm2Decompiler::OnIsType() {
    Push(MakeNode(kValueName, kFlagScopeName, NameText(ReadCodeU30())));
    BinaryOp(kOpIs);
}

// Typed variants share one operator, because source has no separate form: add, add_d and add_i all
// print as +.
void CAvm2Decompiler::OnBinary() {
    switch (Opcode) {
        case 0x9B: case 0xA0: case 0xC5: BinaryOp(kOpAdd); break;
        case 0xA1: case 0xC6: BinaryOp(kOpSubtract); break;
        case 0xA2: case 0xC7: BinaryOp(kOpMultiply); break;
        case 0xA3: BinaryOp(kOpDivide); break;
        case 0xA4: BinaryOp(kOpModulo); break;
        case 0xA5: BinaryOp(kOpShiftLeft); break;
        case 0xA6: BinaryOp(kOpShiftRight); break;
        case 0xA7: BinaryOp(kOpShiftRight2); break;
        case 0xA8: BinaryOp(kOpBitAnd); break;
        case 0xA9: BinaryOp(kOpBitOr); break;
        case 0xAA: BinaryOp(kOpBitXor); break;
        case 0xAB: BinaryOp(kOpEquals); break;
        case 0xAC: BinaryOp(kOpStrictEquals); break;
        case 0xAD: BinaryOp(kOpLess); break;
        case 0xAE: BinaryOp(kOpLessEqual); break;
        case 0xAF: BinaryOp(kOpGreater); break;
        case 0xB0: BinaryOp(kOpGreaterEqual); break;
        case 0xB1: BinaryOp(kOpInstanceOf); break;
        case 0x87: BinaryOp(kOpAs); break;
        case 0xB3: BinaryOp(kOpIs); break;
        case 0xB4: BinaryOp(kOpIn); break;
        default: break;
    }
}

// Increments and decrements start out as postfix steps. Whether one stays x++ or becomes x + 1 is
// decided by whoever takes it from the stack: StoreLocal and OnSetProperty write it back, while
// Pop turns it into a value.
void CAvm2Decompiler::OnUnary() {
    switch (Opcode) {
        case 0x90: case 0xC4: UnaryOp(kOpSubtract, true); break;
        case 0x91: case 0xC0: UnaryOp(kOpIncrement, false); break;
        case 0x93: case 0xC1: UnaryOp(kOpDecrement, false); break;
        case 0x96: UnaryOp(kOpNot, true); break;
        case 0x97: UnaryOp(kOpBitNot, true); break;
        default: break;
    }
}

void CAvm2Decompiler::OnTypeof() {
    CallLike("typeof", 1, true);
    // Set afterwards, because CallLike builds a node without an operator.
    Peek()->Op = kOpTypeof;
}

void CAvm2Decompiler::OnDxns() {
    const std::uint32_t index = ReadCodeU30();
    AddLine(kLineStatement, 6, InstrStart,
            "default xml namespace = " + (Reader ? Reader->pool.GetString(index) : std::string()), Pos);
}

void CAvm2Decompiler::OnDxnsLate() {
    NodePtr v = Pop();
    Avm2LineIt line = AddLine(kLineStatement, 7, InstrStart, "default xml namespace = " + v->Text, Pos);
    line->Operands.push_back(std::move(v));
}

void CAvm2Decompiler::OnSetSuper() {
    const std::uint32_t index = ReadCodeU30();
    // The value lies above the name's runtime parts and the object, so it has to come off before
    // PropertyName runs.
    NodePtr v = Pop();
    NodePtr t = MakeNode(kValueName, kFlagScopeName, PropertyName(index, true));
    Avm2LineIt line = AddLine(kLineStatement, 5, InstrStart, t->Text + " = " + v->Text, Pos);
    line->Operands.push_back(std::move(t));
    line->Operands.push_back(std::move(v));
}

// ---------------------------------------------------------------------------
// Instruction listing

namespace {

void AppendNumber(std::string& text, std::int64_t value) {
    // The longest 64-bit number has 20 characters with its sign, so the conversion cannot run out
    // of room. to_chars does not depend on the locale.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, result.ptr);
}

}  // namespace

// Lists the instructions one by one without building expressions. Text goes into one long string
// and each line keeps its place in it, so the listing needs no string per line. Operands from the
// constant pool are read through Reader, which must be set.
void CAvm2Decompiler::PrintMethod(bool withBytes) {
    Pos = 0;
    ListingLines.clear();
    ListingText.clear();
    // A branch's target past the code reads as label 1 (LabelAt).
    Labels.assign(static_cast<std::size_t>(CodeLength) + 1, 0);
    const auto markTarget = [this](std::uint32_t target) {
        if (target < Labels.size()) Labels[target] = 1;
    };
    const auto addLine = [this](std::uint32_t position, std::uint32_t target, std::string_view text) {
        // The line holds an offset and a length, not a pointer, because the string may move when
        // it grows. The offset is taken before the text is appended.
        ListingLines.push_back({position, target, static_cast<std::uint32_t>(ListingText.size()),
                                static_cast<std::uint32_t>(text.size())});
        ListingText += text;
    };
    // One buffer serves all lines and keeps its capacity from one to the next.
    std::string& text = m_line;
    std::uint32_t counter = 0;
    while (Pos < CodeLength) {
        ++counter;
        const std::uint32_t start = Pos;
        // A mark found here was set by an earlier branch that leads forward; it is replaced by
        // this instruction's number. A backward branch marks its target after the walk has passed
        // it, and PrintBodyListing numbers that one.
        if (Labels[start] != 0) Labels[start] = counter;
        const std::uint8_t op = Code[Pos++];
        const Avm2Opcode& entry = kAvm2Opcodes[op];
        text.clear();
        text += entry.Name;
        text += ' ';
        std::uint32_t target = 0;
        switch (entry.Operands) {
            case Op::None: break;
            case Op::Multiname: text += NameText(ReadCodeU30()); break;
            case Op::SilentU30: ReadCodeU30(); break;
            case Op::Register:
                text += '<';
                AppendNumber(text, ReadCodeU30());
                text += '>';
                break;
            case Op::Branch: {
                const std::int32_t offset = ReadCodeS24();
                text += "offset: ";
                AppendNumber(text, offset);
                // Counted from the end of the operand, as in CompareBranch, so Pos must already
                // have moved past it.
                target = Pos + static_cast<std::uint32_t>(offset);
                markTarget(target);
                break;
            }
            case Op::Switch: {
                const std::int32_t def = ReadCodeS24();
                const std::uint32_t n = ReadCodeU30();
                AppendNumber(text, def);
                text += '(';
                AppendNumber(text, n);
                text += ")[";
                // One more offset than the count says, and a 64-bit counter for the same reason as
                // in OnLookupSwitch. These offsets are printed but not marked as labels.
                for (std::uint64_t k = 0; k <= n && Pos < CodeLength; ++k) {
                    if (k) text += ", ";
                    AppendNumber(text, ReadCodeS24());
                }
                text += ']';
                break;
            }
            case Op::SignedByte: AppendNumber(text, static_cast<std::int8_t>(ReadCodeByte())); break;
            case Op::Number: AppendNumber(text, ReadCodeU30()); break;
            case Op::String:
                text += '"';
                text += Reader->pool.GetString(ReadCodeU30());
                text += '"';
                break;
            case Op::Int: AppendNumber(text, Reader->pool.GetInt(ReadCodeU30())); break;
            case Op::Uint: AppendNumber(text, Reader->pool.GetUint(ReadCodeU30())); break;
            case Op::Double: text += DoubleText(Reader->pool.GetDouble(ReadCodeU30())); break;
            case Op::Namespace: text += Reader->pool.GetNamespaceName(ReadCodeU30()); break;
            case Op::TwoU30: {
                const std::uint32_t a = ReadCodeU30();
                AppendNumber(text, a);
                text += ", ";
                AppendNumber(text, ReadCodeU30());
                break;
            }
            case Op::Function: text += FunctionText(ReadCodeU30(), 4); break;
            case Op::ArgCount:
                text += "(param count:";
                AppendNumber(text, ReadCodeU30());
                text += ')';
                break;
            case Op::MethodArgs: {
                const std::uint32_t index = ReadCodeU30();
                text += MethodName(index);
                text += "(param count:";
                AppendNumber(text, ReadCodeU30());
                text += ')';
                break;
            }
            case Op::MultinameArgs: {
                const std::uint32_t index = ReadCodeU30();
                text += NameText(index);
                text += "(param count:";
                AppendNumber(text, ReadCodeU30());
                text += ')';
                break;
            }
            case Op::ObjectCount:
                text += "{object count:";
                AppendNumber(text, ReadCodeU30());
                text += '}';
                break;
            case Op::ArraySize:
                text += "[array size:";
                AppendNumber(text, ReadCodeU30());
                text += ']';
                break;
            case Op::Class: {
                const AbcClass* c = Reader->GetClass(ReadCodeU30());
                if (c) text += NameText(c->name);
                break;
            }
            case Op::ScopeByte: AppendNumber(text, ReadCodeByte()); break;
            case Op::AbsJump: {
                const std::uint32_t v = ReadCodeU30();
                text += "offset: ";
                AppendNumber(text, v);
                target = Pos + v;
                markTarget(target);
                break;
            }
            case Op::Debug: {
                const std::uint32_t a = ReadCodeByte();
                const std::uint32_t b = ReadCodeU30();
                const std::uint32_t c = ReadCodeByte();
                const std::uint32_t d = ReadCodeU30();
                AppendNumber(text, a);
                text += ", ";
                AppendNumber(text, b);
                text += ", ";
                AppendNumber(text, c);
                text += ", ";
                AppendNumber(text, d);
                break;
            }
            case Op::Line:
                text += "line number: ";
                AppendNumber(text, ReadCodeU30());
                break;
        }
        // The bytes, if wanted, and the text belong to the same listing line, so the start is
        // noted before either is added.
        const std::size_t lineStart = ListingText.size();
        if (withBytes) {
            // The instruction's bytes as a comment line above it.
            ListingText += "//";
            // A byte takes three characters, so with the leading "//" the first wrap comes after
            // 341 bytes: 2 + 341 * 3 = 1025, which is above 1024. Lookupswitch instructions can
            // grow this long.
            std::size_t nextWrap = lineStart + 1024;
            static const char kHex[] = "0123456789abcdef";
            for (std::uint32_t k = start; k < Pos; ++k) {
                ListingText += kHex[Code[k] >> 4];
                ListingText += kHex[Code[k] & 15];
                ListingText += ' ';
                // The second test avoids an empty comment line after the last byte.
                if (ListingText.size() > nextWrap && k + 1 < Pos) {
                    ListingText += "\r\n\t//";
                    nextWrap += 1024;
                }
            }
            ListingText += "\r\n";
        }
        ListingText += text;
        const std::size_t length = ListingText.size() - lineStart;
        ListingLines.push_back({start, target, static_cast<std::uint32_t>(lineStart), static_cast<std::uint32_t>(length)});
        if (Reader) Reader->textWork += length;
        if (Reader && Reader->textWork > CAbcReader::kTextBudget) {
            addLine(Pos, 0, "// listing stopped here: the text grows beyond its budget");
            break;
        }
    }
}

// Makes the object ready for another body, with the same reader and output stream. New state kept
// between instructions has to be reset here too, or it would leak into the next method. The frame
// is emptied as well, so it must be set up again before the next walk.
void CAvm2Decompiler::Restart(const std::vector<std::uint8_t>& code) {
    Code.assign(code.begin(), code.end());
    CodeLength = static_cast<std::uint32_t>(Code.size());
    Pos = InstrStart = 0;
    Opcode = 0;
    Frame.Registers.clear();
    Frame.Scopes.clear();
    Frame.DeclaredSlots.clear();
    Frame.Context = nullptr;
    Frame.Method = nullptr;
    Stack.clear();
    Scratch.clear();
    CondDepths.clear();
    CondTargets.clear();
    // These lists and WithStack hold iterators into Lines, so they may not outlive the clearing of
    // the lines below.
    CondLines.clear();
    MergeStarts.clear();
    MergeJumps.clear();
    MergePoints.clear();
    ShortCircuits.clear();
    HandlerEntries.clear();
    BranchTargets.clear();
    WithStack.clear();
    PendingCatch = nullptr;
    UsedExceptions.clear();
    OpenCatches = 0;
    CatchEnd = -1;
    Lines.clear();
    ListingLines.clear();
    ListingText.clear();
    Labels.clear();
    // The reader's text count is not reset here, so if the budget is already used up, the next
    // text that is counted sets this flag again.
    m_stopped = false;
}
