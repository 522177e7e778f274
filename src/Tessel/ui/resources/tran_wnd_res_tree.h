#pragma once
// CTranWndResTree: the translucent drop-down of the resource tab holding
// its folder tree. It closes when the tree loses the focus, noting which of
// the owner's two drop-down buttons the cursor was on, so that a click on
// the button that opened it only closes it. Its context menu shows the
// item's folder, or an SWF file selected in its folder, in the desktop's
// file manager ("Explore") and rebuilds the tree ("Refresh", F5).
#include <QPointer>
#include <QRect>
#include <QUrl>
#include <QWidget>

#include <functional>

class CResourceFolderTree;
class QMenu;
class QStandardItem;

class CTranWndResTree : public QWidget {
    Q_OBJECT
public:
    enum : int { kTreeId = 100, kMenuId = 395, kExploreId = 33270, kRefreshId = 33271 };
    // Hands a URL to the desktop; false when nothing took it.
    using UrlOpener = std::function<bool(const QUrl& url)>;
    // Asks the desktop's file manager to show the file selected in its
    // folder; false when no file manager answered.
    using FileShower = std::function<bool(const QUrl& file)>;
    // The tree's rows are this much taller than the style's.
    static constexpr int kExtraItemHeight = 3;

    explicit CTranWndResTree(QWidget* owner = nullptr);
    ~CTranWndResTree() override;

    CResourceFolderTree* GetTree() const { return m_tree; }
    void SetAnchorWindow(QWidget* anchor) { m_anchor = anchor; }
    void SetDropRect(const QRect& rect) { m_dropRect = rect; }
    // The owner's two drop-down buttons (either may be null).
    void SetOwnerButtons(QWidget* first, QWidget* second);
    // Moves to the anchor's left and bottom, at the drop rectangle's size.
    void PositionBelowAnchor();
    // The button that was under the cursor when the drop-down closed by
    // losing the focus (null: none); taking it forgets it.
    QWidget* TakeClosingButton();

    // The context menu's commands on an item (null: the current one).
    bool CanExplore(QStandardItem* item) const;
    void Explore(QStandardItem* item);
    void Refresh();
    // The menu 395 for the item, its commands connected; the caller runs it.
    QMenu* CreateContextMenu(QStandardItem* item, QWidget* parent);
    void SetUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }
    void SetFileShower(FileShower shower) { m_showFile = std::move(shower); }

Q_SIGNALS:
    // "Refresh": the owner rebuilds what it shows.
    void refreshRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ApplySkin();
    void NoteClosingButton();

    CResourceFolderTree* m_tree;
    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_buttons[2];
    QPointer<QWidget> m_closingButton;
    QRect m_dropRect;
    UrlOpener m_openUrl;
    FileShower m_showFile;
    bool m_inMenu = false;
};
