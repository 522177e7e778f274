#pragma once
// The text tool (21): text boxes dragged on the stage and texts typed and
// edited in place. While it edits, the text's own stage object is taken out
// of the stage and the tool shows the text as its overlay; the edit reaches
// the document as one command when it ends. Every change inside the edit is
// a step of the editor's own undo list.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/core/signals/signals.h"
#include "Tessel/editor/stage_tools.h"
#include "Tessel/editor/text/text_converter.h"
#include "Tessel/editor/text/text_edit_actions.h"

class CProfile;
class CRasterCanvas;

// What the tool needs of the document; the editing commands install it.
class ITextToolDocument {
public:
    virtual ~ITextToolDocument() = default;
    // The text (type 514) a stage object shows; null for any other object.
    virtual CRichTextElement* GetText(CStagePos object) = 0;
    // The placed text's matrix (its instance's).
    virtual CAffineMatrix GetTextMatrix(CStagePos object) = 0;
    // Runs one command through the editor's command manager: a new text
    // placed with its own matrix, or a text given a new state. False when
    // the command failed (the manager reports it).
    virtual bool InsertText(CStageEditor& editor, std::unique_ptr<CRichTextElement> text) = 0;
    virtual bool ChangeText(CStageEditor& editor, CRichTextElement* text,
                            std::unique_ptr<CRichTextElement> newState) = 0;
};
// Process-wide: the text tool belongs to the one stage editor of the
// process and lies below the editing commands it runs; installed once by
// InstallEditCommandHooks.
void SetTextToolDocument(ITextToolDocument* document);
ITextToolDocument* GetTextToolDocument();

// The profile section of the tool's defaults.
inline constexpr const char* kTextToolSection = "Tools\\TextEx";

// The defaults a new text starts with.
struct CTextToolDefaults {
    CTextFieldSettings settings;
    CTextFormat format;
    ParagraphFormat paragraph;
};
// Read and checked, or written, in the tool's profile section; a null
// profile gives the built-in defaults and writes nothing.
CTextToolDefaults LoadTextToolDefaults(CProfile* profile);
void SaveTextToolDefaults(CProfile* profile, const CTextToolDefaults& defaults);

class CTextTool;

// The editor's host on the stage: measures with the library fonts and
// tells the tool what the editor shows and selects.
class CTextToolEditorHost : public CMeasuringTextHost {
public:
    explicit CTextToolEditorHost(CTextTool& tool) : m_tool(tool) {}
    int MapCaretPoint(CTextEditor& editor, int x, int y, int& x1, int& y1, int& x2, int& y2, int scroll) override;
    void Present(CTextEditor& editor) override;
    void RedrawAll(CTextEditor& editor, int flag) override;
    void OnSelectionChanged(CTextEditor& editor) override;
    bool IsShiftDown() override { return shiftDown; }
    // The caret blinks by the canvas window's timer: each tick shows or
    // hides the caret drawn over the stage.
    void StartBlinkTimer(std::function<void()> tick) override;
    void StopBlinkTimer() override;
    void InvertCaretLine(int x1, int y1, int x2, int y2, int widthPixels) override;

    bool shiftDown = false;

private:
    CTextTool& m_tool;
};

class CTextTool : public CStageTool {
public:
    explicit CTextTool(CStageEditor* e);
    ~CTextTool() override;

    // Tracker slots.
    void OnLButtonDown(std::uint32_t flags, const CTwipsPoint& point) override;
    bool OnSetCursor(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnSetFocus() override;
    void OnKillFocus() override;
    void OnLButtonDblClk(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnEndDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnCancelDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnKeyDown(int key, int repeat, std::uint32_t flags) override;
    void OnChar(int ch, int repeat, std::uint32_t flags) override;
    void Draw(IStagePainter* painter) override;
    void Activate() override;
    void Deactivate() override;
    int GetCursorId() const override;

    // Input methods: the composition shown in the text (selected) is
    // replaced by each update within one undo step; a commit inserts its
    // text whole, nothing left selected. An empty preedit removes the shown
    // composition.
    void SetPreedit(const std::u16string& text);
    void CommitComposition(const std::u16string& text);
    bool IsCompositionShown() const { return m_compositionShown != 0; }
    // Whether the blinking caret is in its shown phase.
    bool IsCaretShown() const { return !m_caretHidden; }
    // The caret's rectangle in client pixels (top and bottom of the caret).
    CPixelRect GetCaretPixelRect() const;
    // Asks the window to end a composition in progress; not while the tool
    // handles an input-method event itself.
    void SetCompleteComposition(std::function<void()> complete) { m_completeComposition = std::move(complete); }
    void CompleteComposition();

    // Undo and redo inside the edit (the canvas's Undo and Redo while the
    // tool edits).
    void Undo();
    void Redo();

    bool IsEditing() const { return m_converter.GetEditor().editingActive != 0; }
    bool IsResizing() const { return m_resizing != 0; }
    CTextEditor& GetTextEditor() { return m_converter.GetEditor(); }
    const CTextEditor& GetTextEditor() const { return m_converter.GetEditor(); }
    CTextConverter& GetConverter() { return m_converter; }
    CTextFieldSettings& GetSettings() { return m_converter.settings; }
    CTextToolDefaults& GetDefaults() { return m_defaults; }
    CTextToolEditorHost& GetHost() { return m_host; }
    // The drag rectangle (text coordinates) while a frame is shown.
    bool IsDragFrameShown() const { return m_frameShown; }
    CElementRect GetDragRect() const { return m_drag; }

    void LoadFromElement(CRichTextElement& element) { m_converter.LoadFromElement(element); }
    void StoreToElement(CRichTextElement& element) const { m_converter.StoreToElement(element); }
    int FitBoxToText();
    void CentreBoxOrigin() { m_converter.CentreBoxOrigin(); }

    // reason 1: a new box; 2: an existing text.
    void BeginEdit(int reason);
    void EndEdit();
    void CancelEdit();
    void EditTextObject(CStagePos object, const CTwipsPoint* press);
    CStagePos FindTextObjectAt(const CTwipsPoint& point) const;

    // Grows the box to the text when needed, then asks for a repaint.
    void Refresh();
    void OnSelectSignal();

    // The page's properties. Bits of the two words: 0x1 face, 0x2 size, 0x4
    // colour, 0x8 bold, 0x10 italic, 0x20 baseline shift, 0x40 letter
    // spacing, 0x80 link URL, 0x100 link target, 0x200 leading, 0x400
    // indent, 0x800 left margin, 0x1000 right margin, 0x2000 alignment,
    // 0x4000 border, 0x8000 selectable, 0x10000 variable, 0x20000 editable,
    // 0x40000 maximum length, 0x80000 line type. A set per-selection bit
    // changes the selected part of an edited text, a clear one all of it.
    void GetEnabledProperties(std::uint32_t& enabled, std::uint32_t& perSelection) const;
    // The common values and their mask: settings bits 0x1 type, 0x2 border,
    // 0x4 selectable, 0x8 variable, 0x10 editable, 0x20 maximum length, 0x40
    // line type; the format and paragraph masks of the text layer.
    int GetSettings(CTextFieldSettings& out) const;
    int GetSelectionFormat(CTextFormat& out);
    int GetSelectionParagraphFormat(ParagraphFormat& out);
    // Editing: one undoable step of the edit; texts selected: each replaced
    // by one change command; otherwise only the default for new texts.
    void SetFace(const std::string& face);
    void SetSize(int twips);
    void SetColor(std::uint32_t color);
    void SetBold(int bold);
    void SetItalic(int italic);
    void SetBaselineShift(int shift);
    void SetLetterSpacing(int twips);
    void SetUrl(const std::string& url);
    void SetTarget(const std::string& target);
    void SetLeading(int twips);
    void SetIndent(int twips);
    void SetLeftMargin(int twips);
    void SetRightMargin(int twips);
    void SetAlignment(int code);
    void SetTextType(int type);
    void SetBorder(int value);
    void SetSelectable(int value);
    void SetEditable(int value);
    void SetVariableName(const std::string& name);
    void SetMaxLength(int length);
    void SetLineType(int type);
    // The text elements selected on the stage, in selection order.
    std::vector<CRichTextElement*> SelectedTexts() const;

private:
    friend class CTextToolEditorHost;
    class SelectListener : public CSignalListener {
    public:
        explicit SelectListener(CTextTool& tool) : m_tool(tool) {}
        void OnSignal(std::intptr_t) override { m_tool.OnSelectSignal(); }

    private:
        CTextTool& m_tool;
    };

    // A region of the stage was rendered afresh: the box is composed again
    // over it at the next drawing.
    static std::intptr_t OnRegionRendered(void* sender, void* object, int id, std::intptr_t argument);

    // View twips <-> stage twips, client pixels.
    CAffineMatrix ViewTransform() const;
    CAffineMatrix TextToView() const;
    static void MapToPixels(const CAffineMatrix& toView, std::int32_t& x, std::int32_t& y);
    void ToClientPixels(const CTwipsPoint& point, int& x, int& y) const;
    bool IsNearResizeHandle(const CTwipsPoint& point) const;
    CTwipsPoint ToTextCoordinates(const CTwipsPoint& point) const;
    void ClearStageSelection();
    void HideEditedObject();
    void RestoreEditedObject(bool select);
    void RelinkEditedObject();
    void RepaintStage();
    void DrawSelection(IStagePainter* painter, const CAffineMatrix& toPixels) const;
    void DrawText(IStagePainter* painter, const CAffineMatrix& toView);
    // Glyphs of the lines from first on that show between the pixel rows.
    void RenderLines(std::size_t first, int top, int bottom);
    void InsertComposition(const std::u16string& text, bool join);
    void ChangeSelectedTexts(const std::function<void(CTextEditor&, CRichTextElement&)>& change);
    template <class Values>
    int CommonValues(Values& out, int (CTextEditor::*read)(Values&) const, const Values& defaults);
    void ApplyProperty(std::uint32_t bit, const std::function<void(CTextEditor&)>& change,
                       const std::function<void()>& setDefault);
    void ApplySetting(std::unique_ptr<CTextEditActionBase> action,
                      const std::function<void(CEditTextRecord&)>& changeRecord,
                      const std::function<void()>& setDefault);

    CTextToolEditorHost m_host;
    CTextConverter m_converter;
    SelectListener m_selectListener;
    CSignal* m_selectSignal = nullptr;
    CElementRect m_drag;
    bool m_frameShown = false;
    CRichTextElement* m_editedElement = nullptr;
    int m_resizing = 0;
    CElementRect m_savedBox;
    TextPos m_savedCaret, m_savedAnchor, m_savedEnd;
    CStagePos m_editedObject;
    CStagePos m_editedLayer;
    CStagePos m_hiddenAfter;
    bool m_hidden = false;
    int m_compositionShown = 0;
    int m_imeIdle = 1;
    bool m_caretHidden = false;
    CTextToolDefaults m_defaults;
    CProfile* m_profile = nullptr;
    std::function<void()> m_completeComposition;
    // The drawn box: what each line showed, to draw only what changed.
    struct OverlayCache {
        bool valid = false;
        CElementRect box;
        CAffineMatrix toView;
        int left = 0, top = 0, width = 0, height = 0;
        std::vector<std::uint64_t> keys;
        std::vector<int> tops;
    };
    std::unique_ptr<CRasterCanvas> m_overlay;
    OverlayCache m_cache;
};

// Steps of an edit that change the field settings of the edited text: the
// settings before and after, the host told after each run.
class CToolSettingsAction : public CTextEditAction {
public:
    CToolSettingsAction(CTextTool& tool, const CTextFieldSettings& after);
    void Execute() override;
    void Unexecute() override;

private:
    CTextTool& m_tool;
    CTextFieldSettings m_before, m_after;
};
class CToolBorderAction : public CToolSettingsAction {
public:
    CToolBorderAction(CTextTool& tool, int value);
};
class CToolSelectableAction : public CToolSettingsAction {
public:
    CToolSelectableAction(CTextTool& tool, int value);
};
class CToolVariableAction : public CToolSettingsAction {
public:
    CToolVariableAction(CTextTool& tool, const std::string& value);
};
// Editable also makes the text selectable.
class CToolEditableAction : public CToolSettingsAction {
public:
    CToolEditableAction(CTextTool& tool, int value);
};
class CToolMaxLengthAction : public CToolSettingsAction {
public:
    CToolMaxLengthAction(CTextTool& tool, int value);
};
class CToolLineTypeAction : public CToolSettingsAction {
public:
    CToolLineTypeAction(CTextTool& tool, int value);
};

// A new text kind: what the kind does not allow is reset and what it keeps
// uniform takes the first run's and the first line's values; undone from the
// lines as they were.
class CChangeTextKindAction : public CTextEditAction {
public:
    CChangeTextKindAction(CTextTool& tool, int kind);
    void Execute() override;
    void Unexecute() override;

private:
    CTextTool& m_tool;
    int m_oldKind;
    int m_newKind;
    std::vector<std::uint8_t> m_lines;
};
