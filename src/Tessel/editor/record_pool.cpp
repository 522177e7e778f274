#include "Tessel/editor/record_pool.h"

#include <cstdint>
#include <new>

namespace {

// Chunks come from the system sixteen at a time, aligned to their size, so
// that a block finds its chunk's header by masking its address.
constexpr std::size_t kGroupChunks = 16;

}  // namespace

// At the start of every chunk; the blocks follow it.
struct CRecordPool::Chunk {
    CRecordPool* owner;
    FreeBlock* free = nullptr;
    // The next block never handed out, and the end of the chunk.
    char* next;
    char* end;
    // The chunk's next in its pool's list of chunks with room.
    Chunk* nextWithRoom = nullptr;
    std::atomic<FreeBlock*> remote{nullptr};
    std::uint32_t used = 0;
    std::uint32_t blockSize;
    std::uint8_t sizeClass;
    bool listed = false;

    Chunk(CRecordPool* pool, std::size_t k)
        : owner(pool),
          next(Start()),
          end(reinterpret_cast<char*>(this) + kChunk),
          blockSize(static_cast<std::uint32_t>((k + 1) * kGrain)),
          sizeClass(static_cast<std::uint8_t>(k)) {}

    char* Start() { return reinterpret_cast<char*>(this) + kHeader; }
    bool HasRoom() const { return free || static_cast<std::size_t>(end - next) >= blockSize; }
    // Every block free: the chunk starts over from its start.
    void Restart() {
        free = nullptr;
        next = Start();
    }
    void* Take() {
        ++used;
        if (FreeBlock* block = free) {
            free = block->next;
            return block;
        }
        void* block = next;
        next += blockSize;
        return block;
    }

    static constexpr std::size_t kHeader = 64;
};

CRecordPool::~CRecordPool() {
    for (void* group : m_groups) ::operator delete(group, std::align_val_t(kChunk));
}

CRecordPool::Chunk* CRecordPool::ChunkOf(void* block) {
    return reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(block) & ~(std::uintptr_t{kChunk} - 1));
}

void* CRecordPool::Allocate(std::size_t size) {
    const std::size_t k = (size - 1) / kGrain;
    Chunk* chunk = m_current[k];
    if (chunk && chunk->HasRoom()) return chunk->Take();
    return AllocateSlow(k);
}

void CRecordPool::Free(void* block) noexcept {
    Chunk* chunk = ChunkOf(block);
    auto* freed = static_cast<FreeBlock*>(block);
    if (chunk->owner != this) {
        // Freed on another thread than the owner's: pushed on the chunk's
        // shared list, which only the owner empties (whole), so a block
        // pushed never comes back under a pusher's feet.
        FreeBlock* head = chunk->remote.load(std::memory_order_relaxed);
        do {
            freed->next = head;
        } while (!chunk->remote.compare_exchange_weak(head, freed, std::memory_order_release,
                                                      std::memory_order_relaxed));
        chunk->owner->m_remoteFreed.store(true, std::memory_order_release);
        return;
    }
    --chunk->used;
    if (chunk == m_current[chunk->sizeClass]) {
        if (chunk->used == 0) {
            chunk->Restart();
            return;
        }
    } else if (!chunk->listed) {
        List(chunk);
    }
    freed->next = chunk->free;
    chunk->free = freed;
}

void CRecordPool::List(Chunk* chunk) {
    chunk->listed = true;
    chunk->nextWithRoom = m_room[chunk->sizeClass];
    m_room[chunk->sizeClass] = chunk;
}

void CRecordPool::TakeBackRemote(Chunk* chunk) {
    FreeBlock* blocks = chunk->remote.exchange(nullptr, std::memory_order_acquire);
    while (blocks) {
        FreeBlock* next = blocks->next;
        blocks->next = chunk->free;
        chunk->free = blocks;
        --chunk->used;
        blocks = next;
    }
}

void* CRecordPool::AllocateSlow(std::size_t k) {
    if (Chunk* current = m_current[k]) {
        TakeBackRemote(current);
        if (current->used == 0) current->Restart();
        if (current->HasRoom()) return current->Take();
        // Full: it goes on the list with room when a block of it is freed.
        m_current[k] = nullptr;
    }
    if (!m_room[k] && m_remoteFreed.exchange(false, std::memory_order_acquire)) {
        for (Chunk* chunk : m_chunks) {
            if (!chunk->remote.load(std::memory_order_relaxed)) continue;
            TakeBackRemote(chunk);
            if (!chunk->listed && chunk != m_current[chunk->sizeClass]) List(chunk);
        }
    }
    while (Chunk* chunk = m_room[k]) {
        m_room[k] = chunk->nextWithRoom;
        chunk->listed = false;
        TakeBackRemote(chunk);
        if (chunk->used == 0) chunk->Restart();
        if (!chunk->HasRoom()) continue;
        m_current[k] = chunk;
        return chunk->Take();
    }
    Chunk* chunk = NewChunk(k);
    m_current[k] = chunk;
    return chunk->Take();
}

CRecordPool::Chunk* CRecordPool::NewChunk(std::size_t k) {
    static_assert(sizeof(Chunk) <= Chunk::kHeader);
    if (m_spareChunks == 0) {
        m_chunks.reserve(m_chunks.size() + kGroupChunks);
        m_groups.reserve(m_groups.size() + 1);
        m_spare = static_cast<char*>(::operator new(kChunk * kGroupChunks, std::align_val_t(kChunk)));
        m_groups.push_back(m_spare);
        m_spareChunks = kGroupChunks;
    }
    Chunk* chunk = new (m_spare) Chunk(this, k);
    m_spare += kChunk;
    --m_spareChunks;
    m_chunks.push_back(chunk);
    return chunk;
}
