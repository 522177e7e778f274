#pragma once
// The windows behind the model's small interfaces: message boxes and
// questions (from any thread) and the system clipboard.
#include <QDialog>
#include <QObject>

#include <string>

#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/clipboard_transport.h"

class QWidget;

// Message boxes titled with the program's name. A call from another thread
// waits until the box was answered on the user-interface thread, which
// must keep its event loop running meanwhile (the export progress dialog
// does).
class CMessageBoxSink : public QObject, public IMessageSink, public IQuestionSink {
    Q_OBJECT
public:
    explicit CMessageBoxSink(QObject* parent = nullptr);
    void ShowMessage(const std::string& text, MessageBoxType type) override;
    bool AskYesNo(const std::string& text, MessageBoxType type, bool defaultYes) override;
    // The parent of the boxes (the main window; null before it exists).
    void SetParentWindow(QWidget* window) { m_parent = window; }

private:
    QWidget* m_parent = nullptr;
};

// The system clipboard under MIME types: the program's private formats as
// "application/x-tavisto-<name>", text as text/plain.
class CQtClipboardTransport : public IClipboardTransport {
public:
    bool RegisterFormat(const std::string& name, std::string& message) override;
    bool IsFormatAvailable(const std::string& name) override;
    bool GetData(const std::string& name, std::vector<std::uint8_t>& data) override;
    bool SetData(const std::string& name, std::vector<std::uint8_t> data) override;
    bool SetBlocks(std::vector<NamedClipboardBlock> blocks) override;
    // The MIME type a format travels under.
    static std::string MimeType(const std::string& name);
};
