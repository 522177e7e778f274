#pragma once
// Processor time for the tests' guards against runaway work: unlike the wall
// clock, other work on a busy machine does not inflate it.

#include <ctime>

namespace test_support {

// The processor time this thread has used, in seconds.
inline double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace test_support
