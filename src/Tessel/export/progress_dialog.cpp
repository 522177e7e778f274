/*
 * Runs a job on a worker thread while the calling thread waits in a progress dialog.
 * RunWithProgress creates the dialog through the installed factory, or falls back to one without a
 * window whose RunModal blocks until PostEndDialog. That fallback guards its state with one mutex,
 * as the worker and the waiting thread both use it.
 */
#include "Tessel/export/progress_dialog.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>

#include "Tessel/core/signals/stand_ins.h"

CDlgProgress::CDlgProgress() = default;
CDlgProgress::~CDlgProgress() = default;

// Clamping before the cast keeps a large argument from being cut down to a wrong int.
void CDlgProgress::Listener::OnSignal(std::intptr_t argument) {
    m_owner.SetPercent(static_cast<int>(std::clamp<std::intptr_t>(argument, 0, 100)));
}

CWaitingProgressDialog::CWaitingProgressDialog(std::string title, std::string text)
    : m_title(std::move(title)), m_text(std::move(text)) {}

void CWaitingProgressDialog::WaitReady() {}

void CWaitingProgressDialog::SetText(const std::string& text) {
    std::lock_guard lock(m_mutex);
    m_text = text;
}

// Negative values pass through; RunWithProgress sends -1 before the work starts.
void CWaitingProgressDialog::SetPercent(int percent) {
    std::lock_guard lock(m_mutex);
    m_percent = std::min(percent, 100);
}

void CWaitingProgressDialog::SetCancelFlag(std::atomic<bool>* flag) {
    std::lock_guard lock(m_mutex);
    m_cancelFlag = flag;
}

void CWaitingProgressDialog::PostEndDialog(int result) {
    std::lock_guard lock(m_mutex);
    m_result = result;
    m_endedFlag = true;
    m_ended.notify_all();
}

int CWaitingProgressDialog::RunModal() {
    std::unique_lock lock(m_mutex);
    // The predicate covers an end posted before this wait began, which a bare wait would miss.
    m_ended.wait(lock, [this] { return m_endedFlag; });
    return m_result;
}

// The store happens under the lock, so once SetCancelFlag(nullptr) returns, no press can still be
// using the old flag.
bool CWaitingProgressDialog::PressCancel() {
    std::lock_guard lock(m_mutex);
    if (!m_cancelFlag) return false;
    m_cancelFlag->store(true);
    return true;
}

std::string CWaitingProgressDialog::GetTitle() const {
    std::lock_guard lock(m_mutex);
    return m_title;
}

std::string CWaitingProgressDialog::GetText() const {
    std::lock_guard lock(m_mutex);
    return m_text;
}

int CWaitingProgressDialog::GetPercent() const {
    std::lock_guard lock(m_mutex);
    return m_percent;
}

bool CWaitingProgressDialog::IsCancelEnabled() const {
    std::lock_guard lock(m_mutex);
    return m_cancelFlag != nullptr;
}

namespace {
// A function-local static is built on first use, so static initialisers may reach it in any order.
ProgressDialogFactory& InstalledFactory() {
    static ProgressDialogFactory factory;
    return factory;
}
// Without a factory the dialogs wait without a window.
[[maybe_unused]] const bool g_factoryRegistered =
    RegisterInstallable("SetProgressDialogFactory", [] { return !InstalledFactory(); });
}  // namespace

void SetProgressDialogFactory(ProgressDialogFactory factory) { InstalledFactory() = std::move(factory); }

std::unique_ptr<CDlgProgress> CreateProgressDialog(void* parent, const std::string& title, const std::string& text) {
    if (InstalledFactory()) return InstalledFactory()(parent, title, text);
    return std::make_unique<CWaitingProgressDialog>(title, text);
}

bool RunWithProgress(void* parent, const std::string& title, const std::string& text, std::atomic<bool>& cancel,
                     const std::function<void()>& work) {
    std::unique_ptr<CDlgProgress> dialog = CreateProgressDialog(parent, title, text);
    dialog->SetShowDelay(kProgressShowDelayMs);
    dialog->SetPercent(-1);
    dialog->SetCancelFlag(&cancel);
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            // An exception leaving the thread function would terminate the program, so it is kept
            // and rethrown on the calling thread.
            failure = std::current_exception();
        }
        dialog->SetCancelFlag(nullptr);
        dialog->PostEndDialog(failure || cancel.load() ? CDlgProgress::kStopped : CDlgProgress::kCompleted);
    });
    const int result = dialog->RunModal();
    // Joining comes first: the worker uses the dialog and writes failure until it ends.
    worker.join();
    dialog.reset();
    if (failure) std::rethrow_exception(failure);
    return result == CDlgProgress::kCompleted && !cancel.load();
}
