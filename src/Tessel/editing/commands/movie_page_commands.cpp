/*
 * Undoable commands that change the movie's properties, the flip album's settings, a scene's frame
 * count and background scene list, and the scripts of instances and scenes. Execute writes the new
 * values into the model and Unexecute writes the old ones back, then open pages hear of it through
 * g_windows or a named signal. The movie and album commands also swap a sound object: whichever of
 * the old and new sounds is not installed is owned by the command in m_held. Where a command can
 * merge, the earlier one keeps its old values, takes the later one's new values and deletes the
 * later one, so a single undo goes back past both.
 */
#include "Tessel/editing/commands/movie_page_commands.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editing/commands/stage_refresh.h"
#include "Tessel/editor/stage/component_preview.h"
#include "Tessel/editor/stage/selection_guards.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/progress.h"
#include "Tessel/model/document/template_info.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/sound_info.h"
#include "platform/profile.h"

namespace {

// Stands in until real windows are registered, so g_windows is never null and the commands call
// through it without a check.
IMoviePageWindows g_noWindows;
IMoviePageWindows* g_windows = &g_noWindows;

long RecordArgument(const CUpdateActionRecord* record) {
    return static_cast<long>(reinterpret_cast<std::intptr_t>(record));
}

// Null when no document is open. It is looked up again on each call, so the commands act on the
// document that is current when they run.
CMovie* Movie() {
    CTesselDoc* doc = GetDocument();
    return doc ? doc->GetMovie() : nullptr;
}

// Null when there is no document or when its template info is of another kind. The callers use
// that as the test for whether the document is a flip album.
CAlbumFlipInfo* Album() {
    CTesselDoc* doc = GetDocument();
    return doc ? dynamic_cast<CAlbumFlipInfo*>(doc->GetTemplateInfo()) : nullptr;
}

void ResizeStage(std::int32_t width, std::int32_t height) {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return;
    CPixelSize size{width, height};
    editor.SetStageSize(size, false);
}

// The current scene rebuilt, the stage repainted and the pages told.
void AnnounceMovieChange() {
    if (GetStageEditor().HasState()) RefreshSceneAndRepaint();
    FireNamedSignal("ChangeMovieProperties", 0);
}

constexpr const char* kAlbumSection = "Flip Album";
constexpr const char* kCreateIndexKey = "CreateIndex";

}  // namespace

// Null puts the default object back. The pointer is not owned, so windows that go away must be
// unregistered here first.
void SetMoviePageWindows(IMoviePageWindows* windows) { g_windows = windows ? windows : &g_noWindows; }

IMoviePageWindows& GetMoviePageWindows() { return *g_windows; }

// Without a movie the result keeps the defaults of CMovieProperties. For a flip album the size is
// the album's page size and not the movie's own, which matches where
// CChangeMoviePropertiesCommand::Apply writes it.
CMovieProperties ReadMovieProperties() {
    CMovieProperties values;
    CMovie* movie = Movie();
    if (!movie) return values;
    values.frameRate = movie->frameRate;
    values.width = movie->width;
    values.height = movie->height;
    if (CAlbumFlipInfo* album = Album()) {
        values.width = album->GetPageWidth();
        values.height = album->GetPageHeight();
    }
    // Keeps the low 24 bits only: 0xFF102030 is read as 0x102030. Apply masks in the same way
    // before it compares colours.
    values.background = static_cast<std::uint32_t>(movie->backgroundColor) & 0xFFFFFF;
    values.preloader = movie->preloader;
    if (const CMovieSound* sound = movie->movieSound.get()) {
        values.startScene = sound->startScene;
        if (sound->soundInfo) {
            values.loop = sound->soundInfo->hasLoops;
            values.loopCount = sound->soundInfo->loopCount;
        }
    }
    return values;
}

// ------------------------------------------------------------ movie

CChangeMoviePropertiesCommand::CChangeMoviePropertiesCommand(const CMovieProperties& values, CMovieSound* sound)
    : CCommand(kType), m_new(values), m_newSound(sound) {
    // Takes ownership of the sound unless the movie already has it installed; holding it in that
    // case would give it two owners. A null sound means the movie ends up without one.
    CMovie* movie = Movie();
    if (sound && (!movie || movie->movieSound.get() != sound)) m_held.reset(sound);
}

CChangeMoviePropertiesCommand::~CChangeMoviePropertiesCommand() = default;

// Shared by Execute and Unexecute. The sound must be either the one installed or the one in
// m_held, because the exchange below installs m_held and not the argument.
void CChangeMoviePropertiesCommand::Apply(const CMovieProperties& values, CMovieSound* sound, bool undo) {
    CMovie* movie = Movie();
    if (!movie) return;
    // Lives until Apply returns, so its destructor runs after the stage resize and the scene
    // rebuild.
    CSelectionKeeper keep;
    CAlbumFlipInfo* album = Album();
    CStageEditor& editor = GetStageEditor();
    movie->frameRate = values.frameRate;
    bool resized = false;
    if (album) {
        // An album takes the size into its page fields alone; the movie's own size and the stage
        // are left as they are.
        album->SetPageWidth(values.width);
        album->SetPageHeight(values.height);
    } else if (movie->width != values.width || movie->height != values.height) {
        movie->width = values.width;
        movie->height = values.height;
        ResizeStage(values.width, values.height);
        resized = true;
    }
    movie->preloader = values.preloader;
    if (movie->movieSound.get() != sound) {
        // The one not installed stays with the command.
        std::unique_ptr<CMovieSound> previous = std::move(movie->movieSound);
        // The previous sound was moved out first, so this assignment deletes nothing. With a null
        // m_held the movie is left without a sound, and undo brings the previous one back from
        // m_held.
        movie->movieSound = std::move(m_held);
        m_held = std::move(previous);
    }
    if (CMovieSound* installed = movie->movieSound.get()) {
        installed->startScene = values.startScene;
        // A sound may come without its info object, which has to exist before the loop settings
        // can be stored.
        if (!installed->soundInfo) installed->soundInfo = std::make_unique<CSoundInfo>();
        installed->soundInfo->hasLoops = values.loop;
        installed->soundInfo->loopCount = values.loopCount;
    }
    const std::int32_t color = static_cast<std::int32_t>(values.background & 0xFFFFFF);
    if (movie->backgroundColor != color) {
        movie->backgroundColor = color;
        if (editor.HasState()) {
            // An album's stage stays white: its pages are drawn on it.
            editor.SetBackgroundColor(album ? 0xFFFFFFu : static_cast<std::uint32_t>(color), undo && !album);
            if (CSceneBase* scene = GetCurrentScene()) {
                for (const auto& instance : scene->instances)
                    if (instance->element && instance->element->IsKindOf(0x700)) RefreshComponentPreview(instance.get());
            }
        }
        // The flag also covers a colour change, so a new background at an unchanged size still
        // rebuilds the scene and sends the signal.
        resized = true;
    }
    if (resized) AnnounceMovieChange();
    g_windows->RefreshMoviePage();
}

bool CChangeMoviePropertiesCommand::Execute() {
    if (CMovie* movie = Movie()) {
        // The old state is read at execution and not in the constructor, so a redo records afresh
        // what it replaces.
        m_old = ReadMovieProperties();
        m_oldSound = movie->movieSound.get();
        if (!m_oldSound) {
            m_old.startScene.clear();
            m_old.loop = false;
            m_old.loopCount = 1;
        }
    }
    Apply(m_new, m_newSound, false);
    return CCommand::Execute();
}

bool CChangeMoviePropertiesCommand::Unexecute() {
    Apply(m_old, m_oldSound, true);
    return CCommand::Unexecute();
}

bool CChangeMoviePropertiesCommand::CanMerge(CCommand* next) {
    auto* other = dynamic_cast<CChangeMoviePropertiesCommand*>(next);
    // Both commands must name the same sound. The earlier one can then take over the new values
    // alone, with no change to what either holds.
    return other && other->GetType() == GetType() && other->m_newSound == m_newSound;
}

CCommand* CChangeMoviePropertiesCommand::Merge(CCommand* next) {
    if (!CanMerge(next)) return nullptr;
    auto* other = static_cast<CChangeMoviePropertiesCommand*>(next);
    // Nothing is applied here, so the next command's values must already be in the movie. The old
    // values stay: frame rate 12 to 15 merged with 15 to 24 undoes to 12. The next command is
    // deleted and must not be used afterwards.
    m_new = other->m_new;
    delete other;
    return this;
}

// Undo changes no document data here; it only has the sound list refreshed when the flag asks for
// it.
bool CRefreshMoviePageCommand::Unexecute() {
    if (m_refresh) g_windows->RefreshMovieSoundList();
    return CCommand::Unexecute();
}

// ------------------------------------------------------------ album

bool ReadAlbumCreateIndex() { return GetAppProfile().GetProfileInt(kAlbumSection, kCreateIndexKey, 1) == 1; }

CChangeAlbumPropertiesCommand::CChangeAlbumPropertiesCommand(CElement* sound, std::int32_t pageWidth,
                                                             std::int32_t pageHeight, std::int32_t loopCount,
                                                             bool createIndex, std::string password)
    : CCommand(kType) {
    m_new.sound = sound;
    m_new.pageWidth = pageWidth;
    m_new.pageHeight = pageHeight;
    // The stage size is worked out once from the page size and kept with it, so redo writes the
    // same pair again.
    m_new.stageWidth = AlbumStageWidth(pageWidth);
    m_new.stageHeight = AlbumStageHeight(pageHeight);
    m_new.loopCount = loopCount;
    m_new.createIndex = createIndex;
    m_new.password = std::move(password);
    CAlbumFlipInfo* album = Album();
    // Owned by the command unless the album already has it installed, as in the movie command.
    if (sound && (!album || album->backgroundSound.get() != sound)) m_held.reset(sound);
}

CChangeAlbumPropertiesCommand::~CChangeAlbumPropertiesCommand() = default;

void CChangeAlbumPropertiesCommand::ExchangeSound(CElement* install) {
    CAlbumFlipInfo* album = Album();
    // Does nothing when the wanted sound is already installed, which leaves m_held untouched.
    // Otherwise m_held must be that very sound, since it is what gets installed.
    if (!album || album->backgroundSound.get() == install) return;
    std::unique_ptr<CElement> previous = std::move(album->backgroundSound);
    album->backgroundSound = std::move(m_held);
    m_held = std::move(previous);
}

// The second argument is the state being left, and serves only to tell whether the index setting
// changes. Execute passes new then old, Unexecute the reverse.
void CChangeAlbumPropertiesCommand::Apply(const Values& values, const Values& before) {
    CAlbumFlipInfo* album = Album();
    CMovie* movie = Movie();
    if (!album || !movie) return;
    ExchangeSound(values.sound);
    album->SetSoundLoops(values.loopCount);
    album->SetPassword(values.password);
    if (values.createIndex != before.createIndex)
        GetAppProfile().WriteProfileInt(kAlbumSection, kCreateIndexKey, values.createIndex ? 1 : 0);
    // Only the movie's size, which holds the page size, decides whether to resize. The album's own
    // page fields receive the derived stage size. Going from 400 x 300 to 500 x 300 updates both
    // and the stage; a change of password or loops alone skips this block.
    if (movie->width != values.pageWidth || movie->height != values.pageHeight) {
        album->SetPageWidth(values.stageWidth);
        album->SetPageHeight(values.stageHeight);
        movie->width = values.pageWidth;
        movie->height = values.pageHeight;
        ResizeStage(values.pageWidth, values.pageHeight);
        AnnounceMovieChange();
        g_windows->RefreshMoviePage();
    }
    g_windows->RefreshAlbumPage();
}

bool CChangeAlbumPropertiesCommand::Execute() {
    CAlbumFlipInfo* album = Album();
    CMovie* movie = Movie();
    if (album && movie) {
        m_old.sound = album->backgroundSound.get();
        m_old.pageWidth = movie->width;
        m_old.pageHeight = movie->height;
        m_old.stageWidth = album->GetPageWidth();
        m_old.stageHeight = album->GetPageHeight();
        m_old.loopCount = album->GetSoundLoops();
        // This setting lives in the application profile and not in the document. A missing entry
        // reads as true, and any stored value but 1 as false.
        m_old.createIndex = ReadAlbumCreateIndex();
        m_old.password = album->GetPassword();
    }
    Apply(m_new, m_old);
    return CCommand::Execute();
}

bool CChangeAlbumPropertiesCommand::Unexecute() {
    Apply(m_old, m_new);
    return CCommand::Unexecute();
}

CCommand* CChangeAlbumPropertiesCommand::Merge(CCommand* next) {
    auto* other = dynamic_cast<CChangeAlbumPropertiesCommand*>(next);
    if (!other || other->GetType() != GetType()) return nullptr;
    // This command keeps the sound it found, which the next one holds when
    // this one left the sound alone; what else the next one holds (the sound
    // this one installed and the next replaced) goes with it.
    if (!m_held && other->m_held && other->m_held.get() == m_old.sound) m_held = std::move(other->m_held);
    m_new = other->m_new;
    delete other;
    return this;
}

// ------------------------------------------------------------ scene frames

CSetSceneFrameCountCommand::CSetSceneFrameCountCommand(CScene* scene, std::int32_t count)
    : CCommand(kType), m_scene(scene), m_old(scene ? scene->totalFrames : -1), m_new(count) {}

bool CSetSceneFrameCountCommand::Execute() {
    // With a null scene no count is written, and the -1 recorded as the old count is never used;
    // the signal is still sent.
    if (m_scene) m_scene->totalFrames = m_new;
    FireNamedSignal("ModifyCurrentScene2", 0);
    return CCommand::Execute();
}

bool CSetSceneFrameCountCommand::Unexecute() {
    if (m_scene) m_scene->totalFrames = m_old;
    FireNamedSignal("ModifyCurrentScene2", 0);
    return CCommand::Unexecute();
}

CCommand* CSetSceneFrameCountCommand::Merge(CCommand* next) {
    auto* other = dynamic_cast<CSetSceneFrameCountCommand*>(next);
    if (!other || other->GetType() != GetType() || other->m_scene != m_scene) return nullptr;
    // The old count stays, so 10 to 20 merged with 20 to 30 undoes straight to 10. Commands for
    // different scenes are refused above, as one old count cannot serve two scenes.
    m_new = other->m_new;
    delete other;
    return this;
}

// ------------------------------------------------------------ background scenes

CSetSceneBkScenesCommand::CSetSceneBkScenesCommand(std::vector<CBkScene*> list)
    : CSetSceneBkScenesCommand(dynamic_cast<CScene*>(GetCurrentScene()), std::move(list)) {}

// The other constructor passes null here when the current scene is missing or is not a CScene.
// Execute and Unexecute then leave the model alone but still notify.
CSetSceneBkScenesCommand::CSetSceneBkScenesCommand(CScene* scene, std::vector<CBkScene*> list)
    : CCommand(kType), m_scene(scene), m_new(std::move(list)) {}

void CSetSceneBkScenesCommand::Notify() {
    CStageEditor& editor = GetStageEditor();
    // Without editor state there is no stage to repaint, and the signal is left out as well.
    if (!editor.HasState()) return;
    FireNamedSignal("ModifyCurrentScene2", 0);
    editor.RepaintAll();
    editor.RepaintNow();
}

bool CSetSceneBkScenesCommand::Execute() {
    if (m_scene) {
        // The whole list is saved and replaced, so undo restores its order and any duplicates too.
        // The entries are plain pointers that this command neither copies deeply nor deletes.
        m_old = m_scene->usedBkScenes;
        m_scene->usedBkScenes = m_new;
    }
    Notify();
    // The first execution leaves the page alone; a redo refreshes it, as undo does.
    if (!IsFirstExecution()) g_windows->RefreshAuxScenePage();
    return CCommand::Execute();
}

bool CSetSceneBkScenesCommand::Unexecute() {
    if (m_scene) m_scene->usedBkScenes = m_old;
    Notify();
    g_windows->RefreshAuxScenePage();
    return CCommand::Unexecute();
}

CCommand* CSetSceneBkScenesCommand::Merge(CCommand* next) {
    auto* other = dynamic_cast<CSetSceneBkScenesCommand*>(next);
    if (!other || other->GetType() != GetType() || other->m_scene != m_scene) return nullptr;
    // The list saved by the earlier command stays, so undo returns to the state before both edits.
    m_new = other->m_new;
    delete other;
    return this;
}

// ------------------------------------------------------------ actions

CSetInstanceActionCommand::CSetInstanceActionCommand(CInstance* instance, std::string script, int eventIndex)
    : CCommand(kType), m_instance(instance), m_old(instance ? instance->actionScript : std::string()),
      m_new(std::move(script)), m_event(eventIndex) {}

// The old script was copied in the constructor, so the instance's script must not change between
// creating the command and first executing it.
bool CSetInstanceActionCommand::Execute() {
    if (m_instance) m_instance->actionScript = m_new;
    if (!IsFirstExecution()) {
        // The record is a local whose address goes out with the signal, so a receiver may use it
        // only during the call. Its first field is 0 for an instance and 1 for a scene.
        const CUpdateActionRecord record{0, m_instance, m_event};
        FireNamedSignal("UpdateAction", RecordArgument(&record));
    }
    return CCommand::Execute();
}

bool CSetInstanceActionCommand::Unexecute() {
    if (m_instance) m_instance->actionScript = m_old;
    const CUpdateActionRecord record{0, m_instance, m_event};
    FireNamedSignal("UpdateAction", RecordArgument(&record));
    return CCommand::Unexecute();
}

CSetSceneActionsCommand::CSetSceneActionsCommand(CScene* scene, std::string enter, std::string exit, int eventIndex)
    : CCommand(kType), m_scene(scene), m_oldEnter(scene ? scene->enterScript : std::string()),
      m_oldExit(scene ? scene->exitScript : std::string()), m_enter(std::move(enter)), m_exit(std::move(exit)),
      m_event(eventIndex) {}

bool CSetSceneActionsCommand::Execute() {
    if (m_scene) {
        // Both scripts are written whichever event was edited, so the caller must pass the
        // unchanged one too. The event index does not choose between them; it only travels in the
        // record.
        m_scene->enterScript = m_enter;
        m_scene->exitScript = m_exit;
    }
    if (!IsFirstExecution()) {
        const CUpdateActionRecord record{1, m_scene, m_event};
        FireNamedSignal("UpdateAction", RecordArgument(&record));
    }
    return CCommand::Execute();
}

bool CSetSceneActionsCommand::Unexecute() {
    if (m_scene) {
        // Both scripts go back to their text at construction. Unlike the first execution, undo
        // sends the signal each time.
        m_scene->enterScript = m_oldEnter;
        m_scene->exitScript = m_oldExit;
    }
    const CUpdateActionRecord record{1, m_scene, m_event};
    FireNamedSignal("UpdateAction", RecordArgument(&record));
    return CCommand::Unexecute();
}
