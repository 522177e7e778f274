#pragma once
// How the model reaches the user: the model never shows a window itself; the
// application installs a sink that shows message boxes, and tests install one
// that records them.

#include <string>

enum class MessageBoxType {
    Error,
    Warning,
    Information,
};

class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    // Shows `text` (UTF-8) in a box of the given type and returns when the
    // user has dismissed it.
    virtual void ShowMessage(const std::string& text, MessageBoxType type) = 0;
};

// Installs the process-wide sink (null: messages are dropped).
void SetMessageSink(IMessageSink* sink);
IMessageSink* GetMessageSink();
// Shows `text` through the installed sink; nothing without one.
void ShowMessage(const std::string& text, MessageBoxType type);
