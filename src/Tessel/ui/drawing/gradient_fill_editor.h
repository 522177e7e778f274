#pragma once
// CStaticLinearGradientFill: the gradient bar of the fill pages and the
// shape tool page. The bar shows the gradient; a triangle under it marks
// each colour stop. A click on a marker selects it, a click elsewhere adds a
// stop coloured as the gradient is there; a marker dragged sideways moves,
// dragged off the control it goes. The selected marker blinks.
//
// CGradientStopList holds the stops, the bar's geometry and the drag rules
// without a window; the widget paints it and feeds it the mouse.
#include <QBasicTimer>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "Tessel/core/geometry/color.h"
#include "Tessel/swf/render/raster_canvas.h"

class CRenderGradientFill;

// Notification codes the editor hands its owner.
inline constexpr int kGradientStopSelected = 0x1000;
inline constexpr int kGradientStopsChanged = 0x1001;

struct CGradientEditorStop {
    CColor color;
    std::uint8_t ratio = 0;
    bool selected = false;
    // Off while the stop is being dragged off the control.
    bool visible = true;
};

class CGradientStopList {
public:
    static constexpr int kMaxStops = 8;
    static constexpr int kMinStops = 2;
    // Pixels of the control at each side of the bar.
    static constexpr int kStopMargin = 5;
    // A press within this many pixels of a marker hits it.
    static constexpr int kHitDistance = 5;
    // How far below the control a dragged stop may go and still stay.
    static constexpr int kRemoveDistance = 20;

    // The control's client size; the bar is (6, 1) .. (width - 6, height - 7).
    void SetClientSize(int width, int height);
    int ClientWidth() const { return m_width; }
    int ClientHeight() const { return m_height; }
    int BarLeft() const { return kStopMargin + 1; }
    int BarTop() const { return 1; }
    // W and H of the bar, never below 0.
    int BarWidth() const;
    int BarHeight() const;
    // Where the marker of a ratio sits.
    int XOfRatio(int ratio) const;
    // The ratio of a mouse x, clamped to the bar.
    int RatioOfX(int x) const;

    const std::vector<CGradientEditorStop>& Stops() const { return m_stops; }
    int Count() const { return static_cast<int>(m_stops.size()); }
    // Every stop goes; then one per stop of the gradient, in its order; stop
    // 0 is selected.
    void SetGradient(const CRenderGradientFill& gradient);
    // Adds every stop to the gradient, in the editor's order.
    void GetGradient(CRenderGradientFill& gradient) const;
    void Clear() { m_stops.clear(); }
    // A fresh editor's stops: black at 0 (selected) and white at 255.
    void Reset();

    // The first stop within kHitDistance of x, -1 for none.
    int HitTest(int x) const;
    // A stop at x: black with no stop yet, white with one, otherwise the
    // gradient's colour there. Its index; -1 once kMaxStops stops exist.
    int AddStop(int x);
    // The colour the gradient of the stops has at x.
    CColor ColorAt(int x) const;
    // Removes the stop and selects the one before it (or stop 0).
    void RemoveStop(int index);
    void SelectStop(int index);
    // The first selected stop, -1 for none.
    int GetSelectedStop() const;
    CColor GetSelectedStopColor() const;
    void SetSelectedStopColor(const CColor& color);

    // The mouse, as the control sees it. Press answers false (a beep) when
    // nothing lies under x and no stop can be added; otherwise it selects
    // the stop, reports kGradientStopSelected and starts dragging it.
    bool Press(int x, std::vector<int>& codes);
    // While dragging: a point above the control or more than
    // kRemoveDistance below it hides the stop (when more than kMinStops
    // exist); any other point shows it at the point's ratio.
    void Drag(int x, int y);
    // Ends the drag: a hidden stop is removed (kGradientStopsChanged), then
    // a stop that moved reports kGradientStopsChanged.
    void Release(std::vector<int>& codes);
    bool IsDragging() const { return m_dragging >= 0; }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<CGradientEditorStop> m_stops;
    int m_dragging = -1;
    bool m_moved = false;
};

class CStaticLinearGradientFill : public QWidget {
    Q_OBJECT
public:
    explicit CStaticLinearGradientFill(QWidget* parent = nullptr);
    ~CStaticLinearGradientFill() override;

    static int GetStopMargin() { return CGradientStopList::kStopMargin; }
    // Loads the gradient's stops (no notification).
    void SetGradient(const CRenderGradientFill& gradient);
    void GetGradient(CRenderGradientFill& gradient) const { m_stops.GetGradient(gradient); }
    int GetSelectedStop() const { return m_stops.GetSelectedStop(); }
    void SelectStop(int index);
    void GetSelectedStopColor(CColor& out) const { out = m_stops.GetSelectedStopColor(); }
    void SetSelectedStopColor(const CColor& color);
    int AddStop(int x);
    // Removes the stop and reports kGradientStopsChanged.
    void RemoveStop(int index);
    int HitTest(int x) const { return m_stops.HitTest(x); }
    const CGradientStopList& GetStops() const { return m_stops; }
    // Whether the blinking selected marker is drawn in its off phase.
    bool IsBlinkedOff() const { return m_blinkOff; }

signals:
    // kGradientStopSelected or kGradientStopsChanged.
    void notify(int code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void EndDrag();
    void Emit(const std::vector<int>& codes);

    CGradientStopList m_stops;
    CRasterCanvas m_canvas;
    // The bar as last drawn, and the stops it was drawn for.
    QImage m_bar;
    std::vector<std::uint64_t> m_barKey;
    QBasicTimer m_blink;
    bool m_blinkOff = false;
};
