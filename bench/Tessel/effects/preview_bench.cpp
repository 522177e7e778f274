// A preview build against the export build of the same effect on the same
// object: BigBang over a text of 200 characters broken apart into letters,
// 40 frames. The preview prepares its content from the instance and runs the
// generator (BM_PreviewBuild); the export build is CInstance::BuildEffects's
// (BM_ExportBuild). BM_PreviewOverExport runs both in turn and checks the
// ratio of their times, "ratio": the preview may cost at most 1.2 times the
// export build. Run from the build tree, whose registry names the pack.

#include <benchmark/benchmark.h>

#include <memory>

#include "Quorvel/Quorvel.h"
#include "Tessel/effects/build.h"
#include "Tessel/effects/effect_preview.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/runtime.h"
#include "platform/registry/registry.h"
#include "support/limit.h"

namespace {

constexpr int kCharacters = 200;
constexpr int kLength = 40;
const CLSID kBigBang = MakeGuid("{67542D72-BE52-437E-89A1-F5800917EF63}");

struct Fixture {
    Fixture() : font("DejaVu Sans", false, false), text(std::make_unique<CTextElement>()) {
        SetRegistryFile(TESSEL_BUILD_REGISTRY);
        CoInitialize(nullptr);
        const std::u16string letters = u"Previews animate every letter of a line";
        for (int i = 0; i < kCharacters; ++i) {
            auto c = std::make_unique<CTextChar>();
            const char16_t code = letters[static_cast<std::size_t>(i) % letters.size()];
            c->code = code == u' ' ? u'x' : code;
            c->font = &font;
            c->height = 400;
            c->x = (i % 40) * 240;
            c->y = (i / 40) * 480;
            text->chars.push_back(std::move(c));
        }
        instance = std::make_unique<CInstance>(text.get(), CMatrix(), CCxform());
        auto effect = std::make_unique<CEffectInstance>(kBigBang);
        effect->start = 0;
        effect->length = kLength;
        instance->effects.push_back(std::move(effect));
        clipParameters = CreateParameterSet();
    }
    bool Ready() const { return instance->effects.front()->generator && clipParameters; }

    bool ExportBuild() {
        const bool built = BuildEffects(*instance, {550, 400, &symbols});
        if (instance->builtTimeline) ReleaseBuiltTimeline(*instance->builtTimeline, symbols);
        instance->builtTimeline.reset();
        return built;
    }
    bool PreviewBuild() {
        CEffectPreviewBuilder builder;
        builder.SetMovieMetrics(550, 400, 12.0f);
        const CEffectInstance& effect = *instance->effects.front();
        return builder.PrepareFromInstance(*instance, instance->commonParameters.Get()) &&
               builder.Build(effect.generator.Get(), 0, kLength, effect.parameters.Get(), clipParameters.Get());
    }

    CFontElement font;
    std::unique_ptr<CTextElement> text;
    std::unique_ptr<CInstance> instance;
    CSymbolLibrary symbols;
    ComPtr<ITSL_Parameters> clipParameters;
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

void BM_ExportBuild(benchmark::State& state) {
    Fixture& fixture = TheFixture();
    if (!fixture.Ready()) return state.SkipWithError("the effect pack is not registered in the build tree");
    for (auto _ : state)
        if (!fixture.ExportBuild()) return state.SkipWithError("the build failed");
}
BENCHMARK(BM_ExportBuild)->Unit(benchmark::kMillisecond);

void BM_PreviewBuild(benchmark::State& state) {
    Fixture& fixture = TheFixture();
    if (!fixture.Ready()) return state.SkipWithError("the effect pack is not registered in the build tree");
    for (auto _ : state)
        if (!fixture.PreviewBuild()) return state.SkipWithError("the preview failed");
}
BENCHMARK(BM_PreviewBuild)->Unit(benchmark::kMillisecond);

// Both builds in turn in every iteration, so that both see the same machine
// state: the preview's time over the export build's is at most 1.2.
void BM_PreviewOverExport(benchmark::State& state) {
    Fixture& fixture = TheFixture();
    if (!fixture.Ready()) return state.SkipWithError("the effect pack is not registered in the build tree");
    bool built = true;
    const bench_support::InTurnTimes times = bench_support::TimeInTurn(
        state, [&] { built = fixture.PreviewBuild() && built; }, [&] { built = fixture.ExportBuild() && built; });
    if (!built) return state.SkipWithError("a build failed");
    bench_support::CheckWithin(state, "ratio", "the preview build over the export build",
                               bench_support::RatioOf(times.first, times.second), 1.2);
}
BENCHMARK(BM_PreviewOverExport)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

TESSEL_BENCHMARK_MAIN();
