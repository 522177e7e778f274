// Text element <-> editor lines, without a window.

#include "Tessel/editor/text/text_converter.h"

#include <algorithm>
#include <cstdlib>

#include "Tessel/editor/text/text_edit_actions.h"
#include "platform/text.h"

namespace {

// Carries a text element into an editor and back, keeping the field settings beside the lines.
// Loading reads the record's flags, makes sure the element has lines, settles the box, wraps the
// lines in it and grows it if the text is too tall, then clears the undo history. Storing empties
// the element, writes the settings and box, and only then rebuilds the glyph records, which depend
// on both. Loading also changes its source: it may create the element's lines and it clears the
// automatic sizing.
struct LineModeFlags {
    bool wordWrap, multiline, password;
};
// The index is the MultilineType value, so the rows must keep the order of those constants:
// reading searches the table and applying indexes it.
constexpr LineModeFlags kLineModes[] = {
    {false, false, false},  // single line
    {true, true, false},    // multiline
    {false, true, false},   // multiline without wrap
    {false, false, true},   // password
};

long long TextHeight(const CTextEditor& editor) {
    long long total = 0;
    for (const auto& line : editor.lines) total += line->height;
    return total;
}

// Adds up run widths only; a line's start offset is not included.
long long WidestLine(const CTextEditor& editor) {
    long long widest = 0;
    for (const auto& line : editor.lines) {
        long long width = 0;
        for (const auto& run : line->runs) width += run->width;
        widest = std::max(widest, width);
    }
    return widest;
}

}  // namespace

// All three flags must match a row. Word wrap without multiline, for example, matches none and
// reads as kMixed.
int ReadMultilineType(const CEditTextRecord& record) {
    for (int type = 0; type < 4; ++type) {
        const LineModeFlags& mode = kLineModes[type];
        if (record.IsWordWrap() == mode.wordWrap && record.IsMultiline() == mode.multiline &&
            record.IsPassword() == mode.password)
            return type;
    }
    return MultilineType::kMixed;
}

void ApplyMultilineType(CEditTextRecord& record, int type) {
    if (type < 0 || type > 3) return;
    const LineModeFlags& mode = kLineModes[type];
    record.SetWordWrap(mode.wordWrap);
    record.SetMultiline(mode.multiline);
    record.SetPassword(mode.password);
}

// The own host is declared before the editor in the class, so it exists when the editor receives
// its pointer and outlives the editor on destruction. Swapping the two members would break both.
CTextConverter::CTextConverter(ITextEditorHost* host)
    : m_ownHost(host ? nullptr : std::make_unique<CMeasuringTextHost>()),
      m_editor(host ? host : m_ownHost.get()) {
    // Nothing is shown while converting: both suppression counts stay up
    // until an in-place edit begins.
    m_editor.noCaretUpdate = 1;
    m_editor.noDraw = 1;
}

CTextConverter::~CTextConverter() = default;

void CTextConverter::LoadFromElement(CRichTextElement& element) {
    CTextEditor& editor = m_editor;
    if (element.textKind == 2)
        settings.kind = element.editText.IsHtml() ? 2 : 1;
    else
        settings.kind = 0;
    element.EnsureParagraphs();

    const CEditTextRecord& record = element.editText;
    settings.border = record.HasBorder() ? 1 : 0;
    settings.canSelect = record.IsSelectable() ? 1 : 0;
    settings.canEdit = record.IsReadOnly() ? 0 : 1;
    settings.variableName = WideToAnsiString(record.variableName);
    settings.multilineType = ReadMultilineType(record);
    settings.maxLength = record.maxLength;

    // These copies keep the element's present line breaks, which the automatic sizing below
    // measures before LoadLines wraps the text.
    editor.ClearParagraphs();
    for (const auto& line : element.lines) editor.lines.push_back(line->Clone(&editor));
    if (!editor.lines.empty()) editor.lines.front()->UpdateTopsFrom();

    // An automatically sized static text sits where its first glyph is: the
    // box origin follows from the glyph's position and the first line.
    CElementRect origin = element.box;
    if (element.textKind == 1 && element.autoSize && !editor.lines.empty() && !element.chars.empty()) {
        const CTextChar& glyph = *element.chars.front();
        const CMatrix& m = element.textMatrix;
        const double gx = double(glyph.x), gy = double(glyph.y);
        // The glyph position is taken through the text matrix first, then cut towards zero to
        // whole twips.
        const long long mx = (long long)(gx * m.scaleX + gy * m.rotateSkew1 + m.translateX);
        const long long my = (long long)(gx * m.rotateSkew0 + gy * m.scaleY + m.translateY);
        const CTextParagraph& first = *editor.lines.front();
        origin.left = SaturateToInt(mx - first.GetStartX());
        // Undoes the placement in BuildGlyphRunsFrom: a baseline at 340 with an ascent of 200 puts
        // the box top at 340 - 200 - 40 = 100.
        origin.top = SaturateToInt(my - first.ascent - kTextBoxInset);
    }
    editor.anchor = editor.end = TextPos{};

    if (element.autoSize) {
        const long long height = TextHeight(editor);
        if (element.textKind == 1) {
            // Static text gets a box made to measure from its widest line. Other kinds keep their
            // width and only gain height: text 200 high in a box 250 high is below 281, so the
            // bottom moves to top + 281.
            editor.box = CElementRect{origin.left, origin.top,
                                      SaturateToInt(origin.left + WidestLine(editor) + kTextBoxMargins),
                                      SaturateToInt(origin.top + height + kTextBoxMargins)};
        } else {
            editor.box = element.box;
            if ((long long)editor.box.bottom - editor.box.top < height + kTextBoxMargins + 1)
                editor.box.bottom = SaturateToInt((long long)editor.box.top + height + kTextBoxMargins + 1);
        }
        // Cleared on the element itself, so a second load takes the stored box as it is.
        element.autoSize = 0;
    } else {
        editor.box = element.box;
    }

    // Every line wrapped again in the box, then the box grown to the text;
    // neither is an edit the user could undo.
    editor.LoadLines(element.lines, editor.box);
    editor.ClearHistory();
    // A result of 0 means the box was grown through an action, which has left a step in the
    // history.
    if (!FitBoxToText()) {
        // The growth stays; its step goes.
        editor.ClearHistory();
    }
}

void CTextConverter::StoreToElement(CRichTextElement& element) const {
    const CTextEditor& editor = m_editor;
    element.DestroyContent();
    CEditTextRecord& record = element.editText;
    // Kind and HTML flag have to be set before the glyph records are rebuilt, because
    // BuildGlyphRunsFromLines chooses what to write by them.
    switch (settings.kind) {
    case 0:
        element.textKind = 1;
        break;
    case 1:
        element.textKind = 2;
        record.SetHtml(false);
        break;
    default:
        element.textKind = 2;
        record.SetHtml(true);
        break;
    }
    record.SetBorder(settings.border == 1);
    record.variableName = AnsiToWideString(settings.variableName);
    record.SetReadOnly(settings.canEdit != 1);
    // An editable field is stored as selectable even with canSelect 0, so that setting reads back
    // as 1.
    record.SetSelectable(settings.canEdit != 0 || settings.canSelect == 1);
    record.SetHasMaxLength(settings.maxLength > 0);
    // A negative length is stored as 0 with its flag off; 70000 is stored as 65535.
    record.maxLength = std::uint16_t(std::clamp(settings.maxLength, 0, 0xFFFF));
    ApplyMultilineType(record, settings.multilineType);
    element.box = editor.box;
    element.bounds = editor.box;
    // The element gets copies bound to no editor, since the originals belong to this converter.
    for (const auto& line : editor.lines) element.lines.push_back(line->Clone(nullptr));
    BuildGlyphRunsFromLines(element, editor.lines);
    element.autoSize = 0;
}

// The test allows for one inset, while growth adds the larger margins, so a grown box passes the
// next test. A box 200 high with text of 170 offers 160, grows to 250 and then offers 210.
int CTextConverter::FitBoxToText() {
    CTextEditor& editor = m_editor;
    const long long height = TextHeight(editor);
    if (std::llabs((long long)editor.box.bottom - editor.box.top - kTextBoxInset) >= height) return 1;
    CElementRect grown = editor.box;
    grown.bottom = SaturateToInt((long long)grown.top + height + kTextBoxMargins);
    editor.ExecuteMerged(std::make_unique<CBoxRectAction>(editor, grown));
    return 0;
}

void CTextConverter::CentreBoxOrigin() {
    CTextEditor& editor = m_editor;
    // Both offsets are taken before any edge moves, with the sums in 64 bits. Edges at 100 and 301
    // give a centre of 200 and become -100 and 101, so an odd width leaves the box one twip off
    // centre.
    const int cx = int(((long long)editor.box.left + editor.box.right) / 2);
    const int cy = int(((long long)editor.box.top + editor.box.bottom) / 2);
    editor.box.left = SaturateToInt((long long)editor.box.left - cx);
    editor.box.right = SaturateToInt((long long)editor.box.right - cx);
    editor.box.top = SaturateToInt((long long)editor.box.top - cy);
    editor.box.bottom = SaturateToInt((long long)editor.box.bottom - cy);
    CAffineMatrix translation;
    translation.SetTranslation(cx, cy);
    editor.matrix.Concat(editor.matrix, translation);
}
