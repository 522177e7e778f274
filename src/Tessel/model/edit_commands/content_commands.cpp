#include "Tessel/model/edit_commands/content_commands.h"

#include <utility>

#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/progress.h"
#include "Tessel/model/document/stage/scene_stage.h"
#include "Tessel/model/edit_commands/instance_commands.h"
#include "Tessel/model/edit_commands/stage_refresh.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/values/byte_stream.h"

namespace {

// The states a placement holds: one shared by every frame, or one per frame.
int DistinctStateCount(const CPlacement& placement) {
    return placement.IsPerFrame() ? placement.GetFrameCount() : (placement.GetFrameCount() > 0 ? 1 : 0);
}

}  // namespace

std::vector<std::uint8_t> SerializeElement(const CElement& element) {
    CByteWriter writer;
    element.Save(writer);
    std::vector<std::uint8_t> bytes(writer.GetSize());
    writer.Flatten(bytes.data());
    return bytes;
}

bool ReloadElement(CElement& element, const std::vector<std::uint8_t>& bytes) {
    std::unique_ptr<CElement> fresh = CreateElementByType(static_cast<std::uint16_t>(element.typeCode));
    if (!fresh) return false;
    CByteReader reader;
    reader.SetData(bytes.size(), bytes.data());
    try {
        fresh->Load(reader);
    } catch (const CByteReadError&) {
        return false;
    }
    // The id is not part of the record: the element keeps its own.
    const CElementId id = element.elementId;
    const bool copied = fresh->CopyTo(&element) == 1;
    element.elementId = id;
    return copied;
}

CChangeTextCommand::CChangeTextCommand(CElement* text, std::unique_ptr<CElement> newState)
    : CShapeEditCommand(text), m_newState(SerializeElement(*newState)), m_oldState(SerializeElement(*text)),
      m_text(text) {
    m_type = kType;
}

void CChangeTextCommand::Apply(const std::vector<std::uint8_t>& state, bool placeNew) {
    CUpdateLock lock;
    RefreshAllStageObjects();
    ReloadElement(*m_text, state);
    CSceneBase* scene = GetCurrentScene();
    if (!scene) return;
    CInstance* instance = nullptr;
    for (const auto& candidate : scene->instances) {
        if (candidate->element == m_text) {
            instance = candidate.get();
            break;
        }
    }
    if (!instance) return;
    if (instance->stageObject || !placeNew) {
        UpdateInstanceStage(instance);
        return;
    }
    // A text that the stage does not show yet gets its object, selected.
    RefreshCurrentScene(true);
    CStageEditor& editor = GetStageEditor();
    if (editor.HasState() && instance->stageObject) {
        CStageObjectList list;
        list.Add(CStagePos(instance->stageObject));
        editor.PrepareTargets(list, true, true);
    }
    RepaintStage();
}

bool CChangeTextCommand::Execute() {
    Apply(m_newState, true);
    return CCommand::Execute();
}

bool CChangeTextCommand::Unexecute() {
    Apply(m_oldState, false);
    return CCommand::Unexecute();
}

CRenameSymbolCommand::CRenameSymbolCommand(CElement* element, std::string name)
    : CCommand(kType), m_name(std::move(name)), m_element(element) {}

void CRenameSymbolCommand::Exchange() {
    std::swap(m_element->name, m_name);
    FireNamedSignal("RenameSymbol", static_cast<long>(reinterpret_cast<std::intptr_t>(m_element)));
}

bool CRenameSymbolCommand::Execute() {
    Exchange();
    return CCommand::Execute();
}

bool CRenameSymbolCommand::Unexecute() {
    Exchange();
    return CCommand::Unexecute();
}

CReplaceTemplateShapeCommand::CReplaceTemplateShapeCommand(CPlacement* placement, CElement* element, std::int32_t dx,
                                                           std::int32_t dy)
    : CTimelineEditCommand(placement->GetElement()), m_placement(placement), m_element(element) {
    m_type = kType;
    for (int i = 0; i < DistinctStateCount(*placement); ++i) {
        CMatrix matrix = placement->GetFrame(i)->matrix;
        matrix.translateX += dx;
        matrix.translateY += dy;
        m_matrices.push_back(matrix);
    }
}

void CReplaceTemplateShapeCommand::Exchange() {
    CElement* previous = m_placement->GetElement();
    m_placement->SetElement(m_element);
    m_element = previous;
    // A state shared by every frame is exchanged once.
    for (int i = 0; i < DistinctStateCount(*m_placement) && i < static_cast<int>(m_matrices.size()); ++i)
        std::swap(m_placement->GetFrame(i)->matrix, m_matrices[static_cast<std::size_t>(i)]);
    RepaintStage();
}

bool CReplaceTemplateShapeCommand::Execute() {
    Exchange();
    return CCommand::Execute();
}

bool CReplaceTemplateShapeCommand::Unexecute() {
    Exchange();
    return CCommand::Unexecute();
}
