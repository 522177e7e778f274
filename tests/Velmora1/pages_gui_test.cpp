// The pack's settings pages offscreen, created through their class factories
// inside the host's sheet.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QMouseEvent>
#include <QTest>

#include <map>
#include <string>
#include <vector>

#include "QuorvelPages/page_messages.h"
#include "QuorvelPages/tsl_property_sheet.h"
#include "TesselCom/tesselcom.h"
#include "Velmora1/pages.h"
#include "Velmora1/pages/pack_page.h"
#include "QuorvelPages/page_controls.h"
#include "platform/com/bstr.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"
#include "support/deadline.h"
#include "support/field_names_check.h"
#include "support/modal_messages.h"

namespace {

using pagectl::CNumberEdit;

// Creates the one QApplication of the process on first use; later calls find the instance and
// return. It is not deleted between tests, so widgets of later tests can rely on it.
void EnsureApp() {
    if (QApplication::instance()) return;
    // QApplication keeps a reference to argc and uses the argv data for its whole life, so these
    // must be static; locals would dangle once this function returns.
    static int argc = 1;
    static char name[] = "velmora1_pages";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Every key any page of the pack writes.
const char* const kAllKeys[] = {"Interval", "Order", "Height", "Radius", "MoveSpeed", "FixedPoint",
                                "OutspreadAnage", "ChangeScale", "StartAngle", "Times", "RotationDirection",
                                "Volution", "Scale", "MoveDirection", "LookAwry", "Width", "RefractionCounts",
                                "Orient", "Move", "MaxXAngleSpeed", "MaxYAngleSpeed", "MaxXScaleSpeed"};

// Fixture that plays the host's part: it registers a factory for each row of the page table, so
// the sheet can create pages by CLSID alone. Set and Get work on parameters_, the same set that
// Open hands to the sheet, so a test stores values, opens a page, presses OK and reads back what
// the page wrote.
class PackPages : public ::testing::Test {
protected:
    // The steps depend on each other: COM must run before classes can be registered, and
    // CLSID_TSL_Parameters must be registered before CoCreateInstance can find it. A failed ASSERT
    // leaves SetUp at that point, and TearDown still runs with whatever was built so far.
    void SetUp() override {
        EnsureApp();
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_EQ(RegisterTesselComClasses(), S_OK);
        for (const auto& info : GetPageTable()) {
            ComPtr<IUnknown> factory;
            ASSERT_EQ(GetPageClassObject(&module_, info.clsid, IID_IUnknown, factory.ReceiveVoid()), S_OK);
            // The cookie is the only handle for taking the registration back, so TearDown needs
            // each one.
            DWORD cookie = 0;
            ASSERT_EQ(CoRegisterClassObject(info.clsid, factory.Get(), CLSCTX_INPROC_SERVER, 0, &cookie), S_OK);
            cookies_.push_back(cookie);
        }
        ASSERT_EQ(CoCreateInstance(CLSID_TSL_Parameters, nullptr, CLSCTX_ALL, ITSL_Parameters::iid,
                                   parameters_.ReceiveVoid()),
                  S_OK);
        boxes_ = std::make_unique<tessel_test::ModalMessages>();
    }
    // Goes from users to providers: the sheet with its pages goes first, then the message watcher
    // and the parameter set, and only then are the class registrations revoked. CoUninitialize
    // comes last because the interface pointers must be released while COM is still running.
    void TearDown() override {
        sheet_.reset();
        boxes_.reset();
        parameters_.Reset();
        for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
        RevokeTesselComClasses();
        CoUninitialize();
    }
    // The ASSERT leaves only this helper when it fails; the calling test is marked as failed but
    // runs on.
    void Set(const char* key, int value) {
        CComVariant v;
        v.vt = VT_I4;
        v.lVal = value;
        CComBSTR name(key);
        ASSERT_EQ(parameters_->SetValue(name.Get(), v), S_OK);
    }
    // The stored integer, or nothing when the key is not in the set.
    std::optional<int> Get(const char* key) {
        // A successful call that yields VT_EMPTY counts as absent too. Since this method returns a
        // value it can't use ASSERT, so a value of another type is reported and lVal is returned
        // all the same.
        CComVariant v;
        CComBSTR name(key);
        if (parameters_->GetValue(name.Get(), v.Receive()) != S_OK || v.vt == VT_EMPTY) return std::nullopt;
        EXPECT_EQ(v.vt, VT_I4) << key;
        return v.lVal;
    }
    // The sheet over one page, shown, its page created.
    QWidget* Open(const PageInfo& info) {
        // The new sheet is built before the assignment destroys the old one. Tests that open
        // several pages therefore reset sheet_ first, so that two sheets don't exist side by side.
        sheet_ = std::make_unique<CTSL_PropertySheet>(nullptr, 0, 0, "Effect Settings", parameters_.Get(),
                                                      std::vector<CLSID>{info.clsid});
        sheet_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet_.get(), test_support::ScaledMs(5000)));
        EXPECT_EQ(sheet_->GetEntries().size(), 1u);
        // Finds the page by its object name; the result is null if no such widget was created,
        // which is why callers assert on it.
        return sheet_->findChild<QWidget*>(QStringLiteral("Settings"));
    }
    template <class T>
    T* Control(QWidget* page, int id) {
        // Controls carry their numeric id as decimal object name, so 270 is looked up as "270".
        // The result is also null when the id exists but the widget is not a T.
        return page ? page->findChild<T*>(QString::number(id)) : nullptr;
    }
    bool Ok() {
        // A fresh QDialog has the result Rejected, so a sheet that refuses to close yields false
        // here.
        sheet_->accept();
        return sheet_->result() == QDialog::Accepted;
    }

    // Declared first and so destroyed last, after the members that may hold objects made by the
    // factories that were given this count.
    ModuleCount module_;
    std::vector<DWORD> cookies_;
    ComPtr<ITSL_Parameters> parameters_;
    std::unique_ptr<CTSL_PropertySheet> sheet_;
    // The texts of the message boxes the pages opened.
    std::unique_ptr<tessel_test::ModalMessages> boxes_;
};

// The value a page writes for a field left alone on an empty set.
int DefaultWritten(const PageField& field) {
    // Runs the default through both mappings, because they are not inverse to each other: an order
    // value of 3 shows position 3, which is written as 6.
    return FieldValueFromControl(field, FieldControlFromValue(field, field.defaultValue));
}

TEST_F(PackPages, EveryPageShowsItsDefaultsAndWritesOnlyItsKeys) {
    for (const auto& info : GetPageTable()) {
        SCOPED_TRACE(std::string(info.name));
        // Each page gets a new set; otherwise keys written by an earlier page would look as if
        // this one had written them.
        parameters_.Reset();
        ASSERT_EQ(CoCreateInstance(CLSID_TSL_Parameters, nullptr, CLSCTX_ALL, ITSL_Parameters::iid,
                                   parameters_.ReceiveVoid()),
                  S_OK);
        QWidget* page = Open(info);
        ASSERT_TRUE(page);
        for (const auto& field : info.fields)
            if (field.kind == PageFieldKind::kNumber) {
                auto* edit = Control<QLineEdit>(page, field.number.editId);
                ASSERT_TRUE(edit) << field.key;
                // The text is compared with the mapped default, not the raw one, since reading may
                // clamp a value before it is shown.
                EXPECT_EQ(edit->text(), QString::number(FieldControlFromValue(field, field.defaultValue))) << field.key;
            }
        ASSERT_TRUE(Ok());
        std::map<std::string, int> expected;
        for (const auto& field : info.fields) expected[std::string(field.key)] = DefaultWritten(field);
        // Walking the full key list checks both directions: the page's own keys must hold their
        // written defaults, and the keys of other pages must be absent. A new key has to be added
        // to kAllKeys, or neither check covers it.
        for (const char* key : kAllKeys) {
            const auto found = expected.find(key);
            if (found == expected.end())
                EXPECT_FALSE(Get(key).has_value()) << key << " written";
            else
                EXPECT_EQ(Get(key), std::optional<int>(found->second)) << key;
        }
        sheet_.reset();
    }
}

// Needs neither the fixture nor a running application: the page classes are constructed directly
// with a module count and asked for their table row.
TEST(PackPageClasses, EachClassIsItsRowOfTheTable) {
    ModuleCount module;
    CPageClock clock(&module);
    EXPECT_EQ(clock.Info().name, "PageClock");
    CPageWind wind(&module);
    CLSID clsid{};
    wind.GetPageClsid(clsid);
    EXPECT_EQ(clsid, MakeGuid("{7999A5CF-7EE4-4884-BCA6-D8C47A17D2E1}"));
    EXPECT_EQ(CPageTensility(&module).Info().fields.size(), 1u);
    void* factory = nullptr;
    // A CLSID outside the table must give the standard COM error and also set the out pointer to
    // null, so a caller can't pick up a stale factory.
    EXPECT_EQ(GetPageClassObject(&module, MakeGuid("{16651253-C128-4BC3-9825-CC714ED64F81}"), IID_IClassFactory,
                                 &factory),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(factory, nullptr);
}

// Every field of every page is named by its label (or its tip where no
// label stands in front of it), never by the value it shows, as the
// program names them.
TEST_F(PackPages, EveryFieldOfEveryPageIsNamedNotByItsValue) {
    // Created before the first page opens and kept until the test ends, so it is in place while
    // the fields of all pages are built.
    pagectl::CFieldNamer namer(QApplication::instance());
    std::vector<std::string> unnamed;
    for (const auto& info : GetPageTable()) {
        ASSERT_TRUE(Open(info)) << info.name;
        // Problems are gathered over all pages and compared once at the end, so one run lists them
        // all instead of stopping at the first page.
        for (std::string& problem : tessel_test::UnnamedFields(sheet_.get(), std::string(info.name)))
            unnamed.push_back(std::move(problem));
        sheet_.reset();
    }
    EXPECT_EQ(unnamed, std::vector<std::string>{});
}

// Stores one value per kind of field, some out of range, and follows them through display, editing
// and OK.
TEST_F(PackPages, ClockReadsEveryKindAndWritesTheChangedValues) {
    Set("Interval", 9);
    Set("Order", 3);
    Set("StartAngle", 45);
    Set("Radius", 300);
    Set("Times", 0);
    Set("RotationDirection", 1);
    Set("Volution", 0);
    QWidget* page = Open(*FindPage(MakeGuid("{89499B56-6010-48CB-BEE9-BE8C7222FB01}")));
    ASSERT_TRUE(page);
    // The stored 9 lies beyond the last slider position, so it is shown as 4.
    EXPECT_EQ(Control<QSlider>(page, 257)->value(), 4);
    EXPECT_EQ(Control<QComboBox>(page, 258)->currentIndex(), 3);
    EXPECT_EQ(Control<QComboBox>(page, 258)->currentText(), QStringLiteral("Middle to sides"));
    EXPECT_EQ(Control<QLineEdit>(page, 4000)->text(), "45");
    EXPECT_EQ(Control<QLineEdit>(page, 270)->text(), "300");
    // Times is raised on reading: the stored 0 appears as 1, the field's minimum.
    EXPECT_EQ(Control<QLineEdit>(page, 212)->text(), "1");
    EXPECT_EQ(Control<QComboBox>(page, 260)->currentIndex(), 1);
    EXPECT_FALSE(Control<QCheckBox>(page, 4015)->isChecked());
    // A later change of the set does not reach the shown page.
    Set("Radius", 5);
    // The edit replaces the 300 the page read when it opened; after OK the set must hold 777, not
    // the 5 stored in between.
    auto* radius = Control<QLineEdit>(page, 270);
    radius->setText("777");
    Control<QCheckBox>(page, 4015)->setChecked(true);
    ASSERT_TRUE(Ok());
    EXPECT_EQ(Get("Radius"), 777);
    EXPECT_EQ(Get("Order"), 6);  // 3 read is written as 6
    // OK writes untouched controls as well, so the stored 9 is replaced by the shown position 4,
    // and Times likewise changes from 0 to 1.
    EXPECT_EQ(Get("Interval"), 4);
    EXPECT_EQ(Get("Times"), 1);
    EXPECT_EQ(Get("Volution"), 1);
    EXPECT_EQ(Get("StartAngle"), 45);
}

TEST_F(PackPages, AWrongNumberKeepsTheUserOnThePageWithThePacksMessage) {
    Set("Radius", 9999);  // stored out of range: shown unchanged
    QWidget* page = Open(*FindPage(MakeGuid("{89499B56-6010-48CB-BEE9-BE8C7222FB01}")));
    auto* radius = Control<CNumberEdit>(page, 270);
    ASSERT_TRUE(radius);
    EXPECT_EQ(radius->text(), "9999");
    // Leaving the page checks StartAngle, Radius, Times in turn.
    EXPECT_EQ(sheet_->GetEntries()[0].page->Activate(FALSE), E_FAIL);
    EXPECT_TRUE(boxes_->Texts().empty());  // reported after the call returned
    // The message only appears once the event loop runs, so the box list is empty before this call
    // and holds one text after it.
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes_->Texts().size(), 1u);
    EXPECT_EQ(boxes_->Texts()[0],
              QStringLiteral("Please enter a number between 0 and 2880. The nearest value was entered."));
    // The refused attempt has already replaced 9999 by the nearest bound, which is why the second
    // attempt to leave succeeds without further typing.
    EXPECT_EQ(radius->text(), "2880");
    EXPECT_EQ(sheet_->GetEntries()[0].page->Activate(FALSE), S_OK);
    // Brings the page back after the successful leave, so that OK is pressed on an active page.
    EXPECT_EQ(sheet_->GetEntries()[0].page->Activate(TRUE), S_OK);
    EXPECT_TRUE(Ok());
    EXPECT_EQ(Get("Radius"), 2880);
}

// Goes straight to OK without a separate Activate call: 5000 is stored as 2880, the upper bound.
// Interval stays absent because this page writes only its own keys.
TEST_F(PackPages, OkWritesAnOutOfRangeTextClampedIntoItsField) {
    QWidget* page = Open(*FindPage(MakeGuid("{52392A31-EBD6-472C-9B6E-1DBFBA0AF942}")));
    Control<QLineEdit>(page, 270)->setText("5000");
    EXPECT_TRUE(Ok());
    EXPECT_EQ(Get("Radius"), 2880);
    EXPECT_FALSE(Get("Interval").has_value());
}

// Reading and validating use different ranges: -100 is accepted from the set and shown, but the
// field itself allows 1 to 2880, so Validate returns false and puts 1 in its place.
TEST_F(PackPages, PyramidCaptionShowsANegativeHeightAndValidatesItToOne) {
    Set("Height", -100);
    QWidget* page = Open(*FindPage(MakeGuid("{E28FEC36-6FA4-40A7-9204-553B2BB4A378}")));
    auto* height = Control<CNumberEdit>(page, 4003);
    ASSERT_TRUE(height);
    EXPECT_EQ(height->text(), "-100");
    EXPECT_FALSE(height->Validate());
    EXPECT_EQ(height->text(), "1");
    // Digits only: a minus cannot be typed.
    height->clear();
    height->setFocus();
    QTest::keyClicks(height, "-12");
    EXPECT_EQ(height->text(), "12");
}

TEST_F(PackPages, MixRoundRadioPairAndMoveDirectionList) {
    Set("LookAwry", 0);
    QWidget* page = Open(*FindPage(MakeGuid("{D52B4A3E-EC9D-4465-9757-9F86C20F0D77}")));
    EXPECT_TRUE(Control<QRadioButton>(page, 4019)->isChecked());
    // Only the second button is set by hand; the pair is stored as one number, with the first
    // button standing for 0 and the second for 1.
    Control<QRadioButton>(page, 4020)->setChecked(true);
    ASSERT_TRUE(Ok());
    EXPECT_EQ(Get("LookAwry"), 1);
    // Drops the first sheet but keeps the parameter set, which the second page then shares.
    sheet_.reset();

    Set("MoveDirection", 2);
    page = Open(*FindPage(MakeGuid("{553FED02-8BA4-4003-ADAD-4853FDF8E56E}")));
    // The stored 2 selects position 1 of the list, and that position is written back as 4, so a
    // mere OK changes the value.
    EXPECT_EQ(Control<QComboBox>(page, 259)->currentText(), QStringLiteral("To the right"));
    ASSERT_TRUE(Ok());
    EXPECT_EQ(Get("MoveDirection"), 4);
}

TEST_F(PackPages, NoParameterSetLeavesEmptyControlsAndOkFails) {
    // Builds the sheet by hand because Open passes parameters_, while this case needs a null set.
    sheet_ = std::make_unique<CTSL_PropertySheet>(nullptr, 0, 0, "Effect Settings", nullptr,
                                                  std::vector<CLSID>{GetPageTable()[0].clsid});
    sheet_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet_.get(), test_support::ScaledMs(5000)));
    QWidget* page = sheet_->findChild<QWidget*>(QStringLiteral("Settings"));
    ASSERT_TRUE(page);
    // An index of -1 is Qt's "nothing selected": without a set, not even the default is shown.
    EXPECT_EQ(Control<QComboBox>(page, 258)->currentIndex(), -1);
    EXPECT_FALSE(Ok());
}

TEST_F(PackPages, EnterInAChangedFieldCommitsAndPressesOk) {
    QWidget* page = Open(*FindPage(MakeGuid("{52392A31-EBD6-472C-9B6E-1DBFBA0AF942}")));
    auto* radius = Control<CNumberEdit>(page, 270);
    ASSERT_TRUE(radius);
    // Keyboard focus needs an active window, which the offscreen platform may not provide by
    // itself.
    QApplication::setActiveWindow(sheet_.get());
    radius->setFocus();
    // With the old text selected, the first typed digit replaces it; otherwise 321 would be added
    // to the digits already there.
    radius->selectAll();
    QTest::keyClicks(radius, "321");
    QTest::keyClick(radius, Qt::Key_Return);
    // The result is read directly rather than through Ok(), since calling accept() here would hide
    // whether Return had closed the sheet.
    EXPECT_EQ(sheet_->result(), QDialog::Accepted);
    EXPECT_EQ(Get("Radius"), 321);
}

TEST_F(PackPages, AnglesCarryTheDegreeRingAndARaisedSliderArrow) {
    QWidget* page = Open(*FindPage(MakeGuid("{89499B56-6010-48CB-BEE9-BE8C7222FB01}")));
    ASSERT_TRUE(page);
    auto* degree = page->findChild<pagectl::CStaticBitmap*>(QStringLiteral("281"));
    ASSERT_TRUE(degree);
    EXPECT_EQ(degree->GetBitmap(), DegreeBitmap());
    auto* drop = page->findChild<CDropSliderButton*>(QStringLiteral("4001"));
    ASSERT_TRUE(drop);
    // The slider's buddy is edit 4000, the start angle, and its range of 0 to 360 equals the
    // limits of that field.
    EXPECT_EQ(drop->GetSlider()->GetBuddy(), page->findChild<QWidget*>(QStringLiteral("4000")));
    EXPECT_EQ(drop->GetSlider()->minimum(), 0);
    EXPECT_EQ(drop->GetSlider()->maximum(), 360);
}

}  // namespace
