#include "Tessel/model/commands/message_sink.h"

#include <atomic>

#include "Tessel/core/signals/stand_ins.h"

namespace {
std::atomic<IMessageSink*> g_sink{nullptr};
[[maybe_unused]] const bool g_sinkRegistered =
    RegisterInstallable("SetMessageSink", [] { return g_sink.load() == nullptr; });
}

void SetMessageSink(IMessageSink* sink)
{
    g_sink.store(sink);
}

IMessageSink* GetMessageSink()
{
    return g_sink.load();
}

void ShowMessage(const std::string& text, MessageBoxType type)
{
    if (IMessageSink* sink = g_sink.load())
        sink->ShowMessage(text, type);
}
