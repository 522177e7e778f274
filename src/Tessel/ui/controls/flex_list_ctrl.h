#pragma once
// CFlexListCtrl: the owner-drawn grid list. Items of one fixed size are laid
// out in rows, as many per row as fit the width, and scroll vertically by
// whole rows; the list keeps a single or multiple selection, moves it with
// the arrow keys, shows a tip per item and tells its owner about selection
// changes and double clicks (notify: 0 before a change, 1 after, 3 on a
// double click). Each item holds one opaque pointer; drawing, clean-up and
// tips are left to subclasses.
//
// CBitmapFillList: the list of image elements as thumbnails that the shape
// tool page chooses a bitmap fill from.
#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>
#include <QImage>

#include <vector>

#include "Tessel/ui/core/flex_list_model.h"

class CImageElement;

// List style bits.
enum : unsigned {
    kFlexStyleMultiple = 0x1,
    kFlexStyleFrameCells = 0x4,
    kFlexStyleAlwaysScrollBar = 0x8,
};

class CFlexListCtrl : public QAbstractScrollArea {
    Q_OBJECT
public:
    // id: the control id, kept as the object name when not 0.
    explicit CFlexListCtrl(QWidget* parent = nullptr, int id = 0, unsigned listStyle = 0);
    // Subclasses free their items in their own destructors (DeleteAllItems).
    ~CFlexListCtrl() override;

    unsigned GetListStyle() const { return m_listStyle; }
    void SetListStyle(unsigned style);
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

    int GetScrollRow() const;
    // The cell arithmetic for the current size and scroll row.
    CFlexListGeometry GetGeometry() const;
    int HitTest(int x, int y) const { return GetGeometry().HitTest(x, y); }
    QRect GetItemRect(int index) const;
    void InvalidateItem(int index);
    virtual void EnsureVisible(int index);
    virtual void UpdateScrollBars();
    void KillClickTimer() { m_clickTimer.stop(); }

Q_SIGNALS:
    // 0 before a selection change, 1 after it, 3 on a double click.
    void notify(int code);

protected:
    virtual void DrawItem(QPainter& painter, int index, const QRect& cell);
    virtual void OnDeleteItem(int index);
    // The tip of an item; false for none.
    virtual bool GetItemTip(int index, QString& text);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void SetScrollRow(int row);

    unsigned m_listStyle;
    std::vector<void*> m_items;
    CFlexListSelection m_selection;
    CFlexListGeometry m_metrics;
    int m_focusItem = -1;
    int m_clickItem = -1;
    QColor m_background;
    QBasicTimer m_clickTimer;
};

class CBitmapFillList : public CFlexListCtrl {
    Q_OBJECT
public:
    explicit CBitmapFillList(QWidget* parent = nullptr, int id = 0);
    ~CBitmapFillList() override;

    int InsertBitmap(int index, CImageElement* image);
    int AddBitmap(CImageElement* image) { return InsertBitmap(GetItemCount(), image); }
    // The first item showing the image, or -1.
    int FindBitmap(const CImageElement* image) const;
    CImageElement* GetBitmap(int index) const;
    // The thumbnail drawn for an item so far (null before its first paint).
    const QImage* GetThumbnail(int index) const;

protected:
    void DrawItem(QPainter& painter, int index, const QRect& cell) override;
    void OnDeleteItem(int index) override;
    bool GetItemTip(int index, QString& text) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Record {
        CImageElement* image = nullptr;
        QImage thumbnail;
        bool rendered = false;
    };
};

// The thumbnail of an image rendered with the program's renderer into an
// area of the given size (a clamped bitmap fill scaled by scale).
QImage RenderBitmapThumbnail(const CImageElement& image, int width, int height, float scale);
