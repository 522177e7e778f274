// What the Transform and Reshape tools share: the relay of a tool's gesture
// to its parts, the rubber band, the mover, the handler's target list and
// selecting presses, and the stage editor's move and point operations.
#include <algorithm>

#include "Tessel/editor/editor_commands.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/transform_tools.h"
#include "Tessel/editor/twips_dc.h"
#include "Tessel/model/commands/update_lock.h"

namespace {

// Shows a cursor of the editor's table; false when it has none.
bool ShowEditorCursor(CStageEditor* editor, int id) {
    CCursorHandle cursor = editor->GetCursor(id);
    IStageWindow* window = editor->GetCanvasWindow();
    if (!cursor || !window) return false;
    window->SetCursor(cursor);
    return true;
}

}  // namespace

// ------------------------------------------------------------ editor

bool CStageEditor::MoveSelection(std::int32_t dx, std::int32_t dy, std::uint32_t flags) {
    if (!m_commands || m_state->selection.IsEmpty()) return false;
    // Ctrl is looked at before the zero test, so copies dropped exactly on their originals are
    // still made.
    if (flags & kMouseCtrl) return m_commands->AddMovedCopies(m_state->selection, dx, dy);
    // A move that comes back to its start leaves no empty undo step.
    if (dx == 0 && dy == 0) return false;
    return Run(m_commands->MakeMove(m_state->selection, dx, dy));
}

bool CStageEditor::ExecuteReshapePoint(CStagePos object, CStagePos group, CStagePos vertex) {
    return m_commands && Run(m_commands->MakeReshapePoint(object, group, vertex));
}

bool CStageEditor::ExecuteInsertPoint(CStagePos object, CStagePos group, CStagePos edge, std::int32_t x,
                                      std::int32_t y) {
    // The object is checked first because its matrix is needed. The point arrives in stage twips
    // and is turned into the object's local twips, the space its vertices are kept in.
    if (!m_commands || !object.IsValid()) return false;
    CAffineMatrix matrix, inverse;
    object.GetMatrix(matrix);
    matrix.Invert(inverse);
    inverse.TransformPoint(x, y);
    return Run(m_commands->MakeInsertPoint(object, group, edge, x, y));
}

// ------------------------------------------------------------ relay

CRelayTool::~CRelayTool() {
    // Both registrations hold a pointer to this tool, so they must go before it does. They are
    // made together, and one flag covers both.
    if (!m_listening) return;
    UnregisterCommandHandler(kEditorCmdSelectionChanged, this);
    UnregisterCommandHandler(kEditorCmdActivePathChanged, this);
}

// Both commands are registered whatever pathToo says; OnEditorChange does the filtering. A second
// call therefore just updates the flag and registers nothing twice.
void CRelayTool::ListenForChanges(bool pathToo) {
    m_pathToo = pathToo;
    if (m_listening) return;
    m_listening = true;
    RegisterCommandHandler(kEditorCmdSelectionChanged, this, &CRelayTool::OnEditorChange);
    RegisterCommandHandler(kEditorCmdActivePathChanged, this, &CRelayTool::OnEditorChange);
}

// The object is the tool given at registration. Just the editor's current tool is activated again,
// so idle tools do not touch the selection when it changes.
std::intptr_t CRelayTool::OnEditorChange(void*, void* object, int id, std::intptr_t) {
    auto* tool = static_cast<CRelayTool*>(object);
    CStageEditor* editor = tool->GetEditor();
    if (id == kEditorCmdActivePathChanged && !tool->m_pathToo) return 0;
    if (editor && editor->HasState() && editor->GetCurrentTool() == tool) tool->Activate();
    return 0;
}

// Takes pixels. The part is stored and given the tool's matrix and window before tracking begins,
// so it is ready for the first event; a null part means the tool handles the gesture itself. If
// tracking does not start, the part is forgotten and the caller is told.
bool CRelayTool::TrackPart(CMouseTracker* part, int x, int y) {
    m_part = part;
    if (part) Sync(*part);
    if (Track(x, y)) return true;
    m_part = nullptr;
    return false;
}

void CRelayTool::Sync(CMouseTracker& part) const {
    part.SetMatrix(m_matrix);
    part.SetWindow(GetWindow());
}

void CRelayTool::Relay(void (CMouseTracker::*toPart)(std::uint32_t, int, int),
                       void (CRelayTool::*toSelf)(std::uint32_t, const CTwipsPoint&), std::uint32_t flags,
                       const CTwipsPoint& point, bool last) {
    // For the last event of a gesture the member is cleared before the call, not after. If the
    // handler starts a new gesture through TrackPart, its part is then not wiped out. The local
    // copy still delivers this event to the right receiver.
    CMouseTracker* part = m_part;
    if (last) m_part = nullptr;
    if (part)
        (part->*toPart)(flags, point.x, point.y);
    else
        (this->*toSelf)(flags, point);
}

void CRelayTool::OnLButtonUp(std::uint32_t flags, const CTwipsPoint& point) {
    Relay(&CMouseTracker::DispatchClick, &CRelayTool::OnOwnClick, flags, point, true);
}

void CRelayTool::OnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) {
    Relay(&CMouseTracker::DispatchBeginDrag, &CRelayTool::OnOwnBeginDrag, flags, point, false);
}

void CRelayTool::OnDrag(std::uint32_t flags, const CTwipsPoint& point) {
    Relay(&CMouseTracker::DispatchDrag, &CRelayTool::OnOwnDrag, flags, point, false);
}

void CRelayTool::OnEndDrag(std::uint32_t flags, const CTwipsPoint& point) {
    Relay(&CMouseTracker::DispatchEndDrag, &CRelayTool::OnOwnEndDrag, flags, point, true);
}

void CRelayTool::OnCancelDrag(std::uint32_t flags, const CTwipsPoint& point) {
    Relay(&CMouseTracker::DispatchCancelDrag, &CRelayTool::OnOwnCancelDrag, flags, point, true);
}

void CRelayTool::OnModifierChange(std::uint32_t flags, const CTwipsPoint& point) {
    // A part gets its own modifier event, but the tool sees an ordinary drag at the same point, so
    // OnOwnDrag must bear being called without any movement.
    Relay(&CMouseTracker::DispatchModifierChange, &CRelayTool::OnOwnDrag, flags, point, false);
}

void CRelayTool::GetTrackRect(CPixelRect& rect) {
    // Without a part the rectangle is left as the caller set it.
    if (m_part) m_part->GetTrackRect(rect);
}

// ------------------------------------------------------------ marquee

void CSelectionMarquee::OnBeginDrag(std::uint32_t, const CTwipsPoint& point) {
    m_start = m_current = point;
    m_shown = true;
    m_handler->GetOwner()->RepaintNow();
}

void CSelectionMarquee::OnDrag(std::uint32_t, const CTwipsPoint& point) {
    m_current = point;
    m_handler->GetOwner()->RepaintNow();
}

void CSelectionMarquee::OnEndDrag(std::uint32_t, const CTwipsPoint& point) {
    m_current = point;
    // Hidden before the handler is told, because OnMarqueeEnd may repaint and the frame must be
    // gone by then.
    m_shown = false;
    m_handler->OnMarqueeEnd(m_start, m_current);
    m_handler->GetOwner()->RepaintNow();
}

void CSelectionMarquee::OnCancelDrag(std::uint32_t, const CTwipsPoint&) {
    m_shown = false;
    m_handler->GetOwner()->RepaintNow();
}

void CSelectionMarquee::Draw(IStagePainter* painter) {
    if (!m_shown) return;
    CStageEditor* editor = m_handler->GetOwner();
    CTwipsDC dc(painter);
    CAffineMatrix view;
    editor->GetViewMatrix(view);
    // The corners are kept in stage twips, so the view matrix is needed to draw them.
    dc.SetMatrix(view);
    const CStagePen* oldPen = dc.SelectObject(editor->GetPen(1));
    const int oldRop = dc.SetROP2(kRopNotXorPen);
    dc.TransformedRect(m_start.x, m_start.y, m_current.x, m_current.y);
    dc.SetROP2(oldRop);
    dc.SelectObject(oldPen);
}

// ------------------------------------------------------------ mover

void CSelectionMover::OnBeginDrag(std::uint32_t, const CTwipsPoint& point) {
    CStageEditor* editor = m_handler->GetOwner();
    m_start = m_current = point;
    // The handles stay away while the frame moves.
    if (m_hidesHandles) m_handler->SetHideHandles(true);
    // Five points are taken: four corners and a fifth that is snapped and drawn as a circle.
    // m_taken keeps them as they were at the start, and m_drawn holds the moved ones.
    editor->GetSelectionFrame(m_taken);
    std::copy(m_taken, m_taken + 5, m_drawn);
    m_shown = true;
    editor->RepaintNow();
}

void CSelectionMover::OnDrag(std::uint32_t, const CTwipsPoint& point) {
    CStageEditor* editor = m_handler->GetOwner();
    // This is where the fifth point would be without snapping. With a start of 100, a fifth point
    // at 1000 and the mouse at 190, cx is 1090. If that snaps to 1100, m_current becomes 200 and
    // the frame moves by 100. At mouse 195 the next cx is 1100 + (195 - 200) = 1095, so an earlier
    // snap does not shift later ones.
    const std::int32_t cx = m_drawn[4].x + (point.x - m_current.x);
    const std::int32_t cy = m_drawn[4].y + (point.y - m_current.y);
    std::int32_t sx = cx, sy = cy;
    editor->SnapPoint(sx, sy);
    m_current = {point.x + (sx - cx), point.y + (sy - cy)};
    // Offsets are applied to the points taken at the start, so the frame keeps its exact shape
    // however many moves there are.
    for (int i = 0; i < 5; ++i)
        m_drawn[i] = {m_taken[i].x + (m_current.x - m_start.x), m_taken[i].y + (m_current.y - m_start.y)};
    editor->RepaintNow();
}

void CSelectionMover::OnEndDrag(std::uint32_t flags, const CTwipsPoint&) {
    CStageEditor* editor = m_handler->GetOwner();
    m_shown = false;
    m_handler->SetHideHandles(false);
    // The distance comes from m_current, which includes the snapping, and not from the release
    // point, so the objects land where the frame was last drawn. The flags are those of the
    // release: Ctrl held then makes copies.
    editor->MoveSelection(m_current.x - m_start.x, m_current.y - m_start.y, flags);
    editor->RepaintNow();
}

void CSelectionMover::OnCancelDrag(std::uint32_t, const CTwipsPoint&) {
    m_shown = false;
    m_handler->SetHideHandles(false);
    m_handler->GetOwner()->RepaintNow();
}

bool CSelectionMover::OnSetCursor(std::uint32_t flags, const CTwipsPoint&) {
    return ShowEditorCursor(m_handler->GetOwner(), flags & kMouseCtrl ? 138 : 109);
}

void CSelectionMover::GetTrackRect(CPixelRect& rect) {
    CAffineMatrix view;
    m_handler->GetOwner()->GetViewMatrix(view);
    CTwipsPoint p[4];
    for (int i = 0; i < 4; ++i) {
        p[i] = m_drawn[i];
        view.TransformPoint(p[i].x, p[i].y);
    }
    // After the view matrix any corner may be the leftmost or topmost, so all four are compared.
    // The division by 20 turns view twips into pixels.
    const auto [xmin, xmax] = std::minmax({p[0].x, p[1].x, p[2].x, p[3].x});
    const auto [ymin, ymax] = std::minmax({p[0].y, p[1].y, p[2].y, p[3].y});
    rect = CPixelRect{xmin / 20, ymin / 20, xmax / 20, ymax / 20};
}

void CSelectionMover::Draw(IStagePainter* painter) {
    if (!m_shown) return;
    CStageEditor* editor = m_handler->GetOwner();
    CTwipsDC dc(painter);
    CAffineMatrix view;
    editor->GetViewMatrix(view);
    dc.SetMatrix(view);
    const CStagePen* oldPen = dc.SelectObject(editor->GetPen(0));
    // With a null brush selected the frame is meant to be an outline, not a filled shape over the
    // objects.
    const CStageBrush* oldBrush = dc.SelectObject(static_cast<const CStageBrush*>(nullptr));
    const int oldRop = dc.SetROP2(kRopNotXorPen);
    dc.TransformedPolygon(m_drawn, 4);
    // The fifth point is mapped separately so that its circle keeps one size, 140 twips or 7
    // pixels across, at any zoom.
    std::int32_t x = m_drawn[4].x, y = m_drawn[4].y;
    view.TransformPoint(x, y);
    dc.DrawEllipse(x - 60, y - 60, x + 80, y + 80);
    dc.SetROP2(oldRop);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

// ------------------------------------------------------------ handler

CSelectionHandler::CSelectionHandler(CStageEditor* editor, CRelayTool* relay, std::uint32_t flags,
                                     bool moverHidesHandles)
    : CEditorTool<CStageEditor>(editor),
      m_relay(relay),
      m_flags(flags),
      m_marquee(new CSelectionMarquee(this)),
      m_mover(new CSelectionMover(this, moverHidesHandles)) {}

// The handler owns both parts, which are created in its constructor.
CSelectionHandler::~CSelectionHandler() {
    delete m_mover;
    delete m_marquee;
}

// To be called before a press or cursor query is handled: hit tests and coordinate conversions
// here use the tool's current matrix, and so do the two parts.
void CSelectionHandler::SyncFrom(const CRelayTool& tool) {
    tool.Sync(*this);
    tool.Sync(*m_marquee);
    tool.Sync(*m_mover);
}

void CSelectionHandler::Activate() {
    CStageEditor* editor = m_owner;
    if (!editor || !editor->HasState()) return;
    CUpdateLock lock;
    m_targets = editor->GetSelection();
    editor->FilterForTool(m_targets, this);
    const CStageObjectList& selection = editor->GetSelection();
    // The selection is written back just when the filter changed it. Setting it regardless could
    // raise a selection change that leads through OnEditorChange back into this method.
    if (!m_targets.Equals(selection)) editor->SetSelection(m_targets, true);
    editor->RepaintNow();
}

CStagePos CSelectionHandler::GetPrimaryTarget() const {
    CStagePos primary;
    m_targets.GetPrimary(primary);
    // Without a marked primary the first target stands in; the result is unset when there are no
    // targets.
    if (!primary.IsSet() && !m_targets.IsEmpty()) primary = *m_targets.begin();
    return primary;
}

// An empty list counts as blocked, since there is nothing to move. One locked target blocks the
// whole group, so it is not moved in part.
bool CSelectionHandler::IsBlocked() const {
    if (m_targets.IsEmpty()) return true;
    for (CStagePos pos : m_targets)
        if (m_owner->IsOwnerLocked(pos)) return true;
    return false;
}

bool CSelectionHandler::OnSetCursor(std::uint32_t flags, const CTwipsPoint& point) {
    // During a move the mover picks the cursor, because it depends on Ctrl and not on what lies
    // under the mouse.
    if (IsMoverDragging()) return m_mover->OnSetCursor(flags, point);
    return ShowEditorCursor(m_owner, CursorIdAt(point));
}

bool CSelectionHandler::TrackPart(CMouseTracker* part, const CTwipsPoint& point) {
    // Tracking takes pixels, so the view twips are divided by 20. With a relay the tool does the
    // tracking and passes the events on; without one the part tracks by itself and must not be
    // null.
    return m_relay ? m_relay->TrackPart(part, point.x / 20, point.y / 20) : part->Track(point.x / 20, point.y / 20);
}

void CSelectionHandler::DrawParts(IStagePainter* painter) {
    m_marquee->Draw(painter);
    m_mover->Draw(painter);
}

void CSelectionHandler::ViewDC(CTwipsDC& dc) const {
    CAffineMatrix view;
    m_owner->GetViewMatrix(view);
    dc.SetMatrix(view);
}

void CSelectionHandler::PressOffHandles(std::uint32_t flags, const CTwipsPoint& point, bool markPrimary,
                                        bool moveAfterShiftRemove) {
    CStageEditor* editor = m_owner;
    const bool shift = (flags & kMouseShift) != 0;
    const CStagePos hit = editor->HitTestForTool(point, this);
    if (!hit.IsSet()) {
        // Shift on empty space keeps the selection and starts no marquee; without Shift the
        // targets are cleared and a marquee begins.
        if (shift) return;
        m_targets.Clear();
        editor->PrepareTargets(m_targets, true, true);
        editor->RepaintNow();
        TrackPart(m_marquee, point);
        return;
    }
    if (m_targets.Contains(hit)) {
        if (shift) {
            m_targets.Remove(hit);
            editor->PrepareTargets(m_targets, true, true);
            // With targets A and B, a Shift press on B leaves A. Where the caller allows it, the
            // same press can then drag A, unless A is locked.
            if (moveAfterShiftRemove && !IsBlocked()) TrackPart(m_mover, point);
            return;
        }
        if (markPrimary) {
            CStagePos primary;
            m_targets.GetPrimary(primary);
            if (primary != hit) editor->MarkPrimary(hit);
        }
    } else {
        // Without Shift the pressed object replaces the targets, with Shift it joins them. A
        // locked object is still selected here; the check at the end just keeps it from being
        // moved.
        if (!shift) m_targets.Clear();
        m_targets.Add(hit);
        if (!shift && markPrimary) m_targets.SetPrimary(hit);
        editor->PrepareTargets(m_targets, true, true);
    }
    if (!IsBlocked()) TrackPart(m_mover, point);
}

void CSelectionHandler::PressWithoutTargets(const CTwipsPoint& point) {
    CStageEditor* editor = m_owner;
    editor->SelectAt(point, m_targets, this);
    // Nothing was selected at the point, so a marquee starts. Otherwise the same press that
    // selected the object can go on to move it.
    if (m_targets.IsEmpty()) {
        TrackPart(m_marquee, point);
        return;
    }
    editor->RepaintNow();
    if (!IsBlocked()) TrackPart(m_mover, point);
}
