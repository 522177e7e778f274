#pragma once
// The base of every mouse-driven handler on the design canvas and the
// rulers, the tool base and the stage editor's tool array.
//
// A gesture is state fed by the window's events: the handler calls Track
// from its button-down, and the window then passes its mouse moves, button
// release, modifier keys, Esc and the loss of mouse or focus to the tracker
// (TrackMouseMove .. TrackCancel), which turns them into begin-drag, drag,
// end-drag, click or cancel calls and reports the tracked rectangle to the
// window. Points given to the On* calls are in the tracker's coordinates
// (ClientToModel); the Track* calls take client pixels.
#include <cstdint>
#include <memory>
#include <vector>

#include "Tessel/core/geometry/affine_matrix.h"
#include "Tessel/editor/stage_model.h"
#include "Tessel/editor/stage_window.h"

class IStagePainter;

// Key and button flags of the tracker calls.
enum : std::uint32_t {
    kMouseLeft = 1,
    kMouseRight = 2,
    kMouseShift = 4,
    kMouseCtrl = 8,
    kMouseMiddle = 16,
};

// Key codes the gesture reacts to.
enum : int { kKeyShift = 0x10, kKeyControl = 0x11, kKeyEscape = 27 };

class CMouseTracker {
public:
    CMouseTracker() = default;
    CMouseTracker(const CMouseTracker&) = delete;
    CMouseTracker& operator=(const CMouseTracker&) = delete;
    virtual ~CMouseTracker() = default;

    virtual void OnLButtonDown(std::uint32_t, const CTwipsPoint&) {}
    // A click: a release without a drag.
    virtual void OnLButtonUp(std::uint32_t, const CTwipsPoint&) {}
    // True when the tool takes the right button.
    virtual bool OnRButtonDown(std::uint32_t, const CTwipsPoint&) { return false; }
    virtual void OnRButtonUp(std::uint32_t, const CTwipsPoint&) {}
    // True when the tool set the cursor.
    virtual bool OnSetCursor(std::uint32_t, const CTwipsPoint&) { return false; }
    virtual void OnSetFocus() {}
    virtual void OnKillFocus() {}
    virtual void OnLButtonDblClk(std::uint32_t, const CTwipsPoint&) {}
    virtual void OnBeginDrag(std::uint32_t, const CTwipsPoint&) {}
    virtual void OnDrag(std::uint32_t, const CTwipsPoint&) {}
    virtual void OnEndDrag(std::uint32_t, const CTwipsPoint&) {}
    virtual void OnCancelDrag(std::uint32_t, const CTwipsPoint&) {}
    virtual void OnKeyDown(int, int, std::uint32_t) {}
    virtual void OnKeyUp(int, int, std::uint32_t) {}
    virtual void OnChar(int, int, std::uint32_t) {}
    // The tool's overlay, drawn over the composed stage image.
    virtual void Draw(IStagePainter*) {}
    // May replace the rectangle reported to the window during a drag.
    virtual void GetTrackRect(CPixelRect&) {}
    // Shift or Ctrl pressed or released during a drag.
    virtual void OnModifierChange(std::uint32_t flags, const CTwipsPoint& point) { OnDrag(flags, point); }
    // Client pixels times 20 through the matrix.
    virtual void ClientToModel(CTwipsPoint& out, int x, int y) const;

    void SetMatrix(const CAffineMatrix& matrix) { m_matrix = matrix; }
    void GetMatrix(CAffineMatrix& out) const { out = m_matrix; }
    void SetWindow(ITrackerWindow* window) { m_window = window; }
    ITrackerWindow* GetWindow() const { return m_window; }
    int GetCancelKey() const { return m_cancelKey; }
    void SetCancelKey(int key) { m_cancelKey = key; }

    // Starts a gesture at a point in client pixels: the window takes the
    // mouse; without it no event follows and false is returned.
    bool Track(int x, int y);
    bool IsTracking() const { return m_tracking; }
    bool IsDragging() const { return m_dragging; }
    // The gesture's events, in client pixels with the flags of the moment.
    // A move with the left button up ends the gesture as a release at the
    // last point would not: before a drag it is a click at the last point,
    // during a drag a cancel there.
    void TrackMouseMove(std::uint32_t flags, int x, int y);
    void TrackButtonUp(std::uint32_t flags, int x, int y);
    void TrackKeyDown(std::uint32_t flags, int key);
    void TrackKeyUp(std::uint32_t flags, int key);
    // The window lost the mouse or the focus: a drag is cancelled at the last
    // point, a press without movement ends with no event.
    void TrackCancel(std::uint32_t flags);

    // Convert and call, as the window's dispatch does.
    void DispatchClick(std::uint32_t flags, int x, int y);
    bool DispatchSetCursor(std::uint32_t flags, int x, int y);
    void DispatchBeginDrag(std::uint32_t flags, int x, int y);
    void DispatchDrag(std::uint32_t flags, int x, int y);
    void DispatchEndDrag(std::uint32_t flags, int x, int y);
    void DispatchCancelDrag(std::uint32_t flags, int x, int y);
    void DispatchModifierChange(std::uint32_t flags, int x, int y);

protected:
    CAffineMatrix m_matrix;

private:
    // Converts the client point and calls the handler.
    template <class Result>
    Result Dispatch(Result (CMouseTracker::*handler)(std::uint32_t, const CTwipsPoint&), std::uint32_t flags, int x,
                    int y);
    void Report(int message, int x, int y);
    void CancelAt(std::uint32_t flags, int x, int y);
    void EndGesture();

    ITrackerWindow* m_window = nullptr;
    int m_cancelKey = kKeyEscape;
    bool m_tracking = false;
    bool m_dragging = false;
    int m_startX = 0, m_startY = 0;
    int m_lastX = 0, m_lastY = 0;
};

// What the stage editor needs to switch tools and choose their targets.
class CTool : public CMouseTracker {
public:
    // What a tool acts on (Flags): transformable objects, reshapeable shapes,
    // shape fills and shape lines.
    enum : std::uint32_t {
        kActsOnPickable = 2,
        kActsOnReshapeable = 4,
        kActsOnOutlines = 8,
        kActsOnOutlines2 = 16,
    };
    virtual void Activate() {}
    // Ends what the tool was doing.
    virtual void Deactivate() {}
    virtual std::uint32_t GetFlags() const { return 0; }
};

// A tool run by an owner.
template <class Owner>
class CEditorTool : public CTool {
public:
    explicit CEditorTool(Owner* owner) : m_owner(owner) {}
    void SetOwner(Owner* owner) { m_owner = owner; }
    Owner* GetOwner() const { return m_owner; }

protected:
    Owner* m_owner;
};

// The stage editor's tools by id (the index) and the current one.
class CToolArray {
public:
    CToolArray() { m_items.reserve(10); }
    CToolArray(const CToolArray&) = delete;
    CToolArray& operator=(const CToolArray&) = delete;
    ~CToolArray() { DeleteAll(); }
    // Appends, taking ownership; the new entry's index.
    int Add(std::unique_ptr<CTool> tool);
    int GetCount() const { return static_cast<int>(m_items.size()); }
    // Null for an index out of range.
    CTool* GetAt(int index) const;
    int GetCurrentIndex() const { return m_current; }
    // Stores the index as current; the tool there.
    CTool* SetCurrent(int index);
    CTool* GetCurrent() const { return GetAt(m_current); }
    void DeleteAll();

private:
    std::vector<std::unique_ptr<CTool>> m_items;
    int m_current = -1;
};

// Cursor ids by drag direction (y downwards): horizontal 112, vertical 111,
// falling diagonal 113, rising diagonal 110.
int CursorIdForDirection(int x1, int y1, int x2, int y2);
// The same pairs with ids 115, 116, 118 and 117.
int AltCursorIdForDirection(int x1, int y1, int x2, int y2);
// The direction halfway between P0->P1 and P0->P2; 112 when P1 or P2 is P0.
int CursorIdForBisector(int x0, int y0, int x1, int y1, int x2, int y2);
