#pragma once
// How the model reaches the user: the model never shows a window itself; the
// application installs a sink that shows message boxes, and tests install one
// that records them.

#include <cstddef>
#include <string>

#include "platform/string_table.h"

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

// A message sink that can also ask a Yes/No question. The application's
// sink implements it (marshalling to the user-interface thread); with a
// sink that does not, a question is shown as a warning and answered with
// its default.
class IQuestionSink {
public:
    virtual ~IQuestionSink() = default;
    // True for Yes. `defaultYes` false makes No the default button.
    virtual bool AskYesNo(const std::string& text, MessageBoxType type, bool defaultYes) = 0;
};

// Installs the process-wide sink (null: messages are dropped).
// Process-wide: messages are shown from every layer above the model, most
// of which have no window to pass; the application host installs the
// message boxes at start-up, a start without windows the console.
void SetMessageSink(IMessageSink* sink);
IMessageSink* GetMessageSink();
// Shows `text` through the installed sink; nothing without one.
void ShowMessage(const std::string& text, MessageBoxType type);

// A box with a printf-style text filled with the arguments.
template <class... Args>
void MessageBoxFormat(MessageBoxType type, const char* format, const Args&... args) {
    ShowMessage(FormatText(format, args...), type);
}
// A box with the string-table text of `id` as the printf-style format; an
// unknown id gives an empty box.
template <class... Args>
void MessageBoxFormatId(MessageBoxType type, unsigned id, const Args&... args) {
    ShowMessage(FormatStringId(id, args...), type);
}

// The last system error (errno) as text: the system's message for it, or
// the number in parentheses when the system has none. FormatLastError
// writes it into `buffer` (cut to fit, always terminated) and returns
// `buffer`.
char* FormatLastError(char* buffer, std::size_t size);
std::string GetLastErrorString();
// Error boxes with that text: alone, in a format with one %s, or in a
// string-table entry used as that format.
void ShowLastError();
void ShowLastErrorFormat(const char* format);
void ShowLastErrorFormatId(unsigned id);
