#include "Tessel/app/insert_dialogs.h"

#include <QApplication>
#include <QDialog>

#include "Tessel/app/main_frame.h"
#include "Tessel/ui/dlg_new_from_template.h"
#include "Tessel/ui/dlg_template_banner.h"
#include "Tessel/ui/file_dialog.h"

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

bool CQtInsertWindows::ChooseTemplate(CLSID& chosen) {
    CDlgNewFromTemplate dialog(GetMainFrame());
    if (dialog.exec() != QDialog::Accepted) return false;
    chosen = dialog.GetClsid();
    return true;
}

bool CQtInsertWindows::ChooseBannerTemplate(std::string& archivePath) {
    CDlgTemplateBanner dialog(GetMainFrame());
    if (dialog.exec() != QDialog::Accepted || dialog.GetResultPath().empty()) return false;
    archivePath = dialog.GetResultPath();
    return true;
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
