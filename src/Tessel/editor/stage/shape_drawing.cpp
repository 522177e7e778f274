/*
 * Writes an outline drawing into a shape element as a flat list of records. Each group brings its
 * style tables, and each of its paths becomes one absolute move followed by its edges as relative
 * steps, with a style change put in where an edge's fills or line differ from the edge before. The
 * first group's tables go into the shape itself and later ones into a record, because an edge's
 * style numbers refer to its own group's tables.
 */
#include "Tessel/editor/stage/shape_drawing.h"

#include <memory>

#include "Tessel/editor/stage/style_conversions.h"
#include "Tessel/import/vector/vector_frame.h"
#include "Tessel/model/elements/shape_element.h"

namespace {

// The step from one point to another, wrapping like the walker's pen, so
// that an outline walked from any records stores back the same deltas.
std::int32_t Delta(std::int32_t to, std::int32_t from) {
    // Unsigned subtraction wraps where signed overflow would be undefined: from 2147483647 to
    // -2147483648 the step is 1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from));
}

struct EdgeStyles {
    std::int32_t fill0 = 0;
    std::int32_t fill1 = 0;
    std::int32_t line = 0;
};

// A style change holding only what differs from the previous edge's styles;
// null when nothing does.
std::unique_ptr<CStyleChangeRecord> StylesThatDiffer(const COutlineEdge& edge, const EdgeStyles* previous) {
    // With no previous edge all three styles are written, zeros included. Otherwise, going from
    // fill0 1, fill1 0 to fill0 1, fill1 2 with the same line gives a record with fillStyle1 only.
    auto record = std::make_unique<CStyleChangeRecord>();
    bool any = false;
    if (!previous || previous->fill1 != edge.GetFillStyle1()) {
        record->hasFillStyle1 = 1;
        record->fillStyle1 = static_cast<std::uint32_t>(edge.GetFillStyle1());
        any = true;
    }
    if (!previous || previous->fill0 != edge.GetFillStyle0()) {
        record->hasFillStyle0 = 1;
        record->fillStyle0 = static_cast<std::uint32_t>(edge.GetFillStyle0());
        any = true;
    }
    if (!previous || previous->line != edge.GetLineStyle()) {
        record->hasLineStyle = 1;
        record->lineStyle = static_cast<std::uint32_t>(edge.GetLineStyle());
        any = true;
    }
    if (!any) record.reset();
    return record;
}

void StorePath(CStagePos pathPos, CShapeElement& shape, CStopEverySteps& checkStop) {
    const COutlineEdge* head = pathPos.PathHead();
    auto move = std::make_unique<CStyleChangeRecord>();
    move->hasMoveTo = 1;
    move->moveX = COutlinePath::GetStartX(pathPos);
    move->moveY = COutlinePath::GetStartY(pathPos);
    shape.AddRecord(std::move(move));

    EdgeStyles previous;
    bool first = true;
    // The edges form a ring through the head, so reaching the head again ends the path.
    for (const COutlineEdge* edge = head->pathNext; edge && edge != head; edge = edge->pathNext) {
        if (edge->kind == kEdgeHead || !edge->start || !edge->end) break;
        checkStop();
        // The previous styles are local to the path, so each path states its styles in full and
        // does not depend on the path before.
        if (auto change = StylesThatDiffer(*edge, first ? nullptr : &previous)) shape.AddRecord(std::move(change));
        previous.fill0 = edge->GetFillStyle0();
        previous.fill1 = edge->GetFillStyle1();
        previous.line = edge->GetLineStyle();
        first = false;

        const COutlineVertex& start = *edge->start;
        const COutlineVertex& end = *edge->end;
        const COutlineVertex* control =
            edge->kind == kEdgeCurved ? static_cast<const COutlineCurvedEdge*>(edge)->control : nullptr;
        if (control) {
            // From (0,0) by control (100,0) to (100,100) the record holds (100,0) and (0,100): the
            // second step starts at the control point.
            shape.AddRecord(std::make_unique<CCurvedEdgeRecord>(Delta(control->x, start.x), Delta(control->y, start.y),
                                                                Delta(end.x, control->x), Delta(end.y, control->y)));
        } else {
            shape.AddRecord(std::make_unique<CStraightEdgeRecord>(Delta(end.x, start.x), Delta(end.y, start.y)));
        }
    }
}

}  // namespace

void StoreDrawingInShape(CStagePos outline, CShapeElement* shape, const CConversionStop* stop) {
    if (!shape || !outline.IsValid() || !outline.Content()) return;
    // The tests come before Clear, so a call that cannot be carried out leaves the shape's records
    // as they were.
    if ((outline.GetContentFlags() & kContentOutline) == 0) return;

    shape->Clear();
    CTwipsRect bounds;
    outline.GetBounds(bounds);
    shape->bounds = CElementRect{bounds.xmin, bounds.ymin, bounds.xmax, bounds.ymax};

    CStopEverySteps checkStop(stop);
    bool firstGroup = true;
    for (CStagePos groupPos = outline.GetGroupsBegin(); groupPos != outline.GetGroupsEnd(); ++groupPos) {
        COutlineGroup* group = groupPos.Group();
        if (firstGroup) {
            ShapeFillsToFillStyles(group->fillStyles, shape->fillStyles);
            ShapeLinesToLineStyles(group->lineStyles, shape->lineStyles);
            firstGroup = false;
        } else {
            auto change = std::make_unique<CStyleChangeRecord>();
            change->hasNewStyles = 1;
            change->hasMoveTo = 1;
            change->hasFillStyle0 = 1;
            change->hasFillStyle1 = 1;
            change->hasLineStyle = 1;
            ShapeFillsToFillStyles(group->fillStyles, change->newFillStyles);
            ShapeLinesToLineStyles(group->lineStyles, change->newLineStyles);
            shape->AddRecord(std::move(change));
        }
        for (CStagePos pathPos = group->GetPathsBegin(); pathPos != group->GetPathsEnd(); ++pathPos)
            StorePath(pathPos, *shape, checkStop);
    }
}
