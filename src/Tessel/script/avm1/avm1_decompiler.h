#pragma once
// The AVM1 decompiler: one action record (frame, button-condition,
// clip-event or init-clip actions of SWF 5 to 8) becomes a list of source
// lines. One forward sweep simulates the operand stack with expression
// nodes and emits a line per statement; rebuilding passes then turn jumps
// into if, else, loops, switch, break and continue, and ActionScript 2 class
// code into class syntax. The lines are printed by the block printer.

#include <array>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Tessel/script/avm1/expr_node.h"

using CodeLineList = std::list<CCodeLine>;
using CodeLineIt = CodeLineList::iterator;

// A function literal's place in a text: kFunctionMark + header text +
// kFunctionMark + function number + kFunctionMark. The mark is a control
// byte that no printed literal holds (strings print it escaped), so a
// script's own text can never pose as a placeholder.
inline constexpr char kFunctionMark = '\x01';

// Prints a byte string as a source literal (with double quotes when quote is set).
std::string EscapeString(const std::string& bytes, bool quote);
// The inverse of EscapeString.
std::string UnescapeString(const std::string& text, bool quote);
// The source text of a number literal that reads back as exactly this value.
std::string FormatDoubleLiteral(double value);

class CAvm1Decompiler {
public:
    CAvm1Decompiler(const std::uint8_t* bytes, std::int32_t length, std::uint32_t swfVersion);
    virtual ~CAvm1Decompiler();
    CAvm1Decompiler(const CAvm1Decompiler&) = delete;
    CAvm1Decompiler& operator=(const CAvm1Decompiler&) = delete;

    // The main pass; afterwards the lines, the function table and the class
    // results are valid. Runs once per object.
    void Decompile();
    std::uint32_t GetLength() const { return static_cast<std::uint32_t>(m_bytes.size()); }
    std::string GetClassName() const { return m_classFlag ? m_className : std::string(); }
    bool DefinesClass() const { return m_classFlag; }
    // The record tests for a class path but never stores a constructor (or an
    // interface) there: it is no class, and prints as plain script when
    // decompiled again with detectClasses clear.
    bool GuardsWithoutClass() const { return m_classFlag && !m_interfaceFlag && !m_constructorLine; }
    // False when the printed lines would play otherwise than the byte code:
    // a loop whose passes leave the stack unevenly or keep their name where
    // no printed form reads it, code reading what such a loop left, a record
    // cut short by the text budget.
    // Each such place prints a comment; whoever keeps the record keeps its
    // byte code for the movie rather than compiling the text.
    bool PlaysAsPrinted() const { return m_playsAsPrinted; }

    CodeLineList& Lines() { return m_lines; }
    const CodeLineList& Lines() const { return m_lines; }
    // The header line and the end offset of function literal n; null and 0
    // for a number outside the table.
    const CCodeLine* FunctionHeader(int n) const;
    std::uint32_t FunctionEnd(int n) const;
    int FunctionCount() const { return static_cast<int>(m_functionHeaders.size()); }

    // When set, rebuilt lines keep their old text as a comment and the
    // printer annotates offsets.
    bool annotate = false;
    // When clear, a test for a path under _global does not start a class.
    bool detectClasses = true;

    // Limits that keep hostile records cheap: operand trees deeper than this
    // lose their inner nodes (texts stay), functions nested deeper share
    // their parent's registers, and a record whose texts grow beyond the
    // budget stops decompiling with a comment line.
    static constexpr int kMaxExprHeight = 64;
    static constexpr int kMaxFunctionNesting = 64;
    static constexpr std::size_t kTextBudget = 64u << 20;

private:
    struct TryRecord {
        std::uint32_t tryEnd = 0;
        std::uint32_t catchEnd = 0;
        std::uint32_t finallyEnd = 0;
        std::string catchName;
        std::uint8_t catchRegister = 0;
        bool hasCatch = false;
        bool hasFinally = false;
        int stage = 0;  // 0 in try, 1 in catch, 2 in finally, 3 closed
    };
    using NodePtr = std::unique_ptr<CExprNode>;
    using SavedRegisters = std::vector<std::pair<int, NodePtr>>;

    // Primitives.
    NodePtr PopValue();
    CExprNode* TopValue();
    void PushValue(NodePtr node);
    CodeLineIt EmitLine(int kind, int opcode, std::uint32_t position, std::string text, std::uint32_t target);
    CodeLineIt EmitStatement(int opcode, std::string text);
    void Attach(CodeLineIt line, NodePtr node);
    // Whether a value has effects of its own (a call, a delete, an
    // assignment), which dropping it unprinted would lose.
    static bool HasEffect(const CExprNode& node);
    // Values with effects that stay on the stack above the floor, never
    // used, print as statements where they were made.
    void PrintLeftValues(std::size_t floor);
    std::string ReadString();
    std::string DecodeString(const std::string& bytes) const;
    std::uint8_t At(std::int64_t offset) const;
    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::uint32_t ReadU32();
    std::size_t OperandFloor() const;
    CExprNode& Register(std::size_t number);

    bool CheckAction(std::uint32_t payload);
    void Dispatch(std::uint8_t code);
    void CloseStructures(std::uint32_t position);
    // Closes the open functions that end at or before the offset.
    void CloseFunctions(std::uint32_t until);
    void CloseConditionals(std::uint32_t position);
    void CloseTries(std::uint32_t position);
    void CloseWiths(std::uint32_t position);
    void CloseShortCircuits(std::uint32_t position);
    // Ends the enumerations whose loops end at or before the position.
    void CloseEnumerations(std::uint32_t position);
    // The loop that pops an enumeration's names up to its null: at the
    // action's start, a push of null, an equals, a not and an if back to
    // the push.
    bool AtNamesCleanup() const;
    // A jump back to the start of an enumeration's loop.
    void OnJumpToEnumeration(std::uint32_t jumpStart, std::uint32_t next, std::uint32_t target);

    // Handlers.
    void PushCallExpression(const std::string& name, int count, bool inOrder);
    // normalize false keeps the operands in the order given (a comparison of
    // two values whose conversions run in that order).
    void PushBinary(int op, bool coerce, bool normalize = true);
    void PushNumericBinary(int op);
    void PushUnary(int op, bool prefix);
    void EmitCallStatement(int code, const std::string& name, int count);
    void OnPush();
    void OnConstantPool();
    void OnPop();
    void OnDup();
    void OnInitArray();
    void OnInitObject();
    void OnCallFunction();
    void OnNewObject();
    void OnCallMethod();
    void OnNewMethod();
    void OnGetVariable();
    void OnSetVariable();
    void OnDefineLocal(bool withValue);
    void OnStoreRegister();
    void OnGetProperty();
    void OnSetProperty();
    void OnCloneSprite();
    void OnGetMember();
    void OnSetMember();
    void OnDelete(bool withObject);
    void OnCast();
    void OnExtends();
    void OnImplements();
    void OnStartDrag();
    void OnGotoFrame();
    void OnGotoLabel();
    void OnGotoFrame2();
    void OnIf();
    void OnJump();
    void OnWaitForFrame(bool fromStack);
    void OnSetTarget();
    void OnSetTarget2();
    void OnWith();
    void OnTry();
    void OnGetUrl();
    void OnGetUrl2();
    void OnDefineFunction(bool version2);
    void CleanUpFunctionBody(std::uint32_t bodyStart, std::uint32_t bodyEnd);

    std::string MemberText(const CExprNode& object, const CExprNode& member, bool unquoteObject) const;
    // The text of an object whose member is read or called: an operator or a
    // number literal (whose point would read as its own) in parentheses.
    static std::string ObjectText(const CExprNode& object, bool unquote);
    void NoteClassMember(const CExprNode& object, const CExprNode& member);
    bool SetMemberInClass(NodePtr& v, NodePtr& m, NodePtr& o);
    std::string PropertyName(const CExprNode& index) const;
    bool IsClassRegister(const CExprNode& node) const;
    void BeginClass(const std::string& name, std::uint32_t next);
    std::string FirstPushedText(std::uint32_t at) const;
    bool BodyPushesThis(std::uint32_t start, std::uint32_t end, bool thisRegister) const;
    bool GuardsGlobalClass(const std::string& name, std::uint32_t next) const;
    static void AddUnique(std::vector<std::string>& list, const std::string& name);

    // Passes.
    void SetBlockKind(CCodeLine& line, int kind);
    CodeLineIt FirstLineFrom(CodeLineIt from, std::uint32_t offset);
    CodeLineIt FindLineAtFrom(CodeLineIt from, std::uint32_t offset);
    CodeLineIt StepBackOverClosing(CodeLineIt line);
    CodeLineIt InsertBefore(CodeLineIt before, int kind, int opcode, std::uint32_t position, std::string text,
                            std::uint32_t target);
    void RebuildDoWhile();
    void RebuildWhile();
    bool EnumerationThroughRegister(CodeLineIt L, const std::vector<CodeLineIt>& statements);
    void RebuildForIn();
    // A for...in whose body leaves the next name: the names pass through a
    // variable that the body's value is assigned to where it is made.
    void RebuildForInWithLeftName(CodeLineIt W, CodeLineIt N, const CExprNode& names);
    void RebuildFor();
    void RebuildSwitch();
    void MarkBreakContinue();
    void RebuildIfElse();
    void MergeElseIf();
    void SimplifyStatements();
    void MergeGotoAndPlay();
    void CloseOpenBlocks();
    void BuildClass();
    void RepairNesting();

    CodeLineList m_lines;
    // Header lines of functions stored on the class's constructor that read
    // this, and whether such a function's body is being read.
    std::vector<const CCodeLine*> m_staticFunctionValues;
    bool m_inStaticFunctionValue = false;
    std::vector<CCodeLine*> m_functionHeaders;
    std::vector<std::uint32_t> m_functionEnds;
    int m_functionCounter = 0;

    std::uint32_t m_swfVersion;
    std::vector<std::uint8_t> m_bytes;
    std::uint32_t m_pos = 0;
    std::uint32_t m_actionLength = 0;
    std::uint32_t m_actionStart = 0;
    std::uint32_t m_lastActionStart = 0;
    std::uint32_t m_pendingSkip = 0;
    int m_actionCount = 0;
    std::vector<std::string> m_constants;
    std::size_t m_textWork = 0;

    // Made on first use: most records name few registers.
    std::array<std::unique_ptr<CExprNode>, 256> m_registers;
    std::deque<SavedRegisters> m_savedRegisters;
    std::deque<bool> m_savedRegistersValid;
    std::deque<NodePtr> m_stack;
    // Where values with effects were made: after which line (none: before
    // the first) and at which action.
    struct EffectPlace {
        CodeLineIt after;
        bool first = false;
        std::uint32_t position = 0, next = 0;
    };
    std::vector<EffectPlace> m_effectPlaces;
    // An enumeration and the loop that reads its names: the player pushes a
    // null, then the names; each pass takes the top value as its name and
    // ends at one that equals null. A value that a pass leaves on the stack
    // is the next pass's name.
    struct Enumeration {
        std::uint32_t head = 0;    // the loop's start, the action after the enumerate
        std::uint32_t end = 0;     // the loop's exit, once its test is read
        std::size_t base = 0;      // the stack's height below the names
        std::size_t depth = 0;     // of the function nesting (the stack floors)
        bool inFunction = false;
        // A pass took names (or values below them) off the stack, or the
        // jumps back found stacks that differ.
        bool uneven = false;
        // Passes may leave values on the player's stack once the loop ends.
        bool leaky = false;
        // The values above the base at the jumps back read so far, and the
        // place mark of the top one.
        int left = -1;
        std::int32_t topMark = -1;
    };
    std::deque<Enumeration> m_enumerations;
    // Per ended loop that may have left values on the player's stack: the
    // function nesting and the stack's height it ended at. Code that reads
    // below that height reads those values.
    std::vector<std::pair<std::size_t, std::size_t>> m_leftBelow;
    // Loops whose passes leave their next name, by the position of the jump
    // back: the variable that holds it, the loop's start, whether the loop is
    // in a function and whether it prints as a for...in.
    struct LeftName {
        std::string variable;
        std::uint32_t head = 0;
        bool inFunction = false;
        bool printed = false;
    };
    std::map<std::uint32_t, LeftName> m_leftNames;
    // Loops whose passes leave the stack unevenly, by the position of the
    // jump back and of the loop's start: no printed form plays as they do.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_unevenLoops;
    bool m_playsAsPrinted = true;
    std::vector<NodePtr> m_orphans;

    std::deque<std::uint32_t> m_functionEndStack;
    // Per open function: the path it is stored under when its name is one
    // (the function then prints as a literal set there), else empty.
    std::deque<std::string> m_functionPaths;
    std::deque<std::size_t> m_stackFloors;
    std::deque<int> m_savedTellTargetDepths;
    std::deque<int> m_savedConstructorRegisters;
    std::deque<int> m_savedPrototypeRegisters;
    std::deque<int> m_parameterCounts;
    std::vector<std::string> m_localNames;
    int m_tellTargetDepth = 0;
    int m_frameLoadedCountdown = -1;
    std::deque<std::uint32_t> m_withEnds;
    std::deque<TryRecord> m_tries;
    std::deque<std::size_t> m_candidateSizes;
    std::deque<std::uint32_t> m_candidateJumps;
    std::deque<CodeLineIt> m_candidateLines;
    std::deque<std::uint32_t> m_pendingIfs;
    std::deque<std::uint32_t> m_pendingJumps;
    std::deque<std::uint32_t> m_pendingEnds;
    // Per pending ?: its if line and the stack's height below its values.
    std::deque<CodeLineIt> m_pendingLines;
    std::deque<std::size_t> m_pendingSizes;
    std::deque<std::uint32_t> m_shortCircuitEnds;
    std::deque<int> m_shortCircuitOps;

    bool m_classFlag = false;
    bool m_interfaceFlag = false;
    int m_constructorRegister = 1;
    int m_prototypeRegister = 2;
    std::string m_className;
    bool m_extends = false;
    bool m_implements = false;
    std::vector<std::string> m_superclasses;
    std::vector<std::string> m_interfaces;
    std::vector<std::string> m_instanceMembers;
    std::vector<std::string> m_instanceVariables;
    std::vector<std::string> m_staticMembers;
    std::vector<std::string> m_staticVariables;
    std::vector<std::string> m_methods;
    std::vector<std::string> m_accessors;
    std::uint32_t m_classStart = 0;
    // Function literals whose bodies are empty, and whether they suppress
    // "this": the constructor of an interface is such a function.
    std::vector<std::pair<const CCodeLine*, bool>> m_emptyFunctions;
    bool m_interfaceCandidate = false;
    bool m_interfaceCertain = false;
    // Empty functions of the first kind in a movie for player 7 or later, and
    // whether the constructor is one of them.
    std::vector<const CCodeLine*> m_plainEmptyFunctions;
    bool m_plainEmptyConstructor = false;
    CCodeLine* m_constructorLine = nullptr;
    int m_functionDepth = 0;
};
