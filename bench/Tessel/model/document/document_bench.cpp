// Saving and opening documents of n symbols and 5 n instances, up to 1,000
// symbols and 5,000 instances: both should grow linearly with n.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/timeline.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/runtime.h"
#include "platform/profile.h"
#include "platform/registry/registry.h"

namespace {

std::filesystem::path Folder() {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("bench-document-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        SetRegistryFile(path / "registry.reg");
        GetAppProfile().SetPath(path / "profile.ini");
        CoInitialize(nullptr);
        RegisterTesselComClasses();
        return path;
    }();
    return folder;
}

// n clips, every second one placing the clip before it, and 5 n instances
// spread over ten scenes.
void Fill(CTesselDoc& doc, int n) {
    doc.OnNewDocument();
    CMovie& movie = *doc.GetMovie();
    std::vector<CMovieClipElement*> clips;
    for (int i = 0; i < n; ++i) {
        auto* clip = new CMovieClipElement();
        clip->name = "clip " + std::to_string(i);
        if (i % 2 == 1) {
            auto layer = std::make_unique<CLayer>("", 1);
            auto placement = std::make_unique<CPlacement>();
            placement->SetElement(clips.back());
            layer->keyFrames.front()->placements.push_back(std::move(placement));
            clip->timeline->layers.push_back(std::move(layer));
        }
        doc.GetSymbolLibrary()->AddRef(clip);
        clips.push_back(clip);
    }
    for (int s = 1; s < 10; ++s) movie.scenes.push_back(std::make_unique<CScene>(&movie));
    for (int i = 0; i < 5 * n; ++i) {
        auto instance = std::make_unique<CInstance>(clips[static_cast<std::size_t>(i % n)],
                                                    CMatrix(1, 1, 0, 0, i, -i), CCxform());
        instance->name = "i" + std::to_string(i);
        movie.scenes[static_cast<std::size_t>(i % 10)]->instances.push_back(std::move(instance));
    }
}

void BM_SaveDocument(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string path = (Folder() / "save.zva").string();
    CTesselDoc doc;
    Fill(doc, n);
    for (auto _ : state) {
        if (!doc.OnSaveDocument(path)) state.SkipWithError("save failed");
    }
    state.SetComplexityN(n);
}

void BM_OpenDocument(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string path = (Folder() / ("open" + std::to_string(n) + ".zva")).string();
    {
        CTesselDoc doc;
        Fill(doc, n);
        if (!doc.OnSaveDocument(path)) state.SkipWithError("save failed");
    }
    CTesselDoc doc;
    for (auto _ : state) {
        if (!doc.OnOpenDocument(path)) state.SkipWithError("open failed");
    }
    state.SetComplexityN(n);
}

BENCHMARK(BM_SaveDocument)->RangeMultiplier(2)->Range(125, 1000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_OpenDocument)->RangeMultiplier(2)->Range(125, 1000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
