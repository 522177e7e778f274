// The cost of one history step must not grow with the history: executing,
// undoing and redoing n small commands should take time proportional to n.
// Compare the per-item times of the runs below across n.

#include <benchmark/benchmark.h>

#include <memory>

#include "Tessel/model/commands/command_manager.h"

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

} // namespace
