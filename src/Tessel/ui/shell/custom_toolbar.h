#pragma once
// The main toolbar the user can rearrange (CCustomToolBar): buttons are the
// frame's commands by id, 0 standing for a separator. Double-clicking the
// bar opens the Customize dialog, which lists the buttons the bar started
// with by their tip texts and adds, removes, moves and resets them. The
// layout the bar started with is written to the profile on every start
// (value name + "-org"), the user's layout when the dialog closes (value
// name); the user's layout is read back when customisation is set up.
// Shift-dragging a button moves it to where it is dropped on the bar, or
// takes it off the bar when dropped elsewhere; the layout is saved then.
// No context menu opens over the bar.

#include <QToolBar>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QMenu;
class QToolButton;

// A button list as the profile stores it: ids separated by spaces.
std::string FormatToolBarLayout(const std::vector<int>& buttons);
// The ids of a stored layout that are in `known` or are 0 (separators);
// nothing for text that holds no number.
std::vector<int> ParseToolBarLayout(const std::string& text, const std::vector<int>& known);

class CCustomToolBar : public QToolBar {
    Q_OBJECT
public:
    using ActionLookup = std::function<QAction*(int id)>;
    CCustomToolBar(const QString& title, ActionLookup lookup, QWidget* parent = nullptr);

    // Replaces the buttons; ids without an action are left out.
    void SetButtons(const std::vector<int>& buttons);
    std::vector<int> GetButtons() const { return m_buttons; }
    const std::vector<int>& GetInitialButtons() const { return m_initialButtons; }

    // The arrow of the button for `id` opens `menu` (kept across layouts).
    void SetDropDownMenu(int id, QMenu* menu);
    // The arrow of the button for `id` runs `handler` with the button (a
    // drop-down without a menu: the Undo and Redo history).
    using DropDownHandler = std::function<void(QToolButton* button)>;
    void SetDropDownHandler(int id, DropDownHandler handler);

    // Remembers the current buttons as the initial layout, writes it under
    // the profile section `barKey` as `valueName` + "-org", and then shows
    // the user's layout stored as `valueName`, when there is one.
    void InitCustomization(const std::string& barKey, const std::string& valueName);
    void SaveLayout();
    void RestoreInitialLayout();

    // The Customize dialog, modal; the layout is saved when it closes.
    void Customize();
    // Moves the button at `from` (an index of GetButtons) before the one at
    // `to` (the count: to the end); a `to` of -1 removes it. The layout is
    // saved; false when nothing changed.
    bool MoveButton(int from, int to);
    // The index a button dropped at `point` (bar coordinates) goes before:
    // by the middles of the buttons; -1 outside the bar.
    int DropIndexAt(const QPoint& point) const;
    // The text the Customize dialog names a button by.
    static QString ButtonText(int id);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyDropDowns();
    void WatchButtons();
    bool OnButtonMouse(QWidget* button, QEvent* event);
    void ShowDropMarker(int index);

    ActionLookup m_lookup;
    std::vector<int> m_buttons;
    std::vector<int> m_initialButtons;
    std::map<int, QMenu*> m_dropDowns;
    std::map<int, DropDownHandler> m_dropDownHandlers;
    std::string m_barKey, m_valueName;
    // A Shift-drag of a button: its index, -1 when none.
    int m_dragFrom = -1;
    QWidget* m_dropMarker = nullptr;
};
