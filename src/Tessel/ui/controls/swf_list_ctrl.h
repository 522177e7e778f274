#pragma once
// CSWFListCtrl: a vertical list of movies, each playing in its own player at
// the movie's own size, one below the other, the current item framed in
// blue. Players are costly, so an item has one only while it shows in the
// client area: layout and scrolling make players for items that come into
// view and destroy those that leave it. The list plays a private copy of
// each movie, made when the item is inserted, and deletes only those
// copies. Selection and notifications (notify: 1 after a selection change,
// 3 on a double click) follow the grid list's.
#include <QAbstractScrollArea>
#include <QColor>

#include <memory>
#include <string>
#include <vector>

class IFlashPlayer;

class CSWFListCtrl : public QAbstractScrollArea {
    Q_OBJECT
public:
    // listStyle bit 0x1: multiple selection. id is kept as the object name
    // when not 0.
    explicit CSWFListCtrl(QWidget* parent = nullptr, int id = 0, unsigned listStyle = 0);
    // Deletes every item (and its copy of the movie).
    ~CSWFListCtrl() override;

    void SetBkColor(const QColor& color);
    // An item showing the movie at its own size (8000 x 8000 pixels when
    // its header cannot be read); the index, or -1 for an index outside
    // 0..count.
    int InsertItem(int index, const std::string& movieFile, const std::string& itemPath, bool redraw = true);
    std::string GetItemPath(int index) const;
    // The file the item's player plays: the list's own copy, or the given
    // file when no copy could be made.
    std::string GetItemMovie(int index) const;
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    // The item's rectangle in client coordinates, scrolled.
    QRect GetItemRect(int index) const;
    // The item's player; null while the item is out of view.
    IFlashPlayer* GetItemPlayer(int index) const;
    int GetPlayerCount() const;

    void SelectItem(int index, bool notify);
    void DeselectItem(int index);
    void ClearSelection();
    const std::vector<int>& GetSelection() const { return m_selection; }
    void SetFocusItem(int index);
    int GetFocusItem() const { return m_focusItem; }
    // The first item whose frame (its rectangle grown by 2) holds the
    // point, or -1.
    int HitTest(int x, int y) const;
    void DeleteAllItems();
    // Scrolls so that the frame's top (top) or bottom edge shows.
    void EnsureVisible(int index, bool top);
    virtual void RecalcLayout();
    // Makes players for items in view and destroys those of items out of it.
    void UpdatePlayers();

    // The private folder the list's movie copies go to.
    static std::string GetCopyFolder();

signals:
    void notify(int code);

protected:
    virtual void DrawItem(QPainter& painter, int index, const QRect& frame);
    virtual void OnDeleteItem(int index);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Item {
        IFlashPlayer* player = nullptr;
        int id = 0;
        // Unscrolled.
        QRect rect;
        std::string movieFile;
        std::string itemPath;
        // The movie file is the list's own copy.
        bool ownsCopy = false;
    };
    QRect FrameRect(int index) const;
    QPoint ScrollOffset() const;
    void MovePlayers();

    unsigned m_listStyle;
    std::vector<std::unique_ptr<Item>> m_items;
    std::vector<int> m_selection;
    int m_spacing = 10;
    QMargins m_margins{10, 10, 10, 10};
    int m_focusItem = -1;
    QColor m_background;
};
