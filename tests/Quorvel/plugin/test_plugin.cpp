// A small in-process server for the tests: one effect (a path source of
// kind 3), one template wizard and one settings page.

#include <algorithm>
#include <cstring>

#include "Quorvel/Quorvel.h"
#include "Quorvel/plugin/test_plugin_ids.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/com/inproc_server.h"
#include "platform/com/object.h"
#include "platform/com/runtime.h"
#include "platform/registry/script.h"

namespace {

// Serves three COM classes from one module for tests to load: an effect, a template wizard and a
// property page. A client enters through DllGetClassObject, which picks a class factory by class
// id, and the objects then give fixed answers or chosen failures instead of doing real work. The
// module count declared here is handed to the factories and asked by DllCanUnloadNow, so it ties
// object lifetimes to unloading. Registration is a separate path: both entry points run one
// script, with the module path and application id filled in.
ModuleCount module;

class TestEffect
    : public ComObject<ITSL_EffectGenerator, ITSL_EffectInfo, ITSL_PathSource, ISupportErrorInfo> {
public:
    explicit TestEffect(ModuleCount* m) : ComObject(m) {}

    // The caller owns the returned array, which comes from the COM task allocator and is freed
    // with CoTaskMemFree. When the allocation fails, count is left unwritten.
    HRESULT GetPages(CLSID** pages, LONG* count) override {
        if (!pages || !count) return E_POINTER;
        *pages = static_cast<CLSID*>(CoTaskMemAlloc(2 * sizeof(CLSID)));
        if (!*pages) return E_OUTOFMEMORY;
        (*pages)[0] = kTestPageClass;
        (*pages)[1] = kTestEffectClass;
        *count = 2;
        return S_OK;
    }
    // Nothing is drawn on the timeline; only the arguments decide the result. Length 0 gives
    // E_INVALIDARG, 12 gives S_OK, and 13 gives E_FAIL with error information attached.
    HRESULT Generate(IUnknown* timeline, LONG start, LONG length, ITSL_Parameters*, ITSL_Parameters*) override {
        if (!timeline || length < 1) return E_INVALIDARG;
        if (length == kTestFailingLength)
            return ReportError(ITSL_EffectGenerator::iid, "TesselTest.Effect", "Cannot animate 13 frames", E_FAIL);
        return S_OK;
    }

    HRESULT GetName(BSTR* name) override { return Out(name, "Test Effect"); }
    HRESULT GetDescription(BSTR* description) override { return Out(description, "An effect for tests"); }
    HRESULT GetModulePath(BSTR* path) override {
        // The leading :: is needed because the member of the same name hides the free function.
        return Out(path, ::GetModulePath(reinterpret_cast<const void*>(&DllGetClassObject)));
    }
    HRESULT GetBitmapId(LONG* id) override { return Value(id, 4398); }
    HRESULT GetFlag(LONG* flag) override { return Value(flag, 1); }
    HRESULT GetDefaultLength(LONG parts, LONG* frames) override {
        // Grows by four frames a part up to a cap: 3 parts give 30, 20 give 98, and 21 would give
        // 102 but are held to 100. There is no lower bound.
        return Value(frames, std::min<LONG>(4 * parts + 18, 100));
    }

    HRESULT GetPathKind(LONG* kind) override { return Value(kind, 1); }
    HRESULT GetPath(IUnknown** path) override {
        // The out pointer is cleared before failing, so a caller that releases it regardless finds
        // null.
        if (path) *path = nullptr;
        return E_NOTIMPL;
    }

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        // S_FALSE is also a success code, so callers must compare with S_OK rather than use
        // SUCCEEDED.
        return riid == ITSL_EffectGenerator::iid || riid == ITSL_PathSource::iid ? S_OK : S_FALSE;
    }

private:
    // On success the caller owns the string and frees it with SysFreeString. A null result from
    // the conversion is reported as out of memory.
    static HRESULT Out(BSTR* out, std::string_view text) {
        if (!out) return E_POINTER;
        *out = AnsiToBstr(text);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    static HRESULT Value(LONG* out, LONG value) {
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }
};

class TestWizard : public ComObject<ITSL_TemplateWizard, ISupportErrorInfo> {
public:
    explicit TestWizard(ModuleCount* m) : ComObject(m) {}
    HRESULT Run(ITSL_Application* application) override {
        // The application is only tested for null, never called.
        if (!application)
            return ReportError(ITSL_TemplateWizard::iid, "TesselTest.Wizard", "No application to build with",
                               E_POINTER);
        return S_OK;
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == ITSL_TemplateWizard::iid ? S_OK : S_FALSE;
    }
};

class TestPage : public ComObject<ITSL_PropertyPage> {
public:
    explicit TestPage(ModuleCount* m) : ComObject(m) {}
    ~TestPage() override {
        // Gives back the reference that SetParameters took.
        if (parameters_) parameters_->Release();
    }
    HRESULT GetTitle(LPOLESTR* title) override {
        if (!title) return E_POINTER;
        // An array rather than a pointer, so sizeof counts the terminator too: two characters and
        // the null make 6 bytes to allocate and copy.
        const char16_t text[] = u"\u8bbe\u5b9a";
        *title = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof text));
        if (!*title) return E_OUTOFMEMORY;
        std::memcpy(*title, text, sizeof text);
        return S_OK;
    }
    HRESULT GetSize(SIZE* size) override {
        if (!size) return E_POINTER;
        size->cx = 300;
        size->cy = 200;
        return S_OK;
    }
    HRESULT SetParameters(IUnknown* parameters) override {
        // AddRef comes before Release so that setting the same object again cannot drop its last
        // reference in between. Null empties the slot, after which Apply fails again.
        if (parameters) parameters->AddRef();
        if (parameters_) parameters_->Release();
        parameters_ = parameters;
        return S_OK;
    }
    HRESULT Create(HWND, LPCRECT) override { return S_OK; }
    HRESULT Activate(BOOL) override { return S_OK; }
    HRESULT Enable(BOOL) override { return S_OK; }
    HRESULT Show(BOOL) override { return S_OK; }
    HRESULT SetFocus() override { return S_OK; }
    HRESULT Move(LPCRECT) override { return S_OK; }
    // Fails until parameters were given, so that a test sees the slot.
    HRESULT Apply() override { return parameters_ ? S_OK : E_FAIL; }

private:
    IUnknown* parameters_ = nullptr;
};

// The class ids are repeated here as text and must stay equal to those in test_plugin_ids.h.
// RunScript supplies the values for %MODULE% and %APPID%.
constexpr const char* kScript = R"(
HKCR
{
	TesselTest.Effect.1 = s 'Effect Class'
	{
		CLSID = s '{5C0F1E2A-7B3D-4E8F-9A61-2B4C6D8E0F11}'
	}
	TesselTest.Effect = s 'Effect Class'
	{
		CLSID = s '{5C0F1E2A-7B3D-4E8F-9A61-2B4C6D8E0F11}'
		CurVer = s 'TesselTest.Effect.1'
	}
	NoRemove CLSID
	{
		ForceRemove {5C0F1E2A-7B3D-4E8F-9A61-2B4C6D8E0F11} = s 'Effect Class'
		{
			ProgID = s 'TesselTest.Effect.1'
			VersionIndependentProgID = s 'TesselTest.Effect'
			InprocServer32 = s '%MODULE%'
			{
				val ThreadingModel = s 'Apartment'
			}
			val AppID = s '%APPID%'
		}
		ForceRemove {5C0F1E2A-7B3D-4E8F-9A61-2B4C6D8E0F12} = s 'Wizard Class'
		{
			InprocServer32 = s '%MODULE%'
		}
		ForceRemove {5C0F1E2A-7B3D-4E8F-9A61-2B4C6D8E0F13} = s 'Page'
		{
			InprocServer32 = s '%MODULE%'
		}
		NoRemove {D35026DC-C7E9-4193-B680-7E18FCDDE09B}
		{
			ForceRemove {5C0F1E2A-7B3D-4E8F-9A61-2B4C6D8E0F11} = d '3'
		}
		NoRemove {E23DBDE5-A854-4a37-8A92-FA43F524F1D3}
		{
			ForceRemove {5C0F1E2A-7B3D-4E8F-9A61-2B4C6D8E0F12} = s '"%MODULE%"'
			{
				val Name = s 'Test wizard'
				val Description = s 'Builds a test document'
				val Priority = d '5'
				val Bitmap = s 'wizard.bmp'
			}
		}
	}
}
)";

HRESULT RunScript(bool registering) {
    std::string path = GetModulePath(reinterpret_cast<const void*>(&DllGetClassObject));
    // Without a path the script would register servers that cannot be found, so stop before the
    // registry is touched.
    if (path.empty()) return E_UNEXPECTED;
    return ComGuard([&] {
        return RunRegistryScript(kScript, {{"MODULE", path}, {"APPID", GuidToString(kTestAppId)}}, registering);
    });
}

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // A new class needs a branch here as well as its own key in the script.
    if (clsid == kTestEffectClass) return CreateComObject<ClassFactory<TestEffect>>(&module, riid, object);
    if (clsid == kTestWizardClass) return CreateComObject<ClassFactory<TestWizard>>(&module, riid, object);
    if (clsid == kTestPageClass) return CreateComObject<ClassFactory<TestPage>>(&module, riid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT DllCanUnloadNow() { return module.CanUnloadNow(); }
extern "C" HRESULT DllRegisterServer() { return RunScript(true); }
extern "C" HRESULT DllUnregisterServer() { return RunScript(false); }
