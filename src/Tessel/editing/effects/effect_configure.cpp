/*
 * Builds, shows and applies the settings sheet of effects. MakeEffectSettingsCommand merges the
 * effect's parameters and the instance's common keys into one working set, lets the sheet edit it,
 * then splits the result into a common part and an effect part. Each part is written back by its
 * own CSetEffectParametersCommand inside one composite, so the live sets stay as they are until
 * that composite executes. ConfigureEffect runs it through the stage editor's command manager,
 * while ShowEffectSheet hands the caller's set straight to the sheet and makes no command.
 */
#include "Tessel/editing/effects/effect_configure.h"

#include <memory>

#include "Quorvel/Quorvel.h"
#include "Tessel/editing/effects/effect_windows.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/command_manager.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/instance.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/bstr.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"
#include "platform/string_table.h"

const char* const kConfigureEffectMissingText =
    "Failed to configure this effect. The effect does not exist on your system or it is not registered correctly.";

namespace {

constexpr unsigned kEffectSettingsTitle = 520;

// Parameter commands can run while the stage editor has no state; the repaint is then skipped and
// the command still succeeds.
void RepaintStageNow() {
    CStageEditor& editor = GetStageEditor();
    if (editor.HasState()) editor.RepaintNow();
}

// The effect's own page classes; false when the plug-in fails to list them.
bool GetPages(ITSL_EffectGenerator* generator, std::vector<CLSID>& pages) {
    CLSID* block = nullptr;
    LONG count = 0;
    if (FAILED(generator->GetPages(&block, &count))) {
        // The block is freed on failure too, in case the plug-in allocated it before failing;
        // CoTaskMemFree accepts null.
        CoTaskMemFree(block);
        return false;
    }
    // Appends, so pages the caller already listed keep their place in front. A null block or a
    // count of zero adds nothing and still counts as success.
    if (block)
        for (LONG i = 0; i < count; ++i) pages.push_back(block[i]);
    CoTaskMemFree(block);
    return true;
}

}  // namespace

const std::vector<std::string>& GetCommonParameterKeys() {
    static const std::vector<std::string> keys = {
        "Common.BreakApart",       "Common.TextBorder", "Common.BorderWidth", "Common.BorderColor",
        "Common.CustomFill",       "Common.FillStyle",  "Common.FillIndividually",
        "Common.FillAngle",        "Common.AddShadow",  "Common.ShadowSize",  "Common.ShadowColor",
        "Common.AutoPlay",         "Common.Loop",
    };
    return keys;
}

void CopyCommonParameters(ITSL_Parameters* source, ITSL_Parameters* destination) {
    if (!source || !destination) return;
    for (const std::string& key : GetCommonParameterKeys()) {
        CComBSTR name(key.c_str());
        CComVariant value;
        // A key whose GetValue fails is passed over, which leaves the destination's own value for
        // it in place.
        if (SUCCEEDED(source->GetValue(name.Get(), value.Receive()))) destination->SetValue(name.Get(), value);
    }
}

void RemoveCommonParameters(ITSL_Parameters* parameters) {
    if (!parameters) return;
    for (const std::string& key : GetCommonParameterKeys()) {
        CComBSTR name(key.c_str());
        parameters->Remove(name.Get());
    }
}

// The backup is taken here, not in Execute, so the command must be made while the target still
// holds the values that undo should restore.
CSetEffectParametersCommand::CSetEffectParametersCommand(ITSL_Parameters* target, ITSL_Parameters* newValues)
    : CCommand(kType) {
    ComPtr<ITSL_Parameters> backup = CreateParameterSet();
    if (!backup || !target) return;
    m_target = ComPtr<ITSL_Parameters>(target);
    if (FAILED(backup->CopyFrom(target))) return;
    // Set only after the copy succeeded, so a non-null m_backup also means that m_target is set;
    // Execute and Unexecute rely on this.
    m_backup = backup;
    m_newValues = ComPtr<ITSL_Parameters>(newValues);
}

bool CSetEffectParametersCommand::Execute() {
    if (!m_backup || !m_newValues) return false;
    if (FAILED(m_target->CopyFrom(m_newValues.Get()))) return false;
    RepaintStageNow();
    return CCommand::Execute();
}

bool CSetEffectParametersCommand::Unexecute() {
    if (!m_backup) return false;
    if (FAILED(m_target->CopyFrom(m_backup.Get()))) return false;
    RepaintStageNow();
    return CCommand::Unexecute();
}

std::unique_ptr<CCommand> MakeEffectSettingsCommand(CInstance& instance, CEffectInstance* effect, bool* changed) {
    std::vector<CLSID> pages{CLSID_CPageCommon};
    if (effect) {
        if (!effect->generator) {
            ShowMessage(kConfigureEffectMissingText, MessageBoxType::Warning);
            return nullptr;
        }
        if (!GetPages(effect->generator.Get(), pages)) return nullptr;
    }

    ComPtr<ITSL_Parameters> working = CreateParameterSet();
    if (!working) return nullptr;
    // The effect's values go in first because the common keys copied next must overwrite them.
    if (effect && effect->parameters) working->CopyFrom(effect->parameters.Get());
    // The instance's common keys win over any the effect's set holds.
    CopyCommonParameters(instance.commonParameters.Get(), working.Get());

    IEffectWindows& windows = GetEffectWindows();
    // Page 0 is the common page, so a sheet with an effect opens on page 1: own pages A and B give
    // common, A, B and A is shown first.
    if (!windows.ShowPropertySheet(windows.GetMainWindow(), kSheetCentred, kSheetCentred,
                                   LoadStringId(kEffectSettingsTitle), working.Get(), pages, effect ? 1 : 0))
        return nullptr;

    ComPtr<ITSL_Parameters> common = CreateParameterSet();
    ComPtr<ITSL_Parameters> own;
    if (!common) return nullptr;
    if (effect && !(own = CreateParameterSet())) return nullptr;
    // The common keys must be copied out before they are stripped from the working set, or the
    // edits to them would be lost. A working set of Common.Loop and X ends as common {Common.Loop}
    // and own {X}.
    CopyCommonParameters(working.Get(), common.Get());
    if (effect) {
        RemoveCommonParameters(working.Get());
        if (FAILED(own->CopyFrom(working.Get()))) return nullptr;
    }

    // Written only on this path; after a null return the caller's variable keeps its earlier
    // value.
    if (changed)
        *changed = !SameParameterValues(instance.commonParameters.Get(), common.Get()) ||
                   (effect && effect->parameters && !SameParameterValues(effect->parameters.Get(), own.Get()));
    auto composite = std::make_unique<CCompositeCommand>(kConfigureEffectCommandType);
    composite->AppendCommand(
        std::make_unique<CSetEffectParametersCommand>(instance.commonParameters.Get(), common.Get()));
    if (effect && effect->parameters)
        composite->AppendCommand(std::make_unique<CSetEffectParametersCommand>(effect->parameters.Get(), own.Get()));
    return composite;
}

bool ConfigureEffect(CInstance& instance, CEffectInstance* effect) {
    CStageEditor& editor = GetStageEditor();
    // Tested before the sheet opens, since the confirmed settings need the editor's command
    // manager.
    if (!editor.HasState()) return false;
    bool changed = true;
    std::unique_ptr<CCommand> settings = MakeEffectSettingsCommand(instance, effect, &changed);
    if (!settings) return false;
    // OK on values as they were changes nothing and leaves the history alone.
    if (!changed) return true;
    return editor.GetCommandManager().Execute(std::move(settings));
}

int ShowEffectSheet(const CLSID& effectClass, void* parent, int x, int y, const std::string& title,
                    const std::vector<CLSID>& leadingPages, int startPage, ITSL_Parameters* edited) {
    std::vector<CLSID> pages = leadingPages;
    const int leading = static_cast<int>(leadingPages.size());
    ComPtr<ITSL_EffectGenerator> generator;
    // The generator is created only to list its pages. If that fails, the leading pages are still
    // shown.
    if (SUCCEEDED(CoCreateInstance(effectClass, nullptr, CLSCTX_INPROC_SERVER, ITSL_EffectGenerator::iid,
                                   generator.ReceiveVoid())) &&
        generator) {
        std::vector<CLSID> own;
        if (GetPages(generator.Get(), own)) pages.insert(pages.end(), own.begin(), own.end());
    }
    if (pages.empty()) return 1;
    // With two leading pages, startPage -1 gives index 2, the first own page, while startPage 0
    // gives the first leading page.
    const int start = startPage >= 0 ? startPage : leading;
    return GetEffectWindows().ShowPropertySheet(parent, x, y, title, edited, pages, start) ? 1 : 0;
}
