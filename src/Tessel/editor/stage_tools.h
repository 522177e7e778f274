#pragma once
// The stage editor's 22 tools with their ids, flags and cursors. Each tool's
// behaviour comes with its own class body; until then a tool shows its
// cursor and acts on nothing.
#include <cstdint>
#include <memory>
#include <vector>

#include "Tessel/editor/mouse_tracker.h"

class CStageEditor;

// The facet of the stage editor that the motion-path tools report to.
struct CStagePathSink {
    CStageEditor* editor = nullptr;
};

// A tool of the stage editor's tool bar: its flags and the cursor it shows,
// one with a current layer and one without (equal for tools that do not care).
class CStageTool : public CTool {
public:
    CStageTool(CStageEditor* editor, int id, std::uint32_t flags, int cursor, int cursorWithoutLayer);
    std::uint32_t GetFlags() const override { return m_flags; }
    // Shows the tool's cursor; false (the window's default) when the cursor
    // library has none.
    bool OnSetCursor(std::uint32_t flags, const CTwipsPoint& point) override;
    int GetId() const { return m_id; }
    // The cursor id the tool shows now.
    virtual int GetCursorId() const;
    CStageEditor* GetEditor() const { return m_editor; }

protected:
    // Shows a cursor of the editor's table; false when it has none.
    bool ShowCursor(int id) const;

    CStageEditor* m_editor;

private:
    int m_id;
    std::uint32_t m_flags;
    int m_cursor;
    int m_cursorWithoutLayer;
};

class CTransformTool : public CStageTool {
public:
    explicit CTransformTool(CStageEditor* e) : CStageTool(e, 0, 0xE2, 0, 0) {}
    int GetCursorId() const override { return 0; }
};
class CReshapeTool : public CStageTool {
public:
    explicit CReshapeTool(CStageEditor* e) : CStageTool(e, 1, 0xE6, 131, 131) {}
};
class CLineTool : public CStageTool {
public:
    explicit CLineTool(CStageEditor* e) : CStageTool(e, 2, 1, 102, 103) {}
};
class COvalTool : public CStageTool {
public:
    explicit COvalTool(CStageEditor* e) : CStageTool(e, 3, 1, 102, 103) {}
};
class CRectangleTool : public CStageTool {
public:
    explicit CRectangleTool(CStageEditor* e) : CStageTool(e, 4, 1, 102, 103) {}
};
class CPencilTool : public CStageTool {
public:
    explicit CPencilTool(CStageEditor* e) : CStageTool(e, 5, 1, 106, 107) {}
};
class CPenTool : public CStageTool {
public:
    explicit CPenTool(CStageEditor* e) : CStageTool(e, 6, 1, 104, 105) {}
};
// Cursor 122 over a shape edge, else 123.
class CInkBottleTool : public CStageTool {
public:
    explicit CInkBottleTool(CStageEditor* e) : CStageTool(e, 7, 16, 123, 123) {}
    bool OnSetCursor(std::uint32_t flags, const CTwipsPoint& point) override;
};
class CGradientTool : public CStageTool {
public:
    explicit CGradientTool(CStageEditor* e) : CStageTool(e, 8, 8, 121, 121) {}
};
class CFillTransformTool : public CStageTool {
public:
    explicit CFillTransformTool(CStageEditor* e) : CStageTool(e, 9, 8, 125, 125) {}
};
// Zoom in (11) and out (12): a click zooms by two about the point; a drag
// with zoom in fits the dragged rectangle, with zoom out the whole stage.
// The rubber band is state drawn over the stage image.
class CZoomTool : public CStageTool {
public:
    CZoomTool(CStageEditor* e, bool zoomIn)
        : CStageTool(e, zoomIn ? 11 : 12, 0, zoomIn ? 128 : 127, zoomIn ? 128 : 127), m_zoomIn(zoomIn) {}
    bool IsZoomIn() const { return m_zoomIn; }
    void Activate() override;
    void OnLButtonDown(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnLButtonUp(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnEndDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnCancelDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void Draw(IStagePainter* painter) override;
    // Whether a band is shown, and its corners in stage twips.
    bool IsBandShown() const { return m_band; }
    CTwipsPoint GetBandStart() const { return m_start; }
    CTwipsPoint GetBandEnd() const { return m_current; }

private:
    bool m_zoomIn;
    bool m_band = false;
    CTwipsPoint m_start;
    CTwipsPoint m_current;
};
// The hand scrolls the view with the pointer once it has gone more than 3
// pixels from where the view last moved.
class CHandTool : public CStageTool {
public:
    explicit CHandTool(CStageEditor* e) : CStageTool(e, 13, 0, 129, 129) {}
    // The hand works in client twips.
    void ClientToModel(CTwipsPoint& out, int x, int y) const override { out = {x * 20, y * 20}; }
    void Activate() override;
    void OnLButtonDown(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnDrag(std::uint32_t flags, const CTwipsPoint& point) override;

private:
    CTwipsPoint m_anchor;
};
// Replaces the points with count new ones when count changes.
void ResizePointArray(std::vector<CTwipsPoint>& points, int& count, int newCount);

// Vertex-count tools keep one array of count points.
class CPolygonTool : public CStageTool {
public:
    explicit CPolygonTool(CStageEditor* e, int id = 14) : CStageTool(e, id, 1, 102, 103) { SetVertexCount(3); }
    int GetVertexCount() const { return m_count; }
    void SetVertexCount(int count);
    const std::vector<CTwipsPoint>& GetPoints() const { return m_points; }

private:
    int m_count = 0;
    std::vector<CTwipsPoint> m_points;
};
class CRoundRectTool : public CStageTool {
public:
    explicit CRoundRectTool(CStageEditor* e) : CStageTool(e, 15, 1, 102, 103) {}
    std::int32_t GetRadius() const { return m_radius; }
    void SetRadius(std::int32_t radius) { m_radius = radius; }

private:
    std::int32_t m_radius = 80;
};
// Two arrays of count points: the outer and the inner points.
class CStarTool : public CStageTool {
public:
    explicit CStarTool(CStageEditor* e) : CStageTool(e, 16, 1, 102, 103) { SetPointCount(5); }
    int GetPointCount() const { return m_count; }
    void SetPointCount(int count);
    const std::vector<CTwipsPoint>& GetOuterPoints() const { return m_outer; }
    const std::vector<CTwipsPoint>& GetInnerPoints() const { return m_inner; }

private:
    int m_count = 0;
    std::vector<CTwipsPoint> m_outer;
    std::vector<CTwipsPoint> m_inner;
};
// The motion-path tools report to the path sink.
class CPathTool : public CStageTool {
public:
    CPathTool(CStagePathSink* sink, int id, int cursor, int cursorWithoutLayer)
        : CStageTool(sink->editor, id, 1, cursor, cursorWithoutLayer), m_sink(sink) {}
    CStagePathSink* GetSink() const { return m_sink; }

private:
    CStagePathSink* m_sink;
};
class CPathPencilTool : public CPathTool {
public:
    explicit CPathPencilTool(CStagePathSink* s) : CPathTool(s, 10, 106, 107) {}
};
class CPathLineTool : public CPathTool {
public:
    explicit CPathLineTool(CStagePathSink* s) : CPathTool(s, 17, 102, 103) {}
};
class CPathPolygonTool : public CPathTool {
public:
    explicit CPathPolygonTool(CStagePathSink* s) : CPathTool(s, 18, 102, 103) { SetVertexCount(3); }
    int GetVertexCount() const { return m_count; }
    void SetVertexCount(int count);

private:
    int m_count = 0;
    std::vector<CTwipsPoint> m_points;
};
class CPathOvalTool : public CPathTool {
public:
    explicit CPathOvalTool(CStagePathSink* s) : CPathTool(s, 19, 102, 103) {}
};
class CPathPenTool : public CPathTool {
public:
    explicit CPathPenTool(CStagePathSink* s) : CPathTool(s, 20, 104, 105) {}
};
class CTextTool : public CStageTool {
public:
    explicit CTextTool(CStageEditor* e) : CStageTool(e, 21, 0x81, 0, 0) {}
    int GetCursorId() const override { return 0; }
};
