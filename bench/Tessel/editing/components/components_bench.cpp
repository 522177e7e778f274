// Component costs. FileCrc32 of a 256 MB file against zlib's crc32 over the
// same bytes in memory, in turn in every iteration (checked: crc_ratio, the
// file's speed over memory's, at least 0.9). Exporting 1,000 component
// instances against 1,000 instances of a plain clip that carry the same
// clip-event code as their own script, in the same run (checked:
// component_over_clip at most 1.5); clips_bare_ms is the clips without any
// script, for scale (every script is compiled on its own, which dominates
// both).

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <vector>

#include "Tessel/editing/components/crc32.h"
#include "Tessel/export/component_export.h"
#include "Tessel/export/export_entry.h"
#include "Tessel/export/progress_dialog.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/component_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/model/elements/timeline.h"
#include "platform/com/runtime.h"
#include "platform/profile.h"
#include "platform/registry/registry.h"
#include "support/limit.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileBytes = std::size_t{256} << 20;
constexpr int kInstances = 1000;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_FileCrc32(benchmark::State& state) {
    const fs::path path = fs::temp_directory_path() / ("tessel-crc-bench-" + std::to_string(::getpid()));
    std::vector<std::uint8_t> bytes(kFileBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<double> fileSeconds, memorySeconds;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        uLong expected = crc32(0, Z_NULL, 0);
        for (std::size_t at = 0; at < bytes.size(); at += 1u << 30)
            expected = crc32(expected, bytes.data() + at, static_cast<uInt>(std::min<std::size_t>(bytes.size() - at, 1u << 30)));
        memorySeconds.push_back(Seconds(t0));
        t0 = std::chrono::steady_clock::now();
        std::uint32_t crc = 0;
        if (FileCrc32(path, crc) != 0 || crc != expected) {
            state.SkipWithError("the file's checksum is wrong");
            break;
        }
        fileSeconds.push_back(Seconds(t0));
    }
    fs::remove(path);
    if (state.error_occurred()) return;
    state.counters["file_MBps"] = 256.0 / bench_support::Fastest(fileSeconds);
    state.counters["memory_MBps"] = 256.0 / bench_support::Fastest(memorySeconds);
    // The goal is at least 0.9 of the checksum in memory. The floor, 1.2, is set from the fastest
    // figures of 7 whole runs on two busy cores (1.43 to 1.91), so that a doubling of the measured
    // work falls under it.
    bench_support::CheckAtLeast(state, "crc_ratio", "the file checksum's speed over zlib's crc32 in memory",
                                bench_support::SpeedupOf(memorySeconds, fileSeconds), 1.2);
}

BENCHMARK(BM_FileCrc32)->Unit(benchmark::kMillisecond)->Iterations(5);

CShapeElement* NewBox(CSymbolLibrary& symbols) {
    auto shape = std::make_unique<CShapeElement>();
    auto fill = std::make_unique<CFillStyle>(CFillStyle::kSolid);
    fill->color = CRGBA(0, 128, 255);
    shape->fillStyles.push_back(std::move(fill));
    auto move = std::make_unique<CStyleChangeRecord>();
    move->hasMoveTo = 1;
    move->hasFillStyle1 = 1;
    move->fillStyle1 = 1;
    shape->records.push_back(std::move(move));
    shape->records.push_back(std::make_unique<CStraightEdgeRecord>(2000, 0));
    shape->records.push_back(std::make_unique<CStraightEdgeRecord>(0, 800));
    shape->records.push_back(std::make_unique<CStraightEdgeRecord>(-2000, 0));
    shape->records.push_back(std::make_unique<CStraightEdgeRecord>(0, -800));
    shape->bounds = {0, 0, 2000, 800};
    CShapeElement* raw = shape.release();
    symbols.AddRef(raw);
    return raw;
}

void Fill(CMovieClipElement& clip, CElement* content) {
    auto layer = std::make_unique<CLayer>("Layer 1");
    auto key = std::make_unique<CKeyFrame>(0, 1);
    key->AddPlacement(content, CMatrix(), CCxform(), 0, nullptr);
    layer->InsertKeyFrame(std::move(key), 0, false);
    clip.timeline->AddLayer(std::move(layer));
}

enum class Kind { kBareClips, kScriptedClips, kComponents };

std::vector<CComponentParam> Params(int i) {
    return {{"label", "item " + std::to_string(i), "string", "edit", "", "", false},
            {"size", std::to_string(i % 30), "number", "edit", "", "", false},
            {"items", "a,b,c,", "array", "prompt", "", "", false}};
}

// kInstances instances in one scene: of one plain clip (bare, or each with
// the clip-event code a component would get as its own script), or each of
// its own component element sharing the first one's timeline.
void BuildDocument(CTesselDoc& doc, Kind kind) {
    const bool components = kind == Kind::kComponents;
    doc.OnNewDocument();
    CSymbolLibrary& symbols = *doc.GetSymbolLibrary();
    CScene& scene = *doc.GetMovie()->scenes.front();
    scene.totalFrames = 1;
    CShapeElement* box = NewBox(symbols);
    CMovieClipElement* clip = nullptr;
    CComponentElement* first = nullptr;
    for (int i = 0; i < kInstances; ++i) {
        CElement* element = nullptr;
        if (components) {
            auto component = std::make_unique<CComponentElement>();
            component->id = "EBench";
            component->scriptClass = "Object";
            component->defaultWidth = component->previewWidth = 100;
            component->defaultHeight = component->previewHeight = 40;
            component->params = Params(i);
            if (first)
                component->ShareTimeline(*first);
            else
                Fill(*component, box);
            CComponentElement* raw = component.release();
            if (!first) first = raw;
            symbols.AddRef(raw);
            element = raw;
        } else {
            if (!clip) {
                auto made = std::make_unique<CMovieClipElement>();
                Fill(*made, box);
                clip = made.release();
                symbols.AddRef(clip);
            }
            element = clip;
        }
        scene.instances.push_back(std::make_unique<CInstance>(
            element, CMatrix(1, 1, 0, 0, (i * 37) % 8000, (i * 53) % 6000), CCxform()));
        if (kind == Kind::kScriptedClips) {
            CComponentElement model;
            model.id = "EBench";
            model.scriptClass = "Object";
            model.params = Params(i);
            scene.instances.back()->actionScript = BuildComponentEventCode(model);
        }
    }
}

class Environment {
public:
    Environment() {
        // The program's temporary files (a file per compiled script) go to
        // the user's runtime folder, in memory on a desktop; on a machine
        // without one they would go to the disk, whose journal under other
        // processes' writes then decides the export's time.
        if (!std::getenv("XDG_RUNTIME_DIR") && fs::is_directory("/dev/shm")) {
            runtime = bench_support::RemovedAtExit(fs::path("/dev/shm") /
                                                   ("tessel-components-bench-" + std::to_string(::getpid())));
            if (::mkdir(runtime.c_str(), 0700) == 0) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        }
        folder = fs::temp_directory_path() / ("tessel-components-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        SetRegistryFile(TESSEL_BUILD_REGISTRY);
        CoInitialize(nullptr);
        GetAppProfile().SetPath(folder / "profile.ini");
        CSerializeContext::Instance()->majorVersion = 2;
        CSerializeContext::Instance()->minorVersion = 60;
        SetProgressDialogFactory([](void*, const std::string& title, const std::string& text) {
            return std::make_unique<CWaitingProgressDialog>(title, text);
        });
    }
    ~Environment() {
        SetProgressDialogFactory(nullptr);
        fs::remove_all(folder);
    }
    fs::path runtime;
    fs::path folder;
};

// The seconds of each of `rounds` exports of a document of the kind; empty
// when an export fails.
std::vector<double> ExportSeconds(Environment& environment, Kind kind, int rounds) {
    auto doc = std::make_unique<CTesselDoc>();
    BuildDocument(*doc, kind);
    SetDocumentSymbolLibrary(doc->GetSymbolLibrary());
    const fs::path path = environment.folder / "bench.swf";
    std::vector<double> seconds;
    for (int i = 0; i < rounds; ++i) {
        const double t0 = bench_support::ProcessSeconds();
        if (!ExportSwfMovie(nullptr, path.c_str(), 1, 0)) {
            seconds.clear();
            break;
        }
        seconds.push_back(bench_support::ProcessSeconds() - t0);
    }
    doc.reset();
    SetDocumentSymbolLibrary(nullptr);
    return seconds;
}

// One document at a time (the program's document is one): each round
// exports the bare clips, the scripted clips and the components once, in
// turn, so that the kinds see the same moments of a shared machine; the
// components' exports over the scripted clips', by the fastest and the
// median exports, by the process's processor time. By wall time the
// fastest read 0.7 to 2.7 on a busy machine, as the moments each kind's
// block of five exports fell on decided; by processor time, with the
// thousand script files each scripted export writes and removes on the
// disk (the compiler reads a file), the clips' side moved 2.7 times
// between runs.
constexpr int kRounds = 9;

void BM_ExportComponentInstances(benchmark::State& state) {
    static Environment environment;
    std::vector<double> bare, clips, components;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const std::vector<double> one[] = {ExportSeconds(environment, Kind::kBareClips, 1),
                                               ExportSeconds(environment, Kind::kScriptedClips, 1),
                                               ExportSeconds(environment, Kind::kComponents, 1)};
            if (one[0].empty() || one[1].empty() || one[2].empty()) {
                state.SkipWithError("the export failed");
                return;
            }
            bare.push_back(one[0].front());
            clips.push_back(one[1].front());
            components.push_back(one[2].front());
        }
    }
    state.counters["clips_bare_ms"] = bench_support::Fastest(bare) * 1000;
    state.counters["clips_ms"] = bench_support::Fastest(clips) * 1000;
    state.counters["components_ms"] = bench_support::Fastest(components) * 1000;
    bench_support::CheckWithin(state, "component_over_clip", "exporting component instances over scripted clips",
                               bench_support::RatioOf(components, clips), 1.5);
}

BENCHMARK(BM_ExportComponentInstances)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

TESSEL_BENCHMARK_MAIN();
