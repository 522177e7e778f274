// Reading the book script of an album template's Template.xml.

#include <pugixml.hpp>

#include <fstream>
#include <sstream>

#include "Tessel/export/album_template.h"

namespace fs = std::filesystem;

// Gives nothing when the bytes do not parse or one of the nodes is absent, but an empty string
// when PhotoScene exists without text. The root's own name is not checked.
std::optional<std::string> ReadAlbumScript(std::string_view xml) {
    pugi::xml_document document;
    if (!document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) return std::nullopt;
    const pugi::xml_node root = document.document_element();
    if (!root) return std::nullopt;
    const pugi::xml_node actions = root.child("ActionList");
    if (!actions) return std::nullopt;
    const pugi::xml_node scene = actions.child("PhotoScene");
    if (!scene) return std::nullopt;
    // The node's text: its character data, CDATA sections included.
    std::string text;
    // Under parse_default, pugixml drops text made only of white space, so indentation around a
    // CDATA section does not reach the script. It also turns CR LF into LF.
    for (const pugi::xml_node part : scene.children())
        if (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata) text += part.value();
    return text;
}

// An empty file yields an empty buffer, which fails to parse and so gives nothing, as a missing
// file does.
std::optional<std::string> ReadAlbumScriptFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (file.bad()) return std::nullopt;
    return ReadAlbumScript(bytes.str());
}

std::string FillAlbumScript(const std::string& script, const AlbumScriptValues& values) {
    const std::pair<const char*, int> replacements[] = {
        {"[count]", values.count}, {"[xpos]", values.xpos}, {"[ypos]", values.ypos}, {"[PageWidth]", values.pageWidth}};
    std::string text = script;
    for (const auto& [placeholder, value] : replacements) {
        const std::string number = std::to_string(value);
        const std::string_view key(placeholder);
        // The search resumes behind the inserted number, so each pass moves forward: with xpos
        // 400, "[xpos] - 80" becomes "400 - 80" and scanning continues at " - 80".
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + number.size()))
            text.replace(at, key.size(), number);
    }
    return text;
}
