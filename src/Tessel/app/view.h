#pragma once
// CTesselView: the frame's client area. It draws nothing itself: it holds
// the design canvas, whose two scroll bars, rulers and design option bar
// come with it, and passes the focus on to the canvas.
#include <QWidget>

class QScrollBar;
class CDesignWnd;

class CTesselView : public QWidget {
    Q_OBJECT
public:
    explicit CTesselView(QWidget* parent = nullptr);
    // View > Rulers (33145).
    void SetRulersShown(bool shown);
    bool AreRulersShown() const;
    CDesignWnd* GetCanvas() const { return m_canvas; }
    QWidget* GetOptionBar() const;
    QScrollBar* GetHorizontalScrollBar() const;
    QScrollBar* GetVerticalScrollBar() const;
    void RecalcLayout();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    CDesignWnd* m_canvas;
};
