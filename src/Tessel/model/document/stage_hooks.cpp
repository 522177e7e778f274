/*
 * Keeps the process-wide hook table as a copy, so the caller's struct need not outlive the call; a
 * later install replaces the whole table.
 */
#include "Tessel/model/document/stage_hooks.h"

#include "Tessel/core/signals/stand_ins.h"

namespace {
CElementOutlineHooks g_outlineHooks;
[[maybe_unused]] const bool g_hooksRegistered =
    RegisterInstallable("SetElementOutlineHooks", [] { return g_outlineHooks.ensureOutline == nullptr; });
}  // namespace

void SetElementOutlineHooks(const CElementOutlineHooks& hooks) { g_outlineHooks = hooks; }

const CElementOutlineHooks& GetElementOutlineHooks() { return g_outlineHooks; }
