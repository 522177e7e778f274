/*
 * Changes an instance's effects through undoable commands that move the effect objects between the
 * instance's list and the command instead of rebuilding them, so raw pointers to them survive undo
 * and redo. Copying is the exception: it clones on each run. A position is remembered as the
 * following effect, not as an index, so undo has to run in the reverse order of execution for that
 * neighbour to be listed again. List and timing changes fire ChangeEffect once the data is in
 * place.
 */
#include "Tessel/editing/commands/effect_commands.h"

#include <algorithm>
#include <utility>

#include "Tessel/editing/commands/edit_windows.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/progress.h"
#include "TesselCom/tesselcom.h"

namespace {

void FireChangeEffect() { FireNamedSignal("ChangeEffect", 0); }

EffectList::iterator FindEffect(EffectList& list, const CEffectInstance* effect) {
    return std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.get() == effect; });
}

// The pointer is moved out before the erase, so erase destroys an empty slot and the caller
// receives the live effect. An effect that is not listed gives null, which InsertEffectBefore
// ignores.
std::unique_ptr<CEffectInstance> RemoveEffect(CInstance& instance, const CEffectInstance* effect) {
    auto it = FindEffect(instance.effects, effect);
    if (it == instance.effects.end()) return nullptr;
    std::unique_ptr<CEffectInstance> taken = std::move(*it);
    instance.effects.erase(it);
    return taken;
}

// Before the first entry equal to `before`; at the end when it is null or
// not listed.
void InsertEffectBefore(CInstance& instance, std::unique_ptr<CEffectInstance> effect, const CEffectInstance* before) {
    // A null entry must stay out of the list: NewEffectStart and CCopyEffectsCommand::Execute
    // dereference entries unchecked.
    if (!effect) return;
    auto it = before ? FindEffect(instance.effects, before) : instance.effects.end();
    instance.effects.insert(it, std::move(effect));
}

// The timeline selection moves off an effect about to be removed: to the one
// after it, else the one before it, else the instance's row.
void SelectNeighbourBeforeRemoval(CInstance& instance, const CEffectInstance* effect) {
    // Has to run while the effect is still listed, because its neighbours are found from its
    // place. In A, B, C, removing B selects C and removing C selects B.
    IEditWindows& windows = GetEditWindows();
    auto& list = instance.effects;
    if (list.size() > 1) {
        auto it = FindEffect(list, effect);
        if (it != list.end()) {
            auto neighbour = std::next(it) != list.end() ? std::next(it) : std::prev(it);
            windows.SelectEffect(&instance, neighbour->get());
            return;
        }
    }
    windows.SelectObject(&instance);
}

}  // namespace

CEffectInstance* GetEffectSuccessor(const CInstance& instance, const CEffectInstance* effect) {
    const auto& list = instance.effects;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.get() == effect; });
    return it != list.end() && std::next(it) != list.end() ? std::next(it)->get() : nullptr;
}

// ------------------------------------------------------------------ add

CAddEffectCommand::CAddEffectCommand(CInstance* instance, std::unique_ptr<CEffectInstance> effect,
                                     CEffectInstance* before)
    : CCommand(kType), m_instance(instance), m_effect(effect.get()), m_before(before), m_owned(std::move(effect)) {}

// Defaulted here, where CEffectInstance is complete; the header only declares it, and unique_ptr
// needs the full type to delete.
CAddEffectCommand::~CAddEffectCommand() = default;

bool CAddEffectCommand::Execute() {
    InsertEffectBefore(*m_instance, std::move(m_owned), m_before);
    FireChangeEffect();
    GetEditWindows().SelectEffect(m_instance, m_effect);
    return CCommand::Execute();
}

bool CAddEffectCommand::Unexecute() {
    SelectNeighbourBeforeRemoval(*m_instance, m_effect);
    m_owned = RemoveEffect(*m_instance, m_effect);
    FireChangeEffect();
    return CCommand::Unexecute();
}

// --------------------------------------------------------------- delete

CDeleteEffectCommand::CDeleteEffectCommand(CInstance* instance, CEffectInstance* effect)
    : CCommand(kType), m_instance(instance), m_effect(effect), m_successor(GetEffectSuccessor(*instance, effect)) {}

CDeleteEffectCommand::~CDeleteEffectCommand() = default;

bool CDeleteEffectCommand::Execute() {
    SelectNeighbourBeforeRemoval(*m_instance, m_effect);
    m_owned = RemoveEffect(*m_instance, m_effect);
    FireChangeEffect();
    return CCommand::Execute();
}

bool CDeleteEffectCommand::Unexecute() {
    // The successor was read in the constructor, while the effect was still listed; null puts a
    // former last effect back at the end.
    InsertEffectBefore(*m_instance, std::move(m_owned), m_successor);
    FireChangeEffect();
    GetEditWindows().SelectEffect(m_instance, m_effect);
    return CCommand::Unexecute();
}

CDeleteEffectsCommand::CDeleteEffectsCommand(CInstance* instance) : CCommand(kType), m_instance(instance) {}

CDeleteEffectsCommand::~CDeleteEffectsCommand() = default;

bool CDeleteEffectsCommand::Execute() {
    GetEditWindows().SelectObject(m_instance);
    // m_removed is empty at this point, so the swap empties the instance's list while keeping the
    // order and addresses of its effects for the undo.
    std::swap(m_instance->effects, m_removed);
    FireChangeEffect();
    return CCommand::Execute();
}

bool CDeleteEffectsCommand::Unexecute() {
    std::swap(m_instance->effects, m_removed);
    FireChangeEffect();
    GetEditWindows().SelectObject(m_instance);
    return CCommand::Unexecute();
}

// -------------------------------------------------------------- reorder

CReorderEffectCommand::CReorderEffectCommand(CInstance* instance, CEffectInstance* effect,
                                             CEffectInstance* newSuccessor)
    : CCommand(kType),
      m_instance(instance),
      m_effect(effect),
      m_newSuccessor(newSuccessor),
      m_oldSuccessor(GetEffectSuccessor(*instance, effect)) {}

void CReorderEffectCommand::MoveBefore(CEffectInstance* successor) {
    // The removal, as an argument, is done before the successor is looked up. The successor must
    // be a different effect: m_effect itself is no longer listed by then and would land at the
    // end.
    InsertEffectBefore(*m_instance, RemoveEffect(*m_instance, m_effect), successor);
    FireChangeEffect();
}

bool CReorderEffectCommand::Execute() {
    MoveBefore(m_newSuccessor);
    return CCommand::Execute();
}

bool CReorderEffectCommand::Unexecute() {
    MoveBefore(m_oldSuccessor);
    return CCommand::Unexecute();
}

std::unique_ptr<CCommand> MakeMoveEffectCommand(CInstance* instance, CEffectInstance* effect, bool up) {
    if (!instance || !effect) return nullptr;
    auto& list = instance->effects;
    auto it = FindEffect(list, effect);
    if (it == list.end()) return nullptr;
    const auto index = it - list.begin();
    if (up) {
        if (index == 0) return nullptr;
        return std::make_unique<CReorderEffectCommand>(instance, effect, list[index - 1].get());
    }
    if (std::next(it) == list.end()) return nullptr;
    // One place down means in front of the effect two further on. In A, B, C, moving A has index 0
    // and successor list[2], C, which gives B, A, C; moving B has index 1, and as 3 is not below 3
    // the null successor puts it last, giving A, C, B.
    CEffectInstance* successor =
        static_cast<std::size_t>(index + 2) < list.size() ? list[static_cast<std::size_t>(index + 2)].get() : nullptr;
    return std::make_unique<CReorderEffectCommand>(instance, effect, successor);
}

// --------------------------------------------------------------- timing

CSetEffectTimingCommand::CSetEffectTimingCommand(CInstance* instance, CEffectInstance* effect, std::int32_t start,
                                                 std::int32_t length)
    : CCommand(kType), m_instance(instance), m_effect(effect), m_start(start), m_length(length) {}

// Swapping is its own inverse, so Execute and Unexecute share it and must alternate. An effect at
// 10 with length 20 and a command holding 15 and 30 trade values; the next call trades them back.
void CSetEffectTimingCommand::Exchange() {
    std::swap(m_effect->start, m_start);
    std::swap(m_effect->length, m_length);
    FireChangeEffect();
}

bool CSetEffectTimingCommand::Execute() {
    Exchange();
    return CCommand::Execute();
}

bool CSetEffectTimingCommand::Unexecute() {
    Exchange();
    return CCommand::Unexecute();
}

// ----------------------------------------------------------------- copy

CCopyEffectsCommand::CCopyEffectsCommand(CInstance* target, CInstance* source)
    : CCommand(kType), m_target(target), m_source(source), m_savedParameters(CreateParameterSet()) {}

CCopyEffectsCommand::~CCopyEffectsCommand() = default;

bool CCopyEffectsCommand::Execute() {
    ITSL_Parameters* common = m_target->commonParameters.Get();
    // Checked before the first change, so a failure leaves the target's effects and parameters
    // untouched.
    if (!m_savedParameters || !common) return false;
    // m_saved is empty here, so the target starts from an empty list. The source has to be another
    // instance, or its effects would be gone before the cloning.
    std::swap(m_target->effects, m_saved);
    m_savedParameters->CopyFrom(common);
    for (const auto& effect : m_source->effects) m_target->effects.push_back(effect->Clone());
    CopyParameters(m_source->commonParameters.Get(), common);
    FireChangeEffect();
    return CCommand::Execute();
}

bool CCopyEffectsCommand::Unexecute() {
    // The clones are destroyed, not kept: swapped into m_saved, they would return to the target on
    // a redo and the new clones would be added behind them.
    m_target->effects.clear();
    std::swap(m_target->effects, m_saved);
    // The whole former set comes back: names only the source had go again.
    m_target->commonParameters->CopyFrom(m_savedParameters.Get());
    FireChangeEffect();
    return CCommand::Unexecute();
}

// ------------------------------------------------------------ loop flag

std::int32_t NewEffectStart(const CInstance& instance) {
    if (instance.effects.empty()) return 0;
    // Last in list order, not the one that ends latest: a last effect at 10 with length 20 gives
    // 30 even when an earlier one ends at 50.
    const CEffectInstance& last = *instance.effects.back();
    return last.start + last.length;
}

void AppendEffectWithLoop(CCompositeCommand& composite, CInstance* instance, std::unique_ptr<CEffectInstance> effect,
                          int loop) {
    composite.AppendCommand(std::make_unique<CSetCommonLoopCommand>(instance, loop));
    composite.AppendCommand(std::make_unique<CAddEffectCommand>(instance, std::move(effect), nullptr));
}

CSetCommonLoopCommand::CSetCommonLoopCommand(CInstance* instance, int loop)
    : m_instance(instance), m_loop(loop) {}

CSetCommonLoopCommand::~CSetCommonLoopCommand() = default;

bool CSetCommonLoopCommand::Execute() {
    ITSL_Parameters* parameters = m_instance ? m_instance->commonParameters.Get() : nullptr;
    if (!parameters) return false;
    CComBSTR key("Common.Loop");
    VARIANT former;
    VariantInit(&former);
    // lVal is only meaningful for VT_I4, so a value of another type counts as none.
    m_hadValue = SUCCEEDED(parameters->GetValue(key.Get(), &former)) && former.vt == VT_I4;
    m_formerValue = m_hadValue ? former.lVal : 0;
    VariantClear(&former);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = m_loop;
    if (FAILED(parameters->SetValue(key.Get(), value))) return false;
    return CCommand::Execute();
}

bool CSetCommonLoopCommand::Unexecute() {
    ITSL_Parameters* parameters = m_instance ? m_instance->commonParameters.Get() : nullptr;
    if (!parameters) return false;
    CComBSTR key("Common.Loop");
    if (m_hadValue) {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_I4;
        value.lVal = m_formerValue;
        parameters->SetValue(key.Get(), value);
    } else {
        // Having no value is a state of its own, so the name is removed rather than set to 0.
        parameters->Remove(key.Get());
    }
    return CCommand::Unexecute();
}
