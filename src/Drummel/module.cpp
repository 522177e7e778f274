#include "Drummel/module.h"

#include "Drummel/settings.h"
#include "platform/registry/script.h"

namespace drummel {

namespace {

WizardRunner g_runner = nullptr;

}  // namespace

void SetWizardRunner(WizardRunner runner) { g_runner = runner; }

HRESULT CNavigationWizard::Run(ITSL_Application* application) {
    return ComGuard([&]() -> HRESULT {
        if (!g_runner || !application) return E_FAIL;
        WizardSettings& settings = GetWizardSettings();
        settings.Load();
        if (!g_runner(application)) return E_FAIL;
        settings.Save();
        return S_OK;
    });
}

HRESULT GetNavigationClassObject(ModuleCount* module, REFCLSID clsid, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (clsid != kNavigationClsid) return CLASS_E_CLASSNOTAVAILABLE;
    return CreateComObject<ClassFactory<CNavigationWizard>>(module, riid, object);
}

std::string DrummelAppIdScript() {
    return "HKCR\n{\n\tNoRemove AppID\n\t{\n\t\t'%APPID%' = s 'Drummel'\n\t\t'Drummel.DLL'\n\t\t{\n"
           "\t\t\tval AppID = s '%APPID%'\n\t\t}\n\t}\n}\n";
}

std::string NavigationClassScript() {
    const std::string clsid = GuidToString(kNavigationClsid);
    const std::string category = GuidToString(TSL_TemplateCategory);
    const std::string progId = kNavigationProgId;
    const std::string versioned = kNavigationProgIdVersion;
    std::string s = "HKCR\n{\n";
    s += "\t'" + versioned + "' = s 'Navigation Class'\n\t{\n\t\tCLSID = s '" + clsid + "'\n\t}\n";
    s += "\t'" + progId + "' = s 'Navigation Class'\n\t{\n\t\tCLSID = s '" + clsid + "'\n\t\tCurVer = s '" + versioned +
         "'\n\t}\n";
    s += "\tNoRemove CLSID\n\t{\n";
    s += "\t\tForceRemove " + clsid + " = s 'Navigation Class'\n\t\t{\n";
    // Both name the version-independent ProgID.
    s += "\t\t\tProgID = s '" + progId + "'\n";
    s += "\t\t\tVersionIndependentProgID = s '" + progId + "'\n";
    s += "\t\t\tForceRemove Programmable\n";
    s += "\t\t\tInprocServer32 = s '%MODULE%'\n\t\t\t{\n\t\t\t\tval ThreadingModel = s 'Apartment'\n\t\t\t}\n";
    s += "\t\t\tval AppID = s '%APPID%'\n";
    s += "\t\t\tTypeLib = s '" + GuidToString(kDrummelTypeLibrary) + "'\n";
    s += "\t\t\t'Implemented Categories'\n\t\t\t{\n\t\t\t\t" + category + "\n\t\t\t}\n";
    s += "\t\t}\n";
    s += "\t\tNoRemove " + category + "\n\t\t{\n";
    s += "\t\t\tForceRemove " + clsid + " = s '%MODULE%'\n\t\t\t{\n";
    s += "\t\t\t\tval Name = s 'Navigation Buttons'\n";
    s += "\t\t\t\tval Description = s 'Create navigation Flash buttons for Web site'\n";
    s += "\t\t\t\tval Bitmap = s '" + std::string(kNavigationBitmap) + "'\n";
    s += "\t\t\t\tval Priority = d '300'\n";
    s += "\t\t\t}\n\t\t}\n";
    s += "\t}\n}\n";
    return s;
}

HRESULT RegisterNavigationWizard(const std::string& modulePath, bool registering, std::string* error) {
    return ComGuard([&]() -> HRESULT {
        const RegistryReplacements replacements = {{"MODULE", modulePath}, {"APPID", GuidToString(kDrummelAppId)}};
        if (registering) {
            HRESULT hr = RunRegistryScript(DrummelAppIdScript(), replacements, true, error);
            if (FAILED(hr)) return hr;
            return RunRegistryScript(NavigationClassScript(), replacements, true, error);
        }
        HRESULT hr = RunRegistryScript(NavigationClassScript(), replacements, false, error);
        if (FAILED(hr)) return hr;
        return RunRegistryScript(DrummelAppIdScript(), replacements, false, error);
    });
}

}  // namespace drummel
