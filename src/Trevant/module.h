#pragma once
// The library's class map as the module serves it: the effects' class
// objects and the registration scripts that make the host find them.

#include <cstdint>
#include <string>

#include "Trevant/path_effects.h"

// A class factory of one of the four effects (it refuses an outer object);
// CLASS_E_CLASSNOTAVAILABLE for any other class, the type library's `Move`
// among them. Its effects report their name and description through
// `translation`; without one, in English.
HRESULT GetPathEffectClassObject(ModuleCount* module, REFCLSID clsid, REFIID riid, void** object,
                                 TextTranslation translation = nullptr);
// The registration script of an effect: its ProgIDs, its class key and its
// entry in the effect category with its kind.
std::string PathEffectRegistrationScript(const PathEffectInfo& info);
// The module's AppID script.
std::string TrevantAppIdScript();
// Runs the AppID script, then every effect's script in class map order;
// the first failure.
HRESULT RegisterPathEffects(const std::string& modulePath, bool registering);

// The module's bitmaps by id (Quorvel/module_bitmaps.h): the effects'
// icons. 1 and out filled for an id it carries, 0 otherwise.
int GetPathEffectBitmap(std::int32_t id, struct QuorvelBitmap* out);
