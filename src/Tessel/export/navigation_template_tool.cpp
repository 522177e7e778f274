// tessel-navigation-templates: writes the navigation templates this program
// ships for the navigation-bar wizard, and the wizard's picture.
//
//   tessel-navigation-templates [--registry FILE] FOLDER PICTURE [ALBUM_PICTURE]
//
// ALBUM_PICTURE: where the page-flip album's picture in the template list
// goes (the album is made by the same wizard module).
//
// The object model is reached through the registry (the user's, or FILE).
// Exit status 0 on success, 1 on failure, 2 for bad usage.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Tessel/export/navigation_templates.h"
#include "platform/com/runtime.h"
#include "platform/registry/registry.h"

int main(int argc, char** argv) {
    const std::vector<std::string> paths = ReadWriterArguments(argc, argv);
    if (paths.size() != 2 && paths.size() != 3) {
        std::fprintf(stderr, "usage: tessel-navigation-templates [--registry FILE] FOLDER PICTURE [ALBUM_PICTURE]\n");
        return 2;
    }
    CoInitialize(nullptr);
    const HRESULT hr = WriteNavigationTemplates(paths[0], paths[1]);
    CoUninitialize();
    if (SUCCEEDED(hr) && paths.size() == 3 && !WriteAlbumWizardPicture(paths[2])) {
        std::fprintf(stderr, "%s: cannot write the album picture\n", paths[2].c_str());
        return 1;
    }
    if (FAILED(hr)) {
        std::fprintf(stderr, "%s: cannot write the navigation templates: 0x%08X\n", paths[0].c_str(),
                     static_cast<unsigned>(hr));
        return 1;
    }
    return 0;
}
