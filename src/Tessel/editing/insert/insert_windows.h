#pragma once
// The windows the import and insert routines open: the program's open-file
// dialog, the sound picker of Insert > Sound, the New From Template chooser
// and the banner picker, and the design window. The model never includes a
// window: the application installs an implementation over its dialogs,
// tests install one that records and answers. Without one, every dialog is
// cancelled.

#include <cstdint>
#include <string>

#include "platform/com/guid.h"

class CElement;

// The template chooser's entry that stands for the banner templates.
inline constexpr CLSID kBannerTemplatesClsid{0x01010101u, 0x0101, 0x0101, {1, 1, 1, 1, 1, 1, 1, 1}};

// What the sound picker returned.
struct SoundPick {
    enum class Kind { kCancelled, kElement, kFile };
    Kind kind = Kind::kCancelled;
    // A library element (kElement) or a sound file (kFile).
    CElement* element = nullptr;
    std::string path;
};

class IInsertWindows {
public:
    virtual ~IInsertWindows() = default;

    // The program's file dialog in open mode, remembered under its name:
    // title and filter in the program's form ("Label|*.a;*.b|...||"). True
    // with the chosen path when the user confirmed it.
    virtual bool AskOpenFileName(const std::string& dialogName, const std::string& title, const std::string& filter,
                                 std::string& path) = 0;
    // The resource picker for sounds: a sound of the library or a file.
    virtual SoundPick PickSound() = 0;
    // The New From Template chooser: false on Cancel; else the chosen
    // wizard's class id (all zero: a blank movie; sixteen bytes of 0x01:
    // the banner templates).
    virtual bool ChooseTemplate(CLSID& chosen) = 0;
    // The banner picker: false on Cancel; else the chosen archive.
    virtual bool ChooseBannerTemplate(std::string& archivePath) = 0;
    // The window that parents the progress window (null: none).
    virtual void* GetDialogParent() { return nullptr; }
    // Creates the design window when it is not there yet.
    virtual void EnsureDesignWindow() {}
    // The wait cursor, shown between the two calls.
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
};

// No windows: every dialog is cancelled.
class CNoInsertWindows : public IInsertWindows {
public:
    bool AskOpenFileName(const std::string&, const std::string&, const std::string&, std::string&) override {
        return false;
    }
    SoundPick PickSound() override { return {}; }
    bool ChooseTemplate(CLSID&) override { return false; }
    bool ChooseBannerTemplate(std::string&) override { return false; }
};

// Installs the windows (null: the behaviour without windows).
// Process-wide: the insert routines lie below the windows and are reached
// from the menus and from canvas drops, through routine tables that carry no
// windows; installed once at start-up (InstallInsertWindows).
void SetInsertWindows(IInsertWindows* windows);
IInsertWindows& GetInsertWindows();
