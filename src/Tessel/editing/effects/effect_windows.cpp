#include "Tessel/editing/effects/effect_windows.h"

namespace {

IEffectWindows* g_windows = nullptr;

}  // namespace

void SetEffectWindows(IEffectWindows* windows) { g_windows = windows; }

IEffectWindows& GetEffectWindows() {
    static CNoEffectWindows none;
    return g_windows ? *g_windows : none;
}
