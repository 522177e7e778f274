/*
 * Builds composite commands that put drawings, elements, groups, the pieces of a broken-apart item
 * and vector files into the symbol library and the current scene. A new element gets its
 * CAddSymbolCommand ahead of the CAddInstanceCommand that places it. Drawing, inserting and
 * grouping collect their children in the constructor; breaking apart and vector insertion create
 * them inside the first Execute and replay them on a redo. The instance's matrix carries the
 * placement, while the geometry stays in the element's own space.
 */
#include "Tessel/editing/commands/element_commands.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "Tessel/editing/commands/edit_windows.h"
#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editing/commands/stage_refresh.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/element_refs.h"
#include "Tessel/editor/stage/selection_guards.h"
#include "Tessel/editor/stage/shape_drawing.h"
#include "Tessel/effects/text_decoration.h"
#include "Tessel/import/vector/vector_frame.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/document/conversions.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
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

bool IsGroupOrTextItem(CStagePos pos) {
    if (!pos.IsValid()) return false;
    CInstance* instance = nullptr;
    GetSelItemInstance(instance, pos);
    const CElement* element = GetInstanceElement(instance);
    return element && (IsGroupElement(element) || element->IsKindOf(ElementType::kText));
}

CDrawShapeCommand::CDrawShapeCommand(CStagePos drawn) {
    m_type = kType;
    auto* shape = new CShapeElement;
    shape->displayObject = drawn.Get();
    StoreDrawingInShape(drawn, shape);
    CMatrix matrix;
    CCxform cxform;
    if (drawn.IsValid()) {
        CAffineMatrix affine;
        // Matrix and colour are read before the resets, as the instance needs them; an invalid
        // position leaves both at their defaults.
        drawn.GetMatrix(affine);
        AffineMatrixToMatrix(affine, matrix);
        CFixedCxform fixed;
        drawn.GetCxform(fixed);
        FixedCxformToCxform(fixed, cxform);
        // The placement moves over to the instance; the outline stays in the
        // shape's own space, as one built from its records is, so that what
        // draws the element under the instance's matrix (thumbnails, the
        // export) does not place it twice.
        drawn.SetMatrix(CAffineMatrix());
        drawn.SetCxform(CFixedCxform());
    }
    NameNewElement(shape);
    AppendCommand(std::make_unique<CAddSymbolCommand>(shape));
    AppendCommand(std::make_unique<CAddInstanceCommand>(GetCurrentScene(), shape, matrix, cxform, -1, true));
}

CInsertElementCommand::CInsertElementCommand(CElement* element) : CCompositeCommand(kType) {
    EnsureElementOutline(element);
    NameNewElement(element);
    AppendCommand(std::make_unique<CAddSymbolCommand>(element));
    AppendCommand(
        std::make_unique<CAddInstanceCommand>(GetCurrentScene(), element, element->matrix, CCxform(), -1, true));
}

bool CInsertElementCommand::Execute() {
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
    // Bounds from -5 to 2 add up to -3, which the shift turns into -2, where / 2 would give -1.
    const std::int32_t y = (bounds.ymin + bounds.ymax) >> 1;

    auto* clip = new CMovieClipElement;
    m_group = clip;
    if (CSymbolLibrary* symbols = GetDocumentSymbolLibrary()) symbols->AssignElementId(clip);
    clip->isGroup = true;
    clip->GetTimeline()->flags = CTimeline::kGroupTimeline;
    CLayer* layer = clip->GetTimeline()->AddLayer(std::make_unique<CLayer>("Group", 1));
    // Relies on the new layer coming with a key frame, as front() on an empty list is undefined.
    CKeyFrame* keyFrame = layer->keyFrames.front().get();

    std::vector<CStagePos> items;
    for (CStagePos pos : selection) items.push_back(pos);
    // Placements are added in the reverse of the selection's order, which is why the items are
    // first copied to a vector.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        CInstance* instance = nullptr;
        if (!it->IsValid() || !GetSelItemInstance(instance, *it) || !instance->element) continue;
        // A copy, so the instance keeps its matrix for the undo. With the centre at (300, 200), an
        // item at (500, 100) gets (200, -100) in the group, and the group's own Translation(300,
        // 200) puts it back where it was.
        CMatrix matrix = instance->matrix;
        matrix.translateX -= x;
        matrix.translateY -= y;
        keyFrame->AddPlacement(instance->element, matrix, instance->cxform, 0, nullptr);
    }
    EnsureElementOutline(clip);

    AppendCommand(std::make_unique<CRemoveInstancesCommand>(selection, true));
    AppendCommand(std::make_unique<CAddSymbolCommand>(clip));
    AppendCommand(std::make_unique<CAddInstanceCommand>(GetCurrentScene(), clip, Translation(x, y), CCxform(), -1, true));
}

CBreakApartCommand::CBreakApartCommand(CStagePos selected) : CSelectNewCompositeCommand(kType) {
    if (selected.IsValid()) GetSelItemInstance(m_target, selected);
}

// Adds the pieces as instances of the scene and then removes the target. For a clip, these are the
// placements in the first key frame of its first layer, at their first state; for text, the parts
// from SplitTextIntoParts. The target has to be a clip or text, since another element yields no
// pieces but is still removed.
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
                // The piece's matrix comes first and the target's after it, the inverse of what
                // CGroupCommand does: a piece at (200, -100) in an unscaled group at (300, 200)
                // lands at (500, 100).
                frame->matrix.Concat(matrix, m_target->matrix);
                CCxform cxform;
                frame->cxform.Concat(cxform, m_target->cxform);
                // The pieces of a clip are existing elements and get no id, name or symbol
                // command, unlike the new text parts.
                AddCommand(std::make_unique<CAddInstanceCommand>(scene, placement->GetElement(), matrix, cxform, -1, true));
            }
        }
    } else if (element->IsKindOf(ElementType::kText)) {
        CElementPartList parts;
        SplitTextIntoParts(element, m_target->matrix, m_target->cxform, parts);
        for (CElementPart& part : parts) {
            // Released so that the part list does not delete the element, which the commands below
            // go on using.
            CElement* piece = part.element.release();
            NameNewElement(piece);
            AddCommand(std::make_unique<CAddSymbolCommand>(piece));
            AddCommand(std::make_unique<CAddInstanceCommand>(scene, piece, part.matrix, part.cxform, -1, true));
        }
    }
    CStageObjectList target;
    // A target with a stage object is removed by its stage position; without one, the list stays
    // empty and the command is made from the instance itself.
    if (m_target->stageObject) target.Add(CStagePos(m_target->stageObject));
    auto remove = std::make_unique<CRemoveInstancesCommand>(target, true);
    if (target.IsEmpty()) remove = std::make_unique<CRemoveInstancesCommand>(m_target, true);
    AddCommand(std::move(remove));
}

bool CBreakApartCommand::Execute() {
    // Later runs (redo) run the pieces made the first time.
    if (!m_children.empty()) return CSelectNewCompositeCommand::Execute();
    CUpdateLock lock;
    CNewInstanceSelector selector;
    {
        CSceneRefreshBatch batch;
        BuildChildren();
    }
    if (m_children.empty()) return false;
    m_firstExecution = false;
    return true;
}

// ------------------------------------------------------------ vector files

namespace {

// A point of the placed shape mapped by the placement's matrix, truncated.
void MapPoint(const CMatrix& m, std::int32_t x, std::int32_t y, std::int32_t& outX, std::int32_t& outY) {
    const double dx = x, dy = y;
    outX = static_cast<std::int32_t>(m.scaleX * dx + m.rotateSkew1 * dy + m.translateX);
    outY = static_cast<std::int32_t>(m.rotateSkew0 * dx + m.scaleY * dy + m.translateY);
}

// A gradient's or bitmap's matrix followed by the placement's.
void MapFillMatrix(CFillStyle& fill, const CMatrix& m) {
    if (fill.IsGradient()) fill.gradientMatrix.Concat(fill.gradientMatrix, m);
    if (fill.IsBitmap()) fill.bitmapMatrix.Concat(fill.bitmapMatrix, m);
}

template <class F>
void ForEachPlacement(const CTimeline& timeline, F f) {
    for (const auto& layer : timeline.layers)
        for (const auto& keyFrame : layer->keyFrames)
            for (const auto& placement : keyFrame->placements) f(*placement);
}

}  // namespace

// Appends a copy of the placed shape's styles and records with the matrix worked into the
// coordinates, so several shapes can share one record list. The leading style record introduces
// this shape's own fills and lines ahead of the edges that use them. The placed shape itself is
// not changed, since styles and records are cloned first.
void AppendTransformedShape(CShapeElement& shape, const CShapeElement& placed, const CMatrix& matrix,
                            const CConversionStop* stop) {
    auto styles = std::make_unique<CStyleChangeRecord>();
    styles->hasNewStyles = 1;
    for (const auto& fill : placed.fillStyles) {
        styles->newFillStyles.push_back(fill->Clone());
        MapFillMatrix(*styles->newFillStyles.back(), matrix);
    }
    for (const auto& line : placed.lineStyles) styles->newLineStyles.push_back(line->Clone());
    shape.AddRecord(std::move(styles));
    // The pen in the placed shape's space and where it lands.
    std::int32_t penX = 0, penY = 0, mappedX = 0, mappedY = 0;
    CStopEverySteps checkStop(stop);
    for (const auto& record : placed.records) {
        checkStop();
        std::unique_ptr<CShapeRecord> copy = record->Clone();
        if (auto* change = dynamic_cast<CStyleChangeRecord*>(copy.get())) {
            if (change->hasMoveTo) {
                // A move is an absolute position: the mapped point is stored as it is, and both
                // pens restart from there.
                penX = change->moveX;
                penY = change->moveY;
                MapPoint(matrix, penX, penY, mappedX, mappedY);
                change->moveX = mappedX;
                change->moveY = mappedY;
            }
            for (auto& fill : change->newFillStyles) MapFillMatrix(*fill, matrix);
        } else if (auto* straight = dynamic_cast<CStraightEdgeRecord*>(copy.get())) {
            // Edges are relative, but the end point is mapped as an absolute position and the new
            // delta taken from the last mapped one, so truncation does not add up. At scaleX 0.5,
            // two edges of 5 from 0 reach 5 and 10, mapped to 2 and 5: the deltas become 2 and 3.
            // Scaling each delta alone would give 2 and 2 and end at 4.
            penX += straight->deltaX;
            penY += straight->deltaY;
            std::int32_t x = 0, y = 0;
            MapPoint(matrix, penX, penY, x, y);
            straight->deltaX = x - mappedX;
            straight->deltaY = y - mappedY;
            mappedX = x;
            mappedY = y;
        } else if (auto* curve = dynamic_cast<CCurvedEdgeRecord*>(copy.get())) {
            // The control point is relative to the pen, the anchor to the control point. From (0,
            // 0), control delta (10, 0) and anchor delta (0, 10) give a control point (10, 0) and
            // an end at (10, 10).
            const std::int32_t controlX = penX + curve->controlDeltaX, controlY = penY + curve->controlDeltaY;
            penX = controlX + curve->anchorDeltaX;
            penY = controlY + curve->anchorDeltaY;
            std::int32_t cx = 0, cy = 0, x = 0, y = 0;
            MapPoint(matrix, controlX, controlY, cx, cy);
            MapPoint(matrix, penX, penY, x, y);
            curve->controlDeltaX = cx - mappedX;
            curve->controlDeltaY = cy - mappedY;
            curve->anchorDeltaX = x - cx;
            curve->anchorDeltaY = y - cy;
            mappedX = x;
            mappedY = y;
        }
        shape.AddRecord(std::move(copy));
    }
}

CInsertVectorCommand::CInsertVectorCommand(std::vector<CElement*> elements, std::unique_ptr<CTimeline> timeline,
                                           const std::string& name, bool place)
    : CSelectNewCompositeCommand(kType), m_elements(std::move(elements)), m_timeline(std::move(timeline)),
      m_name(name), m_place(place), m_centre(true) {}

CInsertVectorCommand::CInsertVectorCommand(std::vector<CElement*> elements, std::unique_ptr<CTimeline> timeline,
                                           const std::string& name, std::int32_t x, std::int32_t y)
    : CSelectNewCompositeCommand(kType), m_elements(std::move(elements)), m_timeline(std::move(timeline)),
      m_name(name), m_place(true), m_x(x), m_y(y), m_centre(false) {}

// Takes a drawing that is already combined, so BuildChildren skips CombineVectorDrawing and no
// name is needed.
CInsertVectorCommand::CInsertVectorCommand(std::vector<CElement*> elements, std::unique_ptr<CElement> drawing,
                                           bool place)
    : CSelectNewCompositeCommand(kType), m_elements(std::move(elements)), m_drawing(std::move(drawing)),
      m_place(place), m_centre(true) {}

CInsertVectorCommand::CInsertVectorCommand(std::vector<CElement*> elements, std::unique_ptr<CElement> drawing,
                                           std::int32_t x, std::int32_t y)
    : CSelectNewCompositeCommand(kType), m_elements(std::move(elements)), m_drawing(std::move(drawing)),
      m_place(true), m_x(x), m_y(y), m_centre(false) {}

CInsertVectorCommand::~CInsertVectorCommand() {
    // Once built, m_elements is empty and m_drawing released, so nothing is left to free.
    if (m_element) return;
    // Never built: the file's elements were handed to nobody.
    m_timeline.reset();
    // The drawing and the timeline go before the elements because their placements can point to
    // them.
    DeleteElement(m_drawing.release());
    for (CElement* element : m_elements) DeleteElement(element);
}

bool CInsertVectorCommand::Execute() {
    if (m_element) return CSelectNewCompositeCommand::Execute();
    CUpdateLock lock;
    CNewInstanceSelector selector;
    {
        CSceneRefreshBatch batch;
        BuildChildren();
    }
    if (m_children.empty()) return false;
    // The children already ran while they were added; the composite's Execute would run them a
    // second time.
    return CCommand::Execute();
}

// Turns the file's timeline into one element centred on its origin: a single merged shape when
// each placement is a shape, otherwise a movie clip holding the timeline. The list is changed too:
// merging deletes the shapes and takes them out of it, so the caller keeps only what is still
// alive. A missing or empty timeline gives an empty shape.
std::unique_ptr<CElement> CombineVectorDrawing(std::vector<CElement*>& elements, std::unique_ptr<CTimeline> timeline,
                                               const std::string& name, const CConversionStop* stop) {
    ThrowIfStopped(stop);
    if (!timeline) timeline = std::make_unique<CTimeline>();
    bool shapesOnly = true;
    ForEachPlacement(*timeline, [&](const CPlacement& placement) {
        const CElement* element = placement.GetElement();
        // A placement without an element also rules out the merge, which casts and dereferences
        // the element unchecked.
        shapesOnly = shapesOnly && element && element->IsKindOf(ElementType::kShape);
    });

    if (!shapesOnly) {
        auto clip = std::make_unique<CMovieClipElement>();
        clip->SetTimeline(std::move(timeline));
        BuildElementOutline(nullptr, clip.get());
        UpdateElementBounds(clip.get());
        const CElementRect b = clip->bounds;
        // Bounds from 100 to 500 give a shift of -300, so the drawing then runs from -200 to 200.
        const std::int32_t dx = -((b.left + b.right) / 2), dy = -((b.top + b.bottom) / 2);
        // A state shared by several frames moves once.
        std::unordered_set<CPlacementFrame*> moved;
        ForEachPlacement(*clip->GetTimeline(), [&](const CPlacement& placement) {
            for (int i = 0; i < placement.GetFrameCount(); ++i) {
                CPlacementFrame* frame = placement.GetFrame(i);
                if (!frame || !moved.insert(frame).second) continue;
                frame->matrix.translateX += dx;
                frame->matrix.translateY += dy;
            }
        });
        UpdateElementBounds(clip.get());
        return clip;
    }

    auto shape = std::make_unique<CShapeElement>();
    try {
        // Layers go in from last to first, so the first layer's records end up last in the merged
        // shape. Only the first key frame of a layer is merged.
        for (auto layer = timeline->layers.rbegin(); layer != timeline->layers.rend(); ++layer) {
            if ((*layer)->keyFrames.empty()) continue;
            for (const auto& placement : (*layer)->keyFrames.front()->placements) {
                const CPlacementFrame* first = placement->GetFrame(0);
                AppendTransformedShape(*shape, *static_cast<const CShapeElement*>(placement->GetElement()),
                                       first ? first->matrix : CMatrix(), stop);
            }
        }
        // Its placements point to the shapes deleted next.
        timeline.reset();
        // The merged shape carries the drawing of the file's shapes: they go,
        // with their stage content, before the merged one is drawn.
        std::erase_if(elements, [](CElement* element) {
            // Other kinds stay listed, and BuildChildren adds them as symbols.
            if (!element->IsKindOf(ElementType::kShape)) return false;
            DeleteElement(element);
            return true;
        });
        BuildElementOutline(stop, shape.get());
        ThrowIfStopped(stop);
        CStagePos outline = GetElementOutline(shape.get());
        if (outline.IsValid() && outline.Content()) {
            CTwipsRect bounds;
            outline.ComputeBounds(bounds);
            outline.SetBounds(bounds);
            ThrowIfStopped(stop);
            outline.CenterOrigin();
            // The centre goes to the instance; the outline stays at the origin.
            outline.SetMatrix(CAffineMatrix());
            ThrowIfStopped(stop);
            // The records still describe the uncentred drawing; they are emptied and stored again
            // from the moved outline so that both agree.
            shape->Clear();
            StoreDrawingInShape(outline, shape.get(), stop);
        }
    } catch (...) {
        // Stopped: the merged shape goes with what it holds so far.
        DeleteElement(shape.release());
        throw;
    }
    shape->name = name;
    return shape;
}

void CInsertVectorCommand::BuildChildren() {
    if (!m_drawing) m_drawing = CombineVectorDrawing(m_elements, std::move(m_timeline), m_name);
    for (CElement* element : m_elements) AddCommand(std::make_unique<CAddSymbolCommand>(element));
    m_elements.clear();
    m_element = m_drawing.release();
    AddCommand(std::make_unique<CAddSymbolCommand>(m_element));

    CSceneBase* scene = GetCurrentScene();
    // Without a placement only the symbols are added, and Execute still succeeds because there are
    // children.
    if (!m_place || !scene) return;
    CMatrix matrix;
    matrix.translateX = m_x;
    matrix.translateY = m_y;
    if (m_centre) {
        // The view shows the stage unscaled at its origin until the design
        // canvas gives it a view transform.
        std::int32_t width = 0, height = 0;
        GetEditWindows().GetViewSize(width, height);
        // A pixel is 20 twips, so 10 per pixel is half the view: 550 x 400 pixels give (5500,
        // 4000).
        matrix.translateX = width * 10;
        matrix.translateY = height * 10;
    }
    AddCommand(std::make_unique<CAddInstanceCommand>(scene, m_element, matrix, CCxform(), -1, true));
}
