#pragma once
// Memory for small records of a few sizes (16 to 128 bytes, in steps of 16),
// carved from 64 KB chunks that each hold blocks of one size.
//
// Every chunk keeps its own list of free blocks and a count of the blocks in
// use. A chunk whose blocks are all free again hands out its blocks from its
// start, one after the other, as a fresh chunk does: after a document's
// records are all freed, the next document's records take the same memory
// in address order instead of following a list threaded through megabytes in
// the order the last document freed them (each step of which read a cold
// line).
//
// A pool belongs to one thread, which allocates from it and frees its own
// blocks into it. A block may be freed through another thread's pool: it
// then goes on its chunk's list of blocks freed elsewhere, which the owning
// pool takes back when it next looks for room. A pool must outlive its
// blocks.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class CRecordPool {
public:
    static constexpr std::size_t kGrain = 16;
    static constexpr std::size_t kClasses = 8;
    static constexpr std::size_t kLargest = kGrain * kClasses;
    static constexpr std::size_t kChunk = 64 * 1024;

    CRecordPool() = default;
    // Gives the chunks back to the system.
    ~CRecordPool();
    CRecordPool(const CRecordPool&) = delete;
    CRecordPool& operator=(const CRecordPool&) = delete;

    // A block of at least size bytes (1 to kLargest), aligned to 16.
    void* Allocate(std::size_t size);
    // Frees a block that this pool or another one allocated.
    void Free(void* block) noexcept;

    // How many chunks the pool has taken from the system.
    std::size_t ChunkCount() const { return m_chunks.size(); }

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    struct Chunk;

    static Chunk* ChunkOf(void* block);
    void* AllocateSlow(std::size_t k);
    Chunk* NewChunk(std::size_t k);
    void List(Chunk* chunk);
    // Moves the blocks other pools freed into the chunk's own list.
    static void TakeBackRemote(Chunk* chunk);

    Chunk* m_current[kClasses] = {};
    // Chunks, not current, with free blocks, newest first.
    Chunk* m_room[kClasses] = {};
    std::vector<Chunk*> m_chunks;
    // Memory taken from the system in groups of chunks.
    std::vector<void*> m_groups;
    char* m_spare = nullptr;
    std::size_t m_spareChunks = 0;
    // Set when another pool freed a block of one of ours.
    std::atomic<bool> m_remoteFreed{false};
};
