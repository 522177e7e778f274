// The control-flow passes of the AVM2 decompiler: after the main walk every
// branch is a goto line; these passes turn the patterns compilers write into
// structured lines, in a fixed order.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Tessel/script/avm2/avm2_decompiler.h"

namespace {

// Text passes that look for the next visible line skip these. A statement counts as hidden once
// its Opcode is cleared to 0, so a line that must stay visible needs a nonzero opcode or a kind of
// its own.
bool IsHidden(const CCodeLine& line) {
    return line.Kind == kLineHidden || (line.Kind == kLineStatement && line.Opcode == 0);
}

// Borrowed from the line, which still owns the node; null when the line has no operands, so
// callers test it before they move or normalize Operands[0].
CExprNode* Condition(CCodeLine& line) { return line.Operands.empty() ? nullptr : line.Operands[0].get(); }

// 0x63 is setlocal with a register operand; 0xD4 to 0xD7 are the one-byte forms for registers 0 to
// 3.
bool IsSetLocal(int opcode) { return opcode == 0x63 || (opcode >= 0xD4 && opcode <= 0xD7); }

}  // namespace

// A linear scan that relies on Lines being ordered by position. It never steps back: if from
// already lies at or past x it is returned unchanged, and end() means no such line follows.
Avm2LineIt CAvm2Decompiler::FirstAtOrAfter(Avm2LineIt from, std::uint32_t x) {
    while (from != Lines.end() && from->Position < x) ++from;
    return from;
}

// Finds the earliest line at or past x by stepping back from a later one. When from itself lies
// before x it comes back as it is, so callers compare the result's Position with x.
Avm2LineIt CAvm2Decompiler::FirstAtOrAfterBackward(Avm2LineIt from, std::uint32_t x) {
    while (from != Lines.begin() && std::prev(from)->Position >= x) --from;
    return from;
}

// Inserting into a std::list moves no other line, so iterators held by the passes and the Partner
// pointers stay valid. The caller picks a position that fits between the neighbours, since the
// searches need the order.
Avm2LineIt CAvm2Decompiler::InsertLine(Avm2LineIt before, int kind, int opcode, std::uint32_t position,
                                       std::string text, std::uint32_t target) {
    return Lines.emplace(before, static_cast<std::int16_t>(kind), static_cast<std::uint16_t>(opcode), position,
                         std::move(text), target);
}

// Folds dup, branch, pop, second value, branch into one condition on the second branch. A chain
// folds from the left: for a && b && c the second branch receives a && b and is then itself the
// first branch of the next fold.
void CAvm2Decompiler::PassShortCircuit() {
    for (auto d = Lines.begin(); d != Lines.end(); ++d) {
        if ((d->Opcode != 0x11 && d->Opcode != 0x12) || !d->IsForwardJump() || d->Position == 0 ||
            d->Position + 4 >= CodeLength || !Condition(*d))
            continue;
        // The branch is four bytes long, an opcode and a 24-bit offset, so Position + 4 is the
        // instruction after it. A dup (0x2A) before and a pop (0x29) after show that the tested
        // value doubles as the result.
        if (CodeAt(static_cast<std::int64_t>(d->Position) - 1) != 0x2A || CodeAt(d->Position + 4) != 0x29) continue;
        auto f = std::next(d);
        if (f == Lines.end()) continue;
        auto popLine = Lines.end();
        auto h = f;
        if (f->Opcode == 0x29) {
            popLine = f;
            h = std::next(f);
        }
        if (h == Lines.end() || (h->Opcode != 0x11 && h->Opcode != 0x12) || !Condition(*h)) continue;
        if (popLine != Lines.end()) popLine->Opcode = 0;
        NodePtr o = std::move(d->Operands[0]);
        NodePtr t = std::move(h->Operands[0]);
        // A branch line holds the condition under which it jumps, so iffalse on a holds !a.
        // Negating it gives back a, the operand the source expression needs.
        if (d->Opcode == 0x12) o = CExprNode::Normalize(CExprNode::Negate(std::move(o)));
        if (h->Opcode == 0x12) t = CExprNode::Normalize(CExprNode::Negate(std::move(t)));
        const bool isAnd = d->Opcode == 0x12;
        auto u = std::make_unique<CExprNode>(kValueNull, kFlagOperator,
                                             o->Text + (isAnd ? " && " : " || ") + t->Text);
        u->Op = isAnd ? kOpAnd : kOpOr;
        u->Arg0 = std::move(o);
        u->Arg1 = std::move(t);
        u->LimitHeight(kAvm2MaxExprHeight);
        // The surviving branch must again hold its jump condition. With two iffalse branches, !a
        // and !b become a && b, stored as !(a && b), which PassIfElse later negates into if (a &&
        // b).
        h->Operands[0] = h->Opcode == 0x12 ? CExprNode::Normalize(CExprNode::Negate(std::move(u))) : std::move(u);
        d->Kind = kLineHidden;
        d->Opcode = 2;
        d->Operands.clear();
    }
}

// Hides the two stores that follow a catch line with a scope. The two places are tested
// separately, so a setslot (0x6D) in the second is hidden even if the first is not a setlocal.
void CAvm2Decompiler::PassCatchStores() {
    for (auto c = Lines.begin(); c != Lines.end(); ++c) {
        // The stores of a catch scope; a handler without one (opcode 3)
        // keeps its stores.
        if (c->Kind != kLineCatch || c->Opcode != 2) continue;
        auto n = std::next(c);
        if (n == Lines.end()) continue;
        if (n->Opcode == 0x63) n->Kind = kLineHidden;
        auto m = std::next(n);
        if (m != Lines.end() && m->Opcode == 0x6D) m->Kind = kLineHidden;
    }
}

// Finds loops by their backward branch, which must lead to a label instruction (opcode 9). The
// line before that label decides the form: a jump there means the loop is entered at its test,
// otherwise it is entered at its top.
void CAvm2Decompiler::PassLoops() {
    for (auto b = Lines.begin(); b != Lines.end(); ++b) {
        if (!(b->IsConditionalJump() || b->Opcode == 0x10) || !b->IsBackwardJump()) continue;
        auto label = FirstAtOrAfterBackward(b, b->Target);
        if (label == Lines.end() || label->Position < b->Target || label->Opcode != 9) continue;
        if (label == Lines.begin() || std::prev(label)->Opcode != 0x10) {
            // A loop entered at its top without a jump to its test is a do-while
            // whose test is the backward jump.
            if (!b->IsConditionalJump() || !Condition(*b)) continue;
            // EndPosition holds the position of the backward branch; PassBreakContinue takes it as
            // the end of the loop's range.
            InsertLine(label, kLineDo, 0, label->Position, "do", 0)->EndPosition = b->Position;
            // The backward branch jumps when the loop goes on, so its condition is used as it
            // stands, where PassIfElse has to negate.
            b->Operands[0] = CExprNode::Normalize(std::move(b->Operands[0]));
            b->Kind = kLineDoEnd;
            b->Opcode = 0;
            b->Text = "while (" + b->Operands[0]->Text + ")";
            continue;
        }
        auto d = std::prev(label);
        // An unconditional backward jump has no test, so a literal true is put in its place and
        // the loop prints as while (true).
        if (b->Opcode == 0x10) {
            auto yes = std::make_unique<CExprNode>(kValueName, 0, "true");
            yes->SetBool(true);
            b->Operands.insert(b->Operands.begin(), std::move(yes));
        }
        if (!Condition(*b)) continue;
        // Where the entry jump lands, past hidden lines. With a jump at 10 to 40 and the backward
        // branch at 45, c is b only if no visible line stands from 40 to 44; then the test is a
        // pure condition and the loop a while.
        auto c = FirstAtOrAfter(label, d->Target);
        while (c != Lines.end() && c != b && IsHidden(*c) && c->Position <= b->Position) ++c;
        // Without this the entry jump would still look like a 0x10 jump to PassBreakContinue.
        d->Opcode = 0;
        if (c == b) {
            d->Kind = kLineWhile;
            d->EndPosition = b->Position;
            // The loop head gets its own copy, which PassForIn later reads and rewrites through
            // Condition.
            d->Operands.push_back(CExprNode::Normalize(b->Operands[0]->Clone()));
            d->Text = "while (" + d->Operands.back()->Text + ")";
            b->Kind = kLineWhileEnd;
            b->Opcode = 0;
            b->Text.clear();
        } else {
            d->Kind = kLineDo;
            d->Text = "do";
            d->EndPosition = b->Position;
            b->Operands[0] = CExprNode::Normalize(std::move(b->Operands[0]));
            b->Kind = kLineDoEnd;
            b->Opcode = 0;
            b->Text = "while (" + b->Operands[0]->Text + ")";
        }
    }
}

// Works on the while lines PassLoops made: a condition of the form index in object over two
// registers, with a store as the first line of the body, becomes a for loop whose head takes over
// that store.
void CAvm2Decompiler::PassForIn() {
    for (auto e = Lines.begin(); e != Lines.end(); ++e) {
        CExprNode* g = e->Kind == kLineWhile ? Condition(*e) : nullptr;
        if (!g || g->Op != kOpIn || !g->Arg0 || !g->Arg1 || !(g->Arg0->Flags & kFlagRegister) ||
            !(g->Arg1->Flags & kFlagRegister))
            continue;
        auto m = std::next(e);
        // The label the backward branch leads to may still stand between the head and the store.
        if (m != Lines.end() && m->Opcode == 9) ++m;
        // The loop variable is a property, a local, or an activation slot
        // (a local that a closure of the method uses).
        if (m == Lines.end() || !(m->Opcode == 0x61 || m->Opcode == 0x6D || IsSetLocal(m->Opcode)) ||
            m->Operands.size() < 2)
            continue;
        if (e != Lines.begin()) {
            auto t = std::prev(e);
            if (t != Lines.begin()) {
                auto u = std::prev(t);
                // Looks for the two stores that set up the loop, index first and object second.
                // For a = 0, b = list, while (a in b), both stores are hidden and b is replaced by
                // list, so the head names the collection itself.
                if (IsSetLocal(t->Opcode) && IsSetLocal(u->Opcode) && t->Operands.size() >= 2 &&
                    !u->Operands.empty() && u->Operands[0]->Text == g->Arg0->Text &&
                    t->Operands[0]->Text == g->Arg1->Text) {
                    t->Kind = kLineHidden;
                    u->Kind = kLineHidden;
                    g->Arg1 = t->Operands[1]->Clone();
                }
            }
        }
        // A value from nextvalue keeps its operator mark through the
        // coercions compilers put between it and the store.
        const CExprNode& value = *m->Operands[1];
        const bool forEach =
            value.ValueType == kValueName || ((value.Flags & kFlagOperator) && value.Op == kOpNone && value.Arg1);
        m->Kind = kLineHidden;
        auto end = FirstAtOrAfter(e, e->EndPosition);
        if (end != Lines.end()) {
            end->Kind = kLineForEnd;
            end->Text = forEach ? "// end of for each ... in" : "// end of for ... in";
        }
        // The loop variable takes the place of the index register. It is cloned because the hidden
        // store line keeps its operands.
        g->Arg0 = m->Operands[0]->Clone();
        g->Arg0->Flags = kFlagEvalName;
        e->Kind = kLineForIn;
        e->Opcode = 0;
        // The store that declared the variable declares it in the loop's head.
        std::string variable = g->Arg0->GetUnquotedText();
        // Keeps the declaration up to the assignment: a store reading "var i:String = ..." gives
        // "var i:String" in the head.
        if (m->Text.rfind("var ", 0) == 0) variable = m->Text.substr(0, m->Text.find(" = "));
        e->Text = std::string(forEach ? "for each (" : "for (") + variable + " in " + g->Arg1->GetUnquotedText() + ")";
    }
}

// Handles two layouts. If the default and the case targets all lie ahead, SwitchAhead does the
// work. Otherwise the expected order is a jump, the case bodies, the store of the switched value,
// the tests and then the lookupswitch.
void CAvm2Decompiler::PassSwitch() {
    for (auto B = Lines.begin(); B != Lines.end(); ++B) {
        if (B->Opcode != 0x1B) continue;
        // Read the instruction again: offsets are relative to its start.
        const std::uint32_t saved = Pos;
        Pos = B->Position + 1;
        const std::int32_t def = ReadCodeS24();
        const std::uint32_t n = ReadCodeU30();
        std::vector<std::int32_t> offsets;
        // The count operand is the highest case index, so n + 1 offsets follow. The 64-bit counter
        // cannot wrap even for the largest n, and the length check ends the loop when the code
        // runs out.
        for (std::uint64_t k = 0; k <= n && Pos < CodeLength; ++k) offsets.push_back(ReadCodeS24());
        const std::uint32_t E = Pos;
        // The operand readers advance the shared Pos, so it is put back before anything else can
        // use it.
        Pos = saved;
        if (offsets.size() != static_cast<std::size_t>(n) + 1) continue;
        auto caseTarget = [&](std::size_t i) { return B->Position + static_cast<std::uint32_t>(offsets[i]); };
        if (def > 0 && std::all_of(offsets.begin(), offsets.end(), [](std::int32_t o) { return o > 0; })) {
            SwitchAhead(B, def, offsets);
            continue;
        }
        // The line before the first case body is taken as the jump over the bodies, and its target
        // as the store whose second operand is the switched value.
        auto g = FirstAtOrAfterBackward(B, caseTarget(0));
        if (g == Lines.begin() || g->Position < caseTarget(0)) continue;
        auto l = std::prev(g);
        auto h = FirstAtOrAfter(l, l->Target);
        if (h == Lines.end() || h == B || h->Operands.size() < 2) continue;
        const std::string value = h->Operands[1]->Text;
        h->Kind = kLineHidden;
        l->Kind = kLineSwitch;
        l->Opcode = 0;
        l->Text = "switch(" + value + ")";
        // E is the position just past the lookupswitch. With the range ending at the lookupswitch
        // itself, a jump to E leaves the range and PassBreakContinue turns it into a break.
        l->Target = E;
        l->EndPosition = B->Position;
        B->Kind = kLineSwitchEnd;
        B->Text.clear();
        std::vector<std::string> values;
        // Case values come from the tests in the order they stand: !(x === 5) yields 5 for the
        // next index. An index without a test value shows its number instead.
        for (auto it = h; it != B && values.size() < n; ++it) {
            CExprNode* c = Condition(*it);
            if (!c) continue;
            if (c->Op == kOpNot && c->Arg0) c = c->Arg0.get();
            if (c->Arg1) values.push_back(c->Arg1->Text);
        }
        auto caseValue = [&](std::size_t i) {
            return i < values.size() ? values[i] : std::to_string(i);
        };
        for (std::size_t i = 0; i <= n; ++i) {
            auto F = FirstAtOrAfter(l, caseTarget(i));
            if (F == Lines.end()) break;
            // Neighbouring cases with equal offsets share one body. For offsets -60, -60, -40 the
            // label of case 0 is inserted as an extra line and case 1 heads the body. Opcode 9
            // keeps the extra label visible to IsHidden.
            while (i < n && offsets[i + 1] == offsets[i]) {
                InsertLine(F, kLineStatement, 9, F->Position, "case " + caseValue(i) + ":", F->Target);
                ++i;
            }
            auto nextFirst = i < n ? FirstAtOrAfter(l, caseTarget(i + 1)) : h;
            auto I = nextFirst == Lines.begin() ? nextFirst : std::prev(nextFirst);
            if (I == F || I == Lines.end() || I->Position < F->Position) {
                // An empty case body: its closing line is a line of its own.
                I = InsertLine(std::next(F), kLineStatement, 0, F->Position, "", E);
            }
            // The body's last line becomes its closing line, and the jump inserted before it
            // stands for the way out to E, which PassBreakContinue prints as a break.
            InsertLine(I, kLineStatement, 0x10, I->Position, "", E);
            I->Opcode = 0;
            I->Text.clear();
            if (offsets[i] == def) {
                F->Kind = kLineDefault;
                F->Text = "default:";
                I->Kind = kLineDefaultEnd;
            } else {
                F->Kind = kLineCase;
                F->Text = "case " + caseValue(i) + ":";
                I->Kind = kLineCaseEnd;
            }
        }
        for (auto it = h; it != B && it != Lines.end(); ++it)
            if (it->Kind == kLineStatement || it->Kind == kLineHidden) it->Opcode = 0;
    }
}

// A switch whose cases follow the lookupswitch (the value already reduced to
// the case index): each case target gets its labels, and the jumps past the
// last case, to where the switch ends, become breaks.
void CAvm2Decompiler::SwitchAhead(Avm2LineIt B, std::int32_t def, const std::vector<std::int32_t>& offsets) {
    // The start of the furthest case body; its end is not in the offsets and has to be found from
    // the jumps.
    const std::uint32_t last =
        B->Position + static_cast<std::uint32_t>(std::max(def, *std::max_element(offsets.begin(), offsets.end())));
    // The end: the furthest target of a forward jump out of a case body.
    std::uint32_t end = 0;
    // With case targets 20, 30 and 40 and a jump at 27 to 55, last is 40 and end is 55. Without
    // such a jump the switch is closed right after last.
    for (auto it = std::next(B); it != Lines.end() && it->Position < last; ++it)
        if (it->Opcode == 0x10 && it->Target > last) end = std::max(end, it->Target);
    if (end == 0) end = last + 1;
    // Grouping by position puts labels that share a body together, and the map's order lets them
    // be inserted front to back; default comes after the numbered cases at its position.
    std::map<std::uint32_t, std::vector<std::string>> labels;
    for (std::size_t i = 0; i < offsets.size(); ++i)
        labels[B->Position + static_cast<std::uint32_t>(offsets[i])].push_back("case " + std::to_string(i) + ":");
    labels[B->Position + static_cast<std::uint32_t>(def)].push_back("default:");
    for (const auto& [at, texts] : labels) {
        auto F = FirstAtOrAfter(std::next(B), at);
        for (const std::string& text : texts) InsertLine(F, kLineStatement, 9, at, text, 0);
    }
    // One less than end keeps the line in order before the code that follows, and makes a jump to
    // end pass the range's limit: 55 > 54 becomes a break.
    InsertLine(FirstAtOrAfter(std::next(B), end), kLineSwitchEnd, 0, end - 1, "", 0);
    B->Kind = kLineSwitch;
    B->Opcode = 0;
    B->Text = "switch(" + (B->Operands.empty() ? std::string() : B->Operands[0]->Text) + ")";
    B->EndPosition = end - 1;
}

// Keeps a stack of the loop and switch ranges around the current line and judges each remaining
// jump against the innermost. A jump that matches neither form stays a goto.
void CAvm2Decompiler::PassBreakContinue() {
    struct Open {
        // First and last position of an open range.
        std::uint32_t r, s;
    };
    std::vector<Open> open;
    for (auto p = Lines.begin(); p != Lines.end(); ++p) {
        while (!open.empty() && open.back().s < p->Position) open.pop_back();
        // An if does not catch break or continue, so its range is left out.
        if (p->EndPosition != 0 && p->Kind != kLineIf) open.push_back({p->Position, p->EndPosition});
        if (open.empty() || p->Opcode != 0x10) continue;
        const Open& cur = open.back();
        if (p->IsForwardJump()) {
            if (p->Target > cur.s) {
                p->Kind = kLineBreak;
                p->Opcode = 0;
                p->Text = "break;";
            } else {
                // A forward jump inside the range is a continue only if the first visible line at
                // its target is the one that ends the range, such as the loop's test.
                auto v = FirstAtOrAfter(p, p->Target);
                while (v != Lines.end() && IsHidden(*v)) ++v;
                if (v != Lines.end() && v->Position == cur.s) {
                    p->Kind = kLineContinue;
                    p->Opcode = 0;
                    p->Text = "continue;";
                }
            }
        } else if (p->IsBackwardJump() && cur.r >= p->Target) {
            p->Kind = kLineContinue;
            p->Opcode = 0;
            p->Text = "continue;";
        }
    }
}

// Works in two steps: forward conditional branches first become if blocks with an end line each,
// then a second walk drops blocks that do not nest and turns a jump at the end of a block into
// else.
void CAvm2Decompiler::PassIfElse() {
    for (auto p = Lines.begin(); p != Lines.end(); ++p) {
        if (!p->IsConditionalJump() || !p->IsForwardJump() || !Condition(*p)) continue;
        auto b = FirstAtOrAfter(p, p->Target);
        if (b == Lines.end()) continue;
        // A catch block that opened inside the if and ends where it ends
        // closes first.
        if (b->Kind == kLineCatchEnd) {
            // Counts the catches opened since the branch, so that only their end lines are stepped
            // over and the if closes outside them.
            int open = 0;
            for (auto it = std::next(p); it != b; ++it) open += it->Kind == kLineCatch ? 1 : it->Kind == kLineCatchEnd ? -1 : 0;
            while (open > 0 && b != Lines.end() && b->Kind == kLineCatchEnd && b->Position == p->Target) {
                ++b;
                --open;
            }
        }
        // The branch skips the body when its condition holds, so the body runs under the negation.
        p->Operands[0] = CExprNode::Normalize(CExprNode::Negate(std::move(p->Operands[0])));
        p->Kind = kLineIf;
        p->Opcode = 0;
        p->Text = "if (" + p->Operands[0]->Text + ")";
        auto end = InsertLine(b, kLineIfEnd, 0, p->Target - 1, "// end if", p->Target);
        p->EndPosition = p->Target;
        p->Partner = &*end;
    }
    // The two stacks run in step: the open if lines and their end lines, innermost last.
    std::vector<CCodeLine*> ifs;
    std::vector<CCodeLine*> ends;
    for (auto a = Lines.begin(); a != Lines.end(); ++a) {
        while (!ends.empty() && ends.back()->Position <= a->Position) {
            ends.pop_back();
            if (!ifs.empty()) ifs.pop_back();
        }
        if (a->Kind == kLineIf && a->Partner) {
            // Blocks that cross cannot be printed as nested ones. If the outer ends at 29 and this
            // one at 49, both of its lines are hidden.
            if (!ends.empty() && ends.back()->Position < a->Partner->Position) {
                a->Kind = kLineHidden;
                a->Partner->Kind = kLineHidden;
            } else {
                ifs.push_back(&*a);
                ends.push_back(a->Partner);
            }
            continue;
        }
        // The jump is four bytes long, so this asks that it skips some code; it must also stand
        // directly before the innermost block's end line.
        if (a->Opcode != 0x10 || !(a->Position + 4 < a->Target)) continue;
        auto next = std::next(a);
        if (next == Lines.end() || next->Kind != kLineIfEnd || ends.empty() || ends.back() != &*next) continue;
        CCodeLine* endLine = ends.back();
        ends.pop_back();
        CCodeLine* ifLine = ifs.empty() ? nullptr : ifs.back();
        if (!ifs.empty()) ifs.pop_back();
        bool makeElse;
        // An end line already moved behind an else is not given a second one. Inside another block
        // the else must fit: with the outer end at 39, a jump to 40 qualifies and one to 44 does
        // not.
        if (ends.empty()) makeElse = endLine->Text.rfind("// end else if", 0) != 0;
        else makeElse = !(ends.back()->Position + 1 < a->Target);
        if (!makeElse) {
            a->Kind = kLineHidden;
            continue;
        }
        const std::uint32_t u = a->Target;
        a->Kind = kLineElse;
        a->Opcode = 0;
        a->Text = "else";
        auto dest = FirstAtOrAfter(std::next(next), u);
        // Splicing moves the end line behind the else body without reallocating it, so next,
        // endLine and the if's Partner still point to it. Its position is then updated to match
        // its new place.
        Lines.splice(dest, Lines, next);
        endLine->Position = u - 1;
        endLine->Target = u;
        endLine->Text = "// end else if";
        if (ifLine) {
            // The longer range lets PassElseIf see that an if with its own else still fills the
            // else block around it.
            ifLine->EndPosition = u;
            ifs.push_back(ifLine);
        }
        ends.push_back(endLine);
    }
}

// Joins an else with the if that opens it, when that if ends exactly where the else does; an if
// followed by more code in the else block is left nested.
void CAvm2Decompiler::PassElseIf() {
    for (auto s = Lines.begin(); s != Lines.end(); ++s) {
        if (s->Kind != kLineElse) continue;
        auto p3 = std::next(s);
        while (p3 != Lines.end() && IsHidden(*p3)) ++p3;
        if (p3 == Lines.end() || p3->Kind != kLineIf || p3->EndPosition != s->Target || !Condition(*p3)) continue;
        s->Kind = kLineHidden;
        p3->Kind = kLineElseIf;
        p3->Opcode = 0;
        p3->Operands[0] = CExprNode::Normalize(std::move(p3->Operands[0]));
        p3->Text = "else if (" + p3->Operands[0]->Text + ")";
        // Two blocks have become one, so one end line goes. For an else up to 60 both end lines
        // stand at 59; the first is hidden and the other closes the chain.
        for (auto e = s; e != Lines.end(); ++e) {
            if (e->Kind == kLineIfEnd && e->Position >= s->Target - 1) {
                e->Kind = kLineHidden;
                break;
            }
        }
    }
}
