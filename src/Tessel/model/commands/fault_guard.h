#pragma once
// Catches hardware faults (invalid memory access, bus error, arithmetic
// fault, illegal instruction) raised by code run under the guard on the
// calling thread, so that a faulting command does not end the program.
//
// While a guard runs, handlers for SIGSEGV, SIGBUS, SIGFPE and SIGILL are
// installed; the actions that were there before are put back when the last
// running guard of the process ends, whether the guarded code returns,
// throws or faults. A fault on a thread that runs no guard goes to the
// previous action. C++ exceptions are not touched: they leave the guard as
// they were thrown.
//
// A fault abandons the frames between the guard and the faulting code without
// running their destructors: whatever those frames held stays as it was (a
// leak at worst). Callers restore their own bookkeeping afterwards (the
// command manager releases abandoned update locks). Stack overflow is not
// caught.

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

// The 32-bit exception code a fault is reported by.
inline constexpr uint32_t kFaultAccessViolation = 0xC0000005;
inline constexpr uint32_t kFaultInPageError = 0xC0000006;
inline constexpr uint32_t kFaultIllegalInstruction = 0xC000001D;
inline constexpr uint32_t kFaultFloatDivideByZero = 0xC000008E;
inline constexpr uint32_t kFaultFloatInexactResult = 0xC000008F;
inline constexpr uint32_t kFaultFloatInvalidOperation = 0xC0000090;
inline constexpr uint32_t kFaultFloatOverflow = 0xC0000091;
inline constexpr uint32_t kFaultFloatUnderflow = 0xC0000093;
inline constexpr uint32_t kFaultIntegerDivideByZero = 0xC0000094;
inline constexpr uint32_t kFaultIntegerOverflow = 0xC0000095;
inline constexpr uint32_t kFaultPrivilegedInstruction = 0xC0000096;
inline constexpr uint32_t kFaultDatatypeMisalignment = 0x80000002;

// The exception code of signal `signal` with the signal's si_code.
uint32_t FaultCodeOfSignal(int signal, int code);

// Runs `body(context)` under the guard. Returns nullopt when it returned, the
// fault's exception code when a fault was caught. Guards nest.
std::optional<uint32_t> RunFaultGuarded(void (*body)(void*), void* context);

template <class F>
std::optional<uint32_t> RunFaultGuarded(F&& body)
{
    using Body = std::remove_reference_t<F>;
    return RunFaultGuarded([](void* context) { (*static_cast<Body*>(context))(); },
                           static_cast<void*>(&body));
}
