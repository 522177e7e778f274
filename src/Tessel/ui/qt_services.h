#pragma once
// The windows behind the model's small interfaces: message boxes and
// questions (from any thread), the export progress dialog, the status
// bar's progress and the system clipboard.
#include <QDialog>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "Tessel/effects/build.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/clipboard_transport.h"
#include "Tessel/swf/export/progress_dialog.h"

class QLabel;
class QProgressBar;
class QPushButton;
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

// The export progress dialog: a modal window with a text, a bar and Cancel,
// driven by the export worker through CDlgProgress while RunModal keeps the
// user-interface thread's event loop running.
class CQtProgressDialog : public CDlgProgress {
public:
    CQtProgressDialog(QWidget* parent, const std::string& title, const std::string& text);
    ~CQtProgressDialog() override;
    void WaitReady() override;
    void SetText(const std::string& text) override;
    void SetPercent(int percent) override;
    void SetCancelFlag(std::atomic<bool>* flag) override;
    void PostEndDialog(int result) override;
    int RunModal() override;
    QDialog* GetWindow() const { return m_window; }

private:
    void PressCancel();

    QDialog* m_window;
    QLabel* m_label;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    std::mutex m_mutex;
    std::condition_variable m_readyChanged;
    bool m_ready = false;
    std::atomic<bool>* m_cancelFlag = nullptr;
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
