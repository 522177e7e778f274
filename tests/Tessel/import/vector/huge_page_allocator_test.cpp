#include "Tessel/import/vector/huge_page_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <numeric>
#include <optional>

namespace {

constexpr std::size_t kLarge = 3 * huge_pages::kHugePage / sizeof(uint32_t);

BigVector<uint32_t> Counted(std::size_t n)
{
    BigVector<uint32_t> values(n);
    std::iota(values.begin(), values.end(), 0u);
    return values;
}

bool CountsTo(const BigVector<uint32_t>& values, std::size_t n)
{
    if (values.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (values[i] != i)
            return false;
    }
    return true;
}

// Growth keeps what was written, whether the block grows in place, moves,
// goes from ordinary memory to huge pages or takes a kept block.
TEST(BigVectorTest, GrowthKeepsTheElements)
{
    for (const bool reusing : {false, true}) {
        SCOPED_TRACE(reusing ? "blocks kept" : "blocks returned");
        const std::optional<CHugePageReuse> reuse = reusing ? std::optional<CHugePageReuse>(std::in_place) : std::nullopt;
        BigVector<uint32_t> pushed;
        for (uint32_t i = 0; i < 4 * kLarge; ++i) pushed.push_back(i);
        EXPECT_TRUE(CountsTo(pushed, 4 * kLarge));

        // A second array grows while a freed one of another size is kept.
        BigVector<uint32_t> grown = Counted(kLarge / 2);
        { BigVector<uint32_t> freed = Counted(kLarge); }
        grown.insert(grown.end(), pushed.begin() + kLarge / 2, pushed.begin() + 3 * kLarge);
        grown.resize(4 * kLarge);
        std::iota(grown.begin() + 3 * kLarge, grown.end(), uint32_t(3 * kLarge));
        EXPECT_TRUE(CountsTo(grown, 4 * kLarge));
    }
}

// An array of zeros holds zeros whatever its block held before: a kept
// block is written, fresh pages are not.
TEST(BigVectorTest, ZerosOnAReusedBlockAreWritten)
{
    const CHugePageReuse reuse;
    for (int round = 0; round < 3; ++round) {
        BigVector<uint32_t> zeros(kLarge, 0u);
        EXPECT_EQ(std::count(zeros.begin(), zeros.end(), 0u), std::ptrdiff_t(kLarge)) << "round " << round;
        std::fill(zeros.begin(), zeros.end(), 7u);
        // Assigned again in place.
        zeros.assign(kLarge, 0u);
        EXPECT_EQ(std::count(zeros.begin(), zeros.end(), 0u), std::ptrdiff_t(kLarge)) << "round " << round;
        std::fill(zeros.begin(), zeros.end(), 9u);
    }
    BigVector<bool> flags(kLarge, false);
    EXPECT_EQ(std::find(flags.begin(), flags.end(), true), flags.end());
}

TEST(BigVectorTest, CopiesAndMovesAreWhole)
{
    const BigVector<uint32_t> source = Counted(kLarge);
    BigVector<uint32_t> copy(source);
    EXPECT_TRUE(CountsTo(copy, kLarge));
    BigVector<uint32_t> moved(std::move(copy));
    EXPECT_TRUE(CountsTo(moved, kLarge));
    EXPECT_TRUE(copy.empty());
    BigVector<uint32_t> small{1, 2, 3};
    small = moved;
    EXPECT_TRUE(CountsTo(small, kLarge));
    small.erase(small.begin() + 10, small.end());
    EXPECT_TRUE(CountsTo(small, 10));
}

}  // namespace
