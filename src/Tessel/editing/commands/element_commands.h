#pragma once
// Composite commands that create a new library element and place it in the
// current scene: a drawn shape, a new text element, a group, the pieces of a
// group or text broken apart. Elements enter the document only through their
// CAddSymbolCommand children, so an undone and discarded composite deletes
// what it made.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/editing/commands/timeline_command.h"
#include "Tessel/editor/stage_object_list.h"
#include "Tessel/model/commands/command.h"

class CConversionStop;
class CElement;
class CInstance;
class CMatrix;
class CShapeElement;
class CTimeline;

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

// A converted vector file enters the document: a drawing of shapes alone
// becomes one shape, named, centred on its origin; any other drawing an
// unnamed movie clip of it, its content centred. The file's other elements
// enter the library beside it; with a position, an instance of the new
// element is placed there and selected. Built at the first Execute and kept
// for redo; the new element may be made beforehand (CombineVectorDrawing).
class CInsertVectorCommand : public CSelectNewCompositeCommand {
public:
    static constexpr std::int32_t kType = 185;
    // The elements only enter the library unless place is set; placing, the
    // instance goes to the centre of the view.
    CInsertVectorCommand(std::vector<CElement*> elements, std::unique_ptr<CTimeline> timeline, const std::string& name,
                         bool place);
    // An instance at (x, y) in twips.
    CInsertVectorCommand(std::vector<CElement*> elements, std::unique_ptr<CTimeline> timeline, const std::string& name,
                         std::int32_t x, std::int32_t y);
    // The same with the new element made already: drawing is what
    // CombineVectorDrawing gave for the elements it left.
    CInsertVectorCommand(std::vector<CElement*> elements, std::unique_ptr<CElement> drawing, bool place);
    CInsertVectorCommand(std::vector<CElement*> elements, std::unique_ptr<CElement> drawing, std::int32_t x,
                         std::int32_t y);
    // The file's elements when the command never ran.
    ~CInsertVectorCommand() override;
    bool Execute() override;
    // The new shape or clip; null before the first Execute.
    CElement* GetElement() const { return m_element; }

private:
    void BuildChildren();

    std::vector<CElement*> m_elements;
    std::unique_ptr<CTimeline> m_timeline;
    std::unique_ptr<CElement> m_drawing;
    std::string m_name;
    bool m_place;
    std::int32_t m_x = 0;
    std::int32_t m_y = 0;
    bool m_centre;
    CElement* m_element = nullptr;
};

// The element a converted vector file enters the document as (see
// CInsertVectorCommand), made from its elements and the timeline placing
// them: the shapes it merges leave elements and are freed before the merged
// one is drawn, so that the drawing is held about once at a time. Touches
// no document or window: a worker may make it before the command runs.
// Given a stop, the merge looks at it every few thousand records and throws
// its exception once it is set: the merged shape is freed, and elements
// holds what the caller is still to free (the shapes merged so far are
// gone from it).
std::unique_ptr<CElement> CombineVectorDrawing(std::vector<CElement*>& elements, std::unique_ptr<CTimeline> timeline,
                                               const std::string& name, const CConversionStop* stop = nullptr);

// Appends the placed shape's styles and records to the shape, mapped through
// the matrix: each placed shape starts with a record of new styles. Given a
// stop, it looks at it every few thousand records and throws its exception
// once it is set, the shape then holding part of the records.
void AppendTransformedShape(CShapeElement& shape, const CShapeElement& placed, const CMatrix& matrix,
                            const CConversionStop* stop = nullptr);

// The element shown at the position is a group (a movie clip in group form)
// or a text.
bool IsGroupOrTextItem(CStagePos pos);
