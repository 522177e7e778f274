/*
 * Keeps one process-wide message sink and turns errno into text. ShowMessage drops its text while
 * no sink is installed, and the ShowLastError functions all end in it, so they are silent then
 * too.
 */
#include "Tessel/model/commands/message_sink.h"

#include <atomic>
#include <cerrno>
#include <cstring>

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
    // One load serves both the test and the call, so a SetMessageSink(nullptr) on another thread
    // cannot put a null between them.
    if (IMessageSink* sink = g_sink.load())
        sink->ShowMessage(text, type);
}

std::string GetLastErrorString()
{
    const int code = errno;
    if (const char* text = ::strerrordesc_np(code))
        return text;
    return "(" + std::to_string(code) + ")";
}

char* FormatLastError(char* buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return buffer;
    const std::string text = GetLastErrorString();
    // One byte is kept for the terminator: with size 4, "(9999)" is cut to "(99".
    const std::size_t length = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return buffer;
}

void ShowLastError()
{
    ShowMessage(GetLastErrorString(), MessageBoxType::Error);
}

void ShowLastErrorFormat(const char* format)
{
    const std::string text = GetLastErrorString();
    ShowMessage(FormatText(format ? format : "", text.c_str()), MessageBoxType::Error);
}

void ShowLastErrorFormatId(unsigned id)
{
    const std::string format = LoadStringId(id);
    ShowLastErrorFormat(format.c_str());
}
