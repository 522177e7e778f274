// The Movie and Scene tabs' pages and both Action tabs offscreen, in the
// properties panel over a real document: every edit is checked against the
// saved document through undo and redo.
#include <gtest/gtest.h>

// The model's helpers first: they name a variable "signals", a Qt keyword.
#include "Tessel/editing/commands/edit_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <fstream>

#include "../../../support/wave_file.h"
#include "Tessel/canvas/canvas_support.h"
#include "Tessel/editing/commands/movie_page_commands.h"
#include "Tessel/editing/commands/page_rules.h"
#include "Tessel/editing/commands/stage_command_factory.h"
#include "Tessel/model/document/progress.h"
#include "Tessel/model/document/template_info.h"
#include "Tessel/model/elements/component_element.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/publish/compile/output_pane.h"
#include "Tessel/ui/script/action_page.h"
#include "Tessel/ui/script/as_view.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/controls/icon_list_box.h"
#include "Tessel/ui/dialogs/ie_fix_dlg.h"
#include "Tessel/ui/pages/movie_pages.h"
#include "Tessel/ui/controls/number_edit.h"
#include "Tessel/ui/dialogs/open_url_dlg.h"
#include "QuorvelPages/history_combo.h"
#include "Tessel/ui/panels/properties_panel.h"
#include "Tessel/ui/resources/resource_item.h"
#include "Tessel/ui/resources/resource_props.h"
#include "Tessel/ui/pages/scene_pages.h"
#include "Tessel/ui/dialogs/small_dialogs.h"
#include "Tessel/ui/controls/tab_ctrl_ex.h"
#include "Tessel/ui/controls/transparent_button.h"

namespace {

namespace fs = std::filesystem;

// QApplication keeps references to argc and argv, so both are static and outlive the call. The
// application is made on the first call, shared by every test in the process and never deleted.
QApplication& App() {
    static int argc = 1;
    static char name[] = "movie_pages_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Print appends and puts nothing between messages, so the text grows until ClearAll empties it. A
// check on the whole text therefore also sees what earlier prints left behind.
class RecordingPane : public IOutputPane {
public:
    void ShowBar(int) override {}
    void ClearAll() override { text.clear(); }
    void Print(const std::string& line) override { text += line; }
    std::string text;
};

// Accepts (or with a callback, first fills) the next modal dialog.
template <class Dialog>
void OnNextDialog(std::function<void(Dialog*)> fill) {
    // A modal dialog blocks the code that opens it, so the answer has to come from a timer running
    // inside the dialog's own event loop. Call this before the action that opens the dialog. The
    // timer looks every 20 ms and goes on looking until a modal dialog of the wanted type is
    // active; a dialog of another type is left alone.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, fill] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            // The timer stops before fill runs, so that events handled during fill cannot start it
            // a second time. It is deleted later, not here, because this code runs inside the
            // timer's own signal.
            timer->stop();
            timer->deleteLater();
            fill(dialog);
        }
    });
    timer->start(20);
}

// The fixture puts a real properties panel over the document of EditTest. Tests act on the page
// widgets, then compare the model, the undo history and the recorded messages. Fields written
// straight into the model by a test announce nothing, so such tests call Refresh or fire the
// signal themselves.
class MoviePagesTest : public edit_test::EditTest {
protected:
    void SetUp() override {
        // The application must exist before any widget is built, so this comes first.
        App();
        EditTest::SetUp();
        InstallEditCommandHooks();
        SetMessageSink(&messages);
        SetOutputPane(&pane);
        // The page factories are registered before the panel is built and shown, and TearDown
        // undoes the two in reverse order.
        RegisterMovieAndScenePages();
        panel = std::make_unique<CPropertiesPanelWnd>();
        panel->resize(900, 320);
        panel->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The panel goes first, while the page factories, the sinks and the document it works with
        // still exist.
        panel.reset();
        UnregisterPropertyPageFactories();
        // Both sinks were given pointers to members of this fixture. They are cleared here so that
        // nothing points into it once the test object is gone.
        SetOutputPane(nullptr);
        SetMessageSink(nullptr);
        // The preloader folder is set outside the fixture and would otherwise carry over from the
        // test that set it into the next one.
        SetPreloaderFolder({});
        EditTest::TearDown();
    }
    // Switches the panel to the mode, lets pending events run and then fetches the page. The
    // result is null if the panel has no such page or has one of another class, which is why
    // callers assert on it before use.
    template <class Page>
    Page* Show(int mode, int page) {
        panel->GetModes().Switch(mode);
        QApplication::processEvents();
        return dynamic_cast<Page*>(panel->GetPageWindow(page));
    }
    CMoviePropertiesPage* MoviePage() { return Show<CMoviePropertiesPage>(1, kPageMovieProperties); }
    CScenePropertiesPage* ScenePage() { return Show<CScenePropertiesPage>(2, kPageSceneProperties); }
    CSceneBkgrndPage* AuxPage() { return Show<CSceneBkgrndPage>(2, kPageSceneAuxiliary); }
    CActionPage* SceneActions() { return Show<CActionPage>(2, kPageSceneActions); }
    // Types the text over the field's text and presses Enter.
    static void Type(QLineEdit* box, const QString& text) {
        box->setFocus();
        // With the old text selected, the typed keys replace it; otherwise they would be inserted
        // at the caret, and typing 500 over 400 could give 400500.
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::processEvents();
    }
    // The steps that undo would take back.
    std::size_t History() {
        // The history can also hold steps that were undone and wait for redo, so its length is not
        // the answer; only executed commands are counted.
        std::size_t count = 0;
        for (const auto& command : Manager().GetHistory()) count += command->IsExecuted() ? 1 : 0;
        return count;
    }
    // Walks the history in order and keeps the last executed command, or null if there is none.
    // The manager still owns the command, so the pointer must not be kept across further edits.
    CCommand* LastStep() {
        CCommand* last = nullptr;
        for (const auto& command : Manager().GetHistory())
            if (command->IsExecuted()) last = command.get();
        return last;
    }
    // Puts the scene straight into the movie without a command, so the setup adds no undo step.
    // The raw pointer stays good when the vector grows, because only the unique_ptr moves and not
    // the scene.
    CBkScene* AddBkScene(const std::string& name) {
        auto scene = std::make_unique<CBkScene>();
        scene->name = name;
        CBkScene* raw = scene.get();
        Movie().bkScenes.push_back(std::move(scene));
        return raw;
    }
    // Like AddBkScene, this bypasses the undo history and leaves ownership with the movie. The new
    // scene goes to the end, so MainScene still returns the first one.
    CScene* AddScene(const std::string& name) {
        auto scene = std::make_unique<CScene>(&Movie());
        scene->name = name;
        CScene* raw = scene.get();
        Movie().scenes.push_back(std::move(scene));
        return raw;
    }
    CScene* MainScene() { return Movie().scenes.front().get(); }
    // Writes 2205 equal samples at a rate of 11025, a fifth of a second of sound. The stream is a
    // temporary and closes at the end of its statement, so the file is complete before its path is
    // returned.
    std::string WriteWave(const std::string& name) {
        const auto path = Folder() / name;
        const std::vector<std::uint8_t> bytes = test_support::MakePcmWave(std::vector<std::int16_t>(2205, 1000), 11025);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    // The panel is declared last and so destroyed first, which keeps the message and output
    // recorders alive for as long as it may use them.
    canvas_test::RecordingMessages messages;
    RecordingPane pane;
    std::unique_ptr<CPropertiesPanelWnd> panel;
};

// ------------------------------------------------------------ movie page

TEST_F(MoviePagesTest, TheMovieTabShowsThePropertiesPageOnlyInAnOrdinaryDocument) {
    CMoviePropertiesPage* page = MoviePage();
    ASSERT_NE(page, nullptr);
    CPageTabCtrl* tabs = panel->GetContainer(kTabMovie);
    ASSERT_EQ(tabs->GetItemCount(), 1);
    // These are the values of a new document before any edit; later tests count on the width of
    // 400 and the rate of 24 being different from what they type.
    EXPECT_EQ(page->GetRateEdit()->text(), "24");
    EXPECT_EQ(page->GetWidthEdit()->text(), "400");
    EXPECT_EQ(page->GetSoundList()->currentText(), "None");
    EXPECT_FALSE(page->GetStartSceneList()->isEnabled());
}

TEST_F(MoviePagesTest, WidthThenHeightAreOneStepAndRepaintTheStage) {
    CMoviePropertiesPage* page = MoviePage();
    ASSERT_NE(page, nullptr);
    edit_test::SignalRecorder fired({"ChangeMovieProperties"});
    // The helper leaves the edit in force when it is done, as the checks after it read the new
    // values.
    CheckUndoRedoOf([&] {
        Type(page->GetWidthEdit(), "500");
        Type(page->GetHeightEdit(), "350");
    });
    // Width and height are committed by separate Enter presses, yet the second joins the first.
    // One undo therefore takes back both the 500 and the 350.
    EXPECT_EQ(History(), 1u);
    EXPECT_FALSE(fired.Take().empty());
    EXPECT_EQ(Movie().width, 500);
    EXPECT_EQ(Movie().height, 350);
    EXPECT_EQ(page->GetWidthEdit()->text(), "500");
}

TEST_F(MoviePagesTest, RateAloneChangesNoStageAndOutOfRangeRatesApplyNothing) {
    CMoviePropertiesPage* page = MoviePage();
    ASSERT_NE(page, nullptr);
    edit_test::SignalRecorder fired({"ChangeMovieProperties"});
    CheckUndoRedoOf([&] { Type(page->GetRateEdit(), "30"); });
    EXPECT_FLOAT_EQ(Movie().frameRate, 30.0f);
    EXPECT_TRUE(fired.Take().empty()) << "a frame rate alone repaints nothing";
    // One value lies below the accepted range and one above it. A refused rate must leave both the
    // saved document and the number of undo steps as they were.
    for (const char* bad : {"0.001", "121"}) {
        const auto before = Snapshot();
        const std::size_t steps = History();
        Type(page->GetRateEdit(), bad);
        EXPECT_EQ(History(), steps) << bad;
        EXPECT_EQ(Snapshot(), before) << bad;
        // Empties the recorded messages so that those of one refused rate do not pile up with the
        // next.
        messages.Take();
    }
}

TEST_F(MoviePagesTest, ColourChangeIsOneStepThatRepaints) {
    CMoviePropertiesPage* page = MoviePage();
    ASSERT_NE(page, nullptr);
    edit_test::SignalRecorder fired({"ChangeMovieProperties"});
    CheckUndoRedoOf([&] {
        page->GetColorButton()->SetColor(0x00336699, 255);
        // Setting the button's colour from code is not a user's choice, so the test calls the
        // page's handler itself to commit it.
        page->OnColorChanged();
    });
    EXPECT_EQ(Movie().backgroundColor, 0x336699);
    EXPECT_FALSE(fired.Take().empty());
}

TEST_F(MoviePagesTest, SetAsDefaultShapesTheNextNewDocument) {
    CMoviePropertiesPage* page = MoviePage();
    ASSERT_NE(page, nullptr);
    // Unlike Type, setText sends no Enter. The values stand only in the fields, and OnSetAsDefault
    // has to take them from there and not from the movie.
    page->GetRateEdit()->setText("12");
    page->GetWidthEdit()->setText("640");
    page->GetHeightEdit()->setText("480");
    page->GetColorButton()->SetColor(0x00112233, 255);
    const auto before = Snapshot();
    page->OnSetAsDefault();
    EXPECT_EQ(Snapshot(), before) << "the movie is not changed";
    // The profile holds the rate as text with a trailing point, so 12 is stored as "12." and has
    // to be read back as 12 by the new document below.
    EXPECT_EQ(GetAppProfile().GetProfileString("Movie", "Frame Rate", ""), "12.");
    EXPECT_EQ(GetAppProfile().GetProfileInt("Movie", "Set Default", 0), 1);
    NewDocument();
    EXPECT_FLOAT_EQ(Movie().frameRate, 12.0f);
    EXPECT_EQ(Movie().width, 640);
    EXPECT_EQ(Movie().height, 480);
    EXPECT_EQ(Movie().backgroundColor, 0x112233);
}

TEST_F(MoviePagesTest, PreloadersListFromTheFolderAndAGoneOneShowsNone) {
    const auto folder = Folder() / "Preloaders";
    fs::create_directories(folder);
    // The files are made out of alphabetical order and with other extensions among them, so the
    // list has to both sort and filter.
    for (const char* name : {"b-bar.zvm", "a-dots.zvm", "b-bar.swf", "readme.txt"}) std::ofstream(folder / name) << "x";
    // The folder is set before the page is fetched, so that the page fills its list from it.
    SetPreloaderFolder(folder.string());
    CMoviePropertiesPage* page = MoviePage();
    ASSERT_NE(page, nullptr);
    QComboBox* list = page->GetPreloaderList();
    // Three entries are "None" and the two .zvm files. In sorted order a-dots.zvm gets index 1 and
    // b-bar.zvm index 2; the .swf and .txt files are left out.
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(1), "a-dots.zvm");
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_FALSE(page->GetPreviewButton()->isEnabled());
    CheckUndoRedoOf([&] {
        list->setCurrentIndex(2);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // test emits it by hand to make the page commit.
        emit list->activated(2);
    });
    EXPECT_EQ(Movie().preloader, "b-bar.zvm");
    // The movie stores the bare .zvm name, while Preview opens the .swf file of the same base name
    // in the preloader folder.
    EXPECT_EQ(page->GetPreviewPath(), (folder / "b-bar.swf").string());
    // A stored name that the folder no longer holds selects "None"; Preview
    // builds no path from it.
    Movie().preloader = "../../etc/passwd";
    page->Refresh();
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(page->GetPreviewPath(), "");
}

TEST_F(MoviePagesTest, ABrowsedSoundIsOneStepAndUndoRestoresListAndSound) {
    CMoviePropertiesPage* page = MoviePage();
    ASSERT_NE(page, nullptr);
    // A file that is no sound changes nothing.
    const auto bad = Folder() / "bad.wav";
    std::ofstream(bad) << "not a wave";
    const auto before = Snapshot();
    EXPECT_FALSE(page->ImportSound(bad.string()));
    EXPECT_EQ(messages.Take(), std::vector<std::string>{"Failed to import this file."});
    EXPECT_EQ(Snapshot(), before);
    // Only "None" is listed, so the failed import left no entry behind.
    EXPECT_EQ(page->GetSoundList()->count(), 1);

    // An ASSERT inside a lambda leaves only the lambda, not the test. The null check after it is
    // what stops the test before the sound is used.
    CheckUndoRedoOf([&] { ASSERT_TRUE(page->ImportSound(WriteWave("tone.wav"))); });
    ASSERT_NE(Movie().movieSound, nullptr);
    EXPECT_EQ(Movie().movieSound->soundInfo->sound->name, "tone.wav");
    EXPECT_EQ(page->GetSoundList()->currentText(), "tone.wav");
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Movie().movieSound, nullptr);
    EXPECT_EQ(page->GetSoundList()->count(), 1) << "the imported sound leaves the list";
    // The redo brings the sound back, because the loop settings below need one to act on.
    ASSERT_TRUE(Manager().Redo());

    // The loop settings merge with the sound's step; another sound is a new one.
    const std::size_t steps = History();
    page->GetLoopCheck()->click();
    // After the undo and redo the loop click opens a step of its own, and the count typed next
    // joins that step. So the total stays at steps + 1 until "None" is chosen, which makes it
    // steps + 2.
    EXPECT_EQ(History(), steps + 1);
    EXPECT_TRUE(Movie().movieSound->soundInfo->hasLoops);
    Type(page->GetLoopCountEdit(), "5");
    EXPECT_EQ(History(), steps + 1);
    EXPECT_EQ(Movie().movieSound->soundInfo->loopCount, 5);
    page->GetSoundList()->setCurrentIndex(0);
    emit page->GetSoundList()->activated(0);
    EXPECT_EQ(History(), steps + 2);
    EXPECT_EQ(Movie().movieSound, nullptr);
}

TEST_F(MoviePagesTest, ASavedDocumentReopensWithThePageValues) {
    CMoviePropertiesPage* page = MoviePage();
    ASSERT_NE(page, nullptr);
    Type(page->GetRateEdit(), "30");
    Type(page->GetWidthEdit(), "550");
    const std::string path = (Folder() / "saved.zva").string();
    ASSERT_TRUE(doc->OnSaveDocument(path));
    // A fresh document in between makes sure that the values checked below come from the file and
    // not from the movie that was edited.
    NewDocument();
    ASSERT_TRUE(doc->OnOpenDocument(path));
    EXPECT_FLOAT_EQ(Movie().frameRate, 30.0f);
    EXPECT_EQ(Movie().width, 550);
    page = MoviePage();
    // Refresh makes the fields show the reopened document before the text is read.
    page->Refresh();
    EXPECT_EQ(page->GetRateEdit()->text(), "30");
}

// ------------------------------------------------------------ album page

class AlbumPageTest : public MoviePagesTest {
protected:
    void SetUp() override {
        MoviePagesTest::SetUp();
        ASSERT_TRUE(doc->SetTemplateParameters(CTemplateInfo::kAlbum));
        // Both pages are built directly and not taken from the panel, so the tests can hold the
        // album page and the movie page side by side. Neither follows the other by itself here; a
        // test refreshes the one it wants to read.
        album = std::make_unique<CAlbumFlipPropertyPage>();
        album->resize(600, 200);
        album->show();
        album->Refresh();
        movie = std::make_unique<CMoviePropertiesPage>();
        movie->resize(600, 200);
        movie->show();
        movie->Refresh();
    }
    void TearDown() override {
        // The pages are destroyed before the base class takes down the panel, the sinks and the
        // document.
        album.reset();
        movie.reset();
        MoviePagesTest::TearDown();
    }
    // The cast result is used without a check, so this is valid only while the document has its
    // album template, which SetUp asserts.
    CAlbumFlipInfo& Info() { return *dynamic_cast<CAlbumFlipInfo*>(doc->GetTemplateInfo()); }
    std::unique_ptr<CAlbumFlipPropertyPage> album;
    std::unique_ptr<CMoviePropertiesPage> movie;
};

TEST_F(AlbumPageTest, PageSizeGivesTheAlbumStageAndTheMovieWidthRange) {
    CheckUndoRedoOf([&] {
        Type(album->GetPageWidthEdit(), "300");
        Type(album->GetPageHeightEdit(), "400");
    });
    EXPECT_EQ(History(), 1u) << "two size commits are one step";
    EXPECT_EQ(Movie().width, 300);
    // The movie keeps the size of one page, while the album info gives the whole stage. Two pages
    // of 300 make 600 and the stage is 700 wide; a page height of 400 gives a stage 520 high.
    EXPECT_EQ(Info().GetPageWidth(), 700);
    EXPECT_EQ(Info().GetPageHeight(), 520);
    movie->Refresh();
    EXPECT_EQ(movie->GetWidthEdit()->text(), "700");
    EXPECT_FALSE(movie->GetSoundList()->isEnabled());
    // 650 is more than the 600 of two bare pages but less than the stage width of 700 that goes
    // with them, and it is refused.
    Type(movie->GetWidthEdit(), "650");
    EXPECT_EQ(Info().GetPageWidth(), 700) << "the album stage cannot be narrower than two pages";
    messages.Take();
    // isHidden tells whether the widget itself was hidden, whatever the state of its parents, so
    // it shows that the page turned the password controls off.
    EXPECT_TRUE(album->GetPasswordEdit()->isHidden());
    EXPECT_TRUE(album->GetPasswordCheck()->isHidden());
}

TEST_F(AlbumPageTest, UncheckingLoopAppliesOneOnlyWhenTheCountWasOther) {
    // The album's edits follow each other into one step.
    CheckUndoRedoOf([&] {
        ASSERT_TRUE(album->ImportSound(WriteWave("album.wav")));
        album->GetLoopCheck()->click();
        Type(album->GetLoopCountEdit(), "5");
        EXPECT_EQ(Info().GetSoundLoops(), 5);
        // Unchecking while the count is 5 sets it back to 1. The import, both clicks and the typed
        // count all join into the one step counted below.
        album->GetLoopCheck()->click();
    });
    EXPECT_EQ(History(), 1u);
    ASSERT_NE(Info().backgroundSound, nullptr);
    EXPECT_EQ(Info().GetSoundLoops(), 1) << "unchecking at 5 applies 1";
    const auto before = Snapshot();
    const std::size_t steps = History();
    // The count is 1 by now, so neither checking nor unchecking changes the document, and no step
    // is added for either click.
    album->GetLoopCheck()->click();
    album->GetLoopCheck()->click();
    EXPECT_EQ(Snapshot(), before) << "unchecking at 1 applies nothing";
    EXPECT_EQ(History(), steps);
}

TEST_F(AlbumPageTest, CreateIndexIsWrittenBackOnUndo) {
    EXPECT_TRUE(album->GetIndexCheck()->isChecked());
    album->GetIndexCheck()->click();
    // This setting is kept in the application profile, not in the document, so a snapshot would
    // not show it. Each read passes the opposite of the expected value as its default, so a
    // missing entry fails the check instead of passing by luck.
    EXPECT_EQ(GetAppProfile().GetProfileInt("Flip Album", "CreateIndex", 1), 0);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(GetAppProfile().GetProfileInt("Flip Album", "CreateIndex", 0), 1);
    ASSERT_TRUE(Manager().Redo());
    EXPECT_EQ(GetAppProfile().GetProfileInt("Flip Album", "CreateIndex", 1), 0);
}

// ------------------------------------------------------------ scene page

TEST_F(MoviePagesTest, SceneNamesAreCheckedAgainstEveryOtherScene) {
    AddScene("Second");
    AddBkScene("Sky");
    CScenePropertiesPage* page = ScenePage();
    ASSERT_NE(page, nullptr);
    // Names are trimmed and compared without regard to case, against main and background scenes
    // alike: "second" clashes with Second, and " SKY " with the background scene Sky. A name of
    // blanks only counts as no name.
    const struct {
        const char* typed;
        const char* message;
    } cases[] = {{"   ", "Please enter the scene name."},
                 {"second", "Another scene with the name you specified already exists."},
                 {" SKY ", "Another scene with the name you specified already exists."}};
    for (const auto& c : cases) {
        const auto before = Snapshot();
        Type(page->GetNameEdit(), c.typed);
        EXPECT_EQ(messages.Take(), std::vector<std::string>{c.message}) << c.typed;
        EXPECT_EQ(Snapshot(), before) << c.typed;
    }
    // A free name is stored without its outer blanks, so "  Intro " becomes "Intro".
    CheckUndoRedoOf([&] { Type(page->GetNameEdit(), "  Intro "); });
    EXPECT_EQ(MainScene()->name, "Intro");
}

TEST_F(MoviePagesTest, TheFrameMaximumLeavesRoomForTheOtherScenes) {
    // All scenes together may have 65535 frames. The others' 100 + 200 leave 65235; 40000 + 30000
    // is already over the limit and gives 0, not a negative number.
    const struct {
        int first, second, maximum;
    } cases[] = {{40000, 30000, 0}, {100, 200, 65235}};
    for (const auto& c : cases) {
        // Each case starts from a new document, or the scenes added by the case before would count
        // too.
        NewDocument();
        AddScene("A")->totalFrames = c.first;
        AddScene("B")->totalFrames = c.second;
        CScenePropertiesPage* page = ScenePage();
        page->Refresh();
        EXPECT_EQ(page->GetFrameMaximum(), c.maximum);
        // The page and the rule function must agree, since one shows the limit that the other
        // works out.
        EXPECT_EQ(SceneFrameMaximum(Movie(), MainScene()), c.maximum);
    }
}

TEST_F(MoviePagesTest, SpecifyTotalFramesAndTheUpDownStopAtTheMaximum) {
    // The other scene takes 65530 of the 65535 frames, so 5 are left for the main scene.
    AddScene("A")->totalFrames = 65530;
    CScenePropertiesPage* page = ScenePage();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->GetFrameEdit()->isEnabled());
    CheckUndoRedoOf([&] { page->GetSpecifyCheck()->click(); });
    // Checking the box gives the scene a fixed total that starts at 1; a total of -1 stands for a
    // scene without one.
    EXPECT_EQ(MainScene()->totalFrames, 1);
    // The scene's frame counts follow each other into one step.
    const std::size_t steps = History();
    for (int i = 0; i < 3; ++i) page->GetUpButton()->click();
    EXPECT_EQ(MainScene()->totalFrames, 4);
    EXPECT_EQ(History(), steps) << "the clicks join the step";
    // From 4 only the first of these ten clicks has an effect, and the rest stop at 5.
    for (int i = 0; i < 10; ++i) page->GetUpButton()->click();
    EXPECT_EQ(MainScene()->totalFrames, 5) << "65530 + 5 frames is the most the export takes";
    EXPECT_EQ(page->GetFrameEdit()->text(), "5");
    page->GetSpecifyCheck()->click();
    EXPECT_EQ(MainScene()->totalFrames, -1);
    ASSERT_TRUE(Manager().Undo());
    // Every change since the box was checked joined one step, which began at -1 and also ended at
    // -1. Undo and redo of that step therefore both leave -1.
    EXPECT_EQ(MainScene()->totalFrames, -1);
    ASSERT_TRUE(Manager().Redo());
    EXPECT_EQ(MainScene()->totalFrames, -1);
}

TEST_F(MoviePagesTest, ALinkChangedOnlyInCaseRunsNothing) {
    MainScene()->linkUrl = "http://example.com/";
    CScenePropertiesPage* page = ScenePage();
    ASSERT_NE(page, nullptr);
    // setEditText changes the field without committing it. The test then calls the focus handler
    // directly, so it does not depend on window focus.
    page->GetUrlCombo()->setEditText("HTTP://EXAMPLE.COM/");
    const std::size_t steps = History();
    page->OnUrlFocusLost();
    EXPECT_EQ(History(), steps);
    CheckUndoRedoOf([&] {
        page->GetUrlCombo()->setEditText("http://example.org/");
        page->OnUrlFocusLost();
    });
    EXPECT_EQ(MainScene()->linkUrl, "http://example.org/");
}

// ------------------------------------------------------------ auxiliary scenes

std::vector<std::string> Texts(const QListWidget* list) {
    std::vector<std::string> out;
    // Rows are read from top to bottom, so comparing the result also checks their order.
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
}

TEST_F(MoviePagesTest, TheOwnEntryStaysAndTheListCommitsInOrder) {
    CBkScene* first = AddBkScene("First");
    CBkScene* second = AddBkScene("Second");
    CSceneBkgrndPage* page = AuxPage();
    ASSERT_NE(page, nullptr);
    QListWidget* used = page->GetUsedList();
    QListWidget* available = page->GetAvailableList();
    const std::string own = MainScene()->name;
    // The scene's own entry is shown by its name but stored as a null pointer in usedBkScenes. Its
    // place in the list is its place among the background scenes.
    EXPECT_EQ(Texts(used), std::vector<std::string>{own});
    used->setCurrentRow(0);
    EXPECT_FALSE(page->GetRemoveButton()->isEnabled());
    EXPECT_FALSE(page->GetUpButton()->isEnabled());
    EXPECT_FALSE(page->GetDownButton()->isEnabled());
    // The handler is called although its button is disabled, to show that it refuses to remove the
    // own entry by itself.
    page->OnRemove();
    EXPECT_EQ(Texts(used), std::vector<std::string>{own});

    CheckUndoRedoOf([&] {
        available->setCurrentRow(0);
        page->OnAdd();
        // Row 0 is right both times, because First leaves the available list when it is added and
        // Second moves up.
        available->setCurrentRow(0);
        page->OnAdd();
        used->setCurrentRow(0);
        // The list is own, First, Second at this point. Moving the own entry down one place gives
        // First, own, Second, which is stored as first, null, second.
        page->OnMoveDown();
    });
    EXPECT_EQ(MainScene()->usedBkScenes, (std::vector<CBkScene*>{first, nullptr, second}));

    // Removed, First comes back into the available list, selected.
    used->setCurrentRow(0);
    page->OnRemove();
    EXPECT_EQ(Texts(available), std::vector<std::string>{"First"});
    EXPECT_EQ(available->currentRow(), 0);
    EXPECT_EQ(MainScene()->usedBkScenes, (std::vector<CBkScene*>{nullptr, second}));
}

TEST_F(MoviePagesTest, UndoOfTheListActsOnItsSceneWhicheverIsCurrent) {
    CBkScene* sky = AddBkScene("Sky");
    CScene* other = AddScene("Other");
    CScene* main = MainScene();
    // The command is given only the list and takes the scene that is current when it executes,
    // here the main scene.
    ASSERT_TRUE(Manager().Execute(std::make_unique<CSetSceneBkScenesCommand>(std::vector<CBkScene*>{nullptr, sky})));
    // With another scene current, an undo that looked up the current scene again would change the
    // wrong one.
    Movie().SetCurrentScene(other, false);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(main->usedBkScenes, std::vector<CBkScene*>{nullptr});
    EXPECT_EQ(other->usedBkScenes, std::vector<CBkScene*>{nullptr}) << "the current scene is left alone";
    ASSERT_TRUE(Manager().Redo());
    EXPECT_EQ(main->usedBkScenes, (std::vector<CBkScene*>{nullptr, sky}));
    EXPECT_EQ(other->usedBkScenes, std::vector<CBkScene*>{nullptr});
}

TEST_F(MoviePagesTest, TheBackgroundScenePageListsItsUsersOnceAndRefusesAMainSceneName) {
    CBkScene* sky = AddBkScene("Sky");
    CBkScene* alone = AddBkScene("Alone");
    // Sky is used twice by the main scene but must be listed once, and the null entries must not
    // appear as users.
    MainScene()->usedBkScenes = {nullptr, sky, sky};
    AddScene("Other")->usedBkScenes = {sky, nullptr};
    Movie().SetCurrentScene(sky, false);
    auto* page = Show<CBkScenePropertyPage>(3, kPageAuxSceneProperties);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Texts(page->GetSceneList()), (std::vector<std::string>{MainScene()->name, "Other"}));
    const auto before = Snapshot();
    // The typed name differs from the main scene "Other" only in case, which is enough to refuse
    // it for a background scene.
    Type(page->GetNameEdit(), "other");
    EXPECT_EQ(messages.Take(), std::vector<std::string>{"Another scene with the name you specified already exists."});
    EXPECT_EQ(Snapshot(), before);
    Movie().SetCurrentScene(alone, false);
    page->Refresh();
    EXPECT_TRUE(Texts(page->GetSceneList()).empty());
}

// ------------------------------------------------------------ actions page

class ActionPageTest : public MoviePagesTest {
protected:
    CActionPage* InstancePage(CInstance* instance) {
        auto* page = Show<CActionPage>(5, kPageObjectActions);
        if (!page) {
            // Without a selection context the panel shows no Object tab; the
            // page is the factory's.
            owned = std::make_unique<CActionPage>();
            owned->resize(500, 200);
            owned->show();
            page = owned.get();
        }
        page->SetInstance(instance);
        return page;
    }
    // Holds the page that InstancePage builds itself, since the panel does not own that one. It
    // stays null when the page came from the panel.
    std::unique_ptr<CActionPage> owned;
    void TearDown() override {
        // The page is released before the base class takes down the document and the instance it
        // shows.
        owned.reset();
        MoviePagesTest::TearDown();
    }
};

// Text as the user leaves it in the editor, then the editor's commit.
void Commit(CActionPage* page, const std::string& text) {
    page->GetEditor()->SetAllText(text);
    // The text is put in by code and not typed, so the modified flag is set by hand before the
    // commit.
    page->GetEditor()->GetDocument()->SetModifiedFlag(true);
    page->GetEditor()->CommitText();
}

TEST_F(ActionPageTest, CodeForPressIsOneStepAndUndoShowsTheOldBody) {
    CInstance* button = AddInstances({"b"})[0];
    // Bodies go with the event names by position: the first event gets none, and "press", at index
    // 1, gets the old code.
    button->actionScript = GenerateEventScript(ButtonEventNames(), {"", "old();"});
    CActionPage* page = InstancePage(button);
    // The page opens on the first event that has code, so it skips the empty event 0. In the list,
    // image 1 marks an event with code and image 0 one without.
    EXPECT_EQ(page->GetCurrentEvent(), 1);
    EXPECT_EQ(page->GetEditor()->GetAllText(), "old();");
    EXPECT_EQ(page->GetEventList()->GetItemImage(1), 1);
    EXPECT_EQ(page->GetEventList()->GetItemImage(0), 0);
    const std::size_t steps = History();
    CheckUndoRedoOf([&] { Commit(page, "new();"); });
    EXPECT_EQ(History(), steps + 1);
    EXPECT_EQ(ExtractEventBody(button->actionScript, "press"), "new();");
    // Undo shows "press" again with its old body; redo the new one.
    page->GetEventList()->setCurrentRow(3);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(page->GetCurrentEvent(), 1);
    EXPECT_EQ(page->GetEditor()->GetAllText(), "old();");
    ASSERT_TRUE(Manager().Redo());
    EXPECT_EQ(page->GetEditor()->GetAllText(), "new();");
    // The mark of the current event follows the editor at once: blanks are
    // no code.
    page->GetEditor()->SetAllText("  \n ");
    EXPECT_EQ(page->GetEventList()->GetItemImage(1), 0);
}

TEST_F(ActionPageTest, RecordsForAnotherObjectOrModeChangeNothing) {
    std::vector<CInstance*> two = AddInstances({"a", "b"});
    two[0]->actionScript = GenerateEventScript(ButtonEventNames(), {"mine();"});
    CActionPage* page = InstancePage(two[0]);
    // The model is emptied behind the page's back. If a record below made the page reload, the
    // editor would go blank, so the text still being there shows that the record was ignored.
    two[0]->actionScript.clear();
    // One record has the right mode but another instance; the other has the scene mode and a
    // scene. Both name an event other than the current one, so a wrong reaction would also show in
    // GetCurrentEvent.
    for (const CUpdateActionRecord record : {CUpdateActionRecord{0, two[1], 2}, CUpdateActionRecord{1, MainScene(), 1}}) {
        FireNamedSignal("UpdateAction", static_cast<long>(reinterpret_cast<std::intptr_t>(&record)));
        EXPECT_EQ(page->GetEditor()->GetAllText(), "mine();");
        EXPECT_EQ(page->GetCurrentEvent(), 0);
    }
}

TEST_F(ActionPageTest, SceneCommitsAreOneCompositeStepAndClearAllEmptiesEveryEvent) {
    MainScene()->exitScript = "bye();";
    CActionPage* page = SceneActions();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->IsSceneMode());
    // Only the exit script has code, so the page opens on event 1 and the test has to select event
    // 0 to write the enter script.
    EXPECT_EQ(page->GetCurrentEvent(), 1);
    page->GetEventList()->setCurrentRow(0);
    CheckUndoRedoOf([&] { Commit(page, "hello();"); });
    EXPECT_EQ(MainScene()->enterScript, "hello();");
    EXPECT_EQ(LastStep()->GetType(), 184);
    // Clear All empties both scene scripts in one undoable edit, and the page then falls back to
    // event 0.
    CheckUndoRedoOf([&] { page->OnClearAll(); });
    EXPECT_EQ(MainScene()->enterScript, "");
    EXPECT_EQ(MainScene()->exitScript, "");
    EXPECT_EQ(page->GetCurrentEvent(), 0);
}

TEST_F(ActionPageTest, TheCodeTemplatesInsertAtTheCaret) {
    CActionPage* page = SceneActions();
    ASSERT_NE(page, nullptr);
    page->OnCodeTemplate(kCodeTemplateStop);
    EXPECT_EQ(page->GetEditor()->GetAllText(), "_root.stop();");
    // Templates insert at the caret and do not replace the text, so the editor is emptied before
    // each one to compare a single insertion.
    page->GetEditor()->SetAllText("");
    AddScene("Second");
    AddBkScene("Sky");
    std::vector<std::string> listed;
    // The answer is set up before the template is run, because that call returns only once the
    // dialog is closed. For the same reason the lambda may hold references to local variables.
    OnNextDialog<CGotoSceneDlg>([&](CGotoSceneDlg* dialog) {
        for (int i = 0; i < dialog->GetSceneCombo()->count(); ++i)
            listed.push_back(dialog->GetSceneCombo()->itemText(i).toStdString());
        dialog->accept();
    });
    page->OnCodeTemplate(kCodeTemplateGotoScene);
    // Accepting without choosing a scene still inserts the call, with an empty name.
    EXPECT_EQ(page->GetEditor()->GetAllText(), "_root.gotoAndPlay(\"\");");
    EXPECT_EQ(listed, (std::vector<std::string>{MainScene()->name, "Second"})) << "the main scenes only";
    page->GetEditor()->SetAllText("");
    OnNextDialog<CGotoSceneDlg>([](CGotoSceneDlg* dialog) {
        dialog->GetSceneCombo()->setCurrentIndex(1);
        dialog->accept();
    });
    page->OnCodeTemplate(kCodeTemplateGotoScene);
    EXPECT_EQ(page->GetEditor()->GetAllText(), "_root.gotoAndPlay(\"Second\");");
    page->GetEditor()->SetAllText("");
    OnNextDialog<COpenUrlDlg>([](COpenUrlDlg* dialog) {
        dialog->GetUrlCombo()->setEditText("  http://example.com/ ");
        dialog->GetTargetCombo()->setEditText(" _blank  ");
        dialog->accept();
    });
    page->OnCodeTemplate(kCodeTemplateOpenUrl);
    // The blanks around the address and the target typed in the dialog are trimmed before they go
    // into the code.
    EXPECT_EQ(page->GetEditor()->GetAllText(), "_root.getURL(\"http://example.com/\", \"_blank\");");
}

TEST_F(ActionPageTest, CheckSyntaxSaysNoErrorOrListsTheLines) {
    CActionPage* page = SceneActions();
    ASSERT_NE(page, nullptr);
    page->OnCheckSyntax();
    EXPECT_TRUE(messages.Take().empty());
    page->GetEditor()->SetAllText("stop();");
    page->OnCheckSyntax();
    EXPECT_TRUE(messages.Take().empty()) << "a clean check is reported in the Output pane, not a box";
    // The whole text is compared, so nothing from the earlier check of the empty editor may be
    // left in the pane.
    EXPECT_EQ(pane.text, "No error found.\n");
    page->GetEditor()->SetAllText("a = 1;\nb = = ;\n");
    page->OnCheckSyntax();
    EXPECT_TRUE(messages.Take().empty()) << "errors go to the Output pane, not a box";
    EXPECT_NE(pane.text.find("line2: "), std::string::npos) << pane.text;
}

TEST_F(ActionPageTest, ALockedInstanceDisablesEveryControlUntilUnlocked) {
    CInstance* button = AddInstances({"b"})[0];
    button->locked = 1;
    CActionPage* page = InstancePage(button);
    EXPECT_FALSE(page->GetEventList()->isEnabled());
    EXPECT_FALSE(page->GetClearAllButton()->isEnabled());
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(page->GetButton(i)->isEnabled()) << i;
    EXPECT_FALSE(page->GetEditor()->isEnabled());
    button->locked = 0;
    // Writing the locked field directly tells nobody, so the test fires the signal that makes the
    // page look at the instance again.
    FireNamedSignal("LockObject", static_cast<long>(reinterpret_cast<std::intptr_t>(button)));
    EXPECT_TRUE(page->GetEditor()->isEnabled());
    EXPECT_TRUE(page->GetButton(4)->isEnabled());
}

TEST_F(ActionPageTest, AComponentListsItsOwnEventsAndOneWithoutEventsIgnoresCommits) {
    auto* component = new CComponentElement;
    // The parentheses in "change(x)" have a meaning in regular expressions, so this name shows
    // whether event names are matched as plain text.
    component->events = {"click", "change(x)"};
    Symbols().AddRef(component);
    CInstance* placed = AddInstance(component, 0, "c");
    placed->actionScript = GenerateEventScript({"click", "change(x)"}, {"", "go();"}, true);
    CActionPage* page = InstancePage(placed);
    EXPECT_EQ(page->GetEvents().GetNames(), (std::vector<std::string>{"click", "change(x)"}));
    EXPECT_EQ(page->GetEditor()->GetAllText(), "go();") << "a name with pattern characters is read as spelt";
    // Read as a pattern, each dot would match a parenthesis and "change.x." would find
    // "change(x)". As plain text it finds nothing.
    EXPECT_EQ(ExtractEventBody(placed->actionScript, "change.x.", true), "") << "and matches only itself";
    component->events.clear();
    // The instance is set again so that the page reads the component's events, which are now
    // empty. With no event there is no current index, and a commit has nowhere to go.
    page->SetInstance(placed);
    EXPECT_EQ(page->GetCurrentEvent(), -1);
    const auto before = Snapshot();
    Commit(page, "lost();");
    EXPECT_EQ(Snapshot(), before);
}

// ------------------------------------------------------------ small dialogs

TEST_F(MoviePagesTest, ClassPathTakesAnExistingFolderOnly) {
    CDlgAddClassPath dialog(".");
    // The dialog is shown and not executed, so accept can be called straight away and its result
    // read without a nested event loop.
    dialog.show();
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetPath(), ".");
    CDlgAddClassPath missing((Folder() / "no-such-folder").string());
    missing.show();
    missing.accept();
    EXPECT_TRUE(missing.isVisible()) << "the dialog stays open";
    EXPECT_EQ(messages.Take(), std::vector<std::string>{"Please select a folder."});
}

TEST_F(MoviePagesTest, ACommentOfMoreThan256CharactersIsRefused) {
    CDlgComment dialog("old");
    dialog.show();
    dialog.GetEdit()->setPlainText(QString(300, QLatin1Char('c')));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(messages.Take().size(), 1u);
    // Exactly 256 characters are still accepted; 300 were refused above, and the dialog stayed
    // open for another try.
    dialog.GetEdit()->setPlainText(QString(256, QLatin1Char('c')));
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.GetComment(), std::string(256, 'c'));
}

TEST_F(MoviePagesTest, SelectTextNeedsASelectionAndChangeButtonTextStartsOnKeep) {
    CDlgSelectTextChanging select({"One", "Two"});
    EXPECT_TRUE(select.GetOkButton()->isEnabled());
    select.GetList()->clearSelection();
    EXPECT_FALSE(select.GetOkButton()->isEnabled());
    select.GetList()->item(1)->setSelected(true);
    select.accept();
    EXPECT_EQ(select.GetText(), "Two");
    // The first round ends with the other choice set. The second checks that a new dialog still
    // starts on Keep and does not remember it.
    for (int round = 0; round < 2; ++round) {
        CDlgChangeButtonText change("Old");
        EXPECT_TRUE(change.GetKeepButton()->isChecked()) << round;
        EXPECT_EQ(change.GetTextEdit()->text(), "Old");
        change.GetAdjustButton()->setChecked(true);
        change.GetTextEdit()->setText("New");
        change.accept();
        EXPECT_TRUE(change.GetAdjustSize());
        EXPECT_EQ(change.GetText(), "New");
    }
}

TEST_F(MoviePagesTest, FixIeShowsTheScriptFileAndTheTag) {
    CIeFixDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Fix IE");
    EXPECT_EQ(dialog.GetScriptEdit()->toPlainText(),
              "theObjects = document.getElementsByTagName(\"object\");\nfor (var i = 0; i < theObjects.length; i++) {\n"
              "    theObjects[i].outerHTML = theObjects[i].outerHTML;\n}");
    EXPECT_EQ(dialog.GetTagEdit()->text(), "<script type=\"text/javascript\" src=\"iefix.js\"></script>");
    EXPECT_TRUE(dialog.GetScriptEdit()->isReadOnly());
    EXPECT_TRUE(dialog.GetTagEdit()->isReadOnly());
}

// The resource explorer's file page offers "&Comment..." for buttons and
// movie clips; a file that takes no comment says so and keeps the old one.
TEST_F(MoviePagesTest, TheFilePageCommentGoesThroughTheCommentDialog) {
    const auto button = Folder() / "b.zvb";
    const auto picture = Folder() / "p.zvs";
    // The extension alone makes this a button file for the page. Its content is not a real element
    // file, so a comment cannot be written into it later in the test.
    std::ofstream(button) << "not an element file";
    std::ofstream(picture) << "x";
    CResourceItemInfo buttonItem(button.string()), shapeItem(picture.string());
    buttonItem.SetComment("old");
    CResourceThumbFilePropertiesDialog buttonPage(buttonItem), shapePage(shapeItem);
    auto* comment = buttonPage.findChild<QPushButton*>(QStringLiteral("1603"));
    ASSERT_NE(comment, nullptr);
    EXPECT_FALSE(comment->isHidden());
    // Neither page is ever shown, so isVisible would be false for both buttons; isHidden still
    // tells the offered one from the one taken away.
    EXPECT_TRUE(shapePage.findChild<QPushButton*>(QStringLiteral("1603"))->isHidden());
    std::string shown;
    OnNextDialog<CDlgComment>([&](CDlgComment* dialog) {
        shown = dialog->GetEdit()->toPlainText().toStdString();
        dialog->reject();
    });
    // Rejecting the dialog gives false and writes nothing. What matters here is that the dialog
    // opened with the stored comment.
    EXPECT_FALSE(buttonPage.OnComment());
    EXPECT_EQ(shown, "old");
    OnNextDialog<CDlgComment>([](CDlgComment* dialog) {
        dialog->GetEdit()->setPlainText("new");
        dialog->accept();
    });
    // This time the dialog is accepted, but storing the comment fails. The result is false again,
    // with one message to the user, and the item keeps "old".
    EXPECT_FALSE(buttonPage.OnComment());
    EXPECT_EQ(messages.Take().size(), 1u);
    EXPECT_EQ(buttonItem.GetComment(), "old");
}

}  // namespace
