#pragma once
// The dialogs of the import and insert routines over the main window: the
// program's file dialog, the sound picker, the New From Template chooser
// and the banner template dialog.
#include <string>

#include "Tessel/editing/insert/insert_windows.h"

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

// Installs the windows for the model's insert routines.
// Process-wide: it fills the insert routines' windows (SetInsertWindows);
// the composition root calls it once at start-up.
void InstallInsertWindows();
// Installs the Advanced sheet behind the General page's "Advanced..." and
// its resource picker and sound player.
// Process-wide: the sheet and its picker are reached through hooks of lower
// layers (SetTemplateSheetHook); called once at start-up.
void InstallTemplateSheetWindows();
