/*
 * Wraps a motion path in a new effect and adds it to the first selected object through one
 * composite command. The effect belongs to the method until it is moved into the composite, so an
 * earlier failure destroys it and executes nothing. The host itself holds no state of its own
 * here.
 */
#include "Tessel/canvas/path_effect_commands.h"

#include <memory>

#include "Tessel/editing/commands/document_edit.h"
#include "Tessel/editing/commands/effect_commands.h"
#include "Tessel/editing/effects/effect_configure.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/instance.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"

HRESULT CPathEffectHost::ApplyPathEffect(const CLSID& effectClass, IUnknown* path, int loop) {
    CStageEditor& editor = GetStageEditor();
    if (!path || !editor.HasState()) return E_POINTER;
    auto effect = std::make_unique<CEffectInstance>(effectClass);
    if (!effect->generator || !effect->parameters) return E_FAIL;
    CInstance* target = GetFirstSelectedInstance();
    if (!target) return E_FAIL;

    // After the object's last effect, as long as the plug-in suggests.
    effect->start = NewEffectStart(*target);
    effect->InitDefaultLength(target->CountEffectParts());

    ComPtr<IDispatch> dispatch;
    HRESULT hr = path->QueryInterface(IDispatch::iid, dispatch.ReceiveVoid());
    if (FAILED(hr)) return hr;
    // The variant only borrows the pointer. The reference belongs to dispatch, so the variant must
    // not be cleared as well.
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_DISPATCH;
    value.pdispVal = dispatch.Get();
    BSTR name = AnsiToBstr("Path");
    hr = effect->parameters->SetValue(name, value);
    SysFreeString(name);
    if (FAILED(hr)) return hr;

    std::unique_ptr<CCommand> settings;
    // Only effects marked to be configured on insertion ask for settings. When no settings command
    // comes back, the method ends before anything is added to the object.
    if (effect->installed && effect->installed->configureOnInsert &&
        !(settings = MakeEffectSettingsCommand(*target, effect.get())))
        return E_FAIL;

    // The settings and the loop flag go with the effect: one undo takes all
    // back.
    auto composite = std::make_unique<CCompositeCommand>(CAddEffectCommand::kType);
    if (settings) composite->AppendCommand(std::move(settings));
    AppendEffectWithLoop(*composite, target, std::move(effect), loop);
    return editor.GetCommandManager().Execute(std::move(composite)) ? S_OK : E_FAIL;
}

void InstallPathEffectHost() {
    static CPathEffectHost host;
    GetStageEditor().SetPathEffectHost(&host);
}
