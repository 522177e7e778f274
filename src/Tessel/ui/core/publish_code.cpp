/*
 * Builds the HTML that embeds a movie, and does the profile, file and encoding work around it.
 * Options are positions into kLists; GeneratePublishHtml turns them, the movie and the hosts into
 * code without reading the profile itself. PublishHtmlPage wraps that code in a document whose
 * script CopyPlayerFiles places beside the page. DecodeHtmlFile records how a file was encoded,
 * and EncodeHtmlFile needs those flags to write the text back the same way. Apart from the
 * application profile and the files copied, the functions share no state.
 */
#include "Tessel/ui/core/publish_code.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "Tessel/model/document/colors.h"
#include "platform/profile.h"
#include "platform/string_table.h"

namespace {
// The array is sized for the longest list, so shorter lists end in null pointers. Positions must
// be checked against size, not against the array's length.
struct ListInfo {
    unsigned stringId;
    int defaultPosition;
    const char* key;
    std::array<const char*, 9> values;
    int size;
};

// Indexed by PublishList, so the rows follow that enum. The profile stores positions, not values:
// reordering a row's values would change what saved settings mean. The defaults equal the initial
// values in CPublishHtmlOptions, for example position 4, "high", for quality.
const ListInfo kLists[kListCount] = {
    {141, 4, "quality", {"low", "autolow", "autohigh", "medium", "high", "best"}, 6},
    {142, 0, "wmode", {"", "opaque", "transparent"}, 3},
    {143, 0, "scale", {"", "noborder", "exactfit", "noscale"}, 4},
    {144, 0, "align", {"middle", "left", "top", "right", "bottom"}, 5},
    {145, 4, "salign", {"lt", "l", "lb", "t", "", "b", "rt", "r", "rb"}, 9},
};

int ReadPosition(CProfile& profile, PublishList list) {
    const ListInfo& info = kLists[list];
    int value = profile.GetProfileInt(kPublishHtmlSection, info.key, info.defaultPosition);
    // For quality, with 6 entries, a stored 9 or -1 reads as 4.
    return value >= 0 && value < info.size ? value : info.defaultPosition;
}

// Both paths start with a slash, because AddressAttribute strips the slashes at the end of the
// host.
const char kCodebasePath[] = "/pub/shockwave/cabs/flash/swflash.cab#version=6,0,0,0";
const char kPlayerPagePath[] = "/go/getflashplayer";

// A host given in the profile counts only as a full web address; anything
// else would make the paths relative to the page's own server.
bool IsAbsoluteHost(std::string_view host) {
    // Only the host is lowered, so the scheme passed in must be lower case. A host that is nothing
    // but the scheme is refused, since something must follow it.
    auto startsWith = [&](std::string_view scheme) {
        if (host.size() <= scheme.size()) return false;
        for (std::size_t i = 0; i < scheme.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(host[i])) != scheme[i]) return false;
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

// ` name="host+path"`, or nothing when the host is no full address.
std::string AddressAttribute(const char* name, const std::string& host, const char* path) {
    if (!IsAbsoluteHost(host)) return {};
    std::string base = host;
    while (!base.empty() && base.back() == '/') base.pop_back();
    // The leading space belongs to the attribute, so a caller can insert the result straight into
    // a tag and an omitted attribute leaves no gap.
    return std::string(" ") + name + "=\"" + EscapeHtmlAttribute(base + path) + "\"";
}

// The value is escaped here, so callers pass it raw. The name is not escaped and must be a plain
// literal.
std::string Param(const char* name, std::string_view value) {
    return std::string("\t<param name=\"") + name + "\" value=\"" + EscapeHtmlAttribute(value) + "\">\r\n";
}

// The number of bytes of the UTF-8 sequence at i, 0 when none is there.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // The caller must keep i below text.size(), as the lead byte is read without a check.
    unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    // Continuation bytes (0x80 to 0xBF), the leads 0xC0 and 0xC1 that could only start overlong
    // forms, and leads above 0xF4 get length 0.
    std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    // Must come before the loop, which would otherwise read past the end of a sequence cut off by
    // the end of the text.
    if (length == 0 || i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // The loop has already limited the second byte to 0x80..0xBF, so one bound per lead is enough.
    // ED A0 80, for instance, would be the surrogate U+D800 and is refused.
    unsigned char second = byte(i + 1);
    if (lead == 0xE0 && second < 0xA0) return 0;  // overlong
    if (lead == 0xED && second > 0x9F) return 0;  // surrogates
    if (lead == 0xF0 && second < 0x90) return 0;  // overlong
    if (lead == 0xF4 && second > 0x8F) return 0;  // above U+10FFFF
    return length;
}

bool IsValidUtf8(std::string_view text) {
    // Each round advances by at least one byte, so the loop ends. Empty text counts as valid.
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// Windows-1252's characters for 0x80..0x9F (0 where the code page has none:
// those bytes stand for the C1 control of the same number).
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t Cp1252ToUnicode(unsigned char byte) {
    // 0x80 gives U+20AC. 0x81 has no entry and stays U+0081, and 0xE9 lies outside the table and
    // stays U+00E9.
    if (byte >= 0x80 && byte <= 0x9F && kCp1252High[byte - 0x80] != 0) return kCp1252High[byte - 0x80];
    return byte;
}

// Expects a valid code point and does not check for surrogates. U+20AC takes the three-byte branch
// and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The length must be the non-zero result of Utf8SequenceLength for the same position, because the
// default case reads four bytes. E2 82 AC gives 2 << 12 | 2 << 6 | 0x2C, which is U+20AC.
char32_t DecodeUtf8At(std::string_view text, std::size_t i, std::size_t length) {
    auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(text[k])); };
    switch (length) {
    case 1: return byte(i);
    case 2: return ((byte(i) & 0x1F) << 6) | (byte(i + 1) & 0x3F);
    case 3: return ((byte(i) & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
    default:
        return ((byte(i) & 0x07) << 18) | ((byte(i + 1) & 0x3F) << 12) | ((byte(i + 2) & 0x3F) << 6) |
               (byte(i + 3) & 0x3F);
    }
}
}  // namespace

unsigned PublishListStringId(PublishList list) { return kLists[list].stringId; }
int PublishListSize(PublishList list) { return kLists[list].size; }
const char* PublishListValue(PublishList list, int position) {
    const ListInfo& info = kLists[list];
    // Falling back to the default keeps the result from being null, since the slots below size are
    // filled in each list.
    if (position < 0 || position >= info.size) position = info.defaultPosition;
    return info.values[static_cast<std::size_t>(position)];
}

// Entries missing from the profile give the same values as a fresh CPublishHtmlOptions. For the
// check boxes any number but 0 reads as true.
CPublishHtmlOptions LoadPublishHtmlOptions() {
    CProfile& profile = GetAppProfile();
    CPublishHtmlOptions options;
    options.quality = ReadPosition(profile, kListQuality);
    options.wmode = ReadPosition(profile, kListWindowMode);
    options.scale = ReadPosition(profile, kListScale);
    options.align = ReadPosition(profile, kListHtmlAlign);
    options.salign = ReadPosition(profile, kListFlashAlign);
    options.pause = profile.GetProfileInt(kPublishHtmlSection, "pause", 0) != 0;
    options.loop = profile.GetProfileInt(kPublishHtmlSection, "loop", 1) != 0;
    options.deviceFont = profile.GetProfileInt(kPublishHtmlSection, "devicefont", 0) != 0;
    options.menu = profile.GetProfileInt(kPublishHtmlSection, "menu", 1) != 0;
    return options;
}

// The list keys are spelt out here but come from kLists when loading, so the two must agree.
// Positions are written unchecked; ReadPosition deals with bad ones.
void SavePublishHtmlOptions(const CPublishHtmlOptions& options) {
    CProfile& profile = GetAppProfile();
    profile.WriteProfileInt(kPublishHtmlSection, "quality", options.quality);
    profile.WriteProfileInt(kPublishHtmlSection, "wmode", options.wmode);
    profile.WriteProfileInt(kPublishHtmlSection, "scale", options.scale);
    profile.WriteProfileInt(kPublishHtmlSection, "salign", options.salign);
    profile.WriteProfileInt(kPublishHtmlSection, "align", options.align);
    profile.WriteProfileInt(kPublishHtmlSection, "pause", options.pause ? 1 : 0);
    profile.WriteProfileInt(kPublishHtmlSection, "loop", options.loop ? 1 : 0);
    profile.WriteProfileInt(kPublishHtmlSection, "devicefont", options.deviceFont ? 1 : 0);
    profile.WriteProfileInt(kPublishHtmlSection, "menu", options.menu ? 1 : 0);
}

int LoadClipboardFormat() {
    int format = GetAppProfile().GetProfileInt(kPublishCodeSection, "Clipboard Format", 0);
    // The range is that of LineEndingKind, so the result fits ConvertLineEndings.
    return std::clamp(format, 0, 2);
}

void SaveClipboardFormat(int format) {
    GetAppProfile().WriteProfileInt(kPublishCodeSection, "Clipboard Format", std::clamp(format, 0, 2));
}

void PublishCodeSize(const CPublishMovie& movie, std::uint32_t& width, std::uint32_t& height) {
    width = movie.width;
    height = movie.height;
    if (!movie.album) return;
    // For an album movie of 300 by 200 with pages of 650 by 500, the width is max(650, 700) = 700
    // and the height max(500, 320) = 500.
    width = std::max(movie.pageWidth, 2u * movie.width + 100u);
    height = std::max(movie.pageHeight, movie.height + 120u);
}

// The hosts come back as stored. Whether one is a full address is decided in AddressAttribute,
// when the code is generated.
CPublishHosts LoadPublishHosts() {
    CProfile& profile = GetAppProfile();
    return {profile.GetProfileString(kPublishHtmlSection, "Codebase Host", ""),
            profile.GetProfileString(kPublishHtmlSection, "Player Page Host", "")};
}

// One pass over the input, so the ampersands it inserts are not escaped again, but text that is
// already escaped would be: "&amp;" becomes "&amp;amp;". Single quotes pass unchanged, which is
// why the value must stand in double quotes.
std::string EscapeHtmlAttribute(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// Encodes a file name, not a path, since a slash is encoded too. A character of several UTF-8
// bytes gives one group per byte: C3 A9 becomes %C3%A9.
std::string PercentEncode(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // Without the unsigned cast a byte above 0x7F could be negative and index kHex out of
        // range.
        auto byte = static_cast<unsigned char>(c);
        bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                     byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

std::string GeneratePublishHtml(const CPublishMovie& movie, const CPublishHtmlOptions& options,
                                const CPublishHosts& hosts) {
    std::uint32_t width = 0, height = 0;
    PublishCodeSize(movie, width, height);
    const std::string w = std::to_string(width), h = std::to_string(height);
    // The name is needed in two forms: escaped text for the id and name attributes, and a
    // percent-encoded address for loading the movie. "my film.swf" stays readable in the first and
    // becomes "my%20film.swf" in the second.
    const std::string name = EscapeHtmlAttribute(movie.name);
    const std::string source = PercentEncode(movie.name);
    const std::string quality = PublishListValue(kListQuality, options.quality);
    const std::string color = ColorToHtmlString(movie.color);
    const std::string align = PublishListValue(kListHtmlAlign, options.align);

    // Collects only the parameters for settings that have something to say. The check boxes are
    // written when they differ from their defaults, and pause appears inverted, as play set to
    // false.
    std::string optional;
    if (*PublishListValue(kListWindowMode, options.wmode)) optional += Param("wmode", PublishListValue(kListWindowMode, options.wmode));
    if (*PublishListValue(kListScale, options.scale)) optional += Param("scale", PublishListValue(kListScale, options.scale));
    if (*PublishListValue(kListFlashAlign, options.salign)) optional += Param("salign", PublishListValue(kListFlashAlign, options.salign));
    if (options.pause) optional += Param("play", "false");
    if (!options.menu) optional += Param("menu", "false");
    if (!options.loop) optional += Param("loop", "false");
    if (options.deviceFont) optional += Param("devicefont", "true");

    std::string code;
    code += "<object classid=\"clsid:d27cdb6e-ae6d-11cf-96b8-444553540000\"" +
            AddressAttribute("codebase", hosts.codebase, kCodebasePath) + " width=\"" + w + "\" height=\"" + h +
            "\" id=\"" + name + "\" align=\"" + align + "\">\r\n";
    code += Param("allowScriptAccess", "sameDomain");
    code += Param("movie", source);
    code += Param("quality", quality);
    code += Param("bgcolor", color);
    code += optional;
    // The embed is nested in the object as the fallback for browsers that do not handle the
    // object. It takes no closing tag in HTML.
    code += "\t<embed src=\"" + EscapeHtmlAttribute(source) + "\" quality=\"" + quality + "\" bgcolor=\"" + color +
            "\" width=\"" + w + "\" height=\"" + h + "\" name=\"" + name + "\" align=\"" + align +
            "\" allowScriptAccess=\"sameDomain\" type=\"application/x-shockwave-flash\"" +
            AddressAttribute("pluginspage", hosts.playerPage, kPlayerPagePath) + ">\r\n";
    code += "</object>\r\n";
    return code;
}

std::string PublishHtmlPage(std::string_view code, std::string_view movieName, bool pauseAtStart) {
    std::string_view title = movieName;
    // A name that is only ".swf" keeps its text, so the title does not end up empty. The
    // comparison ignores case, so "Film.SWF" gives "Film".
    if (title.size() > 4) {
        std::string_view extension = title.substr(title.size() - 4);
        if (extension[0] == '.' && std::tolower(static_cast<unsigned char>(extension[1])) == 's' &&
            std::tolower(static_cast<unsigned char>(extension[2])) == 'w' &&
            std::tolower(static_cast<unsigned char>(extension[3])) == 'f')
            title.remove_suffix(4);
    }
    std::string page = "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>";
    page += EscapeHtmlAttribute(title);
    page += "</title>\r\n";
    // The player reads its settings from here when its script runs.
    page += "<script>\r\nwindow.RufflePlayer = window.RufflePlayer || {};\r\n";
    page += pauseAtStart ? "window.RufflePlayer.config = { autoplay: \"off\" };\r\n"
                         : "window.RufflePlayer.config = { autoplay: \"on\", unmuteOverlay: \"hidden\" };\r\n";
    page += "</script>\r\n<script src=\"";
    page += kPlayerScript;
    page += "\"></script>\r\n</head>\r\n<body>\r\n";
    // The code is markup and goes in unescaped, unlike the title.
    page += code;
    if (!code.empty() && code.back() != '\n') page += "\r\n";
    page += "</body>\r\n</html>\r\n";
    return page;
}

// Looks for the same constant PublishHtmlPage writes. It is a plain search, so a mention anywhere
// in the text counts and a different spelling of the path does not.
bool PageLoadsPlayer(std::string_view text) { return text.find(kPlayerScript) != std::string_view::npos; }

bool IsPlayerFile(std::string_view name) {
    auto endsWith = [&](std::string_view end) {
        return name.size() > end.size() && name.substr(name.size() - end.size()) == end;
    };
    // The suffixes are case-sensitive and must end the name, so "ruffle.js.map" is left out. The
    // rfind from position 0 is a test for the prefix, which also takes names such as
    // "LICENSE_MIT".
    return endsWith(".js") || endsWith(".wasm") || name.rfind("LICENSE", 0) == 0;
}

bool CopyPlayerFiles(const std::filesystem::path& player, const std::filesystem::path& pageFolder,
                     std::string& error) {
    namespace fs = std::filesystem;
    const fs::path target = pageFolder / kPlayerFolderName;
    std::error_code ec;
    // Checked before anything is created, so a missing player leaves the page's folder untouched.
    if (player.empty() || !fs::is_regular_file(player / "ruffle.js", ec)) {
        error = (target / "ruffle.js").string() +
                ": the movie player is not installed (TESSEL_RUFFLE_DIR or share/tavisto/ruffle)";
        return false;
    }
    fs::create_directories(target, ec);
    // The folder's existence decides, not the result of creating it, since a folder left by an
    // earlier save is fine.
    if (!fs::is_directory(target, ec)) {
        error = target.string() + ": " + (ec ? ec.message() : std::string("not a folder"));
        return false;
    }
    fs::directory_iterator it(player, ec);
    // Advancing with increment(ec) reports a read error through ec instead of throwing. The error
    // ends the loop and is reported after it.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& from = it->path();
        const fs::path to = target / from.filename();
        if (!IsPlayerFile(from.filename().string()) || !fs::is_regular_file(from, ec)) continue;
        // A copy from an earlier save stays (the player's module names
        // change with their contents; its other files keep their size and
        // date until the player is installed anew).
        std::error_code info;
        // These checks use their own error code: if a size or date cannot be read, the file is
        // copied rather than the whole run stopped.
        const std::uintmax_t size = fs::file_size(from, info);
        const fs::file_time_type time = fs::last_write_time(from, info);
        // A player file with another size, or with a later date than its copy, is copied again.
        if (!info && fs::is_regular_file(to, info) && fs::file_size(to, info) == size &&
            fs::last_write_time(to, info) >= time && !info)
            continue;
        if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec)) {
            error = to.string() + ": " + ec.message();
            std::error_code ignored;
            // Removes only the file that failed; those copied before it stay. The separate error
            // code keeps a failed removal from mattering.
            fs::remove(to, ignored);
            return false;
        }
    }
    if (ec) {
        error = player.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// The first LF decides for the whole text, so "a\nb\r\n" counts as LF. The test for position 0
// prevents a read before the start.
int DetectLineEnding(std::string_view text) {
    std::size_t lf = text.find('\n');
    if (lf != std::string_view::npos) {
        if (lf == 0 || text[lf - 1] != '\r') return kLineEndingLf;
        return kLineEndingCrLf;
    }
    std::size_t cr = text.find('\r');
    if (cr != std::string_view::npos) return kLineEndingCr;
    // Text without a line break counts as CR LF, the ending the generated code uses.
    return kLineEndingCrLf;
}

// Relies on CR LF input, where dropping one character leaves the other: "a\r\nb" becomes "a\nb" or
// "a\rb". Text with bare LFs would lose its line breaks under the CR format. Other format values
// return the code unchanged.
std::string ConvertLineEndings(std::string_view code, int format) {
    std::string out(code);
    if (format == kLineEndingLf) std::erase(out, '\r');
    if (format == kLineEndingCr) std::erase(out, '\n');
    return out;
}

CHtmlFileText DecodeHtmlFile(std::string_view bytes) {
    CHtmlFileText file;
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        file.bom = true;
        bytes.remove_prefix(3);
    }
    // Plain ASCII and an empty file pass as UTF-8, so windows1252 stays false for them.
    if (IsValidUtf8(bytes)) {
        file.text.assign(bytes);
        return file;
    }
    // Not UTF-8: the bytes keep their meaning in Windows-1252 (a byte
    // order mark then was no mark but three characters).
    if (file.bom) {
        file.bom = false;
        // Steps back over the three bytes removed above. They are still there, because
        // remove_prefix moved only the view and not the data.
        bytes = std::string_view(bytes.data() - 3, bytes.size() + 3);
    }
    file.windows1252 = true;
    for (char c : bytes) AppendUtf8(file.text, Cp1252ToUnicode(static_cast<unsigned char>(c)));
    return file;
}

bool EncodeWindows1252(std::string_view text, std::string& out, bool strict) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            if (strict) return false;
            out += '?';
            // Moves on by a single byte, so reading can pick up again at the next valid sequence;
            // each bad byte gives one question mark.
            ++i;
            continue;
        }
        char32_t c = DecodeUtf8At(text, i, length);
        i += length;
        // These code points equal their byte. U+0081 goes out as 0x81, but U+0080 does not pass
        // here, because byte 0x80 already means U+20AC.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF) || (c >= 0x80 && c <= 0x9F && kCp1252High[c - 0x80] == 0)) {
            out += static_cast<char>(c);
            continue;
        }
        // The zeros marking unused slots cannot match, as c is at least 0x80 here. U+2122 is found
        // at index 25 and becomes 0x99.
        auto found = std::find(kCp1252High.begin(), kCp1252High.end(), c);
        if (found != kCp1252High.end()) {
            out += static_cast<char>(0x80 + (found - kCp1252High.begin()));
            continue;
        }
        // On failure, out keeps what was appended so far, so a strict caller must discard it.
        if (strict) return false;
        // U+4E2D, for example, becomes "&#20013;".
        out += "&#" + std::to_string(static_cast<std::uint32_t>(c)) + ";";
    }
    return true;
}

std::string EncodeHtmlFile(const CHtmlFileText& file) {
    std::string out;
    if (!file.windows1252) {
        if (file.bom) out = "\xEF\xBB\xBF";
        out += file.text;
        return out;
    }
    // The result can be ignored, since without strict the function returns true for any text.
    EncodeWindows1252(file.text, out, false);
    return out;
}

std::size_t EditorLength(std::string_view text) {
    std::size_t length = text.size();
    // Written as i + 1 < size because size() - 1 would wrap around for an empty text. "a\r\nb" has
    // four bytes and counts as 3.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '\r' && text[i + 1] == '\n') --length;
    return length;
}
