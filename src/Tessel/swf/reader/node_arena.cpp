/*
 * Hands out object memory from large blocks or from the heap, and writes a mark ahead of each
 * object saying which. A thread-local pointer swapped by Scope picks the source, while Free goes
 * by the mark alone, so an object may be deleted outside the scope it was made in.
 */
#include "Tessel/swf/reader/node_arena.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TESSEL_ARENA_HEAP_ONLY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSEL_ARENA_HEAP_ONLY 1
#endif
#endif

namespace {

// Ahead of every object: where its memory came from.
constexpr std::size_t kMarkSize = alignof(std::max_align_t);
constexpr unsigned char kFromHeap = 1;
constexpr unsigned char kFromArena = 2;
constexpr std::size_t kBlockSize = std::size_t(1) << 20;

thread_local CSwfNodeArena* t_current = nullptr;

}  // namespace

CSwfNodeArena::~CSwfNodeArena() = default;

CSwfNodeArena::Scope::Scope(CSwfNodeArena* arena) : m_previous(t_current) { t_current = arena; }

CSwfNodeArena::Scope::~Scope() { t_current = m_previous; }

void* CSwfNodeArena::Take(std::size_t size) {
    // Rounding keeps the next address aligned: with a 16-byte mark, 40 becomes 48.
    size = (size + kMarkSize - 1) / kMarkSize * kMarkSize;
    if (size > m_left) {
        // A request over a quarter block gets a block of exactly its size; the unused tail of the
        // block before is given up.
        const std::size_t block = size > kBlockSize / 4 ? size : kBlockSize;
        m_blocks.reserve(m_blocks.size() + 1);
        m_blocks.push_back(std::unique_ptr<std::byte[]>(new std::byte[block]));
        m_next = m_blocks.back().get();
        m_left = block;
    }
    void* taken = m_next;
    m_next += size;
    m_left -= size;
    return taken;
}

void* CSwfNodeArena::Allocate(std::size_t size) {
    unsigned char* base;
#ifdef TESSEL_ARENA_HEAP_ONLY
    base = static_cast<unsigned char*>(::operator new(size + kMarkSize));
    *base = kFromHeap;
#else
    if (t_current) {
        base = static_cast<unsigned char*>(t_current->Take(size + kMarkSize));
        *base = kFromArena;
    } else {
        base = static_cast<unsigned char*>(::operator new(size + kMarkSize));
        *base = kFromHeap;
    }
#endif
    return base + kMarkSize;
}

void CSwfNodeArena::Free(void* pointer) noexcept {
    if (!pointer) return;
    unsigned char* base = static_cast<unsigned char*>(pointer) - kMarkSize;
    // The mark lies in the arena's own memory, so no arena object may be deleted after its arena.
    if (*base == kFromHeap) ::operator delete(base);
}
