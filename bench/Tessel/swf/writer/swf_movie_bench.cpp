// Writing a movie of 10,000 shapes: the writer's own work (tag objects, bit
// writing, assembling the body) against the deflate of the same body at the
// level the writer uses, and that deflate (libdeflate, whole buffer) against
// zlib's compress2 at level 9, which the writer used before: it takes at
// most half the time for output no larger (BM_DeflateVersusCompress2
// checks both, the two in turn in every iteration).

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

#include "Tessel/swf/writer/swf_media.h"
#include "Tessel/swf/writer/swf_movie.h"
#include "Tessel/swf/writer/swf_shape.h"
#include "support/limit.h"

namespace {

constexpr int kShapes = 10000;

// A shape of one solid fill and one line style with straight and curved
// edges, placed on the stage; a frame every 100 shapes.
void AddShapes(CSwfMovie& movie) {
    for (int i = 0; i < kShapes; ++i) {
        auto bounds = std::make_unique<CTwipsRect>();
        bounds->Set(0, 0, 2000 + i, 1000 + i);
        auto shape = std::make_unique<CSwfDefineShapeTag>(std::move(bounds));
        shape->AddSolidFill(std::make_unique<CSwfColor>(i & 0xFF, (i >> 8) & 0xFF, 0x40));
        shape->AddLineStyle(20, std::make_unique<CSwfColor>(0, 0, 0));
        shape->NewStyleGroup();
        shape->AddRecord(std::make_unique<CSwfStyleChangeRecord>(false, true, false, true, true, i % 500, i % 300, 1,
                                                                 0, 1, nullptr, nullptr));
        shape->AddRecord(std::make_unique<CSwfStraightEdgeRecord>(2000 + i, 0));
        shape->AddRecord(std::make_unique<CSwfCurvedEdgeRecord>(0, 500, -300, 500 + i));
        shape->AddRecord(std::make_unique<CSwfStraightEdgeRecord>(-1700 - i, -1000 - i));
        shape->AddRecord(std::make_unique<CSwfEndShapeRecord>());
        const uint16_t id = shape->GetCharacterId();
        movie.AddTag(std::move(shape));
        auto matrix = std::make_unique<CSwfMatrix>();
        matrix->Set(false, 0, 0, false, 0, 0, (i * 37) % 11000, (i * 53) % 8000);
        movie.AddTag(std::make_unique<CSwfPlaceObject2Tag>(false, false, true, false, static_cast<uint16_t>(i % 16000 + 1),
                                                           id, std::move(matrix), nullptr, 0, nullptr, 0));
        if (i % 100 == 99) movie.AddTag(std::make_unique<CSwfShowFrameTag>());
    }
}

// The uncompressed body of the movie, for the compression baseline.
std::vector<uint8_t> UncompressedBody() {
    CSwfMovie movie;
    AddShapes(movie);
    CSwfStream out;
    movie.Build(out, 0, 11000, 0, 8000, 24.0f, 8, false);
    std::vector<uint8_t> file(static_cast<std::size_t>(out.GetSize()));
    out.CopyTo(file.data());
    return std::vector<uint8_t>(file.begin() + 8, file.end());
}

// The writer's own work: tag objects and the uncompressed file.
void BM_WriterOwnWork(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        CSwfMovie movie;
        AddShapes(movie);
        CSwfStream out;
        movie.Build(out, 0, 11000, 0, 8000, 24.0f, 8, false);
        bytes = static_cast<std::size_t>(out.GetSize());
        benchmark::DoNotOptimize(out.Data());
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriterOwnWork)->Unit(benchmark::kMillisecond);

// zlib alone: compress2 at level 9 of the same body.
void BM_Compress2OfTheBody(benchmark::State& state) {
    const auto body = UncompressedBody();
    std::vector<uint8_t> packed(compressBound(static_cast<uLong>(body.size())));
    uLongf length = 0;
    for (auto _ : state) {
        length = static_cast<uLongf>(packed.size());
        compress2(packed.data(), &length, body.data(), static_cast<uLong>(body.size()), 9);
        benchmark::DoNotOptimize(packed.data());
    }
    state.counters["body_bytes"] = static_cast<double>(body.size());
    state.counters["compressed_bytes"] = static_cast<double>(length);
}
BENCHMARK(BM_Compress2OfTheBody)->Unit(benchmark::kMillisecond);

// What the writer uses: the whole-buffer deflate of the same body at the
// level of CWS bodies.
void BM_WriterDeflateOfTheBody(benchmark::State& state) {
    const auto body = UncompressedBody();
    std::vector<uint8_t> packed;
    for (auto _ : state) {
        SwfCompress(body.data(), body.size(), kSwfBodyDeflateLevel, packed);
        benchmark::DoNotOptimize(packed.data());
    }
    state.counters["body_bytes"] = static_cast<double>(body.size());
    state.counters["compressed_bytes"] = static_cast<double>(packed.size());
}
BENCHMARK(BM_WriterDeflateOfTheBody)->Unit(benchmark::kMillisecond);

// The writer's deflate and compress2 at level 9 of the same body in turn in
// every iteration: the deflate takes at most half compress2's time, and its
// output is no larger than compress2's.
void BM_DeflateVersusCompress2(benchmark::State& state) {
    const auto body = UncompressedBody();
    std::vector<uint8_t> packed(compressBound(static_cast<uLong>(body.size()))), deflated;
    uLongf length = 0;
    const bench_support::InTurnTimes times = bench_support::TimeInTurn(
        state,
        [&] {
            SwfCompress(body.data(), body.size(), kSwfBodyDeflateLevel, deflated);
            benchmark::DoNotOptimize(deflated.data());
        },
        [&] {
            length = static_cast<uLongf>(packed.size());
            compress2(packed.data(), &length, body.data(), static_cast<uLong>(body.size()), 9);
            benchmark::DoNotOptimize(packed.data());
        },
        bench_support::ThreadSeconds);
    bench_support::CheckWithin(state, "deflate_per_compress2", "the writer's deflate over compress2 at level 9",
                               bench_support::RatioOf(times.first, times.second), 0.5);
    const double sizes = length > 0 ? static_cast<double>(deflated.size()) / static_cast<double>(length) : 0;
    bench_support::CheckWithin(state, "size_per_compress2", "the writer's deflated bytes over compress2's", {sizes, sizes},
                               1.0);
}
BENCHMARK(BM_DeflateVersusCompress2)->Iterations(10)->Unit(benchmark::kMillisecond);

// The whole compressed save into memory, as an export does it.
void BM_CompressedMovie(benchmark::State& state) {
    for (auto _ : state) {
        CSwfMovie movie;
        AddShapes(movie);
        CSwfStream out;
        movie.Build(out, 0, 11000, 0, 8000, 24.0f, 8, true);
        benchmark::DoNotOptimize(out.Data());
    }
}
BENCHMARK(BM_CompressedMovie)->Unit(benchmark::kMillisecond);

}  // namespace

TESSEL_BENCHMARK_MAIN();
