#pragma once
// The editor's undoable steps. Each keeps the selection and caret from when
// it was made and refers to lines by index only.

#include <cstdint>
#include <string>
#include <vector>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/editor/text/text_editor.h"

// What every text action keeps: the editor, the selection and the caret.
class CTextEditAction : public CTextEditSingleAction {
public:
    explicit CTextEditAction(CTextEditor& editor);

protected:
    // Caret (with scrolling), then the selection.
    void RestoreState();
    // RestoreState inside one level of both update counters.
    void RestoreStateCounted();
    void SelectRange(TextPos from, TextPos to);
    static std::vector<std::uint8_t> Bytes(const CByteWriter& writer);

    CTextEditor& m_editor;
    TextPos m_anchor, m_end;
    TextPos m_caret;
};

// Replaces the selection by a text (typing, deleting, the first half of
// Enter and Paste).
class CInsertTextAction : public CTextEditAction {
public:
    CInsertTextAction(CTextEditor& editor, std::u16string text);
    void Execute() override;
    void Unexecute() override;

private:
    std::vector<std::uint8_t> m_saved;
    std::u16string m_text;
    TextPos m_caretAfter;
};

class CSetFormatAction : public CTextEditAction {
public:
    CSetFormatAction(CTextEditor& editor, const CTextFormat& format, int mask);
    void Execute() override;
    void Unexecute() override;

private:
    std::vector<std::uint8_t> m_saved;
    int m_mask;
    CTextFormat m_format;
    TextPos m_selAnchorAfter, m_selEndAfter;
};

class CParagraphBreakAction : public CTextEditAction {
public:
    explicit CParagraphBreakAction(CTextEditor& editor) : CTextEditAction(editor) {}
    void Execute() override;
    void Unexecute() override;

private:
    int m_line = 0;
};

class CJoinParagraphAction : public CTextEditAction {
public:
    explicit CJoinParagraphAction(CTextEditor& editor) : CTextEditAction(editor) {}
    void Execute() override;
    void Unexecute() override;

private:
    TextPos m_caretAfter;
    int m_indent = 0;  // of the joined paragraph, for undo
};

// Reads the clipboard when made: the rich form when offered, else text.
class CPasteAction : public CTextEditAction {
public:
    explicit CPasteAction(CTextEditor& editor);
    void Execute() override;
    void Unexecute() override;

private:
    std::vector<std::uint8_t> m_data;
    int m_rich = 0;
    TextPos m_caretAfter;
};

class CBoxRectAction : public CTextEditAction {
public:
    CBoxRectAction(CTextEditor& editor, const CElementRect& after);
    void SetBoxBefore(const CElementRect& before) { m_before = before; }
    void Execute() override;
    void Unexecute() override;

private:
    void SetBox(const CElementRect& box);
    CElementRect m_before, m_after;
};

// Alignment or leading of every line in range.
class CLineValueAction : public CTextEditAction {
public:
    enum Kind { kAlignment, kLeading };
    CLineValueAction(CTextEditor& editor, Kind kind, int value);
    void Execute() override;
    void Unexecute() override;

private:
    void Apply(const std::vector<int>* values);
    Kind m_kind;
    int m_value;
    int m_first = 0, m_last = 0;
    std::vector<int> m_old;
};

// Left margin, right margin or indent of every paragraph in range, limited
// so the widest character keeps room.
class CMarginAction : public CTextEditAction {
public:
    enum Kind { kLeft, kRight, kIndent };
    CMarginAction(CTextEditor& editor, Kind kind, int value);
    void Execute() override;
    void Unexecute() override;

private:
    Kind m_kind;
    int m_value;
    std::vector<int> m_left, m_right, m_indent;
    TextPos m_selAnchorAfter, m_selEndAfter;
};
