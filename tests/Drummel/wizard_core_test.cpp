// The wizard library's rules as tables: path helpers and result checks,
// the template values and the validity of a template, the button library
// objects (cache, the allow-list of classes, caption replacement, bounds),
// and the settings in a profile of the test's own.

#include <cstdlib>

#include "Drummel/page_history.h"
#include "Drummel/settings.h"
#include "Drummel/strings.h"
#include "Drummel/template_file.h"
#include "Drummel/wizard_error.h"
#include "drummel_support.h"
#include "platform/profile.h"
#include "support/decimal_comma.h"

namespace {

using namespace drummel;
using namespace drummel_test;

// The three helpers work on the text of the path alone, so none of these files has to exist. A
// separator or dot in first place doesn't split.
TEST(WizardPaths, FollowTheLastSeparatorAndDot) {
    struct Case {
        const char* path;
        const char* file;
        const char* folder;
        const char* zvb;
    };
    // "/Blue.xml" comes back whole from both FileNameOf and DirectoryOf because its only separator
    // is at position 0. Without a usable dot the new extension is appended bare, so "NoDot"
    // becomes "NoDotzvb" and ".hidden" becomes ".hiddenzvb".
    const Case cases[] = {
        {"/usr/lib/Templates/Blue.xml", "Blue.xml", "/usr/lib/Templates", "/usr/lib/Templates/Blue.zvb"},
        {"Blue.xml", "Blue.xml", "Blue.xml", "Blue.zvb"},
        {"/Blue.xml", "/Blue.xml", "/Blue.xml", "/Blue.zvb"},
        // The last dot, even in a folder name.
        {"/opt/v1.2/Blue", "Blue", "/opt/v1.2", "/opt/v1.zvb"},
        {"NoDot", "NoDot", "NoDot", "NoDotzvb"},
        {".hidden", ".hidden", ".hidden", ".hiddenzvb"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileNameOf(c.path), c.file) << c.path;
        EXPECT_EQ(DirectoryOf(c.path), c.folder) << c.path;
        EXPECT_EQ(ReplaceExtension(c.path, "zvb"), c.zvb) << c.path;
    }
    // The file comes first and the folder second. A folder that already ends in a separator gets
    // no second one, and an absolute file ignores the folder.
    EXPECT_EQ(CombinePath("a.xml", "/x/Templates"), "/x/Templates/a.xml");
    EXPECT_EQ(CombinePath("a.xml", "/x/Templates/"), "/x/Templates/a.xml");
    EXPECT_EQ(CombinePath("/abs/a.xml", "/x"), "/abs/a.xml");
    // With no folder given, the module's own directory is the base.
    EXPECT_EQ(CombinePath("Templates"), ModuleDirectory() + "/Templates");
    EXPECT_FALSE(ModuleDirectory().empty());
}

// S_FALSE counts as a success in COM, yet CheckResult throws for it as well, so callers can't use
// it for a call that may answer S_FALSE. A code without a known text is printed as a signed
// decimal: REGDB_E_CLASSNOTREG, 0x80040154, shows as -2147221164.
TEST(WizardErrors, CheckResultThrowsEveryCodeButZero) {
    struct Case {
        HRESULT code;
        const char* text;
    };
    const Case cases[] = {
        {S_FALSE, "Unknow error type,id:1"},
        {E_FAIL, "Unspecified error"},
        {E_INVALIDARG, "The parameter is incorrect."},
        {REGDB_E_CLASSNOTREG, "Unknow error type,id:-2147221164"},
    };
    EXPECT_EQ(CheckResult(S_OK), S_OK);
    for (const Case& c : cases) {
        try {
            CheckResult(c.code);
            // Reached when CheckResult returns instead of throwing; without it such a code would
            // pass unnoticed, since the expectations sit in the handler.
            ADD_FAILURE() << "no error for " << c.code;
        } catch (const WizardError& error) {
            EXPECT_STREQ(error.what(), c.text);
            EXPECT_EQ(error.Code(), c.code);
        }
    }
    int value = 0;
    // The wrappers hand a good value straight back, so they can stand inside an expression, and
    // they throw on null or zero.
    EXPECT_THROW(RequirePointer(static_cast<int*>(nullptr), "invalid pointer!"), WizardError);
    EXPECT_EQ(RequirePointer(&value, "x"), &value);
    EXPECT_THROW(CheckValue(0, "zero"), WizardError);
    EXPECT_EQ(CheckValue(7, "seven"), 7);
}

// A description whose root carries the attributes and holds the children.
std::string Describe(const std::string& attributes, const std::string& children, const std::string& after = "") {
    // The text in after lands behind the closing root tag, so a comment or instruction there
    // becomes the last node of the document in place of the root.
    return "<?xml version=\"1.0\"?>\n<T " + attributes + ">" + children + "</T>" + after;
}

TEST(TemplateValues, AttributesComeBeforeChildrenAndCommentsAreLeftOut) {
    pugi::xml_document document;
    const std::string text = Describe("ZoomRate=\"2.5\" Name=\"A\"",
                                      "<!-- note --><ZoomRate>3</ZoomRate><FrameRate> 12 </FrameRate><Name>B</Name>"
                                      "<Bad>x1</Bad><Comma>1,5</Comma><Empty/>");
    // The parse must succeed before anything else, because the values below are loaded from this
    // document's last child.
    ASSERT_TRUE(document.load_string(text.c_str(), kTemplateParseOptions));
    XmlValueList values;
    // Nothing follows the root in this text, so the last child is the T element. The flag asks for
    // the child elements in addition to the attributes.
    values.Load(document.last_child(), true);
    // Both an attribute (2.5) and a child (3) carry this name; the lookup returns the first match,
    // and attributes are listed first. FrameRate below shows that blanks around a number are
    // accepted.
    EXPECT_DOUBLE_EQ(values.GetDouble("ZoomRate", true), 2.5);
    EXPECT_EQ(values.GetInt("FrameRate", true), 12);
    EXPECT_EQ(values.GetString("Name", true), "A");
    // An element that is present but empty reads as 0 when it isn't required, just like a missing
    // one. GetValue is the call that reports absence, as nullopt.
    EXPECT_EQ(values.GetInt("Empty", false), 0);
    EXPECT_EQ(values.GetDouble("Missing", false), 0.0);
    EXPECT_EQ(values.GetValue("Missing", false), std::nullopt);
    EXPECT_EQ(values.GetValue("#comment", false), std::nullopt);
    // The flag only excuses a missing value. Text that is present but no number, such as "x1",
    // throws even when the value is optional.
    EXPECT_THROW(values.GetInt("Bad", false), WizardError);
    EXPECT_THROW(values.GetDouble("Bad", false), WizardError);
    try {
        values.GetString("Type", true);
        ADD_FAILURE();
    } catch (const WizardError& error) {
        EXPECT_EQ(std::string(error.what()), "The template lacks the required node \"Type\".");
    }
    // Without children only the attributes count.
    values.Load(document.last_child(), false);
    // Two pairs, ZoomRate and Name, also show that a second Load replaces the earlier pairs
    // instead of adding to them.
    EXPECT_EQ(values.Pairs().size(), 2u);
    EXPECT_EQ(values.GetValue("FrameRate", false), std::nullopt);
    EXPECT_EQ(ParseTemplateNumber("1.00"), 1.0);
    EXPECT_EQ(ParseTemplateNumber(""), std::nullopt);
    // The whole text has to be a number, so trailing characters refuse it, and empty text gives
    // nullopt rather than 0.
    EXPECT_EQ(ParseTemplateNumber("1e400x"), std::nullopt);
}

TEST(TemplateValidity, OnlyNavigationTemplatesOfVersionOneForThisHost) {
    // Tessel stands second on purpose: the host is searched among all children of ValidHost, not
    // just the first.
    const std::string host = "<ValidHost><Other/><Tessel/></ValidHost>";
    struct Case {
        const char* what;
        std::string xml;
        bool valid;
    };
    // Each refused row departs from a valid description in one respect, so a failure points at the
    // rule named in the first column. Version is compared as a number, which is why "1", "1.0" and
    // "1.00" all pass and "1.1" doesn't. Type and host names are case-sensitive, and the host must
    // be an element, not text.
    const Case cases[] = {
        {"plain", Describe("Type=\"Navigation\" Version=\"1.0\" Name=\"Blue\"", host), true},
        {"children", Describe("", "<Type>Navigation</Type><Version>1</Version><Name>Blue</Name>" + host), true},
        {"1.00", Describe("Type=\"Navigation\" Version=\"1.00\" Name=\"Blue\"", host), true},
        {"1.1", Describe("Type=\"Navigation\" Version=\"1.1\" Name=\"Blue\"", host), false},
        {"lower case type", Describe("Type=\"navigation\" Version=\"1\" Name=\"Blue\"", host), false},
        {"no version", Describe("Type=\"Navigation\" Name=\"Blue\"", host), false},
        {"version text", Describe("Type=\"Navigation\" Version=\"one\" Name=\"Blue\"", host), false},
        {"no name", Describe("Type=\"Navigation\" Version=\"1\"", host), false},
        {"host by text only", Describe("Type=\"Navigation\" Version=\"1\" Name=\"Blue\"", "<ValidHost>Tessel</ValidHost>"),
         false},
        {"host in other case", Describe("Type=\"Navigation\" Version=\"1\" Name=\"Blue\"", "<ValidHost><tessel/></ValidHost>"),
         false},
        {"no host", Describe("Type=\"Navigation\" Version=\"1\" Name=\"Blue\"", ""), false},
        {"trailing comment", Describe("Type=\"Navigation\" Version=\"1\" Name=\"Blue\"", host, "<!-- end -->"), false},
        {"trailing instruction", Describe("Type=\"Navigation\" Version=\"1\" Name=\"Blue\"", host, "<?done?>"), false},
        {"not xml", "<T Type=\"Navigation\"", false},
        {"entity", "<!DOCTYPE T [<!ENTITY e \"Navigation\">]><T Type=\"&e;\" Version=\"1\" Name=\"B\">" + host + "</T>",
         false},
    };
    for (const Case& c : cases) {
        // The description arrives as text, and the path only feeds the result: the library path is
        // the same path with its extension changed to zvb.
        const auto found = ParseTemplateDescription(c.xml, "/t/Blue.xml");
        EXPECT_EQ(found.has_value(), c.valid) << c.what;
        if (!found) continue;
        EXPECT_EQ(found->name, "Blue") << c.what;
        EXPECT_EQ(found->libraryPath, "/t/Blue.zvb");
        EXPECT_EQ(found->templatePath, "/t/Blue.xml");
    }
    const auto described = ParseTemplateDescription(
        Describe("Type=\"Navigation\" Version=\"1\" Name=\"Blue\" Description=\"Calm\"", host), "/t/Blue.xml");
    ASSERT_TRUE(described);
    // Name and description are joined by a CR LF pair into a caption of two lines.
    EXPECT_EQ(described->caption, "Blue\r\nCalm");
    EXPECT_EQ(SupportedVersionRange(), std::make_pair(1.0, 1.0));
}

TEST(TemplateParameters, DefaultsAndTheValuesReadBeforeAFault) {
    TemplateParameters none = ParseTemplateParameters(Describe("", ""));
    EXPECT_EQ(none.zoomRate, 1.0);
    EXPECT_EQ(none.frameRate, 24);
    EXPECT_EQ(none.leftMargin + none.topMargin + none.rightMargin + none.bottomMargin, 0);
    // The attribute wins over the child element.
    TemplateParameters set = ParseTemplateParameters(
        Describe("ZoomRate=\"2\" FrameRate=\"0\"", "<ZoomRate>3</ZoomRate><LeftMargin>5</LeftMargin>"
                                                   "<XDistance>2</XDistance><YDistance>4</YDistance>"));
    EXPECT_EQ(set.zoomRate, 2.0);
    // A frame rate of 0 is not taken over; the default of 24 stays.
    EXPECT_EQ(set.frameRate, 24);
    EXPECT_EQ(set.leftMargin, 5);
    EXPECT_EQ(set.xDistance, 2);
    EXPECT_EQ(set.yDistance, 4);
    // A bad value keeps what came before it and the defaults after.
    TemplateParameters broken =
        ParseTemplateParameters(Describe("FrameRate=\"12\" LeftMargin=\"5\" TopMargin=\"x\" RightMargin=\"7\"", ""));
    EXPECT_EQ(broken.frameRate, 12);
    EXPECT_EQ(broken.leftMargin, 5);
    EXPECT_EQ(broken.topMargin, 0);
    EXPECT_EQ(broken.rightMargin, 0);
    // A trailing comment leaves every default.
    TemplateParameters commented = ParseTemplateParameters(Describe("FrameRate=\"12\"", "", "<!-- x -->"));
    EXPECT_EQ(commented.frameRate, 24);
}

// A template's numbers read with a decimal point under a decimal comma too,
// as in the C locale: "1,5" is no number on any machine, and a refused zoom
// drops the parameters after it there as here.
TEST(TemplateParameters, NumbersReadAlikeUnderADecimalComma) {
    // The frame rate and margin columns tell a refusal from a real 1.0. "1." gives zoom 1.0 with
    // 30 and 5, so it was accepted; "1,5" also leaves zoom at 1.0, but with the defaults 24 and 0,
    // because parsing stopped there.
    const struct {
        const char* zoom;
        double zoomRate;  // 1.0: the default, after a refusal
        int frameRate, leftMargin;
    } rows[] = {
        {"1.5", 1.5, 30, 5},       {" +2.5e0 ", 2.5, 30, 5}, {"0x2", 2.0, 30, 5},
        {"1,5", 1.0, 24, 0},       {"1.5,0", 1.0, 24, 0},    {"1.", 1.0, 30, 5},
    };
    const std::string host = "<ValidHost><Tessel/></ValidHost>";
    // The same rows run twice, and the text in where tells the two runs apart in a failure
    // message.
    const auto check = [&](const char* where) {
        for (const auto& row : rows) {
            const TemplateParameters read = ParseTemplateParameters(
                Describe("ZoomRate=\"" + std::string(row.zoom) + "\" FrameRate=\"30\" LeftMargin=\"5\"", ""));
            EXPECT_EQ(read.zoomRate, row.zoomRate) << row.zoom << ", " << where;
            EXPECT_EQ(read.frameRate, row.frameRate) << row.zoom << ", " << where;
            EXPECT_EQ(read.leftMargin, row.leftMargin) << row.zoom << ", " << where;
        }
        EXPECT_TRUE(ParseTemplateDescription(Describe("Type=\"Navigation\" Version=\"1.0\" Name=\"B\"", host), "/t/B.xml"))
            << where;
        EXPECT_FALSE(ParseTemplateDescription(Describe("Type=\"Navigation\" Version=\"1,0\" Name=\"B\"", host), "/t/B.xml"))
            << where;
        EXPECT_EQ(SupportedVersionRange(), std::make_pair(1.0, 1.0)) << where;
    };
    check("in the C locale");
    // The plain run has to come before this line, since the locale is switched from here on.
    TESSEL_UNDER_DECIMAL_COMMA(comma);
    check("under a decimal comma");
}

class TemplateFolder : public DrummelTest {};

TEST_F(TemplateFolder, ListsValidTemplatesWhoseButtonLibraryExists) {
    // The %s is filled in by FormatText, so the files differ only in the template's name.
    const std::string valid = "<T Type=\"Navigation\" Version=\"1\" Name=\"%s\"><ValidHost><Tessel/></ValidHost></T>";
    WriteFile("Blue.xml", FormatText(valid.c_str(), "Blue"));
    WriteLibrary(Button().Get(), "Blue.zvb");
    WriteFile("Lost.xml", FormatText(valid.c_str(), "Lost"));  // no Lost.zvb
    // This one gets its button library too, which leaves the Type as the sole reason for its
    // absence from the list.
    WriteFile("Other.xml", "<T Type=\"Other\" Version=\"1\" Name=\"Other\"><ValidHost><Tessel/></ValidHost></T>");
    WriteLibrary(Button().Get(), "Other.zvb");
    // Valid content under another extension is passed over, and the complete pair in Sub shows
    // that the scan doesn't descend into subfolders.
    WriteFile("Blue.txt", FormatText(valid.c_str(), "Text"));
    fs::create_directories(folder_ / "Sub");
    WriteFile("Sub/Deep.xml", FormatText(valid.c_str(), "Deep"));
    WriteLibrary(Button().Get(), "Sub/Deep.zvb");
    const std::vector<TemplateDescription> found = ScanTemplateFolder(folder_.string());
    // Stops the test here on a wrong count, because found[0] is read next.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Blue");
    EXPECT_EQ(found[0].templatePath, Path("Blue.xml"));
    EXPECT_EQ(found[0].libraryPath, Path("Blue.zvb"));
    // A folder that doesn't exist yields an empty list, not an error.
    EXPECT_TRUE(ScanTemplateFolder(Path("missing")).empty());
}

class LibraryObjects : public DrummelTest {};

TEST_F(LibraryObjects, TheCacheHandsOutOneObjectPerPathAndFreshLoadsNew) {
    const std::string path = WriteLibrary(Button().Get(), "Blue.zvb");
    // All four pointers stay alive to the end of the test, so no address can be reused and the
    // comparisons below are meaningful. The flag selects the cache: true shares one object per
    // path, false builds a new one and leaves the cached one alone.
    const ComPtr<ITSL_Object> first = LoadLibraryObject(path, true);
    const ComPtr<ITSL_Object> second = LoadLibraryObject(path, true);
    const ComPtr<ITSL_Object> fresh = LoadLibraryObject(path, false);
    const ComPtr<ITSL_Object> other = LoadLibraryObject(path, false);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_NE(fresh.Get(), first.Get());
    EXPECT_NE(fresh.Get(), other.Get());
    LONG kind = 0;
    fresh->GetType(&kind);
    EXPECT_EQ(kind, TSL_TYPE_BUTTON);
    const ComPtr<ITSL_Rect> bounds = GetObjectBounds(fresh.Get());
    double width = 0, height = 0;
    bounds->GetWidth(&width);
    bounds->GetHeight(&height);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 400);
}

TEST_F(LibraryObjects, BadFilesAndForeignClassesAreErrorsNotObjects) {
    try {
        LoadLibraryObject(Path("none.zvb"), true);
        ADD_FAILURE();
    } catch (const WizardError& error) {
        EXPECT_EQ(std::string(error.what()), "File " + Path("none.zvb") + " does not exist!");
    }
    EXPECT_THROW(LoadLibraryObject(WriteFile("text.zvb", "not a compound file"), false), WizardError);
    // A storage naming a class of the object model that is no element: the
    // file does not choose what runs.
    ComPtr<IStorage> storage;
    ASSERT_EQ(StgCreateDocfile(folder_ / "matrix.zvb", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                               storage.Receive()),
              S_OK);
    // The class id written here is what the loader finds in the file. It names a matrix, which
    // isn't on the list of permitted classes, so loading ends in REGDB_E_CLASSNOTREG.
    ASSERT_EQ(WriteClassStg(storage.Get(), CLSID_TSL_Matrix), S_OK);
    storage->Commit(STGC_DEFAULT);
    // The storage was opened for exclusive use, so it must be released before the loader can open
    // the same file.
    storage.Reset();
    try {
        LoadLibraryObject(Path("matrix.zvb"), false);
        ADD_FAILURE();
    } catch (const WizardError& error) {
        EXPECT_EQ(error.Code(), REGDB_E_CLASSNOTREG);
    }
}

TEST_F(LibraryObjects, CaptionsAreReplacedInNestedClipsButNotInEditTexts) {
    auto caption = Text({{"Old"}});
    auto clip = Holding<ITSL_MovieClip>(CLSID_TSL_MovieClip, {caption.Get()});
    auto edit = Create<ITSL_EditText>(CLSID_TSL_EditText);
    CComBSTR initial("Kept");
    edit->SetInitialText(initial.Get());
    auto outer = Text({{"Top"}});
    auto button = Holding<ITSL_Button>(CLSID_TSL_Button, {clip.Get(), edit.Get(), outer.Get()});
    ComPtr<ITSL_Object> object;
    button.As(&object);
    SetObjectText(object.Get(), "关于我们");
    // Captions lists the texts in tree order: the one inside the clip, the edit text, then the one
    // directly in the button. Both captions change whatever their depth, and the edit text keeps
    // its initial text.
    EXPECT_EQ(Captions(object.Get()), (std::vector<std::string>{"关于我们", "edit:Kept", "关于我们"}));
}

TEST_F(LibraryObjects, ACaptionOfTwoBlocksOrTwoParagraphsStopsUnchanged) {
    struct Case {
        // The outer list holds paragraphs, the inner one the blocks of a paragraph. {{"Ho", "me"}}
        // is one paragraph of two blocks, {{"Home"}, {"Page"}} two paragraphs of one block, and {}
        // no paragraph at all.
        std::vector<std::vector<std::string>> paragraphs;
        const char* error;
    };
    const Case cases[] = {
        {{{"Ho", "me"}}, "Blocks Count!=1"},
        {{{"Home"}, {"Page"}}, "Paraphs Count!=1"},
        {{}, "Paraphs Count!=1"},
    };
    for (const Case& c : cases) {
        auto text = Text(c.paragraphs);
        ComPtr<ITSL_Object> object;
        text.As(&object);
        const std::vector<std::string> before = Captions(object.Get());
        try {
            SetObjectText(object.Get(), "New");
            ADD_FAILURE() << c.error;
        } catch (const WizardError& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
        // The counts are checked before anything is written, so a refused caption isn't left half
        // replaced.
        EXPECT_EQ(Captions(object.Get()), before);
    }
}

TEST_F(LibraryObjects, BoundsOfOtherKindsAreAnEmptyRectangle) {
    auto sound = Create<ITSL_Object>(CLSID_TSL_Sound);
    const ComPtr<ITSL_Rect> rect = GetObjectBounds(sound.Get());
    // Starting from 1 shows that GetRect really writes the zeros.
    double l = 1, t = 1, r = 1, b = 1;
    rect->GetRect(&l, &t, &r, &b);
    EXPECT_EQ(std::vector<double>({l, t, r, b}), std::vector<double>({0, 0, 0, 0}));
    // A text's bounds are its rectangle.
    auto text = Text({{"x"}});
    ComPtr<ITSL_Rect> box;
    text->GetRect(box.Receive());
    // The rectangle handed out belongs to the text itself, so this change shows in its bounds:
    // from -10 to 30 is a width of 40.
    box->SetRect(-10, -20, 30, 40);
    ComPtr<ITSL_Object> object;
    text.As(&object);
    double width = 0;
    GetObjectBounds(object.Get())->GetWidth(&width);
    EXPECT_EQ(width, 40);
}

// Each test gets a random configuration folder, so the user's own profile isn't touched and runs
// don't share files.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("drummel-settings-" + std::to_string(std::random_device()()));
        setenv("TESSEL_CONFIG_HOME", folder_.c_str(), 1);
        // The wizard settings are shared by the whole process, so they are reset to keep one
        // test's values out of the next.
        GetWizardSettings() = {};
    }
    void TearDown() override {
        unsetenv("TESSEL_CONFIG_HOME");
        std::error_code error;
        // The overload with an error code doesn't throw, so cleanup also passes when a test never
        // created the folder.
        std::filesystem::remove_all(folder_, error);
    }
    std::filesystem::path folder_;
};

TEST_F(Settings, TheTemplateAtTheRootAndTheLayoutPerTemplate) {
    WizardSettings settings;
    // Load has to come before LoadAlign: it fills in templateName, and LoadAlign uses that name as
    // the section to read. With no file yet, both leave the empty name and 0.
    settings.Load();
    EXPECT_EQ(settings.templateName, "");
    settings.LoadAlign();
    EXPECT_EQ(settings.align, 0);
    // Brackets in the name would clash with the marks around a section header, so this checks that
    // such a name survives writing and reading.
    settings.templateName = "Blue [1]";
    settings.align = 1;
    settings.Save();
    const std::filesystem::path file = folder_ / "Kalimbrex" / "VandrelOrsolet2005" / "Navigation Wizard.ini";
    ASSERT_TRUE(std::filesystem::exists(file));
    CProfile profile(file);
    EXPECT_EQ(profile.GetProfileString("", "TemplateName"), "Blue [1]");
    EXPECT_EQ(profile.GetProfileInt("Blue [1]", "Align", -1), 1);
    // A name that looks like a path stays a section name.
    settings.templateName = "../../escape";
    settings.align = 2;
    settings.Save();
    // The profile object was opened before this second Save, yet it reads the new value.
    EXPECT_EQ(profile.GetProfileInt("../../escape", "Align", -1), 2);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "escape"));
    WizardSettings next;
    next.Load();
    EXPECT_EQ(next.templateName, "../../escape");
    next.templateName = "Blue [1]";
    next.LoadAlign();
    // Saving 2 for the other template left this one's 1 in place, since each name has its own
    // section.
    EXPECT_EQ(next.align, 1);
    next.templateName = "Never used";
    next.LoadAlign();
    // A template without a stored value resets align to 0 instead of keeping the 1 loaded just
    // before.
    EXPECT_EQ(next.align, 0);
}

TEST(PageHistory, BackReturnsTheWayTheUserCame) {
    PageHistory history;
    // An empty history answers -1, so callers must check before using the result as a page.
    EXPECT_EQ(history.GoBack(0), -1);
    history.PushPage(0);
    // Pushing the page that is already last adds nothing, so a page shown twice takes one entry.
    history.PushPage(0);
    history.PushPage(1);
    history.PushPage(2);
    EXPECT_EQ(history.Entries(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(history.GoBack(2), 1);
    // Showing the page that was just returned pushes it again. That must not add a second entry,
    // or the next step back would return 1 instead of 0.
    history.PushPage(1);
    EXPECT_EQ(history.GoBack(1), 0);
    history.PushPage(0);
    EXPECT_EQ(history.Entries(), (std::vector<int>{0}));
    // A page that is not the last entry goes back to that entry.
    history.PushPage(1);
    // The entries are 0 and 1 here. Page 3 was never pushed, so nothing is skipped and the last
    // entry, 1, is the answer; for page 1 itself it would be 0.
    EXPECT_EQ(history.GoBack(3), 1);
}

}  // namespace
