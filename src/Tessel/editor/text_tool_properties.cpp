// The text tool's property operations for its page: which properties the
// edited or selected texts allow, their common values, and one setter per
// property in the three situations (editing in place, texts selected on the
// stage, nothing to change but the defaults). The undoable field-setting
// and text-kind steps of the editor live here too.
#include <algorithm>
#include <functional>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/text/text_edit_actions.h"
#include "Tessel/editor/text_tool.h"
#include "platform/text.h"

namespace {

// Per text type: the properties allowed and those that apply to the
// selected part of an edited text.
void KindWords(int type, std::uint32_t& enabled, std::uint32_t& perSelection) {
    // The masks use the bit layout given for the page's properties. Type 0 lacks the link bits
    // 0x180 and the field bits from 0x4000 to 0x80000. Types 1 and 2 lack baseline shift 0x20 and
    // letter spacing 0x40, and type 1 lacks the links too. An unknown type allows nothing.
    switch (type) {
    case 0: enabled = 0xFFF03E7Fu; perSelection = 0xFFFFFFFFu; return;
    case 1: enabled = 0x000FFE1Fu; perSelection = 0; return;
    // 0x19F is face, size, colour, bold, italic and the two link bits. The paragraph bits from
    // 0x200 to 0x2000 are absent, so a leading or margin set on this type goes to the whole text.
    case 2: enabled = 0x000FFF9Fu; perSelection = 0x0000019Fu; return;
    default: enabled = perSelection = 0; return;
    }
}

int TextTypeOf(const CRichTextElement& text) {
    if (text.textKind != 2) return 0;
    return text.editText.IsHtml() ? 2 : 1;
}

CTextFieldSettings SettingsOf(const CRichTextElement& text) {
    CTextFieldSettings s;
    s.kind = TextTypeOf(text);
    if (s.kind == 0) return s;  // border, selectable, editable 0; line type 1
    const CEditTextRecord& r = text.editText;
    s.border = r.HasBorder() ? 1 : 0;
    s.canSelect = r.IsSelectable() ? 1 : 0;
    // The record stores the opposite flag: a text can be edited when it is not read-only.
    s.canEdit = r.IsReadOnly() ? 0 : 1;
    s.variableName = WideToAnsiString(r.variableName);
    s.maxLength = r.maxLength;
    s.multilineType = ReadMultilineType(r);
    return s;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    // The lengths are compared first, because std::equal is given no end for the second range. The
    // cast to unsigned char is needed since std::tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Clones through the base class and hands the result over as a rich text. Returns null when the
// clone is not one, so callers test the result before they use it.
std::unique_ptr<CRichTextElement> CopyOf(const CRichTextElement& text) {
    std::unique_ptr<CElement> copy = text.Clone();
    auto* rich = dynamic_cast<CRichTextElement*>(copy.get());
    if (!rich) return nullptr;
    // Released after the cast has succeeded; on the early return above, the clone is still owned
    // by copy and is destroyed with it.
    copy.release();
    return std::unique_ptr<CRichTextElement>(rich);
}

}  // namespace

// ---- the editor's steps for the field settings and the text kind ----

CToolSettingsAction::CToolSettingsAction(CTextTool& tool, const CTextFieldSettings& after)
    : CTextEditAction(tool.GetTextEditor()), m_tool(tool), m_before(tool.GetSettings()), m_after(after) {}

// The whole settings block is replaced, not one field. Both states were taken when the step was
// built, so a step has to run before any other change to the settings, or that change is
// overwritten.
void CToolSettingsAction::Execute() {
    m_tool.GetSettings() = m_after;
    m_editor.GetHost()->OnSelectionChanged(m_editor);
}

void CToolSettingsAction::Unexecute() {
    m_tool.GetSettings() = m_before;
    m_editor.GetHost()->OnSelectionChanged(m_editor);
}

namespace {
// Works on a copy, so the tool's settings stay as they are until Execute, and the base constructor
// still reads the old values as the state before.
CTextFieldSettings With(CTextTool& tool, const std::function<void(CTextFieldSettings&)>& change) {
    CTextFieldSettings s = tool.GetSettings();
    change(s);
    return s;
}
}  // namespace

CToolBorderAction::CToolBorderAction(CTextTool& tool, int value)
    : CToolSettingsAction(tool, With(tool, [value](CTextFieldSettings& s) { s.border = value; })) {}
CToolSelectableAction::CToolSelectableAction(CTextTool& tool, int value)
    : CToolSettingsAction(tool, With(tool, [value](CTextFieldSettings& s) { s.canSelect = value; })) {}
CToolVariableAction::CToolVariableAction(CTextTool& tool, const std::string& value)
    : CToolSettingsAction(tool, With(tool, [&value](CTextFieldSettings& s) { s.variableName = value; })) {}
CToolEditableAction::CToolEditableAction(CTextTool& tool, int value)
    : CToolSettingsAction(tool, With(tool, [value](CTextFieldSettings& s) {
          // Both fields change in one step, so a single undo brings back the earlier pair.
          s.canEdit = value;
          s.canSelect = 1;
      })) {}
// Keeps the low 16 bits, the width SetMaxLength stores in the record: 70000 becomes 4464 and 65536
// becomes 0.
CToolMaxLengthAction::CToolMaxLengthAction(CTextTool& tool, int value)
    : CToolSettingsAction(tool, With(tool, [value](CTextFieldSettings& s) { s.maxLength = value & 0xFFFF; })) {}
CToolLineTypeAction::CToolLineTypeAction(CTextTool& tool, int value)
    : CToolSettingsAction(tool, With(tool, [value](CTextFieldSettings& s) { s.multilineType = value; })) {}

CChangeTextKindAction::CChangeTextKindAction(CTextTool& tool, int kind)
    : CTextEditAction(tool.GetTextEditor()), m_tool(tool), m_oldKind(tool.GetSettings().kind), m_newKind(kind) {
    // The lines are saved as a count followed by each line in order, and Unexecute reads them back
    // in the same order. This happens at construction, so the step must be built before the text
    // is touched.
    CByteWriter writer;
    writer.WriteUInt32(std::uint32_t(m_editor.lines.size()));
    for (const auto& line : m_editor.lines) line->Save(writer);
    m_lines = Bytes(writer);
}

void CChangeTextKindAction::Execute() {
    CTextEditor& editor = m_editor;
    // The new kind is set first because GetEnabledProperties reads it from these settings. That
    // holds while IsEditing() is true, which is why ChangeSelectedTexts raises editingActive
    // before it runs this step.
    m_tool.GetSettings().kind = m_newKind;
    std::uint32_t enabled = 0, perSelection = 0;
    m_tool.GetEnabledProperties(enabled, perSelection);
    // Without a first run there are no values to spread over the text; the new kind itself stays
    // set.
    if (editor.lines.empty() || !editor.lines.front()->GetFirstRun()) return;
    ++editor.updateCount;
    // The format below is applied to the selection, so the selection has to cover the whole text.
    editor.SelectAll();
    // What the kind does not allow is reset; what it does not allow to vary
    // takes the first run's value.
    CTextFormat format = editor.lines.front()->GetFirstRun()->GetFormat();
    // Collects the fields to apply. For kind 1 perSelection is 0, so all five character properties
    // become uniform and shift, spacing and links are cleared. For kind 2 those five bits are set,
    // so the runs keep their own faces, sizes and colours.
    int mask = 0;
    if (!(enabled & 0x040)) {
        format.letterSpacing = 0;
        mask |= FormatMask::kLetterSpacing;
    }
    if (!(enabled & 0x020)) {
        format.baselineShift = 0;
        mask |= FormatMask::kBaselineShift;
    }
    // One bit stands for both link fields: without a URL the target is dropped as well.
    if (!(enabled & 0x080)) {
        format.url.clear();
        format.target.clear();
        mask |= FormatMask::kUrl | FormatMask::kTarget;
    }
    // From here on the value in format is the first run's own, so setting the mask bit copies it
    // to all the other runs.
    if (!(perSelection & 0x001)) mask |= FormatMask::kFace;
    if (!(perSelection & 0x002)) mask |= FormatMask::kSize;
    if (!(perSelection & 0x004)) mask |= FormatMask::kColor;
    if (!(perSelection & 0x008)) mask |= FormatMask::kBold;
    if (!(perSelection & 0x010)) mask |= FormatMask::kItalic;
    if (mask) editor.ApplyFormatToSelection(format, mask);
    const CTextParagraph& first = *editor.lines.front();
    // A copy of the first line's values, taken before the loop writes to the lines. Kind 0 has all
    // these bits set and leaves the lines alone; kinds 1 and 2 have none of them, so each line
    // takes the first line's leading, alignment and margins.
    const ParagraphFormat p = first.GetParagraphFormat();
    for (auto& line : editor.lines) {
        if (!(perSelection & 0x0200)) line->leading = p.leading;
        if (!(perSelection & 0x2000)) line->alignment = p.alignment;
        if (!(perSelection & 0x0800)) line->leftMargin = p.leftMargin;
        if (!(perSelection & 0x1000)) line->rightMargin = p.rightMargin;
        // The indent goes to lines that start a paragraph; continuation lines keep the value they
        // have.
        if (!(perSelection & 0x0400) && line->startsParagraph) line->indent = p.indent;
    }
    // The leading may have changed, so the line tops are brought up to date before the update is
    // closed and the text is shown.
    editor.lines.front()->UpdateTopsFrom();
    editor.EndUpdate();
    editor.Present();
}

void CChangeTextKindAction::Unexecute() {
    CTextEditor& editor = m_editor;
    CByteReader reader;
    reader.SetData(m_lines.size(), m_lines.data());
    LineVector restored;
    std::uint32_t count = 0;
    reader.ReadUInt32(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The line is built without an editor and with placeholder values, then filled from the
        // saved bytes. It joins the editor below as a clone made for it.
        auto line = std::make_unique<CTextParagraph>(nullptr, 1, 0, 0, 0, 0, 0);
        line->Load(reader);
        restored.push_back(std::move(line));
    }
    // Box and caret are remembered before the lines are removed, since both are set again once the
    // old lines are back.
    const CElementRect box = editor.box;
    const TextPos caret{editor.caretColumn, editor.caretLine};
    editor.lines.clear();
    for (const auto& line : restored) editor.lines.push_back(line->Clone(&editor));
    // With no lines, front() would be undefined, so the layout is skipped.
    if (!editor.lines.empty()) {
        editor.box = box;
        // Holds back caret updates while the lines are laid out again; the count must be lowered
        // once for each raise. The tops are updated before the reflow and once more after it.
        ++editor.noCaretUpdate;
        editor.lines.front()->UpdateTopsFrom();
        editor.ReflowAll();
        editor.lines.front()->UpdateTopsFrom();
        --editor.noCaretUpdate;
    }
    editor.MoveCaret(caret.column, caret.line, 1);
    editor.CollapseToCaret();
    editor.RedrawAll(0);
    // The old kind is put back before the host is told, so whoever reads the settings on that call
    // sees the kind that fits the restored lines.
    m_tool.GetSettings().kind = m_oldKind;
    editor.GetHost()->OnSelectionChanged(editor);
}

// ---- the selected texts ----

std::vector<CRichTextElement*> CTextTool::SelectedTexts() const {
    std::vector<CRichTextElement*> texts;
    // With no document installed the list is empty. Callers rely on this: a non-empty list means
    // GetTextToolDocument() is not null.
    if (!GetTextToolDocument() || !m_editor->HasState()) return texts;
    for (CStagePos pos : m_editor->GetSelection())
        if (CRichTextElement* text = GetTextToolDocument()->GetText(pos)) texts.push_back(text);
    return texts;
}

// While editing, the text being edited decides; with texts selected, a property must be allowed by
// each of them; otherwise the default kind decides.
void CTextTool::GetEnabledProperties(std::uint32_t& enabled, std::uint32_t& perSelection) const {
    const CTextEditor& editor = GetTextEditor();
    if (IsEditing()) {
        const CTextFieldSettings& s = m_converter.settings;
        KindWords(s.kind, enabled, perSelection);
        // Links need a selected part and a text that cannot be edited by the reader. For an
        // editable kind 2 text, 0xFFF9F becomes 0xFFE1F here and 0xF7E1F after the next line.
        if (editor.IsSelectionEmpty() || s.canEdit) enabled &= ~0x180u;
        // One of the two is taken away in each case: selectable for an editable text, maximum
        // length for one that is not.
        enabled &= s.canEdit ? ~0x8000u : ~0x40000u;
        return;
    }
    const std::vector<CRichTextElement*> texts = SelectedTexts();
    if (!texts.empty()) {
        // Starts with all bits set so that each text can only remove some. A kind 0 and a kind 2
        // text together leave 0x3E1F: face, size, colour, bold, italic and the paragraph
        // properties.
        enabled = perSelection = 0xFFFFFFFFu;
        for (const CRichTextElement* text : texts) {
            std::uint32_t e = 0, p = 0;
            const CTextFieldSettings s = SettingsOf(*text);
            KindWords(s.kind, e, p);
            enabled &= e;
            perSelection &= p;
            // Kind 0 has none of the bits cleared here, so its settings need no look.
            if (s.kind != 0) {
                if (s.canEdit) enabled &= ~0x8180u;
                if (!(s.canSelect && s.canEdit)) enabled &= ~0x40000u;
            }
        }
        return;
    }
    KindWords(m_defaults.settings.kind, enabled, perSelection);
    // A link belongs to a piece of existing text, so it is not offered as a default; SetUrl and
    // SetTarget store none either.
    enabled &= ~0x180u;
}

int CTextTool::GetSettings(CTextFieldSettings& out) const {
    if (IsEditing()) {
        out = m_converter.settings;
        // 0xFFFFFF81 clears bits 0x02 to 0x40, which leaves the type as the one named setting that
        // counts for kind 0. The value -1 has all bits set.
        int mask = out.kind == 0 ? int(0xFFFFFF81u) : -1;
        if (!out.canSelect || !out.canEdit) mask &= ~0x20;
        return mask;
    }
    const std::vector<CRichTextElement*> texts = SelectedTexts();
    if (texts.empty()) {
        out = m_defaults.settings;
        return -1;
    }
    int mask = -1;
    out = SettingsOf(*texts.front());
    // Starts at 0 although the first text is not compared with itself, because the maximum length
    // test at the end of the loop must also run for a single text.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            const CTextFieldSettings s = SettingsOf(*texts[i]);
            if (s.kind != out.kind) mask &= ~0x01;
            // A cleared bit means the texts differ. With borders 1 and 0 the mask loses 0x02 while
            // out.border still holds the first text's 1, so a caller must check the mask before
            // using a value.
            if (s.border != out.border) mask &= ~0x02;
            if (s.canSelect != out.canSelect) mask &= ~0x04;
            if (!SameNameIgnoringCase(s.variableName, out.variableName)) mask &= ~0x08;
            if (s.canEdit != out.canEdit) mask &= ~0x10;
            if (s.maxLength != out.maxLength) mask &= ~0x20;
            if (s.multilineType != out.multilineType) mask &= ~0x40;
        }
        if (!out.canSelect || !out.canEdit) mask &= ~0x20;
    }
    return mask;
}

// Editing: the editor's values; texts selected: each loaded and all of it
// read, the values merged; otherwise the defaults.
template <class Values>
int CTextTool::CommonValues(Values& out, int (CTextEditor::*read)(Values&) const, const Values& defaults) {
    CTextEditor& editor = GetTextEditor();
    // The read method is passed as a member pointer, so the character and paragraph versions share
    // this code.
    if (IsEditing()) return (editor.*read)(out);
    const std::vector<CRichTextElement*> texts = SelectedTexts();
    if (texts.empty()) {
        out = defaults;
        return -1;
    }
    int mask = -1;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Outside an edit the tool's own editor serves as a scratch area: each text is loaded,
        // read as a whole and cleared before the next.
        LoadFromElement(*texts[i]);
        editor.SelectAll();
        Values values;
        const int m = (editor.*read)(values);
        if (i == 0) {
            out = values;
            mask = m;
        } else {
            mask = out.MergeMask(values, m, mask);
        }
        editor.ClearParagraphs();
    }
    return mask;
}

int CTextTool::GetSelectionFormat(CTextFormat& out) {
    // These defaults are the editor's own, the ones the character setters below write to, not
    // those in m_defaults.
    return CommonValues(out, &CTextEditor::GetSelectionFormat, GetTextEditor().defaultFormat);
}

int CTextTool::GetSelectionParagraphFormat(ParagraphFormat& out) {
    return CommonValues(out, &CTextEditor::GetSelectionParagraphFormat, GetTextEditor().paragraphDefaults);
}

// ---- setters ----

void CTextTool::ChangeSelectedTexts(const std::function<void(CTextEditor&, CRichTextElement&)>& change) {
    CTextEditor& editor = GetTextEditor();
    // The list is taken once, before any change command runs, and the loop works on that list.
    const std::vector<CRichTextElement*> texts = SelectedTexts();
    for (CRichTextElement* text : texts) {
        LoadFromElement(*text);
        editor.SelectAll();
        // Makes IsEditing() true for the time of the change, so that GetEnabledProperties answers
        // for the loaded text and not for the stage selection. It is reset before the command
        // runs.
        editor.editingActive = 1;
        change(editor, *text);
        m_converter.FitBoxToText();
        // Copied after the change, so bounds that the change set on the element are included. The
        // editor's content must be stored before ClearParagraphs empties it.
        std::unique_ptr<CRichTextElement> copy = CopyOf(*text);
        if (copy) StoreToElement(*copy);
        editor.ClearParagraphs();
        editor.editingActive = 0;
        // The document takes ownership of the new state. A text that could not be copied is passed
        // over and the others still change.
        if (copy) GetTextToolDocument()->ChangeText(*m_editor, text, std::move(copy));
    }
    if (!texts.empty()) RepaintStage();
}

void CTextTool::ApplyProperty(std::uint32_t bit, const std::function<void(CTextEditor&)>& change,
                              const std::function<void()>& setDefault) {
    CTextEditor& editor = GetTextEditor();
    if (IsEditing()) {
        std::uint32_t enabled = 0, perSelection = 0;
        GetEnabledProperties(enabled, perSelection);
        ++editor.updateCount;
        // A clear bit means the property cannot vary within the text. Bold (0x8) on kind 2 changes
        // the selected part, since 0x19F has that bit; leading (0x200) does not have it and goes
        // to the whole text.
        const bool whole = !(perSelection & bit);
        TextPos anchor, end;
        editor.GetSelection(anchor, end);
        if (whole) editor.SelectAll();
        change(editor);
        // Drops the whole-text selection made for the change and leaves just the caret.
        if (whole) editor.CollapseToCaret();
        editor.EndUpdate();
        Refresh();
    } else if (!SelectedTexts().empty()) {
        ChangeSelectedTexts([&change](CTextEditor& e, CRichTextElement&) { change(e); });
    }
    // Runs in all three situations, so a value given to an edited or selected text also becomes
    // the default for new ones.
    if (setDefault) setDefault();
}

void CTextTool::SetFace(const std::string& face) {
    // Both lambdas capture by reference, which works because ApplyProperty calls them before it
    // returns.
    ApplyProperty(0x1, [&](CTextEditor& e) { e.SetFace(face); }, [&] { GetTextEditor().defaultFormat.face = face; });
}
void CTextTool::SetSize(int twips) {
    ApplyProperty(0x2, [&](CTextEditor& e) { e.SetSize(twips); }, [&] { GetTextEditor().defaultFormat.size = twips; });
}
void CTextTool::SetColor(std::uint32_t color) {
    ApplyProperty(0x4, [&](CTextEditor& e) { e.SetColor(color); }, [&] { GetTextEditor().defaultFormat.color = color; });
}
void CTextTool::SetBold(int bold) {
    ApplyProperty(0x8, [&](CTextEditor& e) { e.SetBold(bold); }, [&] { GetTextEditor().defaultFormat.bold = bold; });
}
void CTextTool::SetItalic(int italic) {
    ApplyProperty(0x10, [&](CTextEditor& e) { e.SetItalic(italic); },
                  [&] { GetTextEditor().defaultFormat.italic = italic; });
}
void CTextTool::SetBaselineShift(int shift) {
    // No default is passed, so a baseline shift is not carried over to new texts.
    ApplyProperty(0x20, [&](CTextEditor& e) { e.SetBaselineShift(shift); }, nullptr);
}
void CTextTool::SetLetterSpacing(int twips) {
    ApplyProperty(0x40, [&](CTextEditor& e) { e.SetLetterSpacing(twips); },
                  [&] { GetTextEditor().defaultFormat.letterSpacing = twips; });
}
void CTextTool::SetUrl(const std::string& url) {
    ApplyProperty(0x80, [&](CTextEditor& e) { e.SetUrl(url); }, nullptr);
}
void CTextTool::SetTarget(const std::string& target) {
    ApplyProperty(0x100, [&](CTextEditor& e) { e.SetTarget(target); }, nullptr);
}
void CTextTool::SetLeading(int twips) {
    ApplyProperty(0x200, [&](CTextEditor& e) { e.SetLeading(twips); },
                  [&] { GetTextEditor().paragraphDefaults.leading = m_defaults.paragraph.leading = twips; });
}
void CTextTool::SetIndent(int twips) {
    ApplyProperty(0x400, [&](CTextEditor& e) { e.SetIndent(twips); },
                  [&] { GetTextEditor().paragraphDefaults.indent = m_defaults.paragraph.indent = twips; });
}
void CTextTool::SetLeftMargin(int twips) {
    ApplyProperty(0x800, [&](CTextEditor& e) { e.SetLeftMargin(twips); },
                  [&] { GetTextEditor().paragraphDefaults.leftMargin = m_defaults.paragraph.leftMargin = twips; });
}
void CTextTool::SetRightMargin(int twips) {
    ApplyProperty(0x1000, [&](CTextEditor& e) { e.SetRightMargin(twips); },
                  [&] { GetTextEditor().paragraphDefaults.rightMargin = m_defaults.paragraph.rightMargin = twips; });
}
void CTextTool::SetAlignment(int code) {
    ApplyProperty(0x2000, [&](CTextEditor& e) { e.SetAlignment(code); },
                  [&] { GetTextEditor().paragraphDefaults.alignment = m_defaults.paragraph.alignment = code; });
}

void CTextTool::ApplySetting(std::unique_ptr<CTextEditActionBase> action,
                             const std::function<void(CEditTextRecord&)>& changeRecord,
                             const std::function<void()>& setDefault) {
    CTextEditor& editor = GetTextEditor();
    if (IsEditing()) {
        // The action passes to the editor and becomes a step of its undo list. Outside an edit it
        // is destroyed without having run, and changeRecord does the work instead.
        editor.ExecuteAction(std::move(action));
        Refresh();
    } else {
        const std::vector<CRichTextElement*> texts = SelectedTexts();
        ++editor.updateCount;
        for (CRichTextElement* text : texts) {
            // Only the field record changes here, so the text need not go through the editor as it
            // does in ChangeSelectedTexts. Each text gets its own change command.
            std::unique_ptr<CRichTextElement> copy = CopyOf(*text);
            if (!copy) continue;
            changeRecord(copy->editText);
            GetTextToolDocument()->ChangeText(*m_editor, text, std::move(copy));
        }
        editor.EndUpdate();
    }
    if (setDefault) setDefault();
    // Called after the defaults are stored, through the same handler the selection signal uses, so
    // that it sees the new values.
    OnSelectSignal();
}

void CTextTool::SetBorder(int value) {
    ApplySetting(std::make_unique<CToolBorderAction>(*this, value),
                 [value](CEditTextRecord& r) { r.SetBorder(value == 1); },
                 [&] { m_defaults.settings.border = value; });
}
void CTextTool::SetSelectable(int value) {
    ApplySetting(std::make_unique<CToolSelectableAction>(*this, value),
                 [value](CEditTextRecord& r) { r.SetSelectable(value == 1); },
                 [&] { m_defaults.settings.canSelect = value; });
}
void CTextTool::SetEditable(int value) {
    ApplySetting(
        std::make_unique<CToolEditableAction>(*this, value),
        [value](CEditTextRecord& r) {
            // Turning editing on also makes the text selectable; turning it off leaves the
            // record's selectable flag as it was.
            if (value) {
                r.SetReadOnly(value != 1);
                r.SetSelectable(true);
            } else {
                r.SetReadOnly(true);
            }
        },
        [&] {
            m_defaults.settings.canEdit = value;
            if (value) m_defaults.settings.canSelect = 1;
        });
}
void CTextTool::SetVariableName(const std::string& name) {
    // No default is passed: a variable name stays with its text and new texts start without it.
    ApplySetting(std::make_unique<CToolVariableAction>(*this, name),
                 [&name](CEditTextRecord& r) { r.variableName = AnsiToWideString(name); }, nullptr);
}
void CTextTool::SetMaxLength(int length) {
    ApplySetting(std::make_unique<CToolMaxLengthAction>(*this, length),
                 [length](CEditTextRecord& r) {
                     // Zero means no limit, so the flag goes off with it. The test uses the masked
                     // value, which keeps flag and number in agreement: 65536 masks to 0 and
                     // clears both.
                     r.SetHasMaxLength((length & 0xFFFF) != 0);
                     r.maxLength = std::uint16_t(length & 0xFFFF);
                 },
                 [&] { m_defaults.settings.maxLength = length & 0xFFFF; });
}
void CTextTool::SetLineType(int type) {
    // ApplyMultilineType is the writing side of ReadMultilineType, which SettingsOf uses to read
    // the type back.
    ApplySetting(std::make_unique<CToolLineTypeAction>(*this, type),
                 [type](CEditTextRecord& r) { ApplyMultilineType(r, type); },
                 [&] { m_defaults.settings.multilineType = type; });
}

void CTextTool::SetTextType(int type) {
    CTextEditor& editor = GetTextEditor();
    if (IsEditing()) {
        editor.ExecuteAction(std::make_unique<CChangeTextKindAction>(*this, type));
        Refresh();
    } else {
        ChangeSelectedTexts([this, type](CTextEditor& e, CRichTextElement& text) {
            // Executed directly and not through the editor's undo list, because the change command
            // issued for each text by ChangeSelectedTexts is what gets undone here.
            CChangeTextKindAction(*this, type).Execute();
            if (type == 1 || type == 2) text.bounds = e.box;
        });
    }
    m_defaults.settings.kind = type;
    std::uint32_t enabled = 0, perSelection = 0;
    // Asks for the kind's plain masks, without the limits that depend on the selection. Kinds 1
    // and 2 lack both bits tested below, so letter spacing and baseline shift left from kind 0 do
    // not reach new texts.
    KindWords(type, enabled, perSelection);
    if (!(enabled & 0x40)) editor.defaultFormat.letterSpacing = 0;
    if (!(enabled & 0x20)) editor.defaultFormat.baselineShift = 0;
    OnSelectSignal();
}
