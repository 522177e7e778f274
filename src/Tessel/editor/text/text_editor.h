#pragma once
// The in-place rich-text editor: lines laid out in a text box, the caret and
// selection, editing operations, its own undo store and the clipboard. It
// knows no window or font: its host measures, draws and presents.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/core/geometry/affine_matrix.h"
#include "Tessel/editor/text/rich_text.h"

class CByteWriter;
class CTextEditor;

// Key codes the editor reads.
namespace TextKey {
constexpr int kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28;
}

// Clipboard format of the editor's rich byte form.
inline constexpr const char* kClipboardFormatRichText = "9CAF76A6-1449-11d4-BC50-00400533C4C1:CF_KRANOW_TEXT2";

// What the editor asks of the window that shows it. Measuring is required;
// every drawing, caret and notification operation may do nothing.
class ITextEditorHost {
public:
    virtual ~ITextEditorHost() = default;
    // Advance in twips of c in the format, kerning with next (0 for none)
    // included; a tab is tab-width blanks; halved for super- and subscript.
    virtual int GetCharAdvance(const CTextEditor& editor, char16_t c, char16_t next, const CTextFormat& format) = 0;
    // Line height and ascent in twips of the run's font and size.
    virtual void GetFontMetrics(const CTextEditor& editor, const CTextRun& run, int& height, int& ascent) = 0;
    // Maps the box point and the point a caret height below it to window
    // pixels; with scroll set the view brings the caret into sight.
    virtual int MapCaretPoint(CTextEditor& editor, int x, int y, int& x1, int& y1, int& x2, int& y2, int scroll);
    virtual void DrawChar(CTextEditor&, int /*x*/, int /*top*/, int /*advance*/, int /*runHeight*/,
                          int /*runAscent*/, int /*lineAscent*/, int /*lineHeight*/, char16_t /*c*/,
                          const CTextFormat& /*format*/, int /*column*/, int /*line*/, int /*flush*/) {}
    virtual void FillRect(CTextEditor&, int /*x*/, int /*y*/, int /*width*/, int /*height*/,
                          std::uint32_t /*color*/, int /*flush*/) {}
    virtual void Present(CTextEditor&) {}
    virtual void RedrawAll(CTextEditor&, int /*flag*/) {}
    virtual void OnSelectionChanged(CTextEditor&) {}
    virtual void OnFormatChanged(CTextEditor&) {}
    virtual void BeforeSelectionChange(CTextEditor&) {}
    // Grows the box to the text after a box change (the text tool's fit).
    virtual void FitBoxToText(CTextEditor&) {}
    // Repaints the stage around the box after a box change.
    virtual void RepaintStage(CTextEditor&) {}
    // The caret's blink timer: tick runs every interval until stopped.
    virtual void StartBlinkTimer(std::function<void()> /*tick*/) {}
    virtual void StopBlinkTimer() {}
    // Inverts the caret's line between the window points (drawing it twice
    // leaves the window as it was).
    virtual void InvertCaretLine(int /*x1*/, int /*y1*/, int /*x2*/, int /*y2*/, int /*widthPixels*/) {}
    // Whether a mouse button is held (typing is ignored meanwhile).
    virtual bool IsMouseButtonDown() { return false; }
    virtual bool IsShiftDown() { return false; }
};

// 0x959595 when every channel of the colour is within 2 of the background's.
bool IsNearColour(std::uint32_t a, std::uint32_t b);
std::uint32_t ContrastColour(std::uint32_t colour, std::uint32_t background);

// An undoable step of the editor.
class CTextEditActionBase {
public:
    virtual ~CTextEditActionBase() = default;
    virtual bool IsEmptyStep() const { return false; }
    virtual void Notify(int) {}
    virtual void Execute() = 0;
    virtual void Unexecute() = 0;
    // 0 single action, 1 group.
    virtual int GetKind() const = 0;
};

class CTextEditSingleAction : public CTextEditActionBase {
public:
    int GetKind() const override { return 0; }
};

// Owned actions run first to last, undone last to first.
class CTextEditActionGroup : public CTextEditActionBase {
public:
    void Execute() override;
    void Unexecute() override;
    int GetKind() const override { return 1; }
    void AddAndExecute(std::unique_ptr<CTextEditActionBase> action);
    void Add(std::unique_ptr<CTextEditActionBase> action);
    std::size_t GetCount() const { return actions.size(); }

    std::deque<std::unique_ptr<CTextEditActionBase>> actions;
};

// The editor's undo and redo sequences (newest at the back).
class CTextEditBase {
public:
    CTextEditBase() = default;
    virtual ~CTextEditBase();
    CTextEditBase(const CTextEditBase&) = delete;
    CTextEditBase& operator=(const CTextEditBase&) = delete;

    void ClearHistory();
    void PushUndo(std::unique_ptr<CTextEditActionBase> action);
    void ExecuteAction(std::unique_ptr<CTextEditActionBase> action);
    // Run the action as part of the newest undo step (a growth of the box
    // with the typing that caused it; an input-method update with the
    // composition it replaces). The step keeps its parts in the order they
    // ran and undoes them in reverse.
    void ExecuteMerged(std::unique_ptr<CTextEditActionBase> action);
    void AppendToLastStep(std::unique_ptr<CTextEditActionBase> action);
    void Undo();
    void Redo();
    bool CanUndo() const { return !undo.empty(); }
    bool CanRedo() const { return !redo.empty(); }

    std::deque<std::unique_ptr<CTextEditActionBase>> undo;
    std::deque<std::unique_ptr<CTextEditActionBase>> redo;
    // Set once a step was pushed: the edit changed the text.
    int changed = 0;

    // Whether an undo or redo is running.
    bool IsReplaying() const { return m_replaying != 0; }

private:
    void JoinLastStep(std::unique_ptr<CTextEditActionBase> action);
    int m_replaying = 0;
};

// A (column, line) text position.
struct TextPos {
    int column = 0;
    int line = 0;
    bool operator==(const TextPos&) const = default;
};

// The blinking caret, drawn by the host.
class CTextCaret {
public:
    void StartBlink(CTextEditor* editor, int x, int y, int width, int height);
    void StopBlink();
    void Toggle();

    int x = 0, y = 0;
    int width = 2;   // pixels
    int height = 0;  // twips
    int blinking = 0;
    int enabled = 0;
    CTextEditor* editor = nullptr;
};

// A character cursor over the lines of one paragraph of an editor.
class CTextIterator {
public:
    explicit CTextIterator(const CTextEditor& editor) : m_editor(&editor) {}
    virtual ~CTextIterator() = default;
    void SetAt(int line, int column);
    bool Next();
    bool Prev();
    char16_t GetChar() const;
    bool AtEnd() const;
    // (characters before the run + index + 1, line).
    TextPos GetPosition() const;
    bool SamePlace(const CTextIterator& other) const {
        return line == other.line && run == other.run && index == other.index;
    }

    int line = 0;
    int run = 0;
    int index = 0;

private:
    const CTextEditor* m_editor;
};

class CTextEditor : public CTextEditBase {
public:
    explicit CTextEditor(ITextEditorHost* host);
    ~CTextEditor() override;

    ITextEditorHost* GetHost() const { return m_host; }

    // Host calls through the editor.
    int GetCharAdvance(char16_t c, char16_t next, const CTextFormat& format) const;
    void GetFontMetrics(const CTextRun& run, int& height, int& ascent) const;
    void Present();
    void RedrawAll(int flag);

    // Layout.
    void ClearParagraphs();
    int FindLine(const CTextParagraph* line) const;
    int GetLineEndColumn() const;
    int GetWidestAdvance() const;
    int GetTotalHeight() const;
    TextPos HitTest(int x, int y) const;
    CElementRect GetCaretRect(int column, int line) const;
    void DrawLine(int line, int flush);
    void RedrawLines(int first, int last, int flush);
    int GetBoxWidth() const { return SaturateToInt((long long)box.right - box.left); }
    // Every line laid out again (counters fresh for each line).
    void ReflowAll();
    // Clones the lines into the editor, computes their tops and lays them
    // out without leaving an undo step.
    void LoadLines(const LineVector& source, const CElementRect& box);

    // Caret and selection.
    void MoveCaret(int column, int line, int noScroll);
    void SetSelection(int anchorColumn, int anchorLine, int endColumn, int endLine);
    void GetSelection(TextPos& anchorOut, TextPos& endOut) const;
    bool IsSelectionEmpty() const;
    void CollapseToCaret();
    void CollapseSelection(int flush);
    TextPos ClampPosition(int column, int line) const;
    void OnKeyDown(int key);
    void NavigateKey(int key, int shiftAllowed);
    void MoveToLineEnd();
    void MoveToTextStart();
    void MoveToTextEnd();
    void SelectAll();
    // Points in stage twips.
    int OnLButtonDown(int x, int y);
    void OnMouseDrag(int x, int y);
    void OnLButtonDblClk(int x, int y);
    void SelectWordAt(int column, int line);
    void BeginEdit();
    void EndUpdate();

    // Editing operations (no undo of their own).
    void ReplaceSelection(const std::u16string& text, int present);
    // Returns the characters inserted; refuses short or inconsistent data
    // (nothing is inserted, 0 is returned).
    int InsertRich(const std::uint8_t* bytes, std::size_t size);
    void InsertPlainText(const std::string& text);
    void SplitParagraphAtCaret();
    void ApplyFormatToSelection(const CTextFormat& format, int mask);
    void InsertRunAt(CTextParagraph& line, int column, const CTextRun& run, int flush);

    // Undoable entry points.
    void InsertText(const std::u16string& text);
    void OnChar(char16_t c);
    void TypeChar(char16_t c);
    void InsertParagraphBreak();
    void DeleteBackward();
    void DeleteForward();
    void Paste();
    void ApplyFormat(const CTextFormat& format, int mask);
    void SetFace(const std::string& face);
    void SetSize(int twips);
    void SetColor(std::uint32_t color);
    void SetBold(int bold);
    void SetItalic(int italic);
    void SetLetterSpacing(int twips);
    void SetBaselineShift(int shift);
    void SetUrl(const std::string& url);
    void SetTarget(const std::string& target);
    void SetAlignment(int code);
    void SetLeading(int twips);
    void SetLeftMargin(int twips);
    void SetRightMargin(int twips);
    void SetIndent(int twips);
    void ExecuteBoxChange(const CElementRect& newBox, const CElementRect& oldBox);
    // Sets the box as an action merged into the newest undo step.
    void WidenBoxMerged(int right);
    int GetSelectionFormat(CTextFormat& out) const;
    int GetSelectionParagraphFormat(ParagraphFormat& out) const;
    void ExpandToParagraphs(int& first, int& last) const;
    int IsTextEmpty() const;
    int GetParagraphStartLine(int line) const;

    // Clipboard.
    void Copy();
    void WriteSelectionRich(CByteWriter& writer) const;
    void GetSelectionText(std::string& out) const;

    LineVector lines;
    CTextRun* currentRun = nullptr;
    int caretColumn = 0;
    int caretOffset = 0;
    CTextParagraph* currentLine = nullptr;
    int caretLine = 0;
    CElementRect box;
    CTextFormat currentFormat;
    ParagraphFormat paragraphDefaults;
    CTextFormat defaultFormat;
    TextPos anchor;
    TextPos end;
    CAffineMatrix matrix;
    CTextCaret caret;
    int editingActive = 0;
    TextPos shiftAnchor;
    int tabWidth = 4;
    int noCaretUpdate = 0;
    int noDraw = 0;
    int updateCount = 0;
    // Set while lines are being wrapped: a box widening then only sets the
    // box, and the wrap in progress goes on with it.
    int reflowing = 0;

private:
    friend class CTextParagraph;
    // Moves positions (caret, anchor, end) by a rule; used while wrapping.
    void AdjustPositions(const std::function<void(TextPos&)>& rule);
    bool MapStagePoint(int& x, int& y) const;
    void ApplyShiftRule(TextPos before, TextPos after, bool shift);
    void CollectSelectedRuns(std::vector<std::vector<std::unique_ptr<CTextRun>>>& groups) const;

    ITextEditorHost* m_host;
    mutable std::size_t m_lineHint = 0;
};

// 1 when the clipboard offers rich text or text to paste.
int CanPasteText();

// A host that measures with the library fonts of the serialization
// context and draws nothing; conversions, imports and tests use it, and
// the text tool's host derives from it.
class CMeasuringTextHost : public ITextEditorHost {
public:
    CMeasuringTextHost();
    ~CMeasuringTextHost() override;
    int GetCharAdvance(const CTextEditor& editor, char16_t c, char16_t next, const CTextFormat& format) override;
    void GetFontMetrics(const CTextEditor& editor, const CTextRun& run, int& height, int& ascent) override;

private:
    struct Cache;
    std::unique_ptr<Cache> m_cache;
};

// Measures the element's lines with the host (wrapping them in the
// element's box when wrap is set) and rebuilds its glyph records (and
// edit-text record) from them; the element keeps the lines as laid out.
void LayOutAndBuildGlyphRuns(CRichTextElement& element, ITextEditorHost& host, bool wrap = true);
// The element's glyph records (and edit-text record) from measured lines
// placed in its box.
void BuildGlyphRunsFromLines(CRichTextElement& element, const LineVector& lines);
