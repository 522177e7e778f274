#pragma once
// The pack's effect classes: identity, registration data and what each
// reports to the host, in the order of the module's class table.

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/com/guid.h"
#include "platform/translatable.h"

inline constexpr GUID kVelmoraAppId = MakeGuid("{8105BA2D-999E-43B2-94B8-EE91E7437B43}");
inline constexpr GUID kVelmoraTypeLibrary = MakeGuid("{729BB9FC-6EE6-48A8-97CE-BDBCAB3E23B8}");
// The description every effect reports (string 4002), translated in the
// context "Velmora1" as the names are.
inline constexpr std::string_view kEffectDescription = TRANSLATABLE("Velmora1", "Description");

// A class without a category entry is registered but never listed.
inline constexpr std::int32_t kNoCategoryEntry = -1;

struct EffectClassInfo {
    std::string_view name;  // class name, ProgID part
    CLSID clsid;
    std::int32_t nameId;    // string id, also the registration script's id
    std::string_view text;  // the effect's English name, translated where shown
    std::int32_t kind;      // category entry value, or kNoCategoryEntry
    std::int32_t bitmapId;
    // Default length min(lengthFactor × n + lengthBase, 100).
    std::int32_t lengthFactor;
    std::int32_t lengthBase;
    CLSID page;             // the one settings page
};

inline constexpr std::size_t kEffectClassCount = 25;
extern const std::array<EffectClassInfo, kEffectClassCount> kEffectClasses;

// The entry of the class, or null.
const EffectClassInfo* FindEffectClass(REFCLSID clsid);
const EffectClassInfo* FindEffectClass(std::string_view name);
