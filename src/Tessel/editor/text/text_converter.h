#pragma once
// Conversion between a text element and editor lines outside any in-place
// edit: the half of the text tool that import, export and previews use on
// any thread. It registers nothing, reads no profile and repaints nothing;
// its editor draws nothing and measures with the host it is given.

#include <memory>
#include <string>

#include "Tessel/editor/text/text_editor.h"

// The field settings of a text: kind 0 static, 1 dynamic, 2 HTML; the
// behaviour flags (0 or 1); the variable name (ANSI); the maximum length
// (0 none) and the line mode (see MultilineType).
struct CTextFieldSettings {
    int kind = 0;
    int border = 0;
    int canSelect = 0;
    int canEdit = 0;
    std::string variableName;
    int maxLength = 0;
    int multilineType = 1;
    bool operator==(const CTextFieldSettings&) const = default;
};

// Line modes over the edit-text record's word-wrap, multiline and password
// flags.
namespace MultilineType {
constexpr int kSingleLine = 0, kMultiline = 1, kMultilineNoWrap = 2, kPassword = 3;
// Any other combination of the three flags.
constexpr int kMixed = 4;
}  // namespace MultilineType

int ReadMultilineType(const CEditTextRecord& record);
// kMixed (or any value outside 0 .. 3) leaves the flags as they are.
void ApplyMultilineType(CEditTextRecord& record, int type);

// Layout constants of a text box (twips): the inset of the lines and the
// room a grown box keeps above and below them.
inline constexpr int kTextBoxInset = 40;
inline constexpr int kTextBoxMargins = 80;

class CTextConverter {
public:
    // Measures with the host (kept by the caller); null: with a measuring
    // host of its own over the font layer.
    explicit CTextConverter(ITextEditorHost* host = nullptr);
    ~CTextConverter();
    CTextConverter(const CTextConverter&) = delete;
    CTextConverter& operator=(const CTextConverter&) = delete;

    CTextEditor& GetEditor() { return m_editor; }
    const CTextEditor& GetEditor() const { return m_editor; }

    // Fills the editor and the settings from the element. A box too low for
    // the text grows, and the growth is not an undo step.
    void LoadFromElement(CRichTextElement& element);
    // Writes the lines and the settings into the element (its content is
    // replaced; its glyph records are rebuilt).
    void StoreToElement(CRichTextElement& element) const;
    // 1 when the text fits the box; 0 after growing the box, merged into the
    // newest undo step.
    int FitBoxToText();
    // Moves the box so that its centre is the origin, the text matrix taking
    // the offset.
    void CentreBoxOrigin();

    CTextFieldSettings settings;

private:
    std::unique_ptr<CMeasuringTextHost> m_ownHost;
    CTextEditor m_editor;
};
