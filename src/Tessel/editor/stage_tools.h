#pragma once
// The base of the stage editor's 22 tools (ids, flags and cursors), and the
// zoom and hand tools. The other tools have their own headers; a tool
// without its behaviour yet shows its cursor and acts on nothing.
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

