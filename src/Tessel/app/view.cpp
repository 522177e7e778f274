#include "Tessel/app/view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>

namespace {
QRect ToQRect(const CRectI& rect) { return QRect(rect.left, rect.top, rect.Width(), rect.Height()); }

// The rulers along the canvas's top and left edges.
class CRuleWnd : public QWidget {
public:
    explicit CRuleWnd(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("CRuleWnd")); }
    bool shown = false;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!shown) return;
        QPainter painter(this);
        int r = CTesselView::kRulerThickness;
        painter.fillRect(QRect(0, 0, width(), r), palette().window());
        painter.fillRect(QRect(0, 0, r, height()), palette().window());
        painter.setPen(palette().color(QPalette::WindowText));
        for (int x = r; x < width(); x += 10) painter.drawLine(x, r - (x % 50 == r % 50 ? 8 : 4), x, r);
        for (int y = r; y < height(); y += 10) painter.drawLine(r - (y % 50 == r % 50 ? 8 : 4), y, r, y);
    }
};

// The design canvas until the stage editor's arrives.
class CDesignWnd : public QWidget {
public:
    explicit CDesignWnd(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("CDesignWnd"));
        setFocusPolicy(Qt::StrongFocus);
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, QColor(0x99, 0x99, 0x99));
        setPalette(colours);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QRect stage(0, 0, 400, 300);
        stage.moveCenter(rect().center());
        painter.fillRect(stage, Qt::white);
        painter.setPen(Qt::black);
        painter.drawRect(stage.adjusted(0, 0, -1, -1));
    }
};
}  // namespace

CTesselView::CTesselView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CTesselView"));
    setFocusPolicy(Qt::StrongFocus);
    m_optionBar = new QWidget(this);
    m_optionBar->setObjectName(QStringLiteral("CDlgDesignOption"));
    auto* row = new QHBoxLayout(m_optionBar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const char* label : {"Hand", "100%", "Fit", "-", "+"}) {
        auto* button = new QToolButton(m_optionBar);
        button->setText(QString::fromLatin1(label));
        button->setAutoRaise(true);
        button->setEnabled(false);
        row->addWidget(button);
    }
    m_optionBar->adjustSize();
    m_vertical = new QScrollBar(Qt::Vertical, this);
    m_horizontal = new QScrollBar(Qt::Horizontal, this);
    for (QScrollBar* bar : {m_vertical, m_horizontal}) {
        bar->setRange(0, 10 - 1 + 1);
        bar->setPageStep(1);
        bar->setValue(0);
    }
    m_rulers = new CRuleWnd(this);
    m_canvas = new CDesignWnd(this);
    m_canvas->raise();
    setFocusProxy(m_canvas);
}

void CTesselView::SetRulersShown(bool shown) {
    m_rulersShown = shown;
    static_cast<CRuleWnd*>(m_rulers)->shown = shown;
    m_rulers->update();
    RecalcLayout();
}

void CTesselView::RecalcLayout() {
    int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    int ruler = m_rulersShown ? kRulerThickness : 0;
    CViewLayout layout = ComputeViewLayout(width(), height(), scroll, ruler, m_optionBar->sizeHint().width());
    m_rulers->setGeometry(ToQRect(layout.rulers));
    m_optionBar->setVisible(layout.optionBarShown);
    if (layout.optionBarShown) {
        m_optionBar->resize(m_optionBar->sizeHint().width(), scroll);
        m_optionBar->move(layout.optionBarX, layout.optionBarY);
    }
    m_horizontal->setGeometry(ToQRect(layout.horizontalScroll));
    m_horizontal->setVisible(layout.horizontalScroll.Width() > 0);
    m_vertical->setGeometry(ToQRect(layout.verticalScroll));
    m_vertical->setVisible(layout.verticalScroll.Height() > 0);
    m_canvas->setGeometry(ToQRect(layout.canvas));
    m_canvas->update();
}

void CTesselView::resizeEvent(QResizeEvent*) { RecalcLayout(); }

void CTesselView::focusInEvent(QFocusEvent*) { m_canvas->setFocus(); }

void CTesselView::mousePressEvent(QMouseEvent*) { m_canvas->setFocus(); }
