/*
 * Serves class factories for the path effects by CLSID and runs the scripts that enter them in the
 * registry or take them out. The position of a CLSID in kPathEffects also picks the maker in
 * kMakers, so the two tables must change together.
 */
#include "Trevant/module.h"

#include "platform/com/translating_factory.h"
#include "platform/registry/script.h"

namespace {

using FactoryMaker = HRESULT (*)(ModuleCount*, TextTranslation, REFIID, void**);

// One function per index, because a template argument cannot be chosen at run time; kMakers turns
// the index into a call.
template <std::size_t Index>
HRESULT MakeFactory(ModuleCount* module, TextTranslation translation, REFIID riid, void** object) {
    return CreateTranslatingClassFactory<CPathEffectClass<Index>>(module, translation, riid, object);
}

// In the order of kPathEffects.
constexpr FactoryMaker kMakers[kPathEffectCount] = {&MakeFactory<0>, &MakeFactory<1>, &MakeFactory<2>,
                                                    &MakeFactory<3>};

}  // namespace

HRESULT GetPathEffectClassObject(ModuleCount* module, REFCLSID clsid, REFIID riid, void** object,
                                 TextTranslation translation) {
    if (!object) return E_POINTER;
    *object = nullptr;
    for (std::size_t i = 0; i < kPathEffectCount; ++i) {
        if (kPathEffects[i].clsid != clsid) continue;
        HRESULT hr = kMakers[i](module, translation, riid, object);
        // Turns a success without an object into a failure, so S_OK means that *object is set.
        if (SUCCEEDED(hr) && !*object) return CLASS_E_CLASSNOTAVAILABLE;
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

std::string PathEffectRegistrationScript(const PathEffectInfo& info) {
    return ServerClassRegistrationScript(
        {"Trevant", info.name, info.clsid, kTrevantTypeLibrary, TSL_EffectCategory, info.kind});
}

std::string TrevantAppIdScript() {
    // NoRemove keeps the shared AppID key when the script is run to unregister.
    return "HKCR\n{\n\tNoRemove AppID\n\t{\n\t\t'%APPID%' = s 'Trevant'\n\t\t'Trevant.DLL'\n\t\t{\n"
           "\t\t\tval AppID = s '%APPID%'\n\t\t}\n\t}\n}\n";
}

HRESULT RegisterPathEffects(const std::string& modulePath, bool registering) {
    return ComGuard([&]() -> HRESULT {
        const RegistryReplacements withAppId = {{"MODULE", modulePath}, {"APPID", GuidToString(kTrevantAppId)}};
        HRESULT hr = RunRegistryScript(TrevantAppIdScript(), withAppId, registering);
        if (FAILED(hr)) return hr;
        // Only the AppID script names the AppID itself.
        const RegistryReplacements replacements = {{"MODULE", modulePath}, {"APPID", ""}};
        // A failure stops here and does not take back what the earlier scripts did.
        for (const auto& info : kPathEffects)
            if (FAILED(hr = RunRegistryScript(PathEffectRegistrationScript(info), replacements, registering)))
                return hr;
        return S_OK;
    });
}
