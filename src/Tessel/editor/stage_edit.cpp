// The stage editor's edit operations: the executors the tools hand their
// results to, the current line and fill style, and the one-click stroke and
// fill operations. Every change to the document is one command executed
// through the editor's command manager.
#include "Tessel/editor/outline_geometry.h"
#include "Tessel/editor/stage_editor.h"

namespace {

// The gradient square's side in gradient units.
constexpr double kGradientSquare = 32768.0;

}  // namespace

// Takes the command over and hands it to the command manager. A null command counts as failure, so
// the callers need to check only m_commands before they ask for one.
bool CStageEditor::Run(std::unique_ptr<CCommand> command) {
    if (!command) return false;
    return m_state->commandManager.Execute(std::move(command));
}

bool CStageEditor::ExecuteTransform(const CStageObjectList& objects, const std::vector<CAffineMatrix>& matrices) {
    return m_commands && Run(m_commands->MakeTransform(objects, matrices));
}

bool CStageEditor::ExecuteBendEdge(const CBendRecord& record, double t, const CTwipsPoint& point) {
    return m_commands && Run(m_commands->MakeBendEdge(record, t, point));
}

bool CStageEditor::ExecuteReshape(const CReshapeRecord& record, std::int32_t x, std::int32_t y) {
    if (!m_commands || !record.object.IsValid()) return false;
    // Other modes are refused here, because the choice below treats whatever is not kMovePoints as
    // a control point move.
    if (record.mode != CReshapeRecord::kMovePoints && record.mode != CReshapeRecord::kMoveControlPoint) return false;
    CAffineMatrix matrix, inverse;
    // The object's matrix leads from local to stage twips, so its inverse brings the dragged point
    // into the local twips the factory expects. For an object merely shifted by (200, 0), x = 500
    // becomes 300.
    record.object.GetMatrix(matrix);
    matrix.Invert(inverse);
    CTwipsPoint local(x, y);
    inverse.TransformPoint(local.x, local.y);
    return Run(record.mode == CReshapeRecord::kMovePoints ? m_commands->MakeMovePoints(record, local)
                                                            : m_commands->MakeMoveControlPoint(record, local));
}

bool CStageEditor::ExecuteDrawShape(CStagePos shape) { return m_commands && Run(m_commands->MakeDrawShape(shape)); }

bool CStageEditor::ExecuteMoveTransformCenter(CStagePos object, std::int32_t x, std::int32_t y) {
    return m_commands && Run(m_commands->MakeMoveTransformCenter(object, x, y));
}

// Settles who owns a freshly built shape: the command, or, when none could be made, this method,
// which deletes it. Callers must not use the shape afterwards in either case.
bool CStageEditor::DrawBuiltShape(CStagePos shape) {
    std::unique_ptr<CCommand> command = m_commands ? m_commands->MakeDrawShape(shape) : nullptr;
    if (!command) {
        // Nobody took the shape over.
        shape.DeleteShape(true, true);
        return false;
    }
    // From here the command owns the shape, whether it succeeds or not.
    return Run(std::move(command));
}

bool CStageEditor::AddPenShape(const CPenPath& path) {
    CStagePos shape;
    BuildPenShape(shape, path, m_state->lineStyle, m_state->fillStyle);
    return DrawBuiltShape(shape);
}

bool CStageEditor::AddStarShape(const CTwipsPoint* outer, const CTwipsPoint* inner, int count) {
    if (!outer || !inner || count <= 0) return false;
    CStagePos shape;
    BuildStarShape(shape, outer, inner, count, m_state->lineStyle, m_state->fillStyle);
    return DrawBuiltShape(shape);
}

int CStageEditor::GetLineWidthPixels() const {
    const CRenderLineStyle* line = m_state->lineStyle;
    if (!line) return 0;
    // The zoom is rounded to a whole percent first. Dividing by 2000 combines 100 percent with 20
    // twips per pixel: width 30 at scale 1.5 gives 30 * 150 / 2000 = 2, and width 20 at scale 0.5
    // gives 0. The product is 64-bit so that a wide line at high zoom does not overflow.
    const std::int64_t percent = RoundHalfAway(m_state->scale * 100.0);
    return static_cast<int>(static_cast<std::int64_t>(line->GetWidth()) * percent / 2000);
}

void CStageEditor::SetLineStyle(CRenderLineStyle* style) {
    // The current style changes before the selection is stroked and stays changed even if that
    // command fails.
    SetStyleReference(style);
    if (!m_state->selection.IsEmpty() && m_commands)
        Run(m_commands->MakeStrokeShapes(m_state->selection, style));
}

void CStageEditor::SetFillStyle(CRenderFill* fill) {
    SetFillReference(fill);
    if (!m_state->selection.IsEmpty() && m_commands)
        Run(m_commands->MakeFillShapes(m_state->selection, fill, true));
}

bool CStageEditor::IsOverFillableRegion(std::int32_t x, std::int32_t y) const {
    CStagePos object, group;
    // The hit test must stand first, since it sets the object and group that the factory is asked
    // about.
    return HitTestRegion(x, y, object, group) && m_commands &&
           m_commands->CanShapeTakeFill(object, group, m_state->fillStyle);
}

bool CStageEditor::IsOverGradientRegion(std::int32_t x, std::int32_t y) const {
    const CRenderFill* fill = m_state->fillStyle;
    // No fill becomes -1, which matches neither gradient type.
    const int type = fill ? fill->GetFillType() : -1;
    return (type == kRenderFillLinearGradient || type == kRenderFillRadialGradient) && IsOverFillableRegion(x, y);
}

// Finds the topmost fill under the point by walking layers, and the objects in each, from last to
// first. The output arguments are written only on success, so a caller's earlier values survive a
// miss.
bool CStageEditor::HitTestFill(const CTwipsPoint& point, const CTool* tool, CStagePos& outObject,
                               CStagePos& outGroup, std::int32_t& outFill) const {
    if (!tool) return false;
    CAffineMatrix m;
    // The point is given in the tool's coordinates and has to pass through the tool's matrix
    // before it is compared with objects.
    tool->GetMatrix(m);
    std::int32_t x = point.x, y = point.y;
    m.TransformPoint(x, y);
    const CStageRoot& root = m_state->root;
    for (CStagePos layer = root.GetLayersLast(); layer != root.GetLayersEnd(); layer = layer.Prev()) {
        for (CStagePos object = layer.GetChildrenLast(); object != layer.GetChildrenEnd(); object = object.Prev()) {
            if (!object.IsValid() || !CanToolActOn(tool, object)) continue;
            if (!(object.GetContentFlags() & kContentOutline)) continue;
            CStagePos group;
            const std::int32_t index = FindFillAt(object, x, y, group);
            // Fill indices start at 1, so 0 is no hit. An index whose table entry is null is
            // passed over as well, and the search goes on to the objects below.
            if (index >= 1 && group.IsSet() && group.GetFillStyles().GetAt(index)) {
                outObject = object;
                outGroup = group;
                outFill = index;
                return true;
            }
        }
    }
    return false;
}

bool CStageEditor::StrokeEdgeAt(std::int32_t x, std::int32_t y) {
    CStagePos object, group, edge;
    if (!HitTestEdge(x, y, object, group, edge) || !m_commands) return false;
    CStageObjectList list;
    // An object whose owner is hidden is left out, and the factory then receives an empty list.
    if (IsOwnerVisible(object)) list.Add(object);
    const bool done = Run(m_commands->MakeStrokeShapes(list, m_state->lineStyle));
    RepaintNow();
    return done;
}

bool CStageEditor::FillRegionAt(std::int32_t x, std::int32_t y) {
    CStagePos object, group;
    if (!HitTestRegion(x, y, object, group) || !m_commands) return false;
    CStageObjectList list;
    if (IsOwnerVisible(object)) list.Add(object);
    CRenderFill* fill = m_state->fillStyle;
    if (fill && fill->GetFillType() == kRenderFillRadialGradient) {
        // A click centres the radial gradient at the point and spans it over
        // the shape.
        CTwipsRect bounds;
        object.GetBounds(bounds);
        CAffineMatrix matrix, inverse;
        object.GetMatrix(matrix);
        // The centre goes into the fill's matrix, which is in the object's local twips like the
        // bounds, so the click is mapped back through the object's matrix.
        matrix.Invert(inverse);
        std::int32_t lx = x, ly = y;
        inverse.TransformPoint(lx, ly);
        // A clone is changed because the current fill is shared and must keep its own matrix. The
        // reference taken here holds the clone until the command has run.
        CRenderFill* centred = fill->Clone();
        centred->AddRef();
        // Scales the gradient square to the shape's bounds: a width of 16384 gives 16384 / 32768 =
        // 0.5. Width and height scale separately, so the gradient becomes an ellipse on an oblong
        // shape.
        centred->SetMatrix(CAffineMatrix(static_cast<float>(bounds.Width() / kGradientSquare), 0, 0,
                                         static_cast<float>(bounds.Height() / kGradientSquare), lx, ly));
        // No fitting is asked for, as the matrix was just made for this shape.
        const bool done = Run(m_commands->MakeFillShapes(list, centred, false));
        centred->Release();
        return done;
    }
    // Every other fill, a null one included, is left to the factory to fit to the shape.
    return Run(m_commands->MakeFillShapes(list, fill, true));
}

bool CStageEditor::ExecuteTransformFill(CStagePos object, CRenderFill* fill, const CAffineMatrix& matrix) {
    return m_commands && Run(m_commands->MakeTransformFill(object, fill, matrix));
}
