// Measuring, wrapping and drawing the lines of an editor.

#include <algorithm>
#include <cstdlib>

#include "Tessel/editor/text/text_editor.h"

namespace {

// The text area of a line is inset this much in all from the box sides.
constexpr int kInsetLeft = 40;
constexpr int kInsetRight = 39;
// The two sides add up to 79, so a box 500 wide with no margins or indent leaves 421 for text.
constexpr int kInset = kInsetLeft + kInsetRight;
// Repeated wraps of one line end after this many rounds: a line whose
// measurements disagree with themselves (kerning that changes as characters
// move between lines) settles instead of moving a character back and forth.
constexpr int kMaxWrapRounds = 256;

// Wraps of the whole text repeated because the box widened during one: each
// pass can only widen it further, for a character its margins leave less room.
constexpr int kMaxWidenPasses = 8;

// Only a blank and a hyphen allow a break; Reflow uses this test both when it pushes text down and
// when it pulls text up.
bool IsBreakChar(char16_t c) { return c == u' ' || c == u'-'; }

}  // namespace

// The default maps a point to itself: both result points equal the input, and 1 is returned.
int ITextEditorHost::MapCaretPoint(CTextEditor&, int x, int y, int& x1, int& y1, int& x2, int& y2, int) {
    x1 = x2 = x;
    y1 = y2 = y;
    return 1;
}

// Compares the three low bytes one by one and ignores the top byte. A difference of 2 still counts
// as near: 0x000000 and 0x020202 match, 0x000000 and 0x030000 do not.
bool IsNearColour(std::uint32_t a, std::uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > 2) return false;
    }
    return true;
}

std::uint32_t ContrastColour(std::uint32_t colour, std::uint32_t background) {
    return IsNearColour(colour, background) ? 0x959595u : colour;
}

// ---- line layout ----

int CTextParagraph::IndexInOwner() const { return owner ? owner->FindLine(this) : -1; }

// The leading is added to each run's height before the tallest is taken, while the ascent is left
// without it. A line with no runs gets height 0.
void CTextParagraph::ComputeMetrics() {
    height = 0;
    ascent = 0;
    for (const auto& run : runs) {
        height = std::max(height, SaturateToInt((long long)leading + run->height));
        ascent = std::max(ascent, run->ascent);
    }
}

// Relies on the previous line's stored top and height, so those must be up to date first. The
// first line starts at 40.
void CTextParagraph::ComputeTop() {
    if (!owner) return;
    const int index = IndexInOwner();
    if (index <= 0) {
        top = 40;
        return;
    }
    const CTextParagraph& previous = *owner->lines[std::size_t(index - 1)];
    top = SaturateToInt((long long)previous.top + previous.height);
}

void CTextParagraph::UpdateTopsFrom() {
    if (!owner) return;
    const int index = IndexInOwner();
    if (index < 0) return;
    ComputeTop();
    // The tops below are chained from their neighbours directly, which spares the line search that
    // ComputeTop would do for each of them.
    for (std::size_t i = std::size_t(index) + 1; i < owner->lines.size(); ++i) {
        const CTextParagraph& previous = *owner->lines[i - 1];
        owner->lines[i]->top = SaturateToInt((long long)previous.top + previous.height);
    }
}

int CTextParagraph::GetTotalWidth() const {
    long long width = 0;
    for (const auto& run : runs) width += run->width;
    return SaturateToInt(width);
}

// Gives the x of the first character in the box. For right alignment (2), a box of 500 with no
// right margin and a text 100 wide gives 500 - 100 - 39 = 361, so the text ends at 461. Sums run
// in long long and are clamped only on return.
int CTextParagraph::GetStartX() const {
    const int boxWidth = owner ? owner->GetBoxWidth() : 0;
    switch (alignment) {
    case 1: {
        const long long room = std::llabs((long long)boxWidth - rightMargin - leftMargin - indent);
        return SaturateToInt((room + 1) / 2 + leftMargin + indent - GetTotalWidth() / 2 + kInsetLeft);
    }
    case 2:
        return SaturateToInt(std::llabs((long long)boxWidth) - rightMargin - GetTotalWidth() - kInsetRight);
    default:
        return SaturateToInt((long long)leftMargin + indent + kInsetLeft);
    }
}

int CTextParagraph::GetAvailableWidth() const {
    const int boxWidth = owner ? owner->GetBoxWidth() : 0;
    return SaturateToInt((long long)boxWidth - rightMargin - leftMargin - (startsParagraph ? indent : 0) - kInset);
}

// The result is a right coordinate, not a width, since the box's left edge is included. The 81 is
// two more than kInset: left 0, no margins or indent and a character 30 wide give 111.
int CTextParagraph::GetRequiredBoxRight(int width) const {
    const int left = owner ? owner->box.left : 0;
    return SaturateToInt((long long)left + leftMargin + rightMargin + (startsParagraph ? indent : 0) + width + 81);
}

// Adds the widths of the runs before runIndex; an index past the last run yields the end of the
// text.
int CTextParagraph::GetRunX(int runIndex) const {
    long long x = GetStartX();
    for (int i = 0; i < runIndex && i < int(runs.size()); ++i) x += runs[std::size_t(i)]->width;
    return SaturateToInt(x);
}

int CTextParagraph::GetColumnX(int column) const {
    if (runs.empty()) return GetStartX();
    const RunLocation where = LocateColumn(column);
    long long x = GetRunX(where.run);
    const CTextRun& run = *runs[std::size_t(where.run)];
    for (int i = 0; i < where.offset && i < int(run.advances.size()); ++i) x += run.advances[std::size_t(i)];
    return SaturateToInt(x);
}

// Here x counts from the start of the text, not from the box. The result is the column after the
// character that reaches x: with advances 10, 10, 10, an x of 15 gives column 2. HitTest differs,
// as it returns the column of the character under the point.
int CTextParagraph::GetColumnAtX(int x) const {
    long long width = 0;
    int before = 0;
    for (const auto& run : runs) {
        if (width + run->width >= x) {
            if (run->text.empty()) return GetLength();
            long long sum = width;
            for (std::size_t i = 0; i < run->advances.size(); ++i) {
                sum += run->advances[i];
                if (sum >= x) return before + int(i) + 1;
            }
            return before + run->GetLength();
        }
        width += run->width;
        before += run->GetLength();
    }
    return GetLength();
}

// Goes on to the last line because a changed height moves all lines below. A nonzero flush
// presents after each drawn line.
void CTextParagraph::RedrawFrom(int flush) {
    if (!owner) return;
    const int index = IndexInOwner();
    if (index < 0) return;
    for (std::size_t i = std::size_t(index); i < owner->lines.size(); ++i) owner->DrawLine(int(i), flush);
}

// Wraps this line against the next one until it is stable. Each round either pushes what overflows
// down to the following line or pulls fitting text up from a continuation line. Only this line is
// settled: the next may now overflow, so callers go on to it. Returns 1 if text moved; linesAdded
// counts inserted lines and is not lowered when lines are joined.
int CTextParagraph::Reflow(int& linesAdded, int& depth) {
    CTextEditor* editor = owner;
    if (!editor) return 0;
    struct Scope {
        CTextEditor* e;
        explicit Scope(CTextEditor* editor) : e(editor) { ++e->reflowing; }
        ~Scope() { --e->reflowing; }
    } scope(editor);
    ++depth;
    MergeRuns();
    int changed = 0;
    for (int round = 0; round < kMaxWrapRounds; ++round) {
        const int index = IndexInOwner();
        if (index < 0) break;
        const int available = GetAvailableWidth();
        // A box narrower than its margins and insets leaves no room: the
        // line stays as it is and counts as stable, so callers that repeat
        // the wrap until it settles end.
        if (available < 0) break;
        // Width and length are taken again in each round, since the round before may have moved
        // text in or out.
        const int total = GetTotalWidth();
        const int length = GetLength();
        const bool isLast = std::size_t(index) + 1 >= editor->lines.size();

        if (total > available) {
            // Overflow: the first character whose running width exceeds
            // the room, and whether one character alone is too wide.
            long long sum = 0;
            int overflowColumn = -1;
            int tooWide = -1;
            int before = 0;
            // The indent is left out on purpose: a character that fails to fit only because of it
            // can move to a continuation line. Where there is no indent, available equals this
            // value, so a first character that overflows is also too wide and widens the box
            // instead of being pushed down forever.
            const long long widest = (long long)editor->GetBoxWidth() - rightMargin - leftMargin - kInset;
            for (const auto& run : runs) {
                // Runs that fit whole are skipped; only the run that crosses the limit is walked.
                // With 100 available and advances 40, 40, 40 the sum reaches 120 at the third
                // character, so the overflow column is 2.
                if (overflowColumn < 0 && sum + run->width > available) {
                    long long cumulative = sum;
                    for (std::size_t i = 0; i < run->advances.size(); ++i) {
                        const int advance = run->advances[i];
                        if (advance > widest) {
                            tooWide = advance;
                            break;
                        }
                        cumulative += advance;
                        if (cumulative > available) {
                            overflowColumn = before + int(i);
                            break;
                        }
                    }
                    if (tooWide >= 0 || overflowColumn >= 0) break;
                }
                sum += run->width;
                before += run->GetLength();
            }
            if (tooWide >= 0) {
                // The room asked for is the room measured above, between the
                // margins: a negative first-line indent gives none of it.
                const int negativeIndent = startsParagraph ? std::min(indent, 0) : 0;
                // With left 0, no margins, an indent of -20 and a character 60 wide,
                // GetRequiredBoxRight gives 121, and taking off the negative indent makes it 141.
                editor->WidenBoxMerged(SaturateToInt((long long)GetRequiredBoxRight(tooWide) - negativeIndent));
                // If the box did not grow enough, another round would measure the same thing, so
                // the wrap ends here; otherwise the line is measured again in the wider box.
                if ((long long)editor->GetBoxWidth() - rightMargin - leftMargin - kInset < tooWide) break;
                continue;
            }
            // The run widths exceed the room but no character was found to cross it, so there is
            // no place to cut.
            if (overflowColumn < 0) break;

            // The break: after the nearest blank or hyphen at or before the
            // overflow, else at the overflow itself.
            const std::u16string text = GetText();
            int breakAt = overflowColumn;
            for (int k = overflowColumn; k >= 0; --k) {
                if (IsBreakChar(text[std::size_t(k)])) {
                    // In "ab cd" with the overflow at column 4, the blank at 2 puts the break at
                    // 3: "ab " stays and "cd" moves. A break character that ends the line moves
                    // down itself, since a break after it would move nothing and the round would
                    // repeat. One at column 0 is no use as a break and leaves the cut at the
                    // overflow.
                    if (k != 0) breakAt = (k + 1 == length) ? k : k + 1;
                    break;
                }
            }

            // The line that takes the rest.
            CTextParagraph* targetLine = nullptr;
            bool inserted = false;
            // The rest may join the next line only if that line continues the same paragraph;
            // otherwise a continuation line is put in between, with this line's alignment, leading
            // and margins.
            if (isLast || editor->lines[std::size_t(index) + 1]->startsParagraph) {
                auto fresh = std::make_unique<CTextParagraph>(editor, 0, alignment, leading, leftMargin,
                                                              rightMargin, 0);
                targetLine = fresh.get();
                editor->lines.insert(editor->lines.begin() + index + 1, std::move(fresh));
                // Positions below the new line shift first. Done after the step that moves
                // positions off this line, it would push those one line too far.
                if (!isLast)
                    editor->AdjustPositions([&](TextPos& p) {
                        if (p.line > index) ++p.line;
                    });
                inserted = true;
                ++linesAdded;
            } else {
                targetLine = editor->lines[std::size_t(index) + 1].get();
                // Positions already in the next line make room for the text put before them. This
                // must precede the step below, or positions arriving from this line would be
                // shifted as well.
                const int moved = length - breakAt;
                editor->AdjustPositions([&](TextPos& p) {
                    if (p.line == index + 1) p.column += moved;
                });
            }
            // A position exactly at the break goes along with the text and lands at column 0 of
            // the next line.
            editor->AdjustPositions([&](TextPos& p) {
                if (p.line == index && p.column >= breakAt) {
                    p.line = index + 1;
                    p.column -= breakAt;
                }
            });

            // Runs behind the break move over whole, last one first, so that prepending keeps
            // their order. The rest of the split run then goes in front of them.
            const RunLocation where = LocateColumn(breakAt);
            while (int(runs.size()) > where.run + 1) targetLine->PrependRun(TakeRun(int(runs.size()) - 1));
            CTextRun& breakRun = *runs[std::size_t(where.run)];
            auto [keep, rest] = breakRun.SplitAt(where.offset);
            // The split run stays in place even when nothing of it is kept, so this line still has
            // a run after a break at column 0.
            breakRun.text = keep ? keep->text : std::u16string();
            if (rest) targetLine->PrependRun(std::move(rest));
            // An advance depends on the character that follows, so the cut can change widths on
            // both sides of it.
            for (auto& run : runs) run->Measure();
            for (auto& run : targetLine->runs) run->Measure();

            MergeRuns();
            UpdateTopsFrom();
            ComputeMetrics();
            targetLine->ComputeMetrics();
            if (inserted) targetLine->ComputeTop();
            // The line is wrapped again in the next round (iteration rather
            // than recursion, so that a long text cannot exhaust the stack).
            changed = 1;
            continue;
        }

        // Pull back from a continuation line.
        if (isLast) break;
        CTextParagraph& next = *editor->lines[std::size_t(index) + 1];
        if (next.startsParagraph) break;
        // Counts how many characters at the head of the next line would fit behind this line's
        // present text.
        const int nextLength = next.GetLength();
        int fitted = 0;
        long long width = total;
        bool stop = false;
        for (const auto& run : next.runs) {
            for (std::size_t i = 0; i < run->advances.size() && i < run->text.size(); ++i) {
                if (width + run->advances[i] > available) {
                    stop = true;
                    break;
                }
                width += run->advances[i];
                ++fitted;
            }
            if (stop) break;
        }
        // The whole continuation line fits, so its runs move up and the line is erased. An empty
        // continuation line also ends here, as 0 fitted equals its length. The reference next is
        // invalid after the erase.
        if (fitted >= nextLength) {
            const int shift = length;
            while (!next.runs.empty()) AppendRun(next.TakeRun(0));
            editor->lines.erase(editor->lines.begin() + index + 1);
            // A caret at column 2 of the erased line, joined to a line of 5 characters, ends at
            // column 7; lines further down move up by one.
            editor->AdjustPositions([&](TextPos& p) {
                if (p.line == index + 1) {
                    p.line = index;
                    p.column += shift;
                } else if (p.line > index + 1) {
                    --p.line;
                }
            });
            SettleAfterPull();
            changed = 1;
            continue;
        }
        if (fitted == 0) break;
        const std::u16string nextText = next.GetText();
        int pulled = -1;
        // Only text up to the last break character that fits is pulled. If "to b" fits from "to
        // be", the blank at 2 gives 3, and "to " moves up. A break character at column 0 gives 0,
        // and nothing moves.
        for (int k = fitted - 1; k >= 0; --k) {
            if (IsBreakChar(nextText[std::size_t(k)])) {
                pulled = k == 0 ? 0 : k + 1;
                break;
            }
        }
        if (pulled == 0) break;
        if (pulled < 0) {
            const std::u16string own = GetText();
            // No break lies in the part that fits. If this line ends with a break character, the
            // next starts with a word that does not fit and stays there. Otherwise a word was cut
            // between the lines, and as much of it as fits is joined back: "abc" and "defgh" with
            // 2 fitting become "abcde" and "fgh".
            if (!own.empty() && IsBreakChar(own.back())) break;
            pulled = fitted;
        }
        // Whole runs before the split go up from the front, which leaves the split run first in
        // the next line. Since fewer characters than the line holds are pulled, some text remains
        // there.
        const RunLocation split = next.LocateColumn(pulled);
        for (int i = 0; i < split.run; ++i) AppendRun(next.TakeRun(0));
        CTextRun& splitRun = *next.runs.front();
        auto [head, tail] = splitRun.SplitAt(split.offset);
        if (head) AppendRun(std::move(head));
        splitRun.text = tail ? tail->text : std::u16string();
        for (auto& run : next.runs) run->Measure();
        next.MergeRuns();
        next.ComputeMetrics();
        const int shift = length;
        // Positions in the pulled part follow it up, behind the old length of this line; the
        // others slide left, so one exactly at the split ends at column 0.
        editor->AdjustPositions([&](TextPos& p) {
            if (p.line != index + 1) return;
            if (p.column < pulled) {
                p.line = index;
                p.column += shift;
            } else {
                p.column -= pulled;
            }
        });
        SettleAfterPull();
        changed = 1;
    }
    --depth;
    if (!changed) return 0;
    MergeRuns();
    // The adjustments above changed only the stored caret column and line, so the caret is placed
    // again from them.
    editor->MoveCaret(editor->caretColumn, editor->caretLine, 1);
    return 1;
}

// Measuring comes first because the old last character now has a new neighbour, which can change
// its advance. The line that gave up the text is handled by Reflow.
void CTextParagraph::SettleAfterPull() {
    for (auto& run : runs) run->Measure();
    MergeRuns();
    UpdateTopsFrom();
    ComputeMetrics();
}

// Wraps from the paragraph's first line, whichever of its lines this is called on, so text can
// flow up as well as down.
int CTextParagraph::ReflowParagraph() {
    CTextEditor* editor = owner;
    if (!editor) return 0;
    int index = IndexInOwner();
    if (index < 0) return 0;
    index = editor->GetParagraphStartLine(index);
    int changed = 0;
    int added = 0, depth = 0;
    changed |= editor->lines[std::size_t(index)]->Reflow(added, depth);
    // The line count is read again at each step, as Reflow inserts and erases lines behind the one
    // it wraps. Text pushed down is thus wrapped in turn until the next paragraph begins.
    for (std::size_t i = std::size_t(index) + 1; i < editor->lines.size() && !editor->lines[i]->startsParagraph;
         ++i) {
        added = 0;
        depth = 0;
        changed |= editor->lines[i]->Reflow(added, depth);
    }
    if (changed) editor->RedrawAll(0);
    editor->MoveCaret(editor->caretColumn, editor->caretLine, 0);
    return changed;
}

// ---- editor layout ----

int CTextEditor::GetCharAdvance(char16_t c, char16_t next, const CTextFormat& format) const {
    return m_host ? m_host->GetCharAdvance(*this, c, next, format) : 0;
}

void CTextEditor::GetFontMetrics(const CTextRun& run, int& height, int& ascent) const {
    height = ascent = 0;
    if (m_host) m_host->GetFontMetrics(*this, run, height, ascent);
}

void CTextEditor::Present() {
    if (m_host) m_host->Present(*this);
}

void CTextEditor::RedrawAll(int flag) {
    if (m_host) m_host->RedrawAll(*this, flag);
}

// The run and line pointers are reset with the lines, since they would otherwise point to
// destroyed objects. The editor is left with no lines at all.
void CTextEditor::ClearParagraphs() {
    ClearHistory();
    lines.clear();
    currentRun = nullptr;
    currentLine = nullptr;
    caretColumn = caretOffset = caretLine = 0;
    anchor = end = shiftAnchor = TextPos{};
    caret.StopBlink();
}

// The hint only saves time: an index is returned only after the pointer at it has been compared.
// Returns -1 for a line not in the list.
int CTextEditor::FindLine(const CTextParagraph* line) const {
    // Edits ask for the same few lines again and again: try the last one
    // found and its neighbours before searching.
    for (std::size_t i = m_lineHint > 0 ? m_lineHint - 1 : 0; i < lines.size() && i <= m_lineHint + 1; ++i)
        if (lines[i].get() == line) return int(m_lineHint = i);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].get() == line) return int(m_lineHint = i);
    return -1;
}

int CTextEditor::GetParagraphStartLine(int line) const {
    if (lines.empty()) return 0;
    line = std::clamp(line, 0, int(lines.size()) - 1);
    while (line > 0 && !lines[std::size_t(line)]->startsParagraph) --line;
    return line;
}

// Gives the end column for the caret's line. Where the paragraph goes on below, the column after
// the last character is the same place in the text as column 0 of the next line, so the one before
// it is used: "ab " followed by "cd" gives 2. If the next line begins with a blank, the full
// length stands.
int CTextEditor::GetLineEndColumn() const {
    if (lines.empty()) return 0;
    const int index = std::clamp(caretLine, 0, int(lines.size()) - 1);
    const CTextParagraph& line = *lines[std::size_t(index)];
    const int length = line.GetLength();
    if (std::size_t(index) + 1 >= lines.size()) return length;
    const CTextParagraph& next = *lines[std::size_t(index) + 1];
    if (next.startsParagraph) return length;
    const std::u16string text = next.GetText();
    if (!text.empty() && text.front() == u' ') return length;
    return std::max(length - 1, 0);
}

int CTextEditor::GetWidestAdvance() const {
    int widest = 0;
    for (const auto& line : lines)
        for (const auto& run : line->runs)
            for (int advance : run->advances) widest = std::max(widest, advance);
    // The added 1 keeps the result at 1 or more, even with no text.
    return widest + 1;
}

int CTextEditor::GetTotalHeight() const {
    int total = 0;
    for (const auto& line : lines) total += line->height;
    return total;
}

TextPos CTextEditor::HitTest(int x, int y) const {
    TextPos pos;
    if (lines.empty()) return pos;
    if (y >= 0) {
        long long sum = 0;
        pos.line = int(lines.size()) - 1;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (y >= sum && y < sum + lines[i]->height) {
                pos.line = int(i);
                break;
            }
            sum += lines[i]->height;
        }
    }
    const CTextParagraph& line = *lines[std::size_t(pos.line)];
    long long start = line.GetStartX();
    if (x < start) return pos;
    int before = 0;
    for (const auto& run : line.runs) {
        if (x >= start && x < start + run->width) {
            long long charStart = start;
            for (std::size_t i = 0; i < run->advances.size(); ++i) {
                // The ranges are half open, so a point on the border between two characters
                // belongs to the right one.
                if (x >= charStart && x < charStart + run->advances[i]) {
                    pos.column = before + int(i);
                    return pos;
                }
                charStart += run->advances[i];
            }
            pos.column = before + run->GetLength();
            return pos;
        }
        start += run->width;
        before += run->GetLength();
    }
    pos.column = line.GetLength();
    return pos;
}

// The rectangle covers the character at the column and is as high as the line. At the end of the
// line there is no such character, and the width is 0.
CElementRect CTextEditor::GetCaretRect(int column, int lineIndex) const {
    CElementRect rect;
    if (lines.empty()) return rect;
    lineIndex = std::clamp(lineIndex, 0, int(lines.size()) - 1);
    const CTextParagraph& line = *lines[std::size_t(lineIndex)];
    column = std::clamp(column, 0, line.GetLength());
    const int x = line.GetColumnX(column);
    int width = 0;
    int before = 0;
    for (const auto& run : line.runs) {
        if (column >= before && column < before + run->GetLength()) {
            const std::size_t i = std::size_t(column - before);
            if (i < run->advances.size()) width = run->advances[i];
            break;
        }
        before += run->GetLength();
    }
    rect = CElementRect{x, line.top, SaturateToInt((long long)x + width),
                        SaturateToInt((long long)line.top + line.height)};
    return rect;
}

// Clears the strip to white before the characters are drawn, so that remains of the old text
// vanish. The positions come from the stored tops and advances, so the line must be measured and
// placed beforehand.
void CTextEditor::DrawLine(int index, int flush) {
    if (noDraw || !m_host || index < 0 || std::size_t(index) >= lines.size()) return;
    const CTextParagraph& line = *lines[std::size_t(index)];
    m_host->FillRect(*this, 0, line.top, SaturateToInt(std::llabs((long long)GetBoxWidth()) + 1), line.height, 0xFFFFFF,
                     0);
    long long x = line.GetStartX();
    int column = 0;
    for (const auto& run : line.runs) {
        for (std::size_t i = 0; i < run->text.size(); ++i) {
            // A character without a measured advance is still drawn, with width 0.
            const int advance = i < run->advances.size() ? run->advances[i] : 0;
            m_host->DrawChar(*this, SaturateToInt(x), line.top, advance, run->height, run->ascent, line.ascent, line.height,
                             run->text[i], *run, column, index, 0);
            x += advance;
            ++column;
        }
    }
    if (flush) Present();
}

// The lines are drawn unflushed and presented once at the end. Both ends are clamped, so a range
// wholly outside the text draws the nearest line.
void CTextEditor::RedrawLines(int first, int last, int flush) {
    if (lines.empty()) return;
    first = std::clamp(first, 0, int(lines.size()) - 1);
    last = std::clamp(last, 0, int(lines.size()) - 1);
    for (int i = first; i <= last; ++i) DrawLine(i, 0);
    if (flush) Present();
}

void CTextEditor::ReflowAll() {
    // A character too wide for the box widens it during the wrap; the lines
    // wrapped before that are wrapped again in the wider box.
    for (int pass = 0; pass < kMaxWidenPasses; ++pass) {
        const int width = GetBoxWidth();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            int added = 0, depth = 0;
            lines[i]->Reflow(added, depth);
        }
        // An unchanged width means that all lines were wrapped in the same box, so no further pass
        // is needed.
        if (GetBoxWidth() == width) break;
    }
}

// Keeps the caret and both ends of the selection on the same text when lines are split or joined.
// The rule runs on each position once and must expect it as it was before the change.
void CTextEditor::AdjustPositions(const std::function<void(TextPos&)>& rule) {
    TextPos caretPos{caretColumn, caretLine};
    rule(caretPos);
    caretColumn = caretPos.column;
    caretLine = caretPos.line;
    rule(anchor);
    rule(end);
}

// The source must not be the editor's own list, which is emptied before the source is read.
void CTextEditor::LoadLines(const LineVector& source, const CElementRect& newBox) {
    lines.clear();
    box = newBox;
    for (const auto& line : source) lines.push_back(line->Clone(this));
    // An empty source still yields one empty line with a run, since the code below uses the first
    // line unchecked.
    if (lines.empty()) {
        auto line = std::make_unique<CTextParagraph>(this, 1, paragraphDefaults.alignment,
                                                     paragraphDefaults.leading, 0, 0, 0);
        line->AppendRun(std::make_unique<CTextRun>(currentFormat, std::u16string()));
        lines.push_back(std::move(line));
    }
    lines.front()->UpdateTopsFrom();
    if (lines.front()->GetFirstRun()) currentFormat = lines.front()->GetFirstRun()->GetFormat();
    anchor = end = TextPos{};
    caretColumn = caretLine = 0;
    // Reflow moves the caret after a change; the counter is raised while the lines are still being
    // settled, and the caret is set once afterwards.
    ++noCaretUpdate;
    ReflowAll();
    // Wrapping can add, join and resize lines, so the tops are stacked again. The first line is
    // still there, as Reflow erases only lines after the one it wraps.
    lines.front()->UpdateTopsFrom();
    --noCaretUpdate;
    MoveCaret(0, 0, 1);
    ClearHistory();
}
