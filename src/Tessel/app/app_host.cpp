#include "Tessel/app/app_host.h"

#include <QApplication>
#include <QPalette>
#include <QTimer>

#include <dlfcn.h>
#include <cstdlib>
#include <filesystem>

#include "QuorvelPages/translations.h"
#include "Tessel/app/insert_dialogs.h"
#include "Tessel/app/main_frame.h"
#include "Tessel/app/preview_server.h"
#include "Tessel/canvas/window/design_wnd.h"
#include "Tessel/editing/commands/document_edit.h"
#include "Tessel/editing/commands/edit_windows.h"
#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editing/effects/automation.h"
#include "Tessel/editing/insert/document_insert.h"
#include "Tessel/editing/swf_import/swf_document_import.h"
#include "Tessel/editing/swf_import/vector_file_converter.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/export/progress_dialog.h"
#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/script/as_edit/code_hints.h"
#include "Tessel/ui/script/action_page.h"
#include "Tessel/effects/effect_preview.h"
#include "Tessel/ui/shell/app_event_filter.h"
#include "Tessel/ui/script/as_view.h"
#include "Tessel/ui/dialogs/avi_setup_dialog.h"
#include "Tessel/ui/prompts/balloon_tip_wnd.h"
#include "Tessel/ui/drawing/color_controls.h"
#include "Tessel/ui/dialogs/color_palette_popup.h"
#include "Tessel/ui/dialogs/dlg_param_list.h"
#include "Tessel/ui/dialogs/dlg_progress.h"
#include "Tessel/ui/pages/effect_pages.h"
#include "Tessel/ui/dialogs/export_dialogs.h"
#include "Tessel/ui/controls/font_preview.h"
#include "Tessel/ui/shell/menu_hook.h"
#include "Tessel/ui/shell/qt_services.h"
#include "Tessel/ui/resources/resource_panel.h"
#include "Tessel/ui/pages/shape_tool_page.h"
#include "Tessel/ui/core/skin.h"
#include "Tessel/ui/shell/splash_wnd.h"
#include "Tessel/ui/dialogs/update_manager.h"
#include "platform/com/inproc_server.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/registry/registry.h"

void InitAppResources() {
    static bool done = [] {
        Q_INIT_RESOURCE(tavisto);
        return true;
    }();
    (void)done;
}

void LoadAppTranslations() {
    namespace fs = std::filesystem;
    const fs::path app(GetAppDirectory());
    for (const fs::path& folder : {app / "translations", app / ".." / "share" / "tavisto" / "translations"}) {
        std::error_code ec;
        if (fs::is_directory(folder, ec) &&
            pagectl::LoadTranslation(QStringLiteral("tavisto"), QString::fromStdString(folder.string())))
            return;
    }
}

void RegisterPluginModules() {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (const char* file = std::getenv("TESSEL_REGISTRY_FILE"); file && *file) return;
#ifdef TESSEL_BUILD_REGISTRY
    // A program in the build tree uses the build's registry, which the build
    // keeps filled.
    fs::path exe = fs::weakly_canonical(GetAppDirectory(), ec);
    fs::path build = fs::weakly_canonical(fs::path(TESSEL_BUILD_REGISTRY).parent_path(), ec);
    if (!build.empty() && exe.string().rfind(build.string(), 0) == 0 && fs::exists(TESSEL_BUILD_REGISTRY, ec)) {
        SetRegistryFile(TESSEL_BUILD_REGISTRY);
        return;
    }
#endif
    fs::path modules = fs::path(GetAppDirectory()) / ".." / "lib" / "tavisto";
    for (const auto& entry : fs::directory_iterator(modules, ec)) {
        if (!entry.is_regular_file(ec) || entry.path().extension() != ".so") continue;
        void* handle = dlopen(entry.path().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) continue;
        if (auto registerServer = reinterpret_cast<DllRegisterServerFunction>(dlsym(handle, "DllRegisterServer")))
            registerServer();
        // Servers stay loaded: the runtime loads them again by path anyway.
    }
}

void PrepareRuntimeFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return;
    try {
        const std::string folder = GetPrivateTempDirectory().string();
        if (!folder.empty()) ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    } catch (const std::exception&) {
        // Qt takes a folder of its own.
    }
}

namespace {
// What skin changes need of the windows: system colours from the
// application's palette, the main frame and the stage's work area.
class CQtSkinHost : public ISkinHost {
public:
    std::uint32_t GetSystemColor(SystemColor color) override {
        QPalette palette = QApplication::palette();
        QColor value = color == SystemColor::WindowText ? palette.color(QPalette::WindowText)
                                                        : palette.color(QPalette::Light);
        return static_cast<std::uint32_t>(value.rgb()) & 0xFFFFFF;
    }
    bool HasMainWindow() override { return GetMainFrame() != nullptr; }
    void SetWorkAreaColor(std::uint32_t color) override {
        CStageEditor& editor = GetStageEditor();
        if (!editor.HasState()) return;
        // The stage takes 0x00BBGGRR.
        editor.SetWorkAreaColor(((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF));
    }
};
CQtSkinHost g_skinHost;

// The Import SWF question over its dialog.
class CQtSwfImportQuestion : public ISwfImportQuestion {
public:
    SwfImportMethod AskImportMethod(const std::string&) override {
        CImportSwfDlg dialog(QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted) return SwfImportMethod::kCancel;
        return dialog.GetMethod() == 1 ? SwfImportMethod::kWholeClip : SwfImportMethod::kParts;
    }
};
CQtSwfImportQuestion g_swfImportQuestion;

// What the resource panels place into the document: "Add to Scene", a
// press on a file and a component, at the centre of the canvas view.
class CDocumentResourceInserter : public IResourceInserter {
public:
    bool HasCurrentScene() const override { return GetCurrentScene() != nullptr; }
    void GetViewCenter(int& x, int& y) const override {
        std::int32_t width = 0, height = 0;
        GetEditWindows().GetViewSize(width, height);
        x = width / 2;
        y = height / 2;
    }
    void InsertImage(const std::string& path, int x, int y) override { ::InsertImage(path, x, y, true); }
    void InsertShapeFile(const std::string& path, int x, int y) override { ::InsertShapeFile(path, x, y); }
    void InsertVectorFile(const std::string& path, int x, int y) override { ::InsertVectorFile(path, x, y); }
    void InsertLibraryFile(const std::string& path, int x, int y) override { ::InsertLibraryFile(path, x, y); }
    void InsertSound(const std::string& path) override { ::InsertSound(path); }
    void ApplyFile(const std::string& path) override { ReplaceSelectionWithFile(path); }
    void InsertComponent(const std::string& definitionPath, int x, int y) override {
        ::InsertComponent(definitionPath, x, y);
    }
};

// The editor's view of the movie: the instances of the current scene and
// whether the document came from a template.
class CScriptEditContext : public IScriptEditContext {
public:
    int FindInstanceKind(const std::string& name) const override {
        const CSceneBase* scene = GetCurrentScene();
        if (!scene) return 0;
        for (const auto& instance : scene->instances) {
            if (!instance || instance->name.size() != name.size()) continue;
            bool same = true;
            for (std::size_t i = 0; i < name.size() && same; ++i) {
                same = std::tolower(static_cast<unsigned char>(name[i])) ==
                       std::tolower(static_cast<unsigned char>(instance->name[i]));
            }
            if (!same) continue;
            return instance->element && instance->element->typeCode == 0x203 ? 2 : 1;
        }
        return 0;
    }
    bool IsTemplateDocument() const override {
        const CTesselDoc* document = GetDocument();
        return document && document->GetTemplateInfo() != nullptr;
    }
};

// The hint files beside the program (the build tree), else the installed
// ones.
void LoadCodeHintFiles() {
    const std::string folder = GetProgramDataPath("CodeHints");
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) LoadCodeHintFolder(folder);
}

// "Parse the file and import the parts": the resource panel comes forward
// and opens the file in its folder tree.
class CQtSwfPartsBrowser : public ISwfPartsBrowser {
public:
    SwfPartsShown ShowSwfParts(const std::string& path) override {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* bar = top->findChild<CCategoryBar*>();
            if (!bar || !bar->GetExplorePanel()) continue;
            bar->show();
            bar->raise();
            switch (bar->GetExplorePanel()->BrowseSwfFile(path)) {
                case CExploreResWnd::SwfBrowse::kShown: return SwfPartsShown::kShown;
                case CExploreResWnd::SwfBrowse::kNotParsed: return SwfPartsShown::kNotParsed;
                case CExploreResWnd::SwfBrowse::kNoItem: return SwfPartsShown::kNoItem;
                case CExploreResWnd::SwfBrowse::kEmpty: return SwfPartsShown::kEmpty;
            }
        }
        return SwfPartsShown::kNoItem;
    }
};
CQtSwfPartsBrowser g_swfPartsBrowser;
}  // namespace

void InstallSkinHost() { SetSkinHost(&g_skinHost); }

// The main window as the automation object sees it; the design canvas is
// marked while a wizard builds the document.
class CQtAppHost::AutomationWindows : public IAutomationWindows {
public:
    explicit AutomationWindows(CQtAppHost& host) : m_host(host) {}
    LONG GetMainWindowHandle() override {
        CMainFrame* frame = m_host.GetFrame();
        return frame ? static_cast<LONG>(frame->winId()) : 0;
    }
    void* GetDialogParent() override {
        if (QWidget* modal = QApplication::activeModalWidget()) return modal;
        return m_host.GetFrame();
    }
    void SetTemplateBuild(bool building) override {
        if (CDesignWnd* canvas = CDesignWnd::GetInstance()) canvas->SetTemplateBuild(building);
    }

private:
    CQtAppHost& m_host;
};

CQtAppHost::CQtAppHost() = default;

CQtAppHost::~CQtAppHost() {
    DestroyMainFrame();
    if (m_automationWindows) SetAutomationWindows(nullptr);
    if (m_insertWindows) SetInsertWindows(nullptr);
}

void CQtAppHost::InstallServices() {
    InstallSkinHost();
    SetSwfImportQuestion(&g_swfImportQuestion);
    m_resourceInserter = std::make_unique<CDocumentResourceInserter>();
    m_windowServices.resourceInserter = m_resourceInserter.get();
    SetSwfPartsBrowser(&g_swfPartsBrowser);
    SetVectorConverter(&GetVectorFileConverter());
    m_sink = std::make_unique<CMessageBoxSink>();
    SetMessageSink(m_sink.get());
    m_automationWindows = std::make_unique<AutomationWindows>(*this);
    SetAutomationWindows(m_automationWindows.get());
    m_clipboard = std::make_unique<CQtClipboardTransport>();
    SetClipboardTransport(m_clipboard.get());
    m_bitmapDialogs = std::make_unique<CQtBitmapExportDialogs>();
    SetBitmapExportDialogs(m_bitmapDialogs.get());
    // The model's insert routines ask through the program's dialogs.
    m_insertWindows = std::make_unique<CQtInsertWindows>();
    SetInsertWindows(m_insertWindows.get());
    // The one colour popup of every colour button, with the custom colours
    // of the profile; the font box's preview beside its list.
    m_colorPopup = std::make_unique<CColorPalettePopup>();
    m_windowServices.colorPopup = m_colorPopup.get();
    LoadCustomColors();
    m_fontPreview = std::make_unique<CDlgFontPreview>();
    m_windowServices.fontPreview = m_fontPreview.get();
    RegisterShapeToolPage();
    // The program's own effect settings pages, made by class id as the
    // plug-ins' pages are.
    RegisterEffectPageFactories();
    SetProgressDialogFactory([](void* parent, const std::string& title, const std::string& text) {
        // Work that names no window (an import reached from a drop or the
        // resource panel) shows its progress over the main window.
        QWidget* owner = parent ? static_cast<QWidget*>(parent) : static_cast<QWidget*>(GetMainFrame());
        return std::unique_ptr<CDlgProgress>(new CDlgProgressWnd(owner, title, text));
    });
    CBalloonTipWnd::SetHelpTopicOpener([](const std::string& topic) { CMainFrame::ShowHelpTopic(topic); });
    InstallAppEventFilter([] {
        if (CMainFrame* frame = GetMainFrame()) frame->OnContextHelp();
    });
    LoadCodeHintFiles();
    m_scriptContext = std::make_unique<CScriptEditContext>();
    m_windowServices.scriptContext = m_scriptContext.get();
    // The topic opens; its anchor names the keyword.
    m_windowServices.showHelp = [](const std::string& topic, const std::string& keyword) {
        CMainFrame::ShowHelpTopic(keyword.empty() ? topic : topic + "#" + keyword);
    };
    // The values dialog of a component's list parameter; the Advanced sheet
    // of buttons and clips with the Replace dialog and the sound player.
    m_windowServices.paramValues = &GetParamListDialog();
    m_windowServices.templateSheet = RunAdvancedSheet;
}

bool CQtAppHost::IsPlayerAvailable() { return !FindRuffleFolder().empty(); }

bool CQtAppHost::CreateMainFrame() {
    m_frame = std::make_unique<CMainFrame>(&m_windowServices);
    if (!m_frame->IsCreated()) {
        m_frame.reset();
        return false;
    }
    m_sink->SetParentWindow(m_frame.get());
    return true;
}

bool CQtAppHost::NewDocument() { return m_frame && m_frame->NewDocument(); }

bool CQtAppHost::OpenDocumentFile(const std::string& path) { return m_frame && m_frame->OpenDocumentFile(path); }

void CQtAppHost::ShowMainWindow() {
    if (!m_frame) return;
    m_frame->show();
    m_frame->UpdateActions();
}

bool CQtAppHost::IsShiftHeld() { return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier; }

void CQtAppHost::CloseSplash() { CloseSplashWnd(); }

void CQtAppHost::PostNewFromTemplate() {
    if (CMainFrame* frame = m_frame.get())
        QTimer::singleShot(0, frame, [frame] { frame->OnCmdMsg(33221); });
}

void CQtAppHost::DestroyMainFrame() {
    if (!m_frame) return;
    m_frame->DestroyFrame();
    if (m_sink) m_sink->SetParentWindow(nullptr);
    m_frame.reset();
}

void CQtAppHost::StartUpdateCheck() {
    CUpdateManager& updates = CUpdateManager::GetInstance();
    if (CMainFrame* frame = m_frame.get())
        updates.SetUrlOpener([frame](const std::string& url) { return frame->OpenUrl(QString::fromStdString(url)); });
    updates.CheckForUpdates(true);
}

// A running request is aborted; no thread is left to end.
void CQtAppHost::EndUpdateCheck() { CUpdateManager::DeleteInstance(); }

void CQtAppHost::InstallMenuHook() { ::InstallMenuHook(); }

void CQtAppHost::RemoveMenuHook() { ::RemoveMenuHook(); }

void CQtAppHost::CreateEffectDemoWindow() {
    if (!m_frame) return;
    // The demonstration movie is made on the first demonstration: writing
    // every effect once takes a while that start-up need not wait for.
    if (CEffectDemoWnd* demo = CreateEffectDemoWnd(m_frame.get()))
        demo->SetMovieSource([] { return QString::fromStdString(WriteEffectDemonstrationMovie().string()); });
}
