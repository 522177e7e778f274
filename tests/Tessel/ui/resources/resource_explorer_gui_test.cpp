// The resource explorer's windows offscreen: the folder trees, the
// thumbnail view, the property pages and rename, the explorer window, the
// components panel and the tab strip's heights.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QLineEdit>
#include <QToolButton>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <filesystem>
#include <fstream>
#include <functional>

#include "Tessel/core/signals/signals.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/ui/controls/window_services.h"
#include "Tessel/ui/resources/res_explorer_tree.h"
#include "Tessel/ui/resources/resource_explorer_wnd.h"
#include "Tessel/ui/resources/resource_panel.h"
#include "Tessel/ui/resources/resource_props.h"
#include "Tessel/ui/resources/resource_item.h"
#include "Tessel/ui/resources/resource_thumb_list.h"
#include "Tessel/ui/core/tab_layout.h"
#include "platform/profile.h"
#include "support/deadline.h"
#include "support/modal_messages.h"

namespace fs = std::filesystem;

namespace {

// The one QApplication of the process, made at the first call and shared by the tests after it.
// argc and argv are static because QApplication keeps references to them for as long as it lives.
// The object is never deleted, so no Qt teardown runs among the static destructors at exit.
QApplication& App() {
    static int argc = 1;
    static char name[] = "resource_explorer_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Makes the missing parent folders, then a file of the given size filled with 'x'. The contents
// are no valid SWF, image or shape, so a test that uses it can rest only on the file's name,
// extension and size.
void Write(const fs::path& path, std::size_t bytes = 1) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// Writes a real picture, unlike Write, so that its dimensions can be read back from the file. The
// ASSERT leaves only this helper: after a failed save the calling test is marked as failed but
// runs on.
void WritePng(const fs::path& path, int w, int h) {
    fs::create_directories(path.parent_path());
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
}

// Stands in for the message boxes: a text sent to the sink is kept in order and the call returns
// at once, so a refusal inside a dialog can be checked without a user to dismiss it. The box type
// is dropped.
class RecordingSink : public IMessageSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

// Gives each test a temporary folder with its own profile file and an empty stock folder, and
// points the program's global settings at them. The stock folder, the sink and the SWF opener are
// process-wide, so what SetUp or a test body sets there has to be undone in TearDown, or the next
// test would start with it.
class ResourceViews : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        // The signal registry is a singleton that outlives the test, while SetUp runs before each
        // one. Finding "DeleteFile" means an earlier test has registered the startup signals, and
        // they are not registered twice.
        if (!CSignalRegistry::Instance()->Find("DeleteFile")) RegisterStartupSignals();
        // The process id keeps two runs at the same time apart, the test name keeps the tests of
        // one run apart.
        m_folder = fs::temp_directory_path() / ("tessel-resexp-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed skips TearDown, and a later process can get the same id, so
        // leftovers are cleared before the folder is made again.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        // Splitter positions and last folders are then read from and written to the test's own
        // folder, and a setting stored by one test is not seen by the next.
        GetAppProfile().SetPath(m_folder / "profile.ini");
        stock = m_folder / "Resource" / "Default";
        fs::create_directories(stock);
        SetStockResourceFolder(stock.string());
        SetMessageSink(&sink);
    }
    // The sink is a member of the fixture and the opener may hold references to a test's local
    // variables, so both are let go here while the process lives on. The folder goes last, once
    // nothing global names it.
    void TearDown() override {
        SetMessageSink(nullptr);
        SetStockResourceFolder({});
        CResourceFolderTree::SetSwfFolderOpener(nullptr);
        fs::remove_all(m_folder);
    }
    fs::path Folder() const { return m_folder; }
    fs::path stock;
    RecordingSink sink;

private:
    fs::path m_folder;
};

// Judges by the item's rows, not by the view: an item that has not been opened yet must already
// hold a row for the button to show. A null item gives false, so a failed ChildNamed can be passed
// straight in.
bool HasExpandButton(QStandardItem* item) { return item && item->rowCount() > 0; }

// The first direct child with exactly this text, or null. A null parent also gives null, so the
// result of GetRoot can be passed in unchecked.
QStandardItem* ChildNamed(QStandardItem* parent, const QString& text) {
    for (int row = 0; parent && row < parent->rowCount(); ++row)
        if (parent->child(row)->text() == text) return parent->child(row);
    return nullptr;
}

}  // namespace

// --- Folder trees ---------------------------------------------------------

TEST_F(ResourceViews, TheTreeShowsItsRootsFoldersAndSwfFilesWithExpandButtonsWhereTheyLead) {
    // One entry for each rule of the listing: a folder with only an SWF, one with only an image,
    // one with a subfolder, a loose SWF and a text file. The SWF is a single byte, so the expand
    // buttons below can't depend on parsing it.
    Write(stock / "Clips" / "intro.swf");
    WritePng(stock / "Pics" / "a.png", 4, 4);
    fs::create_directories(stock / "Nested" / "Inner");
    Write(stock / "loose.swf");
    Write(stock / "notes.txt");
    CResourceFolderTree tree;
    QStandardItemModel* model = tree.GetModel();
    // An ASSERT, because the lines below read the rows by number and item() gives null past the
    // end.
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->item(0)->text(), "Default");
    EXPECT_EQ(model->item(1)->text(), "Local");
    EXPECT_EQ(model->item(2)->text(), "Web Site");
    QStandardItem* stockRoot = tree.GetRoot(kRootDefault);
    QStringList names;
    for (int row = 0; row < stockRoot->rowCount(); ++row) names << stockRoot->child(row)->text();
    // Folders first, then SWF files; plain files stay hidden.
    EXPECT_EQ(names, (QStringList{"Clips", "Nested", "Pics", "loose.swf"}));
    EXPECT_TRUE(HasExpandButton(ChildNamed(stockRoot, "Clips")));   // only an SWF inside
    EXPECT_TRUE(HasExpandButton(ChildNamed(stockRoot, "Nested")));
    EXPECT_FALSE(HasExpandButton(ChildNamed(stockRoot, "Pics")));   // only images
    // The button is there before the file has been parsed; the categories come only when it is
    // expanded.
    EXPECT_TRUE(HasExpandButton(ChildNamed(stockRoot, "loose.swf")));
    EXPECT_TRUE(CResourceFolderTree::IsSwfItem(ChildNamed(stockRoot, "loose.swf")));
    // "Local" holds the Desktop and the file system's root.
    QStandardItem* local = tree.GetRoot(kRootLocal);
    ASSERT_EQ(local->rowCount(), 2);
    EXPECT_EQ(CShellTreeCtrl::ItemPath(local->child(0)), GetDesktopFolder());
    EXPECT_EQ(CShellTreeCtrl::ItemPath(local->child(1)), "/");
    // The "Web Site" root is present even though it holds nothing, unlike the stock root, which
    // goes away with its folder.
    EXPECT_EQ(tree.GetRoot(kRootWebSite)->rowCount(), 0);

    // Without the stock folder only "Local" and "Web Site" remain.
    SetStockResourceFolder((Folder() / "missing").string());
    // The same model is refilled, so the pointer taken at the start still serves. "Local" moves up
    // from row 1 to row 0, which is why roots are better reached through GetRoot than by a row
    // number.
    tree.Refresh();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(tree.GetRoot(kRootDefault), nullptr);
    EXPECT_EQ(model->item(0)->text(), "Local");
}

TEST_F(ResourceViews, FindingAPathInsertsHiddenFoldersAndSelectingALinkGivesItsTarget) {
    // One path with a hidden folder in the middle, and below it a link to a folder outside the
    // stock root: the first has no item until it is asked for, the second has an item whose path
    // is not the one reported.
    fs::create_directories(stock / ".hidden" / "deep");
    fs::create_directories(Folder() / "target");
    fs::create_directory_symlink(Folder() / "target", stock / "shortcut");
    CResourceFolderTree tree;
    // Checked before the search, so that the item found next must have been inserted by the search
    // itself.
    EXPECT_EQ(ChildNamed(tree.GetRoot(kRootDefault), ".hidden"), nullptr);
    // Finds and selects in one call, inserting ".hidden" on the way down to "deep". The returned
    // item is the selected one and carries the full path.
    QStandardItem* deep = tree.SelectPathInRoot((stock / ".hidden" / "deep").string(), kRootDefault);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(tree.GetSelectedItem(), deep);
    EXPECT_EQ(CShellTreeCtrl::ItemPath(deep), (stock / ".hidden" / "deep").string());
    // Paths compare exactly: another case is another folder.
    EXPECT_EQ(tree.FindByPath((stock / ".HIDDEN" / "deep").string(), kRootDefault), nullptr);
    // FindByPath only finds; the selection is a step of its own here. The item is looked up by the
    // link's own path.
    tree.SelectItem(tree.FindByPath((stock / "shortcut").string(), kRootDefault));
    std::string path;
    ASSERT_TRUE(tree.GetSelectedPath(path));
    // The selected path is the link's target, so a caller that lists the folder works on the real
    // place and not on stock/shortcut.
    EXPECT_EQ(path, (Folder() / "target").string());
    // The stock root itself.
    EXPECT_EQ(tree.FindByPath(stock.string(), kRootDefault), tree.GetRoot(kRootDefault));
}

// Overrides the hook through which the tree tells of a folder it can't find. The base class shows
// a message box there; this one counts the call and keeps the folder's name, so the test goes on
// without a box.
class MissingFolderTree : public CResourceFolderTree {
public:
    int reported = 0;
    QStringList folders;

protected:
    void ReportMissingFolder(const QString& folder) override {
        ++reported;
        folders << folder;
    }
};

TEST_F(ResourceViews, SpecialFoldersSelectTheirItemsAndTheNetworkHasNone) {
    MissingFolderTree tree;
    // The computer is the file system's root, the "/" item that the tree holds under "Local".
    QStandardItem* root = tree.SelectSpecialFolder(SpecialFolder::kComputer);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(CShellTreeCtrl::ItemPath(root), "/");
    EXPECT_EQ(tree.SelectSpecialFolder(SpecialFolder::kNetwork), nullptr);
    EXPECT_EQ(tree.reported, 1);
    // A lookup that fails leaves the selection where it was: still the item of the lookup before
    // it.
    EXPECT_EQ(tree.GetSelectedItem(), root);
}

// The folder that cannot be found is told in a box titled with the
// program's name, as every other message of the program is.
TEST_F(ResourceViews, AMissingFolderIsToldUnderTheProgramsName) {
    CResourceFolderTree tree;
    // Has to exist before the call, since the box is shown inside SelectSpecialFolder; its title
    // and text are read from here afterwards.
    tessel_test::ModalMessages messages;
    EXPECT_EQ(tree.SelectSpecialFolder(SpecialFolder::kNetwork), nullptr);
    ASSERT_EQ(messages.Boxes().size(), 1u);
    EXPECT_EQ(messages.Boxes()[0].title, "Vandrel Tavisto");
    EXPECT_EQ(messages.Boxes()[0].text, CResourceFolderTree::MissingFolderText("Network Place"));
}

// An SWF file expands through the opener into its category folders while
// the busy icon turns on the UI thread; a cancelled parse collapses it, and
// each new expansion parses again.
TEST_F(ResourceViews, AnSwfFileExpandsIntoItsCategoriesAndACancelCollapsesIt) {
    Write(stock / "movie.swf");
    // Stands for the result of a parse: the opener hands this folder back, and its two subfolders
    // become the categories in the tree.
    const fs::path extracted = Folder() / "cache" / "{00000000-0000-0000-0000-000000000001}";
    fs::create_directories(extracted / "images");
    fs::create_directories(extracted / "shapes");
    // These locals are captured by reference in the opener, so the test can count the parses,
    // switch a cancel on and off, and read the busy frame seen while a parse was running.
    int runs = 0;
    bool cancel = false;
    int framesSeen = 0;
    CResourceFolderTree tree;
    // The opener is static and so serves any tree. True with the folder filled in means a finished
    // parse, false means a cancelled one, with the folder left untouched.
    CResourceFolderTree::SetSwfFolderOpener([&](const std::string& path, QWidget*, std::string& folder) {
        ++runs;
        EXPECT_EQ(path, (stock / "movie.swf").string());
        // The icon must already be turning when the opener is entered, because the tree's thread
        // is held in this call until the parse is over.
        EXPECT_TRUE(tree.IsAnimating());
        // The parse dialog's loop runs meanwhile: the timer turns the icon,
        // a frame each period (later on a busy machine).
        (void)QTest::qWaitFor([&] { return tree.GetBusyFrame() >= 2; },
                              test_support::ScaledMs(CResourceFolderTree::kBusyPeriodMs * 3 + 60));
        // The wait allows 125 * 3 + 60 = 435 ms before scaling, while two frames need about 250.
        // Its result is dropped on purpose: running out of time is judged after the expansion, by
        // framesSeen.
        framesSeen = tree.GetBusyFrame();
        if (cancel) return false;
        folder = extracted.string();
        return true;
    });
    QStandardItem* swf = ChildNamed(tree.GetRoot(kRootDefault), "movie.swf");
    ASSERT_NE(swf, nullptr);
    tree.GetView()->expand(swf->index());
    // The opener has run by the time expand() returns, so the counters and rows can be read
    // without processing events first.
    EXPECT_EQ(runs, 1);
    EXPECT_GE(framesSeen, 2);
    EXPECT_FALSE(tree.IsAnimating());
    QStringList names;
    for (int row = 0; row < swf->rowCount(); ++row) names << swf->child(row)->text();
    // Only the two categories are left: the row that gave the unopened file its expand button is
    // gone.
    EXPECT_EQ(names, (QStringList{"images", "shapes"}));
    EXPECT_TRUE(tree.GetView()->isExpanded(swf->index()));
    // A category folder lists as a folder.
    EXPECT_EQ(CShellTreeCtrl::ItemPath(swf->child(0)), (extracted / "images").string());

    // Collapsed and opened again: parsed again, and this time cancelled.
    tree.GetView()->collapse(swf->index());
    // Set between the collapse and the next expand, so that the same opener now takes the path
    // that returns false.
    cancel = true;
    tree.GetView()->expand(swf->index());
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(tree.GetView()->isExpanded(swf->index()));
    // The categories of the earlier parse are dropped too. A cancelled item must not show old
    // contents, yet it keeps a row for its expand button, or it could not be tried again.
    EXPECT_EQ(ChildNamed(swf, "images"), nullptr);
    EXPECT_TRUE(HasExpandButton(swf));
    cancel = false;
    tree.GetView()->expand(swf->index());
    EXPECT_EQ(runs, 3);
    // Two rows again, so neither the row for the button nor a second copy of the categories has
    // stayed behind.
    EXPECT_EQ(swf->rowCount(), 2);
}

TEST(BusyIcon, FramesAdvanceAndWrap) {
    EXPECT_EQ(CResourceFolderTree::NextBusyFrame(0), 1);
    EXPECT_EQ(CResourceFolderTree::NextBusyFrame(8), 9);
    EXPECT_EQ(CResourceFolderTree::NextBusyFrame(9), 0);
    EXPECT_EQ(CResourceFolderTree::kBusyPeriodMs, 125);
}

// Here the Desktop and "/" are roots themselves, where the resource tree holds them as children of
// "Local". The Desktop is selected from the start, before a path is asked for.
TEST_F(ResourceViews, TheExplorersTreeShowsTheFileSystemFromTheDesktop) {
    CResExplorerTreeCtrl tree;
    QStandardItemModel* model = tree.GetModel();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(CShellTreeCtrl::ItemPath(model->item(0)), GetDesktopFolder());
    EXPECT_EQ(CShellTreeCtrl::ItemPath(model->item(1)), "/");
    EXPECT_EQ(tree.GetSelectedItem(), model->item(0));
    QStandardItem* found = tree.SelectPath(stock.string());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(CShellTreeCtrl::ItemPath(found), stock.string());
}

// --- Thumbnail view -------------------------------------------------------

TEST_F(ResourceViews, TheViewListsTheKindsOfItsFilter) {
    // The upper-case extension shows that kinds are told apart without regard to case.
    WritePng(Folder() / "f" / "a.PNG", 2, 2);
    Write(Folder() / "f" / "b.zvb");
    Write(Folder() / "f" / "c.txt");
    CResourceThumbListCtrl images(kResourceImage);
    images.LoadFolder((Folder() / "f").string());
    // Of the three files the image filter keeps one; the path comes back with the case it has on
    // disk.
    EXPECT_EQ(images.GetFiles(), (std::vector<std::string>{(Folder() / "f" / "a.PNG").string()}));
    CResourceThumbListCtrl all(kResourceAll);
    all.LoadFolder((Folder() / "f").string());
    EXPECT_EQ(all.GetItemCount(), 2);
    // A folder that doesn't exist empties the view: the two items of the folder before it must not
    // stay.
    all.LoadFolder((Folder() / "nothing").string());
    EXPECT_EQ(all.GetItemCount(), 0);
    // A given list goes through the same filter as a folder does: of the two files the text file
    // is left out.
    all.LoadFiles({(Folder() / "f" / "b.zvb").string(), (Folder() / "f" / "c.txt").string()});
    EXPECT_EQ(all.GetItemCount(), 1);
}

TEST_F(ResourceViews, DeletingAndRenamingAFileUpdatesEveryViewThatShowsIt) {
    const fs::path f = Folder() / "f";
    Write(f / "x.zvs");
    Write(f / "y.zvs");
    Write(f / "other.zvb");
    // Three filters over one folder of two shapes and one button: the first view holds 3 items,
    // the second 2, the third 1. The third is there to show that changes to the shapes leave it
    // alone.
    CResourceThumbListCtrl first(kResourceAll), second(kResourceShape), buttons(kResourceButton);
    for (CResourceThumbListCtrl* view : {&first, &second, &buttons}) view->LoadFolder(f.string());
    // Rename x.zvs to z.zvs: same place, still selected, in both views.
    int index = -1;
    // Searched by path because the order of the items is not what is being tested; the index is
    // kept to check afterwards that the renamed item stayed in its place.
    for (int i = 0; i < first.GetItemCount(); ++i)
        if (first.GetItem(i)->GetPath() == (f / "x.zvs").string()) index = i;
    ASSERT_GE(index, 0);
    first.SelectItem(index, false);
    int secondIndex = 0;
    while (second.GetItem(secondIndex)->GetPath() != (f / "x.zvs").string()) ++secondIndex;
    second.SelectItem(secondIndex, false);
    // Renames through the free function and not through a view, so both views have to learn of the
    // change without being told by the test.
    ASSERT_EQ(RenameResourceFile((f / "x.zvs").string(), "z.zvs", nullptr), RenameCheck::kOk);
    EXPECT_TRUE(fs::exists(f / "z.zvs"));
    EXPECT_FALSE(fs::exists(f / "x.zvs"));
    // Read at the old index: the item is updated where it stands and not removed and added again,
    // which would lose the selection checked next.
    EXPECT_EQ(first.GetItem(index)->GetPath(), (f / "z.zvs").string());
    EXPECT_EQ(first.GetSingleSelection(), index);
    EXPECT_EQ(second.GetItem(secondIndex)->GetPath(), (f / "z.zvs").string());
    EXPECT_EQ(second.GetSingleSelection(), secondIndex);
    EXPECT_EQ(buttons.GetItemCount(), 1);
    // Delete y.zvs from the first view's menu: gone from both, the button
    // view unchanged.
    for (int i = 0; i < first.GetItemCount(); ++i)
        if (first.GetItem(i)->GetPath() == (f / "y.zvs").string()) {
            // z.zvs is still selected from the rename, so the selection is cleared first; the
            // delete below must take y.zvs alone.
            first.ClearSelection();
            first.SelectItem(i, false);
        }
    first.OnCommand(kCmdDelete);
    EXPECT_FALSE(fs::exists(f / "y.zvs"));
    // Three files less y.zvs: z.zvs and other.zvb remain.
    EXPECT_EQ(first.GetItemCount(), 2);
    EXPECT_EQ(second.GetFiles(), (std::vector<std::string>{(f / "z.zvs").string()}));
    EXPECT_EQ(buttons.GetItemCount(), 1);
}

// The menu is built as a plain list of command ids with 0 between the groups, so it can be
// compared without a window. Files offer Copy, Delete and Explore; elements have no file of their
// own to act on and go without them. In the sound rows Play Sound takes the first place, where the
// others have Add to Scene.
TEST(ThumbnailMenu, EntriesFollowTheItemAndTheFlag) {
    struct Case {
        bool element;
        int kind;
        bool drag;
        std::vector<int> entries;
    };
    const Case cases[] = {
        {false, kResourceImage, true, {kCmdAddToScene, 0, kCmdCopy, kCmdDelete, kCmdRename, 0, kCmdExplore, 0, kCmdProperties}},
        {false, kResourceSound, false, {kCmdPlaySound, 0, kCmdCopy, kCmdDelete, kCmdRename, 0, kCmdExplore, 0, kCmdProperties}},
        {true, kResourceShape, true, {kCmdAddToScene, 0, kCmdRename, 0, kCmdProperties}},
        {true, kResourceSound, false, {kCmdPlaySound, 0, kCmdRename, 0, kCmdProperties}},
    };
    for (const Case& c : cases) EXPECT_EQ(ResourceMenuEntries(c.element, c.kind, c.drag), c.entries);
}

// The texts and the picture fit are free functions of their arguments, so the border cases can be
// given directly, without a file or a view.
TEST(ThumbnailRules, TipsSizesAndTheFit) {
    // An unknown or empty size gives no text at all, not "0 bytes".
    EXPECT_EQ(FormatResourceSize(0), "");
    EXPECT_EQ(FormatResourceSize(1023), "1023 bytes");
    // 1024 is the first size told in KB, with one decimal; one byte less is still told in bytes.
    EXPECT_EQ(FormatResourceSize(1024), "1.0 KB");
    // 3725.9 seconds are 3600 + 2 * 60 + 5: the rest of a second is cut off, not rounded up to 6.
    EXPECT_EQ(FormatResourceDuration(3725.9), "1:02:05");
    EXPECT_EQ(BuildResourceTip(kResourceImage, "a.png", true, 10, 20, 1536, 0, {}),
              "a.png\nDimensions: 10 x 20\nSize: 1.5 KB");
    // Without details the tip is the name alone; the zeros passed for the sizes don't appear.
    EXPECT_EQ(BuildResourceTip(kResourceImage, "a.png", false, 0, 0, 0, 0, {}), "a.png");
    // An empty name is replaced by one made from the kind.
    EXPECT_EQ(BuildResourceTip(kResourceShape, "", true, 1, 2, 1024, 0, {}), "[Unnamed Shape]\nDimensions: 1 x 2\nSize: 1.0 KB");
    // The tip tells its size in KB even for 0, where FormatResourceSize gives an empty text. The
    // note follows after an empty line.
    EXPECT_EQ(BuildResourceTip(kResourceButton, "b", true, 1, 2, 0, 0, "note"), "b\nDimensions: 1 x 2\nSize: 0.0 KB\n\nnote");
    // A sound has a duration where the others have dimensions; 61 seconds give 0:01:01. The space
    // before the line break is part of the text.
    EXPECT_EQ(BuildResourceTip(kResourceSound, "s", true, 0, 0, 2048, 61, {}), "s\nDuration: 0:01:01 \nSize: 2.0 KB");
    // Fits: kept, scaled by width, scaled by height; centred.
    EXPECT_EQ(FitResourcePicture(10, 10, QRect(0, 0, 48, 40)), QRect(19, 15, 10, 10));
    // The smaller ratio decides: 48/100 against 40/50 gives 0.48, so 48 x 24, and (40 - 24) / 2 =
    // 8 centres it from the top.
    EXPECT_EQ(FitResourcePicture(100, 50, QRect(0, 0, 48, 40)), QRect(0, 8, 48, 24));
    // Here the height decides: 40/100 gives 20 x 40, and (48 - 20) / 2 = 14 centres it from the
    // left.
    EXPECT_EQ(FitResourcePicture(50, 100, QRect(0, 0, 48, 40)), QRect(14, 0, 20, 40));
    // Scaled by 0.048 the height would come to 0; it is held at 1 so that a very flat picture
    // still shows.
    EXPECT_EQ(FitResourcePicture(1000, 1, QRect(0, 0, 48, 40)).height(), 1);
}

// Keeps the two ways out of the view apart: an item action from the menu arrives as an index, a
// file applied by press and release arrives as a path.
class RecordingHandler : public CResourceItemHandler {
public:
    void OnItemAction(int index, CResourceThumbListCtrl*) override { actions.push_back(index); }
    void OnApplyFile(const std::string& path) override { applied.push_back(path); }
    std::vector<int> actions;
    std::vector<std::string> applied;
};

TEST_F(ResourceViews, APressAndReleaseOnAFileAppliesItAndTipsTellItsSize) {
    WritePng(Folder() / "f" / "a.png", 30, 20);
    CResourceThumbListCtrl view(kResourceAll);
    RecordingHandler handler;
    view.SetItemHandler(&handler);
    view.LoadFolder((Folder() / "f").string());
    view.resize(300, 200);
    view.show();
    // The item's rectangle and the mouse events below need a window that is laid out and on
    // screen. The time limit grows on slow machines.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, test_support::ScaledMs(5000)));
    QPoint centre = view.GetItemRect(0).center();
    // Without drag-and-apply a press only selects.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(view.GetSingleSelection(), 0);
    EXPECT_TRUE(handler.applied.empty());
    view.SetDragAndApply(true);
    // mouseClick presses and releases at the same point, so the distance is 0 and it counts as
    // applying and not as the start of a drag.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(handler.applied, (std::vector<std::string>{(Folder() / "f" / "a.png").string()}));
    // A shake of one pixel each way is still a click. From Qt's start-drag distance on, the
    // movement belongs to a drag and must not apply the file as well.
    EXPECT_TRUE(CResourceThumbListCtrl::IsApplyGesture(QPoint(5, 5), QPoint(6, 6)));
    EXPECT_FALSE(CResourceThumbListCtrl::IsApplyGesture(QPoint(5, 5), QPoint(5 + QApplication::startDragDistance(), 5)));
    // Add to Scene goes to the handler.
    std::unique_ptr<QMenu> menu(view.CreateContextMenu(nullptr));
    ASSERT_NE(menu, nullptr);
    // Add to Scene is the first entry for an image, as the menu rules above have it; the handler
    // gets index 0, the item the clicks selected.
    menu->actions().first()->trigger();
    EXPECT_EQ(handler.actions, (std::vector<int>{0}));
    // Repaints copy the kept pictures, and the details give the tip.
    CResourceItemInfo* item = view.GetItem(0);
    view.viewport()->repaint();
    // Taken after the first repaint, which may still have to make the picture. From then on the
    // count must stand still, or each repaint would do that work again.
    const int drawn = item->GetPictureCount();
    view.viewport()->repaint();
    view.viewport()->repaint();
    EXPECT_EQ(item->GetPictureCount(), drawn);
    // The width WritePng gave the file, so the details come from the image itself.
    EXPECT_EQ(item->GetDimensions().width(), 30);
    EXPECT_TRUE(item->HasDetails());
    // Copy puts the file's URL on the clipboard.
    view.OnCommand(kCmdCopy);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->urls().size(), 1);
    EXPECT_EQ(data->urls().first().toLocalFile().toStdString(), (Folder() / "f" / "a.png").string());
}

// --- Rename and properties ------------------------------------------------

TEST_F(ResourceViews, RenamingRefusesBadNamesOtherExtensionsAndExistingFiles) {
    // The two files differ in size, 10 and 3 bytes, so that the sizes tell at the end which
    // contents lie under which name.
    const fs::path f = Folder() / "f";
    Write(f / "photo.png", 10);
    Write(f / "taken.png", 3);
    std::string newPath;
    struct Case {
        const char* name;
        RenameCheck expected;
    };
    // The extension is compared without regard to case, so photo.PNG is a valid new name, and
    // blanks around a name are trimmed. A leading dot, a slash, a '?' and an empty name are
    // refused before the extension or the target matters.
    const Case cases[] = {
        {"photo.PNG", RenameCheck::kOk},          {"  new.png  ", RenameCheck::kOk},
        {"photo.jpg", RenameCheck::kExtensionChanged}, {".hidden.png", RenameCheck::kInvalidName},
        {"a/b.png", RenameCheck::kInvalidName},   {"", RenameCheck::kInvalidName},
        {"a?.png", RenameCheck::kInvalidName},    {"photo.png", RenameCheck::kUnchanged},
        {"taken.png", RenameCheck::kTargetExists},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only checks and renames nothing, so each case starts from the same two files.
        EXPECT_EQ(CheckResourceRename((f / "photo.png").string(), c.name, newPath), c.expected);
    }
    CheckResourceRename((f / "photo.png").string(), "  new.png ", newPath);
    // The path handed back holds the trimmed name within the folder of the old file, ready to be
    // used for the rename.
    EXPECT_EQ(newPath, (f / "new.png").string());
    // The existing file is never replaced.
    EXPECT_EQ(RenameResourceFile((f / "photo.png").string(), "taken.png", nullptr), RenameCheck::kTargetExists);
    // Both files are as they were: the refused rename neither replaced the target nor moved the
    // source.
    EXPECT_EQ(fs::file_size(f / "taken.png"), 3u);
    EXPECT_EQ(fs::file_size(f / "photo.png"), 10u);
    // The dialog stays open on a refusal and says why.
    CResourceItemInfo item((f / "photo.png").string());
    CResourceThumbRenameDialog dialog(item);
    dialog.GetNameEdit()->setText("photo.jpg");
    // setText clears QLineEdit's modified flag. Setting it again makes the text look typed by the
    // user.
    dialog.GetNameEdit()->setModified(true);
    dialog.accept();
    // Rejected is also the result a QDialog starts with, so this shows that accept() ended
    // nothing; the message tells why.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(sink.messages, (std::vector<std::string>{"Can't change the file name extension"}));
    dialog.GetNameEdit()->setText("photo.PNG");
    dialog.GetNameEdit()->setModified(true);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(fs::exists(f / "photo.PNG"));
    // Only the case of the extension changed, and the old name is gone: the file was moved and not
    // copied. This counts on a file system that tells the two names apart.
    EXPECT_FALSE(fs::exists(f / "photo.png"));
}

// Sizes on both sides of the KB border, and a picture for the fields that depend on the kind.
TEST_F(ResourceViews, TheFilePageShowsSizesAndTheFieldsOfTheKind) {
    const fs::path f = Folder() / "f";
    Write(f / "small.zvs", 1023);
    Write(f / "exact.zvb", 1024);
    WritePng(f / "p.png", 12, 7);
    // The items are declared before the pages made from them, so they are destroyed after them.
    CResourceItemInfo small((f / "small.zvs").string()), exact((f / "exact.zvb").string()), picture((f / "p.png").string());
    CResourceThumbFilePropertiesDialog smallPage(small), exactPage(exact), picturePage(picture);
    const CResourceGeneralFields& fields = picturePage.GetFields();
    EXPECT_EQ(smallPage.GetFields().size->text(), "1023 bytes");
    EXPECT_EQ(exactPage.GetFields().size->text(), "1.0 KB");
    EXPECT_EQ(fields.dimensions->text(), "12 x 7");
    // isHidden and not isVisible: the page is never shown, so isVisible would be false for every
    // field and tell nothing.
    EXPECT_FALSE(fields.dimensions->isHidden());
    EXPECT_TRUE(fields.duration->isHidden());
    EXPECT_TRUE(fields.bitRate->isHidden());
    EXPECT_EQ(fields.location->text(), QString::fromStdString(f.string()));
    EXPECT_EQ(picturePage.GetNameEdit()->text(), "p.png");
    EXPECT_FALSE(fields.modified->text().isEmpty());
    // Unchanged names rename nothing.
    EXPECT_TRUE(picturePage.OnApply());
    EXPECT_TRUE(fs::exists(f / "p.png"));
}

// --- Explorer window ------------------------------------------------------

TEST(ExplorerRules, HistoryAndSplitter) {
    CNavigationHistory<int> history;
    for (int visit : {1, 2, 3}) history.Push(visit);
    ASSERT_TRUE(history.CanBack());
    // Back returns a pointer to the entry it moved to, here 2 out of 1, 2, 3.
    EXPECT_EQ(*history.Back(), 2);
    EXPECT_TRUE(history.CanForward());
    // Pushed while standing on 2, so the history becomes 1, 2, 4 and its size is still 3. Back
    // from 4 then gives 2 and 1.
    history.Push(4);  // drops 3
    EXPECT_FALSE(history.CanForward());
    EXPECT_EQ(history.GetSize(), 3);
    EXPECT_EQ(*history.Back(), 2);
    EXPECT_EQ(*history.Back(), 1);
    // At the oldest entry there is nothing to go back to, and the null pointer says so; a caller
    // has to check before reading through it.
    EXPECT_EQ(history.Back(), nullptr);
    // The fraction is held between 0.1 and 0.9, so neither side can be dragged shut; values inside
    // the range pass unchanged.
    EXPECT_DOUBLE_EQ(ClampSplitterFraction(0.95), 0.9);
    EXPECT_DOUBLE_EQ(ClampSplitterFraction(0.05), 0.1);
    EXPECT_DOUBLE_EQ(ClampSplitterFraction(0.4), 0.4);
    // 395 * 0.9 is 355.5, rounded up to 356.
    EXPECT_EQ(SplitterBarPosition(0, 395, 0.9), 356);
}

TEST_F(ResourceViews, TheExplorerNavigatesRemembersAndSplits) {
    fs::create_directories(Folder() / "home" / "a");
    fs::create_directories(Folder() / "home" / "b");
    WritePng(Folder() / "home" / "a" / "one.png", 3, 3);
    // Stored outside the allowed range, so the window must clamp a value it reads from the profile
    // and not only one that comes from a drag.
    GetAppProfile().WriteProfileString("Host", "SplitterPosFloat", "0.95");
    {
        CResourceExplorerWnd explorer(kResourceAll, true, true);
        // Set before the window is shown, so that the stored splitter position is looked up in the
        // right section.
        explorer.profileSection = "Host";
        explorer.SetHomeFolder((Folder() / "home").string());
        explorer.resize(400, 300);
        explorer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&explorer, test_support::ScaledMs(5000)));
        EXPECT_DOUBLE_EQ(explorer.GetSplitterFraction(), 0.9);
        // The window is 400 wide and the bar takes 5 of it, so the fraction is measured over the
        // 395 that the tree and the view share.
        EXPECT_EQ(explorer.GetBarRect().left(), SplitterBarPosition(0, 395, 0.9));
        // The profile holds no last folder yet, so the home folder is the one opened.
        EXPECT_EQ(explorer.GetCurrentFolder(), (Folder() / "home").string());
        CResExplorerTreeCtrl* tree = explorer.GetTree();
        tree->SelectPath((Folder() / "home" / "a").string());
        // Selecting in the tree loads the view: the one image of folder "a".
        EXPECT_EQ(explorer.GetView()->GetItemCount(), 1);
        tree->SelectPath((Folder() / "home" / "b").string());
        // The visits so far are home, a, b. Back goes to a, and Forward must then lead to b again.
        explorer.OnBack();
        EXPECT_EQ(explorer.GetCurrentFolder(), (Folder() / "home" / "a").string());
        EXPECT_TRUE(explorer.CanForward());
        explorer.OnForward();
        EXPECT_EQ(explorer.GetCurrentFolder(), (Folder() / "home" / "b").string());
        // Both folders lie in "home", so the parent is known whichever way b was reached.
        explorer.OnParent();
        EXPECT_EQ(explorer.GetCurrentFolder(), (Folder() / "home").string());
        // A drag of the bar to a quarter moves the fraction with it.
        explorer.MoveSplitter(100);
        // 100 / 395 is about 0.253. The tree then fills 0 to 99, the bar the 5 pixels from 100,
        // and the view begins at 105.
        EXPECT_NEAR(explorer.GetSplitterFraction(), 100.0 / 395, 1e-9);
        EXPECT_EQ(explorer.GetTreeRect().right() + 1, 100);
        EXPECT_EQ(explorer.GetViewRect().left(), 105);
        // The stock root lists the library and is remembered as such.
        explorer.OnStock();
        // The stock root has no path, so it can't be remembered as a last folder; a flag of its
        // own in the profile stands for it.
        EXPECT_EQ(explorer.GetCurrentFolder(), "");
    }
    // Read after the block has closed, when the window is destroyed and has stored its state.
    EXPECT_EQ(GetAppProfile().GetProfileInt("Host", "LastDirIsStockResource", 0), 1);
    // The tolerance is wider than the 1e-9 above because the fraction has been through a text
    // form.
    EXPECT_NEAR(QString::fromStdString(GetAppProfile().GetProfileString("Host", "SplitterPosFloat", "")).toDouble(),
                100.0 / 395, 1e-5);
    {
        CResourceExplorerWnd explorer(kResourceAll, true, true);
        explorer.profileSection = "Host";
        explorer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&explorer, test_support::ScaledMs(5000)));
        // No home folder is given this time: the selection comes from the stored flag alone.
        EXPECT_EQ(explorer.GetTree()->GetSelectedItem()->text(), "Stock Resources");
        explorer.GetTree()->SelectPath((Folder() / "home" / "a").string());
    }
    // Selecting a real folder before the window goes replaces the stock root as the place
    // remembered.
    EXPECT_EQ(GetAppProfile().GetProfileString("Host", "LastDir", ""), (Folder() / "home" / "a").string());
    // A last folder that leads nowhere is erased before it is tried.
    GetAppProfile().WriteProfileString("Host", "LastDir", (Folder() / "gone").string());
    {
        CResourceExplorerWnd explorer(kResourceAll, false, false);
        explorer.profileSection = "Host";
        explorer.SetHomeFolder((Folder() / "home").string());
        explorer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&explorer, test_support::ScaledMs(5000)));
        EXPECT_EQ(explorer.GetCurrentFolder(), (Folder() / "home").string());
        // The default "x" differs from the expected text, so a match can't come from the default.
        EXPECT_EQ(GetAppProfile().GetProfileString("Host", "LastDir", "x"), "");
        // isVisibleTo asks whether the button was hidden by itself. This window is made with both
        // flags false.
        EXPECT_FALSE(explorer.GetButton(4091)->isVisibleTo(&explorer));
    }
}

// Run from a build tree the sounds' stock folder lies among the build's own
// folders: the explorer shows it as a root of its own, so only the stock
// sound folders are listed, and the way there from "/" stays closed.
TEST_F(ResourceViews, TheHomeFolderIsARootOfItsOwn) {
    const fs::path program = Folder() / "build" / "app";
    // Folders of a build beside the stock ones, and Images beside the sounds: they exist on disk
    // but must not turn up in the tree.
    for (const char* folder : {"CMakeFiles", "help_build", "Resource/Default/Images",
                               "Resource/Default/Misc/Sounds/Beeps", "Resource/Default/Misc/Sounds/Bells"})
        fs::create_directories(program / folder);
    const fs::path home = program / "Resource" / "Default" / "Misc" / "Sounds";
    {
        CResourceExplorerWnd explorer(kResourceSound, true, true);
        explorer.profileSection = "Sounds";
        explorer.SetHomeFolder(home.string());
        explorer.resize(400, 300);
        explorer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&explorer, test_support::ScaledMs(5000)));
        QStandardItemModel* model = explorer.GetTree()->GetModel();
        QStringList roots;
        for (int row = 0; row < model->rowCount(); ++row) roots << model->item(row)->text();
        // The Desktop goes by its folder's own name. The home folder comes after the two file
        // system roots and before the stock root.
        EXPECT_EQ(roots, (QStringList{QString::fromStdString(fs::path(GetDesktopFolder()).filename().string()), "/",
                                      "Sounds", "Stock Resources"}));
        QStandardItem* selected = explorer.GetTree()->GetSelectedItem();
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(selected, model->item(2));
        EXPECT_EQ(CShellTreeCtrl::ItemPath(selected), home.string());
        EXPECT_EQ(explorer.GetCurrentFolder(), home.string());
        QStringList sounds;
        // Expanded first, so that the rows read next are the subfolders themselves.
        explorer.GetTree()->Expand(selected);
        for (int row = 0; row < selected->rowCount(); ++row) sounds << selected->child(row)->text();
        EXPECT_EQ(sounds, (QStringList{"Beeps", "Bells"}));
        // Nothing of the program's folder but the home folder and what it holds.
        std::vector<std::string> outside;
        // A std::function because a lambda can't name itself to recurse. It visits only rows that
        // are already in the model and expands nothing, so it sees what the window has listed so
        // far.
        std::function<void(QStandardItem*)> walk = [&](QStandardItem* item) {
            const std::string path = CShellTreeCtrl::ItemPath(item);
            // Reports paths within the program's folder that are not the home folder or below it,
            // such as build/app/CMakeFiles.
            if (path.starts_with(program.string()) && !path.starts_with(home.string())) outside.push_back(path);
            for (int row = 0; row < item->rowCount(); ++row) walk(item->child(row));
        };
        for (int row = 0; row < model->rowCount(); ++row) walk(model->item(row));
        // front() is evaluated only when the expectation fails, and then the list has an entry; on
        // an empty vector it would be undefined.
        EXPECT_TRUE(outside.empty()) << outside.front();
        // A folder below it is found under it; Home Folder goes back to it.
        QStandardItem* beeps = explorer.GetTree()->SelectPath((home / "Beeps").string());
        ASSERT_NE(beeps, nullptr);
        // The same folder could also be reached down from "/". It has to be found under the home
        // root, or the build's folders on the way would be listed after all.
        EXPECT_EQ(beeps->parent(), model->item(2));
        explorer.OnHome();
        EXPECT_EQ(explorer.GetTree()->GetSelectedItem(), model->item(2));
        // Refresh keeps the roots and their order.
        explorer.Refresh();
        roots.clear();
        for (int row = 0; row < model->rowCount(); ++row) roots << model->item(row)->text();
        // The first two roots are skipped; only the order of the added ones is in question.
        EXPECT_EQ(roots.mid(2), (QStringList{"Sounds", "Stock Resources"}));
        // Compared by path and not by pointer, since a refresh may put new items in place of the
        // old.
        EXPECT_EQ(CShellTreeCtrl::ItemPath(explorer.GetTree()->GetSelectedItem()), home.string());
    }
    // A home folder that does not exist gives no root.
    CResExplorerTreeCtrl tree;
    tree.SetHomeFolder((Folder() / "gone").string());
    // The Desktop and "/" remain, as in a tree that was given no home folder.
    EXPECT_EQ(tree.GetModel()->rowCount(), 2);
}

// My Documents is the user's documents folder as the desktop names it, or
// the home folder where there is none; a folder that cannot be found is
// named in the message.
TEST_F(ResourceViews, MyDocumentsIsTheUsersDocumentsFolderAndAMissingFolderIsNamed) {
    // Saved before they are changed; the tree's lookup of the documents folder depends on both.
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    const fs::path home = Folder() / "user";
    fs::create_directories(home / "Papers");
    fs::create_directories(Folder() / "config");
    // The desktop's own format for user folders: a quoted path that may begin with $HOME, here the
    // temporary home set next.
    std::ofstream(Folder() / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    qputenv("HOME", QByteArray::fromStdString(home.string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((Folder() / "config").string()));
    // Puts the environment back in its destructor, so it also happens when an ASSERT leaves the
    // test early. An empty XDG_CONFIG_HOME is unset, since that is how an unset variable was read.
    struct Restore {
        QByteArray home, config;
        ~Restore() {
            qputenv("HOME", home);
            if (config.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
            else qputenv("XDG_CONFIG_HOME", config);
        }
    } restore{oldHome, oldConfig};
    {
        MissingFolderTree tree;
        QStandardItem* documents = tree.SelectSpecialFolder(SpecialFolder::kDocuments);
        ASSERT_NE(documents, nullptr);
        EXPECT_EQ(CShellTreeCtrl::ItemPath(documents), (home / "Papers").string());
        // Without the folder: the home folder.
        fs::remove(home / "Papers");
        // The folder is looked up anew at each call: the same tree gives Papers first and the home
        // folder once Papers is gone.
        documents = tree.SelectSpecialFolder(SpecialFolder::kDocuments);
        ASSERT_NE(documents, nullptr);
        EXPECT_EQ(CShellTreeCtrl::ItemPath(documents), home.string());
        // Falling back to the home folder counts as finding it; nothing is reported yet.
        EXPECT_EQ(tree.reported, 0);
        // Without even that, the message names the folder looked for.
        fs::remove_all(home);
        EXPECT_EQ(tree.SelectSpecialFolder(SpecialFolder::kDocuments), nullptr);
        EXPECT_EQ(tree.SelectSpecialFolder(SpecialFolder::kNetwork), nullptr);
        // Two reports in the order of the calls: the home folder's path, which was the last one
        // tried, and a name for the network, which has no path.
        EXPECT_EQ(tree.folders, (QStringList{QString::fromStdString(home.string()), "Network Place"}));
    }
    EXPECT_EQ(CResourceFolderTree::MissingFolderText("/home/ann/Documents"),
              "Can not locate the specified folder.\n/home/ann/Documents");
}

// Without an icon theme (or with one that lacks their icons) every button
// shows the program's own picture.
TEST_F(ResourceViews, EveryButtonHasAPictureWithoutAnIconTheme) {
    // The theme settings belong to the whole process, so they are kept here for the Restore object
    // below to put back, even when an ASSERT leaves the test early.
    const QString oldTheme = QIcon::themeName(), oldFallback = QIcon::fallbackThemeName();
    const QStringList oldPaths = QIcon::themeSearchPaths(), oldFallbackPaths = QIcon::fallbackSearchPaths();
    fs::create_directories(Folder() / "no-icons");
    // The search path names an empty folder, so no icon can be found by its name and only the
    // program's own pictures are left.
    QIcon::setThemeSearchPaths({QString::fromStdString((Folder() / "no-icons").string())});
    QIcon::setFallbackSearchPaths({});
    QIcon::setThemeName(QString());
    QIcon::setFallbackThemeName(QString());
    struct Restore {
        QString theme, fallback;
        QStringList paths, fallbackPaths;
        ~Restore() {
            QIcon::setThemeSearchPaths(paths);
            QIcon::setFallbackSearchPaths(fallbackPaths);
            QIcon::setThemeName(theme);
            QIcon::setFallbackThemeName(fallback);
        }
    } restore{oldTheme, oldFallback, oldPaths, oldFallbackPaths};
    // Some pixels drawn: the icon is not blank.
    auto drawn = [](const QIcon& icon, int side) {
        // A null icon counts as nothing drawn. Otherwise the icon is rendered at the given size
        // and the pixels more than half opaque are counted; a blank pixmap is not null, which is
        // why isNull alone would not do.
        if (icon.isNull()) return 0;
        const QImage image = icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 128;
        return count;
    };
    // Made after the theme was taken away, so that icons picked in the constructor are picked
    // without one.
    CResourceExplorerWnd explorer(kResourceSound, true, true);
    for (int id : {4089, 4090, 4088, 4092, 1529, 4091, 4093}) {
        QToolButton* button = explorer.GetButton(id);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_FALSE(button->icon().isNull()) << id;
        // 20 of the 16 * 16 = 256 pixels: enough to tell a picture from a blank without tying the
        // test to its shape.
        EXPECT_GE(drawn(button->icon(), 16), 20) << id;
    }
    CCommonTabWnd tab;
    EXPECT_GE(drawn(tab.GetSearchButton()->icon(), 16), 20);
    CCompTabWnd components;
    ASSERT_EQ(components.GetTree()->topLevelItemCount(), 1);
    EXPECT_GE(drawn(components.GetTree()->topLevelItem(0)->icon(0), 16), 20);
    // The sound thumbnails' pictures, wave and compressed.
    for (bool mp3 : {false, true}) {
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels. Cleared to transparent, only what DrawSoundIcon
        // paints is counted.
        image.fill(Qt::transparent);
        {
            // The painter has a block of its own: it must be finished before the image is copied
            // into a pixmap.
            QPainter painter(&image);
            DrawSoundIcon(painter, image.rect(), mp3);
        }
        EXPECT_GE(drawn(QIcon(QPixmap::fromImage(image)), 48), 40) << mp3;
    }
}

// --- Components panel -----------------------------------------------------

class RecordingInserter : public IResourceInserter {
public:
    bool HasCurrentScene() const override { return scene; }
    // A fixed centre, so the call recorded for a double-click must end in "275,200".
    void GetViewCenter(int& x, int& y) const override { x = 275, y = 200; }
    void InsertImage(const std::string&, int, int) override {}
    void InsertShapeFile(const std::string&, int, int) override {}
    void InsertVectorFile(const std::string&, int, int) override {}
    void InsertLibraryFile(const std::string&, int, int) override {}
    void InsertSound(const std::string&) override {}
    void ApplyFile(const std::string&) override {}
    void InsertComponent(const std::string& path, int x, int y) override {
        calls.push_back(path + " " + std::to_string(x) + "," + std::to_string(y));
    }
    // Switched off by the test to stand for a program without a current scene.
    bool scene = true;
    std::vector<std::string> calls;
};

TEST_F(ResourceViews, TheComponentsPanelListsGoodFoldersAndInsertsAtTheViewCentre) {
    const fs::path objects = Folder() / "Component" / "Objects";
    // Puts a cpn.xml with the given text into a folder of its own, as each component has one.
    auto definition = [&](const char* folder, const std::string& text) {
        fs::create_directories(objects / folder);
        std::ofstream(objects / folder / "cpn.xml") << text;
    };
    definition("Button", R"(<?xml version="1.0"?><component id="b" implementation="b.swf" src="b.swf" tooltip="Push Button" iconFile="icon.png"/>)");
    WritePng(objects / "Button" / "icon.png", 16, 16);
    // Its icon is five bytes that are no image. The component is listed all the same: a picture
    // that can't be read is no reason to leave it out.
    definition("Check", R"(<component id="c" implementation="c.swf" src="c.swf" tooltip="Check Box" iconFile="broken.png"/>)");
    Write(objects / "Check" / "broken.png", 5);
    // The implementation path leads out of the component's own folder, so the definition is left
    // out with a warning though it is well-formed.
    definition("Escape", R"(<component id="e" implementation="../../evil.swf" src="e.swf" tooltip="Evil" iconFile=""/>)");
    definition("Broken", "<component tooltip=");
    // A folder without a cpn.xml earns a warning; the plain file beside it is not a folder and is
    // passed over without one.
    fs::create_directories(objects / "Empty");
    Write(objects / "plain-file");
    std::vector<std::string> warnings;
    auto listed = ListComponentFolders(objects.string(), &warnings);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].tooltip, "Push Button");
    EXPECT_EQ(listed[1].tooltip, "Check Box");
    EXPECT_EQ(warnings.size(), 3u);  // Broken, Empty, Escape

    SetComponentObjectsFolder(objects.string());
    RecordingInserter inserter;
    // The inserter and the services are declared outside the panel's block, because the panel is
    // lent pointers to them and must go first.
    CWindowServices services;
    services.resourceInserter = &inserter;
    {
        CCompTabWnd panel;
        LendWindowServices(&panel, &services);
        CComponentTreeCtrl* tree = panel.GetTree();
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* root = tree->topLevelItem(0);
        EXPECT_EQ(root->text(0), "User Interface");
        EXPECT_TRUE(root->isExpanded());
        ASSERT_EQ(root->childCount(), 2);
        // The root does nothing; a component goes to the view's centre.
        tree->setCurrentItem(root);
        // Nothing is compared right here; the single entry expected after the next double-click
        // shows that this one added none.
        tree->OnDblClk();
        EXPECT_EQ(tree->MakeDragData(root), nullptr);
        tree->setCurrentItem(root->child(0));
        tree->OnDblClk();
        EXPECT_EQ(inserter.calls, (std::vector<std::string>{(objects / "Button" / "cpn.xml").string() + " 275,200"}));
        // The caller owns the drag data. It carries the file URL of the component's cpn.xml, and
        // the one with the unreadable icon can be dragged like the other.
        std::unique_ptr<QMimeData> data(tree->MakeDragData(root->child(1)));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->urls().first().toLocalFile().toStdString(), (objects / "Check" / "cpn.xml").string());
        // Without a current scene nothing happens.
        inserter.scene = false;
        // The first component is still the current item; only the scene is gone, so the count
        // stays at the one insertion made before.
        tree->OnDblClk();
        EXPECT_EQ(inserter.calls.size(), 1u);
        EXPECT_EQ(CCompTabWnd::GetHelpTopic(tree), "component/type.htm");
    }
    // Process-wide and not reset by the fixture, so it is cleared here, once the panel that read
    // it is gone.
    SetComponentObjectsFolder({});
}

// --- Tab strip ------------------------------------------------------------

TEST(TabStrip, HeightFollowsTheStyleBitsThenThePlacement) {
    struct Case {
        int placement;
        unsigned style;
        int height;
    };
    const Case cases[] = {
        {kTabPlacementTop, 0, 20},
        {kTabPlacementBottom, 0, 18},
        {kTabPlacementBottom, kTabStyleHeight16 | kTabStyleHeight18, 16},
        {kTabPlacementTop, kTabStyleHeight18 | kTabStyleHeight17a, 18},
        {kTabPlacementTop, kTabStyleHeight17a, 17},
        {kTabPlacementBottom, kTabStyleHeight17b, 17},
        {kTabPlacementTop, kTabStyleSqueeze | kTabStyleSkinned, 20},
    };
    for (const Case& c : cases) EXPECT_EQ(GetTabStripHeight(c.placement, c.style), c.height);
}
