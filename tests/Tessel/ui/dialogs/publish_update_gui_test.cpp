// The publish wizard over a fake document, and the update check against a
// loopback server, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSslServer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Tessel/model/commands/message_sink.h"
#include "QuorvelPages/history_combo.h"
#include "Tessel/ui/dialogs/ie_fix_dlg.h"
#include "Tessel/ui/dialogs/sheet_publish.h"
#include "Tessel/ui/dialogs/update_manager.h"
#include "platform/profile.h"
#include "Tessel/ui/ui_test_app.h"
#include "support/deadline.h"

namespace fs = std::filesystem;

namespace {
// Reads in binary mode, so carriage returns, byte order marks and bytes above 0x7F come back as
// they are and can be compared with what was written. A file that cannot be opened gives the same
// empty string as an empty file.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Replaces whatever the file held. The stream is a temporary that closes at the end of the
// statement, so the bytes are in the file before the next call reads it. The folder must exist
// already, since a failed open is not reported.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Takes messages and questions in one object and keeps their texts in the order they came, so a
// test can run without a box waiting for the user. Tests that go through several steps clear the
// lists between them, because the counts are checked for each step alone.
class RecordingSink : public IMessageSink, public IQuestionSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType) override { messages.push_back(text); }
    // The text is kept whatever the answer. Until a test sets answerYes, each question is answered
    // no, so an offered upgrade opens no page by default.
    bool AskYesNo(const std::string& text, MessageBoxType, bool) override {
        questions.push_back(text);
        return answerYes;
    }
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    bool answerYes = false;
};

// Plays the program's side of the wizard: it hands out a fixed movie and records what the wizard
// asks for. Its public fields are switches for the test as well as records, and the wizard works
// on this very object, so a change made between two steps takes effect in the next one.
class FakeHost : public IPublishHost {
public:
    std::string GetDefaultSwfName() override { return "My Movie.swf"; }
    std::string GetExportPath() override { return exportPath; }
    void SetExportPath(const std::string& path) override { exportPath = path; }
    // An attempt is recorded before exportWorks is looked at, so exports also lists the failed
    // ones. A failed export writes nothing. A successful one writes the three bytes "FWS", which
    // the tests read back to see that the movie went to the expected path.
    bool ExportSwf(QWidget*, const std::string& path, bool compress) override {
        exports.push_back(path);
        lastCompress = compress;
        if (!exportWorks) return false;
        WriteBytes(path, "FWS");
        return true;
    }
    CPublishMovie GetMovie() override {
        CPublishMovie movie;
        movie.width = 320;
        movie.height = 240;
        // The colour is in 0x00BBGGRR order, so 0x00FF0000 is pure blue. The generated code is
        // expected to turn it round into bgcolor="#0000ff"; a mix-up of the byte order would give
        // "#ff0000".
        movie.color = 0x00FF0000;
        return movie;
    }
    bool OpenUrl(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    std::string GetPlayerFolder() override { return playerFolder; }
    std::string exportPath;
    std::string playerFolder;
    std::vector<std::string> exports;
    std::vector<std::string> opened;
    bool exportWorks = true;
    bool lastCompress = false;
};

// Gives each test its own folder, its own profile and a recording sink. The profile and the sink
// are global to the process, so the order of setting up and tearing down matters, and derived
// fixtures must call these methods first in SetUp and last in TearDown.
class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Widgets need an application object, so it is made before anything else, including the
        // wizard of the derived fixture.
        EnsureTestApp();
        // The process id keeps test programs that run at the same time apart, and the test's name
        // does so for tests within one process.
        folder_ = fs::temp_directory_path() / ("publish_gui_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so a folder left by an earlier run that broke off may have
        // the same name. Its files would change the outcome of tests that expect a file not to
        // exist.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // Settings are read from and written to this file from here on, which leaves the user's
        // own profile alone and starts each test with no stored settings.
        GetAppProfile().SetPath(folder_ / "profile.ini");
        SetMessageSink(&sink_);
    }
    void TearDown() override {
        // The sink is a member of the fixture and dies with it, so the global pointer is cleared
        // first and does not outlast the object.
        SetMessageSink(nullptr);
        fs::remove_all(folder_);
    }
    fs::path folder_;
    RecordingSink sink_;
};

// A player's folder as the npm package lays it out: the files a page loads
// and its licence, and the files it does not need.
const std::vector<std::pair<std::string, std::string>> kPlayerFiles = {
    {"ruffle.js", "player"},       {"core.ruffle.1a.js", "core"}, {"2b.wasm", "module"},
    {"LICENSE_MIT", "licence"},    {"ruffle.js.map", "map"},      {"package.json", "{}"},
    {"README.md", "notes"},
};

// Runs the wizard against the host above, with a player's folder on disk and scripted answers to
// its questions. Tests queue answers in answers_ before the step that asks, then look at asked_ to
// see which questions came.
class PublishWizard : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        fs::create_directories(folder_ / "player");
        for (const auto& [name, bytes] : kPlayerFiles) WriteBytes(folder_ / "player" / name, bytes);
        // The wizard asks the host for this folder while it runs and not when it is created: a
        // test below changes it after SetUp, and the following save fails because of it.
        host_.playerFolder = (folder_ / "player").string();
        sheet_ = std::make_unique<CSheetPublish>(134, host_, nullptr);
        // Each question takes the answer at the front of the queue. With the queue empty the
        // answer is Cancel, so a question the test did not foresee holds the wizard on its page
        // and shows up as a failed page check.
        sheet_->SetQuestioner([this](const std::string& text, int) {
            asked_.push_back(text);
            PublishAnswer answer = answers_.empty() ? PublishAnswer::Cancel : answers_.front();
            if (!answers_.empty()) answers_.erase(answers_.begin());
            return answer;
        });
    }
    void TearDown() override {
        // The sheet refers to host_ and stores settings as it is destroyed, so it goes while the
        // host, the sink and the profile's folder are still there.
        sheet_.reset();
        Fixture::TearDown();
    }
    // Ticks one choice on the first page and takes a single step. Exporting lands on the export
    // page, while viewing and inserting both land on the HTML options page. That is why the insert
    // tests call Next once more before they reach the page that selects the file.
    void Choose(int choice) {
        sheet_->Page<CPagePublishSelect>()->GetRadio(choice)->setChecked(true);
        sheet_->Next();
    }
    FakeHost host_;
    std::unique_ptr<CSheetPublish> sheet_;
    std::vector<std::string> asked_;
    std::vector<PublishAnswer> answers_;
};
}  // namespace

TEST_F(PublishWizard, ExportPageChecksThePathAndExports) {
    EXPECT_EQ(sheet_->GetActiveId(), CPagePublishSelect::IDD);
    EXPECT_FALSE(sheet_->GetBackButton()->isEnabled());
    Choose(kPublishExport);
    ASSERT_EQ(sheet_->GetActiveId(), CPagePublishExport::IDD);
    // The choice is stored as soon as the first page is left, and exporting is stored as 0. The -1
    // is the default given back when nothing was stored, so it cannot be mistaken for a stored
    // choice.
    EXPECT_EQ(GetAppProfile().GetProfileInt("Publish", "Choice", -1), 0);
    auto* page = sheet_->Page<CPagePublishExport>();
    const std::string target = (folder_ / "out.swf").string();
    struct Step {
        const char* title;
        std::string path;
        std::vector<PublishAnswer> answers;
        const char* message;  // the start of the message shown, or null
        int page;
    } steps[] = {
        {"empty", "  ", {}, "Please enter the full path name of the movie to export.", CPagePublishExport::IDD},
        {"relative", "out.swf", {}, "'out.swf' is not a valid file path", CPagePublishExport::IDD},
        {"new file", target, {}, nullptr, CPagePublishFinished::IDD},
    };
    // The steps share one page and depend on their order: a refused path leaves the wizard where
    // it is for the next step, while the accepted one moves on to the last page. No step queues an
    // answer, so if the new file led to a question, the answer would be Cancel and the page check
    // would fail.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.title);
        sink_.messages.clear();
        answers_ = step.answers;
        page->GetPathEdit()->setText(QString::fromStdString(step.path));
        sheet_->Next();
        EXPECT_EQ(sheet_->GetActiveId(), step.page);
        if (step.message) {
            ASSERT_EQ(sink_.messages.size(), 1u);
            EXPECT_EQ(sink_.messages[0], step.message);
        } else {
            EXPECT_TRUE(sink_.messages.empty());
        }
    }
    EXPECT_EQ(host_.exportPath, target);
    EXPECT_EQ(ReadBytes(target), "FWS");
    // The last page shows Finish in place of Next and offers no way back, and its Cancel button
    // reads "Close" since the file has been written by then.
    EXPECT_FALSE(sheet_->GetFinishButton()->isHidden());
    EXPECT_TRUE(sheet_->GetNextButton()->isHidden());
    EXPECT_FALSE(sheet_->GetBackButton()->isEnabled());
    EXPECT_EQ(sheet_->GetCancelButton()->text(), QStringLiteral("Close"));
}

TEST_F(PublishWizard, AnExistingFileIsOverwrittenOnlyAfterYesAndAFailedExportStays) {
    const fs::path target = folder_ / "old.swf";
    WriteBytes(target, "old");
    Choose(kPublishExport);
    auto* page = sheet_->Page<CPagePublishExport>();
    page->GetPathEdit()->setText(QString::fromStdString(target.string()));
    // The default answer would not show whether the box is stored, so it is unticked here and
    // looked for in the profile after the failed export.
    page->GetCompressBox()->setChecked(false);
    answers_ = {PublishAnswer::No};
    sheet_->Next();
    EXPECT_EQ(sheet_->GetActiveId(), CPagePublishExport::IDD);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0], "The specified file exists already, overwrite it?");
    EXPECT_EQ(ReadBytes(target), "old");
    // Overwriting is agreed to this time, so only the export itself can hold the wizard on the
    // page.
    host_.exportWorks = false;
    answers_ = {PublishAnswer::Yes};
    sheet_->Next();
    EXPECT_EQ(sheet_->GetActiveId(), CPagePublishExport::IDD);
    // The path is handed to the host only once an export has worked, whereas the compress setting
    // is stored even when the export fails.
    EXPECT_TRUE(host_.exportPath.empty());
    EXPECT_EQ(GetAppProfile().GetProfileInt("Export", "Compress", -1), 0);
    sheet_->Back();
    EXPECT_EQ(sheet_->GetActiveId(), CPagePublishSelect::IDD);
}

TEST_F(PublishWizard, ViewCodeShowsTheCodeAndCopiesItWithTheChosenEndings) {
    Choose(kPublishView);
    ASSERT_EQ(sheet_->GetActiveId(), CPagePublishHTMLOptions::IDD);
    EXPECT_TRUE(sheet_->GetBackButton()->isEnabled());
    auto* options = sheet_->Page<CPagePublishHTMLOptions>();
    // The change has to show in two places after Next: as 0 in the profile and as the value
    // "false" of the loop parameter in the generated code.
    options->GetLoop()->setChecked(false);
    sheet_->Next();
    ASSERT_EQ(sheet_->GetActiveId(), CPagePublishViewCode::IDD);
    EXPECT_EQ(GetAppProfile().GetProfileInt("Publish\\HTML", "loop", -1), 0);
    auto* view = sheet_->Page<CPagePublishViewCode>();
    const QString shown = view->GetEdit()->toPlainText();
    // The movie's name stands in the code as an address, so the space in "My Movie.swf" becomes
    // %20.
    EXPECT_TRUE(shown.contains(QStringLiteral("value=\"My%20Movie.swf\""))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("<param name=\"loop\" value=\"false\">")));
    EXPECT_TRUE(shown.contains(QStringLiteral("bgcolor=\"#0000ff\"")));
    // Format 1 must leave no carriage return and format 2 no line feed. The loop ends on 2, and
    // this is the value looked for in the profile after the sheet has gone.
    for (int format : {0, 1, 2}) {
        view->GetFormat(format)->setChecked(true);
        ASSERT_TRUE(view->OnCopyAll());
        const QString copied = QApplication::clipboard()->text();
        EXPECT_EQ(copied.toStdString(), ConvertLineEndings(options->GetCode(), format)) << format;
        if (format == 1) EXPECT_FALSE(copied.contains(QLatin1Char('\r')));
        if (format == 2) EXPECT_FALSE(copied.contains(QLatin1Char('\n')));
    }
    sheet_->Back();
    EXPECT_EQ(sheet_->GetActiveId(), CPagePublishHTMLOptions::IDD);
    // Two steps: from the options back to the code, then from the code to the last page. Looking
    // at the code is enough; no question has to be answered on the way.
    sheet_->Next();
    sheet_->Next();
    EXPECT_EQ(sheet_->GetActiveId(), CPagePublishFinished::IDD);
    // The format is kept when the page goes.
    sheet_.reset();
    EXPECT_EQ(GetAppProfile().GetProfileInt("Publish\\Code", "Clipboard Format", -1), 2);
}

TEST_F(PublishWizard, SelectHtmlChecksThePathAndCreatesANewFileOnYes) {
    Choose(kPublishInsert);
    sheet_->Next();
    ASSERT_EQ(sheet_->GetActiveId(), CPagePublishSelectHTML::IDD);
    auto* select = sheet_->Page<CPagePublishSelectHTML>();
    const fs::path page = folder_ / "new.htm";
    // An empty path is refused with a message and not with a question, so nothing is added to
    // asked_ and the count of one further down belongs to the file that does not exist.
    select->GetCombo()->setEditText(QString());
    sheet_->Next();
    ASSERT_EQ(sink_.messages.size(), 1u);
    EXPECT_EQ(sink_.messages[0], "Please enter the full path of the HTML file.");
    select->GetCombo()->setEditText(QString::fromStdString(page.string()));
    answers_ = {PublishAnswer::No};
    sheet_->Next();
    EXPECT_EQ(sheet_->GetActiveId(), CPagePublishSelectHTML::IDD);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0], "File '" + page.string() + "' does not exist. Create now?");
    // Declining leaves nothing on disk. The file comes into being only after the Yes below, and
    // before the insert page is shown.
    EXPECT_FALSE(fs::exists(page));
    answers_ = {PublishAnswer::Yes};
    sheet_->Next();
    ASSERT_EQ(sheet_->GetActiveId(), CPagePublishInsertCode::IDD);
    EXPECT_TRUE(fs::exists(page));
    auto* insert = sheet_->Page<CPagePublishInsertCode>();
    // The new file is empty and nothing has been changed yet, so there is nothing to save.
    EXPECT_TRUE(insert->GetEdit()->toPlainText().isEmpty());
    EXPECT_FALSE(insert->GetSaveButton()->isEnabled());
    // An accepted path goes into the stored history, where entry #0 is the latest one here.
    EXPECT_EQ(GetAppProfile().GetProfileString("Publish\\Insert", "#0", ""), page.string());
    // Next without inserting asks; Cancel stays, OK finishes.
    answers_ = {PublishAnswer::Cancel};
    sheet_->Next();
    EXPECT_EQ(sheet_->GetActiveId(), CPagePublishInsertCode::IDD);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix. The tests below use the same form wherever the rest of a text is left open.
    EXPECT_EQ(asked_.back().rfind("The required code has not been inserted yet.", 0), 0u);
    answers_ = {PublishAnswer::Yes};
    sheet_->Next();
    EXPECT_EQ(sheet_->GetActiveId(), CPagePublishFinished::IDD);
}

// Each case is a page cut in two at the place where the code goes. After saving, the file must be
// head, code and tail with no other byte changed, which covers the byte order mark and the line
// endings. In the Windows-1252 case the bytes E9, 80 and A0 do not form valid UTF-8 where they
// stand, so reading and writing the page as UTF-8 would damage them.
TEST_F(PublishWizard, SavedFilesKeepTheirBytesAroundTheInsertedCode) {
    struct Case {
        const char* title;
        std::string head, tail;
        std::string codeEnding;
    } cases[] = {
        {"LF", "<html>\n<body>\n", "</body>\n</html>\n", "\n"},
        {"CR LF, byte order mark", "\xEF\xBB\xBF<html>\r\n<body>\r\n", "</body>\r\n</html>\r\n", "\r\n"},
        {"Windows-1252", "<html>\r\n<p>caf\xE9 \x80 \xA0</p>\r\n", "</html>\r\n", "\r\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        // A fresh sheet starts each case on the first page, since the previous case has left the
        // wizard on its last one. Its questioner answers Yes to everything and ignores the
        // answers_ queue.
        sheet_ = std::make_unique<CSheetPublish>(134, host_, nullptr);
        sheet_->SetQuestioner([this](const std::string& text, int) {
            asked_.push_back(text);
            return PublishAnswer::Yes;
        });
        const fs::path page = folder_ / "page.html";
        WriteBytes(page, test.head + test.tail);
        Choose(kPublishInsert);
        sheet_->Next();
        sheet_->Page<CPagePublishSelectHTML>()->GetCombo()->setEditText(QString::fromStdString(page.string()));
        sheet_->Next();
        ASSERT_EQ(sheet_->GetActiveId(), CPagePublishInsertCode::IDD);
        auto* insert = sheet_->Page<CPagePublishInsertCode>();
        // The caret at the start of the line after <body> / <p>.
        QTextCursor cursor = insert->GetEdit()->textCursor();
        // Moving down keeps the column, so two steps from the start end at column 0 of the third
        // line. Each head has exactly two lines, which makes this the seam between head and tail.
        // A case with a longer head would need more steps.
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::Down);
        cursor.movePosition(QTextCursor::Down);
        insert->GetEdit()->setTextCursor(cursor);
        insert->OnInsert();
        EXPECT_TRUE(insert->IsInserted());
        EXPECT_TRUE(insert->GetSaveButton()->isEnabled());
        // The code just inserted stays selected, so the user sees what was added.
        EXPECT_TRUE(insert->GetEdit()->textCursor().hasSelection());
        ASSERT_TRUE(insert->SaveHtml());
        std::string code = sheet_->Page<CPagePublishHTMLOptions>()->GetCode();
        // The code is brought to single line feeds first and only then given the file's own
        // ending. Without that step a code that already holds CR LF would end up with CR CR LF in
        // the expected text.
        code = ConvertLineEndings(code, 1);
        std::string expected;
        for (char c : code) expected += c == '\n' ? test.codeEnding : std::string(1, c);
        EXPECT_EQ(ReadBytes(page), test.head + expected + test.tail);
        // Saving the page also exports the movie into the page's folder, under the host's default
        // name.
        EXPECT_EQ(ReadBytes(folder_ / "My Movie.swf"), "FWS");
        EXPECT_FALSE(insert->GetSaveButton()->isEnabled());
        // Saved: Next finishes without another question.
        asked_.clear();
        sheet_->Next();
        EXPECT_EQ(sheet_->GetActiveId(), CPagePublishFinished::IDD);
        EXPECT_TRUE(asked_.empty());
    }
}

// A file with no page in it (new, empty or only blank lines) receives a
// whole HTML document around the code, in the file's line endings.
TEST_F(PublishWizard, AFileWithoutAPageReceivesAWholeDocument) {
    // The empty file has no line ending to go by and gets CR LF. The blank one uses LF, and this
    // is kept for the whole document.
    const struct {
        const char* title;
        std::string bytes;
        int lineEnding;
    } cases[] = {
        {"empty", "", kLineEndingCrLf},
        {"blank lines, LF", "\n \n\t\n", kLineEndingLf},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.title);
        sheet_ = std::make_unique<CSheetPublish>(134, host_, nullptr);
        sheet_->SetQuestioner([](const std::string&, int) { return PublishAnswer::Yes; });
        const fs::path page = folder_ / "index.html";
        WriteBytes(page, test.bytes);
        Choose(kPublishInsert);
        sheet_->Next();
        sheet_->Page<CPagePublishSelectHTML>()->GetCombo()->setEditText(QString::fromStdString(page.string()));
        sheet_->Next();
        ASSERT_EQ(sheet_->GetActiveId(), CPagePublishInsertCode::IDD);
        auto* insert = sheet_->Page<CPagePublishInsertCode>();
        insert->OnInsert();
        ASSERT_TRUE(insert->SaveHtml());
        const std::string code = sheet_->Page<CPagePublishHTMLOptions>()->GetCode();
        // The document is built from the same code by the same function the wizard relies on, so
        // the comparison covers the line endings and what happens to the old text: the blank lines
        // of the second case must not survive. The checks after it look at the content itself,
        // such as the title "My Movie", which is the file name without its extension.
        const std::string whole = ConvertLineEndings(PublishHtmlPage(code, "My Movie.swf"), test.lineEnding);
        const std::string saved = ReadBytes(page);
        EXPECT_EQ(saved, whole);
        EXPECT_EQ(saved.rfind("<!DOCTYPE html>", 0), 0u) << saved;
        EXPECT_NE(saved.find("<title>My Movie</title>"), std::string::npos) << saved;
        EXPECT_NE(saved.find(ConvertLineEndings(code, test.lineEnding)), std::string::npos) << saved;
        // Inserting again into the page now there puts the code alone at the caret.
        const std::size_t before = insert->GetEdit()->toPlainText().size();
        insert->GetEdit()->moveCursor(QTextCursor::End);
        insert->OnInsert();
        // A second document around the code would bring a second DOCTYPE. The count stays at one
        // while the text grows, so only the code was added.
        EXPECT_EQ(insert->GetEdit()->toPlainText().count(QStringLiteral("<!DOCTYPE")), 1);
        EXPECT_GT(static_cast<std::size_t>(insert->GetEdit()->toPlainText().size()), before);
    }
}

// A whole page loads the bundled player from beside it: Save copies the
// player's scripts, modules and licence there (a copy already there stays),
// and an existing page that does not load the player gets none.
TEST_F(PublishWizard, AWholePageGetsThePlayerBesideIt) {
    const struct {
        const char* title;
        std::string bytes;  // of the HTML file before
        bool pause;         // "Pause at start" ticked
        const char* config; // the player's settings in the page, or null: no player
    } cases[] = {
        {"new page", "", false, "window.RufflePlayer.config = { autoplay: \"on\", unmuteOverlay: \"hidden\" };"},
        {"new page, paused at start", "", true, "window.RufflePlayer.config = { autoplay: \"off\" };"},
        {"existing page", "<html>\n<body>\n</body>\n</html>\n", false, nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.title);
        const fs::path site = folder_ / "site";
        // The folder is emptied for each case. Otherwise the player copied for a new page would
        // still be there when the existing page is checked for having none.
        fs::remove_all(site);
        fs::create_directories(site);
        sheet_ = std::make_unique<CSheetPublish>(134, host_, nullptr);
        sheet_->SetQuestioner([](const std::string&, int) { return PublishAnswer::Yes; });
        const fs::path page = site / "index.html";
        WriteBytes(page, test.bytes);
        Choose(kPublishInsert);
        // Choose has led to the options page, and the box is set before Next leaves it. The
        // setting decides whether the page's player settings say autoplay "on" or "off".
        sheet_->Page<CPagePublishHTMLOptions>()->GetPause()->setChecked(test.pause);
        sheet_->Next();
        sheet_->Page<CPagePublishSelectHTML>()->GetCombo()->setEditText(QString::fromStdString(page.string()));
        sheet_->Next();
        ASSERT_EQ(sheet_->GetActiveId(), CPagePublishInsertCode::IDD);
        auto* insert = sheet_->Page<CPagePublishInsertCode>();
        insert->OnInsert();
        ASSERT_TRUE(insert->SaveHtml()) << (sink_.messages.empty() ? "" : sink_.messages.back());
        const std::string saved = ReadBytes(page);
        if (!test.config) {
            EXPECT_EQ(saved.find("ruffle"), std::string::npos) << saved;
            EXPECT_FALSE(fs::exists(site / "ruffle"));
            continue;
        }
        // The head loads the player after giving it its settings; the body
        // keeps the code as generated.
        const std::size_t config = saved.find(test.config), script = saved.find("<script src=\"ruffle/ruffle.js\"></script>");
        EXPECT_NE(config, std::string::npos) << saved;
        EXPECT_LT(config, script) << saved;
        EXPECT_LT(script, saved.find("</head>")) << saved;
        EXPECT_NE(saved.find(sheet_->Page<CPagePublishHTMLOptions>()->GetCode()), std::string::npos) << saved;
        for (const auto& [name, bytes] : kPlayerFiles) {
            // Of the seven files, four are wanted: the two scripts, the module and the licence.
            // The map file is left out although its name contains ".js", because only the end of
            // the name counts.
            const bool wanted = name.ends_with(".js") || name.ends_with(".wasm") || name.starts_with("LICENSE");
            EXPECT_EQ(fs::exists(site / "ruffle" / name), wanted) << name;
            if (wanted) EXPECT_EQ(ReadBytes(site / "ruffle" / name), bytes) << name;
        }
        // Saved again: a copy of the same size stays, one of another size is
        // written anew.
        WriteBytes(site / "ruffle" / "ruffle.js", "PLAYER");
        WriteBytes(site / "ruffle" / "2b.wasm", "old module");
        // A line is added to the page so that the second save has a change to write.
        insert->GetEdit()->moveCursor(QTextCursor::End);
        insert->GetEdit()->insertPlainText(QStringLiteral("\n"));
        ASSERT_TRUE(insert->SaveHtml());
        EXPECT_EQ(ReadBytes(site / "ruffle" / "ruffle.js"), "PLAYER");
        EXPECT_EQ(ReadBytes(site / "ruffle" / "2b.wasm"), "module");
    }
}

// Without the player a whole page is not saved: the message names the
// player's folder beside the page, and the file keeps what it held.
TEST_F(PublishWizard, AWholePageIsNotSavedWithoutThePlayer) {
    // The sheet exists already, but the folder is looked up only when the page is saved, so the
    // change still counts.
    host_.playerFolder = (folder_ / "nowhere").string();
    const fs::path page = folder_ / "index.html";
    // An empty file is what makes the wizard write a whole document, and only a whole document
    // needs the player beside it.
    WriteBytes(page, "");
    Choose(kPublishInsert);
    sheet_->Next();
    sheet_->Page<CPagePublishSelectHTML>()->GetCombo()->setEditText(QString::fromStdString(page.string()));
    sheet_->Next();
    auto* insert = sheet_->Page<CPagePublishInsertCode>();
    insert->OnInsert();
    EXPECT_FALSE(insert->SaveHtml());
    EXPECT_EQ(ReadBytes(page), "");
    // The failed save leaves the page marked as unsaved and the button enabled, so the user can
    // try again.
    EXPECT_FALSE(insert->IsSaved());
    EXPECT_TRUE(insert->GetSaveButton()->isEnabled());
    ASSERT_EQ(sink_.messages.size(), 1u);
    EXPECT_EQ(sink_.messages[0].rfind("Failed to save " + folder_.string() + "/ruffle.", 0), 0u) << sink_.messages[0];
    EXPECT_NE(sink_.messages[0].find("the movie player is not installed"), std::string::npos) << sink_.messages[0];
}

TEST_F(PublishWizard, BackAsksToSaveAndAFailedWriteKeepsTheOldFile) {
    const fs::path page = folder_ / "keep.htm";
    const std::string old = "<html>\n<body>\n</body>\n</html>\n";
    WriteBytes(page, old);
    Choose(kPublishInsert);
    sheet_->Next();
    sheet_->Page<CPagePublishSelectHTML>()->GetCombo()->setEditText(QString::fromStdString(page.string()));
    sheet_->Next();
    auto* insert = sheet_->Page<CPagePublishInsertCode>();
    // The file already has a body, so the code alone is inserted and no player is involved. Only
    // the export and the write of the page can fail in this test.
    insert->OnInsert();
    EXPECT_TRUE(insert->IsModified());
    answers_ = {PublishAnswer::Cancel};
    sheet_->Back();
    EXPECT_EQ(sheet_->GetActiveId(), CPagePublishInsertCode::IDD);
    ASSERT_FALSE(asked_.empty());
    EXPECT_EQ(asked_.back(), "File has been modified. Save changes now?");
    // A failed export stops the save before the page is written.
    host_.exportWorks = false;
    EXPECT_FALSE(insert->SaveHtml());
    EXPECT_EQ(ReadBytes(page), old);
    // A write that fails half-way (files limited to a few bytes, which
    // holds for every user) leaves the old file whole.
    host_.exportWorks = true;
    struct rlimit before {};
    ::getrlimit(RLIMIT_FSIZE, &before);
    // Writing past the limit raises this signal, which ends the process by default. With it
    // ignored, the write returns an error instead, and this is the failure the wizard has to deal
    // with.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Only the soft limit is lowered, because a process without privileges can raise it again up
    // to the hard limit. Sixteen bytes leave room for the three bytes of the exported movie but
    // not for the page, so it is the write of the page that fails.
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The result is kept and checked only after the limit and the signal are restored, because the
    // limit holds for the whole process, including test output that goes to a file.
    const bool saved = insert->SaveHtml();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadBytes(page), old);
    ASSERT_FALSE(sink_.messages.empty());
    EXPECT_EQ(sink_.messages.back().rfind("Failed to save " + page.string(), 0), 0u) << sink_.messages.back();
    // Yes with a failed save stays; No goes back.
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::signal(SIGXFSZ, SIG_IGN);
    answers_ = {PublishAnswer::Yes};
    sheet_->Back();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(sheet_->GetActiveId(), CPagePublishInsertCode::IDD);
    // Leaving without saving drops the change in the editor, and the file still holds its old
    // text.
    answers_ = {PublishAnswer::No};
    sheet_->Back();
    EXPECT_EQ(sheet_->GetActiveId(), CPagePublishSelectHTML::IDD);
    EXPECT_EQ(ReadBytes(page), old);
}

// --- The update check -------------------------------------------------------

namespace {
// Answers each request with a fixed reply, or never answers.
class LoopbackServer : public QObject {
public:
    // Uses the server passed in, such as one that speaks TLS, or makes a plain one. Either way the
    // server becomes a child of this object and is deleted with it. No port is named, so the
    // system picks a free one and tests can run side by side.
    explicit LoopbackServer(QTcpServer* server = nullptr) : m_server(server ? server : new QTcpServer(this)) {
        if (server) server->setParent(this);
        m_server->listen(QHostAddress::LocalHost);
        QObject::connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            // One signal may stand for more than one waiting connection, so the queue is emptied
            // until it gives null.
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    QByteArray request = socket->readAll();
                    // The request is expected to arrive in one piece. A piece that does not begin
                    // with GET is dropped without an answer.
                    if (!request.startsWith("GET ")) return;
                    // Takes what lies between the four characters "GET " and the next space: "GET
                    // /update.php?p=1 HTTP/1.1" gives "/update.php?p=1".
                    paths.push_back(request.mid(4, request.indexOf(' ', 4) - 4).toStdString());
                    // A silent server has still recorded the path and keeps the connection open,
                    // so the client is left waiting until its own timeout or an abort.
                    if (silent) return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Closing waits until the written bytes have gone out, so the answer is not
                    // cut short.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(m_server->serverPort()); }
    QTcpServer* m_server;
    // Read when a request comes in, so a test can set a new answer between two checks on the same
    // server.
    QByteArray body;
    bool silent = false;
    int connections = 0;
    std::vector<std::string> paths;
};

// Builds the server's XML answer behind a UTF-8 byte order mark. The values are put in as they
// are, without escaping. The default id and https address are ones the manager accepts, so a test
// changes only the part it wants refused.
QByteArray Answer(const char* version, const char* build, const char* id = "tavisto",
                  const char* url = "https://updates.example/new") {
    return QByteArray("\xEF\xBB\xBF<update><error>0</error><id>") + id + "</id><version>" + version +
           "</version><build>" + build + "</build><url>" + url + "</url></update>";
}

// Drives the update manager with a fixed version, clock and way of opening pages, so that
// requests, stored times and texts can be compared exactly. The server's address reaches the
// manager only through the profile.
class UpdateCheck : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        manager_ = std::make_unique<CUpdateManager>();
        manager_->GetProduct().version = "1.0";
        manager_->GetProduct().build = "5";
        // The clock does not move, so the stored time of the last check can be compared with now_
        // itself.
        manager_->SetClock([this] { return now_; });
        // Records the address, so no browser is started. The function refers to this fixture, as
        // the clock does, and the manager is therefore destroyed before the rest in TearDown.
        manager_->SetUrlOpener([this](const std::string& url) {
            opened_.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        manager_.reset();
        Fixture::TearDown();
    }
    void SetServer(const std::string& address) {
        // The manager looks the address up for each check, so a test can switch to another server
        // without creating the manager anew.
        GetAppProfile().WriteProfileString("Check for Updates", "Server", address);
    }
    // Runs a check to its end.
    bool Run(bool automatic) {
        // The spy is attached before the check starts because a check can end within the call, for
        // instance when no server is set. The count is looked at first for the same reason:
        // waiting for a signal that has already come would run into the timeout. False means the
        // check did not end in time.
        QSignalSpy finished(manager_.get(), &CUpdateManager::CheckFinished);
        manager_->CheckForUpdates(automatic);
        return finished.count() > 0 || finished.wait(test_support::ScaledMs(20000));
    }
    std::unique_ptr<CUpdateManager> manager_;
    std::int64_t now_ = 1'800'000'000;
    std::vector<std::string> opened_;
};
}  // namespace

TEST_F(UpdateCheck, ANewerVersionIsOfferedAndTheFirstRequestCountsOne) {
    LoopbackServer server;
    server.body = Answer("2.0", "9");
    SetServer(server.Address());
    sink_.answerYes = false;
    ASSERT_TRUE(Run(false));
    ASSERT_EQ(server.paths.size(), 1u);
    // The comparison stops after "tid=" because the value there is not fixed by the test. The
    // empty fp and the count are looked for separately.
    EXPECT_EQ(server.paths[0].rfind("/update.php?p=1&id=tavisto&ver=1.0&build=5&tid=", 0), 0u) << server.paths[0];
    EXPECT_NE(server.paths[0].find("&fp=&count=1"), std::string::npos) << server.paths[0];
    // The counter is stored as the check goes out and is the number sent, so the second run below
    // sends count=2.
    EXPECT_EQ(GetAppProfile().GetProfileInt("Check for Updates", "Check count", 0), 1);
    EXPECT_EQ(GetAppProfile().GetProfileString("Check for Updates", "Last check", ""), std::to_string(now_));
    ASSERT_EQ(sink_.questions.size(), 1u);
    EXPECT_EQ(sink_.questions[0],
              "There is a new version of Vandrel Tavisto available.\r\n\r\nYour version: 1.0 (Build 5)\r\nLatest "
              "version: 2.0 (Build 9)\r\n\r\nWould you like to upgrade now?");
    EXPECT_TRUE(opened_.empty());
    // Yes opens the page.
    sink_.answerYes = true;
    ASSERT_TRUE(Run(false));
    EXPECT_NE(server.paths.back().find("&count=2"), std::string::npos);
    EXPECT_EQ(opened_, std::vector<std::string>{"https://updates.example/new"});
    // The progress window lives only as long as a check, so it is gone once the check has ended.
    EXPECT_EQ(manager_->GetProgressWindow(), nullptr);
}

TEST_F(UpdateCheck, AnswersLeadToTheirReports) {
    LoopbackServer server;
    SetServer(server.Address());
    const std::string upToDate =
        "You are using the most recent version of Vandrel Tavisto. There is no new version available at this time.";
    const std::string failed =
        "Failed to get the update information. Please check if the software has been installed correctly.";
    // A different version is what counts, not a higher one: with 1.0 installed, 0.9 still leads to
    // the question. A wrong id, a page address without https or an answer that is too long counts
    // as a failure. The oversized case is a valid answer followed by 70000 spaces, so its length
    // alone makes it fail. An automatic check keeps quiet unless there is something to offer.
    struct Case {
        const char* title;
        QByteArray body;
        bool automatic;
        std::string message;  // empty: none
        bool question;
    } cases[] = {
        {"same version", Answer("1.0", "5"), false, upToDate, false},
        {"same version, automatic", Answer("1.0", "5"), true, "", false},
        {"older version, automatic", Answer("0.9", "5"), true, "", true},
        {"another id", Answer("2.0", "9", "other"), false, failed, false},
        {"another id, automatic", Answer("2.0", "9", "other"), true, "", false},
        {"plain http page", Answer("2.0", "9", "tavisto", "http://updates.example/"), false, failed, false},
        {"oversized", Answer("2.0", "9") + QByteArray(70000, ' '), false, failed, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        sink_.messages.clear();
        sink_.questions.clear();
        server.body = test.body;
        // An automatic check is due.
        GetAppProfile().WriteProfileString("Check for Updates", "Last check", "0");
        ASSERT_TRUE(Run(test.automatic));
        if (test.message.empty()) {
            // The text after the check is evaluated only if the check fails, and then the list has
            // a first element.
            EXPECT_TRUE(sink_.messages.empty()) << sink_.messages.front();
        } else {
            ASSERT_EQ(sink_.messages.size(), 1u);
            EXPECT_EQ(sink_.messages[0], test.message);
        }
        EXPECT_EQ(sink_.questions.size(), test.question ? 1u : 0u);
    }
    // The question was answered no each time it came, and the refused http address was not opened
    // either.
    EXPECT_TRUE(opened_.empty());
}

TEST_F(UpdateCheck, FailuresAreReportedOnlyForManualChecksAndStillCount) {
    const std::string prefix = "A connection to the update server could not be established [0x";
    // No server configured: nothing leaves the machine, and the message
    // says so instead of blaming the connection.
    ASSERT_TRUE(Run(false));
    ASSERT_EQ(sink_.messages.size(), 1u);
    EXPECT_EQ(sink_.messages[0].rfind("No update server is set", 0), 0u) << sink_.messages[0];
    // The counter stands for checks that went out, so one that ends before any connection leaves
    // it at 0.
    EXPECT_EQ(GetAppProfile().GetProfileInt("Check for Updates", "Check count", 0), 0);
    sink_.messages.clear();
    // A last check at time 0 lies far back against the fixed clock, so the automatic check is due
    // and its silence does not come from being skipped.
    GetAppProfile().WriteProfileString("Check for Updates", "Last check", "0");
    ASSERT_TRUE(Run(true));
    EXPECT_TRUE(sink_.messages.empty());
    // A plain http server elsewhere is not asked.
    SetServer("http://updates.example");
    ASSERT_TRUE(Run(false));
    ASSERT_EQ(sink_.messages.size(), 1u);
    EXPECT_EQ(sink_.messages[0], "The update server 'http://updates.example' is not an https address, so no check "
                                 "for updates was made.");
    EXPECT_EQ(GetAppProfile().GetProfileInt("Check for Updates", "Check count", 0), 0);
    // A refused port.
    int port = 0;
    {
        // Listening for a moment gives a free port. The server is closed again at the end of the
        // block, so a connection to that port is refused at once.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        port = closed.serverPort();
    }
    SetServer("http://127.0.0.1:" + std::to_string(port));
    sink_.messages.clear();
    ASSERT_TRUE(Run(false));
    ASSERT_EQ(sink_.messages.size(), 1u);
    // Plain http is accepted for the loopback address, so this check gets as far as connecting.
    // The error code after "0x" is left open.
    EXPECT_EQ(sink_.messages[0].rfind(prefix, 0), 0u) << sink_.messages[0];
    EXPECT_EQ(GetAppProfile().GetProfileInt("Check for Updates", "Check count", 0), 1);
    // A server that never answers ends in the same failure.
    LoopbackServer silent;
    silent.silent = true;
    SetServer(silent.Address());
    // Shortens the manager's wait so that the silent server leads to the failure long before Run
    // gives up.
    manager_->SetTimeout(300);
    sink_.messages.clear();
    ASSERT_TRUE(Run(false));
    ASSERT_EQ(sink_.messages.size(), 1u);
    EXPECT_EQ(sink_.messages[0].rfind(prefix, 0), 0u) << sink_.messages[0];
    EXPECT_EQ(GetAppProfile().GetProfileInt("Check for Updates", "Check count", 0), 2);
    GetAppProfile().WriteProfileString("Check for Updates", "Last check", "0");
    sink_.messages.clear();
    ASSERT_TRUE(Run(true));
    EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(UpdateCheck, AManualRequestTakesOverARunningAutomaticCheckAndExitAbortsIt) {
    LoopbackServer silent;
    silent.silent = true;
    SetServer(silent.Address());
    // The profile is new and holds no time of a last check, so the automatic check is due and
    // starts at once.
    manager_->CheckForUpdates(true);
    ASSERT_TRUE(manager_->IsRunning());
    EXPECT_TRUE(manager_->IsAutomatic());
    ASSERT_NE(manager_->GetProgressWindow(), nullptr);
    // The window exists from the start of an automatic check but stays hidden until the user asks
    // for a check.
    EXPECT_FALSE(manager_->GetProgressWindow()->isVisible());
    // A second automatic request is ignored; a manual one shows the window.
    manager_->CheckForUpdates(true);
    // The manual request joins the check that is running and starts no second one: the single
    // connection and the count of 1 below show it.
    manager_->CheckForUpdates(false);
    EXPECT_FALSE(manager_->IsAutomatic());
    EXPECT_TRUE(manager_->GetProgressWindow()->isVisible());
    // The connection arrives through the event loop, which has to run before the server can count
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.connections == 1; }, test_support::ScaledMs(10000)))
        << silent.connections;
    // Escape does not close the progress window.
    QTest::keyClick(manager_->GetProgressWindow(), Qt::Key_Escape);
    EXPECT_TRUE(manager_->GetProgressWindow()->isVisible());
    EXPECT_EQ(GetAppProfile().GetProfileInt("Check for Updates", "Check count", 0), 1);
    // Exit during the check: the request is aborted and nothing is shown.
    QSignalSpy finished(manager_.get(), &CUpdateManager::CheckFinished);
    manager_.reset();
    // Events are handled for a while after the manager has gone, so that a late signal or message
    // from the aborted request would have the chance to appear.
    QTest::qWait(test_support::ScaledMs(100));
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(sink_.messages.empty());
    EXPECT_TRUE(sink_.questions.empty());
}

TEST_F(UpdateCheck, ASelfSignedHttpsServerIsRefused) {
    const fs::path key = folder_ / "key.pem", cert = folder_ / "cert.pem";
    // The certificate carries the address the check connects to and is valid for a day, so that
    // being signed by itself is what is left to refuse.
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                                key.string() + " -out " + cert.string() + " >/dev/null 2>&1";
    // A build server must have the tool, so its absence fails the test there. On other machines
    // the test is skipped.
    if (std::system(command.c_str()) != 0) {
        if (std::getenv("CI")) FAIL() << "openssl is needed";
        GTEST_SKIP() << "openssl not found";
    }
    QFile keyFile(QString::fromStdString(key.string())), certFile(QString::fromStdString(cert.string()));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    configuration.setLocalCertificate(QSslCertificate(certFile.readAll()));
    // Created without a parent because the loopback server below takes ownership. The certificate
    // is set before listening starts, so it applies from the first connection.
    auto* tls = new QSslServer;
    tls->setSslConfiguration(configuration);
    LoopbackServer server(tls);
    server.body = Answer("2.0", "9");
    // Address() gives an http address, so the https one is put together here from the same port.
    SetServer("https://127.0.0.1:" + std::to_string(tls->serverPort()));
    ASSERT_TRUE(Run(false));
    // The connection ends before a request is sent, so neither the path nor the installed version
    // reaches the server.
    EXPECT_TRUE(server.paths.empty());
    EXPECT_TRUE(sink_.questions.empty());
    ASSERT_EQ(sink_.messages.size(), 1u);
    EXPECT_EQ(sink_.messages[0].rfind("A connection to the update server could not be established [0x", 0), 0u);
}

TEST_F(UpdateCheck, TheSettingsDialogValidatesTheIntervalEvenWhenOff) {
    // An interval of 0 lies outside the range from 1 to 365, and the dialog opens with 1 in its
    // place.
    GetAppProfile().WriteProfileInt("Check for Updates", "Interval", 0);
    CProfile& profile = GetAppProfile();
    CDlgCheckForUpdatesSettings dialog(GetAutoCheck(profile), GetInterval(profile));
    EXPECT_EQ(dialog.GetEdit()->text(), QStringLiteral("1"));
    EXPECT_TRUE(dialog.GetEdit()->isEnabled());
    QTest::mouseClick(dialog.GetCheckBox(), Qt::LeftButton);
    EXPECT_FALSE(dialog.GetCheckBox()->isChecked());
    EXPECT_FALSE(dialog.GetEdit()->isEnabled());
    struct Case {
        const char* typed;
        const char* message;
    } cases[] = {{"0", "Please enter an integer between 1 and 365."},
                 {"366", "Please enter an integer between 1 and 365."},
                 {"ab", "Please enter an integer."}};
    for (const Case& test : cases) {
        sink_.messages.clear();
        // A disabled field takes no key presses, so it is enabled for the typing and disabled
        // again before accept. The dialog is then checked in the state it has with automatic
        // checks turned off.
        dialog.GetEdit()->setEnabled(true);
        dialog.GetEdit()->clear();
        QTest::keyClicks(dialog.GetEdit(), test.typed);
        dialog.GetEdit()->setEnabled(false);
        dialog.accept();
        // Rejected is also the result a dialog has before it is closed, so this shows that accept
        // did not go through.
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << test.typed;
        ASSERT_EQ(sink_.messages.size(), 1u) << test.typed;
        EXPECT_EQ(sink_.messages[0], test.message);
    }
    dialog.GetEdit()->setText(QStringLiteral("30"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The dialog only hands back its values. Storing them in the profile is left to the caller,
    // which does it after the dialog has been accepted.
    SetAutoCheck(profile, dialog.GetAutoCheck());
    SetInterval(profile, dialog.GetInterval());
    EXPECT_EQ(profile.GetProfileInt("Check for Updates", "Auto check", -1), 0);
    EXPECT_EQ(profile.GetProfileInt("Check for Updates", "Interval", -1), 30);
    // The arrows step the number.
    dialog.GetSpin()->stepUp();
    EXPECT_EQ(dialog.GetEdit()->text(), QStringLiteral("31"));
}

// The dialog needs nothing from the wizard. The fixture's sheet is used only for the last check,
// which looks for the button by its object name "1376" on both pages that show code.
TEST_F(PublishWizard, TheIeFixDialogShowsTheScriptAndItsTag) {
    CIeFixDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Fix IE"));
    EXPECT_EQ(dialog.GetScriptEdit()->toPlainText(),
              QStringLiteral("theObjects = document.getElementsByTagName(\"object\");\nfor (var i = 0; i < "
                             "theObjects.length; i++) {\n    theObjects[i].outerHTML = theObjects[i].outerHTML;\n}"));
    EXPECT_TRUE(dialog.GetScriptEdit()->isReadOnly());
    EXPECT_EQ(dialog.GetTagEdit()->text(),
              QStringLiteral("<script type=\"text/javascript\" src=\"iefix.js\"></script>"));
    EXPECT_TRUE(dialog.GetTagEdit()->isReadOnly());
    // Both code pages offer it.
    for (int id : {CPagePublishViewCode::IDD, CPagePublishInsertCode::IDD})
        EXPECT_NE(sheet_->FindPage(id)->findChild<QPushButton*>(QStringLiteral("1376")), nullptr) << id;
}
