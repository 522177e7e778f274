// Videos, components and New From Template.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>

#include "Quorvel/Quorvel.h"
#include "Tessel/editing/components/components_test_util.h"
#include "Tessel/editing/effects/automation.h"
#include "Tessel/editing/insert/document_insert.h"
#include "Tessel/export/progress_dialog.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/model/elements/video_element.h"
#include "Tessel/model/insert/zip_maker.h"
#include "TesselCom/application.h"
#include "insert_support.h"
#include "platform/com/object.h"
#include "platform/com/runtime.h"
#include "platform/string_table.h"
#include "support/external_tools.h"

namespace {

using insert_test::InsertTest;
namespace fs = std::filesystem;

// A progress window without a window: it records the percentages it is
// given and, when told to, presses Cancel as soon as it is lent the flag.
class TestProgressDialog : public CWaitingProgressDialog {
public:
    // Percents is kept by reference to the fixture's vector, so the numbers can still be read
    // after the routine has destroyed the dialog it owns.
    TestProgressDialog(const std::string& title, bool cancel, std::vector<int>& percents)
        : CWaitingProgressDialog(title, ""), m_cancel(cancel), m_percents(percents) {}
    // The base class receives the flag before PressCancel runs, because there is nothing to cancel
    // until the flag is in place. A null flag presses nothing.
    void SetCancelFlag(std::atomic<bool>* flag) override {
        CWaitingProgressDialog::SetCancelFlag(flag);
        if (flag && m_cancel) PressCancel();
    }
    // Each call is recorded, repeated values included, so a test can tell whether the bar was set
    // twice to the same number.
    void SetPercent(int percent) override {
        CWaitingProgressDialog::SetPercent(percent);
        m_percents.push_back(percent);
    }

private:
    bool m_cancel;
    std::vector<int>& m_percents;
};

// Swaps the progress dialog for the recording one. The choice to cancel is copied when a dialog is
// created, so a test must set it before it calls InsertVideo.
class VideoInsertTest : public InsertTest {
protected:
    void SetUp() override {
        InsertTest::SetUp();
        // The lambda captures this and writes into the fixture's vectors, so it must not stay
        // installed longer than the fixture lives.
        SetProgressDialogFactory([this](void*, const std::string& title, const std::string&) {
            titles.push_back(title);
            return std::unique_ptr<CDlgProgress>(new TestProgressDialog(title, cancel, percents));
        });
    }
    void TearDown() override {
        SetProgressDialogFactory(nullptr);
        InsertTest::TearDown();
    }
    // A video made by ffmpeg; empty without it.
    std::string Video(const std::string& name, const std::string& codecs) {
        if (!test_support::HaveCommand("ffmpeg")) return {};
        const fs::path path = Folder() / name;
        // One second of 32x24 pictures at 10 frames a second with a tone. The tests rely on these
        // figures for frame count and centring. Error text is redirected to standard output so
        // that a failure can print it.
        const auto result = test_support::RunCommand(
            "ffmpeg -v error -y -f lavfi -i testsrc=size=32x24:rate=10:duration=1 -f lavfi -i sine=duration=1 " +
            codecs + " " + test_support::ShellQuote(path) + " 2>&1");
        // A fatal ASSERT can't be used in a function that returns a value, so a failed run is
        // reported here and the path is still returned.
        EXPECT_EQ(result.status, 0) << result.output;
        return path.string();
    }

    // Titles gets one entry for each dialog created, and percents collects from all dialogs in the
    // test without being cleared between them.
    std::vector<std::string> titles;
    std::vector<int> percents;
    bool cancel = false;
};

// A video that is not FLV is encoded at the movie's rate and becomes a clip
// that shows it centred on its origin, in one step.
TEST_F(VideoInsertTest, AVideoBecomesAClipOfItsFrames) {
    const std::string mp4 = Video("clip.mp4", "-c:v mpeg4 -c:a aac");
    if (mp4.empty()) TESSEL_MISSING_TOOL("ffmpeg makes the video");
    // The rate differs from the source's 10 on purpose: one second at 12 gives about 12 frames,
    // while frames copied unchanged would give about 10.
    Movie().frameRate = 12.0f;
    CheckUndoRedoOf([&] { ASSERT_TRUE(InsertVideo(mp4, ".mp4")); });
    EXPECT_EQ(titles, std::vector<std::string>{"Import"});
    EXPECT_TRUE(sink.messages.empty());
    // The bar starts at 0, moves only to new values and ends at 100.
    ASSERT_GE(percents.size(), 3u);
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    // The first and last pairs are left out, so 0 may be repeated at the start and 100 at the end.
    // With five values only the second to fourth are compared, as 1 < 2 and 2 < 3.
    for (std::size_t i = 2; i + 1 < percents.size(); ++i) EXPECT_LT(percents[i - 1], percents[i]) << i;
    ASSERT_EQ(Scene().instances.size(), 1u);
    const CInstance& instance = *Scene().instances[0];
    // Positions are in twentieths of a pixel, so the middle of a 550 x 400 stage is 5500, 4000.
    EXPECT_EQ(instance.matrix.translateX, 550 / 2 * 20);
    EXPECT_EQ(instance.matrix.translateY, 400 / 2 * 20);
    ASSERT_EQ(instance.element->typeCode, ElementType::kMovieClip);
    const auto* clip = static_cast<const CMovieClipElement*>(instance.element);
    ASSERT_EQ(clip->timeline->layers.size(), 1u);
    const auto& keys = clip->timeline->layers[0]->keyFrames;
    ASSERT_EQ(keys.size(), 1u);
    ASSERT_EQ(keys[0]->placements.size(), 1u);
    const CPlacement& placement = *keys[0]->placements[0];
    ASSERT_EQ(placement.GetElement()->typeCode, ElementType::kVideo);
    const auto* video = static_cast<const CVideoElement*>(placement.GetElement());
    EXPECT_EQ(video->name, "clip.mp4");
    EXPECT_EQ(video->codecId, 2u);
    // One frame either way is allowed, since the encoder's rounding at the end of the clip may add
    // or drop one.
    EXPECT_NEAR(static_cast<int>(video->frames.size()), 12, 1);
    EXPECT_EQ(keys[0]->length, video->frames.size());
    // Half the picture size to the left and up, -320 and -240, puts the picture's centre on the
    // clip's origin.
    EXPECT_EQ(placement.GetFrame(0)->matrix.translateX, -32 * 20 / 2);
    EXPECT_EQ(placement.GetFrame(0)->matrix.translateY, -24 * 20 / 2);
    EXPECT_NE(video->GetSoundElement(), nullptr);
    EXPECT_EQ(Manager().GetCommandType(Manager().GetCurrent()), 212);

    // An FLV file is read as it is.
    const std::string flv = Video("clip.flv", "-c:v flv1 -c:a libmp3lame -ar 22050");
    ASSERT_TRUE(InsertVideo(flv, ".FLV"));
    EXPECT_EQ(Scene().instances.size(), 2u);
}

// Cancel, a file no encoder reads and an FLV file without pictures add
// nothing; only the last shows a message.
TEST_F(VideoInsertTest, FailedOrCancelledVideosAddNothing) {
    const std::string mp4 = Video("clip.mp4", "-c:v mpeg4 -c:a aac");
    if (mp4.empty()) TESSEL_MISSING_TOOL("ffmpeg makes the video");
    // Taken before the first attempt and compared after the last, so a step left behind by any of
    // the three would show.
    const std::size_t steps = HistorySize();
    // The video itself is valid, so only the pressed Cancel can make this import fail.
    cancel = true;
    EXPECT_FALSE(InsertVideo(mp4, ".mp4"));
    EXPECT_TRUE(sink.messages.empty());
    cancel = false;
    EXPECT_FALSE(InsertVideo(WriteText("fake.avi", "not a video"), ".avi"));
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_FALSE(InsertVideo(WriteText("fake.flv", "not a video either"), ".flv"));
    // The whole list is compared, which also proves that the two earlier failures stayed silent.
    EXPECT_EQ(sink.messages, std::vector<std::string>{"Failed to import this file."});
    EXPECT_EQ(HistorySize(), steps);
    EXPECT_TRUE(Scene().instances.empty());
    // The library must be empty too, because an element could remain there without being on the
    // stage.
    EXPECT_TRUE(Symbols().GetCounts().empty());
}

// ------------------------------------------------------------ components

class ComponentInsertTest : public InsertTest {
protected:
    void SetUp() override {
        InsertTest::SetUp();
        // The variable points into the test's own folder, which the base SetUp has to prepare
        // first. The component is then installed below it, at the place DefinitionPath names.
        setenv("TESSEL_APP_DIR", (Folder() / "app").c_str(), 1);
        components_test::InstallComponent(Folder() / "app" / "Component" / "Objects" / "Button",
                                          components_test::Definition("EButton", ""));
    }
    void TearDown() override {
        unsetenv("TESSEL_APP_DIR");
        InsertTest::TearDown();
    }
    std::string DefinitionPath() { return (Folder() / "app" / "Component" / "Objects" / "Button" / "cpn.xml").string(); }
};

// The component's content is centred by its default size and the instance
// puts its bounds' centre on the point; a second component of the same id
// shows the first one's content as it is.
TEST_F(ComponentInsertTest, AComponentIsPlacedAtThePoint) {
    // The point is given in pixels: 100 becomes 100 * 20 = 2000 in the checks below.
    CheckUndoRedoOf([&] { ASSERT_TRUE(InsertComponent(DefinitionPath(), 100, 100)); });
    EXPECT_EQ(Manager().GetCommandType(Manager().GetCurrent()), 130);
    ASSERT_EQ(Scene().instances.size(), 1u);
    const CInstance& instance = *Scene().instances[0];
    ASSERT_EQ(instance.element->typeCode, ElementType::kComponent);
    auto* component = static_cast<CComponentElement*>(instance.element);
    EXPECT_EQ(component->name, "cpn.xml");
    const CPlacement& box = *component->timeline->layers[0]->keyFrames[0]->placements[0];
    // The 2000 x 800 box moved by half of ten times the 100 x 40 default size.
    EXPECT_EQ(box.GetFrame(0)->matrix.translateX, -500);
    EXPECT_EQ(box.GetFrame(0)->matrix.translateY, -200);
    const CElementRect& b = component->bounds;
    // The bounds are in the component's own coordinates, so their centre has to be added to the
    // translation before comparing with the point.
    EXPECT_EQ(instance.matrix.translateX + (b.left + b.right) / 2, 2000);
    EXPECT_EQ(instance.matrix.translateY + (b.top + b.bottom) / 2, 2000);
    EXPECT_EQ(insertWindows.calls.back(), "EnsureDesignWindow");

    ASSERT_TRUE(InsertComponent(DefinitionPath(), 0, 0));
    // Centring the shared content a second time would have moved the box to -1000.
    EXPECT_EQ(box.GetFrame(0)->matrix.translateX, -500);
    EXPECT_EQ(Scene().instances.size(), 2u);
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(ComponentInsertTest, AMissingDefinitionAddsNothing) {
    EXPECT_FALSE(InsertComponent((Folder() / "none.xml").string(), 0, 0));
    EXPECT_EQ(sink.messages, std::vector<std::string>{"Failed to import this file."});
    EXPECT_TRUE(Symbols().GetCounts().empty());
}

// ------------------------------------------------------------ templates

const CLSID kBanner = kBannerTemplatesClsid;
const CLSID kRecordingWizard = MakeGuid("{6C1D0E55-9A77-4C1B-8E0B-1F3A2D4C5B60}");
const CLSID kFailingWizard = MakeGuid("{6C1D0E55-9A77-4C1B-8E0B-1F3A2D4C5B61}");

// Global because COM creates the wizards through a class factory, which gives a test no way to
// hand them an object of its own. SetUp clears it for each test.
std::vector<std::string> g_wizardRuns;

// A wizard that records its run and sizes the new movie, or fails.
template <bool Fails>
class RecordingWizard : public ComObject<ITSL_TemplateWizard> {
public:
    explicit RecordingWizard(ModuleCount* module) : ComObject(module) {}
    // The run is recorded before the outcome is decided, so a failing wizard is counted too. It
    // returns before touching the movie size.
    HRESULT Run(ITSL_Application* application) override {
        g_wizardRuns.push_back(Fails ? "failing" : "recording");
        if (Fails) return E_FAIL;
        return application ? application->SetMovieSize(320, 240) : E_POINTER;
    }
};

class TemplateTest : public InsertTest {
protected:
    void SetUp() override {
        InsertTest::SetUp();
        g_wizardRuns.clear();
        ASSERT_EQ(RegisterAutomationClassObject(), S_OK);
        Register<RecordingWizard<false>>(kRecordingWizard);
        Register<RecordingWizard<true>>(kFailingWizard);
    }
    void TearDown() override {
        for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
        RevokeAutomationClassObject();
        InsertTest::TearDown();
    }
    // Makes T creatable under the class id within this process and keeps the cookie, which
    // TearDown needs to revoke it.
    template <class T>
    void Register(const CLSID& clsid) {
        auto* factory = new ClassFactory<T>(nullptr);
        DWORD cookie = 0;
        ASSERT_EQ(CoRegisterClassObject(clsid, factory->GetUnknown(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &cookie),
                  S_OK);
        // The COM class table holds its own reference from the registration, so the one from new
        // is given up here.
        factory->Release();
        cookies_.push_back(cookie);
    }
    std::vector<DWORD> cookies_;
};

TEST_F(TemplateTest, ABlankTemplateStartsANewMovie) {
    AddInstances({"a"});
    doc->SetModifiedFlag(false);
    insertWindows.templates = {GUID_NULL};
    OnNewFromTemplate();
    EXPECT_EQ(insertWindows.calls, std::vector<std::string>{"ChooseTemplate"});
    ASSERT_EQ(Movie().scenes.size(), 1u);
    EXPECT_TRUE(Scene().instances.empty());
    // Cancel in the chooser changes nothing.
    AddInstances({"b"});
    // The only queued template was used by the first call, so the chooser now finds an empty queue
    // and answers as cancelled.
    OnNewFromTemplate();
    EXPECT_EQ(Scene().instances.size(), 1u);
}

// The wizard builds the new document; a failing one leaves a blank movie and
// the chooser comes back.
TEST_F(TemplateTest, AWizardBuildsTheDocumentOrTheChooserReturns) {
    doc->SetModifiedFlag(false);
    insertWindows.templates = {kRecordingWizard};
    OnNewFromTemplate();
    EXPECT_EQ(g_wizardRuns, std::vector<std::string>{"recording"});
    EXPECT_EQ(Movie().width, 320);
    EXPECT_EQ(Movie().height, 240);
    // The flag was cleared before the call, so it can only have been set while the new document
    // was built.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(Manager().CanUndo());

    g_wizardRuns.clear();
    insertWindows.calls.clear();
    doc->SetModifiedFlag(false);
    // Just one template is queued: the first chooser returns the failing wizard, the second finds
    // nothing and cancels, which ends the loop after two calls.
    insertWindows.templates = {kFailingWizard};
    OnNewFromTemplate();
    EXPECT_EQ(g_wizardRuns, std::vector<std::string>{"failing"});
    EXPECT_EQ(insertWindows.calls, (std::vector<std::string>{"ChooseTemplate", "ChooseTemplate"}));
    EXPECT_EQ(Movie().scenes.size(), 1u);
    // The 320 set by the earlier wizard must be gone, which shows that the movie was replaced
    // before the failing wizard ran.
    EXPECT_NE(Movie().width, 320);
}

// A banner archive's document opens as a new, modified, untitled document.
TEST_F(TemplateTest, ABannerArchiveOpensItsDocument) {
    AddInstances({"banner", "text"});
    const fs::path saved = Folder() / "saved.zva";
    ASSERT_TRUE(doc->OnSaveDocument(saved.string()));
    std::ifstream in(saved, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string archive =
        Write("banner.zip", zip_test::MakeZip({{"ad/picture.png", "png"}, {"ad/Banner.zva", bytes}}));
    // Empties the stage, so the instances found afterwards can only come from the archive.
    NewDocument();
    doc->SetModifiedFlag(false);
    insertWindows.templates = {kBanner};
    insertWindows.bannerPath = archive;
    OnNewFromTemplate();
    EXPECT_EQ(insertWindows.calls, (std::vector<std::string>{"ChooseTemplate", "ChooseBannerTemplate"}));
    ASSERT_EQ(Movie().scenes.size(), 1u);
    EXPECT_EQ(Order(), "banner,text");
    EXPECT_EQ(doc->GetTitle(), "Untitled");
    // With no path, the new document isn't tied to the archive or to a file unpacked from it.
    EXPECT_TRUE(doc->GetPathName().empty());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(sink.messages.empty());

    // A damaged archive says so and leaves the document as it is.
    const std::string damaged = WriteText("damaged.zip", "PK not really");
    doc->SetModifiedFlag(false);
    insertWindows.templates = {kBanner};
    insertWindows.bannerPath = damaged;
    OnNewFromTemplate();
    EXPECT_EQ(sink.messages, std::vector<std::string>{"Failed to import '" + damaged + "'."});
    // The order is still that of the banner opened before, so the failed import did not replace
    // the document.
    EXPECT_EQ(Order(), "banner,text");
}

}  // namespace
