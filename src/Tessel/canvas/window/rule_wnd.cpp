/*
 * Draws the two rulers along the top and left of the canvas and starts new guide lines from them.
 * Tick images are cached: view changes and resizes mark them stale, and the next paint of a strip
 * renders them again from the editor's inverse view matrix. Marks for a tracked rectangle are
 * painted over the cached ticks, so following the mouse does not render the ticks anew. A press in
 * a strip picks one of two guide creators, which then receives the moves, the release or Escape
 * until it stops tracking. Canvas pixels and this window's pixels differ by GetCanvasOffset.
 */
#include "Tessel/canvas/window/rule_wnd.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

#include <cmath>
#include <cstdlib>

#include "Tessel/canvas/window/design_wnd.h"
#include "Tessel/editor/design_rules.h"
#include "Tessel/editor/stage_editor.h"
#include "platform/profile.h"

namespace {
constexpr const char* kRulerSection = "Views\\Ruler";
const QColor kRulerBackground(255, 255, 255);

// The sunken outer edge along the sides given.
void SunkenEdge(QPainter& painter, const QRect& rect, bool top, bool left, bool bottom, bool right) {
    // Dark lines at the top and left with light ones at the bottom and right make the area look
    // pressed in.
    const QColor shadow(128, 128, 128), light(255, 255, 255);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(shadow);
    if (top) painter.drawLine(rect.left(), rect.top(), rect.right(), rect.top());
    if (left) painter.drawLine(rect.left(), rect.top(), rect.left(), rect.bottom());
    painter.setPen(light);
    if (bottom) painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    if (right) painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
}
}  // namespace

CRuleWnd::CRuleWnd(QWidget* parent)
    : QWidget(parent), m_mapModeListener("ChangeMapMode", [this](std::intptr_t) { Redraw(); }) {
    setObjectName(QStringLiteral("CRuleWnd"));
    // Without tracking, moves arrive only while a button is down, and the split cursors would not
    // show on hover.
    setMouseTracking(true);
    m_shown = GetAppProfile().GetProfileInt(kRulerSection, "Show", 1) != 0;
    // A small sans face at 7 points; its figures' height sets the thickness.
    m_font = QFont(QStringLiteral("Sans Serif"));
    m_font.setStyleHint(QFont::SansSerif);
    m_font.setPointSize(7);
    m_verticalFont = m_font;
    // Eight pixels beyond the font height leave room for the edge and the gaps: a height of 11
    // gives strips 19 pixels thick.
    m_thickness = QFontMetrics(m_font).height() + 8;
    m_verticalCreator.SetWindow(this);
    m_horizontalCreator.SetWindow(this);
}

CRuleWnd::~CRuleWnd() = default;

void CRuleWnd::SetCanvasWindow(CDesignWnd* canvas) {
    m_canvas = canvas;
    m_verticalCreator.SetTarget(canvas);
    m_horizontalCreator.SetTarget(canvas);
}

// Stores the choice in the profile, where the constructor reads it back. The viewport margins are
// not changed here.
void CRuleWnd::SetShown(bool shown) {
    m_shown = shown;
    GetAppProfile().WriteProfileInt(kRulerSection, "Show", shown ? 1 : 0);
    Redraw();
}

// The viewport's place inside the canvas is used as a place in this window, which holds as long as
// both have the same top left corner. Before a canvas is set, the strip thickness stands in for
// it.
QPoint CRuleWnd::GetCanvasOffset() const {
    return m_canvas ? m_canvas->viewport()->geometry().topLeft() : QPoint(m_thickness, m_thickness);
}

void CRuleWnd::Redraw() {
    // A view change fires several signals in a row (size, origin, zoom):
    // the ticks are drawn once, when the strips are next painted or read.
    m_ticksStale = true;
    // Only the strips: the canvas lies over the rest of this window, and
    // repainting under it would paint the whole stage again.
    update(QRegion(0, 0, width(), m_thickness) + QRegion(0, 0, m_thickness, height()));
}

// The tick images are as long as the window, so a new size needs new ones.
void CRuleWnd::resizeEvent(QResizeEvent*) { m_ticksStale = true; }

void CRuleWnd::EnsureTicks() const {
    if (!m_ticksStale) return;
    // The images are a cache of the view: drawing them changes nothing the
    // caller sees but their freshness.
    auto* self = const_cast<CRuleWnd*>(this);
    self->m_ticksStale = false;
    self->RenderTicks();
}

// The corner square where the strips meet belongs to neither test, and hidden rulers fail both, so
// presses and hovering there do nothing.
bool CRuleWnd::InTopStrip(const QPoint& p) const {
    return m_shown && p.x() >= m_thickness && p.x() < width() && p.y() >= 0 && p.y() < m_thickness;
}

bool CRuleWnd::InLeftStrip(const QPoint& p) const {
    return m_shown && p.x() >= 0 && p.x() < m_thickness && p.y() >= m_thickness && p.y() < height();
}

void CRuleWnd::RenderTicks() {
    const int t = m_thickness;
    const int w = std::max(width(), 1), h = std::max(height(), 1);
    if (m_topTicks.size() != QSize(w, t)) m_topTicks = QImage(w, t, QImage::Format_ARGB32_Premultiplied);
    if (m_leftTicks.size() != QSize(t, h)) m_leftTicks = QImage(t, h, QImage::Format_ARGB32_Premultiplied);
    m_topTicks.fill(kRulerBackground);
    m_leftTicks.fill(kRulerBackground);
    m_topLabels.clear();
    CStageEditor& editor = GetStageEditor();
    // Hidden rulers or no document leave plain strips and an empty label list.
    if (!m_shown || !editor.HasState()) return;

    CAffineMatrix inverse;
    editor.GetInverseViewMatrix(inverse);
    // Stage pixels per view pixel: at 200 % it is 0.5, so a step of 5 puts ticks 5 / 0.5 = 10
    // pixels apart. It and the step must be positive, or the loops below would not end.
    const double k = inverse.a;
    const QFontMetrics metrics(m_font);
    m_step = RulerTickStep(k, metrics.horizontalAdvance(QLatin1Char('5')));
    const int s = m_step;
    const double distance = s / k;
    std::int32_t sx = 0, sy = 0;
    inverse.TransformPoint(sx, sy);
    // Stage coordinates count 20 to a pixel. The view's origin is cut toward zero to a multiple of
    // the step: 2470 is pixel 123, and with a step of 10 the first tick stands for 120.
    const std::int32_t vx = s * ((sx / 20) / s), vy = s * ((sy / 20) / s);
    std::int32_t fx = vx * 20, fy = vy * 20;
    // Converted back in place, this gives where that first tick falls in the view; the offset then
    // moves it into this window.
    editor.StageToView(fx, fy);
    const QPoint offset = GetCanvasOffset();
    const double firstX = fx / 20 + offset.x(), firstY = fy / 20 + offset.y();

    QPainter top(&m_topTicks);
    top.setFont(m_font);
    top.setPen(Qt::black);
    double p = firstX;
    // The position stays a double so that fractional spacing does not drift, while the value
    // advances in whole steps. With a step of 5, multiples of 50 get a long tick and a label,
    // other even values 6 pixels and odd ones 4. Labels drop the sign, so numbers grow in both
    // directions from the stage's zero.
    for (std::int32_t v = vx; p < w + 1; p += distance, v += s) {
        const int at = static_cast<int>(p);
        if (v % (10 * s) == 0) {
            top.drawLine(at, 2, at, t - 1);
            top.drawText(QPointF(p + 2, 3 + metrics.ascent()), QString::number(std::abs(v)));
            m_topLabels.push_back(std::abs(v));
        } else {
            top.drawLine(at, t - (v % 2 == 0 ? 6 : 4), at, t - 1);
        }
    }
    SunkenEdge(top, QRect(t, 0, w - t, t), true, false, false, true);
    top.end();

    QPainter left(&m_leftTicks);
    left.setFont(m_verticalFont);
    left.setPen(Qt::black);
    p = firstY;
    for (std::int32_t v = vy; p < h + 1; p += distance, v += s) {
        const int at = static_cast<int>(p);
        if (v % (10 * s) == 0) {
            left.drawLine(2, at, t - 1, at);
            const QString label = QString::number(std::abs(v));
            const int size = std::max(metrics.horizontalAdvance(label), metrics.height());
            // Upwards from just below the tick.
            left.save();
            // Text turned by -90 degrees runs upwards from its start. A label 12 pixels wide in a
            // font 11 high starts 15 below the tick and ends 3 below it.
            left.translate(3 + metrics.ascent(), static_cast<int>(p + size + 3.0));
            left.rotate(-90);
            left.drawText(QPointF(0, 0), label);
            left.restore();
        } else {
            left.drawLine(t - (v % 2 == 0 ? 6 : 4), at, t - 1, at);
        }
    }
    SunkenEdge(left, QRect(0, t, t, h - t), false, true, true, false);
    // Ticks and labels may have run into the corner, which is painted from this image; it is wiped
    // last and given its own edge.
    left.fillRect(QRect(0, 0, t, t), kRulerBackground);
    SunkenEdge(left, QRect(0, 0, t, t), true, true, false, false);
}

// Draws the two ends of the tracked rectangle as dotted lines across a strip, alternating black
// and white so that they show on both ticks and background. A negative first end means no marks,
// and equal ends give a single line.
void CRuleWnd::DrawMarks(QPainter& painter, bool top) {
    const int t = m_thickness;
    const auto dotted = [&](int at) {
        for (int i = 2; i <= t - 2; ++i) {
            painter.setPen(((i - 2) % 2 == 0) ? Qt::black : Qt::white);
            if (top)
                painter.drawPoint(at, i);
            else
                painter.drawPoint(i, at);
        }
    };
    const int a = top ? m_x1 : m_y1, b = top ? m_x2 : m_y2;
    if (a < 0) return;
    dotted(a);
    if (b != a && b >= 0) dotted(b);
}

void CRuleWnd::paintEvent(QPaintEvent* event) {
    if (!m_shown) return;
    QPainter painter(this);
    const QRect clip = event->rect();
    const QRect topStrip(m_thickness, 0, width() - m_thickness, m_thickness);
    const QRect leftStrip(0, 0, m_thickness, height());
    // A paint of the canvas over this window reaches here too; the ticks
    // are drawn only for a paint of the strips.
    if (clip.intersects(topStrip) || clip.intersects(leftStrip)) EnsureTicks();
    if (clip.intersects(topStrip)) {
        const QRect area = clip.intersected(topStrip);
        painter.setClipRect(area);
        // The images use this window's coordinates, so one rectangle serves as source and target.
        painter.drawImage(area.topLeft(), m_topTicks, area);
        DrawMarks(painter, true);
    }
    if (clip.intersects(leftStrip)) {
        const QRect area = clip.intersected(leftStrip);
        painter.setClipRect(area);
        painter.drawImage(area.topLeft(), m_leftTicks, area);
        DrawMarks(painter, false);
    }
}

// Takes the rectangle in canvas pixels and moves its marks. The old bands are repainted with the
// new ones, or the previous marks would stay behind.
void CRuleWnd::ShowTrackRect(int x, int y, int width, int height) {
    if (!m_shown) return;
    const QPoint offset = GetCanvasOffset();
    const int oldX1 = m_x1, oldX2 = m_x2, oldY1 = m_y1, oldY2 = m_y2;
    m_x1 = x + offset.x();
    m_y1 = y + offset.y();
    m_x2 = m_x1 + width;
    m_y2 = m_y1 + height;
    const int t = m_thickness;
    QRegion dirty;
    const auto across = [&](int a, int b) {
        // One pixel is added on either side: marks at 40 and 90 repaint columns 39 to 91.
        return QRect(QPoint(std::min(a, b) - 1, 0), QPoint(std::max(a, b) + 1, t)).normalized();
    };
    const auto down = [&](int a, int b) {
        return QRect(QPoint(0, std::min(a, b) - 1), QPoint(t, std::max(a, b) + 1)).normalized();
    };
    if (oldX1 >= 0) dirty += across(oldX1, oldX2);
    if (oldY1 >= 0) dirty += down(oldY1, oldY2);
    dirty += across(m_x1, m_x2);
    dirty += down(m_y1, m_y2);
    // An immediate repaint keeps the marks level with the mouse during a drag, instead of waiting
    // for the event loop.
    if (isVisible())
        repaint(dirty);
    else
        update(dirty);
}

void CRuleWnd::OnTrackRect(int message, const CPixelRect& rect) {
    if (!m_canvas) return;
    const QPoint offset = GetCanvasOffset();
    // The guide creators track in this window's pixels, while the canvas expects its own: with an
    // offset of 19, a left edge at 50 becomes 31.
    const CPixelRect converted{rect.left - offset.x(), rect.top - offset.y(), rect.right - offset.x(),
                               rect.bottom - offset.y()};
    m_canvas->OnTrackRect(message, converted);
}

void CRuleWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_canvas || !GetStageEditor().HasState()) return;
    const QPoint point = event->position().toPoint();
    CGuideTracker* creator = nullptr;
    // A guide runs parallel to the ruler it is pulled from: the top strip gives horizontal ones,
    // the left strip vertical ones.
    if (InTopStrip(point))
        creator = &m_horizontalCreator;
    else if (InLeftStrip(point))
        creator = &m_verticalCreator;
    if (!creator) return;
    const QPoint offset = GetCanvasOffset();
    // The offset is handed over before tracking starts, since the viewport may have moved since
    // the last drag.
    creator->SetCanvasOffset(offset.x(), offset.y());
    m_tracker = creator;
    // Focus is needed for Escape to reach keyPressEvent during the drag.
    setFocus(Qt::MouseFocusReason);
    if (!creator->Track(point.x(), point.y())) m_tracker = nullptr;
}

void CRuleWnd::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (m_tracker) {
        // The button state goes along with the move, and a creator that has stopped tracking is
        // dropped at once. The hover cursors below are left alone during a drag.
        m_tracker->TrackMouseMove((event->buttons() & Qt::LeftButton) ? std::uint32_t(kMouseLeft) : 0u, point.x(), point.y());
        if (!m_tracker->IsTracking()) m_tracker = nullptr;
        return;
    }
    if (InTopStrip(point))
        setCursor(Qt::SplitVCursor);
    else if (InLeftStrip(point))
        setCursor(Qt::SplitHCursor);
    else
        unsetCursor();
}

void CRuleWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_tracker || event->button() != Qt::LeftButton) return;
    CMouseTracker* tracker = m_tracker;
    // Cleared before the call, so that events handled during it find no drag in progress; Escape
    // does the same below.
    m_tracker = nullptr;
    const QPoint point = event->position().toPoint();
    tracker->TrackButtonUp(0, point.x(), point.y());
}

void CRuleWnd::keyPressEvent(QKeyEvent* event) {
    if (m_tracker && event->key() == Qt::Key_Escape) {
        CMouseTracker* tracker = m_tracker;
        m_tracker = nullptr;
        tracker->TrackKeyDown(0, kKeyEscape);
        return;
    }
    QWidget::keyPressEvent(event);
}
