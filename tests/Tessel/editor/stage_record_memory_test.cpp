// The display tree's record memory as the program runs it: each thread's
// record pool, records freed on other threads than the ones that made them,
// and threads that end before their records do. Built with the pool live
// under the thread checker (record_pool_thread_tests): the address checker's
// build gives every record an allocation of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Tessel/editor/record_pool.h"
#include "Tessel/editor/stage_model.h"

namespace {

// A record of the tree's kind: its own operator new takes a block of the
// thread's pool. Its fields say who made it, so that a block handed out
// twice at once shows as a record that changed under its maker.
struct CTestRecord {
    TESSEL_STAGE_RECORD_MEMORY()
    CTestRecord(std::uint64_t maker, std::uint64_t serial) : maker(maker), serial(serial), check(maker * 31 + serial) {}
    bool Intact(std::uint64_t expectedMaker) const { return maker == expectedMaker && check == maker * 31 + serial; }
    std::uint64_t maker, serial, check, spare = 0;
};

constexpr std::size_t kPerChunk = CRecordPool::kChunk / sizeof(CTestRecord);

// A record freed on the thread that made it is handed out again at once:
// the records come from the thread's pool (an allocation of their own would
// be kept from reuse a while by the address checker).
TEST(StageRecordMemory, ARecordFreedIsHandedOutAgainByItsThreadsPool) {
    auto* kept = new CTestRecord(1, 0);
    auto* freed = new CTestRecord(1, 1);
    void* const block = freed;
    delete freed;
    auto* again = new CTestRecord(1, 2);
    EXPECT_EQ(static_cast<void*>(again), block);
    delete again;
    delete kept;
}

// Records another thread frees go back to the pool of the thread that made
// them, which hands every one out again before it has cut one chunk more.
TEST(StageRecordMemory, RecordsFreedOnAnotherThreadGoBackToTheirOwnPool) {
    constexpr std::size_t kCount = 5000;
    std::vector<CTestRecord*> records;
    for (std::size_t i = 0; i < kCount; ++i) records.push_back(new CTestRecord(7, i));
    const std::set<void*> freed(records.begin(), records.end());
    std::thread([&] {
        for (CTestRecord* record : records) {
            EXPECT_TRUE(record->Intact(7));
            delete record;
        }
    }).join();
    std::vector<CTestRecord*> again;
    std::set<void*> reused;
    for (std::size_t i = 0; i < kCount + kPerChunk && reused.size() < freed.size(); ++i) {
        again.push_back(new CTestRecord(8, i));
        if (freed.count(again.back())) reused.insert(again.back());
    }
    EXPECT_EQ(reused.size(), freed.size());
    for (CTestRecord* record : again) {
        EXPECT_TRUE(record->Intact(8));
        delete record;
    }
}

// A thread's records outlive it: freed after it ended, on the thread that
// goes on, and its pool's memory is not handed to anyone twice.
TEST(StageRecordMemory, RecordsOfAThreadThatEndedAreFreedElsewhere) {
    std::vector<CTestRecord*> orphans;
    for (std::uint64_t maker = 1; maker <= 4; ++maker) {
        std::thread([&, maker] {
            for (std::uint64_t i = 0; i < 1000; ++i) orphans.push_back(new CTestRecord(100 + maker, i));
        }).join();
    }
    std::vector<CTestRecord*> own;
    for (std::uint64_t i = 0; i < 4000; ++i) own.push_back(new CTestRecord(200, i));
    for (CTestRecord* record : orphans) {
        EXPECT_TRUE(record->Intact(record->maker)) << "maker " << record->maker;
        EXPECT_GE(record->maker, 101u);
        delete record;
    }
    for (CTestRecord* record : own) {
        EXPECT_TRUE(record->Intact(200));
        delete record;
    }
}

// Threads make records, pass half of them on to the next thread and free
// the other half and what they were passed, all at once: every record
// stays as its maker wrote it until it is freed, and the thread checker
// sees the pools' hand-over of freed blocks ordered.
TEST(StageRecordMemory, ThreadsFreeEachOthersRecordsWhileTheyMakeTheirOwn) {
    constexpr int kThreads = 4;
    constexpr std::uint64_t kRecords = 20000;
    struct Mailbox {
        std::mutex mutex;
        std::deque<CTestRecord*> records;
    };
    Mailbox boxes[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::uint64_t maker = 300 + t;
            Mailbox& next = boxes[(t + 1) % kThreads];
            Mailbox& mine = boxes[t];
            std::vector<CTestRecord*> held;
            for (std::uint64_t i = 0; i < kRecords; ++i) {
                auto* record = new CTestRecord(maker, i);
                if (i % 2) {
                    std::lock_guard lock(next.mutex);
                    next.records.push_back(record);
                } else {
                    held.push_back(record);
                }
                if (held.size() > 64) {
                    for (CTestRecord* own : held) {
                        EXPECT_TRUE(own->Intact(maker));
                        delete own;
                    }
                    held.clear();
                }
                std::deque<CTestRecord*> passed;
                {
                    std::lock_guard lock(mine.mutex);
                    passed.swap(mine.records);
                }
                for (CTestRecord* record : passed) {
                    EXPECT_TRUE(record->Intact(record->maker));
                    delete record;
                }
            }
            for (CTestRecord* own : held) delete own;
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (Mailbox& box : boxes)
        for (CTestRecord* record : box.records) {
            EXPECT_TRUE(record->Intact(record->maker));
            delete record;
        }
}

}  // namespace
