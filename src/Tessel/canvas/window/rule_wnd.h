#pragma once
// CRuleWnd: the rulers along the top and the left of the design canvas, in
// stage pixels that follow zoom and scrolling, with marks where the pointer
// is or what a drag covers. Dragging from a ruler onto the canvas makes a
// guide line. It lies under the canvas's viewport, which leaves the two
// strips free while the rulers are shown. Each strip keeps its ticks in an
// image of its own, drawn again only when the view changed, once before the
// next paint however many changes came; moving the marks repaints only the
// thin areas around the old and the new marks.
#include <QFont>
#include <QImage>
#include <QWidget>

#include "Tessel/canvas/guide_trackers.h"
#include "Tessel/core/signals/signals.h"
#include "Tessel/editor/stage_window.h"

class CDesignWnd;

class CRuleWnd : public QWidget, public ITrackerWindow {
    Q_OBJECT
public:
    explicit CRuleWnd(QWidget* parent = nullptr);
    ~CRuleWnd() override;

    void SetCanvasWindow(CDesignWnd* canvas);
    // Shown is kept in "Views\Ruler" "Show".
    void SetShown(bool shown);
    bool IsShown() const { return m_shown; }
    // The strips' thickness in pixels.
    int GetThickness() const { return m_thickness; }
    // Moves the marks to the rectangle (canvas client pixels).
    void ShowTrackRect(int x, int y, int width, int height);
    // The view changed: the ticks are drawn again before the strips are
    // next painted or read, and the strips are scheduled for a paint.
    void Redraw();

    // What tests read: the tick step in stage pixels, the marks (ruler
    // client pixels, -1 for none) and the strip images.
    int GetTickStep() const {
        EnsureTicks();
        return m_step;
    }
    int GetMarkX1() const { return m_x1; }
    int GetMarkX2() const { return m_x2; }
    int GetMarkY1() const { return m_y1; }
    int GetMarkY2() const { return m_y2; }
    const QImage& GetTopImage() const {
        EnsureTicks();
        return m_topTicks;
    }
    const QImage& GetLeftImage() const {
        EnsureTicks();
        return m_leftTicks;
    }
    // The label values of the top ruler's long ticks, left to right.
    const std::vector<int>& GetTopLabels() const {
        EnsureTicks();
        return m_topLabels;
    }
    QPoint GetCanvasOffset() const;
    CVerticalGuideCreator& GetVerticalCreator() { return m_verticalCreator; }
    CHorizontalGuideCreator& GetHorizontalCreator() { return m_horizontalCreator; }

    // ITrackerWindow: the creators' drags, passed on to the canvas in its
    // coordinates.
    bool CaptureMouse() override { return true; }
    void ReleaseMouse() override {}
    void OnTrackRect(int message, const CPixelRect& rect) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void RenderTicks();
    // Draws the ticks when the view changed since they were drawn.
    void EnsureTicks() const;
    void DrawMarks(QPainter& painter, bool top);
    bool InTopStrip(const QPoint& point) const;
    bool InLeftStrip(const QPoint& point) const;

    CDesignWnd* m_canvas = nullptr;
    bool m_shown = true;
    int m_thickness = 20;
    QFont m_font;
    QFont m_verticalFont;
    QImage m_topTicks;
    QImage m_leftTicks;
    std::vector<int> m_topLabels;
    bool m_ticksStale = true;
    int m_step = 10;
    int m_x1 = -1, m_x2 = -1, m_y1 = -1, m_y2 = -1;
    CVerticalGuideCreator m_verticalCreator;
    CHorizontalGuideCreator m_horizontalCreator;
    CMouseTracker* m_tracker = nullptr;
    CScopedSignalListener m_mapModeListener;
};
