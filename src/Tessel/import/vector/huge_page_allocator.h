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

// A block of at least `bytes`, aligned to a huge page when it is one or more.
inline void* Allocate(std::size_t bytes)
{
    if (bytes < kHugePage)
        return ::operator new(bytes);
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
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
    munmap(block, (bytes + kHugePage - 1) / kHugePage * kHugePage);
}

}  // namespace huge_pages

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
