// The New From Template dialog over a registry of its own, the banner
// template dialog over a tree of archives made by zip, the Choose Directory
// and New Folder dialogs and the encoder's About box, offscreen.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Quorvel/Quorvel.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/ui/controls/shell_tree.h"
#include "Tessel/ui/controls/swf_list_ctrl.h"
#include "Tessel/ui/controls/window_services.h"
#include "Tessel/ui/dialogs/dlg_about.h"
#include "Tessel/ui/dialogs/dlg_choose_directory.h"
#include "Tessel/ui/player/flash_player.h"
#include "Tessel/ui/templates/dlg_new_from_template.h"
#include "Tessel/ui/templates/dlg_template_banner.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/registry/categories.h"
#include "platform/registry/registry.h"
#include "support/external_tools.h"

namespace fs = std::filesystem;

namespace {

// A profile, registry and temporary folder of this process's own, set
// before anything reads them.
fs::path SandboxFolder() {
    static const fs::path folder = [] {
        // mkdtemp writes the name it picked over the X's, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/template-dialogs-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        // When mkdtemp fails the folder has a fixed name and may hold files of an earlier run,
        // which is why SetUp clears a test's folder before using it.
        const fs::path root = made ? fs::path(made) : fs::temp_directory_path() / "template-dialogs";
        fs::create_directories(root / "config");
        fs::create_directories(root / "temp");
        ::setenv("TESSEL_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("TESSEL_TEMP_HOME", (root / "temp").c_str(), 1);
        return root;
    }();
    return folder;
}
// Initialising this constant is what runs SandboxFolder, and so sets the two environment
// variables, before main starts the tests.
const fs::path kSandbox = SandboxFolder();

// Built on the first call and kept until the process ends. QApplication holds on to argc and argv,
// so these are static too; locals would be gone while it still refers to them.
QApplication& App() {
    static int argc = 1;
    static char name[] = "template_dialogs_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Takes the place of the message boxes, so that a test is not left waiting in a modal one. The
// texts are kept in order and each question gets the current answer, which is No until a test
// changes it. The fixture installs it with SetMessageSink alone, and questions reach it that way
// too.
class RecordingSink : public IMessageSink, public IQuestionSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType) override { messages.push_back(text); }
    bool AskYesNo(const std::string& text, MessageBoxType, bool) override {
        questions.push_back(text);
        return answer;
    }
    bool answer = false;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
};

// A plain widget that is its own player: it remembers the movie path and ignores the playing
// calls, so the previews need no real Flash player.
class PlayerFake : public QWidget, public IFlashPlayer {
public:
    explicit PlayerFake(QWidget* parent) : QWidget(parent) {}
    QWidget* GetWidget() override { return this; }
    void SetMovie(const QString& path) override { movie = path; }
    QString GetMovie() const override { return movie; }
    void Play() override {}
    void GotoFrame(int) override {}
    void StopPlay() override {}
    void SetLoop(bool) override {}
    void SetBackgroundColor(std::uint32_t) override {}
    void SetScaleMode(int) override {}
    void SetMenu(bool) override {}
    void Zoom(int) override {}
    void TGotoLabel(const QString&, const QString&) override {}
    void SetFsCommandHandler(FsCommandHandler) override {}
    void SetTraceHandler(TraceHandler) override {}
    QString movie;
};

// The three differ in the last digit only. The letters in them matter as well: one test stores
// kWizardC in lower case and expects it to be found.
const CLSID kWizardA = MakeGuid("{0B1F6C2A-7D44-4C1E-9E0B-5A6C7D8E9F01}");
const CLSID kWizardB = MakeGuid("{0B1F6C2A-7D44-4C1E-9E0B-5A6C7D8E9F02}");
const CLSID kWizardC = MakeGuid("{0B1F6C2A-7D44-4C1E-9E0B-5A6C7D8E9F03}");

// Gives each test an empty folder, a registry file inside it, known profile values and a recording
// sink. The registry goes away with the folder, but the profile is shared by the tests of this
// process, so SetUp writes its two values anew instead of relying on what the test before left.
class TemplateDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        m_folder = kSandbox / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        // The registry has to point at the test's own file before the first key is created, or the
        // key would land in whatever registry was current.
        SetRegistryFile(m_folder / "registry.reg");
        RegistryCreateKey(RegistryRoot::ClassesRoot, CategoryKeyPath(TSL_TemplateCategory));
        GetAppProfile().WriteProfileString("Templates", "Selected", "");
        GetAppProfile().WriteProfileInt("Templates", "Show at Startup", 1);
        SetMessageSink(&m_sink);
    }
    void TearDown() override {
        // The sink is a member of the fixture and dies with it, so it is withdrawn first.
        SetMessageSink(nullptr);
        // Let go of the registry file before its folder is deleted.
        SetRegistryFile({});
        fs::remove_all(m_folder);
    }
    // A wizard registration; an empty value is left out.
    void AddWizard(const CLSID& clsid, const std::string& name, int priority, const std::string& bitmap) {
        const std::string key = CategoryEntryKeyPath(TSL_TemplateCategory, clsid);
        RegistryCreateKey(RegistryRoot::ClassesRoot, key);
        // The default value is the quoted path of the module. No test creates wizard.so, since
        // listing a wizard needs its registration and not the module itself.
        RegistrySetString(RegistryRoot::ClassesRoot, key, "", "\"" + (m_folder / "wizard.so").string() + "\"");
        RegistrySetString(RegistryRoot::ClassesRoot, key, "Name", name);
        RegistrySetString(RegistryRoot::ClassesRoot, key, "Description", name + " wizard");
        // A negative priority means the value is not written, which differs from a priority of 0.
        if (priority >= 0) RegistrySetDword(RegistryRoot::ClassesRoot, key, "Priority", static_cast<DWORD>(priority));
        if (!bitmap.empty()) RegistrySetString(RegistryRoot::ClassesRoot, key, "Bitmap", bitmap);
    }
    static std::vector<std::string> Names(const CWizardListCtrl& list) {
        std::vector<std::string> names;
        for (int i = 0; i < list.GetItemCount(); ++i) names.push_back(list.GetEntry(i)->name.toStdString());
        return names;
    }

    fs::path m_folder;
    RecordingSink m_sink;
};

TEST_F(TemplateDialogs, TemplateListOrderAndSelectionFollowTheRegistryAndProfile) {
    // The tuple holds the arguments of AddWizard in their order, so -1 stands for no priority and
    // an empty last string for no Bitmap value.
    struct Case {
        const char* what;
        std::vector<std::tuple<CLSID, std::string, int, std::string>> wizards;
        std::string selected;
        std::vector<std::string> order;
        std::string chosen;
    };
    // Blank Document leads in each row. Banner comes after wizards of priority 50 and 100 but
    // before 300 and before one without a priority, which sorts last. In the tie row beta is
    // registered first and has the lower CLSID, yet Alpha leads, so neither of those decides. A
    // wizard without a Bitmap value is left out of the list, and so is the skipped CLSID even with
    // a full registration.
    const std::vector<Case> cases = {
        {"nothing installed", {}, "", {"Blank Document", "Banner"}, "Blank Document"},
        {"priorities 100 and none",
         {{kWizardA, "Middle", 100, "a.bmp"}, {kWizardB, "Unranked", -1, "b.bmp"}},
         "",
         {"Blank Document", "Middle", "Banner", "Unranked"},
         "Blank Document"},
        {"ties by name ignoring case",
         {{kWizardA, "beta", 50, "a.bmp"}, {kWizardB, "Alpha", 50, "b.bmp"}},
         "",
         {"Blank Document", "Alpha", "beta", "Banner"},
         "Blank Document"},
        {"no Bitmap value", {{kWizardA, "Pictureless", 10, ""}}, "", {"Blank Document", "Banner"}, "Blank Document"},
        {"the skipped wizard", {{TSL_TemplateCategorySkippedWizard, "Hidden", 10, "h.bmp"}}, "",
         {"Blank Document", "Banner"}, "Blank Document"},
        {"Banner remembered", {}, "{01010101-0101-0101-0101-010101010101}", {"Blank Document", "Banner"}, "Banner"},
        {"a wizard remembered in lower case", {{kWizardC, "Remembered", 300, "c.bmp"}},
         "{0b1f6c2a-7d44-4c1e-9e0b-5a6c7d8e9f03}", {"Blank Document", "Banner", "Remembered"}, "Remembered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Deleting the whole category keeps the wizards of earlier rows out of this one; the empty
        // key is then put back for AddWizard to fill.
        RegistryDeleteTree(RegistryRoot::ClassesRoot, CategoryKeyPath(TSL_TemplateCategory));
        RegistryCreateKey(RegistryRoot::ClassesRoot, CategoryKeyPath(TSL_TemplateCategory));
        for (const auto& [clsid, name, priority, bitmap] : c.wizards) AddWizard(clsid, name, priority, bitmap);
        GetAppProfile().WriteProfileString("Templates", "Selected", c.selected);
        // Registry and profile must be ready by now: the dialog is not shown, so the list and its
        // preselection come from the constructor.
        CDlgNewFromTemplate dialog;
        CWizardListCtrl* list = dialog.GetList();
        EXPECT_EQ(Names(*list), c.order);
        // Stops the test when nothing is selected, because the next line uses the selection as an
        // index.
        ASSERT_GE(list->GetSingleSelection(), 0);
        EXPECT_EQ(list->GetEntry(list->GetSingleSelection())->name.toStdString(), c.chosen);
    }
}

TEST_F(TemplateDialogs, OkRemembersTheChoiceAndEveryCloseKeepsTheStartupBox) {
    // A picture that loads and one that does not.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The picture is saved beside the registered module path, while the Bitmap value is the bare
    // name a.bmp. That it loads shows the name is looked up in the module's folder.
    ASSERT_TRUE(picture.save(QString::fromStdString((m_folder / "a.bmp").string()), "BMP"));
    AddWizard(kWizardA, "Pictured", 300, "a.bmp");
    AddWizard(kWizardB, "Broken picture", 400, "missing.bmp");
    {
        CDlgNewFromTemplate dialog;
        CWizardListCtrl* list = dialog.GetList();
        ASSERT_EQ(Names(*list), (std::vector<std::string>{"Blank Document", "Banner", "Pictured", "Broken picture"}));
        EXPECT_EQ(list->GetEntry(2)->picture.size(), QSize(40, 30));
        // A Bitmap value whose file cannot be loaded still gives an entry, with a null picture.
        // Only a missing value drops the wizard.
        EXPECT_TRUE(list->GetEntry(3)->picture.isNull());
        EXPECT_EQ(WizardItemTip(*list->GetEntry(1)), QString("Banner\r\nCreate animated Flash banner"));
        // Assistive tools see the templates as list items with their
        // descriptions; pressing one selects it.
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(list);
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->role(), QAccessible::List);
        // The four templates come first, the list's own windows after them.
        ASSERT_GT(access->childCount(), 4);
        EXPECT_EQ(access->child(3)->role(), QAccessible::ListItem);
        // Index 4 is the first child after the four templates, so it marks where the list items
        // end.
        EXPECT_NE(access->child(4)->role(), QAccessible::ListItem);
        QAccessibleInterface* banner = access->child(1);
        EXPECT_EQ(banner->role(), QAccessible::ListItem);
        EXPECT_EQ(banner->text(QAccessible::Name), "Banner");
        EXPECT_EQ(banner->text(QAccessible::Description), "Create animated Flash banner");
        // The press goes through the accessible interface, not the mouse, and must change the same
        // selection that GetSingleSelection reads.
        banner->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(list->GetSingleSelection(), 1);
        EXPECT_TRUE(banner->state().selected);
        list->ClearSelection();
        list->SelectItem(1, true);
        // The controls are found by object name; 1565 is the startup box that ends up in "Show at
        // Startup".
        dialog.findChild<QCheckBox*>("1565")->setChecked(false);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.GetClsid(), kBannerTemplatesClsid);
    }
    // The choice is stored as a CLSID in braces, the same text that preselects Banner in the list
    // test above.
    EXPECT_EQ(GetAppProfile().GetProfileString("Templates", "Selected", ""), "{01010101-0101-0101-0101-010101010101}");
    // The default passed is the opposite of the value expected, so a value that was not written
    // would fail here. The check after Cancel passes 0 for the same reason.
    EXPECT_EQ(GetAppProfile().GetProfileInt("Templates", "Show at Startup", 1), 0);
    {
        // The next opening preselects Banner; Cancel keeps the box's state.
        CDlgNewFromTemplate dialog;
        EXPECT_EQ(dialog.GetList()->GetSingleSelection(), 1);
        EXPECT_FALSE(dialog.findChild<QCheckBox*>("1565")->isChecked());
        dialog.findChild<QCheckBox*>("1565")->setChecked(true);
        // Without a selection OK says so and stays.
        dialog.GetList()->ClearSelection();
        dialog.accept();
        // A refused OK gives one message and leaves the result unaccepted, so the same dialog can
        // still be cancelled below.
        EXPECT_EQ(m_sink.messages, std::vector<std::string>{"Please select an effect settings."});
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        dialog.reject();
    }
    EXPECT_EQ(GetAppProfile().GetProfileInt("Templates", "Show at Startup", 0), 1);
    // Cancel saved the box but not a choice: the list had no selection at that point, and Banner
    // is still the one remembered.
    EXPECT_EQ(GetAppProfile().GetProfileString("Templates", "Selected", ""), "{01010101-0101-0101-0101-010101010101}");
}

TEST_F(TemplateDialogs, WizardItemsCentreTheirPicturesUnscaled) {
    // Cell at (15, 15), 102 wide: a 60 x 40 picture in the middle of the
    // 102-pixel square; a larger one overlaps it.
    EXPECT_EQ(WizardPicturePosition(15, 117, 15, 60, 40), QPoint(36, 46));
    // The same sums go below the cell's edge for a larger picture: 15 + (102 - 140) / 2 = -4 and
    // 15 + (102 - 120) / 2 = 6.
    EXPECT_EQ(WizardPicturePosition(15, 117, 15, 140, 120), QPoint(-4, 6));
    CWizardListCtrl list;
    QFont font = list.font();
    font.setPixelSize(20);
    list.setFont(font);
    // The height follows the font that was set after the list was built, so the geometry is not
    // fixed at construction. The width does not depend on the font.
    EXPECT_EQ(list.GetGeometry().itemHeight, QFontMetrics(font).height() + 114);
    EXPECT_EQ(list.GetGeometry().itemWidth, 102);
}

// ------------------------------------------------------------ banners

class BannerDialog : public TemplateDialogs {
protected:
    // The base SetUp comes first because m_root lies in the folder it makes. FAIL and GTEST_SKIP
    // both return from here, and the test body is then not run, but TearDown still is.
    void SetUp() override {
        TemplateDialogs::SetUp();
        if (!test_support::HaveCommand("zip")) {
            // Where the tools are required a missing zip is a failure, so that the banner tests
            // cannot drop out of a run unnoticed.
            if (test_support::ToolsRequired()) FAIL() << "zip is not installed";
            GTEST_SKIP() << "zip is not installed";
        }
        // Must be in place before a dialog is built, since the dialogs get their players from this
        // factory. The parent widget owns the fake.
        SetFlashPlayerFactory([](QWidget* parent) { return new PlayerFake(parent); });
        // Only the path is set here; the folders appear with the first MakeTemplate. Its last part
        // is also the text of the tree's top item.
        m_root = m_folder / "Banner";
    }
    void TearDown() override {
        SetFlashPlayerFactory(nullptr);
        TemplateDialogs::TearDown();
    }
    // A template archive; withMovie false leaves the preview out.
    void MakeTemplate(const fs::path& folder, const std::string& name, bool withMovie) {
        fs::create_directories(folder);
        // The work folder is named after the archive, so names must differ within a test. A second
        // archive of the same name would pick up the files of the first, a preview included.
        const fs::path work = m_folder / ("work-" + name);
        fs::create_directories(work);
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before zip reads it.
        std::ofstream(work / "banner.zva") << "document " << name;
        if (withMovie) std::ofstream(work / "preview.swf") << "FWS movie " << name;
        // Running zip inside the work folder stores the files without a leading path. The
        // archive's name needs its extension, because zip adds .zip to a name that has none.
        const auto made = test_support::RunCommand("cd " + test_support::ShellQuote(work) + " && zip -q " +
                                                   test_support::ShellQuote(folder / name) + " *");
        // ASSERT returns from this helper without a value, so the helper has to stay void.
        ASSERT_EQ(made.status, 0);
    }
    std::vector<std::string> PreviewPaths(const CDlgTemplateBanner& dialog) {
        std::vector<std::string> paths;
        for (int i = 0; i < dialog.GetPreviewList()->GetItemCount(); ++i)
            paths.push_back(fs::path(dialog.GetPreviewList()->GetItemPath(i)).filename().string());
        return paths;
    }
    static std::vector<std::string> Items(const QComboBox* combo) {
        std::vector<std::string> items;
        for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
        return items;
    }
    static std::size_t FilesIn(const fs::path& folder) {
        std::size_t count = 0;
        std::error_code error;
        // The error_code forms do not throw: a folder that is missing or cannot be read counts as
        // 0 files, and an error on the way ends the count with what was found so far.
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file()) ++count;
        return count;
    }
    fs::path m_root;
};

TEST_F(BannerDialog, FiltersListTotalsAndPreviewsTheTemplates) {
    MakeTemplate(m_root / "Sports" / "468x60_Blue", "one.btf", true);
    // The upper case extension is deliberate input: this archive must be listed just like one.btf.
    MakeTemplate(m_root / "Sports" / "468x60_Blue", "two.BTF", true);
    MakeTemplate(m_root / "Sports" / "120x600_Red", "tall.btf", false);
    MakeTemplate(m_root / "Sports" / "Unsorted", "loose.btf", true);
    MakeTemplate(m_root / "Holiday" / "Winter" / "250x250_White", "snow.btf", true);
    std::ofstream(m_root / "Sports" / "468x60_Blue" / "readme.txt") << "not a template";
    const fs::path temp = GetPrivateTempDirectory();
    // The temporary folder need not be empty, so the later checks compare with this count and not
    // with 0.
    const std::size_t before = FilesIn(temp);
    {
        CDlgTemplateBanner dialog(nullptr, m_root.string());
        dialog.show();
        QTreeWidget* tree = dialog.GetTree();
        // Only folders with sub-folders show: Banner, Holiday (Winter holds a
        // leaf), Winter, Sports (whose sub-folders are all leaves, so no
        // children); the scan's order is reversed.
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* top = tree->topLevelItem(0);
        EXPECT_EQ(top->text(0), "Banner");
        ASSERT_EQ(top->childCount(), 2);
        EXPECT_EQ(top->child(0)->text(0), "Sports");
        EXPECT_EQ(top->child(0)->childCount(), 0);
        EXPECT_EQ(top->child(1)->text(0), "Holiday");
        EXPECT_EQ(top->child(1)->childCount(), 1);
        EXPECT_TRUE(top->isExpanded());

        // Folders by name, the later first: Sports' leaves before Holiday's.
        // Everything under the root: the archive without a movie counts
        // but shows nothing; the folder without an underscore never matches.
        EXPECT_EQ(Items(dialog.GetSizeList()), (std::vector<std::string>{"All Sizes", "468x60", "120x600", "250x250"}));
        EXPECT_EQ(Items(dialog.GetColorList()), (std::vector<std::string>{"All Colors", "Blue", "Red", "White"}));
        // one, two, tall and snow make 4. loose.btf is not counted, as its folder name has no size
        // and colour, and neither is readme.txt.
        EXPECT_EQ(dialog.GetTotal()->text(), "Total:  4");
        // Three paths for a total of 4, because tall.btf has no movie to show.
        EXPECT_EQ(PreviewPaths(dialog), (std::vector<std::string>{"one.btf", "two.BTF", "snow.btf"}));
        EXPECT_EQ(dialog.GetPreviewList()->GetSelection(), std::vector<int>{0});
        EXPECT_EQ(dialog.GetPreviewFiles().GetFileCount(), 4u);

        // Choosing an entry filters at once; the test calls nothing else before it reads the
        // total.
        dialog.GetSizeList()->setCurrentText("468x60");
        dialog.GetColorList()->setCurrentText("Blue");
        EXPECT_EQ(dialog.GetTotal()->text(), "Total:  2");
        EXPECT_EQ(PreviewPaths(dialog), (std::vector<std::string>{"one.btf", "two.BTF"}));
        // Each archive came out once for the whole dialog.
        EXPECT_EQ(dialog.GetPreviewFiles().GetFileCount(), 4u);

        // Another category keeps the sizes met before and the chosen one;
        // nothing there has it.
        tree->setCurrentItem(top->child(1));
        // The chosen size outlives the change of category, and 250x250 is the one size under
        // Holiday, so the total falls to 0 until both filters are reset.
        EXPECT_EQ(dialog.GetSizeList()->currentText(), "468x60");
        EXPECT_EQ(dialog.GetTotal()->text(), "Total:  0");
        EXPECT_EQ(dialog.GetPreviewList()->GetItemCount(), 0);
        EXPECT_FALSE(dialog.findChild<QPushButton*>()->isEnabled() &&
                     dialog.GetPreviewList()->GetSelection().size() == 1);
        // Index 0 is the entry that lifts the filter, All Sizes here and All Colors on the next
        // line.
        dialog.GetSizeList()->setCurrentIndex(0);
        dialog.GetColorList()->setCurrentIndex(0);
        EXPECT_EQ(PreviewPaths(dialog), std::vector<std::string>{"snow.btf"});
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // No preview was clicked: the refilled list has selected its one entry by itself, and OK
        // returns that archive's own path, not the path of an extracted movie.
        EXPECT_EQ(dialog.GetResultPath(), (m_root / "Holiday" / "Winter" / "250x250_White" / "snow.btf").string());
        // Closing took every preview movie and the list's copies away.
        EXPECT_EQ(FilesIn(temp), before);
    }
    // Checked once more after the dialog is destroyed, so its destructor must not leave files
    // behind either.
    EXPECT_EQ(FilesIn(temp), before);
}

TEST_F(BannerDialog, CancelLeavesNoFileAndALinkedLoopIsScannedOnce) {
    MakeTemplate(m_root / "Ads" / "468x60_Blue", "one.btf", true);
    // The link points back to the parent of the folder it lies in. A scan that followed it without
    // noticing would meet one.btf again at each turn.
    fs::create_directory_symlink(m_root / "Ads", m_root / "Ads" / "468x60_Blue" / "loop");
    const fs::path temp = GetPrivateTempDirectory();
    const std::size_t before = FilesIn(temp);
    CDlgTemplateBanner dialog(nullptr, m_root.string());
    EXPECT_EQ(PreviewPaths(dialog), std::vector<std::string>{"one.btf"});
    // The dialog was not shown, yet its previews are already on disk, so there is something for
    // Cancel to remove.
    EXPECT_GT(FilesIn(temp), before);
    dialog.reject();
    EXPECT_EQ(FilesIn(temp), before);
    EXPECT_TRUE(dialog.GetResultPath().empty());
}

// The Quick Start Guide opens the banner page of the help lent to the
// dialog's owner; without help lent it opens nothing.
TEST_F(BannerDialog, QuickStartGuideOpensItsHelpPage) {
    MakeTemplate(m_root / "Ads" / "468x60_Blue", "one.btf", true);
    QWidget owner;
    CDlgTemplateBanner dialog(&owner, m_root.string());
    auto* guide = dialog.findChild<QPushButton*>(QStringLiteral("1675"));
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->text(), QStringLiteral("Quick Start Guide"));
    // No services are lent yet, so this click must pass without a call. The list declared next
    // would otherwise hold two entries at the end.
    guide->click();
    std::vector<std::string> asked;
    CWindowServices services;
    services.showHelp = [&](const std::string& topic, const std::string& keyword) {
        asked.push_back(topic + "#" + keyword);
    };
    // The services are lent to the owner, not to the dialog, and after the dialog was built, so it
    // has to look them up at the click.
    LendWindowServices(&owner, &services);
    guide->click();
    // services is declared after dialog and so is destroyed before it; taking the loan back leaves
    // no pointer to a dead object.
    LendWindowServices(&owner, nullptr);
    // Topic and keyword are joined with #, so nothing after it means the keyword was empty.
    EXPECT_EQ(asked, std::vector<std::string>{"quickstart/banner.htm#"});
    dialog.reject();
}

TEST_F(BannerDialog, FolderNamesSplitAtTheFirstUnderscore) {
    std::string size, colour;
    EXPECT_TRUE(SplitBannerFolderName("468x60_Dark_Blue", size, colour));
    EXPECT_EQ(size, "468x60");
    EXPECT_EQ(colour, "Dark_Blue");
    EXPECT_FALSE(SplitBannerFolderName("Unsorted", size, colour));
    // A lone underscore still counts as a split. Both parts must come back empty, which also shows
    // that the values left from the first call are overwritten.
    EXPECT_TRUE(SplitBannerFolderName("_", size, colour));
    EXPECT_EQ(size, "");
    EXPECT_EQ(colour, "");
}

// ------------------------------------------------------------ folders

TEST_F(TemplateDialogs, NewFolderChecksTheNameBeforeAnythingIsMade) {
    CDlgNewFolder dialog;
    dialog.SetCurrentFolder(m_folder.string());
    EXPECT_FALSE(dialog.GetOkButton()->isEnabled());
    // Blanks alone count as no name, so OK stays disabled.
    QTest::keyClicks(dialog.GetNameEdit(), "   ");
    EXPECT_FALSE(dialog.GetOkButton()->isEnabled());
    dialog.GetNameEdit()->setText("a:b");
    // The button asks only for some text. The colon is refused later, in accept, with one message
    // and the dialog left open.
    EXPECT_TRUE(dialog.GetOkButton()->isEnabled());
    dialog.accept();
    EXPECT_EQ(m_sink.messages.size(), 1u);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    dialog.GetNameEdit()->setText("  back\\slash  ");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The outer blanks are trimmed and the backslash is kept, since it is an ordinary character in
    // a file name here.
    EXPECT_EQ(dialog.GetName(), "back\\slash");
    // Either way one slash joins the two, whether or not the parent ends in one.
    EXPECT_EQ(JoinNewFolderPath("/a/", "b"), "/a/b");
    EXPECT_EQ(JoinNewFolderPath("/a", "b"), "/a/b");
}

TEST_F(TemplateDialogs, ChooseDirectoryMakesFoldersOnRequest) {
    CDlgChooseDirectory dialog;
    EXPECT_TRUE(dialog.SetPath(m_folder.string()));
    EXPECT_TRUE(dialog.GetOkButton()->isEnabled());
    // A folder that does not exist: No keeps the dialog open, Yes makes
    // every level and closes.
    const fs::path missing = m_folder / "x" / "y";
    dialog.GetPathEdit()->setText(QString::fromStdString(missing.string()));
    // The sink's answer plays the user: No for the first accept, Yes for the second, which asks
    // again because the folder is still missing.
    m_sink.answer = false;
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(m_sink.questions.size(), 1u);
    EXPECT_NE(m_sink.questions[0].find("does not exist"), std::string::npos);
    EXPECT_FALSE(fs::exists(missing));
    m_sink.answer = true;
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // y can exist only if x was made as well.
    EXPECT_TRUE(fs::is_directory(missing));
    EXPECT_EQ(dialog.GetPath(), missing.string());
    // A relative text is no path.
    QTest::keyClicks(dialog.GetPathEdit(), "relative");
    dialog.GetPathEdit()->setText("relative");
    // setText does not emit textEdited, which Qt keeps for edits by the user, so the signal is
    // sent by hand to make the dialog look at the text again.
    emit dialog.GetPathEdit()->textEdited("relative");
    EXPECT_FALSE(dialog.GetOkButton()->isEnabled());
    dialog.reject();
    // The accept above had set a path; reject clears it, so a caller can take an empty path as no
    // choice.
    EXPECT_TRUE(dialog.GetPath().empty());
}

TEST_F(TemplateDialogs, NewFolderReportsTheSystemsReason) {
    fs::create_directories(m_folder / "exists");
    CDlgChooseDirectory dialog;
    ASSERT_TRUE(dialog.SetPath(m_folder.string()));
    // The New Folder dialog answers "exists", then the one after it
    // "fresh".
    int round = 0;
    // Runs inside the modal loop that OnNewFolder starts, where the New Folder dialog is the
    // active modal widget. The cast gives null for another widget, and then nothing is touched.
    auto answer = [&] {
        auto* box = qobject_cast<CDlgNewFolder*>(QApplication::activeModalWidget());
        if (!box) return;
        box->GetNameEdit()->setText(round++ == 0 ? "exists" : "fresh");
        box->accept();
    };
    // Queued before the call, because OnNewFolder blocks until its dialog is closed. A single shot
    // fires once, so it is set again for the second round.
    QTimer::singleShot(0, answer);
    EXPECT_FALSE(dialog.OnNewFolder());
    ASSERT_EQ(m_sink.messages.size(), 1u);
    // The second line is the system's text for the error, here for a folder that already exists.
    EXPECT_EQ(m_sink.messages[0], "Failed to create directory:\r\nFile exists");
    QTimer::singleShot(0, answer);
    EXPECT_TRUE(dialog.OnNewFolder());
    EXPECT_TRUE(fs::is_directory(m_folder / "fresh"));
    // The tree listed the folder before; the new one is found and selected.
    EXPECT_EQ(CShellTreeCtrl::ItemPath(dialog.GetTree()->GetSelectedItem()), (m_folder / "fresh").string());
    EXPECT_EQ(dialog.GetPathEdit()->text().toStdString(), (m_folder / "fresh").string());
}

// The dialog's tree is the shell folder tree: a path typed or set selects
// its item (hidden folders included), a click in the tree puts the selected
// folder (a link's target) into the edit, and an item without a folder
// disables OK and New Folder.
TEST_F(TemplateDialogs, ChooseDirectoryBrowsesTheShellFolderTree) {
    const fs::path inner = m_folder / ".hidden" / "inner";
    fs::create_directories(inner);
    fs::create_directories(m_folder / "plain" / "deeper");
    // The link and its target lie side by side, so the test can tell the item's own path from the
    // folder it stands for.
    fs::create_directory_symlink(m_folder / "plain", m_folder / "shortcut");
    CDlgChooseDirectory dialog;
    CShellTreeCtrl* tree = dialog.GetTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->objectName(), "1004");
    QStandardItemModel* model = tree->GetModel();
    // Two roots in a fixed order: the Desktop folder, then the file system's root.
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(CShellTreeCtrl::ItemPath(model->item(0)), GetDesktopFolder());
    EXPECT_EQ(CShellTreeCtrl::ItemPath(model->item(1)), "/");

    EXPECT_TRUE(dialog.SetPath(inner.string()));
    EXPECT_EQ(CShellTreeCtrl::ItemPath(tree->GetSelectedItem()), inner.string());
    // A path that does not exist gives false, but its text still goes into the edit, as checked
    // after the dialog is shown.
    EXPECT_FALSE(dialog.SetPath((m_folder / "missing").string()));
    dialog.resize(400, 500);
    dialog.show();
    QApplication::processEvents();
    // Shown with a path the tree lacks: the text stays, the tree keeps the
    // last folder it found.
    EXPECT_EQ(dialog.GetPathEdit()->text().toStdString(), (m_folder / "missing").string());

    // ">" selects the typed folder.
    dialog.GetPathEdit()->setText(QString::fromStdString((m_folder / "plain").string()));
    // Setting the text does not move the tree; the button with the object name 1010 does.
    QTest::mouseClick(dialog.findChild<QPushButton*>("1010"), Qt::LeftButton);
    EXPECT_EQ(CShellTreeCtrl::ItemPath(tree->GetSelectedItem()), (m_folder / "plain").string());

    // A click on the link's item: the edit shows the folder it points to.
    QStandardItem* link = tree->FindItemByPath((m_folder / "shortcut").string());
    ASSERT_NE(link, nullptr);
    QTreeView* view = tree->GetView();
    // The item must be scrolled into view first, or the centre of its rectangle could lie outside
    // the viewport and the click would miss.
    view->scrollTo(link->index());
    const QRect rect = view->visualRect(link->index());
    ASSERT_TRUE(rect.isValid());
    // Item views take their mouse events through the viewport, so the click goes there and not to
    // the view.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(tree->GetSelectedItem(), link);
    EXPECT_EQ(dialog.GetPathEdit()->text().toStdString(), (m_folder / "plain").string());
    EXPECT_TRUE(dialog.GetOkButton()->isEnabled());
    EXPECT_TRUE(dialog.GetNewFolderButton()->isEnabled());

    // An item that stands for no folder.
    tree->SelectItem(tree->InsertTextRoot("Network"));
    // The text-only root has no path to return or to create a folder in, so both buttons go off;
    // selecting a real folder turns OK on again below.
    EXPECT_FALSE(dialog.GetOkButton()->isEnabled());
    EXPECT_FALSE(dialog.GetNewFolderButton()->isEnabled());

    // Enter in the tree is OK, which takes the edit's folder.
    tree->SelectPath((m_folder / "plain" / "deeper").string());
    EXPECT_TRUE(dialog.GetOkButton()->isEnabled());
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetPath(), (m_folder / "plain" / "deeper").string());
}

// Without a path the dialog starts at the tree's first root, the Desktop.
TEST_F(TemplateDialogs, ChooseDirectoryStartsAtTheDesktop) {
    CDlgChooseDirectory dialog;
    dialog.show();
    // The events that follow show are handled here, so the starting folder is settled before it is
    // read.
    QApplication::processEvents();
    EXPECT_EQ(dialog.GetPathEdit()->text().toStdString(), GetDesktopFolder());
    // The edit and the tree must agree: the path shown is that of the selected first root.
    EXPECT_EQ(dialog.GetTree()->GetSelectedItem(), dialog.GetTree()->GetModel()->item(0));
    dialog.reject();
    EXPECT_TRUE(dialog.GetPath().empty());
}

// ------------------------------------------------------------ about

TEST_F(TemplateDialogs, EncoderLicenceComesFromItsFile) {
    {
        CDlgAboutLame dialog(nullptr, (m_folder / "missing.txt").string());
        // A file that cannot be opened is reported in the licence box itself, with the system's
        // reason on the second line.
        EXPECT_EQ(dialog.GetLicenseEdit()->toPlainText(),
                  "Failed to open License file: \nNo such file or directory");
    }
    // Opening and closing the stream leaves a file of 0 bytes. Reading it is no error, so the box
    // stays empty and shows no message.
    std::ofstream(m_folder / "empty.txt").close();
    {
        CDlgAboutLame dialog(nullptr, (m_folder / "empty.txt").string());
        EXPECT_TRUE(dialog.GetLicenseEdit()->toPlainText().isEmpty());
    }
    std::ofstream(m_folder / "text.txt") << "GNU LIBRARY GENERAL PUBLIC LICENSE\r\nVersion 2";
    CDlgAboutLame dialog(nullptr, (m_folder / "text.txt").string());
    // The file has a carriage return before its line feed, and the box gives back a single line
    // feed.
    EXPECT_EQ(dialog.GetLicenseEdit()->toPlainText(), "GNU LIBRARY GENERAL PUBLIC LICENSE\nVersion 2");
    EXPECT_EQ(dialog.windowTitle(), "About LAME MP3 Encoder");
    CDlgAbout about;
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_NE(about.findChild<QWidget*>("1055"), nullptr);
    EXPECT_NE(about.findChild<QWidget*>("1053"), nullptr);
}

}  // namespace
