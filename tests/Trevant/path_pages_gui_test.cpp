// The path effects' pages offscreen, created through the module's class
// factories inside the host's sheet.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTest>

#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuorvelPages/tsl_property_sheet.h"
#include "TesselCom/tesselcom.h"
#include "Trevant/oval_path.h"
#include "Trevant/path_effects.h"
#include "Trevant/pages/path_pages.h"
#include "platform/com/bstr.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"
#include "support/deadline.h"
#include "support/field_names_check.h"
#include "support/modal_messages.h"

namespace {

// Qt allows one application object per process, so it is made once and left alive for later tests.
// argc and argv are static because QApplication keeps referring to them for as long as it exists.
void EnsureApp() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "trevant_pages";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// A test stores values with Set, shows a page with Open, works its controls, confirms with Ok and
// then looks at what Get, Has and Messages report. Each test starts with an empty parameter set
// and no sheet.
class PathPages : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_EQ(RegisterTesselComClasses(), S_OK);
        // The sheet is given nothing but class ids, so both page factories have to be registered
        // before a test calls Open.
        for (const CLSID& clsid : {kPagePathEffect, kPageOvalPath}) {
            ComPtr<IUnknown> factory;
            ASSERT_EQ(GetPathPageClassObject(&module_, clsid, IID_IUnknown, factory.ReceiveVoid()), S_OK);
            DWORD cookie = 0;
            ASSERT_EQ(CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, 0, &cookie), S_OK);
            cookies_.push_back(cookie);
        }
        ASSERT_EQ(CoCreateInstance(CLSID_TSL_Parameters, nullptr, CLSCTX_ALL, ITSL_Parameters::iid,
                                   parameters_.ReceiveVoid()),
                  S_OK);
        // The pages' message boxes, read and closed as they open.
        boxes_ = std::make_unique<tessel_test::ModalMessages>();
    }
    void TearDown() override {
        boxes_.reset();
        // The sheet was handed the parameter set and holds pages from the registered factories, so
        // it goes before both. The COM references kept here have to be gone before CoUninitialize.
        sheet_.reset();
        parameters_.Reset();
        for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
        RevokeTesselComClasses();
        CoUninitialize();
    }
    void Set(const char* key, int value) {
        CComVariant v;
        v.vt = VT_I4;
        v.lVal = value;
        CComBSTR name(key);
        ASSERT_EQ(parameters_->SetValue(name.Get(), v), S_OK);
    }
    // A missing key and a value that is not VT_I4 both give nullopt, so a comparison with a number
    // fails instead of passing on a stray zero.
    std::optional<int> Get(const char* key) {
        CComVariant v;
        CComBSTR name(key);
        if (parameters_->GetValue(name.Get(), v.Receive()) != S_OK || v.vt != VT_I4) return std::nullopt;
        return v.lVal;
    }
    // Accepts a value of any type, unlike Get, so it also serves for "Path", which holds an
    // object.
    bool Has(const char* key) {
        CComVariant v;
        CComBSTR name(key);
        return parameters_->GetValue(name.Get(), v.Receive()) == S_OK && v.vt != VT_EMPTY;
    }
    // Replaces the sheet of an earlier call. The result is the child whose object name equals the
    // title, or null if there is none. It belongs to the sheet, so neither it nor its controls may
    // be used once sheet_ is reset or replaced.
    QWidget* Open(const CLSID& clsid, IUnknown* edited, const char* title) {
        sheet_ = std::make_unique<CTSL_PropertySheet>(nullptr, 0, 0, "Effect Settings", edited,
                                                      std::vector<CLSID>{clsid});
        sheet_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet_.get(), test_support::ScaledMs(5000)));
        return sheet_->findChild<QWidget*>(QString::fromUtf8(title));
    }
    // The sheet is shown without exec(), so accept() is called directly and result() tells the
    // outcome. After a refusal the same sheet can be corrected and confirmed again.
    bool Ok() {
        sheet_->accept();
        return sheet_->result() == QDialog::Accepted;
    }

    ModuleCount module_;
    std::vector<DWORD> cookies_;
    ComPtr<ITSL_Parameters> parameters_;
    std::unique_ptr<CTSL_PropertySheet> sheet_;
    // The texts of the message boxes shown so far; each box had OK alone
    // and no icon.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& box : boxes_->Boxes()) {
            texts.push_back(box.text.toStdString());
            EXPECT_EQ(box.buttons, QMessageBox::Ok) << texts.back();
            EXPECT_EQ(box.icon, QMessageBox::NoIcon) << texts.back();
        }
        return texts;
    }
    std::unique_ptr<tessel_test::ModalMessages> boxes_;
};

// Every field of both pages is named by its label (or its tip where no
// label stands in front of it), never by the value it shows.
TEST_F(PathPages, EveryFieldIsNamedNotByItsValue) {
    pagectl::CFieldNamer namer(QApplication::instance());
    const struct {
        CLSID clsid;
        const char* title;
    } pages[] = {{kPagePathEffect, "Path"}, {kPageOvalPath, "Oval"}};
    std::vector<std::string> unnamed;
    for (const auto& page : pages) {
        ASSERT_TRUE(Open(page.clsid, parameters_.Get(), page.title)) << page.title;
        for (std::string& problem : tessel_test::UnnamedFields(sheet_.get(), page.title))
            unnamed.push_back(std::move(problem));
        sheet_.reset();
    }
    EXPECT_EQ(unnamed, std::vector<std::string>{});
}

// The page turns the sign both ways: a stored 30 reads -30, and a typed 45 is stored as -45.
TEST_F(PathPages, AccelerationIsTheNegatedEase) {
    Set("Path.Ease", 30);
    Set("Path.OrientToPath", 1);
    QWidget* page = Open(kPagePathEffect, parameters_.Get(), "Path");
    ASSERT_TRUE(page);
    auto* edit = page->findChild<QLineEdit*>("3016");
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text(), "-30");
    EXPECT_TRUE(page->findChild<QCheckBox*>("3004")->isChecked());
    edit->setText("45");
    page->findChild<QCheckBox*>("3004")->setChecked(false);
    ASSERT_TRUE(Ok());
    EXPECT_EQ(Get("Path.Ease"), -45);
    EXPECT_EQ(Get("Path.OrientToPath"), 0);
}

// 101 and -101 lie one step outside the range, while "x1" and the empty text are no integers and
// get the other message. All rows share one parameter set, so an absent Path.Ease shows that no
// refused text was stored.
TEST_F(PathPages, WrongAccelerationsKeepTheSheetOpenWithTheirMessages) {
    struct Row {
        const char* text;
        const char* message;
    };
    for (const Row& row : {Row{"101", "Please enter an integer between -100 and 100."},
                           Row{"-101", "Please enter an integer between -100 and 100."},
                           Row{"x1", "Please enter an integer."}, Row{"", "Please enter an integer."}}) {
        SCOPED_TRACE(row.text);
        // Without this the comparison below would also see the boxes of the earlier rows.
        boxes_->Clear();
        QWidget* page = Open(kPagePathEffect, parameters_.Get(), "Path");
        page->findChild<QLineEdit*>("3016")->setText(row.text);
        EXPECT_FALSE(Ok());
        EXPECT_EQ(Messages(), std::vector<std::string>{row.message});
        EXPECT_FALSE(Has("Path.Ease"));
        // The page itself refuses to be left while its text is wrong. Asking after the message
        // check keeps a box opened here out of that comparison.
        EXPECT_EQ(sheet_->GetEntries()[0].page->Activate(FALSE), E_FAIL);
        sheet_.reset();
    }
}

// The negative of INT_MIN does not fit a 32-bit int, so the page has to show 2147483648 without
// wrapping. That text is refused like other numbers over 100, and typing 100 into the same open
// sheet then stores -100.
TEST_F(PathPages, TheLowestEaseDoesNotOverflowAndIsBroughtIntoRange) {
    Set("Path.Ease", INT_MIN);
    QWidget* page = Open(kPagePathEffect, parameters_.Get(), "Path");
    auto* edit = page->findChild<QLineEdit*>("3016");
    EXPECT_EQ(edit->text(), "2147483648");
    EXPECT_FALSE(Ok());
    EXPECT_EQ(Messages(), std::vector<std::string>{"Please enter an integer between -100 and 100."});
    edit->setText("100");
    EXPECT_TRUE(Ok());
    EXPECT_EQ(Get("Path.Ease"), -100);
}

TEST_F(PathPages, NoParameterSetIsAnInternalError) {
    Open(kPagePathEffect, nullptr, "Path");
    EXPECT_FALSE(Ok());
    EXPECT_EQ(Messages(), std::vector<std::string>{"Internal application error."});
}

TEST_F(PathPages, OvalHandleFiveClockwiseWritesAPathFromTheBottom) {
    QWidget* page = Open(kPageOvalPath, parameters_.Get(), "Oval");
    ASSERT_TRUE(page);
    auto* selector = page->findChild<COvalStartPointSettingWnd*>("3017");
    ASSERT_TRUE(selector);
    EXPECT_EQ(selector->Index(), 0);
    EXPECT_TRUE(page->findChild<QRadioButton*>("3020")->isChecked());
    // A click between handles changes nothing.
    const auto& handles = selector->Layout().handles;
    QTest::mouseClick(selector, Qt::LeftButton, {}, (handles[4] + handles[5]) / 2);
    EXPECT_EQ(selector->Index(), 0);
    // The click lands 2 pixels right of the handle's point and 3 above it, so a handle must answer
    // to a small area.
    QTest::mouseClick(selector, Qt::LeftButton, {}, handles[5] + QPoint(2, -3));
    EXPECT_EQ(selector->Index(), 5);
    page->findChild<QRadioButton*>("3019")->setChecked(true);
    ASSERT_TRUE(Ok());
    EXPECT_EQ(Get("OvalPath.Hot"), 5);
    EXPECT_EQ(Get("OvalPath.Direction"), 0);
    CComVariant path;
    CComBSTR key("Path");
    ASSERT_EQ(parameters_->GetValue(key.Get(), path.Receive()), S_OK);
    ASSERT_EQ(path.vt, VT_DISPATCH);
    ComPtr<ITSL_Path> points;
    ASSERT_EQ(path.pdispVal->QueryInterface(ITSL_Path::iid, points.ReceiveVoid()), S_OK);
    double x = 0, y = 0;
    // GetPoint counts from 1 and OvalCurve from 0, so point 1 belongs to expected[0] and point 2
    // to expected[1].
    ASSERT_EQ(points->GetPoint(1, &x, &y), S_OK);
    // The bottom anchor, then on clockwise.
    OvalCurve expected;
    ASSERT_EQ(OvalPathPoints(0, 0, 3000, 3000, 5, false, expected), S_OK);
    EXPECT_DOUBLE_EQ(x, expected[0].x);
    EXPECT_DOUBLE_EQ(y, expected[0].y);
    EXPECT_NEAR(y, 3000, 1);
    ASSERT_EQ(points->GetPoint(2, &x, &y), S_OK);
    EXPECT_DOUBLE_EQ(x, expected[1].x);
}

TEST_F(PathPages, OvalApplyWithoutAChangeWritesNothing) {
    Open(kPageOvalPath, parameters_.Get(), "Oval");
    ASSERT_TRUE(Ok());
    EXPECT_FALSE(Has("OvalPath.Hot"));
    EXPECT_FALSE(Has("Path"));
}

// The stored 12 is kept as the index, not corrected. OK passes while nothing was changed, but
// switching the direction calls for a new path, which start point 12 cannot give.
TEST_F(PathPages, AStoredStartPointOutsideTheHandlesMarksNoneAndFailsOnlyWhenChanged) {
    Set("OvalPath.Hot", 12);
    QWidget* page = Open(kPageOvalPath, parameters_.Get(), "Oval");
    auto* selector = page->findChild<COvalStartPointSettingWnd*>("3017");
    EXPECT_EQ(selector->Index(), 12);
    ASSERT_TRUE(Ok());  // unchanged: nothing written
    EXPECT_FALSE(Has("Path"));
    sheet_.reset();
    page = Open(kPageOvalPath, parameters_.Get(), "Oval");
    page->findChild<QRadioButton*>("3019")->setChecked(true);
    EXPECT_FALSE(Ok());
    EXPECT_EQ(Messages(), std::vector<std::string>{"Internal application error."});
}

TEST(OvalSelector, LayoutFollowsTheClientSquare) {
    const OvalSelectorLayout layout = LayOutOvalSelector(QRect(0, 0, 141, 117));
    // c = 101: the square 20 .. 121 by 8 .. 109, centre (70.5, 58.5).
    EXPECT_EQ(layout.handles[1], QPoint(70, 8));
    EXPECT_EQ(layout.handles[3], QPoint(121, 58));
    EXPECT_EQ(layout.handles[5], QPoint(70, 109));
    EXPECT_EQ(layout.handles[7], QPoint(20, 58));
    // Handle 0 lies on the upper left diagonal: 50.5 × 0.7071 = 35.71, so 70.5 - 35.71 = 34.79 and
    // 58.5 - 35.71 = 22.79, both cut to whole pixels.
    EXPECT_EQ(layout.handles[0], QPoint(34, 22));
}

TEST(PathPageClasses, OnlyTheTwoPagesAreServed) {
    ModuleCount module;
    void* factory = nullptr;
    EXPECT_EQ(GetPathPageClassObject(&module, kMoveClass, IID_IClassFactory, &factory),
              CLASS_E_CLASSNOTAVAILABLE);
}

}  // namespace
