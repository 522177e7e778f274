#pragma once
// The motion path of the effect selected in the timeline, shown and edited
// on the stage while its object is selected: the curve with an arrow at its
// start, and a handle at the end of a straight line or a box of handles
// that scale and rotate the path's matrix. Each change is one command; the
// drag itself only changes what is drawn (an inverting preview over the
// stage image). The editor also makes the stage selection follow the
// timeline's.
//
// Points given to the editor are client pixels of the design canvas unless
// stated otherwise; the path's own coordinates are path units, which the
// effect's "Path.Matrix" maps into stage twips.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Tessel/core/geometry/affine_matrix.h"
#include "Tessel/core/geometry/curves.h"
#include "Tessel/core/signals/signals.h"
#include "Tessel/editor/mouse_tracker.h"
#include "Tessel/model/commands/command.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"

class CEffectInstance;
class CInstance;
class CEffectPathEditor;
class CPointList;

// Handle codes: 1 to 8 the box's corners and side middles (scaling), 9 the
// rotation handle, 10 the end of a straight-line path.
enum : int { kPathHandleNone = 0, kPathHandleRotate = 9, kPathHandleEnd = 10 };

// A transform in doubles, in the object model's element order:
// x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct CPathMatrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    void Map(double& x, double& y) const {
        const double px = x;
        x = a * px + c * y + tx;
        y = b * px + d * y + ty;
    }
    // This transform followed by other.
    CPathMatrix Then(const CPathMatrix& other) const;
    bool IsFinite() const;
    // a to d as floats, the translation truncated.
    CAffineMatrix ToAffine() const;
    static CPathMatrix FromAffine(const CAffineMatrix& m);
};

// What the editor works on: the selected effect and the object it moves.
struct CPathTarget {
    CEffectInstance* effect = nullptr;
    CInstance* instance = nullptr;
};

// The selected effect's path as the stage shows it, read afresh for every
// operation.
struct CEffectPathView {
    CPathTarget target;
    ComPtr<ITSL_Path> path;
    // Path units, all finite: every point when read with kPathPoints, else
    // the start alone (the three points of a path of three).
    std::vector<DoublePoint> points;
    std::int32_t count = 0;  // the path's number of points
    DoublePoint end;         // its last point
    CPathMatrix pathMatrix;           // "Path.Matrix" with its start pinned to the object
    CPathMatrix display;              // path units to view twips
    double instanceX = 0, instanceY = 0;
    bool straight = false;
    CTwipsPoint handles[10];  // 1 to 9 at [0..8]; [9] the end point
};

// What LoadView reads besides the path's start and end.
enum : unsigned { kPathPoints = 1, kPathHandles = 2 };

// The first (n − 1) / 2 quadratic segments of the points.
int PathSegmentCount(std::size_t points);
// A path of three points whose control point lies closer than 40 units to
// the line through the others (false when those coincide).
bool IsStraightLinePath(const std::vector<DoublePoint>& points);
// Reads a path's points: false when the array is missing, malformed, empty
// or holds a value that is not finite.
bool ReadPathPoints(ITSL_Path* path, std::vector<DoublePoint>& out);
// Hands the points to the path; the path's result.
HRESULT WritePathPoints(ITSL_Path* path, const std::vector<DoublePoint>& points);

// Exchanges the effect's "Path.Matrix" with a stored one; both directions do
// the same exchange. The value it replaces is kept as it was (an absent
// parameter comes back absent).
class CSetPathMatrixCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 206;
    CSetPathMatrixCommand(CEffectInstance* effect, const CPathMatrix& matrix);
    bool Execute() override;
    bool Unexecute() override;

private:
    bool Exchange();

    CEffectInstance* m_effect;  // not owned
    CComVariant m_value;        // VT_EMPTY: no parameter
};

// Moves the end point (point 3) of a straight-line path by (dx, dy); the
// control point becomes the middle of start and end.
class COffsetPathCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 207;
    COffsetPathCommand(ITSL_Path* path, double dx, double dy);
    bool Execute() override;
    bool Unexecute() override;

private:
    bool Offset(double dx, double dy);

    ComPtr<ITSL_Path> m_path;
    double m_dx, m_dy;
};

// The drag of one handle; commits the change at its end.
class CEffectPathTracker : public CMouseTracker {
public:
    // Takes the press: false when the gesture cannot start.
    bool Start(const CEffectPathView& view, int code, int x, int y);
    void OnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnEndDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnCancelDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnLButtonUp(std::uint32_t flags, const CTwipsPoint& point) override;
    // Pixels × 20, then into stage twips.
    void ClientToModel(CTwipsPoint& out, int x, int y) const override;
    // The inverting preview while a drag shows it.
    void DrawPreview(IStagePainter* painter) const;
    bool IsPreviewShown() const { return m_shown; }
    bool Ended() const { return m_ended; }

private:
    void Compute(std::uint32_t flags);
    void Finish();

    int m_mode = kPathHandleNone;
    std::vector<DoublePoint> m_points;
    double m_pressEndX = 0, m_pressEndY = 0;
    CPathMatrix m_working, m_press;
    double m_instanceX = 0, m_instanceY = 0;
    double m_startX = 0, m_startY = 0, m_currentX = 0, m_currentY = 0;
    CPathTarget m_target;
    ComPtr<ITSL_Path> m_path;
    bool m_shown = false;
    bool m_ended = false;

    friend class CEffectPathEditor;
};

class CEffectPathEditor {
public:
    CEffectPathEditor();
    ~CEffectPathEditor();
    CEffectPathEditor(const CEffectPathEditor&) = delete;
    CEffectPathEditor& operator=(const CEffectPathEditor&) = delete;

    // Draws the selected effect's path, and the drag's preview over it.
    void DrawEffectPath(IStagePainter* painter);
    // The handle code under the point, 0 for none.
    int HitTestEffectPath(int x, int y);
    // Starts the drag of the handle under the point: the tracker the window
    // hands its events to, or null when no handle lies there.
    CMouseTracker* DragEffectPathPoint(int x, int y);
    // Sets the cursor of the handle under the point; true when it set one.
    bool SetEffectPathCursor(int x, int y);
    // Whether the point (view twips) lies on the selected effect's curve.
    bool IsOnEffectPath(const CTwipsPoint& point);
    // The stage selection follows the timeline's.
    void OnTimelineSelection();

    // Where the selected effect and object come from: by default the
    // timeline's effect and the first selected object.
    using TargetSource = std::function<CPathTarget()>;
    void SetTargetSource(TargetSource source) { m_source = std::move(source); }
    CEffectPathTracker& GetTracker() { return m_tracker; }
    // Reads the selected effect's path (what of kPathPoints and
    // kPathHandles); false when any precondition fails.
    bool LoadView(CEffectPathView& view, unsigned what = kPathPoints | kPathHandles);

    // The motion paths of the effects on the instances, in their order, in
    // stage twips (anchor, control, anchor, ...), the start of each pinned to
    // its object as the stage shows it. Every effect keeps one list while
    // the editor lives (the stage editor holds the one being edited by
    // pointer); its nodes are made again only when its points changed, and
    // an effect without a readable path gives an empty list, which is left
    // out.
    void CollectMotionPaths(const std::vector<CInstance*>& instances, std::vector<CPointList*>& out);

private:
    CScopedSignalListener m_listener;
    std::map<const CEffectInstance*, std::unique_ptr<CPointList>> m_motionPaths;
    CEffectPathTracker m_tracker;
    TargetSource m_source;
};

// The single editor, created on first use.
CEffectPathEditor& GetEffectPathEditor();
// Gives the program's stage editor the path's drawing and curve hit test,
// and the current scene's motion paths for snapping and picking.
// Process-wide: the one stage editor of the process draws and hit-tests the
// path through this editor, which it cannot include; called once at start-up.
void InstallEffectPathEditor();
