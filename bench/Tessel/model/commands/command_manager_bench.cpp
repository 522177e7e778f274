// The cost of one history step does not grow with the history: executing,
// undoing and redoing n small commands takes time proportional to n, and a
// multi-step undo and redo of the whole history costs per step what a short
// history's does. BM_HistoryGrowth checks both by the growth exponent of
// the time over the size (at most 1.2: no growth beyond linear), the sizes
// in turn in every iteration.

#include <benchmark/benchmark.h>

#include <memory>

#include "Tessel/model/commands/command_manager.h"
#include "support/limit.h"

namespace {

class CountingCommand : public CCommand {
public:
    explicit CountingCommand(long& value) : CCommand(125), m_value(value) {}
    bool Execute() override
    {
        ++m_value;
        return CCommand::Execute();
    }
    bool Unexecute() override
    {
        --m_value;
        return CCommand::Unexecute();
    }

private:
    long& m_value;
};

// Executes n commands, then undoes and redoes the whole history one step at a
// time (the history keeps at most its limit of them).
void BM_ExecuteUndoRedo(benchmark::State& state)
{
    const long n = state.range(0);
    long value = 0;
    long steps = 0;
    for (auto _ : state) {
        CCommandManager manager;
        for (long i = 0; i < n; ++i)
            manager.Execute(std::make_unique<CountingCommand>(value));
        while (manager.Undo())
            ++steps;
        while (manager.Redo())
            ++steps;
        benchmark::DoNotOptimize(value);
        state.PauseTiming();
        // Destroying the history is not a step.
        manager.Clear();
        state.ResumeTiming();
        steps += n;
    }
    state.SetItemsProcessed(steps);
}
BENCHMARK(BM_ExecuteUndoRedo)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One undo and one redo at the end of a history of the given length.
void BM_UndoRedoAtLength(benchmark::State& state)
{
    long value = 0;
    CCommandManager manager;
    for (long i = 0; i < state.range(0); ++i)
        manager.Execute(std::make_unique<CountingCommand>(value));
    for (auto _ : state) {
        manager.Undo();
        manager.Redo();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_UndoRedoAtLength)->Arg(1)->Arg(1000)->Arg(32767);

// Multi-step undo and redo of the whole history: per step, the same cost as
// short histories.
void BM_UndoRedoSteps(benchmark::State& state)
{
    long value = 0;
    CCommandManager manager;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i)
        manager.Execute(std::make_unique<CountingCommand>(value));
    for (auto _ : state) {
        manager.UndoSteps(n);
        manager.RedoSteps(n);
    }
    state.SetItemsProcessed(state.iterations() * 2 * n);
}
BENCHMARK(BM_UndoRedoSteps)->Arg(100)->Arg(32767);

// Executes n commands, undoes and redoes the whole history one step at a
// time and clears it; the steps it took.
long ExecuteUndoRedoClear(long n, long& value) {
    CCommandManager manager;
    long steps = n;
    for (long i = 0; i < n; ++i) manager.Execute(std::make_unique<CountingCommand>(value));
    while (manager.Undo()) ++steps;
    while (manager.Redo()) ++steps;
    manager.Clear();
    return steps;
}

// Executing, undoing and redoing one step at a time over 1,000 to 100,000
// commands, and multi-step undo and redo over histories of 100 to 32,767,
// each size in turn in every iteration: the exponent of the time over the
// size, fitted to the fastest run of each size, is at most 1.2 (the cost
// per step does not grow with the history). A small history's multi-step
// pass is repeated to take as long as the largest one's, and its time is
// that of one pass. The top exponent of the steps, from 30,000 to 100,000
// commands, is held below what a quadratic part adding a fifth at the
// largest size makes of it, its goal 1.1 (linear): twenty runs on two
// pinned cores of a busy machine read 0.49 to 0.54, below linear as a fixed
// cost per pass weighs less at the top, and the plant adds 0.12. That of
// the multi-step passes, over histories of 3,000 to 32,767, is shown beside
// the goal, not held: it reads 0.75 to 0.93, wider than the 0.07 that the
// plant adds.
void BM_HistoryGrowth(benchmark::State& state)
{
    long value = 0;
    constexpr long kCommands[] = {1000, 3000, 10000, 30000, 100000};
    constexpr int kHistories[] = {100, 1000, 3000, 32767};
    std::vector<std::unique_ptr<CCommandManager>> histories;
    std::vector<bench_support::SizeTimes> steps, multiSteps;
    for (const long n : kCommands) steps.push_back({double(n), {}});
    for (const int n : kHistories) {
        histories.push_back(std::make_unique<CCommandManager>());
        for (int i = 0; i < n; ++i) histories.back()->Execute(std::make_unique<CountingCommand>(value));
        multiSteps.push_back({double(n), {}});
    }
    for (auto _ : state) {
        for (bench_support::SizeTimes& size : steps) {
            const double start = bench_support::ThreadSeconds();
            benchmark::DoNotOptimize(ExecuteUndoRedoClear(long(size.size), value));
            size.seconds.push_back(bench_support::ThreadSeconds() - start);
        }
        for (std::size_t i = 0; i < histories.size(); ++i) {
            const int n = kHistories[i], passes = 32767 / n;
            const double start = bench_support::ThreadSeconds();
            for (int pass = 0; pass < passes; ++pass) {
                histories[i]->UndoSteps(n);
                histories[i]->RedoSteps(n);
            }
            multiSteps[i].seconds.push_back((bench_support::ThreadSeconds() - start) / passes);
        }
    }
    benchmark::DoNotOptimize(value);
    bench_support::CheckGrowthExponent(state, "steps_exponent",
                                       "executing, undoing and redoing: growth exponent over 1,000 to 100,000 commands",
                                       steps, 1.2, 0.575);
    bench_support::CheckGrowthExponent(state, "multi_step_exponent",
                                       "multi-step undo and redo: growth exponent over histories of 100 to 32,767",
                                       multiSteps, 1.2, 1.1, bench_support::TopExponent::kShownWithGoal);
}
BENCHMARK(BM_HistoryGrowth)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

TESSEL_BENCHMARK_MAIN();
