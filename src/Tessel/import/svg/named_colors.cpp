/*
 * Keeps the process-wide map from colour names to packed RGB values and fills it from
 * profile-style text. LoadNamedColors picks the source: the program folder's file, then the user
 * folder's file, then the built-in table, which it also tries to save as a file. Text goes through
 * CProfileText, which splits it into sections and keys, and ParseColorTable, which follows the
 * numbered names to their component sections. UseText and UseBuiltIn replace the table and record
 * what it was made from, so the two must change together. LookupNamedColor reads what the last
 * load left, so a load has to come first.
 */
#include "Tessel/import/svg/named_colors.h"

#include <cstdlib>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"

namespace {

struct BuiltInColor {
    const char* name;
    int red, green, blue;
};

// The keywords in the order that numbers them in the file.
constexpr BuiltInColor kBuiltInColors[] = {
    {"aliceblue", 240, 248, 255},
    {"lightpink", 255, 182, 193},
    {"antiquewhite", 250, 235, 215},
    {"lightsalmon", 255, 160, 122},
    {"aqua", 0, 255, 255},
    {"lightseagreen", 32, 178, 170},
    {"aquamarine", 127, 255, 212},
    {"lightskyblue", 135, 206, 250},
    {"azure", 240, 255, 255},
    {"lightslategray", 119, 136, 153},
    {"beige", 245, 245, 220},
    {"lightslategrey", 119, 136, 153},
    {"bisque", 255, 228, 196},
    {"lightsteelblue", 176, 196, 222},
    {"black", 0, 0, 0},
    {"lightyellow", 255, 255, 224},
    {"blanchedalmond", 255, 235, 205},
    {"lime", 0, 255, 0},
    {"blue", 0, 0, 255},
    {"limegreen", 50, 205, 50},
    {"blueviolet", 138, 43, 226},
    {"linen", 250, 240, 230},
    {"brown", 165, 42, 42},
    {"magenta", 255, 0, 255},
    {"burlywood", 222, 184, 135},
    {"maroon", 128, 0, 0},
    {"cadetblue", 95, 158, 160},
    {"mediumaquamarine", 102, 205, 170},
    {"chartreuse", 127, 255, 0},
    {"mediumblue", 0, 0, 205},
    {"chocolate", 210, 105, 30},
    {"mediumorchid", 186, 85, 211},
    {"coral", 255, 127, 80},
    {"mediumpurple", 147, 112, 219},
    {"cornflowerblue", 100, 149, 237},
    {"mediumseagreen", 60, 179, 113},
    {"cornsilk", 255, 248, 220},
    {"mediumslateblue", 123, 104, 238},
    {"crimson", 220, 20, 60},
    {"mediumspringgreen", 0, 250, 154},
    {"cyan", 0, 255, 255},
    {"mediumturquoise", 72, 209, 204},
    {"darkblue", 0, 0, 139},
    {"mediumvioletred", 199, 21, 133},
    {"darkcyan", 0, 139, 139},
    {"midnightblue", 25, 25, 112},
    {"darkgoldenrod", 184, 134, 11},
    {"mintcream", 245, 255, 250},
    {"darkgray", 169, 169, 169},
    {"mistyrose", 255, 228, 225},
    {"darkgreen", 0, 100, 0},
    {"moccasin", 255, 228, 181},
    {"darkgrey", 169, 169, 169},
    {"navajowhite", 255, 222, 173},
    {"darkkhaki", 189, 183, 107},
    {"navy", 0, 0, 128},
    {"darkmagenta", 139, 0, 139},
    {"oldlace", 253, 245, 230},
    {"darkolivegreen", 85, 107, 47},
    {"olive", 128, 128, 0},
    {"darkorange", 255, 140, 0},
    {"olivedrab", 107, 142, 35},
    {"darkorchid", 153, 50, 204},
    {"orange", 255, 165, 0},
    {"darkred", 139, 0, 0},
    {"orangered", 255, 69, 0},
    {"darksalmon", 233, 150, 122},
    {"orchid", 218, 112, 214},
    {"darkseagreen", 143, 188, 143},
    {"palegoldenrod", 238, 232, 170},
    {"darkslateblue", 72, 61, 139},
    {"palegreen", 152, 251, 152},
    {"darkslategray", 47, 79, 79},
    {"paleturquoise", 175, 238, 238},
    {"darkslategrey", 47, 79, 79},
    {"palevioletred", 219, 112, 147},
    {"darkturquoise", 0, 206, 209},
    {"papayawhip", 255, 239, 213},
    {"darkviolet", 148, 0, 211},
    {"peachpuff", 255, 218, 185},
    {"deeppink", 255, 20, 147},
    {"peru", 205, 133, 63},
    {"deepskyblue", 0, 191, 255},
    {"pink", 255, 192, 203},
    {"dimgray", 105, 105, 105},
    {"plum", 221, 160, 221},
    {"dimgrey", 105, 105, 105},
    {"powderblue", 176, 224, 230},
    {"dodgerblue", 30, 144, 255},
    {"purple", 128, 0, 128},
    {"firebrick", 178, 34, 34},
    {"red", 255, 0, 0},
    {"floralwhite", 255, 250, 240},
    {"rosybrown", 188, 143, 143},
    {"forestgreen", 34, 139, 34},
    {"royalblue", 65, 105, 225},
    {"fuchsia", 255, 0, 255},
    {"saddlebrown", 139, 69, 19},
    {"gainsboro", 220, 220, 220},
    {"salmon", 250, 128, 114},
    {"ghostwhite", 248, 248, 255},
    {"sandybrown", 244, 164, 96},
    {"gold", 255, 215, 0},
    {"seagreen", 46, 139, 87},
    {"goldenrod", 218, 165, 32},
    {"seashell", 255, 245, 238},
    {"gray", 128, 128, 128},
    {"sienna", 160, 82, 45},
    {"green", 0, 128, 0},
    {"silver", 192, 192, 192},
    {"greenyellow", 173, 255, 47},
    {"skyblue", 135, 206, 235},
    {"grey", 128, 128, 128},
    {"slateblue", 106, 90, 205},
    {"honeydew", 240, 255, 240},
    {"slategray", 112, 128, 144},
    {"hotpink", 255, 105, 180},
    {"slategrey", 112, 128, 144},
    {"indianred", 205, 92, 92},
    {"snow", 255, 250, 250},
    {"indigo", 75, 0, 130},
    {"springgreen", 0, 255, 127},
    {"ivory", 255, 255, 240},
    {"steelblue", 70, 130, 180},
    {"khaki", 240, 230, 140},
    {"tan", 210, 180, 140},
    {"lavender", 230, 230, 250},
    {"teal", 0, 128, 128},
    {"lavenderblush", 255, 240, 245},
    {"thistle", 216, 191, 216},
    {"lawngreen", 124, 252, 0},
    {"tomato", 255, 99, 71},
    {"lemonchiffon", 255, 250, 205},
    {"turquoise", 64, 224, 208},
    {"lightblue", 173, 216, 230},
    {"violet", 238, 130, 238},
    {"lightcoral", 240, 128, 128},
    {"wheat", 245, 222, 179},
    {"lightcyan", 224, 255, 255},
    {"white", 255, 255, 255},
    {"lightgoldenrodyellow", 250, 250, 210},
    {"whitesmoke", 245, 245, 245},
    {"lightgray", 211, 211, 211},
    {"yellow", 255, 255, 0},
    {"lightgreen", 144, 238, 144},
    {"yellowgreen", 154, 205, 50},
    {"lightgrey", 211, 211, 211},
};

// The longest value a profile read returns.
constexpr std::size_t kMaxProfileValue = 1023;
// Colour table files larger than this are not read.
constexpr std::uintmax_t kMaxColorTableBytes = 16u << 20;

// A function-local static, built on first use and empty until a load. It is replaced through
// UseText and UseBuiltIn, and emptied by LoadNamedColors when the user's file cannot be read.
NamedColorTable& Table()
{
    static NamedColorTable table;
    return table;
}

// Packs red into the low byte, green into the next and blue above it: tomato's 255, 99, 71 gives
// 0x4763FF. The masks keep out-of-range numbers from spilling into the neighbouring bytes, so 300
// becomes 44 and -1 becomes 255.
SvgColorRef MakeColor(long red, long green, long blue)
{
    return static_cast<SvgColorRef>((red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16);
}

std::string_view TrimBlanks(std::string_view text)
{
    // Carriage return counts as blank, so lines ending in CR LF lose the CR once the text is split
    // at LF.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A profile file as its reads see it: section and key names compare without
// regard to case, and the first of a repeated section or key is the one found.
class CProfileText {
public:
    // Splits the text once into m_sections, with section and key names in lower case; the getters
    // lower their arguments to match. A section header met again leads back to the same map, where
    // emplace ignores keys already there.
    explicit CProfileText(std::string_view text)
    {
        std::map<std::string, std::string>* section = nullptr;
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            std::string_view line = TrimBlanks(text.substr(0, end));
            // The last line may have no line feed; then end is npos, the line runs to the end of
            // the text and the rest is emptied, which ends the loop.
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            if (line.empty() || line.front() == ';')
                continue;
            if (line.front() == '[') {
                const std::size_t close = line.find(']');
                // For "[Colors]" close is 7, so the 6 characters from index 1 are the name.
                // Without a closing bracket the rest of the line is taken.
                const std::string name = LowerAscii(TrimBlanks(line.substr(1, close == std::string_view::npos ? line.npos : close - 1)));
                // Map nodes do not move, so the pointer stays valid while later sections are
                // added.
                section = &m_sections[name];
                continue;
            }
            const std::size_t equals = line.find('=');
            // Entries before the first header belong to no section and are dropped.
            if (!section || equals == std::string_view::npos)
                continue;
            std::string_view value = TrimBlanks(line.substr(equals + 1));
            // One pair of matching quotes is removed after trimming, so blanks inside the quotes
            // survive. The size test keeps a lone quote character from counting as both ends.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            section->emplace(LowerAscii(TrimBlanks(line.substr(0, equals))), std::string(value.substr(0, kMaxProfileValue)));
        }
    }

    // A missing section, a missing key and an empty value give the same empty string;
    // ParseColorTable takes that as the end of the name list.
    std::string GetString(std::string_view section, std::string_view key) const
    {
        const auto s = m_sections.find(LowerAscii(section));
        if (s == m_sections.end())
            return {};
        const auto k = s->second.find(LowerAscii(key));
        return k == s->second.end() ? std::string() : k->second;
    }

    // strtol reads a leading decimal number and stops at the first other character: "12abc" gives
    // 12, while empty text or text without a number gives 0.
    long GetInt(std::string_view section, std::string_view key) const
    {
        return std::strtol(GetString(section, key).c_str(), nullptr, 10);
    }

private:
    std::map<std::string, std::map<std::string, std::string>> m_sections;
};

// Returns true with the file's bytes in text, or false with text untouched. An empty file is a
// success, so it leads to an empty table and not to the next source.
bool ReadSmallFile(const std::filesystem::path& path, std::string& text)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > kMaxColorTableBytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // Read whole into a buffer of the file's size: the reader loads the file
    // every time it is made.
    std::string read(static_cast<std::size_t>(size), '\0');
    in.read(read.data(), static_cast<std::streamsize>(read.size()));
    // The file may have shrunk since its size was asked, so the string is cut to the bytes that
    // arrived.
    read.resize(static_cast<std::size_t>(in.gcount()));
    text = std::move(read);
    return true;
}

}  // namespace

const NamedColorTable& BuiltInNamedColors()
{
    static const NamedColorTable table = [] {
        NamedColorTable t;
        for (const BuiltInColor& c : kBuiltInColors)
            t.emplace(c.name, MakeColor(c.red, c.green, c.blue));
        return t;
    }();
    return table;
}

// Looks up Color0, Color1 and so on until a name is missing or empty: with Color0 and Color2 but
// no Color1, the first alone is taken. The name keeps its spelling as the table's key, though its
// section is found without regard to case.
NamedColorTable ParseColorTable(std::string_view text)
{
    const CProfileText profile(text);
    NamedColorTable table;
    for (int n = 0; n < 1000000; ++n) {
        const std::string name = profile.GetString("Colors", "Color" + std::to_string(n));
        if (name.empty())
            break;
        table.emplace(name, MakeColor(profile.GetInt(name, "Red"), profile.GetInt(name, "Green"),
                                      profile.GetInt(name, "Blue")));
    }
    return table;
}

// Writes the numbered list first and then a section per name, for example "Color0=aliceblue" and
// later "[aliceblue]" with Red=240, Green=248 and Blue=255. The numbers run without gaps because
// ParseColorTable stops at the first one missing.
std::string FormatBuiltInColorTable()
{
    std::string text = "[Colors]\n";
    int n = 0;
    for (const BuiltInColor& c : kBuiltInColors)
        text += "Color" + std::to_string(n++) + "=" + c.name + "\n";
    for (const BuiltInColor& c : kBuiltInColors) {
        text += std::string("[") + c.name + "]\n";
        text += "Red=" + std::to_string(c.red) + "\nGreen=" + std::to_string(c.green) + "\nBlue=" +
                std::to_string(c.blue) + "\n";
    }
    return text;
}

namespace {

// Where the table came from: a reader is made for every file, and the colour
// table file seldom changes between them, so the same text is parsed once.
struct LoadedFrom {
    // kNothing matches neither shortcut below, so the next load rebuilds the table.
    enum { kNothing, kBuiltIn, kText } kind = kNothing;
    std::string text;
};

LoadedFrom& Loaded()
{
    static LoadedFrom loaded;
    return loaded;
}

void UseText(std::string text)
{
    LoadedFrom& loaded = Loaded();
    if (loaded.kind == LoadedFrom::kText && loaded.text == text)
        return;
    // Parsing comes before the text is moved into the record, and an exception while parsing
    // leaves both table and record as they were.
    Table() = ParseColorTable(text);
    loaded = {LoadedFrom::kText, std::move(text)};
}

void UseBuiltIn()
{
    if (Loaded().kind == LoadedFrom::kBuiltIn)
        return;
    Table() = BuiltInNamedColors();
    Loaded() = {LoadedFrom::kBuiltIn, {}};
}

}  // namespace

void LoadNamedColors()
{
    std::string text;
    const std::filesystem::path programFile = std::filesystem::path(GetAppDirectory()) / kColorTableFileName;
    // A program-folder file that is missing, too large or unreadable sends the search on to the
    // user's folder.
    if (ReadSmallFile(programFile, text)) {
        UseText(std::move(text));
        return;
    }
    std::filesystem::path userFile;
    try {
        userFile = GetUserConfigDirectory() / kColorTableFileName;
    } catch (const std::exception&) {
        // Without a user folder there is nowhere to look or to write, so the built-in table is
        // used unsaved.
        UseBuiltIn();
        return;
    }
    std::error_code error;
    if (std::filesystem::exists(userFile, error)) {
        if (ReadSmallFile(userFile, text)) {
            UseText(std::move(text));
        } else {
            // The user's file is there but cannot be read: the table is left empty instead of
            // falling back. The record must be reset with it, or UseText could later take the
            // emptied table for the text it last parsed.
            Table().clear();
            Loaded() = {};
        }
        return;
    }
    // A folder that cannot be written still leaves a complete table.
    ReplaceFileContents(userFile, FormatBuiltInColorTable());
    UseBuiltIn();
}

SvgColorRef LookupNamedColor(const CParseString& name)
{
    CParseString key(name);
    key.Trim();
    const NamedColorTable& table = Table();
    const auto found = table.find(key.Str());
    // A result of 0 cannot be told from a listed black.
    return found == table.end() ? 0 : found->second;
}
