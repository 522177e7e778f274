#pragma once
// CBalloonTipWnd: the program's one balloon-shaped help popup, a rounded
// body in the tooltip colours with a tail whose tip points at a screen
// position. It shows a bold title beside a small icon, a body text and, with
// a help topic, the link line "Tell me more...". It never takes the focus;
// the application's event filter hides it on any click or key and when the
// program loses the focus.
#include <QFont>
#include <QPainterPath>
#include <QPolygon>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QWidget>

#include <functional>
#include <string>

class QEvent;

// Where the balloon's parts go, worked out before it is shown.
struct BalloonLayout {
    bool singleLine = false;
    bool tailBelow = true;
    bool tailLeft = true;
    QRect text;    // the text's measured size at (0, 0)
    QRect body;    // in window coordinates
    QRect window;  // in window coordinates (body and tail)
    QPolygon tail; // first point, tip, third point
};

// The layout for a text whose single-line size is `singleLine`; `wrapped`
// measures it word-wrapped within a width. `linkHeight` is 0 without a link.
BalloonLayout LayoutBalloon(QSize singleLine, const std::function<QSize(int width)>& wrapped, int linkHeight,
                            QSize screen, QPoint target);

class CBalloonTipWnd : public QWidget {
    Q_OBJECT
public:
    // The single balloon, made on first use.
    static CBalloonTipWnd* GetInstance();
    // The balloon when it was made, else null.
    static CBalloonTipWnd* Find();
    // Shows the balloon with its tail's tip on the screen point. An empty
    // title takes the program's title; an empty link target means no link.
    // 0 when the window could not be made, else 1.
    int ShowText(int x, int y, const std::string& text, const std::string& title = {},
                 const std::string& linkTarget = {});
    // The same with string-table ids; title id 0 is the program's title.
    int ShowTip(int x, int y, unsigned textId, unsigned titleId, const std::string& linkTarget = {});
    // Sees every event of the application before its receiver; never
    // consumes one.
    void FilterMessage(QObject* watched, QEvent* event);
    // The link line in window coordinates; empty without a link.
    QRect GetLinkRect() const;

    const BalloonLayout& Layout() const { return m_layout; }
    const QString& GetTitle() const { return m_title; }
    const QString& GetText() const { return m_text; }
    bool IsLinkHot() const { return m_linkHot; }

    // Opens a help topic; the application installs it.
    using HelpTopicOpener = std::function<void(const std::string& topic)>;
    // Process-wide: balloon tips are shown by windows of every layer, and the
    // help viewer belongs to the main frame above them all; the application
    // installs the opener once at start-up.
    static void SetHelpTopicOpener(HelpTopicOpener opener);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CBalloonTipWnd();
    void SetLinkHot(bool hot);

    QFont m_titleFont;
    QFont m_textFont;
    bool m_linkHot = false;
    QString m_title;
    QString m_text;
    QString m_linkTarget;
    QString m_linkText;
    BalloonLayout m_layout;
    QPainterPath m_shape;
};
