/*
 * Shared ground for undoable edits of library elements: finds the containers nested in an element,
 * holds a second set of ids for them and keeps a shape's other drawing. The constructors walk the
 * timeline and take the ids once; after that SwapElementIds and StoreOutline exchange held and
 * live values, so a derived command has to call them once in each direction. The two composites at
 * the end wrap their children in a lock, a selection guard and a refresh batch.
 */
#include "Tessel/editing/commands/timeline_command.h"

#include <algorithm>
#include <utility>

#include "Tessel/editing/commands/stage_refresh.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/shape_drawing.h"
#include "Tessel/editor/stage/selection_guards.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/timeline.h"

namespace {

// An element is listed before its own timeline is entered, and the root and listed elements are
// skipped, so the recursion ends even when containers place each other in a circle. If the root
// places B twice and B places C, the list becomes B, C.
void VisitContainer(const CTimeline* timeline, const CElement* root, std::vector<CElement*>& list) {
    if (!timeline) return;
    for (const auto& layer : timeline->layers) {
        for (const auto& keyFrame : layer->keyFrames) {
            for (const auto& placement : keyFrame->placements) {
                CElement* element = placement->GetElement();
                const CTimeline* nested = GetElementTimeline(element);
                if (!nested || element == root || std::find(list.begin(), list.end(), element) != list.end())
                    continue;
                list.push_back(element);
                VisitContainer(nested, root, list);
            }
        }
    }
}

// One fresh id for the container and one per nested container.
void AllocateIds(const CElement* container, const std::vector<CElement*>& nested, CElementId& newId,
                 std::vector<CElementId>& savedIds) {
    CSymbolLibrary* symbols = GetDocumentSymbolLibrary();
    if (!container || !symbols) return;
    newId = symbols->NewElementId();
    for (std::size_t i = 0; i < nested.size(); ++i) savedIds.push_back(symbols->NewElementId());
}

// Its own inverse: with id 5 live and 9 held, one call leaves 9 live and 5 held, and the next puts
// 5 back. Ids are paired with containers by index, so the nested list must keep the order it had
// when the ids were taken.
void SwapIds(CElement* container, const std::vector<CElement*>& nested, CElementId& newId,
             std::vector<CElementId>& savedIds) {
    if (!container) return;
    std::swap(container->elementId, newId);
    for (std::size_t i = 0; i < nested.size() && i < savedIds.size(); ++i)
        std::swap(nested[i]->elementId, savedIds[i]);
}

}  // namespace

CTimeline* GetElementTimeline(const CElement* element) {
    if (const auto* clip = dynamic_cast<const CMovieClipElement*>(element)) return clip->GetTimeline();
    if (const auto* button = dynamic_cast<const CButtonElement*>(element)) return button->timeline.get();
    return nullptr;
}

void CollectNestedContainers(const CElement* container, std::vector<CElement*>& list) {
    list.clear();
    VisitContainer(GetElementTimeline(container), container, list);
}

// The list is a snapshot: a container placed after construction is not in it and keeps its id
// through the swaps.
CTimelineCommand::CTimelineCommand(CElement* container) : m_container(container) {
    CollectNestedContainers(container, m_nested);
}

CTimelineEditCommand::CTimelineEditCommand(CElement* container) : CTimelineCommand(container) {
    AllocateIds(m_container, m_nested, m_newId, m_savedIds);
}

void CTimelineEditCommand::SwapElementIds() { SwapIds(m_container, m_nested, m_newId, m_savedIds); }

// What a shape element stores of its drawing.
struct CShapeEditCommand::StoredShape {
    std::vector<std::unique_ptr<CFillStyle>> fillStyles;
    std::vector<std::unique_ptr<CLineStyle>> lineStyles;
    std::vector<std::unique_ptr<CShapeRecord>> records;
    CElementRect bounds;

    // Exchanges the vectors whole, so the style and record objects keep their addresses and none
    // is copied.
    void SwapWith(CShapeElement& shape) {
        std::swap(fillStyles, shape.fillStyles);
        std::swap(lineStyles, shape.lineStyles);
        std::swap(records, shape.records);
        std::swap(bounds, shape.bounds);
    }
};

CShapeEditCommand::CShapeEditCommand(CElement* element) : CTimelineEditCommand(element) {}

// Defined here because destroying m_other needs the complete StoredShape, which the header only
// declares.
CShapeEditCommand::~CShapeEditCommand() = default;

void CShapeEditCommand::StoreOutline() {
    if (!m_container || !m_container->IsKindOf(ElementType::kShape)) return;
    auto* shape = static_cast<CShapeElement*>(m_container);
    // Content is held from an earlier call, so the outline is not encoded again.
    if (m_other) {
        m_other->SwapWith(*shape);
        return;
    }
    const CStagePos outline = GetElementOutline(m_container);
    // Leaves m_other null, so the next call tries to encode again.
    if (!outline.IsValid() || !outline.Content() || !(outline.GetContentFlags() & kContentOutline)) return;
    auto kept = std::make_unique<StoredShape>();
    // Leaves the shape with empty styles and records before the outline is encoded into it.
    kept->SwapWith(*shape);
    StoreDrawingInShape(outline, shape);
    m_other = std::move(kept);
}

CTimelineCompositeCommand::CTimelineCompositeCommand(CElement* container) : m_container(container) {
    CollectNestedContainers(container, m_nested);
}

CTimelineEditCompositeCommand::CTimelineEditCompositeCommand(CElement* container)
    : CTimelineCompositeCommand(container) {
    AllocateIds(m_container, m_nested, m_newId, m_savedIds);
}

// The composites do not derive from CTimelineCommand, which is why both branches call the same
// free helpers.
void CTimelineEditCompositeCommand::SwapElementIds() { SwapIds(m_container, m_nested, m_newId, m_savedIds); }

bool CKeepSelectionCompositeCommand::Execute() {
    if (IsExecuted()) return CCompositeCommand::Execute();
    // These end in reverse order: the batch first, then the keeper, and the lock last, so the
    // keeper finishes after the batch but still under the lock.
    CUpdateLock lock;
    CSelectionKeeper keeper;
    CSceneRefreshBatch batch;
    return CCompositeCommand::Execute();
}

bool CKeepSelectionCompositeCommand::Unexecute() {
    CUpdateLock lock;
    CSelectionKeeper keeper;
    CSceneRefreshBatch batch;
    return CCompositeCommand::Unexecute();
}

bool CSelectNewCompositeCommand::Execute() {
    // Children added by AddCommand ran already, under the builder's guards.
    if (IsExecuted()) return CCompositeCommand::Execute();
    CUpdateLock lock;
    CNewInstanceSelector selector;
    CSceneRefreshBatch batch;
    return CCompositeCommand::Execute();
}

bool CSelectNewCompositeCommand::Unexecute() {
    CUpdateLock lock;
    // Undoing a removal adds instances too, so undo uses the same selector as Execute.
    CNewInstanceSelector selector;
    CSceneRefreshBatch batch;
    return CCompositeCommand::Unexecute();
}
