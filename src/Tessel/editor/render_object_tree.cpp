/*
 * Walks a stage object's tree depth first and draws each outline group it reaches as paths on the
 * canvas. The canvas carries the state down: an object sets its combined matrix and colour
 * transform there, its children combine theirs with what they find, and the old values return once
 * the children are done. One style source, possibly null, serves the whole walk.
 */
#include "Tessel/editor/render_object_tree.h"

#include <algorithm>
#include <cmath>

namespace {

// The percentage lines are scaled by: the smaller of the matrix's two axis
// scales, as CAffineMatrix::Decompose gives them (without its angles).
int LineScale(const CAffineMatrix& m) {
    // With a=0, b=2, c=-0.5, d=0 (a quarter turn) the scales come from b and c as 2 and 0.5,
    // giving 50; fractions of a percent are dropped.
    const double a = m.a, b = m.b, c = m.c, d = m.d;
    const float sx = static_cast<float>(std::fabs(a) < 1e-6 ? std::fabs(b) : std::sqrt(a * a + b * b));
    const float sy = static_cast<float>(std::fabs(d) < 1e-6 ? std::fabs(c) : std::sqrt(d * d + c * c));
    return static_cast<int>(std::min(std::fabs(sx), std::fabs(sy)) * 100.0f);
}

}  // namespace

void RenderObjectTree(CStagePos objectPos, CRasterCanvas& canvas) { RenderObjectTree(objectPos, canvas, nullptr); }

void RenderShape(CStagePos groupPos, CRasterCanvas& canvas) { RenderShape(groupPos, canvas, nullptr); }

void RenderObjectTree(CStagePos objectPos, CRasterCanvas& canvas, IRenderStyleSource* styles) {
    if (!objectPos.IsValid()) return;
    const CStageObject* object = objectPos.Object();
    const CAffineMatrix savedMatrix = canvas.GetMatrix();
    const CFixedCxform savedCxform = canvas.GetColorTransform();
    CAffineMatrix matrix;
    object->matrix.Concat(matrix, savedMatrix);
    CFixedCxform cxform;
    object->cxform.Concat(cxform, savedCxform);
    canvas.SetMatrix(matrix);
    canvas.SetColorTransform(cxform);
    if (const CStageContent* content = object->content) {
        const bool outline = (content->GetFlags() & kContentOutline) != 0;
        for (CStageNode* n = content->list.next; n != &content->list; n = n->next) {
            if (outline)
                RenderShape(CStagePos(n), canvas, styles);
            else
                RenderObjectTree(CStagePos(n), canvas, styles);
        }
    }
    // The next sibling reads these as its parent's values, so every path past the two setters must
    // end here.
    canvas.SetMatrix(savedMatrix);
    canvas.SetColorTransform(savedCxform);
}

void RenderShape(CStagePos groupPos, CRasterCanvas& canvas, IRenderStyleSource* styles) {
    COutlineGroup& g = *groupPos.Group();
    CRenderFillArray* fills = &g.fillStyles;
    CRenderLineArray* lines = &g.lineStyles;
    // Both pointers start at the group's own tables, so a source that leaves one alone keeps that
    // table in use.
    if (styles) styles->GetStyles(g, fills, lines);
    canvas.SetLineStyles(lines);
    canvas.SetFillStyles(fills);
    canvas.SetLineScale(LineScale(canvas.GetMatrix()));
    for (CStagePos p = g.GetPathsBegin(); p != g.GetPathsEnd(); p = p.Next()) {
        const COutlineEdge* head = p.PathHead();
        // The edges form a ring through the head; a head linked to itself has none to draw.
        if (head->pathNext == head) continue;
        canvas.MoveTo(COutlinePath::GetStartX(p), COutlinePath::GetStartY(p));
        for (const COutlineEdge* e = head->pathNext; e != head; e = e->pathNext) {
            // The canvas keeps its styles from edge to edge, so only a change is sent.
            if (e->line != canvas.GetLineStyle()) canvas.SetLineStyle(e->line);
            if (e->fill0 != canvas.GetFill0()) canvas.SetFill0(e->fill0);
            if (e->fill1 != canvas.GetFill1()) canvas.SetFill1(e->fill1);
            if (e->kind == kEdgeCurved) {
                const COutlineVertex* c = static_cast<const COutlineCurvedEdge*>(e)->control;
                canvas.CurveTo(c->x, c->y, e->end->x, e->end->y);
            } else {
                canvas.LineTo(e->end->x, e->end->y);
            }
        }
    }
    canvas.Render();
}
