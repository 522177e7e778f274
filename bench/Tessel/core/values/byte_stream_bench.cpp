// Flattening a writer whose bulk is deferred blobs (CByteWriter::Flatten)
// beside copying the same bytes once with memcpy, for comparison: the two
// are shown, no limit is set on them.

#include "Tessel/core/values/byte_stream.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "support/limit.h"

namespace {

// A document-like writer: a small record in front of each large blob.
struct Fixture {
    explicit Fixture(std::size_t blobCount, std::size_t blobSize) : blobs(blobCount) {
        for (std::size_t i = 0; i < blobCount; ++i) {
            blobs[i].assign(blobSize, static_cast<std::uint8_t>(i + 1));
            writer.WriteInt16(0x101).WriteString("Image element").WriteInt(static_cast<std::int32_t>(i));
            writer.AddBlob(blobs[i].data(), blobs[i].size());
        }
        flat.assign(writer.GetSize(), 0);  // touched once so that pages are mapped
        source.assign(writer.GetSize(), 0x5A);
    }
    std::vector<std::vector<std::uint8_t>> blobs;
    CByteWriter writer;
    std::vector<std::uint8_t> flat;
    std::vector<std::uint8_t> source;
};

void BM_FlattenDeferredBlobs(benchmark::State& state) {
    Fixture f(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.writer.Flatten(f.flat.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(f.flat.size()));
}

void BM_MemcpySameBytes(benchmark::State& state) {
    Fixture f(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) {
        std::memcpy(f.flat.data(), f.source.data(), f.source.size());
        benchmark::DoNotOptimize(f.flat.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(f.flat.size()));
}

// {blob count, blob size}: a few large bitmaps, many sound-sized blobs.
#define FLATTEN_SIZES Args({4, 8 << 20})->Args({64, 256 << 10})->Args({1024, 16 << 10})
BENCHMARK(BM_FlattenDeferredBlobs)->FLATTEN_SIZES;
BENCHMARK(BM_MemcpySameBytes)->FLATTEN_SIZES;

}  // namespace

TESSEL_BENCHMARK_MAIN();
