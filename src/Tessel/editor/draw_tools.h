#pragma once
// The drawing tools: line, oval, rectangle, pencil, pen, polygon, rounded
// rectangle and star, and the motion-path tools.
#include "Tessel/editor/stage_tools.h"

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
