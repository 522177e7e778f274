#pragma once
// CTesselApp: brings the program up in a fixed order, reads the command
// line, opens the first document and takes everything down again at exit.
// The windows it makes come through IAppHost, so the order and the
// decisions are tested without a display.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Tessel/app/command_line.h"
#include "Tessel/model/document/clipboard_transport.h"

class IAppHost {
public:
    virtual ~IAppHost() = default;
    // Message, question and progress sinks, the clipboard transport.
    virtual void InstallServices() = 0;
    // Whether the movie player can be had; a missing player never ends
    // start-up.
    virtual bool IsPlayerAvailable() = 0;
    // Makes the in-process servers beside the program known to the registry.
    virtual void RegisterPlugins() = 0;
    // Builds the main frame (with its splash).
    virtual bool CreateMainFrame() = 0;
    virtual bool NewDocument() = 0;
    // OpenDocumentFile: documents open, SWF files are imported.
    virtual bool OpenDocumentFile(const std::string& path) = 0;
    virtual void ShowMainWindow() = 0;
    virtual bool IsShiftHeld() = 0;
    virtual void CloseSplash() = 0;
    // Queues New From Template (33221) to the main window.
    virtual void PostNewFromTemplate() = 0;
    // Takes the windows down (the frame's DestroyWindow).
    virtual void DestroyMainFrame() = 0;
    // The hook over the program's menu windows, from start-up to exit.
    virtual void InstallMenuHook() = 0;
    virtual void RemoveMenuHook() = 0;
    // The effect demo window of the menus, owned by the main window.
    virtual void CreateEffectDemoWindow() = 0;
    // The automatic update check after the main window is shown (it runs
    // only when due and never holds up start-up), and its end at exit.
    virtual void StartUpdateCheck() {}
    virtual void EndUpdateCheck() {}
};

// The clipboard of a start without windows: formats register, nothing is
// held.
class CNoClipboardTransport : public IClipboardTransport {
public:
    bool RegisterFormat(const std::string&, std::string&) override { return true; }
    bool IsFormatAvailable(const std::string&) override { return false; }
    bool GetData(const std::string&, std::vector<std::uint8_t>&) override { return false; }
    bool SetData(const std::string&, std::vector<std::uint8_t>) override { return false; }
};

// Threads of the program that exit waits for: each gets a stop flag,
// which ExitInstance raises before joining the thread.
class CBackgroundWorkers {
public:
    ~CBackgroundWorkers() { StopAll(); }
    void Start(std::function<void(const std::atomic<bool>& stop)> work);
    // Raises every stop flag, then joins every thread.
    void StopAll();
    std::size_t Count() const { return m_workers.size(); }

private:
    struct Worker {
        std::unique_ptr<std::atomic<bool>> stop;
        std::thread thread;
    };
    std::vector<Worker> m_workers;
};

class CTesselApp {
public:
    // What start-up decided.
    enum class Outcome { RunWithWindow, RunWithoutWindow, Exit };
    explicit CTesselApp(IAppHost& host) : m_host(host) {}
    ~CTesselApp();

    Outcome InitInstance(const CCommandLineInfo& info);
    // Exit status.
    int ExitInstance();
    // The steps start-up and exit took, in order (for tests and the log).
    const std::vector<std::string>& GetSteps() const { return m_steps; }
    // The AppID registration: written (true) or removed; S_OK-style result.
    static bool UpdateAppIdRegistration(bool registering, std::string* error = nullptr);
    // The layer-kind names, "Symbol" and "Effect" from the string table.
    const std::vector<std::string>& GetLayerNames() const { return m_layerNames; }
    CBackgroundWorkers& GetWorkers() { return m_workers; }
    // Whether the last document was reopened.
    bool ReopenedLastFile() const { return m_reopened; }
    bool IsPlayerMissing() const { return m_playerMissing; }

    // The AppID of the program.
    static constexpr const char* kAppId = "{5FCF967D-A297-43D8-A10A-944D62989103}";
    // The Test Import window's password setting: "Test Import" / "Password".
    static std::string GetTestImportPassword();

private:
    void Step(const char* name) { m_steps.emplace_back(name); }

    IAppHost& m_host;
    std::vector<std::string> m_steps;
    std::vector<std::string> m_layerNames;
    std::string m_symbolName;
    std::string m_effectName;
    CBackgroundWorkers m_workers;
    bool m_reopened = false;
    bool m_playerMissing = false;
    bool m_frameCreated = false;
    bool m_menuHook = false;
    bool m_exited = false;
    bool m_comInitialized = false;
};
