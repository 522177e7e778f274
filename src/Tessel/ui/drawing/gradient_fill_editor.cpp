/*
 * Edits the colour stops of a gradient with the mouse. The widget passes presses, moves and
 * releases to the stop list, which changes its stops and collects notification codes; the widget
 * then repaints and only afterwards emits them. Stops stay in the order they were added, not
 * sorted by ratio, and the dragged and selected stops are known by their place in that order.
 * Painting reads the same list, keeps a cached picture of the bar, and restarts the timer that
 * blinks the selected marker.
 */
#include "Tessel/ui/drawing/gradient_fill_editor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

#include <algorithm>
#include <cstring>

#include "Tessel/swf/render/render_paint.h"
#include "Tessel/ui/drawing/static_previews.h"

namespace {

// Milliseconds per blink phase, so a full cycle takes one second.
constexpr int kBlinkInterval = 500;

CRenderLinearGradient MakeGradient(const CGradientStopList& stops) {
    CRenderLinearGradient gradient;
    stops.GetGradient(gradient);
    return gradient;
}

}  // namespace

// ---- CGradientStopList -------------------------------------------------------

void CGradientStopList::SetClientSize(int width, int height) {
    m_width = width;
    m_height = height;
}

int CGradientStopList::BarWidth() const { return std::max(m_width - 2 * (kStopMargin + 1), 0); }

int CGradientStopList::BarHeight() const { return std::max(m_height - 8, 0); }

int CGradientStopList::XOfRatio(int ratio) const { return BarWidth() * ratio / 255 + BarLeft(); }

// Both directions truncate: on a bar 100 wide, ratio 128 sits at 12800 / 255 + 6 = 56, and x 56
// reads back as 127. A control 12 pixels wide or less has no bar, and the early return avoids
// dividing by zero.
int CGradientStopList::RatioOfX(int x) const {
    const int w = BarWidth();
    if (w <= 0) return 0;
    return std::clamp(x - BarLeft(), 0, w) * 255 / w;
}

void CGradientStopList::SetGradient(const CRenderGradientFill& gradient) {
    m_stops.clear();
    // The drag index belongs to the old stops and must not outlive them.
    m_dragging = -1;
    for (const CRenderGradientStop& stop : gradient.GetStops()) {
        // Stops past the eighth are dropped.
        if (Count() >= kMaxStops) break;
        m_stops.push_back({CColor(stop.color), stop.ratio, false, true});
    }
    if (!m_stops.empty()) SelectStop(0);
}

void CGradientStopList::GetGradient(CRenderGradientFill& gradient) const {
    // A stop hidden by a drag is still added, so the bar keeps its colour until Release removes
    // it. The target is not cleared first.
    for (const CGradientEditorStop& stop : m_stops) gradient.AddStop(stop.color, stop.ratio);
}

void CGradientStopList::Reset() {
    m_stops.clear();
    m_dragging = -1;
    m_stops.push_back({CColor(0, 0, 0, 255), 0, true, true});
    m_stops.push_back({CColor(255, 255, 255, 255), 255, false, true});
}

int CGradientStopList::HitTest(int x) const {
    for (int i = 0; i < Count(); ++i)
        if (std::abs(XOfRatio(m_stops[std::size_t(i)].ratio) - x) <= kHitDistance) return i;
    return -1;
}

CColor CGradientStopList::ColorAt(int x) const {
    const int w = BarWidth(), h = BarHeight();
    const int p = std::clamp(x - BarLeft(), 0, w);
    CRenderLinearGradient gradient = MakeGradient(*this);
    // The gradient square (+-16384) spread over the bar, in twips.
    const float sx = float(w * 20) / 32768.0f, sy = float(h * 20) / 32768.0f;
    // For a bar 100 wide the scale is 2000 / 32768, which turns -16384..16384 into -1000..1000
    // twips; the shift of 1000 makes that 0..2000, the bar's width at 20 twips per pixel.
    gradient.SetMatrix(CAffineMatrix(sx, 0.0f, 0.0f, sy, w * 20 / 2, h * 20 / 2));
    gradient.Prepare(CFixedCxform(), CAffineMatrix());
    const int barTop = BarTop(), barBottom = BarTop() + h;
    return gradient.GetColorAt(p * 20, ((barTop + barBottom) / 2) * 20);
}

int CGradientStopList::AddStop(int x) {
    if (Count() >= kMaxStops) return -1;
    CColor color;
    if (m_stops.empty())
        color = CColor(0, 0, 0, 255);
    else if (m_stops.size() == 1)
        color = CColor(255, 255, 255, 255);
    else
        color = ColorAt(x);
    // The colour was sampled before this, so the new stop does not affect it. Adding at the end
    // keeps the other indexes valid; the stop starts unselected, and Press selects it.
    m_stops.push_back({color, std::uint8_t(RatioOfX(x)), false, true});
    return Count() - 1;
}

void CGradientStopList::RemoveStop(int index) {
    if (index < 0 || index >= Count()) return;
    m_stops.erase(m_stops.begin() + index);
    if (m_dragging == index) m_dragging = -1;
    // Removing stop 3 selects stop 2; removing stop 0 selects the one that takes its place. The
    // minimum of two stops is kept by Drag, not here.
    if (!m_stops.empty()) SelectStop(std::max(index - 1, 0));
}

void CGradientStopList::SelectStop(int index) {
    // Clears the other marks, so at most one stop is selected; an index outside the list, such as
    // -1, leaves none.
    for (int i = 0; i < Count(); ++i) m_stops[std::size_t(i)].selected = i == index;
}

int CGradientStopList::GetSelectedStop() const {
    for (int i = 0; i < Count(); ++i)
        if (m_stops[std::size_t(i)].selected) return i;
    return -1;
}

CColor CGradientStopList::GetSelectedStopColor() const {
    const int selected = GetSelectedStop();
    return selected >= 0 ? m_stops[std::size_t(selected)].color : CColor(0, 0, 0, 255);
}

void CGradientStopList::SetSelectedStopColor(const CColor& color) {
    const int selected = GetSelectedStop();
    if (selected >= 0) m_stops[std::size_t(selected)].color = color;
}

bool CGradientStopList::Press(int x, std::vector<int>& codes) {
    int index = HitTest(x);
    if (index < 0) {
        index = AddStop(x);
        if (index < 0) return false;
    }
    SelectStop(index);
    codes.push_back(kGradientStopSelected);
    m_dragging = index;
    // Drag sets this and Release reads it, so picking a marker without moving it reports only the
    // selection.
    m_moved = false;
    return true;
}

void CGradientStopList::Drag(int x, int y) {
    if (m_dragging < 0) return;
    CGradientEditorStop& stop = m_stops[std::size_t(m_dragging)];
    // In a control 30 high, y from 0 to 50 keeps the stop. Beyond that its ratio stays as last
    // set, and with only two stops left it also stays visible.
    if (y < 0 || y > m_height + kRemoveDistance) {
        if (Count() > kMinStops) stop.visible = false;
        return;
    }
    stop.visible = true;
    stop.ratio = std::uint8_t(RatioOfX(x));
    m_moved = true;
}

void CGradientStopList::Release(std::vector<int>& codes) {
    if (m_dragging < 0) return;
    const int index = m_dragging;
    // Cleared before the list changes, so the drag is over whichever way the stop goes.
    m_dragging = -1;
    if (!m_stops[std::size_t(index)].visible) {
        RemoveStop(index);
        codes.push_back(kGradientStopsChanged);
    }
    if (m_moved) codes.push_back(kGradientStopsChanged);
    m_moved = false;
}

// ---- CStaticLinearGradientFill ---------------------------------------------

CStaticLinearGradientFill::CStaticLinearGradientFill(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background, so paintEvent must fill the whole area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    setMinimumHeight(20);
    // A fresh editor: black at 0, white at 255, the first selected.
    m_stops.SetClientSize(width(), height());
    m_stops.Reset();
}

CStaticLinearGradientFill::~CStaticLinearGradientFill() = default;

void CStaticLinearGradientFill::SetGradient(const CRenderGradientFill& gradient) {
    m_stops.SetGradient(gradient);
    update();
}

void CStaticLinearGradientFill::SelectStop(int index) {
    m_stops.SelectStop(index);
    update();
}

void CStaticLinearGradientFill::SetSelectedStopColor(const CColor& color) {
    m_stops.SetSelectedStopColor(color);
    update();
}

// Repaints but reports no code, unlike RemoveStop; with the list full it returns -1.
int CStaticLinearGradientFill::AddStop(int x) {
    const int index = m_stops.AddStop(x);
    update();
    return index;
}

void CStaticLinearGradientFill::RemoveStop(int index) {
    m_stops.RemoveStop(index);
    update();
    emit notify(kGradientStopsChanged);
}

void CStaticLinearGradientFill::resizeEvent(QResizeEvent*) { m_stops.SetClientSize(width(), height()); }

void CStaticLinearGradientFill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(backgroundRole()));
    const int w = m_stops.BarWidth(), h = m_stops.BarHeight();
    if (w > 0 && h > 0) {
        // The bar is drawn again only when its stops or its size change; a
        // linear gradient is the same down every column, so one row is
        // drawn and repeated.
        std::vector<std::uint64_t> key;
        // The colour sits above the low byte, which holds the ratio, so differing stops give
        // differing keys. Selection and visibility are left out, and blinking therefore reuses the
        // cached bar.
        for (const CGradientEditorStop& stop : m_stops.Stops())
            key.push_back(std::uint64_t(stop.color.GetARGB()) << 8 | stop.ratio);
        if (key != m_barKey || m_bar.size() != QSize(w, h)) {
            CRenderLinearGradient gradient = MakeGradient(m_stops);
            m_canvas.SetColor(CColor(255, 255, 255, 255));
            RenderFillOnCanvas(m_canvas, gradient, w, h, nullptr, 1);
            const QImage row = CanvasImage(m_canvas);
            m_bar = QImage(w, h, QImage::Format_RGB32);
            // RGB32 takes four bytes a pixel; the canvas image must have the same layout and be at
            // least w pixels wide.
            for (int y = 0; y < h; ++y) std::memcpy(m_bar.scanLine(y), row.constScanLine(0), std::size_t(w) * 4);
            m_barKey = std::move(key);
        }
        painter.drawImage(m_stops.BarLeft(), m_stops.BarTop(), m_bar);
    }
    // The markers, the selected one last, on top.
    const int bottom = height() - 1;
    // The triangle points up at x and spans 5 pixels to each side; its fill ignores the stop's
    // alpha.
    auto marker = [&](const CGradientEditorStop& stop, bool outline) {
        const int x = m_stops.XOfRatio(stop.ratio);
        QPainterPath path;
        path.moveTo(x - 5, bottom);
        path.lineTo(x, bottom - 5);
        path.lineTo(x + 5, bottom);
        path.closeSubpath();
        painter.fillPath(path, QColor(stop.color.r, stop.color.g, stop.color.b));
        if (outline) {
            painter.setPen(Qt::black);
            painter.drawPath(path);
        }
    };
    const int selected = m_stops.GetSelectedStop();
    for (int i = 0; i < m_stops.Count(); ++i) {
        const CGradientEditorStop& stop = m_stops.Stops()[std::size_t(i)];
        if (i != selected && stop.visible) marker(stop, true);
    }
    // Only the outline blinks; the fill stays in both phases.
    if (selected >= 0 && m_stops.Stops()[std::size_t(selected)].visible) marker(m_stops.Stops()[std::size_t(selected)], !m_blinkOff);
    // A sunken frame around the bar.
    const QRect bar(m_stops.BarLeft() - 2, m_stops.BarTop() - 2, w + 3, h + 3);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(bar.topLeft(), bar.topRight());
    painter.drawLine(bar.topLeft(), bar.bottomLeft());
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(bar.bottomLeft(), bar.bottomRight());
    painter.drawLine(bar.topRight(), bar.bottomRight());
    // Starting a running QBasicTimer restarts it, so the next blink comes a full interval after
    // the latest paint, and the first paint sets the blinking going.
    m_blink.start(kBlinkInterval, this);
}

void CStaticLinearGradientFill::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_blink.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // Hidden, disabled or dragging: the marker holds still.
    if (!isVisible() || !isEnabled() || m_stops.IsDragging()) return;
    const int selected = m_stops.GetSelectedStop();
    if (selected < 0 || !m_stops.Stops()[std::size_t(selected)].visible) return;
    m_blinkOff = !m_blinkOff;
    const int x = m_stops.XOfRatio(m_stops.Stops()[std::size_t(selected)].ratio);
    // Covers the triangle and its outline with a pixel to spare, so a blink repaints 13 x 8 pixels
    // and not the whole control.
    update(QRect(x - 6, height() - 8, 13, 8));
}

void CStaticLinearGradientFill::changeEvent(QEvent* event) {
    // The base class would repaint on this event; it is kept from it, and timerEvent checks the
    // enabled state itself.
    if (event->type() == QEvent::EnabledChange) return;
    QWidget::changeEvent(event);
}

// Called last, after the list has settled and a repaint is queued, so a slot may read or change
// the stops; the codes are the caller's own copy.
void CStaticLinearGradientFill::Emit(const std::vector<int>& codes) {
    for (int code : codes) emit notify(code);
}

void CStaticLinearGradientFill::mousePressEvent(QMouseEvent* event) {
    if (m_stops.IsDragging()) {
        // A second button ends the drag as the release would.
        EndDrag();
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    std::vector<int> codes;
    if (!m_stops.Press(event->position().toPoint().x(), codes)) {
        QApplication::beep();
        return;
    }
    // Shows the outline at once on the newly selected marker instead of waiting for the next
    // blink.
    m_blinkOff = false;
    update();
    Emit(codes);
}

// Qt keeps sending moves to the pressed widget when the pointer leaves it, which is what lets a
// stop be dragged off the control.
void CStaticLinearGradientFill::mouseMoveEvent(QMouseEvent* event) {
    if (!m_stops.IsDragging()) return;
    const QPoint p = event->position().toPoint();
    m_stops.Drag(p.x(), p.y());
    update();
}

void CStaticLinearGradientFill::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) EndDrag();
}

void CStaticLinearGradientFill::keyPressEvent(QKeyEvent* event) {
    // Any key ends the drag and is used up by doing so; otherwise keys go to the base class.
    if (m_stops.IsDragging()) {
        EndDrag();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CStaticLinearGradientFill::EndDrag() {
    // After a key or second button has ended the drag, the left button's release still arrives and
    // must do nothing.
    if (!m_stops.IsDragging()) return;
    std::vector<int> codes;
    m_stops.Release(codes);
    update();
    Emit(codes);
}
