// The wizard's windows offscreen: the grid list's layout, selection,
// rubber band, keys and wheel; the template page over templates of the
// test's own with a host that records its drawing; the sheet's buttons,
// its way back over the pages and its generation.

#include <QApplication>
#include <QFontDatabase>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <cstdlib>

#include "Drummel/pages/other_pages.h"
#include "Drummel/pages/template_page.h"
#include "Drummel/pages/wizard_sheet.h"
#include "Drummel/settings.h"
#include "Drummel/strings.h"
#include "Drummel/wizard_error.h"
#include "drummel_support.h"
#include "platform/profile.h"

namespace {

using namespace drummel;
using namespace drummel_test;

QApplication& App() {
    static int argc = 1;
    static char name[] = "drummel_pages_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Made before any widget of a fixture.
struct WithApp {
    WithApp() { App(); }
};

class PlainList : public CFlexListCtrl {
public:
    using CFlexListCtrl::CFlexListCtrl;
};

class GridList : public ::testing::Test, private WithApp {
protected:
    void SetUp() override {
        App();
        list_.SetItemSize(40, 40);
        list_.resize(130 + list_.verticalScrollBar()->sizeHint().width() + 2 * list_.frameWidth(), 100);
        list_.show();
        for (int i = 0; i < 8; ++i) ASSERT_EQ(list_.InsertItem(i, nullptr), i);
        QApplication::processEvents();
    }
    QPoint Centre(int index) const { return list_.GetItemRect(index).center(); }

    PlainList list_;
};

TEST_F(GridList, LaysOutRowsAndScrollsByRows) {
    EXPECT_EQ(list_.viewport()->width(), 130);
    EXPECT_EQ(list_.Grid().Columns(), 3);
    EXPECT_EQ(list_.Grid().Rows(), 3);
    EXPECT_EQ(list_.InsertItem(10, nullptr), -1);
    EXPECT_EQ(list_.GetItemRect(4), QRect(40, 40, 40, 40));
    EXPECT_EQ(list_.HitTest(45, 45), 4);
    EXPECT_EQ(list_.HitTest(125, 10), -1);
    // One notch down scrolls one row.
    QWheelEvent down(QPointF(10, 10), list_.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list_.viewport(), &down);
    EXPECT_EQ(list_.Grid().Scroll().position, 1);
    EXPECT_EQ(list_.verticalScrollBar()->value(), 1);
    EXPECT_EQ(list_.HitTest(5, 5), 3);
    list_.verticalScrollBar()->setValue(0);
    EXPECT_EQ(list_.Grid().Scroll().position, 0);
}

TEST_F(GridList, SingleSelectionTellsOnlyChanges) {
    QSignalSpy changed(&list_, &CFlexListCtrl::selectionChanged);
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, Qt::NoModifier, Centre(1));
    EXPECT_EQ(list_.GetSelection(), std::vector<int>{1});
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, Qt::NoModifier, Centre(1));
    EXPECT_EQ(changed.count(), 1);
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, Qt::ControlModifier, Centre(2));
    EXPECT_EQ(list_.GetSelection(), std::vector<int>{2});
    // Keys move the selection to the neighbouring cell.
    QTest::keyClick(&list_, Qt::Key_Down);
    EXPECT_EQ(list_.GetSelection(), std::vector<int>{5});
    QTest::keyClick(&list_, Qt::Key_Right);  // the last column: nothing
    EXPECT_EQ(list_.GetSelection(), std::vector<int>{5});
    QTest::keyClick(&list_, Qt::Key_Down);
    EXPECT_EQ(list_.GetSelection(), std::vector<int>{5});  // no item below
    QTest::keyClick(&list_, Qt::Key_Left);
    EXPECT_EQ(list_.GetSelection(), std::vector<int>{4});
    EXPECT_EQ(changed.count(), 4);
    QSignalSpy doubled(&list_, &CFlexListCtrl::itemDoubleClicked);
    QTest::mouseDClick(list_.viewport(), Qt::LeftButton, Qt::NoModifier, Centre(0));
    EXPECT_EQ(doubled.count(), 1);
}

TEST_F(GridList, MultipleSelectionWithCtrlAndTheRubberBand) {
    list_.SetStyleFlags(FlexGrid::kMultipleSelection);
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, Qt::NoModifier, Centre(0));
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, Qt::ControlModifier, Centre(4));
    EXPECT_EQ(list_.GetSelection(), (std::vector<int>{0, 4}));
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, Qt::ControlModifier, Centre(0));
    EXPECT_EQ(list_.GetSelection(), std::vector<int>{4});
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, Qt::NoModifier, Centre(1));
    EXPECT_EQ(list_.GetSelection(), std::vector<int>{1});

    // Items are 40 wide in a 130 wide list: the band starts in the empty
    // strip on the right and sweeps over the first two rows' right cells.
    list_.resize(list_.width() + 20, list_.height());
    QApplication::processEvents();
    QTest::mousePress(list_.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(145, 5));
    EXPECT_TRUE(list_.RubberBandActive());
    QMouseEvent move(QEvent::MouseMove, QPointF(70, 60), list_.viewport()->mapToGlobal(QPointF(70, 60)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list_.viewport(), &move);
    EXPECT_EQ(list_.RubberBand(), QRect(QPoint(70, 5), QPoint(145, 60)));
    std::vector<int> swept = list_.GetSelection();
    std::sort(swept.begin(), swept.end());
    EXPECT_EQ(swept, (std::vector<int>{1, 2, 4, 5}));
    QTest::mouseRelease(list_.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(70, 60));
    EXPECT_FALSE(list_.RubberBandActive());
    EXPECT_EQ(list_.GetSelection().size(), 4u);
    // A press on empty space without moving clears the selection.
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(145, 5));
    EXPECT_TRUE(list_.GetSelection().empty());
}

// A sheet over a template folder of the test's own, with the profile in a
// folder of its own and the message boxes answered.
class WizardWindows : public DrummelTest {
protected:
    void SetUp() override {
        DrummelTest::SetUp();
        App();
        setenv("TESSEL_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        GetWizardSettings() = {};
        ASSERT_EQ(WriteNavigationTemplates(folder_ / "Templates", {}), S_OK);
        SetWizardMessageHook([this](QWidget*, const QString& text, WizardMessageKind) {
            messages_.push_back(text.toStdString());
            return answer_;
        });
    }
    void TearDown() override {
        SetWizardMessageHook({});
        unsetenv("TESSEL_CONFIG_HOME");
        DrummelTest::TearDown();
    }
    std::unique_ptr<CWizardSheet> NewSheet(const std::string& folder = "Templates") {
        return std::make_unique<CWizardSheet>(app_.Get(), SheetOptions{(folder_ / folder).string()});
    }
    static CTemplateList& ListOf(CWizardSheet& sheet) {
        return static_cast<CTemplateSelectPage*>(sheet.GetPage(CWizardSheet::kTemplatePage))->List();
    }

    ComPtr<RecordingApplication> app_ = ComPtr<RecordingApplication>::Adopt(new RecordingApplication);
    std::vector<std::string> messages_;
    QMessageBox::StandardButton answer_ = QMessageBox::Ok;
};

TEST_F(WizardWindows, TheTemplatePageListsDrawsAndRemembers) {
    GetWizardSettings().templateName = "Sunset Tabs";
    auto sheet = NewSheet();
    sheet->show();
    CTemplateList& list = ListOf(*sheet);
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(sheet->GetActiveIndex(), CWizardSheet::kTemplatePage);
    EXPECT_EQ(sheet->WizardButtons(), CWizardSheet::kNext | CWizardSheet::kDisabledFinish);
    EXPECT_FALSE(sheet->BackButton()->isEnabled());
    EXPECT_FALSE(sheet->FinishButton()->isEnabled());
    const int chosen = list.GetSelection().at(0);
    EXPECT_EQ(list.Item(chosen)->name, "Sunset Tabs");
    EXPECT_EQ(list.ItemTip(chosen), "Sunset Tabs\r\nWarm orange tabs");
    // Every cell's preview is drawn by the host once, centred in its frame.
    list.resize(400, 300);
    list.viewport()->grab();
    list.viewport()->grab();
    // Each button scaled into its picture (86 wide, the cell less the
    // caption band and the frames), centred.
    const QFontMetrics metrics(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    const int pictureHeight = 92 - (metrics.height() + 1) - 6;
    std::vector<std::string> expected;
    for (const NavigationTemplateStyle& style : ShippedNavigationStyles()) {
        const double wp = style.width * 0.05, hp = style.height * 0.05;
        const double scale = std::min(86 / wp, pictureHeight / hp);
        const int w = static_cast<int>(wp * scale), h = static_cast<int>(hp * scale);
        expected.push_back("Draw " + std::to_string((86 - w) / 2) + " " + std::to_string((pictureHeight - h) / 2) +
                           " " + std::to_string(w) + " " + std::to_string(h) + " 1");
    }
    std::vector<std::string> drawn;
    for (const std::string& call : app_->calls)
        if (call.starts_with("Draw ")) drawn.push_back(call);
    std::sort(expected.begin(), expected.end());
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, expected);

    // Next remembers the choice and its layout.
    CProfile profile(GetWizardProfile().GetPath());
    profile.WriteProfileInt("Sunset Tabs", "Align", 1);
    sheet->PressNext();
    EXPECT_EQ(sheet->GetActiveIndex(), CWizardSheet::kButtonsPage);
    EXPECT_EQ(GetWizardSettings().templateName, "Sunset Tabs");
    EXPECT_EQ(GetWizardSettings().align, 1);
    EXPECT_EQ(sheet->templatePath, (folder_ / "Templates" / "SunsetTabs.xml").string());
}

TEST_F(WizardWindows, AnUnknownRememberedNameSelectsTheFirstAndDoubleClickGoesOn) {
    GetWizardSettings().templateName = "Gone";
    auto sheet = NewSheet();
    sheet->show();
    CTemplateList& list = ListOf(*sheet);
    EXPECT_EQ(list.GetSelection(), std::vector<int>{0});
    // Empty space below the cells does nothing; a cell goes to the buttons.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, list.viewport()->height() - 3));
    EXPECT_EQ(sheet->GetActiveIndex(), CWizardSheet::kTemplatePage);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.GetItemRect(2).center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.GetItemRect(2).center());
    EXPECT_EQ(sheet->GetActiveIndex(), CWizardSheet::kButtonsPage);
    EXPECT_EQ(GetWizardSettings().templateName, list.Item(2)->name);
}

TEST_F(WizardWindows, WithoutTemplatesNextAsksForOne) {
    fs::create_directories(folder_ / "Empty");
    WriteFile("Empty/Broken.xml",
              "<T Type=\"Navigation\" Version=\"1\" Name=\"Broken\"><ValidHost><Tessel/></ValidHost></T>");
    auto sheet = NewSheet("Empty");  // its button library is missing
    EXPECT_EQ(ListOf(*sheet).GetItemCount(), 0);
    sheet->PressNext();
    EXPECT_EQ(messages_, std::vector<std::string>{"请从下列列表中选择一个模板。"});
    EXPECT_EQ(sheet->GetActiveIndex(), CWizardSheet::kTemplatePage);
}

TEST_F(WizardWindows, AnEmptyButtonGetsNoPreviewAndAFailedCheckKeepsThePage) {
    fs::create_directories(folder_ / "Empty");
    WriteFile("Empty/Blank.xml",
              "<T Type=\"Navigation\" Version=\"1\" Name=\"Blank\"><ValidHost><Tessel/></ValidHost></T>");
    auto empty = Create<ITSL_Button>(CLSID_TSL_Button);
    WriteLibrary(empty.Get(), "Empty/Blank.zvb");
    auto sheet = NewSheet("Empty");
    CTemplateList& list = ListOf(*sheet);
    ASSERT_EQ(list.GetItemCount(), 1);
    list.resize(200, 200);
    const QImage shown = list.viewport()->grab().toImage();
    EXPECT_TRUE(app_->calls.empty());  // nothing to scale, nothing drawn
    ASSERT_FALSE(list.Item(0)->picture.isNull());
    EXPECT_EQ(list.Item(0)->picture.pixelColor(5, 5), list.palette().color(QPalette::Base));
    EXPECT_FALSE(shown.isNull());

    try {
        CheckPageCondition(sheet.get(), false, kStringChooseButton);
        ADD_FAILURE();
    } catch (const WizardError& error) {
        EXPECT_STREQ(error.what(), "进行下一个步骤失败！");
    }
    EXPECT_EQ(messages_, std::vector<std::string>{"请选择按钮。"});
    CheckPageCondition(sheet.get(), true, kStringChooseButton);
}

TEST_F(WizardWindows, BackReturnsThroughTheLayoutAndButtonPages) {
    auto sheet = NewSheet();
    sheet->PressNext();
    ASSERT_EQ(sheet->GetActiveIndex(), CWizardSheet::kButtonsPage);
    EXPECT_EQ(sheet->WizardButtons(), CWizardSheet::kBack | CWizardSheet::kNext);
    sheet->PressNext();  // no buttons yet
    EXPECT_EQ(messages_.back(), "点击“添加”即可添加一个或者多个按钮。");
    EXPECT_EQ(sheet->GetActiveIndex(), CWizardSheet::kButtonsPage);
    sheet->buttons = {{"Home", "index.html", "_self"}};
    sheet->PressNext();
    ASSERT_EQ(sheet->GetActiveIndex(), CWizardSheet::kLayoutPage);
    auto* layout = static_cast<CDetailSetPage*>(sheet->GetPage(CWizardSheet::kLayoutPage));
    EXPECT_TRUE(layout->Horizontal()->isChecked());
    layout->Vertical()->setChecked(true);
    sheet->PressBack();
    EXPECT_EQ(sheet->GetActiveIndex(), CWizardSheet::kButtonsPage);
    sheet->PressBack();
    EXPECT_EQ(sheet->GetActiveIndex(), CWizardSheet::kTemplatePage);
    EXPECT_EQ(sheet->History().Entries(), std::vector<int>{0});
    // The layout page keeps what the user chose there.
    sheet->PressNext();
    sheet->PressNext();
    EXPECT_TRUE(layout->Vertical()->isChecked());
    sheet->PressNext();
    EXPECT_EQ(GetWizardSettings().align, 1);
}

TEST_F(WizardWindows, AnAlignOfNeitherKindChecksNeitherButton) {
    CProfile(GetWizardProfile().GetPath()).WriteProfileInt("Classic Blue", "Align", 2);
    GetWizardSettings().templateName = "Classic Blue";
    auto sheet = NewSheet();
    sheet->PressNext();
    sheet->buttons = {{"Home", "index.html", "_self"}};
    sheet->PressNext();
    auto* layout = static_cast<CDetailSetPage*>(sheet->GetPage(CWizardSheet::kLayoutPage));
    EXPECT_FALSE(layout->Horizontal()->isChecked());
    EXPECT_FALSE(layout->Vertical()->isChecked());
}

TEST_F(WizardWindows, CancelAsksFirstAndEndsOnlyOnOk) {
    auto sheet = NewSheet();
    sheet->show();
    answer_ = QMessageBox::Cancel;
    sheet->PressCancel();
    EXPECT_EQ(messages_, std::vector<std::string>{"您确定要退出吗？"});
    EXPECT_TRUE(sheet->isVisible());
    answer_ = QMessageBox::Ok;
    sheet->PressCancel();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
}

TEST_F(WizardWindows, TheLastPageGeneratesAndOffersOnlyFinish) {
    GetWizardSettings().templateName = "Classic Blue";
    auto sheet = NewSheet();
    sheet->show();
    sheet->PressNext();
    sheet->buttons = {{"Home", "index.html", "_self"}, {"News", "news.html", "_blank"}};
    sheet->PressNext();
    sheet->PressNext();
    ASSERT_EQ(sheet->GetActiveIndex(), CWizardSheet::kGeneratePage);
    auto* page = static_cast<CGenerateFlashPage*>(sheet->GetPage(CWizardSheet::kGeneratePage));
    for (int i = 0; i < 50 && !page->Result(); ++i) QTest::qWait(20);
    EXPECT_EQ(page->Result(), 1);
    EXPECT_EQ(app_->calls.front(), "SetMovieSize 112 30");
    EXPECT_EQ(sheet->WizardButtons(), CWizardSheet::kFinish);
    EXPECT_FALSE(sheet->CancelButton()->isEnabled());
    EXPECT_NE(page->Log().find("按钮总数: 2"), std::string::npos);
    EXPECT_NE(page->Log().find("生成按钮:&nbsp;News"), std::string::npos);
    sheet->PressFinish();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
}

}  // namespace
