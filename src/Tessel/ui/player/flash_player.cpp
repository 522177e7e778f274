/*
 * Holds the process's one player factory and makes players through it; with no factory set, or an
 * empty one, CreateFlashPlayer returns null.
 */
#include "Tessel/ui/player/flash_player.h"

#include "Tessel/core/signals/stand_ins.h"

namespace {
FlashPlayerFactory& Factory() {
    static FlashPlayerFactory factory;
    return factory;
}
[[maybe_unused]] const bool g_factoryRegistered =
    RegisterInstallable("SetFlashPlayerFactory", [] { return !Factory(); });
}  // namespace

void SetFlashPlayerFactory(FlashPlayerFactory factory) { Factory() = std::move(factory); }

IFlashPlayer* CreateFlashPlayer(QWidget* parent) { return Factory() ? Factory()(parent) : nullptr; }
