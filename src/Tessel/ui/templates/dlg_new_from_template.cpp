/*
 * Gathers the template choices, shows them in a list and keeps the CLSID of the accepted one.
 * LoadTemplateEntries joins the registered classes with two built-in entries and marks which to
 * select; LoadTemplateList moves them into the list control and turns the marks into a selection.
 * The OK button and a double click both go through accept, which stores the choice in the profile.
 * The check box is stored in done, which OK and Cancel both reach.
 */
#include "Tessel/ui/templates/dlg_new_from_template.h"

#include <QCheckBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "Quorvel/Quorvel.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/effect_list.h"
#include "platform/profile.h"
#include "platform/registry/categories.h"
#include "platform/string_table.h"
#include "platform/text.h"

namespace {

constexpr const char* kSection = "Templates";

QString Text(unsigned id) { return QString::fromStdString(LoadStringId(id)); }

// The built-in pictures, drawn here: a sheet of paper, and a wide banner
// strip over a page.
QImage BlankPicture() {
    QImage image(72, 90, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(110, 110, 110), 1));
    painter.setBrush(Qt::white);
    // Coordinates ending in .5 let the one-pixel pen cover whole pixels under antialiasing. The
    // outline cuts off the top right corner, and the grey triangle drawn next forms the fold.
    const QPolygonF sheet({QPointF(0.5, 0.5), QPointF(54.5, 0.5), QPointF(71.5, 17.5), QPointF(71.5, 89.5),
                           QPointF(0.5, 89.5)});
    painter.drawPolygon(sheet);
    painter.setBrush(QColor(225, 225, 225));
    painter.drawPolygon(QPolygonF({QPointF(54.5, 0.5), QPointF(54.5, 17.5), QPointF(71.5, 17.5)}));
    return image;
}

QImage BannerPicture() {
    QImage image(96, 72, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(110, 110, 110), 1));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(0.5, 0.5, 95, 71));
    QLinearGradient strip(0, 0, 96, 0);
    strip.setColorAt(0, QColor(30, 90, 200));
    strip.setColorAt(1, QColor(250, 170, 30));
    painter.setBrush(strip);
    painter.drawRoundedRect(QRectF(6.5, 8.5, 83, 22), 3, 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 200, 200));
    // Four text lines at y 40, 47, 54 and 61, the last one shorter like the end of a paragraph.
    for (int row = 0; row < 4; ++row) painter.drawRect(QRectF(8, 40 + row * 7, row == 3 ? 50 : 80, 3));
    return image;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes must be compared first, because std::equal reads as many characters from b as a
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::vector<std::unique_ptr<CTemplateWizardEntry>> LoadTemplateEntries(const std::string& selected) {
    std::vector<std::unique_ptr<CTemplateWizardEntry>> entries;
    bool anySelected = false;
    for (const CLSID& clsid : EnumCategoryClasses(TSL_TemplateCategory)) {
        if (clsid == TSL_TemplateCategorySkippedWizard) continue;
        CTemplateDescription record;
        record.clsid = clsid;
        // A class whose description cannot be read is left out of the list.
        if (!ReadTemplateDescription(record)) continue;
        auto entry = std::make_unique<CTemplateWizardEntry>();
        entry->name = QString::fromStdString(record.name);
        entry->description = QString::fromStdString(record.description);
        entry->clsid = clsid;
        entry->priority = record.priority;
        // A picture that does not load leaves the entry without one.
        entry->picture = QImage(QString::fromStdString(record.bitmapPath));
        // Compared as text without regard to case, so the case of the hex digits in the profile
        // does not matter.
        entry->selected = SameIgnoringCase(GuidToString(clsid), selected);
        anySelected = anySelected || entry->selected;
        entries.push_back(std::move(entry));
    }
    auto banner = std::make_unique<CTemplateWizardEntry>();
    banner->name = Text(527);
    banner->description = Text(528);
    banner->picture = BannerPicture();
    banner->clsid = kBannerTemplatesClsid;
    banner->priority = 200;
    // Here the GUIDs themselves are compared; a string that cannot be parsed simply matches
    // nothing.
    const std::optional<GUID> chosen = GuidFromString(selected);
    banner->selected = chosen && *chosen == kBannerTemplatesClsid;
    anySelected = anySelected || banner->selected;
    entries.push_back(std::move(banner));
    auto blank = std::make_unique<CTemplateWizardEntry>();
    blank->name = Text(384);
    blank->description = Text(385);
    blank->picture = BlankPicture();
    blank->priority = 0;
    // The blank entry has to come after all the others have been checked, since it is selected
    // only when none of them was.
    blank->selected = !anySelected;
    entries.push_back(std::move(blank));
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        // As an unsigned number a priority of -1 becomes 4294967295 and sorts last, while the
        // blank entry's 0 is the lowest possible. Entries equal in priority and name keep the
        // order in which they were added.
        const auto pa = static_cast<std::uint32_t>(a->priority);
        const auto pb = static_cast<std::uint32_t>(b->priority);
        if (pa != pb) return pa < pb;
        return a->name.compare(b->name, Qt::CaseInsensitive) < 0;
    });
    return entries;
}

CDlgNewFromTemplate::CDlgNewFromTemplate(QWidget* parent) : QDialog(parent) {
    setObjectName("4186");
    setWindowTitle(tr("New From Template"));
    resize(525, 380);
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(tr("&Please select a template from the list:"), this);
    layout->addWidget(prompt);
    m_list = new CWizardListCtrl(this, 1000);
    m_list->setFrameShape(QFrame::StyledPanel);
    m_list->setAccessibleName(tr("Templates"));
    // Sends the prompt's keyboard shortcut to the list, as a label cannot take the input itself.
    prompt->setBuddy(m_list);
    layout->addWidget(m_list, 1);
    auto* bottom = new QHBoxLayout;
    m_showAtStartup = new QCheckBox(tr("&Show this window at startup"), this);
    m_showAtStartup->setObjectName("1565");
    bottom->addWidget(m_showAtStartup);
    bottom->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgNewFromTemplate::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgNewFromTemplate::reject);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
    connect(m_list, &CFlexListCtrl::notify, this, &CDlgNewFromTemplate::OnListNotify);
    // The list and its notification must exist before it is filled, and the focus is set once
    // there are entries.
    LoadTemplateList();
    m_list->setFocus();
    // Ticked when the profile holds no value yet.
    m_showAtStartup->setChecked(GetAppProfile().GetProfileInt(kSection, "Show at Startup", 1) != 0);
}

CDlgNewFromTemplate::~CDlgNewFromTemplate() = default;

void CDlgNewFromTemplate::LoadTemplateList() {
    const std::string selected = GetAppProfile().GetProfileString(kSection, "Selected", "");
    std::vector<std::unique_ptr<CTemplateWizardEntry>> entries = LoadTemplateEntries(selected);
    std::vector<int> marked;
    for (auto& entry : entries) {
        // Read before release(), which leaves the unique_ptr empty. From then on the list control
        // has the raw pointer and this function no longer deletes the entry.
        const bool isSelected = entry->selected;
        const int index = m_list->AddWizard(entry.release());
        if (isSelected && index >= 0) marked.push_back(index);
    }
    for (int index : marked) m_list->SelectItem(index, false);
    // Falls back to the first entry when there is no single selection; clearing first keeps an
    // earlier mark from staying selected beside it.
    if (m_list->GetSingleSelection() < 0 && m_list->GetItemCount() > 0) {
        m_list->ClearSelection();
        m_list->SelectItem(0, false);
    }
    if (m_list->GetSingleSelection() >= 0) {
        m_list->SetFocusItem(m_list->GetSingleSelection());
        m_list->EnsureVisible(m_list->GetSingleSelection());
    }
}

void CDlgNewFromTemplate::OnListNotify(int code) {
    if (code != kFlexNotifyDoubleClick) return;
    // The notification carries only a code, so the position comes from the cursor, converted to
    // the viewport's coordinates. A double click on empty space or on an entry other than the
    // selected one does not close the dialog.
    const QPoint at = m_list->viewport()->mapFromGlobal(QCursor::pos());
    const int hit = m_list->HitTest(at.x(), at.y());
    if (hit >= 0 && hit == m_list->GetSingleSelection()) accept();
}

void CDlgNewFromTemplate::accept() {
    const int index = m_list->GetSingleSelection();
    // Returning without calling the base class keeps the dialog open after the warning.
    if (index < 0) {
        ShowMessage(LoadStringId(453), MessageBoxType::Warning);
        return;
    }
    m_clsid = m_list->GetClsid(index);
    // Written only on this path, so cancelling leaves the previously stored choice in place.
    GetAppProfile().WriteProfileString(kSection, "Selected", GuidToString(m_clsid));
    QDialog::accept();
}

// QDialog's accept and reject both end here, so the check box is remembered even after Cancel. The
// flag limits the write to the first call.
void CDlgNewFromTemplate::done(int result) {
    if (!m_saved) {
        m_saved = true;
        GetAppProfile().WriteProfileInt(kSection, "Show at Startup", m_showAtStartup->isChecked() ? 1 : 0);
    }
    QDialog::done(result);
}
