/*
 * Aligns, resizes or spaces out selected stage objects by computing new matrices and submitting
 * them as one command. AlignObjects checks the selection and type, then follows one of two paths:
 * matching objects to a reference, or spreading their centres between the two outermost. Both
 * build a target list and a matrix list that must correspond index by index, and hand them to
 * Submit. The command ids are mapped to operation types separately by GetAlignType.
 */
#include "Tessel/editing/commands/align_commands.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editing/commands/transform_commands.h"
#include "Tessel/editor/stage_editor.h"

namespace {

// Widths and heights below this count as this, so that a sliver is not
// scaled without bound.
constexpr std::int32_t kMinimumExtent = 20;

// Snapshot of one object, so that calculations work on copies and the stage changes only through
// the command.
struct Item {
    CStagePos pos;
    CAffineMatrix matrix;
    CTwipsRect bounds;
};

Item ReadItem(CStagePos pos) {
    Item item{pos, {}, {}};
    pos.GetMatrix(item.matrix);
    pos.ComputeTransformedBounds(item.bounds);
    return item;
}

// Keeps the divisor in Aligned above zero: a width of 5 counts as 20, so matching a width of 200
// scales by 10, not 40.
float Extent(std::int32_t value) { return static_cast<float>(std::max(value, kMinimumExtent)); }

// The reference's bounds R, an object's matrix M and bounds B: M's new value.
CAffineMatrix Aligned(AlignType type, const CTwipsRect& r, const Item& item) {
    CAffineMatrix m = item.matrix;
    const CTwipsRect& b = item.bounds;
    switch (type) {
    case AlignType::kLeft: m.tx += r.xmin - b.xmin; break;
    case AlignType::kTop: m.ty += r.ymin - b.ymin; break;
    case AlignType::kRight: m.tx += r.xmax - b.xmax; break;
    case AlignType::kBottom: m.ty += r.ymax - b.ymax; break;
    // Half the difference of the edge sums is the distance between centres: a reference at 0..100
    // and an object at 10..30 give (100 - 40) / 2 = 30. Adding before halving avoids rounding each
    // centre separately.
    case AlignType::kCenter: m.tx += (r.xmin + r.xmax - b.xmin - b.xmax) / 2; break;
    case AlignType::kMiddle: m.ty += (r.ymin + r.ymax - b.ymin - b.ymax) / 2; break;
    default: {
        // Scaled on the stage about the object's registration point.
        std::int32_t cx = 0, cy = 0;
        m.TransformPoint(cx, cy);
        float sx = 1.0f, sy = 1.0f;
        // Each test excludes only the other single-axis type, so kSameSize sets both factors.
        if (type != AlignType::kSameHeight) sx = Extent(r.Width()) / Extent(b.Width());
        if (type != AlignType::kSameWidth) sy = Extent(r.Height()) / Extent(b.Height());
        CAffineMatrix scale;
        scale.SetScaleAbout(sx, sy, cx, cy);
        item.matrix.Concat(m, scale);
        break;
    }
    }
    return m;
}

void Submit(const CStageObjectList& targets, const std::vector<CAffineMatrix>& matrices) {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return;
    // Repeated on the same objects, an operation adds no further undo step.
    editor.GetCommandManager().Execute(std::make_unique<CTransformCommand>(targets, matrices));
}

void AlignToReference(const CStageObjectListBase& selection, AlignType type) {
    CStagePos reference;
    // The selection must not be empty, since without a primary object its first element is
    // dereferenced. AlignObjects ensures this.
    selection.GetPrimary(reference);
    if (!reference.IsSet()) reference = *selection.begin();
    const CTwipsRect r = ReadItem(reference).bounds;
    CStageObjectList targets;
    std::vector<CAffineMatrix> matrices;
    for (CStagePos pos : selection) {
        // An object that Add refuses gets no matrix either, which keeps the two lists in step.
        if (pos == reference || !targets.Add(pos)) continue;
        matrices.push_back(Aligned(type, r, ReadItem(pos)));
    }
    Submit(targets, matrices);
}

void SpaceEvenly(const CStageObjectListBase& selection, bool horizontal) {
    const auto centre = [horizontal](const CTwipsRect& b) {
        return horizontal ? (b.xmin + b.xmax) / 2 : (b.ymin + b.ymax) / 2;
    };
    // Ascending by centre; equal centres keep their selection order.
    std::vector<Item> sorted;
    for (CStagePos pos : selection) {
        Item item = ReadItem(pos);
        // upper_bound finds the place after equal centres, which is what preserves selection order
        // among them.
        auto at = std::upper_bound(sorted.begin(), sorted.end(), centre(item.bounds),
                                   [&](std::int32_t c, const Item& other) { return c < centre(other.bounds); });
        sorted.insert(at, item);
    }
    const std::int32_t first = centre(sorted.front().bounds);
    const std::int32_t last = centre(sorted.back().bounds);
    // Needs at least two objects, or this divides by zero. The remainder is dropped: centres from
    // 0 to 100 with four objects give a step of 33, so the inner ones go to 33 and 66 and the last
    // gap is 34.
    const std::int32_t step = (last - first) / (static_cast<std::int32_t>(sorted.size()) - 1);
    CStageObjectList targets;
    std::vector<CAffineMatrix> matrices;
    std::int32_t target = first;
    // The outermost two are skipped and stay where they are; with only two objects nothing is
    // moved.
    for (std::size_t k = 1; k + 1 < sorted.size(); ++k) {
        target += step;
        Item& item = sorted[k];
        // Moving the translation by this amount brings the object's centre to target.
        const std::int32_t delta = target - centre(item.bounds);
        (horizontal ? item.matrix.tx : item.matrix.ty) += delta;
        targets.Add(item.pos);
        matrices.push_back(item.matrix);
    }
    Submit(targets, matrices);
}

}  // namespace

void AlignObjects(const CStageObjectListBase& selection, int type) {
    // The range check comes before the cast, so that only listed AlignType values reach the switch
    // in Aligned.
    if (selection.GetCount() < 2 || type < 1 || type > 11) return;
    const auto kind = static_cast<AlignType>(type);
    if (kind == AlignType::kSpaceHorizontally || kind == AlignType::kSpaceVertically)
        SpaceEvenly(selection, kind == AlignType::kSpaceHorizontally);
    else
        AlignToReference(selection, kind);
}

// Spelled out because ids and types do not run in parallel: 32979 is not used, and kSameWidth is
// type 7 but has a higher id than kSameHeight, type 8.
int GetAlignType(int commandId) {
    using namespace AlignCommandId;
    switch (commandId) {
    case kAlignLeft: return 1;
    case kAlignTop: return 2;
    case kAlignRight: return 3;
    case kAlignBottom: return 4;
    case kAlignCenter: return 5;
    case kAlignMiddle: return 6;
    case kSameWidth: return 7;
    case kSameHeight: return 8;
    case kSameSize: return 9;
    case kSpaceHorizontally: return 10;
    case kSpaceVertically: return 11;
    default: return 0;
    }
}

bool CanAlignSelection() {
    CStageEditor& editor = GetStageEditor();
    // HasState is tested first, so the selection is not queried without a state.
    return editor.HasState() && editor.GetSelection().GetCount() >= 2 && GetSelectionLockState() == 4;
}
