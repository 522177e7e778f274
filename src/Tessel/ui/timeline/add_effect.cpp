/*
 * Builds the menu of effects by group and adds a chosen effect to the selected object, either
 * straight from the menu or through the selection dialog. Both roads first prepare the selection,
 * then create the effect, gather it with its settings in one composite command and hand that to
 * the host to execute before the timeline is shown. Motion paths picked from the menu leave this
 * route early and are passed to the host.
 */
#include "Tessel/ui/timeline/add_effect.h"

#include "Tessel/editing/commands/effect_commands.h"
#include "Tessel/editing/effects/effect_configure.h"
#include "Tessel/model/commands/command.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/ui/timeline/timeline_model.h"
#include "platform/com/runtime.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "platform/text.h"

namespace {
// Indexed by group number, so the order must match the group constants of AddEffectMenu.
constexpr const char* kGroupTitles[4] = {"Entrance", "Emphasis", "Exit", "Motion Path"};

int GroupOfKind(int kind) {
    switch (kind) {
    case 0:
        return AddEffectMenu::kEntrance;
    case 2:
        return AddEffectMenu::kExit;
    case 3:
    case 4:
        return AddEffectMenu::kMotionPath;
    // Kind 1 and any unknown kind land here.
    default:
        return AddEffectMenu::kEmphasis;
    }
}

// Steps shared by both roads: the tool ends, a selection is required, and
// several objects are grouped first. False when nothing is selected.
bool PrepareSelection(IAddEffectHost& host) {
    host.DeactivateTool();
    const std::vector<CInstance*> selected = host.GetSelectedInstances();
    if (selected.empty()) {
        ShowMessage(LoadStringId(449), MessageBoxType::Warning);
        return false;
    }
    if (selected.size() > 1) {
        host.ShowGroupBeforeEffectTip();
        // Grouping changes what is selected, so callers must ask the host for the selection again
        // afterwards and not keep an earlier list.
        host.GroupSelection();
    }
    return true;
}

std::string ProgIdOf(const CLSID& clsid) {
    LPOLESTR progId = nullptr;
    if (FAILED(ProgIDFromCLSID(clsid, &progId)) || !progId) return {};
    std::string text = WideToAnsiString(std::u16string_view(progId));
    // ProgIDFromCLSID allocates the string and leaves the caller to free it, which is done once
    // the text has been converted.
    CoTaskMemFree(progId);
    return text;
}

// A new effect of the class with its start and default length for the
// target; null, with message 282 when the class has a ProgID, when the
// plug-in can't be created.
std::unique_ptr<CEffectInstance> CreateEffect(const CLSID& clsid, const CInstance& target, bool report) {
    auto effect = std::make_unique<CEffectInstance>(clsid);
    // Both the generator and its parameter set are needed; the length set below and the callers'
    // later steps rely on an effect that has them.
    if (!effect->generator || !effect->parameters) {
        if (report) {
            const std::string progId = ProgIdOf(clsid);
            if (!progId.empty()) ShowMessage(FormatStringId(282, progId.c_str()), MessageBoxType::Warning);
        }
        return nullptr;
    }
    effect->start = NewEffectStart(target);
    effect->InitDefaultLength(target.CountEffectParts());
    return effect;
}
}  // namespace

const char* AddEffectGroupTitle(int group) { return group >= 0 && group < 4 ? kGroupTitles[group] : ""; }

// The command number encodes the position in the list, and skipped entries still use up theirs: if
// the second of three entries has no name, the third still gets kFirstEffectCommand + 2. Entries
// whose number would pass kLastEffectCommand are left out.
AddEffectMenu BuildAddEffectMenu(const std::vector<CEffectList::Entry*>& entries) {
    AddEffectMenu menu;
    bool sawKind3 = false;
    bool separated = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CEffectList::Entry* entry = entries[i];
        const int command = kFirstEffectCommand + static_cast<int>(i);
        if (!entry || entry->name.empty() || command > kLastEffectCommand) continue;
        AddEffectMenuItem item;
        item.command = command;
        item.name = entry->name;
        item.entry = entry;
        const int group = GroupOfKind(entry->kind);
        item.demo = group != AddEffectMenu::kMotionPath;
        if (entry->kind == 3) sawKind3 = true;
        // The separator depends on the order of the entries: kinds 3, 3, 4, 4 put one before the
        // first 4 only, and with no kind 3 ahead of it there is none.
        if (entry->kind == 4 && sawKind3 && !separated) {
            item.separatorBefore = true;
            separated = true;
        }
        menu.groups[group].push_back(item);
    }
    return menu;
}

bool CanAddEffect(IAddEffectHost& host) {
    const std::vector<CInstance*> selected = host.GetSelectedInstances();
    // With nothing selected, only text being edited allows an effect.
    if (selected.empty()) return host.IsTextEditing();
    if (host.GetLockState() != 4) return false;
    // One component anywhere in the selection rules out the whole selection.
    for (const CInstance* instance : selected)
        if (instance && instance->element && instance->element->IsKindOf(ElementType::kComponents)) return false;
    return true;
}

void ApplyEffectFromMenu(IAddEffectHost& host, const std::vector<CEffectList::Entry*>& entries, int index) {
    if (!PrepareSelection(host)) return;
    if (index < 0 || index >= static_cast<int>(entries.size()) || !entries[static_cast<std::size_t>(index)]) return;
    const CEffectList::Entry& entry = *entries[static_cast<std::size_t>(index)];
    // No effect object is made here for a motion path; the host gets just the class and carries on
    // from there.
    if (entry.kind == 3 || entry.kind == 4) {
        host.StartMotionPath(entry.clsid);
        return;
    }
    // Read after PrepareSelection, which may have replaced several objects with one group.
    const std::vector<CInstance*> selected = host.GetSelectedInstances();
    CInstance* target = selected.empty() ? nullptr : selected.front();
    if (!target) return;
    std::unique_ptr<CEffectInstance> effect = CreateEffect(entry.clsid, *target, true);
    if (!effect) return;
    std::unique_ptr<CCommand> settings;
    // A null command from the host ends the insertion: the new effect is freed with its pointer
    // and no composite is executed. Entries without configureOnInsert skip this step and add no
    // settings command.
    if (entry.configureOnInsert && !(settings = host.ConfigureNewEffect(*target, *effect))) return;
    // The settings, the loop setting and the effect undo as one step.
    auto composite = std::make_unique<CCompositeCommand>(CAddEffectCommand::kType);
    if (settings) composite->AppendCommand(std::move(settings));
    AppendEffectWithLoop(*composite, target, std::move(effect), host.GetLoopDefault() ? 1 : 0);
    host.Execute(std::move(composite));
    host.ShowTimeline();
}

void ApplyEffectFromDialog(IAddEffectHost& host) {
    if (!PrepareSelection(host)) return;
    const CEffectList::Entry* chosen = nullptr;
    ComPtr<ITSL_Parameters> parameters;
    if (!host.RunSelectEffectDialog(chosen, parameters) || !chosen || !parameters) return;
    const std::vector<CInstance*> selected = host.GetSelectedInstances();
    CInstance* target = selected.empty() ? nullptr : selected.front();
    if (!target) return;
    // Unlike the menu road, a plug-in that can't be created ends this one without a message.
    std::unique_ptr<CEffectInstance> effect = CreateEffect(chosen->clsid, *target, false);
    if (!effect) return;
    auto composite = std::make_unique<CCompositeCommand>(CAddEffectCommand::kType);
    if (target->commonParameters) {
        ComPtr<ITSL_Parameters> common = CreateParameterSet();
        if (common) {
            // The dialog returns one parameter set that is split by class: class 2 goes to the
            // target's common parameters, class 0 to the effect itself. The common ones already
            // belong to the target, so they change through a command that can be undone.
            CopyParametersOfClass(parameters.Get(), 2, common.Get());
            composite->AppendCommand(
                std::make_unique<CSetEffectParametersCommand>(target->commonParameters.Get(), common.Get()));
        }
    }
    // The new effect is not yet part of the document, so its parameters can be written directly.
    // This has to come before the move below, which leaves the pointer empty.
    CopyParametersOfClass(parameters.Get(), 0, effect->parameters.Get());
    AppendEffectWithLoop(*composite, target, std::move(effect), host.GetLoopDefault() ? 1 : 0);
    host.Execute(std::move(composite));
    host.ShowTimeline();
}
