#pragma once
// Composite commands that create a new library element and place it in the
// current scene: a drawn shape, a new text element, a group, the pieces of a
// group or text broken apart. Elements enter the document only through their
// CAddSymbolCommand children, so an undone and discarded composite deletes
// what it made.

#include <cstdint>

#include "Tessel/editor/stage_object_list.h"
#include "Tessel/model/commands/command.h"
#include "Tessel/model/edit_commands/timeline_command.h"

class CElement;
class CInstance;

// Runs inside an update lock.
class CDrawShapeCommand : public CUpdateLockedCommand {
public:
    static constexpr std::int32_t kType = 101;
    // The shape takes over the drawn stage object as its content.
    explicit CDrawShapeCommand(CStagePos drawn);
};

// Places a new element (a text made by in-place editing) on top, selected,
// with the Transform tool made current.
class CInsertElementCommand : public CCompositeCommand {
public:
    static constexpr std::int32_t kType = 166;
    explicit CInsertElementCommand(CElement* element);
    bool Execute() override;
    bool Unexecute() override;
};

// The selected objects become one group placed on top where they were; the
// group instance is selected.
class CGroupCommand : public CSelectNewCompositeCommand {
public:
    static constexpr std::int32_t kType = 143;
    explicit CGroupCommand(const CStageObjectListBase& selection);
    CElement* GetGroup() const { return m_group; }

private:
    CElement* m_group = nullptr;
};

// A group becomes the instances it places; a text becomes one shape per
// character. The pieces are made at the first Execute and kept for redo.
class CBreakApartCommand : public CSelectNewCompositeCommand {
public:
    static constexpr std::int32_t kType = 144;
    explicit CBreakApartCommand(CStagePos selected);
    bool Execute() override;

private:
    void BuildChildren();
    CInstance* m_target = nullptr;
};

// The element shown at the position is a group (a movie clip in group form)
// or a text.
bool IsGroupOrTextItem(CStagePos pos);
