// The non-zero fill outline on any edges: the first byte gives a scale (so
// that coordinates reach the ends of their range), then each record of five
// bytes a flag (1: a new subpath, 2: a curve, whose control is this point
// and whose end is the next record's, 4: a gap, the pen moved within the
// subpath) and a point of two 16-bit numbers. The kept edges must close up:
// as many leave every point as arrive there (they bound a set of the cut's
// regions, whatever numbers the regions took).
#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Tessel/import/svg/svg_fill_regions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int shift = data[0] % 14;
    auto point = [&](std::size_t at) {
        auto coordinate = [&](std::size_t i) {
            const int64_t v = static_cast<int16_t>(data[i] | data[i + 1] << 8);
            return static_cast<int32_t>(std::clamp<int64_t>(v * (int64_t{1} << shift), -(1 << 28), 1 << 28));
        };
        return PathPoint{coordinate(at + 1), coordinate(at + 3)};
    };
    std::vector<std::vector<FillEdge>> subpaths(1);
    PathPoint pen;
    for (std::size_t at = 1; at + 5 <= size; at += 5) {
        const uint8_t flag = data[at];
        const PathPoint p = point(at);
        if (flag & 1) {
            if (!subpaths.back().empty())
                subpaths.emplace_back();
            pen = p;
        } else if (flag & 4) {
            pen = p;
        } else if ((flag & 2) && at + 10 <= size) {
            const PathPoint end = point(at + 5);
            subpaths.back().push_back({pen, p, end, true});
            pen = end;
            at += 5;
        } else {
            subpaths.back().push_back({pen, {}, p, false});
            pen = p;
        }
    }
    FillBoundary boundary;
    if (NonZeroFillBoundary(subpaths, boundary) != FillRegionResult::Cut)
        return 0;
    std::map<std::pair<int32_t, int32_t>, int> balance;
    for (const FillEdge& edge : boundary) {
        ++balance[{edge.from.x, edge.from.y}];
        --balance[{edge.to.x, edge.to.y}];
    }
    for (const auto& [where, count] : balance) {
        if (count != 0)
            __builtin_trap();
    }
    return 0;
}
