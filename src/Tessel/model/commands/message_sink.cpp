#include "Tessel/model/commands/message_sink.h"

#include <atomic>

namespace {
std::atomic<IMessageSink*> g_sink{nullptr};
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
