#pragma once
// The navigation templates this program ships for the navigation-bar
// wizard: each an XML description and a button library file ("zvb")
// written with the element-file writer from a button built here through
// the object model, and the wizard's picture in the template list.

#include <filesystem>
#include <string>
#include <vector>

#include "TesselCom/tesselcom.h"

struct NavigationTemplateStyle {
    std::string file;         // the file name without extension
    std::string name;
    std::string description;
    int width = 1000;         // the button, twips, centred on its origin
    int height = 400;
    BYTE face[3] = {0, 0, 0};     // up state
    BYTE over[3] = {0, 0, 0};     // over and down states
    BYTE text[3] = {255, 255, 255};
    std::string caption = "Home";
};
const std::vector<NavigationTemplateStyle>& ShippedNavigationStyles();

// A button of the style: one layer with the four states' rectangles and
// one with the caption, a static text of one paragraph and one block.
HRESULT MakeNavigationButton(const NavigationTemplateStyle& style, ITSL_Button** button);

// Writes every shipped template into the folder (created when missing) and
// the wizard's picture into pictureFile. The object model must be
// reachable through the registry. S_OK or the first failure.
HRESULT WriteNavigationTemplates(const std::filesystem::path& folder, const std::filesystem::path& pictureFile);

// The picture of the page-flip album in the template list: a 48 x 48
// 24-bit BMP file. False when it cannot be written.
bool WriteAlbumWizardPicture(const std::filesystem::path& file);
