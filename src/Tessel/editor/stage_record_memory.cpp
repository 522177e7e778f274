// Memory of the display tree's records (stage_model.h): each thread's record
// pool. A file of its own, so that a test program can build it with the
// pool live under the thread checker (tests/Tessel/editor/CMakeLists.txt),
// where the address checker's build gives every record an allocation of its
// own.
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "Tessel/editor/record_pool.h"
#include "Tessel/editor/stage_model.h"

#if defined(__SANITIZE_ADDRESS__)
#define TESSEL_STAGE_RECORDS_UNPOOLED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSEL_STAGE_RECORDS_UNPOOLED 1
#endif
#endif

namespace {

#ifndef TESSEL_STAGE_RECORDS_UNPOOLED
// This thread's pool. Never destroyed: its blocks may be freed on other
// threads after this one ends; every pool stays reachable from the list.
thread_local CRecordPool* t_pool = nullptr;

CRecordPool& ThreadPool() {
    if (!t_pool) {
        static std::mutex mutex;
        static auto* pools = new std::vector<CRecordPool*>;  // lives until exit, as the blocks do
        auto pool = std::make_unique<CRecordPool>();
        std::lock_guard lock(mutex);
        pools->push_back(pool.get());
        t_pool = pool.release();
    }
    return *t_pool;
}
#endif

}  // namespace

void* AllocateStageRecord(std::size_t size) {
#ifdef TESSEL_STAGE_RECORDS_UNPOOLED
    // Under the address checker every record keeps an allocation of its
    // own, so that a record used after it was freed is caught.
    return ::operator new(size);
#else
    if (size == 0 || size > CRecordPool::kLargest) return ::operator new(size);
    return ThreadPool().Allocate(size);
#endif
}

void FreeStageRecord(void* block, std::size_t size) noexcept {
    if (!block) return;
#ifdef TESSEL_STAGE_RECORDS_UNPOOLED
    ::operator delete(block);
#else
    if (size == 0 || size > CRecordPool::kLargest) {
        ::operator delete(block);
        return;
    }
    ThreadPool().Free(block);
#endif
}
