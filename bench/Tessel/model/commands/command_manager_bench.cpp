// The cost of one history step does not grow with the history: executing,
// undoing and redoing n small commands takes time proportional to n, and a
// multi-step undo and redo of the whole history costs per step what a short
// history's does. BM_HistoryGrowth checks both (at most 1.3 times the cost
// per step, no growth beyond linear), the sizes in turn in every iteration.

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

void BM_HistoryGrowth(benchmark::State& state)
{
    long value = 0;
    CCommandManager longHistory, shortHistory;
    for (int i = 0; i < 32767; ++i) longHistory.Execute(std::make_unique<CountingCommand>(value));
    for (int i = 0; i < 100; ++i) shortHistory.Execute(std::make_unique<CountingCommand>(value));
    std::vector<double> large, small, longSteps, shortSteps;
    for (auto _ : state) {
        double start = bench_support::ThreadSeconds();
        long steps = ExecuteUndoRedoClear(100000, value);
        large.push_back((bench_support::ThreadSeconds() - start) / static_cast<double>(steps));
        start = bench_support::ThreadSeconds();
        steps = ExecuteUndoRedoClear(1000, value);
        small.push_back((bench_support::ThreadSeconds() - start) / static_cast<double>(steps));
        start = bench_support::ThreadSeconds();
        longHistory.UndoSteps(32767);
        longHistory.RedoSteps(32767);
        longSteps.push_back((bench_support::ThreadSeconds() - start) / (2 * 32767));
        start = bench_support::ThreadSeconds();
        for (int i = 0; i < 327; ++i) {
            shortHistory.UndoSteps(100);
            shortHistory.RedoSteps(100);
        }
        shortSteps.push_back((bench_support::ThreadSeconds() - start) / (2 * 100 * 327));
    }
    benchmark::DoNotOptimize(value);
    bench_support::CheckWithin(state, "per_step_100000_per_1000",
                               "executing, undoing and redoing: time per step, 100,000 commands over 1,000",
                               bench_support::RatioOf(large, small), 1.3);
    bench_support::CheckWithin(state, "multi_step_32767_per_100",
                               "multi-step undo and redo: time per step, a history of 32,767 over one of 100",
                               bench_support::RatioOf(longSteps, shortSteps), 1.3);
}
BENCHMARK(BM_HistoryGrowth)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

TESSEL_BENCHMARK_MAIN();
