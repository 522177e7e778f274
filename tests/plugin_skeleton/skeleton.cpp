// The smallest effect plug-in: one emphasis effect that leaves its objects
// as they are, served by an in-process server of its own. The README's
// "Adding a plug-in" walks through it; a test builds and loads it, and
// nothing installs or registers it for the program.

#include "Quorvel/Quorvel.h"
#include "platform/com/bstr.h"
#include "platform/com/inproc_server_entry.h"
#include "platform/com/runtime.h"
#include "platform/registry/script.h"

namespace {

// GUIDs of its own: a copy makes new ones (uuidgen), or two plug-ins claim
// one class.
constexpr CLSID kSkeletonEffect = MakeGuid("{3D793F4D-B400-4C8E-AD61-6E475806137B}");
constexpr GUID kSkeletonTypeLibrary = MakeGuid("{1616DDF0-C935-4BC3-AE1E-893F8D17A61D}");

HRESULT OutText(BSTR* out, std::string_view text) {
    if (!out) return E_POINTER;
    *out = AnsiToBstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT OutLong(LONG* out, LONG value) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
}

// The generator is the object's identity, as the host creates it; the
// description is what the Select Effect list shows.
class CSkeletonEffect : public ComObject<ITSL_EffectGenerator, ITSL_EffectInfo> {
public:
    explicit CSkeletonEffect(ModuleCount* module) : ComObject(module) {}

    // No settings pages: a count of 0 and no block.
    HRESULT GetPages(CLSID** pages, LONG* count) override {
        if (pages) *pages = nullptr;
        return OutLong(count, 0);
    }
    // The effect's work goes here: it rewrites the objects of the frames
    // start .. start + length - 1 through the object model
    // (TesselCom/tesselcom.h). This one leaves them as they are.
    HRESULT Generate(IUnknown* timeline, LONG, LONG length, ITSL_Parameters*, ITSL_Parameters*) override {
        return timeline && length >= 1 ? S_OK : E_INVALIDARG;
    }

    HRESULT GetName(BSTR* name) override { return OutText(name, "Skeleton"); }
    HRESULT GetDescription(BSTR* text) override { return OutText(text, "Leaves its objects as they are"); }
    HRESULT GetModulePath(BSTR* path) override {
        return OutText(path, ::GetModulePath(reinterpret_cast<const void*>(&OutText)));
    }
    // No icon: the module exports no bitmaps.
    HRESULT GetBitmapId(LONG* id) override { return OutLong(id, 0); }
    HRESULT GetFlag(LONG* flag) override { return OutLong(flag, 0); }
    HRESULT GetDefaultLength(LONG, LONG* frames) override { return OutLong(frames, 20); }
};

}  // namespace

HRESULT inproc_server::GetClassObject(ModuleCount* module, REFCLSID clsid, REFIID riid, void** object) {
    if (clsid != kSkeletonEffect) {
        if (object) *object = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return CreateComObject<ClassFactory<CSkeletonEffect>>(module, riid, object);
}

// The class's registration script lists it in the effect category with its
// kind: that entry is how the program finds it.
HRESULT inproc_server::Register(const std::string& modulePath, bool registering) {
    return ComGuard([&] {
        const std::string script = ServerClassRegistrationScript({.progIdPrefix = "Skeleton",
                                                                   .name = "SkeletonEffect",
                                                                   .clsid = kSkeletonEffect,
                                                                   .typeLibrary = kSkeletonTypeLibrary,
                                                                   .category = TSL_EffectCategory,
                                                                   .kind = TSL_EffectKindEmphasis});
        return RunRegistryScript(script, {{"MODULE", modulePath}, {"APPID", ""}}, registering);
    });
}
