/*
 * Keeps the installed sink in one atomic pointer and forwards clear and show calls to it, if there
 * is one.
 */
#include "Tessel/swf/export/output_pane.h"

#include <atomic>

namespace {
std::atomic<IOutputPaneSink*> g_sink{nullptr};
}

void SetOutputPaneSink(IOutputPaneSink* sink) { g_sink.store(sink); }
IOutputPaneSink* GetOutputPaneSink() { return g_sink.load(); }

void ClearOutputPane() {
    if (IOutputPaneSink* sink = g_sink.load()) sink->ClearAll();
}

void ShowOutputBar() {
    if (IOutputPaneSink* sink = g_sink.load()) sink->ShowBar(1);
}
