#pragma once
// The undoable change of a main scene's background picture.

#include <cstdint>
#include <memory>

#include "Tessel/model/commands/command.h"

class CInstance;
class CScene;
class CSceneBackground;

// Installs a new background (an instance shown in a placement mode) or, with
// the scene alone, takes the scene's background away. Execute and Unexecute
// exchange the scene's background with the one the command holds, so undo
// brings back the very background object of before. The command owns the
// background it holds; the instance to install belongs to whoever took it
// out of the scene until Execute hands it to the new background.
class CSetSceneBackgroundCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 118;
    // A new background of the mode; with install set, the instance becomes
    // its content on Execute.
    CSetSceneBackgroundCommand(CScene* scene, CInstance* instance, std::int32_t mode, bool install);
    // Removes the scene's background.
    explicit CSetSceneBackgroundCommand(CScene* scene);
    ~CSetSceneBackgroundCommand() override;
    bool Execute() override;
    bool Unexecute() override;

private:
    void Exchange();

    CScene* m_scene;
    std::unique_ptr<CSceneBackground> m_held;
    CInstance* m_instance = nullptr;
    bool m_install = false;
};

// Changes a background's placement mode; Execute and Unexecute exchange the
// background's mode with the stored one.
class CSetBackgroundPositionCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 118;
    CSetBackgroundPositionCommand(CSceneBackground* background, std::int32_t mode);
    bool Execute() override;
    bool Unexecute() override;

private:
    void Exchange();

    CSceneBackground* m_background;
    std::int32_t m_mode;
};

// Takes the content out of a background (detached by the command before it
// in the same composite) and hands it on: the command after it puts the
// instance into the scene, which owns it from then on. Unexecute, run after
// that command took it out again, gives it back to the background.
class CRestoreBackgroundCommand : public CCommand {
public:
    explicit CRestoreBackgroundCommand(CSceneBackground* background);
    bool Execute() override;
    bool Unexecute() override;

private:
    CSceneBackground* m_background;
    CInstance* m_taken = nullptr;
};
