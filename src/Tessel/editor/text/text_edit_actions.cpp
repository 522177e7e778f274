/*
 * Carries out and takes back the editor's undoable changes, and moves text to and from the
 * clipboard. A step notes the selection and caret when it is built; the steps that change text or
 * formats in a selection put them back as Execute starts, so a redo works on the same range. Those
 * steps then record where the result ended, and Unexecute selects that result to remove it or
 * reset it. Stored positions are plain line and column numbers, so steps must be undone in the
 * reverse of the order they ran. WriteSelectionRich supplies both the undo copies and the rich
 * clipboard block.
 */
#include "Tessel/editor/text/text_edit_actions.h"

#include <algorithm>

#include "Tessel/model/document/clipboard_transport.h"
#include "platform/text.h"

// ---- base ----

CTextEditAction::CTextEditAction(CTextEditor& editor)
    : m_editor(editor), m_anchor(editor.anchor), m_end(editor.end), m_caret{editor.caretColumn, editor.caretLine} {}

// SetSelection does not move the caret, so both calls are needed. MoveCaret also reloads
// currentFormat from the run at the caret, so a caller that needs the picked format must copy it
// before calling this.
void CTextEditAction::RestoreState() {
    m_editor.MoveCaret(m_caret.column, m_caret.line, 0);
    m_editor.SetSelection(m_anchor.column, m_anchor.line, m_end.column, m_end.line);
}

// While noCaretUpdate is raised, MoveCaret updates the caret fields without asking the host to map
// the point. EndUpdate then does that mapping once, when updateCount comes back to zero, which is
// why the second counter is not simply decremented here.
void CTextEditAction::RestoreStateCounted() {
    ++m_editor.noCaretUpdate;
    ++m_editor.updateCount;
    RestoreState();
    --m_editor.noCaretUpdate;
    m_editor.EndUpdate();
}

void CTextEditAction::SelectRange(TextPos from, TextPos to) {
    m_editor.SetSelection(from.column, from.line, to.column, to.line);
}

// An empty selection writes no bytes, so the result is an empty vector. The Unexecute methods read
// that as having nothing to put back.
std::vector<std::uint8_t> CTextEditAction::Bytes(const CByteWriter& writer) {
    std::vector<std::uint8_t> bytes(writer.GetSize());
    if (!bytes.empty()) writer.Flatten(bytes.data());
    return bytes;
}

// ---- typing and deleting ----

CInsertTextAction::CInsertTextAction(CTextEditor& editor, std::u16string text)
    : CTextEditAction(editor), m_text(std::move(text)) {
    // The copy is taken here because Execute destroys the selected text. Formats are kept with it,
    // so undo brings back mixed runs and not just characters.
    CByteWriter writer;
    editor.WriteSelectionRich(writer);
    m_saved = Bytes(writer);
}

void CInsertTextAction::Execute() {
    // Must be read before RestoreStateCounted, whose MoveCaret replaces currentFormat with the
    // format of the run at the caret.
    const CTextFormat before = m_editor.currentFormat;
    RestoreStateCounted();
    ++m_editor.noCaretUpdate;
    m_editor.ReplaceSelection(m_text, 1);
    // Read after the replacement has wrapped the text, so it can name a later line than m_anchor.
    // The two positions enclose the inserted text, and Unexecute relies on that.
    m_caretAfter = TextPos{m_editor.caretColumn, m_editor.caretLine};
    // A format picked with nothing selected reaches the typed text when the
    // tool made it the default as well.
    if (!m_text.empty() && !(m_editor.currentFormat == m_editor.defaultFormat) &&
        !(m_editor.currentFormat == before)) {
        // ApplyFormatToSelection works on the selection, so the new text is selected first.
        // Example: the run at the caret has size 480, while the picked and the default format have
        // 240. The typed character arrives with 480, which differs from both, and is then set to
        // 240.
        SelectRange(m_anchor, m_caretAfter);
        m_editor.ApplyFormatToSelection(before, FormatMask::kAll);
        // Formatting can wrap the text again, so the caret is set behind the typed text once more,
        // without scrolling, before the selection collapses onto it.
        m_editor.MoveCaret(m_caretAfter.column, m_caretAfter.line, 1);
    }
    --m_editor.noCaretUpdate;
    m_editor.CollapseToCaret();
}

// Example: in "abc" the "b" was replaced by "XY", so m_anchor is column 1 and m_caretAfter column
// 3. Selecting 1 to 3 covers "XY", the empty replacement removes it, and InsertRich puts the saved
// "b" back at the caret.
void CInsertTextAction::Unexecute() {
    ++m_editor.noCaretUpdate;
    SelectRange(m_anchor, m_caretAfter);
    if (!m_saved.empty()) {
        // No Present is asked for here because InsertRich redraws everything right after. The
        // other branch has no such redraw and passes 1.
        m_editor.ReplaceSelection(std::u16string(), 0);
        m_editor.InsertRich(m_saved.data(), m_saved.size());
    } else {
        m_editor.ReplaceSelection(std::u16string(), 1);
    }
    --m_editor.noCaretUpdate;
    m_editor.CollapseToCaret();
    RestoreState();
}

// ---- formats ----

CSetFormatAction::CSetFormatAction(CTextEditor& editor, const CTextFormat& format, int mask)
    : CTextEditAction(editor), m_mask(mask), m_format(format) {
    // The selected runs are saved whole, not just the masked fields, because the selection may mix
    // several formats that one old value could not describe.
    CByteWriter writer;
    editor.WriteSelectionRich(writer);
    m_saved = Bytes(writer);
}

void CSetFormatAction::Execute() {
    RestoreStateCounted();
    m_editor.ApplyFormatToSelection(m_format, m_mask);
    // New character widths can move the line breaks, so undo must select the range as it stands
    // now and not as it stood when the step was built.
    m_selAnchorAfter = m_editor.anchor;
    m_selEndAfter = m_editor.end;
}

// The formatted text is deleted and the saved runs are inserted in its place. When nothing was
// selected at construction m_saved is empty and the text stays as it is.
void CSetFormatAction::Unexecute() {
    ++m_editor.noCaretUpdate;
    SelectRange(m_selAnchorAfter, m_selEndAfter);
    if (!m_saved.empty()) {
        m_editor.ReplaceSelection(std::u16string(), 0);
        m_editor.InsertRich(m_saved.data(), m_saved.size());
    }
    --m_editor.noCaretUpdate;
    m_editor.RedrawAll(0);
    RestoreState();
}

// ---- paragraphs ----

void CParagraphBreakAction::Execute() {
    RestoreStateCounted();
    m_editor.SplitParagraphAtCaret();
    m_editor.RedrawAll(0);
    // SplitParagraphAtCaret leaves the caret on the line that starts the new paragraph, whether it
    // added a line or just flagged a wrapped one. Undo needs that index.
    m_line = m_editor.caretLine;
}

void CParagraphBreakAction::Unexecute() {
    if (std::size_t(m_line) < m_editor.lines.size() && m_line > 0) {
        CTextParagraph& line = *m_editor.lines[std::size_t(m_line)];
        line.startsParagraph = 0;
        line.indent = 0;
        line.ReflowParagraph();
    }
    m_editor.RedrawAll(0);
    RestoreState();
}

void CJoinParagraphAction::Execute() {
    const int index = m_caret.line;
    if (index <= 0 || std::size_t(index) >= m_editor.lines.size()) return;
    CTextParagraph& line = *m_editor.lines[std::size_t(index)];
    // Saved before it is cleared; the wrap below may also move this line's text into the line
    // above.
    m_indent = line.indent;
    line.startsParagraph = 0;
    line.indent = 0;
    m_editor.lines[std::size_t(index) - 1]->ReflowParagraph();
    m_editor.RedrawLines(index - 1, int(m_editor.lines.size()) - 1, 1);
    // After the wrap the caret marks the join, and undo splits the text at exactly this place.
    m_caretAfter = TextPos{m_editor.caretColumn, m_editor.caretLine};
}

void CJoinParagraphAction::Unexecute() {
    m_editor.MoveCaret(m_caretAfter.column, m_caretAfter.line, 0);
    m_editor.SplitParagraphAtCaret();
    // The split gives the new paragraph the indent of the paragraph it was cut from. Example:
    // paragraphs with indents 0 and 360 were joined; the split yields 0 for the second, so 360 is
    // put back and that paragraph is wrapped again.
    CTextParagraph& restored = *m_editor.lines[std::size_t(m_editor.caretLine)];
    if (restored.indent != m_indent) {
        restored.indent = m_indent;
        restored.ReflowParagraph();
    }
    RestoreState();
}

// ---- paste ----

CPasteAction::CPasteAction(CTextEditor& editor) : CTextEditAction(editor) {
    // The bytes are kept in the step, so a redo inserts the same content even after the clipboard
    // has changed. Without a clipboard m_data stays empty and Execute inserts nothing.
    IClipboardTransport* clipboard = GetClipboardTransport();
    if (!clipboard) return;
    if (clipboard->IsFormatAvailable(kClipboardFormatRichText) &&
        clipboard->GetData(kClipboardFormatRichText, m_data)) {
        m_rich = 1;
        return;
    }
    // Reached when the rich form is not offered or could not be read. m_rich stays 0, so whatever
    // is stored from here on is treated as plain text.
    m_data.clear();
    std::vector<std::uint8_t> block;
    if (clipboard->IsFormatAvailable(kClipboardFormatUnicodeText) &&
        clipboard->GetData(kClipboardFormatUnicodeText, block)) {
        std::u16string wide;
        // Two bytes form one unit, low byte first, up to a zero unit. Bytes 41 00 42 00 00 00 give
        // "AB". The i + 1 test ignores an odd last byte.
        for (std::size_t i = 0; i + 1 < block.size(); i += 2) {
            const char16_t unit = char16_t(block[i] | (block[i + 1] << 8));
            if (unit == 0) break;
            wide += unit;
        }
        const std::string narrow = WideToAnsiString(wide);
        m_data.assign(narrow.begin(), narrow.end());
        return;
    }
    if (clipboard->IsFormatAvailable(kClipboardFormatText) && clipboard->GetData(kClipboardFormatText, block)) {
        // When the block holds no zero byte, find returns the end and the whole block is taken.
        const auto zero = std::find(block.begin(), block.end(), std::uint8_t(0));
        m_data.assign(block.begin(), zero);
    }
}

void CPasteAction::Execute() {
    RestoreStateCounted();
    if (!m_data.empty()) {
        if (m_rich)
            m_editor.InsertRich(m_data.data(), m_data.size());
        else
            m_editor.InsertPlainText(std::string(m_data.begin(), m_data.end()));
    }
    // Recorded even when nothing was inserted. The range from m_anchor is then empty and undo
    // removes nothing.
    m_caretAfter = TextPos{m_editor.caretColumn, m_editor.caretLine};
    m_editor.CollapseToCaret();
}

// The pasted text lies between m_anchor and m_caretAfter, so it goes as one range, whatever number
// of paragraphs it brought. Text that the paste replaced is not handled here; the
// CInsertTextAction ahead of it in the group brings that back.
void CPasteAction::Unexecute() {
    ++m_editor.noCaretUpdate;
    SelectRange(m_anchor, m_caretAfter);
    m_editor.ReplaceSelection(std::u16string(), 0);
    m_editor.anchor = m_editor.end = TextPos{m_editor.caretColumn, m_editor.caretLine};
    --m_editor.noCaretUpdate;
    m_editor.Present();
    RestoreState();
}

// ---- box ----

CBoxRectAction::CBoxRectAction(CTextEditor& editor, const CElementRect& after)
    : CTextEditAction(editor), m_before(editor.box), m_after(after) {}

void CBoxRectAction::Execute() { SetBox(m_after); }

void CBoxRectAction::Unexecute() { SetBox(m_before); }

// Serves both directions. The text is wrapped to the new width before the host fits the box, since
// the text height is known only then, and the caret is placed last because its position depends on
// the finished layout.
void CBoxRectAction::SetBox(const CElementRect& box) {
    ++m_editor.noCaretUpdate;
    m_editor.box = box;
    // Inside a wrap the wrap in progress goes on with the new box.
    if (!m_editor.reflowing) {
        m_editor.ReflowAll();
        if (!m_editor.lines.empty()) m_editor.lines.front()->UpdateTopsFrom();
    }
    if (ITextEditorHost* host = m_editor.GetHost()) host->FitBoxToText(m_editor);
    --m_editor.noCaretUpdate;
    if (!m_editor.reflowing) m_editor.MoveCaret(m_editor.caretColumn, m_editor.caretLine, 1);
    if (ITextEditorHost* host = m_editor.GetHost()) host->RepaintStage(m_editor);
    m_editor.RedrawAll(0);
}

// ---- alignment and leading ----

CLineValueAction::CLineValueAction(CTextEditor& editor, Kind kind, int value)
    : CTextEditAction(editor), m_kind(kind), m_value(value) {
    m_first = editor.anchor.line;
    m_last = editor.end.line;
    editor.ExpandToParagraphs(m_first, m_last);
    for (int i = m_first; i <= m_last && std::size_t(i) < editor.lines.size(); ++i) {
        const CTextParagraph& line = *editor.lines[std::size_t(i)];
        m_old.push_back(kind == kAlignment ? line.alignment : line.leading);
    }
}

// A null pointer means Execute and gives each line m_value; undo passes the saved list. A line
// without a saved entry falls back to m_value.
void CLineValueAction::Apply(const std::vector<int>* values) {
    auto& lines = m_editor.lines;
    for (int i = m_first; i <= m_last && std::size_t(i) < lines.size(); ++i) {
        const std::size_t k = std::size_t(i - m_first);
        const int value = values ? (k < values->size() ? (*values)[k] : m_value) : m_value;
        CTextParagraph& line = *lines[std::size_t(i)];
        if (m_kind == kAlignment) {
            line.alignment = value;
        } else {
            line.leading = value;
            // Leading is part of the line height, so metrics and then the tops of the lines must
            // follow it. Alignment changes neither.
            line.ComputeMetrics();
        }
    }
    if (m_kind == kLeading && !lines.empty()) lines.front()->UpdateTopsFrom();
    m_editor.RedrawAll(0);
    m_editor.MoveCaret(m_editor.caretColumn, m_editor.caretLine, 0);
    if (ITextEditorHost* host = m_editor.GetHost()) host->OnFormatChanged(m_editor);
}

void CLineValueAction::Execute() {
    RestoreState();
    Apply(nullptr);
}

void CLineValueAction::Unexecute() {
    // The old values go in first, so that RestoreState places the caret in the old layout.
    Apply(&m_old);
    RestoreState();
}

// ---- margins and indent ----

CMarginAction::CMarginAction(CTextEditor& editor, Kind kind, int value)
    : CTextEditAction(editor), m_kind(kind), m_value(std::max(value, 0)) {
    int first = editor.anchor.line, last = editor.end.line;
    editor.ExpandToParagraphs(first, last);
    for (int i = first; i <= last && std::size_t(i) < editor.lines.size(); ++i) {
        const CTextParagraph& line = *editor.lines[std::size_t(i)];
        if (!line.startsParagraph && i != first) continue;
        m_left.push_back(line.leftMargin);
        m_right.push_back(line.rightMargin);
        m_indent.push_back(line.indent);
    }
}

void CMarginAction::Execute() {
    RestoreState();
    int first = m_editor.anchor.line, last = m_editor.end.line;
    m_editor.ExpandToParagraphs(first, last);
    const int boxWidth = m_editor.GetBoxWidth();
    const int widest = m_editor.GetWidestAdvance();
    for (int i = first; i <= last && std::size_t(i) < m_editor.lines.size(); ++i) {
        CTextParagraph& line = *m_editor.lines[std::size_t(i)];
        const int indent = line.startsParagraph ? line.indent : 0;
        switch (m_kind) {
        case kLeft: {
            // Example: box width 2000, widest 400, indent 100, right margin 200, value 1800. The
            // limit makes left 1421, the right margin shrinks to 100, and the last check, which
            // counts the indent too, lowers left to 1321. With a negative indent such as -300,
            // left is at least 300, so the first line does not start before 0.
            int left = std::min(m_value, boxWidth - 79 - widest - indent);
            left = std::max(left, -indent);
            if (boxWidth - 79 - line.rightMargin < widest + left) line.rightMargin = boxWidth - 79 - left - widest;
            line.leftMargin = left;
            if (boxWidth - indent - line.rightMargin - line.leftMargin - 79 < widest)
                line.leftMargin = boxWidth - indent - line.rightMargin - widest - 79;
            break;
        }
        case kRight: {
            // Example without indent: box width 2000, widest 400, left margin 200, value 1800. The
            // limit gives 1521, the left margin drops to 1, and the last check finds 399 left for
            // 400 and sets the right margin to 1520.
            const int right = std::min(m_value, boxWidth - 79 + indent - widest);
            if (boxWidth - 79 - right - widest < line.leftMargin - 1)
                line.leftMargin = boxWidth - 79 - widest - right + 1;
            line.rightMargin = right;
            if (boxWidth - indent - line.rightMargin - line.leftMargin - 79 < widest)
                line.rightMargin = boxWidth - indent - line.leftMargin - widest - 79;
            break;
        }
        case kIndent:
            // Example: box width 2000, right margin 100, left margin 200, widest 400. The most
            // allowed is 1221, so a value of 1500 becomes 1221. Wrapped lines get 0.
            line.indent = line.startsParagraph ? std::min(boxWidth - line.rightMargin - widest - 79 - line.leftMargin,
                                                          std::max(m_value, -line.leftMargin))
                                               : 0;
            break;
        }
    }
    // Runs to the end of the text and reads the line count again on each pass, because Reflow can
    // change the number of lines.
    for (std::size_t i = std::size_t(std::max(first, 0)); i < m_editor.lines.size(); ++i) {
        int added = 0, depth = 0;
        m_editor.lines[i]->Reflow(added, depth);
    }
    if (!m_editor.lines.empty()) m_editor.lines.front()->UpdateTopsFrom();
    // Undo finds the paragraphs through these positions, as the line numbers from construction may
    // no longer fit.
    m_selAnchorAfter = m_editor.anchor;
    m_selEndAfter = m_editor.end;
    m_editor.RedrawAll(0);
    m_editor.MoveCaret(m_editor.caretColumn, m_editor.caretLine, 0);
    if (ITextEditorHost* host = m_editor.GetHost()) host->OnFormatChanged(m_editor);
}

// Walks the lines as they are now and counts paragraph starts to find the matching saved entry.
// This holds because wrapping changes the number of lines but not the order of the paragraphs.
void CMarginAction::Unexecute() {
    int first = m_selAnchorAfter.line, last = m_selEndAfter.line;
    m_editor.ExpandToParagraphs(first, last);
    int paragraph = -1;
    for (int i = first; i <= last && std::size_t(i) < m_editor.lines.size(); ++i) {
        CTextParagraph& line = *m_editor.lines[std::size_t(i)];
        if (line.startsParagraph || i == first) ++paragraph;
        if (paragraph < 0 || std::size_t(paragraph) >= m_left.size()) break;
        line.leftMargin = m_left[std::size_t(paragraph)];
        line.rightMargin = m_right[std::size_t(paragraph)];
        line.indent = line.startsParagraph ? m_indent[std::size_t(paragraph)] : 0;
    }
    for (std::size_t i = std::size_t(std::max(first, 0)); i < m_editor.lines.size(); ++i) {
        int added = 0, depth = 0;
        m_editor.lines[i]->Reflow(added, depth);
    }
    if (!m_editor.lines.empty()) m_editor.lines.front()->UpdateTopsFrom();
    // Comes after the wrap, since the stored caret and selection belong to the line breaks that
    // the old margins give.
    RestoreState();
    m_editor.RedrawAll(0);
    if (ITextEditorHost* host = m_editor.GetHost()) host->OnFormatChanged(m_editor);
}

// ---- clipboard ----

void CTextEditor::CollectSelectedRuns(std::vector<std::vector<std::unique_ptr<CTextRun>>>& groups) const {
    // Copies the selected runs into one group per paragraph; wrapped lines of a paragraph share a
    // group. Groups stay empty when nothing is selected, which callers take as the sign to write
    // nothing.
    if (IsSelectionEmpty() || lines.empty()) return;
    const TextPos a = ClampPosition(anchor.column, anchor.line);
    const TextPos e = ClampPosition(end.column, end.line);
    const CTextParagraph& first = *lines[std::size_t(a.line)];
    const RunLocation start = first.LocateColumn(a.column);
    const RunLocation stop = lines[std::size_t(e.line)]->LocateColumn(e.column);
    groups.emplace_back();
    if (a.line == e.line) {
        if (start.run == stop.run) {
            if (auto part = first.runs[std::size_t(start.run)]->Substring(start.offset, stop.offset))
                groups.back().push_back(std::move(part));
            // A part inside one run that yields no text must not leave an empty paragraph behind.
            if (groups.back().empty()) groups.clear();
            return;
        }
        if (auto part = first.runs[std::size_t(start.run)]->SplitAt(start.offset).second)
            groups.back().push_back(std::move(part));
        for (int r = start.run + 1; r < stop.run; ++r) {
            const CTextRun& run = *first.runs[std::size_t(r)];
            groups.back().push_back(std::make_unique<CTextRun>(run.GetFormat(), run.text));
        }
        if (auto part = first.runs[std::size_t(stop.run)]->SplitAt(stop.offset).first)
            groups.back().push_back(std::move(part));
        return;
    }
    if (auto part = first.runs[std::size_t(start.run)]->SplitAt(start.offset).second)
        groups.back().push_back(std::move(part));
    for (std::size_t r = std::size_t(start.run) + 1; r < first.runs.size(); ++r)
        groups.back().push_back(std::make_unique<CTextRun>(first.runs[r]->GetFormat(), first.runs[r]->text));
    for (int l = a.line + 1; l <= e.line; ++l) {
        const CTextParagraph& line = *lines[std::size_t(l)];
        if (line.startsParagraph) groups.emplace_back();
        // On the last line the run that holds the selection's end is left out of the loop and
        // contributes just its head below.
        const int limit = l == e.line ? stop.run : int(line.runs.size());
        for (int r = 0; r < limit; ++r) {
            const CTextRun& run = *line.runs[std::size_t(r)];
            groups.back().push_back(std::make_unique<CTextRun>(run.GetFormat(), run.text));
        }
        if (l == e.line)
            if (auto part = line.runs[std::size_t(stop.run)]->SplitAt(stop.offset).first)
                groups.back().push_back(std::move(part));
    }
}

void CTextEditor::WriteSelectionRich(CByteWriter& writer) const {
    std::vector<std::vector<std::unique_ptr<CTextRun>>> groups;
    CollectSelectedRuns(groups);
    // Not even a zero count is written, so a writer of size 0 stands for an empty selection.
    // Otherwise the order is paragraph count, then run count and runs for each paragraph, which
    // ReadRichForm expects.
    if (groups.empty()) return;
    writer.WriteUInt32(std::uint32_t(groups.size()));
    for (const auto& group : groups) {
        writer.WriteUInt32(std::uint32_t(group.size()));
        for (const auto& run : group) run->Save(writer);
    }
}

void CTextEditor::GetSelectionText(std::string& out) const {
    std::vector<std::vector<std::unique_ptr<CTextRun>>> groups;
    CollectSelectedRuns(groups);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // The break goes between paragraphs and not after the last. Paragraphs "ab" and "cd" give
        // "ab\r\ncd", while wrapped lines are joined without a break.
        if (g > 0) out += "\r\n";
        for (const auto& run : groups[g]) out += WideToAnsiString(run->text);
    }
}

// Offers the selection in three forms, handed over in one SetBlocks call. The Unicode block is
// made from the narrow text, so the two text forms agree.
void CTextEditor::Copy() {
    IClipboardTransport* clipboard = GetClipboardTransport();
    if (!clipboard) return;
    std::vector<NamedClipboardBlock> blocks;
    CByteWriter writer;
    WriteSelectionRich(writer);
    std::vector<std::uint8_t> rich(writer.GetSize());
    if (!rich.empty()) writer.Flatten(rich.data());
    blocks.push_back({kClipboardFormatRichText, std::move(rich)});
    std::string text;
    GetSelectionText(text);
    std::vector<std::uint8_t> narrow(text.begin(), text.end());
    // The closing zero is where CPasteAction stops reading; the Unicode block gets a two-byte one.
    narrow.push_back(0);
    blocks.push_back({kClipboardFormatText, std::move(narrow)});
    std::vector<std::uint8_t> wide;
    for (char16_t unit : AnsiToWideString(text)) {
        // Low byte first, as the paste code reads it: unit 20AC is stored as AC 20.
        wide.push_back(std::uint8_t(unit & 0xFF));
        wide.push_back(std::uint8_t(unit >> 8));
    }
    wide.push_back(0);
    wide.push_back(0);
    blocks.push_back({kClipboardFormatUnicodeText, std::move(wide)});
    clipboard->SetBlocks(std::move(blocks));
}

// Asks for the same three formats that CPasteAction can read, without fetching the data. A format
// reported here can still fail to be read later.
int CanPasteText() {
    IClipboardTransport* clipboard = GetClipboardTransport();
    if (!clipboard) return 0;
    return clipboard->IsFormatAvailable(kClipboardFormatRichText) ||
                   clipboard->IsFormatAvailable(kClipboardFormatText) ||
                   clipboard->IsFormatAvailable(kClipboardFormatUnicodeText)
               ? 1
               : 0;
}
