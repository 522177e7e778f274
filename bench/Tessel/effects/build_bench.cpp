// BigBang on 200 separate objects (as a text of 200 characters broken
// apart), split into the three phases of a build: conversion into the
// object model, generation by the plug-in loaded through the registry, and
// conversion back. Run from the build tree, whose registry names the pack.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Quorvel/Quorvel.h"
#include "Tessel/effects/conversion.h"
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

struct Scene {
    Scene() {
        SetRegistryFile(TESSEL_BUILD_REGISTRY);
        CoInitialize(nullptr);
        auto layer = std::make_unique<CLayer>("");
        auto frame = std::make_unique<CKeyFrame>(0, 1);
        frame->owner = layer.get();
        for (int i = 0; i < kObjects; ++i) {
            auto glyph = std::make_unique<CShapeElement>();
            glyph->fillStyles.push_back(std::make_unique<CFillStyle>(CFillStyle::kSolid));
            auto move = std::make_unique<CStyleChangeRecord>();
            move->hasMoveTo = 1;
            move->hasFillStyle1 = 1;
            move->fillStyle1 = 1;
            glyph->records.push_back(std::move(move));
            glyph->records.push_back(std::make_unique<CStraightEdgeRecord>(160, 0));
            glyph->records.push_back(std::make_unique<CCurvedEdgeRecord>(40, 120, -40, 120));
            glyph->records.push_back(std::make_unique<CStraightEdgeRecord>(-160, -240));
            frame->AddPlacement(glyph.get(), CMatrix(1, 1, 0, 0, (i % 40) * 200, (i / 40) * 300), CCxform(), 0, nullptr);
            glyphs.push_back(std::move(glyph));
        }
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

    std::vector<std::unique_ptr<CShapeElement>> glyphs;
    CTimeline timeline;
    ComPtr<ITSL_EffectGenerator> generator;
    std::vector<ComPtr<ITSL_MovieClip>> clips;
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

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
