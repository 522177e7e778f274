#pragma once
// The entries of a shape's fill and line style lists: one per style of every
// outline group, numbered from 1 across the groups in order.

#include <cstdint>
#include <vector>

#include "Tessel/editor/stage_model.h"

class CElement;

struct CStyleListItem {
    // The outline group and the 1-based index in its fill or line array.
    CStagePos group;
    std::int32_t index = 0;
    bool operator==(const CStyleListItem&) const = default;
};

// The shape's stage outline; unset when the element has none.
CStagePos GetShapeOutline(const CElement* shape);
std::vector<CStyleListItem> ListFillStyles(CStagePos outline);
std::vector<CStyleListItem> ListLineStyles(CStagePos outline);
// The group is one of the outline's (a list made before the outline was
// rebuilt names groups that are gone).
bool IsOutlineGroup(CStagePos outline, CStagePos group);
// Some outline group of the shape has a fill (line) style.
bool HasFillStyles(const CElement* shape);
bool HasLineStyles(const CElement* shape);
