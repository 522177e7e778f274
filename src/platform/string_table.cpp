/*
 * Keeps the program's texts in one constant array sorted by id and answers every lookup with a
 * binary search over it. CStringTable::Find is the single search; LoadStringText runs it on the
 * program's own table, and the other loaders build on that result by copying, splitting, widening
 * or formatting it. A null pointer marks an unknown id inside this chain, and the loaders that
 * return strings or lists turn it into an empty result. The formatting calls all end in
 * FormatTextV, whether the arguments arrive as a list of values or as a va_list. Nothing here
 * changes after compilation, so calls need no set order.
 */
#include "platform/string_table.h"

#include <algorithm>

#include "platform/number_text.h"
#include "platform/text.h"

namespace {

// Ascending by id; a test checks the order. Texts are quoted exactly as the
// program shows them.
constexpr StringTableEntry kAppStrings[] = {
    {100, "OLE initialization failed. Please check if the OLE libraries are the correct version."},
    {103, "Failed to launch help file. Please check if the file is installed correctly."},
    {105, "Options"},
    {112, "A browser named \"%s\" is already in the list. Please enter another name."},
    {115, "A number between %d and %d is required. Closest value inserted."},
    {116, "'%s' is not a valid number."},
    {117, "A number between %.10g and %.10g is required. Closest value inserted."},
    {118, "A number between %.10g and %.10g is required."},
    {119, "A number between %d and %d is required."},
    {124, "None\nSolid\nLinear Gradient\nRadial Gradient\nClipped Bitmap\nTiled Bitmap"},
    {129, "HTML Options"},
    {134, "Publish"},
    {135, "Please select"},
    {136, "Export Flash Movie"},
    {137, "Wizard Finished"},
    {138, "Insert to HTML file"},
    {139, "View/Copy Code"},
    {141, "Low\nAuto Low\nAuto High\nMedium\nHigh\nBest"},
    {142, "Window\nOpaque Windowless\nTransparent Windowless"},
    {143, "Default (Show All)\nNo Border\nExact Fit\nNo Scale"},
    {144, "Default\nLeft\nTop\nRight\nBottom"},
    {145, "Left-Top\nLeft-Center\nLeft-Bottom\nCenter-Top\nCenter-Center\nCenter-Bottom\nRight-Top\nRight-Center\nRight-Bottom"},
    {146, "Select HTML File"},
    {147, "Preview the movie in the default player\nDefault Player"},
    {148, "Last export directory\nDocument save directory\nSystem temporary directory"},
    {151, "Single Line\nMultiline\nMultiline no wrap\nPassword"},
    {154, "OK"},
    {155, "Cancel"},
    {156, "&Abort"},
    {157, "&Retry"},
    {158, "&Ignore"},
    {159, "&Yes"},
    {160, "&No"},
    {164, "A fatal error occurred while %s. The error log has been written to '%s'. Please send this file to "
          "the Kalimbrex support team.\r\n\r\nPlease save you work now and restart this program."},
    {165, "Group: %s"},
    {169, "Movie Clip: %s"},
    {170, "Button: %s"},
    {171, "Shape: %s"},
    {173, "Failed to create temporary file."},
    {174, "Failed to get data from clipboard."},
    {175, "Incorrect clipboard format."},
    {176, "Failed to write to temporary file."},
    {183, "File '%s' does not exist."},
    {190, "Symbol"},
    {191, "The ActionScript contains errors. The errors are listed in the Output panel. Continue exporting movie?"},
    {193, "Export"},
    {194, "Exporting movie..."},
    {200, "https://tavisto.example.org/"},
    {202, "Failed to init RICHED20.DLL. Please check if the file exists."},
    {203, "mailto:support@tavisto.example.org"},
    {208, "Effect"},
    {210, "Failed to save %s. Please check if you have write permission to the file."},
    {211, "Flash Movie (*.swf)|*.swf||"},
    {212, "You must export the movie at least one time before you can use the Fast Export command."},
    {213, "Import"},
    {214, "All Formats|*.swf;*.wav;*.mp3;*.flv;*.mpg;*.mpeg;*.wmv;*.asf;*.avi;*.mov;*.qt;*.rm;*.rmvb;*.mp4;"
          "*.m1v;*.m2v;*.vob;*.3gp;*.bmp;*.jpg;*.jpe;*.jpeg;*.png;*.gif;*.wmf;*.emf;*.svg;*.zvs;*.zvb;*.zvm|Flash "
          "Movie (*.swf)|*.swf|Video Files (*.mpg;*.mpeg;*.wmv;*.asf;*.avi;*.mov;*.qt;*.rm;*.rmvb;*.mp4;*.m1v;*.m2v;"
          "*.vob;*.3gp)|*.mpg;*.mpeg;*.wmv;*.asf;*.avi;*.mov;*.qt;*.rm;*.rmvb;*.mp4;*.m1v;*.m2v;*.vob;*.3gp|Audio "
          "Files (*.wav;*.mp3)|*.wav;*.mp3|Flash Video (*.flv)|*.flv|All Picture Files (*.bmp;*.jpg;*.jpe;*.jpeg,"
          "*.png;*.gif)|*.bmp;*.jpg;*.jpe;*.jpeg;*.png;*.gif|All Vector Format (*.wmf;*.emf;*.svg)|*.wmf;*.emf;*.ai;"
          "*.svg|Tavisto Shape Files (*.zvs)|*.zvs|Tavisto Button Files (*.zvb)|*.zvb|Tavisto MovieClip Files "
          "(*.zvm)|*.zvm|All Files (*.*)|*.*||"},
    {215, "Unknown file format!"},
    {216, "'%s' is not a valid Flash movie."},
    {219, "Failed to import this file."},
    {221, "Failed to import '%s'."},
    {222, "Insert Image"},
    {223, "All Image Files (*.bmp;*.jpg;*.jpe;*.jpeg;*.png;*.gif)|*.bmp;*.jpg;*.jpe;*.jpeg;*.png;*.gif|Bitmap "
          "Files (*.bmp)|*.bmp|JPEG Files (*.jpg;*.jpe;*.jpeg)|*.jpg;*.jpe;*.jpeg|Portable Network "
          "Graphics(*.png)|*.png|GIF Files (*.gif)|*.gif|All Files (*.*)|*.*||"},
    {224, "File '%s' is read-only.\r\nYou must clear the read-only attribute before save or specify a "
          "different file name."},
    {231, "%s\nDimensions: %d x %d\nSize: %.1f KB"},
    {236, "No default Flash Player configured for your system. Do you want to select a player now?"},
    {237, "Failed to open \"%s\": %s"},
    {244, "Failed to delete registry key: %s"},
    {245, "Please enter the full path name of the movie to export."},
    {246, "'%s' is not a valid file path"},
    {247, "File has been modified. Save changes now?"},
    {248, "The required code has not been inserted yet. To insert the code, move the caret to a proper "
          "position and click 'Insert'. Continue anyway?"},
    {249, "HTML File"},
    {250, "Tell me more..."},
    {251, "All Formats (*.htm;*.html;*.shtml;*.asp;*.php;*.jsp)|*.htm;*.html;*.shtml;*.asp;*.php;*.jsp|All Files (*.*)|*.*||"},
    {252, "Please enter the full path of the HTML file."},
    {253, "Times New Roman"},
    {254, "File '%s' does not exist. Create now?"},
    {265, "No error found."},
    {272, "Text"},
    {273, "Import a file into the movie\nImport"},
    {274, "Shape"},
    {275, "Group"},
    {276, "Effect"},
    {277, "Movie Clip"},
    {278, "Button"},
    {282, "Failed to create effect %s. Please check if it has been installed correctly."},
    {287, "%s is not a valid Tavisto document."},
    {288, "%s is created by a higher version of Tavisto and can not be opened in current version."},
    {290, "Failed to open \"%s\". Please make sure the file exists and the format is correct."},
    {307, "Can not delete this image because it is used by other symbol(s) as fill style."},
    {310, "All Sound Files (*.mp3;*.wav)|*.mp3;*.wav|MP3 Sound (*.mp3)|*.mp3|Wave Sound (*.wav)|*.wav|All "
          "Files (*.*)|*.*||"},
    {317, "To end the drawing with the %s tool, please click the right button."},
    {318, "%s Tool"},
    {319, "None"},
    {323, "Failed to import \"%s\"."},
    {324, "Failed to initialize property page %s. To correct this problem, please reinstall the program."},
    {325, "Are you sure to delete effect settings \"%s\"?"},
    {326, "Failed to delete effect settings \"%s\"."},
    {327, "The effect settings \"%s\" is already exists, please input the other one."},
    {330, "Failed to rename effect settings \"%s\"."},
    {332, "You have selected multiple elements. The selected elements will be grouped before apply the effect "
          "to them."},
    {333, "Do not show this tip again"},
    {334, "Since your original text contains more than one format. Click yes to change text into one default "
          "format."},
    {338, "Failed to open License file: \r\n%s"},
    {339, "Fill %d"},
    {340, "Line %d"},
    {341, "%s\nStart: %d (%.1fs)\nDuration: %d (%.1fs)"},
    {342, "Scene"},
    {344, "Copy of %s"},
    {346, "%d bytes"},
    {347, "If you want to select a color from the area outside of the swatch box, please hold the left mouse "
          "button, move to the desired position and release the left button."},
    {348, "Color Picker"},
    {349, "Failed to import %s."},
    {350, "Failed to create directory %s."},
    {352, "samples/index.htm"},
    {360, "Undo %s"},
    {361, "Redo %s"},
    {362, "Layer"},
    {363, "Mask Layer"},
    {364, "Masked Layer"},
    {365, "Dummy Layer"},
    {366, "Action Layer"},
    {367, "Stream Sound Layer"},
    {368, "Event Sound Layer"},
    {369, "Label Layer"},
    {372, "Copy of %s %d"},
    {373, "Options"},
    {375, "Text: %s"},
    {376, "Courier New"},
    {377, "9"},
    {384, "Blank Document"},
    {385, "Create a blank document"},
    {386, "Failed to initialize COM."},
    {388, "In Vandrel website there are much more resources for your free use. Click the button below and "
          "download the resource zip file and install it, the resources will automatically be added into the "
          "program following the classification."},
    {389, "Download Resource"},
    {392, "Rename Effect Settings"},
    {393, "Input new settings name:"},
    {394, "Centered\nStretched\nTop Left\nTop Right\nBottom Left\nBottom Right\nOriginal"},
    {397, "Preview Options"},
    {398, "Save Effect Settings"},
    {399, "Input the settings name:"},
    {406, "Pen"},
    {408, "Ink Bottle"},
    {409, "Paint Bucket"},
    {410, "Fill Transform"},
    {421, "Curve"},
    {427, "All Supported Image Files (*.bmp;*.jpg;*.jpe;*.jpeg;*.png)|*.bmp;*.jpg;*.jpe;*.jpeg;*.png|Bitmap "
          "Files (*.bmp)|*.bmp|JPEG Files (*.jpg;*.jpe;*.jpeg)|*.jpg;*.jpe;*.jpeg|Portable Network "
          "Graphics(*.png)|*.png|All Files (*.*)|*.*||"},
    {429, "Insert Video"},
    {430, "Video Files (*.mpg;*.mpeg;*.wmv;*.asf;*.avi;*.mov;*.qt;*.rm;*.rmvb;*.mp4;*.m1v;*.m2v;*.vob;*.3gp)|"
          "*.mpg;*.mpeg;*.wmv;*.asf;*.avi;*.mov;*.qt;*.rm;*.rmvb;*.mp4;*.m1v;*.m2v;*.vob;*.3gp|Flash Video "
          "(*.flv)|*.flv|All Files (*.*)|*.*||"},
    {432, "Main"},
    {433, "Auxiliary"},
    {443, "No current scene."},
    {444, "Another effect settings with the name %s already exists, would you like to replace it?"},
    {445, "Failed to save element effect settings."},
    {446, "If the elements which you want to apply settings to has been added effect, applying settings will "
          "change the common configuration of the original effect, continue?"},
    {447, "Failed to apply effect settings for element, please check if application has been installed correctly."},
    {448, "Failed to create preview file."},
    {449, "Please select the element to which you want to apply the effect or motion path."},
    {453, "Please select an effect settings."},
    {454, "The Flash Player that comes with Tavisto is not installed. Tavisto can not run properly without "
          "Flash Player: movies can not be tested or previewed until Tavisto is installed again."},
    {457, "Do not show this prompt again"},
    {458, "Failed set data to clipboard."},
    {459, "Failed get data from clipboard."},
    {460, "Failed to save the document."},
    {461, "Failed to import this file. Please make sure the file exists and the format is correct."},
    {462, "Failed to initialize this template."},
    {463, "Can not save this type of element as file."},
    {464, "Failed to export resource."},
    {465, "Failed to export the movie."},
    {466, "Please enter the effect settings name."},
    {467, "Failed to create motion path. Please check if the program has been installed correctly."},
    {468, "Another scene with the name you specified already exists."},
    {469, "Please enter the scene name."},
    {478, "Component"},
    {479, "Save as default"},
    {480, "Default\nRed\nGreen\nBlue\nYellow\nPurple\nCustom..."},
    {492, "Drag to set display ratio"},
    {496, "Total frame number exceeds 65535!"},
    {497, "Properties"},
    {498, "Flip Album"},
    {499, "Auxiliary Scene"},
    {500, "Action"},
    {501, "Line"},
    {502, "Fill"},
    {503, "Format"},
    {504, "Parameters"},
    {505, "Color Transform"},
    {507, "Advanced"},
    {508, "The specified name already exists!"},
    {509, "Export"},
    {510, "Flash Movie (*.swf)|*.swf|AVI movie (*.avi)|*.avi|Animated GIF (*.gif)|*.gif||"},
    {511, "Unsupported file type!"},
    {512, "Uncompressed"},
    {513, "Mono"},
    {514, "Stereo"},
    {515, "Failed to create the AVI file!"},
    {516, "Building effects..."},
    {517, "Do you want to stop the exporting?"},
    {518, "Confirm"},
    {519, "Exporting GIF..."},
    {520, "Effect Settings"},
    {521, "Visit Resource"},
    {522, "https://tavisto.example.org/download/resources.zip"},
    {523, "Default"},
    {524, "Local"},
    {525, "Web Site"},
    {526, "User Interface"},
    {527, "Banner"},
    {528, "Create animated Flash banner"},
    {529, "All Colors"},
    {530, "All Sizes"},
    {531, "Total:  %d"},
    {542, "X Position"},
    {543, "Y Position"},
    {544, "Width"},
    {545, "Height"},
    {546, "Height in Percent"},
    {547, "Width in Percent"},
    {548, "Skew Horizontally"},
    {549, "Skew Vertically"},
    {550, "Constrain Size"},
    {551, "Constrain Angle"},
    {567, "Exporting AVI..."},
    {5017, "There is a new version of %s available.\r\n\r\nYour version: %s (Build %s)\r\nLatest version: %s "
           "(Build %s)\r\n\r\nWould you like to upgrade now?"},
    {5018, "You are using the most recent version of %s. There is no new version available at this time."},
    {5019, "A connection to the update server could not be established [0x%08x]. Check your Internet connection "
           "and then try again."},
    {5020, "Failed to get the update information. Please check if the software has been installed correctly."},
    {8005, "Up|Over|Down|Hit"},
    {8012, "Select Image"},
    {8013, "Select Shape"},
    {8015, "Select Sound"},
    {8016, "Frames"},
    {8017, "Sounds"},
    {8018, "%s\nDimensions: %s\nSize: %.1f KB"},
    {8021, "%s\nDuration: %s \nSize: %.1f KB"},
    {8023, "Unnamed Text"},
    {8024, "Unnamed Shape"},
    {8025, "Unnamed Sound"},
    {8026, "[Unnamed Image]"},
    {8027, "[Unnamed Shape]"},
    {8028, "[Unnamed Button]"},
    {8029, "[Unnamed Sound]"},
    {8031, "Stock Resources"},
    {8032, "You must select a resource."},
    {8036, "Goto Special Folder"},
    {8045, "Image"},
    {8046, "Shape"},
    {8047, "Button"},
    {8048, "Sound"},
    {8049, "Can't change the file name extension"},
    {8050, "Invalid file name"},
    {8055, "Select Sound"},
    {8056, "Edit Shape"},
    {8058, "Select Movie Clip"},
    {8063, "None"},
    {8064, "[Unnamed]"},
    {8065, "Play Sound"},
    {8067, "mono"},
    {8068, "stereo"},
    {8069, "Please select an element and click \"Add Effect\" to add animated effects."},
    {32784, "Publish the movie\nPublish"},
    {32798, "Preview the movie\nPreview"},
    {32961, "Export the movie to a file\nExport Movie"},
    {33422, "Select and transform elements\nTransform Tool"},
    {33423, "Reshape the outline of a shape\nReshape Tool"},
    {33424, "Draw straight lines\nLine Tool"},
    {33425, "Draw freehand lines\nPencil Tool"},
    {33426, "Draw ovals and circles\nOval Tool"},
    {33427, "Create text\nText Tool"},
    {33428, "Draw rectangles, rounded rectangles, polygons and stars\nRectangle Tool"},
    {33429, "Draw curves with the pen\nPen Tool"},
    {40001, "Please enter a name for this browser."},
    {50001, "Directory \"%s\" does not exist. Would you like to create it now?"},
    {50002, "Failed to create directory:\r\n%s"},
    {57344, "Vandrel Tavisto"},
    {57345, "For Help, press F1"},
    {57600, "Create a new document\nNew"},
    {57601, "Open an existing document\nOpen"},
    {57603, "Save the active document\nSave"},
    {57634, "Copy the selection and put it on the Clipboard\nCopy"},
    {57635, "Cut the selection and put it on the Clipboard\nCut"},
    {57637, "Insert Clipboard contents\nPaste"},
    {57643, "Undo the last action\nUndo"},
    {57644, "Redo the previously undone action\nRedo"},
    {60001, "Undo 1 Action"},
    {60002, "Redo 1 Action"},
    {60003, "Undo %d Actions"},
    {60004, "Redo %d Actions"},
    {63018, "Sorry, Flash Screen Video format is not supported."},
    {63019, "Video: %s"},
    {63020, "Please select a folder."},
};

// Find depends on this order, so a misplaced entry stops the build instead of making some ids
// impossible to look up. The test is strict, so a repeated id fails too: a second 116 after 116 is
// refused just as 116 after 117 is.
static_assert(IsStrictlyAscending(kAppStrings), "the string table must stay in ascending id order");

// Holds only a span over kAppStrings, not a copy of the entries. Being constexpr, it is ready
// before any run-time initializer, so a global object elsewhere may already load strings while it
// is being constructed.
constexpr CStringTable kAppTable{kAppStrings};

}  // namespace

// Returns the pointer stored in the entry without copying it, so the text lives as long as the
// entries the table was built over. For the program's own table these are string literals, which
// last for the whole run and must not be freed or written to.
const char* CStringTable::Find(unsigned id) const {
    // lower_bound gives the first entry whose id is not below the wanted one. The comparison takes
    // an entry on the left and a bare id on the right, so no dummy entry has to be built for the
    // search.
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), id,
                               [](const StringTableEntry& e, unsigned key) { return e.id < key; });
    // The search also lands somewhere for an id that is not in the table, so the id is compared
    // again. For 104 it stops at entry 105, which differs, and the result is null. For 70000 it
    // reaches the end, which must be tested first because there is no entry there to read.
    return it != m_entries.end() && it->id == id ? it->text : nullptr;
}

// Gives code that works with a CStringTable the program's table through the same interface as a
// plug-in's own one. The reference stays valid for the whole run.
const CStringTable& GetAppStringTable() { return kAppTable; }

// The null result for an unknown id is passed on as it is. SplitStringItems and FormatTextV accept
// it, but code that uses the pointer directly has to test it first.
const char* LoadStringText(unsigned id) { return kAppTable.Find(id); }

// Copies the text, so the caller may change the result freely. An unknown id and an entry with an
// empty text look alike here; LoadStringText is the call that tells them apart.
std::string LoadStringId(unsigned id) {
    const char* text = LoadStringText(id);
    // The test is needed because a std::string must not be built from a null pointer.
    return text ? text : std::string();
}

// The position of an item in the list follows the order in the table text, so reordering the parts
// of an entry changes what each index means to its callers. Id 142 gives "Window", "Opaque
// Windowless" and "Transparent Windowless" at 0, 1 and 2. Only newlines separate: id 8005,
// "Up|Over|Down|Hit", comes back as one item.
std::vector<std::string> LoadStringItems(unsigned id) { return SplitStringItems(LoadStringText(id)); }

// Walks the text from newline to newline, so a text with n newlines gives n + 1 items. Only '\n'
// is removed; in a text with "\r\n" breaks the '\r' stays at the end of the item before it.
std::vector<std::string> SplitStringItems(const char* data) {
    std::vector<std::string> items;
    // Null is folded into the empty text here, so the next test covers both cases.
    const std::string text = data ? data : "";
    // Without this return the loop would push one empty item for an empty text, and a caller would
    // see a list of one instead of none.
    if (text.empty()) return items;
    std::size_t start = 0;
    // The end test sits in the middle of the loop, after the push, because the last part has no
    // newline behind it and must still be added.
    for (;;) {
        std::size_t end = text.find('\n', start);
        // The count is the distance to the newline, or npos for the last part, which substr reads
        // as "up to the end". In "A\n\nB" the second round has start and end both at 2, so the
        // count is 0 and the empty part is kept.
        items.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        // Steps over the newline itself. After a trailing newline start equals the text's size,
        // which find and substr both accept: "A\n" sets start to 2, and the next round adds an
        // empty item and ends.
        start = end + 1;
    }
    return items;
}

// Toolbar entries hold a longer description, a newline and then the short tip. Id 57600, "Create a
// new document\nNew", gives "New".
std::string LoadToolTipText(unsigned id) {
    const std::string text = LoadStringId(id);
    const std::size_t newline = text.find('\n');
    // A text with one part has no tip, so the result is empty and not the whole text: id 105,
    // "Options", gives "". An unknown id ends here as well, since LoadStringId turned it into an
    // empty text.
    if (newline == std::string::npos) return {};
    // The tip ends at a second newline if there is one: in "A\nB\nC" the newlines are at 1 and 3,
    // the count is 3 - 1 - 1 = 1 and the result is "B". Without a second newline find gives npos,
    // and npos less a small number is still far beyond the text's length, so substr stops at the
    // end of the text.
    return text.substr(newline + 1, text.find('\n', newline + 1) - newline - 1);
}

// Uses the strict decoder of text.cpp, so a character above U+FFFF becomes a surrogate pair and
// malformed bytes in a table text would show as U+FFFD.
std::u16string LoadStringWide(unsigned id) { return Utf8ToUtf16(LoadStringId(id)); }

// Every formatting call of the string table passes through here, so they all follow the same
// rules. The arguments must match the conversions in number, order and type, which the compiler
// cannot check for a format chosen at run time: id 231 needs a string, two ints and a double.
// After the call args is used up; the caller still owns it and must call va_end on it.
std::string FormatTextV(const char* format, va_list args) { return VFormatC(format, args); }

// Turns the argument list that the FormatText template passes into the va_list that FormatTextV
// takes. Values come through the ellipsis with the usual promotions, so a float arrives as a
// double and a char as an int. A std::string arrives as its c_str() pointer, which stays valid
// because the caller's string outlives this call.
std::string string_table_detail::FormatUnchecked(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The result is kept in a local because va_end has to run in this function, after the
    // arguments are read and before it returns.
    std::string out = FormatTextV(format, args);
    va_end(args);
    return out;
}

// For callers that already hold a va_list; FormatStringId does the same for plain arguments. An
// unknown id hands a null format on to FormatTextV. A caller that wants to format the same
// arguments twice has to take a va_copy before the first call.
std::string FormatStringIdV(unsigned id, va_list args) { return FormatTextV(LoadStringText(id), args); }
