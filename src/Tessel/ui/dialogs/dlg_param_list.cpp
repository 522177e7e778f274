/*
 * Edits an ordered list of strings in a small modal dialog. The list control holds the strings in
 * a vector whose order matches its rows, and a current index that its operations work on; one line
 * edit, placed over a cell, serves for editing in place. The dialog's buttons call those
 * operations and then refresh their own enabled state, because the operations send no signal.
 * Values are loaded before the dialog runs and are copied back to the caller only after OK.
 */
#include "Tessel/ui/dialogs/dlg_param_list.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>

#include "Tessel/ui/controls/array_edit.h"
#include "Tessel/ui/controls/flat_button.h"

// --- CValueListCtrl -------------------------------------------------------------

CValueListCtrl::CValueListCtrl(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("1111"));
    setColumnCount(2);
    setHeaderLabels({QString(), QStringLiteral("Value")});
    header()->setEnabled(false);
    header()->setSectionsMovable(false);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setStyleSheet(QStringLiteral("QTreeView::item { height: %1px; }").arg(kRowHeight));
    // The viewport is the parent, so the cell rectangles from visualRect can be used as the edit's
    // geometry without conversion.
    m_edit = new QLineEdit(viewport());
    m_edit->setObjectName(QStringLiteral("2222"));
    m_edit->hide();
    connect(m_edit, &QLineEdit::editingFinished, this, &CValueListCtrl::CommitEdit);
}

void CValueListCtrl::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    const int width = viewport()->width();
    setColumnWidth(0, width / 4);
    // The value column takes the remainder, so the integer division loses no pixel: a width of 250
    // gives 62 and 188.
    setColumnWidth(1, width - width / 4);
}

// Commits before hiding, because CommitEdit ignores an edit that is not visible.
void CValueListCtrl::HideEdit() {
    if (m_edit->isVisible()) {
        CommitEdit();
        m_edit->hide();
    }
}

// Writes the text to both the vector and the row at m_current, so that index must still be the
// edited row when this runs. The edit stays open afterwards; closing it is left to HideEdit.
// Without an open edit or a current row nothing happens, so extra calls do no harm.
void CValueListCtrl::CommitEdit() {
    if (!m_edit->isVisible() || m_current < 0 || m_current >= int(m_values.size())) return;
    std::string text = m_edit->text().toStdString();
    if (text.empty()) text = " ";
    m_values[std::size_t(m_current)] = text;
    topLevelItem(m_current)->setText(1, QString::fromStdString(text));
}

// The numbers follow the row positions, so this is needed after an insertion or a removal.
// MoveCurrent exchanges only the value texts and can do without it.
void CValueListCtrl::Renumber() {
    for (int i = 0; i < topLevelItemCount(); ++i) topLevelItem(i)->setText(0, QString::number(i + 1));
}

void CValueListCtrl::Reselect() {
    if (m_current >= 0 && m_current < topLevelItemCount()) {
        setCurrentItem(topLevelItem(m_current));
        scrollToItem(topLevelItem(m_current));
    } else {
        clearSelection();
    }
    viewport()->update();
}

// A row outside the list becomes -1, meaning no current row. No signal is sent, which lets the
// dialog call this from its currentRowChanged handler without looping.
void CValueListCtrl::SetCurrent(int row) {
    m_current = row >= 0 && row < topLevelItemCount() ? row : -1;
    Reselect();
}

void CValueListCtrl::InsertValue(const std::string& text) {
    // An open edit must be committed while m_current still names its row; after the insertion the
    // index points at the new one.
    HideEdit();
    // With current row 1 of three, the new row goes to index 2. With no current row the sum is 0,
    // which is right for an empty list; otherwise the next line moves it to the end.
    int index = m_current + 1;
    if (m_current < 0 && topLevelItemCount() > 0) index = topLevelItemCount();
    auto* item = new QTreeWidgetItem;
    item->setText(1, QString::fromStdString(text));
    item->setTextAlignment(0, Qt::AlignCenter);
    insertTopLevelItem(index, item);
    m_values.insert(m_values.begin() + index, text);
    m_current = index;
    Renumber();
    Reselect();
}

void CValueListCtrl::DeleteCurrent() {
    // Hidden directly instead of through HideEdit, as the row it belongs to is about to go. With
    // the edit hidden, scrolling caused by the removal has nothing to commit.
    m_edit->hide();
    if (m_current < 0 || m_current >= topLevelItemCount()) return;
    // takeTopLevelItem hands the item over to the caller, so it has to be deleted here.
    delete takeTopLevelItem(m_current);
    m_values.erase(m_values.begin() + m_current);
    // Deleting row 2 of three leaves two rows and moves the current row to 1; deleting the only
    // row gives -1.
    if (m_current >= topLevelItemCount()) m_current = topLevelItemCount() - 1;
    Renumber();
    Reselect();
}

void CValueListCtrl::MoveCurrent(int step) {
    HideEdit();
    const int other = m_current + step;
    if (m_current < 0 || other < 0 || other >= topLevelItemCount()) return;
    // The items stay where they are and only their value texts are exchanged, so the number column
    // remains correct. A step past either end returns above without a change.
    std::swap(m_values[std::size_t(m_current)], m_values[std::size_t(other)]);
    topLevelItem(m_current)->setText(1, QString::fromStdString(m_values[std::size_t(m_current)]));
    topLevelItem(other)->setText(1, QString::fromStdString(m_values[std::size_t(other)]));
    m_current = other;
    Reselect();
}

// Starts from the stored string, not the row's text, and selects it all so that typing replaces
// it.
void CValueListCtrl::EditCurrent() {
    if (m_current < 0 || m_current >= topLevelItemCount()) return;
    QRect cell = visualRect(indexFromItem(topLevelItem(m_current), 1));
    cell.setRight(cell.right() - 5);
    m_edit->setGeometry(cell);
    m_edit->setText(QString::fromStdString(m_values[std::size_t(m_current)]));
    m_edit->show();
    m_edit->setFocus();
    m_edit->selectAll();
}

void CValueListCtrl::mousePressEvent(QMouseEvent* event) {
    QTreeWidget::mousePressEvent(event);
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    m_current = item ? indexOfTopLevelItem(item) : -1;
    if (!item) clearSelection();
    HideEdit();
    emit currentRowChanged(m_current);
}

void CValueListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) m_current = indexOfTopLevelItem(item);
    EditCurrent();
    event->accept();
}

void CValueListCtrl::keyPressEvent(QKeyEvent* event) {
    const int rows = topLevelItemCount();
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        const int step = event->key() == Qt::Key_Up ? -1 : 1;
        // With three rows and current row 2, Down would give 3 and is refused. Without a current
        // row the arrows do nothing.
        if (rows >= 2 && m_current >= 0 && m_current + step >= 0 && m_current + step < rows) {
            m_current += step;
            Reselect();
            emit currentRowChanged(m_current);
        }
        // Accepted even when the row did not move: the base class would otherwise move its own
        // selection away from m_current.
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void CValueListCtrl::wheelEvent(QWheelEvent* event) {
    HideEdit();
    QTreeWidget::wheelEvent(event);
}

void CValueListCtrl::scrollContentsBy(int dx, int dy) {
    HideEdit();
    QTreeWidget::scrollContentsBy(dx, dy);
}

// --- CDlgParamList --------------------------------------------------------------

namespace {
// The three tables share one index with m_buttons: 0 adds, 1 deletes, 2 moves up and 3 moves down.
// A change of order has to be made in all of them and in the connections and UpdateButtons.
constexpr int kButtonIds[4] = {1675, 1676, 1677, 1678};
constexpr int kBitmaps[4] = {451, 4416, 4420, 4421};
const char* const kTips[4] = {"Add item", "Delete item", "Move up", "Move down"};
}  // namespace

CDlgParamList::CDlgParamList(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CDlgParamList"));
    setWindowTitle(QStringLiteral("Values"));
    setFixedSize(273, 276);
    for (int i = 0; i < 4; ++i) {
        auto* button = new CFlatBitmapButton(this);
        button->setObjectName(QString::number(kButtonIds[i]));
        button->SetBitmap(kBitmaps[i], 1, 0xFF00FF);
        button->setToolTip(QString::fromLatin1(kTips[i]));
        button->setAccessibleName(button->toolTip());
        // The left edges fall at 10, 37, 64 and 91, leaving 6 pixels between buttons.
        button->setGeometry(10 + 27 * i, 5, 21, 21);
        m_buttons[i] = button;
    }
    m_list = new CValueListCtrl(this);
    m_list->setGeometry(10, 31, 252, 195);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setGeometry(102, 242, 75, 23);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setGeometry(187, 242, 75, 23);
    connect(ok, &QPushButton::clicked, this, &CDlgParamList::accept);
    connect(cancel, &QPushButton::clicked, this, &CDlgParamList::reject);
    connect(m_buttons[0], &QAbstractButton::clicked, this, [this] {
        m_list->InsertValue("0");
        UpdateButtons();
    });
    connect(m_buttons[1], &QAbstractButton::clicked, this, [this] {
        m_list->DeleteCurrent();
        UpdateButtons();
    });
    connect(m_buttons[2], &QAbstractButton::clicked, this, [this] {
        m_list->MoveCurrent(-1);
        UpdateButtons();
    });
    connect(m_buttons[3], &QAbstractButton::clicked, this, [this] {
        m_list->MoveCurrent(1);
        UpdateButtons();
    });
    // Clicks and arrow keys arrive here, so the buttons follow the current row as well as the
    // list's contents.
    connect(m_list, &CValueListCtrl::currentRowChanged, this, [this](int row) {
        m_list->SetCurrent(row);
        UpdateButtons();
    });
    UpdateButtons();
}

void CDlgParamList::SetValues(const std::vector<std::string>& values) {
    m_values = values;
    // Each pass makes row 0 current and deletes it, which clears the rows and the vector together.
    while (m_list->topLevelItemCount()) {
        m_list->SetCurrent(0);
        m_list->DeleteCurrent();
    }
    m_list->SetCurrent(-1);
    // Each inserted row becomes current and the next goes in after it, so the values keep their
    // order and the last one ends up current.
    for (const std::string& value : values) m_list->InsertValue(value);
    UpdateButtons();
}

std::vector<std::string> CDlgParamList::GetValues() {
    m_list->CommitEdit();
    m_values = m_list->GetValues();
    return m_values;
}

// Looks the id up in kButtonIds, so 1677 gives the button at index 2; an unknown id gives null.
CFlatBitmapButton* CDlgParamList::GetButton(int id) const {
    for (int i = 0; i < 4; ++i)
        if (kButtonIds[i] == id) return m_buttons[i];
    return nullptr;
}

// With three rows, row 0 can be deleted or moved down, and row 2 deleted or moved up. Without a
// current row only adding is possible.
void CDlgParamList::UpdateButtons() {
    const int current = m_list->GetCurrent();
    const int rows = m_list->topLevelItemCount();
    m_buttons[0]->setEnabled(true);
    m_buttons[1]->setEnabled(current >= 0);
    m_buttons[2]->setEnabled(current > 0);
    m_buttons[3]->setEnabled(current >= 0 && current < rows - 1);
}

// The commit has to come before QDialog::accept: closing the dialog makes the edit invisible, and
// the CommitEdit in GetValues would then skip it.
void CDlgParamList::accept() {
    // An edit still open commits, as losing the focus would.
    m_list->CommitEdit();
    QDialog::accept();
}

namespace {

class CParamValuesDialog : public IParamValuesDialog {
public:
    bool EditValues(QWidget* parent, std::vector<std::string>& values) override {
        CDlgParamList dialog(parent);
        dialog.SetValues(values);
        // On Cancel the caller's list is left as it was.
        if (dialog.exec() != QDialog::Accepted) return false;
        values = dialog.GetValues();
        return true;
    }
};

}  // namespace

IParamValuesDialog& GetParamListDialog() {
    // The shared object holds no state; each EditValues call builds its own dialog.
    static CParamValuesDialog dialog;
    return dialog;
}
