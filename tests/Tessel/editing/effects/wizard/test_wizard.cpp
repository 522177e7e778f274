// Template wizards for the tests: a small in-process server registered in
// the template category, which builds its document only through
// ITSL_Application.

#include <cmath>
#include <limits>
#include <string>

#include "Quorvel/Quorvel.h"
#include "Tessel/editing/effects/wizard/test_wizard_ids.h"
#include "TesselCom/application.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/com/inproc_server.h"
#include "platform/com/object.h"
#include "platform/com/runtime.h"
#include "platform/registry/script.h"

namespace {

// Both class factories get this counter and DllCanUnloadNow answers from it, so an object created
// without it would not hold the module in memory.
ModuleCount module;

const CLSID kBigBang = MakeGuid("{67542D72-BE52-437E-89A1-F5800917EF63}");

// T::iid follows from the type of the caller's pointer, so the interface asked for and the pointer
// that receives it cannot disagree.
template <class T>
HRESULT Create(const CLSID& clsid, ComPtr<T>& out) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, T::iid, out.ReceiveVoid());
}

// A filled rectangle of width × height twips from the origin.
HRESULT MakeRectangle(LONG width, LONG height, BYTE red, BYTE green, BYTE blue, ComPtr<ITSL_Shape>& shape) {
    HRESULT hr;
    // From here on the caller's pointer is set, and a later failure returns with the shape half
    // built: check the result before using the shape.
    if (FAILED(hr = Create(CLSID_TSL_Shape, shape))) return hr;
    ComPtr<ITSL_SolidFill> fill;
    ComPtr<ITSL_Color> color;
    // The colour is changed in place and not put back, which relies on GetColor handing out the
    // fill's own colour object.
    if (FAILED(hr = Create(CLSID_TSL_SolidFill, fill)) || FAILED(hr = fill->GetColor(color.Receive())) ||
        FAILED(hr = color->SetColor(red, green, blue, 255)))
        return hr;
    ComPtr<ITSL_FillStyleList> fills;
    if (FAILED(hr = shape->GetFillStyles(fills.Receive())) || FAILED(hr = fills->Add(fill.Get()))) return hr;
    ComPtr<ITSL_ShapeRecordList> records;
    if (FAILED(hr = shape->GetRecords(records.Receive()))) return hr;
    // Has to come before the edges: it moves the pen to the origin and selects fill 1, the one
    // just added, since fill indices count from 1.
    ComPtr<ITSL_StyleChangeRecord> start;
    if (FAILED(hr = Create(CLSID_TSL_StyleChangeRecord, start)) || FAILED(hr = start->PutMoveX(0)) ||
        FAILED(hr = start->PutMoveY(0)) || FAILED(hr = start->PutFillStyle1(1)) || FAILED(hr = records->Add(start.Get())))
        return hr;
    // Offsets from the previous point, which sum to zero and so close the outline. For 2000 × 1000
    // the pen visits (2000, 0), (2000, 1000), (0, 1000) and (0, 0). With y pointing down the
    // inside lies to the right of each edge, the side that fill style 1 paints.
    const LONG steps[4][2] = {{width, 0}, {0, height}, {-width, 0}, {0, -height}};
    for (const auto& step : steps) {
        ComPtr<ITSL_StraightEdgeRecord> edge;
        if (FAILED(hr = Create(CLSID_TSL_StraightEdgeRecord, edge)) || FAILED(hr = edge->PutDx(step[0])) ||
            FAILED(hr = edge->PutDy(step[1])) || FAILED(hr = records->Add(edge.Get())))
            return hr;
    }
    return shape->UpdateBounds();
}

// Run is one fixed sequence in which later calls depend on the scenes, the selection and the
// current scene left by earlier ones. Calls meant to fail are mixed in, and the first unexpected
// result ends the run through Expect and Fail.
class TwoSceneWizard : public ComObject<ITSL_TemplateWizard, ISupportErrorInfo> {
public:
    explicit TwoSceneWizard(ModuleCount* m) : ComObject(m) {}

    HRESULT Run(ITSL_Application* app) override {
        if (!app) return Fail("no application", E_POINTER);
        CComBSTR intro("Intro"), main("Main"), bad("Bad");
        if (!Expect("SetMovieSize", app->SetMovieSize(320, 240), S_OK)) return m_result;
        // Scene positions count from 1. The scenes named "Bad" are refused, so that name must not
        // turn up in the finished movie.
        if (!Expect("AddScene 0", app->AddScene(0, bad.Get()), E_FAIL)) return m_result;
        if (!Expect("AddScene 1", app->AddScene(1, intro.Get()), S_OK)) return m_result;
        // With one scene added, position 3 would leave a gap, while position 2 appends.
        if (!Expect("AddScene 3", app->AddScene(3, bad.Get()), E_FAIL)) return m_result;
        if (!Expect("AddScene 2", app->AddScene(2, main.Get()), S_OK)) return m_result;
        if (!Expect("SetCurScene 3", app->SetCurScene(3), E_FAIL)) return m_result;
        if (!Expect("SetCurScene 1", app->SetCurScene(1), S_OK)) return m_result;
        // Tested apart from 0 because every ordered comparison with NaN is false: a check such as
        // rate <= 0 would let it through.
        if (!Expect("FrameRate NaN", app->put_FrameRate(std::numeric_limits<double>::quiet_NaN()), E_INVALIDARG))
            return m_result;
        if (!Expect("FrameRate 0", app->put_FrameRate(0.0), E_INVALIDARG)) return m_result;
        if (!Expect("FrameRate 15", app->put_FrameRate(15.0), S_OK)) return m_result;

        // Intro: a red box that bursts in, and the scene's trace.
        ComPtr<ITSL_Shape> red;
        if (!Expect("red box", MakeRectangle(2000, 1000, 255, 0, 0, red), S_OK)) return m_result;
        ComPtr<ITSL_Matrix> matrix;
        if (!Expect("matrix", Create(CLSID_TSL_Matrix, matrix), S_OK) ||
            !Expect("matrix elements", matrix->SetElements(1, 0, 0, 1, 1000, 1000), S_OK))
            return m_result;
        LONG position = 0;
        if (!Expect("CreateInstance", app->CreateInstance(red.Get(), matrix.Get(), nullptr, &position), S_OK))
            return m_result;
        // Instance positions count from 1 as well, and Select below uses the same numbering.
        if (position != 1) return Fail("CreateInstance gave position " + std::to_string(position), E_FAIL);
        if (!Expect("Select 2", app->Select(2, VARIANT_FALSE), E_FAIL)) return m_result;
        if (!Expect("Select 1", app->Select(1, VARIANT_FALSE), S_OK)) return m_result;
        CComBSTR name("redBox");
        if (!Expect("InstanceName", app->put_InstanceName(name.Get()), S_OK)) return m_result;
        ComPtr<ITSL_Parameters> parameters;
        if (!Expect("parameters", Create(CLSID_TSL_Parameters, parameters), S_OK)) return m_result;
        // A matrix can be created, as shown above, but is no effect, so the call has to fail on
        // the kind of object and not on a missing class.
        if (!Expect("AddEffectByClsid of a matrix",
                    app->AddEffectByClsid(1, CLSID_TSL_Matrix, 1, 10, parameters.Get()), E_FAIL))
            return m_result;
        // Start frames count from 1, so 0 is refused.
        if (!Expect("AddEffect start 0", app->AddEffectByClsid(1, kBigBang, 0, 10, parameters.Get()), E_FAIL))
            return m_result;
        CComBSTR progId("Tessel.BigBang");
        if (!Expect("AddEffect", app->AddEffect(0, progId.Get(), 1, 12, parameters.Get()), S_OK)) return m_result;
        // The script goes to the current scene, so it has to be set before SetCurScene(2) below.
        CComBSTR introScript("trace(\"intro\");");
        if (!Expect("EnterSceneActionScript", app->put_EnterSceneActionScript(introScript.Get()), S_OK))
            return m_result;

        // Main: a blue box on a green background.
        if (!Expect("SetCurScene 2", app->SetCurScene(2), S_OK)) return m_result;
        ComPtr<ITSL_Shape> green, blue;
        // At 20 twips to the pixel, 6400 × 4800 is 320 × 240 pixels, exactly the movie size set at
        // the start.
        if (!Expect("green box", MakeRectangle(6400, 4800, 0, 160, 0, green), S_OK) ||
            !Expect("blue box", MakeRectangle(1000, 1000, 0, 0, 255, blue), S_OK))
            return m_result;
        if (!Expect("CreateInstance green", app->CreateInstance(green.Get(), nullptr, nullptr, &position), S_OK) ||
            !Expect("CreateInstance blue", app->CreateInstance(blue.Get(), matrix.Get(), nullptr, &position), S_OK))
            return m_result;
        // Holds the blue box's position, the last one written. It is 2 and not 3 because each
        // scene numbers its own instances.
        if (position != 2) return Fail("the second instance is at " + std::to_string(position), E_FAIL);
        if (!Expect("Background", app->put_Background(0), S_OK)) return m_result;
        // The scene has two instances, so 5 names neither; unlike Select, this property is
        // expected to answer S_OK for such an index.
        if (!Expect("Background past the end", app->put_Background(5), S_OK)) return m_result;
        CComBSTR mainScript("trace(\"main\"); stop();");
        if (!Expect("EnterSceneActionScript 2", app->put_EnterSceneActionScript(mainScript.Get()), S_OK))
            return m_result;

        // Starts as a non-null pointer that must not be used, so that finding null afterwards
        // proves the call wrote it.
        ITSL_TemplateParameters* none = reinterpret_cast<ITSL_TemplateParameters*>(this);
        if (!Expect("TemplatePara", app->get_TemplatePara(&none), S_OK)) return m_result;
        if (none) return Fail("TemplatePara gave an object", E_FAIL);
        if (!Expect("SetCurScene 1 again", app->SetCurScene(1), S_OK)) return m_result;
        if (!Expect("CenterMovie", app->CenterMovie(), S_OK)) return m_result;
        return S_OK;
    }

    // COM clients ask this before they trust the thread's error object; the IID must match the one
    // given to ReportError.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == ITSL_TemplateWizard::iid ? S_OK : S_FALSE;
    }

private:
    // Compares the exact code, not just success or failure: E_INVALIDARG where E_FAIL is expected
    // counts as a difference. A wrong result reads, for example, "AddScene 0 gave 0x00000000, not
    // 0x80004005".
    bool Expect(const std::string& call, HRESULT got, HRESULT expected) {
        if (got == expected) return true;
        // The formatted part is 32 characters long; the call's name is joined on outside the
        // buffer, so its length does not matter.
        char text[96];
        std::snprintf(text, sizeof text, " gave 0x%08x, not 0x%08x", static_cast<unsigned>(got),
                      static_cast<unsigned>(expected));
        Fail(call + text, E_FAIL);
        return false;
    }
    // Keeps the code in m_result, which lets Run return it after an Expect that came out false.
    HRESULT Fail(const std::string& text, HRESULT result) {
        m_result = ReportError(ITSL_TemplateWizard::iid, "TesselTest.TwoSceneWizard", text, result);
        return m_result;
    }
    HRESULT m_result = S_OK;
};

class FailingWizard : public ComObject<ITSL_TemplateWizard, ISupportErrorInfo> {
public:
    explicit FailingWizard(ModuleCount* m) : ComObject(m) {}
    HRESULT Run(ITSL_Application* app) override {
        CComBSTR name("Left over");
        // The scene goes in before the error, so the caller is left with a changed document as
        // well as a failure. The result is ignored because Run fails either way, also without an
        // application.
        if (app) app->AddScene(1, name.Get());
        return ReportError(ITSL_TemplateWizard::iid, "TesselTest.FailingWizard", kFailingWizardText, E_FAIL);
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == ITSL_TemplateWizard::iid ? S_OK : S_FALSE;
    }
};

// Each %NAME% is filled from the map in RunScript, so the two must agree. NoRemove keeps the
// shared keys when the server is unregistered; ForceRemove clears a wizard's own key before
// writing it anew.
constexpr const char* kScript = R"(
HKCR
{
	NoRemove CLSID
	{
		ForceRemove '%TWO%' = s 'Two Scene Wizard'
		{
			InprocServer32 = s '%MODULE%'
			val AppID = s '%APPID%'
		}
		ForceRemove '%FAILING%' = s 'Failing Wizard'
		{
			InprocServer32 = s '%MODULE%'
			val AppID = s '%APPID%'
		}
		NoRemove {E23DBDE5-A854-4a37-8A92-FA43F524F1D3}
		{
			ForceRemove '%TWO%' = s '"%MODULE%"'
			{
				val Name = s 'Two scenes'
				val Description = s 'An introduction and a main scene'
				val Priority = d '1'
			}
			ForceRemove '%FAILING%' = s '"%MODULE%"'
			{
				val Name = s 'Failing'
				val Description = s 'Always fails'
				val Priority = d '2'
			}
		}
	}
}
)";

HRESULT RunScript(bool registering) {
    // The address of a function in this module leads to the module's own file and not to the host
    // program's.
    const std::string path = GetModulePath(reinterpret_cast<const void*>(&DllGetClassObject));
    // Stops before keys are written that would name no file.
    if (path.empty()) return E_UNEXPECTED;
    return ComGuard([&] {
        return RunRegistryScript(kScript,
                                 {{"MODULE", path},
                                  {"APPID", GuidToString(kWizardAppId)},
                                  {"TWO", GuidToString(kTwoSceneWizard)},
                                  {"FAILING", GuidToString(kFailingWizard)}},
                                 registering);
    });
}

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    // The out pointer is cleared before the class is looked up, so an unknown class leaves it
    // null.
    if (!object) return E_POINTER;
    *object = nullptr;
    if (clsid == kTwoSceneWizard) return CreateComObject<ClassFactory<TwoSceneWizard>>(&module, riid, object);
    if (clsid == kFailingWizard) return CreateComObject<ClassFactory<FailingWizard>>(&module, riid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT DllCanUnloadNow() { return module.CanUnloadNow(); }
extern "C" HRESULT DllRegisterServer() { return RunScript(true); }
extern "C" HRESULT DllUnregisterServer() { return RunScript(false); }
