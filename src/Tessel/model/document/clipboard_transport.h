#pragma once
// How the model reaches the system clipboard: the application installs a
// transport over the real clipboard, tests install one that records. Data
// travels as whole byte blocks under a format name.

#include <cstdint>
#include <string>
#include <vector>

// The program's private formats, in the order they are registered.
inline constexpr const char* kClipboardFormatInstance = "Vandrel.Tavisto.Instance";
inline constexpr const char* kClipboardFormatScene = "Vandrel.Tavisto.Scene";
inline constexpr const char* kClipboardFormatBkScene = "Vandrel.Tavisto.Bkgnd Scene";
inline constexpr const char* kClipboardFormatEffect = "Vandrel.Tavisto.Effect";
inline constexpr const char* kClipboardFormatSound = "Vandrel.Tavisto.Sound";
// A packed device-independent bitmap put there by another program.
inline constexpr const char* kClipboardFormatDib = "CF_DIB";
// Zero-terminated ANSI text and UTF-16 text (little-endian units).
inline constexpr const char* kClipboardFormatText = "CF_TEXT";
inline constexpr const char* kClipboardFormatUnicodeText = "CF_UNICODETEXT";

// One block under its format name.
struct NamedClipboardBlock {
    std::string name;
    std::vector<std::uint8_t> data;
};

class IClipboardTransport {
public:
    virtual ~IClipboardTransport() = default;
    // Makes a private format known to the clipboard; false when that fails
    // (the message says why).
    virtual bool RegisterFormat(const std::string& name, std::string& message) = 0;
    virtual bool IsFormatAvailable(const std::string& name) = 0;
    // The block held under the format; false when there is none or the
    // clipboard cannot be read.
    virtual bool GetData(const std::string& name, std::vector<std::uint8_t>& data) = 0;
    // Empties the clipboard and puts the block there under the format;
    // false when the clipboard refuses it.
    virtual bool SetData(const std::string& name, std::vector<std::uint8_t> data) = 0;
    // Empties the clipboard and puts every block there, each under its
    // format; a transport that holds one block at a time keeps the first.
    virtual bool SetBlocks(std::vector<NamedClipboardBlock> blocks) {
        if (blocks.empty()) return false;
        return SetData(blocks.front().name, std::move(blocks.front().data));
    }
};

// Installs the process-wide transport (null: the clipboard is unavailable).
// Process-wide: the model's copy and paste, and the text editor's, reach the
// system clipboard only through this; the application host installs it at
// start-up.
void SetClipboardTransport(IClipboardTransport* transport);
IClipboardTransport* GetClipboardTransport();

// Registers the five private formats in order; false at the first failure,
// after showing its message as an error.
bool RegisterClipboardFormats();
