#pragma once
// The memory of a parsed movie's tree: nodes, frames and placement records
// made while a reader parses come from the reader's arena in large blocks,
// a movie of many frames making one entry per object per frame without a
// trip to the general allocator for each. Objects made outside a parse come
// from the heap; every object carries a mark that says which, so deleting
// one is the same either way (arena memory is given back with the arena).
// Under AddressSanitizer everything comes from the heap, so that misuse of a
// freed object is still caught.

#include <cstddef>
#include <memory>
#include <vector>

class CSwfNodeArena {
public:
    CSwfNodeArena() = default;
    CSwfNodeArena(const CSwfNodeArena&) = delete;
    CSwfNodeArena& operator=(const CSwfNodeArena&) = delete;
    ~CSwfNodeArena();

    // While a scope lives, objects of the arena-allocated classes made on
    // this thread come from its arena (from the heap for null); scopes nest.
    class Scope {
    public:
        explicit Scope(CSwfNodeArena* arena);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CSwfNodeArena* m_previous;
    };

    // size bytes aligned for any object, from the current arena or the heap.
    static void* Allocate(std::size_t size);
    static void Free(void* pointer) noexcept;

private:
    void* Take(std::size_t size);

    std::vector<std::unique_ptr<std::byte[]>> m_blocks;
    std::byte* m_next = nullptr;
    std::size_t m_left = 0;
};

// Gives a class (and the classes derived from it) allocation through the
// current arena.
class CSwfArenaAllocated {
public:
    static void* operator new(std::size_t size) { return CSwfNodeArena::Allocate(size); }
    static void operator delete(void* pointer) noexcept { CSwfNodeArena::Free(pointer); }
};
