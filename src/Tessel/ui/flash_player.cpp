/*
 * Holds one process-wide factory for Flash players; until one is set, creating a player gives
 * null.
 */
#include "Tessel/ui/flash_player.h"

namespace {
FlashPlayerFactory& Factory() {
    static FlashPlayerFactory factory;
    return factory;
}
}  // namespace

void SetFlashPlayerFactory(FlashPlayerFactory factory) { Factory() = std::move(factory); }

IFlashPlayer* CreateFlashPlayer(QWidget* parent) { return Factory() ? Factory()(parent) : nullptr; }
