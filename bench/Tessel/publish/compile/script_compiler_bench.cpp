// A whole-movie compile over n key frames with a frame script each, half of
// them placing a clip with clip events: the walk, the temporary source
// files, the table passes and the routing of byte code should grow linearly
// with the number of scripts.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/publish/compile/script_compiler.h"

namespace {

struct Folders {
    Folders() {
        root = std::filesystem::temp_directory_path() / ("tessel-compile-bench-" + std::to_string(::getpid()));
        ::setenv("TESSEL_TEMP_HOME", (root / "temp").c_str(), 1);
        ::setenv("TESSEL_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("TESSEL_APP_DIR", (root / "app").c_str(), 1);
    }
    ~Folders() {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
    std::filesystem::path root;
};
Folders g_folders;

std::unique_ptr<CActionElement> Action(std::uint8_t kind, const std::string& text) {
    auto action = std::make_unique<CActionElement>();
    action->actionKind = kind;
    action->SetSource(text);
    return action;
}

void BM_CompileMovieScripts(benchmark::State& state) {
    const int scripts = static_cast<int>(state.range(0));
    CLibrary library;
    CSerializeContext* context = CSerializeContext::Instance();
    CLibrary* previous = context->currentLibrary;
    context->currentLibrary = &library;
    CTimeline main;
    CLayer* layer = main.AddLayer(std::make_unique<CLayer>("Layer", 0));
    for (int i = 0; i < scripts; ++i) {
        auto keyFrame = std::make_unique<CKeyFrame>(static_cast<std::uint16_t>(i), 1);
        keyFrame->owner = layer;
        keyFrame->frameActions = Action(CActionElement::kFrame, "var n = " + std::to_string(i) +
                                                                    ";\nif (n % 2 == 0) { trace(\"even \" + n); }\n");
        if (i % 2 == 0) {
            auto* clip = static_cast<CMovieClipElement*>(library.Add(std::make_unique<CMovieClipElement>(), true));
            CPlacement* placement = keyFrame->AddPlacement(clip, CMatrix(), CCxform(), 0, nullptr);
            placement->clipActions = Action(CActionElement::kClipEvent, "onClipEvent (enterFrame) { _x += 1; }");
        }
        layer->keyFrames.push_back(std::move(keyFrame));
    }
    for (auto _ : state) {
        library.ClearCharacterIds();
        InitScriptCompiler(3, nullptr, "");
        benchmark::DoNotOptimize(CompileMovieScripts(&main));
        UninitScriptCompiler();
    }
    state.SetComplexityN(scripts);
    context->currentLibrary = previous;
}
BENCHMARK(BM_CompileMovieScripts)->RangeMultiplier(4)->Range(16, 1024)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
