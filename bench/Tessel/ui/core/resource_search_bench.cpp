// The resource search over a generated tree of 20,000 files in 2,000
// folders, against a plain walk of the same tree.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Tessel/ui/core/resource_search.h"
#include "support/limit.h"

namespace fs = std::filesystem;

namespace {

// 2,000 folders of ten files each, removed when the program ends.
struct SearchTree {
    SearchTree() {
        fs::remove_all(folder.parent_path());
        for (int f = 0; f < 2000; ++f) {
            fs::path sub = folder / ("group" + std::to_string(f / 50)) / ("set" + std::to_string(f));
            fs::create_directories(sub);
            for (int i = 0; i < 10; ++i) std::ofstream(sub / ("item" + std::to_string(i) + (i % 2 ? ".png" : ".wav")));
        }
    }
    ~SearchTree() {
        std::error_code ec;
        fs::remove_all(folder.parent_path(), ec);
    }
    const fs::path folder =
        fs::temp_directory_path() / ("tessel-search-bench-" + std::to_string(::getpid())) / "Default";
};

const fs::path& Tree() {
    static const SearchTree tree;
    return tree.folder;
}

void BM_ResourceSearch(benchmark::State& state) {
    const fs::path& root = Tree();
    for (auto _ : state) {
        std::vector<std::string> found = SearchResourceFiles(root.string(), "item7");
        benchmark::DoNotOptimize(found);
        if (found.size() != 2000) state.SkipWithError("wrong count");
    }
}
BENCHMARK(BM_ResourceSearch)->Unit(benchmark::kMillisecond);

// The yardstick: every entry listed by a recursive walk, names compared.
void BM_PlainWalk(benchmark::State& state) {
    const fs::path& root = Tree();
    for (auto _ : state) {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.path().filename().string().find("item7") != std::string::npos) found.push_back(entry.path().string());
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PlainWalk)->Unit(benchmark::kMillisecond);

}  // namespace

TESSEL_BENCHMARK_MAIN();
