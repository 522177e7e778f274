#include "platform/string_table.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/text.h"

namespace {

struct StringEntry {
    unsigned id;
    const char* text;
};

// Ascending by id (a test checks the order and that no id repeats).
constexpr StringEntry kStrings[] = {
    {103, "Failed to launch help file. Please check if the file is installed correctly."},
    {134, "Publish"},
    {151, "Single Line\nMultiline\nMultiline no wrap\nPassword"},
    {154, "OK"},
    {155, "Cancel"},
    {156, "&Abort"},
    {157, "&Retry"},
    {158, "&Ignore"},
    {159, "&Yes"},
    {160, "&No"},
    {164, "A fatal error occurred while %s. The error log has been written to '%s'. "
          "Please send this file to the Kalimbrex support team.\r\n\r\n"
          "Please save you work now and restart this program."},
    {173, "Failed to create temporary file."},
    {174, "Failed to get data from clipboard."},
    {175, "Incorrect clipboard format."},
    {176, "Failed to write to temporary file."},
    {190, "Symbol"},
    {191, "The ActionScript contains errors. The errors are listed in the Output panel. Continue exporting movie?"},
    {193, "Export"},
    {194, "Exporting movie..."},
    {210, "Failed to save %s. Please check if you have write permission to the file."},
    {212, "You must export the movie at least one time before you can use the Fast Export command."},
    {213, "Import"},
    {215, "Unknown file format!"},
    {216, "'%s' is not a valid Flash movie."},
    {219, "Failed to import this file."},
    {221, "Failed to import '%s'."},
    {222, "Insert Image"},
    {224, "File '%s' is read-only.\r\nYou must clear the read-only attribute before save or specify a different file name."},
    {253, "Times New Roman"},
    {274, "Shape"},
    {277, "Movie Clip"},
    {278, "Button"},
    {287, "%s is not a valid Tavisto document."},
    {288, "%s is created by a higher version of Tavisto and can not be opened in current version."},
    {290, "Failed to open \"%s\". Please make sure the file exists and the format is correct."},
    {317, "To end the drawing with the %s tool, please click the right button."},
    {318, "%s Tool"},
    {323, "Failed to import \"%s\"."},
    {325, "Are you sure to delete effect settings \"%s\"?"},
    {326, "Failed to delete effect settings \"%s\"."},
    {332, "You have selected multiple elements. The selected elements will be grouped before apply the effect to them."},
    {333, "Do not show this tip again"},
    {341, "%s\nStart: %d (%.1fs)\nDuration: %d (%.1fs)"},
    {342, "Scene"},
    {344, "Copy of %s"},
    {347, "If you want to select a color from the area outside of the swatch box, please hold the left mouse button, "
          "move to the desired position and release the left button."},
    {348, "Color Picker"},
    {360, "Undo %s"},
    {361, "Redo %s"},
    {362, "Layer"},
    {372, "Copy of %s %d"},
    {406, "Pen"},
    {421, "Curve"},
    {429, "Insert Video"},
    {458, "Failed set data to clipboard."},
    {459, "Failed get data from clipboard."},
    {460, "Failed to save the document."},
    {461, "Failed to import this file. Please make sure the file exists and the format is correct."},
    {462, "Failed to initialize this template."},
    {463, "Can not save this type of element as file."},
    {464, "Failed to export resource."},
    {465, "Failed to export the movie."},
    {466, "Please enter the effect settings name."},
    {496, "Total frame number exceeds 65535!"},
    {499, "Auxiliary Scene"},
    {509, "Export"},
    {510, "Flash Movie (*.swf)|*.swf|AVI movie (*.avi)|*.avi|Animated GIF (*.gif)|*.gif||"},
    {511, "Unsupported file type!"},
    {515, "Failed to create the AVI file!"},
    {516, "Building effects..."},
    {517, "Do you want to stop the exporting?"},
    {518, "Confirm"},
    {519, "Exporting GIF..."},
    {567, "Exporting AVI..."},
    {8050, "Invalid file name"},
    {50001, "Directory \"%s\" does not exist. Would you like to create it now?"},
    {50002, "Failed to create directory:\r\n%s"},
};

static_assert(std::is_sorted(std::begin(kStrings), std::end(kStrings),
                             [](const StringEntry& a, const StringEntry& b) { return a.id < b.id; }),
              "the string table must stay in ascending id order");

}  // namespace

const char* LoadStringText(unsigned id) {
    auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                               [](const StringEntry& e, unsigned key) { return e.id < key; });
    return it != std::end(kStrings) && it->id == id ? it->text : nullptr;
}

std::string LoadStringId(unsigned id) {
    const char* text = LoadStringText(id);
    return text ? text : std::string();
}

std::u16string LoadStringWide(unsigned id) { return Utf8ToUtf16(LoadStringId(id)); }

std::string FormatTextV(const char* format, va_list args) {
    if (!format) return {};
    va_list copy;
    va_copy(copy, args);
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed <= 0) return {};
    std::string out(static_cast<std::size_t>(needed), '\0');
    std::vsnprintf(out.data(), out.size() + 1, format, args);
    return out;
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = FormatTextV(format, args);
    va_end(args);
    return out;
}

std::string FormatStringIdV(unsigned id, va_list args) { return FormatTextV(LoadStringText(id), args); }

std::string FormatStringId(unsigned id, ...) {
    va_list args;
    va_start(args, id);
    std::string out = FormatStringIdV(id, args);
    va_end(args);
    return out;
}
