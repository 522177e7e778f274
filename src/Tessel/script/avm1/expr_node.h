#pragma once
// Expression nodes and output lines shared by the byte-code decompilers: a
// node is one value of the simulated operand stack with its printed text, a
// line one statement or block line of the decompiled output.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCodeLine;

// Value type codes of a node (the first eight follow the AVM1 push types).
enum ExprValueType : std::uint8_t {
    kValueString = 0,
    kValueFloat = 1,
    kValueNull = 2,
    kValueUndefined = 3,
    kValueRegister = 4,
    kValueBoolean = 5,
    kValueDouble = 6,
    kValueInt = 7,
    kValueUint = 10,
    kValueAny = 11,
    kValueArray = 12,
    kValueEnumerated = 13,
    kValueClassInstance = 14,
    kValueName = 16,
};

enum ExprFlags : std::uint16_t {
    kFlagEvalName = 0x0001,
    kFlagOperator = 0x0002,
    kFlagSideEffect = 0x0004,
    kFlagFunctionLiteral = 0x0008,
    kFlagScopeName = 0x0010,
    kFlagRegister = 0x0020,
    kFlagParameter = 0x0040,
    kFlagMemberAccess = 0x0080,
    kFlagUndeclared = 0x0100,
    kFlagImplicitScope = 0x8000,
};

// Operator codes: index into kExprOperators.
enum ExprOperator : std::uint8_t {
    kOpNone = 0, kOpIncrement = 1, kOpDecrement = 2, kOpNot = 3, kOpMultiply = 4, kOpDivide = 5,
    kOpModulo = 6, kOpAdd = 7, kOpSubtract = 8, kOpShiftLeft = 9, kOpShiftRight = 10, kOpShiftRight2 = 11,
    kOpLess = 12, kOpLessEqual = 13, kOpGreater = 14, kOpGreaterEqual = 15, kOpEquals = 16, kOpNotEquals = 17,
    kOpBitAnd = 18, kOpBitXor = 19, kOpBitOr = 20, kOpAnd = 21, kOpOr = 22, kOpConditional = 23,
    kOpStrictEquals = 24, kOpStrictNotEquals = 25, kOpInstanceOf = 26, kOpAssign = 27, kOpStringAdd = 28,
    kOpStringEq = 29, kOpStringNe = 30, kOpStringGt = 31, kOpStringGe = 32, kOpStringLt = 33, kOpStringLe = 34,
    kOpIs = 35, kOpIn = 36, kOpBitNot = 37, kOpAs = 38, kOpTypeof = 39,
};

struct ExprOperatorInfo {
    const char* text;
    int precedence;  // grows as binding loosens: 1-2 unary, 3-13 binary, 14 ?:, 255 assignment
};
extern const ExprOperatorInfo kExprOperators[40];

// The precedence of an operator code; 0 for codes outside the table.
int OperatorPrecedence(int op);

class CExprNode {
public:
    CExprNode() = default;
    CExprNode(std::uint8_t valueType, std::uint16_t flags, std::string text)
        : ValueType(valueType), Flags(flags), Text(std::move(text)) {}
    virtual ~CExprNode();
    CExprNode(const CExprNode&) = delete;
    CExprNode& operator=(const CExprNode&) = delete;

    // The text as an operand of an operator of the precedence.
    std::string GetOperandText(int precedence, bool wrapAtEqual) const;
    // Rebuilds the text of an operator node from its operands.
    void RebuildText();
    // The logical negation; takes the node and gives back the result.
    static std::unique_ptr<CExprNode> Negate(std::unique_ptr<CExprNode> node);
    int NegatedOperator() const;
    int MirroredOperator() const;
    // The simplified form of the node (which it takes).
    static std::unique_ptr<CExprNode> Normalize(std::unique_ptr<CExprNode> node);
    std::unique_ptr<CExprNode> Clone() const;
    // Copies the other node deeply into this one; this node keeps its class name.
    void Assign(const CExprNode& other);
    std::string GetTypeName() const;
    std::string GetUnquotedText() const;
    std::string GetEvalText() const;
    void MakeEval();
    int GetIntValue() const;
    bool IsIdentifierLiteral() const;
    bool UsesRegister(int number) const;

    // The literal value as each type reads it.
    double DoubleValue() const;
    float FloatValue() const;
    std::int32_t Int32Value() const;
    void SetDouble(double v);
    void SetFloat(float v);
    void SetInt32(std::int32_t v);
    void SetBool(bool v);

    // The height and the node count of the operand tree (1 for a leaf), as
    // last measured.
    int Height() const { return m_height; }
    int TreeSize() const { return m_size; }
    // Measures the tree from the operands' stored measures. Operands that
    // would make it higher than the height limit or larger than the size
    // limit, and operands of a node whose text is longer than the text
    // limit, lose their own operands (their texts stay), so that walks and
    // copies of the tree stay cheap.
    void LimitHeight(int limit, int sizeLimit = 256, std::size_t textLimit = 1u << 16);

    std::uint8_t ValueType = kValueNull;
    std::uint16_t Flags = 0;
    bool Prefix = true;
    std::uint8_t Value[8] = {};
    std::string Text;
    std::unique_ptr<CExprNode> Arg0;  // unary operand; right operand; condition of ?:
    std::unique_ptr<CExprNode> Arg1;  // left operand; value of ?: when true
    std::unique_ptr<CExprNode> Arg2;  // value of ?: when false
    std::uint8_t Op = kOpNone;
    CCodeLine* DefLine = nullptr;     // not owned: the header line of a function literal
    bool AsCompiled = true;
    std::string ClassName;
    // Where a decompiler made a value with effects, for a statement of its
    // own should the value never be used (an index into the decompiler's
    // table); -1 when not marked, -2 when the value must never print alone.
    // Copies and assignments take no mark.
    std::int32_t EffectMark = -1;

private:
    int m_height = 1;
    int m_size = 1;
};

bool IsIdentifierStart(const std::string& s);

// Line kinds. Opening kinds start a block, closing kinds end one; the two
// else kinds close one block and open the next.
enum CodeLineKind : std::int16_t {
    kLineHidden = 0,
    kLineStatement = 1,
    kLineBlock = 128, kLineBlockEnd = 129,
    kLineDo = 130, kLineDoEnd = 131,
    kLineWhile = 132, kLineWhileEnd = 133,
    kLineFor = 134, kLineForIn = 135, kLineForEnd = 136,
    kLineBreak = 137, kLineContinue = 138,
    kLineIf = 139, kLineElse = 140, kLineElseIf = 141, kLineIfEnd = 142,
    kLineFunction = 143, kLineFunctionLiteral = 144, kLineFunctionEnd = 145,
    kLineTry = 146, kLineCatch = 147, kLineFinally = 148,
    kLineTryEnd = 149, kLineCatchEnd = 150, kLineFinallyEnd = 151,
    kLineIfFrameLoaded = 152, kLineIfFrameLoadedEnd = 153,
    kLineWith = 154, kLineWithEnd = 155,
    kLineTellTarget = 156, kLineTellTargetEnd = 157,
    kLineClass = 158, kLineClassEnd = 159,
    kLineSwitch = 160, kLineSwitchEnd = 161,
    kLineCase = 162, kLineCaseEnd = 163,
    kLineDefault = 164, kLineDefaultEnd = 165,
};

class CCodeLine {
public:
    CCodeLine(std::int16_t kind, std::uint16_t opcode, std::uint32_t position, std::string text, std::uint32_t target)
        : Kind(kind), Opcode(opcode), Position(position), Text(std::move(text)), Target(target) {}
    virtual ~CCodeLine();

    std::string GetText() const { return Text; }
    bool IsConditionalJump() const;
    bool IsBackwardJump() const { return Target < Position; }
    bool IsForwardJump() const { return Position < Target; }
    bool IsClosingKind() const;
    static std::int16_t ClosingKindFor(int kind);
    bool IsCaseTest() const;

    std::int16_t Kind;
    std::uint16_t Opcode;
    std::uint32_t Position;
    std::string Text;
    std::uint32_t Target;
    std::uint32_t EndPosition = 0;
    CCodeLine* Partner = nullptr;
    std::vector<std::unique_ptr<CExprNode>> Operands;
};
