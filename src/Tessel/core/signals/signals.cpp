/*
 * Delivers named notifications through plain synchronous calls. The registry maps names to signals
 * under a mutex, and a signal calls the listeners in its list. A scoped listener looks its signal
 * up once, connects, and keeps the pointer for disconnecting, so the names must be registered
 * before such listeners are built.
 */
#include "Tessel/core/signals/signals.h"

#include <algorithm>

// The pointer is stored unchecked and Fire dereferences it, so it must not be null and must be
// disconnected before the listener dies.
void CSignal::Connect(CSignalListener* listener) { m_listeners.push_back(listener); }

void CSignal::Disconnect(CSignalListener* listener) { std::erase(m_listeners, listener); }

// If the first of A, B and C disconnects itself, B moves to index 0 while the loop goes on to 1,
// so B is skipped.
void CSignal::Fire(std::intptr_t argument) {
    // Indexing the live list keeps every access in bounds even when a
    // listener changes the list while it is called.
    for (std::size_t i = 0; i < m_listeners.size(); ++i) m_listeners[i]->OnSignal(argument);
}

CSignalRegistry* CSignalRegistry::Instance() {
    // Never destroyed: listeners in static objects may still look names up
    // while the process ends.
    struct Registry : CSignalRegistry {};
    // The local struct is needed because the base constructor is protected.
    static CSignalRegistry* const registry = new Registry;
    return registry;
}

CSignalRegistry::~CSignalRegistry() {
    for (auto& entry : m_signals) delete entry.second;
}

void CSignalRegistry::Register(std::string name, CSignal* signal) {
    std::lock_guard lock(m_mutex);
    m_signals[std::move(name)] = signal;
}

void CSignalRegistry::Remove(std::string name) {
    std::lock_guard lock(m_mutex);
    m_signals.erase(name);
}

// The lock covers the lookup only; the caller must know that the signal outlives its use.
CSignal* CSignalRegistry::Find(std::string name) {
    std::lock_guard lock(m_mutex);
    const auto it = m_signals.find(name);
    return it == m_signals.end() ? nullptr : it->second;
}

const std::array<const char*, 31> kStartupSignalNames = {
    "Select",          "Transform",          "Zoom",
    "ModifyDocument",  "TextInplaceEdit",    "TextSelChange",
    "ChangeMovieProperties", "ChangeMapMode", "ChangeMainMovie2",
    "ChangeCurrentScene2", "ChangeTimelineSel", "ChangeEffect",
    "ChangeSceneSound", "DeleteFile",        "MoveFile",
    "ModifyCurrentScene2", "RenameSymbol",   "RenameInstance",
    "MoviePropSet",    "ScenePropSet",       "BkScenePropSet",
    "ToolPropSet",     "ModifyComponent",    "ChangeMask",
    "ChangeLineStyle", "ChangeFillStyle",    "ChangeFillImage",
    "LockObject",      "UpdateAction",       "ChangeCxform",
    "ChangeSkin",
};

// A second call would replace the entries, leaving existing listeners on signals that can no
// longer be found by name.
void RegisterStartupSignals(CSignalRegistry& registry) {
    for (const char* name : kStartupSignalNames) registry.Register(name, new CSignal);
}

CScopedSignalListener::CScopedSignalListener(std::string_view name, std::function<void(std::intptr_t)> handler)
    : m_signal(CSignalRegistry::Instance()->Find(std::string(name))), m_handler(std::move(handler)) {
    if (m_signal) m_signal->Connect(this);
}

CScopedSignalListener::~CScopedSignalListener() {
    if (m_signal) m_signal->Disconnect(this);
}

void CScopedSignalListener::OnSignal(std::intptr_t argument) {
    // Calling an empty std::function would throw.
    if (m_handler) m_handler(argument);
}
