#include "Tessel/model/document/stage_hooks.h"

namespace {
CElementOutlineHooks g_outlineHooks;
}  // namespace

void SetElementOutlineHooks(const CElementOutlineHooks& hooks) { g_outlineHooks = hooks; }

const CElementOutlineHooks& GetElementOutlineHooks() { return g_outlineHooks; }
