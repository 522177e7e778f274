/*
 * Asks an update server whether a newer version exists and tells the user. CheckForUpdates creates
 * the progress window and calls StartRequest; OnReadyRead collects the bytes in m_data, OnFinished
 * turns them into m_answer or m_errorText, and Report removes the window, shows the outcome and
 * emits CheckFinished. A request that cannot start ends in the same Report through the event
 * queue. The settings dialog here edits the automatic check's switch and interval, which
 * ShowSettings stores in the profile.
 */
#include "Tessel/ui/dialogs/update_manager.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include <chrono>

#include "Tessel/model/commands/message_sink.h"
#include "platform/profile.h"
#include "platform/string_table.h"

#ifndef TESSEL_UPDATE_BUILD
// Used when the build defines no number. It goes into the request and into the message about a new
// version.
#define TESSEL_UPDATE_BUILD "1"
#endif

// --- Progress window ------------------------------------------------------

CDlgCheckForUpdatesProgress::CDlgCheckForUpdatesProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    // The window flags leave out the close button. Together with the key and close handlers below,
    // this leaves removing the window to the manager.
    setObjectName(QStringLiteral("CDlgCheckForUpdatesProgress"));
    setWindowTitle(tr("Check for Updates"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Checking for updates, please wait..."), this));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("1010"));
    m_bar->setTextVisible(false);
    // A range of 0 to 0 shows a busy bar until a size is known.
    m_bar->setRange(0, 0);
    layout->addWidget(m_bar);
    resize(320, sizeHint().height());
    // Centring needs the final size, so it follows the resize.
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// With 51200 of 102400 bytes the range is 0..101 and the value 50. The added 1 keeps the maximum
// above 0 for sizes under 1024 bytes, because a maximum of 0 would mean a busy bar.
void CDlgCheckForUpdatesProgress::OnProgress(qint64 received, qint64 expected) {
    if (expected > 0) {
        // The bar counts in kilobytes so that large sizes fit its int range.
        m_bar->setRange(0, static_cast<int>(std::min<qint64>(expected / 1024 + 1, 1 << 30)));
        m_bar->setValue(static_cast<int>(std::min<qint64>(received / 1024, m_bar->maximum())));
    } else {
        m_bar->setRange(0, 0);
    }
    // Draws at once instead of waiting for the next paint event.
    m_bar->repaint();
}

// QDialog would close on Escape and press a default button on Enter, so these keys are swallowed.
void CDlgCheckForUpdatesProgress::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// As close requests are refused, the manager hides and deletes the window instead of calling
// close().
void CDlgCheckForUpdatesProgress::closeEvent(QCloseEvent* event) { event->ignore(); }

// --- Settings dialog ------------------------------------------------------

CDlgCheckForUpdatesSettings::CDlgCheckForUpdatesSettings(bool autoCheck, int interval, QWidget* parent)
    : QDialog(parent), m_autoCheckValue(autoCheck), m_intervalValue(interval) {
    setObjectName(QStringLiteral("CDlgCheckForUpdatesSettings"));
    setWindowTitle(tr("Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_check = new QCheckBox(tr("Automatically check for updates every"), this);
    m_check->setObjectName(QStringLiteral("1013"));
    m_check->setChecked(autoCheck);
    m_edit = new QLineEdit(QString::number(interval), this);
    m_edit->setObjectName(QStringLiteral("1012"));
    m_edit->setAccessibleName(tr("Days"));
    m_edit->setMaximumWidth(60);
    // Digits only, as the edit's number style asks.
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_edit));
    // The arrows step the edit's number within 1..365.
    m_spin = new QSpinBox(this);
    m_spin->setObjectName(QStringLiteral("1014"));
    // The arrows of the Days field, named as it is.
    m_spin->setAccessibleName(tr("Days"));
    m_spin->setRange(1, 365);
    // Set before the handlers are connected, so clamping does not touch the edit: a stored 400
    // gives 365 here while the field still shows 400, which accept() refuses.
    m_spin->setValue(std::clamp(interval, 1, 365));
    m_spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    m_spin->setMaximumWidth(20);
    // Clicking the arrows leaves the keyboard focus where it was.
    m_spin->setFocusPolicy(Qt::NoFocus);
    connect(m_spin, &QSpinBox::valueChanged, this, [this](int value) {
        if (m_edit->text().toInt() != value) m_edit->setText(QString::number(value));
    });
    // Empty or out-of-range text leaves the arrows at the last number that fitted. Typing 400 into
    // an empty field passes 4 and 40, so the arrows stay at 40 and one step up writes 41.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        bool ok = false;
        int value = text.toInt(&ok);
        if (ok && value >= 1 && value <= 365) {
            // Keeps the arrows' own handler from running in answer to typing.
            QSignalBlocker block(m_spin);
            m_spin->setValue(value);
        }
    });
    row->addWidget(m_check);
    row->addWidget(m_edit);
    row->addWidget(m_spin);
    row->addWidget(new QLabel(tr("days"), this));
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgCheckForUpdatesSettings::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    auto follow = [this] {
        m_edit->setEnabled(m_check->isChecked());
        m_spin->setEnabled(m_check->isChecked());
    };
    // clicked comes only from the user, not from setChecked, so follow() is also called once by
    // hand for the first state.
    connect(m_check, &QCheckBox::clicked, this, follow);
    follow();
}

void CDlgCheckForUpdatesSettings::accept() {
    // The interval is checked even while the automatic check is off.
    bool ok = false;
    const QString text = m_edit->text().trimmed();
    // Parsed wider than int so that 3000000000 gets the message about the range. Empty text, or a
    // number too large even for long long, gets the one above it.
    long long value = text.toLongLong(&ok);
    if (!ok) {
        ShowMessage("Please enter an integer.", MessageBoxType::Warning);
        m_edit->setFocus();
        return;
    }
    if (value < 1 || value > 365) {
        ShowMessage("Please enter an integer between 1 and 365.", MessageBoxType::Warning);
        m_edit->setFocus();
        return;
    }
    // Reached only after both checks, so a refused entry leaves the two results unchanged.
    m_autoCheckValue = m_check->isChecked();
    m_intervalValue = static_cast<int>(value);
    QDialog::accept();
}

// --- Manager --------------------------------------------------------------

namespace {
// Returns the pointer by reference, so the two functions below can both read and replace it.
CUpdateManager*& Instance() {
    static CUpdateManager* instance = nullptr;
    return instance;
}
}  // namespace

// Creates the manager on first use. References become invalid with DeleteInstance; a later call
// makes a new manager.
CUpdateManager& CUpdateManager::GetInstance() {
    if (!Instance()) Instance() = new CUpdateManager;
    return *Instance();
}

// Deleting also aborts a running request through the destructor. Clearing the pointer lets
// GetInstance start afresh, and calling this with no manager does nothing.
void CUpdateManager::DeleteInstance() {
    delete Instance();
    Instance() = nullptr;
}

CUpdateManager::CUpdateManager() {
    m_product.name = "Vandrel Tavisto";
    m_product.id = "tavisto";
    m_product.tid = "tavisto-desktop";
    // Read once, so the application version must be set before the first GetInstance call.
    m_product.version = QCoreApplication::applicationVersion().toStdString();
    m_product.build = TESSEL_UPDATE_BUILD;
    m_product.language = QLocale().name().toStdString();
    // Nothing identifies the machine.
    m_product.fp.clear();
    // Seconds since the epoch. The same clock decides whether a check is due and writes "Last
    // check", so the two stay comparable.
    m_clock = [] {
        return static_cast<std::int64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
    };
}

CUpdateManager::~CUpdateManager() { Abort(); }

// The leading :: picks the free function, which the member of the same name would otherwise hide.
bool CUpdateManager::IsCheckDue() { return ::IsCheckDue(GetAppProfile(), m_clock()); }

// Ends a request without a report of its own. The reply is disconnected before abort(), which
// would otherwise signal its end to this object; an OnFinished already queued finds m_reply null
// and returns.
void CUpdateManager::Abort() {
    if (QNetworkReply* reply = m_reply.data()) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    // Called outside the window's own handlers: it can go at once, also
    // when no event loop runs any more.
    delete m_progress.data();
    m_progress = nullptr;
}

// An automatic call does nothing unless a check is due; a manual one skips that test. While a
// request runs, only a manual call during an automatic check has an effect: it takes the check
// over.
void CUpdateManager::CheckForUpdates(bool automatic) {
    if (automatic && !IsCheckDue()) return;
    if (IsRunning()) {
        if (!m_automatic || automatic) return;
        // A manual request takes over the automatic check in progress.
        m_automatic = false;
        if (m_progress) {
            m_progress->show();
            m_progress->raise();
            m_progress->activateWindow();
        }
        return;
    }
    m_answerComplete = false;
    m_automatic = automatic;
    // Made for an automatic check too, but left hidden, so that a manual request can show it
    // later.
    m_progress = new CDlgCheckForUpdatesProgress(nullptr);
    m_progress->setAttribute(Qt::WA_DeleteOnClose, false);
    if (!automatic) m_progress->show();
    // Written before the outcome is known, so a check that fails counts as made as well.
    GetAppProfile().WriteProfileString(kUpdateSection, "Last check", std::to_string(m_clock()));
    if (!StartRequest()) {
        // Reported as the end of a request, after the caller returned.
        QMetaObject::invokeMethod(this, &CUpdateManager::Report, Qt::QueuedConnection);
    }
}

// Returns false with m_errorText set when the server is refused; the count is then unchanged and
// no request is made.
bool CUpdateManager::StartRequest() {
    CProfile& profile = GetAppProfile();
    const int count = profile.GetProfileInt(kUpdateSection, "Check count", 0);
    m_data.clear();
    m_oversized = false;
    m_errorText.clear();
    const std::string server = GetUpdateServer(profile);
    // No address, or one that is neither https nor loopback: nothing leaves
    // the machine.
    // The user learns which of the two it was: a connection failure would
    // send them to check a network that was never used.
    if (server.empty()) {
        m_errorText = "No update server is set, so no check for updates was made. The server's address is the "
                      "value \"Server\" of the section \"" + std::string(kUpdateSection) + "\" in the settings.";
        return false;
    }
    if (!IsAllowedUpdateServer(server)) {
        m_errorText = "The update server '" + server +
                      "' is not an https address, so no check for updates was made.";
        return false;
    }
    // The number sent is the one stored next: with 4 in the profile, the request carries 5 and 5
    // is written.
    const std::string address = BuildUpdateRequestUrl(server, m_product, count + 1);
    profile.WriteProfileInt(kUpdateSection, "Check count", count + 1);
    // Made on the first request and kept for later ones; as a child of the manager it is deleted
    // with it.
    if (!m_network) m_network = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(QString::fromStdString(address))};
    // The newest answer, never a cached one; certificates are checked (the
    // default configuration), redirects may not leave https.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(m_timeout);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &CUpdateManager::OnReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // Qt reports an unknown total as -1; passed on as 0, it makes the bar a busy one.
        if (m_progress) m_progress->OnProgress(received, total < 0 ? 0 : total);
    });
    // Queued, so OnFinished never runs inside the abort() call in OnReadyRead, which still works
    // with m_reply.
    connect(m_reply, &QNetworkReply::finished, this, &CUpdateManager::OnFinished, Qt::QueuedConnection);
    return true;
}

void CUpdateManager::OnReadyRead() {
    if (!m_reply || m_oversized) return;
    // Allows one byte more than the limit, which is enough to tell that an answer is too long:
    // with a limit of 1000 and 900 bytes held, 101 are read. The result stays above 0, because an
    // oversized answer returns earlier.
    const qint64 room = static_cast<qint64>(kMaxUpdateAnswerSize) + 1 - m_data.size();
    m_data += m_reply->read(room);
    if (m_data.size() > static_cast<qint64>(kMaxUpdateAnswerSize)) {
        // Too long to be an answer: the rest is not read.
        m_oversized = true;
        m_reply->abort();
    }
}

// Clearing m_reply first marks the request as over. The reply itself is still read below, so it is
// only scheduled for deletion.
void CUpdateManager::OnFinished() {
    QNetworkReply* reply = m_reply.data();
    if (!reply) return;
    m_reply = nullptr;
    reply->deleteLater();
    if (!m_oversized && reply->error() == QNetworkReply::NoError) {
        // Fetches what arrived after the last readyRead, under the same limit.
        m_data += reply->read(static_cast<qint64>(kMaxUpdateAnswerSize) + 1 - m_data.size());
        if (m_data.size() > static_cast<qint64>(kMaxUpdateAnswerSize)) m_oversized = true;
    }
    // Tested before the network error: stopping an oversized answer makes the reply report a
    // cancelled operation, which would hide the real reason.
    if (m_oversized) {
        m_errorText = LoadStringId(5020);
    } else if (reply->error() != QNetworkReply::NoError) {
        m_errorText = FormatStringId(5019, static_cast<unsigned>(reply->error()));
    } else {
        CUpdateAnswer answer;
        // The view points into m_data, so the buffer must stay unchanged until the call returns.
        m_answerComplete = ReadUpdateAnswer(
            std::string_view(m_data.constData(), static_cast<std::size_t>(m_data.size())), m_product.id, answer);
        if (m_answerComplete)
            m_answer = answer;
        else
            m_errorText = LoadStringId(5020);
    }
    m_data.clear();
    Report();
}

// The window goes first, so it does not stand beside the message. Its pointer is cleared at once,
// although the deletion itself waits for the event loop. When m_answerComplete is false, m_answer
// may still hold an earlier check's data.
void CUpdateManager::Report() {
    if (m_progress) {
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    switch (ChooseUpdateReport(m_answerComplete, m_automatic, m_product, m_answer)) {
    case UpdateReport::NewVersion: {
        std::string text = FormatStringId(5017, m_product.name, m_product.version, m_product.build,
                                          m_answer.version, m_answer.build);
        // A sink that cannot ask questions gives null here; the new version then passes without a
        // message.
        auto* questions = dynamic_cast<IQuestionSink*>(GetMessageSink());
        if (questions && questions->AskYesNo(text, MessageBoxType::Information, true)) {
            // Without a handler for addresses, Yes opens nothing.
            if (m_openUrl) m_openUrl(m_answer.url);
        }
        break;
    }
    case UpdateReport::UpToDate:
        ShowMessage(FormatStringId(5018, m_product.name), MessageBoxType::Information);
        break;
    case UpdateReport::Failure: ShowMessage(m_errorText, MessageBoxType::Warning); break;
    case UpdateReport::Nothing: break;
    }
    // Comes last, after the message calls, and for every outcome, also when nothing was shown.
    emit CheckFinished();
}

// Writes to the profile only after OK. The dialog's accept() has then made sure that the interval
// lies within 1..365.
bool CUpdateManager::ShowSettings(QWidget* parent) {
    CProfile& profile = GetAppProfile();
    CDlgCheckForUpdatesSettings dialog(GetAutoCheck(profile), GetInterval(profile), parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    SetAutoCheck(profile, dialog.GetAutoCheck());
    SetInterval(profile, dialog.GetInterval());
    return true;
}
