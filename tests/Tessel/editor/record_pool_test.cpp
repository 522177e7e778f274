#include "Tessel/editor/record_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kMany = 5000;  // several chunks of every size

std::uintptr_t Address(void* p) { return reinterpret_cast<std::uintptr_t>(p); }

std::vector<void*> AllocateMany(CRecordPool& pool, std::size_t size, std::size_t count) {
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < count; ++i) blocks.push_back(pool.Allocate(size));
    return blocks;
}

// Allocates until the pool takes a new chunk; what it handed out before.
std::set<void*> AllocateUntilNewChunk(CRecordPool& pool, std::size_t size, std::vector<void*>& all) {
    const std::size_t chunks = pool.ChunkCount();
    std::set<void*> before;
    for (;;) {
        void* block = pool.Allocate(size);
        all.push_back(block);
        if (pool.ChunkCount() != chunks) return before;
        before.insert(block);
    }
}

// Frees the blocks in an order unrelated to the one they were taken in.
void FreeShuffled(CRecordPool& pool, std::vector<void*> blocks) {
    std::shuffle(blocks.begin(), blocks.end(), std::mt19937(7));
    for (void* block : blocks) pool.Free(block);
}

TEST(RecordPool, BlocksOfEverySizeAreAlignedAndKeepTheirContents) {
    CRecordPool pool;
    std::vector<std::pair<void*, std::size_t>> blocks;
    for (std::size_t size : {1u, 8u, 16u, 17u, 40u, 64u, 100u, 127u, 128u})
        for (std::size_t i = 0; i < 2000; ++i) blocks.emplace_back(pool.Allocate(size), size);
    // Every block filled with its own byte: a block overlapping another one
    // would lose some of its byte to the other's.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(Address(blocks[i].first) % 16, 0u);
        std::memset(blocks[i].first, static_cast<int>(i % 251), blocks[i].second);
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto* bytes = static_cast<const unsigned char*>(blocks[i].first);
        ASSERT_TRUE(std::all_of(bytes, bytes + blocks[i].second, [&](unsigned char b) { return b == i % 251; }))
            << "block " << i << " of " << blocks[i].second << " bytes was overwritten";
    }
    for (auto& [block, size] : blocks) pool.Free(block);
}

// The memory of records all freed is taken again from its start, block
// after block, whatever order the records were freed in, and without new
// chunks.
TEST(RecordPool, MemoryFreedWholeIsTakenAgainInAddressOrder) {
    for (std::size_t size : {16u, 48u, 128u}) {
        CRecordPool pool;
        FreeShuffled(pool, AllocateMany(pool, size, kMany));
        const std::size_t chunks = pool.ChunkCount();
        const std::vector<void*> again = AllocateMany(pool, size, kMany);
        EXPECT_EQ(pool.ChunkCount(), chunks) << size;
        std::size_t adjacent = 0;
        for (std::size_t i = 1; i < again.size(); ++i)
            if (Address(again[i]) == Address(again[i - 1]) + size) ++adjacent;
        // Only the steps from one chunk to the next are not.
        EXPECT_GE(adjacent, again.size() - chunks) << size;
        EXPECT_EQ(std::set<void*>(again.begin(), again.end()).size(), again.size()) << size;
        for (void* block : again) pool.Free(block);
    }
}

// Blocks freed here and there are handed out again before any new chunk.
TEST(RecordPool, BlocksFreedAmongOthersAreReused) {
    CRecordPool pool;
    std::vector<void*> blocks = AllocateMany(pool, 32, kMany);
    std::set<void*> freed;
    for (std::size_t i = 0; i < blocks.size(); i += 3) {
        freed.insert(blocks[i]);
        pool.Free(blocks[i]);
    }
    std::vector<void*> again;
    const std::set<void*> reused = AllocateUntilNewChunk(pool, 32, again);
    EXPECT_TRUE(std::includes(reused.begin(), reused.end(), freed.begin(), freed.end()));
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (i % 3) pool.Free(blocks[i]);
    for (void* block : again) pool.Free(block);
}

// Blocks another pool (another thread) frees go back to the pool that took
// them: it reuses them instead of taking new chunks, and the other pool
// never hands them out.
TEST(RecordPool, BlocksFreedThroughAnotherPoolGoBackToTheirOwn) {
    CRecordPool owner;
    std::vector<void*> blocks = AllocateMany(owner, 64, kMany);
    {
        CRecordPool other;
        std::thread([&] {
            for (void* block : blocks) other.Free(block);
        }).join();
        EXPECT_EQ(other.ChunkCount(), 0u);
        void* own = other.Allocate(64);
        EXPECT_EQ(std::count(blocks.begin(), blocks.end(), own), 0);
        other.Free(own);
    }
    std::vector<void*> again;
    const std::set<void*> reused = AllocateUntilNewChunk(owner, 64, again);
    const std::set<void*> freed(blocks.begin(), blocks.end());
    EXPECT_TRUE(std::includes(reused.begin(), reused.end(), freed.begin(), freed.end()));
    for (void* block : again) owner.Free(block);
}

// Two threads free the owner's blocks at once while it allocates and frees
// its own: every block is handed out once at a time.
TEST(RecordPool, FreesFromOtherThreadsWhileTheOwnerAllocates) {
    CRecordPool owner;
    std::vector<void*> first = AllocateMany(owner, 16, kMany), second = AllocateMany(owner, 16, kMany);
    auto freeAll = [](std::vector<void*>* blocks) {
        CRecordPool pool;
        for (void* block : *blocks) pool.Free(block);
    };
    std::thread a(freeAll, &first), b(freeAll, &second);
    std::set<void*> live;
    for (std::size_t i = 0; i < 4 * kMany; ++i) {
        void* block = owner.Allocate(16);
        EXPECT_TRUE(live.insert(block).second) << "a block handed out twice";
        if (i % 2) {
            owner.Free(*live.begin());
            live.erase(live.begin());
        }
    }
    a.join();
    b.join();
    for (void* block : live) owner.Free(block);
}

}  // namespace
