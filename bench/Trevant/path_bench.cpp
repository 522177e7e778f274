// The path effects on a text of 200 characters broken apart into letters,
// beside the effect pack's BigBang on the same text as the yardstick: the
// oval's ready path, and a drawn scribble of 60 segments with the letters
// turned along it. Measured are the whole build through BuildEffects and
// the generation alone on the letters converted into the object model.
// Run from the build tree, whose registry names both libraries.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Quorvel/Quorvel.h"
#include "Tessel/effects/build.h"
#include "Tessel/effects/conversion.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/symbol_library.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/runtime.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"
#include "support/letter_text.h"
#include "support/limit.h"

namespace {

constexpr long kLength = 40;

const CLSID kBigBang = MakeGuid("{67542D72-BE52-437E-89A1-F5800917EF63}");
const CLSID kOvalPath = MakeGuid("{91C866B4-D1B9-4732-BDB6-563815ECE69D}");
const CLSID kAniPath = MakeGuid("{A197AAFE-508C-4EF5-AE6E-B7F100BB838D}");

enum Effect { kBigBangEffect, kOvalEffect, kScribbleEffect };
const char* const kNames[] = {"BigBang", "OvalPath", "AniPath scribble, turned"};

// A wavy scribble of 60 quadratic segments across the stage.
ComPtr<ITSL_Path> MakeScribble() {
    ComPtr<ITSL_Path> path;
    CoCreateInstance(CLSID_TSL_Path, nullptr, CLSCTX_ALL, ITSL_Path::iid, path.ReceiveVoid());
    if (!path) return path;
    constexpr int kPoints = 121;
    SAFEARRAYBOUND bounds[2];
    bounds[0].cElements = kPoints;
    bounds[1].cElements = 2;
    SAFEARRAY* array = SafeArrayCreate(VT_R8, 2, bounds);
    double* data = static_cast<double*>(array->pvData);
    for (int i = 0; i < kPoints; ++i) {
        data[2 * i] = 80.0 * i;
        data[2 * i + 1] = 2000 + (i % 2 ? 1500 : 0) * std::sin(i * 0.3);
    }
    path->SetPoints(array);
    SafeArrayDestroy(array);
    return path;
}

void SetParameter(ITSL_Parameters* parameters, const char* key, const CComVariant& value) {
    CComBSTR name(key);
    parameters->SetValue(name.Get(), value);
}

struct Scene {
    Scene() : font("DejaVu Sans", false, false), text(bench_support::MakeLetterText(font)) {
        SetRegistryFile(TESSEL_BUILD_REGISTRY);
        CoInitialize(nullptr);
        bench_support::PlaceLetters(text.get(), parts, letters);
    }
    // The letters as an object-model timeline, as a build hands them over.
    ComPtr<ITSL_Timeline> ConvertOut(CElementObjectMap& map, ComPtr<ITSL_MovieClip>& clip) {
        CoCreateInstance(CLSID_TSL_MovieClip, nullptr, CLSCTX_ALL, ITSL_MovieClip::iid, clip.ReceiveVoid());
        ComPtr<ITSL_Timeline> target;
        clip->GetTimeline(target.Receive());
        CCurrentMapScope<CElementObjectMap> scope(&map);
        TimelineToCom(&letters, target.Get());
        return target;
    }
    // The clip's own parameters, as a build passes them.
    ComPtr<ITSL_Parameters> ClipParameters() {
        ComPtr<ITSL_Parameters> parameters;
        ComPtr<ITSL_Matrix> matrix;
        CoCreateInstance(CLSID_TSL_Parameters, nullptr, CLSCTX_ALL, ITSL_Parameters::iid, parameters.ReceiveVoid());
        CoCreateInstance(CLSID_TSL_Matrix, nullptr, CLSCTX_ALL, ITSL_Matrix::iid, matrix.ReceiveVoid());
        if (parameters && matrix)
            SetParameter(parameters.Get(), "MovieClip.Matrix", CComVariant(static_cast<IUnknown*>(matrix.Get())));
        return parameters;
    }
    // The text with the one effect, its path set as the host sets it.
    std::unique_ptr<CInstance> Instance(Effect effect) {
        static const CLSID* const kClasses[] = {&kBigBang, &kOvalPath, &kAniPath};
        auto instance = std::make_unique<CInstance>(text.get(), CMatrix(), CCxform());
        auto added = std::make_unique<CEffectInstance>(*kClasses[effect]);
        if (!added->generator || !added->parameters) return nullptr;
        added->start = 0;
        added->length = kLength;
        if (effect == kOvalEffect) {
            ComPtr<ITSL_PathSource> source;
            ComPtr<IUnknown> oval;
            if (FAILED(added->generator.As(&source)) || FAILED(source->GetPath(oval.Receive()))) return nullptr;
            SetParameter(added->parameters.Get(), "Path", CComVariant(oval.Get()));
        } else if (effect == kScribbleEffect) {
            ComPtr<ITSL_Path> scribble = MakeScribble();
            if (!scribble) return nullptr;
            SetParameter(added->parameters.Get(), "Path", CComVariant(static_cast<IUnknown*>(scribble.Get())));
            SetParameter(added->parameters.Get(), "Path.OrientToPath", CComVariant(LONG{1}));
            SetParameter(added->parameters.Get(), "Path.Ease", CComVariant(LONG{40}));
        }
        if (instance->commonParameters)
            SetParameter(instance->commonParameters.Get(), "Common.BreakApart", CComVariant(true));
        instance->effects.push_back(std::move(added));
        return instance;
    }

    CFontElement font;
    std::unique_ptr<CTextElement> text;
    CElementPartList parts;
    CTimeline letters;
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

// The whole road of an instance of the text with the effect.
void BM_BuildEffects(benchmark::State& state) {
    const auto effect = static_cast<Effect>(state.range(0));
    state.SetLabel(kNames[effect]);
    std::unique_ptr<CInstance> instance = TheScene().Instance(effect);
    if (!instance) {
        state.SkipWithError("the effect is not registered in the build tree");
        return;
    }
    CSymbolLibrary symbols;
    for (auto _ : state) {
        if (!BuildEffects(*instance, {550, 400, &symbols})) {
            state.SkipWithError("the build failed");
            break;
        }
        state.PauseTiming();
        if (instance->builtTimeline) ReleaseBuiltTimeline(*instance->builtTimeline, symbols);
        instance->builtTimeline.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildEffects)->DenseRange(kBigBangEffect, kScribbleEffect)->Unit(benchmark::kMillisecond);

// The effect's generator alone; conversion and teardown are not measured.
void BM_Generate(benchmark::State& state) {
    const auto effect = static_cast<Effect>(state.range(0));
    state.SetLabel(kNames[effect]);
    Scene& scene = TheScene();
    std::unique_ptr<CInstance> instance = scene.Instance(effect);
    if (!instance) {
        state.SkipWithError("the effect is not registered in the build tree");
        return;
    }
    const CEffectInstance& added = *instance->effects.front();
    ComPtr<ITSL_Parameters> clipParameters = scene.ClipParameters();
    for (auto _ : state) {
        state.PauseTiming();
        auto map = std::make_unique<CElementObjectMap>();
        ComPtr<ITSL_MovieClip> clip;
        ComPtr<ITSL_Timeline> timeline = scene.ConvertOut(*map, clip);
        state.ResumeTiming();
        const HRESULT hr =
            added.generator->Generate(timeline.Get(), 0, kLength, added.parameters.Get(), clipParameters.Get());
        if (FAILED(hr)) {
            state.SkipWithError("the generation failed");
            break;
        }
        state.PauseTiming();
        timeline.Reset();
        clip.Reset();
        map.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Generate)->DenseRange(kBigBangEffect, kScribbleEffect)->Unit(benchmark::kMillisecond);

}  // namespace

TESSEL_BENCHMARK_MAIN();
