// BigBang on a text of 200 characters broken apart into letters, split
// into the phases of a build: splitting the text, conversion into the
// object model, generation by the plug-in loaded through the registry, and
// conversion back. Run from the build tree, whose registry names the pack.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Quorvel/Quorvel.h"
#include "Tessel/effects/conversion.h"
#include "Tessel/effects/text_decoration.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/model/elements/timeline.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/category_instance.h"
#include "platform/com/runtime.h"
#include "platform/registry/registry.h"

namespace {

constexpr int kObjects = 200;
const CLSID kBigBang = MakeGuid("{67542D72-BE52-437E-89A1-F5800917EF63}");

// A line of text, 40 letters a row.
std::unique_ptr<CTextElement> MakeText(CFontElement& font) {
    auto text = std::make_unique<CTextElement>();
    const std::u16string letters = u"Effects animate every letter of this line";
    for (int i = 0; i < kObjects; ++i) {
        auto c = std::make_unique<CTextChar>();
        c->code = letters[static_cast<size_t>(i) % letters.size()] == u' ' ? u'x' : letters[static_cast<size_t>(i) % letters.size()];
        c->font = &font;
        c->height = 400;
        c->x = (i % 40) * 240;
        c->y = (i / 40) * 480;
        text->chars.push_back(std::move(c));
    }
    return text;
}

struct Scene {
    Scene() : font("DejaVu Sans", false, false), text(MakeText(font)) {
        SetRegistryFile(TESSEL_BUILD_REGISTRY);
        CoInitialize(nullptr);
        SplitTextIntoParts(text.get(), CMatrix(), CCxform(), parts);
        auto layer = std::make_unique<CLayer>("");
        auto frame = std::make_unique<CKeyFrame>(0, 1);
        frame->owner = layer.get();
        for (auto& part : parts) frame->AddPlacement(part.element.get(), part.matrix, part.cxform, 0, nullptr);
        layer->keyFrames.push_back(std::move(frame));
        timeline.AddLayer(std::move(layer));
        CreateInstanceInCategory(TSL_EffectCategory, kBigBang, ITSL_EffectGenerator::iid, generator.ReceiveVoid());
    }
    ComPtr<ITSL_Timeline> ConvertOut(CElementObjectMap& map) {
        ComPtr<ITSL_MovieClip> clip;
        CoCreateInstance(CLSID_TSL_MovieClip, nullptr, CLSCTX_ALL, ITSL_MovieClip::iid, clip.ReceiveVoid());
        ComPtr<ITSL_Timeline> target;
        clip->GetTimeline(target.Receive());
        CCurrentMapScope<CElementObjectMap> scope(&map);
        TimelineToCom(&timeline, target.Get());
        clips.push_back(clip);
        return target;
    }

    CFontElement font;
    std::unique_ptr<CTextElement> text;
    CElementPartList parts;
    CTimeline timeline;
    ComPtr<ITSL_EffectGenerator> generator;
    std::vector<ComPtr<ITSL_MovieClip>> clips;
};

Scene& TheScene() {
    static Scene scene;
    return scene;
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

void BM_ConvertOut(benchmark::State& state) {
    Scene& scene = TheScene();
    for (auto _ : state) {
        CElementObjectMap map;
        benchmark::DoNotOptimize(scene.ConvertOut(map));
        scene.clips.clear();
    }
}
BENCHMARK(BM_ConvertOut)->Unit(benchmark::kMillisecond);

void BM_Generate(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.generator) {
        state.SkipWithError("BigBang is not registered in the build tree");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        CElementObjectMap map;
        ComPtr<ITSL_Timeline> timeline = scene.ConvertOut(map);
        state.ResumeTiming();
        benchmark::DoNotOptimize(scene.generator->Generate(timeline.Get(), 0, 40, nullptr, nullptr));
        state.PauseTiming();
        scene.clips.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Generate)->Unit(benchmark::kMillisecond);

void BM_ConvertBack(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.generator) {
        state.SkipWithError("BigBang is not registered in the build tree");
        return;
    }
    CElementObjectMap map;
    ComPtr<ITSL_Timeline> timeline = scene.ConvertOut(map);
    scene.generator->Generate(timeline.Get(), 0, 40, nullptr, nullptr);
    for (auto _ : state) {
        CObjectElementMap back;
        map.CopyReversed(back);
        CTimeline built;
        CCurrentMapScope<CObjectElementMap> scope(&back);
        benchmark::DoNotOptimize(TimelineFromCom(timeline.Get(), &built));
    }
}
BENCHMARK(BM_ConvertBack)->Unit(benchmark::kMillisecond);

}  // namespace
