// Exporting documents of 160 to 5,000 instances (ten per scene, each
// scene five frames, every instance its own shape, one named per scene so
// that it is wrapped in a clip): peak heap and file size grow linearly with
// the instances (the exponent of each over the instances at most 1.2, no
// growth beyond linear); the times' exponents are shown beside, not held
// (see BM_ExportInstances). Each iteration exports the document twice,
// uncompressed and compressed (the fastest run of each is reported), and
// compresses the uncompressed file's body with zlib as the writer does: that
// time over the compressed export's is the share zlib takes.

#include <benchmark/benchmark.h>
#include <zlib.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>
#include <memory>
#include <mutex>

#include "Tessel/export/export_entry.h"
#include "Tessel/export/progress_dialog.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "platform/com/runtime.h"
#include "platform/profile.h"
#include "platform/registry/registry.h"
#include "support/limit.h"

namespace {

namespace fs = std::filesystem;

constexpr int kInstancesPerScene = 10;
constexpr int kFramesPerScene = 5;

std::size_t HeapInUse() { return mallinfo2().uordblks; }

// Samples the heap whenever the export's percentage changes (reading the
// heap's statistics is costly: once per frame would dominate the run).
class SamplingDialog : public CWaitingProgressDialog {
public:
    SamplingDialog() : CWaitingProgressDialog("Export", "") {}
    void SetPercent(int percent) override {
        CWaitingProgressDialog::SetPercent(percent);
        std::lock_guard lock(m_sampleMutex);
        if (percent == m_lastPercent) return;
        m_lastPercent = percent;
        peak = std::max(peak, HeapInUse());
    }
    static inline std::size_t peak = 0;

private:
    std::mutex m_sampleMutex;
    int m_lastPercent = -1;
};

CShapeElement* NewShape(CSymbolLibrary& symbols, int n) {
    auto shape = std::make_unique<CShapeElement>();
    auto fill = std::make_unique<CFillStyle>(CFillStyle::kSolid);
    fill->color = CRGBA(static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), 0x40);
    shape->fillStyles.push_back(std::move(fill));
    auto move = std::make_unique<CStyleChangeRecord>();
    move->hasMoveTo = 1;
    move->hasFillStyle1 = 1;
    move->fillStyle1 = 1;
    shape->records.push_back(std::move(move));
    const int w = 200 + n % 500;
    shape->records.push_back(std::make_unique<CStraightEdgeRecord>(w, 0));
    shape->records.push_back(std::make_unique<CCurvedEdgeRecord>(0, 50, -30, 50));
    shape->records.push_back(std::make_unique<CStraightEdgeRecord>(30 - w, -100));
    shape->bounds = {0, 0, w, 100};
    CShapeElement* raw = shape.release();
    symbols.AddRef(raw);
    return raw;
}

void BuildDocument(CTesselDoc& doc, int instances) {
    doc.OnNewDocument();
    CMovie& movie = *doc.GetMovie();
    movie.scenes.clear();
    for (int i = 0; i < instances; ++i) {
        if (i % kInstancesPerScene == 0) {
            movie.scenes.push_back(std::make_unique<CScene>(&movie));
            movie.scenes.back()->name = "Scene " + std::to_string(movie.scenes.size());
            movie.scenes.back()->totalFrames = kFramesPerScene;
        }
        CScene& scene = *movie.scenes.back();
        auto instance = std::make_unique<CInstance>(NewShape(*doc.GetSymbolLibrary(), i),
                                                    CMatrix(1, 1, 0, 0, (i * 37) % 8000, (i * 53) % 6000), CCxform());
        if (i % kInstancesPerScene == 0) instance->name = "named" + std::to_string(i);
        scene.instances.push_back(std::move(instance));
    }
}

class Environment {
public:
    Environment() {
        folder = fs::temp_directory_path() / ("tessel-export-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        SetRegistryFile(TESSEL_BUILD_REGISTRY);
        CoInitialize(nullptr);
        GetAppProfile().SetPath(folder / "profile.ini");
        SetProgressDialogFactory(
            [](void*, const std::string&, const std::string&) { return std::make_unique<SamplingDialog>(); });
    }
    ~Environment() {
        SetProgressDialogFactory(nullptr);
        fs::remove_all(folder);
    }
    fs::path folder;
};

// Seconds zlib takes to compress the body of an uncompressed movie file at
// the writer's level.
double CompressBodySeconds(const fs::path& movie) {
    std::ifstream in(movie, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() <= 8) return 0;
    uLongf packedSize = compressBound(static_cast<uLong>(bytes.size() - 8));
    std::vector<unsigned char> packed(packedSize);
    const auto t0 = std::chrono::steady_clock::now();
    compress2(packed.data(), &packedSize, bytes.data() + 8, static_cast<uLong>(bytes.size() - 8), 9);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ExportInstances(benchmark::State& state) {
    static Environment environment;
    const int instances = static_cast<int>(state.range(0));
    auto doc = std::make_unique<CTesselDoc>();
    BuildDocument(*doc, instances);
    SetDocumentSymbolLibrary(doc->GetSymbolLibrary());
    const fs::path fws = environment.folder / "bench_fws.swf";
    const fs::path cws = environment.folder / "bench_cws.swf";
    constexpr double kNone = std::numeric_limits<double>::max();
    double fwsSeconds = kNone, cwsSeconds = kNone, zlibSeconds = kNone;
    std::size_t peak = 0;
    std::vector<double> cwsPerInstance, fwsPerInstance;
    for (auto _ : state) {
        const std::size_t before = HeapInUse();
        SamplingDialog::peak = before;
        auto t0 = std::chrono::steady_clock::now();
        if (!ExportSwfMovie(nullptr, fws.c_str(), 0, 0)) {
            state.SkipWithError("the export failed");
            break;
        }
        auto t1 = std::chrono::steady_clock::now();
        if (!ExportSwfMovie(nullptr, cws.c_str(), 1, 0)) {
            state.SkipWithError("the export failed");
            break;
        }
        auto t2 = std::chrono::steady_clock::now();
        fwsSeconds = std::min(fwsSeconds, std::chrono::duration<double>(t1 - t0).count());
        cwsSeconds = std::min(cwsSeconds, std::chrono::duration<double>(t2 - t1).count());
        cwsPerInstance.push_back(std::chrono::duration<double>(t2 - t1).count() / instances);
        fwsPerInstance.push_back(std::chrono::duration<double>(t1 - t0).count() / instances);
        zlibSeconds = std::min(zlibSeconds, CompressBodySeconds(fws));
        peak = std::max(peak, SamplingDialog::peak - before);
    }
    if (state.error_occurred()) return;
    state.counters["frames"] = static_cast<double>(doc->GetMovie()->GetTotalFrameCount());
    state.counters["fws_ms"] = fwsSeconds * 1000;
    state.counters["cws_ms"] = cwsSeconds * 1000;
    state.counters["zlib_ms"] = zlibSeconds * 1000;
    state.counters["zlib_share"] = cwsSeconds > 0 ? zlibSeconds / cwsSeconds : 0;
    state.counters["peak_heap_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["fws_KB"] = static_cast<double>(fs::file_size(fws)) / 1024.0;
    state.counters["cws_KB"] = static_cast<double>(fs::file_size(cws)) / 1024.0;
    state.counters["us_per_instance"] = cwsSeconds / instances * 1e6;
    const double heapPerInstance = static_cast<double>(peak) / instances;
    const double bytesPerInstance = static_cast<double>(fs::file_size(cws)) / instances;
    doc.reset();
    // Each size keeps its figures; 5,000 instances, the last, fit the
    // exponents over all four sizes: the peak heap's and the compressed
    // file's size at most 1.2 (no growth beyond linear). The exports' times'
    // exponents are shown beside, as information: the uncompressed export's
    // time per instance at 5,000 reads 0.7 to 1.4 times that at 1,000 (the
    // higher on a quiet machine, where the smaller document's work stays in
    // the caches), and the compressed one's grows with zlib's share (0.4 at
    // 1,000 instances, 0.7 at 5,000), so no limit is held to them. The top
    // exponents, from 2,000 to 5,000 instances, are bytes and the same in
    // every run (the heap's 0.34, the file's 0.98): each is held a little
    // above, under what a quadratic part adding a fifth at 5,000 instances
    // makes of it (0.49 and 1.10); their goal is 1.1 (linear).
    bench_support::KeepGrowth("the export", instances, bench_support::Scaled(fwsPerInstance, instances));
    bench_support::KeepGrowth("the compressed export", instances, bench_support::Scaled(cwsPerInstance, instances));
    bench_support::KeepGrowth("the heap", instances, {heapPerInstance * instances});
    bench_support::KeepGrowth("the file", instances, {bytesPerInstance * instances});
    if (instances < 5000) return;
    const std::pair<const char*, const char*> times[] = {{"time_exponent", "the export"},
                                                         {"compressed_exponent", "the compressed export"}};
    for (const auto& [name, key] : times) {
        const bench_support::Figure growth = bench_support::GrowthExponentOf(bench_support::KeptGrowth(key));
        state.counters[name] = growth.fastest;
        state.counters[std::string(name) + "_median"] = growth.median;
    }
    bench_support::CheckGrowthExponent(state, "heap_exponent",
                                       "the export's peak heap, growth exponent over 160 to 5,000 instances",
                                       bench_support::KeptGrowth("the heap"), 1.2, 0.42);
    bench_support::CheckGrowthExponent(state, "file_exponent",
                                       "the compressed file's bytes, growth exponent over 160 to 5,000 instances",
                                       bench_support::KeptGrowth("the file"), 1.2, 1.05);
}

BENCHMARK(BM_ExportInstances)->Arg(160)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

TESSEL_BENCHMARK_MAIN();
