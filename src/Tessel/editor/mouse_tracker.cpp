/*
 * Turns a window's raw mouse and key events into click, drag and cancel calls in model
 * coordinates, keeps the list of tools, and picks cursor ids by direction. A gesture lives in two
 * flags: Track sets m_tracking, the first real movement sets m_dragging, and EndGesture clears
 * both. The event methods do nothing until Track has succeeded. Begin, move, end and cancel call
 * the handler first and then report the rectangle, so an override of GetTrackRect can use what the
 * handler has just worked out.
 */
#include "Tessel/editor/mouse_tracker.h"

#include <cmath>
#include <cstdlib>

void CMouseTracker::ClientToModel(CTwipsPoint& out, int x, int y) const {
    std::int32_t tx = x * 20, ty = y * 20;
    m_matrix.TransformPoint(tx, ty);
    out = {tx, ty};
}

bool CMouseTracker::Track(int x, int y) {
    // The capture is requested last, so a second Track during a gesture is refused without
    // touching the window.
    if (m_tracking || !m_window || !m_window->CaptureMouse()) return false;
    m_tracking = true;
    m_dragging = false;
    m_startX = m_lastX = x;
    m_startY = m_lastY = y;
    return true;
}

void CMouseTracker::Report(int message, int x, int y) {
    CPixelRect rect{m_startX, m_startY, x, y};
    GetTrackRect(rect);
    if (m_window) m_window->OnTrackRect(message, rect);
}

void CMouseTracker::EndGesture() {
    if (!m_tracking) return;
    // The flags are cleared before the mouse is released: should the release make the window call
    // TrackCancel, that call finds no gesture and returns.
    m_tracking = false;
    m_dragging = false;
    if (m_window) m_window->ReleaseMouse();
}

void CMouseTracker::CancelAt(std::uint32_t flags, int x, int y) {
    DispatchCancelDrag(flags, x, y);
    Report(kTrackCancelled, x, y);
    EndGesture();
}

void CMouseTracker::TrackMouseMove(std::uint32_t flags, int x, int y) {
    if (!m_tracking) return;
    if (!(flags & kMouseLeft)) {
        if (m_dragging) {
            CancelAt(flags, m_lastX, m_lastY);
        } else {
            // The gesture is closed before the click is sent, so the click handler can start a new
            // one with Track.
            const int cx = m_lastX, cy = m_lastY;
            EndGesture();
            DispatchClick(flags, cx, cy);
        }
        return;
    }
    // A move that stays on the last point is dropped, so a press without movement remains a click.
    if (x == m_lastX && y == m_lastY) return;
    if (!m_dragging) {
        m_dragging = true;
        // The drag begins at the press point, not the current one: a press at (10, 10) and a move
        // to (13, 10) give a begin at (10, 10), then a drag to (13, 10).
        DispatchBeginDrag(flags, m_startX, m_startY);
        Report(kTrackBegun, m_startX, m_startY);
    }
    DispatchDrag(flags, x, y);
    Report(kTrackMoved, x, y);
    m_lastX = x;
    m_lastY = y;
}

void CMouseTracker::TrackButtonUp(std::uint32_t flags, int x, int y) {
    if (!m_tracking) return;
    if (m_dragging) {
        DispatchEndDrag(flags, x, y);
        Report(kTrackEnded, x, y);
        EndGesture();
    } else {
        EndGesture();
        DispatchClick(flags, x, y);
    }
}

void CMouseTracker::TrackKeyDown(std::uint32_t flags, int key) {
    if (!m_tracking) return;
    if (key == m_cancelKey) {
        TrackCancel(flags);
    } else if ((key == kKeyShift || key == kKeyControl) && m_dragging) {
        // A key event brings no position, so the last mouse point stands in for it.
        DispatchModifierChange(flags, m_lastX, m_lastY);
    }
}

void CMouseTracker::TrackKeyUp(std::uint32_t flags, int key) {
    if (m_tracking && m_dragging && (key == kKeyShift || key == kKeyControl))
        DispatchModifierChange(flags, m_lastX, m_lastY);
}

void CMouseTracker::TrackCancel(std::uint32_t flags) {
    if (!m_tracking) return;
    if (m_dragging)
        CancelAt(flags, m_lastX, m_lastY);
    else
        EndGesture();
}

template <class Result>
Result CMouseTracker::Dispatch(Result (CMouseTracker::*handler)(std::uint32_t, const CTwipsPoint&),
                               std::uint32_t flags, int x, int y) {
    CTwipsPoint p;
    ClientToModel(p, x, y);
    // The handler is a pointer to a virtual method, so the call reaches the derived tool's
    // override.
    return (this->*handler)(flags, p);
}

void CMouseTracker::DispatchClick(std::uint32_t flags, int x, int y) {
    Dispatch(&CMouseTracker::OnLButtonUp, flags, x, y);
}

bool CMouseTracker::DispatchSetCursor(std::uint32_t flags, int x, int y) {
    return Dispatch(&CMouseTracker::OnSetCursor, flags, x, y);
}

void CMouseTracker::DispatchBeginDrag(std::uint32_t flags, int x, int y) {
    Dispatch(&CMouseTracker::OnBeginDrag, flags, x, y);
}

void CMouseTracker::DispatchDrag(std::uint32_t flags, int x, int y) { Dispatch(&CMouseTracker::OnDrag, flags, x, y); }

void CMouseTracker::DispatchEndDrag(std::uint32_t flags, int x, int y) {
    Dispatch(&CMouseTracker::OnEndDrag, flags, x, y);
}

void CMouseTracker::DispatchCancelDrag(std::uint32_t flags, int x, int y) {
    Dispatch(&CMouseTracker::OnCancelDrag, flags, x, y);
}

void CMouseTracker::DispatchModifierChange(std::uint32_t flags, int x, int y) {
    Dispatch(&CMouseTracker::OnModifierChange, flags, x, y);
}

int CToolArray::Add(std::unique_ptr<CTool> tool) {
    m_items.push_back(std::move(tool));
    return static_cast<int>(m_items.size()) - 1;
}

CTool* CToolArray::GetAt(int index) const {
    return index >= 0 && index < GetCount() ? m_items[static_cast<std::size_t>(index)].get() : nullptr;
}

CTool* CToolArray::SetCurrent(int index) {
    // An index out of range is stored too and makes GetCurrent return null. Activate and
    // Deactivate are left to the caller.
    m_current = index;
    return GetAt(index);
}

void CToolArray::DeleteAll() {
    // Last first: later tools may refer to earlier ones while they go.
    while (!m_items.empty()) m_items.pop_back();
}

namespace {

enum class DirectionClass { kHorizontal, kVertical, kFalling, kRising };

DirectionClass ClassifyDirection(int x1, int y1, int x2, int y2) {
    const double dx = static_cast<double>(x2) - x1;
    const double dy = static_cast<double>(y2) - y1;
    if (dx == 0) return DirectionClass::kVertical;
    // The limits are the tangents of 22.5 and 67.5 degrees, which gives the four directions equal
    // sectors. From (0, 0), the point (10, 3) has slope 0.3 and is horizontal, (10, 10) falls and
    // (10, -10) rises.
    const double slope = std::fabs(dy / dx);
    if (slope < 0.41421356) return DirectionClass::kHorizontal;
    if (slope > 2.41421356) return DirectionClass::kVertical;
    return (dx > 0) == (dy > 0) ? DirectionClass::kFalling : DirectionClass::kRising;
}

int CursorFor(DirectionClass c, int horizontal, int vertical, int falling, int rising) {
    switch (c) {
        case DirectionClass::kHorizontal: return horizontal;
        case DirectionClass::kVertical: return vertical;
        case DirectionClass::kFalling: return falling;
        case DirectionClass::kRising: break;
    }
    return rising;
}

}  // namespace

int CursorIdForDirection(int x1, int y1, int x2, int y2) {
    return CursorFor(ClassifyDirection(x1, y1, x2, y2), 112, 111, 113, 110);
}

int AltCursorIdForDirection(int x1, int y1, int x2, int y2) {
    return CursorFor(ClassifyDirection(x1, y1, x2, y2), 115, 116, 118, 117);
}

int CursorIdForBisector(int x0, int y0, int x1, int y1, int x2, int y2) {
    if ((x1 == x0 && y1 == y0) || (x2 == x0 && y2 == y0)) return 112;
    // Half the sum of the two angles from the half-angle formulas.
    const double a1 = std::atan2(static_cast<double>(y1) - y0, static_cast<double>(x1) - x0);
    const double a2 = std::atan2(static_cast<double>(y2) - y0, static_cast<double>(x2) - x0);
    // The mean may point away from the true bisector: 170 and -170 degrees give 0, not 180. The
    // result is the same, because sine and cosine then both change sign and the tests below treat
    // opposite directions alike.
    const double half = (a1 + a2) / 2;
    const double s = std::sin(half), c = std::cos(half);
    // The sines of 22.5 and 67.5 degrees, so the sectors match those of ClassifyDirection.
    if (std::fabs(s) < 0.382683432365) return 112;
    if (std::fabs(s) > 0.923879532511) return 111;
    return (s > 0) == (c > 0) ? 113 : 110;
}
