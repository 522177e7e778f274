/*
 * Serves two template wizards to a COM host and writes the registry scripts that make them
 * findable. The host asks GetNavigationClassObject for a factory, the factory makes a wizard, and
 * the host calls its Run. The navigation wizard hands the work to the runner held in g_runner,
 * which must be set beforehand, while the album wizard builds its document directly. Registration
 * fills one set of replacements into the AppID script and both class scripts.
 */
#include "Drummel/module.h"

#include "Drummel/settings.h"
#include "TesselCom/application.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/bstr.h"
#include "platform/registry/script.h"

namespace drummel {

namespace {

WizardRunner g_runner = nullptr;

}  // namespace

void SetWizardRunner(WizardRunner runner) { g_runner = runner; }

HRESULT CNavigationWizard::Run(ITSL_Application* application) {
    return ComGuard([&]() -> HRESULT {
        // Without an installed runner the call fails before the settings are touched.
        if (!g_runner || !application) return E_FAIL;
        WizardSettings& settings = GetWizardSettings();
        settings.Load();
        // The settings are loaded first so that the sheet can start from them, and a false result
        // leaves before Save, so an abandoned sheet saves nothing here.
        if (!g_runner(application)) return E_FAIL;
        settings.Save();
        return S_OK;
    });
}

HRESULT CAlbumWizard::Run(ITSL_Application* application) {
    return ComGuard([&]() -> HRESULT {
        if (!application) return E_POINTER;
        HRESULT hr = S_OK;
        for (LONG i = 0; i < 4; ++i) {
            CComBSTR name{std::string_view(kAlbumScenes[i])};
            // Scene numbers start at 1: i = 0 adds Cover as scene 1 and i = 3 adds Back Cover as
            // scene 4. A failure returns at once, without removing the scenes already added.
            if (FAILED(hr = application->AddScene(i + 1, name.Get()))) return hr;
        }
        if (FAILED(hr = application->SetCurScene(1))) return hr;
        // The album's page size follows the movie's: 2 x width + 100 by
        // height + 120.
        ComPtr<ITSL_TemplateParameters> parameters;
        if (FAILED(hr = CoCreateInstance(CLSID_TSL_TemplateParameters, nullptr, CLSCTX_ALL,
                                         ITSL_TemplateParameters::iid, parameters.ReceiveVoid())))
            return hr;
        if (FAILED(hr = parameters->SetKind(1))) return hr;
        // The kind is set before the parameters are handed over, so the application receives them
        // complete.
        if (FAILED(hr = application->put_TemplatePara(parameters.Get()))) return hr;
        application->CenterMovie();
        return S_OK;
    });
}

// The riid names the interface wanted from the factory, not from the wizard it will create.
// Clearing the output first keeps a refused class id from leaving a stale pointer with the caller.
HRESULT GetNavigationClassObject(ModuleCount* module, REFCLSID clsid, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (clsid == kAlbumClsid) return CreateComObject<ClassFactory<CAlbumWizard>>(module, riid, object);
    if (clsid != kNavigationClsid) return CLASS_E_CLASSNOTAVAILABLE;
    return CreateComObject<ClassFactory<CNavigationWizard>>(module, riid, object);
}

// NoRemove keeps the shared AppID key when the script is run to unregister; %APPID% is filled in
// by RegisterNavigationWizard.
std::string DrummelAppIdScript() {
    return "HKCR\n{\n\tNoRemove AppID\n\t{\n\t\t'%APPID%' = s 'Drummel'\n\t\t'Drummel.DLL'\n\t\t{\n"
           "\t\t\tval AppID = s '%APPID%'\n\t\t}\n\t}\n}\n";
}

namespace {

// A wizard class with its ProgIDs and its entry in the template category.
std::string WizardClassScript(const CLSID& classId, const std::string& progId, const std::string& versioned,
                              const std::string& className, const std::string& name, const std::string& description,
                              const std::string& bitmap, int priority) {
    const std::string clsid = GuidToString(classId);
    const std::string category = GuidToString(TSL_TemplateCategory);
    std::string s = "HKCR\n{\n";
    s += "\t'" + versioned + "' = s '" + className + "'\n\t{\n\t\tCLSID = s '" + clsid + "'\n\t}\n";
    s += "\t'" + progId + "' = s '" + className + "'\n\t{\n\t\tCLSID = s '" + clsid + "'\n\t\tCurVer = s '" + versioned +
         "'\n\t}\n";
    s += "\tNoRemove CLSID\n\t{\n";
    s += "\t\tForceRemove " + clsid + " = s '" + className + "'\n\t\t{\n";
    // Both name the version-independent ProgID.
    s += "\t\t\tProgID = s '" + progId + "'\n";
    s += "\t\t\tVersionIndependentProgID = s '" + progId + "'\n";
    s += "\t\t\tForceRemove Programmable\n";
    s += "\t\t\tInprocServer32 = s '%MODULE%'\n\t\t\t{\n\t\t\t\tval ThreadingModel = s 'Apartment'\n\t\t\t}\n";
    s += "\t\t\tval AppID = s '%APPID%'\n";
    s += "\t\t\tTypeLib = s '" + GuidToString(kDrummelTypeLibrary) + "'\n";
    s += "\t\t\t'Implemented Categories'\n\t\t\t{\n\t\t\t\t" + category + "\n\t\t\t}\n";
    s += "\t\t}\n";
    // The category key is shared by both wizards, hence NoRemove, while ForceRemove below it
    // replaces this wizard's own entry whole.
    s += "\t\tNoRemove " + category + "\n\t\t{\n";
    s += "\t\t\tForceRemove " + clsid + " = s '%MODULE%'\n\t\t\t{\n";
    s += "\t\t\t\tval Name = s '" + name + "'\n";
    s += "\t\t\t\tval Description = s '" + description + "'\n";
    s += "\t\t\t\tval Bitmap = s '" + bitmap + "'\n";
    // The d marks a DWORD given in decimal, so 300 becomes val Priority = d '300'.
    s += "\t\t\t\tval Priority = d '" + std::to_string(priority) + "'\n";
    s += "\t\t\t}\n\t\t}\n";
    s += "\t}\n}\n";
    return s;
}

}  // namespace

std::string NavigationClassScript() {
    return WizardClassScript(kNavigationClsid, kNavigationProgId, kNavigationProgIdVersion, "Navigation Class",
                             "Navigation Buttons", "Create navigation Flash buttons for Web site", kNavigationBitmap,
                             300);
}

std::string AlbumClassScript() {
    return WizardClassScript(kAlbumClsid, kAlbumProgId, kAlbumProgIdVersion, "Album Class", "Page-flip Album",
                             "Create a photo album whose pages turn like a book's", kAlbumBitmap, 400);
}

HRESULT RegisterNavigationWizard(const std::string& modulePath, bool registering, std::string* error) {
    return ComGuard([&]() -> HRESULT {
        const RegistryReplacements replacements = {{"MODULE", modulePath}, {"APPID", GuidToString(kDrummelAppId)}};
        // The AppID goes in before the classes that refer to it and comes out after them. Either
        // way the first failure ends the sequence, and scripts already run are not rolled back.
        if (registering) {
            HRESULT hr = RunRegistryScript(DrummelAppIdScript(), replacements, true, error);
            if (FAILED(hr)) return hr;
            if (FAILED(hr = RunRegistryScript(NavigationClassScript(), replacements, true, error))) return hr;
            return RunRegistryScript(AlbumClassScript(), replacements, true, error);
        }
        HRESULT hr = RunRegistryScript(AlbumClassScript(), replacements, false, error);
        if (FAILED(hr)) return hr;
        if (FAILED(hr = RunRegistryScript(NavigationClassScript(), replacements, false, error))) return hr;
        return RunRegistryScript(DrummelAppIdScript(), replacements, false, error);
    });
}

}  // namespace drummel
