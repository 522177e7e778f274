/*
 * Puts the questions of the insert and import routines to the user as modal Qt dialogs. The asking
 * methods run a dialog over the main frame, report through their result whether there is an
 * answer, and leave the out-parameter untouched when the dialog is cancelled. Sounds go through
 * PickResource, both for PickSound and for the Advanced sheet, whose picker is made and handed
 * over in RunAdvancedSheet.
 */
#include "Tessel/app/insert_dialogs.h"

#include <QApplication>
#include <QDialog>

#include "Tessel/app/main_frame.h"
#include "Tessel/ui/templates/dlg_new_from_template.h"
#include "Tessel/ui/templates/dlg_replace_resource.h"
#include "Tessel/ui/templates/dlg_template_banner.h"
#include "Tessel/ui/dialogs/file_dialog.h"
#include "Tessel/ui/dialogs/play_sound_dialog.h"
#include "Tessel/ui/resources/resource_item.h"
#include "Tessel/ui/core/resource_search.h"
#include "Tessel/ui/templates/template_sheet.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/elements/sound_element.h"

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
    CElement* element = nullptr;
    if (!PickResource(GetMainFrame(), kResourceSound, element, pick.path)) return pick;
    // PickResource answers with either an element of the document or a file path; a null element
    // after success means the file. A cancelled pick returns earlier with the kind that SoundPick
    // starts with.
    pick.element = element;
    pick.kind = element ? SoundPick::Kind::kElement : SoundPick::Kind::kFile;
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
    // With another modal dialog open, a child of the frame would open under it or be blocked by
    // it, so the active modal window comes first.
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return GetMainFrame();
}

void CQtInsertWindows::BeginWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void CQtInsertWindows::EndWaitCursor() { QApplication::restoreOverrideCursor(); }

// The Advanced sheet's Replace buttons pick through the Replace dialog; Play
// Sound plays at the movie's frame rate.
class CQtTemplateResourcePicker : public ITemplateResourcePicker {
public:
    bool Pick(QWidget* parent, int kind, CElement*& element, std::string& path) override {
        return PickResource(parent, kind, element, path);
    }
    void PlaySound(QWidget* parent, CElement* sound) override {
        auto* element = dynamic_cast<CSoundElement*>(sound);
        if (!element) return;
        const CTesselDoc* document = GetMainFrame() ? GetMainFrame()->GetDocument() : nullptr;
        // Without a frame, a document or a movie the sound plays at 12 frames per second.
        const float frameRate = document && document->GetMovie() ? document->GetMovie()->frameRate : 12.0f;
        CPlaySoundDialog dialog(*element, frameRate, parent);
        if (dialog.IsReady()) dialog.exec();
    }
};

void RunAdvancedSheet(CInstance* instance, QWidget* opener) {
    // The picker lives on the stack, so the sheet may use it only until ShowTemplateSheet returns.
    CQtTemplateResourcePicker picker;
    ShowTemplateSheet(instance, &picker, opener);
}
