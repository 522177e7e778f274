#include "Tessel/app/app_host.h"

#include <QApplication>
#include <QTimer>

#include <dlfcn.h>
#include <filesystem>

#include "Tessel/app/main_frame.h"
#include "Tessel/app/preview_server.h"
#include "Tessel/swf/export/progress_dialog.h"
#include "Tessel/ui/avi_setup_dialog.h"
#include "Tessel/ui/qt_services.h"
#include "Tessel/ui/stand_ins.h"
#include "platform/com/inproc_server.h"
#include "platform/files.h"
#include "platform/registry/registry.h"

void InitAppResources() {
    static bool done = [] {
        Q_INIT_RESOURCE(tavisto);
        return true;
    }();
    (void)done;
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

CQtAppHost::CQtAppHost() = default;

CQtAppHost::~CQtAppHost() { DestroyMainFrame(); }

void CQtAppHost::InstallServices() {
    m_sink = std::make_unique<CMessageBoxSink>();
    SetMessageSink(m_sink.get());
    m_clipboard = std::make_unique<CQtClipboardTransport>();
    SetClipboardTransport(m_clipboard.get());
    m_bitmapDialogs = std::make_unique<CQtBitmapExportDialogs>();
    SetBitmapExportDialogs(m_bitmapDialogs.get());
    SetProgressDialogFactory([](void* parent, const std::string& title, const std::string& text) {
        return std::unique_ptr<CDlgProgress>(new CQtProgressDialog(static_cast<QWidget*>(parent), title, text));
    });
}

bool CQtAppHost::IsPlayerAvailable() { return !FindRuffleFolder().empty(); }

bool CQtAppHost::CreateMainFrame() {
    m_frame = std::make_unique<CMainFrame>();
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

void CQtAppHost::CloseSplash() { DeleteSplashWnd(); }

void CQtAppHost::PostNewFromTemplate() {
    // The template gallery comes later; its command stays disabled, so the
    // posted command does nothing yet.
    if (CMainFrame* frame = m_frame.get())
        QTimer::singleShot(0, frame, [frame] { frame->OnCmdMsg(33221); });
}

void CQtAppHost::DestroyMainFrame() {
    if (!m_frame) return;
    m_frame->DestroyFrame();
    if (m_sink) m_sink->SetParentWindow(nullptr);
    m_frame.reset();
}
