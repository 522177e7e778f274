#pragma once
// The hosts of CTesselApp: the windowed program and the start without a
// display (registration, help, version).
#include <memory>
#include <string>

#include "Tessel/app/tessel_app.h"
#include "Tessel/ui/controls/window_services.h"

class CColorPalettePopup;
class CDlgFontPreview;
class CMainFrame;
class CMessageBoxSink;
class CQtClipboardTransport;
class CQtBitmapExportDialogs;
class CQtInsertWindows;
class IResourceInserter;
class IScriptEditContext;

// Makes the program's pictures (icons, toolbar) known to Qt; they live in
// a static library, whose resources are not registered by themselves.
void InitAppResources();

// Takes the program's translation catalogue for the user's locale from
// beside the program (the build tree), else from its data folder.
void LoadAppTranslations();

// Lets skin changes read the palette, reach the main frame and colour the
// stage's work area.
// Process-wide: the skin colours are read by every window of the program,
// from the lowest window library up; the composition root calls this once
// at start-up.
void InstallSkinHost();

// Registers the in-process servers beside the program: in the build tree
// its registry file is used; an installed program registers the modules
// of lib/tavisto into the user's registry.
void RegisterPluginModules();

// Before the application object: a start outside a login session (no
// XDG_RUNTIME_DIR) is given the program's private temporary folder as its
// runtime folder, which Qt would otherwise make up with a warning.
void PrepareRuntimeFolder();

// The program with windows; QApplication must exist.
class CQtAppHost : public IAppHost {
public:
    CQtAppHost();
    ~CQtAppHost() override;
    void InstallServices() override;
    bool IsPlayerAvailable() override;
    void RegisterPlugins() override { RegisterPluginModules(); }
    bool CreateMainFrame() override;
    bool NewDocument() override;
    bool OpenDocumentFile(const std::string& path) override;
    void ShowMainWindow() override;
    bool IsShiftHeld() override;
    void CloseSplash() override;
    void PostNewFromTemplate() override;
    void DestroyMainFrame() override;
    void InstallMenuHook() override;
    void RemoveMenuHook() override;
    void CreateEffectDemoWindow() override;
    void StartUpdateCheck() override;
    void EndUpdateCheck() override;
    CMainFrame* GetFrame() const { return m_frame.get(); }

private:
    class AutomationWindows;
    std::unique_ptr<AutomationWindows> m_automationWindows;
    std::unique_ptr<CMessageBoxSink> m_sink;
    std::unique_ptr<CQtClipboardTransport> m_clipboard;
    std::unique_ptr<CQtBitmapExportDialogs> m_bitmapDialogs;
    std::unique_ptr<CQtInsertWindows> m_insertWindows;
    std::unique_ptr<CColorPalettePopup> m_colorPopup;
    std::unique_ptr<CDlgFontPreview> m_fontPreview;
    std::unique_ptr<IScriptEditContext> m_scriptContext;
    std::unique_ptr<IResourceInserter> m_resourceInserter;
    // What the main window lends its controls; made by InstallServices,
    // before the window.
    CWindowServices m_windowServices;
    std::unique_ptr<CMainFrame> m_frame;
};
