/*
 * Carries out the undoable edits of the scene lists and of the current scene's sounds: switching,
 * inserting, removing and renaming scenes, and adding, removing and retiming sounds. Scenes and
 * sounds are moved, not copied, between the movie and the command, so whichever holds one when it
 * is destroyed deletes it. TakeScene and InsertScene do the moves for scenes. The sound commands
 * look up the current scene on each run, so undo and redo need the same scene to be current as
 * before. Windows are told of changes through GetEditWindows and named signals.
 */
#include "Tessel/editing/commands/scene_commands.h"

#include <algorithm>

#include "Tessel/editing/commands/edit_windows.h"
#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editing/commands/stage_refresh.h"
#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/progress.h"
#include "Tessel/model/elements/sound_info.h"

namespace {

// Hands the scene out of the list. It is released before the erase, so erasing destroys an empty
// pointer and not the scene. The result is null when the list doesn't hold it.
template <typename T>
std::unique_ptr<CSceneBase> TakeFrom(std::vector<std::unique_ptr<T>>& list, const CSceneBase* scene) {
    std::unique_ptr<CSceneBase> taken;
    for (auto it = list.begin(); it != list.end();) {
        if (it->get() == scene) {
            taken.reset(it->release());
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

// Clamps the index and returns the place really used: in a list of 3, -1 gives 0 and 9 gives 3.
// The downcast is unchecked, so the caller must pick the list that fits the scene's kind, as
// InsertScene does.
template <typename T>
int InsertInto(std::vector<std::unique_ptr<T>>& list, std::unique_ptr<CSceneBase> scene, int index) {
    const std::size_t at = std::min(static_cast<std::size_t>(std::max(index, 0)), list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::unique_ptr<T>(static_cast<T*>(scene.release())));
    return static_cast<int>(at);
}

// Null counts as not being a background scene.
bool IsBackground(const CSceneBase* scene) { return scene && !scene->IsMainScene(); }

void SoundsChanged() { FireNamedSignal("ChangeSceneSound", 0); }

// Moves the timeline's selection off a sound that is about to go.
void SelectAwayFrom(const CSceneSound* sound) {
    CSceneBase* scene = GetCurrentScene();
    IEditWindows& windows = GetEditWindows();
    // A lone sound leaves nothing else to select. Otherwise the next sound is chosen, or the
    // previous one for the last: of A, B, C, losing B selects C and losing C selects B. Call this
    // while the sound is still in the list, or its neighbours can't be found.
    if (!scene || scene->sounds.size() < 2) {
        windows.ClearSelection();
        return;
    }
    const auto& sounds = scene->sounds;
    auto it = std::find_if(sounds.begin(), sounds.end(), [&](const auto& p) { return p.get() == sound; });
    if (it == sounds.end())
        windows.SelectSceneSound(sounds.front().get());
    else if (std::next(it) != sounds.end())
        windows.SelectSceneSound(std::next(it)->get());
    else
        windows.SelectSceneSound(std::prev(it)->get());
}

}  // namespace

// The caller becomes the owner, so dropping the result deletes the scene. Null comes back without
// a movie or when the scene is in neither list.
std::unique_ptr<CSceneBase> TakeScene(CSceneBase* scene) {
    CMovie* movie = GetDocumentMovie();
    if (!movie || !scene) return nullptr;
    return scene->IsMainScene() ? TakeFrom(movie->scenes, scene) : TakeFrom(movie->bkScenes, scene);
}

// Returns the index after clamping, or -1 without a movie or scene. In the case without a movie,
// the scene passed in is destroyed along with the parameter.
int InsertScene(std::unique_ptr<CSceneBase> scene, int index) {
    CMovie* movie = GetDocumentMovie();
    if (!movie || !scene) return -1;
    if (scene->IsMainScene()) return InsertInto(movie->scenes, std::move(scene), index);
    return InsertInto(movie->bkScenes, std::move(scene), index);
}

// ------------------------------------------------------------ switching

CSetCurrentSceneCommand::CSetCurrentSceneCommand(CSceneBase* target, bool toBackground, bool fromBackground)
    : CCommand(kType), m_toBackground(toBackground), m_fromBackground(fromBackground), m_target(target) {
    CMovie* movie = GetDocumentMovie();
    // The scene to go back to is the one current at construction, so build the command before
    // anything else switches. Its real kind overrides the flag passed in, which counts only when
    // no scene is current.
    m_previous = movie ? movie->currentScene : nullptr;
    if (m_previous) m_fromBackground = IsBackground(m_previous);
}

void CSetCurrentSceneCommand::Show(CSceneBase* leave, CSceneBase* show, bool showBackground) {
    CMovie* movie = GetDocumentMovie();
    // The old stage is cleared while its scene is still the movie's current one, and the new stage
    // is built after the switch. The callers have checked that there is a movie.
    if (leave) ClearSceneStage(true);
    movie->SetCurrentScene(show, true);
    if (show) RebuildSceneStage(false);
    RepaintStage();
    // The tab changes only when the switch crosses between main and background scenes.
    if (m_toBackground != m_fromBackground) GetEditWindows().SelectTab(showBackground ? 1 : 0);
}

bool CSetCurrentSceneCommand::Execute() {
    CMovie* movie = GetDocumentMovie();
    if (!movie) return false;
    // Kept so that undo can put back both remembered scenes, whatever the lines below overwrite.
    m_savedMain = movie->lastMainScene;
    m_savedBackground = movie->lastBkScene;
    auto remember = [&](CSceneBase* scene, bool background) {
        // The casts are unchecked: the flag must tell the true kind of the scene.
        if (background)
            movie->lastBkScene = static_cast<CBkScene*>(scene);
        else
            movie->lastMainScene = static_cast<CScene*>(scene);
    };
    remember(m_target, m_toBackground);
    // When the kind changes, the scene being left is recorded as the last one of its own kind.
    // Within one kind this would overwrite the target just recorded.
    if (m_toBackground != m_fromBackground) remember(m_previous, m_fromBackground);
    Show(m_previous, m_target, m_toBackground);
    return CCommand::Execute();
}

bool CSetCurrentSceneCommand::Unexecute() {
    CMovie* movie = GetDocumentMovie();
    if (!movie) return false;
    movie->lastMainScene = m_savedMain;
    movie->lastBkScene = m_savedBackground;
    Show(m_target, m_previous, m_fromBackground);
    return CCommand::Unexecute();
}

CCommand* CSetCurrentSceneCommand::Merge(CCommand* next) {
    auto* other = dynamic_cast<CSetCurrentSceneCommand*>(next);
    if (!other || next->GetType() != GetType() || other->m_toBackground != m_toBackground) return nullptr;
    // Only the target is taken over, so A to B followed by B to C becomes A to C, and one undo
    // returns to A. The merged command is deleted here and must not be used afterwards; a null
    // result means it was left untouched.
    m_target = other->m_target;
    delete next;
    return this;
}

// ------------------------------------------------------ inserting scenes

CInsertSceneCommand::CInsertSceneCommand(const std::string& name, int index)
    : CInsertSceneCommand(new CScene(GetDocumentMovie()), index, true) {
    m_scene->name = name;
}

// Without ownership the command keeps a bare pointer, and someone else must keep the scene alive
// while it is out of the movie.
CInsertSceneCommand::CInsertSceneCommand(CSceneBase* scene, int index, bool ownsScene)
    : CCommand(kType), m_scene(scene), m_index(index), m_ownsScene(ownsScene) {
    if (ownsScene) m_owned.reset(scene);
}

CInsertSceneCommand::~CInsertSceneCommand() = default;

bool CInsertSceneCommand::Execute() {
    if (!GetDocumentMovie()) return false;
    // Ownership passes to the movie here. A scene the command doesn't own must not be in a list
    // already, or two pointers would delete it.
    std::unique_ptr<CSceneBase> scene = m_ownsScene ? std::move(m_owned) : std::unique_ptr<CSceneBase>(m_scene);
    // The clamped position is kept because undo needs the row the window really shows.
    m_insertedAt = InsertScene(std::move(scene), m_index);
    GetEditWindows().InsertScene(m_scene->kind, m_insertedAt, m_scene);
    return CCommand::Execute();
}

bool CInsertSceneCommand::Unexecute() {
    std::unique_ptr<CSceneBase> taken = TakeScene(m_scene);
    if (m_ownsScene)
        m_owned = std::move(taken);
    else
        taken.release();
    GetEditWindows().DeleteItem(m_scene->kind, m_insertedAt);
    return CCommand::Unexecute();
}

CInsertBkSceneCommand::CInsertBkSceneCommand(const std::string& name, int index)
    : CInsertSceneCommand(new CBkScene, index, true) {
    GetScene()->name = name;
}

// The index is read from the window's scene list, so the command must be made while the scene is
// still listed. Undo uses it for both the movie's list and the window.
CRemoveSceneCommand::CRemoveSceneCommand(CSceneBase* scene, bool ownsScene)
    : CCommand(kType), m_index(GetEditWindows().GetSceneListIndex(scene)), m_scene(scene), m_ownsScene(ownsScene) {}

CRemoveSceneCommand::~CRemoveSceneCommand() = default;

bool CRemoveSceneCommand::Execute() {
    std::unique_ptr<CSceneBase> taken = TakeScene(m_scene);
    // From here until undo the command holds the scene, and deletes it if it is destroyed in that
    // state.
    if (m_ownsScene)
        m_owned = std::move(taken);
    else
        taken.release();
    GetEditWindows().DeleteItem(m_scene->kind, m_index);
    return CCommand::Execute();
}

bool CRemoveSceneCommand::Unexecute() {
    if (GetDocumentMovie()) {
        // The mirror of Execute: the scene goes back into the movie before the window is told to
        // show it.
        std::unique_ptr<CSceneBase> back = m_ownsScene ? std::move(m_owned) : std::unique_ptr<CSceneBase>(m_scene);
        InsertScene(std::move(back), m_index);
        GetEditWindows().InsertScene(m_scene->kind, m_index, m_scene);
    }
    return CCommand::Unexecute();
}

// --------------------------------------------------------------- sounds

CAddSceneSoundCommand::CAddSceneSoundCommand(std::unique_ptr<CSceneSound> sound)
    : CCommand(kType), m_sound(sound.get()), m_owned(std::move(sound)) {}

CAddSceneSoundCommand::~CAddSceneSoundCommand() = default;

bool CAddSceneSoundCommand::Execute() {
    CSceneBase* scene = GetCurrentScene();
    // An empty m_owned means the sound is already in a scene, so a second run without an undo
    // fails instead of adding a null entry.
    if (!scene || !m_owned) return false;
    scene->sounds.push_back(std::move(m_owned));
    SoundsChanged();
    GetEditWindows().SelectSceneSound(m_sound);
    return CCommand::Execute();
}

bool CAddSceneSoundCommand::Unexecute() {
    // Comes before the removal, since the neighbour to select is found from the sound's place in
    // the list.
    SelectAwayFrom(m_sound);
    if (CSceneBase* scene = GetCurrentScene()) {
        auto& sounds = scene->sounds;
        auto it = std::find_if(sounds.rbegin(), sounds.rend(), [&](const auto& p) { return p.get() == m_sound; });
        if (it != sounds.rend()) {
            m_owned = std::move(*it);
            // A reverse iterator's base points one past its element, hence the step by next: for
            // the last sound, this gives the iterator to that sound and not end().
            sounds.erase(std::next(it).base());
        }
    }
    SoundsChanged();
    return CCommand::Unexecute();
}

CRemoveSceneSoundCommand::CRemoveSceneSoundCommand(CSceneSound* sound) : CCommand(kType), m_sound(sound) {
    if (CSceneBase* scene = GetCurrentScene()) {
        const auto& sounds = scene->sounds;
        auto it = std::find_if(sounds.begin(), sounds.end(), [&](const auto& p) { return p.get() == sound; });
        // The place is remembered as the sound that follows, not as an index. It stays null when
        // the removed sound is the last one.
        if (it != sounds.end() && std::next(it) != sounds.end()) m_successor = std::next(it)->get();
    }
}

CRemoveSceneSoundCommand::~CRemoveSceneSoundCommand() = default;

bool CRemoveSceneSoundCommand::Execute() {
    SelectAwayFrom(m_sound);
    if (CSceneBase* scene = GetCurrentScene()) {
        auto& sounds = scene->sounds;
        for (auto it = sounds.begin(); it != sounds.end();) {
            if (it->get() == m_sound) {
                // Moving the pointer out first means that erase drops an empty slot and the sound
                // lives on in the command.
                m_owned = std::move(*it);
                it = sounds.erase(it);
            } else {
                ++it;
            }
        }
    }
    SoundsChanged();
    return CCommand::Execute();
}

bool CRemoveSceneSoundCommand::Unexecute() {
    CSceneBase* scene = GetCurrentScene();
    if (scene && m_owned) {
        auto& sounds = scene->sounds;
        // The sound goes back in front of its old successor: with B removed from A, B, C, it is
        // inserted before C. If the successor is null or no longer there, the sound is appended.
        auto at = std::find_if(sounds.begin(), sounds.end(), [&](const auto& p) { return p.get() == m_successor; });
        if (!m_successor) at = sounds.end();
        sounds.insert(at, std::move(m_owned));
    }
    SoundsChanged();
    GetEditWindows().SelectSceneSound(m_sound);
    return CCommand::Unexecute();
}

CRemoveSceneSoundsCommand::CRemoveSceneSoundsCommand() : CCommand(kType) {}

CRemoveSceneSoundsCommand::~CRemoveSceneSoundsCommand() = default;

void CRemoveSceneSoundsCommand::Exchange() {
    // One swap serves both directions: Execute moves the scene's sounds into the command and
    // Unexecute moves them back, so the two must alternate.
    if (CSceneBase* scene = GetCurrentScene()) scene->sounds.swap(m_sounds);
    SoundsChanged();
}

bool CRemoveSceneSoundsCommand::Execute() {
    // The selection is dropped before the sounds leave the scene, and undo selects the row after
    // they are back.
    GetEditWindows().ClearSelection();
    Exchange();
    return CCommand::Execute();
}

bool CRemoveSceneSoundsCommand::Unexecute() {
    Exchange();
    GetEditWindows().SelectSoundRow();
    return CCommand::Unexecute();
}

CSetSceneSoundTimingCommand::CSetSceneSoundTimingCommand(CSceneSound* sound, std::int32_t startFrame,
                                                         const std::int32_t* length)
    : CCommand(kType), m_sound(sound), m_startFrame(startFrame), m_length(length ? *length : sound->frameCount) {}

// After each swap the members hold the values to go back to. A sound at frame 10 with 50 frames,
// moved to 20 with a null length, leaves 10 and 50 here; the next call restores them.
void CSetSceneSoundTimingCommand::Exchange() {
    std::swap(m_sound->startFrame, m_startFrame);
    std::swap(m_sound->frameCount, m_length);
    SoundsChanged();
}

bool CSetSceneSoundTimingCommand::Execute() {
    Exchange();
    return CCommand::Execute();
}

bool CSetSceneSoundTimingCommand::Unexecute() {
    Exchange();
    return CCommand::Unexecute();
}

CReplaceTemplateSoundCommand::CReplaceTemplateSoundCommand(CElement* sound, CSoundInfo* settings)
    : CCommand(kType), m_sound(sound), m_settings(settings) {}

bool CReplaceTemplateSoundCommand::Execute() {
    // Afterwards m_sound holds the replaced sound, which is what Unexecute swaps back. The
    // settings object must outlive the command's use.
    std::swap(m_settings->sound, m_sound);
    return CCommand::Execute();
}

bool CReplaceTemplateSoundCommand::Unexecute() {
    std::swap(m_settings->sound, m_sound);
    return CCommand::Unexecute();
}

// ------------------------------------------------------------ renaming

CRenameSceneCommand::CRenameSceneCommand(CSceneBase* scene, std::string name)
    : CCommand(kType), m_scene(scene), m_oldName(scene ? scene->name : std::string()), m_newName(std::move(name)) {}

// The name is set as given; blanks and clashes are for CheckSceneName to find beforehand. Both
// names are stored rather than swapped, so running this twice gives the same result.
bool CRenameSceneCommand::Execute() {
    if (!m_scene) return false;
    m_scene->name = m_newName;
    FireNamedSignal("ModifyCurrentScene2", 0);
    return CCommand::Execute();
}

bool CRenameSceneCommand::Unexecute() {
    if (!m_scene) return false;
    m_scene->name = m_oldName;
    // The signal follows the assignment, so listeners that read the scene see the restored name.
    FireNamedSignal("ModifyCurrentScene2", 0);
    return CCommand::Unexecute();
}
