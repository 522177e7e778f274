/*
 * Triggers faults inside RunFaultGuarded and checks the code it returns, or nullopt when the body
 * simply ends. Signal actions belong to the whole process, so a guard that left its handler
 * installed would affect everything that runs later. The fixture therefore records the actions of
 * four signals before each test, and the tests compare them again once their guards have ended.
 */
#include "Tessel/model/commands/fault_guard.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <stdexcept>
#include <thread>

namespace {

// A page that faults on every access.
class ProtectedPage {
public:
    ProtectedPage()
    {
        m_size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // The mapping reserves an address but grants no rights, so reads and writes both fault.
        // mmap reports failure as MAP_FAILED, not null, which is why the other methods compare
        // with that.
        m_page = mmap(nullptr, m_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    ~ProtectedPage()
    {
        if (m_page != MAP_FAILED)
            munmap(m_page, m_size);
    }
    bool IsValid() const { return m_page != MAP_FAILED; }
    // volatile keeps the compiler from dropping a read whose result is discarded.
    volatile int* Address() const { return static_cast<volatile int*>(m_page); }

private:
    void* m_page;
    size_t m_size;
};

struct sigaction CurrentAction(int signal)
{
    struct sigaction action {};
    // A null new action makes this a pure query that changes nothing.
    sigaction(signal, nullptr, &action);
    return action;
}

bool SameAction(const struct sigaction& a, const struct sigaction& b)
{
    // The C library adds flags of its own when an action is set; compare the
    // ones a program chooses.
    constexpr int kFlags = SA_SIGINFO | SA_ONSTACK | SA_RESTART | SA_NODEFER | SA_RESETHAND;
    // The two handler members may share storage, so SA_SIGINFO decides which one is meaningful.
    // The flags are compared first, so a's flag then speaks for b too.
    return (a.sa_flags & kFlags) == (b.sa_flags & kFlags) &&
           ((a.sa_flags & SA_SIGINFO) ? a.sa_sigaction == b.sa_sigaction : a.sa_handler == b.sa_handler);
}

void ExpectActionsRestored(const struct sigaction (&before)[4])
{
    // The order must match the one in SetUp, because entries are paired by index.
    const int signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(SameAction(before[i], CurrentAction(signals[i]))) << "signal " << signals[i];
}

class FaultGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const int signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
        for (int i = 0; i < 4; ++i)
            before[i] = CurrentAction(signals[i]);
    }
    struct sigaction before[4];
};

TEST_F(FaultGuardTest, BodyThatReturnsReportsNoFault)
{
    int ran = 0;
    EXPECT_EQ(RunFaultGuarded([&] { ++ran; }), std::nullopt);
    EXPECT_EQ(ran, 1);
    ExpectActionsRestored(before);
}

// Here the processor raises the signal, not raise(). The second round matters: if SIGSEGV stayed
// blocked after the first, the next fault would kill the process instead of reaching a handler.
TEST_F(FaultGuardTest, RealInvalidWriteIsCaught)
{
    ProtectedPage page;
    ASSERT_TRUE(page.IsValid());
    EXPECT_EQ(RunFaultGuarded([&] { *page.Address() = 1; }), kFaultAccessViolation);
    ExpectActionsRestored(before);
    // The thread goes on, and the guard works again.
    EXPECT_EQ(RunFaultGuarded([&] { (void)*page.Address(); }), kFaultAccessViolation);
    ExpectActionsRestored(before);
}

TEST_F(FaultGuardTest, EachGuardedSignalGivesItsCode)
{
    struct Case {
        int signal;
        uint32_t code;
    };
    const Case cases[] = {
        {SIGSEGV, kFaultAccessViolation},
        {SIGBUS, kFaultInPageError},
        {SIGFPE, kFaultIntegerDivideByZero},
        {SIGILL, kFaultIllegalInstruction},
    };
    for (const Case& c : cases) {
        // A signal sent by raise() carries no hardware cause, so this checks the code each signal
        // falls back to. SIGFPE, for one, gives the integer division code although nothing was
        // divided.
        EXPECT_EQ(RunFaultGuarded([&] { raise(c.signal); }), c.code) << "signal " << c.signal;
        ExpectActionsRestored(before);
    }
}

// Tests the mapping alone, without raising anything. Cause values overlap between signals (on
// Linux FPE_INTDIV and BUS_ADRALN are both 1), so the signal number is needed to read them.
TEST(FaultCodeTest, SignalCodesMapToExceptionCodes)
{
    EXPECT_EQ(FaultCodeOfSignal(SIGFPE, FPE_INTDIV), kFaultIntegerDivideByZero);
    EXPECT_EQ(FaultCodeOfSignal(SIGFPE, FPE_INTOVF), kFaultIntegerOverflow);
    EXPECT_EQ(FaultCodeOfSignal(SIGFPE, FPE_FLTDIV), kFaultFloatDivideByZero);
    EXPECT_EQ(FaultCodeOfSignal(SIGFPE, FPE_FLTINV), kFaultFloatInvalidOperation);
    EXPECT_EQ(FaultCodeOfSignal(SIGBUS, BUS_ADRALN), kFaultDatatypeMisalignment);
    EXPECT_EQ(FaultCodeOfSignal(SIGBUS, BUS_ADRERR), kFaultInPageError);
    EXPECT_EQ(FaultCodeOfSignal(SIGILL, ILL_PRVOPC), kFaultPrivilegedInstruction);
    EXPECT_EQ(FaultCodeOfSignal(SIGILL, ILL_ILLOPC), kFaultIllegalInstruction);
    EXPECT_EQ(FaultCodeOfSignal(SIGSEGV, SEGV_MAPERR), kFaultAccessViolation);
}

TEST_F(FaultGuardTest, ExceptionsPassThroughAndRestoreTheActions)
{
    // A C++ exception is not turned into a fault code; the guard has to restore the actions while
    // the exception unwinds through it.
    EXPECT_THROW(RunFaultGuarded([] { throw std::runtime_error("not a fault"); }),
                 std::runtime_error);
    ExpectActionsRestored(before);
}

TEST_F(FaultGuardTest, NestedGuardsCatchAtTheInnermost)
{
    ProtectedPage page;
    ASSERT_TRUE(page.IsValid());
    std::optional<uint32_t> inner;
    std::optional<uint32_t> outer = RunFaultGuarded([&] {
        inner = RunFaultGuarded([&] { *page.Address() = 1; });
        // Still guarded after the inner guard ended.
        raise(SIGFPE);
    });
    // The two bodies fault in different ways, so the codes show which guard caught which fault.
    EXPECT_EQ(inner, kFaultAccessViolation);
    EXPECT_EQ(outer, kFaultIntegerDivideByZero);
    ExpectActionsRestored(before);
}

// Both threads share the process-wide actions, but each fault must return to the guard of its own
// thread. Fifty rounds make it likely that one guard ends while the other is still active.
TEST_F(FaultGuardTest, GuardsOnTwoThreadsEachCatchTheirOwn)
{
    ProtectedPage page;
    ASSERT_TRUE(page.IsValid());
    std::optional<uint32_t> results[2];
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
        // i is captured by value because the loop changes it; each thread writes its own result
        // slot.
        threads[i] = std::thread([&, i] {
            for (int round = 0; round < 50; ++round)
                results[i] = RunFaultGuarded([&] { *page.Address() = round; });
        });
    }
    // The joins come before the checks, since a running guard may still have its handlers
    // installed, and before the page is unmapped.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(results[0], kFaultAccessViolation);
    EXPECT_EQ(results[1], kFaultAccessViolation);
    ExpectActionsRestored(before);
}

// Atomic because the handler increments it on another thread.
std::atomic<int> g_forwardedSignals{0};

void CountSignal(int)
{
    ++g_forwardedSignals;
}

TEST_F(FaultGuardTest, FaultOnAThreadWithoutAGuardGoesToThePreviousAction)
{
    struct sigaction counting {};
    counting.sa_handler = CountSignal;
    sigemptyset(&counting.sa_mask);
    struct sigaction saved {};
    // Installed before the guard starts, so this is the action the guard finds and must forward
    // to.
    ASSERT_EQ(sigaction(SIGFPE, &counting, &saved), 0);

    g_forwardedSignals = 0;
    std::optional<uint32_t> fault = RunFaultGuarded([] {
        // The other thread runs no guard of its own.
        std::thread other([] { raise(SIGFPE); });
        other.join();
    });
    EXPECT_EQ(fault, std::nullopt);
    EXPECT_EQ(g_forwardedSignals, 1);
    EXPECT_TRUE(SameAction(counting, CurrentAction(SIGFPE)));

    // The saved action goes back first, because the fixture's record predates the counting
    // handler.
    sigaction(SIGFPE, &saved, nullptr);
    ExpectActionsRestored(before);
}

} // namespace
