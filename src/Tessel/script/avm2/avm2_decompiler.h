#pragma once
// The AVM2 method-body decompiler: the byte code of one ActionScript 3
// method body becomes a list of source lines. One walk over the
// instructions simulates the operand stack with expression nodes and emits
// a line per statement (branches as goto lines); control-flow passes then
// turn the gotos into short-circuit conditions, catch blocks, loops, switch,
// break and continue, if/else and else-if. The same opcode table drives the
// instruction listing (PrintMethod).
//
// Every read stays inside the body's code: an operand cut off by the end of
// the code reads as 0 and ends the walk.

#include <array>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Tessel/script/avm1/expr_node.h"
#include "Tessel/swf/reader/abc_reader.h"

class CAvm2Decompiler;

// How the listing reads and writes an instruction's operands.
enum class Avm2Operands : std::uint8_t {
    None, Multiname, SilentU30, Register, Branch, Switch, SignedByte, Number, String, Int, Uint, Double,
    Namespace, TwoU30, Function, ArgCount, MethodArgs, MultinameArgs, ObjectCount, ArraySize, Class,
    ScopeByte, AbsJump, Debug, Line,
};

struct Avm2Opcode {
    std::string Name;  // "_as3_" + mnemonic
    void (CAvm2Decompiler::*Handler)() = nullptr;
    Avm2Operands Operands = Avm2Operands::None;
};

// The 256 opcodes by opcode byte, built at program start.
extern const std::array<Avm2Opcode, 256> kAvm2Opcodes;

using Avm2LineList = std::list<CCodeLine>;
using Avm2LineIt = Avm2LineList::iterator;

// The registers, scope stack and method entries of one method body.
class CAvm2Frame {
public:
    using NodePtr = std::unique_ptr<CExprNode>;

    void Setup(AbcClass* context, const AbcMethodInfo* method);
    const AbcMethodBody* Body() const { return Method ? Method->GetBody() : nullptr; }
    NodePtr GetRegister(std::uint32_t n) const;
    void SetRegister(std::uint32_t n, NodePtr node);
    void KillRegister(std::uint32_t n);
    void ResetRegisterName(std::uint32_t n);
    void MarkDeclared(std::uint32_t n);
    void SetRegisterType(std::uint32_t n, std::uint8_t type, const std::string& className);
    bool HasRegister(std::uint32_t n) const { return n < Registers.size(); }
    NodePtr PopScope();
    NodePtr ScopeAt(std::uint32_t i) const;

    std::vector<NodePtr> Registers;
    std::vector<NodePtr> Scopes;
    AbcClass* Context = nullptr;
    const AbcMethodInfo* Method = nullptr;
    std::set<std::uint32_t> DeclaredSlots;
};

class CAvm2Decompiler {
public:
    using NodePtr = std::unique_ptr<CExprNode>;

    // The code is the caller's copy, which the decompiler takes.
    CAvm2Decompiler(CAbcReader* reader, std::ostream* out, std::vector<std::uint8_t> code);
    virtual ~CAvm2Decompiler();
    CAvm2Decompiler(const CAvm2Decompiler&) = delete;
    CAvm2Decompiler& operator=(const CAvm2Decompiler&) = delete;

    // Starts over on another body's code, as a new decompiler would: what
    // the last walk or listing left is dropped and the memory kept, so that
    // one decompiler serves body after body. Setup follows.
    void Restart(const std::vector<std::uint8_t>& code);
    void Setup(AbcClass* context, const AbcMethodInfo* method) { Frame.Setup(context, method); }
    // For the instruction listing alone, which reads no register: the
    // context and the method, without the registers DecompileBody needs.
    void SetupListing(AbcClass* context, const AbcMethodInfo* method) {
        Frame.Context = context;
        Frame.Method = method;
    }
    // The main walk and the control-flow passes; always true.
    bool DecompileBody();
    // The instruction listing: one line per instruction in ListingLines,
    // jump targets numbered in Labels.
    void PrintMethod(bool withBytes);

    // A line of the listing: its instruction's position, the position its
    // branch jumps to (0 for none) and its text, a piece of ListingText.
    struct ListingLine {
        std::uint32_t position;
        std::uint32_t target;
        std::uint32_t textStart;
        std::uint32_t textLength;
    };
    std::string_view LineText(const ListingLine& line) const {
        return std::string_view(ListingText).substr(line.textStart, line.textLength);
    }
    // The label number a branch to the position shows: 0 where no branch
    // leads, 1 for a position past the code.
    std::uint32_t LabelAt(std::uint32_t position) const {
        return position < Labels.size() ? Labels[position] : 1;
    }

    // Operand readers of the code, bounded by its length.
    std::uint32_t ReadCodeU30();
    std::int32_t ReadCodeS24();
    std::uint8_t ReadCodeByte();

    void Push(NodePtr node);
    // The top value as operands take it: an increment instruction's result
    // reads x + 1. PopStep keeps the step, for the stores that write it back.
    NodePtr Pop();
    NodePtr PopStep();
    CExprNode* Peek();
    Avm2LineIt AddLine(int kind, int opcode, std::uint32_t position, std::string text, std::uint32_t target);

    CAbcReader* Reader;
    std::ostream* Out;
    CAvm2Frame Frame;
    std::vector<std::uint8_t> Code;
    std::uint32_t CodeLength;
    std::uint32_t Pos = 0;
    std::uint32_t InstrStart = 0;
    std::uint8_t Opcode = 0;
    std::deque<NodePtr> Stack;
    std::vector<NodePtr> Scratch;
    std::deque<std::size_t> CondDepths;
    std::deque<std::uint32_t> CondTargets;
    std::deque<Avm2LineIt> CondLines;
    std::deque<std::uint32_t> MergeStarts, MergeJumps, MergePoints;
    // Conditions whose value is a constant on one path and the next value
    // on the other (a constant pushed, a test, a branch over pop and value):
    // the branch line, its opcode, the join and the stack depth with the constant.
    struct ShortCircuit {
        Avm2LineIt line;
        std::uint16_t opcode;
        std::uint32_t join;
        std::size_t depth;
        bool constant;
    };
    std::vector<ShortCircuit> ShortCircuits;
    // Exception entries by handler start, and the branches by target (the
    // branch's position), for the handlers without a catch scope.
    std::multimap<std::uint32_t, std::size_t> HandlerEntries;
    std::multimap<std::uint32_t, std::uint32_t> BranchTargets;
    // Open with lines and the scope entry each pushed.
    std::deque<std::pair<Avm2LineIt, const CExprNode*>> WithStack;
    const AbcException* PendingCatch = nullptr;
    std::set<std::size_t> UsedExceptions;
    int OpenCatches = 0;  // exception entries whose try and catch lines stand
    std::int64_t CatchEnd = -1;
    Avm2LineList Lines;
    // The listing: its lines, their texts one after another, and by code
    // position (and one past the code) the label number of the branches'
    // targets, 0 for none.
    std::vector<ListingLine> ListingLines;
    std::string ListingText;
    std::vector<std::uint32_t> Labels;

    // Handlers (one per family of the opcode table).
    void OnNothing();
    void OnSkipU30();
    void OnThrow();
    void OnDebug();
    void OnPushConstant();
    void OnPushNumber();
    void OnPushString();
    void OnPushNamespace();
    void OnPop();
    void OnDup();
    void OnSwap();
    void OnKill();
    void OnLabel();
    void OnJump();
    void OnIfTrue();
    void OnIfFalse();
    void OnCompareBranch();
    void OnLookupSwitch();
    void OnPushWith();
    void OnPopScope();
    void OnPushScope();
    void OnGetScope();
    void OnNextName();
    void OnNextValue();
    void OnHasNext();
    void OnHasNext2();
    void OnNewFunction();
    void OnCall();
    void OnConstruct();
    void OnCallMethod();
    void OnCallProperty();
    void OnCallSuper();
    void OnCallVoid();
    void OnConstructProp();
    void OnConstructSuper();
    void OnReturnVoid();
    void OnReturnValue();
    void OnNewObject();
    void OnNewArray();
    void OnNewActivation();
    void OnNewClass();
    void OnGetDescendants();
    void OnNewCatch();
    void OnFindProperty();
    void OnFindDef();
    void OnGetLex();
    void OnGetProperty();
    void OnSetProperty();
    void OnDeleteProperty();
    void OnGetLocal();
    void OnSetLocal();
    void OnIncLocal();
    void OnGetSlot();
    void OnSetSlot();
    void OnGetGlobalSlot();
    void OnSetGlobalSlot();
    void OnConvert();
    void OnCoerce();
    void OnAsType();
    void OnIsType();
    void OnBinary();
    void OnUnary();
    void OnTypeof();
    void OnDxns();
    void OnDxnsLate();
    void OnSetSuper();

    // Node building.
    void UnaryOp(int op, bool prefix);
    void BinaryOp(int op);
    void CompareBranch(int op, bool negate, int opcode);
    std::string BuildArgList(std::uint32_t count, bool reversed, std::vector<NodePtr>* keep = nullptr);
    void CallLike(const std::string& prefix, std::uint32_t count, bool reversed);
    std::string PropertyName(std::uint32_t multiname, bool popObject);
    void CallProperty(std::uint32_t count, std::uint32_t multiname, bool isSuper);
    // The display text of a multiname: through the class context, else the pool.
    std::string NameText(std::uint32_t multiname) const;
    // The source of the method as a function literal.
    std::string FunctionText(std::uint32_t methodIndex, int level);
    // The name of the method's defining trait.
    std::string MethodName(std::uint32_t methodIndex) const;
    std::string SlotName(std::uint32_t slotId) const;

private:
    void ConditionBookkeeping(Avm2LineIt line, std::uint32_t target);
    void RebuildConditional();
    bool OpenShortCircuit(Avm2LineIt line, std::uint32_t target);
    void CloseShortCircuit(bool keep);
    void OpenCatch(const AbcException& e, const std::string& name, int opcode);
    void OpenCatchWithoutScope();
    void StoreLocal(std::uint32_t n);
    bool OverBudget(const std::string& text);
    std::uint8_t CodeAt(std::int64_t offset) const;

    // Control-flow passes.
    Avm2LineIt FirstAtOrAfter(Avm2LineIt from, std::uint32_t x);
    Avm2LineIt FirstAtOrAfterBackward(Avm2LineIt from, std::uint32_t x);
    Avm2LineIt InsertLine(Avm2LineIt before, int kind, int opcode, std::uint32_t position, std::string text,
                          std::uint32_t target);
    void PassShortCircuit();
    void PassCatchStores();
    void PassLoops();
    void PassForIn();
    void PassSwitch();
    void PassFinally();
    bool IsFinallyHandler(std::uint32_t at) const;
    std::uint32_t FinallyDispatch(std::uint32_t at, std::uint32_t* bodyStart = nullptr) const;
    void SwitchAhead(Avm2LineIt B, std::int32_t def, const std::vector<std::int32_t>& offsets);
    void PassBreakContinue();
    void PassIfElse();
    void PassElseIf();

    bool m_stopped = false;
    // The listing line being written.
    std::string m_line;
};

// The keyword by trait kind and the names of the constant kinds 0x00-0x15.
extern const char* const kAbcTraitKindNames[7];
extern const char* const kAbcConstantKindNames[22];

// Limits that keep hostile bodies cheap.
inline constexpr int kAvm2MaxExprHeight = 64;
