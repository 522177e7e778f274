#pragma once
// The page-flip album's template: the folder its files come from, the
// book script read from "Template.xml", and the template this program
// ships (book graphics, the book script, four navigation buttons).
//
// The folder is "Flip" beside the module that the registry names for the
// album template's class; the object-model server registers itself under
// that class, and the build and the install put the shipped template
// beside it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/unknown.h"

inline constexpr CLSID kAlbumTemplateClsid = MakeGuid("{E27F8F7D-1B39-4778-B9AE-892EF1289EE1}");

// The template folder, or empty when the registry names no module in a
// folder (the first template load then fails and says so).
std::filesystem::path GetAlbumTemplateFolder();

// The text of the "PhotoScene" node under the root's "ActionList" node of
// a Template.xml's bytes; nothing for bytes that are not XML or lack a
// node.
std::optional<std::string> ReadAlbumScript(std::string_view xml);
// The same from the file.
std::optional<std::string> ReadAlbumScriptFile(const std::filesystem::path& path);

// Replaces every occurrence of each placeholder with its number.
struct AlbumScriptValues {
    int count = 0;
    int xpos = 0;
    int ypos = 0;
    int pageWidth = 0;
};
std::string FillAlbumScript(const std::string& script, const AlbumScriptValues& values);

// The file names of the template's four navigation buttons, in placing
// order (first, previous, next, last).
inline constexpr const char* kAlbumButtonFiles[4] = {"first.zvb", "prev.zvb", "next.zvb", "last.zvb"};
inline constexpr const char* kAlbumGraphicsFile = "PageFlip.zvm";
inline constexpr const char* kAlbumScriptFile = "Template.xml";

// The book script the shipped template holds.
extern const char* const kShippedAlbumScript;

// Writes the shipped template into the folder (created when missing):
// the graphics clip and the buttons saved through the object model, and
// Template.xml. The object model must be reachable through the registry.
// S_OK, or the first failure.
HRESULT WriteAlbumTemplate(const std::filesystem::path& folder);
