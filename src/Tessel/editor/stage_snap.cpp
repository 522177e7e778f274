// Grid, guides and snapping, and the motion path edited on the stage.
#include <cmath>

#include "Tessel/core/geometry/point_list.h"
#include "Tessel/editor/editor_commands.h"
#include "Tessel/editor/stage_editor.h"

namespace {

// Tolerances in view twips; divided by the zoom they are the same number of
// screen pixels at every zoom.
constexpr double kSnapTolerance = 220.0;
// At a scale of 2 this becomes 20.5 and the snap tolerance 110.
constexpr double kPathPickTolerance = 41.0;
// Candidates farther than this (squared twips) never win.
constexpr double kNoCandidate = 1e24;

// The nearer of the two guides around value, or the only one; false when
// there are no guides.
bool NearestGuide(const std::vector<std::int32_t>& guides, int index, std::int32_t value, std::int32_t& guide,
                  std::int64_t& distance) {
    // Expects guides in ascending order and index as the place of the first guide not below value,
    // so that guides[index - 1] and guides[index] enclose it. For guides 100 and 500 and value 300
    // both distances are 200, and the tie goes to the lower guide.
    if (guides.empty()) return false;
    const int count = static_cast<int>(guides.size());
    if (index <= 0) {
        guide = guides.front();
        distance = static_cast<std::int64_t>(guide) - value;
    } else if (index >= count) {
        guide = guides.back();
        distance = static_cast<std::int64_t>(value) - guide;
    } else {
        const std::int32_t upper = guides[static_cast<std::size_t>(index)];
        const std::int32_t lower = guides[static_cast<std::size_t>(index - 1)];
        const std::int64_t toUpper = static_cast<std::int64_t>(upper) - value;
        const std::int64_t toLower = static_cast<std::int64_t>(value) - lower;
        if (toUpper < toLower) {
            guide = upper;
            distance = toUpper;
        } else {
            guide = lower;
            distance = toLower;
        }
    }
    return true;
}

// Truncates, so a scale of 3 gives 73. Above a scale of 220 the result is 0, and since callers
// compare with a strict less-than, nothing snaps.
std::int32_t SnapTolerance(double scale) { return static_cast<std::int32_t>(std::trunc(kSnapTolerance / scale)); }

double SquaredDistance(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
    return dx * dx + dy * dy;
}

}  // namespace

// Each axis snaps on its own, so one coordinate may move while the other stays. With gridX 360 and
// scale 1, x = 500 gives 500 / 360 + 0.5 = 1.89, hence the line at 360, and the distance of 140 is
// within 220. Both pitches must be non-zero, as they are divisors.
bool CStageEditor::SnapToGrid(std::int32_t& x, std::int32_t& y) const {
    const CStageEditorState& s = *m_state;
    const std::int64_t t = SnapTolerance(s.scale);
    // Truncation toward zero, as the grid always snapped: points just left of
    // or above the origin reach the line at 0 only from within half a cell.
    const std::int64_t gx = static_cast<std::int64_t>(s.gridX) * static_cast<std::int64_t>(std::trunc(static_cast<double>(x) / s.gridX + 0.5));
    const std::int64_t gy = static_cast<std::int64_t>(s.gridY) * static_cast<std::int64_t>(std::trunc(static_cast<double>(y) / s.gridY + 0.5));
    bool moved = false;
    if (std::llabs(gx - x) < t) {
        x = static_cast<std::int32_t>(gx);
        moved = true;
    }
    if (std::llabs(gy - y) < t) {
        y = static_cast<std::int32_t>(gy);
        moved = true;
    }
    return moved;
}

// Horizontal guides fix y and vertical ones fix x. The distance is read only after NearestGuide
// returns true, because with no guides it is left unset.
bool CStageEditor::SnapToGuides(std::int32_t& x, std::int32_t& y) const {
    const CStageEditorState& s = *m_state;
    const std::int64_t t = SnapTolerance(s.scale);
    bool moved = false;
    std::int32_t guide = 0;
    std::int64_t distance = 0;
    if (NearestGuide(s.guides.horizontal, s.guides.FindIndex(y, true), y, guide, distance) && distance < t) {
        moved = true;
        y = guide;
    }
    if (NearestGuide(s.guides.vertical, s.guides.FindIndex(x, false), x, guide, distance) && distance < t) {
        moved = true;
        x = guide;
    }
    return moved;
}

void CStageEditor::SnapPointToGridAndGuides(std::int32_t& x, std::int32_t& y) const {
    const CStageEditorState& s = *m_state;
    bool found = false;
    std::int32_t bestX = x, bestY = y;
    double best = kNoCandidate;
    // A candidate replaces the one before only when strictly nearer, so the
    // grid, tried first, wins ties.
    auto consider = [&](bool (CStageEditor::*snap)(std::int32_t&, std::int32_t&) const) {
        // Every candidate starts from the original point, so the guides never build on a grid
        // result. The winner is taken whole: from (100, 100), a grid point (90, 100) scores 100
        // and a guide point (100, 95) scores 25, so x stays at 100.
        std::int32_t cx = x, cy = y;
        if (!(this->*snap)(cx, cy)) return;
        const double d = SquaredDistance(x, y, cx, cy);
        if (d >= best) return;
        best = d;
        bestX = cx;
        bestY = cy;
        found = true;
    };
    if (s.snapToGrid) consider(&CStageEditor::SnapToGrid);
    if (s.rulersShown) consider(&CStageEditor::SnapToGuides);
    if (found) {
        x = bestX;
        y = bestY;
    }
}

// With exactly one object selected the motion path has priority, and grid and guides are tried
// only when no path is near enough.
void CStageEditor::SnapPoint(std::int32_t& x, std::int32_t& y) const {
    if (m_state->selection.GetCount() == 1 && SnapToPath(x, y)) return;
    SnapPointToGridAndGuides(x, y);
}

// Gives an empty list when there is no current layer or no callback to supply its paths.
std::vector<CPointList*> CStageEditor::CurrentLayerPaths() const {
    std::vector<CPointList*> paths;
    const CStagePos layer = m_state->root.GetCurrentLayer();
    if (layer.IsSet() && m_motionPaths) m_motionPaths(layer, paths);
    return paths;
}

// The best parameter starts as the tolerance and shrinks with each nearer path, so a path must
// beat both. On a tie the earlier path stays.
CPointList* CStageEditor::NearestPath(std::int32_t& x, std::int32_t& y, double best, bool move) const {
    CPointList* found = nullptr;
    IntPoint candidate;
    for (CPointList* path : CurrentLayerPaths()) {
        if (!path) continue;
        CPointList::Node* start = nullptr;
        IntPoint nearest;
        const double d = path->NearestCurvePoint(IntPoint{x, y}, start, nearest);
        if (d < best) {
            best = d;
            found = path;
            candidate = nearest;
        }
    }
    // The point moves only after the loop, so that every path is measured from where it began.
    if (found && move) {
        x = candidate.x;
        y = candidate.y;
    }
    return found;
}

CPointList* CStageEditor::SnapToPath(std::int32_t& x, std::int32_t& y) const {
    return NearestPath(x, y, kSnapTolerance / m_state->scale, true);
}

// Only finds the path: x and y are copies, and false for move leaves them as they are.
CPointList* CStageEditor::FindPathAt(std::int32_t x, std::int32_t y) const {
    return NearestPath(x, y, kPathPickTolerance / m_state->scale, false);
}

// The path is stored before the selection is emptied, so handlers that run meanwhile see the new
// one. The early return also ends the mutual calls with TakeSelection. A null path leaves the
// selection alone.
void CStageEditor::SetActivePath(CPointList* path) {
    if (path == m_state->activePath) return;
    m_state->activePath = path;
    SuspendRepaint(false);
    DispatchEditorCommand(this, kEditorCmdActivePathChanged, reinterpret_cast<std::intptr_t>(path));
    if (path) {
        CStageObjectList none;
        PrepareTargets(none, true, true);
    }
    RepaintNow();
    SuspendRepaint(true);
}
