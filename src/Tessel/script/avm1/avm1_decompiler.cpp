/*
 * Turns a record of AVM1 actions back into ActionScript source lines. One pass over the bytes
 * simulates the operand stack with expression nodes: handlers chosen by action code pop and push
 * nodes, or add lines that remember their byte position and jump target. Structures that end at a
 * position are closed before the action there is read. A chain of passes then rewrites the flat
 * list of tests and jumps into loops, switches, ifs and a class; each builds on kinds and opcodes
 * set by earlier ones, so their order matters. m_playsAsPrinted turns false when the text cannot
 * replace the byte code.
 */
#include "Tessel/script/avm1/avm1_decompiler.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "Tessel/swf/reader/action_list.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace {

constexpr char kQ = '"';

constexpr const char* kReadsLeftValuesNote =
    "// The next statement reads what a loop above left on the stack: it does not play as its byte code does, so "
    "the movie keeps this script's byte code.";

std::string Decimal(long long v) { return std::to_string(v); }

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
bool StartsWith(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }

// Tells an untouched register node from one that holds something, so that OnDefineFunction saves
// only the registers in use.
bool IsDefaultNode(const CExprNode& n) {
    return n.Flags == 0 && n.ValueType == kValueNull && n.Text.empty() && !n.Arg0 && !n.Arg1 && !n.Arg2 &&
           n.Op == 0;
}

// Works in place, so references handed out by Register() stay valid while the node returns to its
// initial state.
void ResetNode(CExprNode& n) {
    CExprNode fresh;
    n.Assign(fresh);
    n.ClassName.clear();
}

// A name that prints as itself where a variable is expected: an identifier,
// optionally followed by dotted or slash-free path segments.
bool IsPlainPath(const std::string& s) {
    // "a.b" passes, while "a.", "a/b" and "a:b" do not. Bytes from 0x80 on count as letters. The
    // first test has to refuse an empty text, because back() below needs a character.
    if (!IsIdentifierStart(s)) return false;
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_' || c == '$' || c == '.' || c >= 0x80)) return false;
    return s.back() != '.';
}

// A variable named as a clip property (_x, _alpha, ...): the bare name reads
// and writes the property of the current clip, not the variable found along
// the scope chain.
bool IsPropertyName(const std::string& s) {
    for (const char* name : kMovieClipPropertyNames)
        if (s == name) return true;
    return false;
}

// A name that only eval() or set() reaches as the variable it is: a path
// (dotted names resolve as paths, not as member reads) or a property name.
bool NeedsEval(const std::string& s) {
    return !IsPlainPath(s) || s.find('.') != std::string::npos || IsPropertyName(s);
}

// Control bytes of names that print unquoted (function and parameter names,
// labels, targets) are replaced, so that the placeholder mark stays unique.
std::string PlainName(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20) c = '_';
    return out;
}

// The variable that an increment or decrement node changes: its operand,
// seen through the conversion to a number that some compilers put first.
const CExprNode* IncrementOperand(const CExprNode& v) {
    // Gives null for a node that is no increment or decrement. Action 0x4A builds a node with the
    // text "Number(i)" around the operand i; comparing the text with the operand recognises it,
    // and i itself is returned.
    if (!(v.Flags & kFlagOperator) || (v.Op != kOpIncrement && v.Op != kOpDecrement) || !v.Arg0) return nullptr;
    const CExprNode* a = v.Arg0.get();
    if (a->Arg0 && a->Text == "Number(" + a->Arg0->Text + ")") a = a->Arg0.get();
    return a;
}

}  // namespace

std::string FormatDoubleLiteral(double value) {
    // "%E" with "." as the point under every locale: a comma would print a
    // sequence expression.
    std::string text = FormatC("%E", value);
    // "%E" keeps six digits behind the point. 1.5 prints as 1.500000E+00 and reads back equal, but
    // 0.1234567891 does not and takes the shortest exact form from to_chars instead, for which 64
    // bytes are ample.
    if (StrtodC(text.c_str()) == value) return text;
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Writes a text as the inside of a literal, with quotes around it when asked. Both kinds of quotes
// are escaped, so the result fits either. Bytes from 0x80 on pass unchanged.
std::string EscapeString(const std::string& s, bool quote) {
    std::string out;
    out.reserve(s.size() + 2);
    if (quote) out += kQ;
    for (unsigned char c : s) {
        switch (c) {
            case '\'': out += "\\'"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case 8: out += "\\b"; break;
            case 12: out += "\\f"; break;
            case 10: out += "\\n"; break;
            case 13: out += "\\r"; break;
            case 9: out += "\\t"; break;
            default:
                if (c >= 32) {
                    out += static_cast<char>(c);
                } else {
                    char hex[8];
                    // Two digits in each case, as UnescapeString expects them: byte 1 gives \x01
                    // and byte 31 gives \x1f.
                    std::snprintf(hex, sizeof hex, "\\x%s%x", c < 16 ? "0" : "", c);
                    out += hex;
                }
        }
    }
    if (quote) out += kQ;
    return out;
}

// Reverses EscapeString. A backslash that ends the text is copied as it stands, an unknown escape
// disappears with its letter, and \x without two hex digits behind it loses just the \x.
std::string UnescapeString(const std::string& s, bool quote) {
    std::string out;
    if (quote) out += kQ;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        const char e = s[++i];
        switch (e) {
            case '"': case '\'': case '\\': out += e; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'x':
                if (i + 2 < s.size() + 0 && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                    std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
                    out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
                    i += 2;
                }
                break;
            default: break;
        }
    }
    if (quote) out += kQ;
    return out;
}

CAvm1Decompiler::CAvm1Decompiler(const std::uint8_t* bytes, std::int32_t length, std::uint32_t swfVersion)
    : m_swfVersion(swfVersion) {
    if (bytes && length > 0) m_bytes.assign(bytes, bytes + length);
}

CAvm1Decompiler::~CAvm1Decompiler() = default;

// The number is the one that OnDefineFunction writes into the placeholder of a function literal,
// so whoever meets a placeholder in a text can find the header line. Any other number gives null.
const CCodeLine* CAvm1Decompiler::FunctionHeader(int n) const {
    return n >= 0 && n < FunctionCount() ? m_functionHeaders[static_cast<std::size_t>(n)] : nullptr;
}

// The byte offset just behind the body of the numbered literal, or 0 for an unknown number.
std::uint32_t CAvm1Decompiler::FunctionEnd(int n) const {
    return n >= 0 && n < FunctionCount() ? m_functionEnds[static_cast<std::size_t>(n)] : 0;
}

// ---------------------------------------------------------------- primitives

std::uint8_t CAvm1Decompiler::At(std::int64_t offset) const {
    // Offsets outside the record read as 0. The many comparisons of bytes ahead or behind can
    // therefore run past either end without a length test of their own.
    return offset >= 0 && offset < static_cast<std::int64_t>(m_bytes.size()) ? m_bytes[static_cast<std::size_t>(offset)]
                                                                              : 0;
}

std::uint8_t CAvm1Decompiler::ReadU8() { return At(m_pos++); }

std::uint16_t CAvm1Decompiler::ReadU16() {
    const std::uint16_t v = static_cast<std::uint16_t>(At(m_pos) | (At(m_pos + 1) << 8));
    m_pos += 2;
    return v;
}

std::uint32_t CAvm1Decompiler::ReadU32() {
    const std::uint32_t v = static_cast<std::uint32_t>(At(m_pos)) | (static_cast<std::uint32_t>(At(m_pos + 1)) << 8) |
                            (static_cast<std::uint32_t>(At(m_pos + 2)) << 16) |
                            (static_cast<std::uint32_t>(At(m_pos + 3)) << 24);
    m_pos += 4;
    return v;
}

// Stops behind the zero byte or at the end of the record, whichever comes first. The limit is the
// record and not the action, so callers compare m_pos with their own end.
std::string CAvm1Decompiler::ReadString() {
    std::string bytes;
    while (m_pos < m_bytes.size()) {
        const char c = static_cast<char>(m_bytes[m_pos++]);
        if (c == '\0') break;
        bytes += c;
    }
    return DecodeString(bytes);
}

std::string CAvm1Decompiler::DecodeString(const std::string& bytes) const {
    // From version 6 on the strings of a movie are UTF-8 and are converted; the bytes of earlier
    // movies are taken over unchanged.
    if (m_swfVersion < 6) return bytes;
    return Utf8ToAnsiString(bytes);
}

// Makes the node on first use and wraps the number to 0 to 255, so any register byte leads to a
// node. OnDefineFunction moves nodes out for the time of a body, so a reference must not be kept
// across a definition.
CExprNode& CAvm1Decompiler::Register(std::size_t number) {
    std::unique_ptr<CExprNode>& r = m_registers[number & 0xFF];
    if (!r) r = std::make_unique<CExprNode>();
    return *r;
}

// The stack height at which the innermost open function began, or 0 outside of functions. Values
// below it belong to the surrounding code, and PopValue does not hand them out.
std::size_t CAvm1Decompiler::OperandFloor() const { return m_stackFloors.empty() ? 0 : m_stackFloors.back(); }

// Takes the top value of the current function. When there is none it returns a node reading
// "null", so that handlers need no failure path and a damaged record still gives printable text.
CAvm1Decompiler::NodePtr CAvm1Decompiler::PopValue() {
    // CloseEnumerations noted the height at which a finished loop left values on the player's
    // stack that are not in m_stack. Popping at or below this height reads one of them, which the
    // printed text cannot do. The list is cleared, so one note covers all of them.
    if (!m_leftBelow.empty() && m_leftBelow.back().first == m_stackFloors.size() &&
        m_stack.size() <= m_leftBelow.back().second) {
        m_leftBelow.clear();
        m_playsAsPrinted = false;
        // Before the lines of the action that reads it.
        const char* note = kReadsLeftValuesNote;
        m_textWork += 128;
        m_lines.emplace(FindLineAtFrom(m_lines.end(), m_actionStart), kLineStatement, 0x01, m_actionStart, note,
                        m_actionStart);
    }
    if (m_stack.size() > OperandFloor()) {
        NodePtr node = std::move(m_stack.back());
        m_stack.pop_back();
        // A pass of an enumeration's loop that takes values below its names.
        for (Enumeration& e : m_enumerations)
            if (e.end != 0 && e.depth == m_stackFloors.size() && m_stack.size() < e.base) e.uneven = true;
        return node;
    }
    // A pop that finds nothing inside a loop over names takes what the pass did not make, so its
    // passes do not leave the stack level.
    for (Enumeration& e : m_enumerations)
        if (e.end != 0 && e.depth == m_stackFloors.size()) e.uneven = true;
    return std::make_unique<CExprNode>(kValueNull, 0, "null");
}

// Lets a handler rewrite the top value in place. On an empty stack it returns a node owned by
// m_orphans: the pointer stays usable, but what is written to it reaches no line.
CExprNode* CAvm1Decompiler::TopValue() {
    if (!m_stack.empty()) return m_stack.back().get();
    m_orphans.push_back(std::make_unique<CExprNode>());
    return m_orphans.back().get();
}

// Looks through the three operands recursively for a side effect or an assignment. It decides
// whether a value that nobody reads must still be printed as a statement.
bool CAvm1Decompiler::HasEffect(const CExprNode& node) {
    if ((node.Flags & kFlagSideEffect) || ((node.Flags & kFlagOperator) && node.Op == kOpAssign)) return true;
    for (const CExprNode* arg : {node.Arg0.get(), node.Arg1.get(), node.Arg2.get()})
        if (arg && HasEffect(*arg)) return true;
    return false;
}

// Prints the values from `floor` upward that nothing consumed, each where it was made rather than
// at the end of the block. The values stay on the stack; callers that end a structure pop them
// afterwards.
void CAvm1Decompiler::PrintLeftValues(std::size_t floor) {
    // Values made after the same line print in the order they were made.
    std::map<const CCodeLine*, CodeLineIt> lastPrinted;
    for (std::size_t k = floor; k < m_stack.size(); ++k) {
        NodePtr& node = m_stack[k];
        if (!node || node->EffectMark < 0 || static_cast<std::size_t>(node->EffectMark) >= m_effectPlaces.size())
            continue;
        // As a dropped value prints: a register or the class's own set-up prints nothing.
        if (node->ValueType == kValueRegister || EndsWith(node->Text, "prototype") || !HasEffect(*node)) continue;
        const EffectPlace& place = m_effectPlaces[static_cast<std::size_t>(node->EffectMark)];
        // Null is the key for values made before there was any line.
        const CCodeLine* key = place.first ? nullptr : &*place.after;
        // If f() and g() were both left behind after the same line, g() goes behind the line just
        // printed for f(). Inserting each directly behind the shared line would reverse them.
        auto found = lastPrinted.find(key);
        CodeLineIt before = found != lastPrinted.end() ? std::next(found->second)
                            : place.first                ? m_lines.begin()
                                                         : std::next(place.after);
        m_textWork += node->Text.size() + 2;
        CodeLineIt line = m_lines.emplace(before, kLineStatement, 0x17, place.position, node->Text + ";", place.next);
        lastPrinted[key] = line;
        // -2 means that the value must not print alone any more, so a second call for the same
        // stack adds nothing.
        node->EffectMark = -2;
        Attach(line, node->Clone());
    }
}

void CAvm1Decompiler::PushValue(NodePtr node) {
    // New stack entries come through here. Capping the height of the operand tree keeps recursive
    // walks such as HasEffect shallow, however deeply the actions nest.
    node->LimitHeight(kMaxExprHeight);
    // In an enumeration's loop every value keeps its place: one left by a
    // pass is the next pass's name, made where the value was.
    if (node->EffectMark == -1 && (HasEffect(*node) || !m_enumerations.empty())) {
        // EffectMark is an index into m_effectPlaces. -1 means not placed yet and -2 not to be
        // printed alone, so a value that is popped and pushed again keeps its first place.
        node->EffectMark = static_cast<std::int32_t>(m_effectPlaces.size());
        EffectPlace place;
        place.first = m_lines.empty();
        if (!place.first) place.after = std::prev(m_lines.end());
        place.position = m_actionStart;
        place.next = m_pos;
        m_effectPlaces.push_back(place);
    }
    m_textWork += node->Text.size() * static_cast<std::size_t>(node->Height()) + 1;
    m_stack.push_back(std::move(node));
}

CodeLineIt CAvm1Decompiler::EmitLine(int kind, int opcode, std::uint32_t position, std::string text,
                                     std::uint32_t target) {
    // Lines live in a list, so iterators and addresses of lines kept in m_effectPlaces, in the
    // pending branches and in the DefLine of function nodes survive later insertions and splices.
    m_textWork += text.size() + 1;
    m_lines.emplace_back(static_cast<std::int16_t>(kind), static_cast<std::uint16_t>(opcode), position,
                         std::move(text), target);
    return std::prev(m_lines.end());
}

CodeLineIt CAvm1Decompiler::EmitStatement(int opcode, std::string text) {
    return EmitLine(kLineStatement, opcode, m_actionStart, std::move(text), m_pos);
}

// The order of attaching is a contract with the later passes. For assignments and register stores
// operand 0 is the target and operand 1 the value, and for a test operand 0 is the condition.
void CAvm1Decompiler::Attach(CodeLineIt line, NodePtr node) {
    if (!node) return;
    node->LimitHeight(kMaxExprHeight);
    line->Operands.push_back(std::move(node));
}

// ---------------------------------------------------------------- main pass

void CAvm1Decompiler::Decompile() {
    // The state of an earlier run is cleared first. The loop below handles one action per round,
    // and everything behind it works on the finished list of lines.
    m_classFlag = false;
    m_playsAsPrinted = true;
    m_pos = 0;
    m_lines.clear();
    m_effectPlaces.clear();
    m_enumerations.clear();
    m_leftBelow.clear();
    m_leftNames.clear();
    m_unevenLoops.clear();
    m_staticFunctionValues.clear();
    m_inStaticFunctionValue = false;
    m_actionCount = 0;
    const std::uint32_t length = GetLength();
    while (m_pos < length) {
        // Past the budget the rest of the record is left unread. What was printed so far still
        // goes through the closing steps and passes below, so open blocks get their ends.
        if (m_textWork > kTextBudget) {
            m_playsAsPrinted = false;
            EmitLine(kLineStatement, 0x01, m_pos, "// The rest of this script is too large to show.", m_pos)->Opcode =
                0x01;
            break;
        }
        // The countdown runs in actions and not in bytes. A skip of 2 covers the next two actions,
        // and the end line is printed before the third. -1 means that no such block is open.
        if (m_frameLoadedCountdown > 0) {
            --m_frameLoadedCountdown;
        } else if (m_frameLoadedCountdown == 0) {
            EmitLine(kLineIfFrameLoadedEnd, 0, m_pos, "// End of ifFrameLoaded", m_pos);
            m_frameLoadedCountdown = -1;
        }
        // Comes before the action at this position is read, because a ?: or && value completed
        // here may be the operand which that action pops.
        if (m_pos != 0) CloseStructures(m_pos);

        m_actionStart = m_pos;
        const std::uint8_t code = ReadU8();
        m_actionLength = 0;
        // Codes from 0x80 on carry a 16-bit length and a payload; the others are a single byte.
        if (code >= 0x80) m_actionLength = ReadU16();
        const std::uint32_t payload = m_pos;
        // CheckAction may shorten m_actionLength and refuse the action. A refused action prints
        // nothing, and reading goes on behind the length it left.
        if (CheckAction(payload)) Dispatch(code);
        else m_pos = payload + m_actionLength;
        m_lastActionStart = m_actionStart;
        ++m_actionCount;
        // Computed from the header, whatever the handler has read. m_pendingSkip then passes over
        // following actions that the handler has already taken in; the handler adds those to
        // m_actionCount itself.
        m_pos = payload + m_actionLength;
        m_pos += m_pendingSkip;
        m_pendingSkip = 0;
        // The record can end before the counted actions have all come, and the block needs its end
        // line just the same.
        if (m_pos >= length && m_frameLoadedCountdown > 0) {
            EmitLine(kLineIfFrameLoadedEnd, 0, m_pos, "// End of ifFrameLoaded", m_pos);
            m_frameLoadedCountdown = -1;
        }
    }
    // Structures that end with the record close there.
    CloseStructures(length);
    // A function whose declared size runs beyond the record ends behind `length` and is still open
    // here. CloseFunctions places its end line at the record's end.
    CloseFunctions(UINT32_MAX);
    // Has to run before the passes, so that the printed values take part in the blocks built
    // around them.
    PrintLeftValues(0);
    // Backward tests become do...while first. RebuildWhile then makes the loops that RebuildForIn
    // and RebuildFor refine. The switch pass must have its tests, and breaks must be marked,
    // before RebuildIfElse turns the remaining forward tests into ifs and jumps into elses.
    // RepairNesting comes last, as it orders what all the others inserted.
    RebuildDoWhile();
    RebuildWhile();
    RebuildForIn();
    RebuildFor();
    RebuildSwitch();
    MarkBreakContinue();
    RebuildIfElse();
    MergeElseIf();
    SimplifyStatements();
    MergeGotoAndPlay();
    CloseOpenBlocks();
    BuildClass();
    RepairNesting();
}

// Tells whether the action at hand is to be dispatched, and clips its length to the record. It
// also refuses an action into whose payload the branch directly before it jumps: such bytes are
// passed over, and reading resumes at the branch's target.
bool CAvm1Decompiler::CheckAction(std::uint32_t payload) {
    const std::uint32_t length = GetLength();
    if (payload > length) {
        m_actionLength = 0;
        return false;
    }
    if (payload + m_actionLength > length) m_actionLength = length - payload;
    if (m_actionLength > 0 && payload > 7) {
        // A branch takes five bytes and this action's header three, so a branch directly before it
        // starts at payload - 8. The high bit of its offset must be clear, which leaves the
        // forward ones.
        const std::uint32_t at = payload - 8;
        const std::uint8_t code = At(at);
        if ((code == 0x99 || code == 0x9D) && At(at + 1) == 0x02 && At(at + 2) == 0x00 && !(At(at + 4) & 0x80)) {
            const int offset = At(at + 3) | (At(at + 4) << 8);
            // The offset counts from this action's first byte. With an action length of 10 and an
            // offset of 6 the target lies 3 bytes into the payload; the length becomes 3 and the
            // next round starts at the target.
            if (offset > 0 && offset < static_cast<int>(m_actionLength) + 3) {
                if (code == 0x9D) {
                    // The line printed for the conditional branch would lead around bytes that are
                    // not shown. It is hidden, and opcode 1 keeps the later passes from reading it
                    // as a test.
                    for (auto it = m_lines.begin(); it != m_lines.end(); ++it) {
                        if (it->Position >= at) {
                            it->Kind = kLineHidden;
                            it->Text.clear();
                            it->Opcode = 1;
                            break;
                        }
                    }
                }
                m_actionLength = static_cast<std::uint32_t>(offset - 3);
                return false;
            }
        }
    }
    return true;
}

void CAvm1Decompiler::Dispatch(std::uint8_t code) {
    switch (code) {
        case 0x00: EmitStatement(0, "// End of the action"); break;
        // Leaves a hidden line with opcode 1, the combination that several later passes step over
        // when they look for the next real line.
        case 0x01: EmitLine(kLineHidden, 1, m_actionStart, "// Nop", m_pos); break;
        case 0x04: EmitCallStatement(code, "nextFrame", 0); break;
        case 0x05: EmitCallStatement(code, "prevFrame", 0); break;
        case 0x06: EmitCallStatement(code, "play", 0); break;
        case 0x07: EmitCallStatement(code, "stop", 0); break;
        case 0x08: EmitCallStatement(code, "toggleHighQuality", 0); break;
        case 0x09: EmitCallStatement(code, "stopAllSounds", 0); break;
        case 0x0A: PushNumericBinary(kOpAdd); break;
        case 0x0B: PushBinary(kOpSubtract, true); break;
        case 0x0C: PushBinary(kOpMultiply, true); break;
        case 0x0D: PushBinary(kOpDivide, true); break;
        case 0x0E: PushNumericBinary(kOpEquals); break;
        case 0x0F: PushNumericBinary(kOpLess); break;
        case 0x10:
        case 0x11: {
            // The logical actions of SWF 4 evaluate both operands and give a
            // boolean: the word operators compile back to them.
            PushBinary(code == 0x10 ? kOpAnd : kOpOr, true);
            // PushBinary has just written the symbol form; the text is rebuilt here with the
            // words. Arg1 is the left operand and Arg0 the right one.
            CExprNode* top = TopValue();
            if (top->Arg0 && top->Arg1)
                top->Text = top->Arg1->GetOperandText(12, false) + (code == 0x10 ? " and " : " or ") +
                            top->Arg0->GetOperandText(12, true);
            break;
        }
        case 0x12: PushUnary(kOpNot, true); break;
        case 0x13: PushBinary(kOpStringEq, false); break;
        case 0x14: PushCallExpression("length", 1, true); break;
        case 0x15: PushCallExpression("substring", 3, false); break;
        case 0x17: OnPop(); break;
        case 0x18: PushCallExpression("int", 1, true); break;
        case 0x1C: OnGetVariable(); break;
        case 0x1D: OnSetVariable(); break;
        case 0x20: OnSetTarget2(); break;
        case 0x21: PushBinary(kOpStringAdd, false); break;
        case 0x22: OnGetProperty(); break;
        case 0x23: OnSetProperty(); break;
        case 0x24: OnCloneSprite(); break;
        case 0x25: EmitCallStatement(code, "removeMovieClip", 1); break;
        case 0x26: EmitCallStatement(code, "trace", 1); break;
        case 0x27: OnStartDrag(); break;
        case 0x28: EmitCallStatement(code, "stopDrag", 0); break;
        case 0x29: PushBinary(kOpStringLt, false); break;
        case 0x2A: {
            NodePtr x = PopValue();
            auto line = EmitStatement(code, "throw " + x->Text + ";");
            Attach(line, std::move(x));
            break;
        }
        case 0x2B: OnCast(); break;
        case 0x2C: OnImplements(); break;
        case 0x2D: {
            // The number of arguments is itself a value on the stack, above the arguments.
            NodePtr count = PopValue();
            PushCallExpression("FLCmd", count->GetIntValue(), true);
            break;
        }
        case 0x30: PushCallExpression("random", 1, true); break;
        case 0x31: PushCallExpression("mblength", 1, true); break;
        case 0x32: PushCallExpression("ord", 1, true); break;
        case 0x33: PushCallExpression("chr", 1, true); break;
        case 0x34: PushCallExpression("getTimer", 0, true); break;
        case 0x35: PushCallExpression("mbsubstring", 3, false); break;
        case 0x36: PushCallExpression("mbord", 1, true); break;
        case 0x37: PushCallExpression("mbchr", 1, true); break;
        case 0x3A: OnDelete(true); break;
        case 0x3B: OnDelete(false); break;
        case 0x3C: OnDefineLocal(true); break;
        case 0x3D: OnCallFunction(); break;
        case 0x3E: EmitCallStatement(code, "return", 1); break;
        case 0x3F: PushBinary(kOpModulo, false); break;
        case 0x40: OnNewObject(); break;
        case 0x41: OnDefineLocal(false); break;
        case 0x42: OnInitArray(); break;
        case 0x43: OnInitObject(); break;
        case 0x44: PushCallExpression("typeof", 1, true); break;
        case 0x45: PushCallExpression("targetPath", 1, true); break;
        case 0x46:
        case 0x55: {
            // The enumerated value stays on the stack as a marker for the names the player would
            // push: kFlagScopeName on it is what RebuildForIn recognises later. For 0x46 the value
            // is a name and is turned into a read first, for 0x55 it is the object itself.
            CExprNode* top = TopValue();
            if (code == 0x46) top->MakeEval();
            top->Flags = kFlagScopeName;
            Enumeration e;
            e.head = m_actionStart + 1;
            // The height below the enumerated value. After a pass has used up its name the stack
            // should be back at this height, so whatever lies above it was left by the pass.
            e.base = m_stack.size() > OperandFloor() ? m_stack.size() - 1 : m_stack.size();
            e.depth = m_stackFloors.size();
            e.inFunction = !m_functionEndStack.empty();
            m_enumerations.push_back(e);
            break;
        }
        case 0x47: PushBinary(kOpAdd, false); break;
        case 0x48: PushBinary(kOpLess, false); break;
        case 0x49: PushBinary(kOpEquals, false); break;
        case 0x4A: {
            // The operand stays reachable: an increment of it still reads as one.
            NodePtr a = PopValue();
            auto node = std::make_unique<CExprNode>(kValueNull, kFlagSideEffect, "Number(" + a->Text + ")");
            node->Arg0 = std::move(a);
            PushValue(std::move(node));
            break;
        }
        case 0x4B: PushCallExpression("String", 1, true); break;
        case 0x4C: OnDup(); break;
        case 0x4D: {
            NodePtr a = PopValue();
            NodePtr b = PopValue();
            PushValue(std::move(a));
            PushValue(std::move(b));
            break;
        }
        case 0x4E: OnGetMember(); break;
        case 0x4F: OnSetMember(); break;
        case 0x50: PushUnary(kOpIncrement, true); break;
        case 0x51: PushUnary(kOpDecrement, true); break;
        case 0x52: OnCallMethod(); break;
        case 0x53: OnNewMethod(); break;
        case 0x54: PushBinary(kOpInstanceOf, false); break;
        case 0x60: PushBinary(kOpBitAnd, false); break;
        case 0x61: PushBinary(kOpBitOr, false); break;
        case 0x62: PushBinary(kOpBitXor, false); break;
        case 0x63: PushBinary(kOpShiftLeft, false); break;
        case 0x64: PushBinary(kOpShiftRight, false); break;
        case 0x65: PushBinary(kOpShiftRight2, false); break;
        case 0x66: PushBinary(kOpStrictEquals, false); break;
        case 0x67: PushBinary(kOpGreater, false); break;
        case 0x68: PushBinary(kOpStringGt, false); break;
        case 0x69: OnExtends(); break;
        case 0x81: OnGotoFrame(); break;
        case 0x83: OnGetUrl(); break;
        case 0x87: OnStoreRegister(); break;
        case 0x88: OnConstantPool(); break;
        case 0x8A: OnWaitForFrame(false); break;
        case 0x8B: OnSetTarget(); break;
        case 0x8C: OnGotoLabel(); break;
        case 0x8D: OnWaitForFrame(true); break;
        case 0x8E: OnDefineFunction(true); break;
        case 0x8F: OnTry(); break;
        case 0x94: OnWith(); break;
        case 0x96:
            if (AtNamesCleanup() && !m_enumerations.empty() && m_enumerations.back().end > m_actionStart &&
                m_enumerations.back().depth == m_stackFloors.size()) {
                // The names a break leaves go, and with them what the pass left
                // above them: values with effects print where they were made.
                const std::size_t base = m_enumerations.back().base;
                // A left value that equals null stops the pops: names stay below it.
                if (m_stack.size() > base) m_enumerations.back().leaky = true;
                PrintLeftValues(base);
                while (m_stack.size() > base) m_stack.pop_back();
                m_pendingSkip = 7;
                m_actionCount += 3;
                break;
            }
            OnPush();
            break;
        case 0x99: OnJump(); break;
        case 0x9A: OnGetUrl2(); break;
        case 0x9B: OnDefineFunction(false); break;
        case 0x9D: OnIf(); break;
        case 0x9E: {
            NodePtr f = PopValue();
            EmitStatement(code, "call(" + f->Text + ");");
            break;
        }
        case 0x9F: OnGotoFrame2(); break;
        default: break;
    }
}

// ---------------------------------------------------------------- closing structures

void CAvm1Decompiler::CloseStructures(std::uint32_t position) {
    // Functions go first, since their end restores the stack floor and the registers of the
    // surrounding code. Conditionals go before short circuits, so a ?: that ends at the same byte
    // as an && is complete when it becomes the right operand.
    CloseFunctions(position);
    CloseConditionals(position);
    CloseTries(position);
    CloseWiths(position);
    CloseShortCircuits(position);
    CloseEnumerations(position);
}

void CAvm1Decompiler::CloseEnumerations(std::uint32_t position) {
    while (!m_enumerations.empty()) {
        // An entry goes when the position reaches the loop's exit, when no exit test was found
        // within 16 bytes of the head, or when the function it was opened in has been closed. OnIf
        // uses the same window of 16 bytes.
        const Enumeration& e = m_enumerations.back();
        // No loop reads the names: the enumerate stands alone.
        const bool noLoop = e.end == 0 && position > e.head + 16;
        if (!noLoop && !(e.end != 0 && position >= e.end) && e.depth <= m_stackFloors.size()) break;
        // What the passes left above the names stays on the player's stack
        // unread: values with effects print where they were made.
        if (!noLoop && e.depth == m_stackFloors.size()) {
            if (m_stack.size() > e.base) {
                PrintLeftValues(e.base);
                while (m_stack.size() > e.base) m_stack.pop_back();
            }
            // The player's stack still holds values here that m_stack does not. The height is kept
            // so that PopValue can notice a later action that reads them.
            if (e.leaky || e.uneven) m_leftBelow.emplace_back(e.depth, e.base);
        }
        m_enumerations.pop_back();
    }
    while (!m_leftBelow.empty() && m_leftBelow.back().first > m_stackFloors.size()) m_leftBelow.pop_back();
}

bool CAvm1Decompiler::AtNamesCleanup() const {
    // Compares the exact bytes of a small loop: push null, compare, negate, branch. The branch
    // offset F5 FF is -11 and leads back to the push, so the loop pops values until one equals
    // null. A break out of a for...in needs it to drop the unread names.
    const std::uint32_t at = m_actionStart;
    return At(at) == 0x96 && At(at + 1) == 0x01 && At(at + 2) == 0x00 && At(at + 3) == 0x02 && At(at + 4) == 0x49 &&
           At(at + 5) == 0x12 && At(at + 6) == 0x9D && At(at + 7) == 0x02 && At(at + 8) == 0x00 &&
           At(at + 9) == 0xF5 && At(at + 10) == 0xFF;
}

void CAvm1Decompiler::CloseFunctions(std::uint32_t until) {
    // Ends the functions that stop at or before `until`, innermost first. Each of the parallel
    // stacks that OnDefineFunction pushed to loses one entry, so the two methods must be changed
    // together.
    while (!m_functionEndStack.empty() && m_functionEndStack.back() <= until) {
        const std::uint32_t position = std::min(m_functionEndStack.back(), GetLength());
        const int savedDepth = m_savedTellTargetDepths.empty() ? 0 : m_savedTellTargetDepths.back();
        // Targets that the body opened and did not end get their end lines before the function's
        // own.
        if (m_tellTargetDepth > savedDepth) {
            for (int k = savedDepth; k < m_tellTargetDepth; ++k)
                EmitLine(kLineTellTargetEnd, 0x8B, m_lastActionStart, "// End of TellTarget", position);
            m_tellTargetDepth = 0;
        }
        EmitLine(kLineFunctionEnd, 0, position, "// End of the function", position);
        // Unread values of the body print if they have effects and are then dropped. The
        // surrounding code finds the stack as it was when the function was defined.
        const std::size_t floor = OperandFloor();
        PrintLeftValues(floor);
        while (m_stack.size() > floor) m_stack.pop_back();
        m_functionEndStack.pop_back();
        if (!m_savedConstructorRegisters.empty()) {
            m_constructorRegister = m_savedConstructorRegisters.back();
            m_savedConstructorRegisters.pop_back();
        }
        if (!m_savedPrototypeRegisters.empty()) {
            m_prototypeRegister = m_savedPrototypeRegisters.back();
            m_savedPrototypeRegisters.pop_back();
        }
        if (!m_savedTellTargetDepths.empty()) m_savedTellTargetDepths.pop_back();
        if (!m_stackFloors.empty()) m_stackFloors.pop_back();
        if (!m_functionPaths.empty()) {
            // For a function named by a path OnDefineFunction pushed the path and then the
            // literal. With the body over and its floor removed, the two are taken from the
            // surrounding stack and printed as a set() call.
            if (!m_functionPaths.back().empty() && m_stack.size() >= OperandFloor() + 2) {
                NodePtr v = PopValue();
                NodePtr n = PopValue();
                auto line = EmitLine(kLineStatement, 0x1D, position, "set(" + n->Text + ", " + v->Text + ");", position);
                Attach(line, std::move(n));
                Attach(line, std::move(v));
            }
            m_functionPaths.pop_back();
        }
        if (!m_parameterCounts.empty()) {
            const std::size_t count = static_cast<std::size_t>(m_parameterCounts.back());
            // Drops as many names as parameters were really read, which may be fewer than the
            // record announced.
            m_localNames.resize(m_localNames.size() - std::min(count, m_localNames.size()));
            m_parameterCounts.pop_back();
        }
        if (!m_savedRegisters.empty()) {
            // Beyond kMaxFunctionNesting nothing was saved. The registers are then left as the
            // body had them, instead of being emptied.
            if (m_savedRegistersValid.back()) {
                for (auto& r : m_registers) r.reset();
                for (auto& [number, node] : m_savedRegisters.back())
                    m_registers[static_cast<std::size_t>(number)] = std::move(node);
            }
            m_savedRegisters.pop_back();
            m_savedRegistersValid.pop_back();
        }
        if (m_classFlag && m_functionDepth > 0 && --m_functionDepth == 0) m_inStaticFunctionValue = false;
    }
}

// Joins the two branches of a ?: into one value. The test at f jumps when it is true, so the code
// behind it up to the jump at g is the false part, and the code from g to the end is the true
// part.
void CAvm1Decompiler::CloseConditionals(std::uint32_t position) {
    while (!m_pendingEnds.empty() && m_pendingEnds.back() <= position) {
        const std::uint32_t f = m_pendingIfs.back();
        const std::uint32_t g = m_pendingJumps.back();
        const auto popPending = [&] {
            m_pendingIfs.pop_back();
            m_pendingJumps.pop_back();
            m_pendingEnds.pop_back();
            m_pendingLines.pop_back();
            m_pendingSizes.pop_back();
        };
        // The recorded height is the one before either branch. One value from each makes + 2; any
        // other height means that the branches were statements.
        if (m_stack.size() != m_pendingSizes.back() + 2) {
            // The second branch left no value of its own: the first one's value was
            // left unused, and the branches are statements of an if and its else.
            CodeLineIt ifLine = m_pendingLines.back();
            ifLine->Kind = kLineStatement;
            ifLine->Opcode = 0x9D;
            CodeLineIt at = std::next(ifLine);
            while (at != m_lines.end() && at->Position < g) ++at;
            m_textWork += 32;
            // OnJump printed no line for this jump when it took the branch for a ?:. With the jump
            // line back and the test's opcode restored, the later passes can build an if with its
            // else.
            m_lines.emplace(at, kLineStatement, 0x99, g, "// Jump to " + Decimal(m_pendingEnds.back()),
                            m_pendingEnds.back());
            if (!m_candidateLines.empty()) m_candidateLines.pop_back();
            popPending();
            continue;
        }
        // Collects the statements printed inside a branch as a comma list and hides their lines.
        // "f();" and "(a = 1);" give "f(), a = 1". A function literal's line ends the collection,
        // and its text alone becomes the list.
        auto branch = [&](std::uint32_t from, std::uint32_t to) {
            std::string list;
            auto it = m_lines.begin();
            while (it != m_lines.end() && it->Position < from) ++it;
            for (; it != m_lines.end() && it->Position < to; ++it) {
                if (it->Kind == kLineFunctionLiteral) {
                    list = it->Text + ", ";
                    break;
                }
                if (it->Kind == kLineHidden) continue;
                const std::string& t = it->Text;
                if (t.size() > 2 && t[0] == '(' && EndsWith(t, ");")) list += t.substr(1, t.size() - 3) + ", ";
                else if (!t.empty()) list += t.substr(0, t.size() - 1) + ", ";
                it->Kind = kLineHidden;
            }
            if (list.size() >= 2) list.resize(list.size() - 2);
            return list;
        };
        std::string falseList = branch(f, g);
        std::string trueList = branch(g, position);
        NodePtr condition;
        // OnJump removed its candidate's size and jump but left the line, which still holds the
        // condition as operand 0.
        if (!m_candidateLines.empty()) {
            CodeLineIt ifLine = m_candidateLines.back();
            m_candidateLines.pop_back();
            if (!ifLine->Operands.empty() && ifLine->Operands[0]) condition = ifLine->Operands[0]->Clone();
        }
        if (!condition) condition = std::make_unique<CExprNode>(kValueNull, 0, "null");
        // The true part was pushed last and so comes off first.
        NodePtr a = PopValue();
        NodePtr b = PopValue();
        // With the list "f()" and the value x this gives "(f(), x)". The value is left out when
        // the list already reads the same or when it is undefined, since it would add nothing.
        auto branchText = [](const std::string& list, const CExprNode& value) {
            if (list.empty()) return "(" + value.Text + ")";
            if (list == value.Text || value.Text == "undefined") return "(" + list + ")";
            return "(" + list + ", " + value.Text + ")";
        };
        auto node = std::make_unique<CExprNode>(kValueNull, kFlagOperator, "");
        node->Op = kOpConditional;
        node->Text = condition->Text + " ? " + branchText(trueList, *a) + " : " + branchText(falseList, *b);
        node->Arg0 = std::move(condition);
        node->Arg1 = std::move(a);
        node->Arg2 = std::move(b);
        PushValue(std::move(node));
        popPending();
    }
}

void CAvm1Decompiler::CloseTries(std::uint32_t position) {
    // A handler is printed when its flag is set, even when its code is
    // empty: a try needs a catch or a finally to compile again.
    while (!m_tries.empty()) {
        // `stage` is 0 inside the try body, 1 in the catch, 2 in the finally and 3 when done. The
        // tests follow one another without an else, so empty handlers pass through several stages
        // at one position.
        TryRecord& r = m_tries.back();
        if (r.stage == 0 && position >= r.tryEnd) {
            // A jump that ends the try body leads over the handlers. Opcode 0 keeps the passes
            // from taking it for a loop's end or an else.
            if (!m_lines.empty() && m_lines.back().Opcode == 0x99) m_lines.back().Opcode = 0;
            EmitLine(kLineTryEnd, 0, position, "// End of try", position);
            if (r.hasCatch) {
                EmitLine(kLineCatch, 0, position, "catch(" + r.catchName + ")", position);
                r.stage = 1;
            } else if (r.hasFinally) {
                EmitLine(kLineFinally, 0, position, "finally", position);
                r.stage = 2;
            } else {
                r.stage = 3;
            }
        }
        if (r.stage == 1 && position >= r.catchEnd) {
            EmitLine(kLineCatchEnd, 0, position, "// End of catch", position);
            if (r.hasFinally) {
                EmitLine(kLineFinally, 0, position, "finally", position);
                r.stage = 2;
            } else {
                r.stage = 3;
            }
        }
        if (r.stage == 2 && position >= r.finallyEnd) {
            EmitLine(kLineFinallyEnd, 0, position, "// End of finally", position);
            r.stage = 3;
        }
        if (r.stage != 3) break;
        m_tries.pop_back();
    }
}

void CAvm1Decompiler::CloseWiths(std::uint32_t position) {
    while (!m_withEnds.empty() && m_withEnds.back() <= position) {
        EmitLine(kLineWithEnd, 0, position, "// End of with", position);
        m_withEnds.pop_back();
    }
}

void CAvm1Decompiler::CloseShortCircuits(std::uint32_t position) {
    // OnDup skipped the test and left the first operand on the stack. At the branch's target the
    // second operand lies above it, and PushBinary joins them. The innermost operator comes off
    // first, so nested ones build from the inside.
    while (!m_shortCircuitEnds.empty() && m_shortCircuitEnds.back() <= position) {
        const int op = m_shortCircuitOps.back();
        m_shortCircuitEnds.pop_back();
        m_shortCircuitOps.pop_back();
        PushBinary(op, false);
    }
}

// ---------------------------------------------------------------- shared handler operations

void CAvm1Decompiler::PushCallExpression(const std::string& name, int count, bool inOrder) {
    // With `inOrder` the first value popped is the first argument. Otherwise the list is reversed,
    // for actions whose operands were pushed from left to right, such as substring.
    std::vector<std::string> args;
    // A count beyond what the stack holds is read as the values there are.
    const std::size_t available = m_stack.size() > OperandFloor() ? m_stack.size() - OperandFloor() : 0;
    // A count of 1000 with two values on the stack gives three arguments, the last reading "null".
    // A wild count from the stack therefore cannot keep the loop busy.
    const std::size_t n = count > 0 ? std::min<std::size_t>(static_cast<std::size_t>(count), available + 1) : 0;
    for (std::size_t k = 0; k < n; ++k) args.push_back(PopValue()->Text);
    if (!inOrder) std::reverse(args.begin(), args.end());
    std::string text = name + "(";
    for (std::size_t k = 0; k < args.size(); ++k) text += (k ? ", " : "") + args[k];
    text += ")";
    PushValue(std::make_unique<CExprNode>(kValueNull, kFlagSideEffect, std::move(text)));
}

namespace {
// "010": the player may read such a text as octal, the compiler reads the literal as decimal.
bool LeadingZeroDigits(const std::string& s) {
    // True for "010" and "-010", false for "0" and "0.5".
    const std::size_t at = s.find_first_not_of("+-");
    return at != std::string::npos && at + 1 < s.size() && s[at] == '0' && std::isdigit(static_cast<unsigned char>(s[at + 1]));
}
}  // namespace

void CAvm1Decompiler::PushBinary(int op, bool coerce, bool normalize) {
    // The right operand lies on top. It is kept as Arg0 and the left one as Arg1; every place that
    // looks into an operator node relies on this order.
    NodePtr r = PopValue();
    NodePtr l = PopValue();
    if (coerce) {
        for (CExprNode* n : {r.get(), l.get()}) {
            const std::string unquoted = n->GetUnquotedText();
            // The two texts differ when the operand is quoted. "12" in quotes prints as 12, while
            // "12a", "0x10", "nan" and "010" become Number("12a") and so on: the first does not
            // read fully as a number, and the others would be read differently in source.
            if (unquoted != n->Text) {
                // A text that is no number literal keeps its quotes inside a conversion.
                char* end = nullptr;
                const bool number = !unquoted.empty() && !std::isspace(static_cast<unsigned char>(unquoted[0])) &&
                                    (StrtodC(unquoted.c_str(), &end), end && *end == '\0') &&
                                    unquoted.find_first_of("xXnN") == std::string::npos &&
                                    !LeadingZeroDigits(unquoted);
                n->Text = number ? unquoted : "Number(" + n->Text + ")";
                n->ValueType = kValueName;
            }
        }
    }
    const int p = OperatorPrecedence(op);
    auto node = std::make_unique<CExprNode>(kValueNull, kFlagOperator, "");
    node->Op = static_cast<std::uint8_t>(op);
    // Zero minus a value prints as a negation: 0 - a gives "-a".
    if (op == kOpSubtract && l->Text == "0") {
        node->Text = "-" + r->GetOperandText(p, true);
        node->Flags = 0;
    } else {
        node->Text = l->GetOperandText(p, false) + " " + kExprOperators[op].text + " " + r->GetOperandText(p, true);
    }
    node->Arg0 = std::move(r);
    node->Arg1 = std::move(l);
    if (normalize && (p == 6 || (p == 8 && op != kOpStrictEquals))) node = CExprNode::Normalize(std::move(node));
    PushValue(std::move(node));
}

// The first player's add, equals and less than compare numbers: both operands
// convert to numbers, in order, and the comparisons give no undefined. The later
// operators that the source forms compile to convert otherwise, so the operands
// print converted and the result as the value the old operator gives (a truth
// value either way, which the first player's movies print as 1 or 0).
void CAvm1Decompiler::PushNumericBinary(int op) {
    int values = 0;  // operands whose conversion may call their valueOf
    // k counts down from the top of the stack and stops at the function's floor. An operand that
    // already reads Number(...) is not wrapped twice, but it counts as a value whose conversion
    // may run code.
    for (std::size_t k = 1; k <= 2 && m_stack.size() >= OperandFloor() + k; ++k) {
        NodePtr& n = m_stack[m_stack.size() - k];
        // Literals convert below, as the other old operators' operands do.
        const bool literal = n->Flags == 0 && (n->ValueType == kValueDouble || n->ValueType == kValueFloat ||
                                               n->ValueType == kValueInt || n->ValueType == kValueString);
        if (literal) continue;
        ++values;
        if (StartsWith(n->Text, "Number(")) continue;
        auto converted = std::make_unique<CExprNode>(kValueName, 0, "Number(" + n->Text + ")");
        converted->Arg0 = std::move(n);
        n = std::move(converted);
    }
    // The old equals converts its right operand first, where the later one
    // (and the add and less than of both) go from left to right: with two
    // values that may call their valueOf, the right one is written first, so
    // that the calls come in the same order. Equality of numbers reads the
    // same either way round.
    if (op == kOpEquals && values == 2) {
        // With a below b this prints Number(b) == Number(a). Normalising is switched off in the
        // call so that the operands keep this order.
        std::swap(m_stack[m_stack.size() - 1], m_stack[m_stack.size() - 2]);
        PushBinary(op, true, false);
        return;
    }
    PushBinary(op, true);
    if (op != kOpLess) return;
    // A comparison with NaN gives undefined where the old one gives false.
    NodePtr result = PopValue();
    auto value = std::make_unique<CExprNode>(kValueName, 0, "!!(" + result->Text + ")");
    value->Arg0 = std::move(result);
    PushValue(std::move(value));
}

void CAvm1Decompiler::PushUnary(int op, bool prefix) {
    // `prefix` selects ++x or x++ and is stored in the node as well. A negation is normalised
    // before it is pushed, so double negations and negated comparisons are handled in one place.
    NodePtr a = PopValue();
    const int p = OperatorPrecedence(op);
    auto node = std::make_unique<CExprNode>(kValueNull, kFlagOperator, "");
    node->Op = static_cast<std::uint8_t>(op);
    node->Prefix = prefix;
    const std::string operand = a->GetOperandText(p, false);
    node->Text = prefix ? kExprOperators[op].text + operand : operand + kExprOperators[op].text;
    if ((op == kOpIncrement || op == kOpDecrement) &&
        !(a->Flags & (kFlagEvalName | kFlagRegister | kFlagParameter | kFlagMemberAccess))) {
        // Only a variable can take ++ and --: a value reads as its number plus or minus one.
        const bool converted = a->Arg0 && a->Text == "Number(" + a->Arg0->Text + ")";
        // An increment of the literal 5 prints as (Number(5) + 1). An operand that already reads
        // as a Number() conversion is not wrapped again.
        node->Text = "(" + (converted ? a->Text : "Number(" + a->Text + ")") + (op == kOpIncrement ? " + 1)" : " - 1)");
    }
    node->Arg0 = std::move(a);
    if (op == kOpNot) node = CExprNode::Normalize(std::move(node));
    PushValue(std::move(node));
}

void CAvm1Decompiler::EmitCallStatement(int code, const std::string& name, int count) {
    // The line is added before its operands are popped and gets its text at the end. The text
    // lists the arguments in the order they were pushed, but they are attached in the order they
    // were popped, last one first.
    CodeLineIt line = EmitStatement(code, "");
    std::vector<std::string> args;
    for (int k = 0; k < count; ++k) {
        NodePtr n = PopValue();
        args.insert(args.begin(), n->Text);
        Attach(line, std::move(n));
    }
    std::string text = name + " (";
    for (std::size_t k = 0; k < args.size(); ++k) text += (k ? ", " : "") + args[k];
    text += ");";
    // A setter's read-back that the class syntax implies is commented out by
    // the class pass; any other return keeps its value.
    if (text == "return ();" || text == "return (undefined);") text = "return;";
    line->Text = std::move(text);
}

// ---------------------------------------------------------------- values

void CAvm1Decompiler::OnPush() {
    // One push action can hold many values, each a type byte followed by its data, so the loop
    // runs to the end of the payload.
    const std::uint32_t end = m_pos + m_actionLength;
    while (m_pos < end) {
        const std::uint8_t type = ReadU8();
        // The type byte becomes the node's ValueType directly. The pool indexes of types 8 and 9
        // are set to a string further down.
        auto node = std::make_unique<CExprNode>(type, 0, "");
        switch (type) {
            case 0: {
                const std::string s = ReadString();
                node->Text = EscapeString(s, true);
                // In a version 4 movie a text that is entirely a decimal integer within 32 bits
                // prints as a number: "12" gives 12, while "12a" and " 12" stay quoted.
                if (m_swfVersion == 4 && !s.empty()) {
                    char* stop = nullptr;
                    const long long v = std::strtoll(s.c_str(), &stop, 10);
                    if (stop && *stop == '\0' && v >= INT32_MIN && v <= INT32_MAX && !std::isspace(
                            static_cast<unsigned char>(s[0]))) {
                        node->ValueType = kValueInt;
                        node->SetInt32(static_cast<std::int32_t>(v));
                        node->Text = s;
                    }
                }
                break;
            }
            case 1: {
                const std::uint32_t bits = ReadU32();
                float f;
                std::memcpy(&f, &bits, sizeof f);
                node->SetFloat(f);
                const std::string text = FormatC("%f", static_cast<double>(f));
                // "%f" is used only if it reads back as the same value. 0.5 prints as 0.500000,
                // but 1e-10 would print as zero and takes the exponent form instead. The
                // infinities and NaN have no literal and print as names of Number.
                if (std::isfinite(f) && StrtodC(text.c_str()) == static_cast<double>(f)) node->Text = text;
                else if (std::isnan(f)) node->Text = "Number.NaN";
                else if (std::isinf(f)) node->Text = f > 0 ? "Number.POSITIVE_INFINITY" : "Number.NEGATIVE_INFINITY";
                else node->Text = FormatDoubleLiteral(static_cast<double>(f));
                break;
            }
            case 2: node->Text = "null"; break;
            case 3: node->Text = "undefined"; break;
            case 4: {
                const std::uint8_t r = ReadU8();
                // Takes the text and flags the register has at this moment. The number goes into
                // the cleared value field, where IsClassRegister and others read it back.
                node->Assign(Register(r));
                node->ValueType = kValueRegister;
                std::memset(node->Value, 0, sizeof node->Value);
                node->SetInt32(r);
                break;
            }
            case 5: {
                const std::uint8_t b = ReadU8();
                node->SetBool(b != 0);
                node->Text = b ? "true" : "false";
                break;
            }
            case 6: {
                // The high word of the double comes first in the record, each word with its low
                // byte first.
                const std::uint32_t high = ReadU32();
                const std::uint32_t low = ReadU32();
                const std::uint64_t bits = (static_cast<std::uint64_t>(high) << 32) | low;
                double v;
                std::memcpy(&v, &bits, sizeof v);
                node->SetDouble(v);
                // Compared by bits and not by value, as NaN equals nothing, not even itself.
                struct Special {
                    std::uint32_t high, low;
                    const char* text;
                };
                static const Special kSpecial[] = {
                    {0x7FEFFFFF, 0xFFFFFFFF, "Number.MAX_VALUE"}, {0xFFEFFFFF, 0xFFFFFFFF, "-Number.MAX_VALUE"},
                    {0x00000000, 0x00000001, "Number.MIN_VALUE"}, {0x80000000, 0x00000001, "-Number.MIN_VALUE"},
                    {0x7FF80000, 0, "Number.NaN"},                {0xFFF80000, 0, "-Number.NaN"},
                    {0xFFF00000, 0, "Number.NEGATIVE_INFINITY"},  {0x7FF00000, 0, "Number.POSITIVE_INFINITY"},
                };
                for (const Special& s : kSpecial)
                    if (s.high == high && s.low == low) node->Text = s.text;
                if (node->Text.empty()) {
                    if (std::isnan(v)) node->Text = "Number.NaN";
                    else if (v >= -2.220446049250313e-16 && v <= 2.220446049250313e-16) node->Text = "0";
                    else node->Text = FormatDoubleLiteral(v);
                }
                break;
            }
            case 7: {
                const std::int32_t v = static_cast<std::int32_t>(ReadU32());
                node->SetInt32(v);
                node->Text = Decimal(v);
                break;
            }
            case 8:
            case 9: {
                const std::size_t index = type == 8 ? ReadU8() : ReadU16();
                node->ValueType = kValueString;
                // An index behind the pool prints as the bare word NULL and is marked as a name,
                // so that no later step treats it as a quoted text.
                node->Text = index < m_constants.size() ? EscapeString(m_constants[index], true) : "NULL";
                if (index >= m_constants.size()) node->ValueType = kValueName;
                break;
            }
            default: break;
        }
        PushValue(std::move(node));
    }
}

void CAvm1Decompiler::OnConstantPool() {
    const std::uint32_t end = m_pos + m_actionLength;
    // A new pool replaces the old one entirely. The two bytes skipped hold the count, which is not
    // needed because the strings are read up to the end of the payload.
    m_constants.clear();
    m_pos += 2;
    while (m_pos < end) m_constants.push_back(ReadString());
}

void CAvm1Decompiler::OnPop() {
    // A dropped value becomes a statement. Register values print nothing: several handlers set
    // that type on a value whose line is already printed, precisely so that this pop stays silent.
    // A text ending in "prototype" belongs to the set-up of a class.
    NodePtr a = PopValue();
    if (a->ValueType == kValueRegister || EndsWith(a->Text, "prototype")) return;
    const std::string text = a->Text + ";";
    Attach(EmitStatement(0x17, text), std::move(a));
}

void CAvm1Decompiler::OnDup() {
    const std::uint32_t next = m_pos + m_actionLength;
    // The target of the branch at `at`: its five bytes plus the signed offset.
    auto ifTarget = [&](std::uint32_t at) {
        const std::int16_t offset = static_cast<std::int16_t>(At(at + 3) | (At(at + 4) << 8));
        return static_cast<std::uint32_t>(static_cast<std::int64_t>(at) + 5 + offset);
    };
    // Duplicate, negate, branch, pop is the beginning of an && expression. The three actions
    // behind the duplicate take 1 + 5 + 1 = 7 bytes and are skipped, so the left operand stays on
    // the stack until CloseShortCircuits finds the right one above it.
    if (At(next) == 0x12 && At(next + 1) == 0x9D && At(next + 6) == 0x17) {
        m_shortCircuitOps.push_back(kOpAnd);
        m_shortCircuitEnds.push_back(ifTarget(next + 1));
        m_pendingSkip = 7;
        m_actionCount += 3;
        return;
    }
    // Without the negation the same shape is an ||, with 5 + 1 = 6 bytes and two actions to skip.
    if (At(next) == 0x9D && At(next + 5) == 0x17) {
        m_shortCircuitOps.push_back(kOpOr);
        m_shortCircuitEnds.push_back(ifTarget(next));
        m_pendingSkip = 6;
        m_actionCount += 2;
        return;
    }
    // The value is made once: neither copy prints alone.
    TopValue()->EffectMark = -2;
    NodePtr copy = TopValue()->Clone();
    copy->EffectMark = -2;
    PushValue(std::move(copy));
}

void CAvm1Decompiler::OnInitArray() {
    NodePtr count = PopValue();
    const int n = count->GetIntValue();
    std::string text = "[";
    for (int k = 0; k < n; ++k) {
        // A count larger than the stack ends the list where the values end. On an empty stack the
        // first round still runs and gives [null].
        if (m_stack.size() <= OperandFloor() && k > 0) break;
        text += (k ? ", " : "") + PopValue()->Text;
    }
    PushValue(std::make_unique<CExprNode>(kValueNull, 0, text + "]"));
}

void CAvm1Decompiler::OnInitObject() {
    NodePtr count = PopValue();
    const int n = count->GetIntValue();
    std::vector<std::string> pairs;
    for (int k = 0; k < n; ++k) {
        if (m_stack.size() <= OperandFloor() && k > 0) break;
        // Each pair has its value above its name. The last pair comes off first, and inserting at
        // the front restores the written order.
        NodePtr v = PopValue();
        NodePtr name = PopValue();
        pairs.insert(pairs.begin(), name->GetUnquotedText() + ": " + v->Text);
    }
    std::string text = "{";
    for (std::size_t k = 0; k < pairs.size(); ++k) text += (k ? ", " : "") + pairs[k];
    PushValue(std::make_unique<CExprNode>(kValueNull, 0, text + "}"));
}

void CAvm1Decompiler::OnCast() {
    NodePtr o = PopValue();
    NodePtr c = PopValue();
    // A class path reads as the class: the compiler makes a cast of a call of a class.
    std::string type = c->Text;
    if (StartsWith(type, "_global.")) type.erase(0, 8);
    // A value o cast to _global.Point prints as Point(o). A class that is computed prints in
    // parentheses, as (expression)(o).
    const std::string text = IsPlainPath(type) ? type + "(" + o->Text + ")" : "(" + c->Text + ")(" + o->Text + ")";
    PushValue(std::make_unique<CExprNode>(kValueName, kFlagEvalName, text));
}

// ---------------------------------------------------------------- calls

void CAvm1Decompiler::OnCallFunction() {
    // From the top down the stack holds the name, the number of arguments and the arguments. A
    // name that is an operator expression is looked up through eval, since it cannot stand in
    // front of a parenthesis as it is.
    NodePtr name = PopValue();
    std::string text = name->GetUnquotedText();
    if (name->Flags & kFlagOperator) text = "eval(" + text + ")";
    // A function under a slash path is called through the value the path names.
    else if (name->Flags == 0 && name->ValueType == kValueString && !IsPlainPath(text))
        text = "eval(" + name->Text + ")";
    NodePtr count = PopValue();
    PushCallExpression(text, count->GetIntValue(), true);
    // At class level this call is part of the set-up. Marked as a register its result is dropped
    // by OnPop without a line.
    if (m_classFlag && m_functionEndStack.empty() && text == "ASSetPropFlags") TopValue()->ValueType = kValueRegister;
}

void CAvm1Decompiler::OnNewObject() {
    NodePtr name = PopValue();
    NodePtr count = PopValue();
    PushCallExpression("new " + name->GetUnquotedText(), count->GetIntValue(), true);
}

void CAvm1Decompiler::OnCallMethod() {
    NodePtr m = PopValue();
    NodePtr o = PopValue();
    const std::string object = (o->Flags & kFlagOperator) ? "(" + o->GetUnquotedText() + ")" : ObjectText(*o, false);
    std::string method;
    // With null or undefined as the method's name the object itself is the function, so the call
    // prints as object(arguments). Any other name that is no identifier goes into brackets.
    if (m->Flags == 0 && (m->ValueType == kValueNull || m->ValueType == kValueUndefined))
        method = o->Text;
    else if (m->IsIdentifierLiteral())
        method = object + "." + m->GetUnquotedText();
    else
        method = object + "[" + m->GetUnquotedText() + "]";
    NoteClassMember(*o, *m);
    NodePtr count = PopValue();
    PushCallExpression(method, count->GetIntValue(), true);
    // The class body's own set-up (addProperty on a class register) is
    // implied by the class syntax: its value prints nothing when dropped.
    if (m_classFlag && m_functionEndStack.empty() && IsClassRegister(*o)) TopValue()->ValueType = kValueRegister;
}

void CAvm1Decompiler::OnNewMethod() {
    NodePtr m = PopValue();
    NodePtr o = PopValue();
    std::string text = "new " + ObjectText(*o, true);
    if (m->IsIdentifierLiteral()) text += "." + m->GetUnquotedText();
    else text += "[" + m->GetUnquotedText() + "]";
    NoteClassMember(*o, *m);
    NodePtr count = PopValue();
    PushCallExpression(text, count->GetIntValue(), true);
}

void CAvm1Decompiler::OnDelete(bool withObject) {
    // Both forms push the delete as a value with a side effect. The pop that normally follows
    // turns it into a statement; if the result is used, it stays inside the larger expression.
    if (!withObject) {
        NodePtr n = PopValue();
        PushValue(std::make_unique<CExprNode>(kValueNull, kFlagSideEffect, "delete " + n->GetUnquotedText()));
        return;
    }
    NodePtr m = PopValue();
    NodePtr o = PopValue();
    NoteClassMember(*o, *m);
    const std::string object = ObjectText(*o, false);
    const std::string text = m->IsIdentifierLiteral() ? "delete " + object + "." + m->GetUnquotedText()
                                                      : "delete " + object + "[" + m->Text + "]";
    PushValue(std::make_unique<CExprNode>(kValueNull, kFlagSideEffect, text));
}

// ---------------------------------------------------------------- variables

void CAvm1Decompiler::OnGetVariable() {
    // Rewrites the name on top of the stack into a read of that variable: "x" becomes x, and
    // "a/b:c" becomes eval("a/b:c").
    CExprNode* top = TopValue();
    // Asked before MakeEval, which changes the node that the test looks at.
    const bool literal = top->Flags == 0 && top->ValueType == kValueString;
    // A name kept in a register or parameter is looked up, not read itself.
    if (top->Flags & (kFlagRegister | kFlagParameter)) {
        top->Text = "eval(" + top->Text + ")";
        top->Flags = kFlagSideEffect;
        return;
    }
    top->MakeEval();
    // A test of the bare class name opens a class only within the first three actions of the
    // record, so an ordinary check of a global name later in a script is left alone.
    if (detectClasses && !m_classFlag && literal && m_actionCount <= 2 && IsPlainPath(top->Text) &&
        top->Text.find('.') == std::string::npos && GuardsGlobalClass(top->Text, m_pos))
        BeginClass(top->Text, m_pos);
    if (top->Text == "/:$version") {
        top->Text = "getVersion()";
        top->Flags = kFlagSideEffect;
    } else if (!IsIdentifierStart(top->Text) || (literal && NeedsEval(top->Text))) {
        top->Text = "eval(" + std::string(1, kQ) + top->Text + kQ + ")";
    } else if (top->Text == "true") {
        // A variable called true cannot be read by its bare name, which would be the literal.
        top->Text = "eval(true)";
    }
}

void CAvm1Decompiler::OnSetVariable() {
    // Stores v under the name n. Besides the plain assignment it recognises increments whose old
    // or new value is still in use, and values kept in register 0 for a larger expression. In
    // those cases the store becomes part of a value and may print no line of its own.
    NodePtr v = PopValue();
    NodePtr n = PopValue();
    std::string text;
    // A name kept in a register or parameter (or computed) is set through set().
    if ((n->Flags & (kFlagOperator | kFlagRegister | kFlagParameter)) ||
        ((n->Flags & kFlagEvalName) && !(n->Flags & kFlagMemberAccess))) {
        text = "set(" + n->Text + ", " + v->Text + ");";
    } else {
        if (!(n->Flags & kFlagEvalName)) {
            const bool literal = n->Flags == 0 && n->ValueType == kValueString;
            n->MakeEval();
            // From SWF 5 on the compiler stores to this and _root as to
            // no variable: the store names them as text.
            const bool pathStore = m_swfVersion >= 5 && (n->Text == "this" || n->Text == "_root");
            if (literal && (NeedsEval(n->Text) || pathStore)) {
                n->Text = std::string(1, kQ) + n->Text + kQ;
                text = "set(" + n->Text + ", " + v->Text + ");";
            }
        }
        if (text.empty()) text = n->Text + " = " + v->Text + ";";
    }
    const CExprNode* operand = IncrementOperand(*v);
    const bool increment = operand && operand->Text == n->Text;
    // An old copy of the variable below the stored value is read later, so the pair is a postfix
    // increment: PushUnary turns the copy into i++. If the new value lies there instead, it
    // already reads ++i and no statement is needed.
    if (increment && m_stack.size() > OperandFloor()) {
        CExprNode* top = m_stack.back().get();
        if (top->Text == v->Arg0->Text || top->Text == operand->Text) {
            PushUnary(v->Op, false);
            return;
        }
        if (top->Text == v->Text) return;
    }
    const std::uint32_t start = m_actionStart;
    const std::uint32_t next = m_pos;
    // A push action whose first value is of type 4, a register, with the number 0.
    const bool nextPushesR0 = At(next) == 0x96 && At(next + 3) == 0x04 && At(next + 4) == 0x00;
    if (increment && nextPushesR0 && Register(0).Text == v->Arg0->Text) {
        // The old value was kept in register 0 and is read next: a postfix increment.
        CExprNode& r0 = Register(0);
        ResetNode(r0);
        r0.Flags = kFlagOperator;
        r0.Op = v->Op;
        r0.Prefix = false;
        r0.ValueType = kValueRegister;
        r0.Text = n->Text + kExprOperators[v->Op].text;
        return;
    }
    // The four bytes before this action are a store to register 0, so the assigned value was kept
    // to be used again, as in a = b = 1 or in an assignment inside a condition.
    if (start >= 4 && At(start - 4) == 0x87 && At(start - 1) == 0x00 && At(start - 3) == 0x01 && At(start - 2) == 0) {
        CExprNode& r0 = Register(0);
        r0.Flags |= kFlagOperator;
        r0.ValueType = kValueRegister;
        const bool pushR0 = nextPushesR0;
        const std::uint32_t afterPush = next + 3 + (At(next + 1) | (At(next + 2) << 8));
        // The push holds nothing but the register (length 2) and is dropped at once: the value of
        // the assignment is not used. It then prints in parentheses, the form in which
        // SimplifyStatements joins neighbours.
        const bool thenPop = pushR0 && At(afterPush) == 0x17 && (At(next + 1) | (At(next + 2) << 8)) == 2;
        if (increment) {
            r0.Text = std::string(kExprOperators[v->Op].text) + n->Text;
            if (thenPop) EmitStatement(0x17, "(" + r0.Text + ");");
        } else if (pushR0 && !thenPop && (v->Flags & kFlagFunctionLiteral) && (n->Flags & kFlagEvalName) &&
                   text == n->Text + " = " + v->Text + ";") {
            // A constructor kept in register 0 and read again for each member (as one
            // compiler writes classes): the assignment stands alone and the register
            // reads as the place it was stored to, so the function is made once.
            r0.Assign(*n);
            auto line = EmitStatement(0x1D, text);
            Attach(line, std::move(n));
            Attach(line, std::move(v));
        } else if (pushR0) {
            // Register 0 now reads as the whole assignment. With "a = 1" in it, a following push
            // and store to c prints c = a = 1, so the inner store needs no line.
            r0.Text = n->Text + " = " + v->Text;
            r0.Op = kOpAssign;
            if (thenPop) {
                auto line = EmitStatement(0x1D, "(" + n->Text + " = " + v->Text + ");");
                Attach(line, std::move(n));
                Attach(line, std::move(v));
            }
        } else {
            // The stored value is not used again: print the assignment.
            auto line = EmitStatement(0x1D, text);
            Attach(line, std::move(n));
            Attach(line, std::move(v));
        }
        return;
    }
    // The operand texts decide. An increment of i stored in i prints as i++; if a conversion was
    // seen through and the target is another variable j, the text is j = i + 1.
    if (increment) text = n->Text + kExprOperators[v->Op].text + ";";
    else if (operand && operand->Text != v->Arg0->Text) {
        // An increment of a converted value that is stored elsewhere.
        text = n->Text + " = " + operand->GetOperandText(OperatorPrecedence(kOpAdd), false) +
               (v->Op == kOpIncrement ? " + 1;" : " - 1;");
    }
    auto line = EmitStatement(0x1D, text);
    Attach(line, std::move(n));
    Attach(line, std::move(v));
}

void CAvm1Decompiler::OnDefineLocal(bool withValue) {
    // The declaration without a value has one operand, the one with a value has two. RebuildFor
    // tests the number of operands to tell which of them can start a loop.
    NodePtr v = withValue ? PopValue() : nullptr;
    NodePtr n = PopValue();
    const bool literal = n->Flags == 0 && n->ValueType == kValueString;
    n->MakeEval();
    std::string text = withValue ? "var " + n->Text + " = " + v->Text + ";" : "var " + n->Text + ";";
    if (literal && (!IsPlainPath(n->Text) || n->Text.find('.') != std::string::npos)) {
        // A path names a variable of another clip, which no declaration can name:
        // it is set there, to its own value when none is given.
        const std::string name = std::string(1, kQ) + n->Text + kQ;
        text = "set(" + name + ", " + (withValue ? v->Text : "eval(" + name + ")") + ");";
    }
    auto line = EmitStatement(0x3C, text);
    Attach(line, std::move(n));
    if (v) Attach(line, std::move(v));
}

void CAvm1Decompiler::OnStoreRegister() {
    // The stored value stays on the stack, so it is changed in place and not popped. A line is
    // printed for the store unless the register is scratch space, belongs to the class or is part
    // of an increment.
    const std::uint8_t r = ReadU8();
    CExprNode* s = TopValue();
    CExprNode& reg = Register(r);
    if (r == 0) {
        if (m_classFlag && m_functionDepth == 0 && (s->Flags & kFlagFunctionLiteral)) {
            // The constructor kept in register 0 while its members are set.
            ResetNode(reg);
            reg.Text = m_className;
            reg.Flags = kFlagRegister;
            reg.ValueType = kValueRegister;
            reg.SetInt32(0);
            return;
        }
        // Register 0 prints no line. Its node takes over the value, and a later push of register 0
        // gives the same text again.
        reg.Assign(*s);
        return;
    }
    // At class level stores of the prototype and of the constructor are set-up that the class
    // syntax implies, so they print nothing.
    if (m_classFlag) {
        if (r == m_prototypeRegister && EndsWith(s->Text, "prototype")) return;
        if (m_functionDepth == 0 && r == 1 && (s->Flags & kFlagFunctionLiteral)) return;
    }
    bool declaration = false;
    // The first store to a register that has no name yet names it, register 3 becoming _loc3, and
    // prints it with var. A register of a parameter already has a name and is assigned without
    // one.
    if (!(reg.Flags & (kFlagParameter | kFlagRegister))) {
        ResetNode(reg);
        reg.Text = "_loc" + Decimal(r);
        reg.Flags = kFlagRegister;
        reg.ValueType = kValueRegister;
        reg.SetInt32(r);
        declaration = true;
    }
    if (s->Text == "undefined") {
        // The store resets the register on every pass of a loop: a bare
        // declaration would compile to no store at all.
        auto line = EmitStatement(0x87, (declaration ? "var " : "") + reg.Text + " = undefined;");
        Attach(line, reg.Clone());
        Attach(line, s->Clone());
        // Marks the value as printed, so that a pop behind this store adds no second statement.
        s->ValueType = kValueRegister;
        return;
    }
    const CExprNode* operand = IncrementOperand(*s);
    // The increment must be of the same register that is stored to; _loc2 = _loc1 + 1 is printed
    // as a plain assignment.
    const bool increment = operand && (operand->Flags & (kFlagRegister | kFlagParameter)) && operand->Text == reg.Text;
    const std::string incrementText = increment ? kExprOperators[s->Op].text + reg.Text : std::string();
    bool printed = false;
    if (increment) {
        // The old value must lie directly below the new one and above the function's floor.
        if (m_stack.size() >= 2 && m_stack.size() - 2 >= OperandFloor() &&
            (m_stack[m_stack.size() - 2]->Text == s->Arg0->Text || m_stack[m_stack.size() - 2]->Text == reg.Text)) {
            // The old value is still in use: it becomes the postfix form.
            const int op = s->Op;
            NodePtr top = PopValue();
            NodePtr old = PopValue();
            auto postfix = std::make_unique<CExprNode>(kValueNull, kFlagOperator, reg.Text + kExprOperators[op].text);
            postfix->Op = static_cast<std::uint8_t>(op);
            postfix->Prefix = false;
            postfix->Arg0 = std::move(old);
            PushValue(std::move(postfix));
            PushValue(std::move(top));
            s = TopValue();
            printed = true;
        } else if (At(m_pos) == 0x87) {
            s->Text = incrementText;
            printed = true;
        }
    }
    if (!printed) {
        const std::string value = increment ? incrementText : reg.Text + " = " + s->Text;
        auto line = EmitStatement(0x87, (declaration ? "var " : "") + value + ";");
        Attach(line, reg.Clone());
        Attach(line, s->Clone());
    }
    // The value left on the stack reads as the register from now on, so that
    // an expression with effects is not printed twice.
    if (s->UsesRegister(r) || (!printed && s->Flags != 0)) {
        // The node is cut loose from its operands and carries the register's number, so later uses
        // print the short name.
        s->Text = reg.Text;
        s->Flags = kFlagRegister;
        s->Op = kOpNone;
        s->Arg0.reset();
        s->Arg1.reset();
        s->Arg2.reset();
        s->SetInt32(r);
    }
    s->ValueType = kValueRegister;
}

std::string CAvm1Decompiler::PropertyName(const CExprNode& index) const {
    // Property indexes 0 to 21 have names. The result is the third kind of text the callers can
    // print: a property name, a conversion or an expression that the player evaluates.
    if (index.Flags == 0 && index.ValueType == kValueString) {
        // The player reads a text index as a number by the rules of the
        // movie's version ("013" is 11 from SWF 6 on and 13 before, "0x13" is
        // 19 or no number, "11ABC" a number only in SWF 4): only a plain
        // decimal number names its property in every version. Any other text
        // is passed as the text (the compiler takes a bare text there for a
        // property's name), for the player to read as it reads the original.
        const std::string s = index.GetUnquotedText();
        const bool plain = !s.empty() && s.size() <= 2 && (s.size() == 1 || s[0] != '0') &&
                           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
        // The text "7" gives the name at index 7, while "07" and "22" are passed as String("07")
        // and String("22").
        if (plain && std::stoi(s) < 22) return kMovieClipPropertyNames[std::stoi(s)];
        return "String(" + index.Text + ")";
    }
    const int i = index.GetIntValue();
    // A fraction has no name: it prints as the number it is.
    const bool whole = (index.ValueType != kValueDouble || index.DoubleValue() == i) &&
                       (index.ValueType != kValueFloat || index.FloatValue() == static_cast<float>(i));
    if (index.Flags == 0 && whole && i >= 0 && i < 22) return kMovieClipPropertyNames[i];
    // A bare name there would be read as a property's name: a variable, a
    // register or a parameter is read through eval, which is the same read.
    const std::string& t = index.Text;
    const bool identifier = index.Flags != 0 && !t.empty() && !std::isdigit(static_cast<unsigned char>(t[0])) &&
                            std::all_of(t.begin(), t.end(), [](char c) {
                                return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
                            });
    if (identifier && t != "this" && t != "true" && t != "false" && t != "null" && t != "undefined")
        return "eval(" + std::string(1, kQ) + t + kQ + ")";
    return t;
}

void CAvm1Decompiler::OnGetProperty() {
    // The target stays on the stack and is rewritten in place as the read. With an empty target
    // and a known name the bare name is enough, as it reads the property of the current clip.
    NodePtr i = PopValue();
    CExprNode* t = TopValue();
    const std::string name = PropertyName(*i);
    // The bare name reads the property of the current clip; a number or a value alone would be no read.
    const bool named = IsPropertyName(name);
    t->Text = t->Text == "\"\"" && named ? name : "getProperty(" + t->Text + ", " + name + ")";
    t->Flags = kFlagSideEffect;
}

void CAvm1Decompiler::OnSetProperty() {
    NodePtr v = PopValue();
    NodePtr i = PopValue();
    NodePtr t = PopValue();
    auto line = EmitStatement(0x23, "setProperty(" + t->Text + ", " + PropertyName(*i) + ", " + v->Text + ");");
    Attach(line, std::move(t));
    Attach(line, std::move(i));
    Attach(line, std::move(v));
}

void CAvm1Decompiler::OnCloneSprite() {
    // The line is placed first and filled in once the operands are known.
    auto line = EmitStatement(0x24, "");
    NodePtr d = PopValue();
    NodePtr t = PopValue();
    NodePtr s = PopValue();
    // The action takes the depth with 16384 added, and the source form adds it by itself, so it is
    // removed for printing. x + 16384 prints as x.
    if ((d->Flags & kFlagOperator) && d->Op == kOpAdd && d->Arg0 && d->Arg1 && d->Arg0->ValueType == kValueInt &&
        d->Arg0->Int32Value() == 0x4000) {
        d->Text = d->Arg1->Text;
    } else if (d->Flags == 0 && d->ValueType == kValueInt) {
        // The literal 16389 prints as 5. The subtraction is done in 64 bits, where the smallest
        // 32-bit depth cannot overflow.
        d->SetInt32(static_cast<std::int32_t>(static_cast<std::int64_t>(d->Int32Value()) - 0x4000));
        d->Text = Decimal(d->Int32Value());
    } else {
        // A depth written without the offset the source form adds.
        d->Text = ((d->Flags & kFlagOperator) ? "(" + d->Text + ")" : d->Text) + " - 16384";
    }
    line->Text = "duplicateMovieClip(" + s->Text + ", " + t->Text + ", " + d->Text + ");";
    Attach(line, std::move(d));
    Attach(line, std::move(t));
    Attach(line, std::move(s));
}

// ---------------------------------------------------------------- members and classes

void CAvm1Decompiler::AddUnique(std::vector<std::string>& list, const std::string& name) {
    if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

bool CAvm1Decompiler::IsClassRegister(const CExprNode& node) const {
    // Holds for the registers in which the class keeps its constructor and its prototype. Inside a
    // function with registers of its own OnDefineFunction sets the first to -1, so there only a
    // preloaded this can match.
    if (node.ValueType != kValueRegister) return false;
    const int r = node.Int32Value();
    return r == m_constructorRegister || r == m_prototypeRegister;
}

// Names that, bare, read the function's own registers or the timeline's
// paths rather than the object's members.
static bool IsPathMemberName(const std::string& name) {
    // `rfind` at position 0 tests for the beginning, so _level0 and any other level count.
    return name == "_root" || name == "_parent" || name == "_global" || name == "this" || name == "super" ||
           name == "arguments" || name.rfind("_level", 0) == 0;
}

void CAvm1Decompiler::NoteClassMember(const CExprNode& object, const CExprNode& member) {
    // Collects names that are used on this or on the class itself. BuildClass declares those that
    // turn out to be neither a declared variable nor a method or accessor. Computed names are left
    // out, as nothing could be declared for them.
    if (!m_classFlag || !member.IsIdentifierLiteral()) return;
    const std::string name = member.GetUnquotedText();
    if (name == "prototype" || IsPathMemberName(name)) return;
    if (object.Text == "this") AddUnique(m_instanceMembers, name);
    else if (object.Text == m_className) AddUnique(m_staticMembers, name);
}

std::string CAvm1Decompiler::ObjectText(const CExprNode& o, bool unquote) {
    const std::string text = unquote ? o.GetUnquotedText() : o.Text;
    // A literal such as 5 needs parentheses before a dot, which would otherwise read as its
    // decimal point. Operator expressions get them because a member access binds tighter.
    const bool number = o.Flags == 0 && o.ValueType != kValueString && !text.empty() &&
                        (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '.');
    return (o.Flags & kFlagOperator) || number ? "(" + text + ")" : text;
}

std::string CAvm1Decompiler::MemberText(const CExprNode& o, const CExprNode& m, bool unquoteObject) const {
    const std::string object = ObjectText(o, unquoteObject);
    // "default" is a reserved word and cannot follow a dot, so it prints as o["default"].
    if (m.IsIdentifierLiteral() && m.GetUnquotedText() != "default") return object + "." + m.GetUnquotedText();
    return object + "[" + m.Text + "]";
}

void CAvm1Decompiler::BeginClass(const std::string& name, std::uint32_t next) {
    // Can run more than once for one record. When _global.a is tested and then _global.a.B, the
    // name grows from "a" to "a.B" and what was collected for the outer name is cleared.
    m_classFlag = true;
    if (!m_className.empty()) m_className += ".";
    m_className += name;
    m_superclasses.clear();
    m_interfaces.clear();
    m_instanceMembers.clear();
    m_extends = false;
    m_implements = false;
    // Starting values for the registers that hold the constructor and the prototype. OnGetMember
    // and SetMemberInClass replace them when the set-up stores to others.
    m_constructorRegister = 1;
    m_prototypeRegister = 2;
    // The position of the guard's branch, behind a double negation if there is one. BuildClass
    // hides the lines before it and turns the line there into the class header.
    m_classStart = next + (At(next) == 0x12 ? 2 : 0);
}

std::string CAvm1Decompiler::FirstPushedText(std::uint32_t at) const {
    // Reads ahead without moving m_pos. The result is the first value of the push action at `at`
    // when that is a text or a pool entry, and empty for any other type or action.
    if (At(at) != 0x96) return {};
    const std::uint32_t length = static_cast<std::uint32_t>(At(at + 1) | (At(at + 2) << 8));
    const std::uint32_t end = std::min<std::uint32_t>(at + 3 + length, GetLength());
    if (length < 2) return {};
    const std::uint8_t type = At(at + 3);
    if (type == 8 || type == 9) {
        const std::size_t index = type == 8 ? At(at + 4) : (At(at + 4) | (At(at + 5) << 8));
        return index < m_constants.size() ? m_constants[index] : std::string();
    }
    if (type != 0) return {};
    std::string text;
    for (std::uint32_t p = at + 4; p < end && At(p) != 0; ++p) text += static_cast<char>(At(p));
    return text;
}

bool CAvm1Decompiler::GuardsGlobalClass(const std::string& name, std::uint32_t next) const {
    // Another compiler tests the bare name (if (!Name)) before it sets _global.Name.
    std::uint32_t at = next;
    if (At(at) == 0x12 && At(at + 1) == 0x12) at += 2;
    if (At(at) != 0x9D) return false;
    at += 5;
    if (FirstPushedText(at) != "_global") return false;
    // Steps over the push, three header bytes plus its length.
    at += 3 + static_cast<std::uint32_t>(At(at + 1) | (At(at + 2) << 8));
    if (At(at) != 0x1C) return false;
    return FirstPushedText(at + 1) == name;
}

void CAvm1Decompiler::OnGetMember() {
    NodePtr m = PopValue();
    CExprNode* o = TopValue();
    const std::uint32_t next = m_pos;
    // Before a class is known only the fifth action of the record can open one, as with a constant
    // pool, a push, a variable read and another push in front. Once a class is open, a guard on a
    // longer path extends its name.
    if ((m_actionCount == 4 || m_classFlag) && detectClasses) {
        const std::string global = m_classFlag ? "_global." + m_className : "_global";
        const bool notNotIf = At(next) == 0x12 && At(next + 1) == 0x12 && At(next + 2) == 0x9D;
        if (o->Text == global && (notNotIf || At(next) == 0x9D) && m->Flags == 0)
            BeginClass(PlainName(m->GetUnquotedText()), next);
    }
    // A read of the prototype followed by a store with a one-byte payload: the register named
    // there holds the prototype from now on.
    if (m_classFlag && m_functionDepth == 0 && m->GetUnquotedText() == "prototype" && At(next) == 0x87 &&
        At(next + 1) == 0x01 && At(next + 2) == 0x00)
        m_prototypeRegister = At(next + 3);

    const std::string name = m->GetUnquotedText();
    // An access to a register of the class is a member of the class. It is noted for the
    // declarations and printed without its object where a bare name reaches it.
    if (m_classFlag && IsClassRegister(*o) && name != "prototype") {
        const bool isConstructor = o->Int32Value() != m_prototypeRegister;
        if (m->IsIdentifierLiteral()) {
            // Bare, these names read the function's own registers or the
            // timeline's paths, not the object's members: they stay members.
            const bool pathName = IsPathMemberName(name);
            if (!pathName && !m_inStaticFunctionValue) AddUnique(isConstructor ? m_staticMembers : m_instanceMembers, name);
            const bool local = std::find(m_localNames.begin(), m_localNames.end(), name) != m_localNames.end();
            // A function literal inside a method reads through its own this, which
            // a bare name does not reach from a static method.
            o->Text = pathName || local || m_inStaticFunctionValue || m_functionDepth >= 2 ? "this." + name : name;
        } else {
            o->Text = "this[" + m->Text + "]";
        }
        // The node is the object's, turned into the member's name. Its operands belong to the old
        // text and are removed.
        o->Flags = kFlagEvalName;
        o->ValueType = kValueName;
        o->Arg0.reset();
        o->Arg1.reset();
        o->Arg2.reset();
        o->Op = kOpNone;
        return;
    }
    NoteClassMember(*o, *m);
    o->Text = MemberText(*o, *m, false);
    // Inside the class its own path reads as its name.
    if (m_classFlag && !m_functionEndStack.empty() && o->Text == "_global." + m_className) o->Text = m_className;
    o->Flags = kFlagEvalName | kFlagMemberAccess;
    o->ValueType = kValueName;
    o->Op = kOpNone;
    o->Arg0.reset();
    o->Arg1.reset();
    o->Arg2.reset();
}

void CAvm1Decompiler::OnSetMember() {
    NodePtr v = PopValue();
    NodePtr m = PopValue();
    NodePtr o = PopValue();
    // SetMemberInClass moves the three nodes only when it returns true, so they are intact here
    // when it does not.
    if (m_classFlag && SetMemberInClass(v, m, o)) return;
    NoteClassMember(*o, *m);
    // The member becomes a target node that is pushed together with the value. OnSetVariable then
    // treats increments and values kept in register 0 for members in the same way as for
    // variables.
    auto target = std::make_unique<CExprNode>(kValueName, kFlagEvalName | kFlagMemberAccess, MemberText(*o, *m, true));
    if ((o->Flags == 0 && o->ValueType == kValueString)) target->Text = MemberText(*o, *m, false);
    target->Arg0 = std::move(o);
    target->Arg1 = std::move(m);
    PushValue(std::move(target));
    PushValue(std::move(v));
    OnSetVariable();
}

namespace {
// Turns a function literal's header line into a function statement with the
// head given and the literal's parameter list.
void MakeFunctionStatement(CCodeLine* header, const std::string& head) {
    // A literal header with the parameters (a, b) and the head "function run" gives "function
    // run(a, b)". Only the part between the first pair of parentheses is taken over, so the
    // placeholder marks disappear. Without a header line there is nothing to do.
    if (!header) return;
    const std::size_t open = header->Text.find('(');
    const std::size_t close = header->Text.find(')');
    std::string params = "()";
    if (open != std::string::npos && close != std::string::npos && close > open)
        params = header->Text.substr(open, close - open + 1);
    header->Kind = kLineFunction;
    header->Text = PlainName(head) + params;
}
}  // namespace

bool CAvm1Decompiler::BodyPushesThis(std::uint32_t start, std::uint32_t end, bool thisRegister) const {
    // Walks the body's own actions (not those of the functions it defines):
    // this is read as a pushed name, or from register 1 where it is preloaded.
    const std::uint32_t limit = std::min(end, GetLength());
    for (std::uint32_t at = start; at < limit;) {
        const std::uint8_t code = At(at);
        if (code < 0x80) {
            ++at;
            continue;
        }
        const std::uint32_t length = static_cast<std::uint32_t>(At(at + 1) | (At(at + 2) << 8));
        const std::uint32_t next = at + 3 + length;
        if (code == 0x96) {
            // The size of each value has to be known to find the next one. An unknown type gives
            // up the rest of this push but not the rest of the body.
            for (std::uint32_t p = at + 3; p < next && p < limit;) {
                const std::uint8_t type = At(p++);
                std::string text;
                switch (type) {
                    case 0:
                        while (p < next && At(p) != 0) text += static_cast<char>(At(p++));
                        ++p;
                        break;
                    case 1: case 7: p += 4; break;
                    case 4:
                        // Register 1 holds this where the function preloads it, so pushing that
                        // register is a read of this without the name appearing.
                        if (thisRegister && At(p) == 1) return true;
                        ++p;
                        break;
                    case 5: ++p; break;
                    case 8:
                        if (At(p) < m_constants.size()) text = m_constants[At(p)];
                        ++p;
                        break;
                    case 6: p += 8; break;
                    case 9: {
                        const std::size_t index = At(p) | (At(p + 1) << 8);
                        if (index < m_constants.size()) text = m_constants[index];
                        p += 2;
                        break;
                    }
                    case 2: case 3: break;
                    default: p = next; break;
                }
                if (text == "this") return true;
            }
        }
        // A function defined here has its own this: its body is skipped.
        if ((code == 0x9B || code == 0x8E) && length >= 2)
            at = next + static_cast<std::uint32_t>(At(next - 2) | (At(next - 1) << 8));
        else
            at = next;
    }
    return false;
}

bool CAvm1Decompiler::SetMemberInClass(NodePtr& v, NodePtr& m, NodePtr& o) {
    // Returns true when the store was class set-up or has been printed as a member, and false to
    // have OnSetMember print an ordinary assignment. On false the three nodes have not been moved.
    const std::string n = m->GetUnquotedText();
    // The class's own set-up stands outside its methods; inside one, a
    // prototype set is the method's own statement.
    if (n == "prototype" && m_functionEndStack.empty()) {
        // The prototype may pass through a register first (prototype = _loc2 = new Base()):
        // the store's own line holds the instance.
        CCodeLine* store = !m_lines.empty() && m_lines.back().Opcode == 0x87 ? &m_lines.back() : nullptr;
        std::string value = v->Text;
        if (store && v->ValueType == kValueRegister && store->Operands.size() >= 2 &&
            store->Operands[0]->Text == v->Text)
            value = store->Operands[1]->Text;
        // An instance of another class assigned as the prototype names the superclass: "new
        // _global.Base(1)" gives Base.
        if (o->GetUnquotedText().find(m_className) != std::string::npos && StartsWith(value, "new ")) {
            const std::size_t paren = value.find('(');
            std::string super = value.substr(4, paren == std::string::npos ? std::string::npos : paren - 4);
            if (StartsWith(super, "_global.")) super.erase(0, 8);
            if (!super.empty()) {
                AddUnique(m_superclasses, super);
                m_extends = true;
            }
        }
        if (store) {
            CCodeLine& last = *store;
            // The register that received the instance is the prototype register from here on. Its
            // printed store is turned into a comment, as the extends clause says the same.
            if (last.Operands.size() >= 1 && last.Operands[0]->ValueType == kValueRegister)
                m_prototypeRegister = last.Operands[0]->Int32Value();
            if (!StartsWith(last.Text, "// ")) last.Text = "// " + last.Text;
        }
        return true;
    }
    // Inheritance written out (player 6 has no Extends action): the class's
    // prototype gets the superclass's prototype and constructor.
    const bool onOwnPrototype = m_functionEndStack.empty() &&
                                (o->Text == ".prototype" || o->Text == m_className + ".prototype" ||
                                 o->Text == "_global." + m_className + ".prototype");
    if (onOwnPrototype && (n == "__proto__" || n == "__constructor__")) {
        std::string super = v->Text;
        if (EndsWith(super, ".prototype")) super.erase(super.size() - 10);
        if (StartsWith(super, "_global.")) super.erase(0, 8);
        // Setting __proto__ to _global.Base.prototype gives the superclass Base. A set of
        // __constructor__ is swallowed too but adds nothing.
        if (n == "__proto__" && !super.empty()) {
            AddUnique(m_superclasses, super);
            m_extends = true;
        }
        return true;
    }
    const bool onGlobal = (o->Text == "_global" && n == m_className) || (o->Text + "." + n == m_className) ||
                          (o->Text + "." + n == "_global." + m_className);
    if (onGlobal && (v->Flags & kFlagFunctionLiteral)) {
        // The class's function is followed by more set-up in the usual case and becomes the
        // constructor, named by the last segment of its path. When a pop and the end of the
        // actions follow at once, the class has nothing else and is taken for an interface.
        if (!(At(m_pos) == 0x17 && At(m_pos + 1) == 0x00)) {
            const std::size_t dot = n.rfind('.');
            MakeFunctionStatement(v->DefLine, "function " + n.substr(dot == std::string::npos ? 0 : dot + 1));
            const std::uint32_t start = m_actionStart;
            // The constructor was stored to a register just before, and that register refers to
            // the class from now on.
            if (start >= 4 && At(start - 4) == 0x87 && At(start - 3) == 0x01 && At(start - 2) == 0x00)
                m_constructorRegister = At(start - 1);
            m_constructorLine = v->DefLine;
            // An empty constructor may mean an interface. The facts are only collected here,
            // because BuildClass can decide once it knows the members.
            for (const auto& [line, suppressesThis] : m_emptyFunctions) {
                if (line != v->DefLine) continue;
                m_interfaceCandidate = true;
                m_interfaceCertain = suppressesThis;
                m_plainEmptyConstructor = std::find(m_plainEmptyFunctions.begin(), m_plainEmptyFunctions.end(),
                                                    line) != m_plainEmptyFunctions.end();
            }
        } else {
            m_interfaceFlag = true;
        }
        return true;
    }
    const bool onClass = IsClassRegister(*o) || o->Text == m_className;
    const bool onConstructor = o->Text == m_className ||
                               (o->ValueType == kValueRegister && o->Int32Value() != m_prototypeRegister);
    if (!onClass || (m->ValueType == kValueRegister)) return false;
    // A static member whose function reads this is a static variable given a
    // function: a static method could not read it.
    const bool staticFunctionValue =
        onConstructor && std::find(m_staticFunctionValues.begin(), m_staticFunctionValues.end(), v->DefLine) !=
                             m_staticFunctionValues.end();
    if ((v->Flags & kFlagFunctionLiteral) && !staticFunctionValue) {
        std::string name = n;
        // __get__size prints as "function get size". The name without the prefix is noted as an
        // accessor, so that it is not declared as a variable as well.
        if (StartsWith(n, "__get__")) {
            name = "get " + n.substr(7);
            AddUnique(m_accessors, n.substr(7));
        } else if (StartsWith(n, "__set__")) {
            name = "set " + n.substr(7);
            AddUnique(m_accessors, n.substr(7));
        }
        MakeFunctionStatement(v->DefLine, std::string(onConstructor ? "static " : "") + "function " + name);
        AddUnique(m_methods, n);
        // A use of the property may have been noted before its accessor was seen; such entries are
        // taken out again.
        for (const std::string& accessor : m_accessors) {
            auto it = std::find(m_instanceMembers.begin(), m_instanceMembers.end(), accessor);
            if (it != m_instanceMembers.end()) m_instanceMembers.erase(it);
        }
        return true;
    }
    if ((m->Flags & (kFlagOperator | kFlagMemberAccess)) ||
        (m->ValueType == kValueRegister && StartsWith(m->GetUnquotedText(), "_loc")))
        return false;
    const bool inFunction = !m_functionEndStack.empty();
    // A path name stays a member: bare, it would name the path.
    // In a function nested in a method (and in a static variable's function)
    // the bare name would not reach the member of its own this.
    const bool pathName = IsPathMemberName(n);
    bool shadowed = pathName || m_functionDepth >= 2 || m_inStaticFunctionValue;
    if (!pathName) {
        // A store at class level is a declaration with a starting value, while a store inside a
        // method is only a use of the member. BuildClass writes var in front of the first kind and
        // declares the names of the second kind on lines of their own.
        if (onConstructor) AddUnique(inFunction ? m_staticMembers : m_staticVariables, n);
        else AddUnique(inFunction ? m_instanceMembers : m_instanceVariables, n);
    }
    for (const auto& r : m_registers)
        if (r && (r->Flags & kFlagParameter) && r->Text == n) shadowed = true;
    if (std::find(m_localNames.begin(), m_localNames.end(), n) != m_localNames.end()) shadowed = true;
    // A parameter or local with the same name would catch a bare name, so the member is written
    // with its object: this.x on an instance and the class name in front of a static one.
    if (shadowed) {
        auto target = std::make_unique<CExprNode>(kValueName, kFlagEvalName | kFlagMemberAccess,
                                                  (onConstructor ? m_className : std::string("this")) + "." + n);
        PushValue(std::move(target));
    } else {
        auto target = std::make_unique<CExprNode>(kValueName, kFlagEvalName | kFlagMemberAccess, n);
        PushValue(std::move(target));
    }
    // Target and value are back on the stack in the order OnSetVariable pops them.
    PushValue(std::move(v));
    OnSetVariable();
    return true;
}

void CAvm1Decompiler::OnExtends() {
    // The superclass is on top. The subclass below it is popped to keep the stack right and is
    // otherwise not used, since the class name is already known.
    NodePtr p = PopValue();
    NodePtr sub = PopValue();
    m_extends = true;
    std::string name = p->GetUnquotedText();
    if (StartsWith(name, "_global.")) name.erase(0, 8);
    AddUnique(m_superclasses, name);
}

void CAvm1Decompiler::OnImplements() {
    NodePtr constructor = PopValue();
    NodePtr count = PopValue();
    const int n = count->GetIntValue();
    m_implements = true;
    // The count comes from the record, so the loop also stops at the function's floor.
    for (int k = 0; k < n && m_stack.size() > OperandFloor(); ++k) {
        NodePtr i = PopValue();
        AddUnique(m_interfaces, i->Text.size() > 8 && StartsWith(i->Text, "_global.") ? i->Text.substr(8) : i->Text);
    }
}

// ---------------------------------------------------------------- statements and blocks

namespace {

// The player locks a dragged clip to the pointer, and confines it to the
// rectangle, only when the value converts to the number 1 (2, "2" or an
// object whose valueOf gives 0 do neither). The truth a literal gives, or
// nothing for a value whose conversion happens when the code runs (a text,
// whose reading depends on the movie's version, or any other expression).
std::optional<bool> DragFlag(const CExprNode& n) {
    if (n.Flags != 0) return std::nullopt;
    switch (n.ValueType) {
        case kValueBoolean: return n.Text == "true";
        case kValueInt: return n.Int32Value() == 1;
        case kValueDouble: return n.DoubleValue() == 1.0;
        case kValueFloat: return n.FloatValue() == 1.0f;
        case kValueNull: if (n.Text == "null") return false; break;
        case kValueUndefined: if (n.Text == "undefined") return false; break;
        default: break;
    }
    return std::nullopt;
}

}  // namespace

namespace {
// The variable that holds a dragged target converted ahead of the tests of its lock and constraint.
constexpr const char* kDragTargetName = "startDrag_target";
}  // namespace

void CAvm1Decompiler::OnStartDrag() {
    // The four corner values are on the stack only when the constraint holds, so they are popped
    // after its flag has been examined. A literal flag that is false ends here with the
    // two-argument form.
    NodePtr target = PopValue();
    NodePtr lock = PopValue();
    NodePtr constrain = PopValue();
    // A literal lock prints as the truth value it gives; any other value is
    // passed as it is, for the player to convert as it converts the original.
    const std::optional<bool> locked = DragFlag(*lock);
    if (locked) {
        lock = std::make_unique<CExprNode>(kValueBoolean, 0, *locked ? "true" : "false");
        lock->SetBool(*locked);
    }
    const std::optional<bool> confined = DragFlag(*constrain);
    if (confined && !*confined) {
        PushValue(std::move(target));
        PushValue(std::move(lock));
        EmitCallStatement(0x27, "startDrag", 2);
        return;
    }
    NodePtr y2 = PopValue();
    NodePtr x2 = PopValue();
    NodePtr y1 = PopValue();
    NodePtr x1 = PopValue();
    if (confined) {
        // Pushed in the order of the printed arguments. EmitCallStatement pops them from the back
        // and writes startDrag(target, lock, x1, y1, x2, y2).
        for (NodePtr* n : {&target, &lock, &x1, &y1, &x2, &y2}) PushValue(std::move(*n));
        EmitCallStatement(0x27, "startDrag", 6);
        return;
    }
    // A constraint known only when the code runs: the source form always
    // writes a literal, so the printed code tests the value as the player
    // does and drags with or without the rectangle. The player converts the
    // lock first, then the constraint: a lock that is no literal is tested
    // first, each branch then passing the truth it found.
    // The player converts the target before both: a target that is no literal
    // (whose conversion may call its toString) is converted into a variable of
    // its own first, which the tests' branches drag, and which goes afterwards
    // where the movie's player can delete it.
    const auto test = [](const CExprNode& n) { return "Number(" + n.Text + ") == 1"; };
    // Registers, names and values of unknown type may run code when they are converted, so only
    // real literals are repeated in both branches as they are.
    const bool literalTarget = target->Flags == 0 && target->ValueType != kValueRegister &&
                               target->ValueType != kValueName && target->ValueType != kValueAny;
    const std::string targetText = literalTarget ? target->Text : std::string(kDragTargetName);
    if (!literalTarget) {
        CodeLineIt store = EmitStatement(0x1D, targetText + " = " + target->GetOperandText(
                                                                          OperatorPrecedence(kOpStringAdd), false) +
                                                   " add \"\";");
        Attach(store, target->Clone());
    }
    const std::string rect = ", " + x1->Text + ", " + y1->Text + ", " + x2->Text + ", " + y2->Text;
    // For a constraint c this gives Number(c) == 1 ? startDrag(t, l, x1, y1, x2, y2) :
    // startDrag(t, l). With a lock that is no literal the text appears twice, once with true and
    // once with false.
    const auto drags = [&](const std::string& lockText) {
        return test(*constrain) + " ? startDrag(" + targetText + ", " + lockText + rect + ") : startDrag(" +
               targetText + ", " + lockText + ")";
    };
    const std::string text = locked ? drags(lock->Text) + ";"
                                    : test(*lock) + " ? (" + drags("true") + ") : (" + drags("false") + ");";
    CodeLineIt line = EmitStatement(0x27, text);
    for (NodePtr* n : {&target, &lock, &constrain, &x1, &y1, &x2, &y2}) Attach(line, std::move(*n));
    if (!literalTarget && m_swfVersion >= 5) EmitStatement(0x3B, "delete " + targetText + ";");
}

void CAvm1Decompiler::OnGotoFrame() {
    // The action counts frames from 0 and the source from 1. The frame is attached as operand 0,
    // from which MergeGotoAndPlay builds gotoAndPlay when a play follows.
    const int frame = ReadU16() + 1;
    auto line = EmitStatement(0x81, "gotoAndStop(" + Decimal(frame) + ");");
    auto node = std::make_unique<CExprNode>(kValueInt, 0, Decimal(frame));
    node->SetInt32(frame);
    Attach(line, std::move(node));
}

void CAvm1Decompiler::OnGotoLabel() {
    const std::string label = EscapeString(ReadString(), true);
    auto line = EmitStatement(0x8C, "gotoAndStop(" + label + ");");
    Attach(line, std::make_unique<CExprNode>(kValueString, 0, label));
}

void CAvm1Decompiler::OnGotoFrame2() {
    const std::uint8_t flags = ReadU8();
    if ((flags & 3) == 3) m_pos += 2;
    NodePtr f = PopValue();
    // A text given as it stands would read as a label: it is a frame (or a
    // path and frame) worked out when the action runs.
    const std::string frame = f->Flags == 0 && f->ValueType == kValueString ? "String(" + f->Text + ")" : f->Text;
    auto line = EmitStatement(0x9F, std::string((flags & 1) ? "gotoAndPlay(" : "gotoAndStop(") + frame + ");");
    Attach(line, std::move(f));
}

void CAvm1Decompiler::OnIf() {
    // Prints the raw test "if (c) goto n". The line's opcode, target and condition are what the
    // rebuilding passes work on; the text is replaced when they find the structure.
    const std::int16_t offset = static_cast<std::int16_t>(ReadU16());
    const std::uint32_t target = static_cast<std::uint32_t>(std::max<std::int64_t>(0, std::int64_t{m_pos} + offset));
    NodePtr c = PopValue();
    // The test of an enumeration's loop, right after its start: where it goes
    // when the name equals null is the loop's exit.
    if (!m_enumerations.empty()) {
        Enumeration& e = m_enumerations.back();
        // Only the first test within 16 bytes of the head counts, and only a forward one that
        // compares for equality in the same function.
        if (e.end == 0 && m_actionStart > e.head && m_actionStart <= e.head + 16 && target > m_pos &&
            c->Op == kOpEquals && e.depth == m_stackFloors.size())
            e.end = target;
    }
    auto line = EmitLine(kLineStatement, 0x9D, m_actionStart, "if (" + c->Text + ") goto " + Decimal(target), target);
    Attach(line, std::move(c));
    // A jump directly before the target means that the code passed over ends by jumping across
    // what follows. That is the shape of a ?: and of an if with an else. The stack height is noted
    // so that OnJump can tell them apart.
    if (target >= 5 && At(target - 5) == 0x99) {
        m_candidateSizes.push_back(m_stack.size());
        m_candidateJumps.push_back(target - 5);
        m_candidateLines.push_back(line);
    }
}

void CAvm1Decompiler::OnJump() {
    const std::int16_t offset = static_cast<std::int16_t>(ReadU16());
    const std::uint32_t p = m_pos;
    // Calculated in 64 bits and held at 0, so an offset that leads before the record does not wrap
    // to a huge position.
    const std::int64_t t64 = std::int64_t{p} + offset;
    const std::uint32_t t = static_cast<std::uint32_t>(std::max<std::int64_t>(0, t64));
    const std::uint32_t jumpStart = m_actionStart;
    const std::string text = "// Jump to " + Decimal(t);
    if (offset < 0) OnJumpToEnumeration(jumpStart, p, t);
    if (!m_functionEndStack.empty()) {
        const std::uint32_t end = std::min<std::uint32_t>(m_functionEndStack.back(), GetLength());
        bool flag = false;
        bool handled = false;
        // CleanUpFunctionBody leaves four nops, a store to register 0 and another nop at the end
        // of a body. A jump to that store carries a value to the common exit, which makes it a
        // return with a value.
        if (offset >= 4 && t + 4 < end && At(t - 4) == 0x01 && At(t - 3) == 0x01 && At(t - 2) == 0x01 &&
            At(t - 1) == 0x01 && At(t) == 0x87 && At(t + 1) == 0x01 && At(t + 2) == 0x00 && At(t + 3) == 0x00 &&
            At(t + 4) == 0x01) {
            if (offset == 5 && At(p) == 0x17) {
                // The pop behind this jump belongs to the return and becomes a nop, so that it
                // does not print a dropped value.
                m_bytes[p] = 0x01;
                flag = true;
            } else if (offset >= 9 && At(t - 9) == 0x99 && At(t - 5) >= 0x80) {
                flag = true;
            }
            if (flag) {
                EmitCallStatement(0x3E, "return", 1);
                handled = true;
            }
        }
        if (!handled && t < end) {
            // If nothing but nops lies between the target and the end of the body, the jump is a
            // return without a value.
            bool allNop = true;
            for (std::uint32_t k = t; k < end && allNop; ++k) allNop = At(k) == 0x01;
            if (allNop) {
                EmitLine(kLineStatement, 0x3E, jumpStart, "return;", t);
                handled = true;
            }
        }
        if (handled) {
            // The return statements have been printed at the jumps. The exit's own return action
            // is overwritten in the copy, or it would print once more.
            if (offset == 4 || flag)
                for (std::uint32_t k = t + 5; k < end; ++k)
                    if (m_bytes[k] == 0x3E) m_bytes[k] = 0x01;
            if (m_candidateJumps.empty() || m_candidateJumps.back() != p) return;
        }
    }
    // OnIf recorded the start of the jump, which lies five bytes before p. Any other jump prints
    // as a plain line for the later passes.
    if (m_candidateJumps.empty() || p != m_candidateJumps.back() + 5) {
        EmitLine(kLineStatement, 0x99, jumpStart, text, t);
        return;
    }
    // Only a branch that left exactly one value is the true part of a ?:
    // expression; a branch that took values off the stack is code of a
    // statement (a case of a switch that drops its tested value).
    if (m_stack.size() != m_candidateSizes.back() + 1) {
        EmitLine(kLineStatement, 0x99, jumpStart, text, t);
        return;
    }
    CodeLineIt ifLine = m_candidateLines.back();
    // The candidate is now a pending ?: that CloseConditionals completes at the jump's target. The
    // test's line is hidden, and its entry in m_candidateLines stays because the condition is
    // still needed.
    m_pendingIfs.push_back(ifLine->Position);
    m_pendingJumps.push_back(jumpStart);
    m_pendingEnds.push_back(t);
    m_pendingLines.push_back(ifLine);
    m_pendingSizes.push_back(m_candidateSizes.back());
    ifLine->Kind = kLineHidden;
    ifLine->Opcode = 0;
    m_candidateSizes.pop_back();
    m_candidateJumps.pop_back();
}

void CAvm1Decompiler::OnJumpToEnumeration(std::uint32_t jumpStart, std::uint32_t next, std::uint32_t target) {
    // Looks from the innermost enumeration outward for one whose head is the jump's target, so a
    // continue of an outer loop is matched too.
    std::size_t index = m_enumerations.size();
    while (index > 0 && m_enumerations[index - 1].head != target) --index;
    if (index == 0) return;
    Enumeration& e = m_enumerations[index - 1];
    if (e.end == 0 || e.end < next || e.depth != m_stackFloors.size()) return;
    // A jump right after a jump (or a return or a throw) that no branch
    // reaches never runs: a break before it ended the pass.
    const std::uint8_t previous = At(m_lastActionStart);
    // The previous action left the normal flow. Unless a printed branch or jump leads exactly to
    // this jump, it does not run and its stack height says nothing about the loop.
    if (m_lastActionStart < jumpStart && (previous == 0x99 || previous == 0x3E || previous == 0x2A)) {
        bool reached = false;
        for (auto it = m_lines.rbegin(); it != m_lines.rend() && !reached && it->Position > e.head; ++it)
            reached = (it->Opcode == 0x99 || it->Opcode == 0x9D) && it->Target == jumpStart;
        if (!reached) return;
    }
    // Values that the pass leaves above the base: 0 for an ordinary loop, more if something was
    // not consumed, and -1 if the pass took values from below.
    const int left = m_stack.size() >= e.base ? static_cast<int>(m_stack.size() - e.base) : -1;
    const std::int32_t mark = left > 0 ? m_stack.back()->EffectMark : -1;
    if (left < 0) e.uneven = true;
    // Every jump back must leave the same next name.
    if (e.left >= 0 && (e.left != left || (left > 0 && (mark < 0 || mark != e.topMark)))) e.uneven = true;
    e.left = left;
    e.topMark = mark;
    // The jump back at the end of the body is followed by the loop's exit or
    // by the loop that pops the names a break leaves.
    const bool cleanupNext = At(next) == 0x96 && At(next + 1) == 0x01 && At(next + 3) == 0x02 &&
                             At(next + 4) == 0x49 && next + 11 == e.end;
    // Earlier jumps back only record what they leave. The decision about the loop is made at the
    // last one, which ends the body.
    if (next != e.end && !cleanupNext) return;
    // A value made in a branch of the body is no name of every pass.
    if (left > 0 && mark >= 0 && static_cast<std::size_t>(mark) < m_effectPlaces.size()) {
        const std::uint32_t made = m_effectPlaces[static_cast<std::size_t>(mark)].position;
        for (auto it = m_lines.rbegin(); it != m_lines.rend() && it->Position > e.head; ++it) {
            const bool branch = (it->Opcode == 0x9D || it->Opcode == 0x99) && it->Target <= jumpStart;
            if (branch && it->Position < made && made < it->Target) e.uneven = true;
        }
    }
    if (e.uneven) {
        // Remembered for RebuildForIn, which puts a note before the loop once the loop exists as a
        // line.
        m_unevenLoops.emplace_back(jumpStart, e.head);
        return;
    }
    if (left <= 0) return;
    e.leaky = true;
    // The top value is the next pass's name: it is kept in a variable where
    // it is made; the values below it stay on the stack unread.
    const std::string variable = "forin_next" + (index > 1 ? Decimal(static_cast<long long>(index)) : std::string());
    NodePtr v = PopValue();
    const std::string statement = variable + " = " + v->Text + ";";
    m_textWork += statement.size() + 1;
    CodeLineIt line;
    if (mark >= 0 && static_cast<std::size_t>(mark) < m_effectPlaces.size()) {
        const EffectPlace& place = m_effectPlaces[static_cast<std::size_t>(mark)];
        // The assignment goes where the value was made. Statements that ran after it in the body
        // still come after it, and the effects keep their order.
        line = m_lines.emplace(place.first ? m_lines.begin() : std::next(place.after), kLineStatement, 0x1D,
                               place.position, statement, place.next);
    } else {
        line = EmitLine(kLineStatement, 0x1D, jumpStart > 0 ? jumpStart - 1 : 0, statement, jumpStart);
    }
    v->EffectMark = -2;
    Attach(line, std::move(v));
    // Keyed by the position of the jump back. RebuildWhile stores that position as the loop's
    // EndPosition, which is how RebuildForIn finds the entry again.
    m_leftNames[jumpStart] = {variable, e.head, e.inFunction, false};
}

void CAvm1Decompiler::OnWaitForFrame(bool fromStack) {
    if (fromStack) {
        const int skip = ReadU8();
        NodePtr f = PopValue();
        EmitLine(kLineIfFrameLoaded, 0x8D, m_actionStart, "ifFrameLoaded(" + f->Text + ")", m_pos);
        m_frameLoadedCountdown = skip;
    } else {
        const int frame = ReadU16() + 1;
        const int skip = ReadU8();
        EmitLine(kLineIfFrameLoaded, 0x8A, m_actionStart, "ifFrameLoaded(" + Decimal(frame) + ")", m_pos);
        m_frameLoadedCountdown = skip;
    }
}

void CAvm1Decompiler::OnSetTarget() {
    const std::string target = ReadString();
    // An empty target returns to the script's own timeline and so ends the block; any other opens
    // one. The depth lets CloseFunctions end the blocks a body leaves open.
    if (!target.empty()) {
        EmitLine(kLineTellTarget, 0x8B, m_actionStart, "tellTarget(" + EscapeString(target, true) + ")", m_pos);
        ++m_tellTargetDepth;
    } else {
        EmitLine(kLineTellTargetEnd, 0x8B, m_actionStart, "// End of TellTarget", m_pos);
        --m_tellTargetDepth;
    }
}

void CAvm1Decompiler::OnSetTarget2() {
    NodePtr t = PopValue();
    if (t->Text.empty() || t->Text == "\"\"") {
        EmitLine(kLineTellTargetEnd, 0x20, m_actionStart, "// End of TellTarget", m_pos);
        --m_tellTargetDepth;
    } else if (t->Text != "_target") {
        EmitLine(kLineTellTarget, 0x20, m_actionStart, "tellTarget(" + t->Text + ")", m_pos);
        ++m_tellTargetDepth;
    }
}

void CAvm1Decompiler::OnWith() {
    const std::uint32_t size = ReadU16();
    NodePtr o = PopValue();
    // A text pushed as it stands is the object itself (a string), not a name.
    const bool text = o->Flags == 0 && o->ValueType == kValueString;
    auto line = EmitLine(kLineWith, 0x94, m_actionStart, "with (" + (text ? o->Text : o->GetUnquotedText()) + ")", m_pos);
    Attach(line, std::move(o));
    std::uint32_t end = m_pos + size;
    // An end at or behind the record's end is moved to its last byte, so the block closes before
    // the last action.
    if (end >= GetLength()) end = GetLength() > 0 ? GetLength() - 1 : 0;
    m_withEnds.push_back(end);
}

void CAvm1Decompiler::OnTry() {
    const std::uint8_t flags = ReadU8();
    const std::uint32_t trySize = ReadU16();
    const std::uint32_t catchSize = ReadU16();
    const std::uint32_t finallySize = ReadU16();
    TryRecord r;
    if (flags & 0x04) r.catchRegister = ReadU8();
    else r.catchName = PlainName(ReadString());
    // The body begins behind the whole action record, and the three blocks follow one another.
    // Sizes of 10, 20 and 5 from byte 100 give the ends 110, 130 and 135.
    const std::uint32_t bodyStart = m_actionStart + 3 + m_actionLength;
    r.tryEnd = bodyStart + trySize;
    r.catchEnd = r.tryEnd + catchSize;
    r.finallyEnd = r.catchEnd + finallySize;
    if (flags & 0x04) {
        // A catch into a register names the register, as the body reads it.
        CExprNode& reg = Register(r.catchRegister);
        if (!(reg.Flags & (kFlagParameter | kFlagRegister))) {
            ResetNode(reg);
            reg.Text = "_loc" + Decimal(r.catchRegister);
            reg.Flags = kFlagRegister;
            reg.ValueType = kValueRegister;
            reg.SetInt32(r.catchRegister);
        }
        r.catchName = reg.Text;
    }
    r.hasCatch = (flags & 0x01) != 0;
    r.hasFinally = (flags & 0x02) != 0;
    // A handler that does not exist gets no room, so CloseTries passes its stage at the end of the
    // block before it.
    if (!r.hasCatch) r.catchEnd = r.tryEnd;
    if (!r.hasFinally) r.finallyEnd = r.catchEnd;
    // A try with neither handler flag still prints as a block that compiles.
    if (!r.hasCatch && !r.hasFinally) r.hasFinally = true;
    m_tries.push_back(std::move(r));
    EmitLine(kLineTry, 0x8F, bodyStart, "try", bodyStart);
}

// ---------------------------------------------------------------- URL actions

namespace {
bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k])))
            return false;
    return true;
}
}  // namespace

void CAvm1Decompiler::OnGetUrl() {
    const std::string u = EscapeString(ReadString(), true);
    const std::string w = EscapeString(ReadString(), true);
    const std::string empty = "\"\"";
    std::string text;
    // u carries its quotes. Ten characters behind the first quote are compared, and the rest gets
    // a new opening quote: "fscommand:quit" becomes fscommand("quit").
    if (u.size() >= 11 && EqualsNoCase(u.substr(1, 10), "fscommand:")) {
        const std::string command = kQ + u.substr(11);
        text = w == empty ? "fscommand(" + command + ");" : "fscommand(" + command + ", " + w + ");";
    } else {
        const bool level = StartsWith(w, "\"_level");
        // Takes the number out of a quoted level name: "_level5" in quotes gives 5.
        const std::string n = w.size() > 8 ? w.substr(7, w.size() - 8) : std::string();
        if (u != empty) {
            if (level) text = "loadMovieNum(" + u + ", " + n + ");";
            else if (w != empty) text = "getURL(" + u + ", " + w + ");";
            else text = "getURL(" + u + ");";
        } else {
            // An empty address means that the target is to be unloaded.
            text = level ? "unloadMovieNum(" + n + ");" : "unloadMovie(" + w + ");";
        }
    }
    EmitStatement(0x83, text);
}

void CAvm1Decompiler::OnGetUrl2() {
    const std::uint8_t flags = ReadU8();
    NodePtr w = PopValue();
    NodePtr u = PopValue();
    bool load = false, level = false, variables = false, unload = false;
    // The two upper bits choose between a movie into a clip, variables into a level and variables
    // into a clip. Zero leaves getURL, unless the target below names a level.
    switch (flags >> 6) {
        case 1: load = true; break;
        case 2: level = true; variables = true; break;
        case 3: variables = true; break;
        default: break;
    }
    std::string target = w->Text;
    std::string url = u->Text;
    if (StartsWith(target, "\"_level") && !StartsWith(target, "\"_level\"")) {
        load = level = true;
        target = target.size() > 8 ? target.substr(7, target.size() - 8) : std::string("0");
    } else if (StartsWith(target, "\"_level\"")) {
        load = level = true;
        // The text starts with the quoted word and goes on, as in "_level" + n. The level is then
        // the right operand of the addition, n.
        if (target.size() > 8 && w->Arg0) target = w->Arg0->Text;
    }
    if (url == "\"\"") load = unload = true;
    std::string name;
    if (unload) name = level ? "unloadMovieNum" : "unloadMovie";
    else if (variables) name = level ? "loadVariablesNum" : "loadVariables";
    else if (level) name = "loadMovieNum";
    else if (load) name = "loadMovie";
    else {
        name = "getURL";
        // A command joined to the prefix, "fscommand:" + c, prints as fscommand with c as its
        // first argument. Arg1 is the left operand.
        if ((u->Flags & kFlagOperator) && u->Op == kOpAdd && u->Arg1 && u->Arg0 &&
            EqualsNoCase(u->Arg1->Text, "\"fscommand:\"")) {
            name = "fscommand";
            url = u->Arg0->Text;
        }
    }
    std::string text;
    // The lower four bits give the method with which variables are sent; without one the argument
    // is left out.
    switch (flags & 0x0F) {
        case 1: text = name + "(" + url + ", " + target + ", \"GET\");"; break;
        case 2: text = name + "(" + url + ", " + target + ", \"POST\");"; break;
        default: text = unload ? name + "(" + target + ");" : name + "(" + url + ", " + target + ");"; break;
    }
    EmitStatement(0x9A, text);
}

// ---------------------------------------------------------------- function definitions

void CAvm1Decompiler::OnDefineFunction(bool version2) {
    const std::uint32_t start = m_actionStart;
    const bool saveRegisters = m_savedRegisters.size() < static_cast<std::size_t>(kMaxFunctionNesting);
    SavedRegisters saved;
    if (saveRegisters) {
        // The registers in use move to the saved list, so the body starts with empty ones, and
        // CloseFunctions puts them back. Beyond kMaxFunctionNesting they are not saved, and the
        // flag pushed below records that.
        for (std::size_t r = 0; r < m_registers.size(); ++r) {
            if (!m_registers[r] || IsDefaultNode(*m_registers[r])) continue;
            saved.emplace_back(static_cast<int>(r), std::move(m_registers[r]));
        }
    }
    m_savedRegisters.push_back(std::move(saved));
    m_savedRegistersValid.push_back(saveRegisters);

    const std::string name = PlainName(ReadString());
    const int count = ReadU16();
    std::uint16_t flags = 0;
    if (version2) {
        ReadU8();
        flags = ReadU16();
    }
    std::string params;
    const std::uint32_t recordEnd = m_actionStart + 3 + m_actionLength;
    int read = 0;
    // The announced number of parameters is not relied on: reading stops at the end of the action.
    // `read` is the number that was really there, which CloseFunctions later removes from the
    // local names.
    for (int k = 0; k < count && m_pos < recordEnd; ++k, ++read) {
        std::uint8_t r = 0;
        if (version2) r = ReadU8();
        const std::string param = PlainName(ReadString());
        if (version2 && r != 0) {
            // A parameter with a register number is read through that register, which therefore
            // prints with the parameter's name. Number 0 means that it is an ordinary variable.
            CExprNode& reg = Register(r);
            ResetNode(reg);
            reg.Text = param;
            reg.Flags = kFlagParameter;
            reg.ValueType = kValueRegister;
            reg.SetInt32(r);
        }
        m_localNames.push_back(param);
        params += (k ? ", " : "") + param;
    }
    m_parameterCounts.push_back(read);
    // A function named by a path is stored in another clip, which no function
    // statement can name: it prints as a literal set there.
    const bool pathName = !name.empty() && (!IsPlainPath(name) || name.find('.') != std::string::npos);
    if (pathName)
        PushValue(std::make_unique<CExprNode>(kValueString, 0, EscapeString(name, true)));
    const std::string header = "function " + (pathName ? std::string() : name) + "(" + params + ")";
    const std::uint32_t size = ReadU16();
    const std::uint32_t bodyStart = recordEnd;
    const std::uint32_t bodyEnd = bodyStart + size;
    bool staticFunctionValue = false;
    if (!name.empty() && !pathName) {
        EmitLine(kLineFunction, 0x9B, start, header, bodyStart);
    } else {
        // A literal is part of an expression, but its body is printed as lines. The expression
        // carries a placeholder made of marks, the header and a running number, and FunctionHeader
        // and FunctionEnd resolve the number.
        const int number = m_functionCounter++;
        std::string placeholder;
        placeholder += kFunctionMark;
        placeholder += header;
        placeholder += kFunctionMark;
        placeholder += Decimal(number);
        placeholder += kFunctionMark;
        auto line = EmitLine(kLineFunctionLiteral, 0x9B, start, placeholder, bodyStart);
        auto node = std::make_unique<CExprNode>(kValueNull, kFlagFunctionLiteral, placeholder);
        node->DefLine = &*line;
        // A function that reads this, stored on the constructor at class level,
        // is a static variable given a function (a static method reads no this).
        if (m_classFlag && m_functionDepth == 0 && m_stack.size() >= 2 &&
            BodyPushesThis(bodyStart, bodyEnd, version2 && (flags & 0x0001))) {
            // A member store has pushed the object and the member's name by now but not yet the
            // function, so the object is the second value from the top.
            const CExprNode& object = *m_stack[m_stack.size() - 2];
            if ((object.ValueType == kValueRegister && object.Int32Value() == m_constructorRegister) ||
                object.Text == m_className)
            {
                m_staticFunctionValues.push_back(&*line);
                staticFunctionValue = true;
            }
        }
        m_functionHeaders.push_back(&*line);
        m_functionEnds.push_back(bodyEnd);
        // Noted for the question whether the class is an interface. The flag tells whether the
        // function explicitly does without this.
        if (size == 0 && read == 0) {
            m_emptyFunctions.emplace_back(&*line, version2 && (flags & 0x0002));
            if (!version2 && m_swfVersion >= 7) m_plainEmptyFunctions.push_back(&*line);
        }
        PushValue(std::move(node));
    }
    // From here on each parallel stack gets one entry, whatever the kind of function.
    // CloseFunctions removes them together.
    m_functionEndStack.push_back(bodyEnd);
    m_functionPaths.push_back(pathName ? name : std::string());
    m_savedConstructorRegisters.push_back(m_constructorRegister);
    m_savedPrototypeRegisters.push_back(m_prototypeRegister);
    m_savedTellTargetDepths.push_back(m_tellTargetDepth);
    // Taken after the literal was pushed, so the literal itself lies below the floor and the
    // body's actions cannot pop it.
    m_stackFloors.push_back(m_stack.size());
    if (m_classFlag) ++m_functionDepth;
    if (m_classFlag && m_functionDepth == 1)
        m_inStaticFunctionValue = staticFunctionValue;
    if (version2) {
        // Preloaded values take the registers from 1 on in this order, without gaps for those not
        // asked for. With the flags 0x0001 and 0x0040 this is in register 1 and _root in register
        // 2.
        static const struct {
            std::uint16_t bit;
            const char* name;
        } kPreloads[] = {{0x0001, "this"},    {0x0004, "arguments"}, {0x0010, "super"},
                         {0x0040, "_root"},   {0x0080, "_parent"},   {0x0100, "_global"}};
        // The function's registers are its own: the class's registers outside
        // mean nothing here, and only a preloaded this reads as the instance.
        m_constructorRegister = -1;
        m_prototypeRegister = -1;
        int next = 1;
        for (const auto& preload : kPreloads) {
            if (!(flags & preload.bit)) continue;
            CExprNode& reg = Register(static_cast<std::size_t>(next));
            ResetNode(reg);
            reg.Text = preload.name;
            reg.Flags = kFlagParameter;
            reg.ValueType = kValueRegister;
            reg.SetInt32(next);
            if (preload.bit == 0x0001) m_prototypeRegister = 1;
            ++next;
        }
    } else if (size > 4 && bodyEnd < GetLength()) {
        // Functions of the older kind share the registers with their caller. Those that save and
        // restore them do it in their own code, which is not part of the source.
        CleanUpFunctionBody(bodyStart, bodyEnd);
    }
}

void CAvm1Decompiler::CleanUpFunctionBody(std::uint32_t bodyStart, std::uint32_t bodyEnd) {
    // Every write below stays inside [bodyStart, bodyEnd), which lies inside the copy.
    auto inBody = [&](std::int64_t at, std::int64_t count) {
        return at >= bodyStart && count >= 0 && at + count <= bodyEnd;
    };
    std::uint32_t n = 0;
    // A push at the very beginning whose first value is a register saves registers for the end of
    // the body.
    if (At(bodyStart) == 0x96 && At(bodyStart + 3) == 0x04) {
        const std::uint32_t pushLength = At(bodyStart + 1) | (At(bodyStart + 2) << 8);
        const std::uint32_t valuesStart = bodyStart + 3;
        const std::uint32_t valuesEnd = valuesStart + pushLength;
        if (inBody(valuesStart, pushLength)) {
            std::uint32_t at = valuesStart;
            while (at + 1 < valuesEnd && At(at) == 0x04) {
                ++n;
                at += 2;
            }
            // The register values are cut out of the push and the others move up. A payload of 9
            // bytes with two registers and one 5-byte value becomes 5 bytes long, and the 4 bytes
            // gained turn into nops behind it. The body keeps its size, so no jump has to change.
            const std::uint32_t newLength = pushLength - 2 * n;
            m_bytes[bodyStart + 1] = static_cast<std::uint8_t>(newLength & 0xFF);
            m_bytes[bodyStart + 2] = static_cast<std::uint8_t>(newLength >> 8);
            std::memmove(&m_bytes[valuesStart], &m_bytes[at], valuesEnd - at);
            std::memset(&m_bytes[valuesStart + newLength], 0x01, 2 * n);
        }
    }
    static const std::uint8_t kReturnR0[] = {0x96, 0x02, 0x00, 0x04, 0x00, 0x3E};
    const bool endsWithReturn =
        inBody(std::int64_t{bodyEnd} - 6, 6) && std::memcmp(&m_bytes[bodyEnd - 6], kReturnR0, 6) == 0;
    std::uint32_t p = endsWithReturn ? bodyEnd - 6 : bodyEnd;
    if (n > 0 && inBody(std::int64_t{p} - 5 * std::int64_t{n}, 5 * std::int64_t{n})) {
        // The restoring code at the end takes 5 bytes per register, a store of four and a pop of
        // one.
        std::memset(&m_bytes[p - 5 * n], 0x01, 5 * n);
        p -= 5 * n;
    }
    static const std::uint8_t kUndefinedR0[] = {0x96, 0x01, 0x00, 0x03, 0x87, 0x01, 0x00, 0x00, 0x17};
    if (endsWithReturn && inBody(std::int64_t{p} - 9, 9) && std::memcmp(&m_bytes[p - 9], kUndefinedR0, 9) == 0) {
        // The push and the final pop become nops and the store to register 0 stays. This leaves
        // the pattern that OnJump looks for at the target of a return.
        std::memset(&m_bytes[p - 9], 0x01, 4);
        m_bytes[p - 1] = 0x01;
    }
}

// ---------------------------------------------------------------- rebuilding passes

void CAvm1Decompiler::SetBlockKind(CCodeLine& line, int kind) {
    // Gives a raw line its final kind and text. The opcode is cleared, so that passes looking for
    // tests and jumps do not take the line a second time.
    std::string loopText;
    std::string d;
    if (!line.Operands.empty() && line.Operands[0]) {
        NodePtr& c = line.Operands[0];
        if (kind == kLineForIn) {
            loopText = (c->Arg0 ? c->Arg0->Text : std::string()) + " in " + (c->Arg1 ? c->Arg1->Text : std::string());
        } else if (kind == kLineDoEnd || kind == kLineElseIf) {
            c = CExprNode::Normalize(std::move(c));
        } else {
            // A forward test jumps away when its condition is true, so the block behind it runs on
            // the opposite. The test of a do...while jumps back when true and is kept as it is.
            c = CExprNode::Normalize(CExprNode::Negate(std::move(c)));
        }
        d = c->Text;
    }
    std::string text;
    switch (kind) {
        case kLineDo: text = "do"; break;
        case kLineDoEnd: text = "while (" + d + ")"; break;
        case kLineWhile: text = "while (" + d + ")"; break;
        case kLineWhileEnd: text = "// end while"; break;
        case kLineFor: text = "for (" + d + ")"; break;
        case kLineForIn: text = "for (" + loopText + ")"; break;
        case kLineForEnd: text = "// end for"; break;
        case kLineBreak: text = "break;"; break;
        case kLineContinue: text = "continue;"; break;
        case kLineIf: text = "if (" + d + ")"; break;
        case kLineElse: text = "else"; break;
        case kLineElseIf: text = "else if (" + d + ")"; break;
        case kLineIfEnd: text = "// end if"; break;
        default: break;
    }
    if (annotate) text += " // " + line.Text;
    line.Kind = static_cast<std::int16_t>(kind);
    line.Opcode = 0;
    line.Text = std::move(text);
}

CodeLineIt CAvm1Decompiler::FirstLineFrom(CodeLineIt from, std::uint32_t offset) {
    while (from != m_lines.end() && from->Position < offset) ++from;
    return from;
}

CodeLineIt CAvm1Decompiler::FindLineAtFrom(CodeLineIt from, std::uint32_t offset) {
    // Walks back to the first line at or behind the offset, which is where a jump to that offset
    // lands. Both searches rely on the lines being in the order of their positions, so inserted
    // and moved lines must get positions that fit.
    CodeLineIt result = from;
    while (result != m_lines.begin()) {
        CodeLineIt previous = std::prev(result);
        if (previous->Position < offset) break;
        result = previous;
    }
    return result;
}

CodeLineIt CAvm1Decompiler::StepBackOverClosing(CodeLineIt line) {
    while (line != m_lines.begin() && line->IsClosingKind()) --line;
    return line;
}

CodeLineIt CAvm1Decompiler::InsertBefore(CodeLineIt before, int kind, int opcode, std::uint32_t position,
                                         std::string text, std::uint32_t target) {
    return m_lines.emplace(before, static_cast<std::int16_t>(kind), static_cast<std::uint16_t>(opcode), position,
                           std::move(text), target);
}

void CAvm1Decompiler::RebuildDoWhile() {
    // Every test that jumps to an earlier place ends a do...while. The do line goes before the
    // line it jumps to, and its EndPosition marks it as a loop for MarkBreakContinue.
    for (auto it = m_lines.begin(); it != m_lines.end();) {
        if (it->Opcode != 0x9D || !(it->Target < it->Position)) {
            ++it;
            continue;
        }
        CodeLineIt c = FindLineAtFrom(it, it->Target);
        // A test that can never hold and has nothing between its target and itself is an empty
        // loop, and the line is removed.
        if (c == it && !it->Operands.empty() && it->Operands[0]->Text == "null != null") {
            it = m_lines.erase(it);
            continue;
        }
        CodeLineIt d = InsertBefore(c, kLineDo, 0, it->Target, "do", it->Target + 1);
        d->EndPosition = it->Position;
        SetBlockKind(*it, kLineDoEnd);
        ++it;
    }
}

void CAvm1Decompiler::RebuildWhile() {
    // A loop with the test at its top is a forward test whose target follows directly behind a
    // jump back. If that jump leads to the test itself the loop is plain; if it leads to
    // statements before the test, they belong to the condition or to the end of the body.
    for (auto L = m_lines.begin(); L != m_lines.end(); ++L) {
        if (L->Opcode != 0x9D || !(L->Target > L->Position)) continue;
        CodeLineIt f = FirstLineFrom(L, L->Target);
        if (f == m_lines.end() || f == m_lines.begin()) continue;
        // Closing lines of inner blocks may stand between the jump back and the loop's end, so
        // they are passed over.
        CodeLineIt g = StepBackOverClosing(std::prev(f));
        if (g->Opcode != 0x99 || !(g->Target < g->Position)) continue;
        CodeLineIt l = FindLineAtFrom(g, g->Target);
        while (l != m_lines.end() && l != g && l->IsClosingKind()) ++l;
        if (l == L) {
            SetBlockKind(*g, kLineWhileEnd);
            SetBlockKind(*L, kLineWhile);
            L->EndPosition = g->Position;
            continue;
        }
        // l before L: statements that run before the test on every pass.
        bool before = false;
        for (CodeLineIt k = l; k != m_lines.end() && k->Position <= L->Position; ++k)
            if (k == L) before = true;
        if (!before || l->Position >= L->Position) continue;
        std::string s;
        bool cancel = false;
        std::vector<CodeLineIt> statements;
        for (CodeLineIt k = l; k != L; ++k) {
            // Only plain statements can be drawn into a condition. A block or a loop among them
            // leaves the lines as they are.
            if (k->Kind != kLineHidden && k->Kind != kLineStatement) {
                cancel = true;
                break;
            }
            if (k->Kind == kLineStatement && k->Opcode != 0) {
                s += k->Text.substr(0, k->Text.empty() ? 0 : k->Text.size() - 1) + ", ";
                statements.push_back(k);
            }
        }
        if (cancel || statements.empty()) continue;
        // A jump over those statements into the test enters the loop: they
        // run after each pass, not before the first (as one compiler writes
        // for loops). They move to the end of the body.
        CodeLineIt entry = l;
        while (entry != m_lines.begin() && std::prev(entry)->Kind == kLineHidden && std::prev(entry)->Opcode <= 1) --entry;
        // The line before the first of the statements, ignoring hidden ones.
        if (entry != m_lines.begin()) {
            CodeLineIt j = std::prev(entry);
            if (j->Opcode == 0x99 && j->Kind == kLineStatement && j->Target > statements.back()->Position &&
                j->Target <= L->Position) {
                j->Kind = kLineHidden;
                j->Opcode = 0;
                // Moved lines take the place of the back jump, so that lines stay
                // in the order of their places for the passes that follow.
                for (CodeLineIt k = l; k != L; ++k) k->Position = g->Position;
                m_lines.splice(g, m_lines, l, L);
                SetBlockKind(*g, kLineWhileEnd);
                SetBlockKind(*L, kLineWhile);
                L->EndPosition = g->Position;
                continue;
            }
        }
        if (EnumerationThroughRegister(L, statements)) {
            SetBlockKind(*g, kLineWhileEnd);
            SetBlockKind(*L, kLineWhile);
            L->EndPosition = g->Position;
            continue;
        }
        for (CodeLineIt k : statements) k->Kind = kLineHidden;
        SetBlockKind(*g, kLineWhileEnd);
        SetBlockKind(*L, kLineWhile);
        L->EndPosition = g->Position;
        // Takes the condition back out of "while (...)", whose first part has 7 characters.
        // Statements i = next(); before a test i < 5 give while (i = next(), i < 5). If the
        // condition's text already occurs in the statements, they stand alone.
        const std::string condition = L->Text.size() > 8 ? L->Text.substr(7, L->Text.size() - 8) : std::string();
        if (s.find(condition) == std::string::npos) L->Text = "while (" + s + condition + ")";
        else L->Text = "while (" + s.substr(0, s.size() - 2) + ")";
    }
}

// An enumeration whose names pass through a register: the name is stored before
// the test against null and read from the register into the loop variable. The
// register stands for the enumeration in both places, so that the loop reads as
// a for...in.
bool CAvm1Decompiler::EnumerationThroughRegister(CodeLineIt L, const std::vector<CodeLineIt>& statements) {
    // Nothing is changed until all the tests have passed, so on false the caller can go on and
    // treat the loop as an ordinary one.
    if (statements.size() != 1 || L->Operands.empty()) return false;
    CCodeLine& store = *statements[0];
    if (store.Opcode != 0x87 || store.Operands.size() < 2 || !(store.Operands[1]->Flags & kFlagScopeName)) return false;
    // The loop leaves when the name is null.
    CExprNode* c = L->Operands[0].get();
    if (c->Op != kOpEquals || !c->Arg0 || c->Arg0->ValueType != kValueNull || !c->Arg1 ||
        c->Arg1->Text != store.Operands[0]->Text)
        return false;
    CodeLineIt N = std::next(L);
    while (N != m_lines.end() && N->Kind == kLineHidden && N->Opcode <= 1) ++N;
    // The first real line of the body has to take the name from the same register into a variable.
    if (N == m_lines.end() || !(N->Opcode == 0x1D || N->Opcode == 0x3C || N->Opcode == 0x87) || N->Operands.size() < 2 ||
        N->Operands[1]->Text != c->Arg1->Text)
        return false;
    N->Operands[1] = store.Operands[1]->Clone();
    c->Arg1 = store.Operands[1]->Clone();
    store.Kind = kLineHidden;
    return true;
}

namespace {
constexpr const char* kLeftNameNote =
    "// Each pass of this loop leaves a value on the stack, which the next pass takes as its name.";
constexpr const char* kUnevenNote =
    "// The passes of this loop leave the stack unevenly: the loop below does not play as its byte code does, so "
    "the movie keeps this script's byte code.";
constexpr const char* kUnstoredNameNote =
    "// Each pass of this loop leaves a value on the stack, which the next pass takes as its name: the loop below "
    "does not play as its byte code does, so the movie keeps this script's byte code.";
}  // namespace

void CAvm1Decompiler::RebuildForIn() {
    // Loops whose passes no printed form follows say so before they start.
    const auto note = [this](std::uint32_t jump, std::uint32_t head, const char* text) {
        // Each of these notes says that the printed loop plays differently, so the flag goes with
        // it. The note stands before the loop's line, or at the head's position if no loop was
        // made of it.
        m_playsAsPrinted = false;
        CodeLineIt at = m_lines.begin();
        while (at != m_lines.end() && !(at->Kind == kLineWhile && at->EndPosition == jump)) ++at;
        if (at == m_lines.end()) at = FirstLineFrom(m_lines.begin(), head);
        const std::uint32_t position = at == m_lines.end() ? head : at->Position;
        InsertBefore(at, kLineStatement, 0x01, position, text, position);
    };
    for (const auto& [jump, head] : m_unevenLoops) note(jump, head, kUnevenNote);
    for (auto W = m_lines.begin(); W != m_lines.end(); ++W) {
        if (W->Kind != kLineWhile || W->Operands.empty()) continue;
        // SetBlockKind has turned the exit test "names == null" into its opposite, so a loop over
        // names now reads as a while with != null and the marked value on the left.
        CExprNode* c = W->Operands[0].get();
        if (c->Op != kOpNotEquals || !c->Arg0 || !c->Arg1 || c->Arg0->ValueType != kValueNull ||
            !(c->Arg1->Flags & kFlagScopeName))
            continue;
        CodeLineIt N = std::next(W);
        while (N != m_lines.end() && N->Kind == kLineHidden && N->Opcode <= 1) ++N;
        if (N == m_lines.end() || !(N->Opcode == 0x1D || N->Opcode == 0x3C || N->Opcode == 0x87) ||
            N->Operands.size() < 2 || !(N->Operands[1]->Flags & kFlagScopeName))
            continue;
        // The passes of this loop hand their next name on through the stack, which takes more than
        // a plain for...in.
        if (m_leftNames.count(W->EndPosition)) {
            RebuildForInWithLeftName(W, N, *c->Arg1);
            continue;
        }
        CodeLineIt end = FirstLineFrom(W, W->EndPosition);
        if (end != m_lines.end()) {
            end->Kind = kLineForEnd;
            end->Text = "// end of for...in";
        }
        // The store of the name becomes the loop's variable and disappears from the body. A local
        // declaration or a register gets var in the head.
        N->Kind = kLineHidden;
        auto variable = N->Operands[0]->Clone();
        variable->Flags = kFlagEvalName;
        if (N->Opcode == 0x3C || N->Opcode == 0x87) variable->Text = "var " + variable->Text;
        // The enumerated object prints as the expression it was built from.
        if (StartsWith(c->Arg1->Text, "eval(") && EndsWith(c->Arg1->Text, ")") && c->Arg1->Arg0 == nullptr) {
            const std::string inner = c->Arg1->Text.substr(5, c->Arg1->Text.size() - 6);
            if (IsPlainPath(inner)) c->Arg1->Text = inner;
        }
        // SetBlockKind prints Arg0 as the variable and Arg1 as the object, so replacing the null
        // here gives for (x in o).
        c->Arg0 = std::move(variable);
        SetBlockKind(*W, kLineForIn);
    }
    // A loop that keeps its next name but reads as no for...in (its passes
    // take the name without storing it) has no printed form that plays alike.
    for (const auto& [jump, left] : m_leftNames)
        if (!left.printed) note(jump, left.head, kUnstoredNameNote);
}

// The player's loop: name = the first name (or the null below the names);
// while (name != null) { variable = name; body; name = the value the body
// leaves; }. Printed: the first name comes from a for...in that runs once,
// the passes are a do...while on the kept value.
void CAvm1Decompiler::RebuildForInWithLeftName(CodeLineIt W, CodeLineIt N, const CExprNode& names) {
    // The printed shape is for (forin_next in o), in it do with the stores of the loop, the body
    // and a new forin_next, then while (forin_next != null), then break. The break ends the outer
    // loop after its first name.
    LeftName& left = m_leftNames[W->EndPosition];
    left.printed = true;
    CExprNode* c = W->Operands[0].get();
    // The loop's variable takes each name from the kept one.
    const std::string namesText = names.Text;
    // The loop's variable was printed as taking the enumerated text. The end of that line is
    // exchanged for the kept variable, and the operand with it.
    if (EndsWith(N->Text, namesText + ";")) {
        N->Text = N->Text.substr(0, N->Text.size() - namesText.size() - 1) + left.variable + ";";
        N->Operands[1] = std::make_unique<CExprNode>(kValueName, 0, left.variable);
    }
    auto variable = std::make_unique<CExprNode>(kValueName, kFlagEvalName,
                                                (left.inFunction ? "var " : "") + left.variable);
    if (StartsWith(c->Arg1->Text, "eval(") && EndsWith(c->Arg1->Text, ")") && c->Arg1->Arg0 == nullptr) {
        const std::string inner = c->Arg1->Text.substr(5, c->Arg1->Text.size() - 6);
        if (IsPlainPath(inner)) c->Arg1->Text = inner;
    }
    c->Arg0 = std::move(variable);
    SetBlockKind(*W, kLineForIn);
    InsertBefore(W, kLineStatement, 0x01, W->Position, kLeftNameNote, W->Position);
    CodeLineIt d = InsertBefore(N, kLineDo, 0, N->Position, "do", N->Position);
    d->EndPosition = W->EndPosition;
    CodeLineIt end = FirstLineFrom(W, W->EndPosition);
    const std::uint32_t at = end != m_lines.end() ? end->Position : W->EndPosition;
    // Each insertion goes directly before the loop's end, so the end of the do comes first and the
    // break behind it.
    InsertBefore(end, kLineDoEnd, 0, at, "while (" + left.variable + " != null)", at);
    InsertBefore(end, kLineBreak, 0, at, "break;", at);
    if (end == m_lines.end()) return;
    end->Kind = kLineForEnd;
    end->Text = "// end of for...in";
    // Outside a function the kept name is a variable of the timeline: it
    // goes once the loop ends, as the byte code has none.
    if (!left.inFunction) {
        m_textWork += left.variable.size() + 10;
        InsertBefore(std::next(end), kLineStatement, 0x3B, at, "delete " + left.variable + ";", at);
    }
}

void CAvm1Decompiler::RebuildFor() {
    for (auto W = m_lines.begin(); W != m_lines.end(); ++W) {
        if (W->Kind != kLineWhile || W == m_lines.begin()) continue;
        // The candidates are the statement directly before the while and the last one of its body.
        // If both store to the same variable, they become the first and the third part of a for.
        CodeLineIt D = std::prev(W);
        CodeLineIt f = FirstLineFrom(W, W->EndPosition);
        if (f == m_lines.end() || f == m_lines.begin()) continue;
        CodeLineIt l = StepBackOverClosing(std::prev(f));
        if (l == W || l == D) continue;
        // A declaration with var (DefineLocal) starts a loop as well as an assignment.
        const bool setVariables = (D->Opcode == 0x1D || D->Opcode == 0x3C) && l->Opcode == 0x1D &&
                                  (D->Opcode != 0x3C || D->Operands.size() >= 2);
        const bool registers = D->Opcode == 0x87 && l->Opcode == 0x87 && D->Operands.size() >= 2 &&
                               l->Operands.size() >= 2;
        if (!(setVariables || registers) || D->Operands.empty() || l->Operands.empty() ||
            D->Operands[0]->Text != l->Operands[0]->Text || D->Kind != kLineStatement || l->Kind != kLineStatement)
            continue;
        // The new operands go behind the condition, which stays operand 0.
        for (auto& op : D->Operands) W->Operands.push_back(op->Clone());
        for (auto& op : l->Operands) W->Operands.push_back(op->Clone());
        std::string init = D->Text.substr(0, D->Text.size() - 1);
        // A register's first store declares it; an increment stays an expression.
        if (D->Opcode == 0x87 && StartsWith(init, D->Operands[0]->Text + " = ")) init = "var " + init;
        const std::string condition = W->Text.size() > 8 ? W->Text.substr(7, W->Text.size() - 8) : std::string();
        const std::string update = l->Text.empty() ? std::string() : l->Text.substr(0, l->Text.size() - 1);
        D->Kind = kLineHidden;
        l->Kind = kLineHidden;
        W->Kind = kLineFor;
        // The pieces lose their closing semicolons before they are joined: for (i = 0; i < 5;
        // i++).
        W->Text = "for (" + init + "; " + condition + "; " + update + ")";
        f->Kind = kLineForEnd;
        f->Text = "// end of for";
    }
}

void CAvm1Decompiler::RebuildSwitch() {
    for (auto L = m_lines.begin(); L != m_lines.end(); ++L) {
        // Starts at a forward test that compares with a constant. The left operand is the value of
        // the switch, and the right operand of each test is a label.
        if (L->Opcode != 0x9D || !L->IsForwardJump() || !L->IsCaseTest()) continue;
        CExprNode* condition = L->Operands[0].get();
        if (!condition->Arg1) continue;
        const std::string value = condition->Arg1->Text;
        struct Case {
            std::uint32_t target;
            std::string label;
            bool isDefault = false;
        };
        std::vector<Case> cases;
        std::vector<CodeLineIt> tests;
        CodeLineIt k = L;
        // Gathers tests as long as the same value is compared. They end at the first body, which
        // is the target of the first test, or at the first line of another kind.
        for (; k != m_lines.end() && k->Position != L->Target; ++k) {
            if (k->Kind == kLineHidden && k->Opcode <= 1) continue;
            if (!(k->Opcode == 0x9D && k->IsForwardJump() && k->IsCaseTest())) break;
            const CExprNode* c = k->Operands[0].get();
            if (!c->Arg1 || c->Arg1->Text != value) break;
            cases.push_back({k->Target, c->Arg0 ? c->Arg0->Text : std::string()});
            tests.push_back(k);
        }
        bool hasDefault = false;
        // A compiler that tests a duplicated value drops it before the jump to the default.
        std::vector<CodeLineIt> drops;
        // Only a drop of the tested value: a call whose result is dropped is a statement.
        if (k != m_lines.end() && k->Opcode == 0x17 && k->Text == value + ";" && std::next(k) != m_lines.end() &&
            std::next(k)->Opcode == 0x99 && std::next(k)->IsForwardJump()) {
            drops.push_back(k);
            ++k;
        }
        // What stands between the tests and the first body is a jump to the default, or a return
        // when at least two cases were found. Anything else means that this is no switch.
        if (k != m_lines.end() && k->Position != L->Target) {
            if (k->Opcode == 0x99 && k->IsForwardJump()) {
                cases.push_back({k->Target, std::string(), true});
                tests.push_back(k);
                hasDefault = true;
            } else if (k->Opcode == 0x3E && cases.size() >= 2) {
                cases.push_back({k->Target, std::string(), true});
                tests.push_back(k);
                hasDefault = true;
            } else {
                continue;
            }
        }
        if (cases.empty()) continue;
        // With opcode 0 the tests are no longer tests to the passes behind this one, which would
        // otherwise make an if of each.
        for (CodeLineIt t : tests) t->Opcode = 0;
        for (CodeLineIt d : drops) d->Kind = kLineHidden;
        // A case that lands on "drop the value, jump to the body" goes to the body.
        for (Case& c : cases) {
            CodeLineIt j = FirstLineFrom(L, c.target);
            if (j == m_lines.end() || j->Position != c.target || j->Opcode != 0x17) continue;
            CodeLineIt jump = std::next(j);
            if (jump == m_lines.end() || jump->Opcode != 0x99 || !jump->IsForwardJump()) continue;
            j->Kind = kLineHidden;
            jump->Kind = kLineHidden;
            jump->Opcode = 0;
            c.target = jump->Target;
        }
        // Each label goes with its own target: bodies need not follow the
        // order of the tests (a default written first).
        std::stable_sort(cases.begin(), cases.end(),
                         [](const Case& a, const Case& b) { return a.target < b.target; });
        std::vector<std::uint32_t> targets;
        for (const Case& c : cases) targets.push_back(c.target);
        CodeLineIt u = FirstLineFrom(L, targets.front());
        CodeLineIt m = FirstLineFrom(L, targets.back());
        // The end of the switch is not written down anywhere. It starts as the last label's target
        // and moves out to the furthest forward jump found in the bodies; each such jump becomes a
        // break.
        std::uint32_t end = targets.back();
        for (CodeLineIt j = u; j != m_lines.end() && j != m;) {
            if (j->Opcode == 0x99 && j->IsForwardJump() && j->Target >= end) {
                if (j->Target > end) {
                    end = j->Target;
                    m = FirstLineFrom(j, end);
                }
                SetBlockKind(*j, kLineBreak);
            }
            ++j;
        }
        InsertBefore(u, kLineSwitch, 0x9D, L->Position, "switch (" + value + ")", L->Position);
        // A closing entry, so that the last case also finds an end for its body.
        targets.push_back(end);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const std::uint32_t t0 = targets[i];
            const std::uint32_t t1 = targets[i + 1];
            const std::string& label = cases[i].label;
            const bool isDefault = hasDefault && cases[i].isDefault;
            // Two labels with the same target share one body. The earlier one is only a line of
            // text, and the last one opens the block.
            if (t0 == t1) {
                const std::string text = isDefault ? std::string("default:") : "case " + label + ":";
                if (text != "case :")
                    InsertBefore(FirstLineFrom(L, t0), kLineStatement, 1, t0 > 0 ? t0 - 1 : 0, text, t0);
                continue;
            }
            if (isDefault) InsertBefore(FirstLineFrom(L, t0), kLineDefault, 0x9D, t0, "default:", t0);
            else InsertBefore(FirstLineFrom(L, t0), kLineCase, 0x9D, t0, "case " + label + ":", t0);
            // Placed one byte before the next case, so the lines stay in the order of their
            // positions.
            InsertBefore(FirstLineFrom(L, t1), isDefault ? kLineDefaultEnd : kLineCaseEnd, 1, t1 - 1, "", end);
        }
        InsertBefore(FirstLineFrom(L, end), kLineSwitchEnd, 1, end > 0 ? end - 1 : 0, "// End of switch", end);
    }
}

void CAvm1Decompiler::MarkBreakContinue() {
    struct Loop {
        std::uint32_t start, end;
    };
    std::vector<Loop> loops;
    for (auto it = m_lines.begin(); it != m_lines.end(); ++it) {
        while (!loops.empty() && loops.back().end < it->Position) loops.pop_back();
        // A line with an EndPosition that is no if begins a loop. Loops that ended before the
        // current line have just been removed, so the last entry is the innermost one.
        if (it->EndPosition != 0 && it->Kind != kLineIf) {
            loops.push_back({it->Position, it->EndPosition});
            continue;
        }
        if (loops.empty() || it->Opcode != 0x99) continue;
        const Loop& loop = loops.back();
        if (it->IsForwardJump()) {
            if (it->Target > loop.end) {
                SetBlockKind(*it, kLineBreak);
            } else {
                // The target is inside the loop. It is a continue only if nothing visible stands
                // between the target and the loop's end.
                CodeLineIt first = std::next(it);
                while (first != m_lines.end() && (first->Position < it->Target || first->Kind == kLineHidden ||
                                                  (first->Kind == kLineStatement && first->Opcode == 0)))
                    ++first;
                if (first != m_lines.end() && first->Position == loop.end) SetBlockKind(*it, kLineContinue);
            }
        } else if (it->Target <= loop.start) {
            // A jump back to the loop's start begins the next pass.
            SetBlockKind(*it, kLineContinue);
        }
    }
}

void CAvm1Decompiler::RebuildIfElse() {
    // Works in two steps. First every forward test left becomes an if, with an end line put before
    // its target. Then the ifs are walked with a stack of the open ones to find those whose last
    // line jumps over an else part.
    for (auto L = m_lines.begin(); L != m_lines.end(); ++L) {
        if (L->Opcode != 0x9D || !L->IsForwardJump()) continue;
        CodeLineIt a = FirstLineFrom(L, L->Target);
        if (a == m_lines.end()) continue;
        const std::uint32_t target = L->Target;
        SetBlockKind(*L, kLineIf);
        // One byte before the target, so that the end sorts in front of whatever begins there.
        CodeLineIt e = InsertBefore(a, kLineIfEnd, 0, target - 1, "// end if", target);
        L->EndPosition = target;
        // Later insertions and moves do not change the line's address, so the pair can be found
        // again.
        L->Partner = &*e;
    }
    struct Open {
        CodeLineIt line;
        CodeLineIt end;
    };
    std::vector<Open> open;
    auto endOf = [this](CodeLineIt line) {
        for (auto it = line; it != m_lines.end(); ++it)
            if (&*it == line->Partner) return it;
        return m_lines.end();
    };
    for (auto a = m_lines.begin(); a != m_lines.end(); ++a) {
        while (!open.empty() && !(open.back().end->Position > a->Position)) open.pop_back();
        if (a->Kind == kLineIf && a->Partner) {
            CodeLineIt e = endOf(a);
            if (e == m_lines.end()) continue;
            // An if that ends behind the end of the one around it cannot be written as nested
            // blocks. Both of its lines are hidden and its contents stay.
            if (!open.empty() && open.back().end->Position < e->Position) {
                a->Kind = kLineHidden;
                e->Kind = kLineHidden;
                a->Opcode = 0;
                continue;
            }
            open.push_back({a, e});
            continue;
        }
        // A jump that leads further than the next action, standing as the last line of the
        // innermost open if, passes over an else part.
        if (a->Opcode != 0x99 || !(a->Target > a->Position + 5)) continue;
        CodeLineIt next = std::next(a);
        if (next == m_lines.end() || next->Kind != kLineIfEnd || open.empty() || open.back().end != next) continue;
        Open inner = open.back();
        open.pop_back();
        bool build;
        // Inside another if the else has to end before that one does. Otherwise the jump is hidden
        // and no else is made.
        if (!open.empty()) build = !(open.back().end->Position + 1 < a->Target);
        else build = !StartsWith(next->Text, "// end else if");
        if (!build) {
            a->Kind = kLineHidden;
            a->Opcode = 0;
            continue;
        }
        SetBlockKind(*a, kLineElse);
        CodeLineIt dest = FirstLineFrom(std::next(next), a->Target);
        // The if's end line is reused as the end of the else: it moves to the jump's target, and
        // the if stays on the stack with its new end. The changed text marks it for the test
        // above.
        m_lines.splice(dest, m_lines, next);
        next->Position = a->Target - 1;
        next->Target = a->Target;
        next->Text = "// end else if";
        inner.line->EndPosition = a->Target;
        a->Target = a->Target;
        open.push_back({inner.line, next});
    }
}

void CAvm1Decompiler::MergeElseIf() {
    for (auto E = m_lines.begin(); E != m_lines.end(); ++E) {
        if (E->Kind != kLineElse) continue;
        // Looks for the first visible line of the else part. If it is an if that ends exactly
        // where the else does, the two can be merged.
        CodeLineIt n = std::next(E);
        while (n != m_lines.end() && (n->Kind == kLineHidden || (n->Kind == kLineStatement && n->Opcode == 0))) ++n;
        if (n == m_lines.end() || n->Kind != kLineIf || n->EndPosition != E->Target) continue;
        E->Kind = kLineHidden;
        // The if's own condition was negated already: keep it as it reads.
        const std::string condition = n->Text.size() > 5 ? n->Text.substr(4, n->Text.size() - 5) : std::string();
        n->Kind = kLineElseIf;
        n->Opcode = 0;
        n->Text = "else if (" + condition + ")";
        // Two end lines stand at the shared end, and one of them goes.
        for (auto k = FirstLineFrom(E, E->Target > 0 ? E->Target - 1 : 0); k != m_lines.end(); ++k) {
            if (k->Kind == kLineIfEnd) {
                k->Kind = kLineHidden;
                break;
            }
        }
    }
}

void CAvm1Decompiler::SimplifyStatements() {
    // The form OnSetVariable prints for an assignment whose value was pushed from register 0 and
    // dropped.
    auto isParenthesized = [](const CCodeLine& line) {
        return line.Kind == kLineStatement && line.Opcode == 0x1D && line.Text.size() > 2 && line.Text[0] == '(' &&
               EndsWith(line.Text, ");");
    };
    for (auto it = m_lines.begin(); it != m_lines.end(); ++it) {
        if (it->Opcode == 0x1D && it->Operands.size() >= 2 && it->Kind == kLineStatement) {
            const CExprNode& n = *it->Operands[0];
            const CExprNode& v = *it->Operands[1];
            const CExprNode* operand = IncrementOperand(v);
            // A store of a variable's own increment reads shorter as ++i.
            if (operand && operand->Text == n.Text) {
                it->Text = std::string(kExprOperators[v.Op].text) + n.Text + ";";
                continue;
            }
        }
        if (!isParenthesized(*it)) continue;
        std::string joined = it->Text.substr(1, it->Text.size() - 3);
        // "(a = 1);" and "(b = 2);" in a row become "(a = 1, b = 2);". The merged lines are
        // hidden, so the outer loop does not take them again.
        for (auto next = std::next(it); next != m_lines.end() && isParenthesized(*next); ++next) {
            joined += ", " + next->Text.substr(1, next->Text.size() - 3);
            next->Kind = kLineHidden;
        }
        it->Text = "(" + joined + ");";
    }
}

void CAvm1Decompiler::MergeGotoAndPlay() {
    for (auto it = m_lines.begin(); it != m_lines.end(); ++it) {
        // The goto actions print as gotoAndStop. If the very next line is a play, the two are one
        // gotoAndPlay with the same frame or label.
        if (!(it->Opcode == 0x81 || it->Opcode == 0x8C || it->Opcode == 0x9F)) continue;
        auto next = std::next(it);
        if (next == m_lines.end() || next->Opcode != 0x06 || it->Operands.empty()) continue;
        it->Text = "gotoAndPlay(" + it->Operands[0]->Text + ");";
        next->Kind = kLineHidden;
        next->Opcode = 0;
        next->Text.clear();
    }
}

void CAvm1Decompiler::CloseOpenBlocks() {
    int tellTargets = 0;
    int frameLoaded = 0;
    for (const CCodeLine& line : m_lines) {
        // Counts over all lines, so a block that was ended properly adds nothing. What remains
        // gets its end lines at the last action.
        if (line.Opcode == 0x8B || line.Opcode == 0x20) tellTargets += line.Kind == kLineTellTarget ? 1 : -1;
        if (line.Kind == kLineIfFrameLoaded) ++frameLoaded;
        if (line.Kind == kLineIfFrameLoadedEnd) --frameLoaded;
    }
    const std::uint32_t last = m_lastActionStart;
    for (int k = 0; k < tellTargets; ++k)
        EmitLine(kLineTellTargetEnd, 0x8B, last > 0 ? last - 1 : 0, "// End of TellTarget", last);
    for (int k = 0; k < frameLoaded; ++k)
        EmitLine(kLineIfFrameLoadedEnd, 0, last > 0 ? last - 1 : 0, "// End of ifFrameLoaded", last);
}

void CAvm1Decompiler::BuildClass() {
    if (!m_classFlag || m_lines.empty()) return;
    auto H = m_lines.begin();
    // The lines before the guard only prepare it. The line at m_classStart, the guard's test,
    // becomes the header of the class.
    while (H != m_lines.end() && H->Position < m_classStart) {
        H->Kind = kLineHidden;
        ++H;
    }
    if (H == m_lines.end()) return;
    auto joined = [](const std::vector<std::string>& names) {
        std::string text;
        for (std::size_t k = 0; k < names.size(); ++k) text += (k ? ", " : "") + names[k];
        return text;
    };
    // An empty constructor that has no use for "this" is an interface's, also one
    // that implements others (an interface extending them); without that mark, a
    // class with nothing in it but an empty constructor is taken for one.
    // Another compiler's class for a later player has a constructor of the
    // later kind; an empty one of the first kind implementing others is an
    // interface extending them.
    if (m_interfaceCandidate && !m_extends &&
        (m_interfaceCertain ||
         ((!m_implements || m_plainEmptyConstructor) && m_methods.empty() && m_staticVariables.empty() &&
                                m_instanceVariables.empty() && m_staticMembers.empty() && m_instanceMembers.empty())))
        m_interfaceFlag = true;
    // The constructor's lines are hidden from its header to the next function end, which is its
    // own because it was noted as empty.
    if (m_interfaceFlag && m_constructorLine) {
        // An interface has no constructor to print.
        for (auto it = m_lines.begin(); it != m_lines.end(); ++it) {
            if (&*it != m_constructorLine) continue;
            it->Kind = kLineHidden;
            for (++it; it != m_lines.end(); ++it) {
                if (it->Kind == kLineFunctionEnd) {
                    it->Kind = kLineHidden;
                    break;
                }
            }
            break;
        }
    }
    std::string header = (m_interfaceFlag ? "interface " : "class ") + m_className;
    if (m_extends && !m_superclasses.empty()) header += " extends " + joined(m_superclasses);
    if (m_implements && !m_interfaces.empty())
        header += (m_interfaceFlag ? " extends " : " implements ") + joined(m_interfaces);
    H->Kind = kLineClass;
    H->Opcode = 0x9D;
    H->Text = header;
    H->Operands.clear();
    auto contains = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    // Only assignments at depth 0 are declarations of the class. The same names inside methods are
    // ordinary stores and get no var.
    int depth = 0;
    for (auto it = std::next(H); it != m_lines.end(); ++it) {
        if (it->Kind == kLineFunction || it->Kind == kLineFunctionLiteral) ++depth;
        else if (it->Kind == kLineFunctionEnd) --depth;
        else if (depth == 0 && it->Opcode == 0x1D && !it->Operands.empty()) {
            const std::string& name = it->Operands[0]->Text;
            if (contains(m_staticVariables, name)) it->Text = "static var " + it->Text;
            else if (contains(m_instanceVariables, name)) it->Text = "var " + it->Text;
        }
    }
    // Leaves the names that were used but are neither declared with a value nor a method or
    // accessor. They are declared together in one line at the top.
    auto undeclared = [&](const std::vector<std::string>& used, const std::vector<std::string>& variables) {
        std::vector<std::string> names;
        for (const std::string& name : used)
            if (!contains(variables, name) && !contains(m_methods, name) && !contains(m_accessors, name) &&
                !contains(m_methods, "__get__" + name) && !contains(m_methods, "__set__" + name))
                names.push_back(name);
        return names;
    };
    // A setter ends by reading its property back (return this.__get__name()),
    // which the class syntax implies: that return is commented out.
    int functionDepth = 0;
    std::vector<std::pair<int, std::string>> setters;  // depth and property of the open setters
    CCodeLine* lastStatement = nullptr;
    for (auto it = std::next(H); it != m_lines.end(); ++it) {
        if (it->Kind == kLineFunction || it->Kind == kLineFunctionLiteral) {
            ++functionDepth;
            const std::size_t set = it->Text.find("function set ");
            const std::size_t open = it->Text.find('(');
            // "function set " has 13 characters, and the property's name reaches from there to the
            // parenthesis.
            if (it->Kind == kLineFunction && set != std::string::npos && open != std::string::npos && open > set + 13)
                setters.emplace_back(functionDepth, it->Text.substr(set + 13, open - set - 13));
            lastStatement = nullptr;
        } else if (it->Kind == kLineFunctionEnd) {
            if (!setters.empty() && setters.back().first == functionDepth) {
                // Compared with the whole line, so a setter that returns anything else keeps its
                // return.
                if (lastStatement && lastStatement->Text == "return (this.__get__" + setters.back().second + "());")
                    lastStatement->Text = "//return (this." + setters.back().second + "());";
                setters.pop_back();
            }
            --functionDepth;
            lastStatement = nullptr;
        } else if (it->Kind != kLineHidden) {
            lastStatement = &*it;
        }
    }
    const std::vector<std::string> statics = undeclared(m_staticMembers, m_staticVariables);
    const std::vector<std::string> members = undeclared(m_instanceMembers, m_instanceVariables);
    auto after = std::next(H);
    // The static names go first, then the others, both directly behind the header.
    if (!statics.empty()) after = InsertBefore(after, kLineStatement, 0x3C, 0, "static var " + joined(statics) + ";", 0);
    if (!members.empty()) InsertBefore(after, kLineStatement, 0x3C, 0, "var " + joined(members) + ";", 0);
    // The tail: [end-if] [ASSetPropFlags or null] [end of action].
    auto last = std::prev(m_lines.end());
    if (last == H) return;
    auto beforeLast = std::prev(last);
    while (beforeLast != H && beforeLast->Kind == kLineHidden) --beforeLast;
    if (beforeLast == H) return;
    if (beforeLast->Text == "null;" || StartsWith(beforeLast->Text, "ASSetPropFlags")) {
        beforeLast->Kind = kLineHidden;
        if (beforeLast == H) return;
        --beforeLast;
        while (beforeLast != H && beforeLast->Kind == kLineHidden) --beforeLast;
    }
    if (beforeLast != H && beforeLast->Kind == kLineIfEnd) {
        // The end of the guard's if is the end of the class, since its test has become the header.
        beforeLast->Kind = kLineClassEnd;
        beforeLast->Text = "// End of Class";
    }
}

void CAvm1Decompiler::RepairNesting() {
    auto isOpening = [](int kind) {
        switch (kind) {
            case 128: case 130: case 132: case 134: case 135: case 139: case 143: case 144: case 146: case 147:
            case 148: case 152: case 154: case 156: case 158: case 160: case 162: case 164:
                return true;
            default:
                return false;
        }
    };
    // Kinds of the blocks open at the current line. Each closing line is compared with the kind
    // that the innermost one expects.
    std::vector<int> open;
    for (auto it = m_lines.begin(); it != m_lines.end();) {
        const int kind = it->Kind;
        if (isOpening(kind)) {
            open.push_back(kind);
            ++it;
            continue;
        }
        if (kind == kLineBreak || kind == kLineContinue || kind < 128 || kind > 165) {
            ++it;
            continue;
        }
        // Nothing is open that this line could close, so it is hidden.
        if (open.empty()) {
            it->Kind = kLineHidden;
            ++it;
            continue;
        }
        const int expected = CCodeLine::ClosingKindFor(open.back());
        // An else closes the if before it and opens a block of its own, so it is pushed again
        // below.
        const bool elseOfIf = (kind == kLineElse || kind == kLineElseIf) &&
                              (open.back() == kLineIf || open.back() == kLineElseIf || open.back() == kLineElse);
        if (kind != expected && !elseOfIf) {
            // The blocks cross. The closing line that the innermost block expects is fetched from
            // further down and put here. Each fetch removes one open block, so looking at the
            // current line again comes to an end.
            auto found = std::next(it);
            while (found != m_lines.end() && found->Kind != expected) ++found;
            if (found != m_lines.end()) {
                m_lines.splice(it, m_lines, found);
                open.pop_back();
                continue;  // the current line is examined again against the new top
            }
            ++it;
            continue;
        }
        open.pop_back();
        if (kind == kLineElse || kind == kLineElseIf) open.push_back(kind);
        ++it;
    }
}
