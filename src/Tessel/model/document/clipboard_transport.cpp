/*
 * Holds the process-wide clipboard transport and registers the program's private formats through
 * it, showing a message box when that fails.
 */
#include "Tessel/model/document/clipboard_transport.h"

#include "Tessel/core/signals/stand_ins.h"
#include "Tessel/model/commands/message_sink.h"

namespace {
// Not owned: replacing the pointer deletes nothing, so whoever installs a transport keeps it alive
// until it is replaced or set to null.
IClipboardTransport* g_clipboardTransport = nullptr;
[[maybe_unused]] const bool g_transportRegistered =
    RegisterInstallable("SetClipboardTransport", [] { return g_clipboardTransport == nullptr; });
}

void SetClipboardTransport(IClipboardTransport* transport) { g_clipboardTransport = transport; }
IClipboardTransport* GetClipboardTransport() { return g_clipboardTransport; }

bool RegisterClipboardFormats() {
    static constexpr const char* kFormats[] = {kClipboardFormatInstance, kClipboardFormatScene,
                                               kClipboardFormatBkScene, kClipboardFormatEffect,
                                               kClipboardFormatSound};
    IClipboardTransport* transport = GetClipboardTransport();
    if (!transport) {
        ShowMessage("The clipboard is not available.", MessageBoxType::Error);
        return false;
    }
    // Stops at the first refusal. Formats registered before it are not undone, so false can mean
    // that some of them are known.
    for (const char* name : kFormats) {
        std::string message;
        if (!transport->RegisterFormat(name, message)) {
            ShowMessage(message, MessageBoxType::Error);
            return false;
        }
    }
    return true;
}
