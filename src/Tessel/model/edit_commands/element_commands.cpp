/*
 * Composite commands that draw, insert, group and break apart elements on the current scene. Each
 * is assembled from smaller commands that add a symbol, add an instance or remove instances, with
 * the symbol added before the instance that shows it. Drawing, inserting and grouping prepare
 * their children in the constructor, while breaking apart builds them during its first Execute.
 * Grouping and breaking apart mirror each other: one subtracts the group's centre from each item's
 * matrix, the other combines the group's matrix back in.
 */
#include "Tessel/model/edit_commands/element_commands.h"

#include <memory>

#include "Tessel/effects/text_decoration.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/document/conversions.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/stage/element_outline.h"
#include "Tessel/model/document/stage/element_refs.h"
#include "Tessel/model/document/stage/selection_guards.h"
#include "Tessel/model/document/stage/shape_drawing.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/edit_commands/edit_windows.h"
#include "Tessel/model/edit_commands/instance_commands.h"
#include "Tessel/model/edit_commands/stage_refresh.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/timeline.h"

namespace {

// A new element id and the next default symbol name.
void NameNewElement(CElement* element) {
    CSymbolLibrary* symbols = GetDocumentSymbolLibrary();
    if (!symbols) return;
    symbols->AssignElementId(element);
    symbols->NewSymbolName(element->name);
}

CMatrix Translation(std::int32_t x, std::int32_t y) {
    CMatrix m;
    m.translateX = x;
    m.translateY = y;
    return m;
}

}  // namespace

// An invalid position counts as neither, as does an item without an element.
bool IsGroupOrTextItem(CStagePos pos) {
    if (!pos.IsValid()) return false;
    CInstance* instance = nullptr;
    GetSelItemInstance(instance, pos);
    const CElement* element = GetInstanceElement(instance);
    return element && (IsGroupElement(element) || element->IsKindOf(ElementType::kText));
}

// The drawing's matrix and colour transform go to the new instance, converted from the stage's
// affine and fixed forms. An invalid position leaves both at their defaults.
CDrawShapeCommand::CDrawShapeCommand(CStagePos drawn) {
    m_type = kType;
    auto* shape = new CShapeElement;
    shape->displayObject = drawn.Get();
    StoreDrawingInShape(drawn, shape);
    CMatrix matrix;
    CCxform cxform;
    if (drawn.IsValid()) {
        CAffineMatrix affine;
        drawn.GetMatrix(affine);
        AffineMatrixToMatrix(affine, matrix);
        CFixedCxform fixed;
        drawn.GetCxform(fixed);
        FixedCxformToCxform(fixed, cxform);
    }
    NameNewElement(shape);
    AppendCommand(std::make_unique<CAddSymbolCommand>(shape));
    AppendCommand(std::make_unique<CAddInstanceCommand>(GetCurrentScene(), shape, matrix, cxform, -1, true));
}

// The element's own matrix becomes the instance's placement, with a default colour transform.
CInsertElementCommand::CInsertElementCommand(CElement* element) : CCompositeCommand(kType) {
    EnsureElementOutline(element);
    NameNewElement(element);
    AppendCommand(std::make_unique<CAddSymbolCommand>(element));
    AppendCommand(
        std::make_unique<CAddInstanceCommand>(GetCurrentScene(), element, element->matrix, CCxform(), -1, true));
}

bool CInsertElementCommand::Execute() {
    // Guards are destroyed in reverse order, so the selector finishes while the update lock is
    // still held.
    CUpdateLock lock;
    CNewInstanceSelector selector;
    GetEditWindows().SetTool(0, true);
    return CCompositeCommand::Execute();
}

bool CInsertElementCommand::Unexecute() {
    CUpdateLock lock;
    CSelectionKeeper keeper;
    return CCompositeCommand::Unexecute();
}

CGroupCommand::CGroupCommand(const CStageObjectListBase& selection) : CSelectNewCompositeCommand(kType) {
    CTwipsRect bounds;
    selection.GetBounds(bounds);
    // Arithmetic shifts: the halves round towards minus infinity.
    const std::int32_t x = (bounds.xmin + bounds.xmax) >> 1;
    const std::int32_t y = (bounds.ymin + bounds.ymax) >> 1;

    auto* clip = new CMovieClipElement;
    m_group = clip;
    // Only an id is assigned; unlike the other new elements here, a group gets no default symbol
    // name.
    if (CSymbolLibrary* symbols = GetDocumentSymbolLibrary()) symbols->AssignElementId(clip);
    clip->isGroup = true;
    clip->GetTimeline()->flags = CTimeline::kGroupTimeline;
    CLayer* layer = clip->GetTimeline()->AddLayer(std::make_unique<CLayer>("Group", 1));
    CKeyFrame* keyFrame = layer->keyFrames.front().get();

    std::vector<CStagePos> items;
    for (CStagePos pos : selection) items.push_back(pos);
    // Placements are added from the last selected item to the first. Items without an instance or
    // element are left out of the group.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        CInstance* instance = nullptr;
        if (!it->IsValid() || !GetSelItemInstance(instance, *it) || !instance->element) continue;
        CMatrix matrix = instance->matrix;
        // Makes the item relative to the group's centre. An item at 500 in a group centred on 300
        // is stored at 200, and the group instance placed at 300 shows it at 500 again.
        matrix.translateX -= x;
        matrix.translateY -= y;
        keyFrame->AddPlacement(instance->element, matrix, instance->cxform, 0, nullptr);
    }
    EnsureElementOutline(clip);

    // The removal is appended only after the loop above has read the matrices and colour
    // transforms of the selected instances.
    AppendCommand(std::make_unique<CRemoveInstancesCommand>(selection, true));
    AppendCommand(std::make_unique<CAddSymbolCommand>(clip));
    AppendCommand(std::make_unique<CAddInstanceCommand>(GetCurrentScene(), clip, Translation(x, y), CCxform(), -1, true));
}

CBreakApartCommand::CBreakApartCommand(CStagePos selected) : CSelectNewCompositeCommand(kType) {
    if (selected.IsValid()) GetSelItemInstance(m_target, selected);
}

// Turns the target into separate instances. A clip yields the placements of the first key frame on
// its first layer, each in its frame 0 state; a text yields the parts it is split into, each added
// as a new symbol first. The target's removal is added last, because every piece reads the
// target's matrix and colour transform.
void CBreakApartCommand::BuildChildren() {
    CSceneBase* scene = GetCurrentScene();
    CElement* element = m_target ? m_target->element : nullptr;
    if (!scene || !element) return;
    if (auto* clip = dynamic_cast<CMovieClipElement*>(element)) {
        CTimeline* timeline = clip->GetTimeline();
        if (timeline && !timeline->layers.empty() && !timeline->layers.front()->keyFrames.empty()) {
            for (const auto& placement : timeline->layers.front()->keyFrames.front()->placements) {
                const CPlacementFrame* frame = placement->GetFrame(0);
                if (!placement->GetElement() || !frame) continue;
                CMatrix matrix;
                // Applies the placement's matrix first and the target's after it, so an item at
                // 200 in an unscaled group at 300 lands at 500. The colour transforms combine in
                // the same order.
                frame->matrix.Concat(matrix, m_target->matrix);
                CCxform cxform;
                frame->cxform.Concat(cxform, m_target->cxform);
                AddCommand(std::make_unique<CAddInstanceCommand>(scene, placement->GetElement(), matrix, cxform, -1, true));
            }
        }
    } else if (element->IsKindOf(ElementType::kText)) {
        CElementPartList parts;
        SplitTextIntoParts(element, m_target->matrix, m_target->cxform, parts);
        for (CElementPart& part : parts) {
            CElement* piece = part.element.release();
            NameNewElement(piece);
            AddCommand(std::make_unique<CAddSymbolCommand>(piece));
            AddCommand(std::make_unique<CAddInstanceCommand>(scene, piece, part.matrix, part.cxform, -1, true));
        }
    }
    CStageObjectList target;
    if (m_target->stageObject) target.Add(CStagePos(m_target->stageObject));
    auto remove = std::make_unique<CRemoveInstancesCommand>(target, true);
    // An instance with no stage object cannot be listed by position, so it is removed by its
    // pointer.
    if (target.IsEmpty()) remove = std::make_unique<CRemoveInstancesCommand>(m_target, true);
    AddCommand(std::move(remove));
}

bool CBreakApartCommand::Execute() {
    // Later runs (redo) run the pieces made the first time.
    if (!m_children.empty()) return CSelectNewCompositeCommand::Execute();
    CUpdateLock lock;
    CNewInstanceSelector selector;
    {
        // The inner scope ends the refresh batch before the selector and the update lock are
        // released.
        CSceneRefreshBatch batch;
        BuildChildren();
    }
    // Empty only when there was no scene or no target element, since otherwise at least the
    // removal was added.
    if (m_children.empty()) return false;
    // Set by hand because this path returns without going through the base Execute, which only
    // redo uses.
    m_firstExecution = false;
    return true;
}
