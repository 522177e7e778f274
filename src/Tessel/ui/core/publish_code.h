#pragma once
// The publish wizard's work without windows: the HTML code that embeds the
// movie, its option lists and profile values, the line endings of an HTML
// file and of the copied code, and the HTML file's bytes read and written
// back in their own encoding. No Qt here.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Profile sections of the wizard.
inline constexpr const char* kPublishSection = "Publish";
inline constexpr const char* kPublishHtmlSection = "Publish\\HTML";
inline constexpr const char* kPublishCodeSection = "Publish\\Code";
inline constexpr const char* kPublishInsertSection = "Publish\\Insert";

// The wizard's choice on its first page.
enum PublishChoice { kPublishExport = 0, kPublishInsert = 1, kPublishView = 2 };

// The line endings of a text: 0 CR LF, 1 LF only, 2 CR only.
enum LineEndingKind { kLineEndingCrLf = 0, kLineEndingLf = 1, kLineEndingCr = 2 };

// The positions chosen in the five option lists and the four check boxes.
struct CPublishHtmlOptions {
    int quality = 4;
    int wmode = 0;
    int scale = 0;
    int salign = 4;
    int align = 0;
    bool pause = false;
    bool loop = true;
    bool deviceFont = false;
    bool menu = true;
};

// The five lists, in the order of CPublishHtmlOptions.
enum PublishList { kListQuality, kListWindowMode, kListScale, kListHtmlAlign, kListFlashAlign, kListCount };
// The string id of a list's entries ("\n" between them) and its entries'
// count; the code value of an entry, empty where the entry writes no
// parameter.
unsigned PublishListStringId(PublishList list);
int PublishListSize(PublishList list);
const char* PublishListValue(PublishList list, int position);

// Read from and written to "Publish\HTML"; positions outside their list
// read as the defaults.
CPublishHtmlOptions LoadPublishHtmlOptions();
void SavePublishHtmlOptions(const CPublishHtmlOptions& options);
// "Publish\Code", "Clipboard Format": stored values above 2 read as 2,
// below 0 as 0.
int LoadClipboardFormat();
void SaveClipboardFormat(int format);

// What the code needs to know of the movie.
struct CPublishMovie {
    std::string name;             // the default movie name, with ".swf"
    std::uint32_t width = 0;      // pixels
    std::uint32_t height = 0;
    std::uint32_t color = 0xFFFFFF;  // background as COLORREF (red in the low byte)
    bool album = false;           // a page-flip album document
    std::uint32_t pageWidth = 0;  // the album's page size
    std::uint32_t pageHeight = 0;
};

// The size written into the code: the movie's, widened for an album to
// its page size or twice the movie width + 100 by the movie height + 120.
void PublishCodeSize(const CPublishMovie& movie, std::uint32_t& width, std::uint32_t& height);

// Hosts put before the fixed paths of the codebase and the player page:
// profile "Publish\HTML", "Codebase Host" and "Player Page Host". A host
// that is no full "http://" or "https://" address (empty included) leaves
// its attribute out of the code, since a bare path would point at the
// server of whatever page holds the code.
struct CPublishHosts {
    std::string codebase;
    std::string playerPage;
};
CPublishHosts LoadPublishHosts();

// The text as an HTML attribute value in double quotes.
std::string EscapeHtmlAttribute(std::string_view text);
// Every byte but letters, digits and "-._~" as %XX.
std::string PercentEncode(std::string_view text);

// The code, lines ended by CR LF.
std::string GeneratePublishHtml(const CPublishMovie& movie, const CPublishHtmlOptions& options,
                                const CPublishHosts& hosts);
// A whole HTML document (doctype, head with a UTF-8 charset and the movie
// name without ".swf" as title, body) around the code, lines ended by
// CR LF: what an empty HTML file receives instead of the bare code. No
// browser of today has the plug-in the code's object and embed ask for: the
// head loads the player the program bundles from beside the page
// (kPlayerScript), which puts itself in their place, and tells it to start
// the movie at once (muted until the page is clicked, as browsers allow
// sound only then), or, with pauseAtStart, to wait for a click on its play
// button.
std::string PublishHtmlPage(std::string_view code, std::string_view movieName, bool pauseAtStart = false);

// The bundled player as a published page loads it: its files go into this
// folder beside the page, and the page loads this script of it.
inline constexpr const char* kPlayerFolderName = "ruffle";
inline constexpr const char* kPlayerScript = "ruffle/ruffle.js";
// Whether a page's text loads the player from beside it.
bool PageLoadsPlayer(std::string_view text);
// Whether a file of the player's folder goes beside a page: its scripts,
// its WebAssembly modules and its licences (not its source maps, notes or
// package file).
bool IsPlayerFile(std::string_view name);
// Copies the player's files from its folder into kPlayerFolderName inside
// pageFolder. A file there already with the same size, written no earlier
// than the player's own, stays as it is. False, with error naming the file
// and the reason, when the folder holds no player (no ruffle.js) or a file
// cannot be written; a file written in part is removed.
bool CopyPlayerFiles(const std::filesystem::path& player, const std::filesystem::path& pageFolder,
                     std::string& error);

// The line endings of an HTML file's text.
int DetectLineEnding(std::string_view text);
// The code for the clipboard: 1 (UNIX) removes every CR, 2 (Mac) every LF.
std::string ConvertLineEndings(std::string_view code, int format);

// An HTML file's text as UTF-8 and how its bytes were encoded.
struct CHtmlFileText {
    std::string text;  // UTF-8, without a byte order mark
    bool bom = false;
    bool windows1252 = false;
};
// Files above this size are refused.
inline constexpr std::uint64_t kMaxHtmlFileSize = 16u * 1024u * 1024u;
// The bytes as text: UTF-8 when they are valid UTF-8 (a byte order mark
// noted and removed), else Windows-1252.
CHtmlFileText DecodeHtmlFile(std::string_view bytes);
// The text as bytes in the file's own encoding; a character Windows-1252
// cannot hold becomes "&#N;" in a Windows-1252 file.
std::string EncodeHtmlFile(const CHtmlFileText& file);
// UTF-8 text appended to `out` as Windows-1252; strict fails on bytes that
// are no UTF-8 and on characters the code page lacks, else they become '?'
// and "&#N;".
bool EncodeWindows1252(std::string_view text, std::string& out, bool strict);
// The length of a text counted as the editor counts it: CR LF pairs as one.
std::size_t EditorLength(std::string_view text);
