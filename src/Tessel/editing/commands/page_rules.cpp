/*
 * Works out the answers the movie, scene and actions pages need before an edit is made, reading
 * the model without changing it. The plain functions take the movie, a scene or a folder and
 * return limits, error codes or lists. The event part turns an instance's script into bodies by
 * event and back: CActionEventList gets its names from InstanceEventNames and its bodies from
 * ExtractEventBody, and Generate joins them again through GenerateEventScript. Writer and reader
 * must agree on the block text to the character. A list has to be loaded before its bodies are
 * reloaded, because reloading keeps the names and the current index.
 */
#include "Tessel/editing/commands/page_rules.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/elements/component_element.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/script/as_edit/code_hints.h"

namespace fs = std::filesystem;

namespace {

// The two ends close in on each other and stop where they meet, so text made up of blanks gives an
// empty string. Blanks inside the text stay.
std::string Trim(const std::string& text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The cast matters: tolower is undefined for the negative values that a plain char
               // can hold for bytes above 127.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// Every character but letters, digits and the underscore gets a backslash,
// which makes it stand for itself in the pattern.
std::string QuotePattern(const std::string& text) {
    std::string quoted;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Letters and digits must stay bare, since a backslash can give them a special meaning in
        // a pattern, as in \d. Bytes from 0x80 up are left alone too, so multibyte characters are
        // not split. "a.b" becomes "a\.b".
        if (byte < 0x80 && !std::isalnum(byte) && c != '_') quoted += '\\';
        quoted += c;
    }
    return quoted;
}

}  // namespace

std::string FormatDefaultFrameRate(double rate) {
    // The C library's "%.32g" without the user's decimal comma.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, rate, std::chars_format::general, 32);
    std::string text(buffer, written.ec == std::errc() ? written.ptr : buffer);
    // A point is added to whole numbers alone. 0.5 has one already, 1e+40 is caught by its "e",
    // and "inf" and "nan" by their "n".
    if (text.find_first_of(".eEni") == std::string::npos) text += '.';
    return text;
}

CSizeRange MovieSizeRange(bool album, std::int32_t pageWidth, std::int32_t pageHeight) {
    CSizeRange range;
    if (album) {
        // The same formulas as AlbumStageWidth and AlbumStageHeight in
        // CChangeAlbumPropertiesCommand, so both places must change together. The cap keeps the
        // minimum from passing the maximum: a page width of 400 gives 900, while 1500 would give
        // 3100 and is held at 2880.
        range.minWidth = std::min(2 * pageWidth + 100, 2880);
        range.minHeight = std::min(pageHeight + 120, 2880);
    }
    return range;
}

std::int32_t SceneFrameMaximum(const CMovie& movie, const CSceneBase* scene) {
    // Summed in 64 bits so that many long scenes can't overflow. With 65000 frames elsewhere the
    // scene may have 535. A scene that isn't among the main scenes, or null, excludes nothing from
    // the sum.
    std::int64_t others = 0;
    for (const auto& main : movie.scenes)
        if (main.get() != scene) others += main->GetFrameCount(false);
    return others < 65536 ? static_cast<std::int32_t>(65535 - others) : 0;
}

int CheckSceneName(const CMovie& movie, const CSceneBase* scene, const std::string& text, std::string& trimmed) {
    // Written before the checks, so the caller gets the trimmed text on failure as well. The scene
    // itself is skipped below, which lets it keep its name or change just the letter case.
    trimmed = Trim(text);
    if (trimmed.empty()) return 469;
    for (const auto& main : movie.scenes)
        if (main.get() != scene && EqualNoCase(main->name, trimmed)) return 468;
    for (const auto& background : movie.bkScenes)
        if (background.get() != scene && EqualNoCase(background->name, trimmed)) return 468;
    return 0;
}

std::vector<CBkSceneEntry> UsedBkSceneEntries(const CScene& scene) {
    std::vector<CBkSceneEntry> out;
    out.reserve(scene.usedBkScenes.size());
    for (CBkScene* used : scene.usedBkScenes) out.push_back({used ? used->name : scene.name, used});
    return out;
}

std::vector<CBkSceneEntry> AvailableBkSceneEntries(const CMovie& movie, const std::vector<CBkScene*>& used) {
    // A sorted copy allows a binary search for each background scene and leaves the caller's order
    // alone. A null entry in the list does no harm, as it matches no background scene.
    std::vector<const CBkScene*> sorted(used.begin(), used.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<CBkSceneEntry> out;
    for (const auto& background : movie.bkScenes) {
        if (!std::binary_search(sorted.begin(), sorted.end(), background.get()))
            out.push_back({background->name, background.get()});
    }
    return out;
}

std::vector<std::string> ScenesUsingBkScene(const CMovie& movie, const CBkScene* scene) {
    std::vector<std::string> out;
    // Null in a scene's list stands for its own content, so searching for null would report scenes
    // that use no such background.
    if (!scene) return out;
    for (const auto& main : movie.scenes) {
        const auto& list = main->usedBkScenes;
        if (std::find(list.begin(), list.end(), scene) != list.end()) out.push_back(main->name);
    }
    return out;
}

std::vector<std::string> ListPreloaders(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code error;
    // The error_code overloads keep a missing or unreadable folder from throwing; the loop just
    // ends. A file whose type can't be read is skipped, and increment then sets the error afresh
    // before the loop tests it.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 4 && EqualNoCase(name.substr(name.size() - 4), ".zvm") && it->is_regular_file(error))
            out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

int FindPreloaderIndex(const std::vector<std::string>& listed, const std::string& stored) {
    if (stored.empty()) return 0;
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (StartsWithNoCase(listed[i], stored)) return static_cast<int>(i) + 1;
    return 0;
}

std::string PreloaderMoviePath(const std::string& folder, const std::string& listedName) {
    if (listedName.size() <= 4) return {};
    // The last four characters are cut without a look at them, so the name must come from
    // ListPreloaders. "Bar.zvm" gives "Bar.swf" in the same folder.
    return (fs::path(folder) / (listedName.substr(0, listedName.size() - 4) + ".swf")).string();
}

// ------------------------------------------------------------ event blocks

const std::vector<std::string>& ButtonEventNames() {
    static const std::vector<std::string> names = {"release", "press",    "releaseOutside", "rollOver",
                                                   "rollOut", "dragOver", "dragOut"};
    return names;
}

bool IsComponentInstance(const CInstance* instance) {
    return instance && instance->element && instance->element->IsKindOf(0x700);
}

std::vector<std::string> InstanceEventNames(const CInstance* instance) {
    // A null instance counts as an ordinary one here and gets the button events. A component
    // element that fails the cast below gets no events, which leaves the actions page without a
    // current one.
    if (!IsComponentInstance(instance)) return ButtonEventNames();
    if (const auto* component = dynamic_cast<const CComponentElement*>(instance->element)) return component->events;
    return {};
}

std::string GenerateEventScript(const std::vector<std::string>& events, const std::vector<std::string>& bodies,
                                bool component) {
    std::string script;
    // Stops at the shorter list, so an event without a body entry is left out rather than read
    // past the end.
    for (std::size_t i = 0; i < events.size() && i < bodies.size(); ++i) {
        if (bodies[i].empty()) continue;
        const std::string& event = events[i];
        if (component) {
            // A component's handler is a function defined on load and registered with
            // addEventListener. ExtractEventBody looks for this exact text, line breaks included.
            script += "//{{TESSEL_EVENT\r\nonClipEvent(load)\r\n{\r\nfunction " + event + "_fun(){\r\n" + bodies[i] +
                      "\r\n}\r\nthis.addEventListener(\"" + event + "\"," + event + "_fun);\r\n}\r\n//}}TESSEL_EVENT\r\n";
        } else {
            script += "//{{TESSEL_EVENT\r\non(" + event + ")\r\n{\r\n" + bodies[i] + "\r\n}\r\n//}}TESSEL_EVENT\r\n";
        }
    }
    return script;
}

std::string ExtractEventBody(const std::string& script, const std::string& event, bool component) {
    const std::string name = QuotePattern(event);
    const std::string pattern =
        component ? "//{{TESSEL_EVENT\r\nonClipEvent[ \t]*\\(load\\)[\r\n]*{\r\nfunction " + name +
                        "_fun\\(\\){\r\n(.*?)\r\n}\r\nthis.addEventListener\\(\"" + name + "\"," + name +
                        "_fun\\);\r\n}\r\n//}}TESSEL_EVENT"
                  : "//{{TESSEL_EVENT\r\non[ \t]*\\(" + name + "\\)[\r\n]*{\r\n(.*?)\r\n}\r\n//}}TESSEL_EVENT";
    // The lazy group with dot matching line breaks lets a body span lines and end at the first
    // closing brace that is followed by the end marker. A brace on a line of its own inside the
    // body therefore doesn't cut it short.
    const CRegex regex(pattern, CRegex::kCaseless | CRegex::kDotAll);
    std::vector<std::string> groups;
    std::size_t end = 0;
    return regex.Search(script, 0, groups, end) && groups.size() > 1 ? groups[1] : std::string();
}

void CActionEventList::LoadInstance(const CInstance* instance) {
    // Flag and names come first because ReloadBodies reads both, and FirstWithCode needs the
    // finished bodies.
    m_component = IsComponentInstance(instance);
    m_names = InstanceEventNames(instance);
    ReloadBodies(instance);
    m_current = FirstWithCode();
}

void CActionEventList::LoadScene(const CScene* scene) {
    m_component = false;
    // The order must match ReloadBodies for scenes: enter script at 0, exit script at 1.
    m_names = {"Enter Scene", "Exit Scene"};
    ReloadBodies(scene);
    m_current = FirstWithCode();
}

void CActionEventList::ReloadBodies(const CInstance* instance) {
    // One body is pushed for each name, even for a null instance, so names and bodies stay
    // parallel and m_current stays in range.
    m_bodies.clear();
    for (const std::string& name : m_names)
        m_bodies.push_back(instance ? ExtractEventBody(instance->actionScript, name, m_component) : std::string());
}

void CActionEventList::ReloadBodies(const CScene* scene) {
    m_bodies = {scene ? scene->enterScript : std::string(), scene ? scene->exitScript : std::string()};
}

int CActionEventList::FirstWithCode() const {
    for (std::size_t i = 0; i < m_bodies.size(); ++i)
        if (!m_bodies[i].empty()) return static_cast<int>(i);
    return m_bodies.empty() ? -1 : 0;
}

bool CActionEventList::StoreCurrentBody(const std::string& text) {
    if (!IsValid(m_current)) return false;
    m_bodies[static_cast<std::size_t>(m_current)] = text;
    return true;
}

void CActionEventList::ClearAll() {
    for (std::string& body : m_bodies) body.clear();
}

std::vector<bool> CActionEventList::Marks(const std::string& editorText) const {
    std::vector<bool> marks;
    // The editor's text may not have been stored yet, so it stands in for the current body. With
    // bodies "" and "x", index 0 current and blanks in the editor, the marks are false and true.
    for (std::size_t i = 0; i < m_bodies.size(); ++i)
        marks.push_back(static_cast<int>(i) == m_current ? !Trim(editorText).empty() : !m_bodies[i].empty());
    return marks;
}
