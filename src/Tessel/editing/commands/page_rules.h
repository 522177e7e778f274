#pragma once
// What the movie, scene and actions pages decide without windows: the
// profile text of a frame rate, the album's size limits, a scene's frame
// maximum and name checks, the background-scene lists, the preloader list,
// and the event blocks and bodies of the actions page.

#include <cstdint>
#include <string>
#include <vector>

class CBkScene;
class CInstance;
class CMovie;
class CScene;
class CSceneBase;

// The frame rate as "Set as default" stores it: the general conversion
// with 32 significant digits, keeping a trailing point ("12." for 12).
std::string FormatDefaultFrameRate(double rate);

// The smallest size of the album stage for the page size.
struct CSizeRange {
    std::int32_t minWidth = 1, minHeight = 1, maxWidth = 2880, maxHeight = 2880;
};
CSizeRange MovieSizeRange(bool album, std::int32_t pageWidth, std::int32_t pageHeight);

// 65535 less the frames of the movie's other main scenes, 0 when they have
// 65536 or more.
std::int32_t SceneFrameMaximum(const CMovie& movie, const CSceneBase* scene);

// 0 when the name may be given to the scene; 469 for a blank name, 468 when
// another main or background scene has it, in any letter case. `trimmed`
// receives the name without blanks at either end.
int CheckSceneName(const CMovie& movie, const CSceneBase* scene, const std::string& text, std::string& trimmed);

struct CBkSceneEntry {
    std::string name;
    CBkScene* scene = nullptr;  // null: the main scene's own content
};
// The scene's list in order, its own entry under its own name.
std::vector<CBkSceneEntry> UsedBkSceneEntries(const CScene& scene);
// The movie's background scenes, in movie order, that `used` lacks.
std::vector<CBkSceneEntry> AvailableBkSceneEntries(const CMovie& movie, const std::vector<CBkScene*>& used);
// The main scenes, in movie order, whose list holds the background scene.
std::vector<std::string> ScenesUsingBkScene(const CMovie& movie, const CBkScene* scene);

// The "*.zvm" files of the folder by name; nothing for a missing folder.
std::vector<std::string> ListPreloaders(const std::string& folder);
// The index in a list that starts with "None" of the first listed file
// whose name starts with the stored one (ignoring case); 0 for an empty
// name or no match.
int FindPreloaderIndex(const std::vector<std::string>& listed, const std::string& stored);
// The movie played by Preview for a listed file: its ".swf" beside it.
std::string PreloaderMoviePath(const std::string& folder, const std::string& listedName);

// ---- event blocks

// The seven mouse events of an ordinary instance.
const std::vector<std::string>& ButtonEventNames();
// Whether the instance's element is a component (its events are its own).
bool IsComponentInstance(const CInstance* instance);
// The instance's events in list order.
std::vector<std::string> InstanceEventNames(const CInstance* instance);
// One block per event with a non-empty body, in list order.
std::string GenerateEventScript(const std::vector<std::string>& events, const std::vector<std::string>& bodies,
                                bool component = false);
// The body of the event's first block; empty when the script has none. The
// name is matched as it is spelt (letter case aside), whatever characters
// it holds.
std::string ExtractEventBody(const std::string& script, const std::string& event, bool component = false);

// The events of the actions page and the body of each, with the one the
// editor shows.
class CActionEventList {
public:
    void LoadInstance(const CInstance* instance);
    void LoadScene(const CScene* scene);
    // Bodies read again from the object (after undo or redo).
    void ReloadBodies(const CInstance* instance);
    void ReloadBodies(const CScene* scene);

    const std::vector<std::string>& GetNames() const { return m_names; }
    const std::vector<std::string>& GetBodies() const { return m_bodies; }
    int GetCurrent() const { return m_current; }
    bool IsValid(int index) const { return index >= 0 && index < static_cast<int>(m_bodies.size()); }
    void SetCurrent(int index) { m_current = IsValid(index) ? index : -1; }
    // The first event with code, else 0 (-1 without events).
    int FirstWithCode() const;
    // Stores the editor's text as the current event's body; false when no
    // event is current (a component without events).
    bool StoreCurrentBody(const std::string& text);
    void ClearAll();
    // Whether each event has code: the current one by the editor's text
    // trimmed of blanks, the others by their stored bodies.
    std::vector<bool> Marks(const std::string& editorText) const;
    // The script an instance's commit writes.
    std::string Generate() const { return GenerateEventScript(m_names, m_bodies, m_component); }
    bool IsComponent() const { return m_component; }

private:
    std::vector<std::string> m_names;
    std::vector<std::string> m_bodies;
    int m_current = -1;
    bool m_component = false;
};
