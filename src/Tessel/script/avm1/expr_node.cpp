#include "Tessel/script/avm1/expr_node.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// The position of an entry is its ExprOperator code, so entries cannot be reordered or inserted
// without changing the enum. The word operators share the precedence of their symbol forms: add
// has 4 like +, eq has 8 like ==, lt has 6 like <.
const ExprOperatorInfo kExprOperators[40] = {
    {"", 0},     {"++", 1},   {"--", 1},  {"!", 2},    {"*", 3},    {"/", 3},          {"%", 3},   {"+", 4},
    {"-", 4},    {"<<", 5},   {">>", 5},  {">>>", 5},  {"<", 6},    {"<=", 6},         {">", 6},   {">=", 6},
    {"==", 8},   {"!=", 8},   {"&", 9},   {"^", 10},   {"|", 11},   {"&&", 12},        {"||", 13}, {"?:", 14},
    {"===", 8},  {"!==", 8},  {"instanceof", 7}, {"=", 255}, {"add", 4}, {"eq", 8},     {"ne", 8},  {"gt", 6},
    {"ge", 6},   {"lt", 6},   {"le", 6},  {"is", 7},   {"in", 7},   {"~", 2},          {"as", 7},  {"typeof", 7},
};

int OperatorPrecedence(int op) { return op >= 0 && op < 40 ? kExprOperators[op].precedence : 0; }

namespace {
// Precedences 6 and 8 take in the relational and equality operators, word forms included. Those at
// 7, such as instanceof and in, stay out because NegatedOperator and MirroredOperator have no
// counterpart for them.
bool IsComparison(int op) {
    const int p = OperatorPrecedence(op);
    return p == 6 || p == 8;
}
}  // namespace

CExprNode::~CExprNode() {
    // Long operand chains are taken apart from the top, so that destroying
    // them does not recurse once per level.
    std::vector<std::unique_ptr<CExprNode>> pending;
    auto take = [&pending](std::unique_ptr<CExprNode>& arg) {
        if (arg) pending.push_back(std::move(arg));
    };
    take(Arg0);
    take(Arg1);
    take(Arg2);
    // Each popped node gives up its operands to the list before it dies, so its own destructor
    // finds nothing left to walk.
    while (!pending.empty()) {
        std::unique_ptr<CExprNode> node = std::move(pending.back());
        pending.pop_back();
        take(node->Arg0);
        take(node->Arg1);
        take(node->Arg2);
    }
}

// A looser operator needs parentheses under a tighter one: a + b (4) as an operand of * (3) gives
// (a + b), while a * b under + stays bare. At equal precedence wrapAtEqual decides. A node with no
// flags is a plain literal and is not wrapped.
std::string CExprNode::GetOperandText(int precedence, bool wrapAtEqual) const {
    const int p = OperatorPrecedence(Op);
    if (Flags != 0 && (p > precedence || (p == precedence && wrapAtEqual))) return "(" + Text + ")";
    return Text;
}

void CExprNode::RebuildText() {
    // Other nodes, such as names and literals, own their text and have no operands to rebuild it
    // from.
    if (!(Flags & kFlagOperator)) return;
    const int p = OperatorPrecedence(Op);
    const std::string s = Op < 40 ? kExprOperators[Op].text : "";
    auto operand = [](const std::unique_ptr<CExprNode>& n, int prec, bool wrap) {
        return n ? n->GetOperandText(prec, wrap) : std::string("null");
    };
    // The ranges of precedence pick the layout: up to 2 unary, up to 13 binary, 14 the
    // conditional. Assignment, at 255, matches no branch and keeps its text.
    if (p <= 2) {
        Text = Prefix ? s + operand(Arg0, p, false) : operand(Arg0, p, false) + s;
    } else if (p <= 13) {
        // Arg1 is the left operand and Arg0 the right. Only the right one is wrapped at equal
        // precedence, so (a - b) - c prints as a - b - c but a - (b - c) keeps its parentheses.
        Text = operand(Arg1, p, false) + " " + s + " " + operand(Arg0, p, true);
    } else if (p == 14) {
        Text = (Arg0 ? Arg0->Text : "null") + " ? " + (Arg1 ? Arg1->Text : "null") + " : " +
               (Arg2 ? Arg2->Text : "null");
    }
}

std::unique_ptr<CExprNode> CExprNode::Negate(std::unique_ptr<CExprNode> node) {
    if (!node) return node;
    // A node that is already a negation gives back its operand, so negating !x yields x rather
    // than !!x.
    if (node->Arg0 && node->Op == kOpNot) return std::move(node->Arg0);
    // A boolean literal is flipped in place; Value and Text must change together because readers
    // use either one.
    if (!node->Arg0 && node->ValueType == kValueBoolean) {
        if (node->Value[0] == 1) {
            node->Value[0] = 0;
            node->Text = "false";
        } else {
            node->Value[0] = 1;
            node->Text = "true";
        }
        return node;
    }
    // Precedence 2 wraps anything looser than a unary operator: a == b becomes !(a == b), a name x
    // becomes !x.
    auto result = std::make_unique<CExprNode>(kValueNull, kFlagOperator, "!" + node->GetOperandText(2, false));
    result->Op = kOpNot;
    result->Arg0 = std::move(node);
    // The measures come from the operand's stored ones, which is why they are read after the
    // operand has moved into Arg0.
    result->m_height = result->Arg0->m_height + 1;
    result->m_size = result->Arg0->m_size + 1;
    return result;
}

// Pairs each comparison with the one that holds when it fails: < with >=, == with !=, gt with le.
// An operator without a partner comes back unchanged, so a caller must test for a comparison
// first, as Normalize does.
int CExprNode::NegatedOperator() const {
    switch (Op) {
        case 12: return 15;
        case 15: return 12;
        case 13: return 14;
        case 14: return 13;
        case 16: return 17;
        case 17: return 16;
        case 24: return 25;
        case 25: return 24;
        case 29: return 30;
        case 30: return 29;
        case 31: return 34;
        case 34: return 31;
        case 32: return 33;
        case 33: return 32;
        default: return Op;
    }
}

// Gives the operator to use when the operands trade places: a < b is b > a. Equality reads the
// same both ways and falls to the default.
int CExprNode::MirroredOperator() const {
    switch (Op) {
        case 12: return 14;
        case 14: return 12;
        case 13: return 15;
        case 15: return 13;
        case 31: return 33;
        case 33: return 31;
        case 32: return 34;
        case 34: return 32;
        default: return Op;
    }
}

std::unique_ptr<CExprNode> CExprNode::Normalize(std::unique_ptr<CExprNode> node) {
    if (!node) return node;
    if (node->Op == kOpNot) {
        CExprNode* a = node->Arg0.get();
        if (!a) return node;
        if (a->Op == kOpNot) {
            if (!a->Arg0) return node;
            std::unique_ptr<CExprNode> inner = std::move(a->Arg0);
            inner->RebuildText();
            inner->AsCompiled = false;
            return inner;
        }
        // A negated comparison takes the opposite operator, and the recursive call may then swap
        // its sides: !(5 < x) turns into 5 >= x and then x <= 5.
        if (IsComparison(a->Op)) {
            std::unique_ptr<CExprNode> inner = std::move(node->Arg0);
            inner->Op = static_cast<std::uint8_t>(inner->NegatedOperator());
            inner = Normalize(std::move(inner));
            // The text still shows the old operator unless the recursive call swapped the sides,
            // so it is rebuilt here for both outcomes.
            inner->RebuildText();
            inner->AsCompiled = false;
            return inner;
        }
        return node;
    }
    // A literal on the left moves to the right: 5 < x becomes x > 5. Clearing AsCompiled records
    // the rewrite, and IsCaseTest then no longer accepts the comparison.
    if (IsComparison(node->Op) && node->Arg0 && node->Arg1 && node->Arg0->Flags != 0 && node->Arg1->Flags == 0) {
        node->Op = static_cast<std::uint8_t>(node->MirroredOperator());
        std::swap(node->Arg0, node->Arg1);
        node->RebuildText();
        node->AsCompiled = false;
    }
    return node;
}

// Recursion goes one call deep per level of the tree, which the limits of LimitHeight keep small.
// DefLine is copied as a bare pointer, so the line must outlive the copy too.
std::unique_ptr<CExprNode> CExprNode::Clone() const {
    auto copy = std::make_unique<CExprNode>(ValueType, Flags, Text);
    std::memcpy(copy->Value, Value, sizeof Value);
    copy->ClassName = ClassName;
    copy->Op = Op;
    copy->DefLine = DefLine;
    copy->AsCompiled = AsCompiled;
    copy->m_height = m_height;
    copy->m_size = m_size;
    if (Arg0) copy->Arg0 = Arg0->Clone();
    if (Arg1) copy->Arg1 = Arg1->Clone();
    if (Arg2) copy->Arg2 = Arg2->Clone();
    return copy;
}

void CExprNode::Assign(const CExprNode& other) {
    if (&other == this) return;
    Flags = other.Flags;
    Text = other.Text;
    ValueType = other.ValueType;
    std::memcpy(Value, other.Value, sizeof Value);
    Prefix = other.Prefix;
    Op = other.Op;
    DefLine = other.DefLine;
    AsCompiled = other.AsCompiled;
    m_height = other.m_height;
    m_size = other.m_size;
    // The other node must not lie inside this node's own tree: each assignment frees the old
    // operand, and the next line still reads from the other node.
    Arg0 = other.Arg0 ? other.Arg0->Clone() : nullptr;
    Arg1 = other.Arg1 ? other.Arg1->Clone() : nullptr;
    Arg2 = other.Arg2 ? other.Arg2->Clone() : nullptr;
}

std::string CExprNode::GetTypeName() const {
    // Any flag means a name, operator or other computed value, whose type is unknown here.
    if (Flags != 0) return "*";
    switch (ValueType) {
        case kValueString: return "String";
        case kValueNull: return "String";
        case kValueUndefined: return "Number";
        case kValueBoolean: return "Boolean";
        case kValueDouble: return "Number";
        case kValueInt: return "int";
        case kValueUint: return "uint";
        case kValueArray: return "Array";
        case kValueClassInstance: return ClassName;
        default: return "*";
    }
}

// String literals carry their quotes in Text, and this strips them. A text of two characters or
// fewer comes back as it is.
std::string CExprNode::GetUnquotedText() const {
    if (Flags == 0 && ValueType == kValueString && Text.size() > 2) return Text.substr(1, Text.size() - 2);
    return Text;
}

std::string CExprNode::GetEvalText() const {
    std::string text = GetUnquotedText();
    if (Flags & (kFlagEvalName | kFlagOperator)) return "eval(" + text + ")";
    return text;
}

// The flags are replaced, not added to, so a former operator node no longer has its text rebuilt.
// A second call wraps again: the literal "foo" gives foo, then eval(foo).
void CExprNode::MakeEval() {
    Text = GetEvalText();
    Flags = kFlagEvalName;
}

// Value is a raw byte array without the alignment of a double, so the accessors copy bytes instead
// of casting the pointer. The reader must match the setter that stored the value.
double CExprNode::DoubleValue() const {
    double v;
    std::memcpy(&v, Value, sizeof v);
    return v;
}
float CExprNode::FloatValue() const {
    float v;
    std::memcpy(&v, Value, sizeof v);
    return v;
}
std::int32_t CExprNode::Int32Value() const {
    std::int32_t v;
    std::memcpy(&v, Value, sizeof v);
    return v;
}
void CExprNode::SetDouble(double v) { std::memcpy(Value, &v, sizeof v); }
void CExprNode::SetFloat(float v) { std::memcpy(Value, &v, sizeof v); }
void CExprNode::SetInt32(std::int32_t v) { std::memcpy(Value, &v, sizeof v); }
void CExprNode::SetBool(bool v) { Value[0] = v ? 1 : 0; }

namespace {
// Truncation toward zero that stays defined for values outside int.
int TruncatedInt(double v) {
    // NaN is the one value unequal to itself; the range tests below would let it through to the
    // cast, which is undefined for it.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}
}  // namespace

int CExprNode::GetIntValue() const {
    if (Flags != 0) return 0;
    switch (ValueType) {
        case kValueString: {
            const std::string text = GetUnquotedText();
            // Parsing stops at the first character that is no digit, so "12px" gives 12 and "abc"
            // gives 0.
            return TruncatedInt(static_cast<double>(std::strtoll(text.c_str(), nullptr, 10)));
        }
        case kValueFloat: return TruncatedInt(FloatValue());
        case kValueBoolean: return Value[0];
        case kValueDouble: return TruncatedInt(DoubleValue());
        case kValueInt: return Int32Value();
        default: return 0;
    }
}

bool IsIdentifierStart(const std::string& s) {
    if (s.empty()) return false;
    const unsigned char c = static_cast<unsigned char>(s[0]);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}

bool CExprNode::IsIdentifierLiteral() const {
    if (Flags != 0 || ValueType != kValueString) return false;
    // The double quote is missing from the list because Text still has its surrounding quotes.
    // strchr also finds the terminating zero, hence the extra test for it in the loop.
    static const char kForbidden[] = " `~!@^&*()+-={}|[];'<>?,./\\";
    for (char c : Text)
        if (std::strchr(kForbidden, c) && c != '\0') return false;
    // Digits pass the scan above but cannot begin a name: a1 is accepted, 1a is not.
    return IsIdentifierStart(GetUnquotedText());
}

// Only operands still held are searched, not the text, so operands dropped by LimitHeight do not
// count.
bool CExprNode::UsesRegister(int number) const {
    if (Flags & kFlagOperator) {
        return (Arg0 && Arg0->UsesRegister(number)) || (Arg1 && Arg1->UsesRegister(number)) ||
               (Arg2 && Arg2->UsesRegister(number));
    }
    return ValueType == kValueRegister && Int32Value() == number;
}

void CExprNode::LimitHeight(int limit, int sizeLimit, std::size_t textLimit) {
    std::unique_ptr<CExprNode>* args[] = {&Arg0, &Arg1, &Arg2};
    auto flatten = [](CExprNode& n) {
        n.Arg0.reset();
        n.Arg1.reset();
        n.Arg2.reset();
        n.m_height = 1;
        n.m_size = 1;
    };
    int size = 1;
    for (std::unique_ptr<CExprNode>* arg : args)
        if (*arg) size += (*arg)->m_size;
    // The size is summed before anything is cut, because exceeding either limit flattens all
    // operands and not just the deepest.
    const bool tooLarge = size > sizeLimit || Text.size() > textLimit;
    int height = 1;
    size = 1;
    for (std::unique_ptr<CExprNode>* arg : args) {
        if (!*arg) continue;
        // With a limit of 3, operands of heights 3 and 1 make 4 for the first, which is cut to a
        // leaf; the node then measures height 2 and size 3.
        if (tooLarge || (*arg)->m_height + 1 > limit) flatten(**arg);
        height = std::max(height, (*arg)->m_height + 1);
        size += (*arg)->m_size;
    }
    m_height = height;
    m_size = size;
}

CCodeLine::~CCodeLine() = default;

// These are AVM2 branch opcodes; 0x10, between the two ranges, is its unconditional jump.
bool CCodeLine::IsConditionalJump() const { return (Opcode >= 0x0C && Opcode <= 0x0F) || (Opcode >= 0x11 && Opcode <= 0x1A); }

// Must contain every nonzero result of ClosingKindFor, plus the two else kinds 140 and 141.
bool CCodeLine::IsClosingKind() const {
    switch (Kind) {
        case 129: case 131: case 133: case 136: case 140: case 141: case 142: case 145: case 149: case 150:
        case 151: case 153: case 155: case 157: case 159: case 161: case 163: case 165:
            return true;
        default:
            return false;
    }
}

// Openers of one family share an end, so for and for-in both give 136. The result 0 marks a kind
// that opens no block.
std::int16_t CCodeLine::ClosingKindFor(int kind) {
    switch (kind) {
        case 128: return 129;
        case 130: return 131;
        case 132: return 133;
        case 134: case 135: return 136;
        case 139: case 140: case 141: return 142;
        case 143: case 144: return 145;
        case 146: return 149;
        case 147: return 150;
        case 148: return 151;
        case 152: return 153;
        case 154: return 155;
        case 156: return 157;
        case 158: return 159;
        case 160: return 161;
        case 162: return 163;
        case 164: return 165;
        default: return 0;
    }
}

bool CCodeLine::IsCaseTest() const {
    // 0x9D is the AVM1 If action, and its first operand is the condition.
    if (Opcode != 0x9D || Operands.empty() || !Operands[0]) return false;
    const CExprNode& c = *Operands[0];
    return (c.Flags & kFlagOperator) && c.AsCompiled && (c.Op == kOpEquals || c.Op == kOpStrictEquals);
}
