#pragma once
// Bases of the commands that change the content of a library element, which
// renew element ids: each content state of an element carries its own id.
// Construction takes one fresh id for the edited container and one per
// container nested in it; SwapElementIds exchanges them with the live ids,
// so that every state change gives the ids of the other state back.
//
// Also the two composites that run their children inside a selection guard.

#include <cstdint>
#include <memory>
#include <vector>

#include "Tessel/model/commands/command.h"
#include "Tessel/model/elements/element.h"

class CTimeline;

// The timeline of a movie clip, component or button; null for other kinds.
CTimeline* GetElementTimeline(const CElement* element);

// Clears the list, then lists depth first, each once, the containers that
// the container's timeline places (directly or through other containers).
// The container itself is never listed. A null container lists nothing.
void CollectNestedContainers(const CElement* container, std::vector<CElement*>& list);

// A command bound to an edited container (may be null).
class CTimelineCommand : public CCommand {
public:
    explicit CTimelineCommand(CElement* container);
    CElement* GetContainer() const { return m_container; }
    const std::vector<CElement*>& GetNestedContainers() const { return m_nested; }

protected:
    CElement* m_container;
    std::vector<CElement*> m_nested;
};

// A timeline command holding the fresh ids of its container and the nested
// containers, taken from the document's symbol library at construction.
class CTimelineEditCommand : public CTimelineCommand {
public:
    explicit CTimelineEditCommand(CElement* container);
    // Exchanges the container's id with the new id and each nested
    // container's with its saved id; nothing without a container.
    void SwapElementIds();

protected:
    CElementId m_newId;
    std::vector<CElementId> m_savedIds;
};

// The base of every command that edits a shape or text element in place.
class CShapeEditCommand : public CTimelineEditCommand {
public:
    explicit CShapeEditCommand(CElement* element);
    ~CShapeEditCommand() override;

    // Writes the edited outline back into a shape element, once per
    // exchange. The first time, the shape's styles and records from before
    // are kept in the command and the outline is encoded into the shape;
    // every later exchange swaps the kept content with the shape's. Undo thus
    // gives back the very records the shape held (a shape read from a file
    // saves its bytes again), and redo the ones the first write made.
    // Nothing for other kinds of element.
    void StoreOutline();

private:
    struct StoredShape;
    std::unique_ptr<StoredShape> m_other;
};

class CTimelineCompositeCommand : public CCompositeCommand {
public:
    explicit CTimelineCompositeCommand(CElement* container);
    CElement* GetContainer() const { return m_container; }

protected:
    CElement* m_container;
    std::vector<CElement*> m_nested;
};

class CTimelineEditCompositeCommand : public CTimelineCompositeCommand {
public:
    explicit CTimelineEditCompositeCommand(CElement* container);
    void SwapElementIds();

protected:
    CElementId m_newId;
    std::vector<CElementId> m_savedIds;
};

// Composites whose Execute and Unexecute run inside an update lock and, in
// it, a selection keeper (the selected instances stay selected) or a
// new-instance selector (the instances added meanwhile become selected).
class CKeepSelectionCompositeCommand : public CCompositeCommand {
public:
    explicit CKeepSelectionCompositeCommand(std::int32_t type) : CCompositeCommand(type) {}
    bool Execute() override;
    bool Unexecute() override;
};

class CSelectNewCompositeCommand : public CCompositeCommand {
public:
    explicit CSelectNewCompositeCommand(std::int32_t type) : CCompositeCommand(type) {}
    bool Execute() override;
    bool Unexecute() override;
};
