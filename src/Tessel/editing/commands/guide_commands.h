#pragma once
// Guide lines of the displayed scene as undoable commands: each change is
// made on the stage editor's guide lines and, at the index they answer, on
// the current scene's list of the same orientation, so the two stay in
// step through undo and redo.

#include <cstdint>

#include "Tessel/editing/commands/timeline_command.h"

class CAddGuideCommand : public CTimelineEditCommand {
public:
    static constexpr std::int32_t kType = 186;
    CAddGuideCommand(std::int32_t position, bool horizontal);
    // False, changing nothing, when the guide is there already.
    bool Execute() override;
    bool Unexecute() override;

private:
    std::int32_t m_horizontal = 0;
    bool m_hasHorizontal = false;
    std::int32_t m_vertical = 0;
    bool m_hasVertical = false;
};

class CRemoveGuideCommand : public CTimelineEditCommand {
public:
    static constexpr std::int32_t kType = 187;
    CRemoveGuideCommand(std::int32_t position, bool horizontal);
    // False when the guide is not there.
    bool Execute() override;
    bool Unexecute() override;

private:
    std::int32_t m_position;
    bool m_horizontal;
};

class CMoveGuideCommand : public CTimelineEditCommand {
public:
    static constexpr std::int32_t kType = 188;
    CMoveGuideCommand(std::int32_t oldPosition, std::int32_t newPosition, bool horizontal);
    // False for a move onto the same position. A guide already standing at
    // the new position absorbs the moved one.
    bool Execute() override;
    bool Unexecute() override;

private:
    std::int32_t m_old;
    std::int32_t m_new;
    bool m_horizontal;
    bool m_inserted = false;
};
