#pragma once
// Commands that change which library elements the document references, which
// instances the current scene holds and in what stacking order, and the
// locked, visible, mask and name properties of instances. Execute and
// Unexecute act on the scene that is current when they run.
//
// Ownership follows the executed flag: an added instance belongs to its
// command until executed and after undo; removed instances belong to their
// command while executed (when made owning them); an element whose reference
// count a command brought to 0 is deleted with the command in that state.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Tessel/core/values/cxform.h"
#include "Tessel/core/values/matrix.h"
#include "Tessel/editing/commands/depth_index_list.h"
#include "Tessel/editing/commands/timeline_command.h"
#include "Tessel/editor/stage_object_list.h"

class CElement;
class CInstance;
class CSceneBase;

// Frees the element's cached stage content and deletes it.
void DeleteElement(CElement* element);
// The scene the movie marks current; null without one.
CSceneBase* GetCurrentScene();
// Position of the instance in the scene's list; the list length when absent.
int FindInstanceIndex(const CSceneBase& scene, const CInstance* instance);
// Takes the first occurrence out of the list; null when absent.
std::unique_ptr<CInstance> TakeInstance(CSceneBase& scene, const CInstance* instance);
// Inserts before the element at the index, appending past the end.
void InsertInstanceAt(CSceneBase& scene, std::size_t index, std::unique_ptr<CInstance> instance);

class CAddSymbolCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 128;
    explicit CAddSymbolCommand(CElement* element, std::int32_t type = kType);
    ~CAddSymbolCommand() override;
    bool Execute() override;
    bool Unexecute() override;
    CElement* GetElement() const { return m_element; }

protected:
    // Whether the command holds the element's reference in its current state:
    // while executed for an addition, while not executed for a removal.
    bool HoldsReference() const { return IsExecuted() != m_removes; }
    std::int32_t AddReference();
    std::int32_t ReleaseReference();

    CElement* m_element;
    std::int32_t m_count = 0;
    bool m_removes = false;
};

class CRemoveSymbolCommand : public CAddSymbolCommand {
public:
    static constexpr std::int32_t kType = 209;
    explicit CRemoveSymbolCommand(CElement* element);
    bool Execute() override;
    bool Unexecute() override;
};

class CAddInstanceCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 126;
    // An existing instance; index -1 is the top.
    CAddInstanceCommand(CSceneBase* scene, CInstance* instance, bool ownsInstance, std::int32_t index, bool select);
    // A new instance of the element with the matrix and colour transform.
    CAddInstanceCommand(CSceneBase* scene, CElement* element, const CMatrix& matrix, const CCxform& cxform,
                        std::int32_t index, bool select);
    ~CAddInstanceCommand() override;
    bool Execute() override;
    bool Unexecute() override;
    CInstance* GetInstance() const { return m_instance; }

private:
    CSceneBase* m_scene;
    CInstance* m_instance;
    // Held while the instance is out of the scene and the command owns it.
    std::unique_ptr<CInstance> m_owned;
    bool m_select;
    std::int32_t m_index;
    bool m_ownsInstance;
};

class CRemoveInstancesCommand : public CTimelineEditCommand {
public:
    static constexpr std::int32_t kType = 129;
    // The instances the listed stage objects show, in list order.
    CRemoveInstancesCommand(const CStageObjectListBase& objects, bool ownsInstances);
    // One instance; the first selected object's instance is selected after.
    CRemoveInstancesCommand(CInstance* instance, bool ownsInstances);
    bool Execute() override;
    bool Unexecute() override;
    const std::vector<CInstance*>& GetInstances() const { return m_instances; }

private:
    void Reselect();

    CInstance* m_reselect = nullptr;
    std::vector<CInstance*> m_instances;
    std::vector<std::int32_t> m_savedIndexes;
    // Each instance's position before Execute; -1 when it was not there.
    std::vector<std::int64_t> m_positions;
    // The removed instances while executed, when the command owns them, in
    // the order of the list above.
    std::vector<std::unique_ptr<CInstance>> m_owned;
    bool m_ownsInstances;
};

// Bring Forward (one step) and Bring to Front; with backward, Send Backward
// and Send to Back.
class CStackingCommand : public CTimelineEditCommand {
public:
    CStackingCommand(const CStageObjectListBase& selection, bool toTheEnd, bool backward, std::int32_t type);
    bool Execute() override;
    bool Unexecute() override;

private:
    void Refresh();

    CDepthIndexList m_depthList;
    CTwipsRect m_area;
    bool m_toTheEnd;
    bool m_backward;
    // The moves of the last Execute, (from, to), undone in reverse order.
    std::vector<std::pair<std::size_t, std::size_t>> m_moves;
};

class CBringForwardCommand : public CStackingCommand {
public:
    CBringForwardCommand(const CStageObjectListBase& selection, bool toTheFront)
        : CStackingCommand(selection, toTheFront, false, toTheFront ? 141 : 139) {}
};

class CSendBackwardCommand : public CStackingCommand {
public:
    CSendBackwardCommand(const CStageObjectListBase& selection, bool toTheBack)
        : CStackingCommand(selection, toTheBack, true, toTheBack ? 142 : 140) {}
};

// Timeline Move Up / Move Down of an object row. Rows list the current
// scene's instances from the top of the stacking order down.
class CMoveInstanceCommand : public CTimelineEditCommand {
public:
    static constexpr std::int32_t kType = 141;
    CMoveInstanceCommand(int movedRow, int targetRow, bool up);
    bool Execute() override;
    bool Unexecute() override;

private:
    void Finish();

    CInstance* m_moved = nullptr;
    CInstance* m_below = nullptr;
    CInstance* m_target = nullptr;
};

// Lock (121) or Unlock (131) of the selected instances. Undo gives every
// instance back its own former flag.
class CLockCommand : public CCommand {
public:
    explicit CLockCommand(bool lock);
    bool Execute() override;
    bool Unexecute() override;

private:
    void Finish();

    std::vector<CInstance*> m_instances;
    std::vector<std::int32_t> m_before;
    bool m_lock;
};

// 3 nothing selected, 4 none of the selected instances locked, 5 all, 6 some.
int GetSelectionLockState();

// Show (151) or hide (152) an object.
class CShowInstanceCommand : public CCommand {
public:
    CShowInstanceCommand(CInstance* instance, bool show);
    bool Execute() override;
    bool Unexecute() override;

private:
    void Apply(bool visible);

    bool m_show;
    CInstance* m_instance;
};

class CChangeMaskCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 208;
    CChangeMaskCommand(CInstance* instance, std::int32_t mask);
    bool Execute() override;
    bool Unexecute() override;

private:
    CInstance* m_instance;
    std::int32_t m_mask;
};

class CRenameInstanceCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 122;
    CRenameInstanceCommand(CInstance* instance, std::string name);
    bool Execute() override;
    bool Unexecute() override;

private:
    CInstance* m_instance;
    std::string m_oldName;
    std::string m_newName;
};
