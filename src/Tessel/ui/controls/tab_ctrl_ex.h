#pragma once
// CTabCtrlEx: the program's own tab strip. It draws a row of tabs along its
// top or bottom edge in the skin's colours, keeps one selected tab,
// squeezes the tabs to equal widths when they do not fit (showing the full
// texts as tips then), and tells its owner: selChanging before a change
// (an owner may veto it), selChange after, tabClicked after a left click on
// a tab and tabRightClicked on a right press. Each tab is a CTabItem.
//
// CPageTabCtrl: a tab strip whose tabs each carry a page window; the page
// of the selected tab shows in the area below (or above) the strip.
#include <QIcon>
#include <QWidget>

#include <memory>
#include <vector>

#include "Tessel/ui/core/tab_layout.h"

class CScopedSignalListener;

class CTabCtrlEx;
class QPainter;

class CTabItem {
public:
    CTabItem(CTabCtrlEx* owner, const QString& text, void* data, const QIcon& icon);
    virtual ~CTabItem() = default;

    virtual QRect GetRect() const;
    virtual bool HitTest(int x, int y) const;
    virtual void DrawText(QPainter& painter, bool selected, bool focused);
    virtual void DrawIcon(QPainter& painter, const QRect& area);
    virtual void DrawFrame(QPainter& painter, int index, int selected);
    // Text width plus both text margins (and 16 for an icon), measured in
    // the bold font when the strip draws the selected tab bold.
    virtual int MeasureWidth() const;
    virtual void Draw(QPainter& painter, int index, int selected, bool focused);

    // At most 79 characters are kept.
    QString text;
    void* data = nullptr;
    QIcon icon;
    int width = 0;
    int x = 0;
    bool enabled = true;

protected:
    CTabCtrlEx* m_owner;
};

class CTabCtrlEx : public QWidget {
    Q_OBJECT
public:
    // placement: kTabPlacementTop or kTabPlacementBottom; id is kept as the
    // object name when not 0.
    CTabCtrlEx(QWidget* parent, int id, int placement, unsigned tabStyle = kTabStyleSqueeze | kTabStyleNoPageFrame |
                                                                           kTabStyleSkinned);
    ~CTabCtrlEx() override;

    void SetExStyle(unsigned style, bool redraw);
    unsigned GetExStyle() const { return m_style; }
    int GetPlacement() const { return m_placement; }
    // Text margins of every tab.
    void SetMargins(int left, int right);
    int GetLeftMargin() const { return m_leftMargin; }
    int GetRightMargin() const { return m_rightMargin; }

    // index 0 or below the count inserts there, anything else appends.
    // Into an empty strip the new tab becomes selected, with notification.
    int InsertItem(const QString& text, int index, void* data = nullptr, const QIcon& icon = {});
    int AddItem(const QString& text, void* data = nullptr, const QIcon& icon = {});
    // The string's text (empty when it does not exist).
    int InsertItemFromResource(unsigned stringId, void* data = nullptr, const QIcon& icon = {});
    // False for an index out of range. With notify the selection moves to
    // a remaining tab through the notifications.
    virtual bool DeleteItem(int index, bool notify);
    // Without force the current index returns true at once; an index not
    // below the count returns false; a negative index means none. With
    // notify the change may be vetoed (false).
    bool SetCurSel(int index, bool notify, bool force = false);
    int GetCurSel() const { return m_selection; }
    int GetItemCount() const { return static_cast<int>(m_tabs.size()); }
    CTabItem* GetItem(int index) const;
    QString GetItemText(int index) const;
    void EnableItem(int index, bool enable);
    bool IsItemEnabled(int index) const;
    // (tab width, tab height); for an invalid index the sum of all widths.
    QSize GetItemSize(int index) const;
    // The last enabled tab holding the point, or -1.
    int HitTest(int x, int y) const;
    int GetTabHeight() const { return GetTabStripHeight(m_placement, m_style); }
    QRect GetStripRect() const;
    // The client area less the strip.
    QRect GetPageRect() const;
    bool AllTabsFit() const { return m_allFit; }
    bool TipsShown() const { return m_tipsShown; }
    virtual void RecalcLayout();

    const QFont& GetNormalFont() const { return m_normalFont; }
    const QFont& GetBoldFont() const { return m_boldFont; }
    // The skin colour of a role (an entry SkinTabColor1..13).
    static QColor SkinColor(int entry);

signals:
    // Before a change through a click or SetCurSel with notify; clearing
    // *allow vetoes it.
    void selChanging(int from, int to, bool* allow);
    void selChange(int index);
    void tabClicked(int index);
    void tabRightClicked(int index);

protected:
    // Whether the change may go ahead.
    virtual bool OnSelChanging(int from, int to);
    virtual void DrawBackground(QPainter& painter, const QRect& client);

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool ChangeSelection(int index);
    void NotifyAccessibility();

    std::vector<std::unique_ptr<CTabItem>> m_tabs;
    int m_placement;
    unsigned m_style;
    int m_selection = -1;
    int m_leftMargin = 0, m_rightMargin = 0;
    int m_leftInset = 0, m_rightInset = 0, m_gap = 0, m_raise = 0;
    bool m_allFit = true;
    bool m_tipsShown = false;
    QFont m_normalFont, m_boldFont;
    // Repaints in the new skin's colours.
    std::unique_ptr<CScopedSignalListener> m_skinListener;
};

class CPageTabCtrl : public CTabCtrlEx {
    Q_OBJECT
public:
    using CTabCtrlEx::CTabCtrlEx;
    // A tab showing page (reparented into the strip's page area).
    int AddPage(const QString& text, QWidget* page);
    QWidget* GetPage(int index) const;
    int FindPage(const QWidget* page) const;
    // Hides the tab's page before deleting the tab.
    bool DeleteItem(int index, bool notify) override;

protected:
    bool OnSelChanging(int from, int to) override;
    void resizeEvent(QResizeEvent* event) override;
};
