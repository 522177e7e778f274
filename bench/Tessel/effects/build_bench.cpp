// The pack's effects on a text of 200 characters broken apart into letters:
// the whole build through BuildEffects (which CInstance::BuildEffects
// runs), and its phases: splitting the text, conversion into the object
// model, generation by the plug-in loaded through the registry, and
// conversion back. Each effect's phases take its index in kEffects as the
// argument; BigBang (0) is the yardstick of the others' generation. Run
// from the build tree, whose registry names the pack.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Quorvel/Quorvel.h"
#include "Tessel/effects/build.h"
#include "Tessel/effects/conversion.h"
#include "Tessel/effects/text_decoration.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/category_instance.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"
#include "support/letter_text.h"
#include "support/limit.h"

namespace {

// Used both as the length argument of Generate and as the effect instance's length in
// BM_BuildEffects, with a start of 0 in both, so the generation phase and the whole build cover
// the same span.
constexpr long kLength = 40;

struct Effect {
    const char* name;
    CLSID clsid;
};
// The position in this table is the effect's identity in the run: it is the benchmark argument and
// also the index into Scene::generators. Inserting or reordering entries therefore changes which
// effect an argument such as 4 (CloseIn here) stands for.
const Effect kEffects[] = {
    {"BigBang", MakeGuid("{67542D72-BE52-437E-89A1-F5800917EF63}")},
    {"Breath", MakeGuid("{7F3368B4-3A92-43ED-8084-BDBC939474C4}")},
    {"BubbleUp", MakeGuid("{1F073F8A-8B01-43A9-A582-7D72772923B2}")},
    {"Clock", MakeGuid("{16651253-C128-4BC3-9825-CC714ED64F81}")},
    {"CloseIn", MakeGuid("{A424ED2B-45A6-4DAD-8DDD-2AB345899AC7}")},
    {"Cyclone", MakeGuid("{7614E8F3-86A6-4C89-A94A-297FB45B264B}")},
    {"Cyprinoid", MakeGuid("{6BDB242A-8CB7-416D-A2E1-4E4E485BCCFB}")},
    {"Elongate", MakeGuid("{C30BE15B-889A-4C03-B442-7553500B3C1C}")},
    {"GentlemanQueue", MakeGuid("{E9D4F148-7307-4E41-B7A6-7392CB8328B0}")},
    {"Honeybee", MakeGuid("{E3591B1F-4133-44C5-B33A-2B9A731A1588}")},
    {"MixRound", MakeGuid("{EC5DB2DF-6A0D-4BA1-929A-57DB31E541A2}")},
    {"Plectrum", MakeGuid("{D91F7316-8171-4A55-91A1-F28268CA869B}")},
    {"PyramidCaption", MakeGuid("{0663EA01-9907-45C0-AA14-FF4C7269C129}")},
    {"Rabbit", MakeGuid("{3C3D3AD4-B95F-40B6-978A-F34526A0FF71}")},
    {"Refraction", MakeGuid("{D5619228-51E5-45A4-8D48-EB4269B91462}")},
    {"RoadRoller", MakeGuid("{668C5038-A497-4485-BCF8-F747F68CEF89}")},
    {"SeaMew", MakeGuid("{F6DBE90C-8C53-49D3-BC4C-08F100658E1A}")},
    {"SimpleMatrix", MakeGuid("{96E076FD-2D98-4690-88FC-12EAA338DFD3}")},
    {"SlideFastener", MakeGuid("{A20B6792-CF9D-436C-A8A0-512674B135B8}")},
    {"SolidRotation", MakeGuid("{500AE5A5-9990-41E3-8F89-6E032747FE36}")},
    {"SolidRotation2", MakeGuid("{A94F96C4-88BA-47B6-92A7-1D39BECF7D1E}")},
    {"SpaceContort", MakeGuid("{1638C0A4-7710-40AB-B406-BB9D4D8AB74F}")},
    {"Tensility", MakeGuid("{85BFAD29-1472-4427-A0AB-F63790AFAF55}")},
    {"Wave3D", MakeGuid("{B427F4F2-C570-422A-81A1-3E71BD856EA5}")},
    {"Wind", MakeGuid("{015FCC0F-E4B8-4688-B9F9-BCB2CEC74B6E}")},
};
// DenseRange includes its upper end, so the registrations below pass kEffectCount - 1: with 25
// entries the arguments run from 0 to 24.
constexpr int kEffectCount = static_cast<int>(std::size(kEffects));

// The generator of the effect: through the effect category, or by its
// CLSID for a class the category does not list.
ComPtr<ITSL_EffectGenerator> NewGenerator(const CLSID& clsid) {
    ComPtr<ITSL_EffectGenerator> generator;
    // A failure here is not final, because the direct creation is tried next. That second result
    // is not checked: when both fail the pointer stays null, and Ready turns that into a skipped
    // benchmark.
    if (FAILED(CreateInstanceInCategory(TSL_EffectCategory, clsid, ITSL_EffectGenerator::iid,
                                        generator.ReceiveVoid())))
        CoCreateInstance(clsid, nullptr, CLSCTX_ALL, ITSL_EffectGenerator::iid, generator.ReceiveVoid());
    return generator;
}

// The input and COM objects the benchmarks share. The constructor prepares the text, the source
// timeline, one generator per effect and the clip parameters once, so none of that setup falls
// inside a timed loop.
struct Scene {
    Scene() : font("DejaVu Sans", false, false), text(bench_support::MakeLetterText(font)) {
        // The registry file has to be chosen before the first object is created, since the
        // generators and the parameter objects below are looked up by class id.
        SetRegistryFile(TESSEL_BUILD_REGISTRY);
        CoInitialize(nullptr);
        bench_support::PlaceLetters(text.get(), parts, timeline);
        // A generator that could not be created is still pushed, as null, so that generators[i]
        // keeps matching kEffects[i].
        for (const Effect& effect : kEffects) generators.push_back(NewGenerator(effect.clsid));
        // The clip's own parameters, as a build passes them.
        CoCreateInstance(CLSID_TSL_Parameters, nullptr, CLSCTX_ALL, ITSL_Parameters::iid,
                         clipParameters.ReceiveVoid());
        ComPtr<ITSL_Matrix> matrix;
        CoCreateInstance(CLSID_TSL_Matrix, nullptr, CLSCTX_ALL, ITSL_Matrix::iid, matrix.ReceiveVoid());
        if (clipParameters && matrix) {
            // The cast picks the plain IUnknown pointer as what the variant carries for the
            // matrix.
            CComVariant value(static_cast<IUnknown*>(matrix.Get()));
            CComBSTR key("MovieClip.Matrix");
            clipParameters->SetValue(key.Get(), value);
        }
    }
    // Converts the shared source timeline into the timeline of a new clip, filling the caller's
    // map on the way. The clip is stored in clips so that it outlives this call; callers clear
    // that vector when done, or it would gain one clip per conversion.
    ComPtr<ITSL_Timeline> ConvertOut(CElementObjectMap& map) {
        ComPtr<ITSL_MovieClip> clip;
        CoCreateInstance(CLSID_TSL_MovieClip, nullptr, CLSCTX_ALL, ITSL_MovieClip::iid, clip.ReceiveVoid());
        ComPtr<ITSL_Timeline> target;
        clip->GetTimeline(target.Receive());
        // TimelineToCom is not handed the map, so this scope is what connects the two and must be
        // open before the conversion starts.
        CCurrentMapScope<CElementObjectMap> scope(&map);
        TimelineToCom(&timeline, target.Get());
        clips.push_back(clip);
        return target;
    }
    // Does not test the generator for null, so call it only after Ready has returned true for the
    // same index.
    HRESULT Generate(int effect, ITSL_Timeline* target) {
        return generators[static_cast<size_t>(effect)]->Generate(target, 0, kLength, nullptr, clipParameters.Get());
    }

    // Must stay declared before text: members are initialised in declaration order, and text is
    // made from this font.
    CFontElement font;
    std::unique_ptr<CTextElement> text;
    CElementPartList parts;
    CTimeline timeline;
    std::vector<ComPtr<ITSL_EffectGenerator>> generators;
    ComPtr<ITSL_Parameters> clipParameters;
    std::vector<ComPtr<ITSL_MovieClip>> clips;
};

// Built on the first call and kept until the program ends. The benchmarks call it before their
// loops, so the construction is not timed.
Scene& TheScene() {
    static Scene scene;
    return scene;
}

// The label is set first, so a skipped effect is still named in the results. After a false return
// the caller must leave without entering its loop.
bool Ready(benchmark::State& state, int effect) {
    state.SetLabel(kEffects[effect].name);
    if (TheScene().generators[static_cast<size_t>(effect)]) return true;
    state.SkipWithError("the effect is not registered in the build tree");
    return false;
}

void BM_SplitText(benchmark::State& state) {
    Scene& scene = TheScene();
    for (auto _ : state) {
        CElementPartList parts;
        SplitTextIntoParts(scene.text.get(), CMatrix(), CCxform(), parts);
        benchmark::DoNotOptimize(parts.size());
    }
}
BENCHMARK(BM_SplitText)->Unit(benchmark::kMillisecond);

// Each iteration uses an empty map and drops its clip again, so the time includes tearing both
// down.
void BM_ConvertOut(benchmark::State& state) {
    Scene& scene = TheScene();
    for (auto _ : state) {
        CElementObjectMap map;
        benchmark::DoNotOptimize(scene.ConvertOut(map));
        scene.clips.clear();
    }
}
BENCHMARK(BM_ConvertOut)->Unit(benchmark::kMillisecond);

// Every iteration converts the source afresh while the clock is paused, so a generator never
// starts from a timeline that an earlier iteration has already generated into.
void BM_Generate(benchmark::State& state) {
    const int effect = static_cast<int>(state.range(0));
    if (!Ready(state, effect)) return;
    Scene& scene = TheScene();
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that it can be destroyed during the pause below; a plain local would
        // be destroyed after ResumeTiming and be counted.
        auto map = std::make_unique<CElementObjectMap>();
        ComPtr<ITSL_Timeline> timeline = scene.ConvertOut(*map);
        state.ResumeTiming();
        benchmark::DoNotOptimize(scene.Generate(effect, timeline.Get()));
        // The clip and the map are torn down outside the measure.
        state.PauseTiming();
        timeline.Reset();
        scene.clips.clear();
        map.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Generate)->DenseRange(0, kEffectCount - 1)->Unit(benchmark::kMillisecond);

void BM_ConvertBack(benchmark::State& state) {
    const int effect = static_cast<int>(state.range(0));
    if (!Ready(state, effect)) return;
    Scene& scene = TheScene();
    CElementObjectMap map;
    ComPtr<ITSL_Timeline> timeline = scene.ConvertOut(map);
    // Generation runs once, ahead of the loop, and every iteration converts this same result back.
    scene.Generate(effect, timeline.Get());
    for (auto _ : state) {
        CObjectElementMap back;
        // The outward map leads from elements to objects, while the way back needs objects to
        // elements. The reversed copy is made anew each time, so no iteration sees entries left by
        // another; its cost is part of the measure.
        map.CopyReversed(back);
        CTimeline built;
        // Declared after back and built, so it is closed before either of them is destroyed.
        CCurrentMapScope<CObjectElementMap> scope(&back);
        benchmark::DoNotOptimize(TimelineFromCom(timeline.Get(), &built));
    }
    scene.clips.clear();
}
BENCHMARK(BM_ConvertBack)->DenseRange(0, kEffectCount - 1)->Unit(benchmark::kMillisecond);

// The whole road of an instance of the text with the effect.
void BM_BuildEffects(benchmark::State& state) {
    const int effect = static_cast<int>(state.range(0));
    if (!Ready(state, effect)) return;
    Scene& scene = TheScene();
    // Declared before instance so that it outlives it, and shared by all iterations, which is why
    // each build's timeline is released against it below.
    CSymbolLibrary symbols;
    CInstance instance(scene.text.get(), CMatrix(), CCxform());
    auto added = std::make_unique<CEffectInstance>(kEffects[effect].clsid);
    // Falls back to the scene's generator if the effect instance has none after construction;
    // Ready has already established that this one exists.
    if (!added->generator) added->generator = scene.generators[static_cast<size_t>(effect)];
    added->start = 0;
    added->length = kLength;
    instance.effects.push_back(std::move(added));
    for (auto _ : state) {
        if (!BuildEffects(instance, {550, 400, &symbols})) {
            state.SkipWithError("the build failed");
            break;
        }
        state.PauseTiming();
        // Undoes the build outside the measure: the timeline is released against the library while
        // it still exists, then dropped, so the next iteration starts without a built timeline.
        if (instance.builtTimeline) ReleaseBuiltTimeline(*instance.builtTimeline, symbols);
        instance.builtTimeline.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildEffects)->DenseRange(0, kEffectCount - 1)->Unit(benchmark::kMillisecond);

}  // namespace

TESSEL_BENCHMARK_MAIN();
