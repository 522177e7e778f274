#pragma once
// CTesselView: the frame's client area. It draws nothing itself: it holds
// the design canvas (a placeholder until the stage editor's canvas comes)
// with the rulers, the two scroll bars and the design option bar, lays
// them out and passes the focus on to the canvas.
#include <QWidget>

#include "Tessel/app/frame_rules.h"

class QScrollBar;

class CTesselView : public QWidget {
    Q_OBJECT
public:
    explicit CTesselView(QWidget* parent = nullptr);
    // View > Rulers (33145).
    void SetRulersShown(bool shown);
    bool AreRulersShown() const { return m_rulersShown; }
    QWidget* GetCanvas() const { return m_canvas; }
    QWidget* GetOptionBar() const { return m_optionBar; }
    QScrollBar* GetHorizontalScrollBar() const { return m_horizontal; }
    QScrollBar* GetVerticalScrollBar() const { return m_vertical; }
    // The ruler thickness while rulers are shown.
    static constexpr int kRulerThickness = 20;
    void RecalcLayout();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* m_rulers;
    QWidget* m_canvas;
    QWidget* m_optionBar;
    QScrollBar* m_horizontal;
    QScrollBar* m_vertical;
    bool m_rulersShown = false;
};
