#pragma once
// CFlexListCtrl: the owner-drawn grid list of the program and the plug-ins'
// pages. Items of one fixed size are laid out in rows, as many per row as
// fit the width, and scroll vertically by whole rows; the list keeps a
// single or multiple selection, moves it with the arrow keys, shows a tip
// per item and tells its owner about selection changes and double clicks
// (notify: 0 before a change, 1 after, 3 on a double click). Each item
// holds one opaque pointer; drawing, clean-up and tips are left to
// subclasses. The rules without the window are in flex_list_model.h.
//
// Where its users want the mouse, keys and scrolling to act differently,
// the list takes a FlexListBehaviour.
//
// Assistive tools see the list as a list with one item a cell, in the
// items' order, before the list's own child windows: each item has the
// name and description its subclass gives (GetItemName,
// GetItemDescription), its selected and focused states and its place on
// the screen, and its press action chooses it as a click does.
#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>
#include <QRect>

#include <vector>

#include "QuorvelPages/flex_list_model.h"

// List style bits.
enum : unsigned {
    kFlexStyleMultiple = 0x1,
    kFlexStyleFrameCells = 0x4,
    kFlexStyleAlwaysScrollBar = 0x8,
};

struct FlexListBehaviour {
    // Clicks, right clicks and arrow keys set the selection as a whole and
    // tell the owner once (0 and 1): an arrow key in the multiple mode
    // replaces the selection, a right click on empty space clears it and
    // one on an unselected item selects only that item; selecting an item
    // in the single mode moves the focus to it. Otherwise each item added
    // or taken off is told of on its own and a right click only selects.
    bool wholeSelection = false;
    // A left press on empty space in the multiple mode sweeps a rubber band
    // that selects the items it meets (added to the selection with Ctrl or
    // Shift); a press that does not move clears the selection. Escape
    // drops the band.
    bool rubberBand = false;
    // Pages of every visible row, and no scrolling while the rows fit
    // (CFlexListGeometry::wholePageScroll).
    bool wholePageScroll = false;
};

class CFlexListCtrl : public QAbstractScrollArea {
    Q_OBJECT
public:
    // id: the control id, kept as the object name when not 0.
    explicit CFlexListCtrl(QWidget* parent = nullptr, int id = 0, unsigned listStyle = 0,
                           FlexListBehaviour behaviour = {});
    // Subclasses free their items in their own destructors (DeleteAllItems).
    ~CFlexListCtrl() override;

    unsigned GetListStyle() const { return m_listStyle; }
    void SetListStyle(unsigned style);
    const FlexListBehaviour& Behaviour() const { return m_behaviour; }
    void SetBehaviour(const FlexListBehaviour& behaviour);
    // Negative sizes become 0.
    void SetItemSize(int width, int height);
    void SetItemSpacing(int horizontal, int vertical);
    void SetMargins(int left, int top, int right, int bottom);
    void SetBkColor(const QColor& color);

    // Inserts an item holding data at index (0..count); the index, or -1.
    int InsertItem(int index, void* data);
    // Removes an item (OnDeleteItem first when asked); a selected item is
    // deselected with notifications and the selection above it renumbered.
    void DeleteItem(int index, bool callOnDelete);
    void DeleteAllItems();
    void* GetItemData(int index) const;
    int GetItemCount() const { return static_cast<int>(m_items.size()); }

    void SelectItem(int index, bool notify);
    void DeselectItem(int index);
    void ClearSelection();
    bool FindInSelection(int index) const { return m_selection.Contains(index); }
    const std::vector<int>& GetSelection() const { return m_selection.Items(); }
    int GetSingleSelection() const { return m_selection.GetSingle(); }
    void SetFocusItem(int index);
    int GetFocusItem() const { return m_focusItem; }
    // Selects the item alone, as a plain left click on it does, and
    // scrolls it into view; nothing for an index out of range.
    void ChooseItem(int index);

    // What assistive tools read of an item: by default the first line of
    // its tip names it and the tip describes it when it says more.
    virtual QString GetItemName(int index);
    virtual QString GetItemDescription(int index);

    int GetScrollRow() const;
    // The cell arithmetic for the current size and scroll row.
    CFlexListGeometry GetGeometry() const;
    int HitTest(int x, int y) const { return GetGeometry().HitTest(x, y); }
    QRect GetItemRect(int index) const;
    void InvalidateItem(int index);
    virtual void EnsureVisible(int index);
    virtual void UpdateScrollBars();
    void KillClickTimer() { m_clickTimer.stop(); }
    // A single click waiting out the double-click time before it scrolls
    // its item into view.
    bool ClickPending() const { return m_clickTimer.isActive(); }

    // The rubber band while it is swept (FlexListBehaviour::rubberBand).
    bool RubberBandActive() const { return m_banding; }
    QRect RubberBand() const { return m_band; }

Q_SIGNALS:
    // 0 before a selection change, 1 after it, 3 on a double click.
    void notify(int code);
    // A left double click anywhere in the list, with where it was.
    void leftButtonDoubleClick(Qt::KeyboardModifiers keys, int x, int y);

protected:
    virtual void DrawItem(QPainter& painter, int index, const QRect& cell);
    virtual void OnDeleteItem(int index);
    // The tip of an item; false for none.
    virtual bool GetItemTip(int index, QString& text);
    // A 1-pixel frame on the rectangle's own pixels (right and bottom edges
    // excluded, as the cells count them).
    static void FrameRect(QPainter& painter, const QRect& rect, const QColor& colour);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void SetScrollRow(int row);
    void StartClick(int index);
    // The selection after a left press on an item, a right press or an
    // arrow key's move, with FlexListBehaviour::wholeSelection.
    void LeftPressWhole(int index, bool adds);
    void RightPressWhole(int index);
    void ReplaceSelection(std::vector<int> items);
    void UpdateBand(const QPoint& point);
    // Tells assistive tools that the items changed, the selection changed
    // or another item has the focus.
    void TellItemsChanged();
    void TellSelectionChanged();
    void TellFocusItem();

    unsigned m_listStyle;
    FlexListBehaviour m_behaviour;
    std::vector<void*> m_items;
    CFlexListSelection m_selection;
    CFlexListGeometry m_metrics;
    int m_focusItem = -1;
    int m_clickItem = -1;
    QColor m_background;
    QBasicTimer m_clickTimer;
    // The rubber band: anchor, frame, the selection before it, whether the
    // mouse moved and whether Ctrl or Shift was down.
    bool m_banding = false;
    bool m_bandMoved = false;
    bool m_bandAdds = false;
    QPoint m_anchor;
    QRect m_band;
    std::vector<int> m_bandStart;
    // A change of the items is to be told to assistive tools.
    bool m_itemsChangeTold = false;
};
