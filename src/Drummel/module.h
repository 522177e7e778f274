#pragma once
// The wizard library as an in-process server: its classes, the
// navigation-bar wizard and the page-flip album, listed in the template
// wizards' category, and the registration that makes the host find them.

#include <string>

#include "Quorvel/Quorvel.h"
#include "platform/com/guid.h"
#include "platform/com/object.h"

namespace drummel {

inline constexpr CLSID kNavigationClsid = MakeGuid("{18699F1D-B509-4BFD-B48C-2A8821BF1865}");
inline constexpr GUID kDrummelTypeLibrary = MakeGuid("{2C68871D-1B37-43DF-8AA3-AE2FD61C4E1A}");
inline constexpr GUID kDrummelAppId = MakeGuid("{2E5C26FA-EBEB-43DA-BAB4-753780A0253C}");
inline constexpr const char* kNavigationProgId = "Tessel.Template.Navigation";
inline constexpr const char* kNavigationProgIdVersion = "Tessel.Template.Navigation.1";
inline constexpr const char* kNavigationBitmap = "Navigation.bmp";
inline constexpr const char* kTemplatesFolder = "Templates";
inline constexpr CLSID kAlbumClsid = MakeGuid("{6B0E2C61-3F7A-4D1B-9C55-2E8A41D07B93}");
inline constexpr const char* kAlbumProgId = "Tessel.Template.Album";
inline constexpr const char* kAlbumProgIdVersion = "Tessel.Template.Album.1";
inline constexpr const char* kAlbumBitmap = "Album.bmp";
// The scenes of a new album: the front cover, the pages, the back cover.
inline constexpr const char* kAlbumScenes[4] = {"Cover", "Page 1", "Page 2", "Back Cover"};

// Runs the wizard's sheet modally over the host's object; true when it
// ended with Finish. Installed by the windows (pages/); without them the
// wizard cannot run.
using WizardRunner = bool (*)(ITSL_Application* application);
// Process-wide: the wizard object is made by the host through the class
// factory, so nothing can hand it the runner; the windows above it install
// it once when the library loads.
void SetWizardRunner(WizardRunner runner);

// The wizard: Run loads the settings, shows the sheet and, after Finish,
// saves them (S_OK); any other end gives E_FAIL.
class CNavigationWizard : public ComObject<ITSL_TemplateWizard> {
public:
    explicit CNavigationWizard(ModuleCount* module) : ComObject(module) {}
    HRESULT Run(ITSL_Application* application) override;
};

// The page-flip album: Run makes the new document an album (template
// kind 1) of four scenes, cover, two pages and back cover, without asking
// anything; the user fills the pages and sets the album up on the Movie
// tab's Flip Album page.
class CAlbumWizard : public ComObject<ITSL_TemplateWizard> {
public:
    explicit CAlbumWizard(ModuleCount* module) : ComObject(module) {}
    HRESULT Run(ITSL_Application* application) override;
};

// The class factory for either wizard's class id (it refuses an outer
// object); CLASS_E_CLASSNOTAVAILABLE for any other.
HRESULT GetNavigationClassObject(ModuleCount* module, REFCLSID clsid, REFIID riid, void** object);
// The registration scripts: the AppID, and each class with its ProgIDs and
// its template category entry.
std::string DrummelAppIdScript();
std::string NavigationClassScript();
std::string AlbumClassScript();
// Runs them with the module path (register or unregister); the first failure.
HRESULT RegisterNavigationWizard(const std::string& modulePath, bool registering, std::string* error = nullptr);

}  // namespace drummel
