#pragma once
// Benchmarks that count allocations replace operator new and delete.
// ThreadSanitizer brings its own, and a program cannot link with both: under
// it those benchmarks keep the library's operators and count nothing.

#ifdef __has_feature
#if __has_feature(thread_sanitizer)
#define BENCH_UNDER_THREAD_SANITIZER 1
#endif
#endif
#ifdef __SANITIZE_THREAD__
#define BENCH_UNDER_THREAD_SANITIZER 1
#endif

#ifdef BENCH_UNDER_THREAD_SANITIZER
#define BENCH_COUNTS_ALLOCATIONS 0
#else
#define BENCH_COUNTS_ALLOCATIONS 1
#endif
