/*
 * Lets the user build the list of navigation buttons, each with a text, a link and a target, on a
 * wizard page and in a modal dialog for one entry. The tree widget itself is the store: rows are
 * read back from its cells when needed and copied to the sheet on Next. The dialog reports an
 * accepted entry through the page's AddButton or EditButton. The page keeps the last values used
 * in m_last, which fill the next Add dialog. Changes to the rows or the selection are followed by
 * a recomputation of which buttons are enabled.
 */
#include "Drummel/pages/button_page.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "QuorvelPages/history_combo.h"
#include "Drummel/settings.h"
#include "Drummel/strings.h"

namespace drummel {

namespace {

QString ButtonPageText(unsigned id) { return QString::fromStdString(WizardString(id)); }

constexpr int kRowHeight = 16;
constexpr int kHistoryEntries = 16;

// Rows 16 pixels high with a grid line on the right and at the bottom of
// every cell.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only the height is fixed; the width still comes from the base class.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
    }
    // The base class paints first so that the grid lines lie over the cell's background and
    // selection. Saving and restoring the painter keeps the pen from leaking into the next cell.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};

// The text must be marked with QT_TRANSLATE_NOOP in the same "Drummel" context at the call, or its
// translation is not found. Auto-default is off so that Enter in the dialog does not press one of
// these buttons.
QPushButton* PageButton(const char* text, const char* id, QWidget* parent) {
    auto* button = new QPushButton(QCoreApplication::translate("Drummel", text), parent);
    button->setObjectName(id);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// A selection outside 0 to rows - 1, such as the -1 from SelectedRow, turns off everything but
// Delete All, which needs only a row. With row 0 of 3 selected, everything is on except Move Up;
// with a single row selected, both moves are off.
ButtonStates ComputeButtonStates(int selected, int rows) {
    ButtonStates states;
    const bool one = selected >= 0 && selected < rows;
    states.edit = one;
    states.remove = one;
    states.removeAll = rows > 0;
    states.moveUp = one && selected != 0;
    states.moveDown = one && selected != rows - 1;
    return states;
}

CButtonEditPage::CButtonEditPage(CWizardSheet& sheet)
    : CWizardPage(sheet, kStringButtonsTitle, kStringButtonsSubtitle) {
    auto* layout = new QHBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName("202");
    m_list->setColumnCount(3);
    m_list->setHeaderLabels(
        {ButtonPageText(kStringColumnText), ButtonPageText(kStringColumnLink), ButtonPageText(kStringColumnTarget)});
    m_list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list->header()->setStretchLastSection(false);
    m_list->setColumnWidth(0, 100);
    m_list->setColumnWidth(1, 200);
    m_list->setColumnWidth(2, 60);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    // The view does not take ownership of its delegate, so the list is made its parent to have it
    // deleted along with the list.
    m_list->setItemDelegate(new GridDelegate(m_list));
    layout->addWidget(m_list, 1);

    auto* buttons = new QVBoxLayout;
    m_add = PageButton(QT_TRANSLATE_NOOP("Drummel", "&Add..."), "203", this);
    m_edit = PageButton(QT_TRANSLATE_NOOP("Drummel", "&Edit..."), "210", this);
    m_delete = PageButton(QT_TRANSLATE_NOOP("Drummel", "&Delete"), "204", this);
    m_deleteAll = PageButton(QT_TRANSLATE_NOOP("Drummel", "De&lete All"), "205", this);
    m_up = PageButton(QT_TRANSLATE_NOOP("Drummel", "Move &Up"), "206", this);
    m_down = PageButton(QT_TRANSLATE_NOOP("Drummel", "Move Do&wn"), "207", this);
    for (QPushButton* button : {m_add, m_edit, m_delete, m_deleteAll, m_up, m_down}) buttons->addWidget(button);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(m_add, &QPushButton::clicked, this, &CButtonEditPage::OnAdd);
    connect(m_edit, &QPushButton::clicked, this, &CButtonEditPage::OnEdit);
    connect(m_delete, &QPushButton::clicked, this, &CButtonEditPage::OnDelete);
    connect(m_deleteAll, &QPushButton::clicked, this, &CButtonEditPage::OnDeleteAll);
    connect(m_up, &QPushButton::clicked, this, &CButtonEditPage::OnMoveUp);
    connect(m_down, &QPushButton::clicked, this, &CButtonEditPage::OnMoveDown);
    // The activated item and column are dropped, because OnEdit works from the selection.
    connect(m_list, &QTreeWidget::itemActivated, this, [this] { OnEdit(); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CButtonEditPage::UpdateButtonStates);
    // No selection signal has come from the empty list yet, so the first states are set by hand.
    UpdateButtonStates();
}

// The column order 0, 1, 2 must match the field order of NavigationButton and the cells written by
// InsertRow and EditButton.
std::vector<NavigationButton> CButtonEditPage::Rows() const {
    std::vector<NavigationButton> rows;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_list->topLevelItem(i);
        rows.push_back({item->text(0).toStdString(), item->text(1).toStdString(), item->text(2).toStdString()});
    }
    return rows;
}

int CButtonEditPage::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.size() != 1) return -1;
    return m_list->indexOfTopLevelItem(selected.front());
}

// The list takes ownership of the new item. Clearing the selection before selecting it leaves
// exactly one selected row, which SelectedRow needs and which lets repeated moves follow the same
// entry.
void CButtonEditPage::InsertRow(int index, const NavigationButton& button) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromStdString(button.text));
    item->setText(1, QString::fromStdString(button.link));
    item->setText(2, QString::fromStdString(button.target));
    m_list->insertTopLevelItem(index, item);
    m_list->clearSelection();
    m_list->setCurrentItem(item);
    item->setSelected(true);
    m_list->scrollToItem(item);
}

// Called by the dialog while it is still open, possibly several times when the user keeps adding.
// New rows go to the end of the list.
void CButtonEditPage::AddButton(const NavigationButton& button) {
    m_last = button;
    InsertRow(m_list->topLevelItemCount(), button);
    UpdateButtonStates();
}

// The row is looked up again here instead of being passed by the dialog; with no row selected only
// m_last changes. Row count and selection stay as they were, so the button states need no update.
void CButtonEditPage::EditButton(const NavigationButton& button) {
    m_last = button;
    const int row = SelectedRow();
    if (row < 0) return;
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    item->setText(0, QString::fromStdString(button.text));
    item->setText(1, QString::fromStdString(button.link));
    item->setText(2, QString::fromStdString(button.target));
}

void CButtonEditPage::UpdateButtonStates() {
    const ButtonStates states = ComputeButtonStates(SelectedRow(), m_list->topLevelItemCount());
    m_edit->setEnabled(states.edit);
    m_delete->setEnabled(states.remove);
    m_deleteAll->setEnabled(states.removeAll);
    m_up->setEnabled(states.moveUp);
    m_down->setEnabled(states.moveDown);
}

void CButtonEditPage::OnSetActive() {
    Sheet().SetWizardButtons(CWizardSheet::kBack | CWizardSheet::kNext);
    Sheet().PushPage();
}

// An empty list gives a message and -1 instead of a page number. Otherwise the sheet gets a copy
// of the rows, so later changes in the list reach it only through another Next.
int CButtonEditPage::OnWizardNext() {
    if (m_list->topLevelItemCount() == 0) {
        WizardMessage(this, WizardString(kStringAddSomeButtons), WizardMessageKind::kInformation);
        return -1;
    }
    Sheet().buttons = Rows();
    return CWizardSheet::kLayoutPage;
}

void CButtonEditPage::OnAdd() {
    // The dialog copies m_last into its fields while it is constructed, so AddButton may overwrite
    // m_last during exec without disturbing them.
    CAddButtonDlg dialog(*this, CAddButtonDlg::kAdd, m_last, this);
    dialog.exec();
    UpdateButtonStates();
}

void CButtonEditPage::OnEdit() {
    const int row = SelectedRow();
    if (row < 0) {
        WizardMessage(this, WizardString(kStringChooseButton), WizardMessageKind::kInformation);
        return;
    }
    // Taken over before the dialog opens, so even after a cancelled edit the next Add starts with
    // this row's values.
    m_last = Rows()[static_cast<std::size_t>(row)];
    CAddButtonDlg dialog(*this, CAddButtonDlg::kEdit, m_last, this);
    dialog.exec();
}

void CButtonEditPage::OnDelete() {
    const int row = SelectedRow();
    if (row < 0) return;
    // Taking the item out of the list hands its ownership to the caller, so it must be deleted
    // here.
    delete m_list->takeTopLevelItem(row);
    // No row is chosen for the user after a delete.
    m_list->clearSelection();
    UpdateButtonStates();
}

void CButtonEditPage::OnDeleteAll() {
    // Anything but OK, including closing the question, leaves the list as it is.
    if (WizardMessage(this, WizardString(kStringDeleteAllQuestion), WizardMessageKind::kConfirm) !=
        QMessageBox::Ok)
        return;
    m_list->clear();
    UpdateButtonStates();
}

// Shared by Move Up (-1) and Move Down (+1): the row is removed and built anew at its target. The
// row itself must be tested as well as the target, because no selection with +1 gives -1 + 1 = 0,
// which would pass as a valid target. The moved entry also becomes m_last.
void CButtonEditPage::Move(int by) {
    const int row = SelectedRow();
    const int target = row + by;
    if (row < 0 || target < 0 || target >= m_list->topLevelItemCount()) return;
    m_last = Rows()[static_cast<std::size_t>(row)];
    delete m_list->takeTopLevelItem(row);
    // The target computed before the removal still fits: moving row 1 of 3 down gives target 2,
    // and with two rows left, inserting at 2 appends it after its former neighbour.
    InsertRow(target, m_last);
    UpdateButtonStates();
}

void CButtonEditPage::OnMoveUp() { Move(-1); }

void CButtonEditPage::OnMoveDown() { Move(1); }

// Builds the fields, loads their histories and only then fills in the given values. The page is
// kept by reference and must outlive the dialog, which holds as the page opens it on its own
// stack.
CAddButtonDlg::CAddButtonDlg(CButtonEditPage& page, Mode mode, const NavigationButton& values, QWidget* parent)
    : QDialog(parent), m_page(page), m_mode(mode) {
    setObjectName("126");
    setWindowTitle(ButtonPageText(mode == kAdd ? kStringAddButton : kStringEditButton));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_text = new CHistoryComboBox(this);
    m_link = new CHistoryComboBox(this);
    m_target = new CHistoryComboBox(this);
    m_text->setObjectName("218");
    m_link->setObjectName("216");
    m_target->setObjectName("217");
    for (CHistoryComboBox* box : {m_text, m_link, m_target}) {
        box->setMinimumWidth(220);
        // The wizard keeps its histories in its own profile, and the edit's
        // keys act on the list though completion is off.
        box->SetProfile(GetWizardProfile());
        box->SetListKeysAlways(true);
    }
    // The buddy lets the label's Alt shortcut move the focus to its combo box.
    auto label = [this](const char* text, QWidget* buddy) {
        auto* shown = new QLabel(QCoreApplication::translate("Drummel", text), this);
        shown->setBuddy(buddy);
        return shown;
    };
    form->addRow(label(QT_TRANSLATE_NOOP("Drummel", "&Text:"), m_text), m_text);
    form->addRow(label(QT_TRANSLATE_NOOP("Drummel", "&Link to:"), m_link), m_link);
    form->addRow(label(QT_TRANSLATE_NOOP("Drummel", "T&arget:"), m_target), m_target);
    layout->addLayout(form);
    m_continue = new QCheckBox(QCoreApplication::translate("Drummel", "Continue adding"), this);
    m_continue->setObjectName("219");
    // Hidden when editing, where accept does not look at it.
    m_continue->setVisible(mode == kAdd);
    layout->addWidget(m_continue);
    auto* box = new QDialogButtonBox(this);
    QPushButton* ok = box->addButton(QCoreApplication::translate("Drummel", "OK"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel =
        box->addButton(QCoreApplication::translate("Drummel", "Cancel"), QDialogButtonBox::RejectRole);
    ok->setObjectName("1");
    cancel->setObjectName("2");
    ok->setDefault(true);
    // This accept checks the input and may leave the dialog open, so OK does not necessarily close
    // it.
    connect(box, &QDialogButtonBox::accepted, this, &CAddButtonDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &CAddButtonDlg::reject);
    layout->addWidget(box);

    // The histories first: an entry added to an empty list would replace
    // the text the dialog opens with.
    m_target->SetHistorySection("Drummel\\Target", kHistoryEntries);
    m_target->LoadHistory();
    const char* standard[] = {"_self", "_blank", "_parent", "_top"};
    // Inserted after the history is loaded, at positions 0 to 3, so the standard targets lead the
    // list in this order with the remembered ones behind them.
    for (int i = 0; i < 4; ++i) m_target->insertItem(i, QString::fromUtf8(standard[i]));
    m_link->SetHistorySection("Drummel\\LinkTo", kHistoryEntries);
    m_link->LoadHistory();
    m_text->SetHistorySection("Drummel\\ButtonText", kHistoryEntries);
    m_text->LoadHistory();
    m_text->setEditText(QString::fromStdString(values.text));
    m_link->setEditText(QString::fromStdString(values.link));
    m_target->setEditText(QString::fromStdString(values.target));
    m_text->setFocus();
}

// Only the text is required; an empty link or target is accepted. The histories are saved before
// the page is updated, so they are kept for each accepted entry even while the dialog stays open.
void CAddButtonDlg::accept() {
    const NavigationButton values{m_text->currentText().toStdString(), m_link->currentText().toStdString(),
                                  m_target->currentText().toStdString()};
    if (values.text.empty()) {
        WizardMessage(this, WizardString(kStringEnterButtonText), WizardMessageKind::kInformation);
        return;
    }
    m_link->AddToHistory(false);
    m_link->SaveHistory();
    m_text->AddToHistory(false);
    m_text->SaveHistory();
    if (m_mode == kAdd) {
        m_page.AddButton(values);
        // Returning without the base accept keeps the dialog open with its fields unchanged. Two
        // OKs with the box checked and a third without it add three rows, and a later Cancel does
        // not take back rows already added.
        if (m_continue->isChecked()) return;
    } else {
        m_page.EditButton(values);
    }
    QDialog::accept();
}

}  // namespace drummel
