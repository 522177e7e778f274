#pragma once
// The stage editor's one-click edits (transform, reshape, draw, stroke,
// fill) made as this library's commands. The stage editor cannot link the
// commands, so the program installs this factory into it at start-up.

#include "Tessel/editor/stage_commands.h"

class CEditCommandFactory : public IStageCommandFactory {
public:
    std::unique_ptr<CCommand> MakeTransform(const CStageObjectList& objects,
                                            const std::vector<CAffineMatrix>& matrices) override;
    std::unique_ptr<CCommand> MakeBendEdge(const CBendRecord& record, double t, const CTwipsPoint& point) override;
    std::unique_ptr<CCommand> MakeMovePoints(const CReshapeRecord& record, const CTwipsPoint& point) override;
    std::unique_ptr<CCommand> MakeMoveControlPoint(const CReshapeRecord& record, const CTwipsPoint& point) override;
    std::unique_ptr<CCommand> MakeDrawShape(CStagePos shape) override;
    std::unique_ptr<CCommand> MakeMoveTransformCenter(CStagePos object, std::int32_t x, std::int32_t y) override;
    std::unique_ptr<CCommand> MakeStrokeShapes(const CStageObjectList& objects, CRenderLineStyle* style) override;
    std::unique_ptr<CCommand> MakeFillShapes(const CStageObjectList& objects, CRenderFill* fill, bool fit) override;
    std::unique_ptr<CCommand> MakeTransformFill(CStagePos object, CRenderFill* fill,
                                                const CAffineMatrix& matrix) override;
    // The object places a shape, and the shape can take a fill: none is
    // given, its one group has one fill style, or all its paths are closed.
    bool CanShapeTakeFill(CStagePos object, CStagePos group, const CRenderFill* fill) override;
    std::unique_ptr<CCommand> MakeMove(const CStageObjectList& objects, std::int32_t dx, std::int32_t dy) override;
    // Writes the objects' instances into a memory block and places its
    // instances again, moved and renamed as copies, as one command.
    bool AddMovedCopies(const CStageObjectList& objects, std::int32_t dx, std::int32_t dy) override;
    std::unique_ptr<CCommand> MakeInsertPoint(CStagePos object, CStagePos group, CStagePos edge, std::int32_t x,
                                              std::int32_t y) override;
    std::unique_ptr<CCommand> MakeReshapePoint(CStagePos object, CStagePos group, CStagePos vertex) override;
};

// Gives the process-wide stage editor the editing commands (once a process;
// the factory lives as long as the process).
// Process-wide: the stage editor (editor layer) is one for the process and
// makes its commands through this factory, which it cannot include; called
// once at start-up.
void InstallEditCommandHooks();
