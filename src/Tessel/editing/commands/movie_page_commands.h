#pragma once
// The undoable edits of the movie, album, scene and actions pages: movie
// properties (size, rate, colour, preloader, movie sound), the album's page
// size and sound, a scene's fixed frame count, a main scene's list of
// background scenes, and the action texts of an instance or a scene. The
// commands reach the pages that show what they change through
// IMoviePageWindows, which the properties panel installs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/model/commands/command.h"

class CBkScene;
class CElement;
class CInstance;
class CMovieSound;
class CScene;
class CSceneBase;

// What the commands ask of the pages; each call does nothing unless the
// page's window is shown.
class IMoviePageWindows {
public:
    virtual ~IMoviePageWindows() = default;
    virtual void RefreshMoviePage() {}
    virtual void RefreshMovieSoundList() {}
    virtual void RefreshAlbumPage() {}
    virtual void RefreshAuxScenePage() {}
};
// Null puts back the windows that do nothing.
// Process-wide: the commands refresh the pages again when the command
// manager undoes or redoes them, with no caller to hand the pages over;
// the properties panel installs its pages while it exists.
void SetMoviePageWindows(IMoviePageWindows* windows);
IMoviePageWindows& GetMoviePageWindows();

// The values the movie page applies.
struct CMovieProperties {
    float frameRate = 12.0f;
    std::int32_t width = 400;
    std::int32_t height = 300;
    std::uint32_t background = 0xFFFFFF;
    std::string preloader;
    std::string startScene;
    bool loop = false;
    std::int32_t loopCount = 1;
};

// The movie's properties as the page shows them: in an album document the
// size is the album stage's.
CMovieProperties ReadMovieProperties();

// Sets the movie's properties and its movie sound. The sound is the movie's
// current one, null for none, or a new one that the command then owns while
// it is not installed. Consecutive commands with the same new sound merge.
class CChangeMoviePropertiesCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 114;
    CChangeMoviePropertiesCommand(const CMovieProperties& values, CMovieSound* sound);
    ~CChangeMoviePropertiesCommand() override;
    bool Execute() override;
    bool Unexecute() override;
    bool CanMerge(CCommand* next) override;
    CCommand* Merge(CCommand* next) override;
    CMovieSound* GetNewSound() const { return m_newSound; }

private:
    void Apply(const CMovieProperties& values, CMovieSound* sound, bool undo);

    CMovieProperties m_new;
    CMovieProperties m_old;
    CMovieSound* m_newSound;
    CMovieSound* m_oldSound = nullptr;
    // The sound that is not installed, when the two differ.
    std::unique_ptr<CMovieSound> m_held;
};

// First and last child of the composite that imports a movie sound: undoing
// the first one, once every other child is undone, refills the Sound list.
class CRefreshMoviePageCommand : public CCommand {
public:
    explicit CRefreshMoviePageCommand(bool refreshOnUndo) : m_refresh(refreshOnUndo) {}
    bool Execute() override { return CCommand::Execute(); }
    bool Unexecute() override;

private:
    bool m_refresh;
};

// The album's page size (which gives the album stage), background sound,
// loop count, index page flag and password.
class CChangeAlbumPropertiesCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 123;
    // A sound other than the album's present one becomes the command's.
    CChangeAlbumPropertiesCommand(CElement* sound, std::int32_t pageWidth, std::int32_t pageHeight,
                                  std::int32_t loopCount, bool createIndex, std::string password);
    ~CChangeAlbumPropertiesCommand() override;
    bool Execute() override;
    bool Unexecute() override;
    CCommand* Merge(CCommand* next) override;

    static std::int32_t AlbumStageWidth(std::int32_t pageWidth) { return 2 * pageWidth + 100; }
    static std::int32_t AlbumStageHeight(std::int32_t pageHeight) { return pageHeight + 120; }

private:
    struct Values {
        CElement* sound = nullptr;
        std::int32_t pageWidth = 0, pageHeight = 0, stageWidth = 0, stageHeight = 0, loopCount = 1;
        bool createIndex = true;
        std::string password;
    };
    void Apply(const Values& values, const Values& before);
    void ExchangeSound(CElement* install);

    Values m_new;
    Values m_old;
    std::unique_ptr<CElement> m_held;
};

// Profile section and key of the album's index page flag.
bool ReadAlbumCreateIndex();

// A scene's fixed frame count (-1 automatic). Following commands for the
// same scene merge.
class CSetSceneFrameCountCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 200;
    CSetSceneFrameCountCommand(CScene* scene, std::int32_t count);
    bool Execute() override;
    bool Unexecute() override;
    CCommand* Merge(CCommand* next) override;

private:
    CScene* m_scene;
    std::int32_t m_old;
    std::int32_t m_new;
};

// A main scene's list of background scenes (null for the scene's own
// content). It acts on the scene it was made for, also when another scene
// is current by the time it is undone or redone.
class CSetSceneBkScenesCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 124;
    // The current scene's list.
    explicit CSetSceneBkScenesCommand(std::vector<CBkScene*> list);
    CSetSceneBkScenesCommand(CScene* scene, std::vector<CBkScene*> list);
    bool Execute() override;
    bool Unexecute() override;
    CCommand* Merge(CCommand* next) override;

private:
    void Notify();
    CScene* m_scene;
    std::vector<CBkScene*> m_new;
    std::vector<CBkScene*> m_old;
};

// The argument of "UpdateAction": which object's actions changed and the
// event to show.
struct CUpdateActionRecord {
    int isScene = 0;
    const void* object = nullptr;
    int eventIndex = 0;
};

class CSetInstanceActionCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 197;
    CSetInstanceActionCommand(CInstance* instance, std::string script, int eventIndex);
    bool Execute() override;
    bool Unexecute() override;

private:
    CInstance* m_instance;
    std::string m_old;
    std::string m_new;
    int m_event;
};

class CSetSceneActionsCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 197;
    CSetSceneActionsCommand(CScene* scene, std::string enter, std::string exit, int eventIndex);
    bool Execute() override;
    bool Unexecute() override;

private:
    CScene* m_scene;
    std::string m_oldEnter, m_oldExit, m_enter, m_exit;
    int m_event;
};
