#pragma once
// The wizard's grid list window: items of one size in rows, scrolled by
// whole rows, single or multiple selection (with a rubber band in the
// multiple mode), keys, wheel, tooltips. The rules live in FlexGrid; a
// subclass draws the items and gives their tips.

#include <QAbstractScrollArea>
#include <QColor>
#include <QRect>

#include "Drummel/flex_grid.h"

namespace drummel {

// A one-pixel frame in the style's colour round a framed widget; false
// (nothing drawn) for a widget without a frame style.
bool DrawThemedBorder(QFrame* frame);

class CFlexListCtrl : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CFlexListCtrl(QWidget* parent = nullptr);
    ~CFlexListCtrl() override;

    void SetStyleFlags(unsigned flags);
    void SetBackground(const QColor& color) { m_background = color; viewport()->update(); }
    void SetItemSize(int width, int height);
    void SetSpacing(int horizontal, int vertical);
    void SetMargins(int left, int top, int right, int bottom);

    int InsertItem(int index, void* data);
    int GetItemCount() const { return m_grid.Count(); }
    void* GetItemData(int index) const;
    void SelectItem(int index, bool notify);
    void DeselectItem(int index);
    void ClearSelection();
    void EnsureVisible(int index);
    int HitTest(int x, int y) const { return m_grid.HitTest(x, y); }
    QRect GetItemRect(int index) const;
    void InvalidateItem(int index);
    void DeleteAllItems();
    const std::vector<int>& GetSelection() const { return m_grid.Selection(); }
    const FlexGrid& Grid() const { return m_grid; }
    bool RubberBandActive() const { return m_banding; }
    QRect RubberBand() const { return m_band; }

signals:
    void selectionChanged();     // code 1
    void itemDoubleClicked();    // code 3: a double click on the item area
    void itemDeleting(int index, void* data);  // 101
    void itemAdded(int index, void* data);     // 102
    void leftButtonDown(Qt::KeyboardModifiers keys, int x, int y);         // 110
    void leftButtonUp(Qt::KeyboardModifiers keys, int x, int y);           // 111
    void leftButtonDoubleClick(Qt::KeyboardModifiers keys, int x, int y);  // 112

protected:
    virtual void DrawItem(QPainter& painter, int index, const QRect& rect);
    virtual void OnDeleteItem(int index);
    virtual bool GetItemTip(int index, QString& text);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void SyncScrollBar();
    void Notify(bool changed);
    void StopClickTimer();
    void StartClickTimer(int index);
    void UpdateBand(const QPoint& point);

    FlexGrid m_grid;
    std::vector<void*> m_items;
    QColor m_background;
    int m_pendingItem = -1;
    int m_clickTimer = 0;
    bool m_syncing = false;
    // The rubber band: anchor, frame, the selection before it, whether the
    // mouse moved and whether Ctrl or Shift was down.
    bool m_banding = false;
    bool m_bandMoved = false;
    bool m_bandAdds = false;
    QPoint m_anchor;
    QRect m_band;
    std::vector<int> m_bandStart;
};

}  // namespace drummel
