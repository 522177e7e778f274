#pragma once
// The dialogs of the import and insert routines over the main window: the
// program's file dialog, the sound picker, the New From Template chooser
// and the banner template dialog.
#include <string>

#include "Tessel/editing/insert/insert_windows.h"

class CInstance;
class QWidget;

class CQtInsertWindows : public IInsertWindows {
public:
    bool AskOpenFileName(const std::string& dialogName, const std::string& title, const std::string& filter,
                         std::string& path) override;
    SoundPick PickSound() override;
    bool ChooseTemplate(CLSID& chosen) override;
    bool ChooseBannerTemplate(std::string& archivePath) override;
    void* GetDialogParent() override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
};

// Runs the Advanced sheet of a clip or button instance for the page that
// asked (`opener`), its Replace buttons picking through the Replace dialog
// and Play Sound playing at the movie's frame rate.
void RunAdvancedSheet(CInstance* instance, QWidget* opener);
