/*
 * Drives the script editor widget with real key, mouse, wheel and focus events, then checks its
 * text, byte styles, member list and parameter hint. The fixture fills the program-wide hint table
 * before each test, and the popups take their names from it as keys are typed into the view. Later
 * tests put the editor inside its action page and follow a script from a scene into the editor and
 * back, with output pane and help handler replaced by recorders. Those recorders are locals lent
 * by pointer to longer-lived places, so each test takes them back before they go. The last test
 * works on event script text alone.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/publish/compile/output_pane.h"
#include "Tessel/script/as_edit/code_hints.h"
#include "Tessel/ui/controls/window_services.h"
#include "Tessel/ui/script/action_page.h"
#include "Tessel/ui/script/as_view.h"
#include "Tessel/ui/script/member_list_box.h"
#include "Tessel/ui/shell/app_event_filter.h"
#include "Tessel/ui/ui_test_app.h"

namespace {

// A base class rather than a member, because bases are constructed before members: the application
// must exist before the fixture's view, a widget, is built.
struct AppFirst {
    AppFirst() { EnsureTestApp(); }
};

// Clears first, so a test starts from these three classes whatever ran before it. It returns void
// because ASSERT_TRUE needs that; a failed parse leaves this function but not SetUp, which goes on
// with a shorter table.
void LoadHints() {
    CCodeHintTable& table = GetProgramCodeHints();
    table.Clear();
    for (const char* text : {
             "class Global { function gotoAndPlay(scene, frame) // goes and plays\n function trace(value)\n }",
             "class MovieClip { var _x:Number; function gotoAndPlay(frame)\n function gotoAndStop(frame)\n"
             " function play()\n function stop()\n function NextPage()\n }",
             "class String { var length:Number; function charAt(index:Number)\n function concat(value)\n }",
         }) {
        // Each class text is parsed as a file of its own, and the table takes over its ownership.
        auto file = std::make_unique<CCodeHintFile>();
        ASSERT_TRUE(file->Parse(text));
        table.Add(std::move(file));
    }
}

class ScriptEditor : public ::testing::Test, private AppFirst {
protected:
    // The hints go in before any key can ask for them. Events are processed last, so that showing,
    // activation and focus have been handled before a test starts typing.
    void SetUp() override {
        InstallAppEventFilter({});
        LoadHints();
        view.resize(500, 300);
        view.show();
        view.activateWindow();
        view.setFocus();
        QApplication::processEvents();
    }
    // The hint window is looked up through a static function, not owned by the fixture, so one
    // left visible could reach into the next test.
    void TearDown() override {
        if (CCodeHintWnd* hint = CCodeHintWnd::Find()) hint->hide();
        GetProgramCodeHints().Clear();
    }
    CMemberListBox* List() { return CMemberListBox::Get(); }
    // An item can be current without being selected, so both are checked. An empty result means
    // nothing is selected, even when the list still has a current item.
    std::string Selected() {
        QListWidgetItem* item = List()->currentItem();
        return item && item->isSelected() ? item->text().toStdString() : std::string();
    }
    // Declared before the view, which keeps to its address: members are built in this order and
    // destroyed in reverse, so the document outlives the view.
    CASDoc document;
    CASView view{&document};
};

TEST_F(ScriptEditor, ColoursComeFromTheLexerStyles) {
    view.SetAllText("trace(\"a\"); // note\n/* open\nstill */ 0x1F Trace\n#include \"x\"");
    // Scintilla styles text as it is needed, so the whole range (0 to -1, the end) is styled now,
    // before any style is read.
    view.SendScintilla(QsciScintilla::SCI_COLOURISE, 0ul, -1l);
    // Scintilla positions count bytes. The script is plain ASCII, so line start plus column gives
    // the right byte.
    const auto styleAt = [&](int line, int column) {
        const long position = view.SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)) + column;
        return static_cast<int>(view.SendScintilla(QsciScintilla::SCI_GETSTYLEAT, static_cast<unsigned long>(position)));
    };
    // In the first line "trace" fills columns 0 to 4, the bracket is 5, the opening quote 6, and
    // the comment's slashes are 12 and 13.
    EXPECT_EQ(styleAt(0, 0), CASLexer::kKeyword);
    EXPECT_EQ(styleAt(0, 6), CASLexer::kString);
    EXPECT_EQ(styleAt(0, 5), CASLexer::kNormal);
    EXPECT_EQ(styleAt(0, 13), CASLexer::kComment);
    EXPECT_EQ(styleAt(2, 2), CASLexer::kComment);   // carried block comment
    EXPECT_EQ(styleAt(2, 9), CASLexer::kNumber);    // 0x1F
    // Keywords are matched by case: "trace" is one on the first line, "Trace" is not.
    EXPECT_EQ(styleAt(2, 14), CASLexer::kNormal);   // Trace
    EXPECT_EQ(styleAt(3, 1), CASLexer::kPreprocessor);
    auto* lexer = static_cast<CASLexer*>(view.lexer());
    EXPECT_EQ(lexer->color(CASLexer::kKeyword), QColor(0, 0, 255));
    EXPECT_EQ(lexer->color(CASLexer::kComment), QColor(0, 128, 0));
}

// Every byte's style and every line's carried state, after a load and after
// edits that restyle from the middle (a block comment opened and closed
// again), byte for byte as the lexer has always styled them.
TEST_F(ScriptEditor, StylesEveryByteAsBefore) {
    // The text mixes both kinds of line end, quotes escaped inside strings, and numbers of several
    // forms. Blocks 3, 10, 17, 24, 31 and 38 also hold a comment that runs over three lines, so
    // state has to be carried from line to line.
    std::string script;
    for (int i = 0; i < 40; ++i) {
        script += "#include \"part" + std::to_string(i) + ".as\"\r\n";
        script += "function f" + std::to_string(i) + "(a:Number, s:String) { // line " + std::to_string(i) + "\n";
        script += "\tvar x = 0x1F + " + std::to_string(i) + ".5e3; if (a > 2) { trace('q\\'s' + \"d\\\"q\"); }\n";
        script += i % 7 == 3 ? "\t/* opened here\n\t still open 12 \"x\"\n" : "\twhile (x--) gotoAndPlay(x);\n";
        script += i % 7 == 3 ? "\tclosed */ return s;\n" : "\t\n";
        script += "}\n\n";
    }
    view.SetAllText(script);
    view.SendScintilla(QsciScintilla::SCI_COLOURISE, 0ul, -1l);
    // Folds everything into one number by xor and multiply, wrapping at 64 bits, so the order of
    // the values counts as well as the values.
    const auto digest = [&] {
        std::uint64_t h = 1469598103934665603ull;
        auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
        const long length = view.SendScintilla(QsciScintilla::SCI_GETLENGTH);
        for (long k = 0; k < length; ++k)
            mix(static_cast<std::uint64_t>(view.SendScintilla(QsciScintilla::SCI_GETSTYLEAT, static_cast<unsigned long>(k))));
        const long lines = view.SendScintilla(QsciScintilla::SCI_GETLINECOUNT);
        for (long k = 0; k < lines; ++k)
            mix(0x100 + static_cast<std::uint64_t>(view.SendScintilla(QsciScintilla::SCI_GETLINESTATE, static_cast<unsigned long>(k))));
        // The end of the styled range is mixed in too, so styling that stops short changes the
        // digest.
        mix(static_cast<std::uint64_t>(view.SendScintilla(QsciScintilla::SCI_GETENDSTYLED)));
        return h;
    };
    const std::uint64_t loaded = digest();
    // A pinned value: changing the script above or the way the digest is mixed changes it just as
    // a lexer change does.
    EXPECT_EQ(loaded, 0x2c7ccf829945920full);
    // A comment opened on line 20 runs on to the next closing one.
    const long at = view.SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, 20ul);
    view.SendScintilla(QsciScintilla::SCI_INSERTTEXT, static_cast<unsigned long>(at), "/* ");
    // Styling resumes where Scintilla's valid styles end, not at 0, so the lexer has to pick up
    // from the state carried by the line before.
    view.SendScintilla(QsciScintilla::SCI_COLOURISE, static_cast<unsigned long>(view.SendScintilla(QsciScintilla::SCI_GETENDSTYLED)), -1l);
    EXPECT_EQ(digest(), 0x966c007c8645120cull);
    // Takes out the same three bytes, so styles, line states and styled end must all return to
    // what the load gave.
    view.SendScintilla(QsciScintilla::SCI_DELETERANGE, static_cast<unsigned long>(at), 3l);
    view.SendScintilla(QsciScintilla::SCI_COLOURISE, static_cast<unsigned long>(view.SendScintilla(QsciScintilla::SCI_GETENDSTYLED)), -1l);
    EXPECT_EQ(digest(), loaded);
}

TEST_F(ScriptEditor, AutoIndentsAfterBraces) {
    QTest::keyClicks(&view, "if (a) {");
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClicks(&view, "x();");
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClicks(&view, "}");
    // Return after the brace adds a tab, the next Return keeps it, and typing the closing brace
    // takes it away again.
    EXPECT_EQ(view.GetAllText(), "if (a) {\n\tx();\n}");
}

TEST_F(ScriptEditor, DotOpensTheListAndKeysDriveIt) {
    QTest::keyClicks(&view, "this.");
    ASSERT_TRUE(view.IsMemberListShown());
    // "NextPage" is left out outside template documents.
    EXPECT_EQ(List()->Texts(), (std::vector<std::string>{"_x", "gotoAndPlay", "gotoAndStop", "play", "stop"}));
    QTest::keyClicks(&view, "gotoAndS");
    // The keys go to the editor, and the list follows the word being typed. After the Backspace
    // below the word is "gotoAnd", which fits two entries, and the first of them is selected.
    EXPECT_EQ(Selected(), "gotoAndStop");
    QTest::keyClick(&view, Qt::Key_Backspace);
    EXPECT_TRUE(view.IsMemberListShown());
    EXPECT_EQ(Selected(), "gotoAndPlay");
    // Enter commits and is consumed.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_FALSE(view.IsMemberListShown());
    // The chosen name replaced the typed "gotoAnd", and Return left no line break behind.
    EXPECT_EQ(view.GetAllText(), "this.gotoAndPlay");

    // No match: a hot item, nothing selected; Enter then only closes.
    view.SetAllText("");
    QTest::keyClicks(&view, "this.plx");
    EXPECT_EQ(Selected(), "");
    // Item 3 is "play", counted from 0 in the order checked above: it stays hot although "plx" no
    // longer fits it.
    EXPECT_EQ(List()->GetHotItem(), 3);
    // Tab closes the list just as Enter would: with nothing selected it completes nothing and puts
    // no tab into the text.
    QTest::keyClick(&view, Qt::Key_Tab);
    EXPECT_FALSE(view.IsMemberListShown());
    EXPECT_EQ(view.GetAllText(), "this.plx");

    // Space commits and is typed; Escape cancels; Backspace past the word cancels.
    view.SetAllText("");
    QTest::keyClicks(&view, "this.st ");
    EXPECT_EQ(view.GetAllText(), "this.stop ");
    QTest::keyClicks(&view, "this.");
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(view.IsMemberListShown());
    QTest::keyClicks(&view, ".");
    view.SetAllText("this.");
    // Text set by the program opens no list by itself here: the caret is put after the dot and the
    // list is asked for. The word is still empty, so the Backspace removes the dot and the list
    // goes.
    view.SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    view.OnShowMemberList();
    ASSERT_TRUE(view.IsMemberListShown());
    QTest::keyClick(&view, Qt::Key_Backspace);
    EXPECT_FALSE(view.IsMemberListShown());
}

// The edited timeline's instances and template documents, as the program
// reports them.
class FakeContext : public IScriptEditContext {
public:
    // In the test below, kind 2 lists the Button class, kind 1 the MovieClip class, and 0, an
    // unknown name, shows no list.
    int FindInstanceKind(const std::string& name) const override {
        if (name == "btn1") return 2;
        return name == "Clip1" ? 1 : 0;
    }
    bool IsTemplateDocument() const override { return fromTemplate; }
    bool fromTemplate = false;
};

TEST_F(ScriptEditor, MemberListSourcesInstancesAndTemplates) {
    auto button = std::make_unique<CCodeHintFile>();
    ASSERT_TRUE(button->Parse("class Button { var enabled:Boolean; function getDepth()\n }"));
    GetProgramCodeHints().Add(std::move(button));
    FakeContext context;
    CWindowServices services;
    services.scriptContext = &context;
    LendWindowServices(&view, &services);
    // Takes the services back on every way out, a failed ASSERT included. It is declared after the
    // services and the context, so it runs before they are destroyed, while the fixture's view
    // lives on.
    struct Reset {
        QWidget* view;
        ~Reset() { LendWindowServices(view, nullptr); }
    } reset{&view};
    QTest::keyClicks(&view, "btn1.");
    ASSERT_TRUE(view.IsMemberListShown());
    EXPECT_EQ(List()->Texts(), (std::vector<std::string>{"enabled", "getDepth"}));
    QTest::keyClick(&view, Qt::Key_Escape);
    view.SetAllText("");
    QTest::keyClicks(&view, "Clip1.");
    ASSERT_TRUE(view.IsMemberListShown());
    // The five are MovieClip's members without "NextPage".
    EXPECT_EQ(List()->Texts().size(), 5u);
    QTest::keyClick(&view, Qt::Key_Escape);
    view.SetAllText("");
    // Changed while the context is already lent, so the next list has to ask for the flag again.
    context.fromTemplate = true;
    QTest::keyClicks(&view, "this.");
    const std::vector<std::string> texts = List()->Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "NextPage"), texts.end());
    QTest::keyClick(&view, Qt::Key_Escape);
    view.SetAllText("");
    QTest::keyClicks(&view, "nobody.");
    EXPECT_FALSE(view.IsMemberListShown());
}

TEST_F(ScriptEditor, TypedVariablesAndCompletion) {
    // A variable typed ": String" lists the String class.
    QTest::keyClicks(&view, "var s : String;");
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClicks(&view, "s.");
    ASSERT_TRUE(view.IsMemberListShown());
    EXPECT_EQ(List()->Texts(), (std::vector<std::string>{"charAt", "concat", "length"}));
    QTest::keyClick(&view, Qt::Key_Escape);
    // One entry fits: completes at once; two: the list shows.
    QTest::keyClicks(&view, "ch");
    view.OnCompleteWord();
    EXPECT_FALSE(view.IsMemberListShown());
    EXPECT_EQ(view.LineText(1), "s.charAt");
    QTest::keyClick(&view, Qt::Key_Return);
    // "gotoAnd" fits gotoAndPlay and gotoAndStop; the second is declared in MovieClip alone.
    QTest::keyClicks(&view, "gotoAnd");
    view.OnCompleteWord();
    EXPECT_TRUE(view.IsMemberListShown());
    QTest::keyClick(&view, Qt::Key_Escape);
}

TEST_F(ScriptEditor, ParameterHintBoldsAfterCommaAndHidesOnClicksNotWheel) {
    QTest::keyClicks(&view, "gotoAndPlay( 1");
    CCodeHintWnd* hint = CCodeHintWnd::Find();
    ASSERT_TRUE(hint);
    ASSERT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->GetPrefix(), QStringLiteral("gotoAndPlay("));
    // Parameters count from 0. The two-parameter gotoAndPlay of Global is the one that leaves room
    // for the comma to move on to 1.
    EXPECT_EQ(hint->GetCurrentParam(), 0);
    QTest::keyClicks(&view, ",");
    EXPECT_EQ(hint->GetCurrentParam(), 1);
    // One wheel notch downwards, built by hand and sent straight to the viewport.
    QWheelEvent wheel(QPointF(10, 10), view.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    EXPECT_TRUE(hint->isVisible());
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 30), view.viewport()->mapToGlobal(QPointF(30, 30)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    EXPECT_TRUE(hint->isVisible());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    EXPECT_FALSE(hint->isVisible());
    // Escape hides it too.
    view.SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    view.OnShowParameterInfo();
    EXPECT_TRUE(hint->isVisible());
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(hint->isVisible());
}

TEST_F(ScriptEditor, AClickElsewhereCancelsTheList) {
    QTest::keyClicks(&view, "this.");
    ASSERT_TRUE(view.IsMemberListShown());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    EXPECT_FALSE(view.IsMemberListShown());
}

TEST_F(ScriptEditor, FocusOutWithChangesSignalsOnce) {
    QSignalSpy committed(&view, &CASView::textCommitted);
    QTest::keyClicks(&view, "stop();");
    // The first commit signals the typed change. The second, and the focus loss further down, find
    // nothing new since then and stay silent.
    view.CommitText();
    view.CommitText();
    EXPECT_EQ(committed.count(), 1);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&view, &out);
    EXPECT_EQ(committed.count(), 1);
    // Undo works inside the editor while it can.
    EXPECT_TRUE(view.CanUndoText());
}

TEST_F(ScriptEditor, ScriptBytesThatAreNotUtf8ReadAsWindows1252) {
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // A lone E9 is not valid UTF-8; as Windows-1252 it is é, which takes two bytes in UTF-8, so
    // four bytes become five.
    view.SetAllText(std::string("a\0b\xE9", 4));
    EXPECT_EQ(view.GetAllText(), std::string("a\0b\xC3\xA9", 5));
}

// Keeps printed lines joined in one string with no separator, so tests search it for a part rather
// than compare whole lines.
class RecordingPane : public IOutputPane {
public:
    void ShowBar(int) override {}
    void ClearAll() override { text.clear(); }
    void Print(const std::string& line) override { text += line; }
    std::string text;
};

TEST(ActionPageTest, CheckSyntaxMarksTheErrorLineAndCommitReachesTheScene) {
    EnsureTestApp();
    RecordingPane pane;
    // The pane is set for the whole program but lives in this test, so it is unset at the end,
    // after the page is gone.
    SetOutputPane(&pane);
    CScene scene;
    scene.enterScript = "stop();";
    {
        CActionPage page;
        page.LoadScene(&scene);
        CASView* editor = page.GetEditor();
        EXPECT_EQ(editor->GetAllText(), "stop();");
        editor->SetAllText("a = 1;\nb = 2;\nc = = ;\n");
        page.OnCheckSyntax();
        // Marks count lines from 0 while the printed message counts from 1: the bad third line is
        // mark 2 and "line3".
        EXPECT_TRUE(editor->HasErrorMark(2));
        EXPECT_FALSE(editor->HasErrorMark(0));
        EXPECT_NE(pane.text.find("line3: "), std::string::npos) << pane.text;
        // Editing the marked line clears its mark.
        editor->setCursorPosition(2, 0);
        QTest::keyClicks(editor, "x");
        EXPECT_FALSE(editor->HasErrorMark(2));
        editor->CommitText();
        // The commit reaches the scene although the script still has its syntax error.
        EXPECT_EQ(scene.enterScript, "a = 1;\nb = 2;\nxc = = ;\n");
    }
    SetOutputPane(nullptr);
}

// F1 opens the help of the word at the caret through the handler the page's
// window was lent; a window lent none opens nothing. The window's own F1
// (the main window's help on the focused window) does not take the key.
TEST(ActionPageTest, F1AsksTheLentHelpForTheWordAtTheCaret) {
    EnsureTestApp();
    std::vector<std::string> asked;
    CWindowServices services;
    services.showHelp = [&](const std::string& topic, const std::string& keyword) {
        asked.push_back(topic + "|" + keyword);
    };
    // Declared after the services, so the window and the page it owns are destroyed before them.
    QWidget window;
    auto* page = new CActionPage(&window);
    CASView* editor = page->GetEditor();
    editor->SetAllText("gotoAndPlay(2);");
    // The caret stands inside the word, yet the whole "gotoAndPlay" is expected, not just the part
    // on one side.
    editor->setCursorPosition(0, 4);
    int windowHelp = 0;
    // A rival for the key: its count staying at 0 shows that the editor keeps F1 for itself, with
    // or without a lent handler.
    auto* windowF1 = new QAction(&window);
    windowF1->setShortcut(QKeySequence(Qt::Key_F1));
    windowF1->setShortcutContext(Qt::WindowShortcut);
    window.addAction(windowF1);
    QObject::connect(windowF1, &QAction::triggered, [&] { ++windowHelp; });
    window.resize(500, 300);
    page->resize(500, 300);
    window.show();
    window.activateWindow();
    editor->setFocus();
    QApplication::processEvents();
    QTest::keyClick(editor, Qt::Key_F1);
    EXPECT_TRUE(asked.empty());
    // Lent to the window, not to the page or the editor, which have to find it through their
    // parents.
    LendWindowServices(&window, &services);
    QTest::keyClick(editor, Qt::Key_F1);
    EXPECT_EQ(asked, std::vector<std::string>{"as/index.htm|gotoAndPlay"});
    EXPECT_EQ(windowHelp, 0);
    LendWindowServices(&window, nullptr);
}

// An instance that went with its document (a new document, say) is not read
// again when the page reloads: the page lets it go.
TEST(ActionPageTest, AReloadLetsGoOfAnInstanceNoLongerOnTheTimeline) {
    EnsureTestApp();
    CActionPage page;
    auto instance = std::make_unique<CInstance>(nullptr, CMatrix(), CCxform());
    instance->actionScript = "on (release) {\n\tstop();\n}\n";
    page.LoadInstance(instance.get());
    EXPECT_EQ(page.GetInstance(), instance.get());
    // The page still holds the address of the freed instance, so the reload may compare it but not
    // read through it.
    instance.reset();
    page.ReloadPage();
    // The page stays in instance mode with nothing loaded, rather than turning to a scene.
    EXPECT_FALSE(page.IsSceneMode());
    EXPECT_EQ(page.GetInstance(), nullptr);
    EXPECT_EQ(page.GetEditor()->GetAllText(), "");
}

TEST(EventBlocksTest, GenerateAndExtractRoundTrip) {
    const std::vector<std::string>& events = ButtonEventNames();
    // Bodies are matched to events by index: 0 is "release" and 2 is "releaseOutside". The others
    // stay empty.
    std::vector<std::string> bodies(events.size());
    bodies[0] = "trace(1);\r\n";
    bodies[2] = "a();";
    const std::string script = GenerateEventScript(events, bodies);
    // Searching backwards from position 0 makes this a test of how the script starts. The
    // generator adds its own line end after the body, hence the blank line when the body already
    // has one.
    EXPECT_EQ(script.rfind("//{{TESSEL_EVENT\r\non(release)\r\n{\r\ntrace(1);\r\n\r\n}\r\n//}}TESSEL_EVENT\r\n", 0), 0u);
    // Just the added line end is taken off again, so a body comes back as given, with its own line
    // end or, like "a();", without.
    EXPECT_EQ(ExtractEventBody(script, "release"), "trace(1);\r\n");
    EXPECT_EQ(ExtractEventBody(script, "releaseOutside"), "a();");
    EXPECT_EQ(ExtractEventBody(script, "press"), "");
    // The event line is also read in capitals and with a space before the bracket, and the closing
    // mark needs no line end after it.
    EXPECT_EQ(ExtractEventBody("//{{TESSEL_EVENT\r\nON (PRESS)\r\n{\r\nx\r\n}\r\n//}}TESSEL_EVENT", "press"), "x");
}

}  // namespace
