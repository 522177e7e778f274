// Select Effect and Apply Effect Settings, offscreen, with the effect pack
// registered in the build tree and a recording player: the tree of
// effects, the sample, the preview files, what OK keeps in the profile and
// hands back, and the saved settings files with their demonstrations.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QPushButton>
#include <QTreeWidget>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Quorvel/Quorvel.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/effects/text_style.h"
#include "Tessel/ui/player/flash_player.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/controls/icon_list_box.h"
#include "Tessel/ui/timeline/select_effect_dlg.h"
#include "Tessel/ui/timeline/select_effect_rules.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/object.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/registry/registry.h"
#include "platform/storage/storage.h"

namespace fs = std::filesystem;

namespace {

class RecordingPlayer : public QWidget, public IFlashPlayer {
public:
    explicit RecordingPlayer(QWidget* parent) : QWidget(parent) {}
    QWidget* GetWidget() override { return this; }
    void SetMovie(const QString& path) override { movies.push_back(path.toStdString()); }
    QString GetMovie() const override { return movies.empty() ? QString() : QString::fromStdString(movies.back()); }
    void Play() override {}
    void StopPlay() override {}
    void SetLoop(bool) override {}
    void SetBackgroundColor(std::uint32_t) override {}
    void SetScaleMode(int) override {}
    void SetMenu(bool) override {}
    void Zoom(int) override {}
    void TGotoLabel(const QString&, const QString&) override {}
    void GotoFrame(int) override {}
    void SetFsCommandHandler(FsCommandHandler) override {}
    void SetTraceHandler(TraceHandler) override {}
    std::vector<std::string> movies;
};

class RecordingSink : public IMessageSink, public IQuestionSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType) override { messages.push_back(text); }
    bool AskYesNo(const std::string& text, MessageBoxType, bool) override {
        questions.push_back(text);
        return answer;
    }
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    bool answer = true;
};

class SelectEffectTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool done = false;
        if (done) return;
        done = true;
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "select_effect_tests";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
        SetRegistryFile(TESSEL_BUILD_REGISTRY);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        CEffectList::Reload();
    }
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("tessel-select-effect-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        GetAppProfile().SetPath(folder_ / "profile.ini");
        SetFlashPlayerFactory([this](QWidget* parent) {
            player_ = new RecordingPlayer(parent);
            return static_cast<IFlashPlayer*>(player_);
        });
        SetMessageSink(&sink_);
    }
    void TearDown() override {
        SetMessageSink(nullptr);
        SetFlashPlayerFactory({});
        fs::remove_all(folder_);
    }
    // The first effect of the tree's group (0 Entrance, 1 Emphasis, 2 Exit).
    static QTreeWidgetItem* FirstOf(QTreeWidget* tree, int group) {
        QTreeWidgetItem* root = tree->topLevelItem(group);
        return root && root->childCount() ? root->child(0) : nullptr;
    }
    static std::vector<fs::path> PreviewFiles() {
        std::vector<fs::path> found;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(GetPrivateTempDirectory(), error))
            if (entry.path().filename().string().rfind("~eff", 0) == 0) found.push_back(entry.path());
        return found;
    }
    fs::path folder_;
    RecordingPlayer* player_ = nullptr;
    RecordingSink sink_;
};

TEST_F(SelectEffectTest, TheTreeListsEffectsByKindWithoutMotionPaths) {
    CSelectEffectDlg dialog(nullptr, nullptr, CSelectEffectDlg::Context{});
    QTreeWidget* tree = dialog.GetTree();
    ASSERT_GE(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Entrance"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("Emphasis"));
    EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("Exit"));
    int listed = 0;
    for (const CEffectList::Entry* entry : CEffectList::GetInstance().GetEntries()) {
        const int group = SelectEffectTreeGroup(*entry);
        if (entry->kind == TSL_EffectKindPath || entry->kind == TSL_EffectKindDrawnPath) EXPECT_EQ(group, -1);
        if (group >= 0 && group < 3) {
            ++listed;
            bool found = false;
            QTreeWidgetItem* root = tree->topLevelItem(group);
            for (int i = 0; i < root->childCount(); ++i)
                found = found || root->child(i)->text(0).toStdString() == entry->name;
            EXPECT_TRUE(found) << entry->name;
        }
    }
    EXPECT_GT(listed, 3);
    // Nothing selected on the stage: the sample is the default text, and OK
    // stays disabled even on an effect.
    EXPECT_EQ(dialog.GetSampleText(), u"Vandrel Tavisto");
    // The presets show the default style where the style file holds none.
    for (int i = 0; i < kTextStyleSlots; ++i) {
        auto* preset = dialog.findChild<CTextStyleButton*>(QStringLiteral("preset%1").arg(1000 + i));
        ASSERT_TRUE(preset);
        EXPECT_TRUE(preset->GetTextStyle()) << i;
    }
    tree->setCurrentItem(FirstOf(tree, 0));
    EXPECT_FALSE(dialog.GetOkButton()->isEnabled());
}

TEST_F(SelectEffectTest, ASampleTextOfBlanksFallsBackToTheDefault) {
    ComPtr<ITSL_Parameters> set = CreateParameterSet();
    ASSERT_TRUE(set);
    CComBSTR name("Effect.Preview.Text");
    set->SetValue(name.Get(), CComVariant(std::string_view("   ")));
    EXPECT_EQ(GetPreviewSampleText(set.Get()), u"Vandrel Tavisto");
    set->SetValue(name.Get(), CComVariant(std::string_view("  Hi there ")));
    EXPECT_EQ(GetPreviewSampleText(set.Get()), u"Hi there");
    EXPECT_EQ(GetPreviewSampleText(nullptr), u"Vandrel Tavisto");
}

TEST_F(SelectEffectTest, PreviewsLiveInOneTemporaryFileAndOkKeepsTheChoice) {
    const CEffectList::Entry* first = nullptr;
    const CEffectList::Entry* second = nullptr;
    // The first entrance effect and the first exit effect.
    for (const CEffectList::Entry* entry : CEffectList::GetInstance().GetEntries()) {
        if (!first && SelectEffectTreeGroup(*entry) == 0) first = entry;
        if (!second && SelectEffectTreeGroup(*entry) == 2) second = entry;
    }
    ASSERT_TRUE(first && second);
    // The initial parameters: one own value of the effect and one common.
    ComPtr<ITSL_Parameters> initial = CreateParameterSet();
    {
        CComBSTR own("Own.Value"), loop("Common.Loop");
        initial->SetValue(own.Get(), CComVariant(static_cast<LONG>(3)));
        initial->SetValue(loop.Get(), CComVariant(static_cast<LONG>(1)));
    }
    const std::vector<fs::path> before = PreviewFiles();
    fs::path shown;
    {
        CSelectEffectDlg dialog(first, initial.Get(), CSelectEffectDlg::Context{});
        ASSERT_TRUE(dialog.GetTree()->currentItem());
        EXPECT_EQ(dialog.GetTree()->currentItem()->text(0).toStdString(), first->name);
        // The selection waits half a second before it builds the preview.
        EXPECT_TRUE(dialog.IsPreviewPending());
        dialog.OnPreviewTimer();
        ASSERT_FALSE(dialog.GetPreviewFile().empty());
        shown = dialog.GetPreviewFile();
        EXPECT_TRUE(fs::exists(shown));
        EXPECT_EQ(shown.parent_path(), GetPrivateTempDirectory());
        EXPECT_EQ(player_->movies.back(), shown.string());
        // Another effect: the first's own values go, the common ones stay;
        // its preview replaces the first file.
        for (QTreeWidgetItemIterator it(dialog.GetTree()); *it; ++it)
            if ((*it)->text(0).toStdString() == second->name) dialog.GetTree()->setCurrentItem(*it);
        std::int32_t value = -1;
        EXPECT_TRUE(FAILED(GetParameterInt(dialog.GetParameters().Get(), "Own.Value", &value)));
        EXPECT_EQ(GetParameterInt(dialog.GetParameters().Get(), "Common.Loop", &value), S_OK);
        EXPECT_EQ(value, 1);
        dialog.OnPreviewTimer();
        shown = dialog.GetPreviewFile();
        EXPECT_TRUE(fs::exists(shown));
        EXPECT_EQ(PreviewFiles().size(), before.size() + 1);
        // Unchecking Preview unloads the movie at once.
        dialog.GetPreviewBox()->click();
        EXPECT_EQ(player_->movies.back(), "1");
        dialog.accept();
        EXPECT_EQ(dialog.GetChosenEffect(), second);
        for (const std::string& name : GetPreviewParameterNames()) {
            ComPtr<ITSL_Parameters> returned = dialog.GetParameters();
            CComBSTR key(name.c_str());
            CComVariant v;
            EXPECT_TRUE(FAILED(returned->GetValue(key.Get(), v.Receive()))) << name;
        }
    }
    // Closing the dialog deletes its preview.
    EXPECT_FALSE(fs::exists(shown));
    EXPECT_EQ(PreviewFiles().size(), before.size());
    CProfile& profile = GetAppProfile();
    EXPECT_EQ(profile.GetProfileString(kSelectEffectSection, "Effect Preview Selected", ""),
              GuidToString(second->clsid));
    EXPECT_EQ(profile.GetProfileInt(kSelectEffectSection, "Preview", -1), 0);
    std::vector<std::uint8_t> blob;
    ASSERT_TRUE(profile.GetProfileBinary(kSelectEffectSection, "Effect Preview", blob));
    // The next run starts from the saved set and selects the saved effect.
    CSelectEffectDlg again(nullptr, nullptr, CSelectEffectDlg::Context{});
    ASSERT_TRUE(again.GetTree()->currentItem());
    EXPECT_EQ(again.GetTree()->currentItem()->text(0).toStdString(), second->name);
    std::int32_t loop = 0;
    EXPECT_EQ(GetParameterInt(again.GetParameters().Get(), "Common.Loop", &loop), S_OK);
    EXPECT_EQ(loop, 1);
    EXPECT_FALSE(again.GetPreviewBox()->isChecked());
}

// The first entrance effect of the list.
const CEffectList::Entry* FirstEntrance() {
    for (const CEffectList::Entry* entry : CEffectList::GetInstance().GetEntries())
        if (SelectEffectTreeGroup(*entry) == 0) return entry;
    return nullptr;
}

// While it lives no file of the process can grow beyond a few kilobytes, as
// on a full disk: small files are written, a movie fails.
constexpr rlim_t kSmallFile = 8192;
class SmallFilesOnly {
public:
    SmallFilesOnly() {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old_;
        small.rlim_cur = kSmallFile;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~SmallFilesOnly() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit old_{};
    void (*previous_)(int) = SIG_DFL;
};

TEST_F(SelectEffectTest, APreviewThatCannotBeWrittenSays448AndLeavesNoFile) {
    const CEffectList::Entry* entry = FirstEntrance();
    ASSERT_TRUE(entry);
    const std::vector<fs::path> before = PreviewFiles();
    CSelectEffectDlg dialog(entry, nullptr, CSelectEffectDlg::Context{});
    dialog.OnPreviewTimer();
    const fs::path written = dialog.GetPreviewFile();
    ASSERT_FALSE(written.empty());
    // The movie is far larger than the limit below; the scripts compiled
    // on the way are not.
    ASSERT_GT(fs::file_size(written), 4 * kSmallFile);
    EXPECT_TRUE(sink_.messages.empty());
    // The next preview cannot be written: the old file goes, the new one is
    // not left behind, the player shows nothing and 448 says why.
    {
        SmallFilesOnly full;
        dialog.OnPreviewTimer();
    }
    EXPECT_FALSE(fs::exists(written));
    EXPECT_TRUE(dialog.GetPreviewFile().empty());
    EXPECT_EQ(PreviewFiles(), before);
    EXPECT_EQ(player_->movies.back(), "1");
    ASSERT_EQ(sink_.messages.size(), 1u) << ::testing::PrintToString(sink_.messages);
    EXPECT_EQ(sink_.messages[0], "Failed to create preview file.");
    // Once files can be written again the preview comes back.
    dialog.OnPreviewTimer();
    EXPECT_FALSE(dialog.GetPreviewFile().empty());
    EXPECT_EQ(player_->movies.back(), dialog.GetPreviewFile().string());
    EXPECT_EQ(sink_.messages.size(), 1u);
}

// A class object whose instances cannot be made.
class RefusingFactory : public ComObject<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown*, REFIID, void** object) override {
        if (object) *object = nullptr;
        return E_OUTOFMEMORY;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

TEST_F(SelectEffectTest, AnEffectThatCannotBeMadeShowsNothingAndSaysNothing) {
    const CEffectList::Entry* entry = FirstEntrance();
    ASSERT_TRUE(entry);
    CSelectEffectDlg dialog(entry, nullptr, CSelectEffectDlg::Context{});
    dialog.OnPreviewTimer();
    ASSERT_FALSE(dialog.GetPreviewFile().empty());
    ASSERT_EQ(player_->movies.back(), dialog.GetPreviewFile().string());
    // The effect's class answers no more (a class object registered in the
    // process comes first).
    auto* refusing = new RefusingFactory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(entry->clsid, refusing->GetUnknown(), CLSCTX_INPROC_SERVER, 0, &cookie), S_OK);
    refusing->Release();
    dialog.OnPreviewTimer();
    CoRevokeClassObject(cookie);
    EXPECT_EQ(player_->movies.back(), "1");
    EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(SelectEffectTest, ThePlacementIsKeptInTheProfileForTheNextRun) {
    ASSERT_TRUE(QGuiApplication::primaryScreen());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect placed(screen.left() + 40, screen.top() + 30, 700, 460);
    const QSize fresh = CSelectEffectDlg(nullptr, nullptr, CSelectEffectDlg::Context{}).size();
    {
        CSelectEffectDlg dialog(nullptr, nullptr, CSelectEffectDlg::Context{});
        dialog.show();
        dialog.setGeometry(placed);
        ASSERT_EQ(dialog.geometry(), placed);
        dialog.reject();
    }
    CProfile& profile = GetAppProfile();
    EXPECT_EQ(profile.GetProfileString(kSelectEffectSection, "WindowPlacement", ""),
              std::to_string(placed.left()) + "," + std::to_string(placed.top()) + "," +
                  std::to_string(placed.left() + 700) + "," + std::to_string(placed.top() + 460) + ",1,0");
    {
        CSelectEffectDlg again(nullptr, nullptr, CSelectEffectDlg::Context{});
        EXPECT_EQ(again.geometry(), placed);
        again.show();
        EXPECT_EQ(again.geometry(), placed);
    }
    // A place off the screen comes back onto it with its size; a damaged or
    // empty value leaves the dialog where it would open anyway.
    struct Case {
        const char* stored;
        bool restored;
    } cases[] = {
        {"-5000,-5000,-4300,-4540,1,0", true},
        {"40,30,740,490,1", false},
        {"40,30,x,490,1,0", false},
        {"40,30,40,490,1,0", false},
        {"-2147483648,0,2147483647,400,1,0", false},
        {"40,30,740,490,1,0,", false},
        {"", false},
    };
    for (const Case& c : cases) {
        profile.WriteProfileString(kSelectEffectSection, "WindowPlacement", c.stored);
        CSelectEffectDlg dialog(nullptr, nullptr, CSelectEffectDlg::Context{});
        if (c.restored) {
            EXPECT_EQ(dialog.geometry(), QRect(screen.topLeft(), QSize(700, 460))) << c.stored;
        } else {
            EXPECT_EQ(dialog.size(), fresh) << c.stored;
            EXPECT_FALSE(dialog.testAttribute(Qt::WA_Moved)) << c.stored;
        }
    }
}

TEST_F(SelectEffectTest, ADamagedSavedSetGivesAFreshOne) {
    ComPtr<ITSL_Parameters> set = CreateParameterSet();
    CComBSTR name("Common.Loop");
    set->SetValue(name.Get(), CComVariant(static_cast<LONG>(1)));
    std::vector<std::uint8_t> bytes = SaveParameterBlob(set.Get());
    ASSERT_FALSE(bytes.empty());
    std::int32_t loop = 0;
    EXPECT_EQ(GetParameterInt(LoadParameterBlob(bytes).Get(), "Common.Loop", &loop), S_OK);
    EXPECT_EQ(loop, 1);
    for (std::size_t cut : {std::size_t(1), bytes.size() / 2, bytes.size() - 1}) {
        std::vector<std::uint8_t> damaged(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
        ComPtr<ITSL_Parameters> loaded = LoadParameterBlob(damaged);
        ASSERT_TRUE(loaded) << cut;
        loop = -1;
        EXPECT_TRUE(FAILED(GetParameterInt(loaded.Get(), "Common.Loop", &loop))) << cut;
    }
    std::vector<std::uint8_t> garbage(64, 0xFF);
    EXPECT_TRUE(LoadParameterBlob(garbage));
}

// --- Apply Effect Settings -----------------------------------------------------------

// A compound file with the settings' streams but no demonstration movie.
void WriteSettingsWithoutDemo(const fs::path& path) {
    ComPtr<IStorage> storage;
    ASSERT_EQ(StgCreateDocfile(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, storage.Receive()), S_OK);
    ComPtr<IStream> info;
    ASSERT_EQ(storage->CreateStream(u"info", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                    info.Receive()),
              S_OK);
    ASSERT_EQ(storage->Commit(0), S_OK);
}

TEST_F(SelectEffectTest, SettingsFilesAreListedPreviewedAndDeleted) {
    const fs::path settings = folder_ / "settings";
    fs::create_directories(settings);
    {
        CApplyEffectSettingsDlg empty(false, nullptr, settings);
        EXPECT_EQ(empty.GetList()->count(), 0);
        EXPECT_FALSE(empty.GetOkButton()->isEnabled());
        empty.accept();
        EXPECT_NE(empty.result(), QDialog::Accepted);
    }
    WriteSettingsWithoutDemo(settings / "Alpha.zvd");
    WriteSettingsWithoutDemo(settings / "Beta.zvd");
    std::ofstream(settings / "Damaged.zvd") << "not a settings file";
    CApplyEffectSettingsDlg dialog(false, nullptr, settings);
    ASSERT_EQ(dialog.GetList()->count(), 2);
    for (QPushButton* b : {dialog.GetOkButton(), dialog.GetRenameButton(), dialog.GetDeleteButton()})
        EXPECT_FALSE(b->isEnabled());
    // A file without its demonstration: 448, the empty movie, still choosable.
    dialog.GetList()->SelectAndNotify(0);
    EXPECT_TRUE(dialog.GetOkButton()->isEnabled());
    ASSERT_EQ(sink_.messages.size(), 1u);
    EXPECT_EQ(sink_.messages[0], "Failed to create preview file.");
    EXPECT_EQ(player_->movies.back(), "1");
    const std::string chosen = dialog.GetList()->GetSelectedPath();
    // Deleting asks first; No keeps the file.
    sink_.answer = false;
    dialog.OnDelete();
    EXPECT_TRUE(fs::exists(chosen));
    EXPECT_EQ(dialog.GetList()->count(), 2);
    sink_.answer = true;
    dialog.OnDelete();
    EXPECT_FALSE(fs::exists(chosen));
    ASSERT_EQ(dialog.GetList()->count(), 1);
    // The line now at the same place is selected; deleting the last line
    // leaves nothing selected.
    dialog.OnDelete();
    EXPECT_EQ(dialog.GetList()->count(), 0);
    EXPECT_FALSE(dialog.GetOkButton()->isEnabled());
    EXPECT_FALSE(dialog.GetDeleteButton()->isEnabled());
    EXPECT_TRUE(fs::exists(settings / "Damaged.zvd"));
}

}  // namespace

// --- the effect tool bar's buttons ------------------------------------------------------

#include <QSignalSpy>
#include <QTest>

#include "Tessel/ui/timeline/effect_btn.h"

namespace {

TEST(EffectBtn, ArrowRowsNarrowTowardsTheMiddle) {
    CEffectBtn::ArrowRow rows[3];
    CEffectBtn::GetArrowRows(98, 21, rows);
    EXPECT_EQ(rows[0].x0, 87);
    EXPECT_EQ(rows[0].x1 - rows[0].x0, 6);
    EXPECT_EQ(rows[1].x1 - rows[1].x0, 4);
    EXPECT_EQ(rows[2].x1 - rows[2].x0, 2);
    EXPECT_EQ(rows[1].x0, rows[0].x0 + 1);
    EXPECT_EQ(rows[2].x0, rows[0].x0 + 2);
    EXPECT_EQ(rows[0].y, 9);
    EXPECT_EQ(rows[2].y, 11);
}

TEST(EffectBtn, AFastSecondClickIsAClickAndADropDownStaysPressed) {
    if (!QApplication::instance()) {
        static int argc = 1;
        static char name[] = "select_effect_tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    CEffectBtn button(QStringLiteral("Add Effect"));
    button.resize(98, 21);
    button.show();
    QSignalSpy clicks(&button, &QPushButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_EQ(clicks.count(), 1);
    // The second press of a double click comes as a double click event.
    QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(10, 10), button.mapToGlobal(QPointF(10, 10)),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &second);
    QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(clicks.count(), 2);
    // A drop-down button stays drawn pressed after a release inside until
    // its owner clears it; a plain one does not.
    EXPECT_FALSE(button.IsMenuPressed());
    button.SetDropDown(true);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(button.IsMenuPressed());
    button.SetMenuPressed(false, true);
    EXPECT_FALSE(button.IsMenuPressed());
    button.ModifyEffectStyle(0, CEffectBtn::kDropDownArrow | 1);
    button.ModifyEffectStyle(1, 0);
    EXPECT_EQ(button.GetEffectStyle(), CEffectBtn::kDropDownArrow);
    // Disabled, it still paints (arrow in the grey text colour).
    button.setEnabled(false);
    const QImage picture = button.grab().toImage();
    EXPECT_FALSE(picture.isNull());
}

}  // namespace

#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/text/rich_text.h"
#include "Tessel/effects/sample_text.h"
#include "Tessel/model/document/instance.h"

namespace {

// With a text selected on the stage, the preview shows that text with the
// effect, and OK is enabled on an effect.
TEST_F(SelectEffectTest, TheSelectedTextIsTheSample) {
    const CTextFormat format("Arial", 600, 0x000000, 0, 0, 0, 0, "", "");
    std::unique_ptr<CRichTextElement> text = MakeSampleText(u"Hi", format);
    ASSERT_TRUE(text);
    {
        CInstance instance(text.get(), CMatrix(), CCxform());
        CSelectEffectDlg::Context context;
        context.selected = &instance;
        CSelectEffectDlg dialog(nullptr, nullptr, context);
        EXPECT_TRUE(dialog.GetSampleText().empty());
        QTreeWidgetItem* first = FirstOf(dialog.GetTree(), 0);
        ASSERT_TRUE(first);
        dialog.GetTree()->setCurrentItem(first);
        EXPECT_TRUE(dialog.GetOkButton()->isEnabled());
        dialog.OnPreviewTimer();
        EXPECT_FALSE(dialog.GetPreviewFile().empty());
        dialog.accept();
        EXPECT_TRUE(dialog.GetChosenEffect());
    }
    FreeElementOutline(text.get());
}

}  // namespace

// ---------------------------------------------------------------- icons

#include <QMenu>
#include <QPainter>

#include <set>

#include "Tessel/ui/drawing/drawing.h"
#include "Tessel/ui/shell/menu_style.h"
#include "Tessel/ui/timeline/effect_bar.h"
#include "Tessel/ui/timeline/effect_icons.h"

namespace {

// Pixels of two pictures of the same size, compared with the see-through
// parts all alike.
bool SamePicture(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            if (qAlpha(p) == 0 && qAlpha(q) == 0) continue;
            if (p != q) return false;
        }
    return true;
}

// Each installed effect of the build tree (the effect pack and the path
// effects) has its own icon from its module, one image index each after
// the program's two pictures.
TEST_F(SelectEffectTest, EveryInstalledEffectCarriesItsModulesIcon) {
    std::set<int> indexes;
    bool paths = false;
    for (const CEffectList::Entry* entry : CEffectList::GetInstance().GetEntries()) {
        ASSERT_EQ(entry->icon.size(), 256u) << entry->name;
        EXPECT_GE(entry->imageIndex, CEffectList::kFirstEffectImage) << entry->name;
        EXPECT_TRUE(indexes.insert(entry->imageIndex).second) << entry->name;
        paths = paths || entry->kind == TSL_EffectKindPath || entry->kind == TSL_EffectKindDrawnPath;
        // What the module's art says, see-through where it has its key.
        int width = 0, height = 0;
        std::vector<std::uint32_t> pixels;
        ASSERT_TRUE(LoadModuleBitmap(entry->modulePath, entry->bitmapId, width, height, pixels));
        EXPECT_EQ(pixels, entry->icon);
        EXPECT_FALSE(SamePicture(EffectListImage(entry), EffectListImage(nullptr))) << entry->name;
    }
    EXPECT_TRUE(paths);
    // The stretch icon (4400): a red bar on a see-through ground.
    for (const CEffectList::Entry* entry : CEffectList::GetInstance().GetEntries()) {
        if (entry->bitmapId != 4400) continue;
        EXPECT_EQ(entry->icon[0], 0u);
        EXPECT_EQ(entry->icon[6 * 16], 0xFFD83030u);
    }
}

TEST(ModuleBitmaps, WhatCannotBeReadGivesNoBitmap) {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    EXPECT_FALSE(LoadModuleBitmap("", 4392, width, height, pixels));
    EXPECT_FALSE(LoadModuleBitmap("/nonexistent/Velmora1.so", 4392, width, height, pixels));
    // A library without bitmaps.
    EXPECT_FALSE(LoadModuleBitmap("libm.so.6", 4392, width, height, pixels));
    EXPECT_TRUE(pixels.empty());
}

// The Select Effect tree and the Add Effect menu show each effect's icon.
TEST_F(SelectEffectTest, TheTreeAndTheAddEffectMenuShowEachEffectsIcon) {
    CSelectEffectDlg dialog(nullptr, nullptr, CSelectEffectDlg::Context{});
    QTreeWidget* tree = dialog.GetTree();
    int shown = 0;
    for (int group = 0; group < tree->topLevelItemCount(); ++group) {
        QTreeWidgetItem* root = tree->topLevelItem(group);
        for (int i = 0; i < root->childCount(); ++i) {
            const QVariant data = root->child(i)->data(0, Qt::UserRole + 1);
            const auto* entry = static_cast<const CEffectList::Entry*>(data.value<const void*>());
            if (!entry) continue;
            const QImage icon = root->child(i)->icon(0).pixmap(16, 16).toImage();
            EXPECT_TRUE(SamePicture(icon, EffectListImage(entry))) << entry->name;
            ++shown;
        }
    }
    EXPECT_GT(shown, 3);

    QWidget parent;
    CEffectToolBar* bar = CEffectToolBar::GetToolBarPanel(&parent);
    const auto& entries = CEffectList::GetInstance().GetEntries();
    bar->BuildMenu(entries);
    int items = 0;
    for (QAction* group : bar->GetAddEffectMenu()->actions()) {
        if (!group->menu()) continue;
        for (QAction* action : group->menu()->actions()) {
            if (action->isSeparator()) continue;
            const int index = action->data().toInt() - 10001;
            ASSERT_TRUE(index >= 0 && index < static_cast<int>(entries.size())) << action->text().toStdString();
            EXPECT_TRUE(SamePicture(action->icon().pixmap(16, 16).toImage(), EffectListImage(entries[index])))
                << entries[index]->name;
            ++items;
        }
    }
    EXPECT_EQ(items, static_cast<int>(entries.size()));
    CEffectToolBar::ReleaseInstance();
}

// The smallest mean difference per channel between the picture, drawn over
// the colour of the area's first pixel, and a same-sized region of the area
// (an image of a rendered window), over the area's places.
double BestMatch(const QImage& shown, const QRect& area, const QImage& picture) {
    const QImage image = shown.convertToFormat(QImage::Format_RGB32);
    QImage expected(picture.size(), QImage::Format_RGB32);
    expected.fill(image.pixel(area.topLeft()));
    QPainter(&expected).drawImage(QPoint(0, 0), picture);
    double best = 255;
    for (int top = area.top(); top + picture.height() <= area.bottom() + 1; ++top)
        for (int left = area.left(); left + picture.width() <= area.right() + 1; ++left) {
            double total = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) {
                    const QRgb a = image.pixel(left + x, top + y), b = expected.pixel(x, y);
                    total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                             std::abs(qBlue(a) - qBlue(b));
                }
            best = std::min(best, total / (3.0 * picture.width() * picture.height()));
        }
    return best;
}

// The Entrance, Emphasis and Exit rows of the tree and the Add Effect
// submenus of those names show their kind's picture: cell 0, 1 and 2 of the
// program's strip 411, three different pictures.
TEST_F(SelectEffectTest, TheKindsShowTheirPicturesInTheTreeAndTheAddEffectMenu) {
    const QImage strip = LoadPicture(411);
    ASSERT_EQ(strip.size(), QSize(48, 16));
    QImage kinds[3];
    for (int kind = 0; kind < 3; ++kind) {
        kinds[kind] = StripImage(strip, kind, 16);
        for (int other = 0; other < kind; ++other) EXPECT_FALSE(SamePicture(kinds[kind], kinds[other])) << kind;
        EXPECT_FALSE(SamePicture(kinds[kind], EffectListImage(nullptr))) << kind;
    }

    CSelectEffectDlg dialog(nullptr, nullptr, CSelectEffectDlg::Context{});
    QTreeWidget* tree = dialog.GetTree();
    dialog.resize(700, 500);
    dialog.show();
    QApplication::processEvents();
    const QImage rendered = tree->viewport()->grab().toImage();
    for (int kind = 0; kind < 3; ++kind) {
        QTreeWidgetItem* row = tree->topLevelItem(kind);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(SamePicture(row->icon(0).pixmap(16, 16).toImage(), kinds[kind])) << kind;
        const QRect place = tree->visualItemRect(row);
        ASSERT_GE(place.height(), 16);
        EXPECT_LT(BestMatch(rendered, place, kinds[kind]), 1.0) << row->text(0).toStdString();
    }

    QWidget parent;
    CEffectToolBar* bar = CEffectToolBar::GetToolBarPanel(&parent);
    bar->BuildMenu(CEffectList::GetInstance().GetEntries());
    QMenu* menu = bar->GetAddEffectMenu();
    // The program's menus draw their pictures at their own size.
    auto* style = new CMenuEx;
    style->setParent(menu);
    menu->setStyle(style);
    menu->ensurePolished();
    menu->adjustSize();
    const QImage drawn = menu->grab().toImage();
    int groups = 0;
    for (QAction* group : menu->actions()) {
        if (!group->menu()) continue;
        const int kind = groups++;
        const QRect place = menu->actionGeometry(group);
        if (kind < 3) {
            EXPECT_TRUE(SamePicture(group->icon().pixmap(16, 16).toImage(), kinds[kind])) << kind;
            EXPECT_LT(BestMatch(drawn, place, kinds[kind]), 1.0) << group->text().toStdString();
        } else {
            EXPECT_TRUE(group->icon().isNull()) << group->text().toStdString();
        }
    }
    EXPECT_EQ(groups, 4);
    CEffectToolBar::ReleaseInstance();
}

}  // namespace
