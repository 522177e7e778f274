// The editor's undo store, caret, selection, navigation and editing
// operations.

#include "Tessel/editor/text/text_editor.h"

#include <algorithm>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/editor/text/text_edit_actions.h"
#include "platform/text.h"

// ---- undo store ----

void CTextEditActionGroup::Execute() {
    for (auto& action : actions) action->Execute();
}

void CTextEditActionGroup::Unexecute() {
    // Goes backwards because an action's positions describe the text as the actions before it left
    // it. Undone in forward order, they would select the wrong range.
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) (*it)->Unexecute();
}

void CTextEditActionGroup::AddAndExecute(std::unique_ptr<CTextEditActionBase> action) {
    // The pointer is taken before the move empties the argument. It stays good if running the
    // action adds more to this group, since the vector holds pointers and the action itself does
    // not move.
    CTextEditActionBase* added = action.get();
    actions.push_back(std::move(action));
    added->Execute();
}

void CTextEditActionGroup::Add(std::unique_ptr<CTextEditActionBase> action) { actions.push_back(std::move(action)); }

CTextEditBase::~CTextEditBase() { ClearHistory(); }

void CTextEditBase::ClearHistory() {
    changed = 0;
    while (!undo.empty()) undo.pop_back();
    while (!redo.empty()) redo.pop_back();
}

// Records a step without running it, for groups whose actions ran while they were being built.
void CTextEditBase::PushUndo(std::unique_ptr<CTextEditActionBase> action) {
    if (!action) return;
    undo.push_back(std::move(action));
    // The steps waiting for redo hold positions in a text that the new step has just replaced, so
    // they can no longer be applied.
    redo.clear();
    changed = 1;
}

// The step is on the undo list before it runs. If it needs a wider box while running, JoinLastStep
// then finds it as the newest step and puts both into one group. The raw pointer survives this,
// because just the ownership passes to the group.
void CTextEditBase::ExecuteAction(std::unique_ptr<CTextEditActionBase> action) {
    if (!action) return;
    CTextEditActionBase* pushed = action.get();
    PushUndo(std::move(action));
    pushed->Execute();
}

void CTextEditBase::ExecuteMerged(std::unique_ptr<CTextEditActionBase> action) { JoinLastStep(std::move(action)); }

void CTextEditBase::AppendToLastStep(std::unique_ptr<CTextEditActionBase> action) { JoinLastStep(std::move(action)); }

// The newest step and the new one become one step that keeps them in the
// order they ran, so undoing it goes back through them newest first.
void CTextEditBase::JoinLastStep(std::unique_ptr<CTextEditActionBase> action) {
    if (!action) return;
    // A step being undone or redone may ask again for what it asked when it
    // first ran (a wider box): the step itself holds that part already, and
    // runs it in its turn.
    if (m_replaying) return;
    // With nothing to join, the action becomes a step of its own.
    if (undo.empty()) {
        ExecuteAction(std::move(action));
        return;
    }
    CTextEditActionBase* newest = undo.back().get();
    // The static_cast below relies on kind 1 being returned by CTextEditActionGroup alone.
    if (newest->GetKind() == 1) {
        static_cast<CTextEditActionGroup*>(newest)->AddAndExecute(std::move(action));
        return;
    }
    // The newest step is taken out, wrapped and pushed again, so the number of undo steps stays
    // the same. It is added with Add and not AddAndExecute because it has run already, or is
    // running at this moment.
    std::unique_ptr<CTextEditActionBase> previous = std::move(undo.back());
    undo.pop_back();
    auto group = std::make_unique<CTextEditActionGroup>();
    group->Add(std::move(previous));
    CTextEditActionGroup* joined = group.get();
    // The group must be in the list before the new action runs, so that a further request made by
    // that action joins this same group.
    PushUndo(std::move(group));
    joined->AddAndExecute(std::move(action));
}

// The step changes lists before it runs. Its edits may ask for a wider box, and m_replaying makes
// JoinLastStep ignore that. Without the counter the request could reach PushUndo, whose
// redo.clear() would destroy the step in the middle of its own Unexecute.
void CTextEditBase::Undo() {
    if (undo.empty()) return;
    std::unique_ptr<CTextEditActionBase> action = std::move(undo.back());
    undo.pop_back();
    CTextEditActionBase* moved = action.get();
    redo.push_back(std::move(action));
    ++m_replaying;
    moved->Unexecute();
    --m_replaying;
}

// Calls Execute directly and not through ExecuteAction, which would clear the steps still waiting
// for redo.
void CTextEditBase::Redo() {
    if (redo.empty()) return;
    std::unique_ptr<CTextEditActionBase> action = std::move(redo.back());
    redo.pop_back();
    CTextEditActionBase* moved = action.get();
    undo.push_back(std::move(action));
    ++m_replaying;
    moved->Execute();
    --m_replaying;
}

// ---- caret ----

void CTextCaret::StartBlink(CTextEditor* owner, int left, int topY, int widthPixels, int heightTwips) {
    // A caret that is blinking keeps its owner and place; a new start takes effect after
    // StopBlink.
    if (blinking) return;
    editor = owner;
    x = left;
    y = topY;
    width = widthPixels;
    height = heightTwips;
    // The callback holds a pointer to this caret, so the caret has to outlive the timer or stop it
    // first.
    if (editor && editor->GetHost()) editor->GetHost()->StartBlinkTimer([this] { Toggle(); });
    blinking = 1;
    enabled = 1;
}

// The editor pointer stays set, so MoveCaret goes on reporting caret positions to the host after
// the blinking has stopped.
void CTextCaret::StopBlink() {
    if (!blinking) return;
    if (editor && editor->GetHost()) editor->GetHost()->StopBlinkTimer();
    blinking = 0;
}

void CTextCaret::Toggle() {
    if (!enabled || !editor || !editor->GetHost()) return;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The point is mapped on each call, so the line is drawn for the current view. The last
    // argument 0 is what MoveCaret passes when it must not scroll.
    editor->GetHost()->MapCaretPoint(*editor, x, y, x1, y1, x2, y2, 0);
    editor->GetHost()->InvertCaretLine(x1, y1, x2, y2, width);
}

// ---- iterator ----

void CTextIterator::SetAt(int lineIndex, int column) {
    // Places the iterator on the character that follows the column. With runs "ab" and "cd", a
    // location of run 0, offset 2 becomes run 1, offset 0. A line out of range leaves it in a
    // state that AtEnd reports as the end.
    line = lineIndex;
    run = 0;
    index = 0;
    if (line < 0 || std::size_t(line) >= m_editor->lines.size()) return;
    const CTextParagraph& paragraph = *m_editor->lines[std::size_t(line)];
    if (paragraph.runs.empty()) return;
    const RunLocation where = paragraph.LocateColumn(column);
    run = where.run;
    index = where.offset;
    if (index >= paragraph.runs[std::size_t(run)]->GetLength()) {
        if (std::size_t(run) + 1 < paragraph.runs.size()) {
            ++run;
            index = 0;
        } else {
            // At the end of the line's last run, Next looks on the wrapped lines below. If the
            // paragraph has no more text, the iterator stays behind the last character.
            Next();
        }
    }
}

// Moves one character on within the paragraph and skips empty runs and lines. On false it stands
// behind the last character, where GetChar gives 0 and AtEnd is true.
bool CTextIterator::Next() {
    const auto& lines = m_editor->lines;
    if (line < 0 || std::size_t(line) >= lines.size()) return false;
    const CTextParagraph* paragraph = lines[std::size_t(line)].get();
    // The run index must be valid here, so this needs a line that has at least one run.
    if (index + 1 < paragraph->runs[std::size_t(run)]->GetLength()) {
        ++index;
        return true;
    }
    for (std::size_t r = std::size_t(run) + 1; r < paragraph->runs.size(); ++r)
        if (paragraph->runs[r]->GetLength() > 0) {
            run = int(r);
            index = 0;
            return true;
        }
    for (std::size_t l = std::size_t(line) + 1; l < lines.size() && !lines[l]->startsParagraph; ++l)
        for (std::size_t r = 0; r < lines[l]->runs.size(); ++r)
            if (lines[l]->runs[r]->GetLength() > 0) {
                line = int(l);
                run = int(r);
                index = 0;
                return true;
            }
    // Past the paragraph's last character.
    index = paragraph->runs[std::size_t(run)]->GetLength();
    return false;
}

// The counterpart of Next, but on false the iterator does not move and still stands on the
// paragraph's first character.
bool CTextIterator::Prev() {
    const auto& lines = m_editor->lines;
    if (line < 0 || std::size_t(line) >= lines.size()) return false;
    if (index > 0) {
        --index;
        return true;
    }
    const CTextParagraph* paragraph = lines[std::size_t(line)].get();
    for (int r = run - 1; r >= 0; --r)
        if (paragraph->runs[std::size_t(r)]->GetLength() > 0) {
            run = r;
            index = paragraph->runs[std::size_t(r)]->GetLength() - 1;
            return true;
        }
    if (paragraph->startsParagraph) return false;
    for (int l = line - 1; l >= 0; --l) {
        const CTextParagraph* previous = lines[std::size_t(l)].get();
        for (int r = int(previous->runs.size()) - 1; r >= 0; --r)
            if (previous->runs[std::size_t(r)]->GetLength() > 0) {
                line = l;
                run = r;
                index = previous->runs[std::size_t(r)]->GetLength() - 1;
                return true;
            }
        // Tested after the runs of that line were searched, so the paragraph's first line is still
        // included and the one before it is not.
        if (previous->startsParagraph) break;
    }
    return false;
}

char16_t CTextIterator::GetChar() const {
    const auto& lines = m_editor->lines;
    if (line < 0 || std::size_t(line) >= lines.size()) return 0;
    const CTextParagraph& paragraph = *lines[std::size_t(line)];
    if (std::size_t(run) >= paragraph.runs.size()) return 0;
    const CTextRun& r = *paragraph.runs[std::size_t(run)];
    return index < r.GetLength() ? r.text[std::size_t(index)] : 0;
}

bool CTextIterator::AtEnd() const {
    const auto& lines = m_editor->lines;
    if (line < 0 || std::size_t(line) >= lines.size()) return true;
    const CTextParagraph& paragraph = *lines[std::size_t(line)];
    if (std::size_t(run) >= paragraph.runs.size()) return true;
    return index >= paragraph.runs[std::size_t(run)]->GetLength();
}

// Gives the column behind the current character: the first character of a line yields column 1.
// This suits a selection's end; for its start the caller subtracts 1.
TextPos CTextIterator::GetPosition() const {
    const auto& lines = m_editor->lines;
    if (line < 0 || std::size_t(line) >= lines.size()) return TextPos{index + 1, line};
    return TextPos{lines[std::size_t(line)]->GetRunOffset(run) + index + 1, line};
}

// ---- editor ----

CTextEditor::CTextEditor(ITextEditorHost* host)
    : defaultFormat("Times New Roman", 480, 0, 0, 0, 0, 0, "", ""), m_host(host) {}

CTextEditor::~CTextEditor() { ClearParagraphs(); }

// Nested updates map the caret once, at the outermost end, and with scrolling allowed. An extra
// call leaves the count at 0, so it cannot go negative and upset later updates.
void CTextEditor::EndUpdate() {
    if (--updateCount <= 0) {
        updateCount = 0;
        if (m_host) {
            int x1, y1, x2, y2;
            m_host->MapCaretPoint(*this, caret.x, caret.y, x1, y1, x2, y2, 1);
        }
    }
}

// Sets the caret's line, run, offset, format and rectangle together, and leaves the selection
// alone. Code that changes lines or runs has to call it afterwards, since currentLine and
// currentRun point into them.
void CTextEditor::MoveCaret(int column, int lineIndex, int noScroll) {
    if (lines.empty()) return;
    lineIndex = std::clamp(lineIndex, 0, int(lines.size()) - 1);
    caretLine = lineIndex;
    currentLine = lines[std::size_t(lineIndex)].get();
    // A line without runs has no format or place to read, so the method ends here and leaves
    // currentFormat and the caret rectangle as they were.
    if (currentLine->runs.empty()) {
        currentRun = nullptr;
        caretColumn = caretOffset = 0;
        return;
    }
    const RunLocation where = currentLine->LocateColumn(column);
    currentRun = currentLine->runs[std::size_t(where.run)].get();
    caretOffset = where.offset;
    caretColumn = where.column;
    currentFormat = currentRun->GetFormat();
    // Column 0 of a wrapped line is the same place in the text as the end of the line above. The
    // format therefore comes from the run before the caret: after a bold word at the end of the
    // upper line, the current format is bold.
    if (caretColumn == 0 && !currentLine->startsParagraph && lineIndex > 0) {
        const CTextParagraph& previous = *lines[std::size_t(lineIndex) - 1];
        if (previous.GetLastRun()) currentFormat = previous.GetLastRun()->GetFormat();
    }
    const CElementRect rect = GetCaretRect(caretColumn, caretLine);
    caret.x = rect.left;
    caret.y = rect.top;
    // The leading is taken out of the height: 500 with a leading of 40 gives 461. The sum is
    // formed in a wider type so that extreme values saturate and do not wrap round.
    caret.height = SaturateToInt((long long)currentLine->height - currentLine->leading + 1);
    caret.width = 2;
    // noCaretUpdate holds back just this host call. The fields above are up to date even inside a
    // larger operation.
    if (caret.editor && m_host && noCaretUpdate == 0) {
        int x1, y1, x2, y2;
        m_host->MapCaretPoint(*this, caret.x, caret.y, x1, y1, x2, y2, noScroll ? 0 : 1);
    }
}

TextPos CTextEditor::ClampPosition(int column, int lineIndex) const {
    if (lines.empty()) return TextPos{};
    if (lineIndex < 0) lineIndex = 0;
    if (lineIndex >= int(lines.size())) {
        lineIndex = int(lines.size()) - 1;
        column = lines.back()->GetLength();
    }
    column = std::clamp(column, 0, lines[std::size_t(lineIndex)]->GetLength());
    return TextPos{column, lineIndex};
}

// The host is told before and after the change, so at the first call it can still see the old
// selection. The caret is not moved.
void CTextEditor::SetSelection(int anchorColumn, int anchorLine, int endColumn, int endLine) {
    if (m_host) m_host->BeforeSelectionChange(*this);
    TextPos a = ClampPosition(anchorColumn, anchorLine);
    TextPos e = ClampPosition(endColumn, endLine);
    // Keeps anchor at or before end, which the editing code needs. The side on which a selection
    // was begun is therefore lost here and is kept in shiftAnchor.
    if (e.line < a.line || (e.line == a.line && e.column < a.column)) std::swap(a, e);
    anchor = a;
    end = e;
    Present();
    if (m_host) m_host->OnSelectionChanged(*this);
}

void CTextEditor::GetSelection(TextPos& anchorOut, TextPos& endOut) const {
    anchorOut = anchor;
    endOut = end;
}

bool CTextEditor::IsSelectionEmpty() const { return anchor == end; }

void CTextEditor::CollapseToCaret() { SetSelection(caretColumn, caretLine, caretColumn, caretLine); }

void CTextEditor::CollapseSelection(int flush) {
    if (IsSelectionEmpty()) return;
    // The old end line is needed after end is overwritten, to redraw the lines that lose their
    // highlight.
    const int oldEndLine = end.line;
    end = anchor;
    RedrawLines(anchor.line, oldEndLine, flush);
    if (m_host) m_host->OnSelectionChanged(*this);
}

void CTextEditor::ApplyShiftRule(TextPos before, TextPos after, bool shift) {
    if (shift) {
        // The first shifted move fixes the starting point and later ones keep it, so a selection
        // can shrink and turn round. From column 5, two shifted steps right select 5 to 7; three
        // steps left then end with 4 to 5.
        if (IsSelectionEmpty()) shiftAnchor = before;
        SetSelection(shiftAnchor.column, shiftAnchor.line, after.column, after.line);
    } else {
        SetSelection(after.column, after.line, after.column, after.line);
    }
}

void CTextEditor::OnKeyDown(int key) {
    if (!editingActive) return;
    // The range test needs kEnd to be the lowest and kDown the highest of the key codes.
    if (key < TextKey::kEnd || key > TextKey::kDown) return;
    NavigateKey(key, 1);
    caret.Toggle();
}

void CTextEditor::NavigateKey(int key, int shiftAllowed) {
    if (lines.empty()) return;
    const bool shift = shiftAllowed && m_host && m_host->IsShiftDown();
    // Taken before the caret moves, because ApplyShiftRule needs the old place as the start of a
    // new shifted selection.
    const TextPos before{caretColumn, caretLine};
    switch (key) {
    case TextKey::kEnd:
        MoveToLineEnd();
        Present();
        break;
    case TextKey::kHome:
        MoveCaret(0, caretLine, 0);
        Present();
        break;
    case TextKey::kLeft:
        // Without Shift, the key just collapses a selection. The early return keeps ApplyShiftRule
        // from setting another one.
        if (!IsSelectionEmpty() && !shift) {
            CollapseSelection(1);
            return;
        }
        if (caretColumn > 0) {
            MoveCaret(caretColumn - 1, caretLine, 0);
        } else if (caretLine > 0) {
            // MoveToLineEnd works on the caret's line, so the caret must be put on the line above
            // first.
            MoveCaret(0, caretLine - 1, 0);
            MoveToLineEnd();
        }
        Present();
        break;
    case TextKey::kRight:
        if (!IsSelectionEmpty() && !shift) {
            CollapseSelection(1);
            return;
        }
        if (caretColumn == GetLineEndColumn()) {
            if (std::size_t(caretLine) + 1 < lines.size()) {
                const CTextParagraph& next = *lines[std::size_t(caretLine) + 1];
                const int length = lines[std::size_t(caretLine)]->GetLength();
                // A wrapped line's column 0 is the same place as the end of the line above, so
                // from there the caret goes to column 1 to pass one character. From a column
                // before the line's full length, as when a trailing blank remains, column 0
                // already passes that blank. A new paragraph starts at 0, which passes the break.
                const int column = next.startsParagraph ? 0 : (caretColumn == length ? 1 : 0);
                MoveCaret(column, caretLine + 1, 0);
            }
        } else {
            MoveCaret(caretColumn + 1, caretLine, 0);
        }
        Present();
        break;
    case TextKey::kUp:
    case TextKey::kDown: {
        const int target = key == TextKey::kUp ? caretLine - 1 : caretLine + 1;
        if (target < 0 || target >= int(lines.size())) {
            Present();
            return;
        }
        // Finds the column under the caret's present x. MoveCaret then sets caret.x anew, so a
        // further step starts from the column reached here.
        MoveCaret(lines[std::size_t(target)]->GetColumnAtX(caret.x), target, 0);
        Present();
        break;
    }
    default:
        return;
    }
    ApplyShiftRule(before, TextPos{caretColumn, caretLine}, shift);
    caret.Toggle();
}

void CTextEditor::MoveToLineEnd() {
    if (lines.empty()) return;
    MoveCaret(lines[std::size_t(std::clamp(caretLine, 0, int(lines.size()) - 1))]->GetLength(), caretLine, 0);
}

void CTextEditor::MoveToTextStart() {
    if (lines.empty()) return;
    const TextPos before{caretColumn, caretLine};
    Present();
    MoveCaret(0, 0, 0);
    ApplyShiftRule(before, TextPos{caretColumn, caretLine}, m_host && m_host->IsShiftDown());
}

void CTextEditor::MoveToTextEnd() {
    if (lines.empty()) return;
    const TextPos before{caretColumn, caretLine};
    Present();
    MoveCaret(lines.back()->GetLength(), int(lines.size()) - 1, 0);
    ApplyShiftRule(before, TextPos{caretColumn, caretLine}, m_host && m_host->IsShiftDown());
}

void CTextEditor::SelectAll() {
    if (lines.empty()) return;
    MoveToTextEnd();
    // Set after MoveToTextEnd, which has put its own selection in place according to the Shift
    // key.
    SetSelection(0, 0, lines.back()->GetLength(), int(lines.size()) - 1);
}

// Turns a stage point into one relative to the box corner. The coordinates are replaced even when
// the result is false, and OnMouseDrag uses them then. The left and top edges count as inside, the
// right and bottom ones do not: a box from 100 to 200 holds 100 but not 200.
bool CTextEditor::MapStagePoint(int& x, int& y) const {
    CAffineMatrix inverse;
    matrix.Invert(inverse);
    std::int32_t px = x, py = y;
    inverse.TransformPoint(px, py);
    const bool inside = px >= box.left && px < box.right && py >= box.top && py < box.bottom;
    x = px - box.left;
    y = py - box.top;
    return inside;
}

// Returns 0 for a click outside the box and 1 when the editor has handled it, including a click in
// an editor without lines.
int CTextEditor::OnLButtonDown(int x, int y) {
    if (!MapStagePoint(x, y)) return 0;
    if (lines.empty()) return 1;
    const TextPos p = HitTest(x, y);
    if (m_host && m_host->IsShiftDown()) {
        Present();
        MoveCaret(p.column, p.line, 0);
        // A click with Shift extends from the selection's present anchor, which is its earlier
        // end, and leaves shiftAnchor as it was.
        SetSelection(anchor.column, anchor.line, p.column, p.line);
        return 1;
    }
    if (p == TextPos{caretColumn, caretLine} && IsSelectionEmpty()) {
        // The click changes nothing visible, but a drag may follow, and OnMouseDrag selects from
        // shiftAnchor.
        shiftAnchor = p;
        return 1;
    }
    Present();
    MoveCaret(p.column, p.line, 0);
    shiftAnchor = p;
    SetSelection(p.column, p.line, p.column, p.line);
    return 1;
}

void CTextEditor::OnMouseDrag(int x, int y) {
    if (lines.empty()) return;
    // The result is ignored on purpose of the drag: the pointer may leave the box and HitTest
    // still gets coordinates to work with.
    MapStagePoint(x, y);
    const TextPos p = HitTest(x, y);
    MoveCaret(p.column, p.line, 0);
    SetSelection(shiftAnchor.column, shiftAnchor.line, caretColumn, caretLine);
}

void CTextEditor::OnLButtonDblClk(int x, int y) {
    if (!MapStagePoint(x, y) || lines.empty()) return;
    const TextPos p = HitTest(x, y);
    SelectWordAt(p.column, p.line);
}

void CTextEditor::SelectWordAt(int column, int lineIndex) {
    if (lines.empty()) return;
    lineIndex = std::clamp(lineIndex, 0, int(lines.size()) - 1);
    // The paragraph's bounds are needed because a word may run over a line wrap, while a column at
    // the end of a wrapped line still has text after it.
    const int first = GetParagraphStartLine(lineIndex);
    int last = first;
    while (std::size_t(last) + 1 < lines.size() && !lines[std::size_t(last) + 1]->startsParagraph) ++last;
    // Past the paragraph's last character: nothing to select.
    if (lineIndex == last && column >= lines[std::size_t(last)]->GetLength()) return;
    auto isBlank = [](char16_t c) { return c == u' ' || c == u'\t'; };

    CTextIterator z(*this);
    z.SetAt(lineIndex, column);
    if (z.AtEnd()) return;
    if (isBlank(z.GetChar())) {
        // A blank is selected alone, as the one character before the position that GetPosition
        // returns.
        const TextPos p = z.GetPosition();
        SetSelection(p.column - 1, p.line, p.column, p.line);
        MoveCaret(p.column, p.line, 0);
        return;
    }
    for (;;) {
        // The step is tried on a copy, so z stays on the word's last character when the copy meets
        // a blank or the paragraph's end.
        CTextIterator probe = z;
        if (!probe.Next() || probe.AtEnd()) break;
        if (isBlank(probe.GetChar())) break;
        z = probe;
    }
    CTextIterator a(*this);
    a.SetAt(lineIndex, column);
    for (;;) {
        CTextIterator probe = a;
        if (!probe.Prev()) break;
        if (isBlank(probe.GetChar())) break;
        a = probe;
    }
    const TextPos from = a.GetPosition();
    const TextPos to = z.GetPosition();
    // Example: in "ab cde f" a click at column 4 walks z to the "e", position 6, and a to the "c",
    // position 4. Less one for the start, this selects 3 to 6, which is "cde".
    SetSelection(from.column - 1, from.line, to.column, to.line);
    MoveCaret(to.column, to.line, 0);
}

void CTextEditor::BeginEdit() {
    anchor = end = TextPos{};
    noCaretUpdate = 0;
    noDraw = 0;
    caret.StartBlink(this, 0, 0, 2, 0);
    if (lines.empty()) {
        // An editor needs at least one line for typing to work, since the editing operations
        // return at once when there are none.
        auto line = std::make_unique<CTextParagraph>(this, 1, paragraphDefaults.alignment,
                                                     paragraphDefaults.leading, 0, 0, 0);
        CTextParagraph* added = line.get();
        lines.push_back(std::move(line));
        // The empty run gives the paragraph a format to read at the caret and a run for the first
        // typed text to go into.
        added->AppendRun(std::make_unique<CTextRun>(currentFormat, std::u16string()));
        added->ComputeTop();
        // The defaults go through the normal setters, so they are limited to the box width like
        // values set by hand.
        if (paragraphDefaults.indent) SetIndent(paragraphDefaults.indent);
        if (paragraphDefaults.leftMargin) SetLeftMargin(paragraphDefaults.leftMargin);
        if (paragraphDefaults.rightMargin) SetRightMargin(paragraphDefaults.rightMargin);
    }
    // Also drops the steps that the default indent and margins have just recorded, so undo cannot
    // go back behind the start of editing.
    ClearHistory();
    RedrawAll(0);
    MoveCaret(0, 0, 0);
}

// ---- editing operations ----

void CTextEditor::ReplaceSelection(const std::u16string& text, int present) {
    // Puts the text in place of the selection, in the format of the run where the selection
    // starts. It then wraps the paragraph and leaves an empty selection at the caret behind the
    // new text. An empty text makes it a plain deletion.
    if (lines.empty()) return;
    anchor = ClampPosition(anchor.column, anchor.line);
    end = ClampPosition(end.column, end.line);
    // Height and line count before the change decide below whether drawing one paragraph is
    // enough.
    const int heightBefore = GetTotalHeight();
    const std::size_t countBefore = lines.size();
    // The widest new character must fit the narrowest line of the selection.
    int widest = -1;
    for (char16_t c : text)
        widest = std::max(widest,
                          SaturateToInt((long long)currentFormat.letterSpacing + GetCharAdvance(c, 0, currentFormat)));
    // For an empty text widest is still -1, so a deletion does not ask for a wider box.
    if (end.line > anchor.line && widest >= 0) {
        int narrowest = 0;
        int narrowLine = -1;
        for (int i = anchor.line; i < end.line; ++i) {
            const int room = lines[std::size_t(i)]->GetAvailableWidth();
            if (narrowLine < 0 || room < narrowest) {
                narrowest = room;
                narrowLine = i;
            }
        }
        if (narrowLine >= 0 && narrowest < widest)
            WidenBoxMerged(lines[std::size_t(narrowLine)]->GetRequiredBoxRight(widest));
    }

    // Looked up after the widening, because a box change wraps the text and may alter the lines
    // and their runs.
    CTextParagraph& first = *lines[std::size_t(anchor.line)];
    const RunLocation start = first.LocateColumn(anchor.column);
    if (anchor.line == end.line) {
        const RunLocation stop = first.LocateColumn(end.column);
        CTextRun& startRun = *first.runs[std::size_t(start.run)];
        if (start.run == stop.run) {
            // Example: "abcd" with offsets 1 and 3 and the text "X" becomes "a" + "X" + "d", and
            // the caret goes to column 2.
            startRun.text = startRun.text.substr(0, std::size_t(start.offset)) + text +
                            startRun.text.substr(std::size_t(stop.offset));
            startRun.Measure();
            MoveCaret(first.GetRunOffset(start.run) + start.offset + int(text.size()), anchor.line, 1);
        } else {
            CTextRun& stopRun = *first.runs[std::size_t(stop.run)];
            startRun.text = startRun.text.substr(0, std::size_t(start.offset)) + text;
            stopRun.text = stopRun.text.substr(std::size_t(stop.offset));
            // Removes the runs strictly between the two ends: with start run 1 and stop run 4,
            // runs 2 and 3 go. What is left of the stop run keeps its own format.
            first.runs.erase(first.runs.begin() + start.run + 1, first.runs.begin() + stop.run);
            for (auto& run : first.runs) run->Measure();
            MoveCaret(first.GetRunOffset(start.run) + startRun.GetLength(), anchor.line, 1);
        }
        // Merging may remove runs, which would make start.run and startRun stale, so it has to
        // follow the caret calculation above. The MoveCaret near the end picks up the merged runs.
        first.MergeRuns();
        first.ComputeMetrics();
    } else {
        CTextParagraph& last = *lines[std::size_t(end.line)];
        const RunLocation stop = last.LocateColumn(end.column);
        CTextRun& startRun = *first.runs[std::size_t(start.run)];
        startRun.text = startRun.text.substr(0, std::size_t(start.offset)) + text;
        first.runs.erase(first.runs.begin() + start.run + 1, first.runs.end());
        CTextRun& stopRun = *last.runs[std::size_t(stop.run)];
        stopRun.text = stopRun.text.substr(std::size_t(stop.offset));
        last.runs.erase(last.runs.begin(), last.runs.begin() + stop.run);
        // The rest of the last line now continues the first line's paragraph. ReflowParagraph then
        // draws the two together and the paragraph break is gone.
        last.startsParagraph = 0;
        last.indent = 0;
        lines.erase(lines.begin() + anchor.line + 1, lines.begin() + end.line);
        for (auto& run : first.runs) run->Measure();
        for (auto& run : lines[std::size_t(anchor.line) + 1]->runs) run->Measure();
        first.MergeRuns();
        first.ComputeMetrics();
        lines[std::size_t(anchor.line) + 1]->MergeRuns();
        lines[std::size_t(anchor.line) + 1]->ComputeMetrics();
        first.UpdateTopsFrom();
        MoveCaret(first.GetRunOffset(start.run) + startRun.GetLength(), anchor.line, 1);
    }
    // Wrapping starts at the paragraph's first line, since shorter text may now fit on a line
    // above the change.
    lines[std::size_t(GetParagraphStartLine(anchor.line))]->ReflowParagraph();
    // Lines below the paragraph are drawn again only when they moved.
    if (GetTotalHeight() == heightBefore && lines.size() == countBefore) {
        const int from = GetParagraphStartLine(caretLine);
        int last = from;
        while (std::size_t(last) + 1 < lines.size() && !lines[std::size_t(last) + 1]->startsParagraph) ++last;
        RedrawLines(from, last, 0);
    } else {
        lines[std::size_t(GetParagraphStartLine(caretLine))]->RedrawFrom(0);
    }
    // The wrap may have replaced lines and runs, so the caret's pointers, format and rectangle are
    // read again.
    MoveCaret(caretColumn, caretLine, 0);
    if (m_host) m_host->BeforeSelectionChange(*this);
    // Set directly and not through SetSelection, which would call Present even when the caller has
    // asked for none.
    anchor = end = TextPos{caretColumn, caretLine};
    if (m_host) m_host->OnSelectionChanged(*this);
    if (present) Present();
}

namespace {

// The rich byte form read in full before anything is inserted: paragraph
// count, then per paragraph a run count and the runs. False for data that
// is short or whose counts do not fit the bytes.
bool ReadRichForm(const std::uint8_t* bytes, std::size_t size,
                  std::vector<std::vector<std::unique_ptr<CTextRun>>>& paragraphs, int& characters) {
    // The smallest size a run is taken to have, 40 bytes, used to judge run counts before reading.
    constexpr std::size_t kMinRun = 4 * 9 + 4;
    try {
        CByteReader reader;
        reader.SetData(size, bytes);
        std::uint32_t count = 0;
        reader.ReadUInt32(count);
        // A paragraph takes at least the 4 bytes of its run count, so 12 remaining bytes allow
        // three at most. A damaged count is refused here and does not drive the loop.
        if (count == 0 || count > reader.GetRemaining() / 4) return false;
        characters = 0;
        for (std::uint32_t p = 0; p < count; ++p) {
            std::uint32_t runs = 0;
            reader.ReadUInt32(runs);
            // With 100 bytes remaining, two runs are the most that can follow, so a count of 3
            // fails. A count of 0 is valid and stands for an empty paragraph.
            if (runs > reader.GetRemaining() / kMinRun) return false;
            std::vector<std::unique_ptr<CTextRun>> group;
            for (std::uint32_t r = 0; r < runs; ++r) {
                auto run = std::make_unique<CTextRun>(CTextFormat(), std::u16string());
                run->Load(reader);
                characters += run->GetLength();
                group.push_back(std::move(run));
            }
            paragraphs.push_back(std::move(group));
        }
    } catch (const CByteReadError&) {
        // The list may be partly filled at this point. The caller has to discard it and go by the
        // result alone.
        return false;
    }
    return true;
}

}  // namespace

int CTextEditor::InsertRich(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0 || !bytes || lines.empty()) return 0;
    std::vector<std::vector<std::unique_ptr<CTextRun>>> paragraphs;
    int characters = 0;
    // Checked before the first change, so data that cannot be read leaves the text, caret and
    // selection untouched. The 0 returned then is the same as for data without characters.
    if (!ReadRichForm(bytes, size, paragraphs, characters)) return 0;
    ++noCaretUpdate;
    if (!IsSelectionEmpty()) {
        // A selection is dropped, not replaced. Callers that want the selected text gone must
        // delete it first, as Paste and the Unexecute methods do.
        end = anchor;
    }
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        for (const auto& run : paragraphs[p]) {
            lines[std::size_t(caretLine)]->InsertRun(caretColumn, *run);
            // The column is moved on by hand so that the next run lands behind this one; MoveCaret
            // brings the other caret fields in line after the final wrap.
            caretColumn += run->GetLength();
        }
        // Split between paragraphs but not after the last, so the text behind the caret continues
        // the last one. Inserting "ab" and "cd" into the middle of "xy" gives "xab" and "cdy".
        if (p + 1 < paragraphs.size()) SplitParagraphAtCaret();
    }
    ReflowAll();
    lines.front()->UpdateTopsFrom();
    // Released before MoveCaret, so the host maps the caret once, at its final place.
    --noCaretUpdate;
    MoveCaret(caretColumn, caretLine, 0);
    RedrawAll(0);
    if (m_host) m_host->OnFormatChanged(*this);
    return characters;
}

void CTextEditor::InsertPlainText(const std::string& text) {
    if (lines.empty()) return;
    // Starts with one empty part, so text without a line break forms a single paragraph.
    std::vector<std::string> parts(1);
    for (char c : text) {
        // Dropping the return and splitting at the newline treats "\r\n" and "\n" alike.
        if (c == '\r') continue;
        if (c == '\n') {
            parts.emplace_back();
            continue;
        }
        parts.back() += c;
    }
    // A break that closes the text adds no empty paragraph: "a\r\nb\r\n" gives the parts "a" and
    // "b".
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::u16string wide = AnsiToWideString(parts[i]);
        lines[std::size_t(caretLine)]->InsertTextAt(caretColumn, wide);
        caretColumn += int(wide.size());
        if (i + 1 < parts.size()) SplitParagraphAtCaret();
    }
    ReflowAll();
    lines.front()->UpdateTopsFrom();
    MoveCaret(caretColumn, caretLine, 0);
    RedrawAll(0);
    if (m_host) m_host->OnFormatChanged(*this);
}

void CTextEditor::SplitParagraphAtCaret() {
    if (lines.empty()) return;
    caretLine = std::clamp(caretLine, 0, int(lines.size()) - 1);
    CTextParagraph& line = *lines[std::size_t(caretLine)];
    // The text is already divided here by the wrap, so the flag alone turns the line into a
    // paragraph. The caret stays on the line, which is now the new paragraph's first.
    if (caretColumn == 0 && !line.startsParagraph) {
        line.startsParagraph = 1;
        return;
    }
    const RunLocation where = line.LocateColumn(caretColumn);
    caretOffset = where.offset;
    CTextRun& split = *line.runs[std::size_t(where.run)];
    // Either half can be null when the cut is at the run's edge, hence the tests on keep and rest.
    auto [keep, rest] = split.SplitAt(where.offset);
    split.text = keep ? keep->text : std::u16string();
    // The indent is read from the paragraph's first line, because wrapped lines carry 0.
    const CTextParagraph& first = *lines[std::size_t(GetParagraphStartLine(caretLine))];
    auto fresh = std::make_unique<CTextParagraph>(this, 1, line.alignment, line.leading, line.leftMargin,
                                                  line.rightMargin, first.indent);
    CTextParagraph* added = fresh.get();
    // The insertion may move the vector's pointers but not the paragraphs they point to, so line
    // stays usable below.
    lines.insert(lines.begin() + caretLine + 1, std::move(fresh));
    // This run makes sure the new paragraph has one even when no text follows the caret, and it
    // carries the format on.
    added->AppendRun(std::make_unique<CTextRun>(split.GetFormat(), std::u16string()));
    while (int(line.runs.size()) > where.run + 1) added->AppendRun(line.TakeRun(where.run + 1));
    // Put in front last, to keep the order. A run "abcd" cut at 2 and followed by "ef" leaves "ab"
    // on the old line and gives the new one "cd", the empty run and "ef", which MergeRuns then
    // tidies.
    if (rest) added->PrependRun(std::move(rest));
    for (auto& run : line.runs) run->Measure();
    added->MergeRuns();
    line.ComputeMetrics();
    added->ComputeMetrics();
    added->UpdateTopsFrom();
    added->ReflowParagraph();
    MoveCaret(0, caretLine + 1, 0);
    // The selection is collapsed without telling the host; callers do their own redrawing and
    // notifying.
    anchor = end = TextPos{caretColumn, caretLine};
}

void CTextEditor::InsertRunAt(CTextParagraph& line, int column, const CTextRun& run, int flush) {
    line.InsertRun(column, run);
    line.MergeRuns();
    line.ComputeMetrics();
    // The line is drawn here just when the wrap reports no change. Its index is looked up by
    // address, since the caller passes the paragraph and not its number.
    if (!line.ReflowParagraph()) {
        const int index = FindLine(&line);
        if (index >= 0) DrawLine(index, flush);
    }
}

void CTextEditor::ApplyFormatToSelection(const CTextFormat& format, int mask) {
    if (lines.empty()) return;
    const int heightBefore = GetTotalHeight();
    // Held until the formats are in place, so the caret moves made by the wraps in between do not
    // reach the host.
    ++noCaretUpdate;
    anchor = ClampPosition(anchor.column, anchor.line);
    end = ClampPosition(end.column, end.line);
    CTextParagraph& first = *lines[std::size_t(anchor.line)];
    CTextParagraph& last = *lines[std::size_t(end.line)];
    RunLocation start = first.LocateColumn(anchor.column);
    RunLocation stop = last.LocateColumn(end.column);

    // Box widening for the widest changed character.
    int widest = 0;
    // Stays -1 as long as no line asks for more room, and then the box is left alone.
    int edge = -1;
    auto note = [&](int right) { edge = std::max(edge, right); };
    auto cover = [&](const CTextParagraph& line, int from, int to) {
        // Measures runs as they would be with the new format, before it is applied, so that the
        // box can be widened first.
        for (int r = from; r <= to && r < int(line.runs.size()); ++r)
            widest = std::max(widest, line.runs[std::size_t(r)]->GetMaxAdvanceWith(format, mask));
    };
    if (anchor.line == end.line) {
        cover(first, start.run, stop.run);
        if (first.GetAvailableWidth() < widest) note(first.GetRequiredBoxRight(widest));
    } else {
        if (first.GetAvailableWidth() < 0) note(first.GetRequiredBoxRight(0));
        cover(first, start.run, int(first.runs.size()) - 1);
        if (last.GetAvailableWidth() < widest) note(first.GetRequiredBoxRight(widest));
        cover(last, 0, stop.run);
        for (int i = anchor.line + 1; i < end.line; ++i) {
            const CTextParagraph& line = *lines[std::size_t(i)];
            if (line.GetAvailableWidth() < widest) note(line.GetRequiredBoxRight(widest));
            cover(line, 0, int(line.runs.size()) - 1);
        }
    }
    if (edge >= 0) WidenBoxMerged(edge);
    // Widening wraps the text and may regroup the runs, so run numbers found before it cannot be
    // used any more.
    start = first.LocateColumn(anchor.column);
    stop = last.LocateColumn(end.column);

    if (anchor.line == end.line && start.run == stop.run) {
        CTextRun& run = *first.runs[std::size_t(start.run)];
        // Inside one run the selected text is cut out, formatted as a run of its own and put back.
        // With columns 2 to 4 of "abcdef" selected, "abef" stays and "cd" goes in again at column
        // 2.
        const std::u16string selected =
            run.text.substr(std::size_t(start.offset), std::size_t(stop.offset - start.offset));
        run.text.erase(std::size_t(start.offset), std::size_t(stop.offset - start.offset));
        run.Measure();
        CTextRun changed(run.GetFormat(), selected);
        changed.ApplyMasked(format, mask);
        InsertRunAt(first, first.GetRunOffset(start.run) + start.offset, changed, 1);
        // The wrap may have moved this line's text into the line above.
        CTextParagraph& line = *lines[std::size_t(std::min(anchor.line, int(lines.size()) - 1))];
        line.MergeRuns();
        line.ComputeMetrics();
    } else if (anchor.line == end.line) {
        // Split the end run first, so the start run's index stays valid.
        {
            CTextRun& run = *first.runs[std::size_t(stop.run)];
            auto [head, tail] = run.SplitAt(stop.offset);
            run.text = tail ? tail->text : std::u16string();
            if (head) {
                head->ApplyMasked(format, mask);
                first.InsertRunAtIndex(stop.run, std::move(head));
                // The selected head now sits at the old index and the unselected rest one further.
                // With start run 0 and stop run 2, stop becomes 3, and the loop below sets runs 1
                // and 2; setting the head a second time changes nothing.
                ++stop.run;
            }
        }
        for (int r = start.run + 1; r < stop.run; ++r) first.runs[std::size_t(r)]->SetFormatMasked(format, mask);
        {
            CTextRun& run = *first.runs[std::size_t(start.run)];
            auto [head, tail] = run.SplitAt(start.offset);
            // The start run keeps the text before the selection, which may be empty, and the
            // formatted tail goes in right behind it.
            run.text = head ? head->text : std::u16string();
            if (tail) {
                tail->ApplyMasked(format, mask);
                first.InsertRunAtIndex(start.run + 1, std::move(tail));
            }
        }
        for (auto& run : first.runs) run->Measure();
        first.ComputeMetrics();
        first.UpdateTopsFrom();
        if (first.ReflowParagraph())
            RedrawLines(anchor.line, int(lines.size()) - 1, 1);
        else
            DrawLine(anchor.line, 1);
        // The wrap can remove lines, so the index is tested before it is used again.
        if (std::size_t(anchor.line) < lines.size()) {
            lines[std::size_t(anchor.line)]->MergeRuns();
            lines[std::size_t(anchor.line)]->ComputeMetrics();
        }
    } else {
        if (first.GetLength() == 0) {
            // An empty line has no text to split, but its run still takes the format.
            first.runs.front()->SetFormatMasked(format, mask);
        } else {
            CTextRun& run = *first.runs[std::size_t(start.run)];
            auto [head, tail] = run.SplitAt(start.offset);
            run.text = head ? head->text : std::u16string();
            // Inserted without the format, because the loop below starts at this very index and
            // sets it along with the rest of the line.
            if (tail) first.InsertRunAtIndex(start.run + 1, std::move(tail));
            for (std::size_t r = std::size_t(start.run) + 1; r < first.runs.size(); ++r)
                first.runs[r]->SetFormatMasked(format, mask);
        }
        if (last.GetLength() == 0) {
            last.runs.front()->SetFormatMasked(format, mask);
        } else {
            CTextRun& run = *last.runs[std::size_t(stop.run)];
            auto [head, tail] = run.SplitAt(stop.offset);
            run.text = tail ? tail->text : std::u16string();
            int limit = stop.run;
            if (head) {
                last.InsertRunAtIndex(stop.run, std::move(head));
                // Includes the head just inserted: with stop run 2 the limit becomes 3, so runs 0
                // to 2 are set and the unselected rest at 3 is not.
                ++limit;
            }
            for (int r = 0; r < limit; ++r) last.runs[std::size_t(r)]->SetFormatMasked(format, mask);
        }
        for (int i = anchor.line + 1; i < end.line; ++i)
            for (auto& run : lines[std::size_t(i)]->runs) run->SetFormatMasked(format, mask);
        // Goes on past the selection to the end of the text, and reads the line count again
        // because Reflow can change it.
        for (std::size_t i = std::size_t(anchor.line); i < lines.size(); ++i) {
            CTextParagraph& line = *lines[i];
            for (auto& run : line.runs) run->Measure();
            line.MergeRuns();
            line.ComputeMetrics();
            int added = 0, depth = 0;
            line.Reflow(added, depth);
        }
    }
    --noCaretUpdate;
    lines.front()->UpdateTopsFrom();
    if (GetTotalHeight() == heightBefore)
        RedrawLines(anchor.line, end.line, 1);
    else
        RedrawAll(0);
    MoveCaret(caretColumn, caretLine, 0);
    // Must follow MoveCaret, which reloads currentFormat from the run at the caret. This keeps a
    // format that was picked with nothing selected, and CInsertTextAction looks at it when the
    // next text is typed.
    currentFormat.ApplyMasked(format, mask);
    if (m_host) m_host->OnFormatChanged(*this);
}

// ---- undoable entry points ----

void CTextEditor::InsertText(const std::u16string& text) { ExecuteAction(std::make_unique<CInsertTextAction>(*this, text)); }

void CTextEditor::OnChar(char16_t c) {
    if (!editingActive) return;
    // The Return character is handled here because TypeChar drops codes below 32.
    if (c == 13) {
        InsertParagraphBreak();
        return;
    }
    TypeChar(c);
}

void CTextEditor::TypeChar(char16_t c) {
    // Characters are ignored while a mouse button is down, so typing cannot change the text under
    // a drag.
    if (m_host && m_host->IsMouseButtonDown()) return;
    if (c < 32 || c == u'\t') return;
    InsertText(std::u16string(1, c));
    CollapseToCaret();
}

void CTextEditor::InsertParagraphBreak() {
    auto group = std::make_unique<CTextEditActionGroup>();
    group->AddAndExecute(std::make_unique<CInsertTextAction>(*this, std::u16string()));
    // Built after the first action has run, so the caret it stores is the one left by the
    // deletion. Building both beforehand would store a position in the old text.
    group->AddAndExecute(std::make_unique<CParagraphBreakAction>(*this));
    // Pushed when both actions have run, which makes the deletion and the break one undo step.
    PushUndo(std::move(group));
}

// With no selection, the character before the caret is selected and then deleted as a selection
// would be. At a paragraph's start there is no such character, and the paragraph is joined to the
// one above.
void CTextEditor::DeleteBackward() {
    if (lines.empty()) return;
    while (IsSelectionEmpty()) {
        CollapseToCaret();
        const CTextParagraph& line = *lines[std::size_t(caretLine)];
        if (caretColumn > 0) {
            // CollapseToCaret has set both ends to the caret, so moving the anchor back by one
            // selects a single character.
            anchor.column = caretColumn - 1;
            break;
        }
        if (caretLine == 0) return;
        if (line.startsParagraph) {
            ExecuteAction(std::make_unique<CJoinParagraphAction>(*this));
            return;
        }
        MoveCaret(0, caretLine - 1, 0);
        MoveToLineEnd();
    }
    InsertText(std::u16string());
}

// Steps over the next character and lets DeleteBackward remove it. At a paragraph's end the step
// leads to column 0 of the next paragraph, where DeleteBackward joins the two.
void CTextEditor::DeleteForward() {
    if (lines.empty()) return;
    if (!IsSelectionEmpty()) {
        InsertText(std::u16string());
        return;
    }
    const int length = lines[std::size_t(caretLine)]->GetLength();
    if (std::size_t(caretLine) + 1 >= lines.size() && caretColumn >= length) return;
    if (caretColumn == GetLineEndColumn()) {
        if (std::size_t(caretLine) + 1 < lines.size()) {
            const CTextParagraph& next = *lines[std::size_t(caretLine) + 1];
            // As with the right arrow key, the start of a wrapped line is no new place, so column
            // 1 is needed to have passed a character.
            MoveCaret(!next.startsParagraph && caretColumn == length ? 1 : 0, caretLine + 1, 0);
        }
    } else {
        MoveCaret(caretColumn + 1, caretLine, 0);
    }
    anchor = end = TextPos{caretColumn, caretLine};
    DeleteBackward();
}

void CTextEditor::Paste() {
    // The selection is deleted by a step of its own because the insert methods do not replace it.
    // Both form one group, so a single undo removes the pasted text and brings the old text back.
    auto group = std::make_unique<CTextEditActionGroup>();
    group->AddAndExecute(std::make_unique<CInsertTextAction>(*this, std::u16string()));
    group->AddAndExecute(std::make_unique<CPasteAction>(*this));
    PushUndo(std::move(group));
}

void CTextEditor::ApplyFormat(const CTextFormat& format, int mask) {
    ExecuteAction(std::make_unique<CSetFormatAction>(*this, format, mask));
}

namespace {

// A format with the one field set, applied through its mask bit.
template <class Value>
void ApplyField(CTextEditor& editor, Value CTextFormat::*field, Value value, int mask) {
    CTextFormat format;
    format.*field = std::move(value);
    editor.ApplyFormat(format, mask);
}

}  // namespace

void CTextEditor::SetFace(const std::string& face) { ApplyField(*this, &CTextFormat::face, face, FormatMask::kFace); }
void CTextEditor::SetSize(int twips) { ApplyField(*this, &CTextFormat::size, twips, FormatMask::kSize); }
void CTextEditor::SetColor(std::uint32_t color) { ApplyField(*this, &CTextFormat::color, color, FormatMask::kColor); }
void CTextEditor::SetBold(int bold) { ApplyField(*this, &CTextFormat::bold, bold, FormatMask::kBold); }
void CTextEditor::SetItalic(int italic) { ApplyField(*this, &CTextFormat::italic, italic, FormatMask::kItalic); }
void CTextEditor::SetLetterSpacing(int twips) {
    ApplyField(*this, &CTextFormat::letterSpacing, twips, FormatMask::kLetterSpacing);
}
void CTextEditor::SetBaselineShift(int shift) {
    ApplyField(*this, &CTextFormat::baselineShift, shift, FormatMask::kBaselineShift);
}
void CTextEditor::SetUrl(const std::string& url) { ApplyField(*this, &CTextFormat::url, url, FormatMask::kUrl); }
void CTextEditor::SetTarget(const std::string& target) {
    ApplyField(*this, &CTextFormat::target, target, FormatMask::kTarget);
}

void CTextEditor::SetAlignment(int code) {
    ExecuteAction(std::make_unique<CLineValueAction>(*this, CLineValueAction::kAlignment, code));
}
void CTextEditor::SetLeading(int twips) {
    ExecuteAction(std::make_unique<CLineValueAction>(*this, CLineValueAction::kLeading, twips));
}
void CTextEditor::SetLeftMargin(int twips) {
    ExecuteAction(std::make_unique<CMarginAction>(*this, CMarginAction::kLeft, twips));
}
void CTextEditor::SetRightMargin(int twips) {
    ExecuteAction(std::make_unique<CMarginAction>(*this, CMarginAction::kRight, twips));
}
void CTextEditor::SetIndent(int twips) {
    ExecuteAction(std::make_unique<CMarginAction>(*this, CMarginAction::kIndent, twips));
}

void CTextEditor::ExecuteBoxChange(const CElementRect& newBox, const CElementRect& oldBox) {
    auto action = std::make_unique<CBoxRectAction>(*this, newBox);
    // The constructor took the editor's present box as the one to return to. Setting oldBox makes
    // undo right even when the box was changed before this call.
    action->SetBoxBefore(oldBox);
    ExecuteAction(std::move(action));
}

// Moves just the right edge. The change joins the step that needed it, so undoing the typing or
// formatting also gives back the old width.
void CTextEditor::WidenBoxMerged(int right) {
    // Widening never narrows: a line asking for less than the box has keeps it.
    if (right <= box.right) return;
    CElementRect wider = box;
    wider.right = right;
    ExecuteMerged(std::make_unique<CBoxRectAction>(*this, wider));
}

int CTextEditor::GetSelectionFormat(CTextFormat& out) const {
    if (IsSelectionEmpty() || lines.empty()) {
        // Without a selection the answer is the format at the caret, with the full mask since
        // there is nothing it could differ from.
        out = currentFormat;
        return -1;
    }
    const TextPos a = ClampPosition(anchor.column, anchor.line);
    const TextPos e = ClampPosition(end.column, end.line);
    const RunLocation start = lines[std::size_t(a.line)]->LocateColumn(a.column);
    const RunLocation stop = lines[std::size_t(e.line)]->LocateColumn(e.column);
    const CTextRun& endRun = *lines[std::size_t(e.line)]->runs[std::size_t(stop.run)];
    // The last selected run serves as the reference, and the mask, which starts with every bit
    // set, is narrowed by comparing the other runs with it.
    out = endRun.GetFormat();
    int mask = -1;
    for (int l = a.line; l <= e.line; ++l) {
        const CTextParagraph& line = *lines[std::size_t(l)];
        const int from = l == a.line ? start.run : 0;
        const int to = l == e.line ? stop.run : int(line.runs.size()) - 1;
        for (int r = from; r <= to; ++r) {
            const CTextRun& run = *line.runs[std::size_t(r)];
            // A selection that starts at the very end of a run takes no character from it, so that
            // run must not count. With a bold "ab" before a plain "cd" and columns 2 to 4
            // selected, just the plain run is compared.
            if (l == a.line && r == start.run && start.offset == run.GetLength() && !(l == e.line && r == to))
                continue;
            mask = run.RestrictMask(out, mask);
        }
    }
    return mask;
}

void CTextEditor::ExpandToParagraphs(int& first, int& last) const {
    if (lines.empty()) {
        first = last = 0;
        return;
    }
    first = GetParagraphStartLine(first);
    last = std::clamp(last, 0, int(lines.size()) - 1);
    while (std::size_t(last) + 1 < lines.size() && !lines[std::size_t(last) + 1]->startsParagraph) ++last;
}

int CTextEditor::GetSelectionParagraphFormat(ParagraphFormat& out) const {
    if (lines.empty()) return 0;
    int first = anchor.line, last = end.line;
    ExpandToParagraphs(first, last);
    // The first paragraph is the reference. The loop looks at first lines alone, because an indent
    // is held there and wrapped lines would wrongly appear to differ.
    out = lines[std::size_t(first)]->GetParagraphFormat();
    int mask = -1;
    for (int i = first + 1; i <= last; ++i)
        if (lines[std::size_t(i)]->startsParagraph)
            mask = out.MergeMask(lines[std::size_t(i)]->GetParagraphFormat(), -1, mask);
    return mask;
}

// Looks at characters and not at lines, so several empty paragraphs still count as empty, as does
// an editor without lines.
int CTextEditor::IsTextEmpty() const {
    for (const auto& line : lines)
        if (line->GetLength() > 0) return 0;
    return 1;
}
