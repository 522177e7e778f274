/*
 * Turns the stage editor's edit requests into command objects. Apart from CanShapeTakeFill and
 * AddMovedCopies, the factory methods only build a command and hand its ownership to the caller;
 * they do not execute it. The factory holds no state of its own, so calls may come in any order
 * once InstallEditCommandHooks has registered it with the stage editor.
 */
#include "Tessel/editing/commands/stage_command_factory.h"

#include "Tessel/editing/commands/document_edit.h"
#include "Tessel/editing/commands/element_commands.h"
#include "Tessel/editing/commands/shape_commands.h"
#include "Tessel/editing/commands/text_tool_document.h"
#include "Tessel/editing/commands/transform_commands.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/document/clipboard_blocks.h"
#include "Tessel/model/elements/element.h"

std::unique_ptr<CCommand> CEditCommandFactory::MakeTransform(const CStageObjectList& objects,
                                                             const std::vector<CAffineMatrix>& matrices) {
    return std::make_unique<CTransformCommand>(objects, matrices);
}

std::unique_ptr<CCommand> CEditCommandFactory::MakeBendEdge(const CBendRecord& record, double t,
                                                            const CTwipsPoint& point) {
    // The result can be null, so the caller must test it before use: a t of 0 or 1 names an end of
    // the edge and gives no command, while 0.5 on an edge with length gives one.
    return CBendEdgeCommand::Create(record.object, record.group, record.edge, t, point.x, point.y);
}

std::unique_ptr<CCommand> CEditCommandFactory::MakeMovePoints(const CReshapeRecord& record, const CTwipsPoint& point) {
    // This list lives only until the return. The command keeps its own vector of vertex pointers,
    // so it does not depend on the list afterwards.
    CStageObjectList vertices;
    for (CStagePos vertex : record.points) vertices.Add(vertex);
    return std::make_unique<CMovePointsCommand>(record.object, record.group, vertices, point);
}

std::unique_ptr<CCommand> CEditCommandFactory::MakeMoveControlPoint(const CReshapeRecord& record,
                                                                    const CTwipsPoint& point) {
    return std::make_unique<CMoveControlPointCommand>(record.object, record.group, record.controlPoint, point);
}

std::unique_ptr<CCommand> CEditCommandFactory::MakeDrawShape(CStagePos shape) {
    return std::make_unique<CDrawShapeCommand>(shape);
}

std::unique_ptr<CCommand> CEditCommandFactory::MakeMoveTransformCenter(CStagePos object, std::int32_t x,
                                                                       std::int32_t y) {
    return std::make_unique<CMoveTransformCenterCommand>(object, CTwipsPoint{x, y});
}

std::unique_ptr<CCommand> CEditCommandFactory::MakeStrokeShapes(const CStageObjectList& objects,
                                                                CRenderLineStyle* style) {
    return std::make_unique<CStrokeShapesCommand>(objects, style);
}

std::unique_ptr<CCommand> CEditCommandFactory::MakeFillShapes(const CStageObjectList& objects, CRenderFill* fill,
                                                              bool fit) {
    return std::make_unique<CFillShapesCommand>(objects, fill, fit);
}

std::unique_ptr<CCommand> CEditCommandFactory::MakeTransformFill(CStagePos object, CRenderFill* fill,
                                                                 const CAffineMatrix& matrix) {
    return std::make_unique<CTransformFillCommand>(object, fill, matrix);
}

bool CEditCommandFactory::CanShapeTakeFill(CStagePos object, CStagePos, const CRenderFill* fill) {
    const CElement* element = GetStageObjectElement(object);
    // The null test must come first, since IsKindOf is called through the pointer.
    if (!element || !element->IsKindOf(ElementType::kShape)) return false;
    // Matches the condition under which CFillShapeCommand::Execute refuses. The fill is tested
    // only for null: a shape with two fill styles and an open path takes a null fill, which
    // removes fills, but no other.
    return !fill || IsSingleFillOutline(object) || IsClosedOutline(object);
}

std::unique_ptr<CCommand> CEditCommandFactory::MakeMove(const CStageObjectList& objects, std::int32_t dx,
                                                        std::int32_t dy) {
    return std::make_unique<CMoveCommand>(objects, dx, dy);
}

bool CEditCommandFactory::AddMovedCopies(const CStageObjectList& objects, std::int32_t dx, std::int32_t dy) {
    const std::vector<CInstance*> instances = GetListInstances(objects);
    // False here means that nothing was copied or pasted.
    if (instances.empty()) return false;
    ClipboardBlock block;
    // A failed copy returns before the paste, so a partly written block is never placed. The
    // offset plays no part until the paste.
    if (FAILED(CopyInstancesToBlock(instances, block))) return false;
    return SUCCEEDED(PasteInstancesFromGlobal(block, dx, dy));
}

std::unique_ptr<CCommand> CEditCommandFactory::MakeInsertPoint(CStagePos object, CStagePos group, CStagePos edge,
                                                               std::int32_t x, std::int32_t y) {
    // Null when the nearest point is an end of the edge, so this result needs a test too.
    return CInsertPointCommand::Create(object, group, edge, x, y);
}

std::unique_ptr<CCommand> CEditCommandFactory::MakeReshapePoint(CStagePos object, CStagePos group, CStagePos vertex) {
    return std::make_unique<CReshapePointCommand>(object, group, vertex);
}

void InstallEditCommandHooks() {
    // Static because the editor is given only the address, which must stay valid after this
    // function returns. A second call would register the same object again.
    static CEditCommandFactory factory;
    GetStageEditor().SetCommandFactory(&factory);
    static CTextToolDocument texts;
    SetTextToolDocument(&texts);
}
