// The text tool: box drags, in-place editing, resizing, input methods, the
// overlay it draws and its profile defaults.
#include "Tessel/editor/text_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "Tessel/core/geometry/twips_rect.h"
#include "Tessel/core/signals/stand_ins.h"
#include "Tessel/editor/editor_commands.h"
#include "Tessel/editor/shape_renderer.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/text/text_edit_actions.h"
#include "Tessel/editor/twips_dc.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/serialize_context.h"
#include "platform/profile.h"

namespace {

// Set through SetTextToolDocument and never deleted here. While it is null, FindTextObjectAt finds
// nothing, EditTextObject refuses to start, and EndEdit drops a new text or puts an edited object
// back unchanged.
ITextToolDocument* g_document = nullptr;
[[maybe_unused]] const bool g_documentRegistered =
    RegisterInstallable("SetTextToolDocument", [] { return g_document == nullptr; });

constexpr int kHandleTolerance = 100;  // view twips: 5 pixels
// In twips of the box's own coordinates, so this margin turns and scales with the box, unlike the
// handle's size.
constexpr int kFrameMargin = 20;
// In view twips, so the handle stays 200 twips, or 10 pixels, across at every zoom.
constexpr int kHandleRadius = 100;

// An out-of-range value becomes the fallback, not the nearer bound: Clamped(150, 0, 100, 0) gives
// 0, not 100. Both bounds themselves are accepted.
int Clamped(int value, int low, int high, int fallback) { return value < low || value > high ? fallback : value; }

}  // namespace

void SetTextToolDocument(ITextToolDocument* document) { g_document = document; }
ITextToolDocument* GetTextToolDocument() { return g_document; }

// ---- defaults ----

CTextToolDefaults LoadTextToolDefaults(CProfile* profile) {
    CTextToolDefaults d;
    // These values stand when there is no profile. The format holds its size in twips, 20 to the
    // point, so 24 points is 480.
    d.format = CTextFormat("Times New Roman", 24 * 20, 0, 0, 0, 0, 0, "", "");
    d.settings = CTextFieldSettings{};
    if (!profile) return d;
    const char* s = kTextToolSection;
    CTextFieldSettings& f = d.settings;
    f.kind = Clamped(profile->GetProfileInt(s, "TextType", 0), 0, 2, 0);
    f.border = profile->GetProfileInt(s, "Border", 0);
    f.canSelect = profile->GetProfileInt(s, "CanSelect", 0);
    f.canEdit = profile->GetProfileInt(s, "CanEdit", 0);
    f.maxLength = profile->GetProfileInt(s, "MaxLength", 0);
    // Two different defaults apply: a missing key gives 1, while a stored value outside 0 to 3
    // gives 0.
    f.multilineType = Clamped(profile->GetProfileInt(s, "MultilineType", 1), 0, 3, 0);
    f.maxLength = Clamped(f.maxLength, 0, 100, 0);

    CTextFormat& t = d.format;
    t.face = profile->GetProfileString(s, "Font face", "Times New Roman");
    // The profile holds points and the format twips, so 24 becomes 480. The product is formed in
    // 64 bits and then saturated, so a huge stored number cannot overflow before the range check
    // below.
    t.size = SaturateToInt(20LL * profile->GetProfileInt(s, "Font size", 24));
    t.color = std::uint32_t(profile->GetProfileInt(s, "Font color", 0));
    t.bold = profile->GetProfileInt(s, "Bold", 0);
    t.italic = profile->GetProfileInt(s, "Italic", 0);
    t.letterSpacing = profile->GetProfileInt(s, "Char Spacing", 0);
    // Kinds 1 and 2 carry no letter spacing, and they keep a maximum length only when the text can
    // be both edited and selected. This needs kind, canEdit and canSelect to be read already.
    if (f.kind == 1 || f.kind == 2) {
        t.letterSpacing = 0;
        if (!(f.canEdit && f.canSelect)) f.maxLength = 0;
    }
    t.size = Clamped(t.size, 0, 2048, 8);
    t.letterSpacing = Clamped(t.letterSpacing, -60, 60, 0);

    ParagraphFormat& p = d.paragraph;
    p.indent = Clamped(std::int16_t(profile->GetProfileInt(s, "Indent", 0)), -200, 200, 0);
    p.leftMargin = Clamped(std::int16_t(profile->GetProfileInt(s, "LeftMargin", 0)), 0, 200, 0);
    p.rightMargin = Clamped(std::int16_t(profile->GetProfileInt(s, "RightMargin", 0)), 0, 200, 0);
    p.alignment = Clamped(profile->GetProfileInt(s, "Align", 0), 0, 2, 0);
    p.leading = Clamped(profile->GetProfileInt(s, "Spacing", 0), -360, 360, 0);
    return d;
}

// Uses the same section and key names as LoadTextToolDefaults; a key renamed in one place must be
// renamed in the other, or the setting falls back to its default at the next load.
void SaveTextToolDefaults(CProfile* profile, const CTextToolDefaults& d) {
    if (!profile) return;
    const char* s = kTextToolSection;
    profile->WriteProfileInt(s, "TextType", d.settings.kind);
    profile->WriteProfileInt(s, "Border", d.settings.border);
    profile->WriteProfileInt(s, "CanSelect", d.settings.canSelect);
    profile->WriteProfileInt(s, "CanEdit", d.settings.canEdit);
    profile->WriteProfileInt(s, "MaxLength", d.settings.maxLength);
    profile->WriteProfileInt(s, "MultilineType", d.settings.multilineType);
    profile->WriteProfileString(s, "Font face", d.format.face);
    // Back from twips to whole points. The division drops the remainder, so 490 twips is written
    // as 24 and loads again as 480.
    profile->WriteProfileInt(s, "Font size", d.format.size / 20);
    profile->WriteProfileInt(s, "Font color", int(d.format.color));
    profile->WriteProfileInt(s, "Bold", d.format.bold);
    profile->WriteProfileInt(s, "Italic", d.format.italic);
    profile->WriteProfileInt(s, "Char Spacing", d.format.letterSpacing);
    profile->WriteProfileInt(s, "Indent", d.paragraph.indent);
    profile->WriteProfileInt(s, "LeftMargin", d.paragraph.leftMargin);
    profile->WriteProfileInt(s, "RightMargin", d.paragraph.rightMargin);
    profile->WriteProfileInt(s, "Align", d.paragraph.alignment);
    profile->WriteProfileInt(s, "Spacing", d.paragraph.leading);
}

// ---- host ----

int CTextToolEditorHost::MapCaretPoint(CTextEditor& editor, int x, int y, int& x1, int& y1, int& x2, int& y2,
                                       int scroll) {
    // (x, y) is the top of the caret in coordinates relative to the box. The bottom lies
    // caret.height below it, and the two ends are mapped to view pixels separately, so the caret
    // line follows a turned box.
    const CAffineMatrix m = m_tool.TextToView();
    x1 = x2 = x;
    y1 = y;
    y2 = SaturateToInt((long long)y + editor.caret.height);
    CTextTool::MapToPixels(m, x1, y1);
    CTextTool::MapToPixels(m, x2, y2);
    // The mapped points are already set here, so a caller that asks for no scrolling, or asks
    // while caret updates are held back, still gets its result.
    if (!scroll || editor.noCaretUpdate || !m_tool.m_editor->HasState()) return 1;
    const CPixelSize view = m_tool.m_editor->GetViewSize();
    // Scrolling starts when the caret comes within 20 pixels of the left, right or bottom edge, or
    // above the top, and aims to leave it 50 pixels inside. In a view 400 wide, a caret at 390
    // gives dx = 390 - 400 + 50 = 40; one at 10 gives 10 - 50 = -40. If both sides match, the
    // right or bottom test wins, as it runs last.
    int dx = 0, dy = 0;
    if (x1 < 20 || x2 < 20) dx = std::min(x1, x2) - 50;
    if (y1 < 0 || y2 < 0) dy = std::min(y1, y2) - 50;
    if (x1 >= view.width - 20 || x2 >= view.width - 20) dx = std::max(x1, x2) - view.width + 50;
    if (y2 >= view.height - 20) dy = std::max(y1, y2) - view.height + 50;
    if (dx || dy) m_tool.m_editor->Scroll(dx, dy);
    return 1;
}

// The editor asks while its steps run; the tool grows the box and shows the
// text once the whole step is in the undo list (Refresh after each input).
void CTextToolEditorHost::Present(CTextEditor&) {}

void CTextToolEditorHost::RedrawAll(CTextEditor&, int) {}

void CTextToolEditorHost::OnSelectionChanged(CTextEditor& editor) {
    // Silent inside an update and when no edit is active. EndEdit clears editingActive and raises
    // updateCount, so the selection changes it causes while closing send nothing.
    if (editor.editingActive && editor.updateCount == 0) FireStageSignal("TextSelChange", 0);
}

void CTextToolEditorHost::StartBlinkTimer(std::function<void()> tick) {
    // A blink cycle begins with the caret visible. Without a canvas window no timer runs, and the
    // caret then simply stays shown.
    m_tool.m_caretHidden = false;
    CStageEditor* editor = m_tool.m_editor;
    IStageWindow* window = editor && editor->HasState() ? editor->GetCanvasWindow() : nullptr;
    if (window) window->StartCaretTimer(std::move(tick));
}

void CTextToolEditorHost::StopBlinkTimer() {
    // The timer may stop in the hidden half of a blink; clearing the flag keeps the caret from
    // staying invisible.
    m_tool.m_caretHidden = false;
    CStageEditor* editor = m_tool.m_editor;
    IStageWindow* window = editor && editor->HasState() ? editor->GetCanvasWindow() : nullptr;
    if (window) window->StopCaretTimer();
}

// Nothing is inverted on the screen here. The call flips the flag that Draw tests and repaints;
// the coordinates go unused because Draw works out the caret's place itself through
// GetCaretPixelRect.
void CTextToolEditorHost::InvertCaretLine(int, int, int, int, int) {
    m_tool.m_caretHidden = !m_tool.m_caretHidden;
    CStageEditor* editor = m_tool.m_editor;
    if (m_tool.IsEditing() && editor && editor->HasState()) editor->RepaintNow();
}

// ---- tool ----

CTextTool::CTextTool(CStageEditor* e)
    : CStageTool(e, 21, 0x81, 0, 0), m_host(*this), m_converter(&m_host), m_selectListener(*this) {
    m_profile = e ? e->GetProfile() : nullptr;
    m_defaults = LoadTextToolDefaults(m_profile);
    CTextEditor& editor = GetTextEditor();
    editor.defaultFormat = m_defaults.format;
    editor.currentFormat = m_defaults.format;
    editor.paragraphDefaults = m_defaults.paragraph;
    // The signal may not be registered. The pointer is kept so that the destructor disconnects
    // from the same one, and skips it when none was found.
    m_selectSignal = CSignalRegistry::Instance()->Find("Select");
    if (m_selectSignal) m_selectSignal->Connect(&m_selectListener);
    RegisterCommandHandler(kEditorCmdRegionRendered, this, &CTextTool::OnRegionRendered);
}

CTextTool::~CTextTool() {
    // The handler was registered with this object's address, so it must be gone before the members
    // are: OnRegionRendered casts that address back to the tool.
    UnregisterCommandHandler(kEditorCmdRegionRendered, this);
    // The text editor holds the working copies of the format and paragraph defaults, so they are
    // copied back before saving. The field settings are saved as m_defaults holds them.
    m_defaults.format = GetTextEditor().defaultFormat;
    m_defaults.paragraph = GetTextEditor().paragraphDefaults;
    SaveTextToolDefaults(m_profile, m_defaults);
    if (m_selectSignal) m_selectSignal->Disconnect(&m_selectListener);
}

// Receives the tool through the object pointer and the rendered area, as a CTwipsRect, through the
// integer argument.
std::intptr_t CTextTool::OnRegionRendered(void*, void* object, int, std::intptr_t argument) {
    auto* tool = static_cast<CTextTool*>(object);
    if (!tool->IsEditing()) return 0;
    // The box keeps its own picture of the stage under its corners (a turned
    // box shows the stage there); a rendering that reaches the box makes that
    // picture old. The text itself is never drawn into the stage's canvas.
    const auto* culling = reinterpret_cast<const CTwipsRect*>(argument);
    const CTextEditor& editor = tool->GetTextEditor();
    const CElementRect& b = editor.box;
    std::int32_t xs[4] = {b.left - kFrameMargin, b.right + kFrameMargin, b.left - kFrameMargin, b.right + kFrameMargin};
    std::int32_t ys[4] = {b.top - kFrameMargin, b.top - kFrameMargin, b.bottom + kFrameMargin, b.bottom + kFrameMargin};
    // Collects the four turned corners, each as a rectangle one twip wide, into the upright
    // rectangle around the box in stage coordinates. For a turned box this is larger than the box,
    // so the cache may be dropped without need but is not kept by mistake.
    CTwipsRect reach;
    for (int i = 0; i < 4; ++i) {
        editor.matrix.TransformPoint(xs[i], ys[i]);
        CTwipsRect corner;
        corner.Set(xs[i], ys[i], xs[i] + 1, ys[i] + 1);
        reach.Union(corner);
    }
    // A null rectangle counts as reaching the box. Clearing the flag costs little here; the
    // picture is built again at the next DrawText.
    if (!culling || culling->Intersects(reach)) tool->m_cache.valid = false;
    return 0;
}

// m_matrix leads from the view to the stage, so its inverse takes stage twips to view twips.
CAffineMatrix CTextTool::ViewTransform() const {
    CAffineMatrix view;
    m_matrix.Invert(view);
    return view;
}

// Box-relative text coordinates -> stage -> view twips.
CAffineMatrix CTextTool::TextToView() const {
    const CTextEditor& editor = GetTextEditor();
    CAffineMatrix m;
    // Lines are stored relative to the box's corner, so the translation has to come before the
    // editor's matrix. With box.left at 400, a text x of 40 becomes 440 before any turn or zoom is
    // applied.
    m.SetTranslation(editor.box.left, editor.box.top);
    m.Concat(m, editor.matrix);
    m.Concat(m, ViewTransform());
    return m;
}

// View twips to whole pixels, rounding down (a scale of 0.05 in the matrix
// would round exact multiples of 20 up).
void CTextTool::MapToPixels(const CAffineMatrix& toView, std::int32_t& x, std::int32_t& y) {
    toView.TransformPoint(x, y);
    // Floor and integer division differ below zero: -10 twips gives pixel -1 here, where a
    // division would give 0 and make pixel 0 twice as wide as its neighbours.
    x = std::int32_t(std::floor(x / 20.0));
    y = std::int32_t(std::floor(y / 20.0));
}

void CTextTool::ToClientPixels(const CTwipsPoint& point, int& x, int& y) const {
    x = point.x;
    y = point.y;
    ViewTransform().TransformPoint(x, y);
    // Truncates toward zero, unlike MapToPixels. The result serves as the start point handed to
    // Track, not for drawing.
    x /= 20;
    y /= 20;
}

// Undoes only the editor's matrix. The result is in the coordinates of editor.box, not relative to
// its corner, so callers compare it directly with the box's edges.
CTwipsPoint CTextTool::ToTextCoordinates(const CTwipsPoint& point) const {
    CAffineMatrix inverse;
    GetTextEditor().matrix.Invert(inverse);
    CTwipsPoint p = point;
    inverse.TransformPoint(p.x, p.y);
    return p;
}

bool CTextTool::IsNearResizeHandle(const CTwipsPoint& point) const {
    const CTextEditor& editor = GetTextEditor();
    std::int32_t hx = editor.box.right, hy = editor.box.bottom;
    editor.matrix.TransformPoint(hx, hy);
    // The corner and the pointer are both taken to view twips, which keeps the tolerance at 5
    // pixels whatever the zoom. The area is a square with its edges included: 100 twips off on
    // both axes still hits, 101 on either one misses. The differences are taken in 64 bits so that
    // far-off points cannot overflow.
    const CAffineMatrix view = ViewTransform();
    view.TransformPoint(hx, hy);
    std::int32_t px = point.x, py = point.y;
    view.TransformPoint(px, py);
    return std::llabs((long long)hx - px) <= kHandleTolerance && std::llabs((long long)hy - py) <= kHandleTolerance;
}

int CTextTool::GetCursorId() const {
    if (!m_editor || !m_editor->HasState()) return 0;
    // Without a current layer a press on empty stage starts no box, and this cursor shows that
    // beforehand.
    if (!m_editor->GetCurrentLayer().IsSet()) return 137;
    return 102;
}

bool CTextTool::OnSetCursor(std::uint32_t, const CTwipsPoint& point) {
    if (!m_editor || !m_editor->HasState()) return false;
    if (!m_editor->GetCurrentLayer().IsSet()) return ShowCursor(137);
    const CTextEditor& editor = GetTextEditor();
    if (IsEditing()) {
        if (IsNearResizeHandle(point)) {
            // The corner at the handle and its two neighbours, after the turn, give the directions
            // of the two edges that meet there, so the resize cursor points along the turned
            // corner.
            std::int32_t x0 = editor.box.right, y0 = editor.box.bottom;
            std::int32_t x1 = editor.box.left, y1 = editor.box.bottom;
            std::int32_t x2 = editor.box.right, y2 = editor.box.top;
            editor.matrix.TransformPoint(x0, y0);
            editor.matrix.TransformPoint(x1, y1);
            editor.matrix.TransformPoint(x2, y2);
            return ShowCursor(CursorIdForBisector(x0, y0, x1, y1, x2, y2));
        }
        const CTwipsPoint p = ToTextCoordinates(point);
        const CElementRect& b = editor.box;
        // The box's edges count as inside. Elsewhere during an edit false is returned and no
        // cursor is chosen here.
        if (p.x >= b.left && p.x <= b.right && p.y >= b.top && p.y <= b.bottom) return ShowCursor(136);
        return false;
    }
    return ShowCursor(FindTextObjectAt(point).IsSet() ? 136 : 102);
}

CStagePos CTextTool::FindTextObjectAt(const CTwipsPoint& point) const {
    if (!g_document || !m_editor->HasState()) return CStagePos();
    CStageRoot* root = m_editor->GetRoot();
    // Layers and their children are walked from last to first, and the first text hit is returned,
    // so among overlapping texts the one latest in the order wins.
    for (CStagePos layer = root->GetLayersLast(); layer != root->GetLayersEnd(); layer = layer.Prev()) {
        if (layer.GetLayerMode() != 3) continue;
        const CStagePos end = layer.GetChildrenEnd();
        for (CStagePos object = layer.GetChildrenLast(); object != end; object = object.Prev()) {
            if (!object.IsValid() || !g_document->GetText(object)) continue;
            CAffineMatrix matrix, inverse;
            object.GetMatrix(matrix);
            matrix.Invert(inverse);
            // The point is moved into the object's own coordinates rather than the bounds into the
            // stage's. A turned text is thus tested against its true box and not against the
            // larger upright rectangle around it.
            std::int32_t x = point.x, y = point.y;
            inverse.TransformPoint(x, y);
            CTwipsRect bounds;
            object.ComputeBounds(bounds);
            // The comparisons are strict: a point on an edge misses, and bounds without width or
            // height cannot be hit.
            if (x > bounds.xmin && x < bounds.xmax && y > bounds.ymin && y < bounds.ymax) return object;
        }
    }
    return CStagePos();
}

void CTextTool::ClearStageSelection() {
    CStageObjectList empty;
    m_editor->PrepareTargets(empty, false, true);
}

void CTextTool::Activate() {
    if (m_editor && m_editor->HasState()) ClearStageSelection();
}

void CTextTool::Deactivate() {
    if (IsEditing()) EndEdit();
}

void CTextTool::OnLButtonDown(std::uint32_t flags, const CTwipsPoint& point) {
    if (!m_editor->HasState()) return;
    CTextEditor& editor = GetTextEditor();
    m_host.shiftDown = (flags & kMouseShift) != 0;
    int x = 0, y = 0;
    ToClientPixels(point, x, y);
    if (IsEditing()) {
        // The handle is tested before the text, because its area overlaps the box's corner and the
        // editor would otherwise take the press as a caret move. m_resizing must be set before
        // Track, since the drag handlers read it.
        if (IsNearResizeHandle(point)) {
            m_resizing = 1;
            Track(x, y);
            return;
        }
        // A press the editor does not accept ends the edit and is used up by that. Starting a new
        // box takes another press.
        if (!editor.OnLButtonDown(point.x, point.y)) {
            EndEdit();
            return;
        }
        Refresh();
        Track(x, y);
        return;
    }
    m_resizing = 0;
    const CStagePos text = FindTextObjectAt(point);
    // The press that opens a text is passed on, so that it also places the caret in it.
    if (text.IsSet()) {
        EditTextObject(text, &point);
        return;
    }
    if (!m_editor->GetCurrentLayer().IsSet()) return;
    // Null marks a new text: BeginEdit then starts from the defaults, and EndEdit inserts an
    // element instead of changing one.
    m_editedElement = nullptr;
    Track(x, y);
}

void CTextTool::OnBeginDrag(std::uint32_t, const CTwipsPoint& point) {
    CTextEditor& editor = GetTextEditor();
    if (IsEditing()) {
        if (!m_resizing) return;
        // What OnCancelDrag needs to undo the trial layout: OnDrag changes box.right and breaks
        // the lines again while the handle moves.
        m_savedBox = editor.box;
        m_savedCaret = TextPos{editor.caretColumn, editor.caretLine};
        m_savedAnchor = editor.anchor;
        m_savedEnd = editor.end;
        m_drag = editor.box;
        m_frameShown = true;
        m_editor->RepaintNow();
        return;
    }
    // A new box is drawn upright in stage coordinates. Draw applies the editor's matrix to the
    // frame too, so a matrix left from an earlier turned text would tilt it.
    editor.matrix = CAffineMatrix();
    m_drag = CElementRect{point.x, point.y, point.x, point.y};
    m_frameShown = true;
    m_editor->RepaintNow();
}

void CTextTool::OnDrag(std::uint32_t, const CTwipsPoint& point) {
    CTextEditor& editor = GetTextEditor();
    if (IsEditing()) {
        if (!m_resizing) {
            editor.OnMouseDrag(point.x, point.y);
            Refresh();
            return;
        }
        const CTwipsPoint p = ToTextCoordinates(point);
        // The widest side space any paragraph needs. Only its first line counts, as the indent
        // applies there: a left margin of 100, an indent of -40 and a right margin of 30 need |100
        // - 40| + 30 = 90.
        long long margins = 0;
        for (const auto& line : editor.lines)
            if (line->startsParagraph)
                margins = std::max(margins, std::llabs((long long)line->leftMargin + line->indent) + line->rightMargin);
        // The box follows the pointer but stops at the width the widest advance and the margins
        // need, so that a column of text still fits.
        const int right = SaturateToInt(std::max<long long>(
            p.x, (long long)m_drag.left + editor.GetWidestAdvance() + margins + kTextBoxMargins));
        // The trial width goes into the box itself because the reflow needs it. The raised
        // noCaretUpdate keeps MapCaretPoint from scrolling and Refresh from running while the
        // lines are being rebuilt.
        editor.box.right = SaturateToInt((long long)editor.box.left + right - m_drag.left);
        ++editor.noCaretUpdate;
        editor.ReflowAll();
        if (!editor.lines.empty()) editor.lines.front()->UpdateTopsFrom();
        --editor.noCaretUpdate;
        // Worked out after the reflow, since a narrower box breaks into more lines and so needs
        // more height.
        const int bottom = SaturateToInt(
            std::max<long long>(p.y, (long long)m_drag.top + editor.GetTotalHeight() + kTextBoxMargins));
        if (right == m_drag.right && bottom == m_drag.bottom) return;
        m_drag.right = right;
        m_drag.bottom = bottom;
        m_editor->RepaintNow();
        return;
    }
    const CTextFormat& format = editor.defaultFormat;
    // An empty run in the default format, made just to ask for that font's ascent. A new box is
    // kept at least that tall, and as wide as the default margins need, however far left or up the
    // pointer goes.
    CTextRun probe(format, u"");
    int height = 0, ascent = 0;
    m_host.GetFontMetrics(editor, probe, height, ascent);
    const ParagraphFormat& p = editor.paragraphDefaults;
    m_drag.right = SaturateToInt(std::max<long long>(
        point.x, (long long)m_drag.left + std::llabs((long long)p.leftMargin + p.indent) + p.rightMargin +
                     kTextBoxMargins));
    m_drag.bottom = SaturateToInt(std::max<long long>(point.y, (long long)m_drag.top + ascent + kTextBoxMargins));
    m_editor->RepaintNow();
}

void CTextTool::OnEndDrag(std::uint32_t, const CTwipsPoint&) {
    CTextEditor& editor = GetTextEditor();
    m_frameShown = false;
    if (IsEditing()) {
        if (!m_resizing) return;
        // Takes out the trial width left by OnDrag, so the box has its old edges when the change
        // to m_drag is carried out. The whole drag thus becomes a single box change.
        editor.box = m_savedBox;
        editor.ExecuteBoxChange(m_drag, m_savedBox);
        m_resizing = 0;
        RepaintStage();
        return;
    }
    CElementRect box = m_drag;
    if (box.right < box.left) std::swap(box.left, box.right);
    if (box.bottom < box.top) std::swap(box.top, box.bottom);
    editor.box = box;
    // Reason 1 tells listeners of a newly drawn box. The box has to be in place already, as the
    // edit starts with it.
    BeginEdit(1);
}

void CTextTool::OnCancelDrag(std::uint32_t, const CTwipsPoint&) {
    m_frameShown = false;
    if (IsEditing() && m_resizing) {
        CTextEditor& editor = GetTextEditor();
        editor.box = m_savedBox;
        // The saved caret and selection are columns and lines of the old layout, so the lines must
        // be broken at the old width again before they are put back.
        ++editor.noCaretUpdate;
        editor.ReflowAll();
        if (!editor.lines.empty()) editor.lines.front()->UpdateTopsFrom();
        --editor.noCaretUpdate;
        editor.MoveCaret(m_savedCaret.column, m_savedCaret.line, 0);
        editor.SetSelection(m_savedAnchor.column, m_savedAnchor.line, m_savedEnd.column, m_savedEnd.line);
        m_resizing = 0;
    }
    m_editor->RepaintNow();
}

// The reason goes out with the signal: 1 for a new box, 2 for an existing text. EndEdit and
// CancelEdit send the same signal with 0.
void CTextTool::BeginEdit(int reason) {
    ClearStageSelection();
    CTextEditor& editor = GetTextEditor();
    editor.editingActive = 1;
    // An existing text continues in the format of its first run. If it has no run, neither branch
    // applies and the editor's formats stay as they are.
    if (m_editedElement && !m_editedElement->lines.empty() && m_editedElement->lines.front()->GetFirstRun()) {
        const CTextParagraph& first = *m_editedElement->lines.front();
        editor.currentFormat = first.GetFirstRun()->GetFormat();
        editor.paragraphDefaults = first.GetParagraphFormat();
    } else if (!m_editedElement) {
        editor.currentFormat = editor.defaultFormat;
        editor.paragraphDefaults = m_defaults.paragraph;
        m_converter.settings = m_defaults.settings;
    }
    editor.BeginEdit();
    // Both suppressions end with the edit's start.
    editor.noCaretUpdate = 0;
    editor.noDraw = 0;
    FireStageSignal("TextInplaceEdit", reason);
    RepaintStage();
}

void CTextTool::EditTextObject(CStagePos object, const CTwipsPoint* press) {
    // The tool has one text editor and one edited object, so a running edit must be stored before
    // either is overwritten.
    if (IsEditing()) EndEdit();
    if (!object.IsSet() || !g_document) return;
    CRichTextElement* text = g_document->GetText(object);
    if (!text) return;
    LoadFromElement(*text);
    m_editedElement = text;
    GetTextEditor().matrix = g_document->GetTextMatrix(object);
    m_editedObject = object;
    m_editedLayer = m_editor->GetCurrentLayer();
    // Needs m_editedObject, set just above. From here until the edit ends the object is out of the
    // stage's list, and the overlay shows its text instead.
    HideEditedObject();
    BeginEdit(2);
    // Only after the edit has begun is there a laid-out text in which the press can place the
    // caret.
    if (press) {
        GetTextEditor().OnLButtonDown(press->x, press->y);
        Refresh();
    }
}

void CTextTool::HideEditedObject() {
    CUpdateLock lock;
    // The neighbour must be read before the unlinking; it is the mark by which RelinkEditedObject
    // finds the old place in the drawing order.
    m_hiddenAfter = m_editedObject.Prev();
    m_editedObject.UnlinkNode();
    m_hidden = true;
    // Works on a copy and sets it back only if the object was in it, so that the selection does
    // not keep an object that is no longer on the stage.
    CStageObjectList selection = m_editor->GetSelection();
    if (selection.Remove(m_editedObject))
        m_editor->SetSelection(selection, true);
    m_editor->RepaintAll();
}

void CTextTool::RelinkEditedObject() {
    // The flag makes a second call do nothing. EndEdit and RestoreEditedObject both come through
    // here, and inserting the same node twice would damage the list.
    if (!m_hidden) return;
    CStagePos::InsertNodeAfter(m_editedObject, m_hiddenAfter);
    m_hidden = false;
}

void CTextTool::RestoreEditedObject(bool select) {
    CUpdateLock lock;
    RelinkEditedObject();
    if (select && m_editedObject.IsValid()) {
        CStageObjectList list;
        list.Add(m_editedObject);
        m_editor->SetSelection(list, true);
    }
    // Reset last, because both the relinking and the selection above still use the position.
    m_editedObject.Reset();
    m_editedLayer.Reset();
    m_editor->RepaintAll();
}

void CTextTool::RepaintStage() {
    // Makes the next DrawText copy the stage under the box afresh and draw every line.
    m_cache.valid = false;
    m_editor->RepaintAll();
    m_editor->RepaintNow();
}

void CTextTool::EndEdit() {
    CTextEditor& editor = GetTextEditor();
    // Must run while the edit is still active: CommitComposition ignores text once editing is off,
    // and the end of a half-typed composition would be lost.
    CompleteComposition();
    editor.editingActive = 0;
    // Held until EndUpdate below. While it is raised, OnSelectSignal and OnSelectionChanged send
    // no signals for the tool switch and the selection changes made here.
    ++editor.updateCount;
    m_editor->SetTool(0, true);
    if (m_editedElement) {
        if (editor.changed && g_document) {
            // The new text is written to a clone and the element itself is left alone, so that
            // ChangeText receives both the present element and its new state.
            std::unique_ptr<CElement> copy = m_editedElement->Clone();
            auto* rich = dynamic_cast<CRichTextElement*>(copy.get());
            if (rich) {
                // Ownership moves to a pointer of the right type. The release comes after the
                // successful cast; otherwise the clone would still belong to copy and be freed
                // there.
                copy.release();
                std::unique_ptr<CRichTextElement> state(rich);
                StoreToElement(*state);
                // The object goes back into its place first, so that the document changes a text
                // that is on the stage again.
                RelinkEditedObject();
                m_editedObject.Reset();
                m_editedLayer.Reset();
                g_document->ChangeText(*m_editor, m_editedElement, std::move(state));
            }
        } else {
            // Nothing was typed or altered, so the object is shown and selected again without a
            // change going to the document.
            RestoreEditedObject(true);
        }
    } else if (m_converter.settings.kind != 0 || !editor.IsTextEmpty()) {
        // Runs before the text is stored and the matrix is read, as both must describe the same
        // origin. A box of kind 0 left without text does not get this far and leaves nothing
        // behind.
        CentreBoxOrigin();
        auto text = std::make_unique<CRichTextElement>();
        StoreToElement(*text);
        const CAffineMatrix& m = editor.matrix;
        // The arguments go in the order a, d, b, c, with the two scale factors first. Passing them
        // as a, b, c, d would turn scaling into skewing.
        text->matrix = CMatrix(m.a, m.d, m.b, m.c, m.tx, m.ty);
        if (g_document) g_document->InsertText(*m_editor, std::move(text));
    }
    editor.EndUpdate();
    m_editedElement = nullptr;
    m_compositionShown = 0;
    FireStageSignal("TextInplaceEdit", 0);
    editor.ClearParagraphs();
    RepaintStage();
}

// Drops what was typed: a new text vanishes and an edited object returns as it was. Unlike EndEdit
// it does not switch tools, so another box can be drawn at once.
void CTextTool::CancelEdit() {
    CTextEditor& editor = GetTextEditor();
    editor.editingActive = 0;
    FireStageSignal("TextInplaceEdit", 0);
    editor.ClearParagraphs();
    m_compositionShown = 0;
    // The restoring depends on m_editedElement, so the pointer is cleared afterwards.
    if (m_editedElement) RestoreEditedObject(true);
    m_editedElement = nullptr;
    RepaintStage();
}

int CTextTool::FitBoxToText() {
    CTextEditor& editor = GetTextEditor();
    // An undo or redo brings back its own box.
    if (editor.IsReplaying()) return 1;
    return m_converter.FitBoxToText();
}

void CTextTool::Refresh() {
    CTextEditor& editor = GetTextEditor();
    // While caret updates are held back the lines may be half rebuilt, and fitting the box to them
    // would use wrong measures.
    if (!IsEditing() || editor.noCaretUpdate) return;
    // The caret shows at once where it went, whatever its blink phase.
    m_caretHidden = false;
    if (!FitBoxToText()) return;  // the growth refreshes
    if (m_editor->HasState()) m_editor->RepaintNow();
}

void CTextTool::OnKeyDown(int key, int, std::uint32_t flags) {
    m_host.shiftDown = (flags & kMouseShift) != 0;
    GetTextEditor().OnKeyDown(key);
    if (IsEditing()) Refresh();
}

void CTextTool::OnChar(int ch, int, std::uint32_t) {
    if (!IsEditing()) return;
    if (ch == kKeyEscape) {
        CancelEdit();
        return;
    }
    CTextEditor& editor = GetTextEditor();
    // Backspace arrives as character 8 and must not be inserted as text. Other values are cut to
    // one UTF-16 unit, so a character that needs two units takes two calls.
    if (ch == 8) {
        editor.DeleteBackward();
    } else {
        editor.OnChar(char16_t(ch));
    }
    Refresh();
}

void CTextTool::OnLButtonDblClk(std::uint32_t, const CTwipsPoint& point) {
    if (!IsEditing()) return;
    GetTextEditor().OnLButtonDblClk(point.x, point.y);
    Refresh();
}

void CTextTool::OnSetFocus() {
    if (!IsEditing()) return;
    Refresh();
    GetTextEditor().caret.enabled = 1;
}

void CTextTool::OnKillFocus() {
    if (!IsEditing()) return;
    Refresh();
    GetTextEditor().caret.enabled = 0;
}

void CTextTool::Undo() {
    GetTextEditor().Undo();
    Refresh();
}

void CTextTool::Redo() {
    GetTextEditor().Redo();
    Refresh();
}

void CTextTool::OnSelectSignal() {
    if (GetTextEditor().updateCount != 0 || !m_editor->HasState()) return;
    const CStageObjectList& selection = m_editor->GetSelection();
    // Looks at the first selected object alone. The signal also goes out when this tool is
    // current, whatever is selected, even when nothing is.
    bool textSelected = false;
    if (!selection.IsEmpty() && g_document) textSelected = g_document->GetText(*selection.begin()) != nullptr;
    if (textSelected || m_editor->GetCurrentToolId() == 21) FireStageSignal("TextSelChange", 0);
}

// ---- input methods ----

void CTextTool::InsertComposition(const std::u16string& text, bool join) {
    CTextEditor& editor = GetTextEditor();
    // Cleared while the step runs, so that a CompleteComposition reached from inside it does not
    // call back into the input method.
    m_imeIdle = 0;
    // Later stages of a composition join the step of the first, so that one undo removes the whole
    // composition and not just its last keystroke.
    if (join)
        editor.AppendToLastStep(std::make_unique<CInsertTextAction>(editor, text));
    else
        editor.ExecuteAction(std::make_unique<CInsertTextAction>(editor, text));
    m_imeIdle = 1;
}

void CTextTool::SetPreedit(const std::u16string& text) {
    if (!IsEditing()) return;
    CTextEditor& editor = GetTextEditor();
    // An input method can report an empty composition before anything was typed; that must not
    // leave a step in the undo list.
    if (text.empty() && !m_compositionShown) return;
    InsertComposition(text, m_compositionShown != 0);
    if (text.empty()) {
        // The composition was withdrawn: its step stays as an empty change
        // only when something had been shown.
        m_compositionShown = 0;
    } else {
        TextPos from, to;
        editor.GetSelection(from, to);
        // The inserted text ends at the caret: select all of it.
        TextPos start{editor.caretColumn, editor.caretLine};
        int remaining = int(text.size());
        while (remaining > 0) {
            if (start.column >= remaining) {
                start.column -= remaining;
                remaining = 0;
            } else if (start.line > 0) {
                remaining -= start.column;
                --start.line;
                start.column = editor.lines[std::size_t(start.line)]->GetLength();
            } else {
                start.column = 0;
                remaining = 0;
            }
        }
        editor.SetSelection(start.column, start.line, editor.caretColumn, editor.caretLine);
        m_compositionShown = 1;
    }
    Refresh();
}

void CTextTool::CommitComposition(const std::u16string& text) {
    if (!IsEditing()) return;
    // An empty commit still counts when a composition is shown, since the shown text then has to
    // be removed.
    if (text.empty() && !m_compositionShown) return;
    InsertComposition(text, m_compositionShown != 0);
    // The next composition must start a step of its own instead of joining this one.
    m_compositionShown = 0;
    GetTextEditor().CollapseToCaret();
    Refresh();
}

void CTextTool::CompleteComposition() {
    // Skipped while InsertComposition is at work, and when no callback has been set.
    if (m_imeIdle && m_completeComposition) m_completeComposition();
}

CPixelRect CTextTool::GetCaretPixelRect() const {
    const CTextEditor& editor = GetTextEditor();
    const CElementRect caret = editor.GetCaretRect(editor.caretColumn, editor.caretLine);
    const CAffineMatrix m = TextToView();
    std::int32_t x1 = caret.left, y1 = caret.top, x2 = caret.left, y2 = caret.bottom;
    MapToPixels(m, x1, y1);
    MapToPixels(m, x2, y2);
    // A turned box can put the caret's bottom above or left of its top, so the ends are sorted for
    // callers that expect an ordered rectangle.
    return CPixelRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// ---- drawing ----

void CTextTool::Draw(IStagePainter* painter) {
    if (!painter || !m_editor->HasState()) return;
    CTwipsDC dc(painter);
    if (m_frameShown) {
        // The drag frame, dotted and inverting.
        CAffineMatrix m = GetTextEditor().matrix;
        // m_drag is kept in the box's coordinates, so it takes the same two matrices as the box
        // frame below. For a new box the editor's matrix is the identity.
        m.Concat(m, ViewTransform());
        dc.SetMatrix(m);
        const CStagePen* old = dc.SelectObject(m_editor->GetPen(0));
        const int oldRop = dc.SetROP2(kRopNotXorPen);
        dc.TransformedMoveTo(m_drag.left, m_drag.top);
        dc.TransformedLineTo(m_drag.right, m_drag.top);
        dc.TransformedLineTo(m_drag.right, m_drag.bottom);
        dc.TransformedLineTo(m_drag.left, m_drag.bottom);
        dc.TransformedLineTo(m_drag.left, m_drag.top);
        dc.SetROP2(oldRop);
        dc.SelectObject(old);
    }
    if (!IsEditing()) return;
    const CTextEditor& editor = GetTextEditor();
    const CAffineMatrix toPixels = TextToView();
    DrawText(painter, toPixels);
    // The box frame 20 twips outside the box, and the resize handle.
    CAffineMatrix m = editor.matrix;
    m.Concat(m, ViewTransform());
    dc.SetMatrix(m);
    const CElementRect& b = editor.box;
    const CStagePen* old = dc.SelectObject(m_editor->GetPen(1));
    dc.TransformedMoveTo(b.left - kFrameMargin, b.top - kFrameMargin);
    dc.TransformedLineTo(b.right + kFrameMargin, b.top - kFrameMargin);
    dc.TransformedLineTo(b.right + kFrameMargin, b.bottom + kFrameMargin);
    dc.TransformedLineTo(b.left - kFrameMargin, b.bottom + kFrameMargin);
    dc.TransformedLineTo(b.left - kFrameMargin, b.top - kFrameMargin);
    std::int32_t hx = b.right + kFrameMargin, hy = b.bottom + kFrameMargin;
    // Only the handle's centre goes through the matrices. The circle is drawn by a second context
    // that gets no matrix, so it stays round and of fixed size on a scaled or turned box.
    editor.matrix.TransformPoint(hx, hy);
    ViewTransform().TransformPoint(hx, hy);
    CTwipsDC view(painter);
    const CStageBrush* oldBrush = view.SelectObject(m_editor->GetBrush(0));
    view.DrawEllipse(hx - kHandleRadius, hy - kHandleRadius, hx + kHandleRadius, hy + kHandleRadius);
    view.SelectObject(oldBrush);
    dc.SelectObject(old);
    DrawSelection(painter, toPixels);
    // The caret, while nothing is selected.
    if (editor.IsSelectionEmpty() && !editor.lines.empty() && !m_caretHidden) {
        const CPixelRect caret = GetCaretPixelRect();
        static const CStagePen black{0, false};
        const CStagePen* previous = painter->SelectPen(&black);
        painter->MoveTo(caret.left, caret.top);
        painter->LineTo(caret.left, caret.bottom);
        painter->SelectPen(previous);
    }
}

namespace {

// What a line shows: its place, its runs' formats, texts and advances.
std::uint64_t LineKey(const CTextParagraph& line) {
    // Each value is mixed by xor and then a multiplication, so their order counts as well.
    // Whatever RenderLines reads from a line must go in here; if something is left out, a change
    // in it alone keeps the old picture on the screen.
    std::uint64_t h = 1469598103934665603ULL;
    auto mix = [&h](std::uint64_t v) {
        h ^= v;
        h *= 1099511628211ULL;
    };
    mix(std::uint64_t(std::uint32_t(line.top)));
    mix(std::uint64_t(std::uint32_t(line.height)));
    mix(std::uint64_t(std::uint32_t(line.ascent)));
    mix(std::uint64_t(std::uint32_t(line.GetStartX())));
    for (const auto& run : line.runs) {
        mix(std::hash<std::string>()(run->face));
        // The size fills the upper 32 bits and the colour the lower. Casting through 32 bits first
        // keeps a negative number's sign from spreading over the other half.
        mix(std::uint64_t(std::uint32_t(run->size)) << 32 | run->color);
        mix(std::uint64_t(run->bold) << 24 | std::uint64_t(run->italic) << 16 | std::uint64_t(run->baselineShift) << 8 |
            (run->url.empty() ? 0 : 1));
        mix(std::uint64_t(std::uint32_t(run->letterSpacing)));
        for (char16_t c : run->text) mix(c);
        for (int advance : run->advances) mix(std::uint64_t(std::uint32_t(advance)));
    }
    return h;
}

}  // namespace

namespace {

// Fills a quadrilateral given in canvas twips, opaque in the colour, whatever
// matrix the canvas holds. (The canvas's own rectangle fill takes canvas
// twips too, but only upright rectangles.)
void FillCanvasQuad(CRasterCanvas& canvas, const std::int32_t (&xs)[4], const std::int32_t (&ys)[4],
                    const CColor& color) {
    // Twice the signed area; its sign gives the direction in which the corners run. The square
    // (0,0), (20,0), (20,20), (0,20) gives 800, and the reverse order gives -800. Zero means there
    // is nothing to fill.
    long long area = 0;
    for (int i = 0; i < 4; ++i) area += (long long)xs[i] * ys[(i + 1) % 4] - (long long)xs[(i + 1) % 4] * ys[i];
    if (area == 0) return;
    const CAffineMatrix matrix = canvas.GetMatrix();
    CRenderFillArray fills;
    const int index = fills.Add(new CRenderSolidFill(color));
    // The corners are in canvas twips already, so the canvas's own matrix would move them a second
    // time. It is put back at the end for the caller's further drawing.
    canvas.SetMatrix(CAffineMatrix());
    canvas.SetFillStyles(&fills);
    canvas.SetLineStyle(0);
    // The inside lies to the right of the edges in the order drawn.
    canvas.SetFill0(area > 0 ? 0 : index);
    canvas.SetFill1(area > 0 ? index : 0);
    canvas.MoveTo(xs[0], ys[0]);
    for (int i = 1; i <= 4; ++i) canvas.LineTo(xs[i % 4], ys[i % 4]);
    canvas.Render();
    canvas.SetFill0(0);
    canvas.SetFill1(0);
    canvas.SetMatrix(matrix);
}

// The rectangle (x0, y0)-(x1, y1) in the coordinates of the canvas's
// matrix: a turned text fills its turned box.
void FillMappedRect(CRasterCanvas& canvas, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                    const CColor& color) {
    // The corners go round the rectangle, as FillCanvasQuad joins them in this order; listed row
    // by row they would give a crossed shape.
    std::int32_t xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) canvas.GetMatrix().TransformPoint(xs[i], ys[i]);
    FillCanvasQuad(canvas, xs, ys, color);
}

// A line from (x0, y) to (x1, y) in the coordinates of the canvas's matrix,
// one pixel thick below it whatever the scale.
void FillMappedLine(CRasterCanvas& canvas, std::int32_t x0, std::int32_t x1, std::int32_t y, const CColor& color) {
    std::int32_t ax = x0, ay = y, bx = x1, by = y;
    canvas.GetMatrix().TransformPoint(ax, ay);
    canvas.GetMatrix().TransformPoint(bx, by);
    const double dx = double(bx) - ax, dy = double(by) - ay, length = std::hypot(dx, dy);
    // A line without length has no direction, and the division below would be by zero.
    if (length == 0) return;
    // The line's direction turned by a right angle and scaled to 20 twips, one pixel. A line
    // running right (dx = 100, dy = 0) gives (0, 20), straight down.
    const std::int32_t nx = SaturateToInt(std::llround(-dy / length * 20)),
                       ny = SaturateToInt(std::llround(dx / length * 20));
    const std::int32_t xs[4] = {ax, bx, bx + nx, ax + nx}, ys[4] = {ay, by, by + ny, ay + ny};
    FillCanvasQuad(canvas, xs, ys, color);
}

}  // namespace

void CTextTool::RenderLines(std::size_t first, int top, int bottom) {
    const CTextEditor& editor = GetTextEditor();
    const CElementRect& b = editor.box;
    const CAffineMatrix toView = TextToView();
    // Glyphs from the drawn lines are gathered here and rendered in one go at the end, while
    // underlines are drawn at once and so lie beneath them.
    CTextElement glyphs;
    // With no library there are no fonts and thus no glyphs, but the advances and link underlines
    // are still worked out.
    CLibrary* library = CSerializeContext::Instance() ? CSerializeContext::Instance()->GetCurrentLibrary() : nullptr;
    for (std::size_t index = first; index < editor.lines.size(); ++index) {
        const CTextParagraph& line = *editor.lines[index];
        const long long lineTop = (long long)b.top + line.top;
        std::int32_t x0 = 0, y0 = line.top, x1 = 0, y1 = SaturateToInt((long long)line.top + line.height);
        MapToPixels(toView, x0, y0);
        MapToPixels(toView, x1, y1);
        if (std::max(y0, y1) < top || std::min(y0, y1) > bottom) continue;
        // Glyph positions include the box's corner, because the overlay's matrix starts with the
        // editor's matrix. The row test above uses TextToView, which adds the corner itself and so
        // takes plain line coordinates.
        long long x = (long long)b.left + line.GetStartX();
        for (const auto& run : line.runs) {
            const CRGBA color(std::uint8_t(run->color & 0xFF), std::uint8_t((run->color >> 8) & 0xFF),
                              std::uint8_t((run->color >> 16) & 0xFF), 255);
            CFontElement* font = run->text.empty() || !library
                                     ? nullptr
                                     : library->FindOrCreateFont(run->face, run->bold == 1, run->italic == 1);
            const bool shifted = run->baselineShift == 1 || run->baselineShift == 2;
            long long baseline = lineTop + line.ascent;
            // Shifts 1 and 2 both halve the glyph size, but only 1 moves the baseline. A run of
            // size 480 is drawn at 240, and with shift 1 also 240 twips higher.
            if (run->baselineShift == 1) baseline -= run->size / 2;
            const int size = std::clamp(shifted ? run->size / 2 : run->size, 0, 0xFFFF);
            for (std::size_t i = 0; i < run->text.size(); ++i) {
                const char16_t c = run->text[i];
                // Tabs and spaces draw no glyph.
                if (c != u'\t' && c != u' ' && font)
                    glyphs.AddRun(c, font, color, SaturateToInt(x), SaturateToInt(baseline), std::uint16_t(size), 0);
                // The advances may be fewer than the characters; one without an advance counts as
                // zero wide.
                const int advance = i < run->advances.size() ? run->advances[i] : 0;
                // A link is underlined in its colour.
                if (!run->url.empty())
                    FillMappedLine(*m_overlay, SaturateToInt(x), SaturateToInt(x + advance),
                                   SaturateToInt(baseline + 20), CColor(color.r, color.g, color.b, 255));
                x += advance;
            }
        }
    }
    if (!glyphs.chars.empty()) GetShapeRenderer().Render(&glyphs, m_overlay.get());
}

void CTextTool::DrawText(IStagePainter* painter, const CAffineMatrix& toView) {
    const CTextEditor& editor = GetTextEditor();
    const CPixelSize view = m_editor->GetViewSize();
    if (view.width <= 0 || view.height <= 0) return;
    // The box's pixel bounds within the view.
    const CElementRect& b = editor.box;
    // Corners relative to the box, since toView adds the box's own place. They include the frame
    // margin, which the picture covers as well.
    std::int32_t xs[4] = {-kFrameMargin, b.right - b.left + kFrameMargin, -kFrameMargin,
                          b.right - b.left + kFrameMargin};
    std::int32_t ys[4] = {-kFrameMargin, -kFrameMargin, b.bottom - b.top + kFrameMargin,
                          b.bottom - b.top + kFrameMargin};
    // Started the wrong way round, so that the first corner replaces all four values.
    int left = view.width, top = view.height, right = -1, bottom = -1;
    for (int i = 0; i < 4; ++i) {
        MapToPixels(toView, xs[i], ys[i]);
        left = std::min(left, xs[i]);
        right = std::max(right, xs[i]);
        top = std::min(top, ys[i]);
        bottom = std::max(bottom, ys[i]);
    }
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, view.width - 1);
    bottom = std::min(bottom, view.height - 1);
    if (left > right || top > bottom) return;
    // right and bottom are the last pixels inside, hence the + 1.
    const int width = right - left + 1, height = bottom - top + 1;

    // The box is drawn again only from the first line that changed since the
    // last drawing; a new box, place or view draws all of it.
    OverlayCache& cache = m_cache;
    const bool whole = !m_overlay || !cache.valid || !(cache.box == b) || !(cache.toView == toView) ||
                       cache.left != left || cache.top != top || cache.width != width || cache.height != height;
    std::size_t first = 0;
    std::vector<std::uint64_t> keys(editor.lines.size());
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = LineKey(*editor.lines[i]);
    if (!whole) {
        while (first < keys.size() && first < cache.keys.size() && keys[first] == cache.keys[first]) ++first;
        // Every line matches and the count is the same, so nothing is drawn anew and the stored
        // picture is copied as it is. If one list is merely longer, first stays at the end of the
        // common part.
        if (first == keys.size() && first == cache.keys.size()) first = std::size_t(-1);
    }
    if (first != std::size_t(-1)) {
        if (!m_overlay) m_overlay = std::make_unique<CRasterCanvas>(width, height);
        m_overlay->SetSize(width, height);
        CAffineMatrix m = editor.matrix;
        m.Concat(m, ViewTransform());
        // Moves the view's pixel (left, top) to the overlay's origin; with left = 30 the shift is
        // -600 twips.
        m.Concat(m, CAffineMatrix(1, 0, 0, 1, -left * 20, -top * 20));
        m_overlay->SetMatrix(m);
        m_overlay->SetClipRect(0, 0, width * 20 - 1, height * 20 - 1);
        // From the changed line down: the white box, then the glyphs.
        int fromY = b.top - kFrameMargin;
        if (whole) {
            // The stage under the box shows at the corners of a turned box.
            m_overlay->BlitFrom(m_editor->GetCanvas().GetBitmap(), left, top, width, height, 0, 0);
        } else if (first < cache.tops.size() || first < editor.lines.size()) {
            // A changed line may have moved, so clearing starts at the higher of its old and new
            // tops: from 600 to 560 it starts at 560. If lines were removed at the end, only the
            // old top exists, and their remains are cleared from there.
            int lineTop = first < editor.lines.size() ? editor.lines[first]->top : cache.tops[first];
            if (first < cache.tops.size()) lineTop = std::min(lineTop, cache.tops[first]);
            fromY = SaturateToInt((long long)b.top + lineTop);
        }
        FillMappedRect(*m_overlay, b.left - kFrameMargin, fromY, b.right + kFrameMargin, b.bottom + kFrameMargin,
                       CColor{255, 255, 255, 255});
        RenderLines(whole ? 0 : first, top, bottom);
        cache.valid = true;
        cache.box = b;
        cache.toView = toView;
        cache.left = left;
        cache.top = top;
        cache.width = width;
        cache.height = height;
        cache.keys = std::move(keys);
        cache.tops.resize(editor.lines.size());
        for (std::size_t i = 0; i < editor.lines.size(); ++i) cache.tops[i] = editor.lines[i]->top;
    }
    painter->DrawPixels(m_overlay->GetBitmap().pixels.data(), width, height, left, top);
}

void CTextTool::DrawSelection(IStagePainter* painter, const CAffineMatrix& toPixels) const {
    const CTextEditor& editor = GetTextEditor();
    if (editor.IsSelectionEmpty() || editor.lines.empty()) return;
    TextPos from, to;
    editor.GetSelection(from, to);
    const int last = std::min(to.line, int(editor.lines.size()) - 1);
    // Inverted: a black pen in the not-xor mode, row by row.
    static const CStagePen black{0, false};
    // With a black pen, the not-xor mode turns each pixel into its complement, so the selection
    // shows on any text colour.
    const CStagePen* old = painter->SelectPen(&black);
    const int oldRop = painter->SetRop(kRopNotXorPen);
    for (int i = from.line; i <= last; ++i) {
        const CTextParagraph& line = *editor.lines[std::size_t(i)];
        const int x0 = i == from.line ? line.GetColumnX(from.column) : line.GetStartX();
        int x1 = i == to.line ? line.GetColumnX(to.column) : line.GetColumnX(line.GetLength());
        // An empty line has no width to invert, so it gets the widest advance, at least 1 twip, to
        // show that it is selected.
        if (x1 == kTextBoxInset && x1 == x0) x1 += std::max(1, editor.GetWidestAdvance());
        std::int32_t ax = x0, ay = line.top, bx = x1, by = SaturateToInt((long long)line.top + line.height);
        MapToPixels(toPixels, ax, ay);
        MapToPixels(toPixels, bx, by);
        // The last row is left out, because the next line starts on it; inverting it twice would
        // bring back the original pixels and leave a stripe.
        for (int row = std::min(ay, by); row < std::max(ay, by); ++row) {
            painter->MoveTo(std::min(ax, bx), row);
            painter->LineTo(std::max(ax, bx), row);
        }
    }
    painter->SetRop(oldRop);
    painter->SelectPen(old);
}

