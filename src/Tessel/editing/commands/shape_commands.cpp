/*
 * Undoable edits of shape outlines: fills and line styles are replaced or removed, and edges are
 * split, joined, bent or moved by their points. The commands change the outline in place, then
 * write it back, swap the element ids and repaint. Edits that can change the extent also exchange
 * the stored bounds, most of them through ExchangeOutline. Undo works on raw pointers to groups,
 * edges and vertices, so it relies on the outline being in the state the command left. Execute and
 * Unexecute call the CCommand base last, because the exchanges and destructors read IsExecuted to
 * tell which state they are in.
 */
#include "Tessel/editing/commands/shape_commands.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "Tessel/core/geometry/curves.h"
#include "Tessel/core/values/truncate.h"
#include "Tessel/editing/commands/stage_refresh.h"
#include "Tessel/editor/outline_geometry.h"
#include "Tessel/editor/shape_builders.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/element_refs.h"
#include "Tessel/editor/stage/shape_drawing.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/progress.h"
#include "Tessel/model/elements/shape_element.h"

namespace {

// Signals carry a number as argument, so a pointer is passed as an integer.
long PointerArgument(const void* p) { return static_cast<long>(reinterpret_cast<std::intptr_t>(p)); }

// Does nothing for an unset or empty outline, so callers can pass the result of OutlineOf
// unchecked. The iterator advances after f returns, so f must not take out the group it is given.
template <class F>
void ForEachGroup(CStagePos outline, F f) {
    if (!outline.IsValid() || !outline.Content()) return;
    for (CStagePos group = outline.GetGroupsBegin(); group != outline.GetGroupsEnd(); ++group) f(group.Group());
}

// A path is a ring of edges closed by a head that is not an edge of the shape itself; the walk
// stops on reaching the head again or a null link. pathNext is read after f returns, so f may
// change styles but must not unlink the edge.
template <class F>
void ForEachPathEdge(CStagePos path, F f) {
    COutlineEdge* head = path.PathHead();
    for (COutlineEdge* edge = head->pathNext; edge && edge != head; edge = edge->pathNext) f(edge);
}

template <class F>
void ForEachEdge(COutlineGroup* group, F f) {
    for (CStagePos path = group->GetPathsBegin(); path != group->GetPathsEnd(); ++path) ForEachPathEdge(path, f);
}

// Null means the edge is straight, and callers use it as that test. The cast is valid only for the
// curved kind, so the kind is checked first.
COutlineVertex* ControlOf(const COutlineEdge* edge) {
    return edge->kind == kEdgeCurved ? static_cast<const COutlineCurvedEdge*>(edge)->control : nullptr;
}

// Frees an edge that is outside the outline, with its control point.
void FreeDetachedEdge(COutlineEdge* edge) {
    if (!edge) return;
    CStagePos pos(edge);
    if (edge->kind == kEdgeCurved) {
        // The control point is reached through the edge, so it has to be fetched before the edge
        // is deleted. The start and end vertices are left alone because neighbouring edges can
        // share them.
        CStagePos control(ControlOf(edge));
        if (control.IsSet()) DeleteControlPoint(control);
        DeleteCurvedEdge(pos);
    } else {
        DeleteStraightEdge(pos);
    }
}

// A null element gives an unset position, which HasOutline and ForEachGroup both turn away.
CStagePos OutlineOf(const CElement* element) { return element ? GetElementOutline(element) : CStagePos(); }

bool HasOutline(CStagePos outline) { return outline.IsValid() && outline.Content(); }

CStagePos EdgePos(COutlineEdge* edge) { return CStagePos(edge); }

// The part of an outline an edit may paint differently, in the outline's
// own twips: the hulls of the edges it changes (an edge lies within the
// triangle of its ends and control point, and a fill changes only between
// an edge's old and new course), and the widest line they may be drawn
// with.
class CChangedArea {
public:
    // The first point sets the whole rectangle, since m_area holds nothing to compare with until
    // then. Adding (10, 20) and then (-5, 40) gives x from -5 to 10 and y from 20 to 40.
    void AddPoint(std::int32_t x, std::int32_t y) {
        if (!m_any) {
            m_area.Set(x, y, x, y);
            m_any = true;
            return;
        }
        m_area.xmin = std::min(m_area.xmin, x);
        m_area.xmax = std::max(m_area.xmax, x);
        m_area.ymin = std::min(m_area.ymin, y);
        m_area.ymax = std::max(m_area.ymax, y);
    }
    void AddEdge(const COutlineEdge* edge) {
        AddPoint(edge->start->x, edge->start->y);
        AddPoint(edge->end->x, edge->end->y);
        if (const COutlineVertex* control = ControlOf(edge)) AddPoint(control->x, control->y);
    }
    // Takes the corners in either order: a rectangle with xmin above xmax still adds its true
    // extremes.
    void AddRect(const CTwipsRect& rect) {
        AddPoint(std::min(rect.xmin, rect.xmax), std::min(rect.ymin, rect.ymax));
        AddPoint(std::max(rect.xmin, rect.xmax), std::max(rect.ymin, rect.ymax));
    }
    // The outline's stored bounds (they hold its lines' half widths).
    void AddOutline(CStagePos outline) {
        if (!HasOutline(outline)) return;
        CTwipsRect bounds;
        outline.GetBounds(bounds);
        AddRect(bounds);
    }
    // Style tables are numbered from 1, because 0 on an edge means no line. The width only grows,
    // so calls before and after a change leave the wider of the two.
    void AddLines(const COutlineGroup* group) {
        for (int i = 1; i <= group->lineStyles.GetCount(); ++i)
            if (const CRenderLineStyle* line = group->lineStyles.GetAt(i))
                m_lineWidth = std::max(m_lineWidth, line->GetWidth());
    }
    void AddLinesOf(CStagePos outline) {
        ForEachGroup(outline, [this](COutlineGroup* group) { AddLines(group); });
    }
    // Repaints the area wherever the stage shows the element's outline.
    void Refresh(const CElement* element) const {
        // The outline is looked up at the time of the call, after the edit has been stored. With
        // no point added there is no area, and nothing is repainted.
        const CStagePos outline = OutlineOf(element);
        if (m_any && HasOutline(outline)) RefreshOutlineArea(outline.Content(), m_area, m_lineWidth);
    }

private:
    // False until the first point arrives; m_area must not be read before that.
    bool m_any = false;
    CTwipsRect m_area;
    std::int32_t m_lineWidth = 0;
};

// The exchange of the commands that can change the outline's extent: the
// outline changed, given the bounds of the state entered, written back; new
// ids; the stage repainted where the change may show, which `area` adds to
// its argument before the change and after it, repaints held meanwhile.
template <class Area, class Change>
void ExchangeOutline(CShapeEditCommand& command, COutlineBoundsPair& bounds, CElement* element, bool entering,
                     Area area, Change change) {
    CUpdateLock lock;
    CChangedArea changed;
    area(changed);
    // The state being left is the opposite of the one entered, hence the negation. On a first
    // execute, Leave files the current bounds under false and Enter finds none under true, so it
    // computes them. On undo the roles turn round, and the bounds filed under false are set again.
    bounds.Leave(element, !entering);
    change();
    bounds.Enter(element, entering);
    area(changed);
    command.StoreOutline();
    command.SwapElementIds();
    changed.Refresh(element);
}

// The whole outline, as its bounds and lines stand.
auto WholeOutline(const CElement* element) {
    // ExchangeOutline calls this twice, so the outline is looked up inside the lambda. The second
    // call reads the bounds Enter has just set, which is why Enter has to run before it.
    return [element](CChangedArea& changed) {
        const CStagePos outline = OutlineOf(element);
        changed.AddOutline(outline);
        changed.AddLinesOf(outline);
    };
}

}  // namespace

// Both arrays are indexed by the executed flag: 0 is the state before the edit and 1 the state
// after it. The bounds are read as they stand, so this must run before the outline is changed.
void COutlineBoundsPair::Leave(const CElement* element, bool executed) {
    const CStagePos outline = OutlineOf(element);
    if (!HasOutline(outline)) return;
    outline.GetBounds(m_bounds[executed]);
    m_known[executed] = true;
}

void COutlineBoundsPair::Enter(const CElement* element, bool executed) {
    CStagePos outline = OutlineOf(element);
    if (!HasOutline(outline)) return;
    // Bounds are computed only on the first entry to a state that was not recorded by Leave. Later
    // undos and redos set the recorded values again, so undo gives back the exact bounds from
    // before the edit instead of a fresh computation.
    if (!m_known[executed]) {
        outline.ComputeBounds(m_bounds[executed]);
        m_known[executed] = true;
    }
    outline.SetBounds(m_bounds[executed]);
}

// True for exactly one group holding exactly one fill style. The test against the end comes first
// because Next and Group need an existing group.
bool IsSingleFillOutline(CStagePos outline) {
    if (!outline.IsValid() || !outline.Content()) return false;
    CStagePos first = outline.GetGroupsBegin();
    return first != outline.GetGroupsEnd() && first.Next() == outline.GetGroupsEnd() &&
           first.Group()->fillStyles.GetCount() == 1;
}

// Compares the last edge's end with the first edge's start by coordinates, so two separate
// vertices at one place count as closed. Empty paths are passed over, and an outline without
// groups or paths counts as closed.
bool IsClosedOutline(CStagePos outline) {
    bool closed = true;
    ForEachGroup(outline, [&](COutlineGroup* group) {
        for (CStagePos path = group->GetPathsBegin(); path != group->GetPathsEnd(); ++path) {
            const COutlineEdge* head = path.PathHead();
            const COutlineEdge* first = head->pathNext;
            // The ring holds only its head, so this path has no edges to compare.
            if (first == head) continue;
            const COutlineEdge* last = head->pathPrev;
            if (last->end->x != first->start->x || last->end->y != first->start->y) closed = false;
        }
    });
    return closed;
}

CElement* GetStageObjectElement(CStagePos object) {
    CInstance* instance = nullptr;
    if (object.IsValid()) GetSelItemInstance(instance, object);
    return GetInstanceElement(instance);
}

// ---------------------------------------------------------------- fill

CFillShapeCommand::CFillShapeCommand(CElement* shape, CRenderFill* fill) : CShapeEditCommand(shape), m_fill(fill) {}

CFillShapeCommand::~CFillShapeCommand() = default;

// Keeps the styles in table order from 1. Adding them back in the same order restores the numbers
// that the edges refer to.
void CFillShapeCommand::RecordStyles(COutlineGroup* group) {
    StyleRecord& record = m_styles.emplace_back();
    record.group = group;
    for (int i = 1; i <= group->fillStyles.GetCount(); ++i) record.styles.emplace_back(group->fillStyles.GetAt(i));
}

// Must be called before the edge's fills are changed, as it keeps the values found there.
void CFillShapeCommand::RecordEdge(COutlineEdge* edge) { m_edges.push_back({edge, edge->fill1, edge->fill0}); }

// Ends both execute and undo. A fill does not move the outline's extent, so one reading of the
// bounds after the change covers the repaint, and no bounds are exchanged.
void CFillShapeCommand::Finish() {
    StoreOutline();
    SwapElementIds();
    CChangedArea changed;
    WholeOutline(m_container)(changed);
    changed.Refresh(m_container);
}

// Chooses between three cases. Without a fill, edges lose their fill numbers and the tables are
// emptied. With one fill style in the whole outline, only that style is replaced. Otherwise a
// closed outline gets the new fill as the single style of its groups. An open outline with no
// single fill is refused.
bool CFillShapeCommand::Execute() {
    const CStagePos outline = OutlineOf(m_container);
    // A redo records everything afresh, so entries from an earlier run must not remain.
    m_styles.clear();
    m_edges.clear();
    if (!m_fill) {
        ForEachGroup(outline, [&](COutlineGroup* group) {
            if (group->fillStyles.GetCount() == 0) return;
            ForEachEdge(group, [&](COutlineEdge* edge) {
                if (edge->fill1 == 0 && edge->fill0 == 0) return;
                RecordEdge(edge);
                // Both sides go to 0, meaning no fill, before the table is emptied below, so no
                // edge visited here is left with the number of a style that is gone.
                edge->fill1 = edge->fill0 = 0;
            });
            RecordStyles(group);
            group->fillStyles.RemoveAll();
        });
    } else if (IsSingleFillOutline(outline)) {
        COutlineGroup* group = outline.GetGroupsBegin().Group();
        RecordStyles(group);
        group->fillStyles.RemoveAll();
        // The new fill takes number 1, the number the replaced one had. The edges therefore stay
        // as they are and none has to be recorded.
        group->fillStyles.Add(m_fill.Get());
    } else if (IsClosedOutline(outline)) {
        ForEachGroup(outline, [&](COutlineGroup* group) {
            // Recorded even when empty, so that undo takes the new fill out again.
            RecordStyles(group);
            group->fillStyles.RemoveAll();
            group->fillStyles.Add(m_fill.Get());
            // A group without paths has no edges to renumber; its style table has been recorded
            // and replaced all the same.
            if (group->GetPathsBegin() == group->GetPathsEnd()) return;
            ForEachPathEdge(group->GetPathsBegin(), [&](COutlineEdge* edge) {
                // An edge that already has the new fill's number on the one side and 0 on the
                // other needs no change and no record.
                if (edge->fill1 == 1 && edge->fill0 == 0) return;
                RecordEdge(edge);
                edge->fill1 = 1;
                edge->fill0 = 0;
            });
        });
    } else {
        // Returns before the first change, with both record lists empty and the command not marked
        // executed. Unexecute tests that mark and then skips the restoring.
        return false;
    }
    Finish();
    return CCommand::Execute();
}

bool CFillShapeCommand::Unexecute() {
    // A child that failed to execute changed nothing to take back.
    if (!IsExecuted()) return CCommand::Unexecute();
    for (StyleRecord& record : m_styles) {
        // The table is emptied first so that the fill added by Execute is gone and the old styles
        // get their former numbers: the third one recorded is number 3 again, as the restored
        // edges expect.
        record.group->fillStyles.RemoveAll();
        for (auto& style : record.styles) record.group->fillStyles.Add(style.Get());
    }
    for (const EdgeRecord& record : m_edges) {
        record.edge->fill1 = record.fill1;
        record.edge->fill0 = record.fill0;
    }
    m_styles.clear();
    m_edges.clear();
    Finish();
    return CCommand::Unexecute();
}

// -------------------------------------------------------------- stroke

CStrokeShapeCommand::CStrokeShapeCommand(CElement* shape, CRenderLineStyle* line)
    : CShapeEditCommand(shape), m_line(line) {}

CStrokeShapeCommand::~CStrokeShapeCommand() = default;

// As for fills, the styles are kept in table order so that undo gives them back the numbers the
// edges use.
void CStrokeShapeCommand::RecordStyles(COutlineGroup* group) {
    StyleRecord& record = m_styles.emplace_back();
    record.group = group;
    for (int i = 1; i <= group->lineStyles.GetCount(); ++i) record.styles.emplace_back(group->lineStyles.GetAt(i));
}

// The stored bounds include half the line width, so a new line can widen the outline. That is why
// strokes go through ExchangeOutline while fills do not.
bool CStrokeShapeCommand::Execute() {
    ExchangeOutline(*this, m_boundsPair, m_container, true, WholeOutline(m_container), [this] { Stroke(); });
    return CCommand::Execute();
}

// Leaves the groups with the one line style, number 1, or with none, number 0. With a line given,
// an edge at 0 is recorded as 0 and set to 1, while an edge already at 1 is not recorded, since
// its number now names the new style.
void CStrokeShapeCommand::Stroke() {
    m_styles.clear();
    m_edges.clear();
    const std::int32_t index = m_line ? 1 : 0;
    ForEachGroup(OutlineOf(m_container), [&](COutlineGroup* group) {
        // A group without lines is recorded too, so that undo takes the
        // added line style out of its table again.
        if (!m_line && group->lineStyles.GetCount() == 0) return;
        RecordStyles(group);
        group->lineStyles.RemoveAll();
        if (m_line) group->lineStyles.Add(m_line.Get());
        ForEachEdge(group, [&](COutlineEdge* edge) {
            if (edge->line == index) return;
            m_edges.push_back({edge, edge->line});
            edge->line = index;
        });
    });
}

bool CStrokeShapeCommand::Unexecute() {
    ExchangeOutline(*this, m_boundsPair, m_container, false, WholeOutline(m_container), [this] {
        for (StyleRecord& record : m_styles) {
            record.group->lineStyles.RemoveAll();
            for (auto& style : record.styles) record.group->lineStyles.Add(style.Get());
        }
        // Restored after the tables, so the old numbers refer to the old styles again. The records
        // are then dropped because a redo makes new ones.
        for (const EdgeRecord& record : m_edges) record.edge->line = record.line;
        m_styles.clear();
        m_edges.clear();
    });
    return CCommand::Unexecute();
}

// ---------------------------------------------------------- composites

namespace {

// The distinct shape elements of the targets whose content is an outline
// and that pass the test, in target order, with the stage object of each.
template <class Test>
std::vector<std::pair<CStagePos, CElement*>> DistinctShapeTargets(const CStageObjectListBase& targets, Test test) {
    std::vector<std::pair<CStagePos, CElement*>> out;
    for (CStagePos pos : targets) {
        // The content flag is checked before the caller's test, because the tests passed in read
        // the position as an outline.
        if (!pos.IsValid() || !(pos.GetContentFlags() & kContentOutline) || !test(pos)) continue;
        CElement* element = GetStageObjectElement(pos);
        if (!element || !element->IsKindOf(ElementType::kShape)) continue;
        // Several stage objects may show one element. Without this check the composite would edit
        // that element once per object; the first object found is the one kept, and its bounds and
        // fill are the ones used for fitting.
        if (std::any_of(out.begin(), out.end(), [&](const auto& t) { return t.second == element; })) continue;
        out.emplace_back(pos, element);
    }
    return out;
}

bool IsBitmapFill(int type) { return type == kRenderFillClampedBitmap || type == kRenderFillTiledBitmap; }

}  // namespace

// A null fill clears fills and suits any outline. For a real fill the filter repeats the
// conditions of CFillShapeCommand::Execute, so shapes that would be refused there get no child
// command.
CFillShapesCommand::CFillShapesCommand(const CStageObjectListBase& targets, CRenderFill* fill, bool fit) {
    m_type = kType;
    auto kept = DistinctShapeTargets(targets, [&](CStagePos pos) {
        return !fill || IsSingleFillOutline(pos) || IsClosedOutline(pos);
    });
    for (auto& [pos, element] : kept) {
        CRef<CRenderFill> applied(fill);
        if (fit && HasFillMatrix(fill)) {
            // Cloned because a separate matrix is set for each shape; the caller's fill stays
            // unchanged.
            applied.Reset(fill->Clone());
            const CRenderFill* present =
                IsSingleFillOutline(pos) ? pos.GetGroupsBegin().Group()->fillStyles.GetAt(1) : nullptr;
            // A shape whose only fill has the same type as the new one keeps its present matrix,
            // so the placement of the fill survives a change of its other settings. Bitmap fills
            // are left out of this and are fitted to the shape's bounds, as are fills of a
            // different type.
            if (present && present->GetFillType() == fill->GetFillType() && !IsBitmapFill(fill->GetFillType())) {
                applied->SetMatrix(present->GetMatrix());
            } else {
                CTwipsRect bounds;
                pos.GetBounds(bounds);
                FitFillStyleToRect(applied.Get(), bounds);
            }
        }
        AppendCommand(std::make_unique<CFillShapeCommand>(element, applied.Get()));
    }
}

// Unlike fills, lines need no closed outline, so the test accepts all outline shapes. A null line
// gives children that remove the lines.
CStrokeShapesCommand::CStrokeShapesCommand(const CStageObjectListBase& targets, CRenderLineStyle* line) {
    m_type = kType;
    for (auto& target : DistinctShapeTargets(targets, [](CStagePos) { return true; }))
        AppendCommand(std::make_unique<CStrokeShapeCommand>(target.second, line));
}


// --------------------------------------------------------- style pages

namespace {

// The page commands' common end: write back, new ids, repaint, notify.
void FinishPageEdit(CShapeEditCommand& command) {
    // The callers hold an update lock across this. The signal comes last, when the outline is
    // stored and has its new ids.
    command.StoreOutline();
    command.SwapElementIds();
    RepaintStage();
    FireNamedSignal("ModifyCurrentScene2", 0);
}

}  // namespace

// Whether this is a removal is settled here and kept in m_remove, because m_style is exchanged on
// later runs. The index counts from 1.
CChangeFillStyleCommand::CChangeFillStyleCommand(CElement* shape, CStagePos group, std::int32_t index,
                                                 CRenderFill* fill)
    : CShapeEditCommand(shape), m_remove(fill == nullptr), m_group(group.Group()), m_index(index), m_style(fill) {
    m_type = kType;
}

CChangeFillStyleCommand::~CChangeFillStyleCommand() = default;

// Replacing is its own inverse: m_style holds whichever style is not in the table, so a second
// call puts the first one back. An index outside the table leaves the styles alone. Removing only
// sets edge numbers to 0 and keeps the style in the table, so the numbers of the other styles stay
// valid.
void CChangeFillStyleCommand::Exchange(bool execute) {
    CUpdateLock lock;
    if (!m_remove) {
        if (m_index >= 1 && m_index <= m_group->fillStyles.GetCount()) {
            // Holds the old style before SetAt overwrites its place, so that it is still there for
            // undo.
            CRef<CRenderFill> taken(m_group->fillStyles.GetAt(m_index));
            m_group->fillStyles.SetAt(m_index, m_style.Get());
            m_style = std::move(taken);
        }
    } else if (execute) {
        m_edges.clear();
        ForEachEdge(m_group, [&](COutlineEdge* edge) {
            if (edge->fill1 != m_index && edge->fill0 != m_index) return;
            // Both sides are recorded before either is changed, and each is then tested alone.
            // Removing style 2 from an edge with fill1 2 and fill0 1 leaves 0 and 1, and undo
            // brings back 2 and 1.
            m_edges.push_back({edge, edge->fill1, edge->fill0});
            if (edge->fill1 == m_index) edge->fill1 = 0;
            if (edge->fill0 == m_index) edge->fill0 = 0;
        });
    } else {
        for (const EdgeRecord& record : m_edges) {
            record.edge->fill1 = record.fill1;
            record.edge->fill0 = record.fill0;
        }
        m_edges.clear();
    }
    FinishPageEdit(*this);
}

bool CChangeFillStyleCommand::Execute() {
    Exchange(true);
    // Only a redo sends this signal from Execute; the first execution does not, while undo sends
    // it each time.
    if (!IsFirstExecution()) FireNamedSignal("ChangeFillStyle", PointerArgument(m_container));
    return CCommand::Execute();
}

bool CChangeFillStyleCommand::Unexecute() {
    Exchange(false);
    FireNamedSignal("ChangeFillStyle", PointerArgument(m_container));
    return CCommand::Unexecute();
}

CChangeLineStyleCommand::CChangeLineStyleCommand(CElement* shape, CStagePos group, std::int32_t index,
                                                 CRenderLineStyle* line)
    : CShapeEditCommand(shape), m_remove(line == nullptr), m_group(group.Group()), m_index(index), m_style(line) {
    m_type = kType;
}

CChangeLineStyleCommand::~CChangeLineStyleCommand() = default;

// Works like the fill version, but a change of line width can alter the extent, so the bounds are
// exchanged around it. No changed area is gathered because FinishPageEdit repaints the whole
// stage.
void CChangeLineStyleCommand::Exchange(bool execute) {
    CUpdateLock lock;
    m_boundsPair.Leave(m_container, !execute);
    if (!m_remove) {
        if (m_index >= 1 && m_index <= m_group->lineStyles.GetCount()) {
            CRef<CRenderLineStyle> taken(m_group->lineStyles.GetAt(m_index));
            m_group->lineStyles.SetAt(m_index, m_style.Get());
            m_style = std::move(taken);
        }
    } else if (execute) {
        m_edges.clear();
        ForEachEdge(m_group, [&](COutlineEdge* edge) {
            if (edge->line != m_index) return;
            m_edges.push_back({edge, edge->line});
            // Only the edges stop using the style. It keeps its place in the table, so undo needs
            // nothing but the edge numbers.
            edge->line = 0;
        });
    } else {
        for (const EdgeRecord& record : m_edges) record.edge->line = record.line;
        m_edges.clear();
    }
    m_boundsPair.Enter(m_container, execute);
    FinishPageEdit(*this);
}

bool CChangeLineStyleCommand::Execute() {
    Exchange(true);
    if (!IsFirstExecution()) FireNamedSignal("ChangeLineStyle", PointerArgument(m_container));
    return CCommand::Execute();
}

bool CChangeLineStyleCommand::Unexecute() {
    Exchange(false);
    FireNamedSignal("ChangeLineStyle", PointerArgument(m_container));
    return CCommand::Unexecute();
}

// --------------------------------------------------------- insert point


CInsertPointCommand::CInsertPointCommand(CElement* shape, COutlineGroup* group, COutlineEdge* edge)
    : CShapeEditCommand(shape), m_group(group), m_old(edge) {
    m_type = kType;
}

// Prepares the split without touching the outline: the vertex and two halves are created detached,
// and Execute links them in. The position is taken in the outline's own coordinates; no object
// matrix is applied here. Returns null when the shape, group or edge is missing or the edge cannot
// be split at this point.
std::unique_ptr<CInsertPointCommand> CInsertPointCommand::Create(CStagePos object, CStagePos group, CStagePos edge,
                                                                 std::int32_t x, std::int32_t y) {
    CElement* shape = GetStageObjectElement(object);
    if (!shape || !group.IsValid() || !edge.IsSet()) return nullptr;
    COutlineEdge* old = edge.Edge();
    const QuadCurve curve = EdgeCurve(old);
    double t = 0.0;
    QuadCurveNearestPoint(IntPoint{x, y}, curve, t);
    IntPoint p;
    // The point is rounded to whole twips, so a t strictly between 0 and 1 can still land on an
    // end of the curve. That is why the ends are compared by coordinates and not by t.
    QuadCurvePointAt(curve, t, p);
    // A point on an end would leave an edge of length 0.
    if ((p.x == curve.x0 && p.y == curve.y0) || (p.x == curve.x1 && p.y == curve.y1)) return nullptr;
    // Allows a little rounding error at both ends. Written as a negated range, it also turns away
    // a t that is not a number.
    if (!(t > -0.000001 && t < 1.000001)) return nullptr;

    std::unique_ptr<CInsertPointCommand> command(new CInsertPointCommand(shape, group.Group(), old));
    CStagePos vertex, a, b;
    NewOutlineVertex(vertex, p.x, p.y);
    const CStagePos start(old->start), end(old->end);
    if (old->kind == kEdgeCurved) {
        // Splits the curve at t so that both halves together follow the old course. The first
        // control point lies t of the way from the start to the old control point, the second t of
        // the way from there to the end. With x values 0, 100, 200 and t = 0.25 the control points
        // get 25 and 125, and the split point lies at 50. The differences are taken as doubles so
        // that they cannot overflow 32 bits.
        const auto split = [t](std::int32_t from, std::int32_t to) {
            return TruncToInt32(from + t * (static_cast<double>(to) - from));
        };
        CStagePos c1, c2;
        NewControlPoint(c1, split(curve.x0, curve.cx), split(curve.y0, curve.cy));
        NewControlPoint(c2, TruncToInt32(curve.x1 - (1 - t) * (static_cast<double>(curve.x1) - curve.cx)),
                        TruncToInt32(curve.y1 - (1 - t) * (static_cast<double>(curve.y1) - curve.cy)));
        NewCurvedEdge(a, start, c1, vertex, old->line, old->fill1, old->fill0);
        NewCurvedEdge(b, vertex, c2, end, old->line, old->fill1, old->fill0);
    } else {
        // The halves share the old edge's end vertices and take over its line and both fills.
        NewStraightEdge(a, start, vertex, old->line, old->fill1, old->fill0);
        NewStraightEdge(b, vertex, end, old->line, old->fill1, old->fill0);
    }
    command->m_vertex = vertex.Vertex();
    command->m_a = a.Edge();
    command->m_b = b.Edge();
    return command;
}

// Frees whatever is outside the outline: the old edge after execute, or the two halves and the new
// vertex when not executed or undone.
CInsertPointCommand::~CInsertPointCommand() {
    if (IsExecuted()) {
        FreeDetachedEdge(m_old);
    } else {
        FreeDetachedEdge(m_a);
        FreeDetachedEdge(m_b);
        CStagePos vertex(m_vertex);
        DeleteOutlineVertex(vertex);
    }
}

bool CInsertPointCommand::Execute() {
    // Read before unlinking, as it marks the place where the halves go.
    COutlineEdge* previous = m_old->pathPrev;
    COutlineEdge::Unlink(EdgePos(m_old));
    if (COutlineVertex* control = ControlOf(m_old)) {
        // If the old edge is curved, both halves were made curved too, so their control points
        // exist.
        m_group->RemoveControlPoint(CStagePos(control));
        m_group->AddControlPoint(CStagePos(ControlOf(m_a)));
        m_group->AddControlPoint(CStagePos(ControlOf(m_b)));
    }
    m_group->AddVertex(CStagePos(m_vertex));
    m_group->LinkEdge(EdgePos(m_a), EdgePos(previous));
    // Linked after the first half, which turns previous, old, next into previous, a, b, next.
    m_group->LinkEdge(EdgePos(m_b), EdgePos(m_a));
    StoreOutline();
    SwapElementIds();
    GetStageEditor().RepaintNow();
    return CCommand::Execute();
}

bool CInsertPointCommand::Unexecute() {
    // The second half directly follows the first, so the edge before the first half is enough to
    // find the old edge's place.
    COutlineEdge* previous = m_a->pathPrev;
    COutlineEdge::Unlink(EdgePos(m_a));
    COutlineEdge::Unlink(EdgePos(m_b));
    if (COutlineVertex* control = ControlOf(m_old)) {
        m_group->RemoveControlPoint(CStagePos(ControlOf(m_a)));
        m_group->RemoveControlPoint(CStagePos(ControlOf(m_b)));
        m_group->AddControlPoint(CStagePos(control));
    }
    m_group->RemoveVertex(CStagePos(m_vertex));
    m_group->LinkEdge(EdgePos(m_old), EdgePos(previous));
    StoreOutline();
    SwapElementIds();
    GetStageEditor().RepaintNow();
    return CCommand::Unexecute();
}

// -------------------------------------------------------- remove point

CReshapePointCommand::CReshapePointCommand(CStagePos object, CStagePos group, CStagePos vertex)
    : CShapeEditCommand(GetStageObjectElement(object)), m_group(group.Group()), m_vertex(vertex.Vertex()) {
    // Only plans the change; links are first altered in Execute. Where two edges meet at the
    // vertex within a path, one straight edge takes their place. An edge with no partner there, at
    // the beginning or end of a path, is dropped. Edges are matched by the vertex itself, not by
    // its coordinates.
    m_type = kType;
    // Where a removed edge stood, the edge that now stands in its place:
    // a new edge links after it instead of after a removed one.
    std::unordered_map<COutlineEdge*, COutlineEdge*> standIn;
    // One lookup is enough, because the entries are stored already resolved and so do not point to
    // a removed edge.
    const auto resolve = [&](COutlineEdge* edge) {
        auto it = standIn.find(edge);
        return it == standIn.end() ? edge : it->second;
    };
    for (CStagePos path = m_group->GetPathsBegin(); path != m_group->GetPathsEnd(); ++path) {
        COutlineEdge* head = path.PathHead();
        COutlineEdge* edge = head->pathNext;
        // Edges at the beginning of the path that start at the vertex have no edge before them to
        // join with, so they go without a replacement.
        for (; edge != head && edge->start == m_vertex; edge = edge->pathNext) {
            m_removed.push_back({edge, edge->pathPrev});
            standIn[edge] = resolve(edge->pathPrev);
        }
        while (edge != head) {
            COutlineEdge* next = edge->pathNext;
            if (edge->end == m_vertex) {
                if (next != head) {
                    // Turns A to V and V to B into a straight A to B, which takes its line and
                    // fills from the first of the two, even if either was curved.
                    CStagePos joined;
                    NewStraightEdge(joined, CStagePos(edge->start), CStagePos(next->end), edge->line, edge->fill1,
                                    edge->fill0);
                    m_removed.push_back({edge, edge->pathPrev});
                    m_removed.push_back({next, edge});
                    // The edge before may itself be due for removal. In a path V to A, A to V, V
                    // to B, the first edge is dropped, so the new edge A to B links after the
                    // path's head instead.
                    m_added.push_back({joined.Edge(), resolve(edge->pathPrev)});
                    standIn[edge] = standIn[next] = joined.Edge();
                    // Continues behind both joined edges, so the second one is not examined again.
                    edge = next->pathNext;
                    continue;
                }
                // The last edge of the path has no successor here to join with and is dropped.
                m_removed.push_back({edge, edge->pathPrev});
                standIn[edge] = resolve(edge->pathPrev);
            }
            edge = next;
        }
    }
}

// After execute, the removed edges and the vertex are outside the outline and belong to this
// command; otherwise the unused joining edges do.
CReshapePointCommand::~CReshapePointCommand() {
    if (IsExecuted()) {
        for (const Link& link : m_removed) FreeDetachedEdge(link.edge);
        CStagePos vertex(m_vertex);
        DeleteOutlineVertex(vertex);
    } else {
        for (const Link& link : m_added) FreeDetachedEdge(link.edge);
    }
}

void CReshapePointCommand::Exchange(bool execute) {
    // Detached edges keep pointers to their vertices, and the vertex lives as long as the command,
    // so both lists can be measured in either state.
    const auto area = [this](CChangedArea& changed) {
        for (const Link& link : m_removed) changed.AddEdge(link.edge);
        for (const Link& link : m_added) changed.AddEdge(link.edge);
        changed.AddLines(m_group);
    };
    ExchangeOutline(*this, m_boundsPair, m_container, execute, area, [this, execute] { Relink(execute); });
}

void CReshapePointCommand::Relink(bool execute) {
    if (execute) {
        for (auto it = m_removed.rbegin(); it != m_removed.rend(); ++it) {
            COutlineEdge::Unlink(EdgePos(it->edge));
            // A removed curve's control point leaves the outline with it.
            if (COutlineVertex* control = ControlOf(it->edge)) m_group->RemoveControlPoint(CStagePos(control));
        }
        m_group->RemoveVertex(CStagePos(m_vertex));
        // Added in path order, since a new edge may link after one added just before it. The
        // positions were resolved in the constructor, so none of them is a removed edge.
        for (const Link& link : m_added) m_group->LinkEdge(EdgePos(link.edge), EdgePos(link.after));
    } else {
        // The joining edges go first, so that the old ones can return to their places.
        for (auto it = m_added.rbegin(); it != m_added.rend(); ++it) COutlineEdge::Unlink(EdgePos(it->edge));
        m_group->AddVertex(CStagePos(m_vertex));
        // Path order matters here: a removed edge may have stood after another removed one, which
        // must be linked again before it. For A to V and V to B, the second is linked after the
        // first.
        for (const Link& link : m_removed) {
            m_group->LinkEdge(EdgePos(link.edge), EdgePos(link.after));
            if (COutlineVertex* control = ControlOf(link.edge)) m_group->AddControlPoint(CStagePos(control));
        }
    }
}

bool CReshapePointCommand::Execute() {
    Exchange(true);
    return CCommand::Execute();
}

bool CReshapePointCommand::Unexecute() {
    Exchange(false);
    return CCommand::Unexecute();
}

// ------------------------------------------------------------------ bend

// The distance under which a bent edge stays straight, in twips.
constexpr double kStraightBendDistance = 41.0;

CBendEdgeCommand::CBendEdgeCommand(CElement* shape, COutlineGroup* group, COutlineEdge* old, COutlineEdge* bent)
    : CShapeEditCommand(shape), m_group(group), m_shown(old), m_held(bent) {
    m_type = kType;
}

// Builds the edge that passes through the given point at parameter t of the old edge. A t of 0 or
// 1 is refused because the formula below would divide by 0, and an edge whose ends coincide
// because it gives no line to measure the bend from.
std::unique_ptr<CBendEdgeCommand> CBendEdgeCommand::Create(CStagePos object, CStagePos group, CStagePos edge,
                                                           double t, std::int32_t x, std::int32_t y) {
    CElement* shape = GetStageObjectElement(object);
    if (!shape || !group.IsValid() || !edge.IsSet()) return nullptr;
    COutlineEdge* old = edge.Edge();
    const QuadCurve curve = EdgeCurve(old);
    if (!(t > 0.0 && t < 1.0) || (curve.x0 == curve.x1 && curve.y0 == curve.y1)) return nullptr;

    CAffineMatrix matrix, inverse;
    object.GetMatrix(matrix);
    matrix.Invert(inverse);
    // The point comes in the coordinates outside the object, while the edge is stored in the
    // outline's own, so the inverse matrix is applied first.
    inverse.TransformPoint(x, y);
    const double scale = 2.0 * (t - t * t);
    // Solves the quadratic curve's equation for the control point, given the start s, end e and
    // the point p reached at t. With t = 0.5, s = 0, e = 200 and p = 100 it gives (100 - 50) / 0.5
    // = 100; with both ends at 0 and p = 50 it also gives 100.
    const auto control = [&](std::int32_t p, std::int32_t s, std::int32_t e) {
        return TruncToInt32((p - t * t * (static_cast<double>(s) + e) + (2.0 * t - 1.0) * s) / scale);
    };
    const IntPoint c{control(x, curve.x0, curve.x1), control(y, curve.y0, curve.y1)};
    const IntPoint s{curve.x0, curve.y0}, e{curve.x1, curve.y1};
    CStagePos bent;
    // The distance is that of the control point, not of the point dragged to. At t = 0.5 a point
    // 20 twips off a level edge puts the control point 40 off and the edge stays straight; at 21
    // it is 42 off and the edge curves. A curved edge can be straightened this way.
    if (std::fabs(PointLineDistance(c, s, e)) < kStraightBendDistance) {
        NewStraightEdge(bent, CStagePos(old->start), CStagePos(old->end), old->line, old->fill1, old->fill0);
    } else {
        CStagePos point;
        NewControlPoint(point, c.x, c.y);
        NewCurvedEdge(bent, CStagePos(old->start), point, CStagePos(old->end), old->line, old->fill1, old->fill0);
    }
    return std::unique_ptr<CBendEdgeCommand>(new CBendEdgeCommand(shape, group.Group(), old, bent.Edge()));
}

// The exchange ends by swapping the two pointers, so m_held is the edge outside the outline in
// both states and the executed flag need not be asked.
CBendEdgeCommand::~CBendEdgeCommand() { FreeDetachedEdge(m_held); }

void CBendEdgeCommand::Exchange() {
    const auto area = [this](CChangedArea& changed) {
        changed.AddEdge(m_shown);
        changed.AddEdge(m_held);
        changed.AddLines(m_group);
    };
    // IsExecuted still tells the state being left, so its negation is the state entered. This
    // holds only while the base class is called after Exchange.
    ExchangeOutline(*this, m_boundsPair, m_container, !IsExecuted(), area, [this] {
        // Read before unlinking, so that the other edge takes exactly the same place in the path.
        COutlineEdge* previous = m_shown->pathPrev;
        COutlineEdge::Unlink(EdgePos(m_shown));
        if (COutlineVertex* control = ControlOf(m_shown)) m_group->RemoveControlPoint(CStagePos(control));
        m_group->LinkEdge(EdgePos(m_held), EdgePos(previous));
        if (COutlineVertex* control = ControlOf(m_held)) m_group->AddControlPoint(CStagePos(control));
        std::swap(m_shown, m_held);
    });
}

bool CBendEdgeCommand::Execute() {
    Exchange();
    return CCommand::Execute();
}

bool CBendEdgeCommand::Unexecute() {
    Exchange();
    return CCommand::Unexecute();
}

// ------------------------------------------------------------ move points

CMovePointsCommand::CMovePointsCommand(CStagePos object, CStagePos group, const CStageObjectListBase& vertices,
                                       const CTwipsPoint& target)
    : CShapeEditCommand(GetStageObjectElement(object)), m_group(group.Group()), m_target(target) {
    m_type = kType;
    // The order matters: the first vertex supplies the position that undo returns to.
    for (CStagePos vertex : vertices) m_vertices.push_back(vertex.Vertex());
}

// Moves all the vertices to m_target and keeps the former position of the first one as the next
// target, so undo is the same call. This restores the outline only if the vertices shared one
// position to begin with.
void CMovePointsCommand::Exchange() {
    // The first vertex is read below. An empty list leaves the outline and ids alone, though the
    // command still counts as executed.
    if (m_vertices.empty()) return;
    // The edges that meet the moved points, found on the first exchange:
    // the moves keep the edges and their links.
    if (!m_edgesFound) {
        const std::unordered_set<const COutlineVertex*> moved(m_vertices.begin(), m_vertices.end());
        ForEachEdge(m_group, [&](COutlineEdge* edge) {
            // An edge with both ends among the moved points is recorded once.
            if (moved.count(edge->start) || moved.count(edge->end)) m_edges.push_back(edge);
        });
        m_edgesFound = true;
    }
    const auto area = [this](CChangedArea& changed) {
        // The edges read their positions through the vertices, so the call before the move gives
        // the old course and the one after it the new.
        for (const COutlineEdge* edge : m_edges) changed.AddEdge(edge);
        changed.AddLines(m_group);
    };
    ExchangeOutline(*this, m_boundsPair, m_container, !IsExecuted(), area, [this] {
        const CTwipsPoint old(m_vertices.front()->x, m_vertices.front()->y);
        for (COutlineVertex* vertex : m_vertices) {
            // The vertex is out of the group while its coordinates change and is then added again
            // as the same object, so edges pointing to it stay valid.
            m_group->RemoveVertex(CStagePos(vertex));
            vertex->x = m_target.x;
            vertex->y = m_target.y;
            m_group->AddVertex(CStagePos(vertex));
        }
        // Set only after the loop, which still needs the target. Moving from (100, 100) to (300,
        // 100) leaves (100, 100) here for undo.
        m_target = old;
    });
}

bool CMovePointsCommand::Execute() {
    Exchange();
    return CCommand::Execute();
}

bool CMovePointsCommand::Unexecute() {
    Exchange();
    return CCommand::Unexecute();
}

CMoveControlPointCommand::CMoveControlPointCommand(CStagePos object, CStagePos group, CStagePos point,
                                                   const CTwipsPoint& target)
    : CShapeEditCommand(GetStageObjectElement(object)), m_group(group.Group()), m_point(point.Vertex()),
      m_target(target) {
    m_type = kType;
}

// Follows the same plan as moving vertices, for a single control point; the edge ends stay where
// they are and only the curve between them changes.
void CMoveControlPointCommand::Exchange() {
    if (!m_edgesFound) {
        ForEachEdge(m_group, [&](COutlineEdge* edge) {
            // Straight edges give null here, so only curves that use this control point are
            // collected for the repaint.
            if (ControlOf(edge) == m_point) m_edges.push_back(edge);
        });
        m_edgesFound = true;
    }
    const auto area = [this](CChangedArea& changed) {
        for (const COutlineEdge* edge : m_edges) changed.AddEdge(edge);
        changed.AddLines(m_group);
    };
    ExchangeOutline(*this, m_boundsPair, m_container, !IsExecuted(), area, [this] {
        const CTwipsPoint old(m_point->x, m_point->y);
        m_group->RemoveControlPoint(CStagePos(m_point));
        m_point->x = m_target.x;
        m_point->y = m_target.y;
        m_group->AddControlPoint(CStagePos(m_point));
        // The former position becomes the next target, which lets undo and redo run the same
        // exchange.
        m_target = old;
    });
}

bool CMoveControlPointCommand::Execute() {
    Exchange();
    return CCommand::Execute();
}

bool CMoveControlPointCommand::Unexecute() {
    Exchange();
    return CCommand::Unexecute();
}
