#pragma once
// An allocator for the large working arrays of a conversion (millions of
// pieces of a path and their cut points): a block of 2 MiB or more is
// mapped on its own and asked to be backed by huge pages, so that a fresh
// process touching hundreds of megabytes for the first time takes one page
// fault every 2 MiB instead of one every 4 KiB. Smaller blocks, and a
// system that declines, get ordinary memory. Throws std::bad_alloc when no
// memory can be had.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace huge_pages {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The large blocks freed on this thread while a CHugePageReuse lives on
// it, kept for the blocks asked for after them: their pages are mapped and
// cleared already, which is much of the cost of a fresh process's large
// arrays. A block asked for takes the smallest kept one it fits in (what
// it leaves over is kept in turn); when none fits, all are returned to
// the system before a block is mapped, so that the peak of memory stays
// as it is without them.
struct Kept {
    void* block;
    std::size_t bytes;  // whole huge pages
};

struct Reuse {
    static constexpr int kMostKept = 32;
    int depth = 0;
    int count = 0;
    Kept kept[kMostKept];
};

// One per thread, not handed in: the arrays are standard vectors whose
// allocator has no state, and a conversion runs on one thread.
inline thread_local Reuse reuse;

inline void ReleaseKept()
{
    for (int i = 0; i < reuse.count; ++i) munmap(reuse.kept[i].block, reuse.kept[i].bytes);
    reuse.count = 0;
}

// Keeps a block of whole huge pages, or returns it when no more are kept.
inline void Keep(void* block, std::size_t bytes)
{
    if (reuse.count == Reuse::kMostKept) {
        munmap(block, bytes);
        return;
    }
    reuse.kept[reuse.count++] = {block, bytes};
}

// A kept block of `rounded` bytes (whole huge pages), or nullptr.
inline void* TakeKept(std::size_t rounded)
{
    int best = -1;
    for (int i = 0; i < reuse.count; ++i) {
        if (reuse.kept[i].bytes >= rounded && (best < 0 || reuse.kept[i].bytes < reuse.kept[best].bytes))
            best = i;
    }
    if (best < 0) {
        ReleaseKept();
        return nullptr;
    }
    const Kept taken = reuse.kept[best];
    reuse.kept[best] = reuse.kept[--reuse.count];
    if (taken.bytes > rounded)
        Keep(static_cast<char*>(taken.block) + rounded, taken.bytes - rounded);
    return taken.block;
}

// A block of at least `bytes`, aligned to a huge page when it is one or more.
inline void* Allocate(std::size_t bytes)
{
    if (bytes < kHugePage)
        return ::operator new(bytes);
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    if (reuse.depth > 0) {
        if (void* block = TakeKept(rounded))
            return block;
    }
    // Mapped a huge page larger, then trimmed to an aligned start.
    void* mapped = mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start)
        munmap(mapped, aligned - start);
    const std::uintptr_t end = start + rounded + kHugePage, alignedEnd = aligned + rounded;
    if (end > alignedEnd)
        munmap(reinterpret_cast<void*>(alignedEnd), end - alignedEnd);
    madvise(reinterpret_cast<void*>(aligned), rounded, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

inline void Free(void* block, std::size_t bytes)
{
    if (bytes < kHugePage) {
        ::operator delete(block);
        return;
    }
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    if (reuse.depth > 0)
        Keep(block, rounded);
    else
        munmap(block, rounded);
}

}  // namespace huge_pages

// While one lives, the large blocks freed on its thread are kept for the
// ones asked for next (see huge_pages::Reuse); the last to end returns
// them to the system. Made before the arrays it serves and ended after.
class CHugePageReuse {
public:
    CHugePageReuse() { ++huge_pages::reuse.depth; }
    ~CHugePageReuse()
    {
        if (--huge_pages::reuse.depth == 0)
            huge_pages::ReleaseKept();
    }
    CHugePageReuse(const CHugePageReuse&) = delete;
    CHugePageReuse& operator=(const CHugePageReuse&) = delete;
};

template <class T>
class CHugePageAllocator {
public:
    using value_type = T;
    CHugePageAllocator() = default;
    template <class U>
    CHugePageAllocator(const CHugePageAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(huge_pages::Allocate(n * sizeof(T)));
    }
    void deallocate(T* block, std::size_t n) noexcept { huge_pages::Free(block, n * sizeof(T)); }
    template <class U>
    friend bool operator==(const CHugePageAllocator&, const CHugePageAllocator<U>&) noexcept
    {
        return true;
    }
};

// A vector whose large arrays sit on huge pages.
template <class T>
using BigVector = std::vector<T, CHugePageAllocator<T>>;
