/*
 * Builds a tabbed options dialog whose check boxes and lists edit one shared options record. The
 * sheet starts with an empty holder widget for each tab, and EnsurePage fills a holder when its
 * tab is first shown, reading the record as it stands at that moment. Edits then live in the
 * widgets alone until accept calls Apply on the pages that exist, in tab order. The base page
 * copies bound check boxes back into their fields, and overrides add what the record does not hold
 * or what a list keeps. The two cleaning buttons on the first page bypass this path and work when
 * clicked.
 */
#include "Tessel/ui/pages/options_sheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>

#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/dialogs/small_dialogs.h"
#include "platform/string_table.h"

namespace {
// The sheet's page when it last closed, for this run only.
int g_lastPage = 0;

// The literals do not go through tr(), so these captions stay the same whatever translation is
// installed.
QString Text(const char* text) { return QString::fromUtf8(text); }

QPushButton* MakeButton(QWidget* parent, int id, const QString& text) {
    auto* button = new QPushButton(text, parent);
    // The id in decimal is the object name, so id 1329 can be looked up with findChild as "1329".
    button->setObjectName(QString::number(id));
    return button;
}

// A flat button showing a one-frame picture (magenta left out), its text
// as tip and accessible name.
CFlatBitmapButton* MakeIconButton(QWidget* parent, int id, const QString& text, int picture) {
    auto* button = new CFlatBitmapButton(parent);
    button->setObjectName(QString::number(id));
    button->setText(text);
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->SetBitmap(picture, 1, 0xFF00FF);
    button->setFixedSize(22, 22);
    return button;
}

// The Class Path dialog, which accepts only an existing folder.
std::optional<std::string> ChooseFolderWithDialog(QWidget* parent, const std::string& initial) {
    std::string path;
    // A dialog that ends without a choice becomes nullopt, which callers can tell apart from a
    // path and treat as "change nothing".
    if (!RunAddClassPathDialog(parent, initial, path)) return std::nullopt;
    return path;
}

// Swaps the selected entry with its neighbour (delta -1 or 1), keeping its
// data and the selection on it; false when there is nothing to move.
bool MoveCurrentRow(QListWidget* list, int delta) {
    int row = list->currentRow();
    int target = row + delta;
    // currentRow is -1 when no entry is current. Row 0 with delta -1 gives target -1, and row 2 of
    // three with delta 1 gives target 3; both are refused before the list is touched.
    if (row < 0 || target < 0 || target >= list->count()) return false;
    // takeItem hands the item over and closes the gap, so the target row is right in both
    // directions. With A B C, row 0 and delta 1, the list is B C after the take, and inserting at
    // 1 gives B A C.
    QListWidgetItem* item = list->takeItem(row);
    list->insertItem(target, item);
    // Taking the item out passed the current row to a neighbour, so it has to be set back onto the
    // moved entry.
    list->setCurrentRow(target);
    return true;
}

// Runs the work with the wait cursor up; the short pause lets the user see
// that something happened.
template <class Work>
auto WithWaitCursor(Work work) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The result is held so that the cursor is restored before the caller acts on it; a message
    // box shown by the caller then appears with the normal cursor. The work must return a value.
    auto result = work();
    QApplication::restoreOverrideCursor();
    return result;
}
}  // namespace

// ---------------------------------------------------------------- page

QCheckBox* COptionsPage::AddCheck(int id, const QString& text, bool checked) {
    // This overload binds nothing. Apply will not see the box, so a page that wants its state
    // saved must read the box itself.
    auto* box = new QCheckBox(text, this);
    box->setObjectName(QString::number(id));
    box->setChecked(checked);
    return box;
}

// The same member pointer serves both directions: it sets the box now and tells Apply later where
// to write. The stored box pointer stays good because the box is a child of the page that holds
// the binding.
QCheckBox* COptionsPage::AddCheck(int id, const QString& text, bool CAppOptions::*field, const CAppOptions& options) {
    QCheckBox* box = AddCheck(id, text, options.*field);
    m_bound.emplace_back(box, field);
    return box;
}

// Overrides must call this version as well, or the bound boxes of their page never reach the
// record.
void COptionsPage::Apply(CAppOptions& options) {
    for (auto& [box, field] : m_bound) options.*field = box->isChecked();
}

// ---------------------------------------------------------------- General

COptionsPageGeneral::COptionsPageGeneral(const CAppOptions& options, QWidget* parent)
    : COptionsPage(parent), m_cacheFolder(GetResourceCacheFolder()) {
    setObjectName(QStringLiteral("COptionsPageGeneral"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AddCheck(1309, Text("&Reload last document at startup"), &CAppOptions::reloadLastDocument, options));
    auto* tips = new QHBoxLayout;
    // A doubled ampersand shows as one, while a single one marks the shortcut letter, so the
    // caption reads "tips & message boxes" with S as its shortcut.
    tips->addWidget(AddCheck(1328, Text("&Show context sensitive tips && message boxes"),
                             &CAppOptions::showContextTips, options));
    m_resetTips = MakeButton(this, 1329, Text("Reset &All"));
    tips->addWidget(m_resetTips);
    layout->addLayout(tips);
    auto* cache = new QHBoxLayout;
    cache->addWidget(AddCheck(1600, Text("&Cache resources imported from *.swf files"), &CAppOptions::cacheSwfResources,
                              options));
    m_emptyCache = MakeButton(this, 1330, Text("&Empty Cache"));
    cache->addWidget(m_emptyCache);
    layout->addLayout(cache);
    // The loop default lives outside the options record, so the box is unbound and Apply saves it
    // through its own setter.
    m_loop = AddCheck(1674, Text("&Enable loop when add effect"), GetLoopEffectDefault());
    layout->addWidget(m_loop);
    layout->addStretch();
    connect(m_resetTips, &QPushButton::clicked, this, &COptionsPageGeneral::OnResetAllTips);
    connect(m_emptyCache, &QPushButton::clicked, this, &COptionsPageGeneral::OnEmptyCache);
}

void COptionsPageGeneral::Apply(CAppOptions& options) {
    SetLoopEffectDefault(m_loop->isChecked());
    COptionsPage::Apply(options);
}

void COptionsPageGeneral::OnResetAllTips() {
    // Cleared first so that an error left by some earlier call is not reported as the cause of
    // this failure.
    errno = 0;
    if (!WithWaitCursor([] { return ResetAllTips(); })) {
        // A failure that left errno at 0 is reported as EIO, so the message still names an error.
        ShowMessage(FormatStringId(244, std::strerror(errno ? errno : EIO)), MessageBoxType::Error);
        return;
    }
    // The pause blocks the interface thread for a tenth of a second. The button then stays
    // disabled for the life of this page; a newly opened sheet builds a new page with the button
    // enabled.
    QThread::msleep(100);
    m_resetTips->setEnabled(false);
}

void COptionsPageGeneral::OnEmptyCache() {
    // A failure shows no message and leaves the button enabled, so the user can press it again.
    if (!WithWaitCursor([this] { return EmptyResourceCache(m_cacheFolder); })) return;
    QThread::msleep(100);
    m_emptyCache->setEnabled(false);
}

// ---------------------------------------------------------------- Timeline

COptionsPageTimeLine::COptionsPageTimeLine(const CAppOptions& options, QWidget* parent) : COptionsPage(parent) {
    // Each box here is bound to a field, so the base Apply is enough and the page needs no
    // override.
    setObjectName(QStringLiteral("COptionsPageTimeLine"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AddCheck(1312, Text("Show effect and  sound &name in Timeline"),
                               &CAppOptions::showTimelineObjectName, options));
    layout->addWidget(AddCheck(1601, Text("Show &tips for Timeline items"), &CAppOptions::showTimelineTips, options));
    layout->addWidget(AddCheck(1602, Text("Show all &elements in Timeline"), &CAppOptions::showAllElementsInTimeline,
                               options));
    layout->addStretch();
}

// ---------------------------------------------------------------- Design

COptionsPageDesign::COptionsPageDesign(const CAppOptions& options, QWidget* parent) : COptionsPage(parent) {
    setObjectName(QStringLiteral("COptionsPageDesign"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AddCheck(1310, Text("Show &border around the canvas"), &CAppOptions::showCanvasBorder, options));
    QCheckBox* tips = AddCheck(1308, Text("Show &tips in design window"), &CAppOptions::showDesignTips, options);
    QCheckBox* center = AddCheck(1309, Text("Always show tips at &bottom center of elements"),
                                 &CAppOptions::centerDesignTips, options);
    layout->addWidget(tips);
    layout->addWidget(center);
    layout->addStretch();
    // The toggled signal comes only on a change, so the starting state is set by hand. A disabled
    // box keeps its tick, and Apply still writes that tick to its field.
    center->setEnabled(tips->isChecked());
    connect(tips, &QCheckBox::toggled, center, &QWidget::setEnabled);
}

// ---------------------------------------------------------------- ActionScript

COptionsPageAS::COptionsPageAS(const CAppOptions& options, std::vector<std::string> classPath, QWidget* parent)
    : COptionsPage(parent), m_chooseFolder(ChooseFolderWithDialog) {
    setObjectName(QStringLiteral("COptionsPageAS"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AddCheck(1424, Text("Auto list &members"), &CAppOptions::autoListMembers, options));
    layout->addWidget(AddCheck(1425, Text("Auto show &parameter information"), &CAppOptions::autoShowParameterInfo,
                               options));
    layout->addWidget(AddCheck(1426, Text("Auto &indent code"), &CAppOptions::autoIndent, options));
    QCheckBox* margin = AddCheck(1427, Text("Show &selection margin"), true);
    QCheckBox* numbers = AddCheck(1428, Text("Show line &numbers"), true);
    margin->hide();
    numbers->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(tr("Class path:"), this));
    buttons->addStretch();
    m_add = MakeIconButton(this, 1663, Text("Add path"), 451);
    m_remove = MakeIconButton(this, 1661, Text("Remove path"), 4416);
    m_edit = MakeIconButton(this, 1662, Text("Edit path"), 1452);
    m_up = MakeIconButton(this, 1664, Text("Move up"), 4420);
    m_down = MakeIconButton(this, 1665, Text("Move down"), 4421);
    for (CFlatBitmapButton* button : {m_add, m_remove, m_edit, m_up, m_down}) buttons->addWidget(button);
    layout->addLayout(buttons);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("1660"));
    // The list is filled and its first row chosen before any signal is connected, so UpdateButtons
    // does not run on a half-built page.
    for (const std::string& folder : classPath) m_list->addItem(QString::fromStdString(folder));
    if (m_list->count() > 0) m_list->setCurrentRow(0);
    layout->addWidget(m_list);
    connect(m_add, &QAbstractButton::clicked, this, &COptionsPageAS::OnAddPath);
    connect(m_edit, &QAbstractButton::clicked, this, &COptionsPageAS::OnEditPath);
    // A double click has already made the item current, which is why the edit handler can ignore
    // the item the signal passes and work from currentItem.
    connect(m_list, &QListWidget::itemDoubleClicked, this, &COptionsPageAS::OnEditPath);
    connect(m_remove, &QAbstractButton::clicked, this, &COptionsPageAS::OnRemovePath);
    connect(m_up, &QPushButton::clicked, this, [this] { OnMove(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { OnMove(1); });
    connect(m_list, &QListWidget::currentRowChanged, this, &COptionsPageAS::UpdateButtons);
    // Sets the starting state that the unconnected signals did not. With an empty class path the
    // current row is -1, which leaves only the add button usable.
    UpdateButtons();
}

// The list widget is the only store of the edited path, so the rows from top to bottom are the
// result, in that order.
std::vector<std::string> COptionsPageAS::GetClassPath() const {
    std::vector<std::string> folders;
    for (int i = 0; i < m_list->count(); ++i) folders.push_back(m_list->item(i)->text().toStdString());
    return folders;
}

void COptionsPageAS::UpdateButtons() {
    int row = m_list->currentRow();
    // An item can be current without being selected, for instance after clearSelection, so both
    // are required.
    bool selected = row >= 0 && m_list->currentItem() && m_list->currentItem()->isSelected();
    m_remove->setEnabled(selected);
    m_edit->setEnabled(selected);
    // With three entries, row 0 can only go down, row 2 only up and row 1 both ways; a single
    // entry can do neither.
    m_up->setEnabled(selected && row > 0);
    m_down->setEnabled(selected && row < m_list->count() - 1);
}

void COptionsPageAS::OnAddPath() {
    if (!m_chooseFolder) return;
    std::optional<std::string> folder = m_chooseFolder(this, {});
    // No choice leaves the list, its current row and the buttons as they were.
    if (!folder) return;
    m_list->addItem(QString::fromStdString(*folder));
    m_list->setCurrentRow(m_list->count() - 1);
    UpdateButtons();
}

void COptionsPageAS::OnEditPath() {
    QListWidgetItem* item = m_list->currentItem();
    // Tested here as well as in the button state, because a double click reaches this method
    // without going through the button.
    if (!item || !m_chooseFolder) return;
    std::optional<std::string> folder = m_chooseFolder(this, item->text().toStdString());
    if (!folder) return;
    // The text changes in place, so the entry keeps its position in the search order.
    item->setText(QString::fromStdString(*folder));
    item->setSelected(true);
}

void COptionsPageAS::OnRemovePath() {
    int row = m_list->currentRow();
    if (row < 0) return;
    // takeItem gives up ownership, so the item is deleted here. This comes before count() is read,
    // so the next line works with the number of entries that remain.
    delete m_list->takeItem(row);
    int select = SelectionAfterRemove(row, m_list->count());
    m_list->setCurrentRow(select);
    // A negative row means that no entry is to be current, as when the last one has gone.
    if (select < 0) m_list->clearSelection();
    // setCurrentRow sends no signal when that row is already current, so the buttons are worked
    // out again for the new count.
    UpdateButtons();
}

void COptionsPageAS::OnMove(int delta) {
    if (MoveCurrentRow(m_list, delta)) UpdateButtons();
}

void COptionsPageAS::Apply(CAppOptions& options) {
    COptionsPage::Apply(options);
    // Read once, so that the movie and the stored setting get the same list. It replaces the
    // movie's path as a whole, so an emptied list clears it.
    std::vector<std::string> folders = GetClassPath();
    if (CMovie* movie = GetDocumentMovie()) movie->classPath = folders;
    WriteClassPathSetting(folders);
}

// ---------------------------------------------------------------- Preview

COptionsPagePreview::COptionsPagePreview(const CAppOptions& options, QWidget* parent) : COptionsPage(parent) {
    setObjectName(QStringLiteral("COptionsPagePreview"));
    auto* layout = new QVBoxLayout(this);
    for (const char* text :
         {"Use the up/down button to adjust the order of the directories used to create temporary preview Flash movie "
          "(*.swf). When create temporary file, the first available directory will be used.",
          "This feature is useful if loadMovie/attachMovie() is used in the movie."}) {
        auto* label = new QLabel(Text(text), this);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    auto* row = new QHBoxLayout;
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("1011"));
    std::array<std::string, 3> names = PreviewFolderKindNames();
    for (int kind : options.previewOrder) {
        // The kind is an index into the names, so values in previewOrder must be 0 to 2. An order
        // of 2, 0, 1 shows names[2], names[0], names[1]. Passing the list as parent appends the
        // item.
        auto* item = new QListWidgetItem(QString::fromStdString(names[static_cast<std::size_t>(kind)]), m_list);
        // The kind travels with the item as data, so Apply can read the order after moves without
        // interpreting the shown text.
        item->setData(Qt::UserRole, kind);
    }
    m_list->setCurrentRow(0);
    row->addWidget(m_list);
    auto* moves = new QVBoxLayout;
    m_up = MakeButton(this, 1030, Text("Move &Up"));
    m_down = MakeButton(this, 1116, Text("Move &Down"));
    moves->addWidget(m_up);
    moves->addWidget(m_down);
    moves->addStretch();
    row->addLayout(moves);
    layout->addLayout(row);
    layout->addWidget(AddCheck(1609, Text("Quit &fullscreen mode if Escape key is pressed"),
                               &CAppOptions::quitFullscreenOnEsc, options));
    layout->addWidget(AddCheck(1610, Text("Close &preview window if Escape key is pressed"),
                               &CAppOptions::closePreviewOnEsc, options));
    layout->addWidget(AddCheck(1611, Text("Automatically &hide preview window caption and border"),
                               &CAppOptions::autoHideCaption, options));
    connect(m_up, &QPushButton::clicked, this, [this] { OnMove(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { OnMove(1); });
    connect(m_list, &QListWidget::currentRowChanged, this, &COptionsPagePreview::UpdateButtons);
    UpdateButtons();
}

void COptionsPagePreview::UpdateButtons() {
    int row = m_list->currentRow();
    // The tests count on exactly three rows. Row -1, with nothing current, matches neither line
    // and disables both buttons.
    m_up->setEnabled(row == 1 || row == 2);
    m_down->setEnabled(row == 0 || row == 1);
}

void COptionsPagePreview::OnMove(int delta) {
    if (MoveCurrentRow(m_list, delta)) UpdateButtons();
}

void COptionsPagePreview::Apply(CAppOptions& options) {
    COptionsPage::Apply(options);
    std::array<int, 3> order{};
    // Both bounds matter: the first keeps the index inside the array, the second avoids a null
    // item. From an order of 0, 1, 2, moving the top row down gives 1, 0, 2.
    for (int i = 0; i < 3 && i < m_list->count(); ++i) order[static_cast<std::size_t>(i)] = m_list->item(i)->data(Qt::UserRole).toInt();
    // An order that does not pass the check is dropped and the record keeps the one it had.
    if (IsValidPreviewOrder(order)) options.previewOrder = order;
}

// ---------------------------------------------------------------- sheet

COptionsSheet::COptionsSheet(int captionId, QWidget* parent) : QDialog(parent), m_chooseFolder(ChooseFolderWithDialog) {
    setObjectName(QStringLiteral("COptionsSheet"));
    setWindowTitle(QString::fromStdString(LoadStringId(static_cast<unsigned>(captionId))));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    // The titles must follow the order of the Page enum, since a tab's index is also the index
    // into m_pages and the help ids.
    for (const char* title : {"General", "Timeline", "Design", "ActionScript", "Preview"})
        m_tabs->addTab(new QWidget(m_tabs), Text(title));
    layout->addWidget(m_tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &COptionsSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &COptionsSheet::reject);
    layout->addWidget(buttons);
    int start = g_lastPage >= 0 && g_lastPage < kPageCount ? g_lastPage : 0;
    // Built by hand because the signal is not connected yet, and because choosing tab 0, already
    // current, would send none.
    EnsurePage(start);
    m_tabs->setCurrentIndex(start);
    connect(m_tabs, &QTabWidget::currentChanged, this, &COptionsSheet::EnsurePage);
    resize(480, 400);
}

// The body runs before the base class deletes the child widgets, so m_tabs is still alive. The
// index is kept after OK and Cancel alike.
COptionsSheet::~COptionsSheet() { g_lastPage = m_tabs->currentIndex(); }

COptionsPage* COptionsSheet::GetPage(int index) const {
    return index >= 0 && index < kPageCount ? m_pages[index] : nullptr;
}

void COptionsSheet::SetFolderChooser(COptionsPageAS::FolderChooser chooser) {
    m_chooseFolder = std::move(chooser);
    // The chooser is kept for a page built later and handed at once to one that exists. The cast
    // holds because EnsurePage puts only a COptionsPageAS in this slot.
    if (auto* as = static_cast<COptionsPageAS*>(m_pages[kActionScript])) as->SetFolderChooser(m_chooseFolder);
}

void COptionsSheet::SetActivePage(int index) {
    // Called directly because selecting the tab that is already current sends no signal. When the
    // signal does come, the second call returns at once.
    EnsurePage(index);
    m_tabs->setCurrentIndex(index);
}

void COptionsSheet::EnsurePage(int index) {
    // Returning for a page that exists keeps the user's unsaved edits when a tab is shown again.
    if (index < 0 || index >= kPageCount || m_pages[index]) return;
    const CAppOptions& options = GetAppOptions();
    QWidget* holder = m_tabs->widget(index);
    // The pages' dialog ids: F1 on the sheet opens the help of the page shown.
    static constexpr int kHelpIds[kPageCount] = {4157, 4160, 4158, 4182, 4175};
    holder->setProperty("helpId", kHelpIds[index]);
    COptionsPage* page = nullptr;
    switch (index) {
    case kGeneral: page = new COptionsPageGeneral(options, holder); break;
    case kTimeLine: page = new COptionsPageTimeLine(options, holder); break;
    case kDesign: page = new COptionsPageDesign(options, holder); break;
    case kActionScript: {
        auto* as = new COptionsPageAS(options, GetCurrentClassPath(), holder);
        // Replaces the page's own default, so a chooser set before this page was built still takes
        // effect.
        as->SetFolderChooser(m_chooseFolder);
        page = as;
        break;
    }
    // After the range check and the other cases, only kPreview can arrive here.
    default: page = new COptionsPagePreview(options, holder); break;
    }
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    // Filling the slot marks the page as made, for EnsurePage, and includes it in accept.
    m_pages[index] = page;
}

void COptionsSheet::accept() {
    CAppOptions& options = GetAppOptions();
    // Pages never shown are null and are skipped, so their settings stay untouched.
    for (COptionsPage* page : m_pages)
        if (page) page->Apply(options);
    // Comes last, so the record is complete before the dialog closes and reports its result.
    QDialog::accept();
}
