#pragma once
// The modal progress dialog of exports, as the export workers see it.
//
// The user-interface thread runs the dialog's modal loop (RunModal) while a
// worker thread reports to it: the worker waits until the dialog is up, sets
// its text and percentage, may lend it a cancel flag, and finally ends it
// with 1 (completed) or 2 (stopped or failed). Only the worker ends the
// dialog. The application's dialog window implements this interface; the
// model never shows a window itself.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Tessel/core/signals/signals.h"

class CDlgProgress {
public:
    // End codes of PostEndDialog.
    static constexpr int kCompleted = 1;
    static constexpr int kStopped = 2;

    CDlgProgress();
    virtual ~CDlgProgress();
    CDlgProgress(const CDlgProgress&) = delete;
    CDlgProgress& operator=(const CDlgProgress&) = delete;

    // Worker side.
    // Blocks until the dialog has initialised.
    virtual void WaitReady() = 0;
    virtual void SetText(const std::string& text) = 0;
    // 0 to 100; larger values show as 100, a negative one as a busy bar
    // (work of no known length).
    virtual void SetPercent(int percent) = 0;
    // Stores the flag (null withdraws it); Cancel then raises it. The Cancel
    // button is enabled exactly while a flag is stored. The flag must stay
    // valid until it is withdrawn or replaced.
    virtual void SetCancelFlag(std::atomic<bool>* flag) = 0;
    // Ends the modal loop with the result; the worker's last touch of the
    // dialog.
    virtual void PostEndDialog(int result) = 0;

    // User-interface side: shows the dialog and returns the result that
    // PostEndDialog gave.
    virtual int RunModal() = 0;
    // User-interface side, before RunModal: the window shows only once the
    // worker has run this long, so that short work ends without a window
    // flashing up. Until then the user's input waits (the caller's window
    // still repaints) and the wait cursor shows. 0 (the default): at once.
    virtual void SetShowDelay(int milliseconds) { (void)milliseconds; }

    // The dialog's notification listener: every fired value becomes its
    // percentage.
    CSignalListener* GetListener() { return &m_listener; }

private:
    class Listener : public CSignalListener {
    public:
        explicit Listener(CDlgProgress& owner) : m_owner(owner) {}
        void OnSignal(std::intptr_t argument) override;

    private:
        CDlgProgress& m_owner;
    };
    Listener m_listener{*this};
};

// A dialog without a window: ready at once, holding text, percentage and the
// lent flag for whoever looks, and a modal loop that waits for the end.
// Safe to call from the worker and the waiting thread at once.
class CWaitingProgressDialog : public CDlgProgress {
public:
    CWaitingProgressDialog(std::string title, std::string text);

    void WaitReady() override;
    void SetText(const std::string& text) override;
    void SetPercent(int percent) override;
    void SetCancelFlag(std::atomic<bool>* flag) override;
    void PostEndDialog(int result) override;
    int RunModal() override;

    // What Cancel does: raises the lent flag; false (a beep) without one.
    bool PressCancel();
    std::string GetTitle() const;
    std::string GetText() const;
    int GetPercent() const;
    bool IsCancelEnabled() const;

protected:
    mutable std::mutex m_mutex;

private:
    std::condition_variable m_ended;
    std::string m_title;
    std::string m_text;
    int m_percent = 0;
    std::atomic<bool>* m_cancelFlag = nullptr;
    int m_result = 0;
    bool m_endedFlag = false;
};

// How long work runs before its progress window shows (SetShowDelay).
inline constexpr int kProgressShowDelayMs = 300;

// Runs work on a new thread while the calling (window) thread runs the
// progress dialog's loop: the window shows after kProgressShowDelayMs, its
// bar busy, and its Cancel raises cancel, which the work is to look at.
// True when the work ran to its end and cancel was not raised. The work
// touches no window; an exception it throws is thrown again here once the
// thread has ended.
bool RunWithProgress(void* parent, const std::string& title, const std::string& text, std::atomic<bool>& cancel,
                     const std::function<void()>& work);

// Makes the dialog that an export shows: (parent window or null, title,
// text). The application installs its window's factory; without one, a
// CWaitingProgressDialog is made.
using ProgressDialogFactory =
    std::function<std::unique_ptr<CDlgProgress>(void* parent, const std::string& title, const std::string& text)>;
// Process-wide: exports and inserts make their progress dialog below the
// window layer; the application host installs the factory once at
// start-up.
void SetProgressDialogFactory(ProgressDialogFactory factory);
std::unique_ptr<CDlgProgress> CreateProgressDialog(void* parent, const std::string& title, const std::string& text);
