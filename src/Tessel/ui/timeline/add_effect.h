#pragma once
// Adding effects from the effect tool bar: the Add Effect menu built from the
// installed effects by kind, the menu's enabling, applying a chosen effect to
// the stage selection (grouping several objects first) and the Select Effect
// dialog's road. The windows involved are reached through IAddEffectHost;
// tests fill it with a fake.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/editing/commands/effect_commands.h"
#include "Tessel/model/document/effect_list.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/com_ptr.h"

class CCommand;
class CCommandManager;
class CInstance;
class CEffectInstance;

// Command ids of the menu.
inline constexpr int kSelectEffectCommand = 10000;
inline constexpr int kFirstEffectCommand = 10001;
inline constexpr int kLastEffectCommand = 14097;

struct AddEffectMenuItem {
    int command = 0;
    std::string name;
    const CEffectList::Entry* entry = nullptr;
    bool separatorBefore = false;
    // Items of the non-motion kinds show a demonstration.
    bool demo = false;
};

// The four submenus in order: "Entrance", "Emphasis", "Exit", "Motion Path".
struct AddEffectMenu {
    static constexpr int kEntrance = 0, kEmphasis = 1, kExit = 2, kMotionPath = 3;
    std::vector<AddEffectMenuItem> groups[4];
};
// Effect i gets command 10001 + i; unnamed effects are skipped.
AddEffectMenu BuildAddEffectMenu(const std::vector<CEffectList::Entry*>& entries);
// The submenu titles in order.
const char* AddEffectGroupTitle(int group);

class IAddEffectHost {
public:
    virtual ~IAddEffectHost() = default;
    // The stage selection's instances in selection order (the first is the
    // target of a new effect).
    virtual std::vector<CInstance*> GetSelectedInstances() = 0;
    // Lock state of the stage selection (3 nothing, 4 none locked, 5 all, 6 some).
    virtual int GetLockState() = 0;
    virtual bool IsTextEditing() = 0;
    virtual void DeactivateTool() = 0;
    // The one-time tip before several objects are grouped; it asks the
    // option and the profile itself whether it is wanted.
    virtual void ShowGroupBeforeEffectTip() = 0;
    // Groups the stage selection into one group (one undoable command).
    virtual void GroupSelection() = 0;
    virtual void StartMotionPath(const CLSID& effectClass) = 0;
    // The effect's settings sheet for a new effect: the command, not executed
    // yet, that gives the instance and the effect the settings confirmed;
    // null when cancelled. It runs in the command that adds the effect.
    virtual std::unique_ptr<CCommand> ConfigureNewEffect(CInstance& instance, CEffectInstance& effect) = 0;
    virtual void ShowTimeline() = 0;
    // The Select Effect dialog: false when cancelled; else the chosen entry
    // (may be null) and its parameter set (may be null).
    virtual bool RunSelectEffectDialog(const CEffectList::Entry*& chosen, ComPtr<ITSL_Parameters>& parameters) = 0;
    // Executes through the stage editor's command manager.
    virtual bool Execute(std::unique_ptr<CCommand> command) = 0;
    // "General" / "Loop Effect".
    virtual bool GetLoopDefault() = 0;
};

// Add Effect and Insert > Effect...: enabled with an empty selection only
// while a text is edited in place, else when nothing selected is locked and
// no component is selected.
bool CanAddEffect(IAddEffectHost& host);

// A menu item's effect (index into the list) applied to the selection.
void ApplyEffectFromMenu(IAddEffectHost& host, const std::vector<CEffectList::Entry*>& entries, int index);
// The Select Effect dialog's road.
void ApplyEffectFromDialog(IAddEffectHost& host);
