/*
 * Makes undoable edits to library reference counts, to the current scene's instance list, whose
 * last entry is the topmost, and to the lock, visibility, mask and name of instances. The list
 * owns what is in it; an instance that a command takes off the stage is either kept by that
 * command or released to an outside owner. Commands that change the list look up the current scene
 * at each step, so undo has to find the same scene, in the order Execute left it. Property
 * commands write through stored instance pointers, which must stay valid while the command can
 * still run.
 */
#include "Tessel/editing/commands/instance_commands.h"

#include <algorithm>
#include <unordered_map>

#include "Tessel/editing/commands/edit_windows.h"
#include "Tessel/editing/commands/stage_refresh.h"
#include "Tessel/editor/stage/element_refs.h"
#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/editor/stage/selection_guards.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/progress.h"
#include "Tessel/model/document/stage_hooks.h"
#include "Tessel/model/document/symbol_library.h"

namespace {

long PointerArgument(const void* p) { return static_cast<long>(reinterpret_cast<std::intptr_t>(p)); }

// The instances the stage objects show, in list order.
std::vector<CInstance*> InstancesOf(const CStageObjectListBase& objects) {
    // An invalid position still adds a null, which keeps the result in step with the stage
    // objects; users of the result have to allow for null entries.
    std::vector<CInstance*> out;
    for (CStagePos pos : objects) {
        CInstance* instance = nullptr;
        if (pos.IsValid()) GetSelItemInstance(instance, pos);
        out.push_back(instance);
    }
    return out;
}

std::vector<CInstance*> SelectedInstances() {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return {};
    return InstancesOf(editor.GetSelection());
}

// Makes the instance's stage object the selection (ordered, notifying).
void SelectInstance(const CInstance* instance) {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState() || !instance) return;
    // An instance without a stage object hands over an empty list, so the former selection is not
    // carried on.
    CStageObjectList list;
    if (instance->stageObject) list.Add(CStagePos(instance->stageObject));
    editor.PrepareTargets(list, true, true);
}

// The target index counts the list after the removal: in A B C D, moving 1 to 3 first gives A C D,
// then A C D B. Calling it with the two indexes exchanged therefore reverses the move, which the
// undo of stacking relies on.
void MoveInstance(CSceneBase& scene, std::size_t from, std::size_t to) {
    auto& list = scene.instances;
    if (from >= list.size()) return;
    std::unique_ptr<CInstance> moved = std::move(list[from]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
    InsertInstanceAt(scene, to, std::move(moved));
}

}  // namespace

// The outline hook, where one is installed, runs first because it is given the element and needs
// it still alive.
void DeleteElement(CElement* element) {
    if (!element) return;
    if (auto free = GetElementOutlineHooks().freeOutline) free(element);
    delete element;
}

CSceneBase* GetCurrentScene() {
    const CMovie* movie = GetDocumentMovie();
    return movie ? movie->currentScene : nullptr;
}

// An instance that is not in the list gives the list's size, not -1. As an insertion index that
// means the top; as an existing slot it has to be checked against the size first.
int FindInstanceIndex(const CSceneBase& scene, const CInstance* instance) {
    const auto& list = scene.instances;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == instance; });
    return static_cast<int>(it - list.begin());
}

// Passes ownership to the caller and closes the gap, so indexes above the taken instance drop by
// one. Null, with the list unchanged, when it is not there.
std::unique_ptr<CInstance> TakeInstance(CSceneBase& scene, const CInstance* instance) {
    auto& list = scene.instances;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == instance; });
    if (it == list.end()) return nullptr;
    std::unique_ptr<CInstance> taken = std::move(*it);
    list.erase(it);
    return taken;
}

// An index past the end is capped to the size, which places the instance on top.
void InsertInstanceAt(CSceneBase& scene, std::size_t index, std::unique_ptr<CInstance> instance) {
    auto& list = scene.instances;
    index = std::min(index, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), std::move(instance));
}

// ------------------------------------------------------------- symbols

CAddSymbolCommand::CAddSymbolCommand(CElement* element, std::int32_t type) : CCommand(type), m_element(element) {}

// Both conditions are needed: the last step left the count at 0, and the command holds no
// reference in its present state. A count of -1, from a step made without a library, does not
// pass, and the element is left alone.
CAddSymbolCommand::~CAddSymbolCommand() {
    if (m_count == 0 && !HoldsReference()) DeleteElement(m_element);
}

std::int32_t CAddSymbolCommand::AddReference() {
    CSymbolLibrary* symbols = GetDocumentSymbolLibrary();
    return symbols ? symbols->AddRef(m_element) : -1;
}

std::int32_t CAddSymbolCommand::ReleaseReference() {
    CSymbolLibrary* symbols = GetDocumentSymbolLibrary();
    return symbols ? symbols->Release(m_element) : -1;
}

bool CAddSymbolCommand::Execute() {
    m_count = AddReference();
    return CCommand::Execute();
}

bool CAddSymbolCommand::Unexecute() {
    m_count = ReleaseReference();
    return CCommand::Unexecute();
}

// A removal is the addition with its two steps exchanged; the flag records this for the base
// class, whose destructor serves both.
CRemoveSymbolCommand::CRemoveSymbolCommand(CElement* element) : CAddSymbolCommand(element, kType) { m_removes = true; }

bool CRemoveSymbolCommand::Execute() {
    m_count = ReleaseReference();
    return CCommand::Execute();
}

bool CRemoveSymbolCommand::Unexecute() {
    m_count = AddReference();
    return CCommand::Unexecute();
}

// ------------------------------------------------------------ instances

CAddInstanceCommand::CAddInstanceCommand(CSceneBase* scene, CInstance* instance, bool ownsInstance,
                                         std::int32_t index, bool select)
    : CCommand(kType), m_scene(scene), m_instance(instance), m_select(select), m_index(index),
      m_ownsInstance(ownsInstance) {
    // Ownership moves between m_owned and the scene, while m_instance keeps the bare address
    // throughout, so that Unexecute can find the instance again.
    if (ownsInstance) m_owned.reset(instance);
}

CAddInstanceCommand::CAddInstanceCommand(CSceneBase* scene, CElement* element, const CMatrix& matrix,
                                         const CCxform& cxform, std::int32_t index, bool select)
    : CAddInstanceCommand(scene, new CInstance(element, matrix, cxform), true, index, select) {}

CAddInstanceCommand::~CAddInstanceCommand() = default;

bool CAddInstanceCommand::Execute() {
    CSceneBase* scene = GetCurrentScene();
    if (!scene) return false;
    CUpdateLock lock;
    {
        // The inner block destroys the selector after the refresh but while the update lock is
        // still held.
        std::unique_ptr<CNewInstanceSelector> selector;
        if (m_select && !CSceneRefreshBatch::IsActive()) selector = std::make_unique<CNewInstanceSelector>();
        // Without ownership the pointer is still wrapped, since the scene's list owns its entries;
        // Unexecute releases it again when it takes the instance out.
        std::unique_ptr<CInstance> instance = m_ownsInstance ? std::move(m_owned) : std::unique_ptr<CInstance>(m_instance);
        // A negative index means on top.
        const std::size_t index = m_index < 0 ? scene->instances.size() : static_cast<std::size_t>(m_index);
        InsertInstanceAt(*scene, index, std::move(instance));
        RefreshSceneAndRepaint();
    }
    return CCommand::Execute();
}

bool CAddInstanceCommand::Unexecute() {
    CUpdateLock lock;
    {
        std::unique_ptr<CSelectionKeeper> keeper;
        if (!CSceneRefreshBatch::IsActive()) keeper = std::make_unique<CSelectionKeeper>();
        if (CSceneBase* scene = GetCurrentScene()) {
            // Added on top, it is found from the top down.
            auto& list = scene->instances;
            auto it = std::find_if(list.rbegin(), list.rend(), [&](const auto& p) { return p.get() == m_instance; });
            if (it != list.rend()) {
                std::unique_ptr<CInstance> taken = std::move(*it);
                // The base of a reverse iterator lies one past its element, hence the extra step:
                // for a match at index 1, it.base() is index 2 and next(it).base() is index 1.
                list.erase(std::next(it).base());
                // An instance owned elsewhere is released, as it would otherwise be deleted when
                // taken goes out of scope.
                if (m_ownsInstance)
                    m_owned = std::move(taken);
                else
                    taken.release();
            }
        }
        RefreshSceneAndRepaint();
    }
    return CCommand::Unexecute();
}

CRemoveInstancesCommand::CRemoveInstancesCommand(const CStageObjectListBase& objects, bool ownsInstances)
    : CTimelineEditCommand(static_cast<CElement*>(GetContextObjectRoot())), m_instances(InstancesOf(objects)),
      m_ownsInstances(ownsInstances) {
    m_type = kType;
}

CRemoveInstancesCommand::CRemoveInstancesCommand(CInstance* instance, bool ownsInstances)
    : CTimelineEditCommand(static_cast<CElement*>(GetContextObjectRoot())), m_instances{instance},
      m_ownsInstances(ownsInstances) {
    m_type = kType;
    // Removing one given instance need not concern the selection, so the first selected instance
    // is remembered and selected again after both steps.
    std::vector<CInstance*> selected = SelectedInstances();
    if (!selected.empty()) m_reselect = selected.front();
}

namespace {

// Without an instance to select afterwards and outside a batch (whose owner
// looks after the selection), a removal keeps the selected instances that
// stay on the stage selected and announces the selection it leaves: the
// pages that follow the selection must not go on showing, and editing, an
// instance that is no longer on the stage.
std::unique_ptr<CSelectionKeeper> KeepSelectionOverRemoval(const CInstance* reselect) {
    if (reselect || CSceneRefreshBatch::IsActive()) return nullptr;
    return std::make_unique<CSelectionKeeper>();
}

}  // namespace

void CRemoveInstancesCommand::Reselect() {
    if (m_reselect) SelectInstance(m_reselect);
}

bool CRemoveInstancesCommand::Execute() {
    // Made before the list changes and destroyed on return, so it spans both the removal and the
    // refresh.
    const std::unique_ptr<CSelectionKeeper> keeper = KeepSelectionOverRemoval(m_reselect);
    const std::size_t count = m_instances.size();
    m_savedIndexes.clear();
    // A position of -1 marks an instance the scene did not hold; Unexecute passes over it.
    m_positions.assign(count, -1);
    m_owned.clear();
    m_owned.resize(count);
    if (CSceneBase* scene = GetCurrentScene()) {
        auto& list = scene->instances;
        const std::size_t n = list.size();
        std::unordered_map<const CInstance*, std::size_t> where;
        // One pass maps instances to positions, which spares a search of the list for each
        // removal.
        for (std::size_t i = 0; i < n; ++i) where.emplace(list[i].get(), i);
        // Each saved index counts the list as it is after the removals before
        // it: the original position less the removed ones below it.
        std::vector<std::size_t> removedBelow(n + 1, 0);  // Fenwick tree
        // Counts the removed instances at positions 0 to position - 1. Entries are numbered from
        // 1, and i & (~i + 1) is the lowest set bit of i: for position 3 the loop adds entry 3,
        // then entry 2, and stops at 0.
        auto countBelow = [&](std::size_t position) {
            std::size_t sum = 0;
            for (std::size_t i = position; i > 0; i -= i & (~i + 1)) sum += removedBelow[i];
            return sum;
        };
        std::size_t removed = 0;
        for (std::size_t k = 0; k < count; ++k) {
            auto it = where.find(m_instances[k]);
            if (it == where.end()) {
                // A missing instance gets the index just past the end of the list as it stands
                // after the removals so far.
                m_savedIndexes.push_back(static_cast<std::int32_t>(n - removed));
                continue;
            }
            // The map entry is dropped once used, so a second mention of the same instance counts
            // as missing and does not reach the emptied slot.
            const std::size_t position = it->second;
            where.erase(it);
            // Removing B and then D from A B C D E saves 1, then 3 - 1 = 2, because B is already
            // gone from below D.
            m_savedIndexes.push_back(static_cast<std::int32_t>(position - countBelow(position)));
            // Adds the removal to the entries whose range covers it: with n = 5, position 1 raises
            // entry 2, then entry 4, and stops as 8 exceeds 5.
            for (std::size_t i = position + 1; i <= n; i += i & (~i + 1)) ++removedBelow[i];
            ++removed;
            m_positions[k] = static_cast<std::int64_t>(position);
            // The slot stays in the list as a null until the loop is over; erasing it here would
            // shift the positions held in the map.
            std::unique_ptr<CInstance> taken = std::move(list[position]);
            if (m_ownsInstances)
                m_owned[k] = std::move(taken);
            else
                taken.release();
        }
        list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    } else {
        // Without a scene the positions all stay -1, so undo has nothing to put back.
        m_savedIndexes.assign(count, 0);
    }
    SwapElementIds();
    RefreshSceneAndRepaint();
    Reselect();
    return CCommand::Execute();
}

bool CRemoveInstancesCommand::Unexecute() {
    const std::unique_ptr<CSelectionKeeper> keeper = KeepSelectionOverRemoval(m_reselect);
    // Inserting every instance back at its saved index, last to first, gives
    // the list from before Execute: each goes back to its former position.
    if (CSceneBase* scene = GetCurrentScene()) {
        auto& list = scene->instances;
        std::size_t found = 0;
        for (std::int64_t position : m_positions) found += position >= 0;
        // Room for the present list and the returning instances. With B and D removed from A B C D
        // E, the list is A C E: B goes to slot 1 and D to slot 3, then A, C and E fill 0, 2 and 4
        // in order.
        std::vector<std::unique_ptr<CInstance>> restored(list.size() + found);
        std::vector<std::unique_ptr<CInstance>> extra;
        for (std::size_t k = 0; k < m_instances.size(); ++k) {
            if (m_positions[k] < 0) continue;
            std::unique_ptr<CInstance> back =
                m_ownsInstances ? std::move(m_owned[k]) : std::unique_ptr<CInstance>(m_instances[k]);
            const auto position = static_cast<std::size_t>(m_positions[k]);
            // A position that is out of range or already filled sends the instance to extra, which
            // ends up on top, so it is not lost.
            if (position < restored.size() && !restored[position])
                restored[position] = std::move(back);
            else
                extra.push_back(std::move(back));
        }
        std::size_t next = 0;
        for (auto& slot : restored) {
            if (slot) continue;
            while (next < list.size() && !list[next]) ++next;
            if (next < list.size()) slot = std::move(list[next++]);
        }
        // Slots stay empty when instances went to extra, and have to go before those are appended.
        restored.erase(std::remove(restored.begin(), restored.end(), nullptr), restored.end());
        for (auto& back : extra) restored.push_back(std::move(back));
        list = std::move(restored);
    }
    SwapElementIds();
    RefreshSceneAndRepaint();
    Reselect();
    return CCommand::Unexecute();
}

// -------------------------------------------------------------- stacking

CStackingCommand::CStackingCommand(const CStageObjectListBase& selection, bool toTheEnd, bool backward,
                                   std::int32_t type)
    : CTimelineEditCommand(static_cast<CElement*>(GetContextObjectRoot())), m_toTheEnd(toTheEnd),
      m_backward(backward) {
    m_type = type;
    // The indexes are taken once, here. Execute's arithmetic needs them in ascending order, and a
    // redo needs the list back in the order it has now, which Unexecute restores.
    m_depthList.Build(selection);
    selection.GetBounds(m_area);
}

bool CStackingCommand::Execute() {
    m_moves.clear();
    CSceneBase* scene = GetCurrentScene();
    if (scene) {
        const auto& indexes = m_depthList.GetIndexes();
        const std::size_t n = scene->instances.size();
        const std::size_t count = indexes.size();
        // Records the pair as it was used, counted in the list left by the moves before it.
        auto move = [&](std::size_t from, std::size_t to) {
            MoveInstance(*scene, from, to);
            m_moves.emplace_back(from, to);
        };
        if (m_toTheEnd && !m_backward) {
            // Each next index has moved down by the instances already taken.
            for (std::size_t k = 0; k < count; ++k) {
                // With indexes 1 and 3 in A B C D E, B goes from 1 to the end, giving A C D E B; D
                // is now at 3 - 1 = 2 and follows, giving A C E B D.
                const std::size_t from = static_cast<std::size_t>(indexes[k]) - k;
                if (static_cast<std::size_t>(indexes[k]) >= n || from >= n) continue;
                move(from, n - 1);
            }
        } else if (m_toTheEnd) {
            for (std::size_t k = 0; k < count; ++k) {
                // Taken from the highest index down, since each move to the bottom pushes the rest
                // up by one. With indexes 1 and 3 in A B C D E, D moves first, then B from 1 + 1 =
                // 2, giving B D A C E.
                const std::size_t from = static_cast<std::size_t>(indexes[count - 1 - k]) + k;
                if (static_cast<std::size_t>(indexes[count - 1 - k]) >= n || from >= n) continue;
                move(from, 0);
            }
        } else if (!m_backward) {
            // A selected instance that cannot rise blocks the one below it,
            // so that the selection keeps its own order.
            std::size_t ceiling = n;
            // Runs from the top down so that a neighbour has already made way: with 1 and 2
            // selected in A B C D E, C rises to 3, then B to 2, giving A D B C E. With 3 and 4
            // selected, 4 is at the top and blocks 3, and neither moves.
            for (std::size_t k = count; k-- > 0;) {
                const std::size_t i = static_cast<std::size_t>(indexes[k]);
                if (i >= n) continue;
                if (i + 1 >= ceiling) {
                    ceiling = i;
                    continue;
                }
                move(i, i + 1);
            }
        } else {
            // Mirrored: the bottom of a blocked run blocks the one above.
            std::ptrdiff_t floor = -1;
            // Runs from the bottom up. With 0 and 1 selected, 0 cannot sink and raises floor to 0,
            // which then stops 1 as well; floor is signed so that it can start below index 0.
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t i = static_cast<std::size_t>(indexes[k]);
                if (i >= n) continue;
                if (static_cast<std::ptrdiff_t>(i) - 1 <= floor) {
                    floor = static_cast<std::ptrdiff_t>(i);
                    continue;
                }
                move(i, i - 1);
            }
        }
    }
    SwapElementIds();
    Refresh();
    return CCommand::Execute();
}

bool CStackingCommand::Unexecute() {
    if (CSceneBase* scene = GetCurrentScene()) {
        // Last move first, with from and to exchanged, because a recorded pair fits only the order
        // that its own move left.
        for (auto it = m_moves.rbegin(); it != m_moves.rend(); ++it) MoveInstance(*scene, it->second, it->first);
    }
    m_moves.clear();
    SwapElementIds();
    Refresh();
    return CCommand::Unexecute();
}

void CStackingCommand::Refresh() {
    CUpdateLock lock;
    // Declared after the lock, so it is destroyed before the lock is given up.
    CSelectionKeeper keeper;
    RefreshCurrentScene(true);
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return;
    editor.RepaintRect(m_area);
    editor.RepaintNow();
}

CMoveInstanceCommand::CMoveInstanceCommand(int movedRow, int targetRow, bool up)
    : CTimelineEditCommand(static_cast<CElement*>(GetContextObjectRoot())) {
    m_type = kType;
    CSceneBase* scene = GetCurrentScene();
    if (!scene) return;
    const int n = static_cast<int>(scene->instances.size());
    // Rows count from the top of the stack: among five instances row 0 is index 4 and row 4 is
    // index 0. A row outside the list gives null.
    auto atRow = [&](int row) -> CInstance* {
        const int index = n - 1 - row;
        return index >= 0 && index < n ? scene->instances[static_cast<std::size_t>(index)].get() : nullptr;
    };
    m_moved = atRow(movedRow);
    const int movedIndex = n - 1 - movedRow;
    // The neighbour beneath is what undo looks for; it stays null for an instance at the bottom.
    if (movedIndex > 0 && movedIndex < n) m_below = scene->instances[static_cast<std::size_t>(movedIndex - 1)].get();
    // The target is the instance that ends up directly above the moved one, null meaning the top.
    // With E at row 0 and A at row 4, moving A up to row 1 picks E and gives B C D A E; moving E
    // down to row 2 picks C and gives A B E C D.
    m_target = up ? (targetRow > 0 ? atRow(targetRow - 1) : nullptr) : atRow(targetRow);
}

bool CMoveInstanceCommand::Execute() {
    if (CSceneBase* scene = GetCurrentScene()) {
        if (std::unique_ptr<CInstance> moved = TakeInstance(*scene, m_moved)) {
            // Looked up after the moved instance is out, so the index fits the list it is inserted
            // into.
            const std::size_t target = static_cast<std::size_t>(FindInstanceIndex(*scene, m_target));
            InsertInstanceAt(*scene, m_target ? target : scene->instances.size(), std::move(moved));
        }
    }
    Finish();
    return CCommand::Execute();
}

bool CMoveInstanceCommand::Unexecute() {
    if (CSceneBase* scene = GetCurrentScene()) {
        if (std::unique_ptr<CInstance> moved = TakeInstance(*scene, m_moved)) {
            const std::size_t below = static_cast<std::size_t>(FindInstanceIndex(*scene, m_below));
            // Goes back just above its former neighbour, or to the bottom when there was none.
            InsertInstanceAt(*scene, m_below && below < scene->instances.size() ? below + 1 : 0, std::move(moved));
        }
    }
    Finish();
    return CCommand::Unexecute();
}

void CMoveInstanceCommand::Finish() {
    SwapElementIds();
    CUpdateLock lock;
    RefreshSceneAndRepaint();
    GetEditWindows().SelectObject(m_moved);
}

// ------------------------------------------------------------ properties

CLockCommand::CLockCommand(bool lock) : CCommand(lock ? 121 : 131), m_instances(SelectedInstances()), m_lock(lock) {}

bool CLockCommand::Execute() {
    m_before.clear();
    for (CInstance* instance : m_instances) {
        // A null instance still stores a 0, which keeps the saved states aligned with the
        // instances. Undo restores these states one by one, so a mixed selection becomes mixed
        // again.
        m_before.push_back(instance ? instance->locked : 0);
        if (instance) instance->locked = m_lock ? 1 : 0;
    }
    Finish();
    return CCommand::Execute();
}

bool CLockCommand::Unexecute() {
    for (std::size_t i = 0; i < m_instances.size() && i < m_before.size(); ++i)
        if (m_instances[i]) m_instances[i]->locked = m_before[i];
    Finish();
    return CCommand::Unexecute();
}

void CLockCommand::Finish() {
    CStageEditor& editor = GetStageEditor();
    if (editor.HasState()) editor.RepaintNow();
    GetEditWindows().InvalidateTimeline();
    FireNamedSignal("LockObject", PointerArgument(m_instances.empty() ? nullptr : m_instances.front()));
}

// Answers 3 for no selection, 5 when the whole selection is locked, 6 when part of it is and 4
// when none is. A null instance counts as unlocked: with two locked instances and a null the
// answer is 6.
int GetSelectionLockState() {
    const std::vector<CInstance*> selected = SelectedInstances();
    if (selected.empty()) return 3;
    std::size_t locked = 0;
    for (const CInstance* instance : selected)
        if (instance && instance->locked) ++locked;
    if (locked == selected.size()) return 5;
    return locked ? 6 : 4;
}

CShowInstanceCommand::CShowInstanceCommand(CInstance* instance, bool show)
    : CCommand(show ? 151 : 152), m_show(show), m_instance(instance) {}

void CShowInstanceCommand::Apply(bool visible) {
    m_instance->visible = visible;
    CStageEditor& editor = GetStageEditor();
    if (!visible && editor.HasState()) {
        // Edits a copy of the selection and hands it back, so hiding an instance deselects it.
        // Showing it again does not select it.
        CStageObjectList list = editor.GetSelection();
        if (m_instance->stageObject) list.Remove(CStagePos(m_instance->stageObject));
        editor.PrepareTargets(list, true, true);
    }
    RepaintStage();
    GetEditWindows().InvalidateTimeline();
    FireNamedSignal("ModifyCurrentScene2", 0);
}

bool CShowInstanceCommand::Execute() {
    Apply(m_show);
    return CCommand::Execute();
}

bool CShowInstanceCommand::Unexecute() {
    // Undo sets the opposite of m_show and not a saved state, so the command suits an instance
    // whose visibility it really changes.
    Apply(!m_show);
    return CCommand::Unexecute();
}

CChangeMaskCommand::CChangeMaskCommand(CInstance* instance, std::int32_t mask)
    : CCommand(kType), m_instance(instance), m_mask(mask) {}

bool CChangeMaskCommand::Execute() {
    m_instance->mask = m_mask;
    // The first execution sends no signal; redo and undo do.
    if (!IsFirstExecution()) FireNamedSignal("ChangeMask", PointerArgument(m_instance));
    return CCommand::Execute();
}

bool CChangeMaskCommand::Unexecute() {
    // The former mask is derived, not stored: 0 goes back to 1, and a nonzero value to 0. The
    // instance must have had that value before Execute.
    m_instance->mask = m_mask == 0 ? 1 : 0;
    FireNamedSignal("ChangeMask", PointerArgument(m_instance));
    return CCommand::Unexecute();
}

// The old name is copied here, when the command is made, so the instance must not be null and undo
// returns to the name of this moment.
CRenameInstanceCommand::CRenameInstanceCommand(CInstance* instance, std::string name)
    : CCommand(kType), m_instance(instance), m_oldName(instance->name), m_newName(std::move(name)) {}

bool CRenameInstanceCommand::Execute() {
    m_instance->name = m_newName;
    FireNamedSignal("RenameInstance", PointerArgument(m_instance));
    return CCommand::Execute();
}

bool CRenameInstanceCommand::Unexecute() {
    m_instance->name = m_oldName;
    FireNamedSignal("RenameInstance", PointerArgument(m_instance));
    return CCommand::Unexecute();
}
