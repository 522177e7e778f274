/*
 * Keeps the installed pane in one atomic pointer, which setter and getter share across threads
 * without owning the pane.
 */
#include "Tessel/publish/compile/output_pane.h"

#include <atomic>

#include "Tessel/core/signals/stand_ins.h"

namespace {
std::atomic<IOutputPane*> g_pane{nullptr};
[[maybe_unused]] const bool g_paneRegistered =
    RegisterInstallable("SetOutputPane", [] { return g_pane.load() == nullptr; });
}  // namespace

void SetOutputPane(IOutputPane* pane) { g_pane.store(pane); }

IOutputPane* GetOutputPane() { return g_pane.load(); }
