/*
 * Shows the banner template folders as a tree and the matching templates as playing previews.
 * Choosing a folder collects its sizes and colours, refills both filter lists and then rebuilds
 * the previews; changing a filter rebuilds only the previews. The preview rows and the movies
 * extracted for them are released together, rows first. The chosen path is stored in m_result
 * before the dialog closes, because closing empties the list it is read from.
 */
#include "Tessel/ui/templates/dlg_template_banner.h"

#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Tessel/ui/controls/swf_list_ctrl.h"
#include "Tessel/ui/controls/window_services.h"
#include "platform/string_table.h"

namespace {

// The help page that walks through making a banner from a template.
constexpr const char* kQuickStartTopic = "quickstart/banner.htm";

// Refills a filter list: the "All" text, then the values; the remembered
// text (case-insensitive prefix match) or the first entry is selected.
void RefillCombo(QComboBox* combo, unsigned allText, const std::vector<std::string>& values) {
    // Read before clear(), which would lose it. Index 0 is the "All" entry, so only a real value
    // is remembered.
    const QString remembered = combo->currentIndex() > 0 ? combo->currentText() : QString();
    combo->clear();
    combo->addItem(QString::fromStdString(LoadStringId(allText)));
    for (const std::string& value : values) combo->addItem(QString::fromStdString(value));
    // Stays 0, the "All" entry, when the remembered value is not offered in the new folder.
    int select = 0;
    if (!remembered.isEmpty())
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemText(i).startsWith(remembered, Qt::CaseInsensitive)) {
                select = i;
                break;
            }
    combo->setCurrentIndex(select);
}

// Gives an empty string both for the "All" entry (index 0) and for a list without a selection
// (index -1).
std::string Choice(const QComboBox* combo) {
    return combo->currentIndex() > 0 ? combo->currentText().toStdString() : std::string();
}

}  // namespace

CDlgTemplateBanner::CDlgTemplateBanner(QWidget* parent, const std::string& root) : QDialog(parent) {
    setObjectName("654");
    setWindowTitle(tr("Banner template"));
    resize(680, 460);
    auto* layout = new QHBoxLayout(this);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName("1714");
    m_tree->setHeaderHidden(true);
    m_tree->setAccessibleName(tr("Categories"));
    m_tree->setMaximumWidth(180);
    layout->addWidget(m_tree);
    auto* right = new QVBoxLayout;
    auto* filters = new QHBoxLayout;
    auto* sizeLabel = new QLabel(tr("Size:"), this);
    m_sizeCombo = new QComboBox(this);
    m_sizeCombo->setObjectName("1666");
    m_sizeCombo->setAccessibleName(tr("Size:"));
    sizeLabel->setBuddy(m_sizeCombo);
    auto* colorLabel = new QLabel(tr("Color:"), this);
    m_colorCombo = new QComboBox(this);
    m_colorCombo->setObjectName("1667");
    m_colorCombo->setAccessibleName(tr("Color:"));
    colorLabel->setBuddy(m_colorCombo);
    m_total = new QLabel(this);
    m_total->setObjectName("1716");
    filters->addWidget(sizeLabel);
    filters->addWidget(m_sizeCombo, 1);
    filters->addWidget(colorLabel);
    filters->addWidget(m_colorCombo, 1);
    filters->addStretch(1);
    filters->addWidget(m_total);
    right->addLayout(filters);
    m_previews = new CSWFListCtrl(this, 12345);
    m_previews->setFrameShape(QFrame::StyledPanel);
    m_previews->SetBkColor(Qt::white);
    m_previews->setAccessibleName(tr("Templates"));
    right->addWidget(m_previews, 1);
    auto* buttons = new QDialogButtonBox(this);
    auto* guide = buttons->addButton(tr("Quick Start Guide"), QDialogButtonBox::HelpRole);
    guide->setObjectName("1675");
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgTemplateBanner::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgTemplateBanner::reject);
    connect(guide, &QPushButton::clicked, this, [this] {
        // Looked up at each click, not at construction, so services attached to the window later
        // still count. Without a help handler the click does nothing.
        const CWindowServices* services = FindWindowServices(this);
        if (services && services->showHelp) services->showHelp(kQuickStartTopic, {});
    });
    right->addWidget(buttons);
    layout->addLayout(right, 1);

    m_root.path = root.empty() ? GetBannerTemplateRoot() : root;
    // The scan comes before the tree is built because the tree items keep raw pointers to the
    // nodes. The nodes must stay in place for as long as the tree is in use.
    ScanBannerFolder(m_root);
    auto* top = new QTreeWidgetItem(m_tree, {QString::fromStdString(m_root.GetName())});
    top->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(&m_root)));
    FillTree(top, m_root);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &CDlgTemplateBanner::OnTreeSelection);
    // m_filling mutes this while OnTreeSelection refills the lists; only a change made outside a
    // refill rebuilds the previews.
    connect(m_sizeCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling) FillPreviews();
    });
    connect(m_colorCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling) FillPreviews();
    });
    connect(m_previews, &CSWFListCtrl::notify, this, &CDlgTemplateBanner::OnPreviewNotify);
    // Comes after the connections on purpose: this selection triggers OnTreeSelection, which gives
    // the filters and previews their first content.
    m_tree->setCurrentItem(top);
    if (top->childCount() > 0) top->setExpanded(true);
    UpdateOk();
}

// Covers a dialog destroyed without passing through done(). The body runs before the child widgets
// are deleted, so m_previews is still usable here.
CDlgTemplateBanner::~CDlgTemplateBanner() {
    // The list's players go before the movies they play.
    m_previews->DeleteAllItems();
    m_previewFiles.Clear();
}

// Adds a row for each child that is not a leaf and recurses into it. Leaves are skipped, so they
// turn up only through the preview list.
void CDlgTemplateBanner::FillTree(QTreeWidgetItem* parent, CBannerFolderNode& node) {
    for (auto& child : node.children) {
        if (child->IsLeaf()) continue;
        auto* item = new QTreeWidgetItem(parent, {QString::fromStdString(child->GetName())});
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(child.get())));
        FillTree(item, *child);
    }
}

CBannerFolderNode* CDlgTemplateBanner::SelectedNode() const {
    const QTreeWidgetItem* item = m_tree->currentItem();
    return item ? static_cast<CBannerFolderNode*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

void CDlgTemplateBanner::OnTreeSelection() {
    CBannerFolderNode* node = SelectedNode();
    if (!node) return;
    CollectSizesAndColors(*node, m_sizes, m_colors);
    // Clearing and refilling a combo box changes its index several times. Without the flag each
    // change would rebuild the previews against half-filled lists; this way they are rebuilt once,
    // after both lists are complete.
    m_filling = true;
    RefillCombo(m_sizeCombo, 530, m_sizes);
    RefillCombo(m_colorCombo, 529, m_colors);
    m_filling = false;
    FillPreviews();
}

// Rebuilds the preview rows from the current folder and filters. The extracted movies are not
// cleared between fills; that happens in done() and the destructor.
void CDlgTemplateBanner::FillPreviews() {
    m_previews->DeleteAllItems();
    int count = 0;
    if (CBannerFolderNode* node = SelectedNode()) {
        const std::vector<std::string> files =
            FindBannerTemplates(*node, Choice(m_sizeCombo), Choice(m_colorCombo), m_sizes, m_colors);
        count = static_cast<int>(files.size());
        for (const std::string& file : files) {
            const std::string movie = m_previewFiles.Extract(file);
            // A template without an extracted movie gets no row but still counts in the total: 12
            // matches with 2 empty results show 10 rows and a total of 12.
            if (!movie.empty()) m_previews->InsertItem(m_previews->GetItemCount(), movie, file);
        }
    }
    if (m_previews->GetItemCount() > 0) m_previews->SelectItem(0, true);
    m_total->setText(QString::fromStdString(FormatStringId(531, count)));
    // Called directly so that the OK button is also right when the list ended up empty and no row
    // was selected.
    UpdateOk();
}

void CDlgTemplateBanner::UpdateOk() { m_ok->setEnabled(m_previews->GetSelection().size() == 1); }

void CDlgTemplateBanner::OnPreviewNotify(int code) {
    if (code == 1) {
        UpdateOk();
    } else if (code == 3) {
        // The notification carries no position, so the row is found from the cursor, converted to
        // the viewport's coordinates. A point outside the rows leaves the dialog open.
        const QPoint at = m_previews->viewport()->mapFromGlobal(QCursor::pos());
        const int hit = m_previews->HitTest(at.x(), at.y());
        if (hit < 0) return;
        m_result = m_previews->GetItemPath(hit);
        // Calls the base class directly: the row under the cursor is already the result, and this
        // class's accept() would replace it with the selected one.
        QDialog::accept();
    }
}

void CDlgTemplateBanner::accept() {
    if (m_previews->GetSelection().size() != 1) return;
    // Must be read before QDialog::accept, which leads to done() and empties the list.
    m_result = m_previews->GetItemPath(m_previews->GetSelection().front());
    QDialog::accept();
}

// Runs for OK and Cancel alike. Afterwards the list has no rows or selection left, so callers have
// to use GetResultPath().
void CDlgTemplateBanner::done(int result) {
    // The previews stop and their movies go as the dialog closes.
    m_previews->DeleteAllItems();
    m_previewFiles.Clear();
    QDialog::done(result);
}
