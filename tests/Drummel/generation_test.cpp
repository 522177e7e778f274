// The navigation bar built through a recording automation object: the
// worked examples of a row and a column, the order of the calls, the
// defaults, the errors that end it, cancelling, and the event script of a
// button byte for byte.

#include "Drummel/strings.h"
#include "drummel_support.h"

namespace {

using namespace drummel;
using namespace drummel_test;

// Margins and distances are in pixels, 20 twips each, so the 1000 x 400 button counts as 50 x 20.
// Zoom and frame rate are left out on purpose of the defaults: 1 and 24.
const char* const kLayout =
    "<NavigationTemplate Type=\"Navigation\" Version=\"1.0\" Name=\"Blue\">"
    "<ValidHost><Tessel/></ValidHost><LeftMargin>5</LeftMargin><TopMargin>5</TopMargin>"
    "<RightMargin>5</RightMargin><BottomMargin>5</BottomMargin><XDistance>2</XDistance><YDistance>2</YDistance>"
    "</NavigationTemplate>";

// Puts the link in as it stands, so it suits only links without quotes, backslashes or line
// breaks.
std::string Script(const std::string& link, const std::string& target) {
    return "//{{TESSEL_EVENT\r\non(release)\r\n{\r\n_root.getURL(\"" + link + "\", \"" + target +
           "\");\r\n}\r\n//}}TESSEL_EVENT";
}

class Generation : public DrummelTest {
protected:
    void SetUp() override {
        DrummelTest::SetUp();
        // The library lies beside the template under the same base name. The generator goes by the
        // file name and not by the Name attribute: Lost.xml leads to Lost.zvb although its text
        // says "Blue".
        WriteLibrary(Button().Get(), "Blue.zvb");
        request_.templatePath = WriteFile("Blue.xml", kLayout);
        request_.buttons = {{"Home", "http://example.com/", "_self"},
                            {"关于", "about.html", "_blank"},
                            {"Mail", "mailto:a@b.c", ""}};
    }
    // The log writes the flag and the generator reads it, so both get the same pointer. Lines and
    // calls pile up over several runs unless the test clears them.
    bool Generate(int* cancel = nullptr) {
        log_.cancel = cancel;
        return GenerateNavigationBar(app_.Get(), request_, log_, cancel);
    }

    ComPtr<RecordingApplication> app_ = ComPtr<RecordingApplication>::Adopt(new RecordingApplication);
    RecordingLog log_;
    GenerationRequest request_;
};

TEST_F(Generation, ARowOfThreeButtonsAsTheWorkedExample) {
    ASSERT_TRUE(Generate());
    // Width 5 + 3 * 50 + 2 * 2 + 5 = 164, height 5 + 20 + 5 = 30. Instances are placed by their
    // centre in twips: x (5 + 25) * 20 = 600, y (5 + 10) * 20 = 300, and each next x is 1000 + 40
    // further.
    const std::vector<std::string> calls = {
        "SetMovieSize 164 30",
        "AddScene 1 Main Scene",
        "SetCurScene 1",
        "put_FrameRate 24",
        "CreateInstance 1 0 0 1 600 300 [Home]",
        "Select 1",
        "put_InstanceActionScript",
        "CreateInstance 1 0 0 1 1640 300 [关于]",
        "Select 2",
        "put_InstanceActionScript",
        "CreateInstance 1 0 0 1 2680 300 [Mail]",
        "Select 3",
        "put_InstanceActionScript",
        "SetCurScene 1",
        "CenterMovie",
    };
    EXPECT_EQ(app_->calls, calls);
    EXPECT_EQ(app_->scripts, (std::vector<std::string>{Script("http://example.com/", "_self"),
                                                       Script("about.html", "_blank"), Script("mailto:a@b.c", "")}));
    // The range is one step for the scene and one for each button, here 1 + 3.
    const std::vector<std::string> lines = {
        "range 4", "line Preparing to create the main scene", "step 1", "line Generating button:&nbsp;Home",
        "step 1",  "line Generating button:&nbsp;关于",       "step 1", "line Generating button:&nbsp;Mail",
        "step 1"};
    EXPECT_EQ(log_.lines, lines);
}

// Width 5 + 50 + 5 = 60, height 5 + 3 * 20 + 2 * 2 + 5 = 74. Only y moves, by 400 + 40 twips for
// each button.
TEST_F(Generation, AColumnOfThreeButtonsAsTheWorkedExample) {
    request_.align = 1;
    ASSERT_TRUE(Generate());
    // Guards the indexes below. Four calls set up the scene and each button takes three, so the
    // placements are at 4, 7 and 10.
    ASSERT_GE(app_->calls.size(), 11u);
    EXPECT_EQ(app_->calls[0], "SetMovieSize 60 74");
    EXPECT_EQ(app_->calls[4], "CreateInstance 1 0 0 1 600 300 [Home]");
    EXPECT_EQ(app_->calls[7], "CreateInstance 1 0 0 1 600 740 [关于]");
    EXPECT_EQ(app_->calls[10], "CreateInstance 1 0 0 1 600 1180 [Mail]");
    // Any layout value other than 0 is a column.
    app_->calls.clear();
    request_.align = 2;
    ASSERT_TRUE(Generate());
    EXPECT_EQ(app_->calls[0], "SetMovieSize 60 74");
}

// This template names no margins or distances, and they count as 0. At zoom 0.5 a button is 25 x
// 10 pixels, so two give 50 x 10; the centres are at 250 and 250 + 500 = 750 twips.
TEST_F(Generation, ZoomAndFrameRateOfTheTemplateScaleTheBar) {
    request_.templatePath = WriteFile(
        "Big.xml", "<T Type=\"Navigation\" Version=\"1\" Name=\"Big\" ZoomRate=\"0.5\"><FrameRate>12</FrameRate></T>");
    WriteLibrary(Button().Get(), "Big.zvb");
    request_.buttons.resize(2);
    ASSERT_TRUE(Generate());
    EXPECT_EQ(app_->calls[0], "SetMovieSize 50 10");
    EXPECT_EQ(app_->calls[3], "put_FrameRate 12");
    EXPECT_EQ(app_->calls[4], "CreateInstance 0.5 0 0 0.5 250 100 [Home]");
    EXPECT_EQ(app_->calls[7], "CreateInstance 0.5 0 0 0.5 750 100 [关于]");
}

TEST_F(Generation, ALibraryObjectOfAnotherKindStopsWithMessage111) {
    request_.templatePath = WriteFile("Shape.xml", kLayout);
    auto shape = Create<ITSL_Shape>(CLSID_TSL_Shape);
    const std::string library = WriteLibrary(shape.Get(), "Shape.zvb");
    EXPECT_FALSE(Generate());
    // The library object is checked before the first call, so a wrong file leaves the movie
    // untouched.
    EXPECT_TRUE(app_->calls.empty());
    EXPECT_EQ(log_.lines, (std::vector<std::string>{"range 4", "line Preparing to create the main scene",
                                                    "error " + library + " has a wrong file format.", "step 0"}));
    // A missing library file: message 112.
    log_.lines.clear();
    request_.templatePath = WriteFile("Lost.xml", kLayout);
    EXPECT_FALSE(Generate());
    EXPECT_EQ(log_.lines.at(2), "error File " + Path("Lost.zvb") + " does not exist!");
}

// After the refused placement there is no Select and no script, as a script would otherwise land
// on whatever instance was selected before.
TEST_F(Generation, AFailedPlacementEndsTheBarWithoutScriptingAnotherInstance) {
    app_->createResult = E_FAIL;
    EXPECT_FALSE(Generate());
    EXPECT_EQ(app_->calls.back(), "CreateInstance 1 0 0 1 600 300 [Home]");
    EXPECT_TRUE(app_->scripts.empty());
    EXPECT_EQ(log_.lines.back(), "step 0");
    EXPECT_EQ(log_.lines[log_.lines.size() - 2], "error Unspecified error");
}

TEST_F(Generation, CancelBeforeTheSceneOrAfterAButtonKeepsWhatWasMade) {
    int cancel = 1;
    EXPECT_FALSE(Generate(&cancel));
    EXPECT_TRUE(app_->calls.empty());
    // Even a run cancelled from the start announces its range, but it reports no step.
    EXPECT_EQ(log_.lines, std::vector<std::string>{"range 4"});
    // Cancelled after the scene's step and the first button's.
    cancel = 0;
    log_.lines.clear();
    // The first run reported no step, so the count still stands at 0 and step 2 is the first
    // button's.
    log_.cancelAtStep = 2;
    EXPECT_FALSE(Generate(&cancel));
    EXPECT_EQ(std::count_if(app_->calls.begin(), app_->calls.end(),
                            [](const std::string& call) { return call.starts_with("CreateInstance"); }),
              1);
    EXPECT_NE(app_->calls.back(), "CenterMovie");
    // Cancelling adds no error line; the last report is the finished button's success.
    EXPECT_EQ(log_.lines.back(), "step 1");
}

TEST(ButtonEventText, KeepsTheTypedLinkInsideItsQuotes) {
    EXPECT_EQ(ButtonEventText("http://example.com/a?b=1&c=2", "_top"),
              "//{{TESSEL_EVENT\r\non(release)\r\n{\r\n_root.getURL(\"http://example.com/a?b=1&c=2\", "
              "\"_top\");\r\n}\r\n//}}TESSEL_EVENT");
    struct Case {
        const char* typed;
        const char* quoted;
    };
    // The C++ literals double their own backslashes: the second link is C:\web\index.html and has
    // each backslash doubled. Quotes get a backslash, line breaks become the letters \r and \n,
    // and UTF-8 text stays as it is.
    const Case cases[] = {
        {"say \"hi\"", "say \\\"hi\\\""},
        {"C:\\web\\index.html", "C:\\\\web\\\\index.html"},
        {"a\r\nb", "a\\r\\nb"},
        {"\"); _root.stop(); (\"", "\\\"); _root.stop(); (\\\""},
        {"中文", "中文"},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeScriptString(c.typed), c.quoted) << c.typed;
}

TEST(EscapeHtml, MakesEveryCaptionTextOfTheLog) {
    struct Case {
        // A std::string, because one case holds a zero byte that would end a C string; its length
        // of 5 is given for the same reason.
        std::string typed;
        std::string escaped;
    };
    // An ampersand is escaped even where it already begins an entity. A tab is kept, while the
    // bytes 0, 0x1B and 0x7F each become U+FFFD. The expected literal is split before "b", which
    // would otherwise be read as another hex digit.
    const Case cases[] = {
        {"<a href=\"app:/bin/sh\">x</a>", "&lt;a href=&quot;app:/bin/sh&quot;&gt;x&lt;/a&gt;"},
        {"&amp; 'it'", "&amp;amp; &#39;it&#39;"},
        {"中文\ttab", "中文\ttab"},
        {std::string("a\0b\x1b\x7f", 5), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeHtml(c.typed), c.escaped) << c.typed;
}

TEST_F(Generation, TheLogNamesEachButtonByItsEscapedCaption) {
    request_.buttons = {{"<b>Home</b>", "index.html", "_self"}};
    ASSERT_TRUE(Generate());
    // Index 3 follows the range, the scene's line and its step.
    EXPECT_EQ(log_.lines.at(3), "line Generating button:&nbsp;&lt;b&gt;Home&lt;/b&gt;");
    // The button itself shows the caption as typed.
    EXPECT_NE(app_->calls.at(4).find("[<b>Home</b>]"), std::string::npos) << app_->calls.at(4);
}

TEST(Summary, CountsTheButtonsAndPointsToPublish) {
    // Starts with text in the log to show that the summary is appended and replaces nothing.
    std::string log = "x";
    AppendSummary(log, 3);
    EXPECT_EQ(
        log,
        "x<br><font size=\"3\"><b>Statistics-------</b></font><br><font size=\"2\">&nbsp;Total buttons: 3</font><br>"
        "<br><font size=\"2\">When the wizard has finished, choose \"File > Publish...\" to publish the navigation "
        "bar.</font>");
}

}  // namespace
