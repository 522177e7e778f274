#include "Tessel/editing/commands/stage_refresh.h"

#include <algorithm>
#include <cmath>

#include "Tessel/editor/outline_geometry.h"
#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/editor/stage/selection_guards.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/progress.h"

void RefreshStageObject(const CStagePos* pos, bool notify) {
    if (!pos || !pos->IsValid()) return;
    CTwipsRect bounds;
    pos->GetBounds(bounds);
    CAffineMatrix matrix;
    pos->GetMatrix(matrix);
    CTwipsRect area;
    TransformRect(area, bounds, matrix);
    CStageEditor& editor = GetStageEditor();
    editor.RepaintRect(area);
    editor.RepaintNow();
    if (notify) FireNamedSignal("ModifyCurrentScene2", 0);
}

void RefreshAllStageObjects() {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return;
    CUpdateLock lock;
    CStageRoot* root = editor.GetRoot();
    for (CStagePos layer = root->GetLayersBegin(); layer != root->GetLayersEnd(); ++layer)
        for (CStagePos object = layer.GetChildrenBegin(); object != layer.GetChildrenEnd(); ++object)
            RefreshStageObject(&object, true);
}

namespace {

// Objects inside groups are followed this deep at most: deeper nesting
// than any document holds, and no end for a group that shows itself.
constexpr int kMaxGroupDepth = 64;

// halfLine: half the widest line, in the outline's twips; slack: stage
// twips added whatever the matrices.
void RepaintOutlineIn(CStageEditor& editor, CStagePos begin, CStagePos end, const CAffineMatrix& outer,
                      const CStageContent* outline, const CTwipsRect& area, double halfLine, double slack,
                      int depth) {
    for (CStagePos object = begin; object.IsValid() && object != end; object = object.Next()) {
        const CStageContent* content = object.Object()->content;
        if (!content) continue;
        CAffineMatrix matrix;
        object.Object()->matrix.Concat(matrix, outer);
        if (content == outline) {
            CTwipsRect shown;
            TransformRect(shown, area, matrix);
            // A line's half width grows under the matrix by at most the
            // longer of its axes, which |a| + |b| and |c| + |d| bound.
            const double scale = std::max(std::fabs(double{matrix.a}) + std::fabs(double{matrix.b}),
                                          std::fabs(double{matrix.c}) + std::fabs(double{matrix.d}));
            const auto grow = static_cast<std::int32_t>(std::min(std::ceil(halfLine * scale + slack), 1e9));
            shown.Inflate(grow, grow);
            editor.RepaintRect(shown);
        } else if ((content->GetFlags() & kContentHasChildren) && depth < kMaxGroupDepth) {
            RepaintOutlineIn(editor, object.GetGroupsBegin(), object.GetGroupsEnd(), matrix, outline, area, halfLine,
                             slack, depth + 1);
        }
    }
}

}  // namespace

void RefreshOutlineArea(const CStageContent* outline, const CTwipsRect& area, std::int32_t lineWidth) {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState() || !outline) return;
    CUpdateLock lock;
    // Half the widest line, and three pixels of the view in stage twips (a
    // line is a pixel wide at least, and the canvas's samples reach past
    // the pixels a shape covers), as a repaint of a whole object takes in
    // with its bounds and the canvas's reach.
    const double zoom = std::max(editor.GetZoomPercent(), 1) / 100.0;
    CStageRoot* root = editor.GetRoot();
    for (CStagePos layer = root->GetLayersBegin(); layer != root->GetLayersEnd(); ++layer)
        RepaintOutlineIn(editor, layer.GetChildrenBegin(), layer.GetChildrenEnd(), CAffineMatrix(), outline, area,
                         std::max(lineWidth, 0) / 2.0, 60.0 / zoom, 0);
    FireNamedSignal("ModifyCurrentScene2", 0);
}

void RepaintStage() {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return;
    editor.RepaintAll();
    editor.RepaintNow();
}

namespace {

int g_batchDepth = 0;
bool g_refreshPending = false;

}  // namespace

void RefreshSceneAndRepaint() {
    if (g_batchDepth > 0) {
        g_refreshPending = true;
        return;
    }
    RefreshCurrentScene(true);
    RepaintStage();
}

CSceneRefreshBatch::CSceneRefreshBatch() { ++g_batchDepth; }

CSceneRefreshBatch::~CSceneRefreshBatch() {
    if (--g_batchDepth > 0 || !g_refreshPending) return;
    g_refreshPending = false;
    CSelectionKeeper keeper;
    if (m_addedOnTop.empty()) {
        RefreshSceneAndRepaint();
        return;
    }
    CStageEditor& editor = GetStageEditor();
    CStageEditorState* state = editor.GetState();
    // Held back, with nothing else waiting: the canvas shows the stage as it
    // was, and the rebuild below shows the same objects again, so only the
    // added ones need drawing.
    if (!state || state->refreshSuspendCount == 0 || !state->pendingRefresh.IsEmpty()) {
        RefreshSceneAndRepaint();
        return;
    }
    // The stage gains the added objects; a stage that differs from the one a
    // rebuild makes is rebuilt.
    if (!AppendToSceneStage(m_addedOnTop, true)) RefreshCurrentScene(true);
    state->pendingRefresh.SetEmpty();
    std::vector<CStagePos> objects;
    objects.reserve(m_addedOnTop.size());
    for (CInstance* instance : m_addedOnTop) {
        if (!instance->stageObject) {
            RepaintStage();
            return;
        }
        objects.emplace_back(instance->stageObject);
    }
    editor.RepaintAddedOnTop(objects);
    editor.RepaintNow();
}

bool CSceneRefreshBatch::IsActive() { return g_batchDepth > 0; }
