/*
 * Lets the user manage the list of external browsers and starts one of them on a page.
 * CDlgExternalBrowsers changes the CBrowserList it was given at once, entry by entry, and gets new
 * entries from CDlgAddBrowser. StartBrowser spawns the program without waiting, and Watch then
 * polls it from timers for a limited time to report an early failure. Programs that outlive their
 * watch go to a shared list of process ids, which the next StartBrowser clears of ended ones. The
 * polling needs a running Qt event loop.
 */
#include "Tessel/ui/dialogs/browser_dialogs.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "Tessel/model/commands/message_sink.h"
#include "Tessel/ui/core/browser_list.h"
#include "platform/files.h"
#include "platform/string_table.h"
#include "platform/text.h"

namespace {
// Cancelling gives an empty path from Qt, which becomes nullopt here.
std::optional<std::string> ChooseProgram(QWidget* parent) {
    QString path = QFileDialog::getOpenFileName(parent, QObject::tr("Open"), QStringLiteral("/usr/bin"),
                                                QObject::tr("Programs (*)"));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

// The pair is name first, path second. OnAdd relies on this order, as AddCustomized takes them the
// other way round.
std::optional<std::pair<std::string, std::string>> RunAddBrowser(QWidget* parent) {
    CDlgAddBrowser dialog(parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return std::make_pair(dialog.GetName(), dialog.GetPath());
}
}  // namespace

// The file chooser is held in m_choose and not called directly, so another one can take its place;
// RunAddBrowser fills the same role for the list dialog.
CDlgAddBrowser::CDlgAddBrowser(QWidget* parent) : QDialog(parent), m_choose(ChooseProgram) {
    setObjectName(QStringLiteral("CDlgAddBrowser"));
    setWindowTitle(tr("Add Browser"));
    auto* grid = new QGridLayout(this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("1016"));
    m_name->setMaxLength(kMaxText);
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("1039"));
    // The path can't be typed, so it comes only from OnBrowse; setText still works on a read-only
    // field and still sends textChanged, which updates OK.
    m_path->setReadOnly(true);
    m_path->setMaxLength(kMaxText);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("1010"));
    auto* nameLabel = new QLabel(tr("&Name:"), this);
    nameLabel->setBuddy(m_name);
    auto* pathLabel = new QLabel(tr("&Path:"), this);
    pathLabel->setBuddy(m_path);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(m_name, 0, 1, 1, 2);
    grid->addWidget(pathLabel, 1, 0);
    grid->addWidget(m_path, 1, 1);
    grid->addWidget(browse, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setDefault(true);
    grid->addWidget(buttons, 2, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &CDlgAddBrowser::OnBrowse);
    connect(m_name, &QLineEdit::textChanged, this, &CDlgAddBrowser::UpdateOk);
    connect(m_path, &QLineEdit::textChanged, this, &CDlgAddBrowser::UpdateOk);
    // Both fields start empty, so this disables OK until a name and a path are there.
    UpdateOk();
    resize(420, sizeHint().height());
}

std::string CDlgAddBrowser::GetName() const { return m_name->text().toStdString(); }
std::string CDlgAddBrowser::GetPath() const { return m_path->text().toStdString(); }

// Only emptiness is tested: a name made of spaces passes.
void CDlgAddBrowser::UpdateOk() { m_ok->setEnabled(!m_name->text().isEmpty() && !m_path->text().isEmpty()); }

void CDlgAddBrowser::OnBrowse() {
    if (!m_choose) return;
    // A cancelled choice leaves the earlier path in place.
    if (std::optional<std::string> path = m_choose(this)) m_path->setText(QString::fromStdString(*path));
}

// Keeps a reference to `list`, which must outlive the dialog. Changes are made as they happen and
// there is no Cancel to undo them, hence the single Close button.
CDlgExternalBrowsers::CDlgExternalBrowsers(CBrowserList& list, QWidget* parent)
    : QDialog(parent), m_list(list), m_runAdd(RunAddBrowser) {
    setObjectName(QStringLiteral("CDlgExternalBrowsers"));
    setWindowTitle(tr("Configure External Browsers"));
    auto* layout = new QVBoxLayout(this);
    auto* known = new QGroupBox(tr("&Well-known browsers"), this);
    auto* knownLayout = new QVBoxLayout(known);
    m_detected = new QListWidget(known);
    m_detected->setObjectName(QStringLiteral("1053"));
    // These entries are for display only; Delete works on the customized list alone.
    m_detected->setSelectionMode(QAbstractItemView::NoSelection);
    knownLayout->addWidget(m_detected);
    layout->addWidget(known);
    auto* custom = new QGroupBox(tr("Custo&mized browsers:"), this);
    auto* customLayout = new QHBoxLayout(custom);
    m_customized = new QListWidget(custom);
    m_customized->setObjectName(QStringLiteral("1026"));
    customLayout->addWidget(m_customized);
    auto* side = new QVBoxLayout;
    auto* add = new QPushButton(tr("&Add"), custom);
    add->setObjectName(QStringLiteral("1027"));
    m_delete = new QPushButton(tr("&Delete"), custom);
    m_delete->setObjectName(QStringLiteral("1019"));
    side->addWidget(add);
    side->addWidget(m_delete);
    side->addStretch();
    customLayout->addLayout(side);
    layout->addWidget(custom);
    auto* buttons = new QDialogButtonBox(this);
    // The reject role makes the button close the dialog through the same path as Escape.
    QPushButton* close = buttons->addButton(tr("&Close"), QDialogButtonBox::RejectRole);
    close->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    for (int i = 0; i < list.GetDetectedCount(); ++i) m_detected->addItem(QString::fromStdString(list.GetDetectedName(i)));
    for (int i = 0; i < list.GetCustomizedCount(); ++i)
        m_customized->addItem(QString::fromStdString(list.GetCustomizedName(i)));
    connect(add, &QPushButton::clicked, this, &CDlgExternalBrowsers::OnAdd);
    connect(m_delete, &QPushButton::clicked, this, &CDlgExternalBrowsers::OnDelete);
    connect(m_customized, &QListWidget::itemSelectionChanged, this, &CDlgExternalBrowsers::UpdateDelete);
    // Nothing is selected yet, so Delete starts disabled.
    UpdateDelete();
}

void CDlgExternalBrowsers::UpdateDelete() { m_delete->setEnabled(!m_customized->selectedItems().isEmpty()); }

void CDlgExternalBrowsers::OnAdd() {
    if (!m_runAdd) return;
    std::optional<std::pair<std::string, std::string>> browser = m_runAdd(this);
    if (!browser) return;
    // The row is added only if the list took the entry, so the widget never shows a browser the
    // list refused.
    if (m_list.AddCustomized(browser->second, browser->first))
        m_customized->addItem(QString::fromStdString(browser->first));
}

// The entry goes from the list first and the row follows only if that worked. The name is read
// from the row, so it has to happen before the row is deleted.
void CDlgExternalBrowsers::OnDelete() {
    QList<QListWidgetItem*> selected = m_customized->selectedItems();
    if (selected.isEmpty()) return;
    QListWidgetItem* item = selected.front();
    if (!m_list.RemoveCustomized(item->text().toStdString())) return;
    // Deleting a QListWidgetItem also takes it out of its widget.
    delete item;
    // Qt may move the selection to a neighbouring row after the removal; clearing it keeps a
    // second click on Delete from removing that one too.
    m_customized->clearSelection();
    UpdateDelete();
}

namespace {

// Children started here that are no longer watched: reaped when they end,
// so that none stays a zombie.
std::vector<pid_t>& Unwatched() {
    // One list for the whole program, made on first use: Watch adds to it and ReapUnwatched takes
    // from it. It has no lock, so both must run on the same thread.
    static std::vector<pid_t> pids;
    return pids;
}

void ReapUnwatched() {
    auto& pids = Unwatched();
    // With WNOHANG, waitpid gives 0 while the child runs, its id once it has ended and -1 if it
    // can't be waited for. The last two both leave the list, since neither needs another try.
    pids.erase(std::remove_if(pids.begin(), pids.end(), [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; }),
               pids.end());
}

// The last line of the file that is not blank, at most 300 characters.
std::string LastLine(const std::string& path) {
    // If the file can't be opened, nothing is read and the result is empty, which Watch takes as
    // no reason given.
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // Reads only the last 4096 bytes, so a long log costs no more than a short one: of 10000
    // bytes, reading starts at 5904. The first line read may then be a fragment. For a shorter
    // file, max keeps the position from going below 0.
    in.seekg(std::max<std::streamoff>(0, size - 4096));
    std::string tail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string last;
    std::size_t start = 0;
    while (start < tail.size()) {
        std::size_t end = tail.find('\n', start);
        // The last line may lack its line break and then runs to the end of the text.
        if (end == std::string::npos) end = tail.size();
        std::string line = tail.substr(start, end - start);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        if (!line.empty()) last = line;
        start = end + 1;
    }
    // A log line's bracketed prefix (process, time, source) says nothing
    // to the user.
    if (!last.empty() && last.front() == '[')
        if (const std::size_t close = last.find("] "); close != std::string::npos) last.erase(0, close + 2);
    // The dots come on top of the limit: a line of 450 bytes ends up as 303.
    if (last.size() > 300) {
        last.resize(300);
        last += "...";
    }
    return last;
}

// What one started program needs while it is watched. Each pending timer holds it by shared_ptr,
// so it goes away when Watch sets no further timer.
struct CBrowserWatch {
    pid_t pid;
    std::string program;
    std::string errorFile;
    QElapsedTimer started;
    int watchMs;
};

// Looks once without blocking and, if the program still runs, calls itself again in 100 ms. With a
// watchMs of 3000 that is about 30 looks at most.
void Watch(std::shared_ptr<CBrowserWatch> watch) {
    int status = 0;
    const pid_t ended = ::waitpid(watch->pid, &status, WNOHANG);
    if (ended == 0 && watch->started.elapsed() < watch->watchMs) {
        QTimer::singleShot(100, [watch] { Watch(watch); });
        return;
    }
    // Still running when the time is up: a success as far as the user is concerned, but the child
    // must be reaped later.
    if (ended == 0) Unwatched().push_back(watch->pid);
    // Failure needs an ended child: either a status other than 0 or an end by a signal. If waitpid
    // gave -1, `status` says nothing and no message is shown.
    const bool failed = ended == watch->pid && (!WIFEXITED(status) || WEXITSTATUS(status) != 0);
    if (failed) {
        std::string reason = LastLine(watch->errorFile);
        // The program's own last words are preferred and kept as they are; the exit status or the
        // signal is named only when it wrote nothing.
        if (!reason.empty()) {
        } else if (WIFEXITED(status)) {
            reason = FormatText("it ended with status %d", WEXITSTATUS(status));
        } else {
            reason = "it was stopped by a signal";
        }
        ShowMessage(FormatStringId(237, watch->program, reason), MessageBoxType::Warning);
    }
    // Done even if the program still runs: on POSIX systems its open descriptor stays valid after
    // the name is gone, so it can go on writing and the space is freed when it closes.
    std::remove(watch->errorFile.c_str());
}

}  // namespace

// True means only that the process was started; a program that fails soon after is reported later
// by Watch. An empty program or a failed spawn gives false with no message, which leaves the
// telling to the caller.
bool StartBrowser(const std::string& program, const QString& page, int watchMs) {
    if (program.empty()) return false;
    ReapUnwatched();
    // What the program writes to its error output goes to a file, not a
    // pipe, so that it can go on writing after this program has ended.
    const std::string errorFile = GetUniqueFileName(nullptr, "~browser", "log");
    // These steps are carried out in the child, in the order they are added, so this program's own
    // input and output are untouched.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Without a file name the child keeps the error output it inherits.
    if (!errorFile.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_TRUNC, 0600);
    const std::string url = page.toStdString();
    // The page is passed as one argument with no shell between, so spaces, '&' or quotes in it
    // have no special meaning. The array points into `program` and `url`, which must live until
    // the spawn returns. The closing null ends the list.
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // The error number is the return value, not errno. A program name without a slash is looked up
    // in PATH.
    const int error = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        // No Watch will run for this start, so the file is removed here.
        if (!errorFile.empty()) std::remove(errorFile.c_str());
        return false;
    }
    auto watch = std::make_shared<CBrowserWatch>(CBrowserWatch{pid, program, errorFile, {}, watchMs});
    // A QElapsedTimer has no valid time until it is started, and Watch compares its elapsed time
    // with watchMs.
    watch->started.start();
    QTimer::singleShot(100, [watch] { Watch(watch); });
    return true;
}
