#include "Tessel/app/tessel_app.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <unistd.h>

#include "Tessel/app/recent_files.h"
#include "Tessel/canvas/effect_path_editor.h"
#include "Tessel/canvas/path_effect_commands.h"
#include "Tessel/core/signals/signals.h"
#include "Tessel/editing/commands/stage_command_factory.h"
#include "Tessel/editing/effects/automation.h"
#include "Tessel/editing/resources/resource_cache.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/effects/build.h"
#include "Tessel/export/album_export.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/clipboard_transport.h"
#include "Tessel/model/document/effect_list.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/script/avm1/install.h"
#include "Tessel/script/avm2/install.h"
#include "Tessel/ui/core/app_options.h"
#include "Tessel/ui/core/skin.h"
#include "platform/com/runtime.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/string_table.h"


void CBackgroundWorkers::Start(std::function<void(const std::atomic<bool>& stop)> work) {
    Worker worker;
    worker.stop = std::make_unique<std::atomic<bool>>(false);
    const std::atomic<bool>& flag = *worker.stop;
    worker.thread = std::thread([work = std::move(work), &flag] { work(flag); });
    m_workers.push_back(std::move(worker));
}

void CBackgroundWorkers::StopAll() {
    for (Worker& worker : m_workers) worker.stop->store(true);
    for (Worker& worker : m_workers)
        if (worker.thread.joinable()) worker.thread.join();
    m_workers.clear();
}

CTesselApp::~CTesselApp() { m_workers.StopAll(); }

bool CTesselApp::UpdateAppIdRegistration(bool registering, std::string* error) {
    // The program itself is the class's local server.
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return SUCCEEDED(UpdateAutomationRegistration(registering, program.string(), error));
}

std::string CTesselApp::GetTestImportPassword() {
    return GetAppProfile().GetProfileString("Test Import", "Password", "quelmar");
}

CTesselApp::Outcome CTesselApp::InitInstance(const CCommandLineInfo& commandLine) {
    CCommandLineInfo info = commandLine;
    Step("services");
    m_host.InstallServices();
    Step("COM");
    // Plug-ins, effects and the automation object are all reached through
    // the object runtime, which answers nothing on a thread that never
    // joined it.
    if (FAILED(CoInitialize(nullptr))) {
        ShowMessage(LoadStringId(100), MessageBoxType::Error);
        return Outcome::Exit;
    }
    m_comInitialized = true;
    Step("profile");
    GetAppProfile();
    Step("player");
    m_playerMissing = !m_host.IsPlayerAvailable();
    Step("resource cache");
    try {
        // The cache is an optimisation: a folder that cannot be made is
        // reported and start-up goes on without it.
        GetResourceCache().CreateFolder(GetResourceCacheFolder());
    } catch (const std::exception&) {
    }
    Step("class factories");
    m_host.RegisterPlugins();
    Step("clipboard formats");
    if (!RegisterClipboardFormats()) return Outcome::Exit;
    Step("strings");
    m_layerNames.clear();
    for (unsigned id = 362; id <= 369; ++id) m_layerNames.push_back(LoadStringId(id));
    m_symbolName = LoadStringId(190);
    m_effectName = LoadStringId(276);
    Step("random seed");
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    Step("effect list");
    CEffectList::GetInstance();
    Step("process id");
    g_processId = static_cast<std::int32_t>(::getpid());
    Step("notifications");
    // Once a process: registering again would orphan the listeners of the
    // notifications already there.
    if (!CSignalRegistry::Instance()->Find(kStartupSignalNames.front())) RegisterStartupSignals();
    Step("skin");
    LoadSkinType();
    Step("document template");
    InstallEffectBuilder();
    InstallAlbumExport();
    InstallDocumentStageHooks();
    InstallEditCommandHooks();
    InstallPathEffectHost();
    // The selected effect's motion path on the stage, after the
    // notifications it listens to are registered.
    InstallEffectPathEditor();
    // Imported movies' scripts are read back as source text, and the Test
    // Import window lists them.
    InstallActionDecompiler();
    InstallAbcDecompiler();
    Step("menu hook");
    m_host.InstallMenuHook();
    m_menuHook = true;
    Step("recent files");
    GetMruFileManager().AddList(kRecentFileFirstId, "Recent Files", "File%d",
                                [](const std::string&) { return true; }, kRecentFileCount, false);
    Step("automation class object");
    RegisterAutomationClassObject();

    switch (info.command) {
    case CCommandLineInfo::Command::Automation:
        Step("automation");
        return Outcome::RunWithoutWindow;
    case CCommandLineInfo::Command::Unregister:
        Step("unregister");
        UpdateAppIdRegistration(false);
        return Outcome::Exit;
    case CCommandLineInfo::Command::Register:
        Step("register");
        UpdateAppIdRegistration(true);
        return Outcome::Exit;
    case CCommandLineInfo::Command::Help:
    case CCommandLineInfo::Command::Version: return Outcome::Exit;
    case CCommandLineInfo::Command::FileNew:
    case CCommandLineInfo::Command::FileOpen: break;
    }

    if (!info.hasArguments && !m_host.IsShiftHeld() && GetAppOptions().reloadLastDocument) {
        CProfile& profile = GetAppProfile();
        std::string last = profile.GetProfileString("Last File", "Last File");
        std::error_code ec;
        if (!last.empty() && std::filesystem::exists(last, ec)) {
            Step("reopen last file");
            // A document that cannot be opened is not tried again next time.
            profile.DeleteProfileEntry("Last File", "Last File");
            info.command = CCommandLineInfo::Command::FileOpen;
            info.fileName = last;
            m_reopened = true;
        }
    }

    Step("main frame");
    if (!m_host.CreateMainFrame()) return Outcome::Exit;
    m_frameCreated = true;
    // The movie player ships with the program: without its folder the
    // program still edits, saves and exports, but tests and previews no
    // movie, and the user is told so once.
    if (m_playerMissing) ShowMessage(LoadStringId(454), MessageBoxType::Warning);
    Step("document");
    // A movie is imported into a new document once the window shows, so
    // that the import's question sits over it and the movie lands in the
    // middle of the view.
    const bool importMovie =
        info.command == CCommandLineInfo::Command::FileOpen && GetOpenRoute(info.fileName) == OpenRoute::SwfImport;
    bool opened = info.command == CCommandLineInfo::Command::FileOpen && !importMovie
                      ? m_host.OpenDocumentFile(info.fileName)
                      : m_host.NewDocument();
    if (!opened) return Outcome::Exit;
    Step("show");
    m_host.ShowMainWindow();
    Step("effect demo window");
    m_host.CreateEffectDemoWindow();
    Step("splash");
    m_host.CloseSplash();
    Step("update check");
    m_host.StartUpdateCheck();
    if (importMovie) {
        Step("import movie");
        // A failed import has said why; the new document stays open.
        m_host.OpenDocumentFile(info.fileName);
    }
    if (info.command == CCommandLineInfo::Command::FileNew &&
        GetAppProfile().GetProfileInt("Templates", "Show at Startup", 1) != 0) {
        Step("new from template");
        m_host.PostNewFromTemplate();
    }
    return Outcome::RunWithWindow;
}

int CTesselApp::ExitInstance() {
    if (m_exited) return 0;
    m_exited = true;
    Step("exit: update check");
    m_host.EndUpdateCheck();
    if (m_frameCreated) {
        Step("exit: main frame");
        m_host.DestroyMainFrame();
    }
    Step("exit: recent files");
    FreeMruFileManager();
    Step("exit: options");
    FreeAppOptions();
    Step("exit: workers");
    m_workers.StopAll();
    Step("exit: automation class object");
    RevokeAutomationClassObject();
    Step("exit: strings");
    m_layerNames.clear();
    m_symbolName.clear();
    m_effectName.clear();
    if (m_menuHook) {
        Step("exit: menu hook");
        m_host.RemoveMenuHook();
    }
    if (m_comInitialized) {
        Step("exit: COM");
        CoUninitialize();
        m_comInitialized = false;
    }
    return 0;
}
