#pragma once
// The Transform (0) and Reshape (1) tools: select, move, scale, rotate, skew
// and move the pivot; drag outline vertices, control points and edges.
//
// Each tool is the one tracker the canvas feeds: a press makes it track, and
// its gesture goes to the part that the press chose (the handler for a
// handle or outline drag, the marquee, the mover) in that part's own
// coordinates. Feedback is part state drawn over the composed stage and
// taken away by the next update; no drag renders the stage.
#include <cstdint>
#include <vector>

#include "Tessel/core/geometry/curves.h"
#include "Tessel/editor/stage_object_list.h"
#include "Tessel/editor/stage_tools.h"

class CPointList;
class CTwipsDC;

// A tool whose gestures may be run by one of its parts. It takes client
// pixels unchanged (ClientToModel), so that the part converts them itself.
class CRelayTool : public CStageTool {
public:
    using CStageTool::CStageTool;
    ~CRelayTool() override;
    void ClientToModel(CTwipsPoint& out, int x, int y) const override { out = {x, y}; }
    // Starts a gesture at a client pixel whose calls go to the part; a null
    // part is the tool's own gesture (the OnOwn* calls, client pixels).
    bool TrackPart(CMouseTracker* part, int x, int y);
    // The part of the gesture under way (null when none or the tool's own).
    CMouseTracker* GetTrackedPart() const { return IsTracking() ? m_part : nullptr; }
    // Hands the view matrix and the window to a part.
    void Sync(CMouseTracker& part) const;

    void OnLButtonUp(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnEndDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnCancelDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnModifierChange(std::uint32_t flags, const CTwipsPoint& point) override;
    void GetTrackRect(CPixelRect& rect) override;

protected:
    // From now on a selection change (and, with pathToo, a change of the
    // active motion path) activates the tool again while it is current.
    void ListenForChanges(bool pathToo);

    virtual void OnOwnClick(std::uint32_t, const CTwipsPoint&) {}
    virtual void OnOwnBeginDrag(std::uint32_t, const CTwipsPoint&) {}
    virtual void OnOwnDrag(std::uint32_t, const CTwipsPoint&) {}
    virtual void OnOwnEndDrag(std::uint32_t, const CTwipsPoint&) {}
    virtual void OnOwnCancelDrag(std::uint32_t, const CTwipsPoint&) {}

private:
    // Hands a gesture call to the part (last: the gesture ends with it), or
    // to the tool's own handler when there is none.
    void Relay(void (CMouseTracker::*toPart)(std::uint32_t, int, int),
               void (CRelayTool::*toSelf)(std::uint32_t, const CTwipsPoint&), std::uint32_t flags,
               const CTwipsPoint& point, bool last);
    static std::intptr_t OnEditorChange(void* sender, void* object, int id, std::intptr_t argument);

    CMouseTracker* m_part = nullptr;
    bool m_listening = false;
    bool m_pathToo = false;
};

class CSelectionHandler;

// The rubber band of the Transform and Reshape handlers (stage twips).
class CSelectionMarquee : public CMouseTracker {
public:
    explicit CSelectionMarquee(CSelectionHandler* handler) : m_handler(handler) {}
    void OnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnEndDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnCancelDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void Draw(IStagePainter* painter) override;
    bool IsShown() const { return m_shown; }
    CTwipsPoint GetStart() const { return m_start; }
    CTwipsPoint GetCurrent() const { return m_current; }

private:
    CSelectionHandler* m_handler;
    CTwipsPoint m_current;
    CTwipsPoint m_start;
    bool m_shown = false;
};

// Moves the selection (or, with Ctrl at the release, moved copies of it):
// the selection frame follows the pointer, snapped by its reference point.
class CSelectionMover : public CMouseTracker {
public:
    CSelectionMover(CSelectionHandler* handler, bool hidesHandles) : m_handler(handler), m_hidesHandles(hidesHandles) {}
    void OnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnEndDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnCancelDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    bool OnSetCursor(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnModifierChange(std::uint32_t flags, const CTwipsPoint& point) override { OnSetCursor(flags, point); }
    void GetTrackRect(CPixelRect& rect) override;
    void Draw(IStagePainter* painter) override;
    bool IsShown() const { return m_shown; }
    // The frame as drawn now: corners 0 to 3, then the reference point.
    const CTwipsPoint* GetDrawnPoints() const { return m_drawn; }
    CTwipsPoint GetOffset() const { return {m_current.x - m_start.x, m_current.y - m_start.y}; }

private:
    CSelectionHandler* m_handler;
    bool m_hidesHandles;
    CTwipsPoint m_current;
    CTwipsPoint m_start;
    CTwipsPoint m_drawn[5];
    CTwipsPoint m_taken[5];
    bool m_shown = false;
};

// What the Transform and Reshape handlers share: the target list that
// follows the selection, the marquee and the mover, and how presses that hit
// no handle select. Works in view twips (client pixels x 20).
class CSelectionHandler : public CEditorTool<CStageEditor> {
public:
    CSelectionHandler(CStageEditor* editor, CRelayTool* relay, std::uint32_t flags, bool moverHidesHandles);
    ~CSelectionHandler() override;
    void ClientToModel(CTwipsPoint& out, int x, int y) const override { out = {x * 20, y * 20}; }
    std::uint32_t GetFlags() const override { return m_flags; }
    // The targets become the selection filtered for the tool; the selection
    // follows when they differ.
    void Activate() override;
    // Takes the tool's view matrix and window, and hands them to the parts.
    void SyncFrom(const CRelayTool& tool);

    CStageObjectList& GetTargets() { return m_targets; }
    const CStageObjectList& GetTargets() const { return m_targets; }
    // The list's primary item, or its first target; unset when empty.
    CStagePos GetPrimaryTarget() const;
    // True when a target is locked or there is none: no move, transform or
    // reshape may start then.
    bool IsBlocked() const;
    CSelectionMarquee& GetMarquee() { return *m_marquee; }
    CSelectionMover& GetMover() { return *m_mover; }
    CRelayTool* GetRelay() const { return m_relay; }
    bool IsMoverDragging() const { return m_mover->IsShown(); }
    // Starts a part's gesture at a point in view twips.
    bool TrackPart(CMouseTracker* part, const CTwipsPoint& point);
    void SetHideHandles(bool hide) { m_hideHandles = hide; }
    bool AreHandlesHidden() const { return m_hideHandles; }
    // The end of a rubber band (stage twips).
    virtual void OnMarqueeEnd(const CTwipsPoint& start, const CTwipsPoint& end) = 0;
    // The cursor id for a point in view twips.
    virtual int CursorIdAt(const CTwipsPoint& point) const = 0;
    // The mover's cursor while it moves, else the one for the point; false
    // when the editor has no such cursor.
    bool OnSetCursor(std::uint32_t flags, const CTwipsPoint& point) override;
    // Draws the marquee's and the mover's feedback.
    void DrawParts(IStagePainter* painter);

protected:
    // A press that hit no handle of a target: O the object under it (or
    // none). Returns after selecting and, where allowed, starting the mover
    // or the marquee. markPrimary: a press on a target makes it primary.
    void PressOffHandles(std::uint32_t flags, const CTwipsPoint& point, bool markPrimary, bool moveAfterShiftRemove);
    // The press with an empty target list.
    void PressWithoutTargets(const CTwipsPoint& point);
    // A twips DC over the painter with the view matrix (stage to view twips).
    void ViewDC(CTwipsDC& dc) const;

    CStageObjectList m_targets;
    bool m_hideHandles = false;

private:
    CRelayTool* m_relay;
    std::uint32_t m_flags;
    CSelectionMarquee* m_marquee;
    CSelectionMover* m_mover;
};

// The Transform handler's drag modes.
enum : int {
    kTransformNone = 0,
    kTransformScaleX = 2,
    kTransformScaleY = 3,
    kTransformScale = 4,
    kTransformRotate = 5,
    kTransformSkewX = 6,
    kTransformSkewY = 7,
    kTransformPivot = 8,
};

// What a drag of the Transform handler needs to compute the new matrices:
// its mode, start and current points (stage twips), key flags, and the
// primary target's matrix and pivot.
struct CTransformDrag {
    int mode = kTransformNone;
    CTwipsPoint start;
    CTwipsPoint current;
    std::uint32_t flags = 0;
    CAffineMatrix primaryMatrix;
    CTwipsPoint primaryPivot;
};
// The nine handle points of a box and pivot (local): corners 0 to 3, the
// middles of edges 0 to 3, the pivot.
void GetHandlePoints(const CTwipsRect& bounds, const CTwipsPoint& pivot, CTwipsPoint out[9]);
// The new matrix of a target with matrix m, pivot q and content bounds.
CAffineMatrix TransformDragMatrix(const CTransformDrag& drag, const CAffineMatrix& m, const CTwipsPoint& q,
                                  const CTwipsRect& bounds);

// A hit of the Transform handler: mode, target and handle or edge index.
struct CTransformHit {
    int mode = kTransformNone;
    CStagePos target;
    int index = -1;
};

class CTransformHandler : public CSelectionHandler {
public:
    CTransformHandler(CStageEditor* editor, CRelayTool* relay);
    void OnLButtonDown(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnEndDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnCancelDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void Draw(IStagePainter* painter) override;
    void OnMarqueeEnd(const CTwipsPoint& start, const CTwipsPoint& end) override;

    // The hit test at a point in view twips.
    CTransformHit HitTest(const CTwipsPoint& point) const;
    int CursorIdAt(const CTwipsPoint& point) const override;
    int GetDragMode() const { return m_dragMode; }
    bool IsDragShown() const { return m_dragShown; }
    CTwipsPoint GetDragCurrent() const { return m_dragCurrent; }
    // The matrices the drag would give the targets now, in target order.
    std::vector<CAffineMatrix> NewMatrices() const;

private:
    CTransformDrag MakeDrag() const;
    void SnapPivot();
    void DrawDragFeedback(IStagePainter* painter);

    int m_dragMode = kTransformNone;
    CTwipsPoint m_dragStart;
    CTwipsPoint m_dragCurrent;
    std::uint32_t m_keyFlags = 0;
    int m_handleIndex = -1;
    CStagePos m_hitTarget;
    bool m_dragShown = false;
};

// The selection tool: the handler does the objects; the tool itself picks
// and drags the motion paths of the current layer.
class CTransformTool : public CRelayTool {
public:
    explicit CTransformTool(CStageEditor* editor);
    void OnLButtonDown(std::uint32_t flags, const CTwipsPoint& point) override;
    bool OnSetCursor(std::uint32_t flags, const CTwipsPoint& point) override;
    void Draw(IStagePainter* painter) override;
    void Activate() override;
    void Deactivate() override;
    CTransformHandler& GetHandler() { return m_handler; }
    bool IsPathDragging() const { return m_pathDragging; }

protected:
    void OnOwnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnOwnDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnOwnEndDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnOwnCancelDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnOwnClick(std::uint32_t flags, const CTwipsPoint& point) override;

private:
    void EndPathDrag();

    CPointList* m_hitPath = nullptr;
    bool m_pathDragging = false;
    CTwipsPoint m_dragStart;
    CTwipsPoint m_dragCurrent;
    CTransformHandler m_handler;
};

// What a press of the Reshape handler hit.
struct CReshapeHit {
    enum : int { kNone = 0, kVertex = 1, kControlPoint = 2, kEdge = 4 };
    int mode = kNone;
    CStagePos object;
    CStagePos group;
    std::vector<CStagePos> vertices;
    CStagePos controlPoint;
    CStagePos edge;
    bool join = false;
    CTwipsPoint joinPoint;  // view twips
};

class CReshapeHandler : public CSelectionHandler {
public:
    CReshapeHandler(CStageEditor* editor, CRelayTool* relay);
    void OnLButtonDown(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnLButtonUp(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnEndDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnCancelDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void Draw(IStagePainter* painter) override;
    void OnMarqueeEnd(const CTwipsPoint& start, const CTwipsPoint& end) override;

    // The hit test at a point in view twips (mode kNone when nothing).
    CReshapeHit HitTest(const CTwipsPoint& point) const;
    int CursorIdAt(const CTwipsPoint& point) const override;
    const CReshapeHit& GetHit() const { return m_hit; }
    bool IsDragShown() const { return m_dragShown; }
    // Where the dragged point is shown now (local twips of the hit object).
    CTwipsPoint GetDragLocal() const { return m_dragLocal; }
    const QuadCurve& GetBendCurve() const { return m_bend; }

private:
    // The matrix from the hit object's local twips to view twips.
    CAffineMatrix LocalToView(CStagePos object) const;
    CTwipsPoint ViewToLocal(CStagePos object, const CTwipsPoint& view) const;
    CTwipsPoint SnapToJoin(const CTwipsPoint& point) const;
    // The hit edge as a curve in view twips.
    QuadCurve HitEdgeInView() const;
    void DrawDragFeedback(IStagePainter* painter);

    CReshapeHit m_hit;
    QuadCurve m_bend{};     // view twips
    double m_bendT = 0.0;
    CTwipsPoint m_dragLocal;  // the moved vertices' or control point's place
    bool m_dragShown = false;
};

// The outline tool: the handler edits the targets' outlines; the tool itself
// shows and drags the points of the active motion path.
class CReshapeTool : public CRelayTool {
public:
    explicit CReshapeTool(CStageEditor* editor);
    void OnLButtonDown(std::uint32_t flags, const CTwipsPoint& point) override;
    bool OnSetCursor(std::uint32_t flags, const CTwipsPoint& point) override;
    void Draw(IStagePainter* painter) override;
    void Activate() override;
    void Deactivate() override;
    CReshapeHandler& GetHandler() { return m_handler; }
    bool IsPathFeedbackShown() const { return m_pathShown; }

protected:
    void OnOwnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnOwnDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnOwnEndDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnOwnCancelDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnOwnClick(std::uint32_t flags, const CTwipsPoint& point) override;

private:
    CTwipsPoint ToStage(const CTwipsPoint& client) const;
    // 0 none, 1 the curve, 2 a point of the active path; sets the hit node
    // and, on the curve, the press point.
    int HitTestPath(const CTwipsPoint& stage);
    void TakeSegments();
    void EndPathFeedback();

    void* m_hitNode = nullptr;  // a CPointList::Node of the active path
    CPointList* m_activePath = nullptr;
    CTwipsPoint m_press;
    int m_pathHitKind = 0;
    CTwipsPoint m_dragPoint;
    bool m_clickDone = false;
    QuadCurve m_segments[2]{};
    int m_segmentCount = 0;
    bool m_pathShown = false;
    CReshapeHandler m_handler;
};
