// Reads and converts a generated Illustrator file of many thousands of paths
// (lines, curves, compound paths) and texts into SWF, and in the same run
// has Ghostscript render the same file (with the corpus's small prolog for
// Illustrator bodies) when both are at hand. Counters: objects, peak memory
// of this process (kB), and Ghostscript's wall time (ms), for comparing
// against this converter's time per iteration.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Tessel/import/ai/ai_converter.h"
#ifdef TESSEL_BENCH_CORPUS
#include "support/external_tools.h"
#endif
#include "support/limit.h"

namespace {

namespace fs = std::filesystem;

// n cells: a filled and stroked triangle, a curved stroke, every fourth cell
// a compound path of two squares, every eighth a line of text.
std::string MakeDrawing(int cells, int& objects) {
    std::ostringstream ai;
    ai << "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 1000 1000\n%%EndComments\n%%BeginProlog\n%%EndProlog\n"
          "%%BeginSetup\n%%EndSetup\n";
    objects = 0;
    for (int i = 0; i < cells; ++i) {
        const int x = (i * 37) % 960, y = (i * 53) % 960;
        ai << (i % 7) / 7.0 << " " << (i % 5) / 5.0 << " 0.2 0 k 0 0 0 1 K " << 1 + i % 3 << " w\n";
        ai << x << " " << y << " m " << x + 30 << " " << y << " L " << x + 15 << " " << y + 25 << " L b\n";
        ai << x << " " << y + 30 << " m " << x + 10 << " " << y + 40 << " " << x + 20 << " " << y + 20 << " "
           << x + 30 << " " << y + 30 << " c S\n";
        objects += 2;
        if (i % 4 == 0) {
            ai << "*u " << x << " " << y << " m " << x + 20 << " " << y << " L " << x + 20 << " " << y + 20 << " L f "
               << x + 5 << " " << y + 5 << " m " << x + 15 << " " << y + 5 << " L " << x + 15 << " " << y + 15
               << " L f *U\n";
            ++objects;
        }
        if (i % 8 == 0) {
            ai << "0 To 1 0 0 1 " << x << " " << y << " 0 Tp TP /_ArialMT 10 Tf 100 Tz 0 g (Tessel " << i
               << ") Tx TO\n";
            ++objects;
        }
    }
    return ai.str();
}

// Wall time of Ghostscript rendering the file, -1 without Ghostscript or the prolog.
double GhostscriptMilliseconds(const fs::path& ai) {
#ifdef TESSEL_BENCH_CORPUS
    const fs::path corpus = test_support::CorpusDir();
    const fs::path shim = corpus.empty() ? fs::path() : corpus / "ai" / "aishim.ps";
#else
    const fs::path shim;
#endif
    if (shim.empty() || !fs::exists(shim) || std::system("command -v gs >/dev/null 2>&1") != 0) return -1;
    const fs::path png = fs::temp_directory_path() / "ai_bench_gs.png";
    const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 -o " + png.string() + " -f " +
                                shim.string() + " " + ai.string() + " >/dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const auto stop = std::chrono::steady_clock::now();
    fs::remove(png);
    return status == 0 ? std::chrono::duration<double, std::milli>(stop - start).count() : -1;
}

void BM_ConvertLargeAi(benchmark::State& state) {
    int objects = 0;
    const std::string text = MakeDrawing(static_cast<int>(state.range(0)), objects);
    const fs::path ai = fs::temp_directory_path() / "ai_bench.ai";
    std::ofstream(ai, std::ios::binary) << text;
    const fs::path swf = fs::temp_directory_path() / "ai_bench.swf";
    for (auto _ : state) {
        if (ConvertAiToSwf(ai.c_str(), swf.c_str(), 70) != 0) state.SkipWithError("conversion failed");
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["objects"] = objects;
    state.counters["peak_kB"] = double(usage.ru_maxrss);
    state.counters["ghostscript_ms"] = GhostscriptMilliseconds(ai);
    fs::remove(ai);
    fs::remove(swf);
}

BENCHMARK(BM_ConvertLargeAi)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

TESSEL_BENCHMARK_MAIN();
