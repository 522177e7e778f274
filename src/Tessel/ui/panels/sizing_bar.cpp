/*
 * Puts QDockWidget bars under sizing rules of their own: docked bars are sized, collapsed and
 * fitted around the central view, floating ones are dragged and dropped, and a bar can hold a
 * stack of titled panels. Mouse input arrives through the frame, the floating caption or an event
 * filter on the main window, and these drive either the tracking calls (start, track, stop) or the
 * drag calls (start, move, end or cancel). The tracker changes the states of a row's bars, and
 * ApplyRowSizes then passes those sizes to QMainWindow::resizeDocks. While m_applying is set,
 * resizeEvent stores nothing, so layout passes started here do not overwrite remembered sizes. The
 * list of live bars is shared by the row lookup, the fitting and the loading and saving of sizes.
 */
#include "Tessel/ui/panels/sizing_bar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLinearGradient>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPolygon>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <map>

#include "Tessel/ui/core/skin.h"
#include "platform/profile.h"

namespace {

// Non-owning list in creation order: a bar enters at the end of its constructor and leaves in its
// destructor. As a function-local static it is built on first use, so it exists before the first
// bar registers.
std::vector<CSizingControlBar*>& Registry() {
    static std::vector<CSizingControlBar*> bars;
    return bars;
}

// Whatever is not exactly one of the four areas, NoDockWidgetArea included, counts as floating.
int SideOfArea(Qt::DockWidgetArea area) {
    switch (area) {
    case Qt::TopDockWidgetArea: return kDockTop;
    case Qt::LeftDockWidgetArea: return kDockLeft;
    case Qt::RightDockWidgetArea: return kDockRight;
    case Qt::BottomDockWidgetArea: return kDockBottom;
    default: return kDockFloating;
    }
}

// The reverse mapping. kDockFloating and unknown sides give NoDockWidgetArea, which DockAt takes
// as a reason to do nothing.
Qt::DockWidgetArea AreaOfSide(int side) {
    switch (side) {
    case kDockTop: return Qt::TopDockWidgetArea;
    case kDockLeft: return Qt::LeftDockWidgetArea;
    case kDockRight: return Qt::RightDockWidgetArea;
    case kDockBottom: return Qt::BottomDockWidgetArea;
    default: return Qt::NoDockWidgetArea;
    }
}

// The areas are a bit set, so the tests are independent and their results add up: left and right
// allowed together give kAlignLeft | kAlignRight.
unsigned AlignOfAreas(Qt::DockWidgetAreas areas) {
    unsigned align = 0;
    if (areas & Qt::TopDockWidgetArea) align |= kAlignTop;
    if (areas & Qt::LeftDockWidgetArea) align |= kAlignLeft;
    if (areas & Qt::RightDockWidgetArea) align |= kAlignRight;
    if (areas & Qt::BottomDockWidgetArea) align |= kAlignBottom;
    return align;
}

// Takes 0xRRGGBB and ignores the top eight bits; 0x4A4A4A becomes (74, 74, 74), fully opaque.
QColor Rgb(std::uint32_t color) { return QColor((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF); }

// Both ends of the strip's gradient have one colour in each skin.
std::uint32_t CollapseStripColor(int skin) { return skin == kSkinBlue ? 0x737373 : 0x4A4A4A; }

// Built from width and height because the two types count edges differently: CBarRect is filled
// here with exclusive right and bottom edges, while QRect::right() is left + width - 1. A width of
// 10 from 0 has right 10 in one and 9 in the other.
QRect ToQRect(const CBarRect& rect) { return QRect(rect.left, rect.top, rect.Width(), rect.Height()); }

}  // namespace

// The dock widget's own widget: the content with the collapse strip along
// the edge that faces the view.
class CSizingBarFrame : public QWidget {
public:
    explicit CSizingBarFrame(CSizingControlBar* bar) : QWidget(bar), m_bar(bar) {
        setObjectName(QStringLiteral("CSizingBarFrame"));
        // Without mouse tracking Qt sends moves only while a button is down, and the arrow's
        // highlight and the sizing cursor need them at all times.
        setMouseTracking(true);
    }
    // Gives the content what the strip leaves of the frame. For a frame 200 wide docked left with
    // a strip from x 194, the content ends at x 193. It runs on resize and must also be called
    // when side, collapse or row change, since those can move the strip without resizing the
    // frame.
    void LayoutContent() {
        QWidget* content = m_bar->m_content;
        if (!content) return;
        QRect area = rect();
        QRect strip = m_bar->GetCollapseStripRect();
        if (!strip.isEmpty()) {
            switch (m_bar->m_state.dockSide) {
            case kDockTop: area.setBottom(strip.top() - 1); break;
            case kDockBottom: area.setTop(strip.bottom() + 1); break;
            case kDockLeft: area.setRight(strip.left() - 1); break;
            case kDockRight: area.setLeft(strip.right() + 1); break;
            default: break;
            }
        }
        // A floating bar has no strip, so the margin is taken off the whole frame on all four
        // sides.
        if (m_bar->isFloating()) area.adjust(m_bar->m_floatingMargin, m_bar->m_floatingMargin, -m_bar->m_floatingMargin,
                                             -m_bar->m_floatingMargin);
        content->setGeometry(area);
        // The collapsed flag has no effect on a floating bar: it has no strip to expand it from,
        // so its content stays visible.
        content->setVisible(!m_bar->m_state.collapsed || m_bar->isFloating());
    }
    // The dock layout does not shrink a bar below this hint, so it must fall when the bar may
    // become thin. With an edge width of 8 and a content minimum of 120x90, a bar docked left
    // hints 120x90 if it is not collapsible, 8x90 if it is, and 8x0 once collapsed.
    QSize minimumSizeHint() const override {
        QWidget* content = m_bar->m_content;
        QSize hint = content ? content->minimumSizeHint().expandedTo(content->minimumSize()) : QSize(0, 0);
        hint = hint.expandedTo(QSize(0, 0));
        const CSizingBarState& state = m_bar->m_state;
        if (m_bar->isFloating() || state.IsFloating()) return hint;
        // A collapsible docked bar may be made as thin as its strip; the
        // edge tracker keeps the expanded minimum.
        if (!state.collapsible && !state.collapsed) return hint;
        int edge = state.edgeWidth;
        if (state.collapsed) return state.IsHorzDocked() ? QSize(0, edge) : QSize(edge, 0);
        return state.IsHorzDocked() ? QSize(hint.width(), edge) : QSize(edge, hint.height());
    }
    // The preferred size is the remembered one for the present state, not the content's own wish.
    QSize sizeHint() const override {
        CBarSize size = m_bar->m_state.IsFloating() ? m_bar->m_state.floating : m_bar->m_state.GetDockedSize();
        return QSize(size.cx, size.cy);
    }

protected:
    void resizeEvent(QResizeEvent*) override { LayoutContent(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        QRect strip = m_bar->GetCollapseStripRect();
        if (strip.isEmpty()) return;
        painter.fillRect(strip, Rgb(CollapseStripColor(GetSkinType())));
        QRect button = m_bar->GetCollapseButtonRect();
        // The button is drawn as a raised box: light lines at the top and left, dark ones at the
        // bottom and right, over a face that lightens under the pointer.
        painter.fillRect(button, m_hover ? palette().light().color() : QColor(0xC0, 0xC0, 0xC0));
        painter.setPen(palette().light().color());
        painter.drawLine(button.topLeft(), button.topRight());
        painter.drawLine(button.topLeft(), button.bottomLeft());
        painter.setPen(palette().dark().color());
        painter.drawLine(button.bottomLeft(), button.bottomRight());
        painter.drawLine(button.topRight(), button.bottomRight());
        QPoint c = button.center();
        QPolygon arrow;
        // The triangles reach 4 pixels to either side of the centre and 2 towards the tip. With
        // the centre at (4, 50), Left gives (6, 46), (6, 54) and the tip (2, 50).
        switch (CollapseArrow(m_bar->m_state.dockSide, m_bar->m_state.collapsed)) {
        case ArrowDirection::Up: arrow << QPoint(c.x() - 4, c.y() + 2) << QPoint(c.x() + 4, c.y() + 2) << QPoint(c.x(), c.y() - 2); break;
        case ArrowDirection::Down: arrow << QPoint(c.x() - 4, c.y() - 2) << QPoint(c.x() + 4, c.y() - 2) << QPoint(c.x(), c.y() + 2); break;
        case ArrowDirection::Left: arrow << QPoint(c.x() + 2, c.y() - 4) << QPoint(c.x() + 2, c.y() + 4) << QPoint(c.x() - 2, c.y()); break;
        case ArrowDirection::Right: arrow << QPoint(c.x() - 2, c.y() - 4) << QPoint(c.x() - 2, c.y() + 4) << QPoint(c.x() + 2, c.y()); break;
        }
        // The dark pen of the button's edge is still set and would outline the arrow.
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_hover ? QColor(0xFF, 0x32, 0x32) : QColor(Qt::black));
        painter.drawPolygon(arrow);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        QRect button = m_bar->GetCollapseButtonRect();
        QPoint at = event->position().toPoint();
        if (m_bar->IsTracking()) {
            // A press on the arrow that leaves it (by more than 3 pixels)
            // is a drag: the bar counts as expanded while it is sized.
            if (m_pressed) {
                // The + 1 turns QRect's inclusive right and bottom into CBarRect's exclusive ones.
                CBarRect r{button.left(), button.top(), button.right() + 1, button.bottom() + 1};
                m_dragged = CollapseDragLeftButton(r, at.x(), at.y());
                // Cleared before TrackTo, because the layout pass it starts reads the flag in
                // minimumSizeHint and LayoutContent.
                if (m_dragged) m_bar->m_state.collapsed = false;
            }
            m_bar->TrackTo(event->globalPosition().toPoint());
            return;
        }
        bool hover = button.contains(at);
        // Repaints only when the hover state changes, not on each move.
        if (hover != m_hover) {
            m_hover = hover;
            update();
        }
        bool onStrip = m_bar->GetCollapseStripRect().contains(at);
        if (hover) setCursor(Qt::PointingHandCursor);
        else if (onStrip) setCursor(m_bar->m_state.IsHorzDocked() ? Qt::SplitVCursor : Qt::SplitHCursor);
        else unsetCursor();
    }
    // Any button other than the left one ends a running sizing through the same path as a release.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            if (m_bar->IsTracking()) m_bar->StopTracking();
            return;
        }
        QPoint at = event->position().toPoint();
        // A press on the arrow arms a click, and the same press may also start sizing below. Which
        // of the two it was is settled at release from m_dragged.
        m_pressed = m_bar->GetCollapseButtonRect().contains(at);
        m_dragged = false;
        // The strip lies on the sizing edge: a press there starts sizing.
        if (m_bar->GetCollapseStripRect().contains(at))
            m_bar->StartTracking(m_bar->GetThicknessEdge(), event->globalPosition().toPoint());
    }
    // The click is worked out before the flags are cleared. Tracking has to stop before the click
    // is handled: StopTracking derives the collapsed flag from the thickness and, run afterwards,
    // would judge the freshly toggled state again.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        bool click = m_pressed && !m_dragged;
        m_pressed = m_dragged = false;
        if (m_bar->IsTracking()) m_bar->StopTracking();
        if (click) m_bar->OnCollapseClick();
    }
    // Qt delivers the second press of a double click here and not to mousePressEvent. On the arrow
    // nothing is armed, so the second release does not toggle again; elsewhere on the frame the
    // bar floats.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (!m_bar->GetCollapseButtonRect().contains(event->position().toPoint())) m_bar->ToggleDocking();
    }
    void leaveEvent(QEvent*) override {
        if (m_hover) {
            m_hover = false;
            unsetCursor();
            update();
        }
    }

private:
    CSizingControlBar* m_bar;
    bool m_hover = false;
    bool m_pressed = false;
    bool m_dragged = false;
};

// The title of a docked bar: none. The dock widget adds the height its
// title bar hints to the content's, so the hint is an empty size, not the
// invalid one of a plain widget (which would take one pixel away).
class CEmptyTitle : public QWidget {
public:
    explicit CEmptyTitle(QWidget* parent) : QWidget(parent) { setFixedHeight(0); }
    QSize sizeHint() const override { return QSize(0, 0); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }
};

// The caption of a floating bar: a drag from here docks the bar when the
// pointer comes near a dock area, floats it otherwise; Ctrl floats, Shift
// flips, any other key cancels.
class CFloatCaption : public QWidget {
public:
    explicit CFloatCaption(CSizingControlBar* bar) : QWidget(bar), m_bar(bar) {
        setObjectName(QStringLiteral("CFloatCaption"));
        setFocusPolicy(Qt::ClickFocus);
    }
    QSize sizeHint() const override { return QSize(40, 18); }
    QSize minimumSizeHint() const override { return QSize(20, 18); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().dark());
        painter.setPen(palette().brightText().color());
        painter.drawText(rect().adjusted(5, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, m_bar->windowTitle());
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            m_bar->StartDrag(event->globalPosition().toPoint());
            // StartDrag may refuse, so the keyboard is taken only once a drag is really running.
            // The grab brings Ctrl, Shift and cancelling keys here wherever the focus is.
            if (m_bar->IsDragging()) grabKeyboard();
        } else if (m_bar->IsDragging()) {
            Cancel();
        }
        // An ignored mouse event would go on to the QDockWidget, which starts its own title bar
        // drag from it.
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (m_bar->IsDragging()) m_bar->MoveDrag(event->globalPosition().toPoint());
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (m_bar->IsDragging() && event->button() == Qt::LeftButton) {
            // Released before EndDrag, since a drop on a dock area swaps this caption for the
            // empty title and hides it.
            releaseKeyboard();
            m_bar->EndDrag(event->globalPosition().toPoint());
        }
        event->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // A drag still running is undone first, so the bar is toggled from its original place with
        // the keyboard and the cursor restored.
        if (m_bar->IsDragging()) Cancel();
        m_bar->ToggleDocking();
        event->accept();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (!m_bar->IsDragging()) return QWidget::keyPressEvent(event);
        // Auto-repeat is dropped, so a held key counts as one press.
        if (!event->isAutoRepeat()) {
            m_bar->DragKey(static_cast<Qt::Key>(event->key()), true);
            // DragKey may have cancelled the drag. The bar knows nothing of the keyboard grab, so
            // it is given back here.
            if (!m_bar->IsDragging()) releaseKeyboard();
        }
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        if (m_bar->IsDragging() && !event->isAutoRepeat()) m_bar->DragKey(static_cast<Qt::Key>(event->key()), false);
    }

private:
    void Cancel() {
        releaseKeyboard();
        m_bar->CancelDrag();
    }
    CSizingControlBar* m_bar;
};

// The main window's own separators: a press on the gap next to a sizing
// bar's edge drags that edge under the bar's rules instead of the dock
// layout's, which knows neither the view's 4 pixels nor the collapse.
class CDockSeparatorFilter : public QObject {
public:
    // The window is the parent and so deletes the filter with itself.
    explicit CDockSeparatorFilter(QMainWindow* window) : QObject(window), m_window(window) {
        setObjectName(QStringLiteral("CDockSeparatorFilter"));
        window->installEventFilter(this);
    }
    // Each bar calls this from its constructor. A dynamic property on the window marks the filter
    // as present, so further bars add no second one that would handle the same press twice. A null
    // window, from a bar whose parent is no main window, is ignored.
    static void InstallOn(QMainWindow* window) {
        const char* key = "tesselSeparatorFilter";
        if (!window || window->property(key).toBool()) return;
        window->setProperty(key, true);
        new CDockSeparatorFilter(window);
    }

protected:
    // Returning true keeps the event from QMainWindow, which would otherwise move the separator
    // itself. Once a press is taken, m_bar stays set and claims the moves until the release; with
    // no bar held, moves and releases pass through.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_window) return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) {
                if (m_bar) Stop();
                return false;
            }
            QPoint at = mouse->position().toPoint();
            // Separators are painted by the main window and are not widgets, so childAt finds
            // nothing there. A child under the pointer means the press is not on a gap.
            QWidget* child = m_window->childAt(at);
            if (child && child != m_window) return false;
            int edge = 0;
            CSizingControlBar* bar = FindEdge(at, edge);
            if (!bar) return false;
            // StartTracking may decline. TrackTo and StopTracking then return at once, so m_bar
            // can be held until the release either way.
            m_bar = bar;
            bar->StartTracking(edge, mouse->globalPosition().toPoint());
            return true;
        }
        case QEvent::MouseMove:
            if (!m_bar) return false;
            m_bar->TrackTo(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        case QEvent::MouseButtonRelease:
            if (!m_bar || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
            Stop();
            return true;
        default: return false;
        }
    }

private:
    void Stop() {
        // m_bar is cleared before StopTracking because that emits collapseChanged, and a handler
        // should find no drag held here. The QPointer is null if the bar was deleted during the
        // drag.
        QPointer<CSizingControlBar> bar = m_bar;
        m_bar = nullptr;
        if (bar) bar->StopTracking();
    }
    // The bar whose edge borders the point within the separator's extent.
    CSizingControlBar* FindEdge(const QPoint& at, int& edge) const {
        // Two pixels more than the separator make the gap easier to hit. With an extent of 4 the
        // gap is 6, so a left bar whose right() is 199 is hit from x 200 to 205.
        const int gap = m_window->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, m_window) + 2;
        for (CSizingControlBar* bar : m_window->findChildren<CSizingControlBar*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (bar->isHidden() || bar->isFloating() || bar->GetState().IsFloating()) continue;
            QRect g = bar->geometry();
            bool vertical = bar->GetState().IsVertDocked();
            bool alongX = at.x() >= g.left() && at.x() <= g.right();
            bool alongY = at.y() >= g.top() && at.y() <= g.bottom();
            // The comparison is strict on the bar's side, so a point on the bar itself does not
            // match.
            auto after = [&](int coordinate, int end) { return coordinate > end && coordinate <= end + gap; };
            auto before = [&](int coordinate, int start) { return coordinate < start && coordinate >= start - gap; };
            // The edge facing the view first, then an edge within the row.
            switch (bar->GetState().dockSide) {
            case kDockLeft: if (alongY && after(at.x(), g.right())) { edge = kEdgeRight; return bar; } break;
            case kDockRight: if (alongY && before(at.x(), g.left())) { edge = kEdgeLeft; return bar; } break;
            case kDockTop: if (alongX && after(at.y(), g.bottom())) { edge = kEdgeBottom; return bar; } break;
            case kDockBottom: if (alongX && before(at.y(), g.top())) { edge = kEdgeTop; return bar; } break;
            default: break;
            }
            // The row is sorted by position, and each gap inside it belongs to the bar before it,
            // so only the space after a bar is tested. The last bar has no neighbour there, and a
            // lone bar has no inner gap.
            auto row = bar->GetRowBars();
            if (row.size() < 2 || row.back() == bar) continue;
            if (vertical && alongX && after(at.y(), g.bottom())) { edge = kEdgeBottom; return bar; }
            if (!vertical && alongY && after(at.x(), g.right())) { edge = kEdgeRight; return bar; }
        }
        return nullptr;
    }

    QMainWindow* m_window;
    QPointer<CSizingControlBar> m_bar;
};

// --- CSizingControlBar ---------------------------------------------------

CSizingControlBar::CSizingControlBar(const QString& title, QWidget* parent, int id) : QDockWidget(title, parent) {
    m_state.id = id;
    setObjectName(QStringLiteral("CSizingControlBar%1").arg(id));
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable | QDockWidget::DockWidgetClosable);
    m_frame = new CSizingBarFrame(this);
    // The dock widget holds the frame rather than the content, so that the strip can share the
    // space; SetContent puts the content inside.
    QDockWidget::setWidget(m_frame);
    m_emptyTitle = new CEmptyTitle(this);
    m_caption = new CFloatCaption(this);
    m_caption->hide();
    setTitleBarWidget(m_emptyTitle);
    // Connected after the frame and both titles exist, because OnLocationChanged uses all three.
    connect(this, &QDockWidget::dockLocationChanged, this, [this] { OnLocationChanged(); });
    connect(this, &QDockWidget::topLevelChanged, this, &CSizingControlBar::OnTopLevelChanged);
    CDockSeparatorFilter::InstallOn(qobject_cast<QMainWindow*>(parent));
    // Registered last, when the members that loops over the list rely on have been set up.
    Registry().push_back(this);
}

CSizingControlBar::~CSizingControlBar() {
    auto& bars = Registry();
    // A pointer left behind would dangle in the next loop over the list.
    bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
}

const std::vector<CSizingControlBar*>& CSizingControlBar::GetRegistry() { return Registry(); }

// The content must not be null. Qt hides a widget when its parent changes; LayoutContent both
// places it and shows it again unless the bar is docked and collapsed. m_content has to be set
// before that call, as LayoutContent reads it.
void CSizingControlBar::SetContent(QWidget* content) {
    m_content = content;
    content->setParent(m_frame);
    m_frame->LayoutContent();
}

// Null when the bar has no parent or its parent is no QMainWindow; callers test for that.
QMainWindow* CSizingControlBar::MainWindow() const { return qobject_cast<QMainWindow*>(parentWidget()); }

// Brings the state in line with where Qt has put the bar. The side is stored first because the
// strip, the content area and the minimum size all depend on it; updateGeometry then makes the
// layout ask for the new hint.
void CSizingControlBar::OnLocationChanged() {
    QMainWindow* frame = MainWindow();
    int side = frame && !isFloating() ? SideOfArea(frame->dockWidgetArea(this)) : kDockFloating;
    // Only real sides are remembered, so ToggleDocking can bring a floating bar back to the side
    // it left.
    if (side != kDockFloating) m_lastDockSide = side;
    m_state.dockSide = side;
    UpdateTitleBar();
    m_frame->LayoutContent();
    m_frame->updateGeometry();
    m_frame->update();
}

void CSizingControlBar::OnTopLevelChanged(bool) { OnLocationChanged(); }

void CSizingControlBar::UpdateTitleBar() {
    QWidget* wanted = isFloating() ? static_cast<QWidget*>(m_caption) : m_emptyTitle;
    // Both signals and the dock and float calls come through here, often with the right title
    // already in place.
    if (titleBarWidget() == wanted) return;
    // The dock widget would delete neither; swap them by hand.
    setTitleBarWidget(wanted);
    m_caption->setVisible(wanted == m_caption);
    m_emptyTitle->setVisible(wanted == m_emptyTitle);
}

bool CSizingControlBar::event(QEvent* event) {
    // While keepSize is set, resizeEvent stores no size and FitAroundView does nothing, so the
    // provisional sizes of the first layout are not remembered.
    if (event->type() == QEvent::Show && !isFloating() && !m_applying) {
        // A bar just shown keeps its size in the next negotiation, which
        // runs once the dock layout has placed it.
        m_state.keepSize = true;
        // The timer has the bar as its context, so the call is dropped if the bar is deleted
        // first.
        QTimer::singleShot(0, this, [this] { NegotiateRow(); });
    }
    return QDockWidget::event(event);
}

void CSizingControlBar::resizeEvent(QResizeEvent* event) {
    QDockWidget::resizeEvent(event);
    // A bar just shown keeps the size it remembers until the row is
    // negotiated.
    if (!m_applying && isVisible() && !m_state.keepSize) {
        // The floating size is that of the frame alone, without the caption; FloatAt adds the
        // caption's height back. A collapsed bar stores nothing, or its strip width would replace
        // the size it expands to.
        if (isFloating()) m_state.floating = {m_frame->width(), m_frame->height()};
        else if (!m_state.IsFloating() && !m_state.collapsed) KeepShownSize();
    }
    UpdateRowFrames();
}

void CSizingControlBar::moveEvent(QMoveEvent* event) {
    QDockWidget::moveEvent(event);
    UpdateRowFrames();
}

// A shared strip spans the row, so every bar of it repaints when one moves.
void CSizingControlBar::UpdateRowFrames() {
    if (isFloating()) return;
    for (CSizingControlBar* bar : GetRowBars()) {
        bar->m_frame->LayoutContent();
        bar->m_frame->update();
    }
}

// The edge that faces the view, which is the opposite of the docked side. A floating bar has none
// and gives 0.
int CSizingControlBar::GetThicknessEdge() const {
    switch (m_state.dockSide) {
    case kDockTop: return kEdgeBottom;
    case kDockBottom: return kEdgeTop;
    case kDockLeft: return kEdgeRight;
    case kDockRight: return kEdgeLeft;
    default: return 0;
    }
}

// The tracker is given pointers to the states of the whole row, so its updates change the bars'
// sizes directly and ApplyRowSizes only reads them. Positions are in screen coordinates, because
// the frame moves and resizes under the pointer while it is sized. A bar already being tracked is
// not started again.
void CSizingControlBar::StartTracking(int edge, const QPoint& screen) {
    QMainWindow* frame = MainWindow();
    if (!frame || isFloating() || m_state.IsFloating() || IsTracking()) return;
    m_trackRow = GetRowBars();
    std::vector<CSizingBarState*> states;
    for (CSizingControlBar* bar : m_trackRow) states.push_back(&bar->m_state);
    // The room the frame leaves for the view.
    QWidget* view = frame->centralWidget();
    // Without a central widget there is no room to take.
    CBarSize room = view ? CBarSize{view->width(), view->height()} : CBarSize{0, 0};
    m_tracker.Start(states, &m_state, edge, screen.x(), screen.y(), room);
}

void CSizingControlBar::TrackTo(const QPoint& screen) {
    if (!IsTracking()) return;
    // Read before Update changes it: this is the thickness the search below can fall back to.
    const int before = m_state.GetThickness();
    if (!m_tracker.Update(screen.x(), screen.y())) return;
    ApplyRowSizes(m_trackRow);
    // An edge inside the row only moves length between neighbours and takes nothing from the view.
    if (!m_tracker.IsThicknessEdge() || ViewKeepsItsRoom()) return;
    // The dock layout found less room than the view showed (its own
    // separators and the bars beside the view count too): the thickest
    // size that still leaves the view its 4 pixels.
    int good = before, bad = m_state.GetThickness();
    // The bars of a row share one thickness, so each trial is written to all of them and laid out
    // before it is judged.
    auto apply = [this](int thickness) {
        for (CSizingControlBar* bar : m_trackRow) (bar->m_state.IsHorzDocked() ? bar->m_state.horz.cy : bar->m_state.vert.cx) = thickness;
        ApplyRowSizes(m_trackRow);
    };
    // Halves the range between a thickness that fits and one that does not. From 100 towards 140
    // with room for 117 it tries 120 (too much), 110, 115, 117 (fit) and 118 (too much), and ends
    // with 117. If the bar became thinner, the loop is skipped and the earlier thickness is put
    // back.
    while (bad - good > 1) {
        int middle = good + (bad - good) / 2;
        apply(middle);
        (ViewKeepsItsRoom() ? good : bad) = middle;
    }
    // The last trial may have been one that did not fit, so the good one is applied once more.
    apply(good);
}

// Judges the result of the last layout pass, so it is meaningful only after ApplyRowSizes. Without
// a view there is nothing to protect and the answer is true.
bool CSizingControlBar::ViewKeepsItsRoom() const {
    QMainWindow* frame = MainWindow();
    QWidget* view = frame ? frame->centralWidget() : nullptr;
    if (!view) return true;
    // When the bars need more than the window has, the view can be pushed beyond its border.
    if (!frame->rect().contains(view->geometry())) return false;
    if ((m_state.IsHorzDocked() ? view->height() : view->width()) < 4) return false;
    // The bars across the view keep their thickness.
    for (CSizingControlBar* other : frame->findChildren<CSizingControlBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other->isHidden() || other->isFloating() || other->m_state.IsFloating() ||
            other->m_state.IsHorzDocked() != m_state.IsHorzDocked())
            continue;
        int actual = other->m_state.IsHorzDocked() ? other->height() : other->width();
        // A bar that remembers 120 but was laid out at 115 shows that the layout ran short and
        // took the difference from a bar. The bar's own row is checked too.
        if (actual != other->m_state.GetThickness()) return false;
    }
    return true;
}

// The row is moved out of m_trackRow before anything else happens to it. Sizes are applied to the
// whole row before the first signal goes out, so a handler sees all its bars in their final state;
// a signal is sent only where the flag changed.
void CSizingControlBar::StopTracking() {
    if (!IsTracking()) return;
    m_tracker.Stop();
    std::vector<CSizingControlBar*> row;
    row.swap(m_trackRow);
    std::map<CSizingControlBar*, bool> was;
    for (CSizingControlBar* bar : row) {
        was[bar] = bar->m_state.collapsed;
        // Down to edge width + minimum thickness the bar counts as collapsed.
        bar->m_state.UpdateCollapsedFromThickness();
    }
    ApplyRowSizes(row);
    for (CSizingControlBar* bar : row)
        if (was[bar] != bar->m_state.collapsed) emit bar->collapseChanged(bar->m_state.collapsed);
}

// Lays out a row from the states of its bars, in a fixed order: mark the bars, renew their hints,
// set the thickness, then the lengths, force the layout, and unmark them. An empty row, as a
// hidden bar can have, is left alone.
void CSizingControlBar::ApplyRowSizes(const std::vector<CSizingControlBar*>& row) {
    QMainWindow* frame = MainWindow();
    if (!frame || row.empty()) return;
    bool horizontal = m_state.IsHorzDocked();
    QList<QDockWidget*> docks;
    QList<int> thickness, lengths;
    for (CSizingControlBar* bar : row) {
        bar->m_applying = true;
        // A collapse or expansion changes the minimum hint, and with the old one the layout could
        // refuse the new thickness.
        bar->m_frame->updateGeometry();
        docks.push_back(bar);
        thickness.push_back(bar->m_state.GetThickness());
        CBarSize size = bar->m_state.GetDockedSize();
        lengths.push_back(horizontal ? size.cx : size.cy);
    }
    // The bars across the view keep their thickness: the room comes from
    // the view alone.
    QList<QDockWidget*> across = docks;
    QList<int> acrossThickness = thickness;
    for (CSizingControlBar* other : frame->findChildren<CSizingControlBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (across.contains(other) || other->isHidden() || other->isFloating() || other->m_state.IsFloating() ||
            other->m_state.IsHorzDocked() != horizontal)
            continue;
        across.push_back(other);
        acrossThickness.push_back(other->m_state.GetThickness());
        other->m_applying = true;
    }
    // resizeDocks with Qt::Vertical sets heights. For top and bottom bars the thickness is
    // therefore vertical and the length horizontal; for left and right bars it is the other way
    // round.
    frame->resizeDocks(across, acrossThickness, horizontal ? Qt::Vertical : Qt::Horizontal);
    if (row.size() > 1) frame->resizeDocks(docks, lengths, horizontal ? Qt::Horizontal : Qt::Vertical);
    // Runs the layout now, while m_applying is set. Left to the event loop, the resize events
    // would come after the flag is cleared and be stored as new sizes.
    if (frame->layout()) frame->layout()->activate();
    // The cast holds because only CSizingControlBar pointers were put into the list.
    for (QDockWidget* dock : across) static_cast<CSizingControlBar*>(dock)->m_applying = false;
    for (CSizingControlBar* bar : row) {
        bar->m_applying = false;
        bar->m_frame->LayoutContent();
        bar->m_frame->update();
    }
}

// Runs from the timer set when the bar is shown. Several shows can queue several calls, and a call
// that finds keepSize cleared has nothing left to do. The bar may also have been hidden or floated
// in the meantime, which ends the wait without a negotiation.
void CSizingControlBar::NegotiateRow() {
    bool shown = m_state.keepSize;
    QMainWindow* frame = MainWindow();
    if (!shown || !frame || isHidden() || isFloating() || m_state.IsFloating()) {
        m_state.keepSize = false;
        return;
    }
    std::vector<CSizingControlBar*> row = GetRowBars();
    if (row.size() < 2) {
        // Alone in its row the bar takes the size the dock layout gave it.
        m_state.keepSize = false;
        if (!m_state.collapsed) KeepShownSize();
        return;
    }
    bool horizontal = m_state.IsHorzDocked();
    // The dock area's length less the separators between the bars; the
    // rule counts each length less 2 (horizontal) or 4 (vertical).
    QRect area;
    std::vector<CSizingBarState*> states;
    for (CSizingControlBar* bar : row) {
        // The union of the bars' rectangles covers the separators between them as well, which is
        // why they are subtracted below.
        area |= bar->geometry();
        states.push_back(&bar->m_state);
    }
    const int n = static_cast<int>(row.size());
    const int separator = frame->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, frame);
    // Two bars in a bottom row 800 wide with a separator of 4 leave 796; less 2 for each bar, 792
    // is shared out.
    int available = (horizontal ? area.width() : area.height()) - (n - 1) * separator;
    NegotiateSpace(states, available - n * (horizontal ? 2 : 4), horizontal);
    ApplyRowSizes(row);
}

// The strip in the frame's own coordinates, empty for a floating or non-collapsible bar. Painting,
// hit tests and LayoutContent all use it, so they agree on where it is.
QRect CSizingControlBar::GetCollapseStripRect() const {
    if (!m_state.collapsible || isFloating() || m_state.IsFloating()) return {};
    std::vector<CSizingControlBar*> row = GetRowBars();
    if (row.size() < 2)
        return ToQRect(OwnCollapseStrip(m_state.dockSide, m_frame->width(), m_frame->height(), m_state.edgeWidth));
    // In a shared row the strip runs along the whole dock area; each bar
    // shows the part of it that lies on the bar.
    QRect area;
    for (CSizingControlBar* bar : row) area |= bar->geometry();
    // The bars' rectangles are relative to the main window, and so is the shared strip until it is
    // mapped below.
    CBarRect dock{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
    QRect strip = ToQRect(SharedCollapseStrip(m_state.dockSide, dock, m_state.edgeWidth, m_state.border));
    QWidget* parent = parentWidget();
    // The mapped strip can reach beyond the frame: for the second bar of a left column its top is
    // negative. Painting clips it, and hit tests work on the part that lies on the frame.
    return QRect(m_frame->mapFrom(parent, strip.topLeft()), strip.size());
}

// Placed from the whole strip, so in a shared row the button can lie on one bar and outside the
// others, where pointer tests miss it.
QRect CSizingControlBar::GetCollapseButtonRect() const {
    QRect strip = GetCollapseStripRect();
    if (strip.isEmpty()) return {};
    CBarRect r{strip.left(), strip.top(), strip.right() + 1, strip.bottom() + 1};
    return ToQRect(CollapseButtonRect(r, m_state.IsHorzDocked()));
}

// A row is the visible, docked bars of the same window and area, ordered by position. A floating
// bar, or one without a main window, is a row of its own. A hidden bar is not in its own row, so
// the result can be empty.
std::vector<CSizingControlBar*> CSizingControlBar::GetRowBars() const {
    std::vector<CSizingControlBar*> row;
    QMainWindow* frame = MainWindow();
    if (!frame || isFloating()) return {const_cast<CSizingControlBar*>(this)};
    Qt::DockWidgetArea area = frame->dockWidgetArea(const_cast<CSizingControlBar*>(this));
    for (CSizingControlBar* bar : Registry())
        if (bar->MainWindow() == frame && !bar->isFloating() && !bar->isHidden() && frame->dockWidgetArea(bar) == area)
            row.push_back(bar);
    bool vertical = area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea;
    // Bars at the same position, for example before the first layout, keep their creation order
    // thanks to the stable sort.
    std::stable_sort(row.begin(), row.end(), [vertical](CSizingControlBar* a, CSizingControlBar* b) {
        return vertical ? a->y() < b->y() : a->x() < b->x();
    });
    return row;
}

// Applies the thickness of this bar alone. Unlike ApplyRowSizes it sets no lengths and does not
// hold the bars on the opposite side to their sizes. For a floating bar it stops after the content
// layout.
void CSizingControlBar::ApplyDockedSize() {
    m_frame->LayoutContent();
    m_frame->updateGeometry();
    QMainWindow* frame = MainWindow();
    if (!frame || isFloating() || m_state.IsFloating()) return;
    m_applying = true;
    bool horizontal = m_state.IsHorzDocked();
    int thickness = m_state.GetThickness();
    frame->resizeDocks({this}, {thickness}, horizontal ? Qt::Vertical : Qt::Horizontal);
    if (frame->layout()) frame->layout()->activate();
    m_applying = false;
    m_frame->update();
}

// Remembering a size squeezed by FitThickness would lose the real one. With 240 remembered and 180
// fitted, a resize that leaves the bar at 180 keeps 240, while one that brings it to 200 stores
// 200.
void CSizingControlBar::KeepShownSize() {
    // Thinner than it would be only for the view's share, the bar keeps the
    // size it comes back to.
    if (m_fitThickness >= 0 && (m_state.IsHorzDocked() ? height() : width()) == m_fitThickness) return;
    // Any other thickness ends the fitted state.
    m_fitThickness = -1;
    m_state.SetDockedSize({width(), height()});
}

// Changes what is shown and, when shrinking, leaves the remembered thickness alone, so the bar can
// grow back later. Collapsed bars keep their strip.
void CSizingControlBar::FitThickness(int thickness) {
    QMainWindow* frame = MainWindow();
    if (!frame || isHidden() || isFloating() || m_state.IsFloating() || m_state.collapsed) return;
    const bool horizontal = m_state.IsHorzDocked();
    // Recorded even if the bar already has this thickness, because KeepShownSize compares later
    // resizes with it. At the full remembered thickness or more, -1 says the bar is not squeezed.
    m_fitThickness = thickness < m_state.GetThickness() ? thickness : -1;
    if ((horizontal ? height() : width()) == thickness) return;
    // Restored afterwards rather than cleared, so a call made during another layout pass does not
    // end that pass's protection.
    const bool applying = m_applying;
    m_applying = true;
    frame->resizeDocks({this}, {thickness}, horizontal ? Qt::Vertical : Qt::Horizontal);
    if (frame->layout()) frame->layout()->activate();
    m_applying = applying;
    // Raised to its least expanded thickness, that is the bar's size from
    // now on; kept at the old one, the next layout would shrink it back.
    if (m_fitThickness < 0 && thickness > m_state.GetThickness()) m_state.SetDockedSize({width(), height()});
    m_frame->update();
}

// Shares the window between the view and the expanded bars on opposite sides, once per axis. It
// measures what is shown now and starts from the remembered sizes, so bars squeezed in a small
// window widen again when there is more room.
void CSizingControlBar::FitAroundView(QMainWindow* frame) {
    QWidget* view = frame ? frame->centralWidget() : nullptr;
    if (!view || !view->isVisible()) return;
    // A bar being sized, dragged or waiting for its negotiation still changes its size, so nothing
    // is fitted until that is over.
    for (CSizingControlBar* bar : Registry())
        if (bar->MainWindow() == frame && (bar->IsTracking() || bar->IsDragging() || bar->m_state.keepSize)) return;
    // Top and bottom bars share the view's height, left and right ones its
    // width; a side's thickness is that of its thickest bar.
    const Qt::DockWidgetArea pairs[2][2] = {{Qt::TopDockWidgetArea, Qt::BottomDockWidgetArea},
                                            {Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea}};
    for (int axis = 0; axis < 2; ++axis) {
        const bool horizontal = axis == 0;
        std::vector<CSizingControlBar*> sides[2];
        std::vector<int> preferred(2, 0), minimum(2, 0);
        // The room is the view plus the thickest shown bar of each side: a view 300 high between
        // bars of 100 and 150 gives 550. Collapsed bars are left out, so their strips are neither
        // counted nor resized.
        int room = horizontal ? view->height() : view->width();
        for (int side = 0; side < 2; ++side) {
            int shown = 0;
            for (CSizingControlBar* bar : Registry()) {
                if (bar->MainWindow() != frame || bar->isHidden() || bar->isFloating() || bar->m_state.collapsed ||
                    frame->dockWidgetArea(bar) != pairs[axis][side])
                    continue;
                const CSizingBarState& state = bar->m_state;
                sides[side].push_back(bar);
                shown = std::max(shown, horizontal ? bar->height() : bar->width());
                preferred[side] = std::max(preferred[side], state.GetThickness());
                // Never below the minimum expanded thickness (the properties
                // panel keeps room for its pages), nor so thin that the bar
                // would count as collapsed.
                const int expanded = horizontal ? state.minExpandedHorz : state.minExpandedVert;
                // One pixel above the thickness that counts as collapsed. With an edge width of 8
                // and a minimum of 30, a bar counts as collapsed up to 38, so at least 39 is
                // asked; a minimum expanded thickness of 120 would win over that.
                const int least = state.edgeWidth + (horizontal ? state.minimum.cy : state.minimum.cx) + 1;
                minimum[side] = std::max({minimum[side], expanded, least});
            }
            room += shown;
        }
        // A side without expanded bars enters with 0 for both values, and its result is applied to
        // no bar.
        const std::vector<int> fitted = FitPanelThicknesses(preferred, minimum, room);
        for (int side = 0; side < 2; ++side)
            for (CSizingControlBar* bar : sides[side]) bar->FitThickness(fitted[static_cast<std::size_t>(side)]);
    }
}

// Toggles this bar alone, while OnCollapseClick takes the row along. The signal is sent only if
// the state really changed.
void CSizingControlBar::ToggleCollapse() {
    bool was = m_state.collapsed;
    m_state.ToggleCollapse();
    ApplyDockedSize();
    if (was != m_state.collapsed) emit collapseChanged(m_state.collapsed);
}

// The clicked bar decides and the row follows. Only neighbours still in the old state are toggled,
// so a mixed row ends up alike: if this bar collapses, one that is already collapsed stays so.
void CSizingControlBar::OnCollapseClick() {
    if (!m_state.collapsible) return;
    bool was = m_state.collapsed;
    m_state.ClickCollapse();
    if (was != m_state.collapsed) {
        for (CSizingControlBar* other : GetRowBars())
            if (other != this && other->m_state.collapsed == was) other->m_state.ToggleCollapse();
    }
    // The signal goes out for each bar of the row, changed or not, so receivers must go by its
    // argument and not count signals.
    for (CSizingControlBar* bar : GetRowBars()) {
        bar->ApplyDockedSize();
        emit bar->collapseChanged(bar->m_state.collapsed);
    }
}

void CSizingControlBar::EnsureExpandedMinimum() {
    // The layout runs only when the state reports that it had to act.
    if (m_state.EnsureExpandedMinimum()) ApplyDockedSize();
}

void CSizingControlBar::LoadSizes(const std::string& prefix) { m_state.LoadSizes(GetAppProfile(), prefix); }

void CSizingControlBar::SaveSizes(const std::string& prefix) { m_state.SaveSizes(GetAppProfile(), prefix); }

// Loading changes only the states, so the thickness is applied right after it. For a floating bar
// ApplyDockedSize stops before resizing the dock.
void CSizingControlBar::LoadAllBarSizes(const std::string& prefix) {
    for (CSizingControlBar* bar : Registry()) {
        bar->LoadSizes(prefix);
        bar->ApplyDockedSize();
    }
}

void CSizingControlBar::SaveAllBarSizes(const std::string& prefix) {
    for (CSizingControlBar* bar : Registry()) bar->SaveSizes(prefix);
}

// --- Floating drag -------------------------------------------------------

std::vector<CDockTarget> CSizingControlBar::GetDockTargets() const {
    // One target for each side, in screen coordinates. A side that holds docks is hit over their
    // whole union; an empty one is a line one pixel thick along the edge of the inner room.
    // Without a main window the list is empty and the drop has no side to choose.
    std::vector<CDockTarget> targets;
    QMainWindow* frame = MainWindow();
    if (!frame) return targets;
    // The room of the dock areas: the central widget and every docked bar.
    QRect inner = frame->centralWidget() ? frame->centralWidget()->geometry() : frame->rect();
    std::map<int, QRect> areas;
    for (QDockWidget* dock : frame->findChildren<QDockWidget*>()) {
        // The dragged bar is left out, so its own place does not widen a target.
        if (dock == this || dock->isFloating() || dock->isHidden()) continue;
        int side = SideOfArea(frame->dockWidgetArea(dock));
        if (side == kDockFloating) continue;
        areas[side] |= dock->geometry();
        inner |= dock->geometry();
    }
    auto add = [&](int side, unsigned align, QRect edge) {
        // Tested with count first, since the index operator alone would add an empty rectangle for
        // the side.
        QRect rect = areas.count(side) ? areas[side] : edge;
        QPoint topLeft = frame->mapToGlobal(rect.topLeft());
        targets.push_back({side, align, {topLeft.x(), topLeft.y(), topLeft.x() + std::max(rect.width(), 1),
                                         topLeft.y() + std::max(rect.height(), 1)}});
    };
    add(kDockTop, kAlignTop, QRect(inner.left(), inner.top(), inner.width(), 1));
    add(kDockBottom, kAlignBottom, QRect(inner.left(), inner.bottom(), inner.width(), 1));
    add(kDockLeft, kAlignLeft, QRect(inner.left(), inner.top(), 1, inner.height()));
    add(kDockRight, kAlignRight, QRect(inner.right(), inner.top(), 1, inner.height()));
    return targets;
}

void CSizingControlBar::StartDrag(const QPoint& screen) {
    // No drag while another window holds the mouse.
    QWidget* grabber = QWidget::mouseGrabber();
    if (grabber && grabber != m_caption && grabber != this) return;
    m_dragging = true;
    // Keys pressed during an earlier drag must not affect this one.
    m_flip = m_forceFrame = false;
    m_dragStart = screen;
    m_dragOrigin = isFloating() ? pos() : mapToGlobal(QPoint(0, 0));
    // The override cursor is a stack. CancelDrag and EndDrag both test m_dragging before they pop
    // it, so one drag is not popped twice.
    QApplication::setOverrideCursor(Qt::SizeAllCursor);
}

// Measured from the start of the drag, not from the last move, so errors cannot add up: origin
// (100, 100), start (110, 105) and pointer (150, 125) give (140, 120). A docked bar stays in place
// until the drop.
void CSizingControlBar::MoveDrag(const QPoint& screen) {
    if (!m_dragging) return;
    if (isFloating()) move(m_dragOrigin + (screen - m_dragStart));
}

void CSizingControlBar::DragKey(Qt::Key key, bool pressed) {
    if (!m_dragging) return;
    switch (DragKeyAction(key == Qt::Key_Control, key == Qt::Key_Shift)) {
    // The leading :: is needed because inside the class the name DragKey means this method and
    // hides the enum. Ctrl and Shift act only while held, as their release clears the flag; a flip
    // also needs areas that allow it.
    case ::DragKey::ForceFrame: m_forceFrame = pressed; break;
    case ::DragKey::Flip: m_flip = pressed && FlipAllowed(AlignOfAreas(allowedAreas())); break;
    case ::DragKey::Cancel:
        // Only a press cancels. The release of a key held since before the drag must not.
        if (pressed) CancelDrag();
        break;
    }
}

// The bar goes back to where the drag began. The caller gives up the keyboard grab.
void CSizingControlBar::CancelDrag() {
    if (!m_dragging) return;
    m_dragging = false;
    QApplication::restoreOverrideCursor();
    if (isFloating()) move(m_dragOrigin);
}

void CSizingControlBar::EndDrag(const QPoint& screen) {
    if (!m_dragging) return;
    m_dragging = false;
    QApplication::restoreOverrideCursor();
    // A floating bar counts as horizontal (it floats with top alignment).
    int side = DecideDrop(GetDockTargets(), AlignOfAreas(allowedAreas()), true, m_flip, m_forceFrame, screen.x(),
                          screen.y());
    // With no dock side chosen the bar floats at the same offset from its origin that MoveDrag
    // used.
    if (side != kDockFloating) DockAt(side);
    else FloatAt(m_dragOrigin + (screen - m_dragStart));
}

// Does nothing for a floating or disallowed side, so the bar stays as it is.
void CSizingControlBar::DockAt(int side) {
    QMainWindow* frame = MainWindow();
    Qt::DockWidgetArea area = AreaOfSide(side);
    if (!frame || area == Qt::NoDockWidgetArea || !isAreaAllowed(area)) return;
    setFloating(false);
    frame->addDockWidget(area, this);
    show();
    // Called directly rather than left to the signals, so that dockSide is up to date when
    // ApplyDockedSize reads it.
    OnLocationChanged();
    ApplyDockedSize();
}

void CSizingControlBar::FloatAt(const QPoint& screen) {
    if (!isFloating()) setFloating(true);
    // Puts the caption in place before its height is added to the size below.
    OnLocationChanged();
    // The remembered size excludes the caption, which hints 18 pixels: 200x150 becomes a window of
    // 200x168. The floor of 20 keeps a bar with no usable floating size reachable.
    resize(std::max(m_state.floating.cx, 20), std::max(m_state.floating.cy, 20) + m_caption->sizeHint().height());
    move(screen);
    show();
}

// A floating bar returns to its last real side; a docked one floats where it stands.
void CSizingControlBar::ToggleDocking() {
    if (isFloating()) DockAt(m_lastDockSide);
    else FloatAt(mapToGlobal(QPoint(0, 0)));
}

// --- Panels --------------------------------------------------------------

namespace {

// A panel's title: a click extends or collapses the panel.
class CTabPanelTitleWnd : public QWidget {
public:
    explicit CTabPanelTitleWnd(CTabPanelWnd* panel) : QWidget(panel), m_panel(panel) {
        setObjectName(QStringLiteral("TopTitleBarWnd"));
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, m_hot ? QColor(0x9C, 0xB8, 0xE0) : QColor(0xDA, 0xE6, 0xF6));
        gradient.setColorAt(1, m_hot ? QColor(0x6E, 0x90, 0xC8) : QColor(0xB4, 0xCA, 0xEC));
        painter.fillRect(rect(), gradient);
        CDockPanel* dock = m_panel->GetDockPanel();
        // The arrow appears only with at least two panels. It points down for an extended panel
        // and right for a collapsed one. A panel not yet added to a dock panel gets no arrow.
        if (dock && dock->GetPanels().size() >= 2) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::black);
            QPolygon arrow;
            if (m_panel->GetPanelState().extended) arrow << QPoint(5, 6) << QPoint(15, 6) << QPoint(10, 11);
            else arrow << QPoint(7, 3) << QPoint(12, 8) << QPoint(7, 13);
            painter.drawPolygon(arrow);
        }
        painter.setPen(Qt::black);
        painter.drawText(QRect(20, 2, width() - 20, height() - 2), Qt::AlignLeft | Qt::AlignTop, windowTitle());
        // The border and the white band are drawn last, over the gradient.
        painter.fillRect(QRect(0, 0, width(), 1), QColor(135, 160, 150));
        painter.fillRect(QRect(0, 1, width(), 2), Qt::white);
    }
    void enterEvent(QEnterEvent*) override { SetHot(true); }
    void leaveEvent(QEvent*) override { SetHot(false); }
    // The click counts at release, so moving off the title before letting go leaves the panel
    // alone. The change goes through the dock panel because the other panels have to be laid out
    // again.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
        if (CDockPanel* dock = m_panel->GetDockPanel())
            dock->SetPanelExtend(m_panel, !m_panel->GetPanelState().extended);
    }

private:
    void SetHot(bool hot) {
        if (hot == m_hot) return;
        m_hot = hot;
        update();
    }
    CTabPanelWnd* m_panel;
    bool m_hot = false;
};

// Used both to place the title and to start the content area, so the two stay flush.
constexpr int kTitleHeight = 18;

}  // namespace

CTabPanelWnd::CTabPanelWnd(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TabPanel"));
    m_title = new CTabPanelTitleWnd(this);
}

// The flag is set before RecalcLayout, which reads it to decide whether the title is placed.
void CTabPanelWnd::ShowTitle(bool show) {
    if (show == m_state.showTitle) return;
    m_state.showTitle = show;
    // The title window stays; it is only no longer laid out.
    m_title->setVisible(show);
    RecalcLayout();
}

// The window title serves as storage for the text that paintEvent draws, and setting it does not
// repaint the widget by itself.
void CTabPanelWnd::SetTitleText(const QString& text) {
    if (m_title) {
        m_title->setWindowTitle(text);
        m_title->update();
    }
}

// setTop moves the top edge and keeps the bottom: a panel of 200x300 with a title has its content
// from y 18, 282 high.
QRect CTabPanelWnd::GetContentRect() const {
    QRect area = rect();
    if (m_state.showTitle && m_title) area.setTop(kTitleHeight);
    return area;
}

void CTabPanelWnd::SavePanelState(const std::string& prefix, int id) const {
    m_state.SavePanelState(GetAppProfile(), prefix, id);
}

void CTabPanelWnd::LoadPanelState(const std::string& prefix, int id) {
    m_state.LoadPanelState(GetAppProfile(), prefix, id);
}

// The order is that of AddPanel. Null for the first panel, a lone one, or one that is not in a
// dock panel.
CTabPanelWnd* CTabPanelWnd::GetPreviousPanel() const {
    if (!m_dockPanel) return nullptr;
    const auto& panels = m_dockPanel->GetPanels();
    auto self = std::find(panels.begin(), panels.end(), this);
    if (panels.size() < 2 || self == panels.end() || self == panels.begin()) return nullptr;
    return *(self - 1);
}

// Called on resize and also by the dock panel after it places the panel, because setGeometry with
// an unchanged size sends no resize event.
void CTabPanelWnd::RecalcLayout() {
    if (m_title && m_state.showTitle) m_title->setGeometry(0, 0, width(), kTitleHeight);
    m_state.ClampToMinimum();
}

void CTabPanelWnd::resizeEvent(QResizeEvent*) { RecalcLayout(); }

CDockPanel::CDockPanel(CSizingControlBar* bar) : QWidget(bar), m_bar(bar), m_layout(this) {
    setObjectName(QStringLiteral("DockPanel"));
}

// Widgets and layout states are added in the same order, and RecalcLayout relies on it to match
// them by index. Changing the parent hides the panel, hence the show at the end. Nothing is laid
// out here; the caller follows with RecalcLayout.
void CDockPanel::AddPanel(CTabPanelWnd* panel) {
    panel->setParent(this);
    panel->SetDockPanel(this);
    m_panels.push_back(panel);
    m_layout.AddPanel(&panel->GetPanelState());
    panel->show();
}

// The layout changes the states first, with the present height as the space to share; RecalcLayout
// then moves the widgets to match.
void CDockPanel::SetPanelExtend(CTabPanelWnd* panel, bool extend) {
    m_layout.SetPanelExtend(&panel->GetPanelState(), extend, height());
    RecalcLayout();
}

void CDockPanel::RecalcLayout() {
    std::vector<CBarRect> rects = m_layout.RecalcLayout(width(), height());
    // The rectangle at an index belongs to the panel at that index. Both lengths are tested, so a
    // shorter list ends the loop.
    for (std::size_t i = 0; i < rects.size() && i < m_panels.size(); ++i) {
        m_panels[i]->setGeometry(ToQRect(rects[i]));
        m_panels[i]->RecalcLayout();
        m_panels[i]->update();
    }
}

// Sets the height used when docked at the top or bottom. On a bar docked left or right the value
// is kept but not seen, since ApplyDockedSize uses the thickness of the current side.
void CDockPanel::SetHorzThickness(int thickness) {
    m_bar->GetState().horz.cy = thickness;
    m_bar->ApplyDockedSize();
}

void CDockPanel::resizeEvent(QResizeEvent*) { RecalcLayout(); }

CPanelCtrlBar::CPanelCtrlBar(const QString& title, QWidget* parent, int id) : CSizingControlBar(title, parent, id) {
    m_dockPanel = new CDockPanel(this);
    // The panel starts as a child of the bar and is moved into its frame here.
    SetContent(m_dockPanel);
}

void CPanelCtrlBar::AddSinglePanel(CTabPanelWnd* panel) {
    // A single panel needs no title to be told apart or collapsed. It is switched off first, so
    // the layout below already counts without it.
    panel->ShowTitle(false);
    m_dockPanel->AddPanel(panel);
    m_dockPanel->RecalcLayout();
}
