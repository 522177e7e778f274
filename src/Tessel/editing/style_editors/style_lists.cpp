/*
 * Lists a shape's fill or line styles by walking the groups of its stage outline, and tells
 * whether a group position taken earlier still belongs to that outline. Both lists share one walk
 * and differ only in the array they count.
 */
#include "Tessel/editing/style_editors/style_lists.h"

#include "Tessel/editor/stage/element_refs.h"
#include "Tessel/model/elements/element.h"

CStagePos GetShapeOutline(const CElement* shape) {
    CStagePos outline;
    if (!shape || shape->typeCode != ElementType::kShape) return outline;
    GetElementOutlineRef(outline, shape);
    return outline;
}

namespace {

template <class Count>
std::vector<CStyleListItem> ListStyles(CStagePos outline, Count count) {
    std::vector<CStyleListItem> items;
    if (!outline.IsValid()) return items;
    for (CStagePos pos = outline.GetGroupsBegin(); pos != outline.GetGroupsEnd(); ++pos) {
        if (!pos.IsValid()) continue;
        const int n = count(pos.Group());
        // Groups with 2 and 1 styles give the indexes 1, 2, 1; an entry's place in the list is
        // what numbers it across groups.
        for (int index = 1; index <= n; ++index) items.push_back({pos, index});
    }
    return items;
}

}  // namespace

std::vector<CStyleListItem> ListFillStyles(CStagePos outline) {
    return ListStyles(outline, [](COutlineGroup* group) { return group->fillStyles.GetCount(); });
}

std::vector<CStyleListItem> ListLineStyles(CStagePos outline) {
    return ListStyles(outline, [](COutlineGroup* group) { return group->lineStyles.GetCount(); });
}

bool IsOutlineGroup(CStagePos outline, CStagePos group) {
    if (!outline.IsValid() || !group.IsSet()) return false;
    // The old position is compared with the outline's present ones rather than asked for its
    // group, which may be gone.
    for (CStagePos pos = outline.GetGroupsBegin(); pos != outline.GetGroupsEnd(); ++pos)
        if (pos == group) return pos.IsValid();
    return false;
}

bool HasFillStyles(const CElement* shape) { return !ListFillStyles(GetShapeOutline(shape)).empty(); }

bool HasLineStyles(const CElement* shape) { return !ListLineStyles(GetShapeOutline(shape)).empty(); }
