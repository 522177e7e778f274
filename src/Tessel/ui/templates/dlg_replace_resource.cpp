/*
 * Runs a modal resource picker and hands its choice to the caller as a document element or a file
 * path. The kind selects a table row, which gives the constructor its title, start folder and
 * profile section. The section then ties opening to closing: the constructor restores the
 * placement stored under it and done() writes it back. PickResource wraps the whole run and copies
 * the choice out before the dialog is destroyed.
 */
#include "Tessel/ui/templates/dlg_replace_resource.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

#include "Tessel/model/commands/message_sink.h"
#include "Tessel/ui/core/ui_rules.h"
#include "Tessel/ui/resources/resource_explorer_wnd.h"
#include "Tessel/ui/resources/resource_folder_tree.h"
#include "Tessel/ui/resources/resource_item.h"
#include "platform/string_table.h"

namespace {
constexpr int kShowDefault = 5;
}  // namespace

// The constructor treats a zero titleId as "no entry", so a row added here needs a nonzero id.
// Kinds 4 and 16 share one row, and with it one stored placement.
ReplaceResourceSettings GetReplaceResourceSettings(int kind) {
    switch (kind) {
    case 1: return {8012, "Images", "Resource\\ReplaceImage"};
    case 2: return {8013, "Shapes", "Resource\\ReplaceShape"};
    case 4:
    case 16: return {8058, "Buttons", "Resource\\ReplaceButton"};
    case 8: return {8015, "Misc/Sounds", "Resource\\ReplaceSound"};
    default: return {};
    }
}

CDlgReplaceResource::CDlgReplaceResource(int kind, QWidget* parent) : QDialog(parent), m_kind(kind) {
    setObjectName(QStringLiteral("CDlgReplaceResource"));
    setWindowTitle(QStringLiteral("Replace"));
    setSizeGripEnabled(true);
    m_explorer = new CResourceExplorerWnd(kind, true, true, this);
    m_explorer->setObjectName(QStringLiteral("1518"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgReplaceResource::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The explorer follows the dialog's size; the buttons keep to the
    // bottom-right corner.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_explorer, 1);
    layout->addWidget(buttons);
    resize(626, 386);

    const ReplaceResourceSettings settings = GetReplaceResourceSettings(kind);
    // For a kind outside the table the title stays "Replace" and m_section stays empty, which also
    // keeps done() from saving a placement.
    if (settings.titleId) {
        setWindowTitle(QString::fromStdString(LoadStringId(settings.titleId)));
        m_explorer->SetHomeFolder((std::filesystem::path(GetStockResourceFolder()) / settings.folder).string());
        SetProfileSection(settings.section);
        CWindowPlacement current;
        current.showCmd = kShowDefault;
        // Right and bottom are exclusive edges: at position 0,0 with the size above this is {0, 0,
        // 626, 386}.
        current.normal = CRectI{x(), y(), x() + width(), y() + height()};
        const CWindowPlacement placement = RestoreWindowPlacement(m_section, current, false);
        // Without a place of its own from an earlier run, the dialog is
        // centred over its window when it shows (its position here is
        // still the screen's corner).
        const CRectI& kept = placement.normal;
        const bool stored = kept.left != current.normal.left || kept.top != current.normal.top ||
                            kept.right != current.normal.right || kept.bottom != current.normal.bottom;
        // An empty or inverted rectangle is ignored. A kept {100, 100, 726, 486} becomes position
        // 100,100 and size 626 x 386.
        if (stored && kept.right > kept.left && kept.bottom > kept.top)
            setGeometry(placement.normal.left, placement.normal.top, placement.normal.right - placement.normal.left,
                        placement.normal.bottom - placement.normal.top);
    }
    m_explorer->EnsureSelectionVisible();
}

CDlgReplaceResource::~CDlgReplaceResource() = default;

void CDlgReplaceResource::SetProfileSection(const std::string& name) {
    m_section = name;
    m_explorer->profileSection = name;
}

void CDlgReplaceResource::accept() {
    CResourceItemInfo* selected = m_explorer->GetSelectedItem();
    if (!selected) {
        ShowMessage(LoadStringId(8032), MessageBoxType::Information);
        return;
    }
    // The copy is made before QDialog::accept ends the run, so GetResult() is already set when
    // exec() returns.
    m_result = std::make_unique<CResourceItemInfo>(*selected);
    QDialog::accept();
}

// Both OK and Cancel end here, so the placement is kept whichever way the dialog closes. The flag
// limits saving to the first call.
void CDlgReplaceResource::done(int result) {
    if (!m_placementSaved && !m_section.empty()) {
        m_placementSaved = true;
        CWindowPlacement placement;
        placement.showCmd = isMaximized() ? kShowMaximized : kShowNormal;
        const QRect frame = geometry();
        // Built from left plus width because QRect::right() is one less: left 100 and width 626
        // give 726, not 725. With right() the dialog would lose a pixel on each run.
        placement.normal = CRectI{frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
        SaveWindowPlacement(m_section, placement);
    }
    QDialog::done(result);
}

bool PickResource(QWidget* parent, int kind, CElement*& element, std::string& path) {
    CDlgReplaceResource dialog(kind, parent);
    if (dialog.exec() != QDialog::Accepted || !dialog.GetResult()) return false;
    const CResourceItemInfo& item = *dialog.GetResult();
    element = item.GetElement();
    // An element wins over a path, so a caller gets at most one of the two. An item with neither
    // makes the call return false even after OK.
    path = element ? std::string() : item.GetPath();
    return element || !path.empty();
}
