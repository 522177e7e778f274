#pragma once
// The banner templates this program ships (File > New From Template >
// Banner): small animated banners of texts and shapes that the effect pack
// animates, written at build time through the document model, the effect
// plug-ins the registry names and the program's own SWF export.
//
// Each is an archive (".btf", a ZIP archive) in a leaf folder named
// "size_colour" below a category folder of the banner template folder; the
// archive holds the document ("banner.zva"), which New From Template opens
// as a new document, and the movie exported from it ("banner.swf"), which
// the banner dialog plays as the preview.

#include <string>
#include <vector>

struct ShippedBanner {
    // The archive's path below the banner template folder, '/' between
    // folders: "category/size_colour/name.btf".
    std::string path;
    int width = 0;
    int height = 0;
    // The banner's texts, in the order they stand in its scene.
    std::vector<std::u16string> texts;
};

// The shipped banners, in the order they are written.
const std::vector<ShippedBanner>& ShippedBanners();

// Writes every shipped banner below the folder (made when missing) after
// removing the archives an earlier write left there, so that a banner no
// longer shipped goes too. The effects are built through the effect
// builder, which must be installed (InstallEffectBuilder), and the texts'
// glyphs need the stage hooks (InstallDocumentStageHooks). False, with the
// reason in `error`, when a banner cannot be made or written.
bool WriteBannerTemplates(const std::string& folder, std::string& error);
