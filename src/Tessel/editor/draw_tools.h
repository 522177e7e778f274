#pragma once
// The drawing tools: line, oval, rectangle, pencil, pen, polygon, rounded
// rectangle and star, and the motion-path tools made like them.
//
// Every tool works in snapped stage twips. Its feedback (rubber band, star
// circle, pen handles, the pencil's stroke) is tool state that Draw paints
// over the composed stage; a drag only asks the editor to paint again, it
// never renders the stage. A finished gesture becomes one command: a drawn
// shape, or for the path tools an added motion-path effect.
#include <cstdint>
#include <vector>

#include "Tessel/editor/shape_builders.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/stage_tools.h"

class CTwipsDC;

// The smallest extent of the round rectangle, polygon and star drags.
constexpr std::int32_t kMinShapeDrag = 80;
// Pencil points are kept in blocks of this many.
constexpr int kPencilBlock = 50;
// A pen path whose last point lies this close to its start on both axes
// ends exactly on the start.
constexpr std::int32_t kPenCloseDistance = 80;

class CShapeDrawTool : public CStageTool {
public:
    CShapeDrawTool(CStageEditor* e, int id, int cursor, int cursorWithoutLayer)
        : CStageTool(e, id, 1, cursor, cursorWithoutLayer) {}
    // Client pixels to stage twips, snapped to the grid and guides.
    void ClientToModel(CTwipsPoint& out, int x, int y) const override;
    // Drawing starts with nothing selected.
    void Activate() override;
    void Draw(IStagePainter* painter) override;
    // Whether a rubber band is shown.
    bool IsFeedbackShown() const { return m_feedback; }

protected:
    bool HasLayer() const;
    // Starts the tracking loop at a point in stage twips when the editor has
    // a current layer; false otherwise.
    bool Press(const CTwipsPoint& point);
    // Shows or hides the rubber band and paints.
    void ShowFeedback(bool show);
    // The figure of the rubber band, pen 0 and the inverting mode selected.
    virtual void DrawFeedback(CTwipsDC&) {}

    bool m_feedback = false;

private:
    // The pixels the tool's drawing may cover on the window, as of the
    // paint marked m_shownMark (none drawn when m_shownDrawn is false);
    // nothing is known of the window while m_shownKnown is false.
    CPixelRect m_shown;
    bool m_shownDrawn = false;
    bool m_shownKnown = false;
    CPaintMark m_shownMark;
};

// Line (2), oval (3) and rectangle (4): a drag from start to end, Shift
// constraining it; the builder runs on release.
class CTwoPointTool : public CShapeDrawTool {
public:
    using CShapeDrawTool::CShapeDrawTool;
    void OnLButtonDown(std::uint32_t flags, const CTwipsPoint& point) override { Press(point); }
    void OnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnEndDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnCancelDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    CTwipsPoint GetStart() const { return m_start; }
    CTwipsPoint GetEnd() const { return m_end; }

protected:
    // The end for the pointer with Shift held.
    virtual CTwipsPoint Constrain(const CTwipsPoint& point) const = 0;
    virtual void Commit() = 0;

    CTwipsPoint m_start;
    CTwipsPoint m_end;
};

class CLineTool : public CTwoPointTool {
public:
    explicit CLineTool(CStageEditor* e, int id = 2) : CTwoPointTool(e, id, 102, 103) {}

protected:
    CTwipsPoint Constrain(const CTwipsPoint& point) const override;
    void DrawFeedback(CTwipsDC& dc) override;
    void Commit() override;
};
class COvalTool : public CTwoPointTool {
public:
    explicit COvalTool(CStageEditor* e, int id = 3) : CTwoPointTool(e, id, 102, 103) {}

protected:
    CTwipsPoint Constrain(const CTwipsPoint& point) const override;
    void DrawFeedback(CTwipsDC& dc) override;
    void Commit() override;
};
class CRectangleTool : public CTwoPointTool {
public:
    explicit CRectangleTool(CStageEditor* e) : CTwoPointTool(e, 4, 102, 103) {}

protected:
    CTwipsPoint Constrain(const CTwipsPoint& point) const override;
    void DrawFeedback(CTwipsDC& dc) override;
    void Commit() override;
};

// Round rectangle, polygon and star: a drag from an origin whose pointer
// keeps at least kMinShapeDrag from it on one axis (else it sits that far
// down and right); Shift does nothing.
class CMinimumDragTool : public CShapeDrawTool {
public:
    using CShapeDrawTool::CShapeDrawTool;
    void OnLButtonDown(std::uint32_t flags, const CTwipsPoint& point) override { Press(point); }
    void OnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnCancelDrag(std::uint32_t flags, const CTwipsPoint& point) override { ShowFeedback(false); }

protected:
    CTwipsPoint m_origin;
    CTwipsPoint m_pointer;
};

// The round rectangle (15): at least 80 x 80, corners of the tool's radius
// or half the smaller side.
class CRoundRectTool : public CMinimumDragTool {
public:
    explicit CRoundRectTool(CStageEditor* e) : CMinimumDragTool(e, 15, 102, 103) {}
    std::int32_t GetRadius() const { return m_radius; }
    void SetRadius(std::int32_t radius) { m_radius = radius; }
    void OnEndDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    // The 20 outline points (x, y pairs) for the current corners.
    void ComputeOutline();
    const double* GetOutline() const { return m_outline; }

protected:
    void DrawFeedback(CTwipsDC& dc) override;

private:
    std::int32_t m_radius = 80;
    double m_outline[40] = {};
};

// The regular polygon (14): centre at the press, first vertex at the pointer.
class CPolygonTool : public CMinimumDragTool {
public:
    explicit CPolygonTool(CStageEditor* e, int id = 14) : CMinimumDragTool(e, id, 102, 103) { SetVertexCount(3); }
    int GetVertexCount() const { return m_count; }
    void SetVertexCount(int count);
    const std::vector<CTwipsPoint>& GetPoints() const { return m_points; }
    void OnEndDrag(std::uint32_t flags, const CTwipsPoint& point) override;

protected:
    void DrawFeedback(CTwipsDC& dc) override;
    virtual void Commit();

private:
    int m_count = 0;
    std::vector<CTwipsPoint> m_points;
};

// The star (16) takes two drags: the first sets the centre and the first
// radius (a circle shows between the drags), the second the pointer radius
// and the direction of the first point.
class CStarTool : public CMinimumDragTool {
public:
    explicit CStarTool(CStageEditor* e) : CMinimumDragTool(e, 16, 102, 103) { SetPointCount(5); }
    int GetPointCount() const { return m_count; }
    void SetPointCount(int count);
    // Points at the pointer's radius and at the first radius.
    const std::vector<CTwipsPoint>& GetOuterPoints() const { return m_outer; }
    const std::vector<CTwipsPoint>& GetInnerPoints() const { return m_inner; }
    bool IsSecondPhase() const { return m_phase; }
    std::int32_t GetFirstRadius() const { return m_firstRadius; }
    void ComputePoints();

    void Activate() override;
    void Deactivate() override { m_phase = false; }
    // The second drag keeps the first one's centre.
    void OnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnEndDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnCancelDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void Draw(IStagePainter* painter) override;

protected:
    void DrawFeedback(CTwipsDC& dc) override;

private:
    void DrawCircle(CTwipsDC& dc, std::int32_t radius) const;

    int m_count = 0;
    std::vector<CTwipsPoint> m_inner;
    std::vector<CTwipsPoint> m_outer;
    bool m_phase = false;
    std::int32_t m_firstRadius = 0;
};

// The pencil (5) records a free-hand stroke and fits curves to it.
class CPencilTool : public CShapeDrawTool {
public:
    explicit CPencilTool(CStageEditor* e, int id = 5) : CShapeDrawTool(e, id, 106, 107) {}
    void Activate() override;
    void OnLButtonDown(std::uint32_t flags, const CTwipsPoint& point) override { Press(point); }
    void OnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnEndDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnCancelDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void Draw(IStagePainter* painter) override;
    int GetPointCount() const { return m_count; }
    int GetCapacity() const { return static_cast<int>(m_points.size()); }
    const DoublePoint* GetPoints() const { return m_points.data(); }
    // The stroke pen's width in pixels (0 draws one pixel wide).
    virtual int GetStrokeWidth() const;

protected:
    // Closes a stroke whose ends meet; the points and their count.
    void CloseStroke();
    virtual void Commit();
    void FreePoints();

    std::vector<DoublePoint> m_points;
    int m_count = 0;
    bool m_stroking = false;
};

// The pen (6): a click adds a straight segment, a drag a curve; a right
// press or leaving the tool makes the shape.
class CPenTool : public CShapeDrawTool {
public:
    explicit CPenTool(CStageEditor* e, int id = 6) : CShapeDrawTool(e, id, 104, 105) {}
    void Activate() override;
    void Deactivate() override;
    void OnLButtonDown(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnLButtonUp(std::uint32_t flags, const CTwipsPoint& point) override;
    bool OnRButtonDown(std::uint32_t flags, const CTwipsPoint& point) override { return Finish(); }
    void OnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnEndDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnCancelDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void Draw(IStagePainter* painter) override;
    // Ends the path: true when something was made of it.
    bool Finish();
    bool IsStarted() const { return m_started; }
    const CPenPath& GetPath() const { return m_path; }

protected:
    // Makes the shape (or the motion path) of the finished path.
    virtual void Commit();
    // Back to idle: no path, not started.
    void Reset();

private:
    void DrawDragFeedback(CTwipsDC& dc) const;
    void DrawPath(CTwipsDC& dc) const;

    bool m_started = false;
    CPenPath m_path;
    CTwipsPoint m_previous;
    CTwipsPoint m_anchor;
    CTwipsPoint m_drag;
    bool m_dragging = false;
    bool m_cancelled = false;
    bool m_committing = false;
};

// The motion-path tools: drawn like the tools they derive from, they leave
// the selection alone (the path is for the selected object) and hand their
// path to the editor instead of making a shape.
class CPathPencilTool : public CPencilTool {
public:
    explicit CPathPencilTool(CStagePathSink* s) : CPencilTool(s->editor, 10) {}
    void Activate() override { FreePoints(); }
    int GetStrokeWidth() const override { return 1; }

protected:
    void Commit() override;
};
class CPathLineTool : public CLineTool {
public:
    explicit CPathLineTool(CStagePathSink* s) : CLineTool(s->editor, 17) {}
    void Activate() override {}

protected:
    void Commit() override;
};
class CPathPolygonTool : public CPolygonTool {
public:
    explicit CPathPolygonTool(CStagePathSink* s) : CPolygonTool(s->editor, 18) {}
    void Activate() override {}

protected:
    void Commit() override;
};
class CPathOvalTool : public COvalTool {
public:
    explicit CPathOvalTool(CStagePathSink* s) : COvalTool(s->editor, 19) {}
    void Activate() override {}

protected:
    void Commit() override;
};
class CPathPenTool : public CPenTool {
public:
    explicit CPathPenTool(CStagePathSink* s) : CPenTool(s->editor, 20) {}
    void Activate() override;

protected:
    void Commit() override;
};

// The regular polygon of n points around the centre, the first at the
// vertex, turning clockwise on the screen.
void ComputePolygonPoints(int count, const CTwipsPoint& centre, const CTwipsPoint& vertex, CTwipsPoint* out);
