/*
 * Drives the properties panel's mode switching with a fake document and a recording view, so the
 * queue, the chosen pages and the selected tab can be checked without a panel. A notification such
 * as OnSelect or OnToolPropSet only queues a mode number; RunNext carries out one queued switch
 * and calls the view. The fake context can call back into the modes when the tool changes, which
 * queues further work while a notification is still being handled. A last test checks the page
 * titles against the string table.
 */
#include "Tessel/ui/core/properties_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "platform/string_table.h"

namespace {

struct FakeObject {
    int type;
    bool line = false;
    bool fill = false;
};

class FakeContext : public IPropertiesContext {
public:
    bool templated = false;
    std::vector<const FakeObject*> selection;
    int tool = 0;
    // Filled in by the fixture once the modes object exists; while it is null, SetTool stores the
    // id and announces nothing.
    CPropertiesModes* modes = nullptr;
    bool HasTemplateDescriptor() const override { return templated; }
    int GetSelectionCount() const override { return static_cast<int>(selection.size()); }
    const void* GetFirstSelectedInstance() const override { return selection.empty() ? nullptr : selection[0]; }
    int GetTypeCode(const void* instance) const override { return static_cast<const FakeObject*>(instance)->type; }
    bool ShapeHasLine(const void* instance) const override { return static_cast<const FakeObject*>(instance)->line; }
    bool ShapeHasFill(const void* instance) const override { return static_cast<const FakeObject*>(instance)->fill; }
    // The id is stored before the callback, so code reached from OnToolPropSet already sees the
    // new tool. Setting the same id again is silent, which also keeps a repeated call from queuing
    // more.
    void SetTool(int id, bool notify) override {
        bool changed = id != tool;
        tool = id;
        if (changed && notify && modes) modes->OnToolPropSet(id);
    }
};

// Records what the panel would show.
class RecordingView : public IPropertiesView {
public:
    std::map<int, std::vector<int>> containers;
    std::map<int, int> selectedPage;
    std::map<int, bool> enabled{{kTabObject, false}, {kTabTool, false}};
    // Starts at -1 so that a test can tell that no outer tab has been selected yet.
    int outer = -1;
    std::vector<std::string> log;
    void RebuildContainer(int container, const std::vector<int>& pages, int select, const std::vector<int>&) override {
        containers[container] = pages;
        selectedPage[container] = select;
        log.push_back("rebuild " + std::to_string(container));
    }
    // Empties the recorded pages without a log entry, so the log holds rebuilds and reloads only.
    void ClearContainer(int container) override { containers[container].clear(); }
    void ReloadPage(int page) override { log.push_back("reload " + std::to_string(page)); }
    void SetPageObject(int, const void*) override {}
    void SetPageTool(int, int) override {}
    void SelectOuterTab(int tab) override { outer = tab; }
    void EnableOuterTab(int tab, bool enable) override { enabled[tab] = enable; }
    void RepaintOuterTabs() override {}
};

class PropertiesModesTest : public ::testing::Test {
protected:
    // The modes object takes the context and view declared before it, so both are built first; the
    // context's pointer back can only be set afterwards, in the body.
    PropertiesModesTest() : modes(context, view) { context.modes = &modes; }
    void Run() {
        while (modes.RunNext()) {}
    }
    // Selects and then drains the queue, so the view is up to date on return. The raw pointers
    // stay in the context, so the objects must outlive the last call that reads the selection.
    void Select(std::vector<const FakeObject*> objects) {
        context.selection = std::move(objects);
        modes.OnSelect();
        Run();
    }
    FakeContext context;
    RecordingView view;
    CPropertiesModes modes;
};

TEST_F(PropertiesModesTest, PagesChangeOnlyWhenTheQueuedSwitchRuns) {
    modes.OnMoviePropSet();
    modes.OnScenePropSet();
    // Both switches wait in order of arrival, and the view has not been touched: the outer tab is
    // still -1 until the first RunNext.
    EXPECT_EQ(modes.GetPending(), (std::deque<int>{1, 2}));
    EXPECT_EQ(view.outer, -1);
    EXPECT_TRUE(modes.RunNext());
    EXPECT_EQ(view.outer, kTabMovie);
    EXPECT_EQ(modes.GetMode(), 1);
    EXPECT_TRUE(modes.RunNext());
    EXPECT_EQ(view.outer, kTabScene);
    EXPECT_EQ(view.containers[kTabScene],
              (std::vector<int>{kPageSceneProperties, kPageSceneAuxiliary, kPageSceneActions}));
    EXPECT_FALSE(modes.RunNext());
}

TEST_F(PropertiesModesTest, ObjectPagesByKind) {
    FakeObject shape{kTypeShape, true, true}, lineOnly{kTypeShape, true, false}, text{kTypeText},
        clip{kTypeMovieClip}, button{kTypeButton}, component{0x701}, other{0x401};
    struct Case {
        const FakeObject* object;
        std::vector<int> pages;
        int selected;
    } cases[] = {
        {&shape, {kPageObjectGeneral, kPageLine, kPageFill, kPageColorTransform, kPageObjectActions}, 0},
        {&lineOnly, {kPageObjectGeneral, kPageLine, kPageColorTransform, kPageObjectActions}, 0},
        {&text, {kPageObjectGeneral, kPageTextFormat, kPageColorTransform, kPageObjectActions}, 1},
        {&clip, {kPageObjectGeneral, kPageColorTransform, kPageObjectActions}, 0},
        {&component, {kPageObjectGeneral, kPageComponentParameters, kPageColorTransform, kPageObjectActions}, 0},
        {&other, {kPageObjectGeneral, kPageColorTransform, kPageObjectActions}, 0},
    };
    for (const Case& c : cases) {
        // Emptying the selection first makes the next object a fresh start, so a case does not
        // inherit the kind or pages of the one before. The selected value is an index into the
        // page list: 1 for text opens on kPageTextFormat, not on the general page.
        Select({});
        Select({c.object});
        EXPECT_EQ(view.containers[kTabObject], c.pages) << c.object->type;
        EXPECT_EQ(view.selectedPage[kTabObject], c.selected);
        EXPECT_EQ(view.outer, kTabObject);
        EXPECT_TRUE(view.enabled[kTabObject]);
        EXPECT_EQ(modes.GetMode(), 5);
    }
    (void)button;
}

TEST_F(PropertiesModesTest, SameKindReloadsInPlace) {
    FakeObject a{kTypeShape, true, true}, b{kTypeShape, true, true}, c{kTypeShape, true, false};
    Select({&a});
    view.log.clear();
    Select({&b});
    // Shapes a and b have the same line and fill, so the five pages stay and nothing is rebuilt.
    // Four of them reload; the actions page is not among them.
    EXPECT_EQ(view.log, (std::vector<std::string>{"reload 6", "reload 7", "reload 8", "reload 11"}));
    // Shape c is of the same type but has no fill, so the page list itself differs and the fill
    // page must go.
    Select({&c});
    EXPECT_EQ(view.containers[kTabObject],
              (std::vector<int>{kPageObjectGeneral, kPageLine, kPageColorTransform, kPageObjectActions}));

    // A movie clip after a button keeps the pages.
    FakeObject button{kTypeButton}, clip{kTypeMovieClip};
    Select({&button});
    view.log.clear();
    Select({&clip});
    EXPECT_EQ(view.log.front(), "reload 6");
    EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "rebuild 2"), 0);

    // Selecting the same object again queues nothing.
    context.selection = {&clip};
    // OnSelect is called directly because the Select helper would drain the queue, and HasPending
    // would then be false whatever had been queued.
    modes.OnSelect();
    EXPECT_FALSE(modes.HasPending());
}

TEST_F(PropertiesModesTest, SeveralOrNoObjectsShowTheMovie) {
    FakeObject a{kTypeShape}, b{kTypeText};
    Select({&a});
    // Two objects count as no single object: the panel falls back to the movie in mode 1 and the
    // object tab is disabled, as with an empty selection.
    Select({&a, &b});
    EXPECT_EQ(view.outer, kTabMovie);
    EXPECT_FALSE(view.enabled[kTabObject]);
    EXPECT_EQ(modes.GetMode(), 1);
    Select({&a});
    Select({});
    EXPECT_EQ(view.outer, kTabMovie);
    EXPECT_FALSE(view.enabled[kTabObject]);
    EXPECT_EQ(modes.GetLastObject(), nullptr);
}

TEST_F(PropertiesModesTest, Tools) {
    // Reshape changes nothing but is remembered.
    modes.OnToolPropSet(kPanelToolReshape);
    EXPECT_FALSE(modes.HasPending());
    EXPECT_EQ(modes.GetLastTool(), kPanelToolReshape);
    modes.OnToolPropSet(16);
    Run();
    EXPECT_EQ(view.containers[kTabTool], (std::vector<int>{kPageShapeTool}));
    EXPECT_EQ(view.outer, kTabTool);
    EXPECT_TRUE(view.enabled[kTabTool]);
    modes.OnToolPropSet(kPanelToolText);
    Run();
    EXPECT_EQ(view.containers[kTabTool], (std::vector<int>{kPageTextTool}));

    // Transform or Hand: nothing selected shows the movie.
    modes.OnToolPropSet(kPanelToolHand);
    Run();
    EXPECT_EQ(view.outer, kTabMovie);
    EXPECT_FALSE(view.enabled[kTabTool]);
    EXPECT_EQ(modes.GetMode(), 1);
    // With a selection the shown tab stays.
    FakeObject a{kTypeShape};
    Select({&a});
    modes.OnToolPropSet(kPanelToolTransform);
    Run();
    EXPECT_EQ(view.outer, kTabObject);
    // The mode becomes 4 although the object tab stays in front, so the mode number alone does not
    // tell which tab is shown.
    EXPECT_EQ(modes.GetMode(), 4);
}

TEST_F(PropertiesModesTest, AuxiliarySceneAnnouncesTheTransformTool) {
    // Tool 16 is made current in both the context and the modes, and the queue is drained, so what
    // is pending next comes from OnBkScenePropSet alone.
    context.tool = 16;
    modes.OnToolPropSet(16);
    Run();
    modes.OnBkScenePropSet();
    // The 3 is the scene switch itself. The 4 arrives through SetTool, whose callback announces
    // the changed tool; with nothing selected that second switch then ends on the movie, hence
    // mode 1 below.
    EXPECT_EQ(modes.GetPending(), (std::deque<int>{3, 4}));
    Run();
    EXPECT_EQ(modes.GetMode(), 1);
    EXPECT_EQ(view.outer, kTabMovie);
}

TEST_F(PropertiesModesTest, RepeatsOnlyReloadAndTemplatesChangeThePages) {
    context.templated = true;
    modes.OnMoviePropSet();
    Run();
    EXPECT_EQ(view.containers[kTabMovie], (std::vector<int>{kPageMovieProperties, kPageFlipAlbum}));
    modes.OnScenePropSet();
    Run();
    EXPECT_EQ(view.containers[kTabScene], (std::vector<int>{kPageSceneProperties, kPageSceneAuxiliary}));
    // Resetting the recorded tab shows that a repeated scene switch reloads pages 2 and 3 without
    // selecting the outer tab again.
    view.outer = -1;
    view.log.clear();
    modes.OnScenePropSet();
    Run();
    EXPECT_EQ(view.outer, -1);
    EXPECT_EQ(view.log, (std::vector<std::string>{"reload 2", "reload 3"}));
    // Coming back from the scene does select the movie tab again, though its pages were built
    // earlier. Page 1, the flip album, is reloaded last.
    modes.OnMoviePropSet();
    modes.OnMoviePropSet();
    Run();
    EXPECT_EQ(view.outer, kTabMovie);
    EXPECT_EQ(view.log.back(), "reload 1");
}

}  // namespace

namespace {

// Each page's tab shows its title from the string table.
TEST(PropertiesPages, EveryPageHasItsTabTitle) {
    // The index is the page number, so this list must keep the order of the page constants. A page
    // added without a title here would leave a null pointer at the end of the array.
    const char* titles[kPageCount] = {"Properties", "Flip Album", "Properties",      "Auxiliary Scene", "Action",
                                      "Properties", "Properties", "Line",            "Fill",            "Format",
                                      "Parameters", "Color Transform", "Action",     "Properties",      "Properties"};
    for (int page = 0; page < kPageCount; ++page)
        EXPECT_EQ(LoadStringId(static_cast<unsigned>(GetPropertiesPageInfo(page).titleId)), titles[page]) << page;
}

}  // namespace
