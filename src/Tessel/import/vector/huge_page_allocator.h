#pragma once
// Growable arrays for the large working data of a conversion (millions of
// pieces of a path and their cut points). A fresh process pays for every
// page it touches for the first time (the system clears it), so these
// arrays touch as few as they can:
// - a block of 2 MiB or more is mapped on its own and asked to be backed by
//   huge pages, one page fault every 2 MiB instead of one every 4 KiB;
// - a large array grows by moving its pages to a larger mapping (mremap),
//   never by copying them into new ones;
// - while a CHugePageReuse lives, the large blocks freed on its thread are
//   kept for the ones asked for after them (see huge_pages::Reuse);
// - an array made of zeros on fresh pages leaves them untouched.
// Smaller blocks, and a system that declines huge pages, get ordinary
// memory. Throws std::bad_alloc when no memory can be had. The elements
// are moved as bytes: they are to be copied and ended trivially.

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

namespace huge_pages {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Blocks from this size on are mapped on their own, in whole huge pages.
inline constexpr std::size_t kMappedBlock = std::size_t{256} << 10;

inline std::size_t Rounded(std::size_t bytes)
{
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// The large blocks freed on this thread while a CHugePageReuse lives on
// it, kept for the blocks asked for after them: their pages are mapped and
// cleared already, which is much of the cost of a fresh process's large
// arrays. A block asked for takes the smallest kept one it fits in (what
// it leaves over is kept in turn); when none fits, the largest is grown to
// it and the others are returned to the system, so that the peak of
// memory stays at most as it is without them.
struct Kept {
    void* block;
    std::size_t bytes;  // whole huge pages
};

struct Reuse {
    static constexpr int kMostKept = 64;
    int depth = 0;
    int count = 0;
    Kept kept[kMostKept];
};

// One per thread, not handed in: the arrays are made deep inside the cut,
// and a conversion runs on one thread.
inline thread_local Reuse reuse;

// Maps `bytes` (whole huge pages) at a start aligned to a huge page: a huge
// page larger, then trimmed.
inline void* MapAligned(std::size_t bytes, int protection)
{
    void* mapped = mmap(nullptr, bytes + kHugePage, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start)
        munmap(mapped, aligned - start);
    const std::uintptr_t end = start + bytes + kHugePage, alignedEnd = aligned + bytes;
    if (end > alignedEnd)
        munmap(reinterpret_cast<void*>(alignedEnd), end - alignedEnd);
    return reinterpret_cast<void*>(aligned);
}

inline void* MapFresh(std::size_t bytes)
{
    void* block = MapAligned(bytes, PROT_READ | PROT_WRITE);
    madvise(block, bytes, MADV_HUGEPAGE);
    return block;
}

// The block of `bytes` (whole huge pages) grown to `wanted`, its pages
// moved, not copied: in place where the addresses after it are free, else
// to a new aligned start (so that its huge pages move whole).
inline void* Grow(void* block, std::size_t bytes, std::size_t wanted)
{
    void* grown = mremap(block, bytes, wanted, 0);
    if (grown == MAP_FAILED) {
        void* place = MapAligned(wanted, PROT_NONE);
        grown = mremap(block, bytes, wanted, MREMAP_MAYMOVE | MREMAP_FIXED, place);
        if (grown == MAP_FAILED) {
            munmap(place, wanted);
            throw std::bad_alloc();
        }
    }
    madvise(grown, wanted, MADV_HUGEPAGE);
    return grown;
}

inline void ReleaseKept(int except = -1)
{
    for (int i = 0; i < reuse.count; ++i) {
        if (i != except)
            munmap(reuse.kept[i].block, reuse.kept[i].bytes);
    }
    if (except >= 0 && except < reuse.count) {
        reuse.kept[0] = reuse.kept[except];
        reuse.count = 1;
    } else {
        reuse.count = 0;
    }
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

// A kept block of `rounded` bytes (whole huge pages), or nullptr when none
// is kept.
inline void* TakeKept(std::size_t rounded)
{
    if (reuse.count == 0)
        return nullptr;
    int best = -1, largest = 0;
    for (int i = 0; i < reuse.count; ++i) {
        if (reuse.kept[i].bytes >= rounded && (best < 0 || reuse.kept[i].bytes < reuse.kept[best].bytes))
            best = i;
        if (reuse.kept[i].bytes > reuse.kept[largest].bytes)
            largest = i;
    }
    if (best < 0) {
        ReleaseKept(largest);
        const Kept taken = reuse.kept[0];
        reuse.count = 0;
        return Grow(taken.block, taken.bytes, rounded);
    }
    const Kept taken = reuse.kept[best];
    reuse.kept[best] = reuse.kept[--reuse.count];
    if (taken.bytes > rounded)
        Keep(static_cast<char*>(taken.block) + rounded, taken.bytes - rounded);
    return taken.block;
}

// A block of at least `bytes`, aligned to a huge page when it is one or
// more; *zeroed tells whether it is known to hold only zeros.
inline void* Allocate(std::size_t bytes, bool* zeroed = nullptr)
{
    if (zeroed)
        *zeroed = false;
    if (bytes < kMappedBlock)
        return ::operator new(bytes);
    const std::size_t rounded = Rounded(bytes);
    if (reuse.depth > 0) {
        if (void* block = TakeKept(rounded))
            return block;
    }
    if (zeroed)
        *zeroed = true;
    return MapFresh(rounded);
}

inline void Free(void* block, std::size_t bytes)
{
    if (!block)
        return;
    if (bytes < kMappedBlock) {
        ::operator delete(block);
        return;
    }
    const std::size_t rounded = Rounded(bytes);
    if (reuse.depth > 0)
        Keep(block, rounded);
    else
        munmap(block, rounded);
}

// The block of `bytes` that holds `used` bytes of data, made at least
// `wanted` bytes long with its data kept.
inline void* Reallocate(void* block, std::size_t bytes, std::size_t used, std::size_t wanted)
{
    if (block && bytes >= kMappedBlock)
        return Grow(block, Rounded(bytes), Rounded(wanted));
    void* grown = Allocate(wanted);
    if (used > 0)
        std::memcpy(grown, block, used);
    Free(block, bytes);
    return grown;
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

// A vector of plain elements on the blocks above, with the part of
// std::vector's interface the cut uses. Elements past the size are not
// constructed; inserting and erasing work at the end only.
template <class T>
class BigVector {
    static_assert(std::is_trivially_copy_constructible_v<T> && std::is_trivially_destructible_v<T>,
                  "the elements move as bytes");

public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = T*;
    using const_iterator = const T*;
    using reference = T&;
    using const_reference = const T&;

    BigVector() = default;
    explicit BigVector(std::size_t n) { assign(n, T{}); }
    BigVector(std::size_t n, const T& value) { assign(n, value); }
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    BigVector(It first, It last)
    {
        assign(first, last);
    }
    BigVector(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
    BigVector(const BigVector& other) { assign(other.begin(), other.end()); }
    BigVector(BigVector&& other) noexcept { swap(other); }
    BigVector& operator=(const BigVector& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    BigVector& operator=(BigVector&& other) noexcept
    {
        BigVector(std::move(other)).swap(*this);
        return *this;
    }
    ~BigVector() { huge_pages::Free(m_data, m_capacity * sizeof(T)); }

    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }
    T& front() { return m_data[0]; }
    const T& front() const { return m_data[0]; }
    T& back() { return m_data[m_size - 1]; }
    const T& back() const { return m_data[m_size - 1]; }

    void reserve(std::size_t n)
    {
        if (n > m_capacity)
            Reallocate(n);
    }
    void clear() { m_size = 0; }
    void swap(BigVector& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

    void push_back(const T& value)
    {
        if (m_size == m_capacity)
            Grow(m_size + 1);
        m_data[m_size++] = value;
    }
    template <class... Args>
    T& emplace_back(Args&&... args)
    {
        if (m_size == m_capacity)
            Grow(m_size + 1);
        return *::new (static_cast<void*>(m_data + m_size++)) T{std::forward<Args>(args)...};
    }
    void pop_back() { --m_size; }

    void resize(std::size_t n) { resize(n, T{}); }
    void resize(std::size_t n, const T& value)
    {
        if (n > m_size) {
            if (n > m_capacity)
                Grow(n);
            std::fill(m_data + m_size, m_data + n, value);
        }
        m_size = n;
    }
    // n copies of value; zeros on fresh pages are left as they are.
    void assign(std::size_t n, const T& value)
    {
        m_size = 0;
        bool zeroed = false;
        if (n > m_capacity) {
            huge_pages::Free(m_data, m_capacity * sizeof(T));
            m_data = nullptr;
            m_capacity = 0;
            zeroed = Allocate(n);
        }
        if (!zeroed || !IsZero(value))
            std::fill(m_data, m_data + n, value);
        m_size = n;
    }
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    void assign(It first, It last)
    {
        const auto n = static_cast<std::size_t>(std::distance(first, last));
        if (n > m_capacity) {
            huge_pages::Free(m_data, m_capacity * sizeof(T));
            m_data = nullptr;
            m_capacity = 0;
            Allocate(n);
        }
        std::copy(first, last, m_data);
        m_size = n;
    }
    // At the end only.
    template <class It>
    T* insert(const T* at, It first, It last)
    {
        const auto n = static_cast<std::size_t>(std::distance(first, last));
        const std::size_t offset = static_cast<std::size_t>(at - m_data);
        if (m_size + n > m_capacity)
            Grow(m_size + n);
        std::copy(first, last, m_data + m_size);
        m_size += n;
        return m_data + offset;
    }
    // From `from` to the end only.
    T* erase(T* from, T* to)
    {
        m_size -= static_cast<std::size_t>(to - from);
        return from;
    }

private:
    // Whether the block is known to hold only zeros.
    bool Allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        bool zeroed = false;
        m_data = static_cast<T*>(huge_pages::Allocate(n * sizeof(T), &zeroed));
        m_capacity = std::max(n, HeldIn(n));
        return zeroed;
    }
    void Reallocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        if (!m_data) {
            Allocate(n);
            return;
        }
        m_data = static_cast<T*>(huge_pages::Reallocate(m_data, m_capacity * sizeof(T), m_size * sizeof(T), n * sizeof(T)));
        m_capacity = std::max(n, HeldIn(n));
    }
    void Grow(std::size_t needed) { Reallocate(std::max({needed, 2 * m_capacity, std::size_t{16}})); }
    // The elements a block made for n holds: whole huge pages for a large one.
    static std::size_t HeldIn(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        return bytes < huge_pages::kMappedBlock ? n : huge_pages::Rounded(bytes) / sizeof(T);
    }
    static bool IsZero(const T& value)
    {
        if constexpr (std::is_arithmetic_v<T> || std::is_pointer_v<T>) {
            return value == T{};
        } else {
            return false;
        }
    }

    T* m_data = nullptr;
    std::size_t m_size = 0, m_capacity = 0;
};
