#include "Tessel/publish/compile/output_pane.h"

#include <atomic>

namespace {
std::atomic<IOutputPane*> g_pane{nullptr};
}  // namespace

void SetOutputPane(IOutputPane* pane) { g_pane.store(pane); }

IOutputPane* GetOutputPane() { return g_pane.load(); }
