/*
 * Undoable changes to how placed instances and fills are drawn. The constructors resolve stage
 * objects to instances at once and store the new values in the form the instance uses; running a
 * command exchanges them with the live ones, then brings the stage up to date and fires signals.
 * CMoveCommand instead stores an offset and applies it with either sign. Merging expects the later
 * command to have run already, since it changes no instance itself.
 */
#include "Tessel/editing/commands/transform_commands.h"

#include <utility>

#include "Tessel/editing/commands/stage_refresh.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/element_refs.h"
#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/editor/stage/selection_guards.h"
#include "Tessel/editor/stage/shape_drawing.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/document/conversions.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/progress.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/shape_element.h"

namespace {

long PointerArgument(const void* p) { return static_cast<long>(reinterpret_cast<std::intptr_t>(p)); }

bool IsComponentInstance(const CInstance* instance) {
    return instance->element && instance->element->IsKindOf(ElementType::kComponents);
}

// Shows the instance's own matrix on the stage: a component is rebuilt (its
// stage object keeps whole-pixel scale), any other object repaints its old
// and its new area, the second time notifying when asked.
void ShowInstanceMatrix(CInstance* instance, bool notify) {
    if (IsComponentInstance(instance)) {
        UpdateInstanceStage(instance);
        if (notify) FireNamedSignal("ModifyCurrentScene2", 0);
        return;
    }
    // The caller has already changed the instance's matrix, so without a stage object there is
    // nothing left to update.
    if (!instance->stageObject) return;
    CStagePos object(instance->stageObject);
    // The object still has its old matrix here, so this covers the area it is leaving; after
    // SetMatrix that area could no longer be found from the object.
    RefreshStageObject(&object, false);
    CAffineMatrix matrix;
    MatrixToAffineMatrix(instance->matrix, matrix);
    object.SetMatrix(matrix);
    RefreshStageObject(&object, notify);
}

// The signal carries one instance, so a change of several, or of none, does not fire it.
void FireTransform(const std::vector<CInstance*>& instances) {
    if (instances.size() == 1) FireNamedSignal("Transform", PointerArgument(instances.front()));
}

}  // namespace

std::vector<CInstance*> GetListInstances(const CStageObjectListBase& objects) {
    std::vector<CInstance*> out;
    for (CStagePos pos : objects) {
        CInstance* instance = nullptr;
        // Objects without an instance are dropped, so the result can be shorter than the list.
        if (pos.IsValid()) GetSelItemInstance(instance, pos);
        if (instance) out.push_back(instance);
    }
    return out;
}

// ------------------------------------------------------------ transform

CTransformCommand::CTransformCommand(const CStageObjectListBase& targets, const std::vector<CAffineMatrix>& matrices)
    : CCommand(kType) {
    // Counts targets, not kept instances: if the second of three targets is invalid, the third
    // still gets matrices[2]. The two member vectors grow together, so they share their own index
    // afterwards.
    std::size_t index = 0;
    for (CStagePos pos : targets) {
        CInstance* instance = nullptr;
        if (pos.IsValid()) GetSelItemInstance(instance, pos);
        // A target beyond the end of the matrices is left out of the command.
        if (instance && index < matrices.size()) {
            m_instances.push_back(instance);
            AffineMatrixToMatrix(matrices[index], m_matrices.emplace_back());
        }
        ++index;
    }
}

void CTransformCommand::Exchange() {
    CUpdateLock lock;
    for (std::size_t i = 0; i < m_instances.size(); ++i) {
        std::swap(m_instances[i]->matrix, m_matrices[i]);
        // Passes false so that the scene signal fires once after the loop instead of once per
        // instance.
        ShowInstanceMatrix(m_instances[i], false);
    }
    FireTransform(m_instances);
    FireNamedSignal("ModifyCurrentScene2", 0);
}

bool CTransformCommand::Execute() {
    Exchange();
    return CCommand::Execute();
}

bool CTransformCommand::Unexecute() {
    Exchange();
    return CCommand::Unexecute();
}

bool CTransformCommand::CanMerge(CCommand* next) {
    auto* other = dynamic_cast<CTransformCommand*>(next);
    // The cast is needed because CSetInstanceMatrixCommand has the same type number. The order of
    // instances counts too, as the matrices are paired with them by index.
    return other && other->GetType() == GetType() && other->m_instances == m_instances;
}

CCommand* CTransformCommand::Merge(CCommand* next) {
    if (!CanMerge(next)) return nullptr;
    // After matrices A to B to C, this command holds A, next holds B and C is live. Dropping next
    // makes one undo go from C to A, and redo gives C again. Next is deleted only on success;
    // after a null result it still belongs to the caller.
    delete next;
    return this;
}

// ----------------------------------------------------------------- move

CMoveCommand::CMoveCommand(const CStageObjectListBase& targets, std::int32_t dx, std::int32_t dy)
    : CCommand(kType), m_instances(GetListInstances(targets)), m_dx(dx), m_dy(dy) {}

void CMoveCommand::MoveBy(std::int32_t dx, std::int32_t dy) {
    CUpdateLock lock;
    for (CInstance* instance : m_instances) {
        instance->matrix.translateX += dx;
        instance->matrix.translateY += dy;
        ShowInstanceMatrix(instance, true);
    }
    FireTransform(m_instances);
    GetStageEditor().RepaintNow();
}

bool CMoveCommand::Execute() {
    MoveBy(m_dx, m_dy);
    return CCommand::Execute();
}

bool CMoveCommand::Unexecute() {
    MoveBy(-m_dx, -m_dy);
    return CCommand::Unexecute();
}

bool CMoveCommand::CanMerge(CCommand* next) {
    auto* other = dynamic_cast<CMoveCommand*>(next);
    return other && other->GetType() == GetType() && other->m_instances == m_instances;
}

CCommand* CMoveCommand::Merge(CCommand* next) {
    if (!CanMerge(next)) return nullptr;
    auto* other = static_cast<CMoveCommand*>(next);
    // Offsets of 20 and 30 become 50, so one undo moves back by 50. No instance moves here, since
    // both steps are already applied.
    m_dx += other->m_dx;
    m_dy += other->m_dy;
    delete next;
    return this;
}

// --------------------------------------------------------------- centre

CMoveTransformCenterCommand::CMoveTransformCenterCommand(CStagePos target, const CTwipsPoint& center)
    : CTimelineEditCommand(static_cast<CElement*>(GetContextObjectRoot())), m_center(center) {
    // The base constructor takes no type, so it is set here.
    m_type = kType;
    // An invalid target leaves m_instance null, and Exchange then does nothing, not even swap ids.
    if (target.IsValid()) GetSelItemInstance(m_instance, target);
}

void CMoveTransformCenterCommand::Exchange() {
    if (!m_instance) return;
    CUpdateLock lock;
    {
        // The inner block ends the keeper before the "Transform" signal fires, while the update
        // lock is still held.
        CSelectionKeeper keeper;
        std::swap(m_instance->transformCenterX, m_center.x);
        std::swap(m_instance->transformCenterY, m_center.y);
        // The centre belongs to the content of the root container, so that container and those
        // nested in it change ids with it.
        SwapElementIds();
        RefreshSceneAndRepaint();
    }
    FireNamedSignal("Transform", PointerArgument(m_instance));
}

bool CMoveTransformCenterCommand::Execute() {
    Exchange();
    return CCommand::Execute();
}

bool CMoveTransformCenterCommand::Unexecute() {
    Exchange();
    return CCommand::Unexecute();
}

bool CMoveTransformCenterCommand::CanMerge(CCommand* next) {
    auto* other = dynamic_cast<CMoveTransformCenterCommand*>(next);
    return other && other->GetType() == kType && other->m_instance == m_instance;
}

CCommand* CMoveTransformCenterCommand::Merge(CCommand* next) {
    if (!CanMerge(next)) return nullptr;
    // The ids merge like the centre: this command holds the container's id from before the first
    // move, and the one in between goes with next.
    delete next;
    return this;
}

// ---------------------------------------------------------- one matrix

CSetInstanceMatrixCommand::CSetInstanceMatrixCommand(CInstance* instance, const CAffineMatrix& matrix)
    : CCommand(kType), m_instance(instance) {
    AffineMatrixToMatrix(matrix, m_matrix);
}

// The instance is used unchecked, so the command must be built with a non-null one.
void CSetInstanceMatrixCommand::Exchange() {
    std::swap(m_instance->matrix, m_matrix);
    ShowInstanceMatrix(m_instance, true);
    FireNamedSignal("Transform", PointerArgument(m_instance));
}

bool CSetInstanceMatrixCommand::Execute() {
    Exchange();
    return CCommand::Execute();
}

bool CSetInstanceMatrixCommand::Unexecute() {
    Exchange();
    return CCommand::Unexecute();
}

// --------------------------------------------------------------- colour

CChangeCxformCommand::CChangeCxformCommand(CInstance* instance, std::int32_t colorMode, std::uint32_t fadeColor,
                                           const CFixedCxform& cxform)
    : CCommand(kType), m_instance(instance), m_colorMode(colorMode), m_fadeColor(fadeColor) {
    FixedCxformToCxform(cxform, m_cxform);
}

void CChangeCxformCommand::Exchange() {
    CSelectionKeeper keeper;
    // Exchanged by hand because the instance stores the mode in 8 bits and the command in 32; a
    // mode outside 0 to 255 would not survive the cast.
    const std::int32_t mode = m_instance->colorMode;
    m_instance->colorMode = static_cast<std::uint8_t>(m_colorMode);
    m_colorMode = mode;
    std::swap(m_instance->fadeColor, m_fadeColor);
    std::swap(m_instance->cxform, m_cxform);
    // The instance's own fields are exchanged even when it has no stage object; only the drawing
    // is skipped.
    if (m_instance->stageObject) {
        CStagePos object(m_instance->stageObject);
        CFixedCxform cxform;
        CxformToFixedCxform(m_instance->cxform, cxform);
        object.SetCxform(cxform);
        RefreshStageObject(&object, true);
    }
}

bool CChangeCxformCommand::Execute() {
    Exchange();
    if (!IsFirstExecution()) FireNamedSignal("ChangeCxform", 0);
    return CCommand::Execute();
}

bool CChangeCxformCommand::Unexecute() {
    Exchange();
    FireNamedSignal("ChangeCxform", 0);
    return CCommand::Unexecute();
}

// ----------------------------------------------------------------- fill

namespace {

CElement* SelectedElement(CStagePos object) {
    CInstance* instance = nullptr;
    if (object.IsValid()) GetSelItemInstance(instance, object);
    return GetInstanceElement(instance);
}

}  // namespace

CTransformFillCommand::CTransformFillCommand(CStagePos object, CRenderFill* fill, const CAffineMatrix& matrix)
    : CShapeEditCommand(SelectedElement(object)), m_fill(fill), m_matrix(matrix) {
    m_type = kType;
}

// The fill's matrix has to change before StoreOutline, because the first call encodes the outline
// into the shape and must find the new matrix there. On later runs StoreOutline only swaps the
// stored records, and the block above it brings the live fill into line with them.
void CTransformFillCommand::Exchange() {
    RefreshAllStageObjects();
    if (m_fill) {
        // A copy, taken before SetMatrix replaces the value; the fill offers its matrix through a
        // getter and a setter, so it cannot be swapped directly.
        const CAffineMatrix old = m_fill->GetMatrix();
        m_fill->SetMatrix(m_matrix);
        m_matrix = old;
    }
    StoreOutline();
    SwapElementIds();
    RefreshAllStageObjects();
}

bool CTransformFillCommand::Execute() {
    Exchange();
    return CCommand::Execute();
}

bool CTransformFillCommand::Unexecute() {
    Exchange();
    return CCommand::Unexecute();
}
