#include "Velmora1/pages.h"

#include <gtest/gtest.h>

#include "TesselCom/tesselcom.h"
#include "platform/com/bstr.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"

namespace {

const CLSID kBasicCommon = MakeGuid("{61A52055-60DB-417F-B24F-F2CD9CAC365F}");

class SettingsPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_EQ(RegisterTesselComClasses(), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_TSL_Parameters, nullptr, CLSCTX_ALL, ITSL_Parameters::iid,
                                   parameters_.ReceiveVoid()),
                  S_OK);
        const PageInfo* info = FindPage(kBasicCommon);
        ASSERT_TRUE(info);
        auto* created = new CTSL_PropertyPage(&module_, *info);  // one reference, the creator's
        ASSERT_EQ(created->QueryInterface(ITSL_PropertyPage::iid, page_.ReceiveVoid()), S_OK);
        created->Release();
    }
    void TearDown() override {
        page_.Reset();
        parameters_.Reset();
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
    int Get(const char* key) {
        CComVariant v;
        CComBSTR name(key);
        EXPECT_EQ(parameters_->GetValue(name.Get(), v.Receive()), S_OK);
        return v.vt == VT_I4 ? v.lVal : -999;
    }
    CTSL_PropertyPage& Page() { return *static_cast<CTSL_PropertyPage*>(page_.Get()); }

    ModuleCount module_;
    ComPtr<ITSL_Parameters> parameters_;
    ComPtr<ITSL_PropertyPage> page_;
};

TEST(PageFields, OrderListPositionsAndValues) {
    struct Row {
        int value, position, writtenBack;
    };
    // Read values are clamped to 0 .. 6 first.
    for (const Row& row : {Row{-3, 0, 0}, Row{0, 0, 0}, Row{1, 1, 1}, Row{2, 4, 2}, Row{3, 3, 6}, Row{4, 4, 2},
                           Row{5, 2, 5}, Row{6, 3, 6}, Row{9, 3, 6}}) {
        const int position = FieldControlFromValue(PageFieldKind::kOrder, row.value);
        EXPECT_EQ(position, row.position) << row.value;
        EXPECT_EQ(FieldValueFromControl(PageFieldKind::kOrder, position), row.writtenBack) << row.value;
    }
    EXPECT_EQ(FieldControlFromValue(PageFieldKind::kInterval, 7), 4);
    EXPECT_EQ(FieldControlFromValue(PageFieldKind::kInterval, -1), 0);
}

TEST_F(SettingsPage, TitleAndSizeAnswerBeforeCreation) {
    LPOLESTR title = nullptr;
    ASSERT_EQ(page_->GetTitle(&title), S_OK);
    EXPECT_EQ(std::u16string(title), u"设定");
    CoTaskMemFree(title);
    SIZE size;
    ASSERT_EQ(page_->GetSize(&size), S_OK);
    EXPECT_EQ(size.cx, 375);
    EXPECT_EQ(size.cy, 330);
    EXPECT_EQ(page_->GetTitle(nullptr), E_POINTER);
}

TEST_F(SettingsPage, ReadsOnceAtCreationAndWritesEveryFieldOnApply) {
    Set("Interval", 9);
    Set("Order", 3);
    ASSERT_EQ(page_->SetParameters(parameters_.Get()), S_OK);
    ASSERT_EQ(page_->Create(nullptr, nullptr), S_OK);
    EXPECT_EQ(Page().GetControl(0), 4);
    EXPECT_EQ(Page().GetControl(1), 3);
    // A later change of the set does not reach the controls.
    Set("Interval", 1);
    ASSERT_EQ(page_->Activate(1), S_OK);
    EXPECT_EQ(Page().GetControl(0), 4);
    ASSERT_EQ(page_->Apply(), S_OK);
    EXPECT_EQ(Get("Interval"), 4);
    EXPECT_EQ(Get("Order"), 6);
    Page().SetControl(1, 4);  // "random"
    ASSERT_EQ(page_->Apply(), S_OK);
    EXPECT_EQ(Get("Order"), 2);
}

TEST_F(SettingsPage, MissingValuesShowTheDefaultsAndNoSetFailsApply) {
    ASSERT_EQ(page_->SetParameters(parameters_.Get()), S_OK);
    ASSERT_EQ(page_->Create(nullptr, nullptr), S_OK);
    ASSERT_EQ(page_->Apply(), S_OK);
    EXPECT_EQ(Get("Interval"), 2);
    EXPECT_EQ(Get("Order"), 0);

    ASSERT_EQ(page_->SetParameters(nullptr), S_OK);
    EXPECT_EQ(page_->Create(nullptr, nullptr), E_FAIL);
    EXPECT_EQ(page_->Apply(), E_FAIL);
}

TEST(PageClasses, OnlyThePagesOfTheEffectsHereAreServed) {
    ModuleCount module;
    void* factory = nullptr;
    EXPECT_EQ(GetPageClassObject(&module, MakeGuid("{89499B56-6010-48CB-BEE9-BE8C7222FB01}"), IID_IClassFactory,
                                 &factory),
              CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(GetPageClassObject(&module, kBasicCommon, IID_IClassFactory, &factory), S_OK);
    static_cast<IUnknown*>(factory)->Release();
    const std::string script = PageRegistrationScript(*FindPage(kBasicCommon));
    EXPECT_NE(script.find("{61A52055-60DB-417F-B24F-F2CD9CAC365F} = s '设定'"), std::string::npos);
    EXPECT_EQ(script.find("ThreadingModel"), std::string::npos);
}

}  // namespace
