#include "Tessel/editing/components/component_params_command.h"

#include <cstdint>
#include <utility>

#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/progress.h"
#include "Tessel/model/elements/component_element.h"

CSetComponentParamsCommand::CSetComponentParamsCommand(CInstance* instance, std::vector<std::string> values)
    : CCommand(kType), m_instance(instance), m_values(std::move(values)) {}

bool CSetComponentParamsCommand::Execute() {
    Exchange();
    return CCommand::Execute();
}

bool CSetComponentParamsCommand::Unexecute() {
    Exchange();
    return CCommand::Unexecute();
}

CCommand* CSetComponentParamsCommand::Merge(CCommand* next) {
    auto* edit = dynamic_cast<CSetComponentParamsCommand*>(next);
    if (!edit || next->GetType() != kType || edit->m_instance != m_instance) return nullptr;
    // The values from before the first edit stay stored: undo goes back to
    // them, and redo exchanges the element's values after the last edit in.
    delete next;
    return this;
}

void CSetComponentParamsCommand::Exchange() {
    CUpdateLock lock;
    auto* component = m_instance ? dynamic_cast<CComponentElement*>(m_instance->element) : nullptr;
    if (!component) return;
    std::vector<std::string> current;
    std::size_t horizontal = component->GetParamCount();
    for (std::size_t i = 0; i < component->GetParamCount(); ++i) {
        CComponentParam param = component->GetParam(i);
        if (param.name == "horizontal" && horizontal == component->GetParamCount()) horizontal = i;
        current.push_back(std::move(param.value));
    }
    std::swap(current, m_values);
    // current now holds what the command stored; a list of another length
    // (a component whose definition changed) sets what it has.
    for (std::size_t i = 0; i < component->GetParamCount() && i < current.size(); ++i)
        component->SetParamValue(i, current[i]);
    if (horizontal < component->GetParamCount() && horizontal < current.size() &&
        current[horizontal] != m_values[horizontal]) {
        component->SwapDimensions();
        std::swap(m_instance->matrix.scaleX, m_instance->matrix.scaleY);
    }
    UpdateInstanceStage(m_instance);
    // The scene shows the component's new picture: its thumbnail and the
    // other views of the scene follow, as after any edit of an object.
    FireNamedSignal("ModifyCurrentScene2", 0);
    if (!IsFirstExecution())
        FireNamedSignal("ModifyComponent", static_cast<long>(reinterpret_cast<std::intptr_t>(m_instance)));
}
