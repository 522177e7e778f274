#pragma once
// Commands that edit a shape element in place through its editable outline:
// fills and lines of many shapes at once, one style entry from the property
// pages, and the Reshape tool's point and edge edits. Each changes the
// outline, stores it back into the element (CShapeEditCommand::StoreOutline:
// encoded the first time, the kept records exchanged after that, so undo
// gives back the element's records exactly) and renews the element's ids,
// once per exchange.
//
// The Reshape commands build every new outline object at construction and
// swap them in and out; whatever is outside the outline when a command is
// destroyed belongs to it and is freed with it. Style references held in
// records are released by the destructors.

#include <cstdint>
#include <memory>
#include <vector>

#include "Tessel/editing/commands/timeline_command.h"
#include "Tessel/editor/stage_model.h"
#include "Tessel/editor/stage_object_list.h"
#include "Tessel/swf/render/render_paint.h"

class CInstance;

// Exactly one style group holding exactly one fill style.
bool IsSingleFillOutline(CStagePos outline);
// Every path of every group ends where it starts.
bool IsClosedOutline(CStagePos outline);
// The element that the instance shown by the stage object places.
CElement* GetStageObjectElement(CStagePos object);

// The outline's stored bounds in a command's two states. A state's bounds
// are computed the first time the command enters it; every later exchange
// gives each state back the bounds it had, so that undo restores them
// exactly and no exchange after the first walks the whole outline.
class COutlineBoundsPair {
public:
    // Before the outline changes: the bounds of the state being left.
    void Leave(const CElement* element, bool executed);
    // After it changed: the bounds of the state entered.
    void Enter(const CElement* element, bool executed);

private:
    CTwipsRect m_bounds[2];
    bool m_known[2] = {false, false};
};

class CFillShapeCommand : public CShapeEditCommand {
public:
    // A null fill removes the fills.
    CFillShapeCommand(CElement* shape, CRenderFill* fill);
    ~CFillShapeCommand() override;
    // False, changing nothing, when a fill is given and the shape is neither
    // single-fill nor closed.
    bool Execute() override;
    bool Unexecute() override;

private:
    struct StyleRecord {
        COutlineGroup* group;
        std::vector<CRef<CRenderFill>> styles;
    };
    struct EdgeRecord {
        COutlineEdge* edge;
        std::int32_t fill1;
        std::int32_t fill0;
    };
    void RecordStyles(COutlineGroup* group);
    void RecordEdge(COutlineEdge* edge);
    void Finish();

    CRef<CRenderFill> m_fill;
    std::vector<StyleRecord> m_styles;
    std::vector<EdgeRecord> m_edges;
};

class CStrokeShapeCommand : public CShapeEditCommand {
public:
    // A null line style removes the lines.
    CStrokeShapeCommand(CElement* shape, CRenderLineStyle* line);
    ~CStrokeShapeCommand() override;
    bool Execute() override;
    bool Unexecute() override;

private:
    struct StyleRecord {
        COutlineGroup* group;
        std::vector<CRef<CRenderLineStyle>> styles;
    };
    struct EdgeRecord {
        COutlineEdge* edge;
        std::int32_t line;
    };
    void RecordStyles(COutlineGroup* group);
    void Stroke();

    CRef<CRenderLineStyle> m_line;
    std::vector<StyleRecord> m_styles;
    std::vector<EdgeRecord> m_edges;
    COutlineBoundsPair m_boundsPair;
};

// The paint bucket and the shape tool page: one child per distinct shape
// element among the targets; a shape placed twice is filled once.
// Both run their children inside an update lock.
class CFillShapesCommand : public CUpdateLockedCommand {
public:
    static constexpr std::int32_t kType = 106;
    // With fit, a gradient or bitmap fill is copied for each shape: a shape
    // whose one fill has the same gradient kind keeps its placement, others
    // get the fill fitted to their bounds.
    CFillShapesCommand(const CStageObjectListBase& targets, CRenderFill* fill, bool fit);
};

class CStrokeShapesCommand : public CUpdateLockedCommand {
public:
    static constexpr std::int32_t kType = 105;
    CStrokeShapesCommand(const CStageObjectListBase& targets, CRenderLineStyle* line);
};

// The fill pages: replaces the group's fill style at the 1-based index, or
// with a null style takes the index off every edge that uses it.
class CChangeFillStyleCommand : public CShapeEditCommand {
public:
    static constexpr std::int32_t kType = 106;
    CChangeFillStyleCommand(CElement* shape, CStagePos group, std::int32_t index, CRenderFill* fill);
    ~CChangeFillStyleCommand() override;
    // "ChangeFillStyle" fires on redo only: the page already shows the change.
    bool Execute() override;
    bool Unexecute() override;

private:
    struct EdgeRecord {
        COutlineEdge* edge;
        std::int32_t fill1;
        std::int32_t fill0;
    };
    void Exchange(bool execute);

    bool m_remove;
    COutlineGroup* m_group;
    std::int32_t m_index;
    CRef<CRenderFill> m_style;
    std::vector<EdgeRecord> m_edges;
};

class CChangeLineStyleCommand : public CShapeEditCommand {
public:
    static constexpr std::int32_t kType = 105;
    CChangeLineStyleCommand(CElement* shape, CStagePos group, std::int32_t index, CRenderLineStyle* line);
    ~CChangeLineStyleCommand() override;
    bool Execute() override;
    bool Unexecute() override;

private:
    struct EdgeRecord {
        COutlineEdge* edge;
        std::int32_t line;
    };
    void Exchange(bool execute);

    bool m_remove;
    COutlineGroup* m_group;
    std::int32_t m_index;
    CRef<CRenderLineStyle> m_style;
    std::vector<EdgeRecord> m_edges;
    COutlineBoundsPair m_boundsPair;
};

// A click of the Reshape tool on an edge splits it at the nearest point.
class CInsertPointCommand : public CShapeEditCommand {
public:
    static constexpr std::int32_t kType = 134;
    // Null when the point nearest to (x, y), in the shape's own coordinates,
    // is an end of the edge (nothing to split).
    static std::unique_ptr<CInsertPointCommand> Create(CStagePos object, CStagePos group, CStagePos edge,
                                                       std::int32_t x, std::int32_t y);
    ~CInsertPointCommand() override;
    bool Execute() override;
    bool Unexecute() override;

private:
    CInsertPointCommand(CElement* shape, COutlineGroup* group, COutlineEdge* edge);

    COutlineGroup* m_group;
    COutlineEdge* m_old;
    COutlineVertex* m_vertex = nullptr;
    COutlineEdge* m_a = nullptr;
    COutlineEdge* m_b = nullptr;
};

// A click of the Reshape tool on a point removes it from every path of its
// group; an inner point's two edges become one straight edge.
class CReshapePointCommand : public CShapeEditCommand {
public:
    static constexpr std::int32_t kType = 135;
    CReshapePointCommand(CStagePos object, CStagePos group, CStagePos vertex);
    ~CReshapePointCommand() override;
    bool Execute() override;
    bool Unexecute() override;

private:
    struct Link {
        COutlineEdge* edge;
        COutlineEdge* after;
    };
    void Exchange(bool execute);
    void Relink(bool execute);

    COutlineGroup* m_group;
    COutlineVertex* m_vertex;
    std::vector<Link> m_removed;
    std::vector<Link> m_added;
    COutlineBoundsPair m_boundsPair;
};

// A drag of the Reshape tool on an edge bends it through the drag's end.
class CBendEdgeCommand : public CShapeEditCommand {
public:
    static constexpr std::int32_t kType = 136;
    // Null when t is not strictly between 0 and 1 or the edge has length 0:
    // no curve through the point exists then.
    static std::unique_ptr<CBendEdgeCommand> Create(CStagePos object, CStagePos group, CStagePos edge, double t,
                                                    std::int32_t x, std::int32_t y);
    ~CBendEdgeCommand() override;
    bool Execute() override;
    bool Unexecute() override;

private:
    CBendEdgeCommand(CElement* shape, COutlineGroup* group, COutlineEdge* old, COutlineEdge* bent);
    void Exchange();

    COutlineGroup* m_group;
    // The edge in the outline and the one this command holds.
    COutlineEdge* m_shown;
    COutlineEdge* m_held;
    COutlineBoundsPair m_boundsPair;
};

// The end of a Reshape drag of a point: all the coincident vertices go to the
// target (in the shape's own coordinates).
class CMovePointsCommand : public CShapeEditCommand {
public:
    static constexpr std::int32_t kType = 110;
    CMovePointsCommand(CStagePos object, CStagePos group, const CStageObjectListBase& vertices,
                       const CTwipsPoint& target);
    bool Execute() override;
    bool Unexecute() override;

private:
    void Exchange();

    COutlineGroup* m_group;
    std::vector<COutlineVertex*> m_vertices;
    CTwipsPoint m_target;
    COutlineBoundsPair m_boundsPair;
    // The edges that meet the moved points: what the stage repaints.
    std::vector<const COutlineEdge*> m_edges;
    bool m_edgesFound = false;
};

class CMoveControlPointCommand : public CShapeEditCommand {
public:
    static constexpr std::int32_t kType = 111;
    CMoveControlPointCommand(CStagePos object, CStagePos group, CStagePos point, const CTwipsPoint& target);
    bool Execute() override;
    bool Unexecute() override;

private:
    void Exchange();

    COutlineGroup* m_group;
    COutlineVertex* m_point;
    CTwipsPoint m_target;
    COutlineBoundsPair m_boundsPair;
    // The edges the control point shapes: what the stage repaints.
    std::vector<const COutlineEdge*> m_edges;
    bool m_edgesFound = false;
};
