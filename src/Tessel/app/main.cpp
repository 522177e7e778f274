// Tavisto: the program.
#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QMessageBox>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "QuorvelPages/field_names.h"
#include "Tessel/app/app_host.h"
#include "Tessel/app/command_line.h"
#include "Tessel/app/tessel_app.h"
#include "Tessel/ui/player/shockwave_flash.h"
#include "Tessel/model/commands/message_sink.h"

namespace {
// Messages of a start without windows go to the standard error.
class CConsoleSink : public IMessageSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

class CConsoleHost : public IAppHost {
public:
    void InstallServices() override {
        SetMessageSink(&m_sink);
        SetClipboardTransport(&m_clipboard);
    }
    bool IsPlayerAvailable() override { return true; }
    void RegisterPlugins() override { RegisterPluginModules(); }
    bool CreateMainFrame() override { return false; }
    bool NewDocument() override { return false; }
    bool OpenDocumentFile(const std::string&) override { return false; }
    void ShowMainWindow() override {}
    bool IsShiftHeld() override { return false; }
    void CloseSplash() override {}
    void PostNewFromTemplate() override {}
    void DestroyMainFrame() override {}
    void InstallMenuHook() override {}
    void RemoveMenuHook() override {}
    void CreateEffectDemoWindow() override {}

private:
    CConsoleSink m_sink;
    CNoClipboardTransport m_clipboard;
};

// With TESSEL_LOG_ANSWERS set, the button each message box is answered with
// goes to the standard error as it is pressed, with the box's text: a run
// driven from outside can tell which answer a question got.
class CAnswerLog : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = event->type() == QEvent::Show ? qobject_cast<QMessageBox*>(watched) : nullptr;
        if (box && !box->property(kWatched).toBool()) {
            box->setProperty(kWatched, true);
            connect(box, &QMessageBox::buttonClicked, this, [box](QAbstractButton* button) {
                const QString text = box->text().simplified();
                std::fprintf(stderr, "answer: \"%s\" to \"%s\"\n",
                             qUtf8Printable(button ? button->text().remove(QLatin1Char('&')) : QString()),
                             qUtf8Printable(text));
                std::fflush(stderr);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr const char* kWatched = "tesselAnswerLogged";
};
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    CCommandLineInfo info = ParseCommandLine(arguments);
    using Command = CCommandLineInfo::Command;
    if (info.command == Command::Help) {
        std::fputs(CommandLineUsage().c_str(), stdout);
        return 0;
    }
    if (info.command == Command::Version) {
        std::printf("Vandrel Tavisto %s\n", TESSEL_VERSION);
        return 0;
    }
    if (info.command == Command::Register || info.command == Command::Unregister) {
        // No display needed.
        CConsoleHost host;
        CTesselApp app(host);
        app.InitInstance(info);
        return app.ExitInstance();
    }

    PrepareRuntimeFolder();
    PrepareWebEngine();
    QApplication qtApp(argc, argv);
    // QApplication takes the C library's locale from the environment; the
    // numeric part goes back to "C", so that no conversion of the program,
    // its plug-ins or the libraries they use writes or reads a decimal
    // comma (QLocale, which windows show numbers with, keeps the user's).
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Tavisto"));
    QApplication::setOrganizationName(QStringLiteral("Kalimbrex"));
    QApplication::setApplicationVersion(QStringLiteral(TESSEL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tavisto"));
    InitAppResources();
    LoadAppTranslations();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tavisto.svg")));
    // Every field of every page, sheet and dialog (the plug-ins' too) is
    // named by its label for assistive tools.
    pagectl::CFieldNamer fieldNamer(&qtApp);
    CAnswerLog answerLog;
    if (const char* log = std::getenv("TESSEL_LOG_ANSWERS"); log && *log) qtApp.installEventFilter(&answerLog);
    // Qt took its own options out of argv; read the rest again.
    std::vector<std::string> rest;
    for (const QString& argument : QApplication::arguments().mid(1)) rest.push_back(argument.toStdString());
    info = ParseCommandLine(rest);
    if (!info.error.empty()) {
        std::fprintf(stderr, "%s\n%s", info.error.c_str(), CommandLineUsage().c_str());
        return 2;
    }

    CQtAppHost host;
    CTesselApp app(host);
    CTesselApp::Outcome outcome = app.InitInstance(info);
    int status = 0;
    if (outcome != CTesselApp::Outcome::Exit) {
        QApplication::setQuitOnLastWindowClosed(outcome == CTesselApp::Outcome::RunWithWindow);
        status = QApplication::exec();
    } else {
        status = 1;
    }
    app.ExitInstance();
    return status;
}
