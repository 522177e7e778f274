#pragma once
// The update check: asks the configured server whether a newer version
// exists, once at start-up when due and whenever the user asks. The
// request runs asynchronously on the user-interface thread; a small window
// shows its progress and the end reports the result.
#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>

#include "Tessel/ui/core/update_rules.h"

class QCheckBox;
class QLineEdit;
class QNetworkAccessManager;
#include <QNetworkReply>
class QProgressBar;
class QSpinBox;

// Dialog 5004: no close button; Enter and Escape do nothing.
class CDlgCheckForUpdatesProgress : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 5004;
    explicit CDlgCheckForUpdatesProgress(QWidget* parent = nullptr);
    // Bytes received of expected; 0 expected shows a marquee.
    void OnProgress(qint64 received, qint64 expected);
    QProgressBar* GetBar() const { return m_bar; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QProgressBar* m_bar;
};

// Dialog 5005: the automatic check and its interval in days (1..365).
class CDlgCheckForUpdatesSettings : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 5005;
    CDlgCheckForUpdatesSettings(bool autoCheck, int interval, QWidget* parent = nullptr);
    void accept() override;
    bool GetAutoCheck() const { return m_autoCheckValue; }
    int GetInterval() const { return m_intervalValue; }
    QCheckBox* GetCheckBox() const { return m_check; }
    QLineEdit* GetEdit() const { return m_edit; }
    QSpinBox* GetSpin() const { return m_spin; }

private:
    QCheckBox* m_check;
    QLineEdit* m_edit;
    QSpinBox* m_spin;
    bool m_autoCheckValue;
    int m_intervalValue;
};

class CUpdateManager : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::int64_t()>;
    using UrlOpener = std::function<bool(const std::string&)>;

    static CUpdateManager& GetInstance();
    // Ends a running check and deletes the instance (at exit).
    static void DeleteInstance();

    CUpdateManager();
    ~CUpdateManager() override;

    void CheckForUpdates(bool automatic);
    // Runs the settings dialog; true on OK.
    bool ShowSettings(QWidget* parent);
    bool IsCheckDue();
    bool IsRunning() const { return m_reply != nullptr; }
    bool IsAutomatic() const { return m_automatic; }
    // Aborts the running request; nothing is reported.
    void Abort();

    CProductData& GetProduct() { return m_product; }
    const CUpdateAnswer& GetAnswer() const { return m_answer; }
    bool IsAnswerComplete() const { return m_answerComplete; }
    const std::string& GetErrorText() const { return m_errorText; }
    CDlgCheckForUpdatesProgress* GetProgressWindow() const { return m_progress; }
    // Test seams: the clock, and who opens the new version's page.
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    void SetUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }
    // The transfer timeout in milliseconds.
    void SetTimeout(int milliseconds) { m_timeout = milliseconds; }

signals:
    // After the result was reported (tests wait for it).
    void CheckFinished();

private:
    // Starts the request; false when none could start (error text set).
    bool StartRequest();
    void OnReadyRead();
    void OnFinished();
    void Report();

    CProductData m_product;
    bool m_answerComplete = false;
    bool m_automatic = false;
    bool m_oversized = false;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QPointer<CDlgCheckForUpdatesProgress> m_progress;
    QByteArray m_data;
    CUpdateAnswer m_answer;
    std::string m_errorText;
    Clock m_clock;
    UrlOpener m_openUrl;
    int m_timeout = 30000;
};
