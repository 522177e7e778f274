#pragma once
// The content this program ships that its build writes: the preloader
// movies and the binary parts of the components (library clip, preview
// movie, panel icon). The components' definitions and classes are plain
// text kept with the program's resources.
//
// A preloader is a movie clip that the export places alone on the first
// frame of the movie, at the stage centre: its first frame stops the movie
// and its last one plays it on once every byte has arrived. Each comes as
// an element file ("<name>.zvm", what the movie page lists and the export
// loads) and as a movie of the clip alone ("<name>.swf", what the movie
// page's Preview plays).

#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/unknown.h"

// The file names (without extension) of the shipped preloaders.
std::vector<std::string> ShippedPreloaderNames();

// The trace the shipped preloaders write when they let the movie go on.
inline constexpr const char* kPreloaderDoneTrace = "Preloader: movie loaded";

// Writes every shipped preloader into the folder (created when missing).
// The element files go through the object model, which must be reachable
// through the registry. S_OK, or the first failure.
HRESULT WritePreloaders(const std::filesystem::path& folder);

// The shipped components: folder name under "Component/Objects", library
// file name and size in pixels (as their definitions say).
struct ShippedComponent {
    const char* folder;
    const char* libraryFile;
    int width;
    int height;
};
std::vector<ShippedComponent> ShippedComponents();

// Writes each shipped component's library clip and icon ("icon.png",
// 16 x 16) into its folder under objectsFolder (created when missing).
// S_OK, or the first failure. The preview movies ("preview.swf") need the
// export and the component classes: the build's tool writes them.
HRESULT WriteComponentParts(const std::filesystem::path& objectsFolder);
