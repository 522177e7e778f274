/*
 * Checks the nesting count of update locks and the calls they make to an installed hook. The
 * recording hook notes each call together with the count at that moment, so one list shows order,
 * depth and which release was the outermost. The hook is global, so the fixture installs and
 * removes it around each test.
 */
#include "Tessel/model/commands/update_lock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct RecordingHook : IUpdateLockHook {
    std::vector<std::string> calls;
    // Reading the count inside the call shows when it changes: it is raised before BeginUpdate and
    // lowered before EndUpdate.
    void BeginUpdate() override { calls.push_back("begin " + std::to_string(CUpdateLock::GetNestingCount())); }
    void EndUpdate(bool outermost) override
    {
        calls.push_back(std::string(outermost ? "repaint " : "end ") +
                        std::to_string(CUpdateLock::GetNestingCount()));
    }
};

class UpdateLockTest : public ::testing::Test {
protected:
    void SetUp() override { CUpdateLock::SetHook(&hook); }
    // The hook dies with the fixture, so the global pointer must not outlive it; the test without
    // a hook also expects null.
    void TearDown() override { CUpdateLock::SetHook(nullptr); }
    RecordingHook hook;
};

TEST_F(UpdateLockTest, OnlyTheOutermostReleaseRepaints)
{
    {
        CUpdateLock outer;
        EXPECT_EQ(CUpdateLock::GetNestingCount(), 1);
        {
            CUpdateLock inner;
            EXPECT_EQ(CUpdateLock::GetNestingCount(), 2);
        }
        EXPECT_EQ(CUpdateLock::GetNestingCount(), 1);
    }
    EXPECT_EQ(CUpdateLock::GetNestingCount(), 0);
    EXPECT_EQ(hook.calls, (std::vector<std::string>{"begin 1", "begin 2", "end 1", "repaint 0"}));
}

TEST_F(UpdateLockTest, AbandonedLocksAreReleasedInnermostFirst)
{
    // Locks whose owners a fault skipped: their destructors never run.
    alignas(CUpdateLock) unsigned char storage[2][sizeof(CUpdateLock)];
    // Placement new into raw storage means no destructor runs at scope end.
    new (storage[0]) CUpdateLock;
    new (storage[1]) CUpdateLock;
    hook.calls.clear();
    CUpdateLock::ReleaseAbandoned(0);
    EXPECT_EQ(CUpdateLock::GetNestingCount(), 0);
    EXPECT_EQ(hook.calls, (std::vector<std::string>{"end 1", "repaint 0"}));

    // Nothing to release: no call.
    hook.calls.clear();
    CUpdateLock::ReleaseAbandoned(0);
    EXPECT_TRUE(hook.calls.empty());
}

TEST(UpdateLockWithoutHookTest, CountsWithoutAHook)
{
    ASSERT_EQ(CUpdateLock::GetHook(), nullptr);
    {
        CUpdateLock lock;
        EXPECT_EQ(CUpdateLock::GetNestingCount(), 1);
    }
    EXPECT_EQ(CUpdateLock::GetNestingCount(), 0);
}

} // namespace
