// The settings sheet and its pages, offscreen: the page protocol's calling
// order with recording pages, the sheet's geometry rules, pages that cannot
// be made, refused tab changes and failed applies, and the program's Effect
// and Options pages over real parameter sets of the object server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

#include "QuorvelPages/sheet_layout.h"
#include "QuorvelPages/tsl_property_page.h"
#include "QuorvelPages/tsl_property_sheet.h"
#include "Tessel/effects/conversion.h"
#include "Tessel/effects/text_style.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/ui/drawing/color_controls.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/pages/effect_pages.h"
#include "Tessel/ui/drawing/gradient_fill_editor.h"
#include "Tessel/ui/drawing/static_previews.h"
#include "Tessel/ui/controls/number_edit.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/bstr.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"
#include "Tessel/ui/ui_test_app.h"
#include "support/field_names_check.h"

namespace fs = std::filesystem;

namespace {

// One log for all recording pages, so the order of calls between different pages can be checked
// too. SetUp and Take() empty it.
std::vector<std::string> g_log;

// A page that logs every call as "<name> <call>", with switches to fail
// deactivation or apply.
class RecordingPage : public CTSL_PropertyPage {
public:
    RecordingPage(ModuleCount* module, std::string name, SIZE size)
        : CTSL_PropertyPage(module, name, size), name_(name) {
        g_log.push_back(name_ + " construct");
    }
    // The base class runs first, as an argument of Log, so the entry is added once the call has
    // returned. The same holds for the other overrides written this way.
    HRESULT GetTitle(LPOLESTR* title) override { return Log("GetTitle", CTSL_PropertyPage::GetTitle(title)); }
    HRESULT GetSize(SIZE* size) override { return Log("GetSize", CTSL_PropertyPage::GetSize(size)); }
    HRESULT SetParameters(IUnknown* p) override { return Log("SetParameters", CTSL_PropertyPage::SetParameters(p)); }
    HRESULT Create(HWND parent, LPCRECT rect) override {
        const HRESULT hr = CTSL_PropertyPage::Create(parent, rect);
        // The rectangle may be null, so it is read only after a check.
        if (rect) lastRect = *rect;
        return Log("Create", hr);
    }
    HRESULT Activate(BOOL active) override {
        return Log(active ? "Activate 1" : "Activate 0", CTSL_PropertyPage::Activate(active));
    }
    HRESULT Enable(BOOL e) override { return Log(e ? "Enable 1" : "Enable 0", CTSL_PropertyPage::Enable(e)); }
    HRESULT Show(BOOL s) override { return Log(s ? "Show 1" : "Show 0", CTSL_PropertyPage::Show(s)); }
    HRESULT SetFocus() override { return Log("SetFocus", CTSL_PropertyPage::SetFocus()); }
    HRESULT Apply() override { return Log("Apply", CTSL_PropertyPage::Apply()); }
    // Logged when the last reference is released, which lets a test count that each page is
    // destroyed exactly once.
    ~RecordingPage() override { g_log.push_back(name_ + " destroy"); }
    bool OnPageDeactivate() override { return !refuseLeave; }
    // Writes the page's value under the page's own name, so page A writes key "A". A page without
    // parameters, or with an object that is no parameter set, writes nothing and still reports
    // success.
    bool OnPageApply() override {
        if (writeKey) {
            ComPtr<ITSL_Parameters> p;
            // On failure the pointer stays null and the write below is skipped.
            if (GetPageParameters()) GetPageParameters()->QueryInterface(ITSL_Parameters::iid, p.ReceiveVoid());
            if (p) {
                CComBSTR name(name_.c_str());
                CComVariant v(static_cast<LONG>(value));
                p->SetValue(name.Get(), v);
            }
        }
        return true;
    }
    void GetPageClsid(CLSID& clsid) const override { clsid = CLSID{}; }

    // Static, so it acts on all recording pages at once and outlives a test. SetUp resets it.
    static inline bool refuseLeave = false;
    bool writeKey = true;
    // What the page writes under its name: 7 untouched, else what the
    // user made of it.
    LONG value = 7;
    RECT lastRect;

private:
    // Hands the result through unchanged, so logging does not alter what the sheet sees.
    HRESULT Log(const char* call, HRESULT hr) {
        g_log.push_back(name_ + " " + call);
        return hr;
    }
    std::string name_;
};

// Pages A, B and C; B fails Apply while g_failB is set.
struct PageSpec {
    CLSID clsid;
    const char* name;
    SIZE size;
};
// The widest page (B, 320) and the tallest (A, 150) are different ones, so the common display area
// of 320 by 150 matches no single page.
const PageSpec kPages[] = {
    {MakeGuid("{0A000000-0000-0000-0000-0000000000A1}"), "A", {200, 150}},
    {MakeGuid("{0A000000-0000-0000-0000-0000000000A2}"), "B", {320, 100}},
    {MakeGuid("{0A000000-0000-0000-0000-0000000000A3}"), "C", {100, 100}},
};
bool g_failB = false;

class PageFactory : public ComObject<IClassFactory> {
public:
    // The spec is kept by reference and must outlive the factory. The entries of kPages do, since
    // they last as long as the program.
    explicit PageFactory(const PageSpec& spec) : spec_(spec) {}
    // The new page starts with one reference, held here. QueryInterface adds the caller's, and
    // Release gives up the first, so the caller ends up as sole owner. If the interface is
    // refused, the same Release destroys the page.
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** object) override {
        auto* page = new RecordingPage(nullptr, spec_.name, spec_.size);
        const HRESULT hr = page->QueryInterface(riid, object);
        page->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    const PageSpec& spec_;
};

// B's apply fails while g_failB is set.
class FailingPage : public RecordingPage {
public:
    using RecordingPage::RecordingPage;
    // The base class runs first, so B has already written its value by the time it reports
    // failure. A failed OK therefore leaves values behind in the set the page was given, which is
    // what the test of OK followed by Cancel depends on.
    bool OnPageApply() override { return RecordingPage::OnPageApply() && !g_failB; }
};
class FailingFactory : public ComObject<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** object) override {
        // Name and size match the entry of B in kPages, so the layout and log checks see an
        // ordinary page B.
        auto* page = new FailingPage(nullptr, "B", kPages[1].size);
        const HRESULT hr = page->QueryInterface(riid, object);
        page->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

class RecordingSink : public IMessageSink {
public:
    // The text is kept and no box is opened, since a modal box would block the test.
    void ShowMessage(const std::string& text, MessageBoxType) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

class EffectSheetTest : public ::testing::Test {
protected:
    // GoogleTest calls this once for every suite derived from this class as well. The flag keeps
    // the class objects from being registered again for each of them.
    static void SetUpTestSuite() {
        static bool done = false;
        if (done) return;
        // Set before the work starts, so a failed step is not tried again by the next suite.
        done = true;
        EnsureTestApp();
        SetRegistryFile(TESSEL_BUILD_REGISTRY);
        // S_OK is demanded rather than mere success: S_FALSE would mean that COM was already
        // initialized on this thread.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        DWORD cookie = 0;
        auto* a = new PageFactory(kPages[0]);
        auto* b = new FailingFactory;
        auto* c = new PageFactory(kPages[2]);
        CoRegisterClassObject(kPages[0].clsid, a->GetUnknown(), CLSCTX_INPROC_SERVER, 0, &cookie);
        CoRegisterClassObject(kPages[1].clsid, b->GetUnknown(), CLSCTX_INPROC_SERVER, 0, &cookie);
        CoRegisterClassObject(kPages[2].clsid, c->GetUnknown(), CLSCTX_INPROC_SERVER, 0, &cookie);
        // The creator's references are given up here; from now on the registrations keep the
        // factories alive.
        a->Release();
        b->Release();
        c->Release();
        ASSERT_TRUE(RegisterEffectPageFactories());
    }
    // The log and both failure switches are globals or statics that survive a test, so each test
    // starts by resetting them. The parameter set is new and empty every time.
    void SetUp() override {
        g_log.clear();
        g_failB = false;
        RecordingPage::refuseLeave = false;
        set_ = CreateParameterSet();
        ASSERT_TRUE(set_);
        SetMessageSink(&sink_);
    }
    // The sink is a member of the fixture, so it has to be detached before the fixture is
    // destroyed.
    void TearDown() override { SetMessageSink(nullptr); }
    std::vector<CLSID> AllThree() const { return {kPages[0].clsid, kPages[1].clsid, kPages[2].clsid}; }
    // Swapping returns the entries and empties the log in one step, so each expectation sees just
    // the calls made since the previous Take().
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(g_log);
        return out;
    }
    // The accessor leaves the value alone when it fails, so a missing key yields the fallback. -99
    // cannot be mistaken for the 7 or 8 that the recording pages write.
    std::int32_t IntOf(const char* key, std::int32_t fallback = -99) {
        std::int32_t value = fallback;
        GetParameterInt(set_.Get(), key, &value);
        return value;
    }
    ComPtr<ITSL_Parameters> set_;
    RecordingSink sink_;
};

TEST_F(EffectSheetTest, PagesAreCalledInTheProtocolsOrder) {
    using V = std::vector<std::string>;
    // Constructing the sheet makes each page and asks for its title and size, which are needed for
    // the tabs and the common area. No page gets parameters or a window yet.
    auto sheet = std::make_unique<CTSL_PropertySheet>(nullptr, kSheetCentredPosition, kSheetCentredPosition, "T",
                                                      set_.Get(), AllThree());
    EXPECT_EQ(Take(), (V{"A construct", "A GetTitle", "A GetSize", "B construct", "B GetTitle", "B GetSize",
                         "C construct", "C GetTitle", "C GetSize"}));
    // Has to be set between construction and InitDialog(), which selects the start page.
    sheet->startPage = 2;
    sheet->InitDialog();
    // The start page gets the focus itself.
    EXPECT_EQ(Take(), (V{"C SetParameters", "C Create", "C Activate 1", "C Enable 1", "C Show 1", "C SetFocus"}));
    // With the focus on the tab bar a selected page does not take it.
    sheet->show();
    // With the focus here and the sheet active, the tab change below acts like one made from the
    // tab bar.
    sheet->GetTabBar()->setFocus();
    QApplication::setActiveWindow(sheet.get());
    // Throws away whatever showing and activating the sheet has logged.
    Take();
    sheet->GetTabBar()->setCurrentIndex(0);
    const V toA = Take();
    // The log of the change is compared in two slices: three calls that leave C, then five that
    // enter A. C must be fully left before A is given its parameters.
    EXPECT_EQ(V(toA.begin(), toA.begin() + 3), (V{"C Activate 0", "C Enable 0", "C Show 0"}));
    EXPECT_EQ(V(toA.begin() + 3, toA.begin() + 8),
              (V{"A SetParameters", "A Create", "A Activate 1", "A Enable 1", "A Show 1"}));
    // OK: the current page first, then the other created pages in tab
    // order; B, never selected, is neither created nor applied.
    sheet->accept();
    EXPECT_EQ(Take(), (V{"A Apply", "C Apply"}));
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    sheet.reset();
    // Destruction may log other calls too, so the entries are counted rather than compared as a
    // whole. B has to be released although it was never selected.
    const V released = Take();
    EXPECT_EQ(std::count(released.begin(), released.end(), "A destroy"), 1);
    EXPECT_EQ(std::count(released.begin(), released.end(), "B destroy"), 1);
}

TEST_F(EffectSheetTest, EveryPageSharesTheDisplayAreaOfTheLargest) {
    // A is 200 by 150 and B 320 by 100, so the common area takes its width from B and its height
    // from A.
    CTSL_PropertySheet sheet(nullptr, 10, 10, "T", set_.Get(), {kPages[0].clsid, kPages[1].clsid});
    sheet.InitDialog();
    // A page gets its window when it is first selected. InitDialog() has made that of A, and this
    // makes that of B, so the loop finds a window for both.
    ASSERT_TRUE(sheet.SelectPage(1));
    const QRect area = sheet.GetDisplayArea();
    EXPECT_EQ(area.width(), 320);
    EXPECT_EQ(area.height(), 150);
    for (const CTSL_PageEntry& entry : sheet.GetEntries()) {
        // The sheet keeps interface pointers. The cast holds because both classes registered for
        // these ids derive from CTSL_PropertyPage.
        auto* page = static_cast<CTSL_PropertyPage*>(entry.page.Get());
        ASSERT_TRUE(page->GetWindow());
        EXPECT_EQ(page->GetWindow()->geometry(), area);
        EXPECT_EQ(page->GetWindow()->parentWidget(), &sheet);
    }
}

TEST(SheetLayout, PlacementAndStartPage) {
    const RECT owner{0, 0, 1000, 800};
    // Centring subtracts half the size from the middle of the owner. The odd width 301 fixes the
    // rounding: 500 - 150 = 350, while (1000 - 301) / 2 would give 349. Vertically it is 400 - 100
    // = 300.
    struct Case {
        int x, y, width, height;
        int wantX, wantY;
    } cases[] = {
        {kSheetCentredPosition, kSheetCentredPosition, 301, 200, 350, 300},
        {kSheetCentredPosition, -40, 300, 200, 350, 0},  // centred, top clamped to 0
        {-40, kSheetCentredPosition, 300, 200, -40, 300},  // x is never clamped
        {20, 30, 300, 200, 20, 30},
    };
    for (const Case& c : cases) {
        const SheetPlacement p = CSheetLayout::Place(c.x, c.y, c.width, c.height, owner);
        EXPECT_EQ(p.x, c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(p.y, c.wantY) << c.x << "," << c.y;
    }
    // An index outside the pages, too large or negative, falls back to the first page and not to
    // the nearest one. With no pages at all the answer is -1, so callers have to allow for having
    // no start page.
    EXPECT_EQ(CSheetLayout::StartPage(5, 3), 0);
    EXPECT_EQ(CSheetLayout::StartPage(2, 3), 2);
    EXPECT_EQ(CSheetLayout::StartPage(-1, 3), 0);
    EXPECT_EQ(CSheetLayout::StartPage(0, 0), -1);
    // Width and height are each the maximum over the pages, taken separately.
    const SIZE area = CSheetLayout::DisplayArea({{200, 150}, {320, 100}});
    EXPECT_EQ(area.cx, 320);
    EXPECT_EQ(area.cy, 150);
}

TEST_F(EffectSheetTest, AClassThatIsNoPageIsReportedAndGetsNoTab) {
    std::vector<std::string> messages;
    // No factory is registered for this id, so creating the page fails.
    const CLSID missing = MakeGuid("{0BADBADB-0000-0000-0000-000000000001}");
    // The failing class comes first, which shows that the sheet goes on to the pages after it.
    CTSL_PropertySheet sheet(nullptr, 0, 0, "T", set_.Get(), {missing, kPages[0].clsid},
                             [&](const std::string& text) { messages.push_back(text); });
    sheet.InitDialog();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Failed to initialize property page {0BADBADB-0000-0000-0000-000000000001}. To correct "
                           "this problem, please reinstall the program.");
    EXPECT_EQ(sheet.GetTabBar()->count(), 1);
    // A sheet with no page at all still opens, and OK closes it.
    CTSL_PropertySheet empty(nullptr, 0, 0, "T", set_.Get(), {missing},
                             [&](const std::string& text) { messages.push_back(text); });
    empty.InitDialog();
    EXPECT_EQ(empty.GetTabBar()->count(), 0);
    // There is no current page to apply here, and that must not keep the sheet from closing.
    empty.accept();
    EXPECT_EQ(empty.result(), QDialog::Accepted);
}

TEST_F(EffectSheetTest, APageThatRefusesToBeLeftKeepsItsTab) {
    CTSL_PropertySheet sheet(nullptr, 0, 0, "T", set_.Get(), AllThree());
    sheet.InitDialog();
    RecordingPage::refuseLeave = true;
    // The tab bar has already moved when the sheet asks the page to leave, so the refusal has to
    // put the tab back as well.
    sheet.GetTabBar()->setCurrentIndex(1);
    EXPECT_EQ(sheet.GetTabBar()->currentIndex(), 0);
    EXPECT_EQ(sheet.GetCurrentPage(), 0);
    // The refusal comes before anything is done to the new page, so B has no window yet.
    EXPECT_FALSE(sheet.GetEntries()[1].created);
    RecordingPage::refuseLeave = false;
    sheet.GetTabBar()->setCurrentIndex(1);
    EXPECT_EQ(sheet.GetCurrentPage(), 1);
}

TEST_F(EffectSheetTest, AFailedOkThenCancelLeavesTheSetAsItWas) {
    // Three created pages, the third current, the second failing: the third
    // and the first applied into the sheet's copy, the sheet stays open;
    // Cancel then leaves the caller's set untouched.
    g_failB = true;
    bool stayedOpen = false;
    // ShowEffectPropertySheet() blocks in its modal loop, so the user's part is queued beforehand
    // and runs inside that loop. The captured locals live until the call has returned.
    QTimer::singleShot(0, [&] {
        auto* sheet = qobject_cast<CTSL_PropertySheet*>(QApplication::activeModalWidget());
        ASSERT_TRUE(sheet);
        // Visiting tabs 1 and 2 creates B and C; A was created as the start page. OK applies
        // created pages alone, so all three take part.
        sheet->GetTabBar()->setCurrentIndex(1);
        sheet->GetTabBar()->setCurrentIndex(2);
        Take();
        sheet->GetOkButton()->click();
        // C is applied first as the current page, then the others in tab order. B comes last and
        // fails, after A and C have written their values.
        EXPECT_EQ(Take(), (std::vector<std::string>{"C Apply", "A Apply", "B Apply"}));
        stayedOpen = sheet->isVisible();
        // Ends the modal loop. Without it the call below would not return.
        sheet->reject();
    });
    EXPECT_FALSE(ShowEffectPropertySheet(nullptr, 0, 0, "T", set_.Get(), AllThree(), 0));
    EXPECT_TRUE(stayedOpen);
    // The fallback shows that the key is still missing: the 7 which A wrote stayed in the sheet's
    // copy.
    EXPECT_EQ(IntOf("A"), -99);
    EXPECT_EQ(IntOf("C"), -99);
    // An OK on pages nobody changed (they write what the same pages write
    // untouched) leaves the set as it was, without the value the page
    // shows for the one it lacks.
    g_failB = false;
    QTimer::singleShot(0, [&] {
        auto* sheet = qobject_cast<CTSL_PropertySheet*>(QApplication::activeModalWidget());
        ASSERT_TRUE(sheet);
        sheet->GetOkButton()->click();
    });
    EXPECT_TRUE(ShowEffectPropertySheet(nullptr, 0, 0, "T", set_.Get(), AllThree(), 0));
    // A wrote 7 on this OK too, but so does an untouched A, so it does not count as a change and
    // the key stays missing.
    EXPECT_EQ(IntOf("A"), -99);
    // An OK on which every page applied and the user changed a value
    // copies the values back.
    QTimer::singleShot(0, [&] {
        auto* sheet = qobject_cast<CTSL_PropertySheet*>(QApplication::activeModalWidget());
        ASSERT_TRUE(sheet);
        // Goes from the interface to the page base class and from there to the recording page.
        // Entry 0 is A, and 8 differs from its untouched 7, so this OK has a change to copy back.
        static_cast<RecordingPage*>(static_cast<CTSL_PropertyPage*>(sheet->GetEntries()[0].page.Get()))->value = 8;
        sheet->GetOkButton()->click();
    });
    EXPECT_TRUE(ShowEffectPropertySheet(nullptr, 0, 0, "T", set_.Get(), AllThree(), 0));
    EXPECT_EQ(IntOf("A"), 8);
}

// --- the Effect and Options pages ------------------------------------------------

class EffectPagesTest : public EffectSheetTest {
protected:
    // The page made by class id, created over the set in a host widget.
    template <class Page>
    Page* MakePage(const CLSID& clsid) {
        // Makes the page as the sheet would, through its class id, and then follows the order of
        // the protocol: parameters, window, activation.
        ComPtr<ITSL_PropertyPage> page;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, ITSL_PropertyPage::iid, page.ReceiveVoid()), S_OK);
        if (!page) return nullptr;
        // This reference keeps the page alive, so the plain pointer returned stays valid until the
        // next MakePage() or the end of the test.
        page_ = page;
        // Comes before Create, so the controls can be filled from the set when the window is made.
        page->SetParameters(set_.Get());
        RECT rect{0, 0, 400, 330};
        EXPECT_EQ(page->Create(&host_, &rect), S_OK);
        page->Activate(TRUE);
        // Nothing checks this cast: the caller has to name the class that belongs to the class id.
        return static_cast<Page*>(page.Get());
    }
    // Gives the stored type without converting it. A key the set does not hold gives VT_EMPTY,
    // which the tests use as proof that nothing was written.
    VARTYPE TypeOf(const char* key) {
        CComBSTR name(key);
        CComVariant value;
        if (FAILED(set_->GetValue(name.Get(), value.Receive()))) return VT_EMPTY;
        return value.vt;
    }
    // Declared before page_, so the page is released first and its parent widget destroyed
    // afterwards.
    QWidget host_;
    ComPtr<ITSL_PropertyPage> page_;
};

TEST_F(EffectPagesTest, AnEmptySetShowsTheDefaultsAndApplyWritesThirteenTypedKeys) {
    CPageCommon* page = MakePage<CPageCommon>(CLSID_PageCommon);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->GetTitleText(), "Effect");
    EXPECT_TRUE(page->BreakApartBox()->isChecked());
    EXPECT_FALSE(page->BorderBox()->isChecked());
    EXPECT_FALSE(page->ShadowBox()->isChecked());
    EXPECT_FALSE(page->CustomFillBox()->isChecked());
    EXPECT_EQ(page->BorderWidthEdit()->text(), QStringLiteral("1.00"));
    EXPECT_EQ(page->AngleEdit()->text(), QStringLiteral("90"));
    EXPECT_EQ(page->FillCombo()->currentIndex(), 0);
    EXPECT_EQ(page->GetValues().shadowColor, 0xFF7F7F7Fu);
    ASSERT_EQ(page_->Apply(), S_OK);
    // The stored types are part of what is checked: switches and the angle are VT_I4, sizes VT_R4,
    // colours VT_UI4, and the fill is an object.
    struct Key {
        const char* name;
        VARTYPE type;
    } keys[] = {{"Common.BreakApart", VT_I4},  {"Common.TextBorder", VT_I4},   {"Common.BorderWidth", VT_R4},
                {"Common.BorderColor", VT_UI4}, {"Common.AddShadow", VT_I4},   {"Common.ShadowSize", VT_R4},
                {"Common.ShadowColor", VT_UI4}, {"Common.FillIndividually", VT_I4}, {"Common.FillAngle", VT_I4},
                {"Common.FillStyle", VT_DISPATCH}, {"Common.CustomFill", VT_I4}, {"Common.AutoPlay", VT_I4},
                {"Common.Loop", VT_I4}};
    for (const Key& key : keys) EXPECT_EQ(TypeOf(key.name), key.type) << key.name;
    // The fill is written also with Custom fill off.
    EXPECT_EQ(IntOf("Common.CustomFill"), 0);
    EXPECT_EQ(IntOf("Common.BreakApart"), 1);
    EXPECT_EQ(IntOf("Common.FillAngle"), 90);
}

TEST_F(EffectPagesTest, ValuesOfTheSetAreShownAndAConvertibleTypeIsRead) {
    auto setValue = [&](const char* key, const VARIANT& value) {
        CComBSTR name(key);
        set_->SetValue(name.Get(), value);
    };
    // The set is filled before the page is made, since the page reads its values on the way to
    // being shown.
    setValue("Common.BreakApart", CComVariant(static_cast<LONG>(0)));
    setValue("Common.FillAngle", CComVariant(std::string_view("45")));  // a string that converts
    setValue("Common.Loop", CComVariant(std::string_view("not a number")));  // stays at its default
    CPageCommon* page = MakePage<CPageCommon>(CLSID_PageCommon);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->BreakApartBox()->isChecked());
    EXPECT_EQ(page->AngleEdit()->text(), QStringLiteral("45"));
    // The text could not be converted, so the value stays at 0 and the page still opens.
    EXPECT_EQ(page->GetValues().loop, 0);
    // Break apart off disables every text effect control.
    EXPECT_FALSE(page->BorderBox()->isEnabled());
    EXPECT_FALSE(page->CustomFillBox()->isEnabled());
    EXPECT_FALSE(page->FillCombo()->isEnabled());
}

TEST(CommonPageRules, EnablingAndFillSections) {
    // The first row has every switch on but Break apart off, and that alone disables everything.
    // The last row leaves the border off while shadow and fill are on, showing that the three
    // sections do not depend on each other.
    struct Case {
        int apart, border, shadow, fill;
        bool wantBorderBoxes, wantBorderValues, wantShadowValues, wantFill;
    } cases[] = {
        {0, 1, 1, 1, false, false, false, false},
        {1, 0, 0, 0, true, false, false, false},
        {1, 1, 0, 0, true, true, false, false},
        {1, 0, 1, 1, true, false, true, true},
    };
    for (const Case& c : cases) {
        CommonEffectValues v;
        v.breakApart = c.apart;
        v.textBorder = c.border;
        v.addShadow = c.shadow;
        v.customFill = c.fill;
        const CommonPageEnabling e = GetCommonPageEnabling(v);
        EXPECT_EQ(e.border, c.wantBorderBoxes);
        EXPECT_EQ(e.borderValues, c.wantBorderValues);
        EXPECT_EQ(e.shadowValues, c.wantShadowValues);
        EXPECT_EQ(e.fillSection, c.wantFill);
        // Saving a style follows Break apart alone, whatever the other switches say.
        EXPECT_EQ(e.saveStyle, c.apart != 0);
    }
    // The styles are the positions in the fill list: 0 none, 1 solid, 2 linear, 3 radial. The
    // angle belongs to the linear gradient alone.
    struct Fill {
        int style;
        bool color, gradient, angle;
    } fills[] = {{0, false, false, false}, {1, true, false, false}, {2, true, true, true}, {3, true, true, false}};
    for (const Fill& f : fills) {
        const CommonFillVisibility v = GetCommonFillVisibility(f.style);
        EXPECT_EQ(v.color, f.color) << f.style;
        EXPECT_EQ(v.gradient, f.gradient) << f.style;
        EXPECT_EQ(v.angle, f.angle) << f.style;
    }
    // Half of 255 is 127.5 and is cut to 127. Going from alpha to percent and back is therefore
    // not exact: 128 shows as 50 and 50 gives 127.
    EXPECT_EQ(PercentToAlpha(50), 127);
    EXPECT_EQ(AlphaToPercent(128), 50);
    EXPECT_EQ(AlphaToPercent(255), 100);
}

TEST_F(EffectPagesTest, PresetsComeFromTheStyleFileAndSaveBack) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // file.
    const fs::path file = fs::temp_directory_path() / ("tessel-presets-" + std::to_string(::getpid()) + ".tsm");
    // Clears a file left by an earlier run. It is no error if there is none.
    fs::remove(file);
    CTextStyle style;
    style.textBorder = 1;
    style.borderWidth = 3.5f;
    style.fillAngle = 30;
    // Slot 2 is written before the page looks at the file. Its values all differ from the page's
    // defaults, so the checks below can tell a loaded preset from an untouched page.
    ASSERT_EQ(SaveTextStyle(style, 2, file), S_OK);
    CPageCommon* page = MakePage<CPageCommon>(CLSID_PageCommon);
    ASSERT_TRUE(page);
    page->SetTextStyleFile(file.string());
    // The page loaded the presets of the default file at creation; the test
    // file's are read when the page is created again over it.
    page_->Activate(FALSE);
    RECT rect{0, 0, 400, 330};
    ASSERT_EQ(page_->Create(&host_, &rect), S_OK);
    ASSERT_TRUE(page->PresetButton(2)->GetTextStyle());
    page->ApplyPreset(2);
    EXPECT_TRUE(page->BorderBox()->isChecked());
    EXPECT_EQ(page->BorderWidthEdit()->text(), QStringLiteral("3.50"));
    EXPECT_EQ(page->AngleEdit()->text(), QStringLiteral("30"));
    // 200 lies within 0 to 359, so leaving the page succeeds. Slot 4 then receives the typed angle
    // together with the border that came from slot 2.
    page->AngleEdit()->SetWindowText(QStringLiteral("200"));
    ASSERT_EQ(page_->Activate(FALSE), S_OK);
    ASSERT_TRUE(page->SavePreset(4));
    CTextStyle saved;
    ASSERT_EQ(LoadTextStyle(saved, 4, file), S_OK);
    EXPECT_EQ(saved.fillAngle, 200);
    EXPECT_EQ(saved.textBorder, 1);
    // An angle out of range keeps the user on the page with the range
    // message, and OK fails the same way.
    page_->Activate(TRUE);
    page->AngleEdit()->SetWindowText(QStringLiteral("400"));
    // Emptied so that the count below covers just the two refused calls.
    sink_.messages.clear();
    EXPECT_EQ(page_->Activate(FALSE), E_FAIL);
    EXPECT_EQ(page_->Apply(), E_FAIL);
    // One message for each refused call, leaving and applying.
    ASSERT_EQ(sink_.messages.size(), 2u);
    EXPECT_EQ(sink_.messages[0], "Please enter an integer between 0 and 359.");
    fs::remove(file);
}

TEST_F(EffectPagesTest, SlotsTheStyleFileDoesNotHoldShowTheDefaultStyleUpright) {
    CPageCommon* page = MakePage<CPageCommon>(CLSID_PageCommon);
    ASSERT_TRUE(page);
    // The file does not exist, so no slot can be filled from it and each button has to fall back
    // to the default style.
    page->SetTextStyleFile((fs::temp_directory_path() / "no-such-presets.tsm").string());
    page_->Activate(FALSE);
    RECT rect{0, 0, 400, 330};
    ASSERT_EQ(page_->Create(&host_, &rect), S_OK);
    host_.show();
    for (int i = 0; i < kTextStyleSlots; ++i) {
        CTextStyleButton* button = page->PresetButton(i);
        ASSERT_TRUE(button);
        const CTextStyle* style = button->GetTextStyle();
        ASSERT_TRUE(style) << i;
        EXPECT_EQ(style->breakApart, 1);
        EXPECT_EQ(style->textBorder, 0);
        // The style's grey "A", its wide foot at the bottom.
        const QImage picture = button->grab().toImage();
        // Counts the dark pixels of the upper and the lower half. A grey value under 160 counts as
        // part of the letter; lighter pixels are taken as background.
        int top = 0, bottom = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qGray(picture.pixel(x, y)) < 160) (y < picture.height() / 2 ? top : bottom) += 1;
        EXPECT_GT(top, 0) << i;
        // The legs of an "A" spread towards the foot, so the lower half holds more dark pixels. A
        // letter drawn upside down would fail here.
        EXPECT_GT(bottom, top) << i;
    }
}

TEST_F(EffectPagesTest, OptionsPageReadsUseSelectionOnlyWithASelection) {
    auto setI4 = [&](const char* key, LONG value) {
        CComBSTR name(key);
        set_->SetValue(name.Get(), CComVariant(value));
    };
    // The two values contradict each other on purpose: the set asks to use the selection but says
    // there is none. The page must show the box off and disabled.
    setI4("Effect.Preview.HasSel", 0);
    setI4("Effect.Preview.UseSel", 1);
    {
        CComBSTR name("Effect.Preview.Text");
        set_->SetValue(name.Get(), CComVariant(std::string_view("Hello")));
    }
    auto* page = MakePage<CPageEffectPreviewOptions>(CLSID_PageEffectPreviewOptions);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->GetTitleText(), "Options");
    EXPECT_EQ(page->TextEdit()->text(), QStringLiteral("Hello"));
    EXPECT_FALSE(page->UseSelectionBox()->isChecked());
    EXPECT_FALSE(page->UseSelectionBox()->isEnabled());
    page->TextEdit()->setText(QStringLiteral("Other"));
    ASSERT_EQ(page_->Apply(), S_OK);
    // Applying overwrites the stored 1 with what the page showed, so the contradiction is gone
    // from the set.
    EXPECT_EQ(IntOf("Effect.Preview.UseSel"), 0);
    CComBSTR text;
    ASSERT_EQ(GetParameterString(set_.Get(), "Effect.Preview.Text", text.Receive()), S_OK);
    // Built from the pointer and the length together, so the comparison covers the whole string.
    EXPECT_EQ(std::u16string(text.Get(), text.Length()), u"Other");
}

TEST_F(EffectPagesTest, ParameterAccessorsLeaveTheOutValueOnFailure) {
    {
        CComBSTR name("Not.A.Fill");
        set_->SetValue(name.Get(), CComVariant(static_cast<LONG>(3)));
    }
    // A marker address that is compared and never dereferenced. It shows whether a failed call
    // touched the out pointer.
    ITSL_FillStyle* untouched = reinterpret_cast<ITSL_FillStyle*>(0x1234);
    EXPECT_TRUE(FAILED(GetParameterObject(set_.Get(), "Not.A.Fill", &untouched)));
    EXPECT_EQ(untouched, reinterpret_cast<ITSL_FillStyle*>(0x1234));
    std::int32_t value = 11;
    EXPECT_TRUE(FAILED(GetParameterInt(set_.Get(), "Missing", &value)));
    EXPECT_EQ(value, 11);
    float f = 2.5f;
    // The same key that fails as an object succeeds as a number: the integer 3 is converted to
    // 3.0.
    EXPECT_EQ(GetParameterFloat(set_.Get(), "Not.A.Fill", &f), S_OK);
    EXPECT_FLOAT_EQ(f, 3.0f);
}


// --- the fill section in the sheet -----------------------------------------------

class CommonFillTest : public EffectPagesTest {
protected:
    // The fill is copied by hand, with its gradient cloned, because the gradient is held by a
    // unique pointer and the caller's fill has to stay whole.
    void SetFill(const CFillStyle& fill) {
        CFillStyle copy(fill.type);
        copy.color = fill.color;
        if (fill.gradient) copy.gradient = fill.gradient->Clone();
        ComPtr<ITSL_FillStyle> object;
        ASSERT_EQ(FillStyleToCom(&copy, object.Receive()), S_OK);
        CComBSTR name("Common.FillStyle");
        set_->SetValue(name.Get(), CComVariant(static_cast<IDispatch*>(object.Get())));
        // Stored along with the fill, because the page keeps its fill controls disabled while
        // Custom fill is off.
        CComBSTR custom("Common.CustomFill");
        set_->SetValue(custom.Get(), CComVariant(static_cast<LONG>(1)));
    }
    // Returns null when the set holds no fill object, so callers have to check before reading it.
    std::unique_ptr<CFillStyle> StoredFill() {
        ComPtr<ITSL_FillStyle> object;
        std::unique_ptr<CFillStyle> fill;
        if (SUCCEEDED(GetParameterObject(set_.Get(), "Common.FillStyle", object.Receive())) && object)
            FillStyleFromCom(object.Get(), &fill);
        return fill;
    }
    // The sheet with the Effect page alone, shown as the user sees it.
    CPageCommon* OpenSheet() {
        sheet_ = std::make_unique<CTSL_PropertySheet>(nullptr, kSheetCentredPosition, kSheetCentredPosition, "T",
                                                      set_.Get(), std::vector<CLSID>{CLSID_PageCommon});
        sheet_->InitDialog();
        sheet_->show();
        // The sheet owns the page. The pointer is valid as long as sheet_ holds this sheet.
        return static_cast<CPageCommon*>(sheet_->GetEntries()[0].page.Get());
    }
    static QImage Picture(QWidget* widget) { return widget->grab().toImage(); }
    // As a member of the derived class it is destroyed before the parameter set in the base class,
    // which the sheet works with.
    std::unique_ptr<CTSL_PropertySheet> sheet_;
};

// Every field of the program's Effect and Options pages, a custom fill's
// among them, is named by its label (or its tip where no label stands in
// front of it), never by the value it shows.
TEST_F(CommonFillTest, EveryFieldOfTheEffectAndOptionsPagesIsNamedNotByItsValue) {
    // Has to exist before the sheet is built and stay alive until the names are checked.
    pagectl::CFieldNamer namer(QApplication::instance());
    // The linear gradient shows both the stops and the angle, so the fields of those two are
    // checked as well.
    SetFill(CFillStyle(CFillStyle::kLinearGradient));
    sheet_ = std::make_unique<CTSL_PropertySheet>(nullptr, kSheetCentredPosition, kSheetCentredPosition, "T",
                                                  set_.Get(),
                                                  std::vector<CLSID>{CLSID_PageCommon, CLSID_PageEffectPreviewOptions});
    sheet_->InitDialog();
    // Comparing with an empty list instead of testing for emptiness makes a failure print the
    // fields that have no name.
    EXPECT_EQ(tessel_test::UnnamedFields(sheet_.get(), "effect sheet"), std::vector<std::string>{});
}

TEST_F(CommonFillTest, AGradientIsEditedWithItsStopsAndTheColourPickersAndWrittenOnOk) {
    CFillStyle solid(CFillStyle::kSolid);
    solid.color = CRGBA(255, 0, 0, 255);
    SetFill(solid);
    CPageCommon* page = OpenSheet();
    ASSERT_TRUE(page);
    // A solid fill: the colour controls show red, the stops and the angle
    // are hidden.
    EXPECT_EQ(page->FillCombo()->currentIndex(), 1);
    // Colours on the button have red in the lowest byte, so 0x0000FF is red, not blue.
    EXPECT_EQ(page->FillColorButton()->GetColor(), 0x0000FFu);
    EXPECT_EQ(page->HueBar()->GetHue(), 0);
    EXPECT_EQ(page->SatValPicker()->GetSaturation(), 255);
    EXPECT_EQ(page->SatValPicker()->GetValue(), 255);
    EXPECT_TRUE(page->SatValPicker()->isVisible());
    EXPECT_TRUE(page->HueBar()->isVisible());
    EXPECT_FALSE(page->GradientEditor()->isVisible());
    EXPECT_FALSE(page->AngleEdit()->isVisible());
    // The editor is hidden for a solid fill but stays enabled: visibility follows the fill type,
    // enabling follows the Custom fill box.
    EXPECT_TRUE(page->GradientEditor()->isEnabled());

    // Linear Gradient from the keyboard: the stops and the angle show, the
    // fill is the editor's gradient, and the preview follows.
    QImage before = Picture(page->PreviewControl());
    page->FillCombo()->setFocus();
    // One step down the list goes from Solid at 1 to Linear Gradient at 2.
    QTest::keyClick(page->FillCombo(), Qt::Key_Down);
    ASSERT_EQ(page->FillCombo()->currentIndex(), 2);
    EXPECT_TRUE(page->GradientEditor()->isVisible());
    EXPECT_TRUE(page->AngleEdit()->isVisible());
    EXPECT_TRUE(page->DegreeBitmap()->isVisible());
    EXPECT_FALSE(page->DegreeBitmap()->GetImage().isNull());
    ASSERT_TRUE(page->GetFill());
    EXPECT_EQ(page->GetFill()->type, CFillStyle::kLinearGradient);
    // The solid fill brought no gradient along, so these two stops are the ones the editor starts
    // with.
    ASSERT_EQ(page->GetFill()->gradient->records.size(), 2u);
    EXPECT_NE(Picture(page->PreviewControl()), before);

    // A click in the middle of the bar adds a stop and selects it; the
    // colour controls show its colour (the grey between black and white).
    CStaticLinearGradientFill* stops = page->GradientEditor();
    QTest::mouseClick(stops, Qt::LeftButton, Qt::NoModifier, QPoint(stops->width() / 2, 4));
    ASSERT_EQ(stops->GetStops().Count(), 3);
    const int added = stops->GetSelectedStop();
    ASSERT_GE(added, 0);
    // The ratio the click really produced is kept, because the fill written on OK is compared with
    // it exactly.
    const std::uint8_t ratio = stops->GetStops().Stops()[std::size_t(added)].ratio;
    // Ratios run from 0 to 255, so the middle is about 128. The tolerance allows for the bar not
    // filling the whole width of the control.
    EXPECT_NEAR(ratio, 128, 8);
    const std::uint32_t grey = page->FillColorButton()->GetColor();
    // Equal red and green bytes, together with the saturation of 0 checked next, show that the
    // colour is a grey.
    EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF);
    EXPECT_EQ(page->SatValPicker()->GetSaturation(), 0);
    EXPECT_EQ(page->GetFill()->gradient->records.size(), 3u);

    // The hue bar, then a drag on the square: nothing is rebuilt while the
    // square is dragged; the release gives the stop its new colour.
    CHueSlider* hue = page->HueBar();
    // A third of the way down is a hue near 120, so the scale starts with 0 at the top. From the
    // bottom the same spot would be near 240 and fail the range below.
    QTest::mouseClick(hue, Qt::LeftButton, Qt::NoModifier, QPoint(hue->width() / 2, hue->height() / 3));
    const int picked = page->HueBar()->GetHue();
    EXPECT_EQ(page->SatValPicker()->GetHue(), picked);
    EXPECT_GT(picked, 90);
    EXPECT_LT(picked, 150);
    CSatValPicker* square = page->SatValPicker();
    before = Picture(page->PreviewControl());
    // Kept just to compare addresses. It must not be read once the release has replaced the fill.
    const CFillStyle* fillBeforeDrag = page->GetFill();
    QTest::mousePress(square, Qt::LeftButton, Qt::NoModifier, QPoint(square->width() / 2, square->height() / 2));
    // A move with the left button held, built by hand. It goes to the top left corner, where
    // saturation and value are both full.
    QMouseEvent drag(QEvent::MouseMove, QPointF(0, 0), square->mapToGlobal(QPointF(0, 0)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(square, &drag);
    EXPECT_EQ(square->GetSaturation(), 255);
    EXPECT_TRUE(square->IsDragging());
    // The same address means that the fill was not rebuilt during the drag, although the square
    // already shows the new saturation.
    EXPECT_EQ(page->GetFill(), fillBeforeDrag);
    QTest::mouseRelease(square, Qt::LeftButton, Qt::NoModifier, QPoint(0, 0));
    EXPECT_NE(page->GetFill(), fillBeforeDrag);
    EXPECT_NE(Picture(page->PreviewControl()), before);
    CColor stop;
    stops->GetSelectedStopColor(stop);
    // At full saturation and value a hue between 90 and 150 has green at 255 and the other two
    // below 128. A hue of 100, for example, gives red 20 / 60 * 255 = 85 and blue 0.
    EXPECT_LT(stop.r, 128);
    EXPECT_EQ(stop.g, 255);
    EXPECT_LT(stop.b, 128);
    EXPECT_EQ(page->FillColorButton()->GetColor(), std::uint32_t(stop.r) | (std::uint32_t(stop.g) << 8) |
                                                        (std::uint32_t(stop.b) << 16));

    // OK writes the three stops in the order of their ratios as the fill,
    // with Custom fill on.
    sheet_->GetOkButton()->click();
    EXPECT_EQ(sheet_->result(), QDialog::Accepted);
    EXPECT_EQ(IntOf("Common.CustomFill"), 1);
    std::unique_ptr<CFillStyle> stored = StoredFill();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, CFillStyle::kLinearGradient);
    ASSERT_TRUE(stored->gradient);
    ASSERT_EQ(stored->gradient->records.size(), 3u);
    // The added stop was made last but is stored second, between the ends at 0 and 255, because
    // records go by ratio.
    const CGradientRecord& middle = *stored->gradient->records[1];
    EXPECT_EQ(middle.ratio, ratio);
    EXPECT_EQ(middle.color.g, 255);
    EXPECT_EQ(middle.color.a, 255);
    // The ends are still black and white, so the edits reached the selected stop alone.
    EXPECT_EQ(stored->gradient->records[0]->color.r, 0);
    EXPECT_EQ(stored->gradient->records[2]->color.r, 255);
}

TEST_F(CommonFillTest, AStoredRadialGradientComesBackWithItsStopsAndAlpha) {
    CFillStyle radial(CFillStyle::kRadialGradient);
    radial.gradient = std::make_unique<CGradient>();
    radial.gradient->AddRecord(std::make_unique<CGradientRecord>(0, CRGBA(0, 0, 255, 128)));
    radial.gradient->AddRecord(std::make_unique<CGradientRecord>(100, CRGBA(10, 20, 30, 255)));
    radial.gradient->AddRecord(std::make_unique<CGradientRecord>(255, CRGBA(255, 255, 0, 255)));
    SetFill(radial);
    CPageCommon* page = OpenSheet();
    ASSERT_TRUE(page);
    // Radial: the stops show, the angle does not; the first stop's colour
    // with alpha 128 shows as 50 %.
    EXPECT_EQ(page->FillCombo()->currentIndex(), 3);
    EXPECT_TRUE(page->GradientEditor()->isVisible());
    EXPECT_FALSE(page->AngleEdit()->isVisible());
    EXPECT_FALSE(page->AngleLabel()->isVisible());
    EXPECT_FALSE(page->DegreeBitmap()->isVisible());
    EXPECT_EQ(page->GradientEditor()->GetStops().Count(), 3);
    // Blue stands in the highest byte here, so 0xFF0000 is the blue of the first stop.
    EXPECT_EQ(page->GetFillColor(), 0xFF0000u);
    EXPECT_EQ(page->GetFillAlphaPercent(), 50);
    // The button holds the exact alpha of 128. Had it been worked out from the 50 % shown, it
    // would be 127.
    EXPECT_EQ(page->FillColorButton()->GetAlpha(), 128);
    EXPECT_EQ(page->HueBar()->GetHue(), 240);

    // A new colour from the button goes to the selected stop with the
    // button's alpha; the other stops stay.
    page->FillColorButton()->SetColor(0x00FF00u, 200);
    // The notification is sent by hand, standing for the user's pick in the button. The page takes
    // over the colour in response to it.
    emit page->FillColorButton()->notify(kColorButtonPicked);
    EXPECT_EQ(page->HueBar()->GetHue(), 120);
    sheet_->GetOkButton()->click();
    std::unique_ptr<CFillStyle> stored = StoredFill();
    ASSERT_TRUE(stored && stored->gradient);
    EXPECT_EQ(stored->type, CFillStyle::kRadialGradient);
    ASSERT_EQ(stored->gradient->records.size(), 3u);
    const CRGBA first = stored->gradient->records[0]->color;
    EXPECT_EQ(first.r, 0);
    EXPECT_EQ(first.g, 255);
    EXPECT_EQ(first.b, 0);
    // The alpha arrives exactly. A detour through whole percent would turn 200 into 78 % and that
    // into 198.
    EXPECT_EQ(first.a, 200);
    EXPECT_EQ(stored->gradient->records[1]->ratio, 100);
    EXPECT_EQ(stored->gradient->records[1]->color.r, 10);
}

TEST_F(CommonFillTest, WithoutCustomFillTheFillControlsAreDisabledAndCancelWritesNothing) {
    // The set is empty here, so the page opens on its defaults, with Custom fill off.
    CPageCommon* page = OpenSheet();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->FillCombo()->currentIndex(), 0);
    // The casts give all entries the one type that the braced list needs.
    for (QWidget* w : {static_cast<QWidget*>(page->FillCombo()), static_cast<QWidget*>(page->GradientEditor()),
                       static_cast<QWidget*>(page->SatValPicker()), static_cast<QWidget*>(page->HueBar())})
        EXPECT_FALSE(w->isEnabled());
    // None hides every colour control.
    EXPECT_FALSE(page->SatValPicker()->isVisible());
    EXPECT_FALSE(page->FillColorButton()->isVisible());
    // Ticking the box enables the controls and leaves the page with a change that Cancel has to
    // drop.
    QTest::mouseClick(page->CustomFillBox(), Qt::LeftButton);
    EXPECT_TRUE(page->HueBar()->isEnabled());
    sheet_->reject();
    // VT_EMPTY means the keys are missing altogether: Cancel did not even write the defaults.
    EXPECT_EQ(TypeOf("Common.FillStyle"), VT_EMPTY);
    EXPECT_EQ(TypeOf("Common.CustomFill"), VT_EMPTY);
}

}  // namespace
