#pragma once
// The commands the stage editor's edit operations run. The command classes
// live with the document's editing commands, which link the stage editor;
// they reach the editor by installing a factory (CStageEditor::
// SetCommandFactory). A factory answers null for a command it cannot make;
// the operation then runs nothing and reports failure.
#include <cstdint>
#include <memory>
#include <vector>

#include "Tessel/editor/stage_model.h"
#include "Tessel/editor/stage_object_list.h"
#include "Tessel/model/commands/command.h"

class CRenderFill;
class CRenderLineStyle;

// Type numbers of the commands made here.
enum : std::int32_t {
    kDrawShapeCommandType = 101,
    kTransformCommandType = 103,
    kStrokeShapesCommandType = 105,
    kFillShapesCommandType = 106,
    kMoveTransformCenterCommandType = 108,
    kMovePointsCommandType = 110,
    kMoveControlPointCommandType = 111,
    kBendEdgeCommandType = 136,
};

// What a reshape drag hands over: mode 1 moves the selected points (the
// vertices), mode 2 moves one control point; the object and the group they
// belong to.
struct CReshapeRecord {
    static constexpr int kMovePoints = 1;
    static constexpr int kMoveControlPoint = 2;
    int mode = 0;
    CStagePos object;
    CStagePos group;
    std::vector<CStagePos> points;
    CStagePos controlPoint;
};

// The edge a bend drag grabbed.
struct CBendRecord {
    CStagePos object;
    CStagePos group;
    CStagePos edge;
};

class IStageCommandFactory {
public:
    virtual ~IStageCommandFactory() = default;
    virtual std::unique_ptr<CCommand> MakeTransform(const CStageObjectList& objects,
                                                    const std::vector<CAffineMatrix>& matrices) = 0;
    virtual std::unique_ptr<CCommand> MakeBendEdge(const CBendRecord& record, double t, const CTwipsPoint& point) = 0;
    // The point is in the object's local twips.
    virtual std::unique_ptr<CCommand> MakeMovePoints(const CReshapeRecord& record, const CTwipsPoint& point) = 0;
    virtual std::unique_ptr<CCommand> MakeMoveControlPoint(const CReshapeRecord& record, const CTwipsPoint& point) = 0;
    // The shape object (its content becomes the new symbol's).
    virtual std::unique_ptr<CCommand> MakeDrawShape(CStagePos shape) = 0;
    virtual std::unique_ptr<CCommand> MakeMoveTransformCenter(CStagePos object, std::int32_t x, std::int32_t y) = 0;
    virtual std::unique_ptr<CCommand> MakeStrokeShapes(const CStageObjectList& objects, CRenderLineStyle* style) = 0;
    // fit: each shape receives the fill adapted to it.
    virtual std::unique_ptr<CCommand> MakeFillShapes(const CStageObjectList& objects, CRenderFill* fill, bool fit) = 0;
    virtual std::unique_ptr<CCommand> MakeTransformFill(CStagePos object, CRenderFill* fill,
                                                        const CAffineMatrix& matrix) = 0;
    // Whether the fill can be given to the shape group's region.
    virtual bool CanShapeTakeFill(CStagePos object, CStagePos group, const CRenderFill* fill) = 0;
    // Moves the objects by (dx, dy) twips.
    virtual std::unique_ptr<CCommand> MakeMove(const CStageObjectList&, std::int32_t, std::int32_t) {
        return nullptr;
    }
    // Places copies of the objects moved by (dx, dy) twips as one undoable
    // step; false, nothing changed, when they cannot be copied.
    virtual bool AddMovedCopies(const CStageObjectList&, std::int32_t, std::int32_t) { return false; }
    // The point (x, y) is in the object's local twips.
    virtual std::unique_ptr<CCommand> MakeInsertPoint(CStagePos, CStagePos, CStagePos, std::int32_t, std::int32_t) {
        return nullptr;
    }
    virtual std::unique_ptr<CCommand> MakeReshapePoint(CStagePos, CStagePos, CStagePos) { return nullptr; }
};
