/*
 * Shows one shared balloon popup whose tail points at a screen position, and hides it as
 * application events arrive. ShowTip loads strings for ShowText, which stores them, has
 * LayoutBalloon work out body and tail, and turns the result into the window's outline, mask and
 * position. paintEvent and GetLinkRect read that stored layout and the same fonts, so drawing and
 * hit-testing agree. FilterMessage has to be fed the application's events for the hover colour,
 * the hiding and the link to work.
 */
#include "Tessel/ui/prompts/balloon_tip_wnd.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolTip>

#include "Tessel/core/signals/stand_ins.h"
#include "platform/string_table.h"

namespace {

constexpr unsigned kLinkTextId = 250;
constexpr unsigned kAppTitleId = 57344;
// A text at most this wide stays on one line in a body of fixed width.
constexpr int kSingleLineMaxWidth = 119;
constexpr int kSingleLineWidth = 120;
constexpr int kTailLength = 15;

CBalloonTipWnd::HelpTopicOpener& HelpOpener() {
    static CBalloonTipWnd::HelpTopicOpener opener;
    return opener;
}

[[maybe_unused]] const bool g_registered =
    RegisterInstallable("CBalloonTipWnd::SetHelpTopicOpener", [] { return !HelpOpener(); });

QString AppTitle() {
    const std::string title = LoadStringId(kAppTitleId);
    return title.empty() ? QApplication::applicationDisplayName() : QString::fromStdString(title);
}

}  // namespace

BalloonLayout LayoutBalloon(QSize singleLine, const std::function<QSize(int width)>& wrapped, int linkHeight,
                            QSize screen, QPoint target) {
    // For example, a text of 80 by 15 without a link, aimed at (500, 400) on a 1920 by 1080
    // screen, is widened to 120, giving a body of 136 by 52. 52 + 35 < 400 puts the tail below and
    // 136 + 500 - 15 < 1920 puts it left, so the tip is at (15, 67) and the window is 136 by 67.
    BalloonLayout out;
    QSize text = singleLine;
    if (text.width() > kSingleLineMaxWidth) {
        out.singleLine = false;
        // The wrapping limit is two fifths of the screen, 768 on a width of 1920; the measured
        // size may be narrower and is used as it comes. Without a measuring function the
        // single-line size stays.
        text = wrapped ? wrapped(screen.width() * 2 / 5) : text;
    } else {
        out.singleLine = true;
        text.setWidth(kSingleLineWidth);
    }
    out.text = QRect(QPoint(0, 0), text);
    // Left, right, bottom 8; the title's band of 29 at the top.
    int width = text.width() + 16;
    int height = text.height() + 37;
    if (linkHeight > 0) height += linkHeight + 8;
    // The body goes above the target only if more than 20 pixels stay free over it: 35 is the
    // tail's 15 plus that margin. Otherwise it hangs below the target.
    out.tailBelow = height + 35 < target.y();
    // With the tip 15 pixels in from the left edge, this asks whether the body's right edge stays
    // on the screen; if not, the tail moves to the right side and the body reaches out to the
    // left.
    out.tailLeft = width + target.x() - kTailLength < screen.width();
    const int top = out.tailBelow ? 0 : kTailLength;
    out.body = QRect(0, top, width, height);
    // Rectangles here are [left, right) as the body's edges are counted.
    const int l = 0, t = top, r = width, b = top + height;
    if (out.tailBelow) {
        // The first and third points lie a pixel or two inside the body, so that ShowText can
        // unite the two shapes into one outline. The tip has to stay at index 1, where ShowText
        // looks for it.
        out.tail = out.tailLeft ? QPolygon({QPoint(l + 15, b - 1), QPoint(l + 15, b + 15), QPoint(l + 31, b - 2)})
                                : QPolygon({QPoint(r - 15, b - 1), QPoint(r - 15, b + 15), QPoint(r - 31, b - 2)});
        out.window = QRect(0, 0, width, height + kTailLength);
    } else {
        out.tail = out.tailLeft ? QPolygon({QPoint(l + 15, t + 1), QPoint(l + 15, t - 15), QPoint(l + 30, t + 1)})
                                : QPolygon({QPoint(r - 15, t + 1), QPoint(r - 15, t - 15), QPoint(r - 30, t + 1)});
        out.window = QRect(0, 0, width, height + kTailLength);
    }
    return out;
}

namespace {
CBalloonTipWnd* g_balloon = nullptr;
}  // namespace

CBalloonTipWnd* CBalloonTipWnd::GetInstance() {
    // Lives until the application goes; a closed balloon is only hidden.
    if (!g_balloon) {
        g_balloon = new CBalloonTipWnd;
        QObject::connect(qApp, &QObject::destroyed, [] {
            delete g_balloon;
            g_balloon = nullptr;
        });
    }
    return g_balloon;
}

CBalloonTipWnd* CBalloonTipWnd::Find() { return g_balloon; }

void CBalloonTipWnd::SetHelpTopicOpener(HelpTopicOpener opener) { HelpOpener() = std::move(opener); }

CBalloonTipWnd::CBalloonTipWnd() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("CBalloonTipWnd"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, move events come only while a button is held, and hovering could not turn
    // the link hot.
    setMouseTracking(true);
    m_textFont = QApplication::font();
    m_titleFont = m_textFont;
    m_titleFont.setWeight(QFont::Bold);
    m_linkText = QString::fromStdString(LoadStringId(kLinkTextId));
}

int CBalloonTipWnd::ShowText(int x, int y, const std::string& text, const std::string& title,
                             const std::string& linkTarget) {
    m_title = title.empty() ? AppTitle() : QString::fromStdString(title);
    m_text = QString::fromStdString(text);
    m_linkTarget = QString::fromStdString(linkTarget);
    m_linkHot = false;
    setAccessibleName(m_title);
    setAccessibleDescription(m_text);

    const QFontMetrics metrics(m_textFont);
    const QSize single = metrics.size(Qt::TextSingleLine, m_text);
    auto wrapped = [&](int width) {
        return metrics.boundingRect(QRect(0, 0, width, 0), Qt::TextWordWrap, m_text).size();
    };
    const int linkHeight = m_linkTarget.isEmpty() ? 0 : metrics.size(Qt::TextSingleLine, m_linkText).height();
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->geometry().size() : QSize(1024, 768);
    m_layout = LayoutBalloon(single, wrapped, linkHeight, screenSize, QPoint(x, y));

    QPainterPath shape;
    shape.addRoundedRect(QRectF(m_layout.body), 5.5, 5.5);
    QPainterPath tail;
    tail.addPolygon(QPolygonF(m_layout.tail));
    tail.closeSubpath();
    shape = shape.united(tail);
    m_shape = shape;
    // Placing the window by the tip puts the tip on (x, y): a tip at (15, 67) aimed at (500, 400)
    // gives a window at (485, 333).
    const QPoint tip = m_layout.tail.point(1);
    setGeometry(QRect(QPoint(x - tip.x(), y - tip.y()), m_layout.window.size()));
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
    show();
    // show() does nothing for a balloon that is already visible, so a new text needs its own
    // repaint request.
    update();
    return 1;
}

int CBalloonTipWnd::ShowTip(int x, int y, unsigned textId, unsigned titleId, const std::string& linkTarget) {
    const std::string title = LoadStringId(titleId == 0 ? kAppTitleId : titleId);
    return ShowText(x, y, LoadStringId(textId), title, linkTarget);
}

QRect CBalloonTipWnd::GetLinkRect() const {
    if (m_linkTarget.isEmpty()) return {};
    const QSize extent = QFontMetrics(m_textFont).size(Qt::TextSingleLine, m_linkText);
    const QRect& b = m_layout.body;
    const int bottom = b.y() + b.height();
    // The lower right corner is given one past the last pixel, while QRect counts both corners as
    // inside, hence the -1. In a body 75 high at the window's top, a link text 15 high gets the
    // rows 52 to 70.
    return QRect(QPoint(b.x() + 8, bottom - extent.height() - 8), QPoint(b.x() + 8 + extent.width(), bottom - 4))
        .adjusted(0, 0, -1, -1);
}

void CBalloonTipWnd::SetLinkHot(bool hot) {
    if (hot == m_linkHot) return;
    m_linkHot = hot;
    setCursor(hot ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update(GetLinkRect());
}

void CBalloonTipWnd::FilterMessage(QObject* watched, QEvent* event) {
    if (!isVisible()) return;
    switch (event->type()) {
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::ApplicationDeactivate:
        hide();
        return;
    case QEvent::ApplicationStateChange:
        if (QGuiApplication::applicationState() != Qt::ApplicationActive) hide();
        return;
    case QEvent::MouseMove:
        // The position is relative to the receiver, so it can be compared with the link only when
        // the receiver is the balloon.
        if (!m_linkTarget.isEmpty() && watched == this)
            SetLinkHot(GetLinkRect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()));
        return;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const bool onLink = mouse->button() == Qt::LeftButton && !m_linkTarget.isEmpty() && watched == this &&
                            GetLinkRect().contains(mouse->position().toPoint());
        // Copied before the opener runs, since an opener that shows another balloon would
        // overwrite m_linkTarget.
        const std::string topic = m_linkTarget.toStdString();
        hide();
        if (onLink && HelpOpener()) HelpOpener()(topic);
        return;
    }
    default:
        return;
    }
}

void CBalloonTipWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = QToolTip::palette();
    const QColor ink = pal.color(QPalette::ToolTipText);
    p.fillPath(m_shape, pal.color(QPalette::ToolTipBase));
    p.strokePath(m_shape, QPen(ink, 1));
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect& b = m_layout.body;
    const int left = b.x(), top = b.y(), right = b.x() + b.width(), bottom = b.y() + b.height();
    // The information mark beside the title.
    const QRect icon(left + 8, top + 8, 13, 13);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x60, 0xC0));
    p.drawEllipse(icon.adjusted(0, 0, -1, -1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(icon.x() + 5.5, icon.y() + 5.5, 2, 5));
    p.drawRect(QRectF(icon.x() + 5.5, icon.y() + 2.5, 2, 2));
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(ink);
    p.setFont(m_titleFont);
    const QFontMetrics titleMetrics(m_titleFont);
    const QRect titleRect(QPoint(left + 29, top + 8), QPoint(right - 8 - 1, top + 8 + titleMetrics.height() - 1));
    // The title has no part in the layout's width, so a long one is cut with an ellipsis; a body
    // 136 wide leaves it 99 pixels.
    p.drawText(titleRect, Qt::AlignLeft | Qt::TextSingleLine,
               titleMetrics.elidedText(m_title, Qt::ElideRight, titleRect.width()));
    p.setFont(m_textFont);
    int textBottom = bottom - 8;
    if (!m_linkTarget.isEmpty()) {
        const QRect link = GetLinkRect();
        p.setPen(m_linkHot ? QColor(255, 0, 0) : QColor(0, 0, 255));
        p.drawText(link, Qt::AlignLeft | Qt::TextSingleLine, m_linkText);
        p.setPen(ink);
        textBottom = link.top() - 4;
    }
    const QRect textRect(QPoint(left + 8, top + 29), QPoint(right - 8 - 1, textBottom - 1));
    if (m_layout.singleLine)
        p.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
    else
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
}
