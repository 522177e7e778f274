#pragma once
// Named notifications: a process-wide registry that maps a name to a signal,
// and signals that call their listeners synchronously on the firing thread.
//
// Windows and pages connect listeners to a name; commands, the document and
// the export and import workers fire it with one argument. The argument is
// pointer-sized: most notifications pass a number, a flag or 0, a few pass a
// pointer to an argument record owned by the firing code for the call.
//
// Threads: the registry's map is guarded by a mutex, because export and import
// worker threads register, look up and remove temporary names while the UI
// thread looks up the start-up names. A signal itself is not locked: its
// listeners connect, disconnect and fire on one thread at a time.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Receiver of a signal.
class CSignalListener {
public:
    virtual ~CSignalListener() = default;
    // Called by CSignal::Fire with the fired argument.
    virtual void OnSignal(std::intptr_t argument) = 0;
};

// One notification: listeners in connection order, not owned.
class CSignal {
public:
    CSignal() = default;
    CSignal(const CSignal&) = delete;
    CSignal& operator=(const CSignal&) = delete;
    // Frees the list; listeners are not told.
    virtual ~CSignal() = default;

    // Appends the listener; a listener connected twice is called twice.
    virtual void Connect(CSignalListener* listener);
    // Removes every occurrence of the listener.
    virtual void Disconnect(CSignalListener* listener);
    // Calls every listener in connection order. A listener should not connect
    // or disconnect listeners of this signal while it is called; if it does,
    // no memory is misused, but listeners moved by the change may be skipped
    // or called in this round.
    virtual void Fire(std::intptr_t argument);

    // Number of entries in the listener list.
    std::size_t GetListenerCount() const { return m_listeners.size(); }

private:
    std::vector<CSignalListener*> m_listeners;
};

// The single registry of named signals; names compare byte by byte.
class CSignalRegistry {
public:
    // The registry, created on first use and never destroyed during the run.
    static CSignalRegistry* Instance();

    CSignalRegistry(const CSignalRegistry&) = delete;
    CSignalRegistry& operator=(const CSignalRegistry&) = delete;
    // Deletes every signal still registered.
    virtual ~CSignalRegistry();

    // Sets the name's entry to the signal; an existing entry is replaced and
    // its old signal neither deleted nor told.
    virtual void Register(std::string name, CSignal* signal);
    // Erases the name's entry; the signal is not deleted.
    virtual void Remove(std::string name);
    // The signal registered under the name, or null.
    virtual CSignal* Find(std::string name);

protected:
    CSignalRegistry() = default;

private:
    std::mutex m_mutex;
    std::map<std::string, CSignal*> m_signals;
};

// The names registered at start-up, in registration order.
extern const std::array<const char*, 31> kStartupSignalNames;

// Registers a new signal under each start-up name, in order; the registry owns
// them for the rest of the run. The application calls it once at start-up.
void RegisterStartupSignals(CSignalRegistry& registry = *CSignalRegistry::Instance());

// A listener that connects itself to a named signal for its lifetime and
// forwards each fire to a function. Meant for the start-up names, which live
// for the whole run; a temporary signal must outlive its listeners.
class CScopedSignalListener : public CSignalListener {
public:
    // Connects to the signal registered under name, if any.
    CScopedSignalListener(std::string_view name, std::function<void(std::intptr_t)> handler);
    CScopedSignalListener(const CScopedSignalListener&) = delete;
    CScopedSignalListener& operator=(const CScopedSignalListener&) = delete;
    // Disconnects from the signal it connected to.
    ~CScopedSignalListener() override;

    void OnSignal(std::intptr_t argument) override;
    // True when the name was registered at construction.
    bool IsConnected() const { return m_signal != nullptr; }

private:
    CSignal* m_signal;
    std::function<void(std::intptr_t)> m_handler;
};
