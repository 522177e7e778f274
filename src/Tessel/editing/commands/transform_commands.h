#pragma once
// Commands that change where and how placed instances are drawn: their
// matrices (several at once, a translation, one matrix), transform centre
// and colour transform, and the matrix of a gradient or bitmap fill inside
// a shape. Each keeps the other state and exchanges it with the live one, so
// Execute and Unexecute run one routine.
//
// Matrices are exchanged in the instance's own CMatrix, the one the document
// saves, and the stage object is rebuilt from it: a stage object may show a
// component at another scale than its instance records.
//
// Consecutive transforms, moves or transform-centre moves of the same
// instances merge into one undo step, with no time window: two drags or two
// arrow-key nudges of the same selection undo together.

#include <cstdint>
#include <vector>

#include "Tessel/core/geometry/affine_matrix.h"
#include "Tessel/core/values/cxform.h"
#include "Tessel/core/values/matrix.h"
#include "Tessel/editing/commands/timeline_command.h"
#include "Tessel/editor/stage_model.h"
#include "Tessel/editor/stage_object_list.h"
#include "Tessel/swf/render/render_paint.h"

class CFixedCxform;
class CInstance;

// The instances the listed stage objects show, in list order.
std::vector<CInstance*> GetListInstances(const CStageObjectListBase& objects);

class CTransformCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 103;
    // One new matrix per target, in target order.
    CTransformCommand(const CStageObjectListBase& targets, const std::vector<CAffineMatrix>& matrices);
    bool Execute() override;
    bool Unexecute() override;
    // True when next is a transform (not a single-matrix change) of the same
    // instances in the same order.
    bool CanMerge(CCommand* next) override;
    // Keeps the matrices from before the first of the two.
    CCommand* Merge(CCommand* next) override;
    const std::vector<CInstance*>& GetInstances() const { return m_instances; }

private:
    void Exchange();

    std::vector<CInstance*> m_instances;
    std::vector<CMatrix> m_matrices;
};

class CMoveCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 125;
    CMoveCommand(const CStageObjectListBase& targets, std::int32_t dx, std::int32_t dy);
    bool Execute() override;
    bool Unexecute() override;
    // True when next moves the same instances in the same order.
    bool CanMerge(CCommand* next) override;
    // Adds next's offset to its own.
    CCommand* Merge(CCommand* next) override;

private:
    void MoveBy(std::int32_t dx, std::int32_t dy);

    std::vector<CInstance*> m_instances;
    std::int32_t m_dx;
    std::int32_t m_dy;
};

class CMoveTransformCenterCommand : public CTimelineEditCommand {
public:
    static constexpr std::int32_t kType = 108;
    CMoveTransformCenterCommand(CStagePos target, const CTwipsPoint& center);
    bool Execute() override;
    bool Unexecute() override;
    // True when next moves the same instance's centre.
    bool CanMerge(CCommand* next) override;
    // Keeps the centre from before the first of the two.
    CCommand* Merge(CCommand* next) override;

private:
    void Exchange();

    CInstance* m_instance = nullptr;
    CTwipsPoint m_center;
};

class CSetInstanceMatrixCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 103;
    CSetInstanceMatrixCommand(CInstance* instance, const CAffineMatrix& matrix);
    bool Execute() override;
    bool Unexecute() override;

private:
    void Exchange();

    CInstance* m_instance;
    CMatrix m_matrix;
};

class CChangeCxformCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 104;
    CChangeCxformCommand(CInstance* instance, std::int32_t colorMode, std::uint32_t fadeColor,
                         const CFixedCxform& cxform);
    // "ChangeCxform" fires on redo only: the page already shows the change.
    bool Execute() override;
    bool Unexecute() override;

private:
    void Exchange();

    CInstance* m_instance;
    std::int32_t m_colorMode;
    CCxform m_cxform;
    std::uint32_t m_fadeColor;
};

class CTransformFillCommand : public CShapeEditCommand {
public:
    static constexpr std::int32_t kType = 138;
    // The fill of the outline of the element that the selected object's
    // instance places; the command holds a reference to it.
    CTransformFillCommand(CStagePos object, CRenderFill* fill, const CAffineMatrix& matrix);
    bool Execute() override;
    bool Unexecute() override;

private:
    void Exchange();

    CRef<CRenderFill> m_fill;
    CAffineMatrix m_matrix;
};
