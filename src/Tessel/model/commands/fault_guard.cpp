#include "Tessel/model/commands/fault_guard.h"

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

namespace {

constexpr int kGuardedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalCount = sizeof(kGuardedSignals) / sizeof(kGuardedSignals[0]);

// One running guard of a thread; guards of a thread form a stack.
struct GuardFrame {
    sigjmp_buf jump;
    volatile uint32_t code = 0;
    GuardFrame* outer = nullptr;
};

thread_local GuardFrame* t_innermost = nullptr;

// Handler installation shared by all threads: installed by the first running
// guard, restored by the last. The saved actions are read by the handler of
// a thread without a guard, which cannot happen while they are being written
// (they are written before our handler is installed).
std::mutex g_installMutex;
int g_installCount = 0;
struct sigaction g_previous[kSignalCount];

int SignalIndex(int signal)
{
    for (int i = 0; i < kSignalCount; ++i)
        if (kGuardedSignals[i] == signal)
            return i;
    return -1;
}

// A fault on a thread without a guard: hand it to the action that was
// installed before ours.
void ForwardToPrevious(int signal, siginfo_t* info, void* ucontext)
{
    int index = SignalIndex(signal);
    if (index < 0)
        return;
    const struct sigaction& previous = g_previous[index];
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) {
            previous.sa_sigaction(signal, info, ucontext);
            return;
        }
    } else if (previous.sa_handler == SIG_IGN) {
        return;
    } else if (previous.sa_handler != SIG_DFL) {
        previous.sa_handler(signal);
        return;
    }
    // Default action: terminate as if no handler had been there. The signal
    // is blocked inside this handler, so the raised one arrives on return;
    // a hardware fault would also simply recur.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

void OnFault(int signal, siginfo_t* info, void* ucontext)
{
    GuardFrame* frame = t_innermost;
    if (!frame) {
        ForwardToPrevious(signal, info, ucontext);
        return;
    }
    frame->code = FaultCodeOfSignal(signal, info ? info->si_code : 0);
    siglongjmp(frame->jump, 1);
}

class HandlerInstallation {
public:
    HandlerInstallation()
    {
        std::lock_guard<std::mutex> lock(g_installMutex);
        if (g_installCount++ > 0)
            return;
        struct sigaction action {};
        action.sa_sigaction = OnFault;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < kSignalCount; ++i)
            sigaction(kGuardedSignals[i], &action, &g_previous[i]);
    }
    ~HandlerInstallation()
    {
        std::lock_guard<std::mutex> lock(g_installMutex);
        if (--g_installCount > 0)
            return;
        for (int i = 0; i < kSignalCount; ++i)
            sigaction(kGuardedSignals[i], &g_previous[i], nullptr);
    }
    HandlerInstallation(const HandlerInstallation&) = delete;
    HandlerInstallation& operator=(const HandlerInstallation&) = delete;
};

class FramePush {
public:
    explicit FramePush(GuardFrame* frame) : m_frame(frame)
    {
        frame->outer = t_innermost;
        t_innermost = frame;
    }
    ~FramePush() { t_innermost = m_frame->outer; }
    FramePush(const FramePush&) = delete;
    FramePush& operator=(const FramePush&) = delete;

private:
    GuardFrame* m_frame;
};

} // namespace

uint32_t FaultCodeOfSignal(int signal, int code)
{
    switch (signal) {
    case SIGSEGV:
        return kFaultAccessViolation;
    case SIGBUS:
        return code == BUS_ADRALN ? kFaultDatatypeMisalignment : kFaultInPageError;
    case SIGILL:
        return (code == ILL_PRVOPC || code == ILL_PRVREG) ? kFaultPrivilegedInstruction
                                                          : kFaultIllegalInstruction;
    case SIGFPE:
        switch (code) {
        case FPE_INTOVF:
            return kFaultIntegerOverflow;
        case FPE_FLTDIV:
            return kFaultFloatDivideByZero;
        case FPE_FLTOVF:
            return kFaultFloatOverflow;
        case FPE_FLTUND:
            return kFaultFloatUnderflow;
        case FPE_FLTRES:
            return kFaultFloatInexactResult;
        case FPE_FLTINV:
            return kFaultFloatInvalidOperation;
        default:
            return kFaultIntegerDivideByZero;
        }
    default:
        return kFaultAccessViolation;
    }
}

std::optional<uint32_t> RunFaultGuarded(void (*body)(void*), void* context)
{
    HandlerInstallation installation;
    GuardFrame frame;
    FramePush push(&frame);
    // Saving the signal mask lets the jump unblock the signal that was being
    // handled.
    if (sigsetjmp(frame.jump, 1) == 0) {
        body(context);
        return std::nullopt;
    }
    return frame.code;
}
