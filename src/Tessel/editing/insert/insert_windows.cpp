/*
 * Routes window requests to one installed object, or to a built-in fallback while the pointer is
 * null.
 */
#include "Tessel/editing/insert/insert_windows.h"

#include "Tessel/core/signals/stand_ins.h"

namespace {
CNoInsertWindows g_none;
IInsertWindows* g_windows = nullptr;
[[maybe_unused]] const bool g_windowsRegistered =
    RegisterInstallable("SetInsertWindows", [] { return g_windows == nullptr; });
}  // namespace

// Stores the pointer without owning it, so the object must outlive its installation.
void SetInsertWindows(IInsertWindows* windows) { g_windows = windows; }

IInsertWindows& GetInsertWindows() { return g_windows ? *g_windows : g_none; }
