/*
 * Keeps the process-wide pointer behind GetEffectWindows, which answers with a static windowless
 * object while SetEffectWindows has installed nothing or null.
 */
#include "Tessel/editing/effects/effect_windows.h"

#include "Tessel/core/signals/stand_ins.h"

namespace {

IEffectWindows* g_windows = nullptr;
[[maybe_unused]] const bool g_windowsRegistered =
    RegisterInstallable("SetEffectWindows", [] { return g_windows == nullptr; });

}  // namespace

void SetEffectWindows(IEffectWindows* windows) { g_windows = windows; }

IEffectWindows& GetEffectWindows() {
    static CNoEffectWindows none;
    return g_windows ? *g_windows : none;
}
