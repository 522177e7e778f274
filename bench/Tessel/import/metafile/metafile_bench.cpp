// Converts a generated EMF of many thousands of records (shapes, curves,
// paths, text) into SWF, and in the same run has an independent converter,
// Inkscape's EMF to SVG export, read the same file when it is installed.
// Counters: records, peak memory of this process (kB), and the independent
// converter's wall time (ms, with its start-up on an empty drawing taken
// off), for comparing against this converter's time per iteration.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Tessel/import/metafile/emf_converter.h"
#include "support/limit.h"

namespace {

namespace fs = std::filesystem;

class Emf {
public:
    Emf() {
        Begin(1);
        for (int32_t v : {0, 0, 999, 999, 0, 0, 26458, 26458}) I32(v);
        U32(0x464D4520);
        U32(0x10000), U32(0), U32(0), U32(16), U32(0), U32(0), U32(0), U32(0);
        for (int32_t v : {1000, 1000, 265, 265}) I32(v);
        End();
    }
    void Begin(uint32_t type) {
        m_start = m_bytes.size();
        U32(type);
        U32(0);
    }
    void End() {
        const uint32_t size = uint32_t(m_bytes.size() - m_start);
        std::memcpy(m_bytes.data() + m_start + 4, &size, 4);
        ++m_records;
    }
    void U32(uint32_t v) { m_bytes.insert(m_bytes.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4); }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void U16(uint16_t v) { m_bytes.insert(m_bytes.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 2); }
    void Record(uint32_t type, std::initializer_list<int32_t> values) {
        Begin(type);
        for (int32_t v : values) I32(v);
        End();
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    int Records() const { return m_records; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_start = 0;
    int m_records = 0;
};

// A drawing of n cells, each a few records: brush and pen, a rectangle or
// ellipse, a Bezier path filled by path records, a polyline, and every
// eighth cell a short text.
std::vector<uint8_t> MakeDrawing(int cells, int& records) {
    Emf emf;
    emf.Record(19, {2});
    for (int i = 0; i < cells; ++i) {
        const int x = (i * 37) % 960, y = (i * 53) % 960;
        emf.Record(39, {1, 0, int32_t((std::uint32_t(i) * 0x1F3D5Bu) & 0xFFFFFF), 0});
        emf.Record(38, {2, 0, 1 + i % 3, 0, int32_t((std::uint32_t(i) * 0x5B3D1Fu) & 0xFFFFFF)});
        emf.Record(37, {1});
        emf.Record(37, {2});
        emf.Record(i % 2 ? 42 : 43, {x, y, x + 30, y + 20});
        emf.Record(59, {});
        emf.Record(27, {x, y});
        emf.Begin(88);
        for (int32_t v : {0, 0, 0, 0, 6}) emf.I32(v);
        for (int p = 0; p < 6; ++p) emf.U16(uint16_t(x + 5 * p)), emf.U16(uint16_t(y + (p % 2 ? 25 : -5)));
        emf.End();
        emf.Record(61, {});
        emf.Record(60, {});
        emf.Record(63, {0, 0, 0, 0});
        emf.Begin(87);
        for (int32_t v : {0, 0, 0, 0, 4}) emf.I32(v);
        for (int p = 0; p < 4; ++p) emf.U16(uint16_t(x + 10 * p)), emf.U16(uint16_t(y + 30 + (p % 2) * 8));
        emf.End();
        emf.Record(40, {1});
        emf.Record(40, {2});
        if (i % 8 == 0) {
            emf.Begin(84);
            for (int32_t v : {0, 0, 0, 0, 1}) emf.I32(v);
            emf.U32(0x3F800000), emf.U32(0x3F800000);
            const char16_t text[] = u"Tessel";
            for (int32_t v : {x, y, 6, 76, 0, 0, 0, 0, 0, 92}) emf.I32(v);
            for (char16_t c : text) emf.U16(c);  // six characters and the zero
            emf.U16(0);
            for (int c = 0; c < 6; ++c) emf.I32(8);
            emf.End();
        }
    }
    emf.Record(14, {0, 0, 20});
    records = emf.Records();
    return emf.Bytes();
}

fs::path WriteTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path path = fs::temp_directory_path() / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// Wall time of Inkscape's EMF to SVG export in milliseconds, -1 without Inkscape.
double InkscapeMilliseconds(const fs::path& emf) {
    if (std::system("command -v inkscape >/dev/null 2>&1") != 0) return -1;
    const fs::path svg = fs::temp_directory_path() / "metafile_bench_inkscape.svg";
    const std::string command = "inkscape " + emf.string() + " --export-type=svg --export-filename=" + svg.string() +
                                " >/dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const auto stop = std::chrono::steady_clock::now();
    fs::remove(svg);
    return status == 0 ? std::chrono::duration<double, std::milli>(stop - start).count() : -1;
}

void BM_ConvertLargeEmf(benchmark::State& state) {
    int records = 0;
    const auto bytes = MakeDrawing(static_cast<int>(state.range(0)), records);
    const fs::path emf = WriteTemp("metafile_bench.emf", bytes);
    const fs::path swf = fs::temp_directory_path() / "metafile_bench.swf";
    for (auto _ : state) {
        if (ConvertEmfToSwf(emf.c_str(), swf.c_str(), 70) != 0) state.SkipWithError("conversion failed");
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["records"] = records;
    state.counters["peak_kB"] = double(usage.ru_maxrss);
    int emptyRecords = 0;
    const fs::path empty = WriteTemp("metafile_bench_empty.emf", MakeDrawing(0, emptyRecords));
    const double startUp = InkscapeMilliseconds(empty);
    const double inkscape = InkscapeMilliseconds(emf);
    state.counters["inkscape_ms"] = inkscape < 0 || startUp < 0 ? -1 : inkscape - startUp;
    fs::remove(emf);
    fs::remove(empty);
    fs::remove(swf);
}
BENCHMARK(BM_ConvertLargeEmf)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

TESSEL_BENCHMARK_MAIN();
