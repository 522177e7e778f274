#pragma once
// Commands that change the movie's scenes and background scenes, which scene
// is current, the sounds of the current scene and the sound of a movie-clip
// template. Ownership follows the executed flag: an inserted scene or added
// sound belongs to its command until executed and after undo; a removed one
// while executed (when the command owns it).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/model/commands/command.h"

class CBkScene;
class CElement;
class CScene;
class CSceneBase;
class CSceneSound;
class CSoundInfo;

// Shows another scene. Consecutive switches between scenes of one kind merge
// into one step that returns to the scene from before the first.
class CSetCurrentSceneCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 195;
    // fromBackground is used when no scene is current.
    CSetCurrentSceneCommand(CSceneBase* target, bool toBackground, bool fromBackground);
    bool Execute() override;
    bool Unexecute() override;
    CCommand* Merge(CCommand* next) override;

private:
    void Show(CSceneBase* leave, CSceneBase* show, bool showBackground);

    bool m_toBackground;
    bool m_fromBackground;
    CSceneBase* m_target;
    CSceneBase* m_previous;
    CScene* m_savedMain = nullptr;
    CBkScene* m_savedBackground = nullptr;
};

// Inserts a main scene (kind 1) or, as CInsertBkSceneCommand, a background
// scene into the movie's list and its list window. An index past the end
// appends.
class CInsertSceneCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 193;
    // A new main scene with the name.
    CInsertSceneCommand(const std::string& name, int index);
    CInsertSceneCommand(CSceneBase* scene, int index, bool ownsScene);
    ~CInsertSceneCommand() override;
    bool Execute() override;
    bool Unexecute() override;
    CSceneBase* GetScene() const { return m_scene; }

private:
    CSceneBase* m_scene;
    int m_index;
    int m_insertedAt = 0;
    bool m_ownsScene;
    std::unique_ptr<CSceneBase> m_owned;
};

class CInsertBkSceneCommand : public CInsertSceneCommand {
public:
    // A new background scene with the name.
    CInsertBkSceneCommand(const std::string& name, int index);
    CInsertBkSceneCommand(CSceneBase* scene, int index, bool ownsScene)
        : CInsertSceneCommand(scene, index, ownsScene) {}
};

// Takes a scene out of the movie's list of its kind and its list window; the
// current scene is not changed here.
class CRemoveSceneCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 194;
    CRemoveSceneCommand(CSceneBase* scene, bool ownsScene);
    ~CRemoveSceneCommand() override;
    bool Execute() override;
    bool Unexecute() override;

private:
    int m_index;
    CSceneBase* m_scene;
    bool m_ownsScene;
    std::unique_ptr<CSceneBase> m_owned;
};

// Takes the scene out of the movie's list of its kind (every occurrence);
// null when it was not there.
std::unique_ptr<CSceneBase> TakeScene(CSceneBase* scene);
// Puts the scene into the movie's list of its kind before the index,
// appending past the end; returns the position it got.
int InsertScene(std::unique_ptr<CSceneBase> scene, int index);

class CAddSceneSoundCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 170;
    explicit CAddSceneSoundCommand(std::unique_ptr<CSceneSound> sound);
    ~CAddSceneSoundCommand() override;
    bool Execute() override;
    bool Unexecute() override;

private:
    CSceneSound* m_sound;
    std::unique_ptr<CSceneSound> m_owned;
};

class CRemoveSceneSoundCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 170;
    explicit CRemoveSceneSoundCommand(CSceneSound* sound);
    ~CRemoveSceneSoundCommand() override;
    bool Execute() override;
    bool Unexecute() override;

private:
    CSceneSound* m_sound;
    CSceneSound* m_successor = nullptr;
    std::unique_ptr<CSceneSound> m_owned;
};

// Removes every sound of the current scene.
class CRemoveSceneSoundsCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 170;
    CRemoveSceneSoundsCommand();
    ~CRemoveSceneSoundsCommand() override;
    bool Execute() override;
    bool Unexecute() override;

private:
    void Exchange();
    std::vector<std::unique_ptr<CSceneSound>> m_sounds;
};

class CSetSceneSoundTimingCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 506;
    CSetSceneSoundTimingCommand(CSceneSound* sound, std::int32_t startFrame, const std::int32_t* length);
    bool Execute() override;
    bool Unexecute() override;

private:
    void Exchange();
    CSceneSound* m_sound;
    std::int32_t m_startFrame;
    std::int32_t m_length;
};

// Exchanges the sound element of a movie-clip template's sound settings; the
// references are held by sibling commands.
class CReplaceTemplateSoundCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 211;
    CReplaceTemplateSoundCommand(CElement* sound, CSoundInfo* settings);
    bool Execute() override;
    bool Unexecute() override;

private:
    CElement* m_sound;
    CSoundInfo* m_settings;
};

// Gives a scene another name.
class CRenameSceneCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 201;
    CRenameSceneCommand(CSceneBase* scene, std::string name);
    bool Execute() override;
    bool Unexecute() override;

private:
    CSceneBase* m_scene;
    std::string m_oldName;
    std::string m_newName;
};
