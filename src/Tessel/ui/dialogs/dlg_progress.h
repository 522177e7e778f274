#pragma once
// The modal progress dialog that long jobs on worker threads drive (the
// exports, the video import): a caption, a prompt line, a bar and Cancel.
// The worker waits until the dialog is up, sets text and percent, may lend
// a cancel flag that Cancel (or Escape) raises, and ends the dialog with
// its result. Enter and the window's close button do nothing: only the
// worker ends it.
#include <QDialog>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "Tessel/export/progress_dialog.h"

class QEventLoop;
class QLabel;
class QProgressBar;
class QPushButton;

class CDlgProgressWnd : public QDialog, public CDlgProgress {
    Q_OBJECT
public:
    enum { kPromptId = 1249, kBarId = 1054 };
    CDlgProgressWnd(QWidget* parent, const std::string& title, const std::string& text);
    // Releases a worker still waiting for the dialog.
    ~CDlgProgressWnd() override;

    // Worker side; safe from any thread. WaitReady returns once the dialog
    // runs, or when it was cancelled or abandoned before it could.
    void WaitReady() override;
    void SetText(const std::string& text) override;
    // Above 100 shows as 100, below 0 as a busy bar; the bar is touched
    // only for a new value.
    void SetPercent(int percent) override;
    void SetCancelFlag(std::atomic<bool>* flag) override;
    void PostEndDialog(int result) override;
    int RunModal() override;
    void SetShowDelay(int milliseconds) override { m_showDelay = milliseconds; }

    QLabel* GetPrompt() const { return m_prompt; }
    QProgressBar* GetBar() const { return m_bar; }
    QPushButton* GetCancelButton() const { return m_cancel; }
    // How often the bar's value was set (a repeated percent sets nothing).
    int GetBarUpdates() const { return m_barUpdates; }
    // Cancel: raises the lent flag, or beeps without one; the dialog stays.
    void PressCancel();

    void reject() override { PressCancel(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Release();
    void ApplyPercent(int percent);

    QLabel* m_prompt;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    std::mutex m_mutex;
    std::condition_variable m_readyChanged;
    bool m_released = false;
    std::atomic<bool>* m_cancelFlag = nullptr;
    int m_barUpdates = 0;
    int m_showDelay = 0;
    // While RunModal waits out the show delay: its loop, and the end the
    // worker posted during it (0: none yet).
    QEventLoop* m_delayLoop = nullptr;
    int m_endedEarly = 0;
};
