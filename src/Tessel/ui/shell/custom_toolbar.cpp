/*
 * Builds a toolbar from a list of command ids and lets the user rearrange it, by Shift-dragging a
 * button or in a modal dialog. Changes of layout go through SetButtons, which looks the actions up
 * again, refills m_buttons and puts the drop-downs and the event filter back on the new button
 * widgets. The event filter feeds drags to OnButtonMouse and also draws and serves the arrows of
 * buttons that have a handler instead of a menu. The layout is kept in the profile as text, but
 * only once InitCustomization has supplied the key and the value name.
 */
#include "Tessel/ui/shell/custom_toolbar.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <sstream>
#include <utility>

#include "platform/profile.h"
#include "platform/string_table.h"

// The ids 33435, 0 and 33436 become "33435 0 33436". An empty list becomes an empty text, which
// InitCustomization takes as no stored layout.
std::string FormatToolBarLayout(const std::vector<int>& buttons) {
    std::string text;
    for (int id : buttons) {
        if (!text.empty()) text += ' ';
        text += std::to_string(id);
    }
    return text;
}

// Reads the text word by word and drops the words that don't fit, keeping the order and any
// repeats of the rest. With 5 and 7 known, "5 0 9 7x 7" gives 5, 0, 7: 9 is not known and 7x is
// not wholly a number.
std::vector<int> ParseToolBarLayout(const std::string& text, const std::vector<int>& known) {
    std::vector<int> buttons;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        int id = 0;
        try {
            std::size_t used = 0;
            id = std::stoi(word, &used);
            // stoi stops at the first character that is no digit, so "7x" would pass as 7 without
            // this check: it used 1 character of 2.
            if (used != word.size()) continue;
        } catch (const std::exception&) {
            // stoi throws when a word has no number or one too large for an int; only that word is
            // lost, not the layout.
            continue;
        }
        if (id == 0 || std::find(known.begin(), known.end(), id) != known.end()) buttons.push_back(id);
    }
    return buttons;
}

CCustomToolBar::CCustomToolBar(const QString& title, ActionLookup lookup, QWidget* parent)
    : QToolBar(title, parent), m_lookup(std::move(lookup)) {
    setObjectName(QStringLiteral("CCustomToolBar"));
}

// The list passed in must not be m_buttons itself, which is emptied before the loop reads the
// list; callers here change a copy and pass that.
void CCustomToolBar::SetButtons(const std::vector<int>& buttons) {
    clear();
    m_buttons.clear();
    for (int id : buttons) {
        if (id == 0) {
            addSeparator();
            m_buttons.push_back(0);
            continue;
        }
        QAction* action = m_lookup ? m_lookup(id) : nullptr;
        // An id without an action is left out of m_buttons too, so that indexes into m_buttons and
        // into actions() stay in step. The next SaveLayout then drops it from the profile as well.
        if (!action) continue;
        addAction(action);
        m_buttons.push_back(id);
    }
    // Adding the actions made new button widgets, which carry neither menus, popup modes nor the
    // event filter yet.
    ApplyDropDowns();
    WatchButtons();
}

// Separators have widgets too, so they are watched and can be dragged like the buttons.
void CCustomToolBar::WatchButtons() {
    for (QAction* action : actions())
        if (QWidget* widget = widgetForAction(action)) {
            widget->removeEventFilter(this);
            widget->installEventFilter(this);
        }
}

// Takes the first visible widget whose middle lies beyond the point. With middles at x 10, 30 and
// 50, a point at 35 gives 2 and one at 60 gives 3, the end. A point exactly on a middle counts as
// past it.
int CCustomToolBar::DropIndexAt(const QPoint& point) const {
    if (!rect().contains(point)) return -1;
    const QList<QAction*> list = actions();
    const bool vertical = orientation() == Qt::Vertical;
    for (int i = 0; i < list.size(); ++i) {
        QWidget* widget = widgetForAction(list[i]);
        if (!widget || !widget->isVisible()) continue;
        const QPoint middle = widget->geometry().center();
        if (vertical ? point.y() < middle.y() : point.x() < middle.x()) return i;
    }
    return static_cast<int>(list.size());
}

// Both indexes refer to the list as it is before the move. The work is done on a copy, and
// SetButtons must come before SaveLayout, which writes m_buttons.
bool CCustomToolBar::MoveButton(int from, int to) {
    const int count = static_cast<int>(m_buttons.size());
    if (from < 0 || from >= count || to < -1 || to > count) return false;
    std::vector<int> buttons = m_buttons;
    const int id = buttons[std::size_t(from)];
    if (to == -1) {
        buttons.erase(buttons.begin() + from);
    } else {
        // Before itself and before its right neighbour are both the place it already has, so
        // nothing is rebuilt or saved.
        if (to == from || to == from + 1) return false;
        buttons.erase(buttons.begin() + from);
        // Erasing shifts everything after `from` down by one. In A B C D, moving 0 to 3 leaves B C
        // D and inserts at 2, giving B C A D; moving 3 to 1 needs no correction and gives A D B C.
        buttons.insert(buttons.begin() + (to > from ? to - 1 : to), id);
    }
    SetButtons(buttons);
    SaveLayout();
    return true;
}

// A negative index hides the marker. It is made at the first drag as a child of the bar and then
// reused; it is no action, so SetButtons leaves it alone.
void CCustomToolBar::ShowDropMarker(int index) {
    if (index < 0) {
        if (m_dropMarker) m_dropMarker->hide();
        return;
    }
    if (!m_dropMarker) {
        m_dropMarker = new QWidget(this);
        m_dropMarker->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_dropMarker->setAutoFillBackground(true);
        QPalette pal = m_dropMarker->palette();
        pal.setColor(QPalette::Window, pal.color(QPalette::Text));
        m_dropMarker->setPalette(pal);
    }
    const QList<QAction*> list = actions();
    int x = 0;
    if (index < list.size()) {
        if (QWidget* widget = widgetForAction(list[index])) x = widget->geometry().left() - 1;
    } else if (!list.isEmpty()) {
        // An index equal to the count means the end, so the marker goes behind the last widget.
        if (QWidget* widget = widgetForAction(list.back())) x = widget->geometry().right() + 1;
    }
    // For a button whose left edge is at 40, x is 39 and the marker covers 38 and 39, just before
    // the button. The limits keep it inside the left edge and at least one pixel high.
    m_dropMarker->setGeometry(std::max(0, x - 1), 2, 2, std::max(1, height() - 4));
    m_dropMarker->show();
    m_dropMarker->raise();
}

// Runs the drag through m_dragFrom: a Shift-press sets it, moves show the marker and the release
// clears it. Returning true keeps the event from the button, so a drag doesn't also click it;
// without a drag the button gets its events as usual.
bool CCustomToolBar::OnButtonMouse(QWidget* button, QEvent* event) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (mouse->button() != Qt::LeftButton || !(mouse->modifiers() & Qt::ShiftModifier)) return false;
        const QList<QAction*> list = actions();
        for (int i = 0; i < list.size(); ++i)
            if (widgetForAction(list[i]) == button) m_dragFrom = i;
        if (m_dragFrom < 0) return false;
        button->setCursor(Qt::DragMoveCursor);
        return true;
    }
    case QEvent::MouseMove:
        if (m_dragFrom < 0) return false;
        // The event's own position is relative to the button, so it goes through global
        // coordinates to the bar's. Outside the bar the index is -1 and the marker disappears.
        ShowDropMarker(DropIndexAt(mapFromGlobal(mouse->globalPosition().toPoint())));
        return true;
    case QEvent::MouseButtonRelease: {
        if (m_dragFrom < 0 || mouse->button() != Qt::LeftButton) return false;
        // The drag ends here, before the queued move, so later mouse moves no longer count as part
        // of it.
        const int from = std::exchange(m_dragFrom, -1);
        button->unsetCursor();
        ShowDropMarker(-1);
        // A drop outside the bar gives -1, which MoveButton takes as removal.
        const int to = DropIndexAt(mapFromGlobal(mouse->globalPosition().toPoint()));
        // The bar changes once this event is done with the button.
        QMetaObject::invokeMethod(this, [this, from, to] { MoveButton(from, to); }, Qt::QueuedConnection);
        return true;
    }
    default: return false;
    }
}

// Can be called before the button exists, since each SetButtons applies the map again. Only the
// pointer is kept, so the menu must stay alive while the bar can still be rebuilt.
void CCustomToolBar::SetDropDownMenu(int id, QMenu* menu) {
    m_dropDowns[id] = menu;
    ApplyDropDowns();
}

void CCustomToolBar::SetDropDownHandler(int id, DropDownHandler handler) {
    m_dropDownHandlers[id] = std::move(handler);
    ApplyDropDowns();
}

// Finds each button by way of its action. An id that is not on the bar now is skipped and its
// entry kept, so the drop-down comes back with the button.
void CCustomToolBar::ApplyDropDowns() {
    auto buttonFor = [this](int id) {
        QAction* action = m_lookup ? m_lookup(id) : nullptr;
        return action ? qobject_cast<QToolButton*>(widgetForAction(action)) : nullptr;
    };
    for (const auto& [id, menu] : m_dropDowns) {
        QToolButton* button = buttonFor(id);
        if (!button) continue;
        button->setMenu(menu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    for (const auto& [id, handler] : m_dropDownHandlers) {
        QToolButton* button = buttonFor(id);
        if (!button) continue;
        button->setPopupMode(QToolButton::MenuButtonPopup);
        // Lets eventFilter find the handler from the button alone.
        button->setProperty("dropDownId", id);
        button->removeEventFilter(this);
        button->installEventFilter(this);
    }
}

// The drag is tried first, so a Shift-press on an arrow starts a drag and doesn't run the handler.
bool CCustomToolBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched->isWidgetType() && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
                                    event->type() == QEvent::MouseButtonRelease)) {
        if (OnButtonMouse(static_cast<QWidget*>(watched), event)) return true;
    }
    auto* button = qobject_cast<QToolButton*>(watched);
    if (button && event->type() == QEvent::Paint && !button->menu() &&
        m_dropDownHandlers.count(button->property("dropDownId").toInt())) {
        // The button as it paints itself, then the drop-down arrow a button
        // without a menu does not draw: a small filled triangle, pointing
        // down, in the right part.
        static_cast<QObject*>(button)->event(event);
        // Calling event directly goes past the event filters, so the paint doesn't come back here.
        // The arrow has to follow it, or the button would paint over the arrow.
        QPainter painter(button);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(button->isEnabled() ? QColor(0x3C, 0x3C, 0x3C) : QColor(0x96, 0x96, 0x96));
        // A button 40 wide and 24 high gives r 37 and y 13: the tip is at (31, 14) and the upper
        // corners at (28, 10) and (35, 10).
        const int r = button->width() - 3, y = button->height() / 2 + 1;
        const QPoint corners[3] = {QPoint(r - 6, y + 1), QPoint(r - 9, y - 3), QPoint(r - 2, y - 3)};
        painter.drawPolygon(corners, 3);
        // The button has painted itself already; passing the event on would paint it again without
        // the arrow.
        return true;
    }
    if (button && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const auto found = m_dropDownHandlers.find(button->property("dropDownId").toInt());
        if (mouse->button() == Qt::LeftButton && found != m_dropDownHandlers.end() && found->second) {
            QStyleOptionToolButton option;
            option.initFrom(button);
            option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
            // The style has to be told that the button has an arrow part, or it need not set any
            // room aside for one.
            option.features = QStyleOptionToolButton::MenuButtonPopup;
            const QRect arrow =
                button->style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, button);
            // Without a style's answer, the arrow is the button's right 13 pixels.
            const QRect part = arrow.isValid() ? arrow : QRect(button->width() - 13, 0, 13, button->height());
            if (part.contains(mouse->position().toPoint())) {
                // The press ends here, so opening the drop-down doesn't also trigger the button's
                // command.
                found->second(button);
                return true;
            }
        }
    }
    return QToolBar::eventFilter(watched, event);
}

// Call it after SetButtons has filled the bar, since the buttons present now become the initial
// layout. They are recorded before the user's layout replaces them, and they also limit which
// stored ids are accepted.
void CCustomToolBar::InitCustomization(const std::string& barKey, const std::string& valueName) {
    m_barKey = barKey;
    m_valueName = valueName;
    m_initialButtons = m_buttons;
    CProfile& profile = GetAppProfile();
    profile.WriteProfileString(m_barKey, m_valueName + "-org", FormatToolBarLayout(m_initialButtons));
    const std::string saved = profile.GetProfileString(m_barKey, m_valueName);
    if (saved.empty()) return;
    std::vector<int> known = m_initialButtons;
    std::vector<int> buttons = ParseToolBarLayout(saved, known);
    // A stored layout left with no button at all is not one the user made.
    if (std::any_of(buttons.begin(), buttons.end(), [](int id) { return id != 0; })) SetButtons(buttons);
}

// Without InitCustomization there is no key, and changes to the bar simply aren't stored.
void CCustomToolBar::SaveLayout() {
    if (m_barKey.empty()) return;
    GetAppProfile().WriteProfileString(m_barKey, m_valueName, FormatToolBarLayout(m_buttons));
}

// Reads the "-org" text back and falls back on m_initialButtons when no id in it is usable. It
// doesn't save the result; Customize does that when it closes.
void CCustomToolBar::RestoreInitialLayout() {
    if (m_barKey.empty()) return;
    const std::string original = GetAppProfile().GetProfileString(m_barKey, m_valueName + "-org");
    std::vector<int> buttons = ParseToolBarLayout(original, m_initialButtons);
    SetButtons(buttons.empty() ? m_initialButtons : buttons);
}

QString CCustomToolBar::ButtonText(int id) {
    if (id == 0) return tr("Separator");
    std::string tip = LoadToolTipText(static_cast<unsigned>(id));
    return tip.empty() ? QString::number(id) : QString::fromStdString(tip);
}

// Accepting the event keeps it from going on to the parent window, where a main window would open
// its own menu of toolbars.
void CCustomToolBar::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

void CCustomToolBar::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    Customize();
}

// Each change acts on the bar at once and refill then rebuilds both lists from m_buttons, so there
// is nothing to cancel. The lambdas hold references to locals, which works because exec returns
// only after the dialog has closed.
void CCustomToolBar::Customize() {
    QDialog dialog(window());
    dialog.setObjectName(QStringLiteral("CustomizeToolbar"));
    dialog.setWindowTitle(tr("Customize Toolbar"));
    auto* available = new QListWidget(&dialog);
    available->setObjectName(QStringLiteral("available"));
    auto* current = new QListWidget(&dialog);
    current->setObjectName(QStringLiteral("current"));
    auto button = [&dialog](const QString& text, const char* name) {
        auto* b = new QPushButton(text, &dialog);
        b->setObjectName(QLatin1String(name));
        // Otherwise Enter in one of the lists could click a button, as push buttons in a dialog
        // are auto-default.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* add = button(tr("&Add ->"), "add");
    QPushButton* remove = button(tr("<- &Remove"), "remove");
    QPushButton* up = button(tr("Move &Up"), "up");
    QPushButton* down = button(tr("Move &Down"), "down");
    QPushButton* reset = button(tr("R&eset"), "reset");
    QPushButton* close = button(tr("&Close"), "close");

    auto icon = [this](int id) {
        QAction* action = id && m_lookup ? m_lookup(id) : nullptr;
        return action ? action->icon() : QIcon();
    };
    auto item = [&](QListWidget* list, int id) {
        auto* entry = new QListWidgetItem(icon(id), ButtonText(id), list);
        // The id travels with the entry, so Add doesn't depend on the text shown.
        entry->setData(Qt::UserRole, id);
    };
    // Available: the separator and every initial button not on the bar.
    auto refill = [&, this](int currentRow) {
        available->clear();
        current->clear();
        // The separator is offered whatever the bar holds, so it can be added repeatedly.
        item(available, 0);
        for (int id : m_initialButtons)
            if (id && std::find(m_buttons.begin(), m_buttons.end(), id) == m_buttons.end()) item(available, id);
        for (int id : m_buttons) item(current, id);
        available->setCurrentRow(0);
        // After the last of five rows is removed, row 4 becomes 3. With an empty list the row is
        // 0, which selects nothing.
        current->setCurrentRow(std::clamp(currentRow, 0, std::max(0, current->count() - 1)));
    };
    refill(0);

    QObject::connect(add, &QPushButton::clicked, &dialog, [&, this] {
        QListWidgetItem* picked = available->currentItem();
        if (!picked) return;
        // The new button goes before the selected one, or to the end when the bar is empty and no
        // row is selected.
        int at = current->currentRow() < 0 ? static_cast<int>(m_buttons.size()) : current->currentRow();
        std::vector<int> buttons = m_buttons;
        buttons.insert(buttons.begin() + at, picked->data(Qt::UserRole).toInt());
        SetButtons(buttons);
        // Selects the button that was pushed along, so several additions in a row land in the
        // order they were made.
        refill(at + 1);
    });
    QObject::connect(remove, &QPushButton::clicked, &dialog, [&, this] {
        int row = current->currentRow();
        if (row < 0 || row >= static_cast<int>(m_buttons.size())) return;
        std::vector<int> buttons = m_buttons;
        buttons.erase(buttons.begin() + row);
        SetButtons(buttons);
        // The same row now holds the button that followed, so repeated clicks remove one after
        // another.
        refill(row);
    });
    // Swaps the button with its neighbour, and does nothing at either end of the list. The
    // selection follows the button.
    auto move = [&, this](int step) {
        int row = current->currentRow();
        int to = row + step;
        if (row < 0 || to < 0 || to >= static_cast<int>(m_buttons.size())) return;
        std::vector<int> buttons = m_buttons;
        std::swap(buttons[row], buttons[to]);
        SetButtons(buttons);
        refill(to);
    };
    QObject::connect(up, &QPushButton::clicked, &dialog, [&] { move(-1); });
    QObject::connect(down, &QPushButton::clicked, &dialog, [&] { move(1); });
    QObject::connect(reset, &QPushButton::clicked, &dialog, [&, this] {
        RestoreInitialLayout();
        refill(0);
    });
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);

    auto* grid = new QHBoxLayout(&dialog);
    auto* left = new QVBoxLayout;
    auto* availableLabel = new QLabel(tr("A&vailable toolbar buttons:"), &dialog);
    availableLabel->setBuddy(available);
    left->addWidget(availableLabel);
    left->addWidget(available);
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(add);
    middle->addWidget(remove);
    middle->addStretch();
    auto* right = new QVBoxLayout;
    auto* currentLabel = new QLabel(tr("&Toolbar buttons:"), &dialog);
    currentLabel->setBuddy(current);
    right->addWidget(currentLabel);
    right->addWidget(current);
    auto* side = new QVBoxLayout;
    side->addWidget(close);
    side->addWidget(reset);
    side->addStretch();
    side->addWidget(up);
    side->addWidget(down);
    grid->addLayout(left);
    grid->addLayout(middle);
    grid->addLayout(right);
    grid->addLayout(side);
    dialog.resize(560, 360);
    dialog.exec();
    // Runs however the dialog was closed, by its button, by Escape or by the window frame.
    SaveLayout();
}
