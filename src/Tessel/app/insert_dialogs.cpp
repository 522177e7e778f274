#include "Tessel/app/insert_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "Quorvel/Quorvel.h"
#include "Tessel/app/main_frame.h"
#include "Tessel/model/document/effect_list.h"
#include "Tessel/ui/file_dialog.h"
#include "platform/registry/categories.h"

namespace {

bool AskFile(const std::string& dialogName, const std::string& title, const std::string& filter, std::string& path) {
    CFileDialogEx dialog(dialogName, true, "", filter, "", GetMainFrame());
    dialog.setWindowTitle(QString::fromStdString(title));
    if (dialog.exec() != QDialog::Accepted) return false;
    path = dialog.GetPathName();
    return !path.empty();
}

}  // namespace

bool CQtInsertWindows::AskOpenFileName(const std::string& dialogName, const std::string& title,
                                       const std::string& filter, std::string& path) {
    return AskFile(dialogName, title, filter, path);
}

SoundPick CQtInsertWindows::PickSound() {
    SoundPick pick;
    if (AskFile("Insert Sound", "Insert Sound", "Audio Files (*.wav;*.mp3)|*.wav;*.mp3|All Files (*.*)|*.*||",
                pick.path))
        pick.kind = SoundPick::Kind::kFile;
    return pick;
}

std::vector<TemplateChoice> ListTemplateChoices() {
    std::vector<TemplateChoice> choices = {{"Blank Movie", "An empty movie with one scene.", GUID_NULL},
                                           {"Banner Templates", "A banner from a template archive.", kBannerTemplatesClsid}};
    std::vector<CTemplateDescription> wizards;
    for (const CLSID& clsid : EnumCategoryClasses(TSL_TemplateCategory)) {
        if (clsid == TSL_TemplateCategorySkippedWizard) continue;
        CTemplateDescription record;
        record.clsid = clsid;
        if (ReadTemplateDescription(record)) wizards.push_back(record);
    }
    std::stable_sort(wizards.begin(), wizards.end(),
                     [](const CTemplateDescription& a, const CTemplateDescription& b) { return a.priority > b.priority; });
    for (const auto& wizard : wizards) choices.push_back({wizard.name, wizard.description, wizard.clsid});
    return choices;
}

bool CQtInsertWindows::ChooseTemplate(CLSID& chosen) {
    const std::vector<TemplateChoice> choices = ListTemplateChoices();
    QDialog dialog(GetMainFrame());
    dialog.setWindowTitle(QObject::tr("New From Template"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = new QListWidget(&dialog);
    auto* description = new QLabel(&dialog);
    description->setWordWrap(true);
    for (const auto& choice : choices) list->addItem(QString::fromStdString(choice.name));
    QObject::connect(list, &QListWidget::currentRowChanged, description, [&choices, description](int row) {
        if (row >= 0 && row < static_cast<int>(choices.size()))
            description->setText(QString::fromStdString(choices[static_cast<std::size_t>(row)].description));
    });
    list->setCurrentRow(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    layout->addWidget(list);
    layout->addWidget(description);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return false;
    chosen = choices[static_cast<std::size_t>(list->currentRow())].clsid;
    return true;
}

bool CQtInsertWindows::ChooseBannerTemplate(std::string& archivePath) {
    return AskFile("Banner Templates", "Banner Templates", "Banner Templates (*.zip)|*.zip|All Files (*.*)|*.*||",
                   archivePath);
}

void* CQtInsertWindows::GetDialogParent() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return GetMainFrame();
}

void CQtInsertWindows::BeginWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void CQtInsertWindows::EndWaitCursor() { QApplication::restoreOverrideCursor(); }

void InstallInsertWindows() {
    static CQtInsertWindows windows;
    SetInsertWindows(&windows);
}
