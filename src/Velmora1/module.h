#pragma once
// The pack's class table as the module serves it: which classes have an
// implementation, their class objects, and their registration scripts.

#include <cstdint>
#include <string>

#include "Velmora1/effect_classes.h"
#include "platform/com/object.h"

// True when the class's effect is built into this library; only such
// classes are registered and handed out.
bool IsEffectImplemented(const EffectClassInfo& info);
// A class factory of an implemented class; CLASS_E_CLASSNOTAVAILABLE
// otherwise. Its effects report their name and description through
// `translation`; without one, in English.
HRESULT GetEffectClassObject(ModuleCount* module, REFCLSID clsid, REFIID riid, void** object,
                             TextTranslation translation = nullptr);
// The registration script of a class (ProgIDs, class key, category entry
// unless the class has none).
std::string EffectRegistrationScript(const EffectClassInfo& info);
// The module's AppID script.
std::string AppIdRegistrationScript();
// Runs the AppID script (its result ignored), then every implemented
// class's script in table order; the first failing script's result.
HRESULT RegisterEffectClasses(const std::string& modulePath, bool registering);

// The module's bitmaps by id (Quorvel/module_bitmaps.h): the effects'
// icons. 1 and out filled for an id it carries, 0 otherwise.
int GetEffectPackBitmap(std::int32_t id, struct QuorvelBitmap* out);
